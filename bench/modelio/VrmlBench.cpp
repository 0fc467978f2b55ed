// SimFrameLoadVRML beside Coin reading and triangulating the same files: a sample file and generated
// indexed face sets of 360,000 and 720,000 points, in bytes per second.
#include "modelio/VRMLFrames.h"

#include "Sim/Frame/SimFrame.h"
#include "foundation/core/LibInit.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// The generated files are removed when the program ends.
struct SGeneratedFiles {
    // An empty path means that the file of that slot has not been generated yet.
    std::string paths[2];
    ~SGeneratedFiles() {
        for (const std::string& p : paths)
            if (!p.empty())
                std::remove(p.c_str());
    }
};

// A grid of points (a slightly rippled sheet) as one indexed face set of quads.
std::string GeneratedFile(int32_t points) {
    // Built on the first call and destroyed at program exit, so a file outlives the single
    // benchmark run and serves the later ones.
    static SGeneratedFiles files;
    // The reference points into the cache, so assigning the path below also marks the slot as
    // filled. 360,000 points use slot 0 and 720,000 use slot 1; two sizes on the same side of
    // 400,000 would share whichever file came first.
    std::string& path = files.paths[points > 400000 ? 1 : 0];
    if (!path.empty())
        return path;
    const char* base = std::getenv("TMPDIR");
    path = std::string(base && *base ? base : "/tmp") + "/vrmlbench-" + std::to_string(getpid()) + "-" +
           std::to_string(points) + ".wrl";
    // The integer division drops points that do not fill a row of 600. 360,000 points give 600
    // rows and 720,000 give 1,200.
    int32_t side = 600, rows = points / side;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> ripple(-0.01, 0.01);
    std::string text = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [\n";
    char buffer[96];
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < side; ++c) {
            std::snprintf(buffer, sizeof buffer, "%.6f %.6f %.6f,\n", c * 0.01 + ripple(random),
                          ripple(random), r * 0.01 + ripple(random));
            text += buffer;
        }
    text += "] }\ncoordIndex [\n";
    for (int32_t r = 0; r + 1 < rows; ++r)
        for (int32_t c = 0; c + 1 < side; ++c) {
            int32_t i = r * side + c;
            // The corners run around the quad and -1 closes the face. For r = 1 and c = 2, i is
            // 602 and the line reads "602 1202 1203 603 -1,".
            std::snprintf(buffer, sizeof buffer, "%d %d %d %d -1,\n", i, i + side, i + side + 1, i + 1);
            text += buffer;
        }
    text += "] } }\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The stream opens positioned at its end, so the position it reports is the size in bytes.
int64_t FileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return int64_t(in.tellg());
}

void EngineLoad(benchmark::State& state, const std::string& path) {
    LibStart();
    StrW name(path.c_str(), int32_t(path.size()), 65001);
    for (auto _ : state) {
        // Each iteration loads into a new frame, and creating and deleting that frame is part of
        // the measured time.
        CSimFrame* frame = new CSimFrame(GUID{}, nullptr, 0);
        int32_t error = 0;
        SimFrameLoadVRML(frame, name, &error);
        if (error)
            state.SkipWithError("load failed");
        delete frame;
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
    LibEnd();
}

// Coin calls this once for each triangle, and data is the counter that was passed at registration.
void CountTriangle(void* data, SoCallbackAction*, const SoPrimitiveVertex*, const SoPrimitiveVertex*,
                   const SoPrimitiveVertex*) {
    ++*static_cast<int64_t*>(data);
}

void CoinLoad(benchmark::State& state, const std::string& path) {
    SoDB::init();
    for (auto _ : state) {
        SoInput input;
        input.openFile(path.c_str());
        SoSeparator* root = SoDB::readAll(&input);
        if (!root) {
            state.SkipWithError("Coin could not read the file");
            break;
        }
        // The root arrives with no references. Without this one, the reference that the action
        // takes and releases while traversing could destroy the graph; the unref below then frees
        // it.
        root->ref();
        int64_t triangles = 0;
        SoCallbackAction action;
        // Registering for the SoShape base type covers the shapes derived from it. Asking for
        // triangles makes Coin triangulate the faces, work that reading alone would leave out.
        action.addTriangleCallback(SoShape::getClassTypeId(), CountTriangle, &triangles);
        action.apply(root);
        benchmark::DoNotOptimize(triangles);
        root->unref();
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

const std::string kMotionCapture = std::string(KORVANEL_VRML_MODELS) + "/MotionCaptureROM.WRL";

void BM_EngineMotionCapture(benchmark::State& s) { EngineLoad(s, kMotionCapture); }
void BM_CoinMotionCapture(benchmark::State& s) { CoinLoad(s, kMotionCapture); }
// The file is generated while the argument is evaluated, before the timed loop, and the Coin run
// of the same size reuses it.
void BM_EngineFaceSet(benchmark::State& s) { EngineLoad(s, GeneratedFile(int32_t(s.range(0)))); }
void BM_CoinFaceSet(benchmark::State& s) { CoinLoad(s, GeneratedFile(int32_t(s.range(0)))); }

} // namespace

BENCHMARK(BM_EngineMotionCapture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoinMotionCapture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineFaceSet)->Arg(360000)->Arg(720000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoinFaceSet)->Arg(360000)->Arg(720000)->Unit(benchmark::kMillisecond);
