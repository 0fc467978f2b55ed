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
#include "fx/FXTerrainLanes.h"

#include <cstring>
#include <mutex>
#include <type_traits>

namespace {

using namespace fxmath;
using d3d9::kVaryingCount;

// A terrain vertex carries its detail factor first (blend weight 0) and its layer weight second (blend
// weight 1): the base weight in the base layer, the pass's weight in a detail layer.
void TerrainVaryings(const float p[4], const d3d9::VertexInput& in, const d3d9::PipelineState& s,
                     d3d9::VertexOutput& out) {
    const float detailFactor = in.blendWeight[0], weight = in.blendWeightMore[0][0];
    Transform(p, s.vsConstF, 0, out.position);
    Set(out.varyings[1], p, 3, weight);
    Set(out.varyings[2], in.normal, 3, detailFactor);
    out.varyings[3][0] = weight;
    out.varyings[3][1] = detailFactor;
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

} // namespace

namespace fxterrain {

TerrainUniforms TerrainUniformsOf(const d3d9::PixelContext& context, TerrainProgram program) {
    const fxmath::Constants& k = context.state->psConstF;
    const auto& vs = context.state->vsConstF;
    TerrainUniforms u{};
    for (int i = 0; i < 3; ++i) {
        u.camera[i] = vs[5][size_t(i)];
        u.light[i] = -vs[4][size_t(i)];
        u.diffuse[i] = k[0][size_t(i)];
        u.sky[i] = k[1][size_t(i)];
        u.fogColor[i] = k[3][size_t(i)];
    }
    fxmath::NormalizeByReciprocal3(u.light);
    // A product in place of the division at every pixel. The scale is bounded so that no distance
    // overflows it (the fog is whole at any distance then).
    const float fogMax = k[4][0];
    u.fogScale = fogMax > 0 ? 1 / std::max(fogMax, 1e-30f) : 0.0f;
    u.sizeFactor = k[5][0];
    for (int pair = 0; pair < 3; ++pair) {
        float level = 0, glossiness = 0;
        switch (program) {
        case kBase:
            level = k[6][0];
            glossiness = k[7][0];
            break;
        case kDetail1D:
        case kDetail1DNoBump:
            level = k[8][0];
            glossiness = k[9][0];
            break;
        case kDetail3D:
        case kDetail3DNoBump:
            level = k[10][size_t(pair)];
            glossiness = k[11][size_t(pair)];
            break;
        }
        for (int i = 0; i < 3; ++i)
            u.specular[pair][i] = k[2][size_t(i)] * level;
        u.exponent[pair] = 100 * glossiness * glossiness + 1;
    }
    return u;
}

} // namespace fxterrain

namespace {

using fxterrain::TerrainProgram;
using fxterrain::TerrainUniforms;

// What the texture pairs of a pixel share: the unit vertex normal, the half vector between the
// directions towards the light and towards the viewer, the distance to the camera and its reciprocal
// (1 where it is not positive). The light's direction and the camera's position are the same at every
// pixel of a draw, so they are taken from the uniforms instead of being interpolated.
struct Surface {
    float n[3], h[3];
    float distance, reciprocal;
};

Surface SurfaceOf(const float v[kVaryingCount][4], const TerrainUniforms& u) {
    Surface s;
    float view[3];
    for (int i = 0; i < 3; ++i)
        view[i] = u.camera[i] - v[1][i];
    s.distance = std::sqrt(Dot3(view, view));
    // One reciprocal for the direction to the camera and the detail fade.
    s.reciprocal = s.distance > 0 ? 1 / s.distance : 1.0f;
    for (int i = 0; i < 3; ++i)
        view[i] *= s.reciprocal;
    for (int i = 0; i < 3; ++i)
        s.n[i] = v[2][i];
    NormalizeByReciprocal3(s.n);
    for (int i = 0; i < 3; ++i)
        s.h[i] = u.light[i] + view[i];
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

// The lit colour of texture pair `pair` (normal stage < 0: none) with the fog left out.
void Shade(const Surface& s, const TerrainUniforms& u, const d3d9::PixelContext& context, const Projection& p,
           uint32_t diffuseStage, int normalStage, int pair, float out[3]) {
    float n[3] = {s.n[0], s.n[1], s.n[2]};
    float mask = 1;
    // The bumped normal's length is divided out of the products it enters (1 without a bump map).
    float r = 1;
    if (normalStage >= 0) {
        float texel[4];
        d3d9::SampleTextureGrad(context, uint32_t(normalStage), p.u, p.v, p.du, p.dv, texel);
        const float x = 2 * texel[0] - 1, y = 2 * texel[1] - 1, z = 2 * texel[2] - 1;
        // tangent x + binormal y + normal z, the tangent and binormal being unit axes.
        for (int i = 0; i < 3; ++i)
            n[i] *= z;
        n[p.a] += x;
        n[p.b] += y;
        const float length = std::sqrt(Dot3(n, n));
        r = length > 0 ? 1 / length : 1.0f;
        mask = texel[3];
    }
    const float hemisphere = (1 + n[2] * r) * 0.5f;
    const float diffuse = std::max(Dot3(n, u.light) * r, 0.0f);
    const float nh = Dot3(n, s.h) * r;
    const float specular = nh > 0 ? fxmath::PowPositive(nh, u.exponent[pair]) : 0.0f;
    float texel[4];
    d3d9::SampleTextureGrad(context, diffuseStage, p.u, p.v, p.du, p.dv, texel);
    for (int i = 0; i < 3; ++i)
        out[i] = texel[i] * (u.sky[i] * hemisphere + u.diffuse[i] * diffuse) +
                 u.specular[pair][i] * mask * specular;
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

float Fade(const Surface& s, const float v[kVaryingCount][4], const TerrainUniforms& u) {
    return s.distance > 0 ? std::clamp(u.sizeFactor * v[2][3] * s.reciprocal, 0.0f, 1.0f) : 1.0f;
}

void Finish(const float rgb[3], float factor, bool base, float distance, const TerrainUniforms& u,
            float color[4]) {
    const float fog = fxterrain::TerrainFog(distance, u.fogScale);
    for (int i = 0; i < 3; ++i)
        color[i] = rgb[i] * factor * (1 - fog) + (base ? u.fogColor[i] * fog : 0.0f);
    // What a detail layer adds is never not a number (nor below 0, which the blending clamps away).
    if (!base)
        for (int i = 0; i < 3; ++i)
            color[i] = color[i] > 0 ? color[i] : 0.0f;
    color[3] = 1;
}

void TerrainBasePixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    const TerrainUniforms u = fxterrain::TerrainUniformsOf(context, fxterrain::kBase);
    const Surface s = SurfaceOf(v, u);
    float rgb[3];
    Shade(s, u, context, Planar(v, context, 0, 1), 0, 1, 0, rgb);
    Finish(rgb, 1 - Fade(s, v, u) * (1 - v[1][3]), true, s.distance, u, color);
}

template <bool kBump>
void Detail1DPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    const TerrainUniforms u =
        fxterrain::TerrainUniformsOf(context, kBump ? fxterrain::kDetail1D : fxterrain::kDetail1DNoBump);
    const Surface s = SurfaceOf(v, u);
    const float factor = v[1][3] * Fade(s, v, u);
    if (!(factor > 0)) { // adds nothing: where the layer has no weight or has faded out
        color[0] = color[1] = color[2] = 0;
        color[3] = 1;
        return;
    }
    float rgb[3];
    Shade(s, u, context, Planar(v, context, 0, 1), 0, kBump ? 1 : -1, 0, rgb);
    Finish(rgb, factor, false, s.distance, u, color);
}

// The X, Y and Z projections blended by the squared components of the unit normal.
template <bool kBump>
void Detail3DPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    const TerrainUniforms u =
        fxterrain::TerrainUniformsOf(context, kBump ? fxterrain::kDetail3D : fxterrain::kDetail3DNoBump);
    const Surface s = SurfaceOf(v, u);
    const float factor = v[1][3] * Fade(s, v, u);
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
        Shade(s, u, context, Planar(v, context, kAxes[axis][0], kAxes[axis][1]), uint32_t(axis),
              kBump ? 3 + axis : -1, axis, part);
        for (int i = 0; i < 3; ++i)
            rgb[i] += w * part[i];
    }
    Finish(rgb, factor, false, s.distance, u, color);
}

// --- The terrain programs a quad, or a run of quads two at a time, with the same bits as above ---

template <TerrainProgram kProgram>
void TerrainQuad(const float v[kVaryingCount][4][4], const d3d9::PixelContext& context, uint32_t& mask,
                 float color[4][4]) {
    const TerrainUniforms u = fxterrain::TerrainUniformsOf(context, kProgram);
    if (d3d9::QuadProgramsMayUseAvx2())
        fxterrain::avx2::ShadeQuad(kProgram, v, context, mask, color, u);
    else
        fxterrain::sse2::ShadeQuad(kProgram, v, context, mask, color, u);
}

template <TerrainProgram kProgram>
void TerrainQuads(d3d9::QuadRun& run, const d3d9::PixelContext& context) {
    static_assert(std::is_trivially_copyable_v<TerrainUniforms> &&
                  sizeof(TerrainUniforms) <= sizeof(d3d9::DrawScratch::bytes));
    // Worked out once per draw where the device keeps it: the draw's constants do not change.
    static constexpr char kOwner = 0;
    TerrainUniforms u;
    d3d9::DrawScratch* kept = context.drawScratch;
    if (kept && kept->owner == &kOwner) {
        std::memcpy(&u, kept->bytes, sizeof u);
    } else {
        u = fxterrain::TerrainUniformsOf(context, kProgram);
        if (kept) {
            std::memcpy(kept->bytes, &u, sizeof u);
            kept->owner = &kOwner;
        }
    }
    if (d3d9::QuadProgramsMayUseAvx512())
        fxterrain::avx512::ShadeRun(kProgram, run, context, u);
    else if (d3d9::QuadProgramsMayUseAvx2())
        fxterrain::avx2::ShadeRun(kProgram, run, context, u);
    else
        fxterrain::sse2::ShadeRun(kProgram, run, context, u);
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
// atlas cell's corner added to the shape's coordinates, colour 0 the tree's highlight.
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

// Lit from above: the sky light and the full diffuse light, as a tree has no normal of its own. The
// highlight's colour is mixed in by its alpha (0: a plain tree, as every unselected tree is); the
// texel's alpha alone cuts the tree out.
void TreePixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float color[4]) {
    const fxmath::Constants& k = context.state->psConstF;
    float texel[4];
    d3d9::SampleTexture(context, 0, v[0][0], v[0][1], texel);
    const float fog = Fog(v[2][0], k[3][0]);
    const float highlight = v[1][3];
    for (int i = 0; i < 3; ++i) {
        float lit = texel[i] * (k[1][i] + k[0][i]);
        lit += (v[1][i] - lit) * highlight;
        color[i] = lit + (k[2][i] - lit) * fog;
    }
    color[3] = texel[3];
}

} // namespace

void FXRegisterSceneryPrograms() {
    static std::once_flag once;
    std::call_once(once, [] {
        d3d9::RegisterProgram({"fx_terrain_base", true, TerrainBaseVertex, nullptr});
        d3d9::RegisterProgram({"fx_terrain_detail", true, TerrainDetailVertex, nullptr});
        using fxterrain::kBase;
        using fxterrain::kDetail1D;
        using fxterrain::kDetail1DNoBump;
        using fxterrain::kDetail3D;
        using fxterrain::kDetail3DNoBump;
        d3d9::RegisterProgram({"fx_terrain_base", false, nullptr, TerrainBasePixel, 3, false,
                               TerrainQuad<kBase>, false, TerrainQuads<kBase>});
        d3d9::RegisterProgram({"fx_terrain_detail1d", false, nullptr, Detail1DPixel<true>, 3, false,
                               TerrainQuad<kDetail1D>, true, TerrainQuads<kDetail1D>});
        d3d9::RegisterProgram({"fx_terrain_detail1d_nobump", false, nullptr, Detail1DPixel<false>, 3, false,
                               TerrainQuad<kDetail1DNoBump>, true, TerrainQuads<kDetail1DNoBump>});
        d3d9::RegisterProgram({"fx_terrain_detail3d", false, nullptr, Detail3DPixel<true>, 3, false,
                               TerrainQuad<kDetail3D>, true, TerrainQuads<kDetail3D>});
        d3d9::RegisterProgram({"fx_terrain_detail3d_nobump", false, nullptr, Detail3DPixel<false>, 3, false,
                               TerrainQuad<kDetail3DNoBump>, true, TerrainQuads<kDetail3DNoBump>});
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
