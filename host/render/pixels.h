// Premultiplied pixels for the renderer's own layers: one 32-bit word per
// pixel, red in the low byte, then green, blue and alpha, each colour
// channel already multiplied by alpha. Blending and filtering work on two
// channels at once (red and blue, green and alpha) in the word's halves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/base/image.h"
#include "renderer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gaugehost::render {

using Pixel = uint32_t;

inline uint32_t alpha_of(Pixel p)
{
    return p >> 24;
}

inline Pixel pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | g << 8 | b << 16 | a << 24;
}

// Each of the two 8-bit channels of x (bits 0-7 and 16-23) times f / 255,
// rounded.
inline uint32_t multiply_pair(uint32_t x, uint32_t f)
{
    uint32_t t = x * f + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Every channel times f / 255.
inline Pixel multiply(Pixel p, uint32_t f)
{
    return multiply_pair(p & 0x00FF00FFu, f) | multiply_pair((p >> 8) & 0x00FF00FFu, f) << 8;
}

// Porter-Duff "over" on premultiplied pixels.
inline Pixel over(Pixel source, Pixel target)
{
    uint32_t a = alpha_of(source);
    if (a == 255) return source;
    if (a == 0) return target;
    return source + multiply(target, 255 - a);
}

// a + (b - a) * f / 256 per channel, f from 0 to 256.
inline Pixel mix(Pixel a, Pixel b, uint32_t f)
{
    uint32_t g = 256 - f;
    uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f + 0x00800080u) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

Pixel premultiply(Rgba c);
Rgba unpremultiply(Pixel p);

// A premultiplied picture.
struct Layer {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;

    Layer() = default;
    Layer(int w, int h, Pixel fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    Pixel* row(int y) { return pixels.data() + size_t(y) * size_t(width); }
    const Pixel* row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
    Pixel at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool empty() const { return width == 0 || height == 0; }
};

// Where drawing goes: rows of premultiplied pixels `stride` words apart. A
// stride of 0 puts every row on the same pixels, a scratch row for drawing
// one row at a time.
struct Canvas {
    Pixel* base;
    size_t stride;

    Canvas(Pixel* row, size_t row_stride) : base(row), stride(row_stride) {}
    Canvas(Layer& layer) : base(layer.pixels.data()), stride(size_t(layer.width)) {}
    Pixel* row(int y) const { return base + size_t(y) * stride; }
};

// A bitmap made ready for filtering: premultiplied, with colour (0,0,0) as
// alpha 0 when `key_black`, and a one-pixel transparent border all round,
// so that a bilinear sample never reads outside and edges fade out.
struct Texture {
    Layer padded;   // (width + 2) x (height + 2)
    int width = 0;  // the bitmap's size
    int height = 0;
    Rect content;  // bounding box of the pixels that are not transparent
    // Per row of the bitmap, the columns [first, second) that hold pixels
    // that are not transparent (first == second: none).
    std::vector<std::pair<int, int>> row_content;
    // The convex hull round those pixels grown by the pixel that filtering
    // reaches (in texture pixels, pixel (i, j) covering [i, i+1) x [j, j+1)),
    // corners in order round it: a turned needle draws nothing outside it.
    std::vector<std::pair<double, double>> outline;

    // Bilinear sample at texture position (u, v) in 16.16 fixed point,
    // already shifted so that (0, 0) is the centre of the border's corner
    // pixel. Transparent outside.
    Pixel sample(int64_t u, int64_t v) const;
};

// Sampler::over_row()'s work eight samples at a time, on processors with
// AVX2 (has_avx2()): the arithmetic of over_fours() lane by lane; returns
// how many samples it drew.
int64_t over_eights_avx2(const Pixel* texels, int64_t stride, Pixel* out, int64_t u, int64_t v, int64_t du,
                         int64_t dv, int64_t n);
bool has_avx2();

// Texture::sample with the texture's address and size copied into locals:
// a loop that stores pixels (also 32-bit words) meanwhile need not reload
// them for every sample.
struct Sampler {
    const Pixel* texels;
    int64_t stride, x_end, y_end;

    explicit Sampler(const Texture& t)
        : texels(t.padded.pixels.data()),
          stride(t.padded.width),
          x_end(int64_t(t.padded.width) - 1),
          y_end(int64_t(t.padded.height) - 1)
    {
    }

    Pixel operator()(int64_t u, int64_t v) const
    {
        if (u < 0 || v < 0) return 0;
        if ((u >> 16) >= x_end || (v >> 16) >= y_end) return 0;
        return inside(u, v);
    }

    // The steps k in [k0, k1) at which (u + k du, v + k dv) is inside, as
    // operator() needs it: k0 and k1 narrowed to those.
    void steps_inside(int64_t u, int64_t v, int64_t du, int64_t dv, int64_t& k0, int64_t& k1) const
    {
        const int64_t start = k0;
        narrow(u, du, 0, x_end << 16, k0, k1);
        narrow(v, dv, 0, y_end << 16, k0, k1);
        if (k1 <= k0) k0 = k1 = start;  // none
    }

    // operator() where (u, v) is known to be inside.
    Pixel inside(int64_t u, int64_t v) const
    {
        int64_t x = u >> 16, y = v >> 16;
        uint32_t fx = (uint32_t(u) & 0xFFFF) >> 8, fy = (uint32_t(v) & 0xFFFF) >> 8;
        const Pixel* p = texels + y * stride + x;
        const Pixel* q = p + stride;
        Pixel a = p[0], b = p[1], c = q[0], d = q[1];
        // Inside a flat area (or clear space) there is nothing to blend.
        if ((a == b && a == c && a == d) || (fx == 0 && fy == 0)) return a;
#if defined(__SSE2__)
        return bilinear(p, q, fx, fy);
#else
        return mix(mix(a, b, fx), mix(c, d, fx), fy);
#endif
    }

    // Composites the samples at (u + k du, v + k dv), k in [0, n), over
    // out[0, n): every one of them inside, as steps_inside() finds them.
    void over_row(Pixel* out, int64_t u, int64_t v, int64_t du, int64_t dv, int64_t n) const
    {
        int64_t k = 0;
#if defined(__SSE2__)
        // Four at a time where texture positions and offsets fit the 16-
        // and 32-bit lanes.
        if (x_end < 32767 && y_end < 32767 && stride < 32767) {
            if (n >= 8 && has_avx2()) k = over_eights_avx2(texels, stride, out, u, v, du, dv, n);
            k += over_fours(out + k, u + k * du, v + k * dv, du, dv, n - k);
        }
#endif
        for (u += k * du, v += k * dv; k < n; ++k, u += du, v += dv) {
            Pixel p = inside(u, v);
            if (p) out[k] = over(p, out[k]);
        }
    }

    // Narrows [k0, k1) to the k with lo <= f + k d < hi.
    static void narrow(int64_t f, int64_t d, int64_t lo, int64_t hi, int64_t& k0, int64_t& k1)
    {
        auto floor_div = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
        if (d == 0) {
            if (f < lo || f >= hi) k1 = k0;
            return;
        }
        if (d > 0) {
            k0 = std::max(k0, -floor_div(f - lo, d));  // ceil((lo - f) / d)
            k1 = std::min(k1, -floor_div(f - hi, d));  // ceil((hi - f) / d)
        } else {
            k0 = std::max(k0, floor_div(f - hi, -d) + 1);
            k1 = std::min(k1, floor_div(f - lo, -d) + 1);
        }
    }

#if defined(__SSE2__)
    // over_row() four samples at a time, as many fours as there are; returns
    // how many samples it drew. The arithmetic is that of inside() and
    // over() lane by lane, so the pixels are the same: bilinear() for two
    // pixels' rows at once, then "over" as p + target * (255 - alpha) / 255,
    // which is what over() gives also for alpha 0 and 255.
    int64_t over_fours(Pixel* out, int64_t u, int64_t v, int64_t du, int64_t dv, int64_t n) const
    {
        const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi32(0xFF), opaque = _mm_set1_epi16(255),
                      rounding = _mm_set1_epi16(0x80);
        // Row and column to an offset in one step: y * stride + x.
        const __m128i row_step = _mm_set1_epi32(int(stride));
        // Positions of four samples; lanes wrap as int32 but every true
        // value is inside the texture, so they come out exact.
        __m128i us = _mm_add_epi32(_mm_set1_epi32(int32_t(u)),
                                   _mm_setr_epi32(0, int32_t(du), int32_t(2 * du), int32_t(3 * du)));
        __m128i vs = _mm_add_epi32(_mm_set1_epi32(int32_t(v)),
                                   _mm_setr_epi32(0, int32_t(dv), int32_t(2 * dv), int32_t(3 * dv)));
        const __m128i us_step = _mm_set1_epi32(int32_t(4 * du)), vs_step = _mm_set1_epi32(int32_t(4 * dv));
        // Each pixel's weight across its four 16-bit channel lanes, pixels
        // (0, 1) in the first register and (2, 3) in the second.
        auto spread = [](__m128i w, __m128i& w01, __m128i& w23) {
            __m128i pairs = _mm_packs_epi32(w, w);  // w0 w1 w2 w3 (16-bit)
            pairs = _mm_unpacklo_epi16(pairs, pairs);
            w01 = _mm_unpacklo_epi32(pairs, pairs);
            w23 = _mm_unpackhi_epi32(pairs, pairs);
        };
        auto load2 = [](const Pixel* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
        int64_t k = 0;
        for (; k + 4 <= n; k += 4) {
            const __m128i xs = _mm_srai_epi32(us, 16), ys = _mm_srai_epi32(vs, 16);
            __m128i offsets = _mm_add_epi32(xs, _mm_madd_epi16(ys, row_step));
            alignas(16) int32_t at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), offsets);
            __m128i fx01, fx23, fy01, fy23;
            spread(_mm_and_si128(_mm_srli_epi32(us, 8), low), fx01, fx23);
            spread(_mm_and_si128(_mm_srli_epi32(vs, 8), low), fy01, fy23);
            us = _mm_add_epi32(us, us_step);
            vs = _mm_add_epi32(vs, vs_step);
            // Texels a b (top) and c d (bottom) of two pixels: left ones
            // (a or c of both) and right ones, each channel in a lane.
            auto blend_two = [&](int i, __m128i fx, __m128i fy) {
                const Pixel* p0 = texels + at[i];
                const Pixel* p1 = texels + at[i + 1];
                __m128i top = _mm_unpacklo_epi32(load2(p0), load2(p1));  // a0 a1 b0 b1
                __m128i bottom = _mm_unpacklo_epi32(load2(p0 + stride), load2(p1 + stride));
                __m128i upper = mix16(_mm_unpacklo_epi8(top, zero), _mm_unpackhi_epi8(top, zero), fx);
                __m128i lower = mix16(_mm_unpacklo_epi8(bottom, zero), _mm_unpackhi_epi8(bottom, zero), fx);
                return mix16(upper, lower, fy);
            };
            const __m128i s01 = blend_two(0, fx01, fy01), s23 = blend_two(2, fx23, fy23);
            // Target times (255 - source alpha), rounded as multiply() does.
            auto under = [&](__m128i target, __m128i source) {
                __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, 0xFF), 0xFF);
                __m128i t = _mm_add_epi16(_mm_mullo_epi16(target, _mm_sub_epi16(opaque, alpha)), rounding);
                return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
            };
            __m128i* at_out = reinterpret_cast<__m128i*>(out + k);
            const __m128i target = _mm_loadu_si128(at_out);
            const __m128i kept = _mm_packus_epi16(under(_mm_unpacklo_epi8(target, zero), s01),
                                                  under(_mm_unpackhi_epi8(target, zero), s23));
            _mm_storeu_si128(at_out, _mm_add_epi8(_mm_packus_epi16(s01, s23), kept));
        }
        return k;
    }

    // mix() on 16-bit lanes, one channel in each, with f (0 to 256) per
    // lane: (left * (256 - f) + right * f + 128) >> 8 stays below 2^16, so
    // the results are those of mix().
    static __m128i mix16(__m128i left, __m128i right, __m128i f)
    {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(left, _mm_sub_epi16(_mm_set1_epi16(256), f)),
                                          _mm_mullo_epi16(right, f));
        return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
    }

    // mix(mix(a, b, fx), mix(c, d, fx), fy) with every channel in a 16-bit
    // lane; both rows are mixed across at once.
    static Pixel bilinear(const Pixel* p, const Pixel* q, uint32_t fx, uint32_t fy)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)), zero);
        // Left pixels (a, c) and right ones (b, d).
        const __m128i left = _mm_unpacklo_epi64(top, bottom), right = _mm_unpackhi_epi64(top, bottom);
        const __m128i across = mix16(left, right, _mm_set1_epi16(short(fx)));
        const __m128i down = mix16(across, _mm_unpackhi_epi64(across, across), _mm_set1_epi16(short(fy)));
        return Pixel(_mm_cvtsi128_si32(_mm_packus_epi16(down, down)));
    }
#endif
};

inline Pixel Texture::sample(int64_t u, int64_t v) const
{
    return Sampler(*this)(u, v);
}

Texture make_texture(const Image& image, bool key_black);
// `source` averaged over a box of width_x x width_y pixels round each
// pixel, grown by the margins that the box reaches beyond it on each side:
// pixel (margin_x, margin_y) of the result is pixel (0, 0) of `source`.
// Meant for boxes of a few pixels: the work grows with their area.
Texture box_filtered(const Texture& source, double width_x, double width_y, int& margin_x, int& margin_y);

// Asks for the cache lines from `first` to `last` (both included) ahead of
// their use.
inline void prefetch(const void* first, const void* last)
{
#if defined(__SSE2__)
    for (auto p = reinterpret_cast<uintptr_t>(first) & ~uintptr_t(63); p <= reinterpret_cast<uintptr_t>(last);
         p += 64)
        _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
#else
    (void)first, (void)last;
#endif
}

// std::floor(v) as an integer, for v well inside the range of int64_t:
// x86-64 has no rounding instruction before SSE4.1, and what the compiler
// makes of std::floor costs more than this.
inline int64_t floor_int(double v)
{
    const int64_t i = int64_t(v);
    return i - (double(i) > v);
}

// Rectangle helpers.
Rect intersect(const Rect& a, const Rect& b);
Rect unite(const Rect& a, const Rect& b);

// Resampling of a whole picture to another size: area averaging where the
// target is smaller, bilinear where it is larger, on premultiplied pixels.
// The weights are worked out once per pair of sizes.
class Resampler {
public:
    Resampler() = default;
    Resampler(int source_width, int source_height, int target_width, int target_height);

    // Target pixels [x0, x1) of row y from the source picture.
    void row(const Layer& source, Canvas target, int y, int x0, int x1) const;

    // The target columns [first, second) whose values depend on the source
    // columns [x0, x1) (within the source), and the same for rows: what a
    // change there can change (empty: first == second).
    std::pair<int, int> columns_reached(int x0, int x1) const { return columns_.reached(x0, x1); }
    std::pair<int, int> rows_reached(int y0, int y1) const { return rows_.reached(y0, y1); }

private:
    struct Axis {
        std::vector<uint32_t> start;   // per target index, into index/weight; one more at the end
        std::vector<int> index;        // source pixel
        std::vector<uint32_t> weight;  // sum 4096 per target pixel
        // Per source index i: the first target that any source index from
        // i on weighs in, and one past the last that any up to i weighs in.
        std::vector<int> first_reached, end_reached;

        std::pair<int, int> reached(int i0, int i1) const
        {
            i0 = std::max(i0, 0), i1 = std::min(i1, int(first_reached.size()));
            if (i0 >= i1) return {0, 0};
            int first = first_reached[size_t(i0)], end = end_reached[size_t(i1 - 1)];
            return first < end ? std::pair{first, end} : std::pair{0, 0};
        }
    };
    static Axis axis(int source_size, int target_size);
    Axis columns_, rows_;
};

// Resamples `source` onto the pixels of `target` inside `region`, the whole
// of source mapping onto the whole of target.
void resample(const Layer& source, Layer& target, const Rect& region);

// Straight RGBA from premultiplied, inside a region (same size pictures).
void to_image(const Layer& source, Image& target, const Rect& region);
// The same for columns [x0, x1) of row y, telling which of them changed:
// the columns [first, second) hold every pixel whose value is not what the
// target held (first == second: none).
std::pair<int, int> to_image_row(const Layer& source, Image& target, int y, int x0, int x1);
// The same from a row of pixels given apart from its picture.
std::pair<int, int> to_image_row(const Pixel* source_row, Image& target, int y, int x0, int x1);
Layer to_layer(const Image& image);
// The columns [first, second) of [x0, x1) that hold every pixel where rows
// `a` and `b` differ (first == second: none).
std::pair<int, int> differing_columns(const Pixel* a, const Pixel* b, int x0, int x1);

}  // namespace gaugehost::render
