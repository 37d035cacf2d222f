// "Compass" through the host: the needle pair rule at the quarter points
// and beyond, the bug's stepping through 359, 360 and 1, and the knob's
// shared column.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/directions.h"
#include "tests/support/support.h"

using orvane_test::direction;
using orvane_test::element;
using orvane_test::probe;

namespace {

// Element indices for element(): each needle has a B copy stored just before its A copy, bug
// first, then heading.
enum { BUG_B = 2, BUG_A = 3, HEADING_B = 4, HEADING_A = 5 };

// Click points on the bug knob: x 10 lies in the left half (x 2–28), x 45 in the right half (x
// 29–54), both within y 239–293.
const char* const kKnobLeft = "10,260";
const char* const kKnobRight = "45,260";
// Hover point inside the knob's tooltip area; each knob() run reads the bug's setting here after
// its clicks.
const char* const kKnobTooltip = "30,290";

// Screen direction of a compass heading: north straight up, clockwise.
double heading_direction(double heading)
{
    // Adding 270 puts heading 0 at screen angle 270 (straight up) and 90 at 0; fmod keeps 360 at
    // 270, but a heading below -270 would still come out negative.
    return std::fmod(heading + 270, 360);
}

struct PairCase {
    const char* heading;
    bool a_shown;
    bool b_shown;
    // Where copy B is hidden, this is still its stored value, e.g. 180 for heading 180.
    double b_value;  // copy A's value is the heading itself
};

class HeadingPair : public ::testing::TestWithParam<PairCase> {};

// Copy A is shown from 90 to 270 inclusive and copy B from -90 to 90, so both show only at exactly
// 90 and 270. Above 180, B's value is the heading minus 360 (200 gives -160); at 180 and below it
// is the heading itself.
TEST_P(HeadingPair, OneCopyOrBothAtTheQuarterPoints)
{
    const PairCase& c = GetParam();
    auto r = probe("Orvane", "Compass", {"--token", std::string("81=") + c.heading});
    const auto& a = element(r, HEADING_A);
    const auto& b = element(r, HEADING_B);
    double h = std::stod(c.heading);
    EXPECT_EQ(!a["hidden"].get<bool>(), c.a_shown) << c.heading;
    EXPECT_EQ(!b["hidden"].get<bool>(), c.b_shown) << c.heading;
    // An exact comparison: copy A must carry the token's value unchanged.
    EXPECT_EQ(a["values"][0].get<double>(), h);
    EXPECT_EQ(b["values"][0].get<double>(), c.b_value);
    // A shown copy points at the heading.
    if (c.a_shown) {
        EXPECT_NEAR(a["angle"].get<double>(), heading_direction(h), 1e-9) << c.heading;
    }
    if (c.b_shown) {
        EXPECT_NEAR(b["angle"].get<double>(), heading_direction(h), 1e-9) << c.heading;
    }
}

// The cases sit on both sides of each quarter point, 0.001 apart, plus 360 and a negative heading.
INSTANTIATE_TEST_SUITE_P(Cases, HeadingPair,
                         ::testing::Values(PairCase{"0", false, true, 0},    //
                                           PairCase{"45", false, true, 45},  //
                                           PairCase{"89.999", false, true, 89.999},
                                           PairCase{"90", true, true, 90},  // both, same angle
                                           PairCase{"90.001", true, false, 90.001},
                                           PairCase{"180", true, false, 180},  // B would be 180
                                           PairCase{"180.5", true, false, -179.5},
                                           PairCase{"200", true, false, -160},
                                           PairCase{"270", true, true, -90},  // both, same angle
                                           PairCase{"270.001", false, true, 270.001 - 360},
                                           PairCase{"300", false, true, -60}, PairCase{"360", false, true, 0},
                                           PairCase{"-30", false, true, -30}));

// At 90 and 270 both copies are shown, so their drawn angles must agree.
TEST(HeadingPair, BothCopiesDrawTheSameAngleAtTheQuarterPoints)
{
    for (const char* h : {"90", "270"}) {
        auto r = probe("Orvane", "Compass", {"--token", std::string("81=") + h});
        EXPECT_NEAR(element(r, HEADING_A)["angle"].get<double>(),
                    element(r, HEADING_B)["angle"].get<double>(), 1e-9);
    }
}

TEST(HeadingPair, NotANumberShowsCopyBOnly)
{
    // The hover point lies over the compass face, outside the knob's area, so the face tooltip is
    // read.
    auto r = probe("Orvane", "Compass", {"--token", "81=nan", "--hover", "140,100"});
    EXPECT_TRUE(element(r, HEADING_A)["hidden"].get<bool>());
    EXPECT_FALSE(element(r, HEADING_B)["hidden"].get<bool>());
    // The text form is checked because the report cannot give NaN as a number.
    EXPECT_EQ(element(r, HEADING_B)["values_text"][0], "nan");
    // With NaN the tooltip shows 0 degrees.
    EXPECT_EQ(r["tooltips"][0]["text"], "Magnetic Compass (0\u00B0)");
}

TEST(HeadingPair, CopiesAStartHiddenUntilTheirCallbacksRun)
{
    // With no updates, the A copies carry 0x40000000 on top of the B copies' 0x83, which keeps
    // them hidden until their callbacks run.
    auto r = probe("Orvane", "Compass", {"--token", "81=180", "--updates", "0"});
    EXPECT_EQ(element(r, BUG_A)["flags"], 0x40000083u);
    EXPECT_EQ(element(r, HEADING_A)["flags"], 0x40000083u);
    EXPECT_EQ(element(r, BUG_B)["flags"], 0x83u);
    EXPECT_EQ(element(r, HEADING_B)["flags"], 0x83u);
}

TEST(Compass, TooltipShowsTheHeadingUnchanged)
{
    // 359.9 shows as 359: the fraction is dropped, and the value is neither rounded up nor wrapped
    // to 0. Both hover points give the face tooltip.
    auto r = probe("Orvane", "Compass", {"--token", "81=359.9", "--hover", "140,139", "--hover", "280,293"});
    EXPECT_EQ(r["tooltips"][0]["text"], "Magnetic Compass (359\u00B0)");
    EXPECT_EQ(r["tooltips"][1]["text"], "Magnetic Compass (359\u00B0)");
}

// Each click is passed as its own --click pair, in order, followed by one hover over the knob.
std::vector<std::string> knob(const std::vector<const char*>& clicks)
{
    std::vector<std::string> args;
    for (const char* at : clicks) {
        args.push_back("--click");
        args.push_back(at);
    }
    args.push_back("--hover");
    args.push_back(kKnobTooltip);
    return args;
}

struct BugCase {
    std::vector<const char*> clicks;
    double bug;
};

// Left subtracts 1 and right adds 1; 360 is reached only by counting up from 359 and 0 only by
// counting down from 1, and going past either wraps (361 to 1, -1 to 359). No click raises a host
// event.
TEST(Bug, StepsThrough359And360And1)
{
    const char* L = kKnobLeft;
    const char* R = kKnobRight;
    BugCase cases[] = {
        {{}, 0},
        {{L}, 359},              // 0 - 1 wraps to 359
        {{L, R}, 360},           // counting up reaches 360, not 0
        {{L, R, R}, 1},          // 361 wraps to 1
        {{L, R, R, L}, 0},       // back down from 1: 0
        {{L, R, R, L, L}, 359},  // and on to 359
        {{R}, 1},
        {{R, L}, 0},  // counting down reaches 0, not 360
        {{R, L, L}, 359},
    };
    for (const auto& c : cases) {
        auto r = probe("Orvane", "Compass", knob(c.clicks));
        std::string label = std::to_string(c.clicks.size()) + " clicks";
        EXPECT_EQ(element(r, BUG_A)["values"][0].get<double>(), c.bug) << label;
        EXPECT_EQ(r["tooltips"][0]["text"],
                  "Magnetic Compass Bug Setting Knob (" + std::to_string(int(c.bug)) + "\u00B0)")
            << label;
        EXPECT_TRUE(r["events"].empty());
    }
}

// Two clicks give 0, 359, 360: the bug's value stays 360 while copy B shows 0.
TEST(Bug, At360CopyAHiddenAndCopyBShowsZero)
{
    auto r = probe("Orvane", "Compass", knob({kKnobLeft, kKnobRight}));
    EXPECT_TRUE(element(r, BUG_A)["hidden"].get<bool>());
    EXPECT_FALSE(element(r, BUG_B)["hidden"].get<bool>());
    EXPECT_EQ(element(r, BUG_B)["values"][0].get<double>(), 0.0);
    // The bug turns about (140, 139); a needle toward (140, 18) points straight up.
    EXPECT_NEAR(element(r, BUG_B)["angle"].get<double>(), direction(140, 139, 140, 18), 1e-9);
    EXPECT_EQ(r["tooltips"][0]["text"], "Magnetic Compass Bug Setting Knob (360\u00B0)");
}

// Left clicks cover x 2–28 and right clicks x 29–54, both over y 239–293; points just outside,
// such as x 1, x 55, y 238 or y 294, leave the bug at 0.
TEST(Bug, SharedColumnReachesOnlyTheLeftHalf)
{
    struct {
        const char* at;
        double bug;
    } cases[] = {{"2,239", 359}, {"27,260", 359}, {"28,260", 359}, {"28,293", 359}, {"29,260", 1},
                 {"54,260", 1},  {"55,260", 0},   {"1,260", 0},    {"28,238", 0},   {"28,294", 0}};
    for (const auto& c : cases) {
        auto r = probe("Orvane", "Compass", {"--click", c.at});
        EXPECT_EQ(element(r, BUG_A)["values"][0].get<double>(), c.bug) << c.at;
    }
}

// The tooltip reaches x 55, one column further than the right click area, over the same rows.
TEST(Bug, KnobTooltipOnlyOverTheKnob)
{
    struct {
        const char* at;
        bool knob;
    } cases[] = {{"2,239", true}, {"55,293", true}, {"56,260", false}, {"30,238", false}, {"1,260", false}};
    for (const auto& c : cases) {
        auto r = probe("Orvane", "Compass", {"--hover", c.at});
        std::string text = r["tooltips"][0]["text"];
        EXPECT_EQ(text.rfind("Magnetic Compass Bug", 0) == 0, c.knob) << c.at << ": " << text;
    }
}

// 359 is past 270, so only copy B shows, holding 359 - 360.
TEST(Bug, PairFollowsTheBugAcrossSouth)
{
    // 0 -> 359 by one left click: copy B shows -1, copy A hidden.
    auto r = probe("Orvane", "Compass", {"--click", kKnobLeft});
    EXPECT_EQ(element(r, BUG_B)["values"][0].get<double>(), -1.0);
    EXPECT_TRUE(element(r, BUG_A)["hidden"].get<bool>());
    EXPECT_NEAR(element(r, BUG_B)["angle"].get<double>(), heading_direction(359), 1e-9);
}

// After one update at 45, failure 12 is set and the token moves to 200; the heading copy B keeps
// 45, still shown.
TEST(Compass, FailureTwelveFreezesTheHeadingNeedleOnly)
{
    auto r = probe(
        "Orvane", "Compass",
        {"--token", "81=45", "--updates", "1", "--fail", "12", "--token", "81=200", "--click", kKnobRight});
    EXPECT_EQ(element(r, HEADING_B)["values"][0].get<double>(), 45.0);
    EXPECT_FALSE(element(r, HEADING_B)["hidden"].get<bool>());
    // The knob still works under failure 12: one right click moves the bug from 0 to 1.
    EXPECT_EQ(element(r, BUG_B)["values"][0].get<double>(), 1.0);
}

}  // namespace
