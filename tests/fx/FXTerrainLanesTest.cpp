// The terrain's programs over a run of quads and over one quad give every pixel the bits of the pixel
// program, in the SSE2 copy and the best one the processor takes (AVX2, or AVX-512 four quads at a time
// with AVX2 for the rest of a run), with mip-mapped textures whose level follows each quad's own
// derivatives.
#include "fx/FXPrograms.h"
#include "fx/FXTerrainLanes.h"
#include "FXLanePixels.h"

#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Raw.h"
#include "platform/d3d9/SoftRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using d3d9::kVaryingCount;

// A texture of three mip levels (16, 8 and 4 texels a side) filled with a hashed pattern.
struct MipTexture {
    d3d9::PixelStore levels[3];

    explicit MipTexture(uint32_t seed) {
        for (uint32_t l = 0; l < 3; ++l) {
            const uint32_t size = 16u >> l;
            levels[l].Allocate(D3DFMT_A8R8G8B8, size, size, 1);
            for (uint32_t y = 0; y < size; ++y)
                for (uint32_t x = 0; x < size; ++x) {
                    const uint32_t word = (x * 0x2F1u + y * 0x1C3u + l * 0x77u + seed) * 2654435761u;
                    std::memcpy(levels[l].At(x, y), &word, 4);
                }
        }
    }

    void Describe(d3d9::SamplerCache& cache) {
        // Only tested for null: the lookups read the levels.
        cache.texture = reinterpret_cast<IDirect3DBaseTexture9*>(this);
        cache.levelCount = 3;
        for (uint32_t l = 0; l < 3; ++l)
            cache.levels[l] = &levels[l];
        cache.width = cache.height = 16;
        cache.minFilter = cache.magFilter = cache.mipFilter = D3DTEXF_LINEAR;
        cache.addressU = cache.addressV = D3DTADDRESS_WRAP;
    }
};

// Lit and fogged terrain with textures on stages 0 to 5 (diffuse and normal maps alike).
struct TerrainScene {
    d3d9::PipelineState state;
    MipTexture diffuse{1}, normals{2};
    d3d9::SamplerCache samplers[d3d9::kSamplerCount];
    d3d9::PixelContext context{};

    TerrainScene() {
        state.vsConstF[4] = {-0.4f, 0.5f, -0.75f, 0};
        state.vsConstF[5] = {0.5f, -1, 6, 1};
        const float constants[12][4] = {{0.9f, 0.85f, 0.8f},
                                        {0.3f, 0.35f, 0.4f},
                                        {1, 0.9f, 0.8f},
                                        {0.6f, 0.65f, 0.7f},
                                        {30},
                                        {6},
                                        {0.4f},
                                        {0.5f},
                                        {0.2f},
                                        {0.3f},
                                        {0.2f, 0.4f, 0.6f},
                                        {0.25f, 0.5f, 0.75f}};
        for (size_t c = 0; c < 12; ++c)
            std::memcpy(state.psConstF[c].data(), constants[c], sizeof constants[c]);
        for (uint32_t stage = 0; stage < 6; ++stage)
            (stage == 1 || stage >= 3 ? normals : diffuse).Describe(samplers[stage]);
        context.state = &state;
        context.samplers = samplers;
    }
};

// A run of `count` quads (an odd count ends in padding) with pixels left out, weights that leave
// detail layers unlit, a zero normal and normals along the axes, and derivatives that differ from quad
// to quad.
std::unique_ptr<d3d9::QuadRun> MakeRun(uint32_t count) {
    auto run = std::make_unique<d3d9::QuadRun>();
    run->count = count;
    const uint32_t masks[7] = {15, 5, 0, 15, 8, 15, 14};
    std::memset(run->varyings.lanes, 0, sizeof run->varyings.lanes);
    for (uint32_t q = 0; q < count + (count & 1); ++q) {
        run->mask[q] = q < count ? masks[q % 7] : 0;
        run->x[q] = int32_t(2 * q);
        run->y[q] = 4;
        for (int i = 0; i < 4; ++i) {
            run->ddx[q][i] = 0.03f * float(q + 1) * float(i + 1);
            run->ddy[q][i] = 0.05f * float(16 - q) / float(i + 1);
        }
        if (q == run->count)
            continue;
        for (uint32_t p = 0; p < 4; ++p) {
            const uint32_t lane = 4 * q + p;
            const float s = float(lane);
            auto& v = run->varyings;
            v[0][0][lane] = 0.37f * s;
            v[0][1][lane] = 1.1f - 0.21f * s;
            v[0][2][lane] = 0.05f * s * s;
            v[1][0][lane] = -3 + 0.4f * s;
            v[1][1][lane] = 2 + 0.9f * s;
            v[1][2][lane] = 0.3f * float(p);
            v[1][3][lane] = lane % 5 == 0 ? 0.0f : 0.1f + 0.03f * s; // weight
            v[2][0][lane] = lane == 9 ? 0.0f : lane % 7 == 3 ? 0.0f : 0.2f - 0.05f * s;
            v[2][1][lane] = lane == 9 ? 0.0f : lane % 6 == 2 ? 0.0f : 0.1f * float(p);
            v[2][2][lane] = lane == 9 ? 0.0f : 1;
            v[2][3][lane] = lane % 11 == 4 ? 0.0f : 0.5f + 0.1f * s; // detail factor
        }
    }
    return run;
}

TEST(FXTerrainLanes, RunsAndQuadsGiveEachPixelThePixelProgramsBits) {
    FXRegisterSceneryPrograms();
    TerrainScene scene;
    // 7 quads and padding: two groups of four; 13 and padding: three groups, then a pair.
    for (uint32_t count : {7u, 13u}) {
        const auto original = MakeRun(count);
        for (const char* name : {"fx_terrain_base", "fx_terrain_detail1d", "fx_terrain_detail1d_nobump",
                                 "fx_terrain_detail3d", "fx_terrain_detail3d_nobump"}) {
            const d3d9::BuiltinProgram* program = d3d9::FindBuiltinProgram(name, false);
            ASSERT_TRUE(program && program->runQuad && program->runQuads) << name;
            for (d3d9::RasterPixelPath path : {d3d9::RasterPixelPath::kSse2, d3d9::RasterPixelPath::kBest}) {
                d3d9::SetRasterPixelPath(path);
                auto run = std::make_unique<d3d9::QuadRun>(*original);
                program->runQuads(*run, scene.context);
                int black = 0, coloured = 0;
                for (uint32_t q = 0; q < run->count; ++q) {
                    EXPECT_EQ(run->mask[q], original->mask[q]) << "no pixel is discarded";
                    fxlanes::ForEachCoveredPixel(
                        *program, scene.context, *original, q,
                        [&](uint32_t lane, const float* expected, const float* quad) {
                            for (int i = 0; i < 4; ++i) {
                                SCOPED_TRACE(testing::Message() << name << " path " << int(path) << " lane "
                                                                << lane << " channel " << i << ": " << expected[i]);
                                EXPECT_EQ(std::memcmp(&expected[i], &run->color[i][lane], 4), 0)
                                    << run->color[i][lane];
                                EXPECT_EQ(std::memcmp(&expected[i], &quad[i], 4), 0) << quad[i];
                            }
                            (expected[0] == 0 && expected[1] == 0 && expected[2] == 0 ? black : coloured)++;
                        });
                }
                // The fixture reaches lit pixels and, in the detail layers, pixels they add nothing to.
                EXPECT_GT(coloured, 10) << name;
                if (std::strcmp(name, "fx_terrain_base") != 0) {
                    EXPECT_GT(black, 0) << name;
                }
            }
        }
    }
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
}

// The fog is a product with the reciprocal of its distance, worked out once: a fog distance of almost 0
// (whose reciprocal, or its product with a far distance, would overflow and trap on a raster thread)
// fogs everything but the camera's own point, and none or a negative one fogs nothing.
TEST(FXTerrainLanes, TheFogScaleStaysFiniteAndZeroMeansNoFog) {
    TerrainScene scene;
    const struct {
        float fogMax, distance, fog;
    } cases[] = {{1e-39f, 0, 0}, {1e-39f, 1e-6f, 1}, {1e-38f, 1e8f, 1}, {30, 15, 0.5f},
                 {30, 60, 1},    {0, 1e8f, 0},       {-5, 10, 0}};
    for (const auto& c : cases) {
        scene.state.psConstF[4][0] = c.fogMax;
        const fxterrain::TerrainUniforms u = fxterrain::TerrainUniformsOf(scene.context, fxterrain::kBase);
        EXPECT_TRUE(std::isfinite(c.distance * u.fogScale)) << c.fogMax << " at " << c.distance;
        EXPECT_FLOAT_EQ(fxterrain::TerrainFog(c.distance, u.fogScale), c.fog)
            << c.fogMax << " at " << c.distance;
    }
}

} // namespace
