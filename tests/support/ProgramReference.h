// The world's lit mesh, cloth and rope pixel programs written out as GLSL over the varyings, registers
// and stages the device gives them (src/fx/FXPrograms.cpp and FXSailPrograms.cpp), for a recorded
// frame replayed on llvmpipe (RasterReplay.h, Shading): statements that set `vec4 c` from v0 to v8,
// uC[] and uTex0 to uTex7.
//
// Lit meshes and cloth share their varyings: v0 texture coordinates (cloth: 0 in xy, 1 in zw), v1
// position, v2 normal, v3 tangent (cloth: x the label's index), v4 binormal, v5 direction from the
// light, v6 direction from the sky, v7 camera position, v8 ground colour and (lit meshes) w the
// emissive factor, all in the object's frame. Registers: c0 diffuse light, c1 sky light, c2 specular
// light, c3 fog colour, c4.x fog distance, c5 ambient, c6 diffuse, c7 emissive, c8 specular
// colours, c9.x glossiness, c10.x bump height, c11.x specular level, c12.x translucency, c13 + 2 i the
// colour of label i. Stages: 0 the surface, 1 bump, 2 light map, 3 labels.
#pragma once

#include <string>

namespace programref {

// The light, view and halfway directions, the hemisphere's blend, the diffuse and specular terms
// and the fog, given the unit normal `n` (set before).
inline constexpr const char* kProgramLightTerms =
    "    vec3 V = normalize(v7.xyz - v1.xyz);\n"
    "    vec3 L = normalize(-v5.xyz);\n"
    "    vec3 U = normalize(-v6.xyz);\n"
    "    vec3 H = normalize(L + V);\n"
    "    float h = (1.0 + dot(n, U)) * 0.5;\n"
    "    float diffuse = max(dot(n, L), 0.0);\n"
    "    float g = uC[9].x;\n"
    "    float specular = pow(max(dot(n, H), 0.0), 100.0 * g * g + 1.0);\n"
    "    float fog = uC[4].x > 0.0 ? min(1.0, length(v1.xyz - v7.xyz) / uC[4].x) : 0.0;\n"
    "    vec3 ambient = uC[5].rgb * (h * uC[1].rgb + (1.0 - h) * v8.rgb);\n";

inline std::string LitMesh(bool bump, bool lightMap) {
    std::string s = "    vec3 n = normalize(v2.xyz);\n";
    if (bump)
        s += "    vec4 b = texture2D(uTex1, v0.xy);\n"
             "    vec3 m = vec3((2.0 * b.xy - 1.0) * uC[10].x, 2.0 * b.z - 1.0);\n"
             "    n = normalize(normalize(v3.xyz) * m.x + normalize(v4.xyz) * m.y + n * m.z);\n";
    s += kProgramLightTerms;
    s += "    vec4 T = texture2D(uTex0, v0.xy);\n";
    s += lightMap ? "    vec3 lm = texture2D(uTex2, v0.xy).rgb;\n" : "    vec3 lm = vec3(1.0);\n";
    s += "    vec3 rgb = T.rgb * uC[6].rgb * (ambient + diffuse * uC[0].rgb) * lm\n"
         "        + uC[8].rgb * uC[11].x * uC[2].rgb * specular + uC[7].rgb * v8.w;\n"
         "    c = vec4(rgb + (uC[3].rgb - rgb) * fog, T.a * uC[6].a);\n";
    return s;
}

enum class ClothSurface { Diffuse, DiffuseLight, Labels, LabelsLight, Telltale };

inline std::string Cloth(ClothSurface surface) {
    std::string s = "    vec3 n = normalize(v2.xyz);\n"
                    // Cloth has no inside: the normal turns toward the eye.
                    "    if (dot(n, v7.xyz - v1.xyz) < 0.0) n = -n;\n";
    s += kProgramLightTerms;
    s += "    float back = max(-dot(n, L), 0.0);\n";
    const bool labels = surface == ClothSurface::Labels || surface == ClothSurface::LabelsLight;
    const bool light = surface == ClothSurface::DiffuseLight || surface == ClothSurface::LabelsLight;
    if (surface == ClothSurface::Telltale) {
        s += "    vec4 S = vec4(1.0, 0.1, 0.1, 1.0);\n";
    } else {
        s += "    vec4 S = texture2D(uTex0, v0.xy);\n";
    }
    if (labels)
        s += "    vec4 label = texture2D(uTex3, v0.zw);\n"
             "    float item = clamp(floor(v3.x + 0.5), 0.0, 5.0);\n"
             "    vec4 print = uC[13];\n"
             "    if (item > 0.5) print = uC[15];\n"
             "    if (item > 1.5) print = uC[17];\n"
             "    if (item > 2.5) print = uC[19];\n"
             "    if (item > 3.5) print = uC[21];\n"
             "    if (item > 4.5) print = uC[23];\n"
             "    S.rgb += (label.rgb * print.rgb - S.rgb) * (label.a * print.a);\n";
    s += light ? "    vec3 lm = texture2D(uTex2, v0.xy).rgb;\n" : "    vec3 lm = vec3(1.0);\n";
    s += "    vec3 rgb = S.rgb * uC[6].rgb * (ambient + (diffuse + uC[12].x * back) * uC[0].rgb) * lm\n"
         "        + uC[8].rgb * uC[11].x * uC[2].rgb * specular + uC[7].rgb;\n"
         "    c = vec4(rgb + (uC[3].rgb - rgb) * fog, S.a * uC[6].a);\n";
    return s;
}

inline std::string Rope() {
    return "    vec3 n = normalize(v2.xyz);\n"
           "    vec3 L = normalize(-v5.xyz);\n"
           "    vec3 U = normalize(-v6.xyz);\n"
           "    float h = (1.0 + dot(n, U)) * 0.5;\n"
           "    float diffuse = max(dot(n, L), 0.0);\n"
           "    float fog = uC[4].x > 0.0 ? min(1.0, length(v1.xyz - v7.xyz) / uC[4].x) : 0.0;\n"
           "    vec4 T = texture2D(uTex0, v0.xy);\n"
           "    vec3 rgb = T.rgb * (h * uC[1].rgb + (1.0 - h) * v8.rgb + diffuse * uC[0].rgb);\n"
           "    c = vec4(rgb + (uC[3].rgb - rgb) * fog, T.a * uC[5].x);\n";
}

// The reference of a pixel program by its registered name; "" when there is none.
inline std::string Reference(const std::string& program) {
    if (program == "fx_lit_diff")
        return LitMesh(false, false);
    if (program == "fx_lit_diff_bump")
        return LitMesh(true, false);
    if (program == "fx_lit_diff_lght")
        return LitMesh(false, true);
    if (program == "fx_lit_diff_bump_lght")
        return LitMesh(true, true);
    if (program == "fx_cloth_diff")
        return Cloth(ClothSurface::Diffuse);
    if (program == "fx_cloth_diff_lght")
        return Cloth(ClothSurface::DiffuseLight);
    if (program == "fx_cloth_labels")
        return Cloth(ClothSurface::Labels);
    if (program == "fx_cloth_labels_lght")
        return Cloth(ClothSurface::LabelsLight);
    if (program == "fx_cloth_telltale")
        return Cloth(ClothSurface::Telltale);
    if (program == "fx_rope")
        return Rope();
    return "";
}

} // namespace programref
