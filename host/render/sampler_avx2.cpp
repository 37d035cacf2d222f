// The bilinear sampler of turned textures, eight pixels at a time with AVX2
// where the processor has it (chosen when the program starts).
#include <algorithm>
#include <cstdint>

#include "pixels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace gaugehost::render {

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
