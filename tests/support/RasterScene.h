// A fixed scene of textured, coloured, overlapping triangles at several depths, for comparing the
// software device with a reference renderer (tests and benchmarks share it).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace rasterscene {

struct Triangle {
    float x[3], y[3], z[3], w[3]; // clip space, Direct3D depth (0 to w)
    uint32_t color[3];            // 0xAARRGGBB
    float u[3], v[3];
};

// A 64x64 RGBA8 texture (rows top first) whose neighbouring texels differ by at most one unit per
// channel while every texel is told apart by its red and green: where two renderers pick
// neighbouring texels or weigh them a little differently, they still agree within one unit.
// Sample it with mirrored addressing so that the edges join smoothly too.
inline std::vector<uint8_t> Texture(int size = 64) {
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &rgba[(size_t(y) * size + x) * 4];
            p[0] = uint8_t(150 + x);
            p[1] = uint8_t(80 + y);
            p[2] = uint8_t(200 - (x + y) / 2);
            p[3] = uint8_t(255 - x);
        }
    return rgba;
}

// `count` triangles of random size (a fraction `extent` of the screen), with perspective (w from 1
// to 3), depths apart by at least a few hundredths, alphas from 0.3 to 1 and wrapping coordinates.
inline std::vector<Triangle> Triangles(int count, unsigned seed, float extent = 1.0f) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Triangle> out;
    for (int i = 0; i < count; ++i) {
        Triangle t;
        float cx = unit(random) * 2 - 1, cy = unit(random) * 2 - 1;
        float depth = 0.05f + 0.9f * float((i * 7919) % count) / float(count); // distinct per triangle
        uint32_t alpha = uint32_t(77 + unit(random) * 178);
        for (int k = 0; k < 3; ++k) {
            float w = 1 + 2 * unit(random);
            float nx = cx + (unit(random) * 2 - 1) * extent, ny = cy + (unit(random) * 2 - 1) * extent;
            t.x[k] = nx * w;
            t.y[k] = ny * w;
            t.z[k] = depth * w;
            t.w[k] = w;
            t.color[k] = alpha << 24 | uint32_t(unit(random) * 255) << 16 | uint32_t(unit(random) * 255) << 8 |
                         uint32_t(unit(random) * 255);
            t.u[k] = unit(random) * 3 - 1;
            t.v[k] = unit(random) * 3 - 1;
        }
        out.push_back(t);
    }
    return out;
}

} // namespace rasterscene
