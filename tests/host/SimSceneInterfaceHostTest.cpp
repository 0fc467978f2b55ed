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

} // namespace
