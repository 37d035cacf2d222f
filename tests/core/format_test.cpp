// The message formatter of tooltip texts and the Windows-1252 conversion.
#include "host/base/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using gaugehost::TooltipValue;

namespace {

// Builds a numeric argument: only number is assigned, so is_text and text keep whatever a
// default-constructed TooltipValue holds.
TooltipValue number(double v)
{
    TooltipValue t;
    t.number = v;
    return t;
}

// Builds a text argument. Setting is_text is what makes the formatter take text instead of number.
TooltipValue text(const char* s)
{
    TooltipValue t;
    t.is_text = true;
    t.text = s;
    return t;
}

// NaN and infinity show how each conversion treats doubles that have no finite value.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// One formatter case. %1 inserts args[0] and %2 inserts args[1], so the order of args matters.
struct FormatCase {
    const char* format;
    std::vector<TooltipValue> args;
    const char* expected;
};

class MessageFormat : public ::testing::TestWithParam<FormatCase> {};

// The format string is streamed into the failure message, so a failing case names itself.
TEST_P(MessageFormat, FormatsLikeTheHost)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(gaugehost::format_message(c.format, c.args), c.expected) << c.format;
}

// %N!spec! inserts argument N with a printf-style spec. With d, the value is truncated toward zero
// and saturated: 115.078 gives 115, 1e20 gives 2147483647 and NaN gives 0. With f, non-finite
// values are printed as text such as nan or -inf. In "%2!d! then %1!d!" with (1, 2), the second
// argument comes first, giving "2 then 1". An absent argument contributes nothing. A conversion
// the formatter refuses empties the whole result.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageFormat,
    ::testing::Values(
        FormatCase{"Throttle Control (%1!d!%%)", {number(75)}, "Throttle Control (75%)"},
        FormatCase{"%1!d!", {number(115.078)}, "115"},
        FormatCase{"%1!d!", {number(-0.9)}, "0"},  // toward zero
        FormatCase{"%1!d!", {number(-7.9)}, "-7"}, FormatCase{"%1!d!", {number(nan)}, "0"},
        FormatCase{"%1!d!", {number(1e20)}, "2147483647"}, FormatCase{"%1!d!", {number(-inf)}, "-2147483648"},
        FormatCase{"Machmeter (%1!1.3f! mach)", {number(0.5)}, "Machmeter (0.500 mach)"},
        FormatCase{"%1!1.2f! inHg", {number(29.92)}, "29.92 inHg"},
        FormatCase{"%1!1.2f!", {number(nan)}, "nan"}, FormatCase{"%1!1.2f!", {number(-inf)}, "-inf"},
        FormatCase{"Ignition %1!s!", {text("Both")}, "Ignition Both"},
        FormatCase{"Clock", {text("")}, "Clock"},  // no insert: text unchanged
        FormatCase{"%2!d! then %1!d!", {number(1), number(2)}, "2 then 1"},
        FormatCase{"(%3!d!)", {number(1)}, "()"},  // missing argument: left out
        FormatCase{"100%% sure", {}, "100% sure"}, FormatCase{"50%", {}, "50%"},  // a lone percent stays
        FormatCase{"%1!d", {number(3)}, "%1!d"},        // unterminated insert kept as text
        FormatCase{"%1!%n!", {number(3)}, ""},          // refused conversion: nothing
        FormatCase{"%1!999999999f!", {number(3)}, ""},  // absurd width: nothing
        FormatCase{"%1", {text("x")}, "x"}));

// Bytes below 0x80 pass through unchanged. Higher bytes become their UTF-8 sequences, and the one
// undefined byte shown becomes U+FFFD.
TEST(Cp1252, DegreeSignAndTheHighRangeBecomeUtf8)
{
    EXPECT_EQ(gaugehost::cp1252_to_utf8("30\xB0"), "30\u00B0");
    EXPECT_EQ(gaugehost::cp1252_to_utf8("\x80"), "\u20AC");
    EXPECT_EQ(gaugehost::cp1252_to_utf8("\x81"), "\uFFFD");  // undefined in Windows-1252
    EXPECT_EQ(gaugehost::cp1252_to_utf8("\xFF"), "\u00FF");
    EXPECT_EQ(gaugehost::cp1252_to_utf8("plain"), "plain");
}

// saturate_int32 truncates toward zero and then clamps, so -2147483647.5 gives -2147483647.
// INT32_MIN is written as -2147483647 - 1 because 2147483648 does not fit in an int literal.
// round_int32 rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
TEST(Conversions, SaturateAndRoundAreDefinedForEveryDouble)
{
    EXPECT_EQ(gaugehost::saturate_int32(nan), 0);
    EXPECT_EQ(gaugehost::saturate_int32(2147483647.9), 2147483647);
    EXPECT_EQ(gaugehost::saturate_int32(-2147483648.9), -2147483647 - 1);
    EXPECT_EQ(gaugehost::saturate_int32(-2147483647.5), -2147483647);
    EXPECT_EQ(gaugehost::round_int32(2.5), 3);
    EXPECT_EQ(gaugehost::round_int32(-2.5), -3);
    EXPECT_EQ(gaugehost::round_int32(inf), 2147483647);
    EXPECT_EQ(gaugehost::round_int32(nan), 0);
}

}  // namespace
