// The lit mesh effects' shading model written as GLSL, for pictures compared with llvmpipe
// (GlReference.h): hemisphere sky and ground, diffuse light, a specular highlight, emission and fog.
// The effects' own tests and every picture that holds lit meshes share it.
#pragma once

#include "fx/FXLighting.h"

#include <initializer_list>
#include <sstream>
#include <string>

namespace litmeshref {

// A GLSL vector literal of the values.
inline std::string Vec(std::initializer_list<double> values) {
    std::ostringstream out;
    out.precision(9);
    out << "vec" << values.size() << "(";
    bool first = true;
    for (double v : values) {
        out << (first ? "" : ", ") << std::fixed << v;
        first = false;
    }
    out << ")";
    return out.str();
}

// A float literal that GLSL ES takes.
inline std::string F(double v) {
    std::ostringstream out;
    out.precision(9);
    out << std::fixed << v;
    return out.str();
}

inline std::string Vec3(const SFloat3& v) { return Vec({v.x, v.y, v.z}); }

// The frame's light: what SetFrameParams gives the effect.
struct FrameLight {
    SFloat3 diffuse, sky, specular, fog;
    float fogMax;
};

// The object's light as GLSL expressions in the object's frame (literals or varyings): what Render
// gives the effect beside the matrix.
struct ObjectLight {
    std::string fromLight, fromSky, camera, ground, emissiveFactor;
};

// Fragment statements that set gl_FragColor, given `vec3 n` (the unit normal), `vP` (the position),
// `vec4 T` (the texel) and `vec3 lm` (the light map's colour) in the object's frame. The material's
// diffuse alpha already holds the draw's opacity.
inline std::string LitColour(const SFXMaterial& m, const FrameLight& frame, const ObjectLight& object) {
    std::ostringstream fs;
    fs << "  vec3 L = normalize(-" << object.fromLight << ");\n"
          "  vec3 U = normalize(-" << object.fromSky << ");\n"
          "  vec3 V = normalize(" << object.camera << " - vP);\n"
          "  vec3 H = normalize(L + V);\n"
          "  float h = (1.0 + dot(n, U)) / 2.0;\n"
          "  vec4 Kd = " << Vec({m.diffuse.x, m.diffuse.y, m.diffuse.z, m.diffuse.w}) << ";\n"
          "  vec3 ambient = " << Vec3(m.ambient) << " * (h * " << Vec3(frame.sky) << " + (1.0 - h) * " << object.ground
       << ");\n"
          "  float g = " << F(m.glossiness) << ";\n"
          "  vec3 rgb = T.rgb * Kd.rgb * (ambient + max(dot(n, L), 0.0) * " << Vec3(frame.diffuse) << ") * lm\n"
          "      + " << Vec3(m.specular) << " * " << F(m.specularLevel) << " * " << Vec3(frame.specular)
       << " * pow(max(dot(n, H), 0.0), 100.0 * g * g + 1.0)\n"
          "      + " << Vec3(m.emissive) << " * " << object.emissiveFactor << ";\n"
          "  float f = min(1.0, length(" << object.camera << " - vP) / " << F(frame.fogMax) << ");\n"
          "  gl_FragColor = vec4(mix(rgb, " << Vec3(frame.fog) << ", f), T.a * Kd.a);\n";
    return fs.str();
}

// The texel that untextured materials draw with: the effects' shared grey.
inline constexpr const char* kGreyTexel = "vec4(vec3(127.0 / 255.0), 1.0)";

} // namespace litmeshref
