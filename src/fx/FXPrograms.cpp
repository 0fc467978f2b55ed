// The lit-material shading of the world's meshes, done per pixel in the object's own coordinates.
//
// Vertex constants (FXMesh.fx and its relatives): c0-c3 gMatrixObjToPrj, c4 gDirFromLight,
// c5 gDirFromSky, c6 gCameraPos, c7 gLightGroundColor, c8.x gMatEmissiveFactor, c9-c12
// gMatrixCamToPrj, c13 + 4 i gBlendMatrices[i] (the mast: c13.x gBendFactor, c14 gBendParams). Pixel constants: c0 gLightDiffuseColor,
// c1 gLightSkyColor, c2 gLightSpecularColor, c3 gFogColor, c4.x gFogMaxDistance, c5
// gMatAmbientColor, c6 gMatDiffuseColor, c7 gMatEmissiveColor, c8 gMatSpecularColor, c9.x
// gMatGlossiness, c10.x gMatHeightFactor, c11.x gMatSpecularLevel. Stages: 0 diffuse, 1 bump, 2 light.
//
// Varyings: v0 texture coordinates, v1 position, v2 normal, v3 tangent, v4 binormal, v5 direction
// from the light, v6 direction from the sky, v7 camera position, v8 ground colour and (w) emissive
// factor. The per-object values travel as varyings so that instanced draws, whose values come
// with each instance, share the pixel programs.
#include "fx/FXPrograms.h"

#include "platform/d3d9/SoftRaster.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

using d3d9::kVaryingCount;
using Constants = std::vector<std::array<float, 4>>;

constexpr int kBlendBase = 13;
constexpr int kBlendMatrices = 30;

// Row vector times the matrix whose columns sit in registers c[base] to c[base + 3].
void Transform(const float v[4], const Constants& c, int base, float out[4]) {
    for (int k = 0; k < 4; ++k) {
        const auto& column = c[size_t(base + k)];
        out[k] = v[0] * column[0] + v[1] * column[1] + v[2] * column[2] + v[3] * column[3];
    }
}

void Copy3(const float* from, float to[4], float w = 0) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    to[3] = w;
}

void ObjectVaryings(const float position[4], const float normal[3], const float tangent[3], const float binormal[3],
                    const d3d9::VertexInput& in, d3d9::VertexOutput& out) {
    out.varyings[0][0] = in.texcoord[0][0];
    out.varyings[0][1] = in.texcoord[0][1];
    out.varyings[0][2] = out.varyings[0][3] = 0;
    Copy3(position, out.varyings[1], 1);
    Copy3(normal, out.varyings[2]);
    Copy3(tangent, out.varyings[3]);
    Copy3(binormal, out.varyings[4]);
}

void UniformVaryings(const Constants& c, d3d9::VertexOutput& out) {
    Copy3(c[4].data(), out.varyings[5]);
    Copy3(c[5].data(), out.varyings[6]);
    Copy3(c[6].data(), out.varyings[7]);
    Copy3(c[7].data(), out.varyings[8], c[8][0]);
}

void MeshVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    Transform(p, s.vsConstF, 0, out.position);
    ObjectVaryings(p, in.normal, in.tangent, in.binormal, in, out);
    UniformVaryings(s.vsConstF, out);
}

// Position, normal, tangent and binormal as the weighted sum of up to four blend matrices.
void BlendedVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    const float n[4] = {in.normal[0], in.normal[1], in.normal[2], 0};
    const float t[4] = {in.tangent[0], in.tangent[1], in.tangent[2], 0};
    const float b[4] = {in.binormal[0], in.binormal[1], in.binormal[2], 0};
    float sp[4] = {}, sn[4] = {}, st[4] = {}, sb[4] = {};
    for (int i = 0; i < 4; ++i) {
        const float w = in.blendWeight[i];
        const float index = in.blendIndices[i];
        if (w == 0 || !(index >= 0 && index < kBlendMatrices))
            continue;
        const int base = kBlendBase + 4 * int(index);
        float r[4];
        Transform(p, s.vsConstF, base, r);
        for (int k = 0; k < 4; ++k)
            sp[k] += w * r[k];
        Transform(n, s.vsConstF, base, r);
        for (int k = 0; k < 3; ++k)
            sn[k] += w * r[k];
        Transform(t, s.vsConstF, base, r);
        for (int k = 0; k < 3; ++k)
            st[k] += w * r[k];
        Transform(b, s.vsConstF, base, r);
        for (int k = 0; k < 3; ++k)
            sb[k] += w * r[k];
    }
    Transform(sp, s.vsConstF, 0, out.position);
    ObjectVaryings(sp, sn, st, sb, in, out);
    UniformVaryings(s.vsConstF, out);
}

// The mast bends in its x-z plane: the axis at height z moves to x(z) = s ((a z + b) z + c) z and
// each cross-section tilts with the slope k(z), by cos = 1 / sqrt(1 + k^2), sin = k cos. c13.x
// gBendFactor s, c14 gBendParams (a, b, c).
void BendDirection(float c, float s, const float in[3], float out[3]) {
    out[0] = c * in[0] + s * in[2];
    out[1] = in[1];
    out[2] = -s * in[0] + c * in[2];
}

void MastVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float bend = s.vsConstF[13][0];
    const float a = s.vsConstF[14][0], b = s.vsConstF[14][1], c = s.vsConstF[14][2];
    const float x = in.position[0], z = in.position[2];
    const float axis = bend * ((a * z + b) * z + c) * z;
    const float slope = bend * ((3 * a * z + 2 * b) * z + c);
    const float cosine = 1 / std::sqrt(1 + slope * slope), sine = slope * cosine;
    const float p[4] = {axis + cosine * x, in.position[1], z - sine * x, 1};
    float n[3], t[3], bn[3];
    BendDirection(cosine, sine, in.normal, n);
    BendDirection(cosine, sine, in.tangent, t);
    BendDirection(cosine, sine, in.binormal, bn);
    Transform(p, s.vsConstF, 0, out.position);
    ObjectVaryings(p, n, t, bn, in, out);
    UniformVaryings(s.vsConstF, out);
}

// The instance record: texture coordinates 1 to 3 hold the object-to-camera matrix's first three
// columns (the fourth is 0, 0, 0, 1), 4 to 7 the directions, camera position and ground colour, 8
// the emissive factor; the camera projection follows in c9 to c12.
void InstancedVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    float camera[4];
    for (int k = 0; k < 3; ++k) {
        const float* column = in.texcoord[1 + k];
        camera[k] = p[0] * column[0] + p[1] * column[1] + p[2] * column[2] + column[3];
    }
    camera[3] = 1;
    Transform(camera, s.vsConstF, 9, out.position);
    ObjectVaryings(p, in.normal, in.tangent, in.binormal, in, out);
    Copy3(in.texcoord[4], out.varyings[5]);
    Copy3(in.texcoord[5], out.varyings[6]);
    Copy3(in.texcoord[6], out.varyings[7]);
    Copy3(in.texcoord[7], out.varyings[8], in.texcoord[8][0]);
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Normalize(float v[3]) {
    const float length = std::sqrt(Dot(v, v));
    if (length > 0)
        for (int k = 0; k < 3; ++k)
            v[k] /= length;
}

float Distance(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(Dot(d, d));
}

template <bool kBump, bool kLight>
void LitPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    const Constants& k = context.state->psConstF;
    float n[3] = {v[2][0], v[2][1], v[2][2]};
    Normalize(n);
    if (kBump) {
        float texel[4];
        d3d9::SampleTexture(context, 1, v[0][0], v[0][1], texel);
        const float height = k[10][0];
        const float x = (2 * texel[0] - 1) * height, y = (2 * texel[1] - 1) * height, z = 2 * texel[2] - 1;
        float t[3] = {v[3][0], v[3][1], v[3][2]}, b[3] = {v[4][0], v[4][1], v[4][2]};
        Normalize(t);
        Normalize(b);
        for (int i = 0; i < 3; ++i)
            n[i] = t[i] * x + b[i] * y + n[i] * z;
        Normalize(n);
    }
    const float l[3] = {-v[5][0], -v[5][1], -v[5][2]};
    const float u[3] = {-v[6][0], -v[6][1], -v[6][2]};
    float view[3] = {v[7][0] - v[1][0], v[7][1] - v[1][1], v[7][2] - v[1][2]};
    Normalize(view);
    float l1[3] = {l[0], l[1], l[2]};
    Normalize(l1);
    float h[3] = {l1[0] + view[0], l1[1] + view[1], l1[2] + view[2]};
    Normalize(h);
    float u1[3] = {u[0], u[1], u[2]};
    Normalize(u1);
    const float hemisphere = (1 + Dot(n, u1)) * 0.5f;
    const float diffuse = std::max(Dot(n, l1), 0.0f);
    const float g = k[9][0];
    const float specular = std::pow(std::max(Dot(n, h), 0.0f), 100 * g * g + 1);
    float texture[4];
    d3d9::SampleTexture(context, 0, v[0][0], v[0][1], texture);
    float light[4] = {1, 1, 1, 1};
    if (kLight)
        d3d9::SampleTexture(context, 2, v[0][0], v[0][1], light);
    const float emissive = v[8][3];
    const float distance = Distance(v[1], v[7]);
    const float fogMax = k[4][0];
    const float fog = fogMax > 0 ? std::min(1.0f, distance / fogMax) : 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float ambient = k[5][i] * (hemisphere * k[1][i] + (1 - hemisphere) * v[8][i]);
        const float rgb = texture[i] * k[6][i] * (ambient + diffuse * k[0][i]) * light[i] +
                          k[8][i] * k[11][0] * k[2][i] * specular + k[7][i] * emissive;
        c[i] = rgb + (k[3][i] - rgb) * fog;
    }
    c[3] = texture[3] * k[6][3];
}

// The water-distance pass: the distance from the camera in every channel.
void DistPixel(const float v[kVaryingCount][4], const d3d9::PixelContext&, float c[4]) {
    c[0] = c[1] = c[2] = Distance(v[1], v[7]);
    c[3] = 1;
}

// Figures: c0-c3 gMatrixObjToPrj, c4 gCameraPos in the vertex program; c0 gColor1, c1 gColor2,
// c2 gFogColor, c3.x gFogMaxDistance in the pixel program. The blend weight mixes the two colours.
void FiguresVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    Transform(p, s.vsConstF, 0, out.position);
    for (auto& varying : out.varyings)
        varying[0] = varying[1] = varying[2] = varying[3] = 0;
    out.varyings[0][0] = in.blendWeight[0];
    out.varyings[0][1] = Distance(p, s.vsConstF[4].data());
}

void FiguresPixel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    const Constants& k = context.state->psConstF;
    const float w = v[0][0];
    const float fog = k[3][0] > 0 ? std::min(1.0f, v[0][1] / k[3][0]) : 0.0f;
    for (int i = 0; i < 4; ++i) {
        const float colour = k[0][i] + (k[1][i] - k[0][i]) * w;
        c[i] = i < 3 ? colour + (k[2][i] - colour) * fog : colour;
    }
}

} // namespace

void FXRegisterLitPrograms() {
    static std::once_flag once;
    std::call_once(once, [] {
        d3d9::RegisterProgram({"fx_mesh", true, MeshVertex, nullptr});
        d3d9::RegisterProgram({"fx_mesh_blended", true, BlendedVertex, nullptr});
        d3d9::RegisterProgram({"fx_mesh_instanced", true, InstancedVertex, nullptr});
        d3d9::RegisterProgram({"fx_mast", true, MastVertex, nullptr});
        d3d9::RegisterProgram({"fx_lit_diff", false, nullptr, LitPixel<false, false>, 9});
        d3d9::RegisterProgram({"fx_lit_diff_bump", false, nullptr, LitPixel<true, false>, 9});
        d3d9::RegisterProgram({"fx_lit_diff_lght", false, nullptr, LitPixel<false, true>, 9});
        d3d9::RegisterProgram({"fx_lit_diff_bump_lght", false, nullptr, LitPixel<true, true>, 9});
        d3d9::RegisterProgram({"fx_dist", false, nullptr, DistPixel, 9});
        d3d9::RegisterProgram({"fx_figures", true, FiguresVertex, nullptr});
        d3d9::RegisterProgram({"fx_figures", false, nullptr, FiguresPixel, 1});
    });
}
