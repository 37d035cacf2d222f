/*
 * Turns the words after "probe" into a ProbeRequest. Options that are steps append to the step
 * list in the order they appear, so the command line is also the step order, while --json and
 * --gauges only set fields and may come anywhere. Words not starting with "--" are collected, and
 * exactly two must remain, module then gauge. A bad value throws std::invalid_argument through
 * bad, naming the option, the value and the form expected.
 */
#include "probe_arguments.h"

#include <stdexcept>

#include "framework/gauge_records.h"
#include "host/base/limits.h"
#include "host/base/numbers.h"
#include "host/gauges/loaded_module.h"

namespace gaugehost {

namespace {

// Empty parts are kept, so "1,,2" splits into "1", "" and "2" and an empty text into one empty
// part; the count checks see them.
std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

[[noreturn]] void bad(const std::string& option, const std::string& value, const std::string& expected)
{
    throw std::invalid_argument("bad value '" + value + "' for " + option + ": expected " + expected);
}

uint32_t unsigned32(const std::string& option, const std::string& text)
{
    auto v = parse_integer(text, 0, 0xFFFFFFFFLL);
    if (!v) bad(option, text, "a number from 0 to 4294967295");
    return uint32_t(*v);
}

// "X,Y" and what may follow it: the parts, the point checked.
std::vector<std::string> point_and_more(const std::string& option, const std::string& value, size_t min_parts,
                                        size_t max_parts, DrawnPoint& at)
{
    // min_parts is at least 2 here, so parts[0] and parts[1] exist once the count passes. Only the
    // exact three-part form gets the "X,Y,MS" hint; a click, which takes two or three parts, is
    // told "X,Y".
    auto parts = split(value, ',');
    if (parts.size() < min_parts || parts.size() > max_parts)
        bad(option, value, min_parts == max_parts && min_parts == 3 ? "X,Y,MS" : "X,Y");
    auto x = parse_coordinate(parts[0]), y = parse_coordinate(parts[1]);
    if (!x || !y) bad(option, value, "X,Y with numbers");
    at = {*x, *y};
    return parts;
}

SetToken token_step(const std::string& option, const std::string& value)
{
    // Splits at the first '=': "7=i:5" gives token 7 and the value text "i:5".
    size_t eq = value.find('=');
    if (eq == std::string::npos) bad(option, value, "N=V");
    auto token = parse_integer(value.substr(0, eq), 1, 0xFFFFFFFFLL);
    if (!token) bad(option, value, "a token number above 0");
    const std::string rhs = value.substr(eq + 1);
    auto v = parse_token_value(rhs);
    // A value with the "i:" prefix that fails to parse gets its own message.
    if (!v && rhs.rfind("i:", 0) == 0) bad(option, value, "N=i:V with a 32-bit integer V");
    if (!v) bad(option, value, "N=V with a number V (nan, inf, -0 accepted) or N=i:V");
    return {uint32_t(*token), *v};
}

}  // namespace

ProbeRequest parse_probe_arguments(const std::vector<std::string>& args)
{
    ProbeRequest request;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next word by advancing i, so the outer loop does not read it again as an
        // option or a name; throws when the option is the last word.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--json") {
            request.json = true;
        } else if (a == "--gauges") {
            request.gauges_folder = value();
        } else if (a == "--token") {
            request.steps.push_back(token_step(a, value()));
        } else if (a == "--updates") {
            const std::string& v = value();
            auto n = parse_integer(v, 0, 1000000);
            if (!n) bad(a, v, "a count from 0 to 1000000");
            request.steps.push_back(Wait{int(*n)});
        } else if (a == "--update-gauge") {
            request.steps.push_back(UpdateOtherGauge{value()});
        } else if (a == "--click") {
            const std::string& v = value();
            GaugeClick click;
            auto parts = point_and_more(a, v, 2, 3, click.at);
            // Without a third part the click uses MOUSE_LEFT_CLICK.
            click.mouse_flags = parts.size() == 3 ? unsigned32(a, parts[2]) : MOUSE_LEFT_CLICK;
            request.steps.push_back(click);
        } else if (a == "--hold") {
            const std::string& v = value();
            GaugeHold hold;
            auto parts = point_and_more(a, v, 3, 3, hold.at);
            auto ms = parse_integer(parts[2], 0, 3600000);
            if (!ms) bad(a, v, "X,Y,MS with MS from 0 to 3600000");
            hold.milliseconds = int(*ms);
            request.steps.push_back(hold);
        } else if (a == "--press" || a == "--move" || a == "--hover") {
            DrawnPoint at;
            point_and_more(a, value(), 2, 2, at);
            if (a == "--press")
                request.steps.push_back(GaugePress{at});
            else if (a == "--move")
                request.steps.push_back(GaugeMove{at});
            else
                request.steps.push_back(GaugeHover{at});
        } else if (a == "--release") {
            request.steps.push_back(GaugeRelease{});
        } else if (a == "--width") {
            const std::string& v = value();
            auto w = parse_integer(v, 1, limits::kMaxDrawnWidth);
            if (!w) bad(a, v, "a width from 1 to " + std::to_string(limits::kMaxDrawnWidth));
            request.steps.push_back(GaugeWidth{int(*w)});
        } else if (a == "--fail") {
            request.steps.push_back(Fail{unsigned32(a, value())});
        } else if (a == "--repair") {
            request.steps.push_back(Repair{unsigned32(a, value())});
        } else if (a.rfind("--", 0) == 0) {
            throw std::invalid_argument("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) throw std::invalid_argument("expected MODULE GAUGE");
    request.module = positional[0];
    // The module name is checked by require_plain_module_name before it is used to find a file.
    require_plain_module_name(request.module);
    request.gauge = positional[1];
    return request;
}

}  // namespace gaugehost
