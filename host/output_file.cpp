#include "output_file.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#if defined(_WIN32)
#include <process.h>
#define current_process_id _getpid
#else
#include <unistd.h>
#define current_process_id getpid
#endif

namespace gaugehost {

namespace fs = std::filesystem;

void replace_file(const std::string& path, const std::function<void(const std::string& temporary)>& write)
{
    // Unique per process and call, so that parallel writers of one target
    // never share a temporary file.
    static std::atomic<unsigned> counter{0};
    const fs::path target(path);
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += std::to_string(current_process_id());
    name += '.';
    name += std::to_string(counter++);
    name += ".part";
    const std::string temporary = (target.parent_path() / name).string();
    std::error_code ec;
    try {
        write(temporary);
    } catch (...) {
        fs::remove(temporary, ec);
        throw;
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error(path + ": cannot write file (" + ec.message() + ")");
    }
}

void replace_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    replace_file(path, [&](const std::string& temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out) throw std::runtime_error(path + ": cannot write file");
    });
}

}  // namespace gaugehost
