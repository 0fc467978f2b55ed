// The sky and cloud programs over a run of quads and over one quad give every pixel the bits of the
// pixel program, in the SSE2 copy and the best one the processor takes; and the sky's pixels, worked
// out in floats, are the atmosphere's scattering in doubles with the library's exponential to within
// a two-hundredth of an 8-bit colour step.
#include "fx/FXPrograms.h"
#include "fx/FXSkyLanes.h"

#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Raw.h"
#include "platform/d3d9/SoftRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using d3d9::kVaryingCount;

constexpr double kSkyInnerRadius = 6371007.0;

// A camera 40 m above the sea looking north and a little up, a wide inverse projection, the sun low in
// the east (its glow in view) and the moon high in the west.
struct SkyScene {
    d3d9::PipelineState state;
    d3d9::PixelContext context{};

    SkyScene() {
        auto set = [&](int c, float x, float y, float z, float w) {
            state.psConstF[size_t(c)] = {x, y, z, w};
        };
        // Clip to camera: x right, y up, the far plane at z = 1 (columns of the row-vector matrix).
        set(0, 1.2f, 0, 0, 0);
        set(1, 0, 0.7f, 0, 0);
        set(2, 0, 0, 0, 1);
        set(3, 0, 0, 0.9f, 1);
        // Camera (x right, y up, z ahead) to global (z up at the camera's place, y north).
        set(4, 1, 0, 0, 0);
        set(5, 0, 0.2f, 0.98f, 0);
        set(6, 0, 0.98f, -0.2f, 0);
        set(7, 0, 0, 0, 1);
        set(8, 0, 0, float(kSkyInnerRadius + 40), 0);
        set(9, float(kSkyInnerRadius + 40), 0, 0, 0);
        set(10, -0.5f, 0.1f, 0.86f, 0); // moon
        set(11, 0.8f, 0.55f, 0.23f, 0); // sun
        set(12, 0.4f, 0, 0, 0);
        set(13, 20, 0, 0, 0);
        set(14, 0.0025f, 0, 0, 0);
        set(15, 0.0025f, 0, 0, 0);
        set(16, 0.001f, 0, 0, 0);
        set(17, 0.001f, 0, 0, 0);
        set(18, -0.75f, 0, 0, 0);
        set(19, -0.98f, 0, 0, 0);
        set(20, 2, 0, 0, 0);
        context.state = &state;
    }
};

// The clip position of lane `lane`: a spread over the view, with the screen's corners and centre.
void ClipOf(uint32_t lane, float& x, float& y) {
    static const float corners[5][2] = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}, {0, 0}};
    if (lane < 5) {
        x = corners[lane][0], y = corners[lane][1];
        return;
    }
    x = std::sin(1.7f * float(lane)) * 0.999f;
    y = std::cos(0.61f * float(lane) * float(lane)) * 0.999f;
}

// The pixel program's colour at lane `lane`'s clip position, which comes back in x and y.
void SkyLanesPixelAt(const d3d9::BuiltinProgram& program, const d3d9::PixelContext& context, uint32_t lane, float& x,
                     float& y, float color[4]) {
    float pixel[kVaryingCount][4] = {};
    ClipOf(lane, pixel[0][0], pixel[0][1]);
    x = pixel[0][0];
    y = pixel[0][1];
    program.runPixel(pixel, context, color);
}

std::unique_ptr<d3d9::QuadRun> MakeSkyRun(uint32_t count) {
    auto run = std::make_unique<d3d9::QuadRun>();
    std::memset(run->varyings.lanes, 0, sizeof run->varyings.lanes);
    run->count = count;
    for (uint32_t q = 0; q < count + (count & 1); ++q) {
        static const uint32_t masks[5] = {15, 15, 6, 15, 9};
        run->mask[q] = q < count ? masks[q % 5] : 0;
        run->x[q] = int32_t(2 * q);
        run->y[q] = 0;
        if (q < count)
            for (uint32_t p = 0; p < 4; ++p)
                ClipOf(4 * q + p, run->varyings[0][0][4 * q + p], run->varyings[0][1][4 * q + p]);
    }
    return run;
}

// A cloud layer 2 km up under the same camera: a 16-texel tiled texture of hashed texels, 5 km a
// side, fog at 30 km, and pixels left out of some quads.
struct CloudScene : SkyScene {
    d3d9::PixelStore texels;
    d3d9::SamplerCache samplers[d3d9::kSamplerCount];

    CloudScene() {
        auto set = [&](int c, float x, float y, float z, float w) {
            state.psConstF[size_t(c)] = {x, y, z, w};
        };
        set(8, 1, 0, 0, 0);
        set(9, 0, 1, 0, 0);
        set(10, 0, 0, 1, 0);
        set(11, 0, 0, 0, 1);
        set(12, 0, 0, float(kSkyInnerRadius + 40), 0);
        set(13, -0.3f, 0.2f, -0.93f, 0);
        set(14, 1, 1, 1, 0);
        set(15, 0.4f, 0.42f, 0.45f, 0);
        set(16, 0.7f, 0.75f, 0.8f, 0);
        set(17, 0.3f, 0.3f, 0.35f, 0);
        set(18, 0.8f, 0.75f, 0.7f, 0);
        set(19, 2000, 0, 0, 0);
        set(20, 0.6f, 0, 0, 0);
        set(21, 3, 0, 0, 0);
        set(22, 30000, 0, 0, 0);
        set(23, 5000, 0, 0, 0);
        set(24, 0.3f, 0.7f, 0, 0);
        texels.Allocate(D3DFMT_A8R8G8B8, 16, 16, 1);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                const uint32_t word = (x * 0x2F1u + y * 0x1C3u + 5) * 2654435761u;
                std::memcpy(texels.At(x, y), &word, 4);
            }
        d3d9::SamplerCache& cache = samplers[0];
        cache.texture = reinterpret_cast<IDirect3DBaseTexture9*>(this); // only tested for null
        cache.levelCount = 1;
        cache.levels[0] = &texels;
        cache.width = cache.height = 16;
        cache.minFilter = cache.magFilter = D3DTEXF_LINEAR;
        cache.addressU = cache.addressV = D3DTADDRESS_WRAP;
        context.samplers = samplers;
    }
};

TEST(FXSkyLanes, RunsAndQuadsGiveEachPixelThePixelProgramsBits) {
    FXRegisterSkyPrograms();
    CloudScene scene;
    for (const char* name : {"fx_sky", "fx_cloud"}) {
        const d3d9::BuiltinProgram* program = d3d9::FindBuiltinProgram(name, false);
        ASSERT_TRUE(program && program->runQuad && program->runQuads);
        for (uint32_t count : {5u, 7u, 32u}) {
            const auto original = MakeSkyRun(count);
            int thin = 0; // pixels of partial density
            for (d3d9::RasterPixelPath path : {d3d9::RasterPixelPath::kSse2, d3d9::RasterPixelPath::kBest}) {
                d3d9::SetRasterPixelPath(path);
                auto run = std::make_unique<d3d9::QuadRun>(*original);
                program->runQuads(*run, scene.context);
                for (uint32_t q = 0; q < count; ++q) {
                    float varyings[kVaryingCount][4][4] = {};
                    for (int i = 0; i < 2; ++i)
                        std::memcpy(varyings[0][i], &original->varyings[0][i][4 * q], sizeof varyings[0][i]);
                    uint32_t mask = original->mask[q];
                    float quad[4][4];
                    program->runQuad(varyings, scene.context, mask, quad);
                    EXPECT_EQ(mask, original->mask[q]);
                    EXPECT_EQ(run->mask[q], original->mask[q]);
                    for (uint32_t p = 0; p < 4; ++p) {
                        if (!(mask & (1u << p)))
                            continue;
                        float pixel[kVaryingCount][4] = {};
                        pixel[0][0] = varyings[0][0][p];
                        pixel[0][1] = varyings[0][1][p];
                        float expected[4];
                        program->runPixel(pixel, scene.context, expected);
                        thin += expected[3] > 0 && expected[3] < 1;
                        const uint32_t lane = 4 * q + p;
                        for (int i = 0; i < 4; ++i) {
                            SCOPED_TRACE(testing::Message()
                                         << name << " path " << int(path) << " lane " << lane << " channel "
                                         << i << ": " << expected[i]);
                            EXPECT_EQ(std::memcmp(&expected[i], &run->color[i][lane], 4), 0)
                                << run->color[i][lane];
                            EXPECT_EQ(std::memcmp(&expected[i], &quad[p][i], 4), 0) << quad[p][i];
                        }
                    }
                }
            }
            // The cloud fixture reaches thin cloud, where the texture shows.
            if (std::strcmp(name, "fx_cloud") == 0) {
                EXPECT_GT(thin, 10);
            }
        }
    }
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
}

using SkyLanesShadeRun = void (*)(d3d9::QuadRun&, const fxsky::SkyUniforms&);
using SkyLanesShadeQuad = void (*)(const float[kVaryingCount][4][4], const fxsky::SkyUniforms&, float[4][4]);

// Each instruction-set copy the processor can run, whichever the device would pick: 5 quads and
// padding are one group of sixteen lanes and a last eight where vectors hold sixteen.
TEST(FXSkyLanes, EveryCopyGivesEachPixelThePixelProgramsBits) {
    FXRegisterSkyPrograms();
    SkyScene scene;
    const d3d9::BuiltinProgram* program = d3d9::FindBuiltinProgram("fx_sky", false);
    ASSERT_TRUE(program);
    const fxsky::SkyUniforms u = fxsky::SkyUniformsOf(scene.context);
    std::vector<std::tuple<const char*, SkyLanesShadeRun, SkyLanesShadeQuad>> copies = {
        {"sse2", fxsky::sse2::ShadeRun, fxsky::sse2::ShadeQuad}};
    if (__builtin_cpu_supports("avx2"))
        copies.emplace_back("avx2", fxsky::avx2::ShadeRun, fxsky::avx2::ShadeQuad);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2"))
        copies.emplace_back("avx512", fxsky::avx512::ShadeRun, fxsky::avx512::ShadeQuad);
    for (uint32_t count : {5u, 7u, 32u}) {
        const auto original = MakeSkyRun(count);
        for (const auto& [name, shadeRun, shadeQuad] : copies) {
            auto run = std::make_unique<d3d9::QuadRun>(*original);
            shadeRun(*run, u);
            for (uint32_t q = 0; q < count; ++q) {
                float varyings[kVaryingCount][4][4] = {};
                for (int i = 0; i < 2; ++i)
                    std::memcpy(varyings[0][i], &original->varyings[0][i][4 * q], sizeof varyings[0][i]);
                float quad[4][4];
                shadeQuad(varyings, u, quad);
                for (uint32_t p = 0; p < 4; ++p) {
                    float pixel[kVaryingCount][4] = {};
                    pixel[0][0] = varyings[0][0][p];
                    pixel[0][1] = varyings[0][1][p];
                    float expected[4];
                    program->runPixel(pixel, scene.context, expected);
                    const uint32_t lane = 4 * q + p;
                    for (int i = 0; i < 4; ++i) {
                        SCOPED_TRACE(testing::Message() << name << " count " << count << " lane " << lane
                                                        << " channel " << i << ": " << expected[i]);
                        EXPECT_EQ(std::memcmp(&expected[i], &run->color[i][lane], 4), 0) << run->color[i][lane];
                        EXPECT_EQ(std::memcmp(&expected[i], &quad[p][i], 4), 0) << quad[p][i];
                    }
                }
            }
        }
    }
}

// The single-scattering sky of two samples from inside the atmosphere, with std::exp.
double ReferenceScale(double cosine) {
    const double x = 1 - cosine;
    return 0.25 * std::exp(-0.00287 + x * (0.459 + x * (3.83 + x * (-6.80 + x * 5.25))));
}

void ReferenceSky(const d3d9::PipelineState& state, float x, float y, double color[3]) {
    const auto& k = state.psConstF;
    float camera4[4];
    for (int c = 0; c < 4; ++c)
        camera4[c] = x * k[size_t(c)][0] + y * k[size_t(c)][1] + k[size_t(c)][2] + k[size_t(c)][3];
    const float w = camera4[3] != 0 ? camera4[3] : 1.0f;
    double d[3];
    for (int c = 0; c < 3; ++c) {
        const auto& r = k[size_t(4 + c)];
        d[c] = camera4[0] / w * r[0] + camera4[1] / w * r[1] + camera4[2] / w * r[2];
    }
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& v : d)
        v /= length;
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const double s[3] = {k[8][0], k[8][1], k[8][2]}, height = k[9][0];
    const double b = -dot(d, s);
    const double far = b + std::sqrt(std::max(0.0, b * b - (dot(s, s) - 42644587675648.0)));
    const double offset =
        std::exp((kSkyInnerRadius - height) * 2.5113768e-05) * ReferenceScale(dot(d, s) / height);
    const double light[2][3] = {{k[10][0], k[10][1], k[10][2]}, {k[11][0], k[11][1], k[11][2]}};
    const double invWave4[3] = {5.6020455, 9.473284, 19.643803}, fourPi = 12.566371;
    double front[2][3] = {};
    for (int sample = 0; sample < 2; ++sample) {
        const double t = far / 2 * (0.5 + sample);
        const double q[3] = {s[0] + d[0] * t, s[1] + d[1] * t, s[2] + d[2] * t};
        const double h = std::sqrt(dot(q, q));
        const double depth = std::exp((kSkyInnerRadius - h) * 2.5113768e-05);
        for (int band = 0; band < 2; ++band) {
            const double scatter =
                offset + depth * (ReferenceScale(dot(light[band], q) / h) - ReferenceScale(dot(d, q) / h));
            for (int c = 0; c < 3; ++c)
                front[band][c] +=
                    std::exp(-scatter * (invWave4[c] * k[14 + band][0] + k[16 + band][0]) * fourPi) * depth *
                    far / 2 * 6.278442e-06;
        }
    }
    double sum[3] = {};
    for (int band = 0; band < 2; ++band) {
        const double cosine = -dot(light[band], d), g = k[18 + band][0], e = k[12 + band][0];
        const double base = 1 + g * g - 2 * g * cosine;
        const double mie = 1.5 * (1 - g * g) * (1 + cosine * cosine) / ((2 + g * g) * std::pow(base, 1.5));
        for (int c = 0; c < 3; ++c)
            sum[c] += front[band][c] * e *
                      (invWave4[c] * k[14 + band][0] * 0.75 * (1 + cosine * cosine) + k[16 + band][0] * mie);
    }
    for (int c = 0; c < 3; ++c)
        color[c] = 1 - std::exp(-k[20][0] * sum[c]);
}

TEST(FXSkyLanes, PixelsAreTheScatteringWithTheLibrarysExponential) {
    FXRegisterSkyPrograms();
    SkyScene scene;
    const d3d9::BuiltinProgram* program = d3d9::FindBuiltinProgram("fx_sky", false);
    ASSERT_TRUE(program);
    double brightest = 0, darkest = 1;
    for (uint32_t lane = 0; lane < 200; ++lane) {
        float x, y, color[4];
        SkyLanesPixelAt(*program, scene.context, lane, x, y, color);
        double expected[3];
        ReferenceSky(scene.state, x, y, expected);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(color[c], expected[c], 2e-5) << "lane " << lane << " channel " << c;
            brightest = std::max(brightest, expected[c]);
            darkest = std::min(darkest, expected[c]);
        }
        EXPECT_EQ(color[3], 1);
    }
    // The fixture spans dark and bright sky.
    EXPECT_LT(darkest, 0.3);
    EXPECT_GT(brightest, 0.6);
}

// The cloud density at clip position (x, y) with the layer's hit worked out in doubles; false where
// the view meets the layer more than `reach` metres away.
bool ReferenceCloudDensity(const CloudScene& scene, float x, float y, double reach, double& density) {
    const auto& k = scene.state.psConstF;
    float camera4[4];
    for (int c = 0; c < 4; ++c)
        camera4[c] = x * k[size_t(c)][0] + y * k[size_t(c)][1] + k[size_t(c)][2] + k[size_t(c)][3];
    const float w = camera4[3] != 0 ? camera4[3] : 1.0f;
    double d[3];
    for (int c = 0; c < 3; ++c) {
        const auto& r = k[size_t(4 + c)];
        d[c] = double(camera4[0] / w) * r[0] + double(camera4[1] / w) * r[1] + double(camera4[2] / w) * r[2];
    }
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& v : d)
        v /= length;
    const double s[3] = {k[12][0], k[12][1], k[12][2]}, radius = kSkyInnerRadius + k[19][0];
    const double b = -(d[0] * s[0] + d[1] * s[1] + d[2] * s[2]);
    const double t =
        b + std::sqrt(std::max(0.0, b * b - (s[0] * s[0] + s[1] * s[1] + s[2] * s[2] - radius * radius)));
    if (t > reach)
        return false;
    double horizontal[2];
    for (int c = 0; c < 2; ++c) {
        const auto& column = k[size_t(8 + c)];
        horizontal[c] = (s[0] + d[0] * t) * column[0] + (s[1] + d[1] * t) * column[1] +
                        (s[2] + d[2] * t) * column[2] + column[3];
    }
    float texel[4];
    d3d9::SampleTextureLod(scene.context, 0, float(horizontal[0] / k[23][0] + k[24][0]),
                           float(horizontal[1] / k[23][0] + k[24][1]), 0, texel);
    density = std::clamp((texel[0] - (1 - double(k[20][0]))) * k[21][0], 0.0, 1.0);
    return true;
}

// The layer's hits within 250 km, where looking up from near the sea takes the difference of two
// numbers near the earth's radius, land where doubles put them: the density within a quarter of an
// 8-bit step.
TEST(FXSkyLanes, CloudsMeetTheLayerWhereDoublesDo) {
    FXRegisterSkyPrograms();
    CloudScene scene;
    const d3d9::BuiltinProgram* program = d3d9::FindBuiltinProgram("fx_cloud", false);
    ASSERT_TRUE(program);
    int near = 0, thin = 0;
    for (uint32_t lane = 0; lane < 2000; ++lane) {
        float x, y, color[4];
        SkyLanesPixelAt(*program, scene.context, lane, x, y, color);
        double expected = 0;
        if (!ReferenceCloudDensity(scene, x, y, 250e3, expected))
            continue;
        EXPECT_NEAR(color[3], expected, 1e-3) << "lane " << lane;
        ++near;
        thin += expected > 0 && expected < 1;
    }
    EXPECT_GT(near, 500);
    EXPECT_GT(thin, 100);
}

} // namespace
