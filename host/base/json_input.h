// JSON read from files and requests, which are not trusted. Copying,
// printing and comparing a document recurse into it, so its nesting depth
// is bounded while it is parsed, before anything else walks it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace gaugehost {

// Deeper than any document the host writes or reads (reports nest 5 levels).
constexpr int kMaxJsonDepth = 64;

// Parses the text. Throws std::runtime_error that starts with `what` for
// malformed JSON or JSON nested deeper than `max_depth` levels.
nlohmann::json parse_json(std::string_view text, const std::string& what, int max_depth = kMaxJsonDepth);

}  // namespace gaugehost
