// "Ammeter" through the host: the +-50 clamp, the needle on the table rows
// and beyond them, the whole-ampere tooltip and failure 20.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "tests/support/directions.h"
#include "tests/support/support.h"

using orvane_test::element;
using orvane_test::probe;

namespace {

// Direction (screen degrees, clockwise from x) from the pivot to a point.
double direction_to(double x, double y)
{
    // The pivot is at (105,182), so a point straight above it, such as the zero row's (105,72),
    // comes out as 270.
    return orvane_test::direction(105, 182, x, y);
}

// One clamp case: the text given to token 754, the value element 2 must hold afterwards, and the
// tooltip expected for it.
struct AmmeterCase {
    const char* amperes;
    double value;
    const char* tooltip;
};

// Lets gtest label a failing parameter by its current, for example "-75 A".
std::ostream& operator<<(std::ostream& out, const AmmeterCase& c)
{
    return out << c.amperes << " A";
}

class AmmeterClamp : public ::testing::TestWithParam<AmmeterCase> {};

TEST_P(AmmeterClamp, NeedleAndTooltipReadTheClampedCurrent)
{
    const AmmeterCase& c = GetParam();
    // The hover at 105,100 lies in the tooltip area, so tooltips[0] is the gauge's text.
    auto r = probe("Orvane_electric", "Ammeter",
                   {"--token", std::string("754=") + c.amperes, "--hover", "105,100"});
    // Compared exactly: values inside ±50 pass unchanged (20.9 stays 20.9), and anything beyond,
    // infinities included, becomes the nearer bound.
    EXPECT_EQ(element(r, 2)["values"][0].get<double>(), c.value);
    EXPECT_EQ(r["tooltips"][0]["text"], c.tooltip);
}

// The tooltip drops the fraction toward zero rather than rounding: 20.9 gives 20A, -12.7 gives
// -12A and -0.5 gives 0A.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmmeterClamp,
    ::testing::Values(AmmeterCase{"0", 0, "Ammeter (0A)"}, AmmeterCase{"20", 20, "Ammeter (20A)"},
                      AmmeterCase{"75", 50, "Ammeter (50A)"}, AmmeterCase{"-75", -50, "Ammeter (-50A)"},
                      AmmeterCase{"50", 50, "Ammeter (50A)"}, AmmeterCase{"-50", -50, "Ammeter (-50A)"},
                      AmmeterCase{"50.0000001", 50, "Ammeter (50A)"},
                      AmmeterCase{"1e300", 50, "Ammeter (50A)"}, AmmeterCase{"-inf", -50, "Ammeter (-50A)"},
                      AmmeterCase{"20.9", 20.9, "Ammeter (20A)"}, AmmeterCase{"-0.5", -0.5, "Ammeter (0A)"},
                      AmmeterCase{"-12.7", -12.7, "Ammeter (-12A)"}));

TEST(Ammeter, NaNPassesTheClampAndShowsZeroAmperes)
{
    auto r = probe("Orvane_electric", "Ammeter", {"--token", "754=nan", "--hover", "10,10"});
    // NaN fails both comparisons of the clamp, so it reaches the element; JSON has no NaN, so the
    // value reads as null and only values_text shows it.
    EXPECT_TRUE(element(r, 2)["values"][0].is_null());
    EXPECT_EQ(element(r, 2)["values_text"][0], "nan");
    EXPECT_EQ(r["tooltips"][0]["text"], "Ammeter (0A)");
}

TEST(Ammeter, NeedlePointsAtTheTableRows)
{
    struct {
        const char* amperes;
        int x, y;
    } rows[] = {{"-40", 42, 93}, {"-20", 72, 77}, {"0", 105, 72}, {"20", 138, 78}, {"40", 168, 92}};
    for (auto& row : rows) {
        auto r = probe("Orvane_electric", "Ammeter", {"--token", std::string("754=") + row.amperes});
        // The angle must equal the direction to the row's point, not merely lie near it.
        EXPECT_NEAR(element(r, 2)["angle"].get<double>(), direction_to(row.x, row.y), 1e-9) << row.amperes;
    }
    // At 0 straight up from the pivot.
    auto zero = probe("Orvane_electric", "Ammeter", {"--token", "754=0"});
    EXPECT_NEAR(element(zero, 2)["angle"].get<double>(), 270.0, 1e-9);
}

TEST(Ammeter, BeyondTheEndRowsTheNeedleGoesOnToTheClamp)
{
    // 75 A is held at 50: the last segment continued for 10 A more.
    double a20 = direction_to(138, 78), a40 = direction_to(168, 92);
    auto plus = probe("Orvane_electric", "Ammeter", {"--token", "754=75"});
    // 75 A is clamped to 50 A, which is 10 A past the 40 A row, or half of the 20 A span between
    // the last two rows. So half of that segment's angle is added: a40 + (a40 - a20) / 2.
    EXPECT_NEAR(element(plus, 2)["angle"].get<double>(), a40 + (a40 - a20) / 2, 1e-9);
    double m20 = direction_to(72, 77), m40 = direction_to(42, 93);
    auto minus = probe("Orvane_electric", "Ammeter", {"--token", "754=-75"});
    // The negative side mirrors this: -50 A lies half a segment beyond -40 A.
    EXPECT_NEAR(element(minus, 2)["angle"].get<double>(), m40 - (m20 - m40) / 2, 1e-9);
}

TEST(Ammeter, FailureTwentyTakesTheCurrentAsZero)
{
    // Under failure 20 the 30 A on the token is read as 0, so the needle stands at 270 as it does
    // for zero current.
    auto r = probe("Orvane_electric", "Ammeter", {"--fail", "20", "--token", "754=30", "--updates", "1"});
    EXPECT_EQ(element(r, 2)["values"][0].get<double>(), 0.0);
    EXPECT_NEAR(element(r, 2)["angle"].get<double>(), 270.0, 1e-9);
    // A different failure number leaves the current alone.
    auto other = probe("Orvane_electric", "Ammeter", {"--fail", "6", "--token", "754=30", "--updates", "1"});
    EXPECT_EQ(element(other, 2)["values"][0].get<double>(), 30.0);
}

TEST(Ammeter, ElementsInDrawingOrder)
{
    // A click at 105,100 produces no events, which shows the gauge has no click areas.
    auto r = probe("Orvane_electric", "Ammeter", {"--click", "105,100"});
    ASSERT_EQ(r["elements"].size(), 3u);
    EXPECT_EQ(element(r, 1)["bitmap"], 3300);
    EXPECT_EQ(element(r, 2)["bitmap"], 3500);
    EXPECT_EQ(element(r, 2)["flags"], 0x83);
    EXPECT_EQ(element(r, 3)["bitmap"], 3400);
    EXPECT_TRUE(r["events"].empty());  // no click areas
}

}  // namespace
