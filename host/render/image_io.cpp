// PNG files, compositing and scaling of whole pictures.
#include <png.h>

#include <bit>
#include <stdexcept>

#include "host/base/output_file.h"
#include "pixels.h"
#include "renderer.h"

namespace gaugehost {

// Passes the whole of `source` as the region, which is given in source coordinates; the picture
// under is the target itself.
void composite_over(Image& target, const Image& source, int x, int y)
{
    composite_over(target, source, x, y, {0, 0, source.width, source.height});
}

namespace {

// Source over `under` into target; `under` is the target itself or a
// picture of the target's size (then read in the same pass).
void composite_rows(Image& target, const Image& under, const Image& source, int x, int y, const Rect& region)
{
    // The region is clipped to the source first, then shifted by (x, y) and clipped to the target.
    // For a 10x10 source at x = -3 on a wider target, part is {0, 0, 10, 10} and r is {0, 0, 7,
    // 10}: target column 0 reads source column 3.
    Rect part = render::intersect(region, {0, 0, source.width, source.height});
    Rect r = render::intersect({x + part.x, y + part.y, part.width, part.height},
                               {0, 0, target.width, target.height});
    for (int row = r.y; row < r.y + r.height; ++row) {
        // Row pointers are taken at column 0, so target column `col` reads source column col - x
        // and the same column of `under`.
        const Rgba* in = &source.at(0, row - y);
        const Rgba* below = &under.at(0, row);
        Rgba* out = &target.at(0, row);
        auto one = [&](int col) {
            Rgba s = in[col - x];
            Rgba d = below[col];
            // A clear source pixel keeps the pixel under it, and an opaque source pixel or a clear
            // pixel under gives the source pixel as it is. Only partial alphas go through
            // premultiplied "over" and back to straight colour.
            if (s.a == 0)
                out[col] = d;
            else if (s.a == 255 || d.a == 0)
                out[col] = s;
            else
                out[col] =
                    render::unpremultiply(render::over(render::premultiply(s), render::premultiply(d)));
        };
        int col = r.x;
        const int col_end = r.x + r.width;
#if defined(__SSE2__)
        // Four source pixels at a time that are all opaque are copied as
        // they are, and four clear ones leave what is under them; a picture
        // composited onto itself goes one by one.
        if constexpr (std::endian::native == std::endian::little && sizeof(Rgba) == 4) {
            if (&source != &target) {
                const __m128i alpha = _mm_set1_epi32(int(0xFF000000u)), zero = _mm_setzero_si128();
                for (; col + 4 <= col_end; col += 4) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (col - x)));
                    // On a little-endian word the top byte is the Rgba's alpha, so this keeps the
                    // four alphas; the movemask of a 32-bit compare is 0xFFFF only when all four
                    // words match.
                    const __m128i a = _mm_and_si128(v, alpha);
                    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha)) == 0xFFFF)
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + col), v);
                    else if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF)
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + col),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + col)));
                    else
                        for (int k = 0; k < 4; ++k) one(col + k);
                }
            }
        }
#endif
        // Whatever is left: the last one to three columns, or the whole row without SSE2 or when
        // source is the target.
        for (; col < col_end; ++col) one(col);
    }
}

}  // namespace

void composite_over(Image& target, const Image& source, int x, int y, const Rect& region)
{
    composite_rows(target, target, source, x, y, region);
}

void composite_over(Image& target, const Image& under, const Image& source, int x, int y, const Rect& region)
{
    // `under` is read at the target's own coordinates, so a size mismatch is rejected before any
    // pixel is written.
    if (under.width != target.width || under.height != target.height)
        throw std::invalid_argument("the picture under differs in size from the target");
    composite_rows(target, under, source, x, y, region);
}

Image scale_image(const Image& source, int width, int height)
{
    // The same 16384-a-side limit that read_png enforces.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        throw std::invalid_argument("impossible picture size " + std::to_string(width) + "x" +
                                    std::to_string(height));
    Image out(width, height);
    // An empty source has nothing to resample, so the new picture is returned as Image(width,
    // height) made it.
    if (source.empty()) return out;
    // Resampling works on premultiplied layers; the result comes back to straight colour through
    // to_image.
    render::Layer in = render::to_layer(source);
    render::Layer scaled(width, height);
    render::resample(in, scaled, {0, 0, width, height});
    render::to_image(scaled, out, {0, 0, width, height});
    return out;
}

void write_png(const Image& image, const std::string& path)
{
    // Rejected before replace_file is reached.
    if (image.empty()) throw std::runtime_error(path + ": cannot write an empty picture");
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    replace_file(path, [&](std::FILE* file) {
        // Row stride 0 makes libpng take the rows as packed, width pixels of four bytes each.
        if (!png_image_write_to_stdio(&png, file, 0, image.pixels.data(), 0, nullptr))
            throw std::runtime_error(path + ": cannot write PNG (" + png.message + ")");
    });
}

Image read_png(const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        throw std::runtime_error(path + ": cannot read PNG (" + png.message + ")");
    // begin_read succeeded, so its state must be freed here before throwing; the size is checked
    // before the pixels are allocated.
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
        png_image_free(&png);
        throw std::runtime_error(path + ": impossible picture size");
    }
    // Set after the header is read: libpng converts whatever the file holds (grey, palette,
    // 16-bit) to 8-bit RGBA.
    png.format = PNG_FORMAT_RGBA;
    Image out(int(png.width), int(png.height));
    // finish_read frees the png_image's state itself, whether it succeeds or fails.
    if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr))
        throw std::runtime_error(path + ": cannot read PNG (" + png.message + ")");
    return out;
}

}  // namespace gaugehost
