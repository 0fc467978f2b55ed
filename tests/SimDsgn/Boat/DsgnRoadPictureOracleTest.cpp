// The road boat on screen: a frame of the floating rigged boat in its scene (flat sea, sky) drawn by the
// software device, its call log replayed by llvmpipe and by a fresh software device with the same
// stand-in programs, the place of the hull and its reflection in the picture against numpy's
// projection of the hull and its mirror image at the physics pose, and the run's hash when it is
// drawn as it goes.
#include "SimDsgn/Boat/DsgnRoadRun.h"

#include "../../../bench/Sim/View/DeviceReplay.h"
#include "../../../bench/Sim/View/RasterReplay.h"

#include "SimObj/SimBoat.h"

#include "platform/d3d9/D3D9Control.h"
#include "support/GlReference.h"
#include "support/ProgramReference.h"
#include "support/RunTool.h"
#include "support/TempFolder.h"
#include "support/XrgbPng.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace roadrun;

constexpr int32_t kRoadPictureWidth = 640, kRoadPictureHeight = 360;
// Seconds on the scene clock of the frames drawn.
constexpr double kRoadPictureTime = 1.0;

void RoadPicturePng(const std::string& name, const std::vector<uint32_t>& pixels, int width, int height) {
    if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES"))
        WriteXrgbPng(std::string(folder) + "/" + name + ".png", pixels, width, height);
}

// llvmpipe replaying the events in a child process (its threads and lifetime allocations stay out of
// this one): the last event's target, 0xAARRGGBB rows top first; with shading, drawn with it, and
// the frame played again as its mask when one is asked for.
bool RoadLlvmpipeReplay(const std::vector<replay::Event>& events, std::vector<uint32_t>& pixels, std::string& error,
                        const replay::Shading* shading = nullptr, std::vector<uint32_t>* mask = nullptr) {
    int fds[2];
    if (pipe(fds) != 0)
        return (error = "pipe failed", false);
    const pid_t child = fork();
    if (child < 0)
        return (error = "fork failed", false);
    if (child == 0) {
        close(fds[0]);
        replay::Player player;
        std::string reason;
        std::vector<uint32_t> out;
        const bool ok = player.Open(reason) && player.Prepare(events, reason, shading);
        if (ok) {
            player.Play();
            uint32_t w = 0, h = 0;
            out = player.Read(events.back().event.target, w, h);
            if (mask) {
                player.Play(true);
                const std::vector<uint32_t> masked = player.Read(events.back().event.target, w, h);
                out.insert(out.end(), masked.begin(), masked.end());
            }
        }
        const uint32_t head[2] = {ok ? 1u : 0u, uint32_t(ok ? out.size() * 4 : reason.size())};
        std::string message(reinterpret_cast<const char*>(head), 8);
        message.append(ok ? reinterpret_cast<const char*>(out.data()) : reason.data(), head[1]);
        for (size_t at = 0; at < message.size();) {
            const ssize_t n = write(fds[1], message.data() + at, message.size() - at);
            if (n <= 0)
                break;
            at += size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string received;
    char buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    uint32_t head[2] = {};
    if (received.size() < 8)
        return (error = "the replay process ended without an answer", false);
    std::memcpy(head, received.data(), 8);
    if (received.size() - 8 < head[1])
        return (error = "the replay process's answer is cut short", false);
    if (!head[0])
        return (error = received.substr(8, head[1]), false);
    pixels.resize(head[1] / 4);
    std::memcpy(pixels.data(), received.data() + 8, head[1]);
    if (mask) {
        mask->assign(pixels.begin() + std::ptrdiff_t(pixels.size() / 2), pixels.end());
        pixels.resize(pixels.size() / 2);
    }
    return true;
}

// The device puts pixel centres at whole screen coordinates, OpenGL half a pixel further right and
// down: every recorded triangle moves by that half pixel of its viewport for llvmpipe.
std::vector<replay::Event> RoadForOpenGl(std::vector<replay::Event> events) {
    for (replay::Event& e : events) {
        const d3d9::RasterEvent& r = e.event;
        if (r.kind != d3d9::RasterEvent::kDraw || r.viewport[2] <= 0 || r.viewport[3] <= 0)
            continue;
        const size_t stride = 4 * (1 + size_t(r.varyings));
        for (size_t i = 0; i + 3 < e.vertices.size(); i += stride) {
            e.vertices[i] += e.vertices[i + 3] / r.viewport[2];
            e.vertices[i + 1] -= e.vertices[i + 3] / r.viewport[3];
        }
    }
    return events;
}

// The smallest box holding the pixels where two pictures differ; left > right when none do.
struct RoadPixelBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};

RoadPixelBox RoadChangedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width) {
    RoadPixelBox box;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if ((a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF)) {
            const int x = int(i % size_t(width)), y = int(i / size_t(width));
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            ++box.count;
        }
    return box;
}

// Input: the picture's width and height, the box's lo and hi corners (hull frame), then the hull's
// global matrix and the camera's global matrix, 16 numbers each row after row (points are rows:
// global = [p, 1] M), the device camera's projection (camera x ahead, z up) and the sea-level
// radius. The hull's corners and their mirror images about the sea's plane under the camera
// projected to pixels, pixel i's centre at i: prints left, right, top and bottom. The part under the
// waterline counts: the flat sea shows it through its refraction, and the part above through its
// reflection.
const char kRoadHullBoxScript[] = R"(
import sys
import numpy as np
v = np.array(sys.stdin.read().split(), float)
W, H = v[0], v[1]
lo, hi = v[2:5], v[5:8]
M, C, P = v[8:24].reshape(4, 4), v[24:40].reshape(4, 4), v[40:56].reshape(4, 4)
R = v[56]
corners = np.array([[x, y, z] for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])])
g = corners @ M[:3, :3] + M[3, :3]
n = C[3, :3] / np.linalg.norm(C[3, :3])
g = np.r_[g, g - 2 * np.outer(g @ n - R, n)]
cam = (g - C[3, :3]) @ C[:3, :3].T
clip = np.c_[cam, np.ones(len(cam))] @ P
x, y = clip[:, 0] / clip[:, 3], clip[:, 1] / clip[:, 3]
px, py = (x + 1) / 2 * W, (1 - y) / 2 * H
print(px.min(), px.max(), py.min(), py.max())
)";

void RoadPutMatrix(std::ostringstream& out, const SDouble4x4& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out << m.m[r][c] << ' ';
    out << '\n';
}

// The floating road boat, rigged with both sails hoisted, on a 640 x 360 screen: one frame to make
// the targets and place the camera, then the frame that the tests look at, recorded, and the same
// frame with the hull's visual hidden.
class DsgnRoadPictureOracle : public StartedLibrary {
protected:
    void DrawFloatingBoat() {
        screen = std::make_unique<RoadScreen>(kRoadPictureWidth, kRoadPictureHeight);
        run = std::make_unique<RoadRun>(folder, SWindSetting{0, 0, {}}, screen.get());
        run->Build(folder);
        run->SetSail(roadboat::kReach);
        // A second afloat: the pose is whatever the physics holds, which the oracle reads back.
        run->Run(50);
        CSimBoat* sim = run->boat->RuntimeSimBoat();
        screen->Attach(run->holder.scene, sim);
        screen->Draw(kRoadPictureTime);
        recorder.Watch(screen->manager->GetDevice()->Direct3DDevice());
        recorder.Start();
        frame = screen->Draw(kRoadPictureTime);
        recorder.Stop();
        hullHidden = DrawHullHidden();
        RoadPicturePng("road_frame", frame, kRoadPictureWidth, kRoadPictureHeight);
        RoadPicturePng("road_frame_hull_hidden", hullHidden, kRoadPictureWidth, kRoadPictureHeight);
    }
    // The frame again with the hull's visual hidden. The rig stays: the pixels that change are the
    // hull's, which the oracle projects.
    std::vector<uint32_t> DrawHullHidden() {
        CSimFrame* hull = run->boat->RuntimeSimBoat()->hulls[0];
        for (int32_t i = 0; i < hull->GetVisualCount(); ++i)
            hull->GetVisual(i)->SetVisible(false);
        std::vector<uint32_t> hidden = screen->Draw(kRoadPictureTime);
        for (int32_t i = 0; i < hull->GetVisualCount(); ++i)
            hull->GetVisual(i)->SetVisible(true);
        return hidden;
    }
    void TearDown() override {
        run.reset();
        screen.reset();
        StartedLibrary::TearDown();
    }

    TempFolder folder;
    std::unique_ptr<RoadScreen> screen;
    std::unique_ptr<RoadRun> run;
    replay::Recorder recorder;
    std::vector<uint32_t> frame, hullHidden;
};

// The frame's call log with every texture left out, so that both replays shade from the recorded
// varyings alone: the same triangles, targets, copies, depth tests and blending, drawn by llvmpipe
// and by a fresh software device, agree within 2 units on all but 1 in 200 pixels. The frame clears
// only the depth of its target (sky and sea cover the colour) and draws the rigged boat blended,
// which the stand-ins' alpha (a sixteenth of the varyings' w) makes see-through: the boat then shows
// what both players start their surfaces with.
TEST_F(DsgnRoadPictureOracle, LlvmpipeReplaysTheFramesCallLogAsTheDeviceDoes) {
    DrawFloatingBoat();
    ASSERT_EQ(frame.size(), size_t(kRoadPictureWidth) * kRoadPictureHeight);
    std::vector<replay::Event> events = recorder.events;
    ASSERT_FALSE(events.empty());
    const replay::Tally tally = replay::Count(events);
    EXPECT_GT(tally.draws, 3) << "sky, sea and hull at least";
    for (replay::Event& e : events)
        e.event.textureCount = 0;
    const void* target = events.back().event.target;

    std::vector<uint32_t> reference;
    std::string error;
    ASSERT_TRUE(RoadLlvmpipeReplay(RoadForOpenGl(events), reference, error)) << error;
    ASSERT_EQ(reference.size(), frame.size()) << "the replay reads the window's target";

    replay::DevicePlayer device;
    ASSERT_TRUE(device.Prepare(events, error)) << error;
    device.Play();
    const std::string saved = folder.Path("device_replay.png");
    ASSERT_TRUE(device.Save(target, saved));
    int w = 0, h = 0, channels = 0;
    unsigned char* rgba = stbi_load(saved.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(rgba, nullptr);
    std::vector<uint32_t> replayed(size_t(w) * size_t(h));
    for (size_t i = 0; i < replayed.size(); ++i)
        replayed[i] = uint32_t(rgba[4 * i + 3]) << 24 | uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 |
                      rgba[4 * i + 2];
    stbi_image_free(rgba);
    ASSERT_EQ(replayed.size(), reference.size());
    RoadPicturePng("road_replay_device", replayed, w, h);
    RoadPicturePng("road_replay_llvmpipe", reference, w, h);

    const glref::PictureDifference difference = glref::ComparePictures(replayed, reference);
    EXPECT_GT(difference.lit, int(reference.size() / 2));
    std::printf("road replay: %d of %zu pixels differ by more than 2, worst %d\n", difference.differing,
                reference.size(), difference.worst);
    EXPECT_LE(difference.differing, int(reference.size() / 200)) << "worst difference " << difference.worst;
}

// The device's own shading: llvmpipe replays the frame's call log with GLSL references of the lit
// mesh, cloth, rope and sky programs (ProgramReference.h), their registers and the texels the frame
// sampled, and plays it again as a mask of the pixels those draws alone decide (hull, spars, sails
// and sky; not the sea's, whose program has no reference here). There the device's frame and
// llvmpipe's agree within 2 units on all but 1 in 200 pixels.
TEST_F(DsgnRoadPictureOracle, LlvmpipeWithReferenceProgramsShadesTheBoatAndSkyAsTheDeviceDoes) {
    DrawFloatingBoat();
    std::map<std::string, int> programs;
    for (const replay::Event& e : recorder.events)
        if (e.event.kind == d3d9::RasterEvent::kDraw)
            ++programs[e.program.empty() ? "(fixed)" : e.program];
    std::string seen;
    for (const auto& [name, draws] : programs)
        seen += " " + name + (programref::Reference(name).empty() ? "" : "*") + " x" + std::to_string(draws);
    std::printf("road programs (* with a reference):%s\n", seen.c_str());
    EXPECT_TRUE(programs.count("fx_lit_diff")) << seen;
    EXPECT_TRUE(programs.count("fx_cloth_diff") || programs.count("fx_cloth_labels")) << seen;
    EXPECT_TRUE(programs.count("fx_sky")) << seen;

    const replay::Shading shading{&recorder.texels, programref::Reference};
    std::vector<uint32_t> reference, mask;
    std::string error;
    ASSERT_TRUE(RoadLlvmpipeReplay(RoadForOpenGl(recorder.events), reference, error, &shading, &mask)) << error;
    ASSERT_EQ(reference.size(), frame.size());
    ASSERT_EQ(mask.size(), frame.size());
    RoadPicturePng("road_reference_llvmpipe", reference, kRoadPictureWidth, kRoadPictureHeight);
    RoadPicturePng("road_reference_mask", mask, kRoadPictureWidth, kRoadPictureHeight);
    std::vector<uint32_t> device, llvmpipe;
    for (size_t i = 0; i < frame.size(); ++i)
        if ((mask[i] & 0xFFFFFF) == 0xFFFFFF) {
            device.push_back(frame[i]);
            llvmpipe.push_back(reference[i]);
        }
    const glref::PictureDifference difference = glref::ComparePictures(device, llvmpipe);
    std::printf("road reference: %d of %zu pixels differ by more than 2, worst %d\n", difference.differing,
                device.size(), difference.worst);
    EXPECT_GT(device.size(), size_t(40000)) << "the hull, the sails and the sky";
    EXPECT_LE(difference.differing, int(device.size() / 200)) << "worst difference " << difference.worst;
}

// The hull's pixels and its reflection's: those that change when its visual is hidden lie in the box
// that numpy projects from the hull's corners at the pose the physics gave it and from their mirror
// images in the sea, within 2 pixels on every side.
TEST_F(DsgnRoadPictureOracle, TheHullCoversTheBoxNumpyProjectsFromItsPose) {
    DrawFloatingBoat();
    const RoadPixelBox box = RoadChangedPixels(frame, hullHidden, kRoadPictureWidth);
    ASSERT_GT(box.count, 1000) << "the hull is drawn";
    CSimBoat* sim = run->boat->RuntimeSimBoat();
    ASSERT_EQ(sim->hulls.count, 1);
    std::ostringstream input;
    input.precision(17);
    input << kRoadPictureWidth << ' ' << kRoadPictureHeight << '\n'
          << -roadboat::kLength / 2 << ' ' << -roadboat::kBeam / 2 << " 0 " << roadboat::kLength / 2 << ' '
          << roadboat::kBeam / 2 << ' ' << roadboat::kDepth << '\n';
    RoadPutMatrix(input, *sim->hulls[0]->GetGlobalMatrix());
    RoadPutMatrix(input, *screen->view->camera->GetMatrix());
    RoadPutMatrix(input, screen->view->camera->GetDeviceCamera()->projection);
    input << run->holder.scene->GetSeaLevelRadius() << '\n';
    std::istringstream out(RunPythonOracle(kRoadHullBoxScript, input.str()));
    double left = 0, right = 0, top = 0, bottom = 0;
    ASSERT_TRUE(out >> left >> right >> top >> bottom) << out.str();
    std::printf("road hull: pixels %d..%d x %d..%d, numpy %.2f..%.2f x %.2f..%.2f\n", box.left, box.right, box.top,
                box.bottom, left, right, top, bottom);
    EXPECT_NEAR(box.left, left, 2.0);
    EXPECT_NEAR(box.right, right, 2.0);
    EXPECT_NEAR(box.top, top, 2.0);
    EXPECT_NEAR(box.bottom, bottom, 2.0);
}

// Drawing reads the simulation and leaves it as it was: a run drawn every 10th frame on one raster
// thread or on one per processor hashes as the headless run does.
TEST_F(DsgnRoadPictureOracle, DrawingEveryTenthFrameLeavesTheRunsHashAsItIs) {
    const uint64_t headless = RoadRunHash(folder);
    const uint32_t threads = d3d9::RasterThreadCount();
    for (uint32_t count : {1u, 0u}) {
        d3d9::SetRasterThreadCount(count);
        RoadScreen drawing(320, 180);
        EXPECT_EQ(RoadRunHash(folder, &drawing), headless) << "raster threads " << count;
        EXPECT_EQ(drawing.draws, 12);
    }
    d3d9::SetRasterThreadCount(threads);
}

} // namespace
