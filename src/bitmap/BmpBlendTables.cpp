// Compositing of 32-bit pixels: blend-mode rows, shape runs and pixels, the coverage mix and the
// gamma table.
#include "bitmap/BmpBlendTables.h"

#include "foundation/maths/Numeric.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

int32_t BmpGammaTable[256];
BmpBlendRoutines BmpBlend;

namespace {

inline uint32_t Alpha(uint32_t p) { return p >> 24; }

// (s.C m + d.C (255 - m)) >> 8 for blue, green and red at once: blue and red share one word (each
// sum stays below 65536), green has its own. The result's alpha byte is 0.
inline uint32_t MixChannels(uint32_t s, uint32_t d, uint32_t m) {
    uint32_t n = 255 - m;
    uint32_t rb = (((s & 0xFF00FFu) * m + (d & 0xFF00FFu) * n) >> 8) & 0xFF00FFu;
    uint32_t g = (((s & 0xFF00u) * m + (d & 0xFF00u) * n) >> 8) & 0xFF00u;
    return rb | g;
}

// (a.C wa + b.C wb) >> 16 per channel with wa + wb <= 65025; blue and red in 32-bit lanes of one
// 64-bit word.
inline uint32_t MixChannels16(uint32_t a, uint32_t wa, uint32_t b, uint32_t wb) {
    auto spread = [](uint32_t p) { return uint64_t(p & 0xFFu) | (uint64_t(p & 0xFF0000u) << 16); };
    uint64_t rb = ((spread(a) * wa + spread(b) * wb) >> 16) & 0x000000FF000000FFull;
    uint32_t g = (((a >> 8) & 0xFFu) * wa + ((b >> 8) & 0xFFu) * wb) >> 16;
    return uint32_t(rb) | (uint32_t(rb >> 16) & 0xFF0000u) | (g << 8);
}

} // namespace

void BlendRowMask(uint32_t* dst, const uint32_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (src[i] > 0x00FFFFFFu)
            dst[i] = src[i];
}

namespace {

#if defined(__SSE2__)
// Four pixels of (s.C a + d.C (255 - a)) >> 8 in 16-bit lanes: each sum stays below 65536, so the
// result equals the scalar formula bit for bit. Alpha bytes come from `alpha`.
inline __m128i MixFour(__m128i s, __m128i d, __m128i alpha) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    __m128i a32 = _mm_srli_epi32(s, 24);
    __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
    __m128i aLo = _mm_unpacklo_epi32(a16, a16), aHi = _mm_unpackhi_epi32(a16, a16);
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), aLo),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, aLo)));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), aHi),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, aHi)));
    __m128i mixed = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
    const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
    return _mm_or_si128(_mm_and_si128(mixed, colours), _mm_andnot_si128(colours, alpha));
}
#endif

#if defined(__x86_64__)
// MixFour on eight pixels: the unpacks and the pack work within each 128-bit half, so every half
// is MixFour's arithmetic.
__attribute__((target("avx2"))) inline __m256i MixEight(__m256i s, __m256i d, __m256i alpha) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    __m256i a32 = _mm256_srli_epi32(s, 24);
    __m256i a16 = _mm256_or_si256(a32, _mm256_slli_epi32(a32, 16));
    __m256i aLo = _mm256_unpacklo_epi32(a16, a16), aHi = _mm256_unpackhi_epi32(a16, a16);
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), aLo),
                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, aLo)));
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), aHi),
                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, aHi)));
    __m256i mixed = _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
    const __m256i colours = _mm256_set1_epi32(0x00FFFFFF);
    return _mm256_or_si256(_mm256_and_si256(mixed, colours), _mm256_andnot_si256(colours, alpha));
}

// The whole groups of eight pixels; the number of pixels done.
template <bool MaxAlpha>
__attribute__((target("avx2"))) int32_t BlendRowAlphaAvx2(uint32_t* dst, const uint32_t* src, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i alpha = MaxAlpha ? _mm256_max_epu8(s, d) : d;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), MixEight(s, d, alpha));
    }
    return i;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

// Rows of the alpha blend; MaxAlpha takes the larger alpha byte, else d's alpha stays.
template <bool MaxAlpha>
void BlendRowAlphaT(uint32_t* dst, const uint32_t* src, int32_t n) {
    int32_t i = 0;
#if defined(__x86_64__)
    if (kHasAvx2)
        i = BlendRowAlphaAvx2<MaxAlpha>(dst, src, n);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i alpha = MaxAlpha ? _mm_max_epu8(s, d) : d;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), MixFour(s, d, alpha));
    }
#endif
    for (; i < n; ++i) {
        uint32_t s = src[i], d = dst[i];
        uint32_t alpha = MaxAlpha ? std::max(s, d) : d;
        dst[i] = (alpha & 0xFF000000u) | MixChannels(s, d, Alpha(s));
    }
}

} // namespace

void BlendRowAlpha(uint32_t* dst, const uint32_t* src, int32_t n) { BlendRowAlphaT<false>(dst, src, n); }

void BlendRowMaxAlpha(uint32_t* dst, const uint32_t* src, int32_t n) { BlendRowAlphaT<true>(dst, src, n); }

void BlendRowAlphaFactor(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t k) {
    // Opacity 0 leaves the destination as it is, where the formula would still darken it by 255/256.
    k &= 0xFFu;
    if (k == 0)
        return;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t s = src[i], d = dst[i];
        uint32_t w = Alpha(s) * k;
        dst[i] = (d & 0xFF000000u) | MixChannels16(s, w, d, 65025 - w);
    }
}

void BlendRowDisabled(uint32_t* dst, const uint32_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        uint32_t s = src[i], d = dst[i];
        uint32_t q = Alpha(s) >> 2;
        uint32_t grey = (((s >> 16) & 0xFFu) + ((s >> 8) & 0xFFu) + (s & 0xFFu)) * q / 3;
        uint32_t r = ((((d >> 16) & 0xFFu) * (255 - q) + grey) >> 8) << 16;
        uint32_t g = ((((d >> 8) & 0xFFu) * (255 - q) + grey) >> 8) << 8;
        uint32_t b = ((d & 0xFFu) * (255 - q) + grey) >> 8;
        dst[i] = (d & 0xFF000000u) | r | g | b;
    }
}

void BlendRowColorize(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t colour) {
    uint32_t k = Alpha(colour);
    for (int32_t i = 0; i < n; ++i)
        dst[i] = (dst[i] & 0xFF000000u) | MixChannels(colour, src[i], k);
}

void BlendRowColorizeMask(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t colour) {
    uint32_t k = Alpha(colour);
    for (int32_t i = 0; i < n; ++i)
        if (src[i] > 0x00FFFFFFu)
            dst[i] = (dst[i] & 0xFF000000u) | MixChannels(colour, src[i], k);
}

void CopyRow(uint32_t* dst, const uint32_t* src, int32_t n) {
    if (n > 0)
        std::memmove(dst, src, size_t(n) * 4);
}

void FillRowBlend(uint32_t* dst, uint32_t colour, int32_t n) { FillColumnBlend(dst, colour, n, 1); }

void FillColumnBlend(uint32_t* dst, uint32_t colour, int32_t n, int32_t stride) {
    uint32_t a = Alpha(colour);
    for (int32_t i = 0; i < n; ++i, dst += stride)
        *dst = a == 255 ? colour : (*dst & 0xFF000000u) | MixChannels(colour, *dst, a);
}

void BlendPixel(uint32_t* p, uint32_t colour) {
    *p = (*p & 0xFF000000u) | MixChannels(colour, *p, Alpha(colour));
}

void BlendPixelCoverage(uint32_t* p, uint32_t colour, uint32_t coverage) {
    uint32_t w = Alpha(colour) * (coverage & 0xFFu);
    *p = (*p & 0xFF000000u) | MixChannels16(colour, w, *p, 65025 - w);
}

void MixCoverageColors(double a, uint32_t& colour, uint32_t c2, double b) {
    // A fraction beyond 0 to 1 would index the gamma table outside its 256 entries.
    a = std::clamp(a, 0.0, 1.0);
    b = std::clamp(b, 0.0, 1.0);
    int32_t ka = RoundD(a * 255);
    int32_t kb = std::min(255 - ka, RoundD(b * 255));
    if (ka + kb == 0) {
        colour = 0;
        return;
    }
    uint32_t alpha = uint32_t(BmpGammaTable[(Alpha(colour) * uint32_t(kb) + Alpha(c2) * uint32_t(ka)) >> 8]);
    double f = 255.0 / double(ka + kb);
    uint32_t wa = uint32_t(ka * f), wb = uint32_t(kb * f);
    uint32_t mixed = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t c = (((colour >> shift) & 0xFFu) * wb + ((c2 >> shift) & 0xFFu) * wa) >> 8;
        mixed |= c << shift;
    }
    colour = (alpha << 24) | mixed;
}

void BmpBlendTablesInit() {
    for (int i = 0; i < 256; ++i)
        BmpGammaTable[i] = RoundD(PowD(i / 255.0, 0.7) * 255.0);
    BmpBlend = {BlendRowMask,         BlendRowAlpha,  BlendRowMaxAlpha, BlendRowAlphaFactor,
                BlendRowDisabled,     BlendRowColorize, BlendRowColorizeMask, CopyRow,
                FillRowBlend,         FillColumnBlend, BlendPixel,       BlendPixelCoverage};
}
