// The step type every command language is read into: the words they write
// alike, and carry_out() sending each step to its target.
#include "host/gauges/step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/gauges/host.h"

namespace {

using namespace gaugehost;

// Each case sets exactly one of the two expectations; the loop always compares the integer and
// compares the double only when one is expected.
struct TokenValueCase {
    const char* text;
    std::optional<double> number;  // a double read
    std::optional<int32_t> int32;  // an integer read
};

TEST(StepWords, TokenValuesAreADoubleOrA32BitInteger)
{
    // After "i:" the text may be decimal or hex, signed or unsigned, as long as it fits 32 bits;
    // an unsigned value at or above 2^31 wraps to its two's-complement signed value, so 4294967295
    // gives -1 and 2147483648 gives INT32_MIN.
    const TokenValueCase cases[] = {
        {"1.5", 1.5, std::nullopt},
        {"-0", -0.0, std::nullopt},
        {"inf", INFINITY, std::nullopt},
        {"i:-1", std::nullopt, -1},
        {"i:0x10", std::nullopt, 16},
        {"i:4294967295", std::nullopt, -1},  // the same 32 bits, written unsigned
        {"i:2147483648", std::nullopt, INT32_MIN},
        {"i:-2147483648", std::nullopt, INT32_MIN},
    };
    for (const auto& c : cases) {
        auto v = parse_token_value(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->int32, c.int32) << c.text;
        if (c.number) {
            EXPECT_EQ(v->number, *c.number) << c.text;
            // Because -0.0 == 0.0 compares equal, only the sign bit shows that "-0" kept its sign.
            EXPECT_EQ(std::signbit(v->number), std::signbit(*c.number)) << c.text;
        }
    }
    // NaN never equals itself, so it is checked with isnan rather than through the table.
    EXPECT_TRUE(std::isnan(parse_token_value("nan")->number));
    // Refused: empty text, words, a bare prefix, integers one past either 32-bit end, a fraction
    // after "i:", an upper-case prefix, a doubled sign and a comma as the decimal mark.
    for (const char* bad : {"", "fast", "i:", "i:4294967296", "i:-2147483649", "i:1.5", "I:3", "+-1", "1,5"})
        EXPECT_FALSE(parse_token_value(bad)) << bad;
}

TEST(StepWords, PointsAreTwoFiniteCoordinatesWithinAMillion)
{
    auto p = parse_point("10,-20.5");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 10);
    EXPECT_EQ(p->y, -20.5);
    // The million bound is inclusive: ±1e6 is accepted while 1e7 is refused, and leading
    // whitespace is refused too.
    ASSERT_TRUE(parse_point("1e6,-1e6"));
    for (const char* bad : {"10", "1,2,3", "1e7,0", "inf,0", "0,nan", ",1", "1,", " 1,2", ""})
        EXPECT_FALSE(parse_point(bad)) << bad;
}

TEST(StepWords, WindowActionsAndTanksAreNamedWords)
{
    EXPECT_EQ(parse_window_action("open"), WindowAction::open);
    EXPECT_EQ(parse_window_action("close"), WindowAction::close);
    EXPECT_EQ(parse_window_action("toggle"), WindowAction::toggle);
    EXPECT_FALSE(parse_window_action("slam"));
    EXPECT_EQ(parse_tank("left"), Tank::left);
    EXPECT_EQ(parse_tank("right"), Tank::right);
    EXPECT_EQ(parse_tank("aux"), Tank::aux);
    // Word matching is case-sensitive.
    EXPECT_FALSE(parse_tank("Left"));
}

// A target that takes the shared steps and one of its own.
struct Recorder {
    // The refusal message is built from this name, as "a recorder cannot do this step".
    static constexpr const char* kWhat = "a recorder";
    TokenStore store;
    // host_ is built from store, so store must stay declared above it.
    Host host_{store};
    int ticks = 0;
    std::vector<int> widths;

    TokenStore& tokens() { return store; }
    Host& host() { return host_; }
    void tick() { ++ticks; }
    void act(const GaugeWidth& s) { widths.push_back(s.drawn_width); }
};

TEST(CarryOut, SharedStepsReachTokensHostAndTimeOwnStepsTheTarget)
{
    Recorder r;
    carry_out(SetToken{61, {120.5, std::nullopt}}, r);
    carry_out(SetToken{422, {0, -1}}, r);
    carry_out(Fail{6}, r);
    carry_out(Fail{7}, r);
    // Repair clears only device 7, so device 6 stays failed.
    carry_out(Repair{7}, r);
    // uint32_t(-5) carries the bits 0xFFFFFFFB, and signed_value() turns them back into -5.
    carry_out(SendKeyEvent{0x10380, uint32_t(-5)}, r);
    // Wait{3} calls tick() three times.
    carry_out(Wait{3}, r);
    carry_out(GaugeWidth{150}, r);

    EXPECT_EQ(r.store.bits(422), 0xFFFFFFFFu) << "the integer in the low half";
    TokenVar airspeed{};
    airspeed.token = 61;
    r.store.lookup(airspeed);
    EXPECT_EQ(airspeed.value, 120.5);
    EXPECT_TRUE(r.host_.failed(6));
    EXPECT_FALSE(r.host_.failed(7));
    ASSERT_EQ(r.host_.key_events().size(), 1u);
    EXPECT_EQ(r.host_.key_events()[0].signed_value(), -5);
    EXPECT_EQ(r.ticks, 3);
    EXPECT_EQ(r.widths, std::vector<int>{150});
}

TEST(CarryOut, AStepOfAnotherTargetIsRefusedByName)
{
    Recorder r;
    // Recorder has no act() overload for any of these steps, so carry_out throws StepError for
    // each one.
    for (const Step& step : std::vector<Step>{PanelClick{{"Airspeed", 1, 1}}, SetUnits{true}, GaugePress{}}) {
        try {
            carry_out(step, r);
            ADD_FAILURE() << "step " << step.index() << " accepted";
        } catch (const StepError& e) {
            EXPECT_STREQ(e.what(), "a recorder cannot do this step");
        }
    }
    EXPECT_EQ(r.ticks, 0);
}

}  // namespace
