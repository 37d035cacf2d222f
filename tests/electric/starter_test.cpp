// "Starter" through the host: the pedal picture from token 401 and the
// engage key event on the press and on every repeat while held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/support.h"

using orvane_test::element;
using orvane_test::probe;

namespace {

using orvane_test::events_of;

// The cases fit a picture of 1 for token values of 1 and above (1, 7, 1e300) and 0 for 0.5,
// negative values and NaN. The pedal bitmap is 3900 plus the picture, and the background, element
// 1, stays at bitmap 3800.
TEST(Starter, PedalFollowsTheStarter)
{
    struct {
        const char* starter;
        int picture;
    } cases[] = {{"0", 0}, {"1", 1}, {"0.5", 0}, {"nan", 0}, {"7", 1}, {"-3", 0}, {"1e300", 1}};
    for (auto& c : cases) {
        auto r = probe("Orvane_electric", "Starter", {"--token", std::string("401=") + c.starter});
        EXPECT_EQ(element(r, 2)["picture"], c.picture) << c.starter;
        EXPECT_EQ(element(r, 2)["bitmap"], 3900 + c.picture) << c.starter;
        EXPECT_EQ(element(r, 1)["bitmap"], 3800);
    }
}

TEST(Starter, EachCallEngagesWhateverThePedalShows)
{
    for (const char* starter : {"0", "1"}) {
        // 41,20 and 184,303 are opposite corners of the pedal's click area; each click sends the
        // same event whether the token is 0 or 1.
        auto r = probe("Orvane_electric", "Starter",
                       {"--token", std::string("401=") + starter, "--click", "41,20", "--click", "184,303"});
        EXPECT_EQ(events_of(r), (std::vector<std::string>{"0x1018C 1", "0x1018C 1"})) << starter;
    }
}

// A hold is given as "x,y,ms". The counts fit one event on the press plus one for each full 100 ms
// held, so 350 ms gives 1 + 3 = 4 and 1000 ms gives 11. Points just outside x 41 to 184 or y 20 to
// 303 give no event.
TEST(Starter, HoldingThePedalKeepsEngaging)
{
    struct {
        const char* hold;
        size_t count;
    } cases[] = {{"100,100,350", 4}, {"100,100,0", 1},   {"100,100,1000", 11}, {"40,100,350", 0},
                 {"185,100,350", 0}, {"100,304,350", 0}, {"100,19,350", 0}};
    for (auto& c : cases) {
        // The five updates after the release must add no event.
        auto r = probe("Orvane_electric", "Starter", {"--hold", c.hold, "--updates", "5"});
        EXPECT_EQ(events_of(r), std::vector<std::string>(c.count, "0x1018C 1")) << c.hold;
    }
}

TEST(Starter, TooltipTextWithoutInsertOverTheWholePedalFloor)
{
    auto r =
        probe("Orvane_electric", "Starter", {"--hover", "0,0", "--hover", "266,328", "--hover", "100,100"});
    // The corners 0,0 and 266,328 and a middle point all give the same plain text.
    for (const auto& t : r["tooltips"]) EXPECT_EQ(t["text"], "Starter Pedal") << t["x"];
}

TEST(Starter, UpdatesSendNothing)
{
    auto r = probe("Orvane_electric", "Starter", {"--token", "401=1", "--updates", "30"});
    EXPECT_TRUE(r["events"].empty());
    EXPECT_TRUE(r["windows"].empty());
}

}  // namespace
