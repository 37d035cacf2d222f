// JSBSim behind the panel, end to end: the shipped panel and modules, our
// aircraft in JSBSim, driven by clicks and scenario steps as a pilot would.
// Skipped (with the reason) where JSBSim is not installed; the test command
// installs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/paths.h"
#include "host/dynamics/dynamics_choice.h"
#include "host/dynamics/jsbsim_dynamics.h"
#include "host/model/demo_flight.h"
#include "host/panel/session.h"
#include "tests/support/support.h"

using namespace gaugehost;

namespace {

#define REQUIRE_JSBSIM()                                                                     \
    do {                                                                                     \
        if (dynamics::find_jsbsim().empty()) GTEST_SKIP() << "JSBSim is not installed here"; \
    } while (0)

dynamics::JsbsimOptions options(bool airborne = false)
{
    dynamics::JsbsimOptions o;
    o.program = dynamics::find_jsbsim();
    o.relay = ORVANE_FDM_RELAY;
    o.root = ORVANE_JSBSIM_ROOT;
    if (airborne) {
        o.initfile = "cruise_8000";
        o.airborne = true;
    }
    return o;
}

std::unique_ptr<Session> session(bool airborne = false)
{
    return std::make_unique<Session>(std::string(ORVANE_SOURCE_DIR) + "/panels/orvane.cfg", ORVANE_GAUGES_DIR,
                                     std::make_unique<dynamics::JsbsimDynamics>(options(airborne)));
}

void play(Session& s, const std::string& text, double extra_seconds)
{
    s.play(parse_scenario(text, "test"));
    while (!s.scenario_done()) s.tick();
    s.run_until(s.time() + extra_seconds);
}

// scenarios/engine_start.txt, the click on the magnetos optional.
std::string engine_start(bool magnetos)
{
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/scenarios/engine_start.txt");
    std::string text, line;
    while (std::getline(in, line))
        if (magnetos || line.find("click Ignition") == std::string::npos) text += line + "\n";
    return text;
}

// The start as the pilot sees it: the starter cranks slowly, the engine
// catches and rises to an idle at least twice as fast; without ignition it
// only cranks, and the gauges show no running engine's oil pressure.
TEST(Jsbsim, AnEngineStartedByClicksCatchesFromACrankAndWithoutMagnetosOnlyCranks)
{
    REQUIRE_JSBSIM();
    struct Case {
        bool magnetos;
        bool runs;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        auto s = session();
        Aircraft& a = s->aircraft();
        s->play(parse_scenario(engine_start(c.magnetos), "test"));
        double cranking_rpm = 0, cranking_oil = 0;  // fastest while it does not run
        while (!s->scenario_done()) {
            s->tick();
            if (!a.engine_running()) {
                cranking_rpm = std::max(cranking_rpm, a.value(TOKEN_ENGINE_RPM));
                cranking_oil = std::max(cranking_oil, a.value(TOKEN_OIL_PRESSURE));
            }
        }
        s->run_until(s->time() + 2);
        EXPECT_EQ(a.engine_running(), c.runs) << "magnetos " << c.magnetos;
        EXPECT_GT(cranking_rpm, 100) << "the starter turns the engine; magnetos " << c.magnetos;
        EXPECT_LT(cranking_rpm, 300) << "magnetos " << c.magnetos;
        if (c.runs) {
            EXPECT_GE(a.value(TOKEN_ENGINE_RPM), 2 * cranking_rpm) << "a visible catch";
            EXPECT_GT(a.value(TOKEN_OIL_PRESSURE), 2 * cranking_oil);
            // The generator is off: the battery feeds the loads.
            EXPECT_LT(a.value(TOKEN_BATTERY_CURRENT), 0);
        } else {
            EXPECT_LT(a.value(TOKEN_ENGINE_RPM), 100) << "stopped once the starter is let go";
        }
    }
}

TEST(Jsbsim, TheFuelSelectorOffStarvesTheEngine)
{
    REQUIRE_JSBSIM();
    auto s = session();
    s->aircraft().preset_running();
    s->run_until(2);
    ASSERT_TRUE(s->aircraft().engine_running());
    const double fuel = s->aircraft().value(TOKEN_LEFT_TANK_LEVEL);
    s->run_until(5);
    EXPECT_LT(s->aircraft().value(TOKEN_LEFT_TANK_LEVEL), fuel) << "the running engine burns the left tank";
    s->host().key_event(KEY_FUEL_SELECTOR_SET, FUEL_SELECTOR_OFF);
    s->run_until(35);
    EXPECT_FALSE(s->aircraft().engine_running());
    EXPECT_LT(s->aircraft().value(TOKEN_ENGINE_RPM), 100);
    EXPECT_LT(s->aircraft().value(TOKEN_FUEL_PRESSURE), 1) << "no tank feeds the pump";
}

TEST(Jsbsim, TheGearSwitchMovesTheGearAtItsOwnSpeed)
{
    REQUIRE_JSBSIM();
    auto s = session(/*airborne=*/true);
    Aircraft& a = s->aircraft();
    ASSERT_EQ(a.value(TOKEN_LEFT_GEAR), 0) << "in the air with the gear up";
    play(*s, "click Flaps_gear_sw 142,160\n", 1);  // gear down
    const double moving = a.value(TOKEN_LEFT_GEAR);
    EXPECT_GT(moving, 0);
    EXPECT_LT(moving, EXTENSION_FULL) << "a second after the switch the gear is on its way";
    s->run_until(s->time() + 8);
    for (uint32_t leg : {TOKEN_LEFT_GEAR, TOKEN_RIGHT_GEAR}) EXPECT_EQ(a.value(leg), EXTENSION_FULL) << leg;
    play(*s, "click Flaps_gear_sw 142,60\n", 8);  // gear up
    for (uint32_t leg : {TOKEN_LEFT_GEAR, TOKEN_RIGHT_GEAR}) EXPECT_EQ(a.value(leg), 0) << leg;
    EXPECT_EQ(a.value(TOKEN_GEAR_LEVER), 0);
}

// The demo flight under JSBSim: what the log holds agrees with itself
// (the vertical speed is the change of the altitude) and with what the
// gauges show (their needles point where their tables put the values).
TEST(Jsbsim, TheDemoFlightsValuesAgreeWithEachOtherAndWithTheGauges)
{
    REQUIRE_JSBSIM();
    auto s = session();
    s->aircraft().preset_running();
    s->aircraft().start_demo_flight(true);
    Aircraft& a = s->aircraft();
    Panel::PlacedGauge* airspeed = s->panel().find("Airspeed");
    Panel::PlacedGauge* altimeter = s->panel().find("Altitude");
    ASSERT_TRUE(airspeed && altimeter);
    double max_altitude = 0, max_speed = 0, max_bank = 0, min_climb = 0, min_gear = EXTENSION_FULL;
    double previous_altitude = a.value(TOKEN_ALTITUDE);
    int compared = 0;
    for (int tick = 1; s->time() < Aircraft::demo_flight_seconds(); ++tick) {
        s->tick();
        const double altitude = a.value(TOKEN_ALTITUDE);
        const double climb_fpm =
            orvane_test::in_unit(TOKEN_VERTICAL_SPEED, a.value(TOKEN_VERTICAL_SPEED)) * 60 * FEET_PER_METRE;
        max_altitude = std::max(max_altitude, altitude);
        max_speed = std::max(max_speed, a.value(TOKEN_AIRSPEED));
        max_bank = std::max(max_bank, std::fabs(a.value(TOKEN_BANK)));
        min_climb = std::min(min_climb, climb_fpm);
        min_gear = std::min(min_gear, a.value(TOKEN_LEFT_GEAR));
        // Over one update the altitude moves by the vertical speed's worth
        // (JSBSim's vertical speed and height, both from the same state).
        const double moved_fpm = (altitude - previous_altitude) * Host::kUpdateRate * 60;
        EXPECT_NEAR(moved_fpm, climb_fpm, 60 + 0.1 * std::fabs(climb_fpm)) << "at " << s->time() << " s";
        previous_altitude = altitude;
        // The needles point where their tables put the values the gauges got.
        for (Panel::PlacedGauge* g : {airspeed, altimeter}) {
            for (const ElementState& e : g->gauge->elements()) {
                if (e.kind() != ELEMENT_NEEDLE || e.hidden() || !e.target_angle) continue;
                auto expected = e.map.angle(e.values.at(0));
                ASSERT_TRUE(expected.has_value());
                EXPECT_DOUBLE_EQ(*e.target_angle, *expected);
                ++compared;
            }
        }
    }
    // The airspeed needle shows the airspeed token in miles per hour.
    const ElementState& needle = airspeed->gauge->elements().at(3);
    EXPECT_NEAR(needle.values.at(0), a.value(TOKEN_AIRSPEED) * 1.15078, 1.0);
    EXPECT_GT(compared, 1000);
    // It took off, climbed, turned, cruised and came down again.
    EXPECT_GT(max_altitude, 500);
    EXPECT_GT(max_speed, 160);
    EXPECT_GT(max_bank, 15);
    EXPECT_LT(min_climb, -500);
    EXPECT_EQ(min_gear, 0) << "the gear went up after take-off";
}

// The demo flight flown by the pilot under JSBSim, as a newcomer sees it:
// straight flight holds its line, turns are coordinated and within the
// turn needle's scale, power changes by phase, the climb is the aircraft's,
// and the take-off is at the class's speed.
TEST(Jsbsim, TheDemoPilotFliesSteadyCoordinatedClimbsAtClimbPowerAndEndsOnAnApproach)
{
    REQUIRE_JSBSIM();
    auto s = session();
    Aircraft& a = s->aircraft();
    a.preset_running();
    a.start_demo_flight(true);
    Panel::PlacedGauge* turnbank = s->panel().find("TurnBank");
    ASSERT_TRUE(turnbank);
    const ElementState* turn_needle = nullptr;
    for (const ElementState& e : turnbank->gauge->elements())
        if (e.kind() == ELEMENT_NEEDLE &&
            reinterpret_cast<const Needle*>(e.element)->source.token == TOKEN_RATE_OF_TURN)
            turn_needle = &e;
    ASSERT_TRUE(turn_needle);

    const double field = a.value(TOKEN_ALTITUDE);
    double lift_off_kt = -1, lift_off_time = -1, highest_by_150 = field;
    double min_rpm = 1e9, max_rpm = 0;
    int airborne = 0, needle_at_stop = 0, ball_near_centre = 0;
    // Straight flight: the profile has held the wings level for 8 s since
    // the last turn or the lift-off; its line is the heading at its start.
    double level_since = 0, line = -1, worst_off_line = 0;
    while (s->time() < Aircraft::demo_flight_seconds()) {
        s->tick();
        const double t = s->time(), height = a.value(TOKEN_ALTITUDE) - field;
        if (t <= 150) highest_by_150 = std::max(highest_by_150, a.value(TOKEN_ALTITUDE));
        if (lift_off_time < 0 && height > 20) {
            lift_off_time = t;
            lift_off_kt = a.value(TOKEN_AIRSPEED);
        }
        if (lift_off_time < 0) continue;
        ++airborne;
        needle_at_stop += std::fabs(turn_needle->values.at(0)) >= 50;
        ball_near_centre += std::fabs(a.value(TOKEN_BALL)) <= 127.0 / 3;
        const double rpm = a.value(TOKEN_ENGINE_RPM);
        min_rpm = std::min(min_rpm, rpm);
        max_rpm = std::max(max_rpm, rpm);
        if (std::fabs(demo_flight_targets(t).bank_deg) > 1e-9) level_since = t;
        const bool straight = t - std::max(level_since, lift_off_time) >= 8;
        if (!straight) {
            line = -1;
            continue;
        }
        const double heading = a.value(TOKEN_MAGNETIC_HEADING);
        if (line < 0) line = heading;
        const double off = std::fabs(std::remainder(heading - line, 360.0));
        worst_off_line = std::max(worst_off_line, off);
    }
    ASSERT_GT(airborne, 0) << "it never left the ground";
    // The figures, for the log: what a change to the pilot or the aircraft did.
    std::printf(
        "demo flight: 20 ft at %.1f kt (%.1f s), %.0f ft climbed by 150 s, straight flight within %.2f deg, "
        "turn needle at its stop %.1f %%, ball within a third %.1f %%, RPM %.0f to %.0f\n",
        lift_off_kt, lift_off_time, highest_by_150 - field, worst_off_line, 100.0 * needle_at_stop / airborne,
        100.0 * ball_near_centre / airborne, min_rpm, max_rpm);
    EXPECT_LE(lift_off_kt, 115) << "20 ft above the runway at " << lift_off_time << " s";
    EXPECT_GE(highest_by_150 - field, 3000) << "climbed in the first 150 s";
    EXPECT_LE(worst_off_line, 2.5) << "degrees off the line in straight flight";
    EXPECT_LE(double(needle_at_stop) / airborne, 0.05)
        << "of the airborne time with the turn needle at its stop";
    EXPECT_GE(double(ball_near_centre) / airborne, 0.9)
        << "of the airborne time with the ball within a third";
    EXPECT_GE(max_rpm - min_rpm, 300) << "RPM from " << min_rpm << " to " << max_rpm;
    // The end: established on the approach, gear and full flap down, the
    // speed and descent the profile asks for.
    const FlightTargets approach = demo_flight_targets(Aircraft::demo_flight_seconds());
    EXPECT_NEAR(a.value(TOKEN_LEFT_GEAR), EXTENSION_FULL, EXTENSION_FULL / 100);
    EXPECT_NEAR(a.value(TOKEN_LEFT_FLAP), EXTENSION_FULL, EXTENSION_FULL / 100);
    EXPECT_NEAR(a.value(TOKEN_AIRSPEED), approach.airspeed_kt, 5);
    EXPECT_NEAR(a.value(TOKEN_VERTICAL_SPEED) / token_value_of(TOKEN_VERTICAL_SPEED, 1) * FEET_PER_METRE * 60,
                approach.vertical_fpm, 100);
    EXPECT_GT(a.value(TOKEN_ALTITUDE) - field, 1000) << "well above the field";
}

// The JSBSim process dies under the host: the next update says so.
TEST(Jsbsim, AKilledJsbsimIsReportedClearly)
{
    REQUIRE_JSBSIM();
    dynamics::JsbsimDynamics d(options());
    // The relay's one child is JSBSim.
    pid_t relay = 0;
    {
        std::ifstream children("/proc/self/task/" + std::to_string(gettid()) + "/children");
        children >> relay;
    }
    ASSERT_GT(relay, 0);
    pid_t jsbsim = 0;
    std::ifstream("/proc/" + std::to_string(relay) + "/task/" + std::to_string(relay) + "/children") >>
        jsbsim;
    ASSERT_GT(jsbsim, 0);
    Controls c;
    d.advance(1.0 / 18, c, nullptr);
    kill(jsbsim, SIGKILL);
    try {
        for (int i = 0; i < 18; ++i) d.advance(1.0 / 18, c, nullptr);
        ADD_FAILURE() << "JSBSim was killed and nothing was said";
    } catch (const DynamicsError& e) {
        EXPECT_NE(std::string(e.what()).find("JSBSim was killed by signal 9"), std::string::npos) << e.what();
    }
    // And it stays failed.
    EXPECT_THROW(d.advance(1.0 / 18, c, nullptr), DynamicsError);
}

// A host killed before it could clean up leaves JSBSim's work folder in
// the temporary folder; the next start removes those of hosts that are
// gone, and no other.
TEST(JsbsimWorkFolders, ThoseOfHostsThatAreGoneAreRemoved)
{
    namespace fs = std::filesystem;
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const fs::path temp = fs::temp_directory_path();
    const fs::path stale = temp / ("orvane-jsbsim-" + std::to_string(gone) + "-AbCdEf");
    const fs::path running = temp / ("orvane-jsbsim-" + std::to_string(getpid()) + "-AbCdEf");
    const fs::path odd = temp / "orvane-jsbsim-notapid-AbCdEf";
    for (const fs::path& f : {stale, running, odd}) {
        fs::create_directories(f);
        std::ofstream(f / "output.xml") << "<output/>";
    }
    gaugehost::dynamics::remove_stale_work_folders();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(odd));
    fs::remove_all(running);
    fs::remove_all(odd);
}

TEST(Jsbsim, TheAutomaticChoiceSaysWhichModelFlies)
{
    std::string note;
    dynamics::DynamicsChoice choice;
    choice.jsbsim_root = "/nonexistent";
    auto d = dynamics::make_dynamics(choice, note);
    EXPECT_EQ(d->name(), "builtin");
    EXPECT_NE(note.find("the built-in model flies the aircraft: "), std::string::npos) << note;
    const char* bad[] = {"jsb", "fgnet:", "fgnet:0", "fgnet:70000", "fgnet:host.example:5503", ""};
    for (const char* b : bad) EXPECT_THROW(dynamics::parse_dynamics_choice(b), std::invalid_argument) << b;
    auto feed = dynamics::parse_dynamics_choice("fgnet:127.0.0.2:5503");
    EXPECT_EQ(feed.address, "127.0.0.2");
    EXPECT_EQ(feed.port, 5503);
}

}  // namespace

namespace {

// `run --fdm jsbsim --log`: the demo flight's log, one row per update, every
// token the gauges read, its vertical speed the change of its altitude.
TEST(JsbsimRun, TheDemoFlightsLogAgreesWithItself)
{
    REQUIRE_JSBSIM();
    const std::string folder = std::string(ORVANE_BINARY_DIR) + "/jsbsim-run-" + std::to_string(getpid());
    auto r = orvane_test::run_gaugehost({"run", "--fdm", "jsbsim", "--seconds", "60", "--fps", "0.1",
                                         "--gif-width", "0", "--log", folder + "/log.csv", "--out", folder});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("JSBSim flies the aircraft"), std::string::npos) << r.output;
    std::ifstream in(folder + "/log.csv");
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header.substr(0, 12), "time,3,4,5,1");
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<double> row;
        std::istringstream cells(line);
        for (std::string c; std::getline(cells, c, ',');) row.push_back(std::stod(c));
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 60u * 18 + 1);
    // Columns: time, then the tokens in ascending order.
    const auto& tokens = Aircraft::tokens();
    auto column = [&](uint32_t token) {
        return size_t(std::find(tokens.begin(), tokens.end(), token) - tokens.begin()) + 1;
    };
    const size_t altitude = column(TOKEN_ALTITUDE), climb = column(TOKEN_VERTICAL_SPEED);
    double highest = 0;
    for (size_t i = 18; i + 18 < rows.size(); i += 18) {
        // Over a second, the altitude moves by the vertical speeds logged.
        double logged_fpm = 0;
        for (size_t k = i; k < i + 18; ++k)
            logged_fpm +=
                orvane_test::in_unit(TOKEN_VERTICAL_SPEED, rows[k + 1][climb]) * 60 * FEET_PER_METRE / 18;
        const double moved_fpm = (rows[i + 18][altitude] - rows[i][altitude]) * 60;
        EXPECT_NEAR(moved_fpm, logged_fpm, 60 + 0.1 * std::fabs(logged_fpm)) << "at " << rows[i][0] << " s";
        highest = std::max(highest, rows[i][altitude]);
    }
    EXPECT_GT(highest, 200) << "a minute into the demo flight it is climbing";
    std::filesystem::remove_all(folder);
}

}  // namespace
