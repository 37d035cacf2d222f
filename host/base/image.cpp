/*
 * Decodes uncompressed Windows BMP data into an RGBA Image, and loads BMP files, including a
 * folder's numbered bitmaps. decode_bmp reads little-endian fields and checks each header field,
 * size limit and palette and pixel-data range against the span's size before any pixel is read. It
 * then converts the pixels row by row, flipping bottom-up rows into the Image's top-first order.
 * load_bmp_file reads a size-limited file and decodes it with its file header. FolderBitmaps::load
 * maps a number to <number>.bmp in its folder and gives nullopt when no regular file is there.
 */
#include "image.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "input_file.h"
#include "limits.h"

namespace gaugehost {

namespace {

// Indexes without a bounds check; each caller has already checked that at + 4 lies within the
// data.
uint32_t u32(std::span<const uint8_t> d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}
uint16_t u16(std::span<const uint8_t> d, size_t at)
{
    return uint16_t(d[at] | d[at + 1] << 8);
}

}  // namespace

Bitmap decode_bmp(std::span<const uint8_t> data, bool has_file_header, const std::string& what)
{
    // fail always throws; its Bitmap return type only lets each check be written as return
    // fail(...).
    auto fail = [&](const std::string& why) -> Bitmap { throw std::runtime_error(what + ": " + why); };
    size_t info = 0;
    if (has_file_header) {
        if (data.size() < 14 || data[0] != 'B' || data[1] != 'M') return fail("not a BMP file");
        info = 14;
    }
    if (data.size() < info + 40) return fail("truncated bitmap header");
    uint32_t header_size = u32(data, info);
    // header_size counts the info header itself; a larger header is accepted and its extra fields
    // are skipped, because the palette starts after it.
    if (header_size < 40 || header_size > data.size() - info)
        return fail("unsupported bitmap header size " + std::to_string(header_size));
    int32_t width = int32_t(u32(data, info + 4));
    int32_t height_signed = int32_t(u32(data, info + 8));
    uint16_t bpp = u16(data, info + 14);
    uint32_t compression = u32(data, info + 16);
    uint32_t colours_used = u32(data, info + 32);
    if (compression != 0) return fail("compressed bitmaps are not supported");
    // INT32_MIN is refused because negating it for a top-down height would not fit an int.
    if (width <= 0 || height_signed == 0 || height_signed == INT32_MIN) return fail("impossible bitmap size");
    {
        // Sides are widened to 64 bits so that w * h cannot overflow before it is compared with
        // the limit.
        const int64_t w = width, h = height_signed < 0 ? -int64_t(height_signed) : height_signed;
        if (w > limits::kMaxBitmapSide || h > limits::kMaxBitmapSide || w * h > limits::kMaxBitmapPixels)
            return fail("bitmap of " + std::to_string(w) + " x " + std::to_string(h) +
                        " pixels is larger than a gauge bitmap may be (" +
                        std::to_string(limits::kMaxBitmapSide) + " pixels a side, " +
                        std::to_string(limits::kMaxBitmapPixels) + " pixels in all)");
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return fail("unsupported bit depth " + std::to_string(bpp));
    bool top_down = height_signed < 0;
    int height = top_down ? -height_signed : height_signed;

    size_t palette_at = info + header_size;
    size_t palette_count = 0;
    if (bpp <= 8) {
        // A colours_used of 0 means the full palette for the depth, e.g. 256 entries at 8 bits;
        // above 8 bits there is no palette.
        palette_count = colours_used ? colours_used : (1u << bpp);
        if (palette_count > (1u << bpp)) return fail("palette larger than the bit depth allows");
    }
    if (palette_at + palette_count * 4 > data.size()) return fail("truncated palette");

    size_t pixels_at = palette_at + palette_count * 4;
    if (has_file_header) {
        uint32_t offset = u32(data, 10);
        // With a file header, the stored offset replaces the computed one, but it may not point
        // into the headers or palette or past the end.
        if (offset < pixels_at || offset > data.size()) return fail("bad pixel data offset");
        pixels_at = offset;
    }
    // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits take 30 bytes, so the stride
    // is 32, and 3 pixels at 1 bit give a stride of 4.
    size_t stride = ((size_t(width) * bpp + 31) / 32) * 4;
    if (pixels_at + stride * size_t(height) > data.size()) return fail("truncated pixel data");

    Bitmap out;
    out.bits_per_pixel = bpp;
    out.image = Image(width, height);
    for (int row = 0; row < height; ++row) {
        const uint8_t* line = data.data() + pixels_at + stride * size_t(row);
        // A positive height means the rows are stored bottom-up, so the first stored row becomes y
        // = height - 1.
        int y = top_down ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            Rgba px{0, 0, 0, 255};
            if (bpp <= 8) {
                unsigned index;
                if (bpp == 8)
                    index = line[x];
                else if (bpp == 4)
                    index = (line[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
                else
                    index = (line[x / 8] >> (7 - x % 8)) & 1;
                // A palette shorter than the depth allows can leave indices without an entry, and
                // one such pixel fails the whole decode.
                if (index >= palette_count) return fail("pixel outside the palette");
                const uint8_t* entry = data.data() + palette_at + index * 4;
                // Palette entries and pixels are stored blue, green, red; the fourth byte of
                // 32-bit data is ignored, and alpha is always 255.
                px = {entry[2], entry[1], entry[0], 255};
            } else {
                const uint8_t* p = line + size_t(x) * (bpp / 8);
                px = {p[2], p[1], p[0], 255};
            }
            out.image.at(x, y) = px;
        }
    }
    return out;
}

Bitmap load_bmp_file(const std::string& path)
{
    return decode_bmp(read_input_bytes(path, limits::kMaxBitmapFileBytes, "the bitmap"), true, path);
}

std::optional<Bitmap> FolderBitmaps::load(int number)
{
    namespace fs = std::filesystem;
    fs::path file = fs::path(folder_) / (std::to_string(number) + ".bmp");
    std::error_code ec;
    // A missing file, or an error while checking it, means the module has no such bitmap; a file
    // that exists but fails to decode still throws.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return load_bmp_file(file.string());
}

}  // namespace gaugehost
