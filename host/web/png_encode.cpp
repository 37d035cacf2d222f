#include "png_encode.h"

#include <libdeflate.h>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

namespace gaugehost::web {

namespace {

bool is_opaque(const Image& image, int x, int y, int width, int height)
{
    for (int row = y; row < y + height; ++row) {
        const Rgba* p = &image.at(x, row);
        uint8_t all = 255;
        for (int i = 0; i < width; ++i) all &= p[i].a;
        if (all != 255) return false;
    }
    return true;
}

void put32(std::string& out, uint32_t v)
{
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::string& out, const char type[4], const char* data, size_t size)
{
    put32(out, uint32_t(size));
    size_t at = out.size();
    out.append(type, 4);
    out.append(data, size);
    put32(out, libdeflate_crc32(0, out.data() + at, size + 4));
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread: it is not safe to share, and making one costs
// more than compressing a small patch.
libdeflate_compressor* compressor()
{
    // Level 1, chosen by measurement on the demo flight's patches (frame
    // encode benchmark): fastest, and for gauge pictures with flat faces
    // and thin needles nearly as small as the higher levels.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> c(libdeflate_alloc_compressor(1));
    if (!c) throw std::bad_alloc();
    return c.get();
}

}  // namespace

std::string encode_png(const Image& image, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || int64_t(x) + width > image.width ||
        int64_t(y) + height > image.height)
        throw std::invalid_argument("encode_png: part outside the picture");
    // Opaque rows go out without their alpha bytes: a quarter less to pack.
    const bool opaque = is_opaque(image, x, y, width, height);
    const size_t channels = opaque ? 3 : 4;
    const size_t row_bytes = 1 + channels * size_t(width);
    // The rows as PNG stores them: each behind its filter byte (0, none;
    // row filters cost time and, on these pictures, gain little).
    std::string raw(row_bytes * size_t(height), '\0');
    char* r = raw.data();
    for (int row = y; row < y + height; ++row) {
        *r++ = 0;
        const Rgba* p = &image.at(x, row);
        if (opaque) {
            for (int i = 0; i < width; ++i, r += 3)
                r[0] = char(p[i].r), r[1] = char(p[i].g), r[2] = char(p[i].b);
        } else {
            for (int i = 0; i < width; ++i, r += 4)
                r[0] = char(p[i].r), r[1] = char(p[i].g), r[2] = char(p[i].b), r[3] = char(p[i].a);
        }
    }

    libdeflate_compressor* c = compressor();
    std::string packed(libdeflate_zlib_compress_bound(c, raw.size()), '\0');
    size_t packed_size = libdeflate_zlib_compress(c, raw.data(), raw.size(), packed.data(), packed.size());
    if (packed_size == 0) throw std::runtime_error("encode_png: compression failed");

    std::string out;
    out.reserve(8 + 25 + 12 + packed_size + 12);
    out.append("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    header += char(8);               // bits per channel
    header += char(opaque ? 2 : 6);  // colour type: RGB or RGBA
    header.append("\0\0\0", 3);      // deflate, adaptive filtering, not interlaced
    put_chunk(out, "IHDR", header.data(), header.size());
    put_chunk(out, "IDAT", packed.data(), packed_size);
    put_chunk(out, "IEND", "", 0);
    return out;
}

std::string base64(const std::string& bytes)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    char* o = out.data();
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3, o += 4) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        o[0] = table[v >> 18 & 63];
        o[1] = table[v >> 12 & 63];
        o[2] = table[v >> 6 & 63];
        o[3] = table[v & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(in[i + 1]) << 8;
        o[0] = table[v >> 18 & 63];
        o[1] = table[v >> 12 & 63];
        if (i + 1 < bytes.size()) o[2] = table[v >> 6 & 63];
    }
    return out;
}

}  // namespace gaugehost::web
