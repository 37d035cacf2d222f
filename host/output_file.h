// Output files (pictures, frames, reports) are written beside their target
// and renamed into place only when complete: a failed or interrupted write
// leaves the earlier file as it was, and a reader never sees half a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gaugehost {

// A file being written under a temporary name beside `path`, for writers
// that stream into a file over many calls. commit() renames it over `path`;
// a PendingFile destroyed before that removes its temporary file.
class PendingFile {
public:
    explicit PendingFile(std::string path);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& temporary() const { return temporary_; }
    // Throws std::runtime_error naming `path` if the rename fails (the
    // temporary file is removed then too).
    void commit();

private:
    std::string path_;
    std::string temporary_;
    bool done_ = false;
};

// Calls `write` with a temporary path in the target's folder, then renames
// that file over `path`. If `write` throws or the rename fails, the
// temporary file is removed and the error passes on (std::runtime_error
// naming `path` for a failed rename).
void replace_file(const std::string& path, const std::function<void(const std::string& temporary)>& write);

// The bytes as the whole new content of `path`, the same way.
void replace_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace gaugehost
