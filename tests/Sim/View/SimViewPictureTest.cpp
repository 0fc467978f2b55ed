// Whole frames of the view on the software device, written as PNG where KORVANEL_Q3D_IMAGES points: a
// box on a wave train under two cloud layers with the sun 30 and 5 degrees high, the same sea from
// under water, the water-sky boundary of a calm sea against the horizon row that the camera and the
// sea sphere give, and a box's reflection in a calm sea against its mirror image's projection.
#include "Sim/View/ViewPassFixture.h"

#include "Sim/Sea/SimWaveEngine.h"
#include "Sim/Sky/SimClouds.h"

#include "foundation/maths/Vectors.h"
#include "platform/WindowServices.h"
#include "support/XrgbPng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using viewpass::DrawFlatBox;
using viewpass::ViewPassTest;

constexpr int kSimViewPictureWidth = 256, kSimViewPictureHeight = 192;
constexpr double kSimViewPicturePi = 3.141592653589793;

SDouble3 SimViewPictureRow(const SDouble4x4& m, int r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}
SDouble3 SimViewPictureAdd(const SDouble3& a, const SDouble3& b, double k = 1) {
    return {a.x + b.x * k, a.y + b.y * k, a.z + b.z * k};
}

struct Rgb {
    int r, g, b;
};
Rgb At(const std::vector<uint32_t>& pixels, int x, int y) {
    const uint32_t c = pixels[size_t(y) * kSimViewPictureWidth + size_t(x)];
    return {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)};
}

struct BoxHook {
    CSimViewImpl* view;
    CQ3DDevice* device;
    SDouble3 corners[8];
};

// A 3 m box, its middle at sea level 25 m ahead, drawn flat-coloured by the render hook through the
// pass's camera, so that the water reflects and refracts it.
void SimViewPictureDrawBox(void* context) {
    auto* hook = static_cast<BoxHook*>(context);
    static constexpr uint32_t kColours[6] = {0xFFB03020, 0xFF902818, 0xFFD04030, 0xFF702010, 0xFFC03828, 0xFF802414};
    DrawFlatBox(hook->view->camera, hook->device, hook->corners, kColours);
}

class SimViewPictureTest : public ViewPassTest {
protected:
    // A sea of one train (1.2 m, 28 m, travelling north-east) or calm, two cloud layers (weather
    // preset 1), the sun at the elevation given due north-west, the moon below the horizon.
    void Build(bool waves, double sunDegrees, double cameraHeight, float pitch) {
        MakeDevice(kSimViewPictureWidth, kSimViewPictureHeight);
        SWaveSettings sea = {};
        sea.waterTemperature = 288.15f;
        sea.mode = 2;
        sea.nonlinear = true;
        if (waves)
            sea.manual[0] = {1.2f, 28.0f, 0.7854f, true};
        MakeScene(Render(0.5f), &sea, {1, 0.0f}, {5.0f, 0.7854f, {}});
        auto* engine = static_cast<CSimWaveEngineImpl*>(scene->GetWaveEngine());
        for (int32_t j = 0; j < engine->GetTrainCount(); ++j) {
            engine->GetTrain(j)->weight = 1; // fully faded in
            engine->GetTrain(j)->fadingIn = false;
        }
        SFixedSky fixed = {};
        fixed.sunAngleBelowHorizon = float(-sunDegrees * kSimViewPicturePi / 180);
        fixed.sunAzimuth = float(-0.6);
        fixed.moonAngleBelowHorizon = float(kSimViewPicturePi / 3);
        scene->SetSkyFixed(true);
        scene->SetFixedSky(&fixed);
        scene->PlaceSunAndMoon();
        AddCamera(cameraHeight, pitch, 1.3f);
        view->Start();
        Frame(); // the camera takes its place
        // The layers' offsets are random per run: fixed ones make the picture the same every time.
        ASSERT_NE(view->clouds, nullptr);
        for (int32_t i = 0; i < view->clouds->layers.count; ++i) {
            view->clouds->layers.items[i]->offset[0] = 0.1f + 0.3f * float(i);
            view->clouds->layers.items[i]->offset[1] = 0.2f + 0.4f * float(i);
        }
        const SDouble4x4& frame = view->cameraFrame;
        const SDouble3 north = SimViewPictureRow(frame, 0), west = SimViewPictureRow(frame, 1),
                       up = SimViewPictureRow(frame, 2);
        const SDouble3 centre =
            SimViewPictureAdd(SimViewPictureAdd(SimViewPictureRow(frame, 3), up, -cameraHeight), north, 25);
        hook = {view, manager->GetDevice(), {}};
        for (int i = 0; i < 8; ++i)
            hook.corners[i] =
                SimViewPictureAdd(SimViewPictureAdd(SimViewPictureAdd(centre, north, i & 1 ? 1.5 : -1.5),
                                                    west, i & 2 ? 1.5 : -1.5),
                                  up, i & 4 ? 1.5 : -1.5);
        view->SetRenderCallback(SimViewPictureDrawBox, &hook);
    }
    // One more frame, shown in the window; saved as PNG when asked.
    std::vector<uint32_t> Shot(const char* name) {
        Frame(0.02);
        const std::vector<uint32_t> pixels = platform::WindowShownImage(handle).pixels;
        EXPECT_EQ(pixels.size(), size_t(kSimViewPictureWidth) * kSimViewPictureHeight);
        if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES")) {
            WriteXrgbPng(std::string(folder) + "/" + name + ".png", pixels, kSimViewPictureWidth,
                         kSimViewPictureHeight);
        }
        return pixels;
    }
    BoxHook hook = {};
};

TEST_F(SimViewPictureTest, BoxOnAWaveTrainUnderCloudsWithTheSunHighAndLow) {
    Rgb zenith[2];
    const double suns[2] = {30, 5};
    for (int k = 0; k < 2; ++k) {
        Build(true, suns[k], 3, 0.05f);
        const std::vector<uint32_t> pixels = Shot(k == 0 ? "view_main_sun30" : "view_main_sun5");
        zenith[k] = At(pixels, kSimViewPictureWidth / 2, 2);
        // The box stands in the middle, below the horizon, in its own red.
        int red = 0;
        for (int y = kSimViewPictureHeight / 2; y < kSimViewPictureHeight; ++y) {
            const Rgb p = At(pixels, kSimViewPictureWidth / 2, y);
            red += p.r > p.g + 60 && p.r > p.b + 60;
        }
        EXPECT_GT(red, 8) << "sun " << suns[k];
        // Beside the box the water mirrors the sky: no pass draws the sky into the reflection map,
        // so the water must fill the map's empty texels from the sky strip.
        const Rgb water = At(pixels, kSimViewPictureWidth / 4, kSimViewPictureHeight / 2 + 16);
        EXPECT_GT(water.r + water.g + water.b, 240) << "sun " << suns[k];
        TearDown();
        SetUp();
    }
    // The high sun's sky is blue and brighter than the low sun's.
    EXPECT_GT(zenith[0].b, zenith[0].r);
    EXPECT_GT(zenith[0].r + zenith[0].g + zenith[0].b, zenith[1].r + zenith[1].g + zenith[1].b);
}

TEST_F(SimViewPictureTest, FromUnderWater) {
    Build(true, 30, -4, 0.35f);
    const std::vector<uint32_t> pixels = Shot("view_main_under_water");
    EXPECT_EQ(view->nearWaterState, kWaterBelow);
    EXPECT_EQ(view->activeFog, &view->underWaterFog);
    // No sky is drawn: the bottom rows are the lit water colour the frame cleared to.
    const uint32_t clear = view->GetClearColor() & 0xFFFFFF;
    EXPECT_EQ(pixels[size_t(kSimViewPictureHeight - 1) * kSimViewPictureWidth + 3] & 0xFFFFFF, clear);
    // The surface overhead shows the water and what lies above it, not a black underside.
    for (int x : {kSimViewPictureWidth / 4, kSimViewPictureWidth / 2 + 40}) {
        const uint32_t above = pixels[size_t(10) * kSimViewPictureWidth + size_t(x)];
        EXPECT_GT(((above >> 16) & 255) + ((above >> 8) & 255) + (above & 255), 60u) << x;
    }
}

// A calm sea seen 5 m up, looking level, and a box 25 m ahead standing above the horizon. The sky is
// drawn after the objects and the water, depth-tested without writing depth, down to the horizon
// plane: the plane through the camera and the points where the far plane's side edges meet the sphere
// 4 pixels (at the far distance) below the sea-level sphere. So it fills what the box and the water
// left, above that plane only; the test finds the plane's image row itself.
TEST_F(SimViewPictureTest, WaterSkyBoundaryAtTheHorizonRow) {
    Build(false, 30, 5, 0.0f);
    const SDouble3 up = SimViewPictureRow(view->cameraFrame, 2);
    for (SDouble3& corner : hook.corners)
        corner = SimViewPictureAdd(corner, up, 8);
    // The clouds drift between frames: each shot starts them from the same place.
    auto shot = [&](const char* name, bool sky, bool box) {
        for (int32_t i = 0; i < view->clouds->layers.count; ++i) {
            view->clouds->layers.items[i]->offset[0] = 0.1f + 0.3f * float(i);
            view->clouds->layers.items[i]->offset[1] = 0.2f + 0.4f * float(i);
        }
        view->SetSkyVisible(sky);
        view->SetRenderCallback(box ? SimViewPictureDrawBox : nullptr, box ? &hook : nullptr);
        return Shot(name);
    };
    const std::vector<uint32_t> pixels = shot("view_main_horizon", true, true);
    const std::vector<uint32_t> noBox = shot("view_main_horizon_no_box", true, false);
    const std::vector<uint32_t> noSky = shot("view_main_horizon_no_sky", false, true);
    // Where the box stands in front of the sky, the sky leaves it alone.
    size_t boxPixels = 0, boxPaintedOver = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if ((pixels[i] & 0xFFFFFF) == (noBox[i] & 0xFFFFFF))
            continue;
        ++boxPixels;
        boxPaintedOver += (pixels[i] & 0xFFFFFF) != (noSky[i] & 0xFFFFFF);
    }
    EXPECT_GT(boxPixels, 200u);
    EXPECT_EQ(boxPaintedOver, 0u);

    const CQ3DCamera* device = view->camera->GetDeviceCamera();
    const SDouble4x4& camera = *view->camera->GetMatrix();
    const SDouble3 c = SimViewPictureRow(camera, 3);
    const double R = scene->GetSeaLevelRadius();
    const double r = R - 4 * double(device->farDistance) / device->pixelFactor;
    // The far plane's left edge, from its bottom corner to its top corner, in global coordinates.
    SDouble3 a, b;
    VecTransform_f3_d4x4_d3(device->corners[4], camera, a);
    VecTransform_f3_d4x4_d3(device->corners[7], camera, b);
    const SDouble3 d = SimViewPictureAdd(b, a, -1);
    const double qa = d.x * d.x + d.y * d.y + d.z * d.z, qb = 2 * (a.x * d.x + a.y * d.y + a.z * d.z);
    const double qc = a.x * a.x + a.y * a.y + a.z * a.z - r * r;
    const double t1 = (-qb - std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
    const double t2 = (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
    const SDouble3 p1 = SimViewPictureAdd(a, d, t1), p2 = SimViewPictureAdd(a, d, t2);
    auto distance = [&](const SDouble3& p) {
        const SDouble3 e = SimViewPictureAdd(p, c, -1);
        return e.x * e.x + e.y * e.y + e.z * e.z;
    };
    SDouble3 hit;
    VecTransform_d3_d4x4(distance(p1) <= distance(p2) ? p1 : p2, *view->camera->GetInverseMatrix(), hit);
    const double e9 = device->projection.m[2][1];
    const double planeRow = (1 - e9 * hit.z / hit.x) / 2 * kSimViewPictureHeight;
    // The sea sphere's horizon, for comparison: acos(R / |c|) below the level line.
    const double dip = std::acos(R / std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
    const double seaRow = (1 + e9 * std::tan(dip)) / 2 * kSimViewPictureHeight;
    EXPECT_GT(planeRow, seaRow + 2) << "the plane lies below the sea's own horizon";
    for (int x : {kSimViewPictureWidth / 4, kSimViewPictureWidth / 2, 3 * kSimViewPictureWidth / 4}) {
        // The lowest row the sky reaches: down to the sea's horizon, so no gap is left, and not past the
        // plane.
        int lowestSky = -1;
        for (int y = 0; y < kSimViewPictureHeight; ++y) {
            const size_t i = size_t(y) * kSimViewPictureWidth + size_t(x);
            if ((pixels[i] & 0xFFFFFF) != (noSky[i] & 0xFFFFFF))
                lowestSky = y;
        }
        EXPECT_LE(lowestSky, planeRow + 2) << "column " << x;
        EXPECT_GE(lowestSky, seaRow - 2) << "column " << x;
    }
}

// The box's 8 corners projected to pixels (pixel i's centre at i) through the view's camera: the
// smallest rectangle holding them.
struct SimViewPictureRect {
    double left = 1e30, right = -1e30, top = 1e30, bottom = -1e30;
    bool Holds(int x, int y, double margin) const {
        return x >= left - margin && x <= right + margin && y >= top - margin && y <= bottom + margin;
    }
};
SimViewPictureRect SimViewPictureProject(CSimCamera* camera, const SDouble3 (&corners)[8]) {
    const SDouble4x4& p = camera->GetDeviceCamera()->projection;
    SimViewPictureRect rect;
    for (const SDouble3& corner : corners) {
        SDouble3 c;
        VecTransform_d3_d4x4(corner, *camera->GetInverseMatrix(), c);
        double clip[4];
        for (int j = 0; j < 4; ++j)
            clip[j] = c.x * p.m[0][j] + c.y * p.m[1][j] + c.z * p.m[2][j] + p.m[3][j];
        const double x = (clip[0] / clip[3] + 1) / 2 * kSimViewPictureWidth;
        const double y = (1 - clip[1] / clip[3]) / 2 * kSimViewPictureHeight;
        rect = {std::min(rect.left, x), std::max(rect.right, x), std::min(rect.top, y), std::max(rect.bottom, y)};
    }
    return rect;
}

// A calm sea seen from 12 m up, looking 20 degrees down, and the box 25 m ahead standing 1.5 m clear
// of the water. The pixels that the box changes are the box's own and, off it, its reflection: they
// lie where the box mirrored about the sea's plane under the camera projects, cover most of that and
// reach its top and bottom rows within 2 pixels, and none lie elsewhere (an upside-down reflection
// map read unturned puts a copy near the horizon).
TEST_F(SimViewPictureTest, ABoxsReflectionLiesWhereItsMirrorImageProjects) {
    Build(false, 30, 12, -0.35f);
    const SDouble3 up = SimViewPictureRow(view->cameraFrame, 2);
    for (SDouble3& corner : hook.corners)
        corner = SimViewPictureAdd(corner, up, 3);
    auto shot = [&](const char* name, bool box) {
        for (int32_t i = 0; i < view->clouds->layers.count; ++i) {
            view->clouds->layers.items[i]->offset[0] = 0.1f + 0.3f * float(i);
            view->clouds->layers.items[i]->offset[1] = 0.2f + 0.4f * float(i);
        }
        view->SetRenderCallback(box ? SimViewPictureDrawBox : nullptr, box ? &hook : nullptr);
        return Shot(name);
    };
    const std::vector<uint32_t> pixels = shot("view_main_reflection", true);
    const std::vector<uint32_t> noBox = shot("view_main_reflection_no_box", false);

    const SDouble4x4& camera = *view->camera->GetMatrix();
    const SDouble3 c = SimViewPictureRow(camera, 3);
    const double length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    const SDouble3 n = {c.x / length, c.y / length, c.z / length};
    const double R = scene->GetSeaLevelRadius();
    SDouble3 mirrored[8];
    for (int i = 0; i < 8; ++i) {
        const SDouble3& p = hook.corners[i];
        mirrored[i] = SimViewPictureAdd(p, n, -2 * (p.x * n.x + p.y * n.y + p.z * n.z - R));
    }
    const SimViewPictureRect box = SimViewPictureProject(view->camera, hook.corners);
    const SimViewPictureRect image = SimViewPictureProject(view->camera, mirrored);
    ASSERT_GT(image.top, box.bottom + 4) << "the image lies apart from the box";
    ASSERT_LT(image.bottom, kSimViewPictureHeight - 10) << "and within the picture";

    int inImage = 0, top = kSimViewPictureHeight, bottom = -1;
    int stray = 0, strayTop = kSimViewPictureHeight, strayBottom = -1;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if ((pixels[i] & 0xFFFFFF) == (noBox[i] & 0xFFFFFF))
            continue;
        const int x = int(i % kSimViewPictureWidth), y = int(i / kSimViewPictureWidth);
        if (box.Holds(x, y, 3))
            continue;
        if (image.Holds(x, y, 3)) {
            ++inImage;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        } else {
            ++stray;
            strayTop = std::min(strayTop, y);
            strayBottom = std::max(strayBottom, y);
        }
    }
    const double area = (image.right - image.left) * (image.bottom - image.top);
    std::printf("reflection: box rows %.1f..%.1f, image rows %.1f..%.1f, %d pixels in the image (rows %d..%d), "
                "%d elsewhere (rows %d..%d)\n",
                box.top, box.bottom, image.top, image.bottom, inImage, top, bottom, stray, strayTop, strayBottom);
    EXPECT_GT(inImage, int(0.6 * area)) << "the image's area is " << area;
    EXPECT_NEAR(top, image.top, 2.0);
    EXPECT_NEAR(bottom, image.bottom, 2.0);
    EXPECT_EQ(stray, 0) << "rows " << strayTop << ".." << strayBottom;
}

} // namespace
