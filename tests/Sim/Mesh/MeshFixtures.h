// Shared pieces of the mesh tests: a builder of binary ".mesh" bytes, levels and materials made from
// plain values, and a started library with a software device, a mesh manager and a temporary folder.
#pragma once

#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/SimMesh.h"
#include "Sim/Mesh/SimMeshManager.h"

#include "Q3D/Q3DDevice.h"
#include "fx/FXLighting.h"
#include "Q3D/Q3DRoot.h"
#include "Sim/support/SimDoubles.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/d3d9/DdsFile.h"
#include "support/FakeWindows.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace meshtest {

// Little-endian bytes of a binary mesh file, appended piece by piece.
struct Bytes {
    std::string data;
    Bytes& Raw(const std::string& s) {
        data += s;
        return *this;
    }
    Bytes& I32(int32_t v) {
        data.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& F32(float v) {
        data.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& Text(const std::string& s) {
        I32(int32_t(s.size()));
        return Raw(s);
    }
};

// A binary level record: `n` vertices at (i, 2i, 3i) with normal (0, 0, 1) and tex (i, -i), then faces.
inline void AppendLevel(Bytes& b, bool withSize, int32_t size, int32_t n, const std::vector<SMeshFace>& faces,
                        int32_t format = 0x112) {
    b.I32(3).I32(format);
    if (withSize)
        b.I32(size);
    b.I32(n);
    for (int32_t i = 0; i < n; ++i) {
        b.F32(float(i)).F32(float(2 * i)).F32(float(3 * i)).F32(0).F32(0).F32(1);
        if (format == 0x112)
            b.F32(float(i)).F32(float(-i));
    }
    b.I32(int32_t(faces.size()));
    for (const SMeshFace& f : faces)
        b.data.append(reinterpret_cast<const char*>(&f), sizeof f);
}

inline void AppendMaterial(Bytes& b, const std::string& name, float alpha, float power, const std::string& texture) {
    b.Text(name);
    const float colours[16] = {0.5f, 0.6f, 0.7f, alpha, 0.1f, 0.2f, 0.3f, 9, 0.4f, 0.4f, 0.4f, 9, 0, 0.1f, 0, 9};
    for (float c : colours)
        b.F32(c);
    b.F32(power).Text(texture);
}

// A version 3.0 file: one level of four vertices and two faces of material 0, one material.
inline std::string SmallMesh(const std::string& version = " 3.0") {
    Bytes b;
    b.Raw("Mervale Mesh").Raw(version).Text("small").I32(1);
    AppendLevel(b, true, 256, 4, {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}});
    b.I32(1);
    AppendMaterial(b, "m", 1, 1, "");
    return b.data;
}

// A DDS file of 4 x 4 texels in the format.
inline void WriteDds(const std::string& path, D3DFORMAT format) {
    d3d9::DdsImage image;
    image.format = format;
    image.width = image.height = 4;
    image.surfaces = {std::vector<uint8_t>(format == D3DFMT_DXT1 ? 8 : 64, 0x7F)};
    const std::vector<uint8_t> bytes = d3d9::DdsWrite(image);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline SMeshVertex Vertex(float x, float y, float z) {
    SMeshVertex v = {};
    v.position = {x, y, z};
    v.normal = {0, 0, 1};
    v.u = x;
    v.v = y;
    MeshVertexClearExtras(v);
    return v;
}

// A level of `n` vertices on a line, with the given indices and subsets (material, offset, count).
inline CSimMeshLOD* Level(int32_t n, const std::vector<uint32_t>& indices, const std::vector<SMeshSubset>& subsets,
                          int32_t size = 256, const std::vector<uint8_t>& blendIndices = {}) {
    std::vector<SMeshVertex> vertices;
    for (int32_t i = 0; i < n; ++i) {
        vertices.push_back(Vertex(float(i), float(i % 7), float(i % 3)));
        if (!blendIndices.empty()) {
            const uint8_t b[4] = {blendIndices[size_t(i) % blendIndices.size()], 0, 0, 0};
            MeshVertexSetBlendIndices(vertices.back(), b);
        }
    }
    return new CSimMeshLOD(vertices.data(), n, indices.data(), int32_t(indices.size()), subsets.data(),
                           int32_t(subsets.size()), size);
}

inline CSimMeshMaterial* Material(const StrW& diffuse = StrW(), const StrW& bump = StrW(), const StrW& light = StrW()) {
    return new CSimMeshMaterial(StrW(u"mat"), {0.1f, 0.2f, 0.3f}, {0.5f, 0.6f, 0.7f, 1}, {0, 0.1f, 0}, 0.5f,
                                {0.4f, 0.4f, 0.4f}, 0.75f, 0.25f, diffuse, bump, light);
}

// Reads a file into fresh lists that the test owns through the lists (set to own their items).
struct Loaded {
    Loaded() {
        levels.ownsItems = true;
        materials.ownsItems = true;
    }
    StrW name;
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> materials;
    int32_t type = -7;
    int32_t error = -1;
};

inline void Load(const StrW& path, Loaded& out) { MeshFileLoad(path, &out.name, out.levels, out.materials, &out.type, &out.error); }

// A started library with a software device of 64 x 64 pixels, its mesh manager and a fake simulation
// manager and scene that hand them out.
class MeshDeviceTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        d3d9::ResetSystemDesc();
        windows = std::make_unique<FakeWindows>();
    }
    void TearDown() override {
        delete meshEffect;
        delete blendedEffect;
        meshEffect = nullptr;
        blendedEffect = nullptr;
        delete meshManager;
        meshManager = nullptr;
        if (root) {
            root->DeleteDevice(device);
            ObjectDestroy(root);
        }
        windows.reset();
        d3d9::ResetSystemDesc();
        StartedLibrary::TearDown();
    }
    // maxPrimitives and maxVertexIndex: the adapter's limits (0 keeps the software adapter's);
    // missingTextures: texture formats the adapter lacks.
    void MakeDevice(uint32_t maxPrimitives = 0, uint32_t maxVertexIndex = 0,
                    const std::vector<D3DFORMAT>& missingTextures = {}) {
        d3d9::AdapterDesc adapter = d3d9::SoftwareAdapterDesc();
        if (maxPrimitives)
            adapter.caps.MaxPrimitiveCount = maxPrimitives;
        if (maxVertexIndex)
            adapter.caps.MaxVertexIndex = maxVertexIndex;
        for (D3DFORMAT format : missingTextures)
            std::erase(adapter.textureFormats, format);
        d3d9::SetSystemDesc({{adapter}});
        StrW text, key, cacheFolder;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND window = windows->Add(64, 64);
        SWindowDesc desc = {window, 1};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), window, &settings, &desc, 1, &cacheFolder);
        meshManager = new CSimMeshManager(device);
        manager.device = device;
        manager.meshManager = meshManager;
    }

    // The scene's two mesh effects, with an identity camera projection.
    void MakeEffects() {
        meshEffect = new CFXMesh(&manager, 0);
        blendedEffect = new CFXMeshBlended(&manager, 0);
        SDouble4x4 identity{};
        for (int i = 0; i < 4; ++i)
            identity.m[i][i] = 1;
        for (CFXLighting* fx : std::initializer_list<CFXLighting*>{meshEffect, blendedEffect})
            fx->SetFrameParams(identity, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 100, {0, 0, 0}, nullptr, {}, {}, 0, 0);
        scene.meshEffect = meshEffect;
        scene.meshBlendedEffect = blendedEffect;
    }

    std::unique_ptr<FakeWindows> windows;
    CQ3D* root = nullptr;
    CQ3DDevice* device = nullptr;
    CSimMeshManager* meshManager = nullptr;
    FakeManager manager;
    FakeScene scene;
    CFXMesh* meshEffect = nullptr;
    CFXMeshBlended* blendedEffect = nullptr;
    TempFolder folder;
};

// The Direct3D calls that fn makes, with their arguments where the device logs them.
template <class Fn>
std::vector<std::string> Logged(Fn&& fn) {
    d3d9::CallLogTake();
    d3d9::CallLogEnable(true, true);
    fn();
    d3d9::CallLogEnable(false);
    return d3d9::CallLogTake();
}

// The logged calls whose text starts with the prefix.
inline std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

} // namespace meshtest
