// Panel configuration files and scenario files: what they accept, and a
// clear "file:line: message" for everything they do not.
#include "host/panel/panel_config.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/panel/scenario.h"

using namespace gaugehost;

namespace {

// The text mixes # and ; comment lines, a blank line, CRLF line ends, spaces around '=' and keys
// in mixed case, all of which must be accepted. The second gauge gives the optional width, and the
// first omits it.
const char* kGood =
    "# a comment\n"
    "; another\n"
    "[Window00]\n"
    "title=Main Panel\n"
    "ident=0\n"
    "position=0,0\n"
    "size=800,600\n"
    "gauge00=Orvane!Airspeed, 20, 30\n"
    "gauge01=Orvane_engine!RPM,300,30,141\n"
    "\n"
    "[Window01]\r\n"
    "Title = Engine\r\n"
    "IDENT=10000\r\n"
    "visible=0\r\n"
    "position=10,600\r\n"
    "size=400,300\r\n"
    "color=1,2,3\r\n";

TEST(PanelConfig, ReadsWindowsAndGauges)
{
    PanelConfig c = parse_panel_config(kGood, "good.cfg");
    ASSERT_EQ(c.windows.size(), 2u);
    const WindowConfig& main = c.windows[0];
    EXPECT_EQ(main.title, "Main Panel");
    EXPECT_EQ(main.ident, 0);
    EXPECT_TRUE(main.visible);
    EXPECT_EQ(main.width, 800);
    ASSERT_EQ(main.gauges.size(), 2u);
    EXPECT_EQ(main.gauges[0].module, "Orvane");
    EXPECT_EQ(main.gauges[0].gauge, "Airspeed");
    EXPECT_EQ(main.gauges[0].x, 20);
    EXPECT_EQ(main.gauges[0].y, 30);
    EXPECT_FALSE(main.gauges[0].width.has_value());
    EXPECT_EQ(main.gauges[0].line, 8);
    EXPECT_EQ(main.gauges[1].width.value(), 141);
    const WindowConfig& engine = c.windows[1];
    EXPECT_EQ(engine.title, "Engine");
    EXPECT_EQ(engine.ident, 10000);
    EXPECT_FALSE(engine.visible);
    EXPECT_EQ(engine.color[2], 3);
    // The panel's size is the span of every window, hidden ones included. Width is max(0+800,
    // 10+400) = 800, and height is max(0+600, 600+300) = 900.
    EXPECT_EQ(c.width(), 800);
    EXPECT_EQ(c.height(), 900);
    // window() looks a window up by its ident, not by its section number, and returns nullptr for
    // an ident no window has.
    EXPECT_EQ(c.window(10000), &c.windows[1]);
    EXPECT_EQ(c.window(10), nullptr);
}

// Both parametrised suites share this type, and each compares the whole message for equality, not
// by search.
struct BadCase {
    const char* text;
    const char* message;  // the whole message after "bad.cfg:"
};

class BadPanelLines : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadPanelLines, NameFileLineAndWhatIsWrong)
{
    const BadCase& c = GetParam();
    try {
        parse_panel_config(c.text, "bad.cfg");
        FAIL() << "accepted: " << c.text;
    } catch (const PanelConfigError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("bad.cfg:") + c.message);
    }
}

#define WIN "[Window00]\ntitle=T\nident=1\nposition=0,0\nsize=10,10\n"

INSTANTIATE_TEST_SUITE_P(
    Table, BadPanelLines,
    ::testing::Values(
        BadCase{"", "1: no [WindowNN] section: the panel has no window"},
        BadCase{"title=x\n", "1: 'title' outside a [WindowNN] section"},
        BadCase{"[Window00\n", "1: section header '[Window00' lacks its closing ']'"},
        BadCase{"[Panel]\n", "1: unknown section [Panel]; expected [WindowNN]"},
        BadCase{"[Window]\n", "1: unknown section [Window]; expected [WindowNN]"},
        BadCase{"[WindowXY]\n", "1: unknown section [WindowXY]; expected [WindowNN]"},
        BadCase{WIN "[Window00]\n", "6: [Window00] appears twice (first at line 1)"},
        BadCase{WIN "just words\n", "6: expected key=value or [WindowNN], got 'just words'"},
        BadCase{WIN "=5\n", "6: missing key before '='"},
        BadCase{WIN "colour=1,2,3\n", "6: unknown key 'colour'"},
        BadCase{WIN "title=again\n", "6: 'title' given twice in this window"},
        BadCase{"[Window00]\ntitle=\n", "2: title is empty"},
        BadCase{"[Window00]\ntitle=T\nident=-1\n",
                "3: ident must be a window number from 0 to 2147483647 (got '-1')"},
        BadCase{"[Window00]\ntitle=T\nident=ten\n",
                "3: ident must be a window number from 0 to 2147483647 (got 'ten')"},
        BadCase{"[Window00]\nposition=1\n",
                "2: position must be two whole numbers from 0 to 8192, as position=X,Y (got '1')"},
        BadCase{"[Window00]\nsize=0,10\n",
                "2: size must be two whole numbers from 1 to 8192, as size=X,Y (got '0,10')"},
        BadCase{"[Window00]\nsize=10,10,10\n",
                "2: size must be two whole numbers from 1 to 8192, as size=X,Y (got '10,10,10')"},
        BadCase{"[Window00]\nvisible=maybe\n", "2: visible must be 1 or 0 (got 'maybe')"},
        BadCase{"[Window00]\ncolor=1,2,256\n",
                "2: color must be three numbers from 0 to 255, as color=R,G,B (got '1,2,256')"},
        BadCase{WIN "gauge00=Orvane!Airspeed, 1\n",
                "6: gauge00 must read Module!Gauge, x, y[, width] (got 'Orvane!Airspeed, 1')"},
        BadCase{WIN "gauge00=Airspeed, 1, 2\n", "6: gauge00: 'Airspeed' is not Module!Gauge"},
        BadCase{WIN "gauge00=Orvane!, 1, 2\n", "6: gauge00: 'Orvane!' is not Module!Gauge"},
        BadCase{WIN "gauge00=a!b!c, 1, 2\n", "6: gauge00: 'a!b!c' is not Module!Gauge"},
        BadCase{WIN "gauge00=Orvane!Airspeed, 1.5, 2\n",
                "6: gauge00: x '1.5' is not a whole number within +-8192"},
        BadCase{WIN "gauge00=Orvane!Airspeed, 1, 99999\n",
                "6: gauge00: y '99999' is not a whole number within +-8192"},
        BadCase{WIN "gauge00=Orvane!Airspeed, 1, 2, 0\n",
                "6: gauge00: width '0' is not a whole number from 1 to 4096"},
        BadCase{WIN "gauge00=Orvane!Airspeed, 1, 2, 1, 1\n",
                "6: gauge00 must read Module!Gauge, x, y[, width] (got 'Orvane!Airspeed, 1, 2, 1, 1')"},
        BadCase{WIN "gaugeA=Orvane!Airspeed, 1, 2\n", "6: gauge key 'gaugea' must be gaugeNN with a number"},
        BadCase{"[Window00]\ntitle=T\nposition=0,0\nsize=1,1\n", "1: [Window00] has no ident= line"},
        BadCase{WIN "[Window01]\ntitle=U\nident=1\nposition=0,0\nsize=1,1\n",
                "8: window ident 1 is already used by the window of line 1"},
        // A module is a plain name in the gauges folder, never a path.
        BadCase{WIN "gauge00=/some/where/evil!Airspeed, 1, 2\n",
                "6: gauge00: '/some/where/evil' is not a module name (letters, digits, '_', '-' or '.'; no "
                "folders)"},
        BadCase{
            WIN "gauge00=../../x/evil!Airspeed, 1, 2\n",
            "6: gauge00: '../../x/evil' is not a module name (letters, digits, '_', '-' or '.'; no folders)"},
        BadCase{WIN "gauge00=..!Airspeed, 1, 2\n",
                "6: gauge00: '..' is not a module name (letters, digits, '_', '-' or '.'; no folders)"},
        BadCase{WIN "gauge00=C:\\evil!Airspeed, 1, 2\n",
                "6: gauge00: 'C:\\evil' is not a module name (letters, digits, '_', '-' or '.'; no folders)"},
        // Numbers are read strictly.
        BadCase{WIN "gauge00=Orvane!Airspeed, --5, 2\n",
                "6: gauge00: x '--5' is not a whole number within +-8192"},
        BadCase{WIN "gauge00=Orvane!Airspeed, 0x-5, 2\n",
                "6: gauge00: x '0x-5' is not a whole number within +-8192"},
        // What a panel may ask for.
        BadCase{
            "[Window00]\ntitle=T\nident=1\nposition=0,0\nsize=8192,8192\n",
            " the windows span 8192 x 8192 pixels; a panel may be at most 8192 pixels a side and 16777216 "
            "pixels in all"},
        BadCase{"[Window00]\ntitle=T\nident=1\nposition=8000,0\nsize=1000,10\n",
                " the windows span 9000 x 10 pixels; a panel may be at most 8192 pixels a side and 16777216 "
                "pixels in all"}));

// A panel may hold so many windows and gauges, and no more.
TEST(PanelConfig, WindowAndGaugeCountsAreBounded)
{
    std::string many_gauges = WIN;
    for (int i = 0; i < 300; ++i) many_gauges += "gauge" + std::to_string(i) + "=Orvane!Airspeed, 1, 2\n";
    std::string many_windows;
    for (int i = 0; i < 70; ++i)
        many_windows += "[Window" + std::to_string(i) + "]\ntitle=T\nident=" + std::to_string(i) +
                        "\nposition=0,0\nsize=10,10\n";
    for (const auto& [text, message] : {std::pair{many_gauges, "262: more than 256 gauges on the panel"},
                                        std::pair{many_windows, "321: more than 64 windows"}}) {
        try {
            parse_panel_config(text, "big.cfg");
            ADD_FAILURE() << message;
        } catch (const PanelConfigError& e) {
            // These use find, not equality, so only the file, line and leading text of the message
            // are pinned.
            EXPECT_NE(std::string(e.what()).find(std::string("big.cfg:") + message), std::string::npos)
                << e.what();
        }
    }
}

TEST(PanelConfig, MissingFileIsAClearError)
{
    try {
        load_panel_config("/nonexistent/panel.cfg");
        FAIL();
    } catch (const PanelConfigError& e) {
        // A file that cannot be read gives a message with the path and no line number.
        EXPECT_EQ(std::string(e.what()), "/nonexistent/panel.cfg: cannot read the panel file");
    }
}

TEST(PanelConfig, ShippedPanelReads)
{
    // The shipped panel has windows with idents 0, 10000 and 10, and the last two start hidden.
    PanelConfig c = load_panel_config(ORVANE_SOURCE_DIR "/panels/orvane.cfg");
    ASSERT_NE(c.window(0), nullptr);
    ASSERT_NE(c.window(10000), nullptr);
    ASSERT_NE(c.window(10), nullptr);
    EXPECT_FALSE(c.window(10000)->visible);
    EXPECT_FALSE(c.window(10)->visible);
    // Every one of the 25 gauges is placed once.
    size_t gauges = 0;
    for (const auto& w : c.windows) gauges += w.gauges.size();
    EXPECT_EQ(gauges, 25u);
    // Every gauge lies inside its window.
    for (const auto& w : c.windows)
        for (const auto& g : w.gauges) {
            EXPECT_GE(g.x, 0) << g.gauge;
            EXPECT_GE(g.y, 0) << g.gauge;
            // Only the horizontal extent is checked. A gauge without a width counts as zero wide,
            // so its x alone must lie inside the window.
            EXPECT_LT(g.x + g.width.value_or(0), w.width) << g.gauge;
        }
}

// ---------------------------------------------------------------------------
// Scenarios

TEST(Scenario, ReadsEveryStep)
{
    Scenario s = parse_scenario(
        "# start\n"
        "wait 1.5\n"
        "click Ignition 260,80   # both\n"
        "hold Starter 110,160 2\n"
        "drag Orvane_engine!Throttle_quadrant 60,369 60,0 1\n"
        "key 0x1011C -2397\n"
        "set 61 120\n"
        "set 422 i:-1\n"
        "set 64 nan\n"
        "release 61\n"
        "release all\n"
        "fail 6\n"
        "repair 6\n"
        "units metric\n"
        "flight demo\n"
        "engine running\n"
        "refuel aux 12.5\n"
        "window 10000 open\n",
        "s.txt");
    ASSERT_EQ(s.steps.size(), 17u);
    auto step = [&](size_t i) -> const Step& { return s.steps[i].step; };
    // Seconds become ticks at 18 per second: 1.5 s gives 27 ticks, and the 2 s hold gives 36.
    EXPECT_EQ(std::get<Wait>(step(0)).ticks, 27);
    EXPECT_EQ(s.steps[0].line, 2);
    EXPECT_EQ(std::get<PanelClick>(step(1)).at.gauge, "Ignition");
    EXPECT_EQ(std::get<PanelClick>(step(1)).at.x, 260);
    EXPECT_EQ(std::get<PanelHold>(step(2)).ticks, 36);
    EXPECT_EQ(std::get<PanelDrag>(step(3)).from.gauge, "Orvane_engine!Throttle_quadrant");
    EXPECT_EQ(std::get<PanelDrag>(step(3)).to_y, 0);
    EXPECT_EQ(std::get<SendKeyEvent>(step(4)).event, 0x1011Cu);
    // The event value is stored unsigned, so -2397 reads back only through a cast to int32_t.
    EXPECT_EQ(int32_t(std::get<SendKeyEvent>(step(4)).value), -2397);
    EXPECT_EQ(std::get<SetToken>(step(6)).value.int32, -1);
    // A plain number such as nan leaves int32 testing false. Only the i: form sets it.
    EXPECT_FALSE(std::get<SetToken>(step(7)).value.int32);
    EXPECT_TRUE(std::isnan(std::get<SetToken>(step(7)).value.number));
    EXPECT_EQ(std::get<ReleaseToken>(step(8)).token, 61u);
    EXPECT_TRUE(std::holds_alternative<ReleaseAllTokens>(step(9)));
    EXPECT_EQ(std::get<Fail>(step(10)).failure_key, 6u);
    EXPECT_EQ(std::get<Repair>(step(11)).failure_key, 6u);
    EXPECT_TRUE(std::get<SetUnits>(step(12)).metric);
    EXPECT_TRUE(std::holds_alternative<StartDemoFlight>(step(13)));
    EXPECT_TRUE(std::holds_alternative<PresetEngineRunning>(step(14)));
    EXPECT_EQ(std::get<Refuel>(step(15)).tank, Tank::aux);
    EXPECT_EQ(std::get<Refuel>(step(15)).gallons, 12.5);
    EXPECT_EQ(std::get<SetWindow>(step(16)).ident, 10000u);
    EXPECT_EQ(std::get<SetWindow>(step(16)).action, WindowAction::open);
    // Only wait, hold and drag take host time: 1.5 + 2 + 1 s. The other steps add nothing.
    EXPECT_DOUBLE_EQ(s.duration(), 1.5 + 2 + 1);
}

class BadScenarioLines : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScenarioLines, NameFileLineAndWhatIsWrong)
{
    const BadCase& c = GetParam();
    try {
        parse_scenario(c.text, "bad.txt");
        FAIL() << "accepted: " << c.text;
    } catch (const ScenarioError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("bad.txt:") + c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadScenarioLines,
    ::testing::Values(
        BadCase{
            "\n\nfly away\n",
            "3: unknown step 'fly' (wait, click, hold, drag, key, set, release, fail, repair, units, flight, "
            "engine, refuel, window, stick, rudder, trim)"},
        BadCase{"wait\n", "1: expected 'wait SECONDS'"},
        BadCase{"wait -1\n", "1: '-1' is not a number of seconds from 0 to 3600"},
        BadCase{"wait nan\n", "1: 'nan' is not a number of seconds from 0 to 3600"},
        BadCase{"wait 1e9\n", "1: '1e9' is not a number of seconds from 0 to 3600"},
        BadCase{"click Ignition\n", "1: expected 'click GAUGE X,Y'"},
        BadCase{"click Ignition 10\n", "1: '10' is not a position X,Y"},
        BadCase{"click Ignition 10,inf\n", "1: '10,inf' is not a position X,Y"},
        BadCase{"hold Starter 1,1\n", "1: expected 'hold GAUGE X,Y SECONDS'"},
        BadCase{"drag Throttle_quadrant 1,1 2,2\n", "1: expected 'drag GAUGE X,Y X2,Y2 SECONDS'"},
        BadCase{"key 0x1011C 99999999999\n", "1: '99999999999' is not a 32-bit key event value"},
        BadCase{"key zero\n", "1: 'zero' is not a key event id"},
        BadCase{"set 61\n", "1: expected 'set TOKEN VALUE'"},
        BadCase{"set 61 fast\n", "1: 'fast' is not a number"},
        BadCase{"set -61 1\n", "1: '-61' is not a token number"},
        BadCase{"set 422 i:4294967296\n", "1: 'i:4294967296' is not i: and a 32-bit integer"},
        BadCase{"units furlongs\n", "1: units must be 'metric' or 'feet', not 'furlongs'"},
        BadCase{"flight home\n", "1: the only flight is 'flight demo'"},
        BadCase{"engine off\n", "1: expected 'engine running'"},
        BadCase{"refuel centre 10\n", "1: tank must be left, right or aux, not 'centre'"},
        BadCase{"refuel left -5\n", "1: '-5' is not a number of gallons from 0 to 1000"},
        BadCase{"window 10 shut\n", "1: window action must be open, close or toggle, not 'shut'"},
        BadCase{"wait 3000\nhold Starter 1,1 500\nwait 101\n",
                "3: the steps so far take 3601 s of host time; a scenario may take 3600 s at most"},
        BadCase{"key --5\n", "1: '--5' is not a key event id"},
        BadCase{"key 0x-5\n", "1: '0x-5' is not a key event id"},
        BadCase{"set 61 +-1\n", "1: '+-1' is not a number"},
        BadCase{"set 61 nan(1)\n", "1: 'nan(1)' is not a number"},
        BadCase{"stick 0.5\n", "1: expected 'stick ELEVATOR AILERON'"},
        BadCase{"stick 1.5 0\n", "1: '1.5' is not a control position from -1 to 1"},
        BadCase{"rudder nan\n", "1: 'nan' is not a control position from -1 to 1"},
        BadCase{"trim\n", "1: expected 'trim POSITION'"}));

TEST(Scenario, FlightControlStepsMoveOnlyTheControlsTheyName)
{
    // Each control is an optional field, and a step sets only those it names, so a later step
    // leaves earlier control positions untouched.
    Scenario s = parse_scenario("stick 0.5 -0.25\nrudder 1\ntrim -0.1\n", "controls.txt");
    ASSERT_EQ(s.steps.size(), 3u);
    const auto& stick = std::get<FlightControls>(s.steps[0].step);
    EXPECT_EQ(stick.elevator, 0.5);
    EXPECT_EQ(stick.aileron, -0.25);
    // Unset optionals test false, so one || checks that both rudder and trim are empty.
    EXPECT_FALSE(stick.rudder || stick.pitch_trim);
    const auto& rudder = std::get<FlightControls>(s.steps[1].step);
    EXPECT_EQ(rudder.rudder, 1.0);
    EXPECT_FALSE(rudder.elevator || rudder.aileron || rudder.pitch_trim);
    EXPECT_EQ(std::get<FlightControls>(s.steps[2].step).pitch_trim, -0.1);
}

TEST(Scenario, ShippedScenariosRead)
{
    // Both scenarios shipped with the sources must parse and run for more than five seconds of
    // host time.
    for (const char* name : {"demo_flight.txt", "engine_start.txt"}) {
        Scenario s = load_scenario(std::string(ORVANE_SOURCE_DIR "/scenarios/") + name);
        EXPECT_GT(s.steps.size(), 5u) << name;
        EXPECT_GT(s.duration(), 5.0) << name;
    }
}

}  // namespace
