// Flat sail cloths in memory: a grid over x -width..0 (the leech aft) and z 0..height, cambered in y,
// its normals towards +y, u and v following x and z.
#pragma once

#include "SimObj/Sails/SailCloth.h"

#include <cmath>
#include <vector>

struct SailClothGrid {
    std::vector<SMeshVertex> vertices;
    std::vector<uint32_t> indices;
    int32_t sizeInPixels = 0;

    SailClothGrid(int columns, int rows, float width, float height, float depth, int32_t pixels = 0)
        : sizeInPixels(pixels) {
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i <= columns; ++i) {
                SMeshVertex v{};
                const float fx = float(i) / float(columns), fz = float(j) / float(rows);
                // The leech narrows towards the head, so the chord changes with the height.
                const float chord = width * (1 - 0.5f * fz);
                v.position = {-fx * chord, depth * std::sin(3.14159265f * fx) * (1 - 0.5f * fz), fz * height};
                v.normal = {0, 1, 0};
                v.u = fx, v.v = fz;
                vertices.push_back(v);
            }
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i) {
                const uint32_t a = uint32_t(j * (columns + 1) + i), b = a + 1, c = a + uint32_t(columns + 1), d = c + 1;
                for (uint32_t k : {a, b, d, a, d, c})
                    indices.push_back(k);
            }
    }
    SSailMeshLevel Level() const {
        return {vertices.data(), int32_t(vertices.size()), indices.data(), int32_t(indices.size()), sizeInPixels};
    }
};
