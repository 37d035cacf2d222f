// Output files (pictures, frames, reports) are written beside their target
// and renamed into place only when complete: a failed or interrupted write
// leaves the earlier file as it was, and a reader never sees half a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gaugehost {

// Calls `write` with a temporary path in the target's folder, then renames
// that file over `path`. If `write` throws or the rename fails, the
// temporary file is removed and the error passes on (std::runtime_error
// naming `path` for a failed rename).
void replace_file(const std::string& path, const std::function<void(const std::string& temporary)>& write);

// The bytes as the whole new content of `path`, the same way.
void replace_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace gaugehost
