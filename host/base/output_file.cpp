/*
 * Writes an output file under an unguessable temporary name in the target's folder, and renames it
 * over the target only on commit. The PendingFile constructor first sweeps temporaries of the same
 * target left by ended processes, then creates a fresh ".NAME.PID.HEX.part" file exclusively. A
 * writer uses stream() or take_descriptor(), not both, and commit() closes and renames. Until
 * commit succeeds, the destructor removes the temporary, so an exception anywhere in between
 * leaves the old target untouched; replace_file wraps this sequence for writers that need only one
 * call.
 */
#include "output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#define current_process_id _getpid
#else
#include <signal.h>
#include <unistd.h>
#define current_process_id getpid
#endif

namespace gaugehost {

namespace fs = std::filesystem;

namespace {

// ".NAME.": what every temporary file of a target starts with.
std::string temporary_prefix(const fs::path& target)
{
    // Appended piece by piece: "." + name trips a false alarm of the
    // cross-compiler's restrict warning.
    std::string prefix = ".";
    prefix += target.filename().string();
    prefix += '.';
    return prefix;
}

// Temporary files of `target` left by processes that are gone (killed
// before they could remove them). Only names of our own form count:
// ".NAME.PID.HEX.part".
void remove_stale_temporaries(const fs::path& target)
{
#if !defined(_WIN32)
    const std::string prefix = temporary_prefix(target);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Skips any name not shaped as prefix, middle, ".part": for target out/a.png, the name
        // ".a.png.1234.<hex>.part" leaves rest as "1234.<hex>".
        if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 5, 5, ".part") != 0)
            continue;
        const std::string rest = name.substr(prefix.size(), name.size() - prefix.size() - 5);
        const size_t dot = rest.find('.');
        // The process id must be non-empty and all digits up to the first dot: for "1234.<hex>",
        // dot is 4 and the first non-digit is also at 4.
        if (dot == 0 || dot == std::string::npos || rest.find_first_not_of("0123456789") != dot) continue;
        const long pid = std::strtol(rest.substr(0, dot).c_str(), nullptr, 10);
        if (!process_has_ended(pid)) continue;
        // Only regular files that are not links are removed, so the sweep never removes through a
        // link.
        if (!it->is_symlink() && it->is_regular_file()) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
#else
    (void)target;
#endif
}

std::string random_hex()
{
    // One generator per thread, seeded once from two draws of the random device; each call gives
    // 64 bits as 16 hex digits.
    static thread_local std::mt19937_64 generator([] {
        std::random_device device;
        return (uint64_t(device()) << 32) ^ device();
    }());
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

// Creates `path` anew for writing: an existing file or a link under the
// name is an error, not something to open.
int create_exclusively(const std::string& path)
{
    int flags = O_WRONLY | O_CREAT | O_EXCL;
#if defined(_WIN32)
    flags |= O_BINARY;
#else
    // O_NOFOLLOW refuses a link as the last component, and O_CLOEXEC keeps the descriptor out of
    // programs this process starts.
    flags |= O_NOFOLLOW | O_CLOEXEC;
#endif
    return ::open(path.c_str(), flags, 0666);
}

}  // namespace

PendingFile::PendingFile(std::string path, std::string what) : path_(std::move(path)), what_(std::move(what))
{
    const fs::path target(path_);
    remove_stale_temporaries(target);
    // Up to eight names are tried. Only a name clash (EEXIST) earns another try; any other error
    // ends the loop and is reported from errno.
    for (int attempt = 0; attempt < 8 && descriptor_ < 0; ++attempt) {
        const std::string name =
            temporary_prefix(target) + std::to_string(current_process_id()) + "." + random_hex() + ".part";
        temporary_ = (target.parent_path() / name).string();
        descriptor_ = create_exclusively(temporary_);
        if (descriptor_ < 0 && errno != EEXIST) break;
    }
    if (descriptor_ < 0)
        throw std::runtime_error(path_ + ": cannot write " + what_ + " (" + std::strerror(errno) + ")");
}

PendingFile::~PendingFile()
{
    if (stream_)
        std::fclose(stream_);
    else if (descriptor_ >= 0)
        ::close(descriptor_);
    // After commit the temporary has been renamed or already removed, so there is nothing left to
    // delete.
    if (done_) return;
    std::error_code ignored;
    fs::remove(temporary_, ignored);
}

std::FILE* PendingFile::stream()
{
    if (!stream_ && descriptor_ >= 0) {
        stream_ = ::fdopen(descriptor_, "wb");
        if (!stream_)
            throw std::runtime_error(path_ + ": cannot write " + what_ + " (" + std::strerror(errno) + ")");
    }
    if (!stream_) throw std::logic_error(path_ + ": the file was handed to another writer");
    return stream_;
}

int PendingFile::take_descriptor()
{
    if (stream_ || descriptor_ < 0) throw std::logic_error(path_ + ": the file was handed to another writer");
    return std::exchange(descriptor_, -1);
}

void PendingFile::commit()
{
    bool written = true;
    if (stream_) {
        written = std::fflush(stream_) == 0 && !std::ferror(stream_);
        written = std::fclose(std::exchange(stream_, nullptr)) == 0 && written;
        descriptor_ = -1;
    } else if (descriptor_ >= 0) {
        written = ::close(std::exchange(descriptor_, -1)) == 0;
    }
    // Marked done before the rename, so the destructor never removes a file that was renamed into
    // place; on failure this method removes the temporary itself.
    done_ = true;
    std::error_code ec;
    if (written) fs::rename(temporary_, path_, ec);
    if (!written || ec) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        throw std::runtime_error(path_ + ": cannot write file" +
                                 (ec ? " (" + ec.message() + ")" : std::string()));
    }
}

bool process_has_ended(long pid)
{
#if defined(_WIN32)
    (void)pid;
    return false;
#else
    // A process of another user answers EPERM: it is there.
    return pid > 0 && pid != long(getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#endif
}

void replace_file(const std::string& path, const std::function<void(std::FILE* file)>& write)
{
    PendingFile file(path);
    write(file.stream());
    file.commit();
}

void replace_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    replace_file(path, [&](std::FILE* file) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
            throw std::runtime_error(path + ": cannot write file");
    });
}

}  // namespace gaugehost
