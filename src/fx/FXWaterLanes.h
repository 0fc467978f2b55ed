// The sea's pixel program over a run's quads, two at a time (four with AVX-512): its uniform values,
// and one copy of the lane code per instruction set (FXWaterLanes.inl, compiled by FXWaterLanesSse2.cpp,
// FXWaterLanesAvx2.cpp and FXWaterLanesAvx512.cpp with other code-generation flags, so they share no
// inline code with the rest).
#pragma once

#include "platform/d3d9/SoftRaster.h"

#include <cstdint>

namespace fxwater {

inline constexpr int kTrains = 4, kBowWaves = 4;

// A detail layer's set-up: its angle's cosine and sine, reciprocal tile size, its own value (height
// factor, foam factor or breaking condition) and offset.
struct WaterLayer {
    float c, s, scale, value, offset[2];
};

// A stage read at level of detail 0 whose top level the lanes read themselves: 16-bit and float texels,
// filtered linearly and clamped or tiled at a power of two, as the quad lookups read them.
struct WaterStore {
    const uint8_t* bytes = nullptr; // null where the stage is not such a one
    int32_t pitch = 0, width = 0, height = 0;
    uint32_t format = 0; // D3DFMT_R32F, D3DFMT_A16B16G16R16 or D3DFMT_A32B32G32R32F
    bool wrapU = false, wrapV = false;
};

// A stage of one A8R8G8B8 level one texel high, filtered linearly whether magnified or minified, so
// that no level of detail changes its lookups (the Fresnel map, the sky, the trains' profiles): the
// lanes read it themselves, as the eight-lane samplers do.
struct WaterRow {
    const uint8_t* bytes = nullptr; // null where the stage is not such a one
    int32_t width = 0;
    bool wrap = false;
};

// A stage read at the level of detail of each quad's footprint whose levels the lanes read themselves
// (16-bit or float texels of one format, as WaterStore), with its sampler's filters.
struct WaterMipStore {
    static constexpr uint32_t kLevels = 12;
    uint32_t levelCount = 0; // 0 where the stage is not such a one
    uint32_t maxLevel = 0, minFilter = 0, magFilter = 0, mipFilter = 0;
    float width = 0, height = 0, lodBias = 0; // of the top level
    WaterStore levels[kLevels];
};

// What every pixel of a draw shares, copied from the pixel constants (see FXWaterPrograms.cpp) by
// WaterUniformsOf; the one value worked out, the unit vector towards the light, is worked out as the
// pixel program works it out.
struct WaterUniforms {
    float camera[3];
    float toLight[3];
    float ambient[3], diffuse[3], specular[3], water[3], fog[3];
    float fogMax, power, transparency;
    bool powerBySeries; // the highlight's power taken by fxmath::PowPositive's series (WaterSpecular)
    float targetSize[2];
    WaterLayer bump, foam, breakers;
    float morph;
    int32_t trainCount; // the trains with a profile to read, from the first
    float trainCos[kTrains], trainSin[kTrains], trainInvLength[kTrains], trainBase[kTrains];
    float trainTexel[kTrains]; // half a texel of the profile: 0.5 / width
    bool reflection, refraction, litBowWaves;
    uint32_t bowWaves; // bit j: bow wave j is active and has a length
    float bowRow[kBowWaves][2][4]; // the first two columns of the object-to-bow-wave matrix
    float bowFront[kBowWaves], bowLength[kBowWaves], bowAmplitude[kBowWaves], bowFade[kBowWaves][2];
    WaterStore distance, bowWaveStores[kBowWaves];
    WaterMipStore trainStores[kTrains];
    WaterRow fresnelRow, skyRow, trainRows[kTrains];
};

WaterUniforms WaterUniformsOf(const d3d9::PixelContext& context);

// The water over a run's quads; each lane gives the bits the pixel program gives its pixel.
namespace sse2 {
void ShadeRun(d3d9::QuadRun& run, const d3d9::PixelContext& context, const WaterUniforms& u);
} // namespace sse2
namespace avx2 {
void ShadeRun(d3d9::QuadRun& run, const d3d9::PixelContext& context, const WaterUniforms& u);
} // namespace avx2
namespace avx512 {
void ShadeRun(d3d9::QuadRun& run, const d3d9::PixelContext& context, const WaterUniforms& u);
} // namespace avx512

} // namespace fxwater
