// "Ignition" through the host: the position built from the two magneto
// tokens bit for bit, its name in the tooltip, and the six click areas.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/support.h"

using orvane_test::element;
using orvane_test::probe;

namespace {

using orvane_test::events_of;

// One row of the table below: the texts given to the probe for tokens 133 and 134, and the
// position and tooltip name expected from them. The rows fit position = right bit + 2 × left bit,
// where a bit is set only when its token is exactly +1.0. For example, "0.999","1" gives 0 + 2 = 2
// (Left), "1","2" gives 1 + 0 = 1 (Right), and "i:1","1" gives 2, because an integer 1 is not the
// double 1.0.
struct MagnetoCase {
    const char* right;  // token 133 as a probe value
    const char* left;   // token 134
    int position;
    const char* name;
};

// gtest prints a failing parameter through this operator, so a failure reads "133=0.999 134=1"
// rather than raw bytes.
std::ostream& operator<<(std::ostream& out, const MagnetoCase& c)
{
    return out << "133=" << c.right << " 134=" << c.left;
}

class IgnitionPositions : public ::testing::TestWithParam<MagnetoCase> {};

TEST_P(IgnitionPositions, PictureAndNameFollowTheMagnetos)
{
    const MagnetoCase& c = GetParam();
    // The hover at 200,100 lies inside the dial's tooltip area (x 33 to 347, y 0 to 285, see
    // TooltipOnlyOverTheDial), so tooltip 0 exists for every row.
    auto r = probe("Orvane_electric", "Ignition",
                   {"--token", std::string("133=") + c.right, "--token", std::string("134=") + c.left,
                    "--hover", "200,100"});
    const auto& lever = element(r, 2);
    // The lever's value is the position itself, and the picture index and the bitmap follow it one
    // to one: Both gives value 3, picture 3 and bitmap 2103.
    EXPECT_EQ(lever["values"][0].get<double>(), c.position);
    EXPECT_EQ(lever["picture"], c.position);
    EXPECT_EQ(lever["bitmap"], 2100 + c.position);
    EXPECT_EQ(r["tooltips"][0]["text"], std::string("Ignition ") + c.name);
    // Setting tokens and hovering must send no key event; only the click areas do.
    EXPECT_TRUE(r["events"].empty());
}

// Only the double +1.0, compared as 64 bits, counts as on.
INSTANTIATE_TEST_SUITE_P(
    Cases, IgnitionPositions,
    ::testing::Values(MagnetoCase{"0", "0", 0, "Off"}, MagnetoCase{"1", "0", 1, "Right"},
                      MagnetoCase{"0", "1", 2, "Left"}, MagnetoCase{"1", "1", 3, "Both"},
                      MagnetoCase{"0.999", "1", 2, "Left"}, MagnetoCase{"2", "1", 2, "Left"},
                      MagnetoCase{"1", "0.999", 1, "Right"}, MagnetoCase{"1", "2", 1, "Right"},
                      MagnetoCase{"-1", "-1", 0, "Off"}, MagnetoCase{"0.5", "1.0000000000000002", 0, "Off"},
                      MagnetoCase{"nan", "nan", 0, "Off"}, MagnetoCase{"inf", "1", 2, "Left"},
                      MagnetoCase{"i:1", "1", 2, "Left"},  // an integer 1 in the low half
                      MagnetoCase{"1", "i:1", 1, "Right"}, MagnetoCase{"1e300", "-0", 0, "Off"}));

// The steps run in order: a hover with no update, one update and a hover, a token change and a
// hover, then another update and a hover. Only the updates move the name, so it lags the tokens by
// one step.
TEST(Ignition, NameIsOffUntilTheFirstUpdateReadsTheMagnetos)
{
    // The tooltip before any update still names the initial position.
    auto r = probe("Orvane_electric", "Ignition",
                   {"--token", "133=1",     "--token",   "134=1",   "--updates", "0",       "--hover",
                    "100,100", "--updates", "1",         "--hover", "100,100",   "--token", "134=0",
                    "--hover", "100,100",   "--updates", "1",       "--hover",   "100,100"});
    // Four hovers give four tooltips, and asserting the count keeps the indexing below in range.
    ASSERT_EQ(r["tooltips"].size(), 4u);
    EXPECT_EQ(r["tooltips"][0]["text"], "Ignition Off");
    EXPECT_EQ(r["tooltips"][1]["text"], "Ignition Both");
    EXPECT_EQ(r["tooltips"][2]["text"], "Ignition Both");  // token changed, no update yet
    EXPECT_EQ(r["tooltips"][3]["text"], "Ignition Right");
    // Right is position 1, so the picture agrees with the last tooltip.
    EXPECT_EQ(element(r, 2)["picture"], 1);
}

// Three updates run at Both, then 133=0.999 and 134=nan are set, and neither is exactly 1.0. One
// more update must give 0; a position that kept bits from earlier updates would still show 3.
TEST(Ignition, PositionIsBuiltAfreshOnEveryUpdate)
{
    auto r = probe("Orvane_electric", "Ignition",
                   {"--token", "133=1", "--token", "134=1", "--updates", "3", "--token", "133=0.999",
                    "--token", "134=nan", "--updates", "1"});
    EXPECT_EQ(element(r, 2)["picture"], 0);
}

TEST(Ignition, AClickNeverMovesThePictureByItself)
{
    // BOTH label: the key event goes out, the lever stays at Off until the
    // host's magnetos change and an update reads them.
    auto clicked = probe("Orvane_electric", "Ignition", {"--updates", "1", "--click", "250,60"});
    // 250,60 lies in the BOTH label area (x 223 to 297, y 27 to 141), so that label's event is
    // sent exactly once.
    EXPECT_EQ(events_of(clicked), (std::vector<std::string>{"0x101EA 0"}));
    EXPECT_EQ(element(clicked, 2)["picture"], 0);
    auto after = probe(
        "Orvane_electric", "Ignition",
        {"--updates", "1", "--click", "250,60", "--token", "133=1", "--token", "134=1", "--updates", "1"});
    // Once both tokens are 1 and an update follows, the picture reaches 3; the click plays no part
    // in it.
    EXPECT_EQ(element(after, 2)["picture"], 3);
}

// 250,200 lies in the lower right half (x 176 to 297, y 142 to 262). At positions 0, 1 and 2 it
// sends its event; only at Both, position 3, it sends nothing. The update before the click lets
// the gauge read the tokens first.
TEST(Ignition, StepUpIsSilentAtBothOnly)
{
    struct {
        const char* right;
        const char* left;
        std::vector<std::string> events;
    } cases[] = {
        {"0", "0", {"0x10063 0"}}, {"1", "0", {"0x10063 0"}}, {"0", "1", {"0x10063 0"}}, {"1", "1", {}}};
    for (auto& c : cases) {
        auto r = probe("Orvane_electric", "Ignition",
                       {"--token", std::string("133=") + c.right, "--token", std::string("134=") + c.left,
                        "--updates", "1", "--click", "250,200"});
        EXPECT_EQ(events_of(r), c.events) << c.right << "," << c.left;
    }
}

TEST(Ignition, StepDownIsSentAtEveryPositionAlsoAtOff)
{
    // "1" sets both tokens to 1 (Both) and "0" sets both to 0 (Off); the lower left half sends its
    // event on each of two clicks in both cases.
    for (const char* magnetos : {"0", "1"}) {
        auto r = probe("Orvane_electric", "Ignition",
                       {"--token", std::string("133=") + magnetos, "--token", std::string("134=") + magnetos,
                        "--updates", "1", "--click", "100,200", "--click", "100,200"});
        EXPECT_EQ(events_of(r), (std::vector<std::string>{"0x10062 0", "0x10062 0"})) << magnetos;
    }
}

// Traced from the cases: the lower left half covers x 51 to 175 and the lower right half x 176 to
// 297, both on y 142 to 262. The labels sit on y 27 to 141, with OFF on x 51 to 127, L on 128 to
// 175, R on 176 to 222 and BOTH on 223 to 297. On row 142 only the lower half's event is expected.
TEST(Ignition, EachPointReachesOneAreaOnly)
{
    struct {
        const char* at;
        const char* event;  // nullptr: no area
    } cases[] = {
        {"51,142", "0x10062 0"},  {"175,262", "0x10062 0"},  // lower left half, column 175 shared
        {"176,142", "0x10063 0"}, {"297,262", "0x10063 0"},  // lower right half
        {"298,200", nullptr},     {"175,263", nullptr},     {"50,200", nullptr},
        {"51,27", "0x101E7 0"},   {"127,100", "0x101E7 0"},  // OFF label
        {"100,142", "0x10062 0"},                            // row 142: the lower row wins
        {"128,27", "0x101E8 0"},  {"175,100", "0x101E8 0"},  // L label, column 175 shared
        {"176,27", "0x101E9 0"},  {"222,142", "0x10063 0"},  // R label; its row 142 goes to the lower row
        {"223,27", "0x101EA 0"},  {"297,141", "0x101EA 0"},  // BOTH label
        {"200,142", "0x10063 0"}, {"100,26", nullptr},      {"10,10", nullptr},
    };
    for (auto& c : cases) {
        // Each point gets a fresh probe with one update before the click, so no click can affect
        // the next case.
        auto r = probe("Orvane_electric", "Ignition", {"--updates", "1", "--click", c.at});
        std::vector<std::string> expected;
        // A null event means the point lies in no area, so the click must send nothing.
        if (c.event) expected.push_back(c.event);
        EXPECT_EQ(events_of(r), expected) << c.at;
    }
}

TEST(Ignition, TooltipOnlyOverTheDial)
{
    struct {
        const char* at;
        bool shown;
    } cases[] = {
        {"33,0", true}, {"347,285", true}, {"32,100", false}, {"348,100", false}, {"100,286", false}};
    for (auto& c : cases) {
        // With token 133=1 set, the expected text is Ignition Right.
        auto r = probe("Orvane_electric", "Ignition", {"--token", "133=1", "--hover", c.at});
        if (c.shown)
            EXPECT_EQ(r["tooltips"][0]["text"], "Ignition Right") << c.at;
        else
            EXPECT_TRUE(r["tooltips"][0]["text"].is_null()) << c.at;
    }
}

}  // namespace
