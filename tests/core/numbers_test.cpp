// The one number syntax of the host's command languages: probe steps,
// scenario lines, panel files, conformance cases and page commands.
#include "host/base/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

using gaugehost::parse_integer;
using gaugehost::parse_number;

// A nullopt value means parse_integer must reject the text.
struct IntegerCase {
    const char* text;
    std::optional<int64_t> value;
};

// Accepted integers have at most one leading sign, followed by decimal digits or 0x/0X hex digits.
// Whitespace, fractions, exponents, a sign after 0x, or a bare prefix are all refused. INT64_MIN
// is accepted directly. 0xFFFFFFFFFFFFFFFF is refused because it exceeds INT64_MAX rather than
// wrapping.
TEST(Numbers, IntegersAreReadStrictly)
{
    const IntegerCase cases[] = {
        {"0", 0},
        {"-0", 0},
        {"+7", 7},
        {"42", 42},
        {"-12", -12},
        {"0x1011C", 0x1011C},
        {"0X1f", 31},
        {"-0x10", -16},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},  // negating it would overflow
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"0xFFFFFFFFFFFFFFFF", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"-+5", std::nullopt},
        {"0x-5", std::nullopt},
        {"0x+5", std::nullopt},
        {"0x", std::nullopt},
        {"-0x", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"12abc", std::nullopt},
        {"0b101", std::nullopt},
    };
    // The text is quoted in the message so that leading or trailing spaces are visible when a case
    // fails.
    for (const auto& c : cases) EXPECT_EQ(parse_integer(c.text), c.value) << "'" << c.text << "'";
}

// Both bounds are inclusive: 0xFFFFFFFF passes the 0..0xFFFFFFFF range, one more fails, and -1
// passes only once the lower bound is -1.
TEST(Numbers, IntegerRangesAreInclusive)
{
    EXPECT_EQ(parse_integer("4294967295", 0, 0xFFFFFFFF), 4294967295);
    EXPECT_EQ(parse_integer("4294967296", 0, 0xFFFFFFFF), std::nullopt);
    EXPECT_EQ(parse_integer("-1", 0, 10), std::nullopt);
    EXPECT_EQ(parse_integer("-1", -1, 10), -1);
}

// NaN as the expected value accepts a NaN with any payload or sign.
struct NumberCase {
    const char* text;
    std::optional<double> value;  // NaN: any NaN
};

// Decimals may omit digits on one side of the point, and an exponent needs digits. nan, inf and
// infinity are matched without regard to case. Hex forms, nan(...) and values that overflow, such
// as 1e400, are refused rather than turned into infinity.
TEST(Numbers, DoublesAreReadStrictly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const NumberCase cases[] = {
        {"0", 0.0},
        {"2.5", 2.5},
        {"+2.5", 2.5},
        {"-2.5", -2.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e-3", 1e-3},
        {"-1E3", -1000.0},
        {"1e400", std::nullopt},  // out of range
        {"nan", nan},
        {"NaN", nan},
        {"-nan", nan},
        {"inf", inf},
        {"-inf", -inf},
        {"Infinity", inf},
        {"nan(1)", std::nullopt},
        {"infin", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"-+5", std::nullopt},
        {"0x10", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1,5", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
    };
    for (const auto& c : cases) {
        auto v = parse_number(c.text);
        // Presence is asserted first so that *v is only read when both sides hold a value. NaN is
        // compared with isnan because NaN never equals itself.
        ASSERT_EQ(v.has_value(), c.value.has_value()) << "'" << c.text << "'";
        if (!v) continue;
        if (std::isnan(*c.value))
            EXPECT_TRUE(std::isnan(*v)) << c.text;
        else
            EXPECT_EQ(*v, *c.value) << c.text;
    }
    // Negative zero keeps its sign: a token set to -0 reads as -0.
    EXPECT_TRUE(std::signbit(*parse_number("-0")));
}

}  // namespace
