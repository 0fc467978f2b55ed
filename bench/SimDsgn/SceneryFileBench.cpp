// The scenery design's files at full size: a binary design file with a terrain of 1 000 000 vertices
// and 16 detail materials whose textures are packed, loaded into a new design within 2 s; and the
// scenery package exported from it within twice the time a plain copy of the package's bytes takes
// (the peer, timed in the same run). No device: the load reads files, the export writes them.
#include "SimDsgn/Scenery/DsgnScenery.h"
#include "SimDsgn/Scenery/DsgnSceneryFile.h"
#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"

#include "foundation/containers/StrWList.h"
#include "foundation/core/LibInit.h"
#include "support/EffectScene.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The grid has 999 x 999 cells of two triangles, 1 996 002 faces in all.
constexpr int32_t kSide = 1000; // vertices along each side of the terrain grid
// Half of these have textures for three axes and half for one: 8 x 6 + 8 x 2 = 64 files, and the
// base material's two make 66, about 34.6 MB.
constexpr int32_t kMaterials = 16;
constexpr size_t kTextureBytes = 512 * 1024; // a 1024 x 1024 DXT1 level, the size the packing makes

// Fills a file with pseudo-random bytes. A given seed yields the same bytes in every run, and a
// different seed for each file keeps the files from being copies of one another.
void WriteSceneryBenchBytes(const std::string& path, size_t bytes, uint32_t seed) {
    std::vector<char> data(bytes);
    std::mt19937 random(seed);
    for (char& c : data)
        c = char(random());
    std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

// The design file and everything it links, made once for the whole run.
struct SceneryBenchFiles {
    TempFolder folder;
    std::string designFile;

    // Every design made here shares one work folder and icon sheet, so a freshly made design finds
    // the packed textures that the constructor wrote. The manager comes from the caller, as each
    // benchmark has its own.
    std::unique_ptr<CDsgnScenery> NewDesign(EffectManager& manager) {
        return std::make_unique<CDsgnScenery>(&manager, folder.W("work"), folder.W("icons.png"), StrW());
    }

    // The order matters: folders and icon sheet come before the first design, packed textures
    // before the BuildTextures call that names them, materials before the geometry that refers to
    // them, and the save last.
    explicit SceneryBenchFiles(EffectManager& manager) {
        folder.MakeFolder("work");
        folder.MakeFolder("src");
        std::vector<uint8_t> sheet(320 * 32 * 4, 255);
        stbi_write_png(folder.Path("icons.png").c_str(), 320, 32, 4, sheet.data(), 320 * 4);
        std::unique_ptr<CDsgnScenery> design = NewDesign(manager);
        CDsgnSceneryMesh* mesh = design->terrainMesh;
        uint32_t seed = 1;
        // The packed files are there already, so the builds name them without packing.
        auto generated = [&](const std::string& name) {
            // The seed moves on with each call, so the 66 files take seeds 1 to 66.
            WriteSceneryBenchBytes(folder.Path("work/" + name), kTextureBytes, seed++);
        };
        // The source images under src are only names; no such files are written.
        mesh->baseMaterial->SetTextureDiffPath(folder.W("src/base.png"));
        mesh->baseMaterial->SetTextureBumpPath(folder.W("src/base_n.png"));
        generated("Base_dm.dds");
        generated("Base_nm.dds");
        int32_t error = 0;
        mesh->baseMaterial->BuildTextures(false, &error);
        // Collects the material names in loop order, so that the material number stored in a
        // vertex is a position in this list.
        CStrWList<void> names;
        for (int32_t m = 0; m < kMaterials; ++m) {
            const std::string name = "M" + std::to_string(m);
            CDsgnSceneryDetailMaterial* material = mesh->AddDetailMaterial();
            material->SetName(StrW(name.c_str(), int32_t(name.size()), 65001));
            const bool threeAxes = m % 2 == 1;
            material->SetDetailType(threeAxes ? 1 : 0);
            // Odd materials go through X, Y and Z, even ones through Z alone. Material 3 gets M3X,
            // M3Y and M3Z, material 2 only M2Z.
            for (int a = threeAxes ? 0 : 2; a < 3; ++a) {
                const std::string axis(1, char('X' + a));
                const StrW diffuse = folder.W("src/" + name + axis + ".png");
                const StrW normal = folder.W("src/" + name + axis + "_n.png");
                const StrW setters[2] = {diffuse, normal};
                if (a == 0)
                    material->SetTextureDiffPathX(setters[0]), material->SetTextureBumpPathX(setters[1]);
                else if (a == 1)
                    material->SetTextureDiffPathY(setters[0]), material->SetTextureBumpPathY(setters[1]);
                else
                    material->SetTextureDiffPathZ(setters[0]), material->SetTextureBumpPathZ(setters[1]);
                // These names must match what the build looks for, and both files must be in the
                // work folder before BuildTextures runs below.
                generated(name + axis + "_dm.dds");
                generated(name + axis + "_nm.dds");
            }
            material->BuildTextures(false, &error);
            // The name is read back from the material, so the list holds the name the material
            // really carries.
            names.Add(*material->GetName(), nullptr);
        }
        // A 1 km square; each material a band of rows, every other vertex on its band's material.
        std::vector<IOVertexStruct> vertices(size_t(kSide) * kSide);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                // Integer division cuts the 1000 rows into 16 bands of 62 or 63 rows: row 62 gives
                // 992 / 1000 = 0, row 63 gives 1008 / 1000 = 1, and row 999 gives 15, the last
                // valid material.
                const int32_t band = y * kMaterials / kSide;
                const double height = 10.0 * std::sin(x * 0.01) * std::cos(y * 0.01);
                // The normal is straight up whatever the slope, and the texture coordinates
                // advance by 1 every 64 vertices. On a checkerboard, vertices with an even x + y
                // get -1 and the others their band.
                vertices[size_t(y) * kSide + size_t(x)] = {{double(x), double(y), height},
                                                           {0, 0, 1},
                                                           {x / 64.0f, y / 64.0f},
                                                           (x + y) % 2 ? band : -1};
            }
        std::vector<IOFaceStruct> faces;
        faces.reserve(size_t(kSide - 1) * (kSide - 1) * 2);
        // Stopping one short of the side keeps i + kSide + 1 inside the grid; its largest value is
        // 999 999, the last vertex.
        for (int32_t y = 0; y + 1 < kSide; ++y)
            for (int32_t x = 0; x + 1 < kSide; ++x) {
                const int32_t i = y * kSide + x;
                // Both triangles of a cell run counter-clockwise seen from above, so they face up
                // like the vertex normals.
                faces.push_back({i, i + 1, i + kSide});
                faces.push_back({i + 1, i + kSide + 1, i + kSide});
            }
        mesh->AddGeometry(vertices.data(), int32_t(vertices.size()), faces.data(), int32_t(faces.size()),
                          &names, &error);
        designFile = folder.Path("design.scnd");
        const StrW path = folder.W("design.scnd");
        DsgnScenerySaveFile(path, design.get(), false, &error);
        // There is no benchmark state here to report to, and nothing after this could run without
        // the file, so the process stops.
        if (error != 0)
            std::abort();
    }
};

// Made under the first benchmark's library start; only files outlive it.
SceneryBenchFiles& SceneryBench(EffectManager& manager) {
    // Only the first caller's manager is used. The design built with it is gone when the
    // constructor returns, so later benchmarks can pass their own.
    static SceneryBenchFiles files(manager);
    return files;
}

// Adds up regular files at every depth; folders themselves count for nothing. The export and the
// plain copy both use it, so their byte rates rest on the same measure.
int64_t SceneryBenchFolderBytes(const std::string& path) {
    int64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(path))
        if (entry.is_regular_file())
            bytes += int64_t(entry.file_size());
    return bytes;
}

void BM_SceneryDesignLoad(benchmark::State& state) {
    // The inner block ends before LibEnd, so the manager and the designs made with it are
    // destroyed while the library is still started.
    LibStart();
    {
        EffectManager manager;
        SceneryBenchFiles& files = SceneryBench(manager);
        const StrW path = files.folder.W("design.scnd");
        for (auto _ : state) {
            // Only the load is timed. Each iteration starts from a new design, and its creation,
            // the check and its destruction happen with the clock stopped.
            state.PauseTiming();
            std::unique_ptr<CDsgnScenery> design = files.NewDesign(manager);
            state.ResumeTiming();
            int32_t error = 0;
            DsgnSceneryLoadFile(path, false, design.get(), &error);
            state.PauseTiming();
            // The vertex count is checked as well as the error, so a load that reports success but
            // brings in less than the full 1 000 000 vertices is not counted as a result.
            if (error != 0 || design->terrainMesh->vertexCount != kSide * kSide)
                state.SkipWithError("the design did not load");
            design.reset();
            state.ResumeTiming();
        }
        state.counters["file MB"] = double(fs::file_size(files.designFile)) / 1e6;
        state.counters["vertices"] = double(kSide) * kSide;
    }
    LibEnd();
}
BENCHMARK(BM_SceneryDesignLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SceneryDesignExport(benchmark::State& state) {
    LibStart();
    {
        EffectManager manager;
        SceneryBenchFiles& files = SceneryBench(manager);
        std::unique_ptr<CDsgnScenery> design = files.NewDesign(manager);
        int32_t error = 0;
        // One load, outside the timing, serves every export.
        DsgnSceneryLoadFile(files.folder.W("design.scnd"), false, design.get(), &error);
        const StrW target = files.folder.W("package/bay.mvscn");
        // Each iteration exports to the same target, so the second and third meet the files left
        // by the first.
        for (auto _ : state) {
            design->ExportSimScenery(&target, false, &error);
            if (error != 0)
                state.SkipWithError("the export failed");
        }
        // Measured after the loop, when the package exists. It is the size of one package and is
        // multiplied by the iterations below.
        const int64_t bytes = SceneryBenchFolderBytes(files.folder.Path("package"));
        state.counters["package MB"] = double(bytes) / 1e6;
        state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
        design.reset();
    }
    LibEnd();
}
BENCHMARK(BM_SceneryDesignExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: the package's files copied byte for byte through streams, each to a new file beside the
// package. Runs after the export, which made the package.
void BM_SceneryPackagePlainCopy(benchmark::State& state) {
    LibStart();
    {
        EffectManager manager;
        SceneryBenchFiles& files = SceneryBench(manager);
        const std::string package = files.folder.Path("package");
        // Benchmarks run in the order they are registered, so the package is absent when a filter
        // leaves out the export or the export failed.
        if (!fs::exists(package)) {
            state.SkipWithError("the export made no package");
            LibEnd();
            return;
        }
        const int64_t bytes = SceneryBenchFolderBytes(package);
        // The copy must lie outside the package folder, or the recursive walk would come upon its
        // own output.
        const fs::path copy = files.folder.Path("copy");
        fs::create_directories(copy);
        for (auto _ : state) {
            for (const auto& entry : fs::recursive_directory_iterator(package)) {
                // The path relative to the package keeps the subfolders in the copy.
                const fs::path to = copy / fs::relative(entry.path(), package);
                // The walk visits a folder before its contents, so the target folder exists by the
                // time its files are opened. In later iterations it is there already, which
                // create_directories accepts.
                if (entry.is_directory()) {
                    fs::create_directories(to);
                    continue;
                }
                std::ifstream in(entry.path(), std::ios::binary);
                // Truncating makes each pass write the whole file again. Both streams close at the
                // end of this step, so flushing the output is part of the measured time.
                std::ofstream out(to, std::ios::binary | std::ios::trunc);
                out << in.rdbuf();
            }
        }
        state.counters["package MB"] = double(bytes) / 1e6;
        state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    }
    LibEnd();
}
BENCHMARK(BM_SceneryPackagePlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
