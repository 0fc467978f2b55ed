// Texture lookups of the quad programs: a texture and its normal map at two pixel quads (eight lanes)
// per call, against the four-lane lookups called once per quad; trilinear, 256 x 256 with all its
// levels. Lookups (pixels) per second.
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/SoftRaster.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Two 256 x 256 textures of one shape with their levels, set as stages 0 and 1.
struct Stages {
    std::vector<std::vector<uint32_t>> texels[2];
    d3d9::quad::Texture lanes[2];
    d3d9::SamplerCache caches[d3d9::kSamplerCount];
    d3d9::PixelContext context{};

    Stages() {
        std::mt19937 random(5);
        for (int s = 0; s < 2; ++s) {
            d3d9::quad::Texture& t = lanes[s];
            for (int32_t size = 256, level = 0; size >= 1; size /= 2, ++level) {
                texels[s].emplace_back(size_t(size) * size);
                for (uint32_t& texel : texels[s].back())
                    texel = uint32_t(random());
                t.levels[level] = {reinterpret_cast<const uint8_t*>(texels[s].back().data()), size * 4, size,
                                   size};
                t.levelCount = uint32_t(level + 1);
            }
            t.fast = true;
            t.width = t.height = 256;
            t.minFilter = t.magFilter = t.mipFilter = 2; // linear
            t.addressU = t.addressV = 1;                 // wrap
            d3d9::SamplerCache& cache = caches[s];
            cache.levelCount = t.levelCount;
            cache.width = cache.height = 256;
            cache.minFilter = cache.magFilter = cache.mipFilter = 2;
            cache.addressU = cache.addressV = 1;
            cache.lanes = &t;
            cache.sameShape = 3;
        }
        context.samplers = caches;
    }
};

// Quad pairs along a row of pixels as a program sees them, the footprint growing along the row from
// half a texel to 32 texels per pixel (as on terrain towards the horizon), so that neighbours read
// neighbouring texels and the two quads of a pair now and then read different levels.
struct Quads {
    static constexpr int kPairs = 512;
    float u[kPairs][8], v[kPairs][8];
    float ddx[kPairs][2][2], ddy[kPairs][2][2];

    Quads() {
        float u0 = 0.1f, v0 = 0.3f;
        for (int i = 0; i < kPairs; ++i)
            for (int q = 0; q < 2; ++q) {
                const float step = std::exp2(-1 + 6 * float(2 * i + q) / (2 * kPairs)) / 256;
                for (int p = 0; p < 4; ++p) {
                    u[i][4 * q + p] = u0 + float(p & 1) * step - float(p >> 1) * 0.2f * step;
                    v[i][4 * q + p] = v0 + float(p & 1) * 0.2f * step + float(p >> 1) * step;
                }
                ddx[i][q][0] = step;
                ddx[i][q][1] = 0.2f * step;
                ddy[i][q][0] = -0.2f * step;
                ddy[i][q][1] = step;
                u0 += 2 * step;
                v0 += 0.4f * step;
            }
    }
};

void SetPath(const benchmark::State& state) {
    d3d9::SetRasterPixelPath(state.range(0) ? d3d9::RasterPixelPath::kSse2 : d3d9::RasterPixelPath::kBest);
}

void BM_PairLanesByQuads(benchmark::State& state) {
    static const Stages stages;
    static const Quads quads;
    SetPath(state);
    alignas(32) float a[4][4], b[4][4];
    for (auto _ : state)
        for (int i = 0; i < Quads::kPairs; ++i)
            for (int q = 0; q < 2; ++q) {
                d3d9::SampleTexturePairLanes(stages.context, 0, 1, quads.u[i] + 4 * q, quads.v[i] + 4 * q,
                                             quads.ddx[i][q], quads.ddy[i][q], 15, a, b);
                benchmark::DoNotOptimize(a);
                benchmark::DoNotOptimize(b);
            }
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
    state.SetItemsProcessed(state.iterations() * Quads::kPairs * 8);
}

void BM_PairLanes8(benchmark::State& state) {
    static const Stages stages;
    static const Quads quads;
    SetPath(state);
    alignas(32) float a[4][8], b[4][8];
    for (auto _ : state)
        for (int i = 0; i < Quads::kPairs; ++i) {
            d3d9::SampleTexturePairLanes8(stages.context, 0, 1, quads.u[i], quads.v[i], quads.ddx[i],
                                          quads.ddy[i], 0xFF, a, b);
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
        }
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
    state.SetItemsProcessed(state.iterations() * Quads::kPairs * 8);
}

void BM_GradLanesByQuads(benchmark::State& state) {
    static const Stages stages;
    static const Quads quads;
    SetPath(state);
    alignas(32) float a[4][4];
    for (auto _ : state)
        for (int i = 0; i < Quads::kPairs; ++i)
            for (int q = 0; q < 2; ++q) {
                d3d9::SampleTextureGradLanes(stages.context, 0, quads.u[i] + 4 * q, quads.v[i] + 4 * q,
                                             quads.ddx[i][q], quads.ddy[i][q], 15, a);
                benchmark::DoNotOptimize(a);
            }
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
    state.SetItemsProcessed(state.iterations() * Quads::kPairs * 8);
}

void BM_GradLanes8(benchmark::State& state) {
    static const Stages stages;
    static const Quads quads;
    SetPath(state);
    alignas(32) float a[4][8];
    for (auto _ : state)
        for (int i = 0; i < Quads::kPairs; ++i) {
            d3d9::SampleTextureGradLanes8(stages.context, 0, quads.u[i], quads.v[i], quads.ddx[i],
                                          quads.ddy[i], 0xFF, a);
            benchmark::DoNotOptimize(a);
        }
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
    state.SetItemsProcessed(state.iterations() * Quads::kPairs * 8);
}

// Argument: 0 the best path of the processor, 1 held to SSE2.
BENCHMARK(BM_PairLanesByQuads)->ArgName("sse2")->Arg(0)->Arg(1);
BENCHMARK(BM_PairLanes8)->ArgName("sse2")->Arg(0)->Arg(1);
BENCHMARK(BM_GradLanesByQuads)->ArgName("sse2")->Arg(0)->Arg(1);
BENCHMARK(BM_GradLanes8)->ArgName("sse2")->Arg(0)->Arg(1);

} // namespace
