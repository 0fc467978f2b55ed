// Design mesh optimisation and tangent space against assimp's post-processing on the same data:
// Optimize (0x7F: degenerate faces, unused vertices and materials, weld, equal materials, face sort,
// vertex cache) on a de-indexed mesh of 64,896 vertices against assimp's join-identical-vertices,
// remove-redundant-materials and improve-cache-locality steps; CalcNormals and CalcTangents on an
// indexed grid of 499,849 vertices against assimp's smooth normals and tangent space. assimp reads a
// binary PLY file of the same vertices and faces outside the timed part of each round.
#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/Mesh/SimMeshManager.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "Sim/support/SimDoubles.h"
#include "foundation/core/LibInit.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "support/FakeWindows.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times two mesh tasks through CSimDsgnMeshVisual and again through assimp, and reports vertex
// counts beside the times. Grid builds the vertices and faces, and WritePly saves them so that
// assimp reads the same data from disk; both run once, in the shared object that the first call of
// TheData creates. Work that alters a mesh for good gets a newly built or newly read one each
// round while the timer is paused. CalcNormals and CalcTangents instead run again and again on one
// level.
constexpr int32_t kWeldCells = 104;   // 104 x 104 quads: 21,632 faces, 64,896 de-indexed vertices
constexpr int32_t kNormalSide = 707;  // 707 x 707 = 499,849 vertices

std::string Base() { return "/tmp/korvanel-dsgn-bench-" + std::to_string(getpid()); }

// The result depends on the arguments alone, so the copies of a grid point that Grid makes are
// equal in every field and can be welded. The height stays within -0.5 to 0.5, and the normal is
// the same everywhere, whatever the slope.
SMeshVertex Vertex(int32_t x, int32_t y, int32_t side) {
    SMeshVertex v = {};
    v.position = {float(x), float(y), float(0.5 * std::sin(0.2 * x) * std::cos(0.15 * y))};
    v.normal = {0, 0, 1};
    v.u = float(x) / float(side);
    v.v = float(y) / float(side);
    return v;
}

// A grid of side x side quads: its vertices (side + 1 squared) and faces, or with every face's
// corners as vertices of their own.
void Grid(int32_t side, bool deIndexed, std::vector<SMeshVertex>& vertices, std::vector<SDsgnMeshFace>& faces) {
    // Vertex (x, y) gets index y * (side + 1) + x. The count starts at 0, so both vectors must be
    // empty on entry.
    for (int32_t y = 0; y <= side; ++y)
        for (int32_t x = 0; x <= side; ++x)
            vertices.push_back(Vertex(x, y, side));
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            // With side 104, cell (2, 1) gives a = 107, b = 108, c = 212 and d = 213, and so the
            // faces 107, 108, 213 and 107, 213, 212, both counter-clockwise seen from +z.
            const uint32_t a = uint32_t(y * (side + 1) + x), b = a + 1, c = a + uint32_t(side) + 1, d = c + 1;
            faces.push_back({{a, b, d}, 0});
            faces.push_back({{a, d, c}, 0});
        }
    if (!deIndexed)
        return;
    std::vector<SMeshVertex> corners;
    for (SDsgnMeshFace& f : faces)
        for (uint32_t& index : f.index) {
            // The old index is read here before the next line replaces it through the reference.
            // The indices become 0, 1, 2 and so on; for side 104, 11,025 grid vertices turn into
            // 64,896.
            corners.push_back(vertices[index]);
            index = uint32_t(corners.size() - 1);
        }
    vertices.swap(corners);
}

// Positions and texture coordinates, and normals when asked.
void WritePly(const std::string& path, const std::vector<SMeshVertex>& vertices, const std::vector<SDsgnMeshFace>& faces,
              bool normals) {
    std::ofstream out(path, std::ios::binary);
    // The properties must stand in the order in which the loops below write their bytes. The
    // values go out as they lie in memory, so the format line holds only on a little-endian
    // machine.
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << vertices.size()
        << "\nproperty float x\nproperty float y\nproperty float z\n"
        << (normals ? "property float nx\nproperty float ny\nproperty float nz\n" : "")
        << "property float s\nproperty float t\nelement face " << faces.size()
        << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const SMeshVertex& v : vertices) {
        out.write(reinterpret_cast<const char*>(&v.position), 12);
        if (normals)
            out.write(reinterpret_cast<const char*>(&v.normal), 12);
        // Eight bytes from u take in v as well, which must follow it directly. A vertex fills 32
        // bytes with normals and 20 without.
        out.write(reinterpret_cast<const char*>(&v.u), 8);
    }
    for (const SDsgnMeshFace& f : faces) {
        const char three = 3;
        out.write(&three, 1);
        out.write(reinterpret_cast<const char*>(f.index), 12);
    }
}

struct Data {
    std::vector<SMeshVertex> weldVertices, normalVertices;
    std::vector<SDsgnMeshFace> weldFaces, normalFaces;
    std::string weldPly = Base() + "-weld.ply", normalPly = Base() + "-normals.ply";
    Data() {
        LibStart();
        Grid(kWeldCells, true, weldVertices, weldFaces);
        Grid(kNormalSide - 1, false, normalVertices, normalFaces);
        WritePly(weldPly, weldVertices, weldFaces, true);
        // Normals are left out because assimp's smooth-normal step passes over a mesh that already
        // has them.
        WritePly(normalPly, normalVertices, normalFaces, false);
    }
    ~Data() {
        std::remove(weldPly.c_str());
        std::remove(normalPly.c_str());
    }
};

// Built on the first call and kept until the program exits, when the destructor removes the files.
// The benchmarks call it ahead of their loops, so none of this is timed.
const Data& TheData() {
    static Data data;
    return data;
}

// A software device with its mesh manager for the vertex-cache step.
struct Device {
    FakeWindows windows;
    CQ3D* root = nullptr;
    CQ3DDevice* device = nullptr;
    CSimMeshManager* meshes = nullptr;
    FakeManager manager;
    Device() {
        d3d9::ResetSystemDesc();
        StrW text, key, folder;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND handle = windows.Add(64, 64);
        SWindowDesc desc = {handle, 0};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), handle, &settings, &desc, 1, &folder);
        meshes = new CSimMeshManager(device);
        manager.device = device;
        manager.meshManager = meshes;
    }
    ~Device() {
        // The mesh manager was made from the device and the device from the root, so they are
        // taken down in the reverse order.
        delete meshes;
        root->DeleteDevice(device);
        ObjectDestroy(root);
    }
};

void BM_DsgnMesh_Optimize7F(benchmark::State& state) {
    const Data& data = TheData();
    Device device;
    int32_t vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // Optimize changes the visual in place, so each round needs a new one. The inner block
            // ends the visual's life while the timer is still paused.
            CSimDsgnMeshVisual visual(&device.manager);
            visual.AddMaterial();
            visual.AddMaterial();
            visual.AddLOD()->SetGeometry(data.weldVertices.data(), int32_t(data.weldVertices.size()),
                                         data.weldFaces.data(), int32_t(data.weldFaces.size()));
            state.ResumeTiming();
            visual.Optimize(0x7F, nullptr);
            state.PauseTiming();
            vertices = visual.GetVertexCount(0);
        }
        state.ResumeTiming();
    }
    state.counters["vertices after"] = vertices;
}

void BM_Assimp_JoinMaterialsCacheLocality(benchmark::State& state) {
    const Data& data = TheData();
    uint32_t vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Assimp::Importer importer;
        if (!importer.ReadFile(data.weldPly, 0)) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        state.ResumeTiming();
        // The steps work on the scene that the importer has read and still owns, so the vertex
        // count must be taken before the importer goes at the end of the round. A null result
        // means that a step failed.
        const aiScene* scene = importer.ApplyPostProcessing(aiProcess_JoinIdenticalVertices |
                                                            aiProcess_RemoveRedundantMaterials |
                                                            aiProcess_ImproveCacheLocality);
        state.PauseTiming();
        vertices = scene ? scene->mMeshes[0]->mNumVertices : 0;
        state.ResumeTiming();
    }
    state.counters["vertices after"] = vertices;
}

void BM_DsgnMesh_NormalsAndTangents(benchmark::State& state) {
    const Data& data = TheData();
    CSimDsgnMeshVisual visual(nullptr);
    CSimDsgnMeshLOD* level = visual.AddLOD();
    level->SetGeometry(data.normalVertices.data(), int32_t(data.normalVertices.size()), data.normalFaces.data(),
                       int32_t(data.normalFaces.size()));
    for (auto _ : state) {
        level->CalcNormals();
        level->CalcTangents();
        benchmark::DoNotOptimize(level->GetVertices()[1].tangent);
    }
    state.counters["vertices"] = level->GetVertexCount();
}

void BM_Assimp_SmoothNormalsAndTangentSpace(benchmark::State& state) {
    const Data& data = TheData();
    uint32_t vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Assimp::Importer importer;
        // The reader gives every face corner its own vertex: joined back to the grid's vertices first.
        if (!importer.ReadFile(data.normalPly, aiProcess_JoinIdenticalVertices)) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        vertices = importer.GetScene()->mMeshes[0]->mNumVertices;
        state.ResumeTiming();
        // assimp puts the steps in its own order: the normals come first, since the tangents are
        // worked out from them.
        benchmark::DoNotOptimize(importer.ApplyPostProcessing(aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace));
    }
    state.counters["vertices"] = vertices;
}

BENCHMARK(BM_DsgnMesh_Optimize7F)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Assimp_JoinMaterialsCacheLocality)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DsgnMesh_NormalsAndTangents)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Assimp_SmoothNormalsAndTangentSpace)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
