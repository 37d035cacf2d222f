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
    if (a == 0) return {0, 0, 0, 0};
    uint32_t k = reciprocals.of[a];
    auto channel = [k](uint32_t c) { return uint8_t(std::min<uint32_t>(255, (c * k + 32768) >> 16)); };
    return {channel(p & 0xFF), channel((p >> 8) & 0xFF), channel((p >> 16) & 0xFF), uint8_t(a)};
}

}  // namespace

Rgba unpremultiply(Pixel p)
{
    return straight(p);
}

namespace {

// The convex hull (monotone chain) round each row's content grown by one
// pixel on every side.
std::vector<std::pair<double, double>> content_outline(const std::vector<std::pair<int, int>>& rows)
{
    using Point = std::pair<long, long>;
    std::vector<Point> points;
    for (size_t y = 0; y < rows.size(); ++y) {
        auto [first, last] = rows[y];
        if (first >= last) continue;
        long top = long(y) - 1, bottom = long(y) + 2;
        points.insert(points.end(),
                      {{first - 1, top}, {last + 1, top}, {first - 1, bottom}, {last + 1, bottom}});
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) return {};
    auto turn = [](const Point& o, const Point& a, const Point& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<Point> hull(2 * points.size());
    size_t k = 0;
    for (const Point& p : points) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);  // the last point is the first again
    std::vector<std::pair<double, double>> outline;
    for (const Point& p : hull) outline.emplace_back(double(p.first), double(p.second));
    return outline;
}

// Where a texture's padded pixels are not clear: per row, as a box and as
// the outline round them.
void index_content(Texture& t)
{
    t.row_content.assign(size_t(t.height), {0, 0});
    for (int y = 0; y < t.height; ++y) {
        const Pixel* row = t.padded.row(y + 1) + 1;
        int first = 0, last = t.width;
        while (first < t.width && alpha_of(row[first]) == 0) ++first;
        while (last > first && alpha_of(row[last - 1]) == 0) --last;
        if (first < last) {
            t.row_content[size_t(y)] = {first, last};
            t.content = unite(t.content, {first, y, last - first, 1});
        }
    }
    t.outline = content_outline(t.row_content);
}

}  // namespace

Texture make_texture(const Image& image, bool key_black)
{
    Texture t;
    t.width = image.width;
    t.height = image.height;
    t.padded = Layer(image.width + 2, image.height + 2);
    for (int y = 0; y < image.height; ++y) {
        Pixel* out = t.padded.row(y + 1) + 1;
        for (int x = 0; x < image.width; ++x) {
            Rgba c = image.at(x, y);
            out[x] = key_black && c.r == 0 && c.g == 0 && c.b == 0 ? 0 : premultiply(c);
        }
    }
    index_content(t);
    return t;
}

namespace {

// Per pixel i of `count`: the source pixels [0, size) that the box
// [i + shift, i + shift + width) covers, each with the part of the box it
// covers.
std::vector<std::vector<std::pair<int, double>>> box_taps(int size, int count, double shift, double width)
{
    std::vector<std::vector<std::pair<int, double>>> taps(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j) {
        double from = j + shift, to = from + width;
        for (int i = std::max(0, int(std::floor(from))); i < size && i < to; ++i) {
            double w = std::min(to, double(i + 1)) - std::max(from, double(i));
            if (w > 0) taps[size_t(j)].push_back({i, w / width});
        }
    }
    return taps;
}

}  // namespace

Texture box_filtered(const Texture& source, double width_x, double width_y, int& margin_x, int& margin_y)
{
    margin_x = std::max(0, int(std::ceil((width_x - 1) / 2)));
    margin_y = std::max(0, int(std::ceil((width_y - 1) / 2)));
    const int width = source.width + 2 * margin_x, height = source.height + 2 * margin_y;
    // Pixel j of the result is source pixel j - margin: its box is centred
    // on that pixel's centre.
    const auto columns = box_taps(source.width, width, 0.5 - width_x / 2 - margin_x, width_x);
    const auto rows = box_taps(source.height, height, 0.5 - width_y / 2 - margin_y, width_y);
    Texture t;
    t.width = width;
    t.height = height;
    t.padded = Layer(width + 2, height + 2);
    for (int y = 0; y < height; ++y) {
        Pixel* out = t.padded.row(y + 1) + 1;
        for (int x = 0; x < width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (auto [i, wy] : rows[size_t(y)])
                for (auto [k, wx] : columns[size_t(x)]) {
                    Pixel p = source.padded.at(k + 1, i + 1);
                    for (int ch = 0; ch < 4; ++ch) sum[ch] += wx * wy * double((p >> (8 * ch)) & 0xFF);
                }
            auto channel = [&](int ch) { return uint32_t(std::clamp(std::lround(sum[ch]), 0L, 255L)); };
            out[x] = pack(channel(0), channel(1), channel(2), channel(3));
        }
    }
    index_content(t);
    return t;
}

Rect intersect(const Rect& a, const Rect& b)
{
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect unite(const Rect& a, const Rect& b)
{
    if (a.empty()) return b;
    if (b.empty()) return a;
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

#if defined(__SSE2__)
namespace {

// The low 32 bits of each lane of a times the same lane of w. Written for
// the compiler to choose the instructions: SSE2 multiplies two lanes at a
// time, SSE4.1 all four at once.
inline __m128i multiply_lanes(__m128i a, __m128i w)
{
    using Lanes = uint32_t __attribute__((vector_size(16)));
    return __m128i(Lanes(a) * Lanes(w));
}

// Resampler::row with all four channels in one register, each in a 32-bit
// lane: a sum is at most 255 * 4096 * 4096 + 2^23 < 2^32, so the result is
// exactly the scalar one. Two column taps share one multiply-add.
template <int Rows>
[[gnu::always_inline]] inline void resample_row_sse2(const Pixel* const* in, const uint32_t* row_weight,
                                                     const uint32_t* column_start, const int* column_index,
                                                     const uint32_t* column_weight, Pixel* out, int x0,
                                                     int x1)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i wr[Rows];
    for (int r = 0; r < Rows; ++r) wr[r] = _mm_set1_epi32(int(row_weight[r]));
    auto load = [&](const Pixel* row, size_t i) {
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(row[i])), zero);
    };
    for (int x = x0; x < x1; ++x) {
        __m128i h[Rows];
        for (int r = 0; r < Rows; ++r) h[r] = zero;
        uint32_t c = column_start[x];
        const uint32_t c1 = column_start[x + 1];
        for (; c + 1 < c1; c += 2) {
            const size_t i = size_t(column_index[c]), j = size_t(column_index[c + 1]);
            const __m128i w = _mm_set1_epi32(int(column_weight[c] | column_weight[c + 1] << 16));
            for (int r = 0; r < Rows; ++r)
                h[r] = _mm_add_epi32(h[r],
                                     _mm_madd_epi16(_mm_unpacklo_epi16(load(in[r], i), load(in[r], j)), w));
        }
        if (c < c1) {
            const size_t i = size_t(column_index[c]);
            const __m128i w = _mm_set1_epi32(int(column_weight[c]));
            for (int r = 0; r < Rows; ++r)
                h[r] = _mm_add_epi32(h[r], _mm_madd_epi16(_mm_unpacklo_epi16(load(in[r], i), zero), w));
        }
        __m128i sum = _mm_set1_epi32(1 << 23);
        for (int r = 0; r < Rows; ++r) sum = _mm_add_epi32(sum, multiply_lanes(h[r], wr[r]));
        __m128i v = _mm_srli_epi32(sum, 24);
        // No colour above alpha; then the four lanes packed into bytes.
        v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
        v = _mm_packs_epi32(v, v);
        out[x] = Pixel(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    }
}

// One, two or three source rows; built twice, and the one for the machine
// chosen when the program starts (a multiply of four lanes at once, where
// the processor has it).
__attribute__((target_clones("sse4.1", "default"))) void resample_rows_sse2(
    const Pixel* const* in, uint32_t rows, const uint32_t* row_weight, const uint32_t* column_start,
    const int* column_index, const uint32_t* column_weight, Pixel* out, int x0, int x1)
{
    if (rows == 1)
        resample_row_sse2<1>(in, row_weight, column_start, column_index, column_weight, out, x0, x1);
    else if (rows == 2)
        resample_row_sse2<2>(in, row_weight, column_start, column_index, column_weight, out, x0, x1);
    else
        resample_row_sse2<3>(in, row_weight, column_start, column_index, column_weight, out, x0, x1);
}

}  // namespace
#endif

Resampler::Axis Resampler::axis(int source_size, int target_size)
{
    Axis a;
    a.start.push_back(0);
    double s = double(target_size) / source_size;
    std::vector<std::pair<int, double>> taps;
    for (int o = 0; o < target_size; ++o) {
        taps.clear();
        if (s < 1) {
            // Area average over the pixel's footprint in the source.
            double from = o / s, to = (o + 1) / s;
            int i0 = int(std::floor(from)), i1 = std::min(source_size, int(std::ceil(to)));
            for (int i = std::max(0, i0); i < i1; ++i) {
                double w = std::min(to, double(i + 1)) - std::max(from, double(i));
                if (w > 0) taps.push_back({i, w * s});
            }
        } else {
            double c = (o + 0.5) / s - 0.5;
            int i0 = int(std::floor(c));
            double f = c - i0;
            auto clamp = [&](int i) { return std::clamp(i, 0, source_size - 1); };
            taps.push_back({clamp(i0), 1 - f});
            taps.push_back({clamp(i0 + 1), f});
        }
        // Whole-number weights that add up to exactly 4096.
        uint32_t given = 0;
        double sum = 0;
        for (size_t k = 0; k < taps.size(); ++k) {
            sum += taps[k].second;
            uint32_t upto = uint32_t(std::lround(std::min(sum, 1.0) * 4096));
            if (k + 1 == taps.size()) upto = 4096;
            if (upto > given) {
                a.index.push_back(taps[k].first);
                a.weight.push_back(upto - given);
                given = upto;
            }
        }
        a.start.push_back(uint32_t(a.index.size()));
    }
    a.first_reached.assign(size_t(source_size), target_size);
    a.end_reached.assign(size_t(source_size), 0);
    for (int o = 0; o < target_size; ++o)
        for (uint32_t k = a.start[size_t(o)]; k < a.start[size_t(o) + 1]; ++k) {
            const size_t i = size_t(a.index[k]);
            a.first_reached[i] = std::min(a.first_reached[i], o);
            a.end_reached[i] = std::max(a.end_reached[i], o + 1);
        }
    for (size_t i = a.first_reached.size(); i-- > 1;)
        a.first_reached[i - 1] = std::min(a.first_reached[i - 1], a.first_reached[i]);
    for (size_t i = 1; i < a.end_reached.size(); ++i)
        a.end_reached[i] = std::max(a.end_reached[i], a.end_reached[i - 1]);
    return a;
}

Resampler::Resampler(int source_width, int source_height, int target_width, int target_height)
    : columns_(axis(source_width, target_width)), rows_(axis(source_height, target_height))
{
}

void Resampler::row(const Layer& source, Canvas target, int y, int x0, int x1) const
{
    // Locals, so that the stores to the target (also 32-bit words) need not
    // reload the tables on every pixel.
    const uint32_t* column_start = columns_.start.data();
    const int* column_index = columns_.index.data();
    const uint32_t* column_weight = columns_.weight.data();
    const int* row_index = rows_.index.data();
    const uint32_t* row_weight = rows_.weight.data();
    const uint32_t r0 = rows_.start[size_t(y)], r1 = rows_.start[size_t(y) + 1];
    const Pixel* pixels = source.pixels.data();
    const size_t stride = size_t(source.width);
    Pixel* out = target.row(y);
    auto byte = [](uint64_t v) { return uint32_t(((v & 0xFFFFFFFFu) + (1u << 23)) >> 24); };
    // Red and blue, green and alpha, each pair in one word.
    auto red_blue = [](Pixel p) { return uint64_t(p & 0xFF) | uint64_t((p >> 16) & 0xFF) << 32; };
    auto green_alpha = [](Pixel p) { return uint64_t((p >> 8) & 0xFF) | uint64_t(p >> 24) << 32; };
#if defined(__SSE2__)
    if (r1 - r0 >= 1 && r1 - r0 <= 3) {
        const Pixel* in[3];
        for (uint32_t r = r0; r < r1; ++r) in[r - r0] = pixels + size_t(row_index[r]) * stride;
        resample_rows_sse2(in, r1 - r0, row_weight + r0, column_start, column_index, column_weight, out, x0,
                           x1);
        return;
    }
#endif
    if (r1 - r0 == 1 || r1 - r0 == 2) {
        // One or two source rows, as when enlarging or shrinking a little:
        // both read in one pass over each pixel's column taps. A missing
        // second row weighs nothing, so the sums are the same.
        const bool two = r1 - r0 == 2;
        const Pixel* in0 = pixels + size_t(row_index[r0]) * stride;
        const Pixel* in1 = two ? pixels + size_t(row_index[r0 + 1]) * stride : in0;
        const uint64_t w0 = row_weight[r0], w1 = two ? row_weight[r0 + 1] : 0;
        for (int x = x0; x < x1; ++x) {
            uint64_t rb0 = 0, ag0 = 0, rb1 = 0, ag1 = 0;
            for (uint32_t c = column_start[x], c1 = column_start[x + 1]; c < c1; ++c) {
                const size_t i = size_t(column_index[c]);
                const uint64_t w = column_weight[c];
                const Pixel p = in0[i], q = in1[i];
                rb0 += red_blue(p) * w;
                ag0 += green_alpha(p) * w;
                rb1 += red_blue(q) * w;
                ag1 += green_alpha(q) * w;
            }
            const uint64_t rb = rb0 * w0 + rb1 * w1, ag = ag0 * w0 + ag1 * w1;
            uint32_t a = byte(ag >> 32);
            out[x] = pack(std::min(byte(rb), a), std::min(byte(ag), a), std::min(byte(rb >> 32), a), a);
        }
        return;
    }
    if (r1 - r0 == 3) {
        // Three source rows, as when shrinking to between a half and three
        // quarters: the same single pass.
        const Pixel* in0 = pixels + size_t(row_index[r0]) * stride;
        const Pixel* in1 = pixels + size_t(row_index[r0 + 1]) * stride;
        const Pixel* in2 = pixels + size_t(row_index[r0 + 2]) * stride;
        const uint64_t w0 = row_weight[r0], w1 = row_weight[r0 + 1], w2 = row_weight[r0 + 2];
        for (int x = x0; x < x1; ++x) {
            uint64_t rb0 = 0, ag0 = 0, rb1 = 0, ag1 = 0, rb2 = 0, ag2 = 0;
            for (uint32_t c = column_start[x], c1 = column_start[x + 1]; c < c1; ++c) {
                const size_t i = size_t(column_index[c]);
                const uint64_t w = column_weight[c];
                const Pixel p = in0[i], q = in1[i], t = in2[i];
                rb0 += red_blue(p) * w;
                ag0 += green_alpha(p) * w;
                rb1 += red_blue(q) * w;
                ag1 += green_alpha(q) * w;
                rb2 += red_blue(t) * w;
                ag2 += green_alpha(t) * w;
            }
            const uint64_t rb = rb0 * w0 + rb1 * w1 + rb2 * w2, ag = ag0 * w0 + ag1 * w1 + ag2 * w2;
            uint32_t a = byte(ag >> 32);
            out[x] = pack(std::min(byte(rb), a), std::min(byte(ag), a), std::min(byte(rb >> 32), a), a);
        }
        return;
    }
    for (int x = x0; x < x1; ++x) {
        const uint32_t c0 = column_start[x], c1 = column_start[x + 1];
        uint64_t rb = 0, ag = 0;
        for (uint32_t r = r0; r < r1; ++r) {
            const Pixel* in = pixels + size_t(row_index[r]) * stride;
            uint64_t hrb = 0, hag = 0;
            for (uint32_t c = c0; c < c1; ++c) {
                Pixel p = in[column_index[c]];
                uint64_t w = column_weight[c];
                hrb += red_blue(p) * w;
                hag += green_alpha(p) * w;
            }
            uint64_t w = row_weight[r];
            rb += hrb * w;
            ag += hag * w;
        }
        uint32_t a = byte(ag >> 32);
        out[x] = pack(std::min(byte(rb), a), std::min(byte(ag), a), std::min(byte(rb >> 32), a), a);
    }
}

void resample(const Layer& source, Layer& target, const Rect& region)
{
    Rect r = intersect(region, {0, 0, target.width, target.height});
    if (r.empty() || source.empty()) return;
    Resampler resampler(source.width, source.height, target.width, target.height);
    for (int y = r.y; y < r.y + r.height; ++y) resampler.row(source, target, y, r.x, r.x + r.width);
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
    for (size_t i = 0; i < image.pixels.size(); ++i) layer.pixels[i] = premultiply(image.pixels[i]);
    return layer;
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
namespace {

using Vec = __m256i;

// mix16() on 16 lanes.
__attribute__((target("avx2"))) inline Vec mix16_avx2(Vec left, Vec right, Vec f)
{
    const Vec sum = _mm256_add_epi16(_mm256_mullo_epi16(left, _mm256_sub_epi16(_mm256_set1_epi16(256), f)),
                                     _mm256_mullo_epi16(right, f));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

// The samples of four pixels (0 to 3 of `offsets`), each channel in a 16-bit
// lane: pixels (0, 1) in the low half, (2, 3) in the high one. fx and fy are
// their weights, spread likewise.
__attribute__((target("avx2"))) inline Vec bilinear_four(const Pixel* texels, int64_t stride, __m128i offsets,
                                                         Vec fx, Vec fy)
{
    const Vec zero = _mm256_setzero_si256();
    auto* base = reinterpret_cast<const long long*>(texels);
    // Each 64 bits: a pixel's two texels side by side, on its row and below.
    const Vec top = _mm256_i32gather_epi64(base, offsets, 4);
    const Vec bottom = _mm256_i32gather_epi64(base, _mm_add_epi32(offsets, _mm_set1_epi32(int(stride))), 4);
    // Left texels of pixels 0 1 | 2 3, and right ones, on each row.
    const Vec top_lo = _mm256_unpacklo_epi8(top, zero), top_hi = _mm256_unpackhi_epi8(top, zero);
    const Vec bottom_lo = _mm256_unpacklo_epi8(bottom, zero), bottom_hi = _mm256_unpackhi_epi8(bottom, zero);
    const Vec upper =
        mix16_avx2(_mm256_unpacklo_epi64(top_lo, top_hi), _mm256_unpackhi_epi64(top_lo, top_hi), fx);
    const Vec lower = mix16_avx2(_mm256_unpacklo_epi64(bottom_lo, bottom_hi),
                                 _mm256_unpackhi_epi64(bottom_lo, bottom_hi), fx);
    return mix16_avx2(upper, lower, fy);
}

// A weight per pixel (eight 32-bit lanes, 0 to 255) spread over the
// channel lanes of pixels `first` to `first` + 3, as bilinear_four() wants.
__attribute__((target("avx2"))) inline Vec spread_four(Vec w, int first)
{
    const Vec index =
        _mm256_setr_epi32(first, first, first + 1, first + 1, first + 2, first + 2, first + 3, first + 3);
    const Vec v = _mm256_permutevar8x32_epi32(w, index);
    return _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
}

// Target times (255 - source alpha), rounded as multiply() does, on
// 16-bit channel lanes.
__attribute__((target("avx2"))) inline Vec under_avx2(Vec target, Vec source)
{
    const Vec alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(source, 0xFF), 0xFF);
    const Vec t = _mm256_add_epi16(
        _mm256_mullo_epi16(target, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha)), _mm256_set1_epi16(0x80));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

}  // namespace

__attribute__((target("avx2"))) int64_t over_eights_avx2(const Pixel* texels, int64_t stride, Pixel* out,
                                                         int64_t u, int64_t v, int64_t du, int64_t dv,
                                                         int64_t n)
{
    const Vec zero = _mm256_setzero_si256(), low = _mm256_set1_epi32(0xFF);
    const Vec row_step = _mm256_set1_epi32(int(stride));
    const Vec steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    Vec us = _mm256_add_epi32(_mm256_set1_epi32(int32_t(u)),
                              _mm256_mullo_epi32(steps, _mm256_set1_epi32(int32_t(du))));
    Vec vs = _mm256_add_epi32(_mm256_set1_epi32(int32_t(v)),
                              _mm256_mullo_epi32(steps, _mm256_set1_epi32(int32_t(dv))));
    const Vec us_step = _mm256_set1_epi32(int32_t(8 * du)), vs_step = _mm256_set1_epi32(int32_t(8 * dv));
    int64_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const Vec offsets = _mm256_add_epi32(_mm256_srai_epi32(us, 16),
                                             _mm256_madd_epi16(_mm256_srai_epi32(vs, 16), row_step));
        const Vec fx = _mm256_and_si256(_mm256_srli_epi32(us, 8), low),
                  fy = _mm256_and_si256(_mm256_srli_epi32(vs, 8), low);
        us = _mm256_add_epi32(us, us_step);
        vs = _mm256_add_epi32(vs, vs_step);
        const Vec s03 = bilinear_four(texels, stride, _mm256_castsi256_si128(offsets), spread_four(fx, 0),
                                      spread_four(fy, 0));
        const Vec s47 = bilinear_four(texels, stride, _mm256_extracti128_si256(offsets, 1),
                                      spread_four(fx, 4), spread_four(fy, 4));
        // The eight samples as bytes, in order: the pack takes 0 1 4 5 | 2 3 6 7.
        const Vec source = _mm256_permute4x64_epi64(_mm256_packus_epi16(s03, s47), 0xD8);
        auto* at = reinterpret_cast<Vec*>(out + k);
        const Vec target = _mm256_loadu_si256(at);
        const Vec kept = _mm256_packus_epi16(
            under_avx2(_mm256_unpacklo_epi8(target, zero), _mm256_unpacklo_epi8(source, zero)),
            under_avx2(_mm256_unpackhi_epi8(target, zero), _mm256_unpackhi_epi8(source, zero)));
        _mm256_storeu_si256(at, _mm256_add_epi8(source, kept));
    }
    return k;
}

bool has_avx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
int64_t over_eights_avx2(const Pixel*, int64_t, Pixel*, int64_t, int64_t, int64_t, int64_t, int64_t)
{
    return 0;
}

bool has_avx2()
{
    return false;
}
#endif

}  // namespace gaugehost::render
