/*
 * Writes output files through a temporary file beside the target. PendingFile picks the temporary
 * name, commit() renames it over the target, and the destructor removes the temporary if commit()
 * was never reached. replace_file runs the caller's writer on that path and then commits, so a
 * throwing writer leaves the target untouched.
 */
#include "output_file.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#if defined(_WIN32)
#include <process.h>
#define current_process_id _getpid
#else
#include <unistd.h>
#define current_process_id getpid
#endif

namespace gaugehost {

namespace fs = std::filesystem;

PendingFile::PendingFile(std::string path) : path_(std::move(path))
{
    // Unique per process and call, so that parallel writers of one target
    // never share a temporary file.
    static std::atomic<unsigned> counter{0};
    // For target out/a.png, process 42's third call writes out/.a.png.42.2.part, in the target's
    // folder, so that the rename moves no data.
    const fs::path target(path_);
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += std::to_string(current_process_id());
    name += '.';
    name += std::to_string(counter++);
    name += ".part";
    temporary_ = (target.parent_path() / name).string();
}

PendingFile::~PendingFile()
{
    if (done_) return;
    std::error_code ignored;
    fs::remove(temporary_, ignored);
}

void PendingFile::commit()
{
    std::error_code ec;
    fs::rename(temporary_, path_, ec);
    // Set before the check so the destructor does not remove the file a second time after a failed
    // rename.
    done_ = true;
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        throw std::runtime_error(path_ + ": cannot write file (" + ec.message() + ")");
    }
}

void replace_file(const std::string& path, const std::function<void(const std::string& temporary)>& write)
{
    PendingFile file(path);
    write(file.temporary());
    file.commit();
}

void replace_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    replace_file(path, [&](const std::string& temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // close() flushes the stream, so a failure that only shows on flush is caught by the check
        // below.
        out.close();
        if (!out) throw std::runtime_error(path + ": cannot write file");
    });
}

}  // namespace gaugehost
