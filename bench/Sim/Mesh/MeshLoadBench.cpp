// Loading a large mesh: a ".mvmesh" of 500,500 vertices and 998,000 triangles read and uploaded into
// a software device's buffers through the mesh manager, against assimp importing the same vertices
// and triangles from a binary PLY file (into memory only, without any upload).
#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/SimMeshManager.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "foundation/core/LibInit.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "support/FakeWindows.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times the mesh manager and assimp on one generated grid and reports triangles per second for
// both. The Files object writes the grid to disk in two formats before the first timed loop and
// removes the files at exit. One benchmark sets up a root, a device and a manager once, then gets
// and releases the mesh in each round. The other makes an importer, reads the file and frees the
// scene in each round.
constexpr int32_t kColumns = 1001, kRows = 500; // a grid of quads, two triangles each

std::string Base() { return "/tmp/korvanel-mesh-bench-" + std::to_string(getpid()); }
StrW Wide(const std::string& path) { return StrW(path.c_str(), int32_t(path.size()), 65001); }

void Grid(std::vector<SMeshVertex>& vertices, std::vector<uint32_t>& indices) {
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kColumns; ++c) {
            SMeshVertex v = {};
            // The height takes one of eleven values from 0 to 1: c = 2 and r = 1 give 17 % 11 = 6
            // and so 0.6.
            v.position = {float(c), float(r), float((c * 7 + r * 3) % 11) * 0.1f};
            v.normal = {0, 0, 1};
            v.u = float(c) / kColumns;
            v.v = float(r) / kRows;
            MeshVertexClearExtras(v);
            vertices.push_back(v);
        }
    // The last row and the last column start no quad, which leaves 499 x 1,000 quads.
    for (int32_t r = 0; r + 1 < kRows; ++r)
        for (int32_t c = 0; c + 1 < kColumns; ++c) {
            // For r = 1 and c = 2 this gives a = 1003, b = 1004, d = 2004 and e = 2005. Indices
            // run up to 500,499, too many for 16 bits.
            const uint32_t a = uint32_t(r * kColumns + c), b = a + 1, d = a + kColumns, e = d + 1;
            indices.insert(indices.end(), {a, b, e, a, e, d});
        }
}

void WritePly(const std::string& path, const std::vector<SMeshVertex>& vertices, const std::vector<uint32_t>& indices) {
    std::ofstream out(path, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << vertices.size()
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
           "property float nz\nproperty float s\nproperty float t\nelement face "
        << indices.size() / 3 << "\nproperty list uchar int vertex_indices\nend_header\n";
    // One write of 32 bytes covers position, normal, u and v, so these must lie packed at the
    // start of SMeshVertex in the order of the header.
    for (const SMeshVertex& v : vertices)
        out.write(reinterpret_cast<const char*>(&v), 32);
    for (size_t i = 0; i < indices.size(); i += 3) {
        const char three = 3;
        out.write(&three, 1);
        out.write(reinterpret_cast<const char*>(&indices[i]), 12);
    }
}

// Both files, written once per run.
struct Files {
    std::string mvmesh = Base() + ".mvmesh", ply = Base() + ".ply";
    Files() {
        LibStart();
        std::vector<SMeshVertex> vertices;
        std::vector<uint32_t> indices;
        Grid(vertices, indices);
        {
            CPtrList<CSimMeshLOD> levels;
            CPtrList<CSimMeshMaterial> materials;
            // Set before anything is appended: the lists take charge of the objects made with new
            // below, which nothing else here deletes.
            levels.ownsItems = materials.ownsItems = true;
            // A single subset spans the whole index list, 2,994,000 entries.
            const SMeshSubset subset = {0, 0, int32_t(indices.size())};
            levels.Append(new CSimMeshLOD(vertices.data(), int32_t(vertices.size()), indices.data(),
                                          int32_t(indices.size()), &subset, 1, 256));
            materials.Append(new CSimMeshMaterial(StrW(u"grid"), {0.2f, 0.2f, 0.2f}, {1, 1, 1, 1}, {0, 0, 0}, 0.3f,
                                                  {1, 1, 1}, 1, 0, StrW(), StrW(), StrW()));
            int32_t error = 0;
            MeshFileWriteMVMESH(Wide(mvmesh), StrW(u"grid"), levels, materials, 0, &error);
        }
        WritePly(ply, vertices, indices);
    }
    ~Files() {
        std::remove(mvmesh.c_str());
        std::remove(ply.c_str());
    }
};

// Whichever benchmark runs first pays for writing the files, before its timed loop starts.
const Files& TheFiles() {
    static Files files;
    return files;
}

void BM_Mvmesh_LoadAndUpload(benchmark::State& state) {
    const Files& files = TheFiles();
    d3d9::ResetSystemDesc();
    FakeWindows windows;
    StrW text, key, folder;
    auto* root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
    HWND handle = windows.Add(64, 64);
    SWindowDesc desc = {handle, 0};
    SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
    CQ3DDevice* device =
        root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), handle, &settings, &desc, 1, &folder);
    {
        // The enclosing block destroys the manager before the device that it was made from is
        // deleted.
        CSimMeshManager manager(device);
        const StrW path = Wide(files.mvmesh);
        for (auto _ : state) {
            int32_t error = 0;
            CSimMesh* mesh = manager.GetMesh(path, false, &error);
            // A round counts only if there is a mesh, no error code and no tooLarge mark;
            // otherwise the run is reported as failed instead of giving a time for a partial load.
            if (!mesh || error != 0 || mesh->tooLarge) {
                state.SkipWithError("the mesh did not load");
                break;
            }
            benchmark::DoNotOptimize(mesh->vertexBuffer);
            manager.ReleaseMesh(mesh); // the last reference: the next round loads again
        }
    }
    root->DeleteDevice(device);
    ObjectDestroy(root);
    // Each round adds 2 x 1,000 x 499 = 998,000 triangles, and kIsRate divides the sum by the
    // elapsed time: ten rounds a second would show 9.98 million.
    state.counters["triangles/s"] =
        benchmark::Counter(double(state.iterations()) * 2 * (kColumns - 1) * (kRows - 1), benchmark::Counter::kIsRate);
}

void BM_Assimp_ReadBinaryPly(benchmark::State& state) {
    const Files& files = TheFiles();
    for (auto _ : state) {
        // Declared inside the loop so that every round starts without a scene. Creating the
        // importer and freeing its scene are part of the time, as ReleaseMesh is in the other
        // benchmark.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(files.ply, 0);
        // The vertex count is only tested against zero, since the reader may give each face corner
        // a vertex of its own.
        if (!scene || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumVertices == 0) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        benchmark::DoNotOptimize(scene->mMeshes[0]->mFaces);
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(state.iterations()) * 2 * (kColumns - 1) * (kRows - 1), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Mvmesh_LoadAndUpload)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Assimp_ReadBinaryPly)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace
