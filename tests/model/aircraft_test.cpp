// The aircraft model on its own: key events into tokens, the engine start,
// flaps and gear timing, lever clamps, hand-set tokens, determinism.
#include "host/model/aircraft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/model/builtin_dynamics.h"
#include "tests/support/support.h"

using namespace gaugehost;

namespace {

// Builds a zero-initialised TokenVar carrying only the token, lets Aircraft::lookup fill in its
// value, and returns that double as stored, with no unit conversion in the test.
double looked_up(Aircraft& a, uint32_t t)
{
    TokenVar var{};
    var.token = t;
    a.lookup(var);
    return var.value;
}

// Reads the first four bytes in memory of the looked-up double rather than its numeric value.
// Tokens that carry a 32-bit integer in the double's storage are checked this way.
uint32_t low_half(Aircraft& a, uint32_t t)
{
    TokenVar var{};
    var.token = t;
    a.lookup(var);
    uint32_t low;
    std::memcpy(&low, &var.value, sizeof low);
    return low;
}

// Companion to low_half: reads bytes four to seven of the same double, so a test can assert that
// an integer token leaves the other half zero.
uint32_t high_half(Aircraft& a, uint32_t t)
{
    TokenVar var{};
    var.token = t;
    a.lookup(var);
    uint32_t high;
    std::memcpy(&high, reinterpret_cast<const char*>(&var.value) + 4, sizeof high);
    return high;
}

// The engine started by the pilot's controls: battery, both magnetos, left
// tank, mixture rich, starter.
void start_engine(Aircraft& a)
{
    // The switches are thrown in the order a pilot would use. The fuel selector and mixture must
    // be set before the starter is engaged, because the start check looks at them when the starter
    // is asked for.
    a.key_event(KEY_BATTERY_TOGGLE, 0);
    a.key_event(KEY_MAGNETO_BOTH, 0);
    a.key_event(KEY_FUEL_SELECTOR_SET, FUEL_SELECTOR_LEFT);
    a.key_event(KEY_MIXTURE_SET, 16383);
    a.key_event(KEY_STARTER_ENGAGE, 1);
    // Three seconds of host time let the starter crank and the engine catch. Callers assert
    // engine_running() straight after this, with no further advance.
    a.advance(3);
}

// One row of the key-event table: a fresh Aircraft receives the listed events in order, then a
// single token is compared with the expected double.
struct KeyCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> events;  // id, value in order
    uint32_t token;
    double expected;
};

class KeyEvents : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyEvents, ReachTheirToken)
{
    const KeyCase& c = GetParam();
    Aircraft a;
    // The events go to the model with no advance between them, so each case checks the immediate
    // effect of the keys and not anything that takes time.
    for (auto [id, value] : c.events) a.key_event(id, value);
    EXPECT_DOUBLE_EQ(looked_up(a, c.token), c.expected) << c.name;
}

// Key values travel as uint32_t, so a negative lever position is passed as its two's-complement
// pattern. The throttle rows show that 0xFFFFFFFF and 0x80000000 both clamp to 0, so the model
// reads the value as signed.
const uint32_t kMinus1 = 0xFFFFFFFFu;

// Lever keys divide by 16383 and clamp to 0..1: 8191 gives 8191/16383, while 20000 or 0x7FFFFFFF
// give 1.0. Knob rows imply the starting values: one right click reads 29.93, so the altimeter
// starts at 29.92, and the heading starts at 300.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyEvents,
    ::testing::Values(
        KeyCase{"both magnetos: right on", {{KEY_MAGNETO_BOTH, 0}}, TOKEN_RIGHT_MAGNETO, 1.0},
        KeyCase{"both magnetos: left on", {{KEY_MAGNETO_BOTH, 0}}, TOKEN_LEFT_MAGNETO, 1.0},
        KeyCase{"left only", {{KEY_MAGNETO_BOTH, 0}, {KEY_MAGNETO_LEFT, 0}}, TOKEN_RIGHT_MAGNETO, 0.0},
        KeyCase{"right only", {{KEY_MAGNETO_RIGHT, 0}}, TOKEN_RIGHT_MAGNETO, 1.0},
        KeyCase{"off", {{KEY_MAGNETO_BOTH, 0}, {KEY_MAGNETO_OFF, 0}}, TOKEN_LEFT_MAGNETO, 0.0},
        // The switch steps along its dial: Off, L, R, Both.
        KeyCase{"step up once: L", {{KEY_MAGNETO_INCREASE, 0}}, TOKEN_LEFT_MAGNETO, 1.0},
        KeyCase{"step up twice: R",
                {{KEY_MAGNETO_INCREASE, 0}, {KEY_MAGNETO_INCREASE, 0}},
                TOKEN_LEFT_MAGNETO,
                0.0},
        KeyCase{"step up thrice: both",
                {{KEY_MAGNETO_INCREASE, 0}, {KEY_MAGNETO_INCREASE, 0}, {KEY_MAGNETO_INCREASE, 0}},
                TOKEN_LEFT_MAGNETO,
                1.0},
        KeyCase{"step up past both stays both",
                {{KEY_MAGNETO_BOTH, 0}, {KEY_MAGNETO_INCREASE, 0}},
                TOKEN_RIGHT_MAGNETO,
                1.0},
        KeyCase{"step down from both: R",
                {{KEY_MAGNETO_BOTH, 0}, {KEY_MAGNETO_DECREASE, 0}},
                TOKEN_LEFT_MAGNETO,
                0.0},
        KeyCase{"step down at off stays off", {{KEY_MAGNETO_DECREASE, 0}}, TOKEN_RIGHT_MAGNETO, 0.0},
        KeyCase{"throttle top", {{KEY_THROTTLE_SET, 16383}}, TOKEN_THROTTLE_LEVER, 1.0},
        KeyCase{"throttle half", {{KEY_THROTTLE_SET, 8191}}, TOKEN_THROTTLE_LEVER, 8191.0 / 16383},
        KeyCase{
            "throttle below the travel", {{KEY_THROTTLE_SET, uint32_t(-2397)}}, TOKEN_THROTTLE_LEVER, 0.0},
        KeyCase{"throttle -1", {{KEY_THROTTLE_SET, kMinus1}}, TOKEN_THROTTLE_LEVER, 0.0},
        KeyCase{"throttle most negative", {{KEY_THROTTLE_SET, 0x80000000u}}, TOKEN_THROTTLE_LEVER, 0.0},
        KeyCase{"throttle above the travel", {{KEY_THROTTLE_SET, 20000}}, TOKEN_THROTTLE_LEVER, 1.0},
        KeyCase{"throttle huge", {{KEY_THROTTLE_SET, 0x7FFFFFFFu}}, TOKEN_THROTTLE_LEVER, 1.0},
        KeyCase{"mixture", {{KEY_MIXTURE_SET, 4096}}, TOKEN_MIXTURE_LEVER, 4096.0 / 16383},
        KeyCase{"mixture negative", {{KEY_MIXTURE_SET, uint32_t(-4298)}}, TOKEN_MIXTURE_LEVER, 0.0},
        KeyCase{"propeller", {{KEY_PROPELLER_SET, 8219}}, TOKEN_PROPELLER_LEVER, 8219.0 / 16383},
        KeyCase{"propeller huge", {{KEY_PROPELLER_SET, 99999}}, TOKEN_PROPELLER_LEVER, 1.0},
        KeyCase{"boost pump on", {{KEY_FUEL_BOOST_SET, 1}}, TOKEN_FUEL_BOOST, 1.0},
        KeyCase{"boost pump on then off",
                {{KEY_FUEL_BOOST_SET, 1}, {KEY_FUEL_BOOST_SET, 0}},
                TOKEN_FUEL_BOOST,
                0.0},
        KeyCase{"pitot heat on", {{KEY_PITOT_HEAT_SET, 1}}, TOKEN_PITOT_HEAT, 1.0},
        KeyCase{"pitot heat on twice stays on",
                {{KEY_PITOT_HEAT_SET, 1}, {KEY_PITOT_HEAT_SET, 1}},
                TOKEN_PITOT_HEAT,
                1.0},
        KeyCase{"battery toggles on", {{KEY_BATTERY_TOGGLE, 0}}, TOKEN_BATTERY, 1.0},
        KeyCase{"battery toggles back off",
                {{KEY_BATTERY_TOGGLE, 0}, {KEY_BATTERY_TOGGLE, 0}},
                TOKEN_BATTERY,
                0.0},
        KeyCase{"generator toggles on", {{KEY_GENERATOR_TOGGLE, 0}}, TOKEN_GENERATOR, 1.0},
        KeyCase{"gear lever up", {{KEY_GEAR_UP, 0}}, TOKEN_GEAR_LEVER, 0.0},
        KeyCase{"gear lever down again", {{KEY_GEAR_UP, 0}, {KEY_GEAR_DOWN, 0}}, TOKEN_GEAR_LEVER, 1.0},
        KeyCase{
            "altimeter right half: +0.01", {{KEY_ALTIMETER_KNOB_RIGHT, 0}}, TOKEN_ALTIMETER_SETTING, 29.93},
        KeyCase{"altimeter left half twice: -0.02",
                {{KEY_ALTIMETER_KNOB_LEFT, 0}, {KEY_ALTIMETER_KNOB_LEFT, 0}},
                TOKEN_ALTIMETER_SETTING,
                29.90},
        KeyCase{"heading knob right: +1", {{KEY_HEADING_KNOB_RIGHT, 0}}, TOKEN_GYRO_HEADING, 301.0},
        KeyCase{"heading knob left: -1", {{KEY_HEADING_KNOB_LEFT, 0}}, TOKEN_GYRO_HEADING, 299.0},
        KeyCase{"starter without battery: nothing", {{KEY_STARTER_ENGAGE, 1}}, TOKEN_STARTER, 0.0},
        KeyCase{"starter with battery engages",
                {{KEY_BATTERY_TOGGLE, 0}, {KEY_STARTER_ENGAGE, 1}},
                TOKEN_STARTER,
                1.0}),
    [](const auto& info) {
        // gtest test names may hold only letters, digits and underscores, so every other character
        // becomes '_'. For example, "both magnetos: right on" becomes "both_magnetos__right_on".
        // Two names that map to the same string would clash at registration.
        std::string n;
        for (const char* p = info.param.name; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// The fuel selector token holds the key's 32-bit value in its low four bytes and zeros in the high
// four. Read numerically, the double is not the selector number, which is why the test compares
// the halves.
TEST(Aircraft, FuelSelectorIsAnInt32InTheLowHalf)
{
    // Out-of-range selector values such as 9, and the pattern of -1, are stored unchanged: the key
    // path does no validation of the selector.
    struct {
        uint32_t value;
        uint32_t low;
    } cases[] = {{0, 0}, {2, 2}, {3, 3}, {9, 9}, {kMinus1, kMinus1}};
    for (auto c : cases) {
        Aircraft a;
        a.key_event(KEY_FUEL_SELECTOR_SET, c.value);
        EXPECT_EQ(low_half(a, TOKEN_FUEL_SELECTOR), c.low) << c.value;
        EXPECT_EQ(high_half(a, TOKEN_FUEL_SELECTOR), 0u) << c.value;
    }
    // set_int32 produces the same byte layout as the key event. value() reinterprets the low half
    // as a signed int32, which is why it returns -1.0 where lookup gives a raw bit pattern.
    Aircraft a;
    a.set_int32(TOKEN_FUEL_SELECTOR, -1);
    EXPECT_EQ(low_half(a, TOKEN_FUEL_SELECTOR), 0xFFFFFFFFu);
    EXPECT_EQ(high_half(a, TOKEN_FUEL_SELECTOR), 0u);
    EXPECT_EQ(a.value(TOKEN_FUEL_SELECTOR), -1.0);
}

TEST(Aircraft, MagnetosAreExactlyOneOrZero)
{
    Aircraft a;
    a.key_event(KEY_MAGNETO_RIGHT, 0);
    // The ignition switch recognises the double 1.0 bit for bit.
    double one = 1.0;
    TokenVar var{};
    var.token = TOKEN_RIGHT_MAGNETO;
    a.lookup(var);
    // memcmp compares the object representation, so this fails if the token holds anything but the
    // exact bits of 1.0, such as a nearby value that compares close.
    EXPECT_EQ(std::memcmp(&var.value, &one, sizeof one), 0);
}

// Each flag chooses whether one step of the start set-up is done. `missing` is the single
// checklist item expected to be reported, or an empty string when the set-up is complete.
struct StartCase {
    const char* name;
    bool battery, ignition, fuel, mixture, hold_starter;
    bool starts;
    const char* missing;  // what the start checklist names, "" when nothing
};

class EngineStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(EngineStart, NeedsIgnitionFuelMixtureAndTheStarter)
{
    const StartCase& c = GetParam();
    Aircraft a;
    if (c.battery) a.key_event(KEY_BATTERY_TOGGLE, 0);
    if (c.ignition) a.key_event(KEY_MAGNETO_LEFT, 0);
    // The selector is always set, either to the right tank or explicitly to off, so a case without
    // fuel never depends on the selector's default position.
    a.key_event(KEY_FUEL_SELECTOR_SET, c.fuel ? FUEL_SELECTOR_RIGHT : FUEL_SELECTOR_OFF);
    if (c.mixture) a.key_event(KEY_MIXTURE_SET, 16383);
    a.key_event(KEY_STARTER_ENGAGE, 1);
    // Twenty repeats at 0.1 s keep the starter engaged for about two seconds. The failing cases
    // all hold the pedal, so a failure cannot be blamed on a crank that was too short.
    if (c.hold_starter) {
        // The starter pedal repeats every 0.1 s while held.
        for (int i = 0; i < 20; ++i) {
            a.advance(0.1);
            a.key_event(KEY_STARTER_ENGAGE, 1);
        }
    }
    // Whatever the starter did, the checklist names what the set-up lacks.
    Aircraft::StartCheck check = a.start_check();
    // The check is read before the long advance. The attempt counts as open exactly while the
    // engine is not running, so a start that has already caught reports no attempt.
    EXPECT_EQ(check.attempted, !a.engine_running()) << c.name;
    std::vector<std::string> missing;
    // An empty `missing` string means an empty list is expected, not a list holding one empty
    // string.
    if (*c.missing) missing.push_back(c.missing);
    EXPECT_EQ(check.missing, missing) << c.name;
    // Ten seconds is long enough here for the attempt to be over and for the starter to release by
    // itself, whether or not the engine caught.
    a.advance(10);
    EXPECT_EQ(a.engine_running(), c.starts) << c.name;
    EXPECT_FALSE(a.start_check().attempted) << c.name << ": the attempt is past";
    EXPECT_EQ(looked_up(a, TOKEN_STARTER), 0.0) << c.name << ": the starter lets go by itself";
    if (c.starts) {
        // Allows 100 rpm below idle, since after ten seconds the engine may still be settling
        // toward idle.
        EXPECT_GT(looked_up(a, TOKEN_ENGINE_RPM), BuiltinDynamics::kIdleRpm - 100);
        EXPECT_GT(looked_up(a, TOKEN_OIL_PRESSURE), 0.0);
        EXPECT_GT(looked_up(a, TOKEN_FUEL_PRESSURE), 0.0);
    } else {
        EXPECT_LT(looked_up(a, TOKEN_ENGINE_RPM), 1.0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineStart,
    ::testing::Values(
        StartCase{"everything", true, true, true, true, false, true, ""},
        StartCase{"held pedal", true, true, true, true, true, true, ""},
        StartCase{"no battery", false, true, true, true, true, false, "battery switch on"},
        StartCase{"magnetos off", true, false, true, true, true, false, "magnetos on"},
        StartCase{"selector off", true, true, false, true, true, false, "fuel selector on a tank"},
        StartCase{"idle cut-off", true, true, true, false, true, false, "mixture out of idle cut-off"}),
    [](const auto& info) {
        std::string n;
        for (const char* p = info.param.name; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// refuel only sets a target: the left tank drains toward 0 over time, at the rate checked in
// FuelLevelsAreFractionsOfCapacity. The ASSERT stops the test if 20 s was not enough to empty it.
TEST(Aircraft, EmptyTankDoesNotStartAndStopsARunningEngine)
{
    Aircraft a;
    a.refuel(Tank::left, 0);
    a.advance(20);  // the ground crew drains the left tank
    ASSERT_EQ(a.gallons(Tank::left), 0.0);
    start_engine(a);
    EXPECT_FALSE(a.engine_running());
    EXPECT_EQ(a.start_check().missing, std::vector<std::string>{"fuel in the selected tank"});

    Aircraft b;
    start_engine(b);
    ASSERT_TRUE(b.engine_running());
    // Turning the selector off starves a running engine within one 0.1 s step. Ten more seconds
    // let the rpm wind down below 1.
    b.key_event(KEY_FUEL_SELECTOR_SET, FUEL_SELECTOR_OFF);
    b.advance(0.1);
    EXPECT_FALSE(b.engine_running());
    b.advance(10);
    EXPECT_LT(looked_up(b, TOKEN_ENGINE_RPM), 1.0);
}

// Every missing item is listed at once, in a fixed order: battery, selector, mixture, magnetos.
// This differs from the order of the set-up steps in StartCase.
TEST(Aircraft, StartChecklistListsEverythingMissingInThePilotsOrder)
{
    Aircraft a;
    EXPECT_FALSE(a.start_check().attempted) << "no start asked for yet";
    // Cold and dark: the starter does not even turn without the battery,
    // but the pilot asked for it.
    a.key_event(KEY_STARTER_ENGAGE, 1);
    Aircraft::StartCheck check = a.start_check();
    EXPECT_TRUE(check.attempted);
    EXPECT_EQ(check.missing, (std::vector<std::string>{"battery switch on", "fuel selector on a tank",
                                                       "mixture out of idle cut-off", "magnetos on"}));
    // Waiting half a second past kStartCheckSeconds expires the attempt, even though nothing was
    // fixed.
    a.advance(Aircraft::kStartCheckSeconds + 0.5);
    EXPECT_FALSE(a.start_check().attempted);
}

// With the battery on but no ignition, the starter turns the engine at about kCrankRpm and draws
// more than 30 A. After a further kStarterHoldSeconds it releases by itself.
TEST(Aircraft, StarterCranksThenLetsGoAfterAFewSecondsWithoutIgnition)
{
    Aircraft a;
    a.key_event(KEY_BATTERY_TOGGLE, 0);
    a.key_event(KEY_STARTER_ENGAGE, 1);
    a.advance(1.0);
    EXPECT_EQ(looked_up(a, TOKEN_STARTER), 1.0);
    EXPECT_NEAR(looked_up(a, TOKEN_ENGINE_RPM), BuiltinDynamics::kCrankRpm, 30);
    EXPECT_LT(looked_up(a, TOKEN_BATTERY_CURRENT), -30.0) << "the starter draws from the battery";
    a.advance(Aircraft::kStarterHoldSeconds);
    EXPECT_EQ(looked_up(a, TOKEN_STARTER), 0.0);
}

TEST(Aircraft, ThrottleAndPropellerSetRpmAndManifold)
{
    Aircraft a;
    start_engine(a);
    a.key_event(KEY_THROTTLE_SET, 0);
    a.advance(5);
    double idle_rpm = looked_up(a, TOKEN_ENGINE_RPM),
           idle_map = orvane_test::in_unit(TOKEN_MANIFOLD_PRESSURE, looked_up(a, TOKEN_MANIFOLD_PRESSURE));
    EXPECT_NEAR(idle_rpm, BuiltinDynamics::kIdleRpm, 20);
    a.key_event(KEY_THROTTLE_SET, 16383);
    a.advance(5);
    double full_rpm = looked_up(a, TOKEN_ENGINE_RPM),
           full_map = orvane_test::in_unit(TOKEN_MANIFOLD_PRESSURE, looked_up(a, TOKEN_MANIFOLD_PRESSURE));
    EXPECT_GT(full_rpm, 2800);
    EXPECT_GT(full_map, idle_map + 30);
    // With the throttle still full, pulling the propeller lever to 0 drops the governed
    // revolutions below 1900.
    a.key_event(KEY_PROPELLER_SET, 0);  // the governor holds lower revolutions
    a.advance(5);
    EXPECT_LT(looked_up(a, TOKEN_ENGINE_RPM), 1900);
    // One magneto costs a few revolutions.
    a.key_event(KEY_MAGNETO_LEFT, 0);
    // This is read right after the magneto key and before any advance, so it still shows the rpm
    // on both magnetos. The drop of at least 40 appears only once time passes.
    double both = looked_up(a, TOKEN_ENGINE_RPM);
    a.advance(5);
    EXPECT_LT(looked_up(a, TOKEN_ENGINE_RPM), both - 40);
}

TEST(Aircraft, FlapsMoveSteadilyToTheCommandedEnd)
{
    Aircraft a;
    a.key_event(KEY_FLAPS_DOWN, 0);
    // Flaps move at a constant rate, in extension units per second. The whole travel takes
    // kFlapTravelSeconds.
    const double rate = EXTENSION_FULL / BuiltinDynamics::kFlapTravelSeconds;
    a.advance(1.0);
    EXPECT_NEAR(looked_up(a, TOKEN_LEFT_FLAP), rate, 1e-6);
    EXPECT_EQ(looked_up(a, TOKEN_RIGHT_FLAP), looked_up(a, TOKEN_LEFT_FLAP));
    a.advance(BuiltinDynamics::kFlapTravelSeconds);
    // Advancing a full travel time after one second overshoots the travel, so the exact comparison
    // checks that the position clamps at EXTENSION_FULL.
    EXPECT_EQ(looked_up(a, TOKEN_LEFT_FLAP), EXTENSION_FULL);
    a.key_event(KEY_FLAPS_UP, 0);
    a.advance(2.0);
    EXPECT_NEAR(looked_up(a, TOKEN_LEFT_FLAP), EXTENSION_FULL - 2 * rate, 1e-6);
    a.key_event(KEY_FLAPS_DOWN, 0);  // reversed halfway
    a.advance(1.0);
    // On reversal the flaps move back from wherever they are, at the same rate: full - 2·rate
    // after two seconds up, plus one rate down, gives full - rate.
    EXPECT_NEAR(looked_up(a, TOKEN_LEFT_FLAP), EXTENSION_FULL - rate, 1e-6);
}

TEST(Aircraft, GearLegsRetractOneByOneAndExtendAgain)
{
    Aircraft a;
    for (uint32_t leg : {TOKEN_NOSE_GEAR, TOKEN_LEFT_GEAR, TOKEN_RIGHT_GEAR})
        EXPECT_EQ(looked_up(a, leg), EXTENSION_FULL);
    a.key_event(KEY_GEAR_UP, 0);
    // Each leg has its own travel time. The nose leg is the quickest: after its time plus 0.1 s it
    // is fully up, the left leg is still partly out, and the right leg is further out than the
    // left.
    a.advance(BuiltinDynamics::kNoseLegSeconds + 0.1);
    EXPECT_EQ(looked_up(a, TOKEN_NOSE_GEAR), 0.0);
    EXPECT_GT(looked_up(a, TOKEN_LEFT_GEAR), 0.0);
    EXPECT_GT(looked_up(a, TOKEN_RIGHT_GEAR), looked_up(a, TOKEN_LEFT_GEAR));
    a.advance(BuiltinDynamics::kRightLegSeconds);
    EXPECT_EQ(looked_up(a, TOKEN_RIGHT_GEAR), 0.0);
    a.key_event(KEY_GEAR_DOWN, 0);
    a.advance(3.0);
    double nose = looked_up(a, TOKEN_NOSE_GEAR);
    // Extension is again linear in time. After three seconds down, the nose leg is at
    // 3/kNoseLegSeconds of full.
    EXPECT_NEAR(nose, EXTENSION_FULL * 3 / BuiltinDynamics::kNoseLegSeconds, 1e-6);
    EXPECT_LT(nose, 16300.0) << "not down yet: the warning light stays lit";
    a.advance(BuiltinDynamics::kRightLegSeconds);
    for (uint32_t leg : {TOKEN_NOSE_GEAR, TOKEN_LEFT_GEAR, TOKEN_RIGHT_GEAR})
        EXPECT_EQ(looked_up(a, leg), EXTENSION_FULL);
}

TEST(Aircraft, AmmeterFollowsBatteryGeneratorAndLoads)
{
    Aircraft a;
    // This is read without any advance: with the battery off the ammeter token is exactly zero.
    EXPECT_EQ(looked_up(a, TOKEN_BATTERY_CURRENT), 0.0) << "battery off: no current";
    a.key_event(KEY_BATTERY_TOGGLE, 0);
    a.advance(2);
    double base = looked_up(a, TOKEN_BATTERY_CURRENT);
    EXPECT_LT(base, 0.0) << "on the battery alone it discharges";
    a.key_event(KEY_PITOT_HEAT_SET, 1);
    a.advance(2);
    // Pitot heat adds more than 5 A to the discharge once two seconds have passed.
    EXPECT_LT(looked_up(a, TOKEN_BATTERY_CURRENT), base - 5);
    a.key_event(KEY_PITOT_HEAT_SET, 0);
    a.key_event(KEY_MAGNETO_BOTH, 0);
    a.key_event(KEY_FUEL_SELECTOR_SET, FUEL_SELECTOR_LEFT);
    a.key_event(KEY_MIXTURE_SET, 16383);
    a.key_event(KEY_STARTER_ENGAGE, 1);
    a.advance(4);
    ASSERT_TRUE(a.engine_running());
    a.key_event(KEY_GENERATOR_TOGGLE, 0);
    a.key_event(KEY_THROTTLE_SET, 8000);
    a.advance(3);
    // Only after the generator is switched on with the engine running above idle does the current
    // turn positive, meaning a charge.
    EXPECT_GT(looked_up(a, TOKEN_BATTERY_CURRENT), 2.0) << "the generator recharges the battery";
}

TEST(Aircraft, BoostPumpGivesFuelPressureBeforeTheEngineRuns)
{
    Aircraft a;
    a.key_event(KEY_BATTERY_TOGGLE, 0);
    a.key_event(KEY_FUEL_SELECTOR_SET, FUEL_SELECTOR_AUXILIARY);
    a.advance(1);
    // A tank selected with the battery on is not enough: without the boost pump and a running
    // engine, fuel pressure stays exactly zero.
    EXPECT_EQ(looked_up(a, TOKEN_FUEL_PRESSURE), 0.0);
    a.key_event(KEY_FUEL_BOOST_SET, 1);
    a.advance(2);
    EXPECT_GT(looked_up(a, TOKEN_FUEL_PRESSURE) / 144, 4.0);
    a.key_event(KEY_FUEL_SELECTOR_SET, FUEL_SELECTOR_OFF);
    a.advance(2);
    // With the selector off, the running pump no longer gives pressure, and within two seconds the
    // reading falls below the threshold.
    EXPECT_LT(looked_up(a, TOKEN_FUEL_PRESSURE) / 144, 0.1);
}

TEST(Aircraft, FuelLevelsAreFractionsOfCapacity)
{
    Aircraft a;
    a.refuel(Tank::right, 30);
    // A target above capacity is capped. The 30 s advance is needed because refuelling fills
    // gradually rather than at once.
    a.refuel(Tank::aux, 1000);  // more than fits: filled to capacity
    a.advance(30);
    // The level token is a fraction of capacity scaled so that a full tank reads 8388608. For the
    // right tank, level / 8388608 × capacity gives back the 30 gallons asked for.
    EXPECT_DOUBLE_EQ(looked_up(a, TOKEN_RIGHT_TANK_LEVEL) / 8388608 * looked_up(a, TOKEN_RIGHT_TANK_CAPACITY),
                     30.0);
    EXPECT_DOUBLE_EQ(looked_up(a, TOKEN_AUXILIARY_TANK_LEVEL), 8388608.0);
    // Refuelling takes time.
    a.refuel(Tank::left, 0);
    double before = a.gallons(Tank::left);
    a.advance(1);
    // A lower target drains the tank at kRefuelGallonsPerSecond, so one second removes exactly
    // that many gallons.
    EXPECT_NEAR(a.gallons(Tank::left), before - Aircraft::kRefuelGallonsPerSecond, 1e-9);
}

TEST(Aircraft, AltitudeInMetresWhileTheUnitSystemIsMetric)
{
    Aircraft a;
    double feet = looked_up(a, TOKEN_ALTITUDE);
    EXPECT_DOUBLE_EQ(feet, BuiltinDynamics::kFieldElevationFeet);
    a.set_metric(true);
    EXPECT_EQ(looked_up(a, TOKEN_UNIT_SYSTEM), 2.0);
    // While metric is set, the altitude token is converted from feet to metres, and the
    // unit-system token reads 2.
    EXPECT_DOUBLE_EQ(looked_up(a, TOKEN_ALTITUDE), feet * 0.3048);
    // The altimeter setting shifts what the altimeter reads: 1000 ft per inHg.
    a.set_metric(false);
    for (int i = 0; i < 10; ++i) a.key_event(KEY_ALTIMETER_KNOB_RIGHT, 0);
    // Ten clicks at +0.01 raise the setting by 0.10 inHg, which moves the reading by 100 ft in
    // feet mode.
    EXPECT_NEAR(looked_up(a, TOKEN_ALTITUDE), feet + 100, 1e-6);
}

TEST(Aircraft, HandSetTokenOverridesUntilReleased)
{
    Aircraft a;
    // A hand-set value is returned by lookup exactly as given, even NaN, and stays while the
    // engine starts underneath.
    a.set(TOKEN_AIRSPEED, 123.5);
    a.set(TOKEN_ENGINE_RPM, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(looked_up(a, TOKEN_AIRSPEED), 123.5);
    EXPECT_TRUE(std::isnan(looked_up(a, TOKEN_ENGINE_RPM)));
    start_engine(a);
    EXPECT_EQ(looked_up(a, TOKEN_AIRSPEED), 123.5);
    EXPECT_TRUE(std::isnan(looked_up(a, TOKEN_ENGINE_RPM)));
    a.release(TOKEN_ENGINE_RPM);
    EXPECT_GT(looked_up(a, TOKEN_ENGINE_RPM), 300.0) << "the model kept running underneath";
    // release_all removes every override. The airspeed then shows the model's own value, zero on
    // the ground.
    a.release_all();
    EXPECT_EQ(looked_up(a, TOKEN_AIRSPEED), 0.0);
}

TEST(Aircraft, CagedGyroReportsLevelAttitude)
{
    Aircraft a;
    // preset_running skips the start sequence. By 75 s into the demo flight, the bank is more than
    // 10° to the negative side.
    a.preset_running();
    a.start_demo_flight();
    a.advance(75);  // in the left turn
    ASSERT_LT(looked_up(a, TOKEN_BANK), -10.0);
    a.key_event(KEY_ATTITUDE_CAGE_TOGGLE, 0);
    // Caging takes effect at once, with no advance needed. Toggling again shows the live attitude,
    // since the model kept flying.
    EXPECT_EQ(looked_up(a, TOKEN_BANK), 0.0);
    EXPECT_EQ(looked_up(a, TOKEN_PITCH), 0.0);
    a.key_event(KEY_ATTITUDE_CAGE_TOGGLE, 0);
    EXPECT_LT(looked_up(a, TOKEN_BANK), -10.0);
}

TEST(Aircraft, FlightMapRequestIsRecordedForTheUser)
{
    Aircraft a;
    a.key_event(KEY_SHOW_FLIGHT_MAP, 0);
    ASSERT_EQ(a.messages().size(), 1u);
    EXPECT_EQ(a.messages()[0], "flight map requested");
}

// A source that reports what the test sets.
class HeldDynamics : public FlightDynamics {
public:
    // Keeps a reference, so a test can change the FlightState after constructing the Aircraft and
    // every lookup reads the new values.
    explicit HeldDynamics(FlightState& state) : state_(state) {}
    std::string name() const override { return "held"; }
    // advance, set_fuel and preset_running do nothing. The state changes only when the test writes
    // to it.
    void advance(double, const Controls&, const FlightTargets*) override {}
    const FlightState& state() const override { return state_; }
    void set_fuel(Tank, double) override {}
    void preset_running(const Controls&) override {}

private:
    FlightState& state_;
};

// Token 79 takes left turns from 0 to 180 and right ones from 180 to 360:
// a turn faster than the range stays at its own end, never shown the other
// way round.
TEST(Aircraft, TheTurnTokenStaysOnItsSideHoweverFastTheTurn)
{
    FlightState state;
    // This Aircraft reads its flight state from HeldDynamics, so no advance is needed between
    // setting the rate and reading the token.
    Aircraft a(std::make_unique<HeldDynamics>(state));
    // The rows imply 8 token units per °/s: -3 maps to 24, +3 to 360 - 24 = 336, and -22.4 to
    // 179.2. Beyond that range, -22.4 is also allowed to land on 179, and larger rates stay at 179
    // or 181.
    struct Case {
        double rate;  // degrees per second, right positive
        double low, high;
    } cases[] = {
        {0, 0, 0},      {-3, 24, 24},        {3, 336, 336},      {-22, 176, 176},
        {22, 184, 184}, {-22.4, 179, 179.2}, {22.4, 180.8, 181}, {-30, 179, 179},
        {30, 181, 181}, {-1000, 179, 179},   {1000, 181, 181},
    };
    for (const Case& c : cases) {
        state.turn_rate_deg_s = c.rate;
        const double token = looked_up(a, TOKEN_RATE_OF_TURN);
        EXPECT_GE(token, c.low) << c.rate << " deg/s";
        EXPECT_LE(token, c.high) << c.rate << " deg/s";
    }
}

TEST(Aircraft, DemoFlightClimbsTurnsBothWaysAndDescends)
{
    Aircraft a;
    a.preset_running();
    a.start_demo_flight();
    double max_alt = 0, min_turn_left = 360, min_bank = 0, max_bank = 0, max_vs = 0, min_vs = 0, max_mach = 0;
    bool left_turn = false, right_turn = false;
    double start_heading = looked_up(a, TOKEN_MAGNETIC_HEADING);
    // The flight is sampled every 0.5 s for its whole length. Extremes are recorded, and the pitch
    // and heading bounds are asserted at each step.
    for (double t = 0; t < Aircraft::demo_flight_seconds(); t += 0.5) {
        a.advance(0.5);
        max_alt = std::max(max_alt, looked_up(a, TOKEN_ALTITUDE));
        double turn = looked_up(a, TOKEN_RATE_OF_TURN);
        // Using the turn token's ranges, 5..180 counts as a left turn and 180..355 as a right one.
        // Values near 0 and 360 are nearly straight flight and count as neither.
        if (turn > 5 && turn < 180) left_turn = true;
        if (turn > 180 && turn < 355) right_turn = true;
        (void)min_turn_left;
        min_bank = std::min(min_bank, looked_up(a, TOKEN_BANK));
        max_bank = std::max(max_bank, looked_up(a, TOKEN_BANK));
        max_vs = std::max(max_vs, looked_up(a, TOKEN_VERTICAL_SPEED));
        min_vs = std::min(min_vs, looked_up(a, TOKEN_VERTICAL_SPEED));
        max_mach = std::max(max_mach, looked_up(a, TOKEN_MACH));
        double pitch = looked_up(a, TOKEN_PITCH);
        ASSERT_TRUE(std::isfinite(pitch) && std::fabs(pitch) < 30) << "t " << t;
        double heading = looked_up(a, TOKEN_GYRO_HEADING);
        ASSERT_TRUE(heading >= 0 && heading < 360) << "t " << t;
    }
    EXPECT_GT(max_alt, BuiltinDynamics::kFieldElevationFeet + 1000);
    EXPECT_TRUE(left_turn);
    EXPECT_TRUE(right_turn);
    EXPECT_LT(min_bank, -20);
    EXPECT_GT(max_bank, 20);
    EXPECT_GT(max_vs,
              token_value_of(TOKEN_VERTICAL_SPEED, 1000 * METRES_PER_FOOT / 60));  // faster than 1000 ft/min
    EXPECT_LT(min_vs,
              token_value_of(TOKEN_VERTICAL_SPEED, -1000 * METRES_PER_FOOT / 60));  // and descended so
    EXPECT_GT(orvane_test::in_unit(TOKEN_MACH, max_mach), 0.2);
    EXPECT_NE(looked_up(a, TOKEN_MAGNETIC_HEADING), start_heading);
}

TEST(Aircraft, SameInputsSameOutputsWhateverPiecesTimeComesIn)
{
    // Both aircraft get the same switch sequence and the same demo flight. Only the way the 60 s
    // are divided differs: 1080 steps of 1/18 s against 60 steps of 1 s.
    Aircraft a, b;
    for (Aircraft* x : {&a, &b}) {
        x->key_event(KEY_BATTERY_TOGGLE, 0);
        x->key_event(KEY_MAGNETO_BOTH, 0);
        x->key_event(KEY_FUEL_SELECTOR_SET, FUEL_SELECTOR_LEFT);
        x->key_event(KEY_MIXTURE_SET, 16383);
        x->key_event(KEY_STARTER_ENGAGE, 1);
        x->start_demo_flight();
    }
    for (int i = 0; i < 18 * 60; ++i) a.advance(1.0 / 18);
    for (int i = 0; i < 60; ++i) b.advance(1.0);
    for (uint32_t t : Aircraft::tokens())
        EXPECT_NEAR(a.value(t), b.value(t), 1e-6 * (1 + std::fabs(a.value(t)))) << t;
}

TEST(Aircraft, ClockRunsWithHostTime)
{
    Aircraft a;
    double h = looked_up(a, TOKEN_CLOCK_HOUR), m = looked_up(a, TOKEN_CLOCK_MINUTE);
    double s = looked_up(a, TOKEN_CLOCK_SECOND);
    a.advance(75);
    // The clock is reduced to seconds of the day. Within one second, 75 s of host time must show
    // as 75 s on the clock.
    double seconds0 = h * 3600 + m * 60 + s;
    double seconds1 = looked_up(a, TOKEN_CLOCK_HOUR) * 3600 + looked_up(a, TOKEN_CLOCK_MINUTE) * 60 +
                      looked_up(a, TOKEN_CLOCK_SECOND);
    EXPECT_NEAR(seconds1 - seconds0, 75, 1);
}

TEST(Aircraft, BadHostTimeIsIgnored)
{
    Aircraft a;
    a.advance(std::numeric_limits<double>::quiet_NaN());
    a.advance(-5);
    a.advance(std::numeric_limits<double>::infinity());
    // A NaN, negative or infinite step is dropped entirely, so the model time stays at 0.
    EXPECT_EQ(a.time(), 0.0);
}

}  // namespace

namespace {

TEST(Aircraft, DemoFlightWorksTheThrottleOnlyWhenAsked)
{
    Aircraft pilot, demo;
    // Both aircraft start from preset_running, which leaves the throttle at 0.1, as the pilot
    // case's expectation shows.
    for (Aircraft* a : {&pilot, &demo}) a->preset_running();
    pilot.start_demo_flight();
    demo.start_demo_flight(/*work_levers=*/true);
    pilot.advance(10);
    demo.advance(10);
    EXPECT_DOUBLE_EQ(pilot.value(TOKEN_THROTTLE_LEVER), 0.1) << "the pilot's lever stays where it was";
    EXPECT_DOUBLE_EQ(demo.value(TOKEN_THROTTLE_LEVER), 1.0) << "full power for the take-off";
    EXPECT_GT(demo.value(TOKEN_ENGINE_RPM), 2800);
    double take_off_inhg = orvane_test::in_unit(TOKEN_MANIFOLD_PRESSURE, demo.value(TOKEN_MANIFOLD_PRESSURE));
    // 230 s in total takes the demo into its descent. With levers worked, the throttle is back
    // below a third and the manifold pressure at least 20 display units under the take-off value.
    demo.advance(220);  // descending
    EXPECT_LT(demo.value(TOKEN_THROTTLE_LEVER), 0.33);
    EXPECT_LT(orvane_test::in_unit(TOKEN_MANIFOLD_PRESSURE, demo.value(TOKEN_MANIFOLD_PRESSURE)),
              take_off_inhg - 20);
}

}  // namespace
