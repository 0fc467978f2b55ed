// The sea's shading, done per pixel in the water grid's frame (x, y along the sea, z up).
//
// Vertex constants: c0-c3 gMatrixObjToPrj. Varyings: v0 the grid position (x, y, height), v1 the
// wave trains' factors, v2 the hull wave sources' flags.
//
// Pixel constants (FXWaveField.fx): c0 gLightDiffuseColor, c1 gLightAmbientColor, c2
// gLightSpecularColor, c3 gWaterColor, c4 gWaterTransparencyDepth, c5 gFogColor, c6
// gFogMaxDistance, c7 gWaterSpecularPower, c8 gCameraPos, c9 gDirFromLight, c10 gRTSize; the bump
// layer c11 cosine, c12 sine, c13 reciprocal tile size, c14 height factor, c15 morph offset, c16
// offset; the foam layer c17-c21 and the breakers layer c22-c26 likewise, with the foam factor in c20
// and the breaking condition in c25; c27 lDWCount; c28, c32, c36, c40 the trains' cosines, sines,
// reciprocal wave lengths and phase bases (one register per train); c44 gBWActive, c48 + 4 j the
// object-to-bow-wave matrices, c64 fronts, c68 lengths, c72 total amplitudes, c76 fade factors (one
// register per bow wave); c80 gReflection, c81 gRefraction, c82 lBWLighting.
// Stages: 0 Fresnel map, 1 bump, 2 foam, 3 breakers, 4 reflection map, 5 refraction map, 6 object
// distance map, 7 sky, 8-11 the trains' profiles, 12-15 the bow waves' textures.
//
// The model, for a pixel at grid position P seen from the camera C (V = (C - P) / |C - P|):
// - each train i below lDWCount with a texture reads its profile at the phase
//   (x cos_i + y sin_i) / L_i - base_i (cycles; texel j holds the phase j / width); the slope is the
//   red channel as the wave engine stores it, 4 red - 2; the gradient g = sum f_i slope_i (cos_i, sin_i);
// - the bump layer, at (x, y) turned by the layer's angle, scaled and shifted, is read twice, moved
//   by the morph offset along u and against v; its mean red and green give a tilt (2 m - 1) turned
//   back to the grid; N = normalize(-g + height factor * tilt, 1);
// - F = red of the Fresnel map at N.V; the reflection is the reflection map at the pixel's screen
//   position turned upside down, (x + 0.5, H - y + 0.5) / gRTSize, over the sky texture at
//   (clamp(R.z, 0, 1), 0.5) by the map's alpha (the sky alone without a map), R the mirrored view.
//   The mirror camera reverses its up axis, so its picture is the mirror image upside down about the
//   projection's centre, row H / 2 with pixel centres on whole rows: row y's reflection is on row H - y;
//   the refraction is the refraction map there, mixed to gWaterColor by the water's depth along the
//   ray ((distance map's red - |C - P|) / gWaterTransparencyDepth, clamped), else the lit water colour;
// - rgb = lerp(refraction, reflection, F) + specular colour * max(N.H, 0)^gWaterSpecularPower;
// - foam adds factor * alpha * rgb of its texel, lit; breakers the same with
//   clamp(2 (|g| - condition), 0, 1) in place of the factor; bow wave j (active, flagged) adds
//   flag * clamp(fade.x u + fade.y, 0, 1) * clamp(amplitude, 0, 1) * alpha * rgb of its texture at
//   u = (front - p.x) / length, v = 0.5 + 0.5 p.y / length, p the point in its frame (lit with
//   lBWLighting);
// - fog as the lit meshes: lerp to the fog colour by min(1, |C - P| / gFogMaxDistance).
// "Lit" is ambient + diffuse * max(N.L, 0) with L = -gDirFromLight.
#include "fx/FXWaterPrograms.h"

#include "fx/FXQuadMath.h"
#include "fx/FXWaterLanes.h"
#include "platform/d3d9/SoftRaster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

using d3d9::kVaryingCount;
using Constants = std::vector<std::array<float, 4>>;

enum : uint32_t {
    kStageFresnel = 0,
    kStageBump = 1,
    kStageFoam = 2,
    kStageBreakers = 3,
    kStageReflection = 4,
    kStageRefraction = 5,
    kStageDistance = 6,
    kStageSky = 7,
    kStageTrains = 8,
    kStageBowWaves = 12,
};

enum : int {
    kDiffuse = 0,
    kAmbient = 1,
    kSpecular = 2,
    kWater = 3,
    kTransparency = 4,
    kFog = 5,
    kFogMax = 6,
    kPower = 7,
    kCamera = 8,
    kFromLight = 9,
    kTargetSize = 10,
    kBumpLayer = 11, // cosine, sine, reciprocal tile size, then the layer's own values
    kBumpOffset = 16,
    kFoamLayer = 17,
    kFoamOffset = 21,
    kBreakersLayer = 22,
    kBreakersOffset = 26,
    kTrainCount = 27,
    kTrainCos = 28,
    kTrainSin = 32,
    kTrainInvLength = 36,
    kTrainBase = 40,
    kBowActive = 44,
    kBowMatrix = 48,
    kBowFront = 64,
    kBowLength = 68,
    kBowAmplitude = 72,
    kBowFade = 76,
    kReflectionOn = 80,
    kRefractionOn = 81,
    kBowLighting = 82,
};

void Transform(const float v[4], const Constants& c, int base, float out[4]) {
    for (int k = 0; k < 4; ++k) {
        const auto& column = c[size_t(base + k)];
        out[k] = v[0] * column[0] + v[1] * column[1] + v[2] * column[2] + v[3] * column[3];
    }
}

void WaterVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    Transform(p, s.vsConstF, 0, out.position);
    for (int k = 0; k < 3; ++k)
        out.varyings[0][k] = p[k];
    out.varyings[0][3] = 0;
    for (int k = 0; k < 4; ++k) {
        out.varyings[1][k] = in.blendWeightMore[0][k];
        out.varyings[2][k] = in.blendWeight[k];
    }
}

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Scales v to unit length (by the reciprocal of the length, the one division) where the length is
// positive; gives the length. The programs divide by multiplying with reciprocals throughout.
float Normalize(float v[3]) {
    const float length = std::sqrt(Dot3(v, v));
    if (length > 0) {
        const float r = 1 / length;
        for (int k = 0; k < 3; ++k)
            v[k] *= r;
    }
    return length;
}

float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// The highlight's powers that the smoothness gives (1 to 101) and any other up to a thousand go
// through fxmath::PowPositive's series, which the lanes repeat step for step; the rest through
// std::pow, lane by lane.
bool WaterPowerBySeries(float power) { return power > 0 && power <= 1000; }

float WaterSpecular(float nh, float power) {
    if (WaterPowerBySeries(power))
        return nh > 0 ? fxmath::PowPositive(nh, power) : 0.0f;
    return std::pow(nh, power);
}

// A sample whose level follows from the coordinate's screen derivatives when the primitive has
// them; the largest level otherwise.
void SampleWithSlope(const d3d9::PixelContext& context, uint32_t stage, float u, float v, const float ddx[2],
                     const float ddy[2], float c[4]) {
    if (context.ddx)
        d3d9::SampleTextureGrad(context, stage, u, v, ddx, ddy, c);
    else
        d3d9::SampleTextureLod(context, stage, u, v, 0, c);
}

// A detail layer's coordinates at (x, y): turned by the layer's angle, scaled, shifted; with the
// derivatives along the screen.
// The screen derivatives of varying 0's x and y turned by (c, s) and scaled, as a layer's texture
// coordinates turn its points.
void RotateDerivatives(const d3d9::PixelContext& context, float c, float s, float scale, float ddx[2], float ddy[2]) {
    const float* dx = context.ddx[0];
    const float* dy = context.ddy[0];
    ddx[0] = (dx[0] * c + dx[1] * s) * scale;
    ddx[1] = (-dx[0] * s + dx[1] * c) * scale;
    ddy[0] = (dy[0] * c + dy[1] * s) * scale;
    ddy[1] = (-dy[0] * s + dy[1] * c) * scale;
}

struct LayerPoint {
    float u, v;
    float ddx[2], ddy[2];
};

LayerPoint LayerAt(const Constants& k, int base, int offsetRegister, float x, float y,
                   const d3d9::PixelContext& context) {
    const float c = k[size_t(base)][0], s = k[size_t(base + 1)][0], scale = k[size_t(base + 2)][0];
    const auto& offset = k[size_t(offsetRegister)];
    LayerPoint p{};
    p.u = (x * c + y * s) * scale + offset[0];
    p.v = (-x * s + y * c) * scale + offset[1];
    if (context.ddx)
        RotateDerivatives(context, c, s, scale, p.ddx, p.ddy);
    return p;
}

// The gradient of the wave trains' surface at (x, y).
void TrainGradient(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float g[2]) {
    const Constants& k = context.state->psConstF;
    const int count = std::clamp(int(k[kTrainCount][0]), 0, 4);
    const float x = v[0][0], y = v[0][1];
    g[0] = g[1] = 0;
    for (int i = 0; i < count; ++i) {
        const float factor = v[1][i];
        const d3d9::SamplerCache& sampler = context.samplers[kStageTrains + uint32_t(i)];
        if (factor == 0 || !sampler.texture)
            continue;
        const float c = k[size_t(kTrainCos + i)][0], s = k[size_t(kTrainSin + i)][0];
        const float inverse = k[size_t(kTrainInvLength + i)][0];
        const float phase = (x * c + y * s) * inverse - k[size_t(kTrainBase + i)][0];
        float ddx[2] = {0, 0}, ddy[2] = {0, 0};
        if (context.ddx) {
            ddx[0] = (context.ddx[0][0] * c + context.ddx[0][1] * s) * inverse;
            ddy[0] = (context.ddy[0][0] * c + context.ddy[0][1] * s) * inverse;
        }
        float texel[4];
        SampleWithSlope(context, kStageTrains + uint32_t(i), phase + 0.5f / sampler.width, 0.5f, ddx, ddy, texel);
        const float slope = 4 * texel[0] - 2;
        g[0] += factor * slope * c;
        g[1] += factor * slope * s;
    }
}

void WaterPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float out[4]) {
    const Constants& k = context.state->psConstF;
    const float x = v[0][0], y = v[0][1], h = v[0][2];
    float view[3] = {k[kCamera][0] - x, k[kCamera][1] - y, k[kCamera][2] - h};
    const float distance = Normalize(view);

    float g[2];
    TrainGradient(v, context, g);
    float n[3] = {-g[0], -g[1], 1};
    const float heightFactor = k[kBumpLayer + 3][0];
    if (heightFactor != 0) {
        const LayerPoint p = LayerAt(k, kBumpLayer, kBumpOffset, x, y, context);
        const float morph = k[kBumpLayer + 4][0];
        float a[4], b[4];
        SampleWithSlope(context, kStageBump, p.u + morph, p.v, p.ddx, p.ddy, a);
        SampleWithSlope(context, kStageBump, p.u, p.v - morph, p.ddx, p.ddy, b);
        const float bx = a[0] + b[0] - 1, by = a[1] + b[1] - 1;
        const float c = k[kBumpLayer][0], s = k[kBumpLayer + 1][0];
        n[0] += heightFactor * (bx * c - by * s);
        n[1] += heightFactor * (bx * s + by * c);
    }
    Normalize(n);

    // Seen from under the water, the surface's underside faces the viewer.
    if (view[2] < 0)
        for (float& c : n)
            c = -c;
    const float nv = Dot3(n, view);
    float texel[4];
    d3d9::SampleTextureLod(context, kStageFresnel, std::max(nv, 0.0f), 0.5f, 0, texel);
    const float fresnel = texel[0];

    float toLight[3] = {-k[kFromLight][0], -k[kFromLight][1], -k[kFromLight][2]};
    Normalize(toLight);
    const float nl = std::max(Dot3(n, toLight), 0.0f);
    float light[3];
    for (int i = 0; i < 3; ++i)
        light[i] = k[kAmbient][i] + k[kDiffuse][i] * nl;

    const float su = k[kTargetSize][0] > 0 ? (float(context.x) + 0.5f) * (1 / k[kTargetSize][0]) : 0.0f;
    const float sv = k[kTargetSize][1] > 0 ? (float(context.y) + 0.5f) * (1 / k[kTargetSize][1]) : 0.0f;
    const float mv =
        k[kTargetSize][1] > 0 ? (k[kTargetSize][1] - float(context.y) + 0.5f) * (1 / k[kTargetSize][1]) : 0.0f;
    // The sky where the reflection map holds nothing: its passes clear to transparent black and
    // draw no sky.
    float reflection[4];
    const float rz = 2 * nv * n[2] - view[2];
    d3d9::SampleTextureLod(context, kStageSky, Clamp01(rz), 0.5f, 0, reflection);
    if (k[kReflectionOn][0] != 0 && context.samplers[kStageReflection].texture) {
        float mirrored[4];
        d3d9::SampleTextureLod(context, kStageReflection, su, mv, 0, mirrored);
        for (int i = 0; i < 3; ++i)
            reflection[i] += (mirrored[i] - reflection[i]) * mirrored[3];
    }
    float refraction[4];
    if (k[kRefractionOn][0] != 0 && context.samplers[kStageRefraction].texture) {
        d3d9::SampleTextureLod(context, kStageRefraction, su, sv, 0, refraction);
        d3d9::SampleTextureLod(context, kStageDistance, su, sv, 0, texel);
        const float depth = k[kTransparency][0];
        const float deep = depth > 0 ? Clamp01((texel[0] - distance) * (1 / depth)) : 1.0f;
        for (int i = 0; i < 3; ++i)
            refraction[i] += (k[kWater][i] - refraction[i]) * deep;
    } else {
        for (int i = 0; i < 3; ++i)
            refraction[i] = k[kWater][i] * light[i];
    }

    float half[3] = {toLight[0] + view[0], toLight[1] + view[1], toLight[2] + view[2]};
    Normalize(half);
    const float specular = WaterSpecular(std::max(Dot3(n, half), 0.0f), k[kPower][0]);
    float rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = refraction[i] + (reflection[i] - refraction[i]) * fresnel + k[kSpecular][i] * specular;

    const float foam = k[kFoamLayer + 3][0];
    if (foam != 0) {
        const LayerPoint p = LayerAt(k, kFoamLayer, kFoamOffset, x, y, context);
        SampleWithSlope(context, kStageFoam, p.u, p.v, p.ddx, p.ddy, texel);
        for (int i = 0; i < 3; ++i)
            rgb[i] += foam * texel[3] * texel[i] * light[i];
    }
    const float breaking = Clamp01(2 * (std::sqrt(g[0] * g[0] + g[1] * g[1]) - k[kBreakersLayer + 3][0]));
    if (breaking > 0) {
        const LayerPoint p = LayerAt(k, kBreakersLayer, kBreakersOffset, x, y, context);
        SampleWithSlope(context, kStageBreakers, p.u, p.v, p.ddx, p.ddy, texel);
        for (int i = 0; i < 3; ++i)
            rgb[i] += breaking * texel[3] * texel[i] * light[i];
    }
    const bool litBowWaves = k[kBowLighting][0] != 0;
    for (int j = 0; j < 4; ++j) {
        const float flag = v[2][j];
        const float length = k[size_t(kBowLength + j)][0];
        if (k[size_t(kBowActive + j)][0] == 0 || !(flag > 0) || !(length > 0))
            continue;
        const float point[4] = {x, y, h, 1};
        float p[4];
        Transform(point, k, kBowMatrix + 4 * j, p);
        const float inverse = 1 / length;
        const float u = (k[size_t(kBowFront + j)][0] - p[0]) * inverse;
        const float w = 0.5f + 0.5f * p[1] * inverse;
        d3d9::SampleTextureLod(context, kStageBowWaves + uint32_t(j), u, w, 0, texel);
        const auto& fade = k[size_t(kBowFade + j)];
        const float weight =
            flag * Clamp01(fade[0] * u + fade[1]) * Clamp01(k[size_t(kBowAmplitude + j)][0]) * texel[3];
        for (int i = 0; i < 3; ++i)
            rgb[i] += weight * texel[i] * (litBowWaves ? light[i] : 1.0f);
    }

    const float fogMax = k[kFogMax][0];
    const float fog = fogMax > 0 ? std::min(1.0f, distance * (1 / fogMax)) : 0.0f;
    for (int i = 0; i < 3; ++i)
        out[i] = rgb[i] + (k[kFog][i] - rgb[i]) * fog;
    out[3] = 1;
}

// --- The water a pixel quad at once, lane for lane the same as WaterPixel ---

using fxquad::F4;
using fxquad::M4;
using fxquad::Splat;
using fxquad::V3;

uint32_t LanesWhere(M4 test) {
    uint32_t bits = 0;
    for (int p = 0; p < 4; ++p)
        bits |= test[p] ? 1u << p : 0u;
    return bits;
}

void Store(F4 lanes, float out[4]) { std::memcpy(out, &lanes, sizeof lanes); }

F4 Load(const float in[4]) {
    F4 lanes;
    std::memcpy(&lanes, in, sizeof lanes);
    return lanes;
}

F4 Clamp01(F4 v) { return fxquad::Min(fxquad::Max(v, Splat(0)), Splat(1)); }

// Normalize's steps in the lanes; gives the lengths.
F4 Normalize(V3& v) {
    const F4 length = fxquad::Sqrt(fxquad::Dot3(v, v));
    const M4 positive = length > Splat(0);
    // Lanes times 1 keep their bits.
    const F4 r = fxquad::Select(positive, Splat(1) / fxquad::Select(positive, length, Splat(1)), Splat(1));
    v = {v.x * r, v.y * r, v.z * r};
    return length;
}

struct LayerQuad {
    float u[4], v[4];
    float ddx[2], ddy[2];
};

// LayerAt for the quad's four points; the derivatives are the quad's.
[[gnu::always_inline]] inline LayerQuad LayerAtQuad(const Constants& k, int base, int offsetRegister, F4 x, F4 y,
                                                    const d3d9::PixelContext& context) {
    const float c = k[size_t(base)][0], s = k[size_t(base + 1)][0], scale = k[size_t(base + 2)][0];
    const auto& offset = k[size_t(offsetRegister)];
    LayerQuad p{};
    Store((x * Splat(c) + y * Splat(s)) * Splat(scale) + Splat(offset[0]), p.u);
    Store((-x * Splat(s) + y * Splat(c)) * Splat(scale) + Splat(offset[1]), p.v);
    RotateDerivatives(context, c, s, scale, p.ddx, p.ddy);
    return p;
}

// TrainGradient in the lanes: a train's profile is read once for the pixels its factor reaches.
[[gnu::always_inline]] inline void TrainGradientQuad(const fxquad::Varyings v, const d3d9::PixelContext& context,
                                                     uint32_t mask, F4& gx, F4& gy) {
    const Constants& k = context.state->psConstF;
    const int count = std::clamp(int(k[kTrainCount][0]), 0, 4);
    const F4 x = fxquad::Lanes(v, 0, 0), y = fxquad::Lanes(v, 0, 1);
    gx = gy = Splat(0);
    static constexpr float kMiddle[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < count; ++i) {
        const d3d9::SamplerCache& sampler = context.samplers[kStageTrains + uint32_t(i)];
        const F4 factor = fxquad::Lanes(v, 1, i);
        const M4 reached = factor != Splat(0);
        const uint32_t lanes = mask & LanesWhere(reached);
        if (!lanes || !sampler.texture)
            continue;
        const float c = k[size_t(kTrainCos + i)][0], s = k[size_t(kTrainSin + i)][0];
        const float inverse = k[size_t(kTrainInvLength + i)][0];
        const F4 phase = (x * Splat(c) + y * Splat(s)) * Splat(inverse) - Splat(k[size_t(kTrainBase + i)][0]);
        const float ddx[2] = {(context.ddx[0][0] * c + context.ddx[0][1] * s) * inverse, 0};
        const float ddy[2] = {(context.ddy[0][0] * c + context.ddy[0][1] * s) * inverse, 0};
        float u[4];
        Store(phase + Splat(0.5f / sampler.width), u);
        float texels[4][4] = {};
        d3d9::SampleTextureGradQuadAddressed(context, kStageTrains + uint32_t(i), u, kMiddle, ddx, ddy, lanes, 1, texels);
        const F4 slope = Splat(4) * Load(texels[0]) - Splat(2);
        gx = fxquad::Select(reached, gx + factor * slope * Splat(c), gx);
        gy = fxquad::Select(reached, gy + factor * slope * Splat(s), gy);
    }
}

[[gnu::always_inline]] inline void WaterQuadBody(const fxquad::Varyings v, const d3d9::PixelContext& context,
                                                 uint32_t& mask, float color[4][4]) {
    using fxquad::Select;
    const Constants& k = context.state->psConstF;
    const F4 x = fxquad::Lanes(v, 0, 0), y = fxquad::Lanes(v, 0, 1), h = fxquad::Lanes(v, 0, 2);
    V3 view{Splat(k[kCamera][0]) - x, Splat(k[kCamera][1]) - y, Splat(k[kCamera][2]) - h};
    const F4 distance = Normalize(view);
    static constexpr float kMiddle[4] = {0.5f, 0.5f, 0.5f, 0.5f};

    F4 gx, gy;
    TrainGradientQuad(v, context, mask, gx, gy);
    V3 n{-gx, -gy, Splat(1)};
    const float heightFactor = k[kBumpLayer + 3][0];
    if (heightFactor != 0) {
        LayerQuad p = LayerAtQuad(k, kBumpLayer, kBumpOffset, x, y, context);
        const float morph = k[kBumpLayer + 4][0];
        float moved[4], a[4][4] = {}, b[4][4] = {};
        Store(Load(p.u) + Splat(morph), moved);
        d3d9::SampleTextureGradQuadAddressed(context, kStageBump, moved, p.v, p.ddx, p.ddy, mask, 2, a);
        Store(Load(p.v) - Splat(morph), moved);
        d3d9::SampleTextureGradQuadAddressed(context, kStageBump, p.u, moved, p.ddx, p.ddy, mask, 2, b);
        const F4 bx = Load(a[0]) + Load(b[0]) - Splat(1), by = Load(a[1]) + Load(b[1]) - Splat(1);
        const F4 c = Splat(k[kBumpLayer][0]), s = Splat(k[kBumpLayer + 1][0]);
        n.x = n.x + Splat(heightFactor) * (bx * c - by * s);
        n.y = n.y + Splat(heightFactor) * (bx * s + by * c);
    }
    Normalize(n);

    const M4 below = view.z < Splat(0);
    n = {Select(below, -n.x, n.x), Select(below, -n.y, n.y), Select(below, -n.z, n.z)};
    const F4 nv = fxquad::Dot3(n, view);
    float u[4], w[4], texels[4][4] = {};
    Store(fxquad::Max(nv, Splat(0)), u);
    d3d9::SampleTextureLodQuad(context, kStageFresnel, u, kMiddle, 0, mask, 1, texels);
    const F4 fresnel = Load(texels[0]);

    float toLight[3] = {-k[kFromLight][0], -k[kFromLight][1], -k[kFromLight][2]};
    Normalize(toLight);
    const V3 l{Splat(toLight[0]), Splat(toLight[1]), Splat(toLight[2])};
    const F4 nl = fxquad::Max(fxquad::Dot3(n, l), Splat(0));
    F4 light[3];
    for (int i = 0; i < 3; ++i)
        light[i] = Splat(k[kAmbient][size_t(i)]) + Splat(k[kDiffuse][size_t(i)]) * nl;

    float su[4] = {}, sv[4] = {}, mv[4] = {};
    if (k[kTargetSize][0] > 0) {
        const float x0 = float(context.x) + 0.5f, x1 = float(context.x + 1) + 0.5f;
        Store(F4{x0, x1, x0, x1} * Splat(1 / k[kTargetSize][0]), su);
    }
    if (const float height = k[kTargetSize][1]; height > 0) {
        const float y0 = float(context.y) + 0.5f, y1 = float(context.y + 1) + 0.5f;
        Store(F4{y0, y0, y1, y1} * Splat(1 / height), sv);
        const float m0 = height - float(context.y) + 0.5f, m1 = height - float(context.y + 1) + 0.5f;
        Store(F4{m0, m0, m1, m1} * Splat(1 / height), mv);
    }
    const F4 rz = Splat(2) * nv * n.z - view.z;
    Store(Clamp01(rz), u);
    d3d9::SampleTextureLodQuad(context, kStageSky, u, kMiddle, 0, mask, 3, texels);
    F4 reflection[3] = {Load(texels[0]), Load(texels[1]), Load(texels[2])};
    if (k[kReflectionOn][0] != 0 && context.samplers[kStageReflection].texture) {
        d3d9::SampleTextureLodQuad(context, kStageReflection, su, mv, 0, mask, 4, texels);
        const F4 alpha = Load(texels[3]);
        for (int i = 0; i < 3; ++i)
            reflection[i] = reflection[i] + (Load(texels[i]) - reflection[i]) * alpha;
    }
    F4 refraction[3];
    if (k[kRefractionOn][0] != 0 && context.samplers[kStageRefraction].texture) {
        d3d9::SampleTextureLodQuad(context, kStageRefraction, su, sv, 0, mask, 3, texels);
        for (int i = 0; i < 3; ++i)
            refraction[i] = Load(texels[i]);
        d3d9::SampleTextureLodQuad(context, kStageDistance, su, sv, 0, mask, 1, texels);
        const float depth = k[kTransparency][0];
        const F4 deep = depth > 0 ? Clamp01((Load(texels[0]) - distance) * Splat(1 / depth)) : Splat(1);
        for (int i = 0; i < 3; ++i)
            refraction[i] = refraction[i] + (Splat(k[kWater][size_t(i)]) - refraction[i]) * deep;
    } else {
        for (int i = 0; i < 3; ++i)
            refraction[i] = Splat(k[kWater][size_t(i)]) * light[i];
    }

    V3 half{l.x + view.x, l.y + view.y, l.z + view.z};
    Normalize(half);
    const F4 nh = fxquad::Max(fxquad::Dot3(n, half), Splat(0));
    const float power = k[kPower][0];
    F4 specular = Splat(0);
    if (WaterPowerBySeries(power)) {
        specular = fxquad::PowPositive(nh, Splat(power));
    } else {
        for (int p = 0; p < 4; ++p)
            if (mask & (1u << p))
                specular[p] = std::pow(nh[p], power);
    }
    F4 rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = refraction[i] + (reflection[i] - refraction[i]) * fresnel + Splat(k[kSpecular][size_t(i)]) * specular;

    const float foam = k[kFoamLayer + 3][0];
    if (foam != 0) {
        const LayerQuad p = LayerAtQuad(k, kFoamLayer, kFoamOffset, x, y, context);
        d3d9::SampleTextureGradQuadAddressed(context, kStageFoam, p.u, p.v, p.ddx, p.ddy, mask, 4, texels);
        const F4 alpha = Load(texels[3]);
        for (int i = 0; i < 3; ++i)
            rgb[i] = rgb[i] + Splat(foam) * alpha * Load(texels[i]) * light[i];
    }
    const F4 breaking = Clamp01(Splat(2) * (fxquad::Sqrt(gx * gx + gy * gy) - Splat(k[kBreakersLayer + 3][0])));
    const M4 breaks = breaking > Splat(0);
    if (const uint32_t lanes = mask & LanesWhere(breaks)) {
        const LayerQuad p = LayerAtQuad(k, kBreakersLayer, kBreakersOffset, x, y, context);
        d3d9::SampleTextureGradQuadAddressed(context, kStageBreakers, p.u, p.v, p.ddx, p.ddy, lanes, 4, texels);
        const F4 alpha = Load(texels[3]);
        for (int i = 0; i < 3; ++i)
            rgb[i] = Select(breaks, rgb[i] + breaking * alpha * Load(texels[i]) * light[i], rgb[i]);
    }
    const bool litBowWaves = k[kBowLighting][0] != 0;
    for (int j = 0; j < 4; ++j) {
        const float length = k[size_t(kBowLength + j)][0];
        if (k[size_t(kBowActive + j)][0] == 0 || !(length > 0))
            continue;
        const F4 flag = fxquad::Lanes(v, 2, j);
        const M4 on = flag > Splat(0);
        const uint32_t lanes = mask & LanesWhere(on);
        if (!lanes)
            continue;
        const auto& c0 = k[size_t(kBowMatrix + 4 * j)];
        const auto& c1 = k[size_t(kBowMatrix + 4 * j + 1)];
        const F4 p0 = x * Splat(c0[0]) + y * Splat(c0[1]) + h * Splat(c0[2]) + Splat(1) * Splat(c0[3]);
        const F4 p1 = x * Splat(c1[0]) + y * Splat(c1[1]) + h * Splat(c1[2]) + Splat(1) * Splat(c1[3]);
        const float inverse = 1 / length;
        const F4 along = (Splat(k[size_t(kBowFront + j)][0]) - p0) * Splat(inverse);
        Store(along, u);
        Store(Splat(0.5f) + Splat(0.5f) * p1 * Splat(inverse), w);
        d3d9::SampleTextureLodQuad(context, kStageBowWaves + uint32_t(j), u, w, 0, lanes, 4, texels);
        const auto& fade = k[size_t(kBowFade + j)];
        const F4 weight = flag * Clamp01(Splat(fade[0]) * along + Splat(fade[1])) *
                          Clamp01(Splat(k[size_t(kBowAmplitude + j)][0])) * Load(texels[3]);
        for (int i = 0; i < 3; ++i)
            rgb[i] = Select(on, rgb[i] + weight * Load(texels[i]) * (litBowWaves ? light[i] : Splat(1.0f)), rgb[i]);
    }

    const float fogMax = k[kFogMax][0];
    const F4 fog = fogMax > 0 ? fxquad::Min(Splat(1), distance * Splat(1 / fogMax)) : Splat(0);
    for (int i = 0; i < 3; ++i) {
        const F4 out = rgb[i] + (Splat(k[kFog][size_t(i)]) - rgb[i]) * fog;
        for (int p = 0; p < 4; ++p)
            color[p][i] = out[p];
    }
    for (int p = 0; p < 4; ++p)
        color[p][3] = 1;
}

void WaterQuadSse2(const fxquad::Varyings v, const d3d9::PixelContext& context, uint32_t& mask, float color[4][4]) {
    WaterQuadBody(v, context, mask, color);
}

// The same operations in AVX's three-operand forms, which spare the register copies.
[[gnu::target("avx2")]] void WaterQuadAvx2(const fxquad::Varyings v, const d3d9::PixelContext& context,
                                           uint32_t& mask, float color[4][4]) {
    WaterQuadBody(v, context, mask, color);
}

void WaterQuad(const fxquad::Varyings v, const d3d9::PixelContext& context, uint32_t& mask, float color[4][4]) {
    if (d3d9::QuadProgramsMayUseAvx2())
        WaterQuadAvx2(v, context, mask, color);
    else
        WaterQuadSse2(v, context, mask, color);
}

// The run program: two quads at a time in the lane code of the widest instruction set the quad
// programs may use (four with AVX-512), each stage's texels looked up for all of them at once.
// The uniforms of the draw a raster thread shades last, kept by the thread: the draw's scratch holds
// the token of the computation that made them, and every computation takes a token of its own, so
// that a thread takes its kept uniforms only for the draw it made them for.
struct WaterKeptUniforms {
    uint64_t token = 0;
    fxwater::WaterUniforms u;
};
// Held through a pointer: the library's static thread-local block must stay small enough for hosts
// that load it at run time.
thread_local std::unique_ptr<WaterKeptUniforms> tWaterKeptPointer;
std::atomic<uint64_t> gWaterUniformTokens{0};
constexpr char kWaterScratchOwner = 0;

const fxwater::WaterUniforms& WaterUniformsFor(const d3d9::PixelContext& context) {
    if (!tWaterKeptPointer)
        tWaterKeptPointer = std::make_unique<WaterKeptUniforms>();
    WaterKeptUniforms& tWaterKept = *tWaterKeptPointer;
    d3d9::DrawScratch* kept = context.drawScratch;
    if (kept && kept->owner == &kWaterScratchOwner) {
        uint64_t token;
        std::memcpy(&token, kept->bytes, sizeof token);
        if (token == tWaterKept.token)
            return tWaterKept.u;
    }
    tWaterKept.u = fxwater::WaterUniformsOf(context);
    tWaterKept.token = gWaterUniformTokens.fetch_add(1, std::memory_order_relaxed) + 1;
    if (kept) {
        std::memcpy(kept->bytes, &tWaterKept.token, sizeof tWaterKept.token);
        kept->owner = &kWaterScratchOwner;
    }
    return tWaterKept.u;
}

void WaterRun(d3d9::QuadRun& run, const d3d9::PixelContext& context) {
    const fxwater::WaterUniforms& u = WaterUniformsFor(context);
    if (d3d9::QuadProgramsMayUseAvx512())
        fxwater::avx512::ShadeRun(run, context, u);
    else if (d3d9::QuadProgramsMayUseAvx2())
        fxwater::avx2::ShadeRun(run, context, u);
    else
        fxwater::sse2::ShadeRun(run, context, u);
}

// The water-distance pass: the distance from the camera in every channel.
void WaterDistPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    const Constants& k = context.state->psConstF;
    float d[3] = {k[kCamera][0] - v[0][0], k[kCamera][1] - v[0][1], k[kCamera][2] - v[0][2]};
    c[0] = c[1] = c[2] = std::sqrt(Dot3(d, d));
    c[3] = 1;
}

void ClipMeshVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    Transform(p, s.vsConstF, 0, out.position);
}

void ClipMeshPixel(const float[kVaryingCount][4], const d3d9::PixelContext&, float c[4]) {
    c[0] = c[1] = c[2] = 0;
    c[3] = 1;
}

// A level of a stage as the lanes read it: 16-bit or float texels tiled at a power of two or clamped.
fxwater::WaterStore WaterLevelOf(const d3d9::SamplerCache& cache, uint32_t level) {
    fxwater::WaterStore out;
    const d3d9::PixelStore& store = *cache.levels[level];
    const uint32_t bytes = store.format == D3DFMT_R32F            ? 4
                           : store.format == D3DFMT_A16B16G16R16  ? 8
                           : store.format == D3DFMT_A32B32G32R32F ? 16
                                                                  : 0;
    auto addressable = [](uint32_t mode, uint32_t size) {
        return mode == D3DTADDRESS_CLAMP || (mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0);
    };
    if (!bytes || cache.decoded[level] || store.pixelBytes != bytes || store.width == 0 || store.height == 0 ||
        store.width > (1u << 24) || store.height > (1u << 24) || !addressable(cache.addressU, store.width) ||
        !addressable(cache.addressV, store.height))
        return out;
    out.bytes = store.bytes.data();
    out.pitch = store.pitch;
    out.width = int32_t(store.width);
    out.height = int32_t(store.height);
    out.format = uint32_t(store.format);
    out.wrapU = cache.addressU == D3DTADDRESS_WRAP;
    out.wrapV = cache.addressV == D3DTADDRESS_WRAP;
    return out;
}

// The stage's top level where the lanes read it themselves as the quad lookups at level of detail 0 do.
fxwater::WaterStore WaterStoreOf(const d3d9::PixelContext& context, uint32_t stage) {
    const d3d9::SamplerCache& cache = context.samplers[stage];
    if (!cache.texture || cache.cube || cache.levelCount == 0 || cache.magFilter < D3DTEXF_LINEAR)
        return {};
    return WaterLevelOf(cache, std::min(cache.maxLevel, cache.levelCount - 1));
}

fxwater::WaterRow WaterRowOf(const d3d9::PixelContext& context, uint32_t stage) {
    const d3d9::SamplerCache& cache = context.samplers[stage];
    fxwater::WaterRow out;
    if (!cache.texture || cache.cube || !cache.lanes || cache.levelCount != 1 || cache.magFilter < D3DTEXF_LINEAR ||
        cache.minFilter < D3DTEXF_LINEAR)
        return out;
    const d3d9::PixelStore& store = *cache.levels[0];
    if (store.format != D3DFMT_A8R8G8B8 || store.height != 1 || store.width == 0 || store.width > (1u << 24))
        return out;
    out.bytes = store.bytes.data();
    out.width = int32_t(store.width);
    out.wrap = cache.addressU == D3DTADDRESS_WRAP;
    return out;
}

// The stage's levels where the lanes read them themselves at each quad's level of detail: all of one
// format, filtered linearly.
fxwater::WaterMipStore WaterMipStoreOf(const d3d9::PixelContext& context, uint32_t stage) {
    const d3d9::SamplerCache& cache = context.samplers[stage];
    fxwater::WaterMipStore out;
    if (!cache.texture || cache.cube || cache.lanes || cache.levelCount == 0 ||
        cache.levelCount > fxwater::WaterMipStore::kLevels || cache.magFilter < D3DTEXF_LINEAR ||
        cache.minFilter < D3DTEXF_LINEAR)
        return out;
    for (uint32_t level = 0; level < cache.levelCount; ++level) {
        out.levels[level] = WaterLevelOf(cache, level);
        if (!out.levels[level].bytes || out.levels[level].format != out.levels[0].format)
            return {};
    }
    out.levelCount = cache.levelCount;
    out.maxLevel = cache.maxLevel;
    out.minFilter = cache.minFilter;
    out.magFilter = cache.magFilter;
    out.mipFilter = cache.mipFilter;
    out.width = cache.width;
    out.height = cache.height;
    out.lodBias = cache.lodBias;
    return out;
}

} // namespace

fxwater::WaterUniforms fxwater::WaterUniformsOf(const d3d9::PixelContext& context) {
    const Constants& k = context.state->psConstF;
    WaterUniforms u{};
    for (int i = 0; i < 3; ++i) {
        u.camera[i] = k[kCamera][size_t(i)];
        u.toLight[i] = -k[kFromLight][size_t(i)];
        u.ambient[i] = k[kAmbient][size_t(i)];
        u.diffuse[i] = k[kDiffuse][size_t(i)];
        u.specular[i] = k[kSpecular][size_t(i)];
        u.water[i] = k[kWater][size_t(i)];
        u.fog[i] = k[kFog][size_t(i)];
    }
    Normalize(u.toLight);
    u.fogMax = k[kFogMax][0];
    u.power = k[kPower][0];
    u.powerBySeries = WaterPowerBySeries(u.power);
    u.transparency = k[kTransparency][0];
    u.targetSize[0] = k[kTargetSize][0];
    u.targetSize[1] = k[kTargetSize][1];
    auto layer = [&](int base, int offset) {
        return WaterLayer{k[size_t(base)][0],     k[size_t(base + 1)][0], k[size_t(base + 2)][0],
                          k[size_t(base + 3)][0], {k[size_t(offset)][0], k[size_t(offset)][1]}};
    };
    u.bump = layer(kBumpLayer, kBumpOffset);
    u.foam = layer(kFoamLayer, kFoamOffset);
    u.breakers = layer(kBreakersLayer, kBreakersOffset);
    u.morph = k[kBumpLayer + 4][0];
    u.trainCount = std::clamp(int(k[kTrainCount][0]), 0, 4);
    for (int i = 0; i < kTrains; ++i) {
        u.trainCos[i] = k[size_t(kTrainCos + i)][0];
        u.trainSin[i] = k[size_t(kTrainSin + i)][0];
        u.trainInvLength[i] = k[size_t(kTrainInvLength + i)][0];
        u.trainBase[i] = k[size_t(kTrainBase + i)][0];
        const d3d9::SamplerCache& sampler = context.samplers[kStageTrains + uint32_t(i)];
        u.trainTexel[i] = sampler.texture ? 0.5f / sampler.width : 0.0f;
        if (i < u.trainCount) {
            u.trainStores[i] = WaterMipStoreOf(context, kStageTrains + uint32_t(i));
            u.trainRows[i] = WaterRowOf(context, kStageTrains + uint32_t(i));
        }
    }
    u.reflection = k[kReflectionOn][0] != 0 && context.samplers[kStageReflection].texture;
    u.refraction = k[kRefractionOn][0] != 0 && context.samplers[kStageRefraction].texture;
    u.litBowWaves = k[kBowLighting][0] != 0;
    for (int j = 0; j < kBowWaves; ++j) {
        const float length = k[size_t(kBowLength + j)][0];
        if (k[size_t(kBowActive + j)][0] != 0 && length > 0)
            u.bowWaves |= 1u << j;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                u.bowRow[j][r][c] = k[size_t(kBowMatrix + 4 * j + r)][size_t(c)];
        u.bowFront[j] = k[size_t(kBowFront + j)][0];
        u.bowLength[j] = length;
        u.bowAmplitude[j] = k[size_t(kBowAmplitude + j)][0];
        u.bowFade[j][0] = k[size_t(kBowFade + j)][0];
        u.bowFade[j][1] = k[size_t(kBowFade + j)][1];
        u.bowWaveStores[j] = WaterStoreOf(context, kStageBowWaves + uint32_t(j));
    }
    u.distance = WaterStoreOf(context, kStageDistance);
    u.fresnelRow = WaterRowOf(context, kStageFresnel);
    u.skyRow = WaterRowOf(context, kStageSky);
    return u;
}

void FXRegisterWaterPrograms() {
    static std::once_flag once;
    std::call_once(once, [] {
        d3d9::RegisterProgram({"fx_water", true, WaterVertex, nullptr});
        d3d9::RegisterProgram({"fx_water", false, nullptr, WaterPixel, 3, false, WaterQuad, false, WaterRun});
        d3d9::RegisterProgram({"fx_water_dist", false, nullptr, WaterDistPixel, 1});
        d3d9::RegisterProgram({"fx_clip_mesh", true, ClipMeshVertex, nullptr});
        d3d9::RegisterProgram({"fx_clip_mesh", false, nullptr, ClipMeshPixel, 0});
    });
}
