#include "numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace gaugehost {

namespace {

// Splits off one leading sign; returns whether it was a minus.
bool take_sign(std::string_view& text)
{
    if (text.empty() || (text[0] != '-' && text[0] != '+')) return false;
    const bool negative = text[0] == '-';
    text.remove_prefix(1);
    return negative;
}

bool equals_lower(std::string_view text, std::string_view word)
{
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<double> parse_number(std::string_view text)
{
    const bool negative = take_sign(text);
    if (text.empty()) return std::nullopt;
    double value = 0;
    if (equals_lower(text, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else if (equals_lower(text, "inf") || equals_lower(text, "infinity")) {
        value = std::numeric_limits<double>::infinity();
    } else {
        // Digits or a point first: from_chars alone would also take its own
        // spellings of nan and inf, and a second sign.
        if (!is_digit(text[0]) && text[0] != '.') return std::nullopt;
        auto [end, ec] =
            std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<int64_t> parse_integer(std::string_view text)
{
    const bool negative = take_sign(text);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars on an unsigned type takes no sign of its own.
    if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr uint64_t kLargest = uint64_t(std::numeric_limits<int64_t>::max());
    if (negative) {
        if (magnitude > kLargest + 1) return std::nullopt;
        // -2^63 has no positive counterpart: negate in unsigned arithmetic.
        return int64_t(~magnitude + 1);
    }
    if (magnitude > kLargest) return std::nullopt;
    return int64_t(magnitude);
}

std::optional<int64_t> parse_integer(std::string_view text, int64_t lo, int64_t hi)
{
    auto v = parse_integer(text);
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
}

}  // namespace gaugehost
