// The sky's and the clouds' pixel programs over many pixels at once: its uniform values, and one copy of the
// lane code per instruction set (FXSkyLanes.inl, compiled by FXSkyLanesSse2.cpp, FXSkyLanesAvx2.cpp and
// FXSkyLanesAvx512.cpp with other code-generation flags, so they share no inline code with the rest).
// The scattering's exponentials are worked out by a series of our own, the same in one lane as in
// sixteen, so that every form gives a pixel the same bits.
#pragma once

#include "platform/d3d9/SoftRaster.h"

#include <cstdint>

namespace fxsky {

// What every pixel of a sky draw shares, from the pixel constants (see FXSkyPrograms.cpp), with the
// products of constants that every pixel would otherwise form again.
struct SkyUniforms {
    float projection[4][4]; // c0-c3: the inverse projection's columns
    float rotation[4][4];   // c4-c7: camera to global
    float camera[3], height;
    float outerGap;         // |camera|^2 less the atmosphere's outer radius squared, worked out in doubles
    float light[2][3];      // towards the moon, the sun
    float extinction[2][3]; // 4 pi (kr / wavelength^4 + km) per band and channel
    float rayleigh[2][3];   // kr e / wavelength^4
    float mie[2];           // km e
    float g[2];
    float exposure;
};
SkyUniforms SkyUniformsOf(const d3d9::PixelContext& context);

// What every pixel of a cloud layer's draw shares, from the pixel constants (see FXSkyPrograms.cpp).
struct CloudUniforms {
    float projection[4][4]; // c0-c3: the inverse projection's columns
    float rotation[4][4];   // c4-c7: camera to global
    float horizontal[4][4]; // c8-c11: global to horizontal
    float camera[3];
    float fromLight[3];
    float gap;                 // |camera|^2 less the layer's radius squared, worked out in doubles
    float cameraHorizontal[2]; // the camera's first two horizontal coordinates, worked out in doubles
    float white[3], grey[3], fog[3], ambient[3], diffuse[3];
    float cover, sharpness, fogMax, size, offset[2];
};

CloudUniforms CloudUniformsOf(const d3d9::PixelContext& context);

// The colour of the pixel at clip position (x, y); the pixel program's bits, and the same for lanes.
namespace sse2 {
void ShadePixel(const SkyUniforms& u, float x, float y, float color[4]);
void ShadeRun(d3d9::QuadRun& run, const SkyUniforms& u);
void ShadeQuad(const float varyings[d3d9::kVaryingCount][4][4], const SkyUniforms& u, float color[4][4]);
void ShadeCloudPixel(const CloudUniforms& u, const d3d9::PixelContext& context, float x, float y,
                     float color[4]);
void ShadeCloudRun(d3d9::QuadRun& run, const d3d9::PixelContext& context, const CloudUniforms& u);
void ShadeCloudQuad(const float varyings[d3d9::kVaryingCount][4][4], const d3d9::PixelContext& context,
                    uint32_t mask, const CloudUniforms& u, float color[4][4]);
} // namespace sse2
namespace avx2 {
void ShadeRun(d3d9::QuadRun& run, const SkyUniforms& u);
void ShadeQuad(const float varyings[d3d9::kVaryingCount][4][4], const SkyUniforms& u, float color[4][4]);
void ShadeCloudRun(d3d9::QuadRun& run, const d3d9::PixelContext& context, const CloudUniforms& u);
void ShadeCloudQuad(const float varyings[d3d9::kVaryingCount][4][4], const d3d9::PixelContext& context,
                    uint32_t mask, const CloudUniforms& u, float color[4][4]);
} // namespace avx2
namespace avx512 {
void ShadeRun(d3d9::QuadRun& run, const SkyUniforms& u);
void ShadeQuad(const float varyings[d3d9::kVaryingCount][4][4], const SkyUniforms& u, float color[4][4]);
void ShadeCloudRun(d3d9::QuadRun& run, const d3d9::PixelContext& context, const CloudUniforms& u);
void ShadeCloudQuad(const float varyings[d3d9::kVaryingCount][4][4], const d3d9::PixelContext& context,
                    uint32_t mask, const CloudUniforms& u, float color[4][4]);
} // namespace avx512

} // namespace fxsky
