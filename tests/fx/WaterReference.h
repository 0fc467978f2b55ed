// The water model written out as GLSL for llvmpipe, from the same formulas as the engine's water
// programs (see src/fx/FXWaterPrograms.cpp), with the scene values it is drawn with; shared by the
// water tests and the water benchmark.
//
// Attributes: aPos the wave trains' factors, aColor (x, y, height, flag of bow wave 0), aUv the
// flags of bow waves 1 and 2. Samplers uTex0 to uTex15 as the effect's stages: 0 Fresnel map, 1
// bump, 2 foam, 3 breakers, 4 reflection map, 5 refraction map, 6 object distance map, 7 sky, 8-11
// train profiles, 12-15 bow waves.
#pragma once

#include "korvanel/foundation/Vectors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace waterref {

struct Lights {
    SFloat3 diffuse{0.8f, 0.75f, 0.6f}, ambient{0.25f, 0.3f, 0.35f}, specular{0.9f, 0.9f, 0.8f};
    SFloat3 water{0.05f, 0.2f, 0.25f}, fog{0.6f, 0.65f, 0.7f}, fromLight{-0.5f, 0.3f, -0.6f};
    float transparency = 6, fogMax = 400, smoothness = 0.5f;
    uint32_t sky = 0xFF9AB4D8;
};

struct Train {
    double angle, length, base; // radians, metres, cycles
    double slope;               // amplitude of the profile's slope table
};

struct BowWave {
    double angle, x, y; // the bow wave's frame in the grid
    float front, length, amplitude;
    SFloat2 fade;

    SDouble4x4 ObjToBowWave() const {
        SDouble4x4 m{};
        const double c = std::cos(angle), s = std::sin(angle);
        m.m[0][0] = c;
        m.m[0][1] = -s;
        m.m[1][0] = s;
        m.m[1][1] = c;
        m.m[2][2] = 1;
        m.m[3][0] = -(x * c + y * s);
        m.m[3][1] = -(-x * s + y * c);
        m.m[3][3] = 1;
        return m;
    }
};

struct Scene {
    Lights w;
    std::vector<Train> trains;
    float bumpAngle = 0.4f, bumpScale = 1.0f / 8, bumpHeight = 0.35f, morph = 0.13f;
    SFloat2 bumpOffset{0.2f, -0.3f};
    float foamAngle = -0.2f, foamScale = 1.0f / 16, foamFactor = 0.6f;
    SFloat2 foamOffset{0.1f, 0.05f};
    float breakersAngle = 1.0f, breakersScale = 1.0f / 4, condition = 0.2f;
    SFloat2 breakersOffset{-0.4f, 0.25f};
    std::vector<BowWave> bowWaves; // at most 3
    bool bowLighting = true;
    double cameraHeight = 3;
    int width = 256, height = 256;
    // llvmpipe rounds linear filtering of 8-bit texels to 8 bits: with this set the profiles are
    // read texel by texel (nearest) and filtered in full precision, as the device does.
    bool exactProfiles = false;
    // With this set the object distance is 5 + 40 row / 255 m (the test's float map) instead of the
    // distance map's red.
    bool distanceByRow = false;
};

inline std::string F(double v) {
    std::ostringstream out;
    out.precision(9);
    out << std::fixed << v;
    return out.str();
}

inline std::string Vec(std::initializer_list<double> values) {
    std::string out = "vec" + std::to_string(values.size()) + "(";
    bool first = true;
    for (double v : values) {
        out += (first ? "" : ", ") + F(v);
        first = false;
    }
    return out + ")";
}

inline std::string V3(const SFloat3& v) { return Vec({v.x, v.y, v.z}); }

inline std::string Rows(const SDouble4x4& x) {
    std::string out;
    for (int r = 0; r < 4; ++r)
        out += (r ? ", " : "") + Vec({x.m[r][0], x.m[r][1], x.m[r][2], x.m[r][3]});
    return out;
}

// objToPrj in Direct3D's depth range; the program moves it to OpenGL's.
inline std::string VertexSource(const SDouble4x4& objToPrj) {
    std::ostringstream vs;
    vs << "attribute vec4 aPos; attribute vec4 aColor; attribute vec2 aUv;\n"
          "varying vec3 vP; varying vec4 vF; varying vec3 vS;\n"
          "vec4 rowTimes(vec4 p, vec4 r0, vec4 r1, vec4 r2, vec4 r3) { return p.x * r0 + p.y * r1 + p.z * r2 + p.w * r3; }\n"
          "void main() {\n"
          "  vec4 clip = rowTimes(vec4(aColor.xyz, 1.0), " << Rows(objToPrj) << ");\n"
          "  gl_Position = vec4(clip.x, clip.y, 2.0 * clip.z - clip.w, clip.w);\n"
          "  vP = aColor.xyz; vF = aPos; vS = vec3(aColor.w, aUv);\n}\n";
    return vs.str();
}

inline std::string FragmentSource(const Scene& s) {
    const Lights& w = s.w;
    std::ostringstream fs;
    fs << "precision highp float;\n";
    for (int i = 0; i < 16; ++i)
        fs << "uniform sampler2D uTex" << i << ";\n";
    fs << "varying vec3 vP; varying vec4 vF; varying vec3 vS;\n"
          "vec4 rowTimes(vec4 p, vec4 r0, vec4 r1, vec4 r2, vec4 r3) { return p.x * r0 + p.y * r1 + p.z * r2 + p.w * r3; }\n"
          "vec2 layer(vec2 p, float c, float s, float scale, vec2 off) {\n"
          "  return vec2((p.x * c + p.y * s) * scale + off.x, (-p.x * s + p.y * c) * scale + off.y);\n}\n";
    for (size_t i = 0; i < s.trains.size(); ++i) {
        const std::string sampler = "uTex" + std::to_string(8 + i);
        fs << "float profile" << i << "(float ph) {\n";
        if (s.exactProfiles)
            fs << "  float t = fract(ph) * 1024.0; float i = floor(t);\n"
                  "  float a = texture2D(" << sampler << ", vec2((i + 0.5) / 1024.0, 0.5)).r;\n"
                  "  float b = texture2D(" << sampler << ", vec2((i + 1.5) / 1024.0, 0.5)).r;\n"
                  "  return mix(a, b, t - i);\n}\n";
        else
            fs << "  return texture2D(" << sampler << ", vec2(ph + 0.5 / 1024.0, 0.5)).r;\n}\n";
    }
    fs << "void main() {\n"
          "  vec3 toC = vec3(0.0, 0.0, " << F(s.cameraHeight) << ") - vP;\n"
          "  float dist = length(toC); vec3 V = toC / dist;\n"
          "  vec2 g = vec2(0.0);\n";
    for (size_t i = 0; i < s.trains.size(); ++i) {
        const Train& t = s.trains[i];
        const std::string d = Vec({std::cos(t.angle), std::sin(t.angle)});
        fs << "  g += vF[" << i << "] * (4.0 * profile" << i << "(dot(vP.xy, " << d << ") * " << F(1 / t.length)
           << " - " << F(t.base) << ") - 2.0) * " << d << ";\n";
    }
    const double bc = std::cos(s.bumpAngle), bs = std::sin(s.bumpAngle);
    auto layer = [](float angle, float scale, const SFloat2& offset) {
        return "layer(vP.xy, " + F(std::cos(angle)) + ", " + F(std::sin(angle)) + ", " + F(scale) + ", " +
               Vec({offset.x, offset.y}) + ")";
    };
    fs << "  vec2 b = " << layer(s.bumpAngle, s.bumpScale, s.bumpOffset) << ";\n"
          "  vec4 t1 = texture2D(uTex1, b + vec2(" << F(s.morph) << ", 0.0));\n"
          "  vec4 t2 = texture2D(uTex1, b - vec2(0.0, " << F(s.morph) << "));\n"
          "  float bx = t1.r + t2.r - 1.0, by = t1.g + t2.g - 1.0;\n"
          "  vec2 tilt = vec2(bx * " << F(bc) << " - by * " << F(bs) << ", bx * " << F(bs) << " + by * " << F(bc) << ");\n"
          "  vec3 N = normalize(vec3(-g + " << F(s.bumpHeight) << " * tilt, 1.0));\n"
          "  float nv = dot(N, V);\n"
          "  float fr = texture2D(uTex0, vec2(max(nv, 0.0), 0.5)).r;\n"
          "  vec3 L = normalize(-" << V3(w.fromLight) << ");\n"
          "  vec3 light = " << V3(w.ambient) << " + " << V3(w.diffuse) << " * max(dot(N, L), 0.0);\n"
          "  vec2 sc = vec2(gl_FragCoord.x / " << F(s.width) << ", 1.0 - gl_FragCoord.y / " << F(s.height) << ");\n";
    // The reflection map holds the mirror image upside down: the device's row y (gl_FragCoord.y is
    // H - y - 0.5) reads it at row H - y, (H - y + 0.5) / H.
    fs << "  vec3 refl = texture2D(uTex4, vec2(sc.x, (gl_FragCoord.y + 1.0) / " << F(s.height) << ")).rgb;\n";
    if (s.distanceByRow)
        fs << "  float objDist = 5.0 + 40.0 * floor(" << F(s.height) << " - gl_FragCoord.y) / 255.0;\n";
    else
        fs << "  float objDist = texture2D(uTex6, sc).r;\n";
    fs << "  vec3 refr = mix(texture2D(uTex5, sc).rgb, " << V3(w.water) << ", clamp((objDist - dist) / "
       << F(w.transparency) << ", 0.0, 1.0));\n"
          "  vec3 H = normalize(L + V);\n"
          "  vec3 rgb = refr + (refl - refr) * fr + " << V3(w.specular) << " * pow(max(dot(N, H), 0.0), "
       << F(100.0 * w.smoothness * w.smoothness + 1) << ");\n"
          "  vec4 fo = texture2D(uTex2, " << layer(s.foamAngle, s.foamScale, s.foamOffset) << ");\n"
          "  rgb += " << F(s.foamFactor) << " * fo.a * fo.rgb * light;\n"
          "  float br = clamp(2.0 * (length(g) - " << F(s.condition) << "), 0.0, 1.0);\n"
          "  vec4 bk = texture2D(uTex3, " << layer(s.breakersAngle, s.breakersScale, s.breakersOffset) << ");\n"
          "  rgb += br * bk.a * bk.rgb * light;\n";
    for (size_t j = 0; j < s.bowWaves.size(); ++j) {
        const BowWave& bw = s.bowWaves[j];
        fs << "  if (vS[" << j << "] > 0.0) {\n"
              "    vec4 q = rowTimes(vec4(vP, 1.0), " << Rows(bw.ObjToBowWave()) << ");\n"
              "    float u = (" << F(bw.front) << " - q.x) / " << F(bw.length) << ";\n"
              "    vec4 t = texture2D(uTex" << 12 + j << ", vec2(u, 0.5 + 0.5 * q.y / " << F(bw.length) << "));\n"
              "    rgb += vS[" << j << "] * clamp(" << F(bw.fade.x) << " * u + " << F(bw.fade.y) << ", 0.0, 1.0) * "
           << F(std::clamp(double(bw.amplitude), 0.0, 1.0)) << " * t.a * t.rgb" << (s.bowLighting ? " * light" : "")
           << ";\n  }\n";
    }
    fs << "  gl_FragColor = vec4(mix(rgb, " << V3(w.fog) << ", min(1.0, dist / " << F(w.fogMax) << ")), 1.0);\n}\n";
    return fs.str();
}

// Texels of the inputs, the same bytes for the device and llvmpipe (RGBA, rows top first).

// A smooth periodic 64 x 64 texture: channels are cosine waves of the texel position.
inline std::vector<uint8_t> Periodic(int seed) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<uint8_t> rgba(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int k = 0; k < 4; ++k) {
                const double a = 2 * kPi * ((k + seed) % 3 + 1) * x / 64, b = 2 * kPi * ((k + 2 * seed) % 2 + 1) * y / 64;
                rgba[size_t(y * 64 + x) * 4 + size_t(k)] =
                    uint8_t(std::lround(127.5 + 100 * std::cos(a + k + seed) * std::cos(b + 0.5 * k)));
            }
    return rgba;
}

// A map whose colour changes smoothly with the position.
inline std::vector<uint8_t> Gradient(int width, int height, int seed) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[size_t(y * width + x) * 4];
            p[0] = uint8_t((x * (seed + 1) / 2 + y / 3) % 256);
            p[1] = uint8_t(255 - (y * 191 / std::max(1, height - 1)));
            p[2] = uint8_t(96 + (x + y * seed) % 128);
            p[3] = 255;
        }
    return rgba;
}

// A train profile's 1024 texels in eight bits: red holds slope / 2 as the wave engine stores it,
// for the slope table amplitude sin(2 pi j / 1024).
inline std::vector<uint8_t> ProfileBytes(double amplitude) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<uint8_t> rgba(1024 * 4);
    for (int j = 0; j < 1024; ++j) {
        const double slope = amplitude * std::sin(2 * kPi * j / 1024);
        rgba[size_t(j) * 4] = uint8_t(std::lround((slope * 0.5 + 1) * 0.5 * 255));
        rgba[size_t(j) * 4 + 1] = rgba[size_t(j) * 4 + 2] = rgba[size_t(j) * 4 + 3] = 128;
    }
    return rgba;
}

} // namespace waterref
