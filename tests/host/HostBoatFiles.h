// What the boat host tests write and name alike: library strings that live as long as their holder,
// a silent sound for the hulls' spray, a tiny texture for the water and mesh files saved through the design mesh interfaces. Only the
// public headers are seen here.
#pragma once

#include "HostSupport.h"

#include "korvanel/Sim.hpp"
#include "korvanel/SimDsgnMesh.hpp"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Library strings for a builder's names, freed with the holder.
struct HostTexts {
    const StrW* operator()(const char16_t* text) {
        std::u16string wide(text);
        made.push_back(StrWCreate(wide.c_str(), int32_t(wide.size())));
        return made.back();
    }
    const StrW* operator()(const std::string& text) {
        made.push_back(HostStr(text));
        return made.back();
    }
    HostTexts() = default;
    HostTexts(const HostTexts&) = delete;
    HostTexts& operator=(const HostTexts&) = delete;
    ~HostTexts() {
        for (StrW* s : made)
            StrWDelete(s);
    }
    std::vector<StrW*> made;
};

// A 1 x 1 A8R8G8B8 DDS texture: the water surface's data files.
inline void HostWriteTinyDds(const std::string& path) {
    uint32_t header[32] = {};
    header[0] = 0x20534444u; // "DDS "
    header[1] = 124;
    header[2] = 0x1007; // caps, height, width, pixel format
    header[3] = 1;      // height
    header[4] = 1;      // width
    header[5] = 4;      // pitch
    header[19] = 32;    // pixel format size
    header[20] = 0x41;  // RGB with alpha
    header[22] = 32;
    header[23] = 0x00FF0000u, header[24] = 0x0000FF00u, header[25] = 0x000000FFu, header[26] = 0xFF000000u;
    header[27] = 0x1000; // texture
    const uint32_t pixel = 0xFF336699u;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(&pixel), sizeof pixel);
}

// 0.1 s of 16-bit mono silence at 22,050 Hz.
inline void HostWriteSilentWav(const std::string& path) {
    const uint32_t data = 4410;
    std::string bytes = "RIFF";
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(char(value >> (8 * i)));
    };
    put(36 + data, 4);
    bytes += "WAVEfmt ";
    // Format chunk: size, PCM, one channel, rate, bytes per second, block, bits.
    const std::pair<uint32_t, int> format[] = {{16, 4}, {1, 2}, {1, 2}, {22050, 4}, {44100, 4}, {2, 2}, {16, 2}};
    for (const auto& [value, size] : format)
        put(value, size);
    bytes += "data";
    put(data, 4);
    bytes.append(data, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
}

// Saves the triangles over the vertices as a mesh file; `reversed` winds each the other way round.
inline void HostWriteMesh(const std::string& path, const std::vector<SMeshVertex>& vertices,
                          const std::vector<uint32_t>& indices, int32_t* error, bool reversed = false) {
    KvSimDsgnMeshVisual* handle = SimDsgnMeshVisualCreate(nullptr);
    ISimDsgnMeshVisual* visual = KvInterfaceOf<ISimDsgnMeshVisual>(handle);
    visual->AddMaterial();
    std::vector<SDsgnMeshFace> faces;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        faces.push_back(reversed ? SDsgnMeshFace{{indices[i], indices[i + 2], indices[i + 1]}, 0}
                                 : SDsgnMeshFace{{indices[i], indices[i + 1], indices[i + 2]}, 0});
    visual->AddLOD()->SetGeometry(vertices.data(), int32_t(vertices.size()), faces.data(), int32_t(faces.size()));
    StrW* file = HostStr(path);
    visual->SaveMVMESH(*file, error);
    StrWDelete(file);
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}
