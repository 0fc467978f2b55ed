// Quad lookups for any addressing mode: four points of a 2x2 pixel quad with one level of detail,
// where clamped and non-power-of-two A8R8G8B8 levels (screen-sized maps, ramps, one-row profiles)
// take a short way too. Each lane gives the bits the one-point functions give its point. Included
// by SoftRaster.cpp after its samplers.

namespace {

#if defined(__SSE2__)
// Address() for whole lanes where the mode is clamp or wrap at a power of two.
inline __m128i AddressLanes(__m128i i, int32_t size, uint32_t mode) {
    if (mode == D3DTADDRESS_WRAP)
        return _mm_and_si128(i, _mm_set1_epi32(size - 1));
    const __m128i last = _mm_set1_epi32(size - 1);
    i = _mm_andnot_si128(_mm_cmplt_epi32(i, _mm_setzero_si128()), i);
    const __m128i high = _mm_cmpgt_epi32(i, last);
    return _mm_or_si128(_mm_andnot_si128(high, i), _mm_and_si128(high, last));
}

inline bool AddressHasLanes(uint32_t mode, int32_t size) {
    return mode == D3DTADDRESS_CLAMP || (mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0);
}
#endif

// Whether the short way may use AVX2: cleared where the quad loops are held to SSE2.
std::atomic<bool> gQuadSamplingWide{true};

bool QuadSamplingAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && gQuadSamplingWide.load(std::memory_order_relaxed);
}

#if defined(__x86_64__)
// The short way below with AVX2's gathers and SSE4.1's rounding, minimum and maximum, which give
// the same values; `words` of a corner are gathered by byte offsets, which fit 32 bits here.
[[gnu::target("avx2")]] void BilinearArgbQuadAvx2(const PixelStore& s, uint32_t addressU, uint32_t addressV,
                                                  const float u[4], const float v[4], uint32_t channels,
                                                  float c[4][4]) {
    const int32_t w = int32_t(s.width), h = int32_t(s.height);
    const __m128 half = _mm_set1_ps(0.5f), low = _mm_set1_ps(-1e7f), high = _mm_set1_ps(1e7f);
    __m128 fx = _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(u), _mm_set1_ps(float(w))), half);
    __m128 fy = _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(v), _mm_set1_ps(float(h))), half);
    fx = _mm_min_ps(_mm_max_ps(_mm_and_ps(fx, _mm_cmpeq_ps(fx, fx)), low), high); // Bounded()
    fy = _mm_min_ps(_mm_max_ps(_mm_and_ps(fy, _mm_cmpeq_ps(fy, fy)), low), high);
    const __m128 x0f = _mm_floor_ps(fx), y0f = _mm_floor_ps(fy);
    const __m128 ax = _mm_sub_ps(fx, x0f), ay = _mm_sub_ps(fy, y0f);
    const __m128i x0 = _mm_cvttps_epi32(x0f), y0 = _mm_cvttps_epi32(y0f), step = _mm_set1_epi32(1);
    const __m128i zero = _mm_setzero_si128(), lastX = _mm_set1_epi32(w - 1), lastY = _mm_set1_epi32(h - 1);
    const __m128i x1 = _mm_add_epi32(x0, step), y1 = _mm_add_epi32(y0, step);
    const bool wrapU = addressU == D3DTADDRESS_WRAP, wrapV = addressV == D3DTADDRESS_WRAP;
    const __m128i xs0 = _mm_slli_epi32(wrapU ? _mm_and_si128(x0, lastX) : _mm_min_epi32(_mm_max_epi32(x0, zero), lastX), 2);
    const __m128i xs1 = _mm_slli_epi32(wrapU ? _mm_and_si128(x1, lastX) : _mm_min_epi32(_mm_max_epi32(x1, zero), lastX), 2);
    const __m128i pitch = _mm_set1_epi32(s.pitch);
    const __m128i rows0 =
        _mm_mullo_epi32(wrapV ? _mm_and_si128(y0, lastY) : _mm_min_epi32(_mm_max_epi32(y0, zero), lastY), pitch);
    const __m128i rows1 =
        _mm_mullo_epi32(wrapV ? _mm_and_si128(y1, lastY) : _mm_min_epi32(_mm_max_epi32(y1, zero), lastY), pitch);
    const __m128 one = _mm_set1_ps(1), scale = _mm_set1_ps(1 / 255.0f);
    const __m128 bx = _mm_sub_ps(one, ax), by = _mm_sub_ps(one, ay);
    const bool column1 = _mm_movemask_ps(_mm_cmpneq_ps(ax, _mm_setzero_ps())) != 0;
    const bool row1 = _mm_movemask_ps(_mm_cmpneq_ps(ay, _mm_setzero_ps())) != 0;
    const int* bytes = reinterpret_cast<const int*>(s.bytes.data());
    __m128i corners[4];
    __m128 weights[4];
    int count = 0;
    corners[count] = _mm_i32gather_epi32(bytes, _mm_add_epi32(rows0, xs0), 1);
    weights[count++] = _mm_mul_ps(_mm_mul_ps(bx, by), scale);
    if (column1) {
        corners[count] = _mm_i32gather_epi32(bytes, _mm_add_epi32(rows0, xs1), 1);
        weights[count++] = _mm_mul_ps(_mm_mul_ps(ax, by), scale);
    }
    if (row1) {
        corners[count] = _mm_i32gather_epi32(bytes, _mm_add_epi32(rows1, xs0), 1);
        weights[count++] = _mm_mul_ps(_mm_mul_ps(bx, ay), scale);
        if (column1) {
            corners[count] = _mm_i32gather_epi32(bytes, _mm_add_epi32(rows1, xs1), 1);
            weights[count++] = _mm_mul_ps(_mm_mul_ps(ax, ay), scale);
        }
    }
    static constexpr int kByteOf[4] = {2, 1, 0, 3}; // red, green, blue, alpha in a word B G R A
    for (uint32_t i = 0; i < channels; ++i) {
        // The channel's byte of each word, zero-extended.
        const char b = char(kByteOf[i]), z = char(0x80);
        const __m128i pick = _mm_setr_epi8(b, z, z, z, char(b + 4), z, z, z, char(b + 8), z, z, z, char(b + 12), z, z, z);
        __m128 sum = _mm_mul_ps(_mm_cvtepi32_ps(_mm_shuffle_epi8(corners[0], pick)), weights[0]);
        for (int k = 1; k < count; ++k)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_cvtepi32_ps(_mm_shuffle_epi8(corners[k], pick)), weights[k]));
        _mm_storeu_ps(c[i], sum);
    }
}
#endif

#if defined(__SSE2__)
// The short way with SSE2: BilinearArgb's steps a channel of four pixels at a time. It reads the
// texels of all four lanes, as its addresses always lie inside the level.
[[gnu::noinline]] void BilinearArgbQuadSse2(const PixelStore& s, uint32_t addressU, uint32_t addressV,
                                            const float u[4], const float v[4], uint32_t channels, float c[4][4]) {
    const int32_t w = int32_t(s.width), h = int32_t(s.height);
    // Bounded(): not a number is 0, values are held within 1e7 where truncation is exact.
    auto bounded = [](__m128 value) {
        __m128 r = _mm_and_ps(value, _mm_cmpeq_ps(value, value));
        const __m128 high = _mm_cmpgt_ps(value, _mm_set1_ps(1e7f)), low = _mm_cmplt_ps(value, _mm_set1_ps(-1e7f));
        r = _mm_or_ps(_mm_andnot_ps(high, r), _mm_and_ps(high, _mm_set1_ps(1e7f)));
        return _mm_or_ps(_mm_andnot_ps(low, r), _mm_and_ps(low, _mm_set1_ps(-1e7f)));
    };
    auto floor = [](__m128 value) {
        const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(value));
        return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, value), _mm_set1_ps(1)));
    };
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1), scale = _mm_set1_ps(1 / 255.0f);
    const __m128 fx = bounded(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(u), _mm_set1_ps(float(w))), half));
    const __m128 fy = bounded(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(v), _mm_set1_ps(float(h))), half));
    const __m128 x0f = floor(fx), y0f = floor(fy);
    const __m128 ax = _mm_sub_ps(fx, x0f), ay = _mm_sub_ps(fy, y0f);
    const __m128i x0 = _mm_cvttps_epi32(x0f), y0 = _mm_cvttps_epi32(y0f), step = _mm_set1_epi32(1);
    alignas(16) int32_t xs0[4], xs1[4], rows0[4], rows1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs0), _mm_slli_epi32(AddressLanes(x0, w, addressU), 2));
    _mm_store_si128(reinterpret_cast<__m128i*>(xs1),
                    _mm_slli_epi32(AddressLanes(_mm_add_epi32(x0, step), w, addressU), 2));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows0), AddressLanes(y0, h, addressV));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows1), AddressLanes(_mm_add_epi32(y0, step), h, addressV));
    const __m128 bx = _mm_sub_ps(one, ax), by = _mm_sub_ps(one, ay);
    // BilinearArgb's weights and sums, a channel of four pixels at a time. A column or row whose
    // weight is +0 in every lane adds +0 to sums of non-negative terms: it is left out.
    const bool column1 = _mm_movemask_ps(_mm_cmpneq_ps(ax, _mm_setzero_ps())) != 0;
    const bool row1 = _mm_movemask_ps(_mm_cmpneq_ps(ay, _mm_setzero_ps())) != 0;
    const uint8_t* bytes = s.bytes.data();
    auto words = [&](const int32_t rows[4], const int32_t xs[4]) {
        uint32_t t[4];
        for (int p = 0; p < 4; ++p)
            std::memcpy(&t[p], bytes + int64_t(rows[p]) * s.pitch + xs[p], 4);
        return _mm_set_epi32(int32_t(t[3]), int32_t(t[2]), int32_t(t[1]), int32_t(t[0]));
    };
    __m128i corners[4];
    __m128 weights[4];
    int count = 0;
    corners[count] = words(rows0, xs0);
    weights[count++] = _mm_mul_ps(_mm_mul_ps(bx, by), scale);
    if (column1) {
        corners[count] = words(rows0, xs1);
        weights[count++] = _mm_mul_ps(_mm_mul_ps(ax, by), scale);
    }
    if (row1) {
        corners[count] = words(rows1, xs0);
        weights[count++] = _mm_mul_ps(_mm_mul_ps(bx, ay), scale);
        if (column1) {
            corners[count] = words(rows1, xs1);
            weights[count++] = _mm_mul_ps(_mm_mul_ps(ax, ay), scale);
        }
    }
    const __m128i byte = _mm_set1_epi32(0xFF);
    static constexpr int kShiftOf[4] = {16, 8, 0, 24}; // red, green, blue, alpha in a word B G R A
    for (uint32_t i = 0; i < channels; ++i) {
        const __m128i shift = _mm_cvtsi32_si128(kShiftOf[i]);
        auto channel = [&](__m128i word) { return _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(word, shift), byte)); };
        __m128 sum = _mm_mul_ps(channel(corners[0]), weights[0]);
        for (int k = 1; k < count; ++k)
            sum = _mm_add_ps(sum, _mm_mul_ps(channel(corners[k]), weights[k]));
        _mm_storeu_ps(c[i], sum);
    }
}
#endif

#if defined(__SSE2__)
// The texel at p of the formats the sea's and the view's maps take, as DecodePixel reads it (red,
// green, blue, alpha), without its look-up of the format at every texel.
template <D3DFORMAT kFormat>
[[gnu::always_inline]] inline __m128 TexelOfFormat(const uint8_t* p) {
    if constexpr (kFormat == D3DFMT_A32B32G32R32F) {
        return _mm_loadu_ps(reinterpret_cast<const float*>(p));
    } else if constexpr (kFormat == D3DFMT_A16B16G16R16) {
        int64_t words;
        std::memcpy(&words, p, 8);
        const __m128i wide = _mm_unpacklo_epi16(_mm_cvtsi64_si128(words), _mm_setzero_si128());
        return _mm_div_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(65535.0f));
    } else {
        static_assert(kFormat == D3DFMT_R32F);
        float red;
        std::memcpy(&red, p, 4);
        return _mm_setr_ps(red, 1, 1, 1);
    }
}

// The four corners' texels of the lanes in `mask` (the others 0) by corner, channel and lane, from
// their columns xs and rows ys (corner k at xs[k & 1], ys[k >> 1]).
template <D3DFORMAT kFormat>
void GatherCornerTexelsOf(const PixelStore& s, const int32_t xs[2][4], const int32_t ys[2][4], uint32_t mask,
                          float t[4][4][4]) {
    const int64_t bytes = kFormat == D3DFMT_A32B32G32R32F ? 16 : kFormat == D3DFMT_A16B16G16R16 ? 8 : 4;
    for (int corner = 0; corner < 4; ++corner) {
        __m128 lanes[4];
        for (int p = 0; p < 4; ++p)
            lanes[p] = (mask & (1u << p))
                           ? TexelOfFormat<kFormat>(s.bytes.data() + int64_t(ys[corner >> 1][p]) * s.pitch +
                                                    int64_t(xs[corner & 1][p]) * bytes)
                           : _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(lanes[0], lanes[1], lanes[2], lanes[3]);
        for (int i = 0; i < 4; ++i)
            _mm_store_ps(t[corner][i], lanes[i]);
    }
}

void GatherCornerTexels(const PixelStore& s, const int32_t xs[2][4], const int32_t ys[2][4], uint32_t mask,
                        float t[4][4][4]) {
    switch (s.format) {
    case D3DFMT_A16B16G16R16:
        GatherCornerTexelsOf<D3DFMT_A16B16G16R16>(s, xs, ys, mask, t);
        return;
    case D3DFMT_A32B32G32R32F:
        GatherCornerTexelsOf<D3DFMT_A32B32G32R32F>(s, xs, ys, mask, t);
        return;
    case D3DFMT_R32F:
        GatherCornerTexelsOf<D3DFMT_R32F>(s, xs, ys, mask, t);
        return;
    default:
        break;
    }
    std::memset(t, 0, sizeof(float) * 64);
    for (int p = 0; p < 4; ++p) {
        if (!(mask & (1u << p)))
            continue;
        for (int corner = 0; corner < 4; ++corner) {
            float texel[4];
            Texel(s, nullptr, xs[corner & 1][p], ys[corner >> 1][p], texel);
            for (int i = 0; i < 4; ++i)
                t[corner][i][p] = texel[i];
        }
    }
}
#endif

// SampleStore lane by lane; bilinear levels of other formats than A8R8G8B8, clamped or tiled at a
// power of two, have their coordinates worked out and their texels weighed four lanes at once.
[[gnu::noinline]] void SampleStoreLanes(const SamplerCache& cache, const PixelStore& s, DecodedLevel* decoded,
                                        bool linear, const float u[4], const float v[4], uint32_t mask, float c[4][4]) {
#if defined(__SSE2__)
    const int32_t w = int32_t(s.width), h = int32_t(s.height);
    if (linear && !decoded && s.format != D3DFMT_A8R8G8B8 && AddressHasLanes(cache.addressU, w) &&
        AddressHasLanes(cache.addressV, h)) {
        // SampleStoreGeneral's steps: Bounded(), floor, fractions, Address().
        auto bounded = [](__m128 value) {
            __m128 r = _mm_and_ps(value, _mm_cmpeq_ps(value, value));
            const __m128 high = _mm_cmpgt_ps(value, _mm_set1_ps(1e7f)), low = _mm_cmplt_ps(value, _mm_set1_ps(-1e7f));
            r = _mm_or_ps(_mm_andnot_ps(high, r), _mm_and_ps(high, _mm_set1_ps(1e7f)));
            return _mm_or_ps(_mm_andnot_ps(low, r), _mm_and_ps(low, _mm_set1_ps(-1e7f)));
        };
        auto floor = [](__m128 value) {
            const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(value));
            return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, value), _mm_set1_ps(1)));
        };
        const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1);
        const __m128 fx = bounded(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(u), _mm_set1_ps(float(w))), half));
        const __m128 fy = bounded(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(v), _mm_set1_ps(float(h))), half));
        const __m128 x0f = floor(fx), y0f = floor(fy);
        const __m128 ax = _mm_sub_ps(fx, x0f), ay = _mm_sub_ps(fy, y0f);
        const __m128i x0 = _mm_cvttps_epi32(x0f), y0 = _mm_cvttps_epi32(y0f), step = _mm_set1_epi32(1);
        alignas(16) int32_t xs[2][4], ys[2][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(xs[0]), AddressLanes(x0, w, cache.addressU));
        _mm_store_si128(reinterpret_cast<__m128i*>(xs[1]), AddressLanes(_mm_add_epi32(x0, step), w, cache.addressU));
        _mm_store_si128(reinterpret_cast<__m128i*>(ys[0]), AddressLanes(y0, h, cache.addressV));
        _mm_store_si128(reinterpret_cast<__m128i*>(ys[1]), AddressLanes(_mm_add_epi32(y0, step), h, cache.addressV));
        alignas(16) float t[4][4][4]; // corner, channel, lane
        GatherCornerTexels(s, xs, ys, mask, t);
        // (t0 (1 - ax) + t1 ax) (1 - ay) + (t2 (1 - ax) + t3 ax) ay, as the one-point path weighs them.
        const __m128 bx = _mm_sub_ps(one, ax), by = _mm_sub_ps(one, ay);
        for (int i = 0; i < 4; ++i) {
            const __m128 top = _mm_add_ps(_mm_mul_ps(_mm_load_ps(t[0][i]), bx), _mm_mul_ps(_mm_load_ps(t[1][i]), ax));
            const __m128 bottom = _mm_add_ps(_mm_mul_ps(_mm_load_ps(t[2][i]), bx), _mm_mul_ps(_mm_load_ps(t[3][i]), ax));
            _mm_storeu_ps(c[i], _mm_add_ps(_mm_mul_ps(top, by), _mm_mul_ps(bottom, ay)));
        }
        return;
    }
#endif
    float texel[4];
    for (int p = 0; p < 4; ++p)
        if (mask & (1u << p)) {
            SampleStore(cache, s, decoded, linear, cache.addressU, cache.addressV, u[p], v[p], texel);
            for (int i = 0; i < 4; ++i)
                c[i][p] = texel[i];
        } else {
            for (int i = 0; i < 4; ++i)
                c[i][p] = 0;
        }
}

// SampleStore at four points (lanes whose bit is set in `mask`) with the sampler's addressing, the
// channels by pixel innermost (c[i][p]); bilinear A8R8G8B8 levels clamped or tiled at a power of two
// take the short way, which fills only the first `channels`.
inline void SampleStoreQuadAddressed(const SamplerCache& cache, const PixelStore& s, DecodedLevel* decoded,
                                     bool linear, const float u[4], const float v[4], uint32_t mask,
                                     uint32_t channels, float c[4][4]) {
#if defined(__SSE2__)
    const int32_t h = int32_t(s.height);
    if (linear && s.format == D3DFMT_A8R8G8B8 && AddressHasLanes(cache.addressU, int32_t(s.width)) &&
        AddressHasLanes(cache.addressV, h)) {
#if defined(__x86_64__)
        if (int64_t(s.pitch) * h <= INT32_MAX && QuadSamplingAvx2()) {
            BilinearArgbQuadAvx2(s, cache.addressU, cache.addressV, u, v, channels, c);
            return;
        }
#endif
        BilinearArgbQuadSse2(s, cache.addressU, cache.addressV, u, v, channels, c);
        return;
    }
#endif
    SampleStoreLanes(cache, s, decoded, linear, u, v, mask, c);
}

// SampleAtLod of a 2D texture at four points with one level of detail, any addressing.
void SampleAtLodQuadAddressed(const SamplerCache& cache, const float u[4], const float v[4], float lod,
                              uint32_t mask, uint32_t channels, float c[4][4]) {
    const uint32_t last = cache.levelCount - 1;
    const uint32_t top = std::min(cache.maxLevel, last);
    const bool magnify = !(lod > 0);
    const bool linear = (magnify ? cache.magFilter : cache.minFilter) >= D3DTEXF_LINEAR;
    auto sampleLevel = [&](uint32_t level, float out[4][4]) {
        SampleStoreQuadAddressed(cache, *cache.levels[level], cache.decoded[level], linear, u, v, mask, channels, out);
    };
    if (magnify || cache.mipFilter == D3DTEXF_NONE || top == last) {
        sampleLevel(top, c);
        return;
    }
    const float l = std::clamp(lod, float(top), float(last));
    if (cache.mipFilter == D3DTEXF_POINT) {
        const uint32_t level = l <= 0.5f ? 0 : std::min(last, uint32_t(std::ceil(l + 0.5f)) - 1);
        sampleLevel(std::max(level, top), c);
        return;
    }
    const uint32_t l0 = uint32_t(l);
    const float f = l - float(l0);
    sampleLevel(l0, c);
    if (f > 0 && l0 < last) {
        float d[4][4] = {};
        sampleLevel(l0 + 1, d);
        for (uint32_t i = 0; i < channels; ++i)
            for (int p = 0; p < 4; ++p)
                c[i][p] += (d[i][p] - c[i][p]) * f;
    }
}

// False (the lanes white) where Sample2D reads white.
bool QuadStageSampled(const PixelContext& context, uint32_t stage, float c[4][4]) {
    if (stage < kSamplerCount && context.samplers[stage].texture && !context.samplers[stage].cube)
        return true;
    for (int i = 0; i < 4; ++i)
        for (int p = 0; p < 4; ++p)
            c[i][p] = 1;
    return false;
}

// SampleAtLodQuadAddressed with its one-level case inline, the common one.
inline void SampleAtLodQuadInline(const SamplerCache& cache, const float u[4], const float v[4], float lod,
                                  uint32_t mask, uint32_t channels, float c[4][4]) {
    const uint32_t last = cache.levelCount - 1;
    const uint32_t top = std::min(cache.maxLevel, last);
    const bool magnify = !(lod > 0);
    if (!(magnify || cache.mipFilter == D3DTEXF_NONE || top == last)) {
        SampleAtLodQuadAddressed(cache, u, v, lod, mask, channels, c);
        return;
    }
    const bool linear = (magnify ? cache.magFilter : cache.minFilter) >= D3DTEXF_LINEAR;
    SampleStoreQuadAddressed(cache, *cache.levels[top], cache.decoded[top], linear, u, v, mask, channels, c);
}

} // namespace

bool QuadProgramsMayUseAvx2() { return QuadSamplingAvx2(); }

bool QuadProgramsMayUseAvx512() { return ProcessorHasAvx512() && QuadSamplingAvx2(); }

void SampleTextureLodQuad(const PixelContext& context, uint32_t stage, const float u[4], const float v[4], float lod,
                          uint32_t mask, uint32_t channels, float c[4][4]) {
    if (QuadStageSampled(context, stage, c))
        SampleAtLodQuadInline(context.samplers[stage], u, v, lod, mask, std::min(channels, 4u), c);
}

void SampleTextureGradQuadAddressed(const PixelContext& context, uint32_t stage, const float u[4], const float v[4],
                                    const float ddx[2], const float ddy[2], uint32_t mask, uint32_t channels,
                                    float c[4][4]) {
    if (!QuadStageSampled(context, stage, c))
        return;
    const SamplerCache& cache = context.samplers[stage];
    // One level read with one filter whatever the level of detail: it need not be worked out.
    const uint32_t last = cache.levelCount - 1;
    const bool oneLevel = cache.mipFilter == D3DTEXF_NONE || std::min(cache.maxLevel, last) == last;
    const bool oneFilter = (cache.minFilter >= D3DTEXF_LINEAR) == (cache.magFilter >= D3DTEXF_LINEAR);
    const float lod = oneLevel && oneFilter ? 0.0f : LodOf(cache, ddx[0], ddx[1], ddy[0], ddy[1]) + cache.lodBias;
    SampleAtLodQuadInline(cache, u, v, lod, mask, std::min(channels, 4u), c);
}
