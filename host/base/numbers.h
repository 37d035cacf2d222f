// Numbers as the host's command languages write them: probe steps, scenario
// lines, panel files, conformance cases and the page's commands all read
// numbers here, whole strings only, so that each accepts exactly the same
// spellings and refuses the same mistakes ("--5", "0x-5", "1,5", " 7").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace gaugehost {

// A double: an optional sign, then decimal digits with an optional point
// and exponent ("-0", "2.5", "1e-3", ".5"), or nan, inf, infinity in any
// case ("-inf"). Nothing else: no hex floats, no blanks, no NaN payloads.
std::optional<double> parse_number(std::string_view text);

// A whole number: an optional sign, then decimal digits or 0x and hex
// digits ("-12", "0x1011C", "-0x10"), within the range of int64_t.
std::optional<int64_t> parse_integer(std::string_view text);

// The same, and within [lo, hi].
std::optional<int64_t> parse_integer(std::string_view text, int64_t lo, int64_t hi);

}  // namespace gaugehost
