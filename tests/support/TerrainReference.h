// The terrain and tree models of the scenery effects written as GLSL, for pictures compared with
// llvmpipe (GlReference.h): one texture pair's lighting, the terrain pixel with its fading detail
// layers and fog, and the tree colour. The effects' own tests and the scenery design's share them.
#pragma once

#include "GlReference.h"
#include "korvanel/foundation/Vectors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace terrainref {

// A number and a vec3 as GLSL literals.
inline std::string F(double v) {
    std::ostringstream out;
    out.precision(9);
    out << std::fixed << v;
    return out.str();
}
inline std::string V3(double x, double y, double z) { return "vec3(" + F(x) + ", " + F(y) + ", " + F(z) + ")"; }
inline std::string V3(const SFloat3& v) { return V3(v.x, v.y, v.z); }

// The object frame (x east, y north, z up) to the camera frame of the views (x depth, y across: the
// projection's x, z up: its y) for a camera `height` metres above the origin looking north and `pitch`
// radians down.
inline SDouble4x4 LookingNorthAndDown(double height, double pitch) {
    const double c = std::cos(pitch), s = std::sin(pitch);
    const double d3d[4][4] = {{1, 0, 0, 0}, {0, s, c, 0}, {0, c, -s, 0}, {0, -height * c, height * s, 1}};
    SDouble4x4 out{};
    for (int r = 0; r < 4; ++r)
        out.m[r][0] = d3d[r][2], out.m[r][1] = d3d[r][0], out.m[r][2] = d3d[r][1], out.m[r][3] = d3d[r][3];
    return out;
}

// Moves a projection by half a pixel of a size x size target: the device's pixel centres are half a
// pixel off llvmpipe's.
inline SDouble4x4 HalfPixelShift(int size) {
    SDouble4x4 out{};
    for (int i = 0; i < 4; ++i)
        out.m[i][i] = 1;
    out.m[3][0] = -1.0 / size;
    out.m[3][1] = 1.0 / size;
    return out;
}

// The row vector `q` (a vec4) times the matrix, as a GLSL expression.
inline std::string TimesGlsl(const std::string& q, const SDouble4x4& m) {
    std::string out;
    for (int r = 0; r < 4; ++r)
        out += std::string(r ? " + " : "") + q + "." + "xyzw"[r] + " * vec4(" + F(m.m[r][0]) + ", " + F(m.m[r][1]) +
               ", " + F(m.m[r][2]) + ", " + F(m.m[r][3]) + ")";
    return out;
}

// The frame's light, camera (object frame) and fog.
struct Light {
    SFloat3 camera, fromLight, diffuse, sky, specular, fog;
    float fogMax;
};

// `vec3 shade(vec2 uv, float level, float g)`: the texel of uTex0 lit by the hemisphere sky, the diffuse
// light and a specular highlight of glossiness g scaled by level and the texel's alpha; the texel's
// colours bump the interpolated normal vN in the projection's tangent frame.
inline std::string ShadeFunction(const Light& l) {
    std::ostringstream fs;
    fs << "vec3 shade(vec2 uv, float level, float g) {\n"
          "  vec4 t = texture2D(uTex0, uv); vec3 c = 2.0 * t.rgb - 1.0;\n"
          "  vec3 n = normalize(vec3(c.x, c.y, 0.0) + normalize(vN) * c.z);\n"
          "  vec3 L = normalize(-"
       << V3(l.fromLight)
       << ");\n"
          "  vec3 V = normalize("
       << V3(l.camera)
       << " - vP); vec3 H = normalize(L + V);\n"
          "  float h = (1.0 + n.z) * 0.5;\n"
          "  float s = pow(max(dot(n, H), 0.0), 100.0 * g * g + 1.0);\n"
          "  return t.rgb * ("
       << V3(l.sky) << " * h + " << V3(l.diffuse) << " * max(dot(n, L), 0.0)) + " << V3(l.specular)
       << " * level * t.a * s;\n}\n";
    return fs.str();
}

// A terrain fragment program. varyings: declarations beyond vP, vN and vUv; layers: statements that,
// with `dist` (to the camera) and `f` (fog) given, set `vec3 b` (the base layer, already faded) and
// `vec3 d` (the sum of the detail layers). The base is fogged towards the fog colour, the detail layers
// towards nothing, as the additive passes do.
inline std::string TerrainFragment(const Light& l, const std::string& varyings, const std::string& layers) {
    std::ostringstream fs;
    fs << "precision highp float;\nuniform sampler2D uTex0;\n"
          "varying vec3 vP; varying vec3 vN; varying vec2 vUv;\n"
       << varyings << ShadeFunction(l)
       << "void main() {\n"
          "  float dist = length("
       << V3(l.camera)
       << " - vP);\n"
          "  float f = min(1.0, dist / "
       << F(l.fogMax) << ");\n"
       << layers << "  gl_FragColor = vec4(clamp(b * (1.0 - f) + " << V3(l.fog)
       << " * f, 0.0, 1.0) + d * (1.0 - f), 1.0);\n}\n";
    return fs.str();
}

// The detail fade of a terrain pixel: clamp(size factor x detail factor / distance, 0, 1).
inline std::string Fade(double sizeFactor, const std::string& detailFactor) {
    return "clamp(" + F(sizeFactor) + " * " + detailFactor + " / dist, 0.0, 1.0)";
}

// A tree texel T lit by the sky and the diffuse light, with the tree's highlight (a vec4: colour, and
// how much of it) mixed in: the colour before the fog.
inline std::string TreeRgb(const Light& l, const std::string& highlight) {
    return "mix(T.rgb * (" + V3(l.sky) + " + " + V3(l.diffuse) + "), " + highlight + ".rgb, " + highlight + ".a)";
}

// A tree's colour word (0xAARRGGBB) as the highlight's red, green, blue and alpha.
inline void Highlight(uint32_t word, float out[4]) {
    out[0] = float((word >> 16) & 255) / 255;
    out[1] = float((word >> 8) & 255) / 255;
    out[2] = float(word & 255) / 255;
    out[3] = float(word >> 24) / 255;
}

using glref::ComparePictures;
using glref::PictureDifference;

} // namespace terrainref
