// The cloth and rope programs.
//
// Cloth (fx_cloth): the cloth at rest (POSITION 0) lit per pixel in the object's coordinates by the
// lit meshes' model, seen from both sides (the normal turns toward the viewer), plus the
// light that shines through: gMatTranslucency times the diffuse light times max(-n . l, 0) times
// the surface colour. Vertex c0-c3 gMatrixObjToPrj, c4 gDirFromLight, c5 gDirFromSky, c6
// gCameraPos, c7 gLightGroundColor; pixel c0 gLightDiffuseColor, c1 gLightSkyColor, c2
// gLightSpecularColor, c3 gFogColor, c4 gFogMaxDistance, c5 gMatAmbientColor, c6 gMatDiffuseColor,
// c7 gMatEmissiveColor, c8 gMatSpecularColor, c9 gMatGlossiness, c11 gMatSpecularLevel, c12
// gMatTranslucency. Stages: 0 diffuse, 2 light map, 3 labels (at texture coordinate 1).
// Telltales are drawn in the lit cloth model with a red surface.
//
// Rope (fx_rope): vertex as the cloth's; pixel c0 gLightDiffuseColor, c1 gLightSkyColor, c3
// gFogColor, c4 gFogMaxDistance, c5 gAlpha; stage 0 the rope texture.
#include "fx/FXPrograms.h"

#include "fx/FXProgramMath.h"

#include <mutex>

namespace {

using namespace fxmath;
using d3d9::kVaryingCount;

// Varyings: v0 texture coordinates 0 and 1, v1 position, v2 normal, v5 direction from the light,
// v6 direction from the sky, v7 camera position, v8 ground colour.
void ClothVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    Transform(p, s.vsConstF, 0, out.position);
    out.varyings[0][0] = in.texcoord[0][0];
    out.varyings[0][1] = in.texcoord[0][1];
    out.varyings[0][2] = in.texcoord[1][0];
    out.varyings[0][3] = in.texcoord[1][1];
    Set(out.varyings[1], p, 3, 1);
    Set(out.varyings[2], in.normal, 3);
    for (int i = 0; i < 4; ++i)
        Set(out.varyings[5 + i], s.vsConstF[size_t(4 + i)].data(), 3);
}

enum class Surface { Diffuse, DiffuseLight, Labels, LabelsLight, Telltale };

template <Surface kSurface>
void ClothPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    const Constants& k = context.state->psConstF;
    float n[3] = {v[2][0], v[2][1], v[2][2]};
    Normalize3(n);
    float view[3] = {v[7][0] - v[1][0], v[7][1] - v[1][1], v[7][2] - v[1][2]};
    Normalize3(view);
    // Cloth has no inside: the normal turns toward the viewer, whichever way the triangle winds.
    if (Dot3(n, view) < 0)
        for (float& x : n)
            x = -x;
    float l[3] = {-v[5][0], -v[5][1], -v[5][2]};
    Normalize3(l);
    float u[3] = {-v[6][0], -v[6][1], -v[6][2]};
    Normalize3(u);
    float h[3] = {l[0] + view[0], l[1] + view[1], l[2] + view[2]};
    Normalize3(h);
    const float hemisphere = (1 + Dot3(n, u)) * 0.5f;
    const float diffuse = std::max(Dot3(n, l), 0.0f), back = std::max(-Dot3(n, l), 0.0f);
    const float g = k[9][0];
    const float specular = std::pow(std::max(Dot3(n, h), 0.0f), 100 * g * g + 1);
    float surface[4] = {1, 1, 1, 1};
    if (kSurface == Surface::Labels || kSurface == Surface::LabelsLight)
        d3d9::SampleTexture(context, 3, v[0][2], v[0][3], surface);
    else if (kSurface == Surface::Telltale)
        surface[1] = surface[2] = 0.1f;
    else
        d3d9::SampleTexture(context, 0, v[0][0], v[0][1], surface);
    float light[4] = {1, 1, 1, 1};
    if (kSurface == Surface::DiffuseLight || kSurface == Surface::LabelsLight)
        d3d9::SampleTexture(context, 2, v[0][0], v[0][1], light);
    const float fog = Fog(Distance3(v[1], v[7]), k[4][0]);
    for (int i = 0; i < 3; ++i) {
        const float colour = surface[i] * k[6][i];
        const float ambient = k[5][i] * (hemisphere * k[1][i] + (1 - hemisphere) * v[8][i]);
        const float rgb = colour * (ambient + (diffuse + k[12][0] * back) * k[0][i]) * light[i] +
                          k[8][i] * k[11][0] * k[2][i] * specular + k[7][i];
        c[i] = rgb + (k[3][i] - rgb) * fog;
    }
    c[3] = surface[3] * k[6][3];
}

void ClothDistPixel(const float v[kVaryingCount][4], const d3d9::PixelContext&, float c[4]) {
    c[0] = c[1] = c[2] = Distance3(v[1], v[7]);
    c[3] = 1;
}

void RopePixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    const Constants& k = context.state->psConstF;
    float n[3] = {v[2][0], v[2][1], v[2][2]};
    Normalize3(n);
    float l[3] = {-v[5][0], -v[5][1], -v[5][2]};
    Normalize3(l);
    float u[3] = {-v[6][0], -v[6][1], -v[6][2]};
    Normalize3(u);
    const float hemisphere = (1 + Dot3(n, u)) * 0.5f;
    const float diffuse = std::max(Dot3(n, l), 0.0f);
    float texel[4];
    d3d9::SampleTexture(context, 0, v[0][0], v[0][1], texel);
    const float fog = Fog(Distance3(v[1], v[7]), k[4][0]);
    for (int i = 0; i < 3; ++i) {
        const float rgb = texel[i] * (hemisphere * k[1][i] + (1 - hemisphere) * v[8][i] + diffuse * k[0][i]);
        c[i] = rgb + (k[3][i] - rgb) * fog;
    }
    c[3] = texel[3] * k[5][0];
}

} // namespace

void FXRegisterSailPrograms() {
    static std::once_flag once;
    std::call_once(once, [] {
        d3d9::RegisterProgram({"fx_cloth", true, ClothVertex, nullptr});
        d3d9::RegisterProgram({"fx_cloth_diff", false, nullptr, ClothPixel<Surface::Diffuse>, 9});
        d3d9::RegisterProgram({"fx_cloth_diff_lght", false, nullptr, ClothPixel<Surface::DiffuseLight>, 9});
        d3d9::RegisterProgram({"fx_cloth_labels", false, nullptr, ClothPixel<Surface::Labels>, 9});
        d3d9::RegisterProgram({"fx_cloth_labels_lght", false, nullptr, ClothPixel<Surface::LabelsLight>, 9});
        d3d9::RegisterProgram({"fx_cloth_telltale", false, nullptr, ClothPixel<Surface::Telltale>, 9});
        d3d9::RegisterProgram({"fx_cloth_dist", false, nullptr, ClothDistPixel, 9});
        d3d9::RegisterProgram({"fx_rope", false, nullptr, RopePixel, 9});
    });
}
