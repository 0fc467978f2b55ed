// Arbitrary bytes as sail cloth input: mesh levels in memory, labels and telltales, with small
// coordinates that keep the cloth plausible and every eighth value taken raw, NaN and all.
#pragma once

#include "SimObj/Sails/SailCloth.h"
#include "SimObj/Sails/SimSailVisual.h"

#include <cstring>
#include <vector>

// Turns a byte string into the arguments of a sail visual's ConfigureLevels call. The readers
// share one cursor, so what a byte means depends on the reads before it: levels come first, then
// labels, telltales and sizes. Once the input runs out, reads yield 0 instead of failing, so a
// short input still builds a complete call.
struct SailFuzzBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // The low three bits of the first byte choose the form: 7 takes the next four bytes as a
    // float's bits, anything else takes one signed byte in sixteenths, -8 to 7.9375, so 0x18 gives
    // 1.5.
    float Coordinate() {
        const uint8_t kind = Byte();
        if ((kind & 7) == 7) {
            float f;
            uint8_t raw[4] = {Byte(), Byte(), Byte(), Byte()};
            std::memcpy(&f, raw, 4);
            return f;
        }
        return float(int8_t(Byte())) / 16.0f;
    }
};

struct SailFuzzLevel {
    std::vector<SMeshVertex> vertices;
    std::vector<uint32_t> indices;
};

// One to four levels of up to 39 vertices and 119 indices (some past the vertices).
inline void SailFuzzReadLevels(SailFuzzBytes& in, std::vector<SailFuzzLevel>& levels, std::vector<SSailMeshLevel>& views) {
    levels.assign(size_t(1 + in.Byte() % 4), SailFuzzLevel{});
    views.clear();
    for (SailFuzzLevel& l : levels) {
        const int vertexCount = in.Byte() % 40;
        for (int i = 0; i < vertexCount; ++i) {
            SMeshVertex v{};
            v.position = {in.Coordinate(), in.Coordinate(), in.Coordinate()};
            v.normal = {0, (in.Byte() & 1) ? -1.0f : 1.0f, 0};
            v.u = in.Coordinate(), v.v = in.Coordinate();
            l.vertices.push_back(v);
        }
        const int indexCount = in.Byte() % 120;
        // The modulus lets indices reach two past the last vertex, 10 and 11 for ten vertices, and
        // keeps the divisor nonzero when the level has none.
        for (int i = 0; i < indexCount; ++i)
            l.indices.push_back(uint32_t(in.Byte()) % uint32_t(vertexCount + 2));
        // Taken only after both arrays are filled, since growing them could move the storage the
        // view points into.
        views.push_back({l.vertices.data(), int32_t(l.vertices.size()), l.indices.data(), int32_t(l.indices.size()),
                         int32_t(in.Byte()) * 4});
    }
}

inline void SailFuzzReadLabels(SailFuzzBytes& in, CItemArray<SSailLabel>& labels, CItemArray<SFloat3>& telltales) {
    for (int i = in.Byte() % 10; i > 0; --i) {
        SSailLabel label{};
        label.Pos = {in.Coordinate(), in.Coordinate()};
        label.Height = in.Coordinate();
        label.R = in.Coordinate();
        label.Side = in.Coordinate();
        // Ranges from -1 to 3; an exhausted input gives -1.
        label.Type = int32_t(in.Byte() % 5) - 1;
        label.Align = int32_t(in.Byte() % 4);
        labels.Add(label);
    }
    // At most 25 telltales. An odd byte sets the middle coordinate to 0 and reads no bytes for it.
    for (int i = in.Byte() % 26; i > 0; --i)
        telltales.Add({in.Coordinate(), (in.Byte() & 1) ? 0.0f : in.Coordinate(), in.Coordinate()});
}

// Levels, labels, telltales and sizes from the bytes, through the visual's Configure.
inline void SailFuzzConfigure(SailFuzzBytes& in, CSimSailVisual* visual) {
    // Must outlive views, which borrows its arrays.
    std::vector<SailFuzzLevel> levels;
    std::vector<SSailMeshLevel> views;
    SailFuzzReadLevels(in, levels, views);
    CItemArray<SSailLabel> labels;
    CItemArray<SFloat3> telltales;
    SailFuzzReadLabels(in, labels, telltales);
    const float rect[4] = {0, 0, 1, 1};
    CSimMeshMaterial* material = nullptr;
    int32_t error = 0;
    visual->ConfigureLevels(views.data(), int32_t(views.size()), material, false, labels, telltales,
                            {in.Coordinate(), in.Coordinate()}, {in.Coordinate(), in.Coordinate()}, rect, &error);
}
