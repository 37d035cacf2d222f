// "Fuel" through the host: needles and tooltips from levels and the
// capacities fetched on service message 6, which "Fuel_selector" also
// fetches into the same module variables; the two-record failure list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/support/directions.h"
#include "tests/support/support.h"

using orvane_test::element;
using orvane_test::probe;

namespace {

// Level tokens are fractions of capacity x 2^23.
std::string level(const char* token, double fraction)
{
    // Multiplies the fraction by 2^23 and prints 17 significant digits, so the token holds the
    // fraction's double exactly. For example, fraction 0.5 gives "291=4194304".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s=%.17g", token, fraction * 8388608);
    return buffer;
}

// Reads the first callback value of element e. When that JSON value is null, the text form is
// parsed instead, so "nan" comes back as NaN and callers can test it with std::isnan.
double value_of(const nlohmann::json& e)
{
    const auto& v = e["values"][0];
    if (!v.is_null()) return v.get<double>();
    return std::strtod(e["values_text"][0].get<std::string>().c_str(), nullptr);
}

// Points inside the left and right scale boxes, used with --hover to read each tank's tooltip. The
// hover cases below bound the boxes at 43..127 and 154..238 across and 32..252 down.
#define LEFT_SCALE "50,100"
#define RIGHT_SCALE "200,100"

// One tank setup. Capacity goes to token 292 (left) or 298 (right) and the level to 291 or 297.
// needle and tooltip are the expected value of element 2 or 3 and the expected gallons text.
struct TankCase {
    const char* side;  // "left" or "right"
    double capacity;
    double fraction;
    double needle;  // NaN: passes unchanged
    const char* tooltip;
};

// Names each case in test output by side, capacity and fraction instead of a byte dump.
void PrintTo(const TankCase& c, std::ostream* os)
{
    *os << c.side << " capacity " << c.capacity << " fraction " << c.fraction;
}

class FuelTanks : public ::testing::TestWithParam<TankCase> {};

TEST_P(FuelTanks, NeedleAndTooltipInGallons)
{
    const TankCase& c = GetParam();
    bool left = std::string(c.side) == "left";
    // std::to_string prints six decimals, so the token reads for example "292=60.000000".
    std::string capacity = std::string(left ? "292=" : "298=") + std::to_string(c.capacity);
    // A NaN fraction is written as the literal text "nan" rather than going through level().
    std::string fill = std::isnan(c.fraction) ? std::string(left ? "291=nan" : "297=nan")
                                              : level(left ? "291" : "297", c.fraction);
    auto r = probe("Orvane_engine", "Fuel",
                   {"--token", capacity, "--token", fill, "--hover", left ? LEFT_SCALE : RIGHT_SCALE});
    // Element 2 is the left needle and element 3 the right one. An expected NaN needle is only
    // checked for being NaN, because NaN never compares equal.
    double v = value_of(element(r, left ? 2 : 3));
    if (std::isnan(c.needle))
        EXPECT_TRUE(std::isnan(v)) << v;
    else
        EXPECT_NEAR(v, c.needle, 1e-9);
    std::string text =
        std::string(left ? "Fuel Left" : "Fuel Right") + " Tank Level Indicator (" + c.tooltip + " gallons)";
    EXPECT_EQ(r["tooltips"][0]["text"], text);
}

// Serves both as a NaN level and as the marker for an expected NaN needle.
const double kNaN = std::nan("");

// The tooltip adds 0.5 so that "%1!d!" rounds: 14.6 gallons shows 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, FuelTanks,
    ::testing::Values(TankCase{"left", 60, 1.0, 60, "60"},  // 60.5 capped
                      TankCase{"left", 60, 0.5, 30, "30"},  // 30.5
                      TankCase{"left", 60, 14.6 / 60, 14.6, "15"},
                      TankCase{"left", 75, 1.0, 60, "60"},  // 75 capped
                      TankCase{"left", 60, -0.25, 0, "0"}, TankCase{"left", 60, kNaN, kNaN, "0"},
                      TankCase{"right", 60, 1.0, 60, "60"}, TankCase{"right", 40, 0.5, 20, "20"},
                      TankCase{"right", 60, 24.6 / 60, 24.6, "25"}, TankCase{"right", 90, 1.0, 60, "60"},
                      TankCase{"right", 60, -1.0, 0, "0"}, TankCase{"right", 60, kNaN, kNaN, "0"}));

// A full left tank (60 gallons) and an empty right tank (0) each land on the last row of their
// tables, so the right table runs from high to low. The expected angles are direction() of each
// last row's mark.
TEST(Fuel, RightNeedleOnItsDescendingTableAndLeftOnItsAscendingOne)
{
    auto r =
        probe("Orvane_engine", "Fuel",
              {"--token", "292=60", "--token", "298=60", "--token", level("291", 1.0), "--token", "297=0"});
    using orvane_test::direction;
    EXPECT_NEAR(element(r, 2)["angle"].get<double>(), direction(220, 142, 121, 45), 1e-9);  // 60: last row
    EXPECT_NEAR(element(r, 3)["angle"].get<double>(), direction(61, 142, 158, 243), 1e-9);  // 0: last row
}

// Left is at 14.6/60 and right at half of 60 gallons. Once capacities arrive, the tooltips read
// 14.6 + 0.5 -> 15 and 30 + 0.5 -> 30.
TEST(Fuel, CapacitiesArriveWithServiceMessageSixOfEitherGauge)
{
    std::vector<std::string> tanks = {"--token", "292=60",         "--token",
                                      "298=60",  "--token",        level("291", 14.6 / 60),
                                      "--token", level("297", 0.5)};
    // Each call runs a fresh probe with the tank tokens followed by the given steps, so the three
    // runs below share no state.
    auto with = [&](std::vector<std::string> steps) {
        std::vector<std::string> all = tanks;
        all.insert(all.end(), steps.begin(), steps.end());
        return probe("Orvane_engine", "Fuel", all);
    };
    // No service message 6 yet: capacities 0, the tooltips return 0.5.
    auto before = with({"--updates", "0", "--hover", LEFT_SCALE, "--hover", RIGHT_SCALE});
    EXPECT_EQ(before["tooltips"][0]["text"], "Fuel Left Tank Level Indicator (0 gallons)");
    EXPECT_EQ(before["tooltips"][1]["text"], "Fuel Right Tank Level Indicator (0 gallons)");
    // The selector's message 6 fills the same capacities.
    auto via_selector = with(
        {"--updates", "0", "--update-gauge", "Fuel_selector", "--hover", LEFT_SCALE, "--hover", RIGHT_SCALE});
    EXPECT_EQ(via_selector["tooltips"][0]["text"], "Fuel Left Tank Level Indicator (15 gallons)");
    EXPECT_EQ(via_selector["tooltips"][1]["text"], "Fuel Right Tank Level Indicator (30 gallons)");
    // Capacities follow the host on every message 6, and are not reset.
    auto changed = with({"--updates", "1", "--token", "292=30", "--updates", "1", "--hover", LEFT_SCALE});
    // After the second update the left capacity is 30. That gives 14.6/60 x 30 = 7.3 gallons, and
    // the tooltip's 7.3 + 0.5 = 7.8 shows 7.
    EXPECT_NEAR(value_of(element(changed, 2)), 7.3, 1e-9);
    EXPECT_EQ(changed["tooltips"][0]["text"], "Fuel Left Tank Level Indicator (7 gallons)");
}

// Each box's corner points show the tooltip, with the left tank full (60) and the right half full
// (30). One step past an edge (128 or 239 across, 31 or 253 down) or the gap at 140,140 shows
// none.
TEST(Fuel, TooltipOnlyOverEachScale)
{
    struct {
        const char* at;
        const char* text;
    } cases[] = {{"43,32", "Fuel Left Tank Level Indicator (60 gallons)"},
                 {"127,252", "Fuel Left Tank Level Indicator (60 gallons)"},
                 {"154,32", "Fuel Right Tank Level Indicator (30 gallons)"},
                 {"238,252", "Fuel Right Tank Level Indicator (30 gallons)"},
                 {"128,100", nullptr},
                 {"140,140", nullptr},
                 {"239,100", nullptr},
                 {"50,253", nullptr},
                 {"50,31", nullptr}};
    for (auto& c : cases) {
        auto r = probe("Orvane_engine", "Fuel",
                       {"--token", "292=60", "--token", "298=60", "--token", level("291", 1.0), "--token",
                        level("297", 0.5), "--hover", c.at});
        if (c.text)
            EXPECT_EQ(r["tooltips"][0]["text"], c.text) << c.at;
        else
            EXPECT_TRUE(r["tooltips"][0]["text"].is_null()) << c.at;
    }
}

// Keys 10 and 20 zero both needles although the left tank is half full and the right a quarter
// full. Key 2 leaves them at 0.5 x 60 = 30 and 0.25 x 60 = 15. The one update is what loads the
// capacities.
TEST(Fuel, FailureKeysTenAndTwentyEachTakeBothNeedlesToZero)
{
    for (const char* key : {"10", "20", "2"}) {
        auto r = probe("Orvane_engine", "Fuel",
                       {"--token", "292=60", "--token", "298=60", "--token", level("291", 0.5), "--token",
                        level("297", 0.25), "--fail", key, "--updates", "1"});
        bool fails = std::string(key) != "2";
        EXPECT_EQ(value_of(element(r, 2)), fails ? 0.0 : 30.0) << key;
        EXPECT_EQ(value_of(element(r, 3)), fails ? 0.0 : 15.0) << key;
    }
}

}  // namespace
