// JSBSim's units to the host's: one output row of JSBSim's state into the
// values the gauges read.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "host/dynamics/jsbsim_dynamics.h"

using gaugehost::FlightState;
using gaugehost::dynamics::JsbsimDynamics;
using gaugehost::dynamics::parse_state_row;

namespace {

// A row of neutral values (JSBSim's time column first), with some
// properties given.
std::string row(const std::map<std::string, std::string>& given = {})
{
    // The row starts with the time column 12.5, then one value per property in the order of
    // state_properties(). A given value replaces the default. atmosphere/T-R defaults to 518.67 R
    // (15 C) and every other property defaults to 0.
    std::string out = "12.5";
    for (const std::string& p : JsbsimDynamics::state_properties()) {
        auto it = given.find(p);
        out += ", " + (it != given.end() ? it->second : p == "atmosphere/T-R" ? "518.67" : "0");
    }
    return out;
}

std::string row(const std::string& property, const std::string& value)
{
    return row({{property, value}});
}

struct Conversion {
    const char* property;
    const char* value;
    // This pointer-to-member picks which FlightState field a case checks, so one table covers
    // fields of every kind.
    double FlightState::*field;
    double expected;
};

TEST(JsbsimConversions, EachPropertyInTheHostsUnits)
{
    // Worked values: 10 ft/s × 60 = 600 ft/min. Headings wrap into [0, 360), so 370 becomes 10 and
    // -10 becomes 350. A lateral 0.1 g maps to -63.5, so -1 g would be 635, and it is held at 127.
    // 491.67 R is 0 C, 212 F is 100 C, and flaps at 1.5 are held at 1.
    const Conversion cases[] = {
        {"velocities/vc-kts", "123.5", &FlightState::airspeed_kt, 123.5},
        {"velocities/vc-kts", "-0.3", &FlightState::airspeed_kt, 0},  // rolling back: the needle rests
        {"velocities/h-dot-fps", "10", &FlightState::vertical_fpm, 600},
        {"atmosphere/pressure-altitude", "8000", &FlightState::pressure_altitude_ft, 8000},
        {"attitude/theta-deg", "5", &FlightState::pitch_deg, 5},
        {"attitude/phi-deg", "-20", &FlightState::bank_deg, -20},
        {"attitude/psi-deg", "370", &FlightState::heading_deg, 10},
        {"attitude/psi-deg", "-10", &FlightState::heading_deg, 350},
        {"velocities/psidot-rad_sec", "0.1", &FlightState::turn_rate_deg_s, 0.1 * 180 / M_PI},
        {"accelerations/n-pilot-y-norm", "0.1", &FlightState::ball, -63.5},
        {"accelerations/n-pilot-y-norm", "-1", &FlightState::ball, 127},  // held at the tube's end
        {"atmosphere/T-R", "491.67", &FlightState::outside_air_c, 0},
        {"propulsion/engine/oil-temperature-degF", "212", &FlightState::oil_c, 100},
        {"propulsion/engine/map-inhg", "61", &FlightState::manifold_inhg, 61},
        {"fcs/flap-pos-norm", "1.5", &FlightState::flaps, 1},
        {"velocities/mach", "0.5", &FlightState::mach, 0.5},
    };
    for (const auto& c : cases) {
        FlightState s;
        double t = 0;
        // The 6.0 is pounds per gallon of fuel. ASSERT stops the test at the first refused row.
        ASSERT_TRUE(parse_state_row(row(c.property, c.value), 6.0, s, t)) << c.property;
        EXPECT_NEAR(s.*(c.field), c.expected, 1e-9) << c.property << " = " << c.value;
        EXPECT_EQ(t, 0) << "the time of the first property column";
    }
}

TEST(JsbsimConversions, TanksGearGroundAndEngine)
{
    FlightState s;
    double t = 0;
    // Pounds at 6 lb/gal: left wing 60, right 120, reserve 30, auxiliary 90.
    const std::string r = row({{"propulsion/tank[0]/contents-lbs", "60"},
                               {"propulsion/tank[1]/contents-lbs", "120"},
                               {"propulsion/tank[2]/contents-lbs", "30"},
                               {"propulsion/tank[3]/contents-lbs", "90"},
                               {"gear/gear-pos-norm", "0.5"},
                               {"gear/unit[0]/WOW", "1"},
                               {"propulsion/engine/set-running", "1"},
                               {"propulsion/engine/engine-rpm", "2700"}});
    ASSERT_TRUE(parse_state_row(r, 6.0, s, t)) << r;
    // Left tank: (60 lb left + 30 lb reserve) / 6 = 15 gal. Right tank: 120 / 6 = 20 gal.
    // Auxiliary tank: 90 / 6 = 15 gal.
    EXPECT_DOUBLE_EQ(s.tank_gallons[0], 15);  // the reserve counts with the left tank
    EXPECT_DOUBLE_EQ(s.tank_gallons[1], 20);
    EXPECT_DOUBLE_EQ(s.tank_gallons[2], 15);
    // The single gear-pos-norm value sets every leg.
    for (double leg : s.gear) EXPECT_DOUBLE_EQ(leg, 0.5);
    // Weight on wheel unit 0 is enough to set on_ground.
    EXPECT_TRUE(s.on_ground);
    EXPECT_TRUE(s.engine_running);
    EXPECT_DOUBLE_EQ(s.rpm, 2700);
}

TEST(JsbsimConversions, RowsThatAreNotStateAreRefused)
{
    FlightState s;
    double t = 0;
    // A row is refused if its first column is not a number, if its column count differs from the
    // time column plus the properties, or if any value is not finite or has trailing characters.
    const std::string refused[] = {
        "<LABELS>, Time, velocities/vc-kts",  // the header datagram
        "1, 2, 3",                            // too few columns
        row("velocities/vc-kts", "nan"),      // not a number a needle can show
        row("velocities/vc-kts", "inf"),
        row("velocities/vc-kts", "12abc"),
        row() + ", 7",  // one too many
        "",
    };
    // s and t are reused across every row, so only the returned false is checked.
    for (const auto& r : refused) EXPECT_FALSE(parse_state_row(r, 6.0, s, t)) << r;
}

}  // namespace
