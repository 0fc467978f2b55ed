// Importing Wavefront OBJ models: SimFrameLoadOBJ on the WusonOBJ test model and on a generated
// model of about 60 MB, beside assimp's import of the same files, raw and with joined vertices.
// Throughput counts the bytes of the OBJ file.
#include "modelio/ObjReader.h"

#include "Sim/Frame/SimFrame.h"

#include "foundation/core/LibInit.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string kWuson = "/usr/share/assimp/models/OBJ/WusonOBJ.obj";

// A grid with positions, texture coordinates and normals, written once per run.
const std::string& Generated() {
    static const std::string path = [] {
        const std::string p = "/tmp/korvanel-obj-bench-" + std::to_string(getpid()) + ".obj";
        std::ofstream out(p);
        constexpr int columns = 650, rows = 650;
        char line[128];
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn %.6f %.6f %.6f\n", c * 0.25,
                              ((c * 7 + r * 3) % 11) * 0.1, r * 0.25, double(c) / columns, double(r) / rows, 0.0,
                              1.0, 0.0);
                out << line;
            }
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < columns; ++c) {
                const int a = r * columns + c + 1, b = a + 1, d = a + columns, e = d + 1;
                std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, e, e, e,
                              d, d, d);
                out << line;
            }
        return p;
    }();
    return path;
}

struct Cleanup {
    ~Cleanup() { std::remove(("/tmp/korvanel-obj-bench-" + std::to_string(getpid()) + ".obj").c_str()); }
} cleanup;

// The library stays started from the first import to the end of the run, as a host keeps it: its
// heap then serves repeated imports as the C allocator serves the peer's.
struct EndAtExit {
    ~EndAtExit() { LibEnd(); }
} endAtExit;

const std::string& ModelOf(int64_t index) { return index == 0 ? kWuson : Generated(); }

void Engine(benchmark::State& state) {
    LibStart();
    const std::string& path = ModelOf(state.range(0));
    const StrW wide(path.c_str(), int32_t(path.size()), 65001);
    for (auto _ : state) {
        auto* frame = new CSimFrame(GUID{}, nullptr, 0);
        int32_t error = 0;
        SimFrameLoadOBJ(frame, wide, true, &error);
        if (error != 0)
            state.SkipWithError("the model did not load");
        delete frame;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

void Assimp(benchmark::State& state, unsigned flags) {
    const std::string& path = ModelOf(state.range(0));
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, flags);
        if (!scene)
            state.SkipWithError("assimp did not load the model");
        benchmark::DoNotOptimize(scene);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

void AssimpRaw(benchmark::State& state) { Assimp(state, 0); }
void AssimpJoined(benchmark::State& state) { Assimp(state, aiProcess_JoinIdenticalVertices); }

} // namespace

// Argument 0: WusonOBJ.obj; 1: the generated model.
BENCHMARK(Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AssimpRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AssimpJoined)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
