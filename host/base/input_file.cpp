/*
 * Reads a whole file into a string or a byte vector under a size limit, through one template that
 * both public functions share. The path must exist and be a regular file, and its reported size is
 * compared with the limit. The content is then read in 64 KiB pieces, and the limit is checked
 * again after each piece.
 */
#include "input_file.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace gaugehost {

namespace fs = std::filesystem;

namespace {

template <class Bytes>
Bytes read_whole(const std::string& path, uint64_t max_bytes, const std::string& what)
{
    const std::string cannot = path + ": cannot read " + what;
    const std::string too_large =
        path + ": " + what + " is too large (at most " + std::to_string(max_bytes) + " bytes)";
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // An error from status is reported as "cannot read", the same as a missing file.
    if (ec || !fs::exists(status)) throw std::runtime_error(cannot);
    if (!fs::is_regular_file(status))
        throw std::runtime_error(cannot + " (not a regular file: a device, a pipe or a folder)");
    const uint64_t size = fs::file_size(path, ec);
    if (ec) throw std::runtime_error(cannot);
    if (size > max_bytes) throw std::runtime_error(too_large);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(cannot);
    // Read in pieces, not by the size seen above: the file may grow while
    // it is read, and no more than the limit is ever taken.
    Bytes data;
    data.reserve(size_t(size));
    char piece[65536];
    // The loop also runs for the final short piece, where read fails but gcount is still positive.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        data.insert(data.end(), piece, piece + in.gcount());
        if (data.size() > max_bytes) throw std::runtime_error(too_large);
    }
    // Reaching end of file sets failbit, not badbit, so only a real read error throws here.
    if (in.bad()) throw std::runtime_error(cannot);
    return data;
}

}  // namespace

std::string read_input_file(const std::string& path, uint64_t max_bytes, const std::string& what)
{
    return read_whole<std::string>(path, max_bytes, what);
}

std::vector<uint8_t> read_input_bytes(const std::string& path, uint64_t max_bytes, const std::string& what)
{
    return read_whole<std::vector<uint8_t>>(path, max_bytes, what);
}

}  // namespace gaugehost
