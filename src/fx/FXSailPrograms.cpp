// The cloth and rope programs.
//
// Cloth (fx_cloth): the cloth at rest (POSITION 0) lit per pixel in the object's coordinates by the
// lit meshes' model, seen from both sides (the normal turns toward the viewer), plus the
// light that shines through: gMatTranslucency times the diffuse light times max(-n . l, 0) times
// the surface colour. Vertex c0-c3 gMatrixObjToPrj, c4 gDirFromLight, c5 gDirFromSky, c6
// gCameraPos, c7 gLightGroundColor; pixel c0 gLightDiffuseColor, c1 gLightSkyColor, c2
// gLightSpecularColor, c3 gFogColor, c4 gFogMaxDistance, c5 gMatAmbientColor, c6 gMatDiffuseColor,
// c7 gMatEmissiveColor, c8 gMatSpecularColor, c9 gMatGlossiness, c11 gMatSpecularLevel, c12
// gMatTranslucency, c13-c24 gLabels (two registers each: colour, then side). Stages: 0 diffuse, 2 light
// map, 3 labels (at texture coordinate 1). A label piece is the cloth with its label printed on it: the
// label's colour times the label texture, over the cloth's texture by the label texture's alpha times
// the colour's; the label index comes in v3.x. Telltales are drawn in the lit cloth model with a red
// surface.
//
// Mainsail (fx_mainsail): the cloth's vertex program with the mainsail's shape (FXMainsailShape.h),
// its telltale ribbons streamed from their shaped points; its constants are listed at the program.
//
// Jib (fx_jib): the cloth's vertex program with the jib's shape (FXJibShape.h) and the same telltale
// ribbons; it shares the batten, wave and telltale registers with the mainsail's.
//
// Gennaker and spinnaker (fx_gennaker, fx_spinnaker): the cloth's vertex program with the downwind
// shape (FXDownwindShape.h); its constants are listed at the program.
//
// Rope (fx_rope): vertex as the cloth's; pixel c0 gLightDiffuseColor, c1 gLightSkyColor, c3
// gFogColor, c4 gFogMaxDistance, c5 gAlpha; stage 0 the rope texture.
#include "fx/FXPrograms.h"

#include "fx/FXDownwindShape.h"
#include "fx/FXJibShape.h"
#include "fx/FXMainsailShape.h"
#include "fx/FXProgramMath.h"

#include <mutex>

namespace {

using namespace fxmath;
using d3d9::kVaryingCount;

// Varyings: v0 texture coordinates 0 and 1, v1 position, v2 normal, v3.x the item (texture coordinate
// 2: a label's index), v5 direction from the light, v6 direction from the sky, v7 camera position, v8
// ground colour.
void ClothVaryingsOut(const d3d9::VertexInput& in, d3d9::VertexOutput& out) {
    out.varyings[0][0] = in.texcoord[0][0];
    out.varyings[0][1] = in.texcoord[0][1];
    out.varyings[0][2] = in.texcoord[1][0];
    out.varyings[0][3] = in.texcoord[1][1];
    out.varyings[3][0] = in.texcoord[2][0];
}

void ClothVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const float p[4] = {in.position[0], in.position[1], in.position[2], 1};
    Transform(p, s.vsConstF, 0, out.position);
    ClothVaryingsOut(in, out);
    Set(out.varyings[1], p, 3, 1);
    Set(out.varyings[2], in.normal, 3);
    for (int i = 0; i < 4; ++i)
        Set(out.varyings[5 + i], s.vsConstF[size_t(4 + i)].data(), 3);
}

enum class Surface { Diffuse, DiffuseLight, Labels, LabelsLight, Telltale };

// The label texture at texture coordinate 1, its level from that coordinate's own derivatives: the
// cloth's coordinate 0 would pick a level for the cloth texture's scale instead.
void ClothSampleLabels(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float surface[4]) {
    if (!context.ddx) {
        d3d9::SampleTexture(context, 3, v[0][2], v[0][3], surface);
        return;
    }
    const float dx[2] = {context.ddx[0][2], context.ddx[0][3]}, dy[2] = {context.ddy[0][2], context.ddy[0][3]};
    d3d9::SampleTextureGrad(context, 3, v[0][2], v[0][3], dx, dy, surface);
}

// The cloth under a label with the label printed on it in the label's colour.
void ClothPrintLabel(const float v[kVaryingCount][4], const d3d9::PixelContext& context, float surface[4]) {
    d3d9::SampleTexture(context, 0, v[0][0], v[0][1], surface);
    float label[4];
    ClothSampleLabels(v, context, label);
    const int item = std::clamp(int(v[3][0] + 0.5f), 0, 5);
    const float* colour = context.state->psConstF[size_t(13 + 2 * item)].data();
    const float a = label[3] * colour[3];
    for (int i = 0; i < 3; ++i)
        surface[i] += (label[i] * colour[i] - surface[i]) * a;
}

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
        ClothPrintLabel(v, context, surface);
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

const float* SailReadWave(const Constants& c, float wave[160]) {
    for (int i = 0; i < 160; ++i)
        wave[i] = c[size_t(56 + i / 4)][size_t(i % 4)];
    return wave;
}

int32_t SailReadBattens(const Constants& c, float battens[10][6]) {
    const int32_t count = std::clamp(int32_t(c[29][0]), 0, 10);
    for (int b = 0; b < count; ++b)
        for (int k = 0; k < 6; ++k)
            battens[b][k] = c[size_t(36 + 2 * b + k / 4)][size_t(k % 4)];
    return count;
}

// The shaped point out to the pixel programs; a telltale ribbon streams from its shaped attachment
// point along its direction and flutters across the cloth by its deflection.
void SailShapedOut(const d3d9::VertexInput& in, const Constants& c, float shaped[3], d3d9::VertexOutput& out) {
    const float item = in.texcoord[2][0];
    const float* offset = in.position1;
    if (item >= 0 && item < 20 && (offset[0] != 0 || offset[1] != 0)) {
        const int t = int(item);
        const float* r0 = c[size_t(96 + 2 * t)].data();
        const float* r1 = c[size_t(97 + 2 * t)].data();
        const float direction[3] = {r0[0], r0[1], r0[2]}, deflection = r1[1];
        const float side = offset[2] < 0 ? -1.0f : 1.0f;
        for (int k = 0; k < 3; ++k)
            shaped[k] += direction[k] * offset[0];
        shaped[2] += offset[1];
        shaped[1] += side * deflection * offset[0];
    }
    const float position[4] = {shaped[0], shaped[1], shaped[2], 1};
    Transform(position, c, 0, out.position);
    ClothVaryingsOut(in, out);
    Set(out.varyings[1], position, 3, 1);
    Set(out.varyings[2], in.normal, 3);
    for (int i = 0; i < 4; ++i)
        Set(out.varyings[5 + i], c[size_t(4 + i)].data(), 3);
}

// The bands' camber over the template's around its draft, with the flutter wave on it.
float SailCamberOffset(float chordPos, float draftPos, float draftDepth, float scale, float flutter,
                       const float* wavePoints) {
    if (!(draftDepth > 0))
        return 0;
    const float t = chordPos;
    const float d = std::clamp(draftPos, 0.05f, 0.95f);
    const float u = t <= d ? (d - t) / d : (t - d) / (1 - d);
    float y = (scale - 1) * draftDepth * (1 - u * u);
    if (wavePoints) {
        const float at = std::clamp(t, 0.0f, 1.0f) * 159;
        const int i = std::min(int(at), 158);
        const float f = at - float(i);
        y += flutter * 0.5f * draftDepth * ((1 - f) * wavePoints[i] + f * wavePoints[i + 1]);
    }
    return y;
}

// Each batten holds the cloth within half its radius on its line by its influence, letting go
// towards its radius.
void SailBattenPull(int32_t count, const float battens[10][6], float out[3]) {
    for (int b = 0; b < count; ++b) {
        const float* r = battens[b];
        const float ex = r[2] - r[0], ez = r[3] - r[1], length2 = ex * ex + ez * ez;
        if (!(length2 > 0) || !(r[5] > 0))
            continue;
        const float s = std::clamp(((out[0] - r[0]) * ex + (out[2] - r[1]) * ez) / length2, 0.0f, 1.0f);
        const float px = r[0] + s * ex, pz = r[1] + s * ez;
        const float distance = std::sqrt((out[0] - px) * (out[0] - px) + (out[2] - pz) * (out[2] - pz));
        if (distance >= r[5])
            continue;
        const float pull = std::clamp(r[4], 0.0f, 1.0f) * std::min(2 * (1 - distance / r[5]), 1.0f);
        out[0] += (px - out[0]) * pull;
        out[2] += (pz - out[2]) * pull;
    }
}

// Mainsail constants: c8-c11 gMatrixSailToMast0, c12-c15 gMatrixMastToSail, c16-c19
// gMatrixToAttachSailToGaff, c20 gBendFactor, c21 gBendParams, c22 gBoomCosRy, c23 gBoomSinRy, c24
// gBoomTanRy, c25 gHeight0, c26 gTwistAbs, c27 gTwistFlutter, c28 gWavePhase, c29 gBattenCount, c30
// gShroudSign, c31-c33 gShroudPos1-3, c34 gTelltaleSize, c35 gTelltaleSizeLeech, c36-c55 gBattens (two
// registers each), c56-c95 gWavePoints, c96-c135 gTelltales (two registers each).
void MainsailMatrix(const Constants& c, int base, float m[4][4]) {
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            m[row][column] = c[size_t(base + column)][size_t(row)];
}

void MainsailVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const Constants& c = s.vsConstF;
    SFXMainsailParams p;
    MainsailMatrix(c, 8, p.sailToMast);
    MainsailMatrix(c, 12, p.mastToSail);
    MainsailMatrix(c, 16, p.attachToGaff);
    p.bendFactor = c[20][0];
    p.bendA = c[21][0], p.bendB = c[21][1], p.bendC = c[21][2];
    p.boomTan = c[24][0];
    p.height0 = c[25][0];
    p.twistAbs = c[26][0];
    p.flutter = c[27][0] != 0;
    p.wavePhase = c[28][0];
    float wave[160];
    p.wavePoints = SailReadWave(c, wave);
    p.battenCount = SailReadBattens(c, p.battens);

    SFXMainsailVertex v;
    for (int k = 0; k < 3; ++k)
        v.pos[k] = in.position[k];
    v.luffX = in.blendWeight[0];
    v.chord = in.blendWeightMore[0][0];
    v.chordPos = in.blendWeightMore[1][0];
    v.draftPos = in.blendWeightMore[2][0], v.draftDepth = in.blendWeightMore[2][1];
    for (int k = 0; k < 3; ++k)
        v.weights[k] = in.blendWeightMore[3][k];
    v.chordScale = in.blendWeightMore[4][0], v.depthScale = in.blendWeightMore[4][1];
    v.flutter = in.blendWeightMore[5][0];
    v.fill = in.blendWeightMore[6][0];
    v.side = in.blendWeightMore[7][0];
    v.twistSide = in.blendWeightMore[8][0];
    float shaped[3];
    FXMainsailShapePoint(p, v, shaped);
    SailShapedOut(in, c, shaped, out);
}

// Jib constants: c8 gCurveCenter, c9 gCurveChordFactor, c10 gCurveCirc, c11 gCurveRadius, c12
// gCurveStartAngle, c13 gHeight0, c14 gTwistOrigin; c26-c29, c34-c35 and from c36 on as the mainsail's.
void JibVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const Constants& c = s.vsConstF;
    SFXJibParams p;
    p.curveCenterX = c[8][0], p.curveCenterY = c[8][1];
    p.curveChordFactor = c[9][0];
    p.curveCirc = c[10][0];
    p.curveRadius = c[11][0];
    p.curveStartAngle = c[12][0];
    p.height0 = c[13][0];
    p.twistOrigin = c[14][0];
    p.twistAbs = c[26][0];
    p.flutter = c[27][0] != 0;
    float wave[160];
    p.wavePoints = SailReadWave(c, wave);
    p.battenCount = SailReadBattens(c, p.battens);

    SFXJibVertex v;
    for (int k = 0; k < 3; ++k)
        v.pos[k] = in.position[k];
    v.luffX = in.blendWeight[0];
    v.chordPos = in.blendWeightMore[1][0];
    v.draftPos = in.blendWeightMore[2][0], v.draftDepth = in.blendWeightMore[2][1];
    v.flutter = in.blendWeightMore[3][0];
    v.fill = in.blendWeightMore[4][0];
    v.side = in.blendWeightMore[5][0];
    v.twistSide = in.blendWeightMore[6][0];
    float shaped[3];
    FXJibShapePoint(p, v, shaped);
    SailShapedOut(in, c, shaped, out);
}

// Gennaker and spinnaker constants: c8 gMirrorSign, c9 gCollapseSize, c10 gScaleSheet, c11 gReefLen,
// c12 gReefPos, c13 gSpinnakerTanRy (the spinnaker's only), c14-c22 gSegments (35 floats, four a
// register), c56-c95 gWavePoints as the mainsail's.
template <bool kSpinnaker>
void DownwindVertex(const d3d9::VertexInput& in, const d3d9::PipelineState& s, d3d9::VertexOutput& out) {
    const Constants& c = s.vsConstF;
    SFXDownwindParams p;
    p.mirrorSign = c[8][0];
    p.collapseSize = c[9][0];
    p.scaleSheet[0] = c[10][0], p.scaleSheet[1] = c[10][1];
    p.reefLen = c[11][0];
    for (int k = 0; k < 3; ++k)
        p.reefPos[k] = c[12][size_t(k)];
    p.tanRy = kSpinnaker ? c[13][0] : 0.0f;
    for (int i = 0; i < 35; ++i)
        p.segments[i / 7][i % 7] = c[size_t(14 + i / 4)][size_t(i % 4)];
    float wave[160];
    p.wavePoints = SailReadWave(c, wave);

    SFXDownwindVertex v;
    for (int k = 0; k < 3; ++k) {
        v.pos[k] = in.position[k];
        v.foreParabola[k] = in.blendWeightMore[2][k];
        v.aftParabola[k] = in.blendWeightMore[3][k];
    }
    v.foreX = in.blendWeight[0];
    v.aftX = in.blendWeightMore[0][0];
    v.deepX = in.blendWeightMore[1][0];
    v.clewWeight = in.blendWeightMore[4][0];
    v.chordPos = in.blendWeightMore[5][0];
    v.bandLow = int32_t(in.blendIndices[0]), v.bandHigh = int32_t(in.blendIndices[1]);
    v.weightLow = in.blendWeightMore[6][0], v.weightHigh = in.blendWeightMore[6][1];
    float shaped[3];
    FXDownwindShapePoint(p, v, shaped);
    SailShapedOut(in, c, shaped, out);
}

} // namespace

void FXDownwindShapePoint(const SFXDownwindParams& p, const SFXDownwindVertex& v, float out[3]) {
    const float m = p.mirrorSign < 0 ? -1.0f : 1.0f;
    const float x = m * v.pos[0], y = v.pos[1], z = v.pos[2];
    // The band values between the two bands the vertex's height blends.
    const int32_t lo = std::clamp(v.bandLow, 0, kFXDownwindBands - 1);
    const int32_t hi = std::clamp(v.bandHigh, 0, kFXDownwindBands - 1);
    float b[7];
    for (int k = 0; k < 7; ++k)
        b[k] = v.weightLow * p.segments[lo][k] + v.weightHigh * p.segments[hi][k];
    const float maxX = m * b[0], minX = m * b[1], fill = b[2], flap = b[3], side = b[6];
    const float chordScale = b[4] + (p.scaleSheet[0] - b[4]) * v.clewWeight;
    const float depthScale = b[5] + (p.scaleSheet[1] - b[5]) * v.clewWeight;
    // The camber above the chord line at x, scaled.
    auto parabola = [](const float q[3], float at) { return (q[0] * at + q[1]) * at + q[2]; };
    const float camber = parabola(x >= v.deepX ? v.foreParabola : v.aftParabola, x);
    const float chord = v.foreX - v.aftX;
    const float t = chord > 0 ? std::clamp((v.foreX - x) / chord, 0.0f, 1.0f) : 0.0f;
    const float foreY = parabola(v.foreParabola, v.foreX), aftY = parabola(v.aftParabola, v.aftX);
    const float depth = camber - (foreY + (aftY - foreY) * t);
    float ys = y + (depthScale * fill * side - 1) * depth;
    // The ripple grows from the luff to the band's aftmost point.
    if (p.wavePoints) {
        const float at = std::clamp(v.chordPos, 0.0f, 1.0f) * 159;
        const int i = std::min(int(at), 158);
        const float f = at - float(i);
        const float leech = minX < 0 ? std::clamp(x / minX, 0.0f, 1.0f) : 0.0f;
        ys += 0.05f * flap * std::max(chord, 0.0f) * leech * ((1 - f) * p.wavePoints[i] + f * p.wavePoints[i + 1]);
    }
    float xs = x * chordScale;
    if (xs > 0)
        xs = std::min(xs, std::max(std::min(p.collapseSize, maxX), 0.0f) * std::clamp(fill, 0.0f, 1.0f));
    const float zs = z - p.tanRy * (xs - x);
    float q[3] = {m * xs, ys, zs};
    // Gathered towards the reef point: moved by the reef length, or onto it when nearer.
    const float d[3] = {p.reefPos[0] - q[0], p.reefPos[1] - q[1], p.reefPos[2] - q[2]};
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float k = distance > p.reefLen ? (distance > 0 ? p.reefLen / distance : 0.0f) : 1.0f;
    for (int j = 0; j < 3; ++j)
        out[j] = q[j] + d[j] * std::max(k, 0.0f);
}

void FXMainsailShapePoint(const SFXMainsailParams& p, const SFXMainsailVertex& v, float out[3]) {
    float x = v.pos[0], y = v.pos[1];
    const float z = v.pos[2];
    const float t = v.chordPos;
    // The bands' chord: the cloth nears the luff as the chord shortens.
    x -= (v.chordScale - 1) * t * v.chord;
    y += SailCamberOffset(t, v.draftPos, v.draftDepth, v.depthScale * v.fill * v.side, v.flutter,
                          p.flutter ? p.wavePoints : nullptr);
    // The twist grows up the luff and turns the cloth about it.
    if (p.height0 > 0 && v.twistSide != 0) {
        const float a = v.twistSide * p.twistAbs * z / p.height0, ca = std::cos(a), sa = std::sin(a);
        const float dx = x - v.luffX;
        const float nx = v.luffX + dx * ca - y * sa, ny = dx * sa + y * ca;
        x = nx, y = ny;
    }
    auto apply = [](const float m[4][4], const float q[3], float r[3]) {
        for (int k = 0; k < 3; ++k)
            r[k] = q[0] * m[0][k] + q[1] * m[1][k] + q[2] * m[2][k] + m[3][k];
    };
    const float shaped[3] = {x, y, z};
    // With the boom: a shear about the tack.
    const float boom[3] = {x, y, z + x * p.boomTan};
    // Along the bent mast: laid along the bent axis's normal at its height.
    float m[3], bent[3], back[3];
    apply(p.sailToMast, shaped, m);
    const float h = m[2];
    const float d = ((p.bendA * h + p.bendB) * h + p.bendC) * h * p.bendFactor;
    const float k = ((3 * p.bendA * h + 2 * p.bendB) * h + p.bendC) * p.bendFactor;
    const float n = 1 / std::sqrt(1 + k * k);
    bent[0] = m[0] * n + d, bent[1] = m[1], bent[2] = h - m[0] * n * k;
    apply(p.mastToSail, bent, back);
    float gaff[3];
    apply(p.attachToGaff, shaped, gaff);
    for (int c = 0; c < 3; ++c)
        out[c] = v.weights[0] * back[c] + v.weights[1] * boom[c] + v.weights[2] * gaff[c];
    SailBattenPull(p.battenCount, p.battens, out);
}

void FXJibShapePoint(const SFXJibParams& p, const SFXJibVertex& v, float out[3]) {
    float x = v.pos[0], y = v.pos[1];
    const float z = v.pos[2];
    // The foot's arc: a chordwise position x (<= 0) goes to the angle that keeps arc lengths. A furled
    // jib (chord factor 0) has no arc to bend into.
    if (p.curveChordFactor > 0 && p.curveCirc > 0) {
        const float phi = p.curveStartAngle - 6.2831853f * x / p.curveCirc;
        const float ax = p.curveRadius * std::cos(phi) + p.curveCenterX;
        const float ay = p.curveRadius * std::sin(phi) + p.curveCenterY;
        const float w = p.height0 > 0 ? std::clamp(1 - z / p.height0, 0.0f, 1.0f) : 1.0f;
        x = w * ax + (1 - w) * x * p.curveChordFactor;
        y += w * ay;
    }
    y += SailCamberOffset(v.chordPos, v.draftPos, v.draftDepth, v.fill * v.side, v.flutter,
                          p.flutter ? p.wavePoints : nullptr);
    // The twist grows from the clew's height up and turns the cloth about the luff.
    const float span = p.height0 - p.twistOrigin;
    if (span > 0 && v.twistSide != 0 && z > p.twistOrigin) {
        const float a = v.twistSide * p.twistAbs * (z - p.twistOrigin) / span, ca = std::cos(a), sa = std::sin(a);
        const float dx = x - v.luffX;
        const float nx = v.luffX + dx * ca - y * sa, ny = dx * sa + y * ca;
        x = nx, y = ny;
    }
    out[0] = x, out[1] = y, out[2] = z;
    SailBattenPull(p.battenCount, p.battens, out);
}

void FXRegisterSailPrograms() {
    static std::once_flag once;
    std::call_once(once, [] {
        d3d9::RegisterProgram({"fx_cloth", true, ClothVertex, nullptr});
        d3d9::RegisterProgram({"fx_mainsail", true, MainsailVertex, nullptr});
        d3d9::RegisterProgram({"fx_jib", true, JibVertex, nullptr});
        d3d9::RegisterProgram({"fx_gennaker", true, DownwindVertex<false>, nullptr});
        d3d9::RegisterProgram({"fx_spinnaker", true, DownwindVertex<true>, nullptr});
        d3d9::RegisterProgram({"fx_cloth_diff", false, nullptr, ClothPixel<Surface::Diffuse>, 9});
        d3d9::RegisterProgram({"fx_cloth_diff_lght", false, nullptr, ClothPixel<Surface::DiffuseLight>, 9});
        d3d9::RegisterProgram({"fx_cloth_labels", false, nullptr, ClothPixel<Surface::Labels>, 9});
        d3d9::RegisterProgram({"fx_cloth_labels_lght", false, nullptr, ClothPixel<Surface::LabelsLight>, 9});
        d3d9::RegisterProgram({"fx_cloth_telltale", false, nullptr, ClothPixel<Surface::Telltale>, 9});
        d3d9::RegisterProgram({"fx_cloth_dist", false, nullptr, ClothDistPixel, 9});
        d3d9::RegisterProgram({"fx_rope", false, nullptr, RopePixel, 9});
    });
}
