// The terrain's pixel programs two quads at a time (or one): their uniform values, and one copy of the
// lane code per instruction set (FXTerrainLanes.inl, compiled by FXTerrainLanesSse2.cpp and
// FXTerrainLanesAvx2.cpp with other code-generation flags, so they share no inline code with the rest).
#pragma once

#include "platform/d3d9/SoftRaster.h"

#include <cstdint>

namespace fxterrain {

enum TerrainProgram : uint8_t { kBase, kDetail1D, kDetail1DNoBump, kDetail3D, kDetail3DNoBump };

// What every pixel of a draw shares, worked out once per run (or per pixel by the general loop) by
// TerrainUniformsOf, so that every form of the programs starts from the same bits.
struct TerrainUniforms {
    float camera[3];
    float light[3];    // unit direction towards the light
    float diffuse[3];  // gLightDiffuseColor
    float sky[3];      // gLightSkyColor
    float fogColor[3]; // gFogColor
    float fogScale;    // 1 / gFogMaxDistance; 0 without fog
    float sizeFactor;  // gSizeInPixelsFactor
    // Per texture pair (the three-axis detail's X, Y and Z; the others use the first): the specular
    // colour times the material's specular level, and the specular power 100 glossiness^2 + 1.
    float specular[3][3];
    float exponent[3];
};

TerrainUniforms TerrainUniformsOf(const d3d9::PixelContext& context, TerrainProgram program);

// The fog fraction at a distance.
inline float TerrainFog(float distance, float fogScale) {
    const float fog = distance * fogScale;
    return fog < 1.0f ? fog : 1.0f;
}

// One program over a run's quads, two at a time; and over one quad (its pixels in lanes 0 to 3, the
// colours by pixel). Each lane gives the bits the pixel program gives its pixel.
namespace sse2 {
void ShadeRun(TerrainProgram program, d3d9::QuadRun& run, const d3d9::PixelContext& context,
              const TerrainUniforms& u);
void ShadeQuad(TerrainProgram program, const float varyings[d3d9::kVaryingCount][4][4],
               const d3d9::PixelContext& context, uint32_t mask, float color[4][4], const TerrainUniforms& u);
} // namespace sse2
namespace avx2 {
void ShadeRun(TerrainProgram program, d3d9::QuadRun& run, const d3d9::PixelContext& context,
              const TerrainUniforms& u);
void ShadeQuad(TerrainProgram program, const float varyings[d3d9::kVaryingCount][4][4],
               const d3d9::PixelContext& context, uint32_t mask, float color[4][4], const TerrainUniforms& u);
} // namespace avx2
// Four quads at a time with AVX-512 (and two with AVX2 for the rest of a run).
namespace avx512 {
void ShadeRun(TerrainProgram program, d3d9::QuadRun& run, const d3d9::PixelContext& context,
              const TerrainUniforms& u);
void ShadeQuad(TerrainProgram program, const float varyings[d3d9::kVaryingCount][4][4],
               const d3d9::PixelContext& context, uint32_t mask, float color[4][4], const TerrainUniforms& u);
} // namespace avx512

} // namespace fxterrain
