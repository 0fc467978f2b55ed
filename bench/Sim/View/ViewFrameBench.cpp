// One frame of the view at 1280x720: a wave train under two cloud layers, a 10,000-triangle wall
// 25 m ahead and 1,000 spray particles in front of it, at water detail 8 and 21. The view's own work
// (its update, render lists, wave-field samples and vertices, spray vertices, sky strip) is measured
// with the device's draws, clears, copies and presents made no-ops; then the whole frame on the
// software device; then llvmpipe replaying that frame's clears, copies and clipped triangles, as the
// device's raster observer hands them out, with stand-in programs (RasterReplay.h): the raster ratio
// is the device's time over llvmpipe's. The same recording replayed on a fresh software device with
// the same stand-in programs (DeviceReplay.h) separates the rasterizers from the device's own
// shading. LP_NUM_THREADS sets the thread count of both rasterizers (default: all); the last whole
// frame of each is written as PNG where KORVANEL_Q3D_IMAGES points. The wall keeps the default render
// flag (opaque, drawn before the sky): it goes into the water-distance, refraction, reflection and
// main passes, and the sky covers what of it stands above the horizon plane.
#include "Sim/View/ViewPassFixture.h"

#include "DeviceReplay.h"
#include "RasterReplay.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/Sea/SimSpray.h"
#include "Sim/Sea/SimWaveEngine.h"
#include "Sim/support/SimDoubles.h"
#include "foundation/core/LibInit.h"
#include "foundation/maths/Matrix.h"
#include "platform/WindowServices.h"
#include "platform/d3d9/D3D9Control.h"
#include "support/SoftwareScreen.h"
#include "support/XrgbPng.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kWallColumns = 100, kWallRows = 50; // 2 x 100 x 50 = 10,000 triangles
constexpr int kParticles = 1000;
constexpr double kPi = 3.141592653589793;
constexpr HRESULT kNoOp = 1; // a success code: the hooked call returns at once

const char* const kRasterCalls[] = {
    "IDirect3DDevice9::DrawPrimitive", "IDirect3DDevice9::DrawIndexedPrimitive", "IDirect3DDevice9::DrawPrimitiveUP",
    "IDirect3DDevice9::Clear",         "IDirect3DDevice9::ColorFill",            "IDirect3DDevice9::StretchRect",
    "IDirect3DDevice9::Present",       "IDirect3DSwapChain9::Present",
};

void ThreadsFromEnvironment() {
    if (const char* threads = std::getenv("LP_NUM_THREADS"))
        d3d9::SetRasterThreadCount(uint32_t(std::max(1, std::atoi(threads))));
    // KORVANEL_BUSY_ELSEWHERE=0 has every thread take part however busy the machine is.
    if (const char* busy = std::getenv("KORVANEL_BUSY_ELSEWHERE"))
        d3d9::SetRasterProcessorsBusyElsewhere(std::atoi(busy));
}

SDouble3 Row(const SDouble4x4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// The started library, the software device over one window, the scene and its view with the camera
// 3 m above the sea looking north, the wall and the spray.
struct Rig {
    explicit Rig(int32_t waterDetail) {
        LibStart();
        ThreadsFromEnvironment();
        screen = std::make_unique<SoftwareScreen>(kWidth, kHeight, "Spray.dds");
        manager = screen->manager;
        window = screen->window;
        handle = screen->handle;

        SRenderSettings render = {};
        render.mapSizeFactor = 0.5f;
        render.sprayCapacity = kParticles;
        render.waterDetailLevel = waterDetail;
        SWaveSettings sea = {};
        sea.waterTemperature = 288.15f;
        sea.mode = 2;
        sea.nonlinear = true;
        sea.manual[0] = {1.2f, 28.0f, 0.7854f, true};
        SWeatherSetting weather = {1, 0.0f}; // two cloud layers
        SWindSetting wind = {5.0f, 0.7854f, {}};
        scene = new CSimSceneImpl(manager, nullptr, &screen->soundsFolder, &screen->dataFolder, &render, &sea, &weather,
                                  &wind);
        auto* engine = static_cast<CSimWaveEngineImpl*>(scene->GetWaveEngine());
        for (int32_t j = 0; j < engine->GetTrainCount(); ++j) {
            engine->GetTrain(j)->weight = 1;
            engine->GetTrain(j)->fadingIn = false;
        }
        SFixedSky fixed = {};
        fixed.sunAngleBelowHorizon = float(-30 * kPi / 180);
        fixed.sunAzimuth = -0.6f;
        fixed.moonAngleBelowHorizon = float(-20 * kPi / 180); // the moon up as well
        scene->SetSkyFixed(true);
        scene->SetFixedSky(&fixed);
        scene->PlaceSunAndMoon();
        simWindow = new CSimWindow(window, scene);
        view = simWindow->View();

        auto* tracker = ObjectCreate<CSimGlobalTracker>(manager->GetControllerManager());
        const SDouble3 free = {viewpass::kSeaRadius + 3, 0, 0};
        tracker->Set(4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, &free, 50, 0.05f, 0,
                     false);
        auto* camera = ObjectCreate<CSimCameraImpl>(tracker);
        view->AddCamera(camera);
        view->SetCamera(camera);
        camera->SetFieldOfView(1.3f);
        view->Start();
        Frame(0); // the camera takes its place

        AddWall();
        AddSpray();
        Frame(0.02);
    }
    ~Rig() {
        d3d9::FaultClear();
        if (spray) {
            scene->RemoveSpray(spray);
            delete spray;
        }
        delete simWindow;
        delete scene; // with the wall
        delete manager;
        screen.reset();
        LibEnd();
    }

    // A wall 10 m wide and 5 m high at sea level 25 m north of the camera, facing it.
    void AddWall() {
        const SDouble4x4& c = view->cameraFrame;
        const SDouble3 north = Row(c, 0), west = Row(c, 1), up = Row(c, 2), at = Row(c, 3);
        SDouble4x4 m{};
        for (int k = 0; k < 3; ++k) {
            m.m[0][k] = (&north.x)[k];
            m.m[1][k] = (&west.x)[k];
            m.m[2][k] = (&up.x)[k];
            m.m[3][k] = (&at.x)[k] - 3 * (&up.x)[k] + 25 * (&north.x)[k];
        }
        m.m[3][3] = 1;
        wallMatrix = m;
        wall = new CSimGlobalFrame(TestGuid(1), TestGuid(2), manager, 0, 0);
        wall->SetHorToGlbMatrix(&m);
        auto* mesh = new CSimDsgnMeshVisual(manager);
        CSimDsgnMeshMaterial* grey = mesh->AddMaterial();
        grey->SetName(StrW(u"grey"));
        grey->SetDiffuse({0.6f, 0.6f, 0.55f, 1});
        std::vector<SMeshVertex> vertices;
        for (int r = 0; r <= kWallRows; ++r)
            for (int col = 0; col <= kWallColumns; ++col) {
                SMeshVertex v = {};
                v.position = {float(0.1 * std::sin(0.7 * col) * std::cos(0.5 * r)), float(5 - 0.1 * col),
                              float(-0.5 + 0.1 * r)};
                v.normal = {-1, 0, 0};
                v.u = float(col) / kWallColumns;
                v.v = float(r) / kWallRows;
                vertices.push_back(v);
            }
        std::vector<SDsgnMeshFace> faces;
        for (int r = 0; r < kWallRows; ++r)
            for (int col = 0; col < kWallColumns; ++col) {
                const uint32_t a = uint32_t(r * (kWallColumns + 1) + col), b = a + 1, d = a + kWallColumns + 1,
                               e = d + 1;
                faces.push_back({{a, b, e}, 0});
                faces.push_back({{a, e, d}, 0});
            }
        mesh->AddLOD()->SetGeometry(vertices.data(), int32_t(vertices.size()), faces.data(), int32_t(faces.size()));
        mesh->CalcNormals();
        wall->AddVisual(mesh);
        scene->AddFrame(wall);
    }

    // 1,000 particles flying in front of the wall; the scene is not stepped, so they stay out.
    void AddSpray() {
        const StrW texture(u"Spray.dds");
        spray = dynamic_cast<CSimSprayImpl*>(scene->CreateSpray(wall, &texture));
        if (!spray)
            return;
        spray->sprayToGlobal = wallMatrix;
        MatrixInvert_d4x4(wallMatrix, spray->globalToSpray);
        static const float corners[3][2] = {{0.1f, 0}, {-0.05f, 0.08f}, {-0.05f, -0.08f}};
        uint32_t seed = 12345;
        auto uniform = [&seed] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24); };
        for (int i = 0; i < kParticles; ++i) {
            const float x = -3 + 2 * uniform(), y = -5 + 10 * uniform(), z = 0.2f + 2.5f * uniform();
            spray->EmitParticle({x, y, z}, {0, 0, 0.2f}, 30, {-1, 0, 2}, 0.3f, corners, true);
        }
    }

    // The view's update of one step, then one rendered frame of the window.
    void Frame(double time) { viewpass::UpdateAndRender(manager, view, window, time); }

    std::unique_ptr<SoftwareScreen> screen;
    HWND handle = nullptr;
    CSimManagerImpl* manager = nullptr;
    CQ3DWindow* window = nullptr;
    CSimSceneImpl* scene = nullptr;
    CSimWindow* simWindow = nullptr;
    CSimViewImpl* view = nullptr;
    CSimGlobalFrame* wall = nullptr;
    SDouble4x4 wallMatrix{};
    CSimSprayImpl* spray = nullptr;
};

// The draws of one more frame and the primitives of the indexed ones (which log their count last),
// from the device's call log.
struct DrawTally {
    int32_t draws = 0;
    int64_t primitives = 0;
};

DrawTally CountDraws(Rig& rig, double time) {
    d3d9::CallLogEnable(true, true);
    rig.Frame(time);
    const std::vector<std::string> log = d3d9::CallLogTake();
    d3d9::CallLogEnable(false);
    DrawTally tally;
    for (const std::string& call : log) {
        if (call.rfind("IDirect3DDevice9::Draw", 0) != 0)
            continue;
        ++tally.draws;
        const size_t comma = call.rfind(", ");
        if (comma != std::string::npos)
            tally.primitives += std::atoll(call.c_str() + comma + 2);
    }
    return tally;
}

void Counters(benchmark::State& state, Rig& rig) {
    state.counters["detail"] = double(state.range(0));
    const DrawTally tally = CountDraws(rig, 10);
    state.counters["draws"] = tally.draws;
    state.counters["indexed_primitives"] = double(tally.primitives);
    state.counters["threads"] = d3d9::RasterThreadCount();
    state.counters["particles"] = rig.spray ? double(rig.spray->flyingList.count + rig.spray->floatingList.count) : 0;
}

// Processor time of the whole process (every thread of both rasterizers), in milliseconds: on a
// loaded machine the wall-clock figures of several threads say little, this one still compares.
double ProcessMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void ProcessCounter(benchmark::State& state, double startMilliseconds) {
    state.counters["process_cpu_ms"] =
        (ProcessMilliseconds() - startMilliseconds) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

// The view's own work: every call that touches pixels answers at once.
void BM_ViewFrame_Engine(benchmark::State& state) {
    Rig rig(int32_t(state.range(0)));
    for (const char* call : kRasterCalls)
        d3d9::FaultSet(call, kNoOp, 1 << 30);
    double time = 0.04;
    for (auto _ : state) {
        rig.Frame(time);
        time += 0.02;
    }
    d3d9::FaultClear();
    Counters(state, rig);
}

// The whole frame on the software device.
void BM_ViewFrame_Device(benchmark::State& state) {
    Rig rig(int32_t(state.range(0)));
    double time = 0.04;
    const double start = ProcessMilliseconds();
    for (auto _ : state) {
        rig.Frame(time);
        time += 0.02;
    }
    ProcessCounter(state, start);
    Counters(state, rig);
    if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES")) {
        const std::vector<uint32_t> pixels = platform::WindowShownImage(rig.handle).pixels;
        WriteXrgbPng(std::string(folder) + "/view_frame_bench_" + std::to_string(state.range(0)) + ".png", pixels,
                     kWidth, kHeight);
    }
}

void WritePng(const std::string& name, const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height) {
    const char* folder = std::getenv("KORVANEL_Q3D_IMAGES");
    if (!folder)
        return;
    WriteXrgbPng(std::string(folder) + "/" + name, pixels, int(width), int(height));
}

// Records the raster work of a view's second frame (the first makes the targets and textures).
void RecordFrame(replay::Recorder& recorder, int32_t detail) {
    Rig rig(detail);
    rig.Frame(0.04);
    recorder.Start();
    rig.Frame(0.06);
    recorder.Stop();
}

// llvmpipe drawing what the device drew in one frame: every target, texture and depth buffer of
// the same size, the same clears, copies and triangles in the same order, into the same targets.
void BM_ViewFrame_Llvmpipe(benchmark::State& state) {
    replay::Recorder recorder;
    RecordFrame(recorder, int32_t(state.range(0)));
    const replay::Tally tally = replay::Count(recorder.events);
    replay::Player player;
    std::string error;
    if (!player.Open(error) || !player.Prepare(recorder.events, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    player.Play(); // llvmpipe compiles its programs at their first draw
    const double start = ProcessMilliseconds();
    for (auto _ : state)
        player.Play();
    ProcessCounter(state, start);
    state.counters["detail"] = double(state.range(0));
    state.counters["draws"] = double(tally.draws);
    state.counters["triangles"] = double(tally.triangles);
    state.counters["clears"] = double(tally.clears);
    state.counters["copies"] = double(tally.copies);
    state.counters["samplers"] = double(tally.samples);
    state.counters["targets"] = double(tally.targets);
    state.counters["not_replayed"] = double(tally.lines + tally.points);
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.counters["threads"] = threads ? std::atof(threads) : 0;
    if (!recorder.events.empty()) {
        uint32_t width = 0, height = 0;
        const std::vector<uint32_t> pixels = player.Read(recorder.events.back().event.target, width, height);
        WritePng("view_frame_llvmpipe_" + std::to_string(state.range(0)) + ".png", pixels, width, height);
    }
}

// Each event's median seconds over 15 plays, `play(seconds)` adding every event's time to its entry.
template <class Play>
std::vector<double> EventMedians(size_t count, const Play& play) {
    constexpr int kPlays = 15;
    std::vector<std::vector<double>> plays(kPlays);
    for (auto& seconds : plays)
        play(&seconds);
    std::vector<double> median(count);
    for (size_t i = 0; i < count; ++i) {
        std::vector<double> at;
        for (const auto& seconds : plays)
            at.push_back(i < seconds.size() ? seconds[i] : 0.0);
        std::nth_element(at.begin(), at.begin() + kPlays / 2, at.end());
        median[i] = at[kPlays / 2];
    }
    return median;
}

// Where a replayed frame spends its time on the device and on llvmpipe (on both, each event drawn
// to the end before its clock stops): each kind of event's share and the costliest events, the median
// of 15 plays, to standard error (KORVANEL_REPLAY_EVENTS set).
void ReportEvents(replay::DevicePlayer& player, const std::vector<replay::Event>& events) {
    const std::vector<double> median =
        EventMedians(events.size(), [&](std::vector<double>* seconds) { player.Play(seconds); });
    std::vector<double> llvmpipe(events.size(), 0.0);
    replay::Player reference;
    std::string error;
    if (reference.Open(error) && reference.Prepare(events, error)) {
        reference.Play();
        llvmpipe = EventMedians(events.size(), [&](std::vector<double>* seconds) { reference.Play(false, seconds); });
    }
    double kinds[3] = {}, total = 0, referenceTotal = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        kinds[events[i].event.kind] += median[i];
        total += median[i];
        referenceTotal += llvmpipe[i];
    }
    std::fprintf(stderr,
                 "threads %u: %.3f ms in %zu events (llvmpipe %.3f ms); draws %.3f, clears %.3f, copies %.3f ms\n",
                 d3d9::RasterThreadCount(), 1e3 * total, events.size(), 1e3 * referenceTotal, 1e3 * kinds[0],
                 1e3 * kinds[1], 1e3 * kinds[2]);
    std::vector<size_t> order(events.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return median[a] > median[b]; });
    for (size_t n = 0; n < std::min<size_t>(order.size(), 30); ++n) {
        const d3d9::RasterEvent& r = events[order[n]].event;
        std::fprintf(stderr,
                     "  #%-4zu %-5s %8.3f ms llvmpipe %8.3f ms  target %ux%u rect %d,%d-%d,%d tris %u var %u tex %u "
                     "blend %d depth %d/%d\n",
                     order[n], r.kind == 0 ? "draw" : r.kind == 1 ? "clear" : "copy", 1e3 * median[order[n]],
                     1e3 * llvmpipe[order[n]], r.targetWidth, r.targetHeight, r.rect[0], r.rect[1], r.rect[2], r.rect[3],
                     r.triangles, r.varyings, r.textureCount, int(r.blend), int(r.depthTest), int(r.depthWrite));
    }
}

// The same recorded frame on a fresh software device with the llvmpipe replay's stand-in programs:
// the rasterizers compared on equal shading.
void BM_ViewFrame_DeviceReplay(benchmark::State& state) {
    replay::Recorder recorder;
    RecordFrame(recorder, int32_t(state.range(0)));
    replay::DevicePlayer player;
    std::string error;
    if (!player.Prepare(recorder.events, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ThreadsFromEnvironment();
    player.Play();
    const double start = ProcessMilliseconds();
    for (auto _ : state)
        player.Play();
    ProcessCounter(state, start);
    state.counters["detail"] = double(state.range(0));
    state.counters["threads"] = d3d9::RasterThreadCount();
    if (std::getenv("KORVANEL_REPLAY_EVENTS"))
        ReportEvents(player, recorder.events);
    if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES"); folder && !recorder.events.empty())
        player.Save(recorder.events.back().event.target,
                    std::string(folder) + "/view_frame_device_replay_" + std::to_string(state.range(0)) + ".png");
}

BENCHMARK(BM_ViewFrame_Engine)->Arg(8)->Arg(21)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewFrame_Device)->Arg(8)->Arg(21)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewFrame_Llvmpipe)->Arg(8)->Arg(21)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewFrame_DeviceReplay)->Arg(8)->Arg(21)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
