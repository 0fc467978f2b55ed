// The sky, cloud, moon and spray programs.
//
// Sky (fx_sky): the grid's clip positions pass through; per pixel, the viewing direction (inverse
// projection c0-c3, camera to global c4-c7) goes through O'Neil's single-scattering atmosphere
// (Accurate Atmospheric Scattering, GPU Gems 2, chapter 16: sky from inside the atmosphere, two
// samples) with the sky dome's constants. Pixel constants: c8 gCameraPosGlobal, c9 gCameraDist,
// c10 gDirToMoonGlobal, c11 gDirToSunGlobal, c12 gEMoon, c13 gESun, c14 gKrMoon, c15 gKrSun,
// c16 gKmMoon, c17 gKmSun, c18 ggmMoon, c19 ggmSun, c20 gExposure.
//
// Clouds (fx_cloud): c0-c3 gMatrixPrjToCam, c4-c7 gMatrixCamToGlb, c8-c11 gMatrixGlbToHor, c12
// gCameraPosGlb, c13 gDirFromLightGlb, c14 gCloudColorWhite, c15 gCloudColorGrey, c16 gFogColor,
// c17 gLightAmbientColor, c18 gLightDiffuseColor, c19 gCloudHeight, c20 gCloudCover, c21
// gCloudSharpness, c22 gFogMaxDistance, c23 gTextureSize, c24 gTextureCloudOffset; stage 0 the
// cloud texture, sampled at its top level.
//
// Moon (fx_moon): vertex c0-c3 gMatrixObjToPrj, c4 gRadiusMoon; pixel c0 gColorMoon, c1 gDirFromSun.
// Spray (fx_spray): vertex c0-c3 gMatrixObjToPrj, c4 gCameraPos; pixel c0 gLightDiffuseColor, c1
// gLightSkyColor, c2 gFogColor, c3 gFogMaxDistance.
#include "fx/FXPrograms.h"

#include "fx/FXProgramMath.h"
#include "fx/FXSkyLanes.h"

#include <mutex>

namespace {

using namespace fxmath;
using d3d9::kVaryingCount;

constexpr double kInnerRadius = 6371007.0;         // metres, sea level
constexpr double kOuterRadius2 = 42644587675648.0; // square metres

// The grid's clip positions, just inside the far plane.
void GridVertex(const d3d9::VertexInput& in, const d3d9::PipelineState&, d3d9::VertexOutput& out) {
    out.position[0] = in.position[0];
    out.position[1] = in.position[1];
    out.position[2] = 0.999999f;
    out.position[3] = 1;
    Set(out.varyings[0], in.position, 2);
}

void SkyPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    fxsky::sse2::ShadePixel(fxsky::SkyUniformsOf(context), v[0][0], v[0][1], color);
}

void SkyQuad(const float v[kVaryingCount][4][4], const d3d9::PixelContext& context, uint32_t&,
             float color[4][4]) {
    const fxsky::SkyUniforms u = fxsky::SkyUniformsOf(context);
    if (d3d9::QuadProgramsMayUseAvx512())
        fxsky::avx512::ShadeQuad(v, u, color);
    else if (d3d9::QuadProgramsMayUseAvx2())
        fxsky::avx2::ShadeQuad(v, u, color);
    else
        fxsky::sse2::ShadeQuad(v, u, color);
}

void SkyQuads(d3d9::QuadRun& run, const d3d9::PixelContext& context) {
    const fxsky::SkyUniforms u = fxsky::SkyUniformsOf(context);
    if (d3d9::QuadProgramsMayUseAvx512())
        fxsky::avx512::ShadeRun(run, u);
    else if (d3d9::QuadProgramsMayUseAvx2())
        fxsky::avx2::ShadeRun(run, u);
    else
        fxsky::sse2::ShadeRun(run, u);
}

void CloudPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    fxsky::sse2::ShadeCloudPixel(fxsky::CloudUniformsOf(context), context, v[0][0], v[0][1], color);
}

void CloudQuad(const float v[kVaryingCount][4][4], const d3d9::PixelContext& context, uint32_t& mask,
               float color[4][4]) {
    const fxsky::CloudUniforms u = fxsky::CloudUniformsOf(context);
    if (d3d9::QuadProgramsMayUseAvx512())
        fxsky::avx512::ShadeCloudQuad(v, context, mask, u, color);
    else if (d3d9::QuadProgramsMayUseAvx2())
        fxsky::avx2::ShadeCloudQuad(v, context, mask, u, color);
    else
        fxsky::sse2::ShadeCloudQuad(v, context, mask, u, color);
}

void CloudQuads(d3d9::QuadRun& run, const d3d9::PixelContext& context) {
    const fxsky::CloudUniforms u = fxsky::CloudUniformsOf(context);
    if (d3d9::QuadProgramsMayUseAvx512())
        fxsky::avx512::ShadeCloudRun(run, context, u);
    else if (d3d9::QuadProgramsMayUseAvx2())
        fxsky::avx2::ShadeCloudRun(run, context, u);
    else
        fxsky::sse2::ShadeCloudRun(run, context, u);
}

void MoonVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float r = s.vsConstF[4][0];
    const float p[4] = {in.position[0] * r, in.position[1] * r, in.position[2] * r, 1};
    Transform(p, s.vsConstF, 0, out.position);
    Set(out.varyings[0], in.texcoord[0], 2);
    Set(out.varyings[1], in.normal, 3);
}

void MoonPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    const Constants& k = context.state->psConstF;
    float n[3] = {v[1][0], v[1][1], v[1][2]};
    Normalize3(n);
    float toSun[3] = {-k[1][0], -k[1][1], -k[1][2]};
    Normalize3(toSun);
    const float light = std::max(Dot3(n, toSun), 0.0f);
    float texel[4];
    d3d9::SampleTexture(context, 0, v[0][0], v[0][1], texel);
    for (int c = 0; c < 3; ++c)
        color[c] = texel[c] * k[0][c] * light;
    color[3] = texel[3];
}

void SprayVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    Transform(p, s.vsConstF, 0, out.position);
    Set(out.varyings[0], in.texcoord[1], 2);
    out.varyings[1][0] = in.texcoord[0][0];
    out.varyings[1][1] = Distance3(p, s.vsConstF[4].data());
}

void SprayPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    const Constants& k = context.state->psConstF;
    float texel[4];
    d3d9::SampleTexture(context, 0, v[0][0], v[0][1], texel);
    const float fog = Fog(v[1][1], k[3][0]);
    for (int c = 0; c < 3; ++c) {
        const float lit = texel[c] * (k[1][c] + k[0][c]);
        color[c] = lit + (k[2][c] - lit) * fog;
    }
    color[3] = texel[3] * v[1][0];
}

} // namespace

fxsky::SkyUniforms fxsky::SkyUniformsOf(const d3d9::PixelContext& context) {
    const fxmath::Constants& k = context.state->psConstF;
    SkyUniforms u;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 4; ++i) {
            u.projection[c][i] = k[size_t(c)][size_t(i)];
            u.rotation[c][i] = k[size_t(4 + c)][size_t(i)];
        }
    double camera2 = 0;
    for (int i = 0; i < 3; ++i) {
        u.camera[i] = k[8][size_t(i)];
        camera2 += double(u.camera[i]) * u.camera[i];
        u.light[0][i] = k[10][size_t(i)]; // moon
        u.light[1][i] = k[11][size_t(i)]; // sun
    }
    // The difference of two squares near 4e13 keeps few digits in floats.
    u.outerGap = float(camera2 - kOuterRadius2);
    u.height = k[9][0];
    constexpr double kInvWaveLength4[3] = {5.6020455, 9.473284, 19.643803};
    constexpr double kFourPi = 12.566371;
    for (int band = 0; band < 2; ++band) {
        const double e = k[size_t(12 + band)][0], kr = k[size_t(14 + band)][0], km = k[size_t(16 + band)][0];
        for (int c = 0; c < 3; ++c) {
            u.extinction[band][c] = float(kInvWaveLength4[c] * kr * kFourPi + km * kFourPi);
            u.rayleigh[band][c] = float(kInvWaveLength4[c] * kr * e);
        }
        u.mie[band] = float(km * e);
        u.g[band] = k[size_t(18 + band)][0];
    }
    u.exposure = k[20][0];
    return u;
}

fxsky::CloudUniforms fxsky::CloudUniformsOf(const d3d9::PixelContext& context) {
    const fxmath::Constants& k = context.state->psConstF;
    CloudUniforms u;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 4; ++i) {
            u.projection[c][i] = k[size_t(c)][size_t(i)];
            u.rotation[c][i] = k[size_t(4 + c)][size_t(i)];
            u.horizontal[c][i] = k[size_t(8 + c)][size_t(i)];
        }
    double camera2 = 0;
    for (int i = 0; i < 3; ++i) {
        u.camera[i] = k[12][size_t(i)];
        camera2 += double(u.camera[i]) * u.camera[i];
        u.fromLight[i] = k[13][size_t(i)];
        u.white[i] = k[14][size_t(i)];
        u.grey[i] = k[15][size_t(i)];
        u.fog[i] = k[16][size_t(i)];
        u.ambient[i] = k[17][size_t(i)];
        u.diffuse[i] = k[18][size_t(i)];
    }
    const double radius = kInnerRadius + k[19][0];
    u.gap = float(camera2 - radius * radius);
    for (int k = 0; k < 2; ++k) {
        const float* column = u.horizontal[k];
        u.cameraHorizontal[k] = float(double(u.camera[0]) * column[0] + double(u.camera[1]) * column[1] +
                                      double(u.camera[2]) * column[2] + column[3]);
    }
    u.cover = 1 - k[20][0];
    u.sharpness = k[21][0];
    u.fogMax = k[22][0];
    u.size = k[23][0] != 0 ? k[23][0] : 1.0f;
    u.offset[0] = k[24][0];
    u.offset[1] = k[24][1];
    return u;
}

void FXRegisterSkyPrograms() {
    static std::once_flag once;
    std::call_once(once, [] {
        d3d9::RegisterProgram({"fx_grid", true, GridVertex, nullptr});
        d3d9::RegisterProgram({"fx_sky", false, nullptr, SkyPixel, 1, false, SkyQuad, false, SkyQuads});
        d3d9::RegisterProgram(
            {"fx_cloud", false, nullptr, CloudPixel, 1, false, CloudQuad, false, CloudQuads});
        d3d9::RegisterProgram({"fx_moon", true, MoonVertex, nullptr});
        d3d9::RegisterProgram({"fx_moon", false, nullptr, MoonPixel, 2});
        d3d9::RegisterProgram({"fx_spray", true, SprayVertex, nullptr});
        d3d9::RegisterProgram({"fx_spray", false, nullptr, SprayPixel, 2});
    });
}
