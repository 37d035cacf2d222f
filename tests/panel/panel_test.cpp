// The panel with the real gauges: placing, window toggles from the icon
// gauges, the front-most window taking the mouse, and the engine started by
// clicks only on the shipped panel. Tests that need a gauge the modules do
// not offer yet say so and skip.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "host/model/aircraft.h"
#include "host/model/builtin_dynamics.h"
#include "host/panel/session.h"
#include "tests/support/support.h"

using namespace gaugehost;

namespace {

// The panel file the program ships with. EndToEnd reads it twice: once to list its gauges for the
// skip check, and once to build the session.
const std::string kPanel = ORVANE_SOURCE_DIR "/panels/orvane.cfg";

// The gauges of `names` ("Module!Gauge") that the built modules lack.
std::string missing_gauges(const std::vector<std::string>& names)
{
    // Uses a Host of its own with a fresh TokenStore, so loading modules here leaves every Session
    // in the test untouched.
    TokenStore tokens;
    Host host(tokens);
    std::string missing;
    for (const auto& n : names) {
        // Splits at the first '!', so "Orvane!Airspeed" gives module "Orvane" and gauge
        // "Airspeed". A name without '!' gives the whole name for both, because npos + 1 wraps
        // round to 0.
        std::string module = n.substr(0, n.find('!')), gauge = n.substr(n.find('!') + 1);
        Module* m = host.module(module);
        std::string path = std::string(ORVANE_GAUGES_DIR) + "/" + module_file_name(module);
        // A module the host does not already hold is loaded only when its file exists in the
        // gauges folder. A module that has not been built yet therefore counts as missing and is
        // never loaded.
        if (!m && std::filesystem::exists(path)) m = &host.load_module(path);
        // Each absent name is appended with a leading space, so the skip message reads "gauges not
        // built yet: A!B C!D". The result is empty only when every name was found.
        if (!m || !m->find_gauge(gauge)) missing += " " + n;
    }
    return missing;
}

// Collects the name of every gauge in every window of the config, in file order and with
// duplicates kept, in the form missing_gauges splits at '!'.
std::vector<std::string> gauges_of(const PanelConfig& c)
{
    std::vector<std::string> all;
    for (const auto& w : c.windows)
        for (const auto& g : w.gauges) all.push_back(g.name());
    return all;
}

// The do/while(0) makes the macro a single statement. It is variadic so that a braced list with
// commas passes through as one argument. Because it expands inline, GTEST_SKIP returns from the
// test body that uses it.
#define REQUIRE_GAUGES(...)                                                       \
    do {                                                                          \
        std::string missing = missing_gauges(__VA_ARGS__);                        \
        if (!missing.empty()) GTEST_SKIP() << "gauges not built yet:" << missing; \
    } while (0)

// Window 0 is open, with the airspeed indicator at 0,0 and three icons along its lower right.
// Window 10000 is closed at 100,50, with a smaller airspeed indicator at 10,10. Window 10 is
// closed and empty. The tests below show the engine icon toggling 10000, the throttle icon
// toggling 10, and the map icon sending a message to the aircraft.
const char* kIconPanel =
    "[Window00]\ntitle=Main\nident=0\nposition=0,0\nsize=400,300\n"
    "gauge00=Orvane!Airspeed, 0, 0, 200\n"
    "gauge01=Orvane!Icon_Engine_Quadrant, 300, 250\n"
    "gauge02=Orvane!Icon_Throttle_Quadrant, 330, 250, 38\n"
    "gauge03=Orvane!Icon_Map, 370, 250\n"
    "[Window01]\ntitle=Engine\nident=10000\nposition=100,50\nsize=200,200\nvisible=0\n"
    "gauge00=Orvane!Airspeed, 10, 10, 100\n"
    "[Window02]\ntitle=Quadrant\nident=10\nposition=0,200\nsize=100,100\nvisible=0\n";

TEST(Panel, PlacesGaugesAtTheirDrawnSize)
{
    REQUIRE_GAUGES({"Orvane!Airspeed"});
    PanelConfig c = parse_panel_config(
        "[Window00]\ntitle=T\nident=0\nposition=10,20\nsize=900,600\n"
        "gauge00=Orvane!Airspeed, 5, 6\ngauge01=Orvane!Airspeed, 300, 6, 141\n",
        "p.cfg");
    Session s(c, ORVANE_GAUGES_DIR);
    auto& gauges = s.panel().windows()[0].gauges;
    // A gauge's panel position is its window's position plus its offset: 10 + 5 = 15 and 20 + 6 =
    // 26. With no width given, it takes the gauge's own drawn width.
    EXPECT_EQ(gauges[0].x, 15);
    EXPECT_EQ(gauges[0].y, 26);
    EXPECT_EQ(gauges[0].width, 283);
    EXPECT_EQ(gauges[1].width, 141);
    EXPECT_EQ(gauges[1].gauge->drawn_width(), 141);
    // Two instances of one gauge: find() cannot tell them apart.
    EXPECT_EQ(s.panel().find("Airspeed"), nullptr);
    // The placed height comes from the background bitmap, so it can only be checked once the
    // bitmaps exist.
    if (gauges[0].gauge->background_height() == 0) GTEST_SKIP() << "the module's bitmaps are not built yet";
    EXPECT_EQ(gauges[0].height, 285);
    // 285 * 141 / 283 = 141.996, which rounds to 142.
    EXPECT_EQ(gauges[1].height, 142);  // 285 * 141 / 283, rounded
}

TEST(Panel, UnknownModuleOrGaugeNamesTheLine)
{
    REQUIRE_GAUGES({"Orvane!Airspeed"});
    struct {
        const char* line;
        std::string message;
    } cases[] = {
        {"gauge00=Orvane!Airspeeed, 0, 0", "p.cfg:6: module Orvane has no gauge 'Airspeeed'"},
        {"gauge00=Nowhere!Airspeed, 0, 0",
         "p.cfg:6: unknown module 'Nowhere' (no " ORVANE_GAUGES_DIR "/" + module_file_name("Nowhere") + ")"},
        // Within the width a panel file allows, but 4096 x 4124 pixels drawn.
        {"gauge00=Orvane!Airspeed, 0, 0, 4096",
         "p.cfg:6: Airspeed: cannot be drawn 4096 pixels wide (1 to 4096, 4194304 pixels in all)"},
    };
    // Each case becomes the sixth line of its panel text, after five header lines, which is why
    // every message names p.cfg:6.
    for (const auto& c : cases) {
        std::string text =
            std::string("[Window00]\ntitle=T\nident=0\nposition=0,0\nsize=9,9\n") + c.line + "\n";
        try {
            // Building the Session must throw. ADD_FAILURE marks the test failed but lets the
            // remaining cases still run.
            Session s(parse_panel_config(text, "p.cfg"), ORVANE_GAUGES_DIR);
            ADD_FAILURE() << "accepted " << c.line;
        } catch (const PanelConfigError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(Panel, FrontMostOpenWindowTakesThePointer)
{
    REQUIRE_GAUGES({"Orvane!Airspeed", "Orvane!Icon_Engine_Quadrant", "Orvane!Icon_Throttle_Quadrant",
                    "Orvane!Icon_Map"});
    Session s(parse_panel_config(kIconPanel, "p.cfg"), ORVANE_GAUGES_DIR);
    Panel& p = s.panel();
    // (150,100) lies on the main panel's airspeed and on the closed engine
    // window's airspeed.
    auto h = p.hit(150, 100);
    // The open main window's airspeed indicator covers 0..200 from the origin, so the hit reports
    // 150 as the x of the pointer within that gauge.
    ASSERT_TRUE(h && h->gauge);
    EXPECT_EQ(h->window->config.ident, 0);
    EXPECT_EQ(h->x, 150);
    // Once the engine window is open, it takes the point ahead of the main window.
    p.set_visible(10000, true);
    h = p.hit(150, 100);
    ASSERT_TRUE(h && h->gauge);
    EXPECT_EQ(h->window->config.ident, 10000);
    // The engine window's gauge sits at panel 100 + 10 = 110 and 50 + 10 = 60, so the point lies
    // at 150 - 110 = 40 and 100 - 60 = 40 within it.
    EXPECT_EQ(h->x, 40);
    EXPECT_EQ(h->y, 40);
    // An open window with nothing under the pointer still covers what lies
    // behind it.
    h = p.hit(290, 240);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->window->config.ident, 10000);
    EXPECT_EQ(h->gauge, nullptr);
    // A point outside every window yields no hit at all.
    EXPECT_FALSE(p.hit(500, 500).has_value());
}

TEST(Panel, IconGaugesOpenAndCloseTheirWindows)
{
    REQUIRE_GAUGES({"Orvane!Airspeed", "Orvane!Icon_Engine_Quadrant", "Orvane!Icon_Throttle_Quadrant",
                    "Orvane!Icon_Map"});
    Session s(parse_panel_config(kIconPanel, "p.cfg"), ORVANE_GAUGES_DIR);
    Panel& p = s.panel();
    auto visible = [&](int ident) { return p.window(ident)->visible; };
    ASSERT_FALSE(visible(10000));
    ASSERT_FALSE(visible(10));

    // Each row gives the visibility expected for windows 10000 and 10 after that click. The engine
    // icon spans from 300 to just short of 319: 318.9 toggles it, but 319 does not. The quadrant
    // icon, drawn 38 wide from 330, has its last pixel column at 367.
    struct {
        double x, y;  // panel position clicked
        bool engine, quadrant;
    } clicks[] = {
        {309, 259, true, false},   // engine icon: opens 10000
        {300, 250, false, false},  // its top-left pixel: closes it again
        {367, 287, false, true},   // quadrant icon drawn at 38: its bottom-right pixel
        {318.9, 268.9, true, true}, {319, 259, true, true},  // just right of the engine icon: nothing
        {330, 250, true, false},
    };
    for (const auto& c : clicks) {
        p.press(c.x, c.y);
        p.release();
        // Visibility is read only after the tick that follows each press and release.
        s.tick();
        EXPECT_EQ(visible(10000), c.engine) << c.x << "," << c.y;
        EXPECT_EQ(visible(10), c.quadrant) << c.x << "," << c.y;
    }
    // Every toggle in the table named a window the panel has.
    EXPECT_TRUE(p.unknown_toggles().empty());

    // The map icon asks the aircraft for the flight map.
    p.press(375, 255);
    p.release();
    // Exactly one press on the map icon yields exactly one message.
    ASSERT_EQ(s.aircraft().messages().size(), 1u);
    EXPECT_EQ(s.aircraft().messages()[0], "flight map requested");
}

TEST(Panel, ToggleOfAWindowThePanelLacksIsNoted)
{
    REQUIRE_GAUGES({"Orvane!Icon_Engine_Quadrant"});
    Session s(parse_panel_config("[Window00]\ntitle=T\nident=0\nposition=0,0\nsize=50,50\n"
                                 "gauge00=Orvane!Icon_Engine_Quadrant, 0, 0\n",
                                 "p.cfg"),
              ORVANE_GAUGES_DIR);
    // The icon toggles window 10000, which this panel lacks. The id is noted after the press
    // alone, with no release or tick.
    s.panel().press(5, 5);
    ASSERT_EQ(s.panel().unknown_toggles().size(), 1u);
    EXPECT_EQ(s.panel().unknown_toggles()[0], 10000u);
}

TEST(Panel, GaugesOfClosedWindowsAreNotUpdated)
{
    REQUIRE_GAUGES({"Orvane!Airspeed", "Orvane!Icon_Engine_Quadrant", "Orvane!Icon_Throttle_Quadrant",
                    "Orvane!Icon_Map"});
    Session s(parse_panel_config(kIconPanel, "p.cfg"), ORVANE_GAUGES_DIR);
    s.aircraft().set(TOKEN_AIRSPEED, 100);
    s.tick();
    auto& front = s.panel().windows()[0].gauges[0];
    auto& hidden = s.panel().windows()[1].gauges[0];
    // The open main window's airspeed indicator reads the new airspeed at the tick. The closed
    // window's indicator keeps an empty or different value until its window opens and a further
    // tick runs.
    EXPECT_NEAR(front.gauge->elements()[3].values.at(0), 115.078, 1e-3);
    EXPECT_TRUE(hidden.gauge->elements()[3].values.empty() ||
                hidden.gauge->elements()[3].values[0] != 115.078);
    s.panel().set_visible(10000, true);
    s.tick();
    EXPECT_NEAR(hidden.gauge->elements()[3].values.at(0), 115.078, 1e-3);
}

TEST(Session, ScenarioNamingAGaugeNotOnThePanelFailsBeforeItStarts)
{
    REQUIRE_GAUGES({"Orvane!Airspeed", "Orvane!Icon_Engine_Quadrant", "Orvane!Icon_Throttle_Quadrant",
                    "Orvane!Icon_Map"});
    Session s(parse_panel_config(kIconPanel, "p.cfg"), ORVANE_GAUGES_DIR);
    try {
        // Playing checks every step up front, so a name absent from the panel fails at play,
        // before any tick.
        s.play(parse_scenario("wait 1\nclick Ignition 1,1\n", "s.txt"));
        FAIL();
    } catch (const ScenarioError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "s.txt:2: no gauge 'Ignition' on the panel (or several: name it as Module!Gauge)");
    }
    // A gauge in a closed window cannot be clicked.
    s.panel().set_visible(10000, false);
    PanelConfig c = parse_panel_config(kIconPanel, "p.cfg");
    Session t(c, ORVANE_GAUGES_DIR);
    t.play(parse_scenario("click Icon_Map 1,1\nwindow 0 close\nwait 1\nclick Icon_Map 1,1\n", "s.txt"));
    try {
        t.run_until(2);
        FAIL();
    } catch (const ScenarioError& e) {
        EXPECT_EQ(std::string(e.what()), "s.txt:4: gauge 'Icon_Map' is in window 0 (Main), which is closed");
    }
    EXPECT_EQ(t.aircraft().messages().size(), 1u);
}

TEST(Session, TimedStepsTakeTheirTime)
{
    REQUIRE_GAUGES({"Orvane!Airspeed", "Orvane!Icon_Engine_Quadrant", "Orvane!Icon_Throttle_Quadrant",
                    "Orvane!Icon_Map"});
    Session s(parse_panel_config(kIconPanel, "p.cfg"), ORVANE_GAUGES_DIR);
    s.play(parse_scenario("set 61 50\nwait 1\nset 61 80\nwait 0.5\nrelease 61\n", "s.txt"));
    s.tick();
    // The first tick applies the step at time 0.
    EXPECT_EQ(s.aircraft().value(TOKEN_AIRSPEED), 50);
    s.run_until(1.0);
    EXPECT_EQ(s.aircraft().value(TOKEN_AIRSPEED), 50);
    s.tick();
    EXPECT_EQ(s.aircraft().value(TOKEN_AIRSPEED), 80);
    s.run_until(1.5);
    // The release after the half-second wait comes only with the next tick, which also ends the
    // override of token 61.
    EXPECT_FALSE(s.scenario_done());
    s.tick();
    EXPECT_TRUE(s.scenario_done());
    EXPECT_FALSE(s.aircraft().overridden(TOKEN_AIRSPEED));
}

// The shipped panel, driven only by clicks on the real gauges' click areas:
// battery, magnetos, fuel selector, mixture, starter.
TEST(EndToEnd, EngineStartsByClicksOnly)
{
    // Skips unless every gauge on the shipped panel is built.
    REQUIRE_GAUGES(gauges_of(load_panel_config(kPanel)));
    Session s(kPanel, ORVANE_GAUGES_DIR);
    Scenario scenario = load_scenario(ORVANE_SOURCE_DIR "/scenarios/engine_start.txt");
    // Only clicks and waits: nothing set by hand, no key event typed.
    for (const auto& step : scenario.steps)
        ASSERT_TRUE(
            std::holds_alternative<Wait>(step.step) || std::holds_alternative<PanelClick>(step.step) ||
            std::holds_alternative<PanelHold>(step.step) || std::holds_alternative<PanelDrag>(step.step))
            << "line " << step.line;
    ASSERT_FALSE(s.aircraft().engine_running());
    s.play(scenario);
    std::set<uint32_t> sent;
    while (!s.scenario_done()) {
        s.tick();
        // The key events are gathered after every tick, so each id sent at any point along the run
        // is counted.
        for (const auto& e : s.host().key_events()) sent.insert(e.id);
    }
    for (uint32_t id :
         {KEY_BATTERY_TOGGLE, KEY_MAGNETO_BOTH, KEY_FUEL_SELECTOR_SET, KEY_MIXTURE_SET, KEY_STARTER_ENGAGE})
        EXPECT_TRUE(sent.count(id)) << std::hex << id << " never sent";
    EXPECT_TRUE(s.aircraft().engine_running());
    double rpm = s.aircraft().value(TOKEN_ENGINE_RPM);
    // Well above idle shows that the engine caught and runs on its own, not merely on the starter.
    EXPECT_GT(rpm, BuiltinDynamics::kIdleRpm + 100);
    EXPECT_EQ(s.aircraft().value(TOKEN_STARTER), 0.0) << "the starter let go after the engine caught";
    // find returns a gauge only when one gauge of that name is on the panel, as the two-Airspeed
    // case above shows.
    Panel::PlacedGauge* gauge = s.panel().find("RPM");
    ASSERT_NE(gauge, nullptr);
    ASSERT_TRUE(s.panel().window_of(*gauge)->visible);
    // The needle's value on the RPM gauge follows the engine speed to within 50.
    EXPECT_NEAR(gauge->gauge->elements()[1].values.at(0), rpm, 50);
    EXPECT_GT(gauge->gauge->elements()[1].values.at(0), BuiltinDynamics::kIdleRpm + 100);
}

}  // namespace
