// The stand-in pixel program's lanes and runs, included by DeviceReplay.h once per instruction set
// (its namespaces sse2 and avx2). Nothing here includes anything: DeviceReplay.h has included what
// it needs.

// StandInPixel over `lanes` lanes by channel (v[k][i] and c[i] point at lane 0 of a channel), the
// same operations in the same order lane for lane, a channel's lanes as one vector so that the adds
// go N at a time as llvmpipe's do. `sample(n, s, t)` fills s[i] with the lookup of the nth bound
// stage (of `stageCount`) where there are pixels and, where it returns 2, t[i] with the next one's.
// Clears bit p of `mask` where the alpha test drops lane p.
template <int N>
struct StandInVector;
template <>
struct StandInVector<4> {
    using Type = float __attribute__((vector_size(16)));
};
template <>
struct StandInVector<8> {
    using Type = float __attribute__((vector_size(32)));
};

template <int V, int N, class Sample>
[[gnu::always_inline]] inline void StandInLanes(const float* const v[][4], const d3d9::PixelContext& context,
                                                uint32_t stageCount, const Sample& sample, uint32_t& mask,
                                                float* const c[4]) {
    using Lanes = typename StandInVector<N>::Type;
    Lanes sum[4] = {};
    for (int k = 0; k < V; ++k)
        for (int i = 0; i < 4; ++i) {
            Lanes x;
            std::memcpy(&x, v[k][i], sizeof x);
            sum[i] += 0.0625f * x;
        }
    if (stageCount) {
        // Lanes without pixels keep what was there: zeros at first.
        alignas(32) float s[2][4][N];
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 4; ++i) {
                const Lanes zero = {};
                std::memcpy(s[j][i], &zero, sizeof zero);
            }
        for (uint32_t n = 0; n < stageCount;) {
            const uint32_t looked = sample(n, s[0], s[1]);
            for (uint32_t j = 0; j < looked; ++j)
                for (int i = 0; i < 4; ++i) {
                    Lanes x;
                    std::memcpy(&x, s[j][i], sizeof x);
                    sum[i] += x;
                }
            n += looked;
        }
    }
    for (int i = 0; i < 4; ++i)
        std::memcpy(c[i], &sum[i], sizeof sum[i]);
    if (context.state->renderStates[D3DRS_ALPHATESTENABLE])
        for (int p = 0; p < N; ++p)
            if (sum[3][p] < 0.5f)
                mask &= ~(1u << p);
}

// A run two quads at a time, eight lanes, through the stages' resolved lookups: the bound stages in
// pairs, whose lookups at the same points share their levels, texel positions and weights where the
// textures are of one shape, as a compiled program shares them.
template <int V>
void StandInQuads(d3d9::QuadRun& run, const d3d9::PixelContext& context) {
    uint32_t stages[d3d9::kSamplerCount];
    const uint32_t stageCount = StandInStages(context, stages);
    d3d9::PairLanes8Sampler pairs[d3d9::kSamplerCount / 2];
    d3d9::Lanes8Sampler last;
    for (uint32_t n = 0; n + 1 < stageCount; n += 2)
        pairs[n / 2] = d3d9::PairLanes8SamplerOf(context, stages[n], stages[n + 1]);
    if (stageCount & 1)
        last = d3d9::Lanes8SamplerOf(context, stages[stageCount - 1]);
    for (uint32_t q = 0; q < run.count; q += 2) {
        const uint32_t lane = 4 * q;
        const float* lanes[V > 0 ? V : 1][4];
        for (int k = 0; k < V; ++k)
            for (int i = 0; i < 4; ++i)
                lanes[k][i] = &run.varyings[k][i][lane];
        float* const out[4] = {&run.color[0][lane], &run.color[1][lane], &run.color[2][lane], &run.color[3][lane]};
        const float* const u = &run.varyings[0][0][lane];
        const float* const w = &run.varyings[0][1][lane];
        const float ddx[2][2] = {{run.ddx[q][0], run.ddx[q][1]}, {run.ddx[q + 1][0], run.ddx[q + 1][1]}};
        const float ddy[2][2] = {{run.ddy[q][0], run.ddy[q][1]}, {run.ddy[q + 1][0], run.ddy[q + 1][1]}};
        uint32_t mask = run.mask[q] | run.mask[q + 1] << 4;
        auto sample = [&](uint32_t n, float s[4][8], float t[4][8]) {
            if (n + 1 < stageCount) {
                const d3d9::PairLanes8Sampler& pair = pairs[n / 2];
                if (pair.sample)
                    pair.sample(*pair.a, *pair.b, u, w, ddx, ddy, d3d9::QuadsOf(mask), s, t);
                else
                    d3d9::SampleTexturePairLanes8(context, stages[n], stages[n + 1], u, w, ddx, ddy, mask, s, t);
                return 2u;
            }
            if (last.sample)
                last.sample(*last.texture, u, w, ddx, ddy, d3d9::QuadsOf(mask), s);
            else
                d3d9::SampleTextureGradLanes8(context, stages[n], u, w, ddx, ddy, mask, s);
            return 1u;
        };
        StandInLanes<V, 8>(lanes, context, stageCount, sample, mask, out);
        run.mask[q] = mask & 15u;
        run.mask[q + 1] = mask >> 4;
    }
}

