// A host that drives the simulation manager, a scene and its root frames through the exports and the
// C++ interfaces over libKorvanel.so, in the order a host program uses them.
#include "HostSupport.h"

#include "korvanel/Sim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kSimSceneInterfaceHostEarthRadius = 6371007.181; // metres

class HostSimScene : public HostStartedTest {
protected:
    void SetUp() override {
        // No loudspeakers in a test run: the sound library's null output.
        setenv("ALSOFT_DRIVERS", "null", 1);
        HostStartedTest::SetUp();
    }
};

struct StepCount {
    int steps = 0;
    double lastTime = -1;
    ISimScene* scene = nullptr;
};

TEST_F(HostSimScene, ManagerSceneAndFramesInHostOrder) {
    KvSimManager* managerHandle = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(managerHandle, nullptr);
    ISimManager* manager = KvInterfaceOf<ISimManager>(managerHandle);
    EXPECT_EQ(manager->GetSetting(), 7);
    manager->SetSetting(3);
    EXPECT_EQ(manager->GetSetting(), 3);
    EXPECT_EQ(manager->GetDevice(), nullptr) << "no 3D root, no device";
    EXPECT_NE(manager->GetControllerManager(), nullptr);

    SRenderSettings render = {};
    SWaveSettings waves = {};
    waves.mode = 1;
    waves.waterTemperature = 288.15f;
    waves.spread = 0.5f;
    waves.windFactor[0] = waves.windFactor[1] = 1;
    waves.steepness[0] = waves.steepness[1] = 0.05f;
    SWeatherSetting weather = {1, 0.5f};
    SWindSetting wind = {8.0f, 0.0f, {}};
    KvSimScene* sceneHandle = SimSceneCreate(managerHandle, nullptr, nullptr, nullptr, &render, &waves, &weather, &wind);
    ASSERT_NE(sceneHandle, nullptr);
    ISimScene* scene = KvInterfaceOf<ISimScene>(sceneHandle);
    EXPECT_EQ(scene->GetViewCount(), 0);
    ASSERT_NE(scene->GetWaveEngine(), nullptr);
    EXPECT_FLOAT_EQ(scene->GetWaveEngine()->GetSettings()->waterTemperature, 288.15f);

    KvSimFrame* rootHandle = SimGlobalFrameCreate(nullptr, nullptr, managerHandle, 1, 0);
    ASSERT_NE(rootHandle, nullptr);
    ISimGlobalFrame* root = KvInterfaceOf<ISimGlobalFrame>(rootHandle);
    scene->AddFrame(root);

    StepCount count;
    count.scene = scene;
    scene->SetStepCallback(
        [](void* data, ISimScene* s, const SSimStep* step) {
            auto* c = static_cast<StepCount*>(data);
            EXPECT_EQ(s, c->scene);
            ++c->steps;
            c->lastTime = step->time;
        },
        &count);

    KvFrameClock* clockHandle = FrameClockCreate(0);
    ASSERT_NE(clockHandle, nullptr);
    IFrameClock* frameClock = KvInterfaceOf<IFrameClock>(clockHandle);
    SFrameTime frame;
    frameClock->Update(&frame);
    scene->Start(&frame);
    for (int i = 0; i < 5; ++i) {
        frameClock->Update(&frame);
        scene->Update(&frame);
    }
    EXPECT_EQ(count.steps, 5);
    EXPECT_EQ(count.lastTime, scene->GetStepRecord()->time);
    scene->GetClock()->Pause();
    frameClock->Update(&frame);
    scene->Update(&frame);
    EXPECT_EQ(count.steps, 5) << "a paused clock stops the steps";
    EXPECT_TRUE(scene->GetStepRecord()->paused);
    scene->Stop();

    // The sea answers: a wind sea stands around the still level within its wave band.
    SDouble4x4 horToGlb;
    const SDouble3 origin = {kSimSceneInterfaceHostEarthRadius, 0, 0};
    SimMatrixCreateHorToGlb(&horToGlb, &origin);
    const SFloat3 point = {3, 4, 0};
    float water = scene->GetWaveEngine()->GetWaterHeightAt(nullptr, &horToGlb, &point);
    EXPECT_LT(std::fabs(water), 5.0f);
    float density = 0;
    const SDouble3 under = {kSimSceneInterfaceHostEarthRadius - 10, 0, 0};
    scene->GetWaterProperties(&under, &density, nullptr);
    EXPECT_FLOAT_EQ(density, 1026.25f);
    SFloat3 base = {8, 0, 0}, windAt;
    const SFloat3 high = {0, 0, 10};
    float height = 0;
    scene->GetWindAt(&windAt, &height, &base, &horToGlb, &high, true);
    EXPECT_GT(windAt.x, 0.0f);

    scene->RemoveFrame(root);
    ObjectDelete(reinterpret_cast<KvObject*>(clockHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(rootHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(sceneHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(managerHandle));
}

// The wind at a place, read as a host reads it, in that place's own horizontal axes: speed (m/s) and
// the direction it moves to (degrees from north towards east), with its vertical part.
struct HostSceneWindRead {
    double speed, direction, up;
};

HostSceneWindRead HostSceneWindAt(ISimScene* scene, double latitude, double longitude) {
    const double toRadians = 3.14159265358979323846 / 180;
    const SDouble3 geo = {latitude * toRadians, longitude * toRadians, 10};
    SDouble3 at;
    SimGeoToGlobal3(&at, &geo);
    SFloat3 wind = {0, 0, 0};
    scene->GetHorizontalWindAt(&at, &wind);
    SDouble4x4 m;
    SimMatrixCreateHorToGlb(&m, &at);
    // Rows 0, 1 and 2 of the frame are its north, east and up in global axes.
    double local[3];
    for (int r = 0; r < 3; ++r)
        local[r] = wind.x * m.m[r][0] + wind.y * m.m[r][1] + wind.z * m.m[r][2];
    const double direction = std::atan2(local[1], local[0]) / toRadians;
    return {std::hypot(local[0], local[1]), direction < 0 ? direction + 360 : direction, local[2]};
}

// Seen: the wind was kept in the axes of the scenery's origin, so 6 m/s moving to 240 degrees read
// 5.40 m/s moving to 253.4 degrees at 51.6 N. The setting holds in every place's own axes, whatever
// point SetWind is given.
TEST_F(HostSimScene, TheWindSetHoldsAtEveryPlace) {
    KvSimManager* managerHandle =
        SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(managerHandle, nullptr);
    SRenderSettings render = {};
    SWaveSettings waves = {};
    waves.waterTemperature = 288.15f;
    SWeatherSetting weather = {0, 0.0f};
    SWindSetting created = {6.0f, float(240 * 3.14159265358979323846 / 180), {}};
    KvSimScene* sceneHandle =
        SimSceneCreate(managerHandle, nullptr, nullptr, nullptr, &render, &waves, &weather, &created);
    ASSERT_NE(sceneHandle, nullptr);
    ISimScene* scene = KvInterfaceOf<ISimScene>(sceneHandle);
    const struct {
        const char* what;
        double latitude, longitude;
    } places[] = {
        {"0 N 0 E", 0, 0}, {"52.5 N 4.25 E", 52.5, 4.25}, {"0 N 69 E", 0, 69}, {"80 S 0 E", -80, 0}};
    const struct {
        double speed, direction;
        SDouble3 geo; // where SetWind is told the setting holds; unused for the setting made with the scene
    } settings[] = {{6, 240, {}}, {8, 45, {52.5 * 3.14159265358979323846 / 180, 0.5, 0}}};
    for (const auto& s : settings) {
        if (&s != &settings[0]) {
            SDouble3 point;
            SimGeoToGlobal3(&point, &s.geo);
            const SWindSetting wind = {float(s.speed), float(s.direction * 3.14159265358979323846 / 180), {}};
            scene->SetWind(&point, &wind);
        }
        for (const auto& p : places) {
            const HostSceneWindRead read = HostSceneWindAt(scene, p.latitude, p.longitude);
            const double turn = std::remainder(read.direction - s.direction, 360.0);
            EXPECT_NEAR(read.speed, s.speed, 0.01 * s.speed) << p.what << ", set " << s.direction;
            EXPECT_LT(std::fabs(turn), 0.5)
                << p.what << ": read " << read.direction << ", set " << s.direction;
            EXPECT_NEAR(read.up, 0, 1e-4) << p.what;
        }
    }
    ObjectDelete(reinterpret_cast<KvObject*>(sceneHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(managerHandle));
}

} // namespace
