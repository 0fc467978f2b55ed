// The interpolation of a run's varyings: a run holds several triangles side by side, each
// interpolated over its own lanes, so no copy may read or write a lane past the ones it is given,
// and every copy gives each lane the bits the SSE2 copy gives it.
#include "platform/d3d9/SoftRasterRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRunStride = 128; // lanes per component row, as a run has
constexpr int kRunVaryings = 3;
constexpr float kLaneUntouched = -12345.5f;

struct InterpolatorCopy {
    const char* name;
    d3d9::run::Interpolator interpolate;
    bool available;
};

struct SpanResult {
    std::vector<float> out;
    float ddx[kRunStride / 4][4], ddy[kRunStride / 4][4];
};

SpanResult InterpolateSpan(d3d9::run::Interpolator interpolate, const d3d9::run::Corners& corners, const std::vector<float> (&weights)[3],
           uint32_t first, uint32_t lanes) {
    SpanResult r;
    r.out.assign(size_t(4 * kRunVaryings) * kRunStride, kLaneUntouched);
    for (auto* d : {&r.ddx, &r.ddy})
        for (auto& quad : *d)
            for (float& v : quad)
                v = kLaneUntouched;
    const float* const at[3] = {weights[0].data() + first, weights[1].data() + first, weights[2].data() + first};
    interpolate(corners, at, lanes, r.out.data() + first, kRunStride, r.ddx + first / 4, r.ddy + first / 4);
    return r;
}

} // namespace

TEST(RasterRunInterpolation, EachCopyWritesOnlyItsLanesWithTheSse2Bits) {
    const InterpolatorCopy copies[] = {
        {"AVX2", d3d9::run::InterpolateAvx2, bool(__builtin_cpu_supports("avx2"))},
        {"AVX-512", d3d9::run::InterpolateAvx512, bool(__builtin_cpu_supports("avx512f"))},
    };
    std::mt19937 random(11);
    std::uniform_real_distribution<float> weight(-0.2f, 1.2f), value(-50, 50);
    std::vector<float> weights[3];
    for (auto& w : weights)
        for (uint32_t lane = 0; lane < kRunStride; ++lane)
            w.push_back(weight(random));
    float corner[3][4 * kRunVaryings];
    for (auto& c : corner)
        for (float& v : c)
            v = value(random);
    const d3d9::run::Corners corners{{0.7f, 1.3f, 0.4f}, {corner[0], corner[1], corner[2]}, kRunVaryings};
    // A triangle's lanes anywhere in the run: at its start, in its middle, up to its end.
    const std::pair<uint32_t, uint32_t> spans[] = {{0, 4}, {0, 12}, {4, 8}, {8, 20}, {36, 28}, {100, 28}, {124, 4}};
    for (const auto& [first, lanes] : spans) {
        SCOPED_TRACE("lanes " + std::to_string(first) + " to " + std::to_string(first + lanes));
        const SpanResult sse2 = InterpolateSpan(d3d9::run::InterpolateSse2, corners, weights, first, lanes);
        for (uint32_t row = 0; row < 4 * kRunVaryings; ++row)
            for (uint32_t lane = 0; lane < kRunStride; ++lane) {
                const bool mine = lane >= first && lane < first + lanes;
                ASSERT_EQ(sse2.out[row * kRunStride + lane] == kLaneUntouched, !mine) << "row " << row << " lane " << lane;
            }
        for (uint32_t q = 0; q < kRunStride / 4; ++q) {
            const bool mine = 4 * q >= first && 4 * q < first + lanes;
            ASSERT_EQ(sse2.ddx[q][0] == kLaneUntouched, !mine) << "quad " << q;
        }
        for (const InterpolatorCopy& copy : copies) {
            if (!copy.available)
                continue;
            SCOPED_TRACE(copy.name);
            const SpanResult r = InterpolateSpan(copy.interpolate, corners, weights, first, lanes);
            EXPECT_EQ(std::memcmp(r.out.data(), sse2.out.data(), r.out.size() * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(r.ddx, sse2.ddx, sizeof r.ddx), 0);
            EXPECT_EQ(std::memcmp(r.ddy, sse2.ddy, sizeof r.ddy), 0);
        }
    }
}
