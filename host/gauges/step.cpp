/*
 * Reads the words that the probe, scenario and page languages share into typed values: token
 * values, coordinates, points, window actions, tanks and flight control positions. Each parser
 * returns nullopt for text it does not accept, so each calling language reports the error in its
 * own terms.
 */
#include "step.h"

#include <cmath>

#include "host/base/numbers.h"

namespace gaugehost {

std::optional<TokenValue> parse_token_value(std::string_view text)
{
    // An "i:" prefix marks an enumerated token. The integer is asked for within INT32_MIN to
    // UINT32_MAX, so a signed or an unsigned spelling is accepted, and it is then folded to the
    // same 32 bits. For example, "i:4294967295" and "i:-1" both store -1.
    if (text.substr(0, 2) == "i:") {
        auto n = parse_integer(text.substr(2), INT32_MIN, UINT32_MAX);
        if (!n) return std::nullopt;
        return TokenValue{0, int32_t(uint32_t(*n))};
    }
    auto d = parse_number(text);
    if (!d) return std::nullopt;
    return TokenValue{*d, std::nullopt};
}

std::optional<double> parse_coordinate(std::string_view text)
{
    auto v = parse_number(text);
    // isfinite rejects NaN and infinities before the magnitude test.
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e6) return std::nullopt;
    return v;
}

std::optional<DrawnPoint> parse_point(std::string_view text)
{
    // X is everything before the first comma and Y is everything after it. Each half must pass
    // parse_coordinate.
    size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto x = parse_coordinate(text.substr(0, comma));
    auto y = parse_coordinate(text.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return DrawnPoint{*x, *y};
}

std::optional<WindowAction> parse_window_action(std::string_view text)
{
    if (text == "toggle") return WindowAction::toggle;
    if (text == "open") return WindowAction::open;
    if (text == "close") return WindowAction::close;
    return std::nullopt;
}

std::optional<Tank> parse_tank(std::string_view text)
{
    if (text == "left") return Tank::left;
    if (text == "right") return Tank::right;
    if (text == "aux") return Tank::aux;
    return std::nullopt;
}

std::optional<double> parse_control(std::string_view text)
{
    auto v = parse_number(text);
    // The negated range test makes a NaN fail as well.
    if (!v || !(*v >= -1 && *v <= 1)) return std::nullopt;
    return v;
}

}  // namespace gaugehost
