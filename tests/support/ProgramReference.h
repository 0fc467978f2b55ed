// The world's lit mesh, cloth, rope and sky pixel programs written out as GLSL over the varyings,
// registers and stages the device gives them (src/fx/FXPrograms.cpp, FXSailPrograms.cpp and
// FXSkyLanes.inl), for a recorded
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

// The atmosphere's scale function of the cosine held in `x`, as an expression (FXSkyLanes.inl).
inline std::string SkyScale(const std::string& x) {
    const std::string y = "(1.0 - " + x + ")";
    return "(0.25 * exp(-0.00287 + " + y + " * (0.459 + " + y + " * (3.83 + " + y + " * (-6.80 + " + y +
           " * 5.25)))))";
}

// The sky dome (fx_sky): v0.xy the clip position; c0-c3 the inverse projection's columns, c4-c7
// camera to global, c8 the camera's global position, c9.x its distance from the centre, c10 and
// c11 towards the moon and the sun, c12-c13 their brightness, c14-c15 Rayleigh, c16-c17 Mie
// constants, c18-c19 Mie asymmetry, c20.x the exposure. Single scattering of two samples from inside
// the atmosphere, in floats where the device works in doubles.
inline std::string Sky() {
    std::string s =
        "    vec4 p = vec4(v0.xy, 1.0, 1.0);\n"
        "    vec4 e = vec4(dot(p, uC[0]), dot(p, uC[1]), dot(p, uC[2]), dot(p, uC[3]));\n"
        "    vec4 r = vec4(e.xyz / (e.w != 0.0 ? e.w : 1.0), 0.0);\n"
        "    vec3 d = vec3(dot(r, uC[4]), dot(r, uC[5]), dot(r, uC[6]));\n"
        "    if (length(d) > 0.0) d = normalize(d);\n"
        "    vec3 s = uC[8].xyz;\n"
        "    float height = uC[9].x;\n"
        "    float b = -dot(d, s);\n"
        "    float disc = b * b - (dot(s, s) - 42644587675648.0);\n"
        "    float exitLength = b + sqrt(max(disc, 0.0));\n"
        "    float toCamera = height > 0.0 ? dot(d, s) / height : 1.0;\n"
        "    float offset = exp((6371007.0 - height) * 2.5113768e-05) * " + SkyScale("toCamera") + ";\n"
        "    float sampleLength = exitLength / 2.0;\n"
        "    vec3 invWl = vec3(5.6020455, 9.473284, 19.643803);\n"
        "    vec3 front0 = vec3(0.0), front1 = vec3(0.0);\n"
        "    for (int i = 0; i < 2; ++i) {\n"
        "        vec3 q = s + d * (sampleLength * (0.5 + float(i)));\n"
        "        float h = length(q);\n"
        "        float depth = exp((6371007.0 - h) * 2.5113768e-05);\n"
        "        float cv = dot(d, q) / h, c0 = dot(uC[10].xyz, q) / h, c1 = dot(uC[11].xyz, q) / h;\n"
        "        float view = " + SkyScale("cv") + ";\n"
        "        float scatter0 = offset + depth * (" + SkyScale("c0") + " - view);\n"
        "        float scatter1 = offset + depth * (" + SkyScale("c1") + " - view);\n"
        "        float stride = depth * sampleLength * 6.278442e-06;\n"
        "        front0 += exp(-scatter0 * (invWl * uC[14].x + uC[16].x) * 12.566371) * stride;\n"
        "        front1 += exp(-scatter1 * (invWl * uC[15].x + uC[17].x) * 12.566371) * stride;\n"
        "    }\n"
        "    vec3 sum = vec3(0.0);\n";
    for (int band = 0; band < 2; ++band) {
        const std::string l = band ? "uC[11]" : "uC[10]", e = band ? "uC[13].x" : "uC[12].x",
                          kr = band ? "uC[15].x" : "uC[14].x", km = band ? "uC[17].x" : "uC[16].x",
                          g = band ? "uC[19].x" : "uC[18].x", front = band ? "front1" : "front0";
        s += "    {\n"
             "        float cosine = -dot(" + l + ".xyz, d), cos2 = cosine * cosine, g = " + g + ";\n"
             "        float base = 1.0 + g * g - 2.0 * g * cosine;\n"
             "        float mie = 1.5 * (1.0 - g * g) * (1.0 + cos2) / ((2.0 + g * g) * (base * sqrt(base)));\n"
             "        sum += " + front + " * invWl * " + kr + " * " + e + " * 0.75 * (1.0 + cos2) + " + front + " * " +
             km + " * " + e + " * mie;\n"
             "    }\n";
    }
    s += "    c = vec4(1.0 - exp(-uC[20].x * sum), 1.0);\n";
    return s;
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
    if (program == "fx_sky")
        return Sky();
    return "";
}

} // namespace programref
