/*
 * Converts between straight-alpha Rgba pictures and premultiplied Pixel layers, with alpha in a
 * word's top byte. to_layer premultiplies every pixel. to_image and to_image_row turn layer rows
 * back to straight colour, store only pixels that differ, and report the half-open span of columns
 * that changed. differing_columns finds that span between two rows, and intersect and unite clip
 * and grow regions.
 */
#include "pixels.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace gaugehost::render {

Pixel premultiply(Rgba c)
{
    // Opaque pixels need no scaling; the others have their colour scaled by alpha and alpha put
    // back in the top byte.
    if (c.a == 255) return pack(c.r, c.g, c.b, 255);
    return multiply(pack(c.r, c.g, c.b, 0), c.a) | uint32_t(c.a) << 24;
}

namespace {

// 255 / a in 16.16 fixed point, for each alpha.
struct Reciprocals {
    uint32_t of[256];
    Reciprocals()
    {
        of[0] = 0;
        // Rounded to nearest. For a = 128, of = 130560, and a channel of 64 gives (64 * 130560 +
        // 32768) >> 16 = 128.
        for (uint32_t a = 1; a < 256; ++a) of[a] = (255u * 65536u + a / 2) / a;
    }
};
const Reciprocals reciprocals;

// Inlined into the conversion of whole rows, which calls it per pixel.
inline Rgba straight(Pixel p)
{
    uint32_t a = alpha_of(p);
    if (a == 255) {
        // The word's bytes are already red, green, blue, alpha in memory.
        if constexpr (std::endian::native == std::endian::little && sizeof(Rgba) == sizeof(Pixel))
            return std::bit_cast<Rgba>(p);
        return {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), 255};
    }
    // A clear pixel comes out as all zeros, whatever colour bits it held.
    if (a == 0) return {0, 0, 0, 0};
    uint32_t k = reciprocals.of[a];
    // The min keeps a channel above its alpha, or one rounded past 255, at 255.
    auto channel = [k](uint32_t c) { return uint8_t(std::min<uint32_t>(255, (c * k + 32768) >> 16)); };
    return {channel(p & 0xFF), channel((p >> 8) & 0xFF), channel((p >> 16) & 0xFF), uint8_t(a)};
}

}  // namespace

Rgba unpremultiply(Pixel p)
{
    return straight(p);
}

Rect intersect(const Rect& a, const Rect& b)
{
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that do not overlap, or only touch, give an empty Rect.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect unite(const Rect& a, const Rect& b)
{
    // An empty rectangle would otherwise stretch the union toward its own origin.
    if (a.empty()) return b;
    if (b.empty()) return a;
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

void to_image(const Layer& source, Image& target, const Rect& region)
{
    Rect r = intersect(region, {0, 0, source.width, source.height});
    for (int y = r.y; y < r.y + r.height; ++y) to_image_row(source, target, y, r.x, r.x + r.width);
}

std::pair<int, int> to_image_row(const Layer& source, Image& target, int y, int x0, int x1)
{
    return to_image_row(source.row(y), target, y, x0, x1);
}

std::pair<int, int> to_image_row(const Pixel* in, Image& target, int y, int x0, int x1)
{
    Rgba* out = &target.at(0, y);
    // Reversed start: if nothing changes, first never drops below last and the empty span {x0, x0}
    // is returned.
    int first = x1, last = x0;
    int x = x0;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little && sizeof(Rgba) == sizeof(Pixel)) {
        // Four opaque pixels at a time are already straight colour, word for
        // word (others go one by one), and are compared with what was there
        // as a whole: most redrawn pixels come out as they were.
        const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
        for (; x + 4 <= x1; x += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alpha), alpha)) != 0xFFFF) {
                alignas(16) Rgba straight_pixels[4];
                for (int k = 0; k < 4; ++k) straight_pixels[k] = straight(in[x + k]);
                v = _mm_load_si128(reinterpret_cast<const __m128i*>(straight_pixels));
            }
            auto* at = reinterpret_cast<__m128i*>(out + x);
            // Four pixels matching what the target holds are skipped without a store.
            int same = _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_loadu_si128(at)));
            if (same == 0xFFFF) continue;
            _mm_storeu_si128(at, v);
            // Lowest and highest differing pixels of the four (4 mask bits each).
            first = std::min(first, x + std::countr_one(unsigned(same)) / 4);
            last = std::max(last, x + 4 - std::countl_one(unsigned(same) << 16) / 4);
        }
    }
#endif
    for (; x < x1; ++x) {
        Rgba p = straight(in[x]);
        if (p == out[x]) continue;
        out[x] = p;
        first = std::min(first, x);
        last = std::max(last, x + 1);
    }
    return first < last ? std::pair{first, last} : std::pair{x0, x0};
}

std::pair<int, int> differing_columns(const Pixel* a, const Pixel* b, int x0, int x1)
{
    // Trims equal pixels from both ends, four at a time while SSE2 allows, then one by one.
    int first = x0, last = x1;
#if defined(__SSE2__)
    auto same_four = [&](int x) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)))) ==
               0xFFFF;
    };
    while (first + 4 <= last && same_four(first)) first += 4;
    while (last - 4 >= first && same_four(last - 4)) last -= 4;
#endif
    while (first < last && a[first] == b[first]) ++first;
    while (last > first && a[last - 1] == b[last - 1]) --last;
    return first < last ? std::pair{first, last} : std::pair{x0, x0};
}

Layer to_layer(const Image& image)
{
    Layer layer(image.width, image.height);
    // Both pictures have the same size, so a flat index names the same pixel in each.
    for (size_t i = 0; i < image.pixels.size(); ++i) layer.pixels[i] = premultiply(image.pixels[i]);
    return layer;
}

}  // namespace gaugehost::render
