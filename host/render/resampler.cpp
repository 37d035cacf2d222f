// Scaling a layer: each target pixel the box average of the source pixels
// it covers, four channels at a time where the processor allows.
#include <algorithm>
#include <cmath>

#include "pixels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace gaugehost::render {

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

}  // namespace gaugehost::render
