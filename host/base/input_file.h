// Files the user names (panels, scenarios, conformance cases, modules,
// bitmaps) are read whole, so each kind has a size limit (limits.h): a
// device such as /dev/zero, a pipe or a file of gigabytes is refused at once
// with a message instead of being read until memory runs out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gaugehost {

// The content of `path`, `what` it is named in messages ("the panel file").
// Throws std::runtime_error ("PATH: cannot read WHAT ...") when it is no
// regular file or cannot be read, and ("PATH: WHAT is too large ...") when
// it holds more than `max_bytes`.
std::string read_input_file(const std::string& path, uint64_t max_bytes, const std::string& what);
std::vector<uint8_t> read_input_bytes(const std::string& path, uint64_t max_bytes, const std::string& what);

}  // namespace gaugehost
