// The sea's lane programs give every pixel of a run the bits of the pixel program: each instruction-set
// copy the processor has (SSE2, AVX2, AVX-512), called directly, and the registered run and quad
// programs; with textures that take every way of the lookups (eight-lane samplers with mip levels, the
// reflection and refraction maps of one shape or of two, 16-bit and float maps read in the lanes
// and through the quad lookups) and highlight powers on both sides of the series' range.
#include "fx/FXWaterLanes.h"
#include "fx/FXWaterPrograms.h"
#include "FXLanePixels.h"

#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Raw.h"
#include "platform/d3d9/SoftRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using d3d9::kVaryingCount;

// A texture of `levels` levels of one format, each half the last (at least 1), filled with a hashed
// pattern; A8R8G8B8 ones also described for the eight-lane samplers.
struct WaterLanesTexture {
    d3d9::PixelStore levels[3];
    d3d9::quad::Texture lanes;
    uint32_t count = 0;

    WaterLanesTexture(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t levelCount, uint32_t seed)
        : count(levelCount) {
        for (uint32_t l = 0; l < levelCount; ++l) {
            const uint32_t w = std::max(width >> l, 1u), h = std::max(height >> l, 1u);
            levels[l].Allocate(format, w, h, 1);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t hash = (x * 0x2F1u + y * 0x1C3u + l * 0x77u + seed) * 2654435761u;
                    uint8_t* at = levels[l].At(x, y);
                    if (format == D3DFMT_A8R8G8B8) {
                        std::memcpy(at, &hash, 4);
                    } else if (format == D3DFMT_A16B16G16R16) {
                        const uint16_t words[4] = {uint16_t(hash), uint16_t(hash >> 7), uint16_t(hash >> 16),
                                                   uint16_t(hash >> 3)};
                        std::memcpy(at, words, 8);
                    } else {
                        const float values[4] = {float(hash % 4000) / 100.0f, float(hash % 97) / 97.0f,
                                                 float(hash % 89) / 89.0f, float(hash % 83) / 83.0f};
                        std::memcpy(at, values, format == D3DFMT_R32F ? 4 : 16);
                    }
                }
        }
        if (format == D3DFMT_A8R8G8B8) {
            lanes.fast = true;
            lanes.levelCount = levelCount;
            lanes.maxLevel = 0;
            for (uint32_t l = 0; l < levelCount; ++l)
                lanes.levels[l] = {levels[l].bytes.data(), levels[l].pitch, int32_t(levels[l].width),
                                   int32_t(levels[l].height)};
            lanes.width = float(width);
            lanes.height = float(height);
        }
    }

    void Describe(d3d9::SamplerCache& cache, uint32_t address) {
        cache.texture = reinterpret_cast<IDirect3DBaseTexture9*>(this); // only tested for null
        cache.levelCount = count;
        for (uint32_t l = 0; l < count; ++l)
            cache.levels[l] = &levels[l];
        cache.width = float(levels[0].width);
        cache.height = float(levels[0].height);
        cache.minFilter = cache.magFilter = D3DTEXF_LINEAR;
        cache.mipFilter = count > 1 ? D3DTEXF_LINEAR : D3DTEXF_NONE;
        cache.addressU = cache.addressV = address;
        if (lanes.fast) {
            lanes.minFilter = lanes.magFilter = cache.minFilter;
            lanes.mipFilter = cache.mipFilter;
            lanes.addressU = lanes.addressV = address;
            cache.lanes = &lanes;
        }
    }
};

// How a case stores and sets the inputs that choose the lookups' ways.
struct WaterLanesCase {
    D3DFORMAT distance;   // the object-distance map's format
    float power;          // the highlight's power
    bool pairedMaps;      // reflection and refraction of one shape, marked alike
    bool reflection;      // the reflection map on
    bool refraction;      // the refraction map bound
};

// The sea with every layer, three trains with profiles (one of 16-bit texels) and a fourth without,
// two bow waves (one of 16-bit texels) and a third that is active but has no length.
struct WaterLanesScene {
    d3d9::PipelineState state;
    WaterLanesTexture fresnel{D3DFMT_A8R8G8B8, 64, 1, 1, 1}, bump{D3DFMT_A8R8G8B8, 16, 16, 3, 2},
        foam{D3DFMT_A8R8G8B8, 16, 16, 3, 3}, breakers{D3DFMT_A16B16G16R16, 16, 16, 1, 4},
        reflection{D3DFMT_A8R8G8B8, 64, 32, 1, 5}, refraction{D3DFMT_A8R8G8B8, 64, 32, 1, 6},
        refractionOther{D3DFMT_A8R8G8B8, 32, 32, 1, 7}, sky{D3DFMT_A8R8G8B8, 4, 1, 1, 8},
        train0{D3DFMT_A8R8G8B8, 64, 1, 3, 9}, train1{D3DFMT_A16B16G16R16, 64, 1, 3, 10},
        train2{D3DFMT_A8R8G8B8, 32, 1, 1, 11}, bow0{D3DFMT_A8R8G8B8, 16, 16, 1, 12},
        bow1{D3DFMT_A16B16G16R16, 16, 1, 1, 13};
    std::unique_ptr<WaterLanesTexture> distance;
    d3d9::SamplerCache samplers[d3d9::kSamplerCount];
    d3d9::PixelContext context{};

    explicit WaterLanesScene(const WaterLanesCase& c) {
        auto set = [&](int r, std::initializer_list<float> values) {
            std::copy(values.begin(), values.end(), state.psConstF[size_t(r)].begin());
        };
        set(0, {0.8f, 0.75f, 0.7f});
        set(1, {0.2f, 0.25f, 0.3f});
        set(2, {0.9f, 0.9f, 0.8f});
        set(3, {0.1f, 0.3f, 0.35f});
        set(4, {6});
        set(5, {0.6f, 0.65f, 0.7f});
        set(6, {300});
        set(7, {c.power});
        set(8, {1, -2, 3});
        set(9, {0.3f, -0.2f, -0.9f});
        set(10, {40, 24}); // the maps are larger: the right of the run reads past their edges
        set(11, {0.8f});
        set(12, {0.6f});
        set(13, {0.1f});
        set(14, {0.3f});
        set(15, {0.05f});
        set(16, {0.1f, 0.2f});
        set(17, {0.6f});
        set(18, {-0.8f});
        set(19, {0.07f});
        set(20, {0.5f});
        set(21, {0.3f, 0.1f});
        set(22, {1});
        set(23, {0});
        set(24, {0.05f});
        set(25, {0.2f});
        set(26, {0, 0.4f});
        set(27, {4});
        const float cosines[4] = {0.6f, -0.8f, 1, 0}, sines[4] = {0.8f, 0.6f, 0, 1};
        for (int i = 0; i < 4; ++i) {
            set(28 + i, {cosines[i]});
            set(32 + i, {sines[i]});
            set(36 + i, {1.0f / float(5 + 4 * i)});
            set(40 + i, {0.1f * float(i)});
        }
        for (int j = 0; j < 4; ++j) {
            set(44 + j, {j == 2 ? 0.0f : 1.0f});
            set(48 + 4 * j, {0.9f, -0.1f, 0.2f, -3.0f * float(j)});
            set(49 + 4 * j, {0.1f, 0.95f, 0, 1.5f});
            set(64 + j, {12});
            set(68 + j, {j == 3 ? 0.0f : 10.0f + float(j)});
            set(72 + j, {0.8f});
            set(76 + j, {-0.5f, 1});
        }
        set(80, {c.reflection ? 1.0f : 0.0f});
        set(81, {1});
        set(82, {1});

        fresnel.Describe(samplers[0], D3DTADDRESS_CLAMP);
        bump.Describe(samplers[1], D3DTADDRESS_WRAP);
        foam.Describe(samplers[2], D3DTADDRESS_WRAP);
        breakers.Describe(samplers[3], D3DTADDRESS_WRAP);
        reflection.Describe(samplers[4], D3DTADDRESS_CLAMP);
        if (c.refraction)
            (c.pairedMaps ? refraction : refractionOther).Describe(samplers[5], D3DTADDRESS_CLAMP);
        if (c.pairedMaps && c.refraction) {
            samplers[4].sameShape = 1u << 5;
            samplers[5].sameShape = 1u << 4;
        }
        distance = std::make_unique<WaterLanesTexture>(c.distance, 64, 32, 1, 14);
        distance->Describe(samplers[6], D3DTADDRESS_CLAMP);
        sky.Describe(samplers[7], D3DTADDRESS_CLAMP);
        train0.Describe(samplers[8], D3DTADDRESS_WRAP);
        train1.Describe(samplers[9], D3DTADDRESS_WRAP);
        train2.Describe(samplers[10], D3DTADDRESS_WRAP);
        bow0.Describe(samplers[12], D3DTADDRESS_CLAMP);
        bow1.Describe(samplers[13], D3DTADDRESS_CLAMP);
        bow0.Describe(samplers[15], D3DTADDRESS_CLAMP);
        context.state = &state;
        context.samplers = samplers;
    }
};

// A run of `count` quads (an odd count ends in padding) with pixels left out, a quad without any,
// points seen from above and from below the surface, trains and bow waves that reach some pixels
// only, and derivatives that differ from quad to quad.
std::unique_ptr<d3d9::QuadRun> MakeWaterRun(uint32_t count) {
    auto run = std::make_unique<d3d9::QuadRun>();
    run->count = count;
    const uint32_t masks[7] = {15, 5, 0, 15, 8, 15, 14};
    std::memset(run->varyings.lanes, 0, sizeof run->varyings.lanes);
    for (uint32_t q = 0; q < count + (count & 1); ++q) {
        run->mask[q] = q < count ? masks[q % 7] : 0;
        run->x[q] = int32_t(4 * q);
        run->y[q] = int32_t(3 + q % 5);
        for (int i = 0; i < 4; ++i) {
            run->ddx[q][i] = 0.04f * float(q + 1) * float(i + 1);
            run->ddy[q][i] = 0.06f * float(16 - q) / float(i + 1);
        }
        if (q == count)
            continue;
        for (uint32_t p = 0; p < 4; ++p) {
            const uint32_t lane = 4 * q + p;
            const float s = float(lane);
            auto& v = run->varyings;
            v[0][0][lane] = 2 + 1.7f * s;
            v[0][1][lane] = -8 + 0.9f * s;
            v[0][2][lane] = lane % 9 == 4 ? 5.0f : 0.3f * float(p) - 0.2f; // above the camera: seen from below
            for (int i = 0; i < 4; ++i)
                v[1][i][lane] = (lane + uint32_t(i)) % 4 == 0 ? 0.0f : 0.2f + 0.15f * float(i) + 0.01f * s;
            for (int j = 0; j < 4; ++j)
                v[2][j][lane] = (lane + uint32_t(j)) % 3 == 0 ? 0.0f : 0.5f + 0.1f * float(j);
        }
    }
    return run;
}

using WaterLanesShade = void (*)(d3d9::QuadRun&, const d3d9::PixelContext&, const fxwater::WaterUniforms&);

TEST(FXWaterLanes, EveryCopyGivesEachPixelThePixelProgramsBits) {
    FXRegisterWaterPrograms();
    const d3d9::BuiltinProgram* program = d3d9::FindBuiltinProgram("fx_water", false);
    ASSERT_TRUE(program && program->runPixel && program->runQuad && program->runQuads);
    const WaterLanesCase cases[] = {
        {D3DFMT_R32F, 40, true, true, true},
        {D3DFMT_A32B32G32R32F, 0, false, true, true},
        {D3DFMT_A16B16G16R16, 2000, true, true, false},
        {D3DFMT_A8R8G8B8, 7.5f, true, false, true},
    };
    std::vector<std::pair<const char*, WaterLanesShade>> copies = {{"sse2", fxwater::sse2::ShadeRun}};
    if (__builtin_cpu_supports("avx2"))
        copies.emplace_back("avx2", fxwater::avx2::ShadeRun);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2"))
        copies.emplace_back("avx512", fxwater::avx512::ShadeRun);
    // 7 quads and padding: one group of four, then pairs; 13 and padding: three groups, then a pair.
    for (uint32_t count : {7u, 13u}) {
        const auto original = MakeWaterRun(count);
        for (const WaterLanesCase& c : cases) {
            WaterLanesScene scene(c);
            const fxwater::WaterUniforms u = fxwater::WaterUniformsOf(scene.context);
            for (d3d9::RasterPixelPath path : {d3d9::RasterPixelPath::kSse2, d3d9::RasterPixelPath::kBest}) {
                d3d9::SetRasterPixelPath(path);
                std::vector<std::pair<std::string, std::unique_ptr<d3d9::QuadRun>>> runs;
                for (const auto& [name, shade] : copies) {
                    runs.emplace_back(name, std::make_unique<d3d9::QuadRun>(*original));
                    shade(*runs.back().second, scene.context, u);
                }
                runs.emplace_back("registered", std::make_unique<d3d9::QuadRun>(*original));
                program->runQuads(*runs.back().second, scene.context);
                int lit = 0;
                for (uint32_t q = 0; q < count; ++q) {
                    fxlanes::ForEachCoveredPixel(
                        *program, scene.context, *original, q,
                        [&](uint32_t lane, const float* expected, const float* quad) {
                            for (int i = 0; i < 4; ++i) {
                                SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << " count " << count
                                                                << " path " << int(path) << " lane " << lane
                                                                << " channel " << i << ": " << expected[i]);
                                EXPECT_EQ(std::memcmp(&expected[i], &quad[i], 4), 0) << "quad " << quad[i];
                                for (const auto& [name, run] : runs)
                                    EXPECT_EQ(std::memcmp(&expected[i], &run->color[i][lane], 4), 0)
                                        << name << " " << run->color[i][lane];
                            }
                            lit += expected[0] > 0;
                        });
                }
                EXPECT_GT(lit, 10);
            }
        }
    }
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
}

} // namespace
