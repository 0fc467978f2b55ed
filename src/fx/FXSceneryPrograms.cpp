// The terrain, map and tree programs.
//
// Terrain: vertex c0-c3 gMatrixObjToPrj, c4 gDirFromLight, c5 gCameraPos, c6 gDetaildSize; pixel c0
// gLightDiffuseColor, c1 gLightSkyColor, c2 gLightSpecularColor, c3 gFogColor, c4 gFogMaxDistance,
// c5 gSizeInPixelsFactor, c6 gBaseMatSpecularLevel, c7 gBaseMatGlossiness, c8
// gDetail1DMatSpecularLevel, c9 gDetail1DMatGlossiness, c10 gDetail3DMatSpecularLevel (x, y, z),
// c11 gDetail3DMatGlossiness. Stages: base and one-texture detail 0 diffuse, 1 normal; three-axis
// detail 0-2 diffuse X, Y, Z, 3-5 normal X, Y, Z. Varyings: v0 texture coordinates (base) or the
// position over the detail size (detail), v1 (position, weight), v2 (normal, detail factor), v3
// (weight, detail factor), v4 direction from the light, v5 camera position. The distance program
// reads v1 and v5; the others read v0 to v2, and the light and camera from the vertex constants, as
// they are the same at every pixel.
//
// Lighting: hemisphere sky light around +z, diffuse light, and a specular highlight scaled by the
// material's level and the normal texel's alpha. Normal texels are in the projection's tangent
// space: the texture's u and v axes and the vertex normal. The detail fade is
// clamp(gSizeInPixelsFactor * detail factor / distance, 0, 1): the base keeps 1 - fade (1 - weight),
// each detail layer adds weight * fade, all fogged alike.
//
// Map: tiles (c0-c3 gMatrixObjToPrj) coloured by height, lines (c0-c3 gMatrixMapToPrj) in their
// vertex colour, icons (c0-c3 gMatrixMapToPrj, c4-c7 gMatrixObjToMap, c8 gIconPixSizeInMeters;
// stage 0 the icons). Trees: vertex c0-c3 gMatrixSceneryToPrj, c4 gCameraPos; pixel c0
// gLightDiffuseColor, c1 gLightSkyColor, c2 gFogColor, c3 gFogMaxDistance; stage 0 the atlas.
#include "fx/FXPrograms.h"

#include "fx/FXProgramMath.h"
#include "fx/FXQuadMath.h"

#include <cstring>
#include <mutex>

namespace {

using namespace fxmath;
using d3d9::kVaryingCount;

void TerrainVaryings(const float p[4], const d3d9::VertexInput& in, const d3d9::PipelineState& s,
                     d3d9::VertexOutput& out) {
    Transform(p, s.vsConstF, 0, out.position);
    Set(out.varyings[1], p, 3, in.blendWeight[0]);
    Set(out.varyings[2], in.normal, 3, in.blendWeightMore[0][0]);
    out.varyings[3][0] = in.blendWeight[0];
    out.varyings[3][1] = in.blendWeightMore[0][0];
    Set(out.varyings[4], s.vsConstF[4].data(), 3);
    Set(out.varyings[5], s.vsConstF[5].data(), 3);
}

void TerrainBaseVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    Set(out.varyings[0], in.texcoord[0], 2);
    TerrainVaryings(p, in, s, out);
}

void TerrainDetailVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    const float size = s.vsConstF[6][0];
    const float scaled[3] = {p[0] * size, p[1] * size, p[2] * size};
    Set(out.varyings[0], scaled, 3);
    TerrainVaryings(p, in, s, out);
}

// What the texture pairs of a pixel share: the unit vertex normal, the unit direction towards the
// light, the half vector between it and the one towards the viewer, and the distance to the camera.
// The light's direction and the camera's position are the same at every pixel of a draw, so they are
// read from the vertex constants instead of being interpolated.
struct Surface {
    float n[3], l[3], h[3];
    float distance;
};

// The distance to the camera, and `view` the unit direction towards it.
float ToCamera(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float view[3]) {
    const auto& camera = context.state->vsConstF[5];
    for (int i = 0; i < 3; ++i)
        view[i] = camera[size_t(i)] - v[1][i];
    const float distance = std::sqrt(Dot3(view, view));
    ScaleToUnit3(view, distance);
    return distance;
}

void LightOf(const d3d9::PixelContext& context, float l[3]) {
    const auto& fromLight = context.state->vsConstF[4];
    for (int i = 0; i < 3; ++i)
        l[i] = -fromLight[size_t(i)];
    NormalizeByReciprocal3(l);
}

Surface SurfaceOf(const float v[kVaryingCount][4], const d3d9::PixelContext& context) {
    Surface s;
    float view[3];
    s.distance = ToCamera(v, context, view);
    for (int i = 0; i < 3; ++i)
        s.n[i] = v[2][i];
    NormalizeByReciprocal3(s.n);
    LightOf(context, s.l);
    for (int i = 0; i < 3; ++i)
        s.h[i] = s.l[i] + view[i];
    NormalizeByReciprocal3(s.h);
    return s;
}

// One projection's texture pair: where to sample, and the varying 0 components that are its u and
// v, which are also the tangent frame's u and v axes.
struct Projection {
    float u, v;
    float du[2], dv[2]; // screen derivatives of (u, v)
    int a, b;
};

// The lit colour of one texture pair (normal stage < 0: none) with the fog left out.
void Shade(const Surface& s, const d3d9::PixelContext& context, const Projection& p, uint32_t diffuseStage,
           int normalStage, float specularLevel, float glossiness, float out[3]) {
    const fxmath::Constants& k = context.state->psConstF;
    float n[3] = {s.n[0], s.n[1], s.n[2]};
    float mask = 1;
    if (normalStage >= 0) {
        float texel[4];
        d3d9::SampleTextureGrad(context, uint32_t(normalStage), p.u, p.v, p.du, p.dv, texel);
        const float x = 2 * texel[0] - 1, y = 2 * texel[1] - 1, z = 2 * texel[2] - 1;
        // tangent x + binormal y + normal z, the tangent and binormal being unit axes.
        for (int i = 0; i < 3; ++i)
            n[i] *= z;
        n[p.a] += x;
        n[p.b] += y;
        NormalizeByReciprocal3(n);
        mask = texel[3];
    }
    const float hemisphere = (1 + n[2]) * 0.5f;
    const float diffuse = std::max(Dot3(n, s.l), 0.0f);
    const float nh = Dot3(n, s.h);
    const float specular = nh > 0 ? fxmath::PowPositive(nh, 100 * glossiness * glossiness + 1) : 0.0f;
    float texel[4];
    d3d9::SampleTextureGrad(context, diffuseStage, p.u, p.v, p.du, p.dv, texel);
    for (int i = 0; i < 3; ++i)
        out[i] =
            texel[i] * (k[1][i] * hemisphere + k[0][i] * diffuse) + k[2][i] * specularLevel * mask * specular;
}

Projection Planar(const float v[kVaryingCount][4], const d3d9::PixelContext& context, int a, int b) {
    Projection p{};
    p.u = v[0][a];
    p.v = v[0][b];
    if (context.ddx) {
        p.du[0] = context.ddx[0][a];
        p.du[1] = context.ddx[0][b];
        p.dv[0] = context.ddy[0][a];
        p.dv[1] = context.ddy[0][b];
    }
    p.a = a;
    p.b = b;
    return p;
}

float Fade(float distance, const float v[kVaryingCount][4], const fxmath::Constants& k) {
    return distance > 0 ? std::clamp(k[5][0] * v[2][3] / distance, 0.0f, 1.0f) : 1.0f;
}

void Finish(const float rgb[3], float factor, bool base, float distance, const fxmath::Constants& k,
            float color[4]) {
    const float fog = Fog(distance, k[4][0]);
    for (int i = 0; i < 3; ++i)
        color[i] = rgb[i] * factor * (1 - fog) + (base ? k[3][i] * fog : 0.0f);
    // What a detail layer adds is never not a number (nor below 0, which the blending clamps away).
    if (!base)
        for (int i = 0; i < 3; ++i)
            color[i] = color[i] > 0 ? color[i] : 0.0f;
    color[3] = 1;
}

void TerrainBasePixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    const fxmath::Constants& k = context.state->psConstF;
    const Surface s = SurfaceOf(v, context);
    float rgb[3];
    Shade(s, context, Planar(v, context, 0, 1), 0, 1, k[6][0], k[7][0], rgb);
    Finish(rgb, 1 - Fade(s.distance, v, k) * (1 - v[1][3]), true, s.distance, k, color);
}

template <bool kBump>
void Detail1DPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    const fxmath::Constants& k = context.state->psConstF;
    const Surface s = SurfaceOf(v, context);
    const float factor = v[1][3] * Fade(s.distance, v, k);
    if (!(factor > 0)) { // adds nothing: where the layer has no weight or has faded out
        color[0] = color[1] = color[2] = 0;
        color[3] = 1;
        return;
    }
    float rgb[3];
    Shade(s, context, Planar(v, context, 0, 1), 0, kBump ? 1 : -1, k[8][0], k[9][0], rgb);
    Finish(rgb, factor, false, s.distance, k, color);
}

// The X, Y and Z projections blended by the squared components of the unit normal.
template <bool kBump>
void Detail3DPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    const fxmath::Constants& k = context.state->psConstF;
    const Surface s = SurfaceOf(v, context);
    const float factor = v[1][3] * Fade(s.distance, v, k);
    if (!(factor > 0)) {
        color[0] = color[1] = color[2] = 0;
        color[3] = 1;
        return;
    }
    static constexpr int kAxes[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    float rgb[3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        const float w = s.n[axis] * s.n[axis];
        if (w == 0)
            continue;
        float part[3];
        Shade(s, context, Planar(v, context, kAxes[axis][0], kAxes[axis][1]), uint32_t(axis),
              kBump ? 3 + axis : -1, k[10][size_t(axis)], k[11][size_t(axis)], part);
        for (int i = 0; i < 3; ++i)
            rgb[i] += w * part[i];
    }
    Finish(rgb, factor, false, s.distance, k, color);
}

// --- The terrain programs a quad at a time, lane for lane the same as above ---

using fxquad::F4;
using fxquad::Splat;
using fxquad::V3;
using QuadVaryings = fxquad::Varyings;

uint32_t LanesWhere(fxquad::M4 test) {
    uint32_t bits = 0;
    for (int p = 0; p < 4; ++p)
        bits |= test[p] ? 1u << p : 0u;
    return bits;
}

// Channel i of texels sampled by channel.
F4 TexelLanes(const float texels[4][4], int i) {
    F4 lanes;
    std::memcpy(&lanes, texels[i], sizeof lanes);
    return lanes;
}

struct SurfaceQuad {
    V3 n, l, h;
    F4 distance;
};

// The helpers below are inlined into each quad program so that their values stay in registers and
// the processor can overlap their long chains of dependent steps.

[[gnu::always_inline]] inline F4 ToCameraQuad(const QuadVaryings v, const d3d9::PixelContext& context,
                                              V3& view) {
    const auto& camera = context.state->vsConstF[5];
    const V3 position = fxquad::Varying3(v, 1);
    view = {Splat(camera[0]) - position.x, Splat(camera[1]) - position.y, Splat(camera[2]) - position.z};
    const F4 distance = fxquad::Sqrt(fxquad::Dot3(view, view));
    fxquad::ScaleToUnit3(view, distance);
    return distance;
}

[[gnu::always_inline]] inline SurfaceQuad
SurfaceQuadOf(const QuadVaryings v, const d3d9::PixelContext& context, const V3& view, F4 distance) {
    SurfaceQuad s;
    s.distance = distance;
    s.n = fxquad::Varying3(v, 2);
    fxquad::NormalizeByReciprocal3(s.n);
    float l[3];
    LightOf(context, l);
    s.l = {Splat(l[0]), Splat(l[1]), Splat(l[2])};
    s.h = {s.l.x + view.x, s.l.y + view.y, s.l.z + view.z};
    fxquad::NormalizeByReciprocal3(s.h);
    return s;
}

// Shade of the planar projection on axes a and b, for the pixels in `mask`.
[[gnu::always_inline]] inline V3 ShadeQuad(const SurfaceQuad& s, const QuadVaryings v,
                                           const d3d9::PixelContext& context, int a, int b,
                                           uint32_t diffuseStage, int normalStage, float specularLevel,
                                           float glossiness, uint32_t mask) {
    using namespace fxquad;
    const fxmath::Constants& k = context.state->psConstF;
    const float* u = v[0][a];
    const float* w = v[0][b];
    float du[2] = {}, dv[2] = {};
    if (context.ddx) {
        du[0] = context.ddx[0][a];
        du[1] = context.ddx[0][b];
        dv[0] = context.ddy[0][a];
        dv[1] = context.ddy[0][b];
    }
    V3 n = s.n;
    F4 bumpMask = Splat(1);
    alignas(16) float texels[4][4], normals[4][4];
    if (normalStage >= 0)
        d3d9::SampleTexturePairLanes(context, diffuseStage, uint32_t(normalStage), u, w, du, dv, mask, texels,
                                     normals);
    else
        d3d9::SampleTextureGradLanes(context, diffuseStage, u, w, du, dv, mask, texels);
    if (normalStage >= 0) {
        const F4 x = Splat(2) * TexelLanes(normals, 0) - Splat(1),
                 y = Splat(2) * TexelLanes(normals, 1) - Splat(1);
        const F4 z = Splat(2) * TexelLanes(normals, 2) - Splat(1);
        n = {n.x * z, n.y * z, n.z * z};
        // By name rather than by index, so that the components stay in registers.
        auto add = [&n](int axis, F4 d) { (axis == 0 ? n.x : axis == 1 ? n.y : n.z) += d; };
        add(a, x);
        add(b, y);
        NormalizeByReciprocal3(n);
        bumpMask = TexelLanes(normals, 3);
    }
    const F4 hemisphere = (Splat(1) + n.z) * Splat(0.5f);
    const F4 diffuse = Max(Dot3(n, s.l), Splat(0));
    const F4 nh = Dot3(n, s.h);
    const F4 specular = fxquad::PowPositive(nh, Splat(100 * glossiness * glossiness + 1));
    F4 out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = TexelLanes(texels, i) * (Splat(k[1][size_t(i)]) * hemisphere + Splat(k[0][size_t(i)]) * diffuse) +
                 Splat(k[2][size_t(i)]) * Splat(specularLevel) * bumpMask * specular;
    return {out[0], out[1], out[2]};
}

[[gnu::always_inline]] inline F4 FadeQuad(const QuadVaryings v, F4 distance, const fxmath::Constants& k) {
    const F4 faded = fxquad::Clamp(Splat(k[5][0]) * fxquad::Lanes(v, 2, 3) / distance, Splat(0), Splat(1));
    return fxquad::Select(distance > Splat(0), faded, Splat(1));
}

[[gnu::always_inline]] inline void FinishQuad(const V3& rgb, F4 factor, bool base, F4 distance,
                                              const fxmath::Constants& k, float color[4][4]) {
    const F4 fog = fxquad::Fog(distance, k[4][0]);
    const F4 in[3] = {rgb.x, rgb.y, rgb.z};
    __m128 c[4];
    for (int i = 0; i < 3; ++i) {
        F4 value = in[i] * factor * (Splat(1) - fog) + (base ? Splat(k[3][size_t(i)]) * fog : Splat(0.0f));
        if (!base)
            value = fxquad::Select(value > Splat(0), value, Splat(0));
        c[i] = __m128(value);
    }
    c[3] = _mm_set1_ps(1);
    _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]); // now by pixel
    for (int p = 0; p < 4; ++p)
        _mm_storeu_ps(color[p], c[p]);
}

void TerrainBaseQuad(const QuadVaryings v, const d3d9::PixelContext& context, uint32_t& mask, float color[4][4]) {
    const fxmath::Constants& k = context.state->psConstF;
    V3 view;
    const F4 distance = ToCameraQuad(v, context, view);
    const SurfaceQuad s = SurfaceQuadOf(v, context, view, distance);
    const V3 rgb = ShadeQuad(s, v, context, 0, 1, 0, 1, k[6][0], k[7][0], mask);
    FinishQuad(rgb, Splat(1) - FadeQuad(v, distance, k) * (Splat(1) - fxquad::Lanes(v, 1, 3)), true, distance,
               k, color);
}

// Pixels a detail layer adds nothing to are black, as in the pixel program.
void BlackWhereUnlit(uint32_t lit, float color[4][4]) {
    for (int p = 0; p < 4; ++p)
        if (!(lit & (1u << p))) {
            color[p][0] = color[p][1] = color[p][2] = 0;
            color[p][3] = 1;
        }
}

template <bool kBump>
void Detail1DQuad(const QuadVaryings v, const d3d9::PixelContext& context, uint32_t& mask, float color[4][4]) {
    const fxmath::Constants& k = context.state->psConstF;
    V3 view;
    const F4 distance = ToCameraQuad(v, context, view);
    const F4 factor = fxquad::Lanes(v, 1, 3) * FadeQuad(v, distance, k);
    const uint32_t lit = mask & LanesWhere(factor > Splat(0));
    if (lit) {
        const SurfaceQuad s = SurfaceQuadOf(v, context, view, distance);
        const V3 rgb = ShadeQuad(s, v, context, 0, 1, 0, kBump ? 1 : -1, k[8][0], k[9][0], lit);
        FinishQuad(rgb, factor, false, distance, k, color);
    }
    BlackWhereUnlit(lit, color);
}

template <bool kBump>
void Detail3DQuad(const QuadVaryings v, const d3d9::PixelContext& context, uint32_t& mask, float color[4][4]) {
    const fxmath::Constants& k = context.state->psConstF;
    V3 view;
    const F4 distance = ToCameraQuad(v, context, view);
    const F4 factor = fxquad::Lanes(v, 1, 3) * FadeQuad(v, distance, k);
    const uint32_t lit = mask & LanesWhere(factor > Splat(0));
    if (lit) {
        const SurfaceQuad s = SurfaceQuadOf(v, context, view, distance);
        static constexpr int kAxes[3][2] = {{1, 2}, {0, 2}, {0, 1}};
        const F4 along[3] = {s.n.x, s.n.y, s.n.z};
        V3 rgb{Splat(0), Splat(0), Splat(0)};
        for (int axis = 0; axis < 3; ++axis) {
            const F4 w = along[axis] * along[axis];
            const fxquad::M4 weighed = w != Splat(0);
            const uint32_t lanes = lit & LanesWhere(weighed);
            if (!lanes)
                continue;
            const V3 part = ShadeQuad(s, v, context, kAxes[axis][0], kAxes[axis][1], uint32_t(axis),
                                      kBump ? 3 + axis : -1, k[10][size_t(axis)], k[11][size_t(axis)], lanes);
            rgb.x = fxquad::Select(weighed, rgb.x + w * part.x, rgb.x);
            rgb.y = fxquad::Select(weighed, rgb.y + w * part.y, rgb.y);
            rgb.z = fxquad::Select(weighed, rgb.z + w * part.z, rgb.z);
        }
        FinishQuad(rgb, factor, false, distance, k, color);
    }
    BlackWhereUnlit(lit, color);
}

void TerrainDistPixel(const float v[kVaryingCount][4], const d3d9::PixelContext&, float color[4]) {
    color[0] = color[1] = color[2] = Distance3(v[1], v[5]);
    color[3] = 1;
}

// --- Map ---

void MapTileVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    Transform(p, s.vsConstF, 0, out.position);
    out.varyings[0][0] = in.position[2];
}

// Sea blue darkening with depth; land from green to brown up to 300 m.
void MapTilePixel(const float v[kVaryingCount][4], const d3d9::PixelContext&, float color[4]) {
    const float h = v[0][0];
    if (h < 0) {
        const float t = std::min(1.0f, -h / 50);
        const float shallow[3] = {0.6f, 0.8f, 0.95f}, deep[3] = {0.2f, 0.4f, 0.7f};
        for (int i = 0; i < 3; ++i)
            color[i] = shallow[i] + (deep[i] - shallow[i]) * t;
    } else {
        const float t = std::min(1.0f, h / 300);
        const float low[3] = {0.55f, 0.7f, 0.4f}, high[3] = {0.6f, 0.45f, 0.3f};
        for (int i = 0; i < 3; ++i)
            color[i] = low[i] + (high[i] - low[i]) * t;
    }
    color[3] = 1;
}

void MapLineVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], 0, 1};
    Transform(p, s.vsConstF, 0, out.position);
    Set(out.varyings[0], in.color[0], 4);
}

void ColorPixel(const float v[kVaryingCount][4], const d3d9::PixelContext&, float color[4]) {
    for (int i = 0; i < 4; ++i)
        color[i] = v[0][i];
}

// An icon corner: the object's map position plus its offset in pixels times the pixel size.
void MapObjectVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], 0, 1};
    float map[4];
    Transform(p, s.vsConstF, 4, map);
    const float size = s.vsConstF[8][0];
    map[0] += in.texcoord[0][0] * size;
    map[1] += in.texcoord[0][1] * size;
    Transform(map, s.vsConstF, 0, out.position);
    Set(out.varyings[0], in.texcoord[1], 2);
}

void TexturePixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    d3d9::SampleTexture(context, 0, v[0][0], v[0][1], color);
}

// --- Trees ---

// Texture coordinates 1 to 3 are the rows of the tree's matrix (scenery = row . (p, 1)), 4 the
// atlas cell's corner added to the shape's coordinates, colour 0 the tree's tint.
void TreeVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    float scenery[4] = {0, 0, 0, 1};
    for (int r = 0; r < 3; ++r) {
        const float* row = in.texcoord[1 + r];
        scenery[r] = row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3];
    }
    Transform(scenery, s.vsConstF, 0, out.position);
    out.varyings[0][0] = in.texcoord[0][0] + in.texcoord[4][0];
    out.varyings[0][1] = in.texcoord[0][1] + in.texcoord[4][1];
    Set(out.varyings[1], in.color[0], 4);
    out.varyings[2][0] = Distance3(scenery, s.vsConstF[4].data());
}

// Lit from above: the sky light and the full diffuse light, as a tree has no normal of its own.
void TreePixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    const fxmath::Constants& k = context.state->psConstF;
    float texel[4];
    d3d9::SampleTexture(context, 0, v[0][0], v[0][1], texel);
    const float fog = Fog(v[2][0], k[3][0]);
    for (int i = 0; i < 3; ++i) {
        const float lit = texel[i] * v[1][i] * (k[1][i] + k[0][i]);
        color[i] = lit + (k[2][i] - lit) * fog;
    }
    color[3] = texel[3] * v[1][3];
}

} // namespace

void FXRegisterSceneryPrograms() {
    static std::once_flag once;
    std::call_once(once, [] {
        d3d9::RegisterProgram({"fx_terrain_base", true, TerrainBaseVertex, nullptr});
        d3d9::RegisterProgram({"fx_terrain_detail", true, TerrainDetailVertex, nullptr});
        d3d9::RegisterProgram(
            {"fx_terrain_base", false, nullptr, TerrainBasePixel, 3, false, TerrainBaseQuad});
        d3d9::RegisterProgram(
            {"fx_terrain_detail1d", false, nullptr, Detail1DPixel<true>, 3, false, Detail1DQuad<true>, true});
        d3d9::RegisterProgram({"fx_terrain_detail1d_nobump", false, nullptr, Detail1DPixel<false>, 3, false,
                               Detail1DQuad<false>, true});
        d3d9::RegisterProgram(
            {"fx_terrain_detail3d", false, nullptr, Detail3DPixel<true>, 3, false, Detail3DQuad<true>, true});
        d3d9::RegisterProgram({"fx_terrain_detail3d_nobump", false, nullptr, Detail3DPixel<false>, 3, false,
                               Detail3DQuad<false>, true});
        d3d9::RegisterProgram({"fx_terrain_dist", false, nullptr, TerrainDistPixel, 6});
        d3d9::RegisterProgram({"fx_map_tiles", true, MapTileVertex, nullptr});
        d3d9::RegisterProgram({"fx_map_tiles", false, nullptr, MapTilePixel, 1});
        d3d9::RegisterProgram({"fx_map_lines", true, MapLineVertex, nullptr});
        d3d9::RegisterProgram({"fx_map_lines", false, nullptr, ColorPixel, 1});
        d3d9::RegisterProgram({"fx_map_objects", true, MapObjectVertex, nullptr});
        d3d9::RegisterProgram({"fx_map_objects", false, nullptr, TexturePixel, 1});
        d3d9::RegisterProgram({"fx_trees", true, TreeVertex, nullptr});
        d3d9::RegisterProgram({"fx_trees", false, nullptr, TreePixel, 3});
    });
}
