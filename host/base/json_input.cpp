#include "json_input.h"

#include <stdexcept>

namespace gaugehost {

namespace {

struct TooDeep {};

}  // namespace

nlohmann::json parse_json(std::string_view text, const std::string& what, int max_depth)
{
    // The parser keeps its own stack; the callback stops it at the first
    // value nested too deep.
    auto bounded = [max_depth](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > max_depth) throw TooDeep{};
        return true;
    };
    try {
        return nlohmann::json::parse(text, bounded);
    } catch (const TooDeep&) {
        throw std::runtime_error(what + ": JSON nested deeper than " + std::to_string(max_depth) + " levels");
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(what + ": not a JSON document (" + e.what() + ")");
    }
}

}  // namespace gaugehost
