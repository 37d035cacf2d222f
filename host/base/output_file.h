// Output files (pictures, frames, reports, logs) are written beside their
// target and renamed into place only when complete: a failed or interrupted
// write leaves the earlier file as it was, and a reader never sees half a
// file.
//
// Output folders may be shared. The temporary file's name cannot be guessed
// (the process id and 64 random bits), and it is created anew, never
// opening an existing file or following a link planted under its name, so
// that nobody can make a run write over another file. A run killed before
// it could clean up leaves its temporary files; the next writer of the same
// target removes those whose process is gone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace gaugehost {

// A file being written under a temporary name beside `path`, for writers
// that stream into a file over many calls. commit() renames it over `path`;
// a PendingFile destroyed before that removes its temporary file.
class PendingFile {
public:
    // Creates the temporary file; throws std::runtime_error naming `path`
    // ("PATH: cannot write WHAT (why)") when it cannot.
    explicit PendingFile(std::string path, std::string what = "file");
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& temporary() const { return temporary_; }
    // The open temporary file as a stdio stream (opened on first use).
    std::FILE* stream();
    // The open temporary file's descriptor, for a writer that takes it
    // over and closes it itself.
    int take_descriptor();
    // Closes the file and renames it over `path`. Throws std::runtime_error
    // naming `path` if the file cannot be written or renamed (the temporary
    // file is removed then too).
    void commit();

private:
    std::string path_;
    std::string temporary_;
    std::string what_;
    int descriptor_ = -1;
    std::FILE* stream_ = nullptr;
    bool done_ = false;
};

// Calls `write` with the open temporary file in the target's folder, then
// renames that file over `path`. If `write` throws or the rename fails, the
// temporary file is removed and the error passes on (std::runtime_error
// naming `path` for a failed write or rename).
void replace_file(const std::string& path, const std::function<void(std::FILE* file)>& write);

// The bytes as the whole new content of `path`, the same way.
void replace_file(const std::string& path, const std::vector<uint8_t>& bytes);

// Whether the process `pid` has ended, so that what it left behind (files,
// folders named after it) may go; false where that cannot be told.
bool process_has_ended(long pid);

}  // namespace gaugehost
