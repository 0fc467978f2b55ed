// A running boat's engine as a host drives it over libKorvanel.so: started, throttled through its
// control and stopped, the boat motoring at the speed its thrust holds against the hull's drag.
#include "HostBoatFiles.h"

#include "../support/GridBoxMesh.h"

#include "korvanel/Controllers.hpp"
#include "korvanel/DsgnBoat.hpp"
#include "korvanel/Exception.hpp"
#include "korvanel/Physics.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/SimObj.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct HostMotorMesh {
    std::vector<SFloat3> vertices;
    std::vector<uint32_t> indices;
};

// The motor boat: a 3 x 1.2 x 0.5 m box of 300 kg (origin in the middle of its bottom) with nothing
// below it and no windage, so that water drag on the box alone holds it; a screw unit at the bottom
// 1.2 m aft, its propeller of 2 cm radius pushing ahead.
constexpr float kMotorLength = 3.0f, kMotorBeam = 1.2f, kMotorDepth = 0.5f, kMotorMass = 300.0f;
constexpr float kMotorVRMax = 209.0f, kMotorVRMin = 52.0f, kMotorFMax = 130.0f, kMotorRadius = 0.02f;

void HostMotorDesign(IDsgnBoat* boat, HostTexts& text, const std::string& folder, bool withSound = true) {
    KvGUID g = {0x4d6f746f, 1, 1, {0x80, 0, 0, 0, 0, 0, 0, 1}};
    boat->SetBoatGUID(&g);
    boat->SetName(text("Motor"));
    const SFloat3 centre = {0, 0, 0.2f};
    const float l2 = kMotorLength * kMotorLength, b2 = kMotorBeam * kMotorBeam,
                h2 = kMotorDepth * kMotorDepth;
    const SFloat3 inertia = {kMotorMass * (b2 + h2) / 12, kMotorMass * (l2 + h2) / 12,
                             kMotorMass * (l2 + b2) / 12};
    boat->SetMassProperties(kMotorMass, &centre, &inertia);
    g.data2 = 2;
    IDsgnHull* hull = boat->AddHull(&g);
    const HostMotorMesh box = testmesh::GridBox<HostMotorMesh>(
        {-kMotorLength / 2, -kMotorBeam / 2, 0}, {kMotorLength / 2, kMotorBeam / 2, kMotorDepth}, {12, 6, 4});
    hull->SetHydroMesh(text("motor.hydro"), box.vertices.data(), int32_t(box.vertices.size()),
                       box.indices.data(), int32_t(box.indices.size()));
    hull->SetWaterline(-kMotorLength / 2, kMotorLength / 2, -kMotorBeam / 2, kMotorBeam / 2);
    const SFloat3 noWindage = {0, 0, 0};
    hull->SetCdAero(&noWindage);
    hull->SetCw(0); // no wave plane: the water stays level along the hull

    g.data2 = 3;
    IDsgnSimpleScrewUnit* unit = boat->CreateSimpleScrewUnit(&g);
    const SFloat3 aft = {-1.2f, 0, 0};
    unit->SetPos0(&aft);
    IDsgnSimpleEngine* engine = unit->GetEngine();
    engine->SetVRMax(kMotorVRMax);
    engine->SetVRMin(kMotorVRMin);
    if (withSound) {
        HostWriteSilentWav(folder + "/Engine.wav");
        engine->SetSndEngine(text(folder + "/Engine.wav"));
    }
    IDsgnSimpleScrew* screw = engine->GetScrew();
    screw->SetFMax(kMotorFMax);
    screw->SetRadius(kMotorRadius);
    screw->SetBladeCount(3);
}

// The hull's drag as the physics takes it on the box at speed v, draft d: pressure drag 0.5 rho Cd v^2
// with Cd 0.25 on the bow face and as suction on the stern face (2 x 0.125 rho v^2 B d together), and
// skin friction 0.5 rho cf v^2 on the bottom and both sides, cf the ITTC 1957 line on a Reynolds
// number over 70 % of the length (no windage, no waves: the design gives none).
double HostMotorDrag(double v, double draft, double density, double viscosity) {
    const double re = density * v * 0.7 * kMotorLength / viscosity;
    const double cf = 0.075 / ((std::log10(re) - 2) * (std::log10(re) - 2));
    const double wetted = kMotorLength * kMotorBeam + 2 * kMotorLength * draft;
    return 0.25 * density * v * v * kMotorBeam * draft + 0.5 * density * cf * v * v * wetted;
}

// The speed at which that drag equals the thrust: bisection, the drag growing with the speed.
double HostMotorSpeedFor(double thrust, double draft, double density, double viscosity) {
    double lo = 0.01, hi = 20;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (HostMotorDrag(mid, draft, density, viscosity) < thrust ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

class HostBoatEngine : public HostStartedTest {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        HostStartedTest::SetUp();
    }
    // Runs the scene for the seconds in steps of 0.05 s.
    void Run(ISimScene* scene, float seconds) {
        for (int i = 0; i < int(seconds / 0.05f + 0.5f); ++i) {
            frame.ticks += 50000000;
            frame.time += 0.05;
            scene->Update(&frame);
        }
    }
    static float Speed(IPhysBoat* physics) {
        SFloat3 v;
        physics->GetVelocity(&v);
        return std::sqrt(v.x * v.x + v.y * v.y);
    }
    HostTempFolder temp;
    SFrameTime frame = {};
};

} // namespace

// The oracle: once the speed has settled the propeller's thrust, FMax (w / VRMax)^2 at its turning
// speed w, equals the hull's drag, which the test computes from the box's draft (its mass over the
// water's density and its waterplane) and the scene's water at the boat (HostMotorDrag). The boat
// settles in about four times m / (drag per speed), some 20 s; at half the thrust the speed falls by
// about 1 / sqrt(2).
TEST_F(HostBoatEngine, AStartedEngineMotorsTheBoatAtTheSpeedItsThrustHoldsAndStopsWithItsSound) {
    KvSimManager* manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(manager, nullptr);
    StrW* sounds = HostStr(temp.root + "/");
    HostWriteSilentWav(temp.root + "/Spray.wav");
    SRenderSettings render = {};
    render.sprayCapacity = 16;
    SWaveSettings waves = {};
    waves.waterTemperature = 288.15f;
    SWeatherSetting weather = {0, 0.0f};
    SWindSetting calm = {0.0f, 0.0f, {}};
    KvSimScene* sceneHandle =
        SimSceneCreate(manager, nullptr, sounds, nullptr, &render, &waves, &weather, &calm);
    ASSERT_NE(sceneHandle, nullptr);
    ISimScene* scene = KvInterfaceOf<ISimScene>(sceneHandle);
    StrW* noFlag = HostStr("");
    KvDsgnBoat* handle = DsgnBoatCreate(manager, noFlag);
    IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
    HostTexts text;
    HostMotorDesign(boat, text, temp.root);
    int32_t error = -1;
    ASSERT_TRUE(boat->SaveAs(text(temp.root + "/motor.sdsg"), &error)) << error;
    const SDouble2 geo = {0.9163, 0.0742};
    boat->BuildSim(reinterpret_cast<CSimScene*>(sceneHandle), &geo, 0.0f, &error);
    ASSERT_EQ(error, 0);
    IPhysBoat* physics = boat->GetSimPhysics();
    ASSERT_NE(physics, nullptr);
    IPhysEngine* engine = physics->GetEngine();
    ASSERT_NE(engine, nullptr);
    IController* throttle = physics->GetControl(kPhysControlThrottle, 0);
    ASSERT_NE(throttle, nullptr);
    SDouble3 at;
    physics->GetGlobalPosition(&at);
    float density = 0, viscosity = 0;
    scene->GetWaterProperties(&at, &density, &viscosity);
    ASSERT_GT(density, 900.0f);
    const double draft = physics->GetTotalMass() / (density * kMotorLength * kMotorBeam);

    frame.dt[0] = 0.05f;
    frame.rate = 20;
    scene->Start(&frame);
    // Full throttle on an engine that was never started: nothing turns.
    throttle->SetInput(1);
    throttle->Update(2.0f, false);
    EXPECT_EQ(engine->GetThrottle(), 1.0f);
    EXPECT_FALSE(engine->IsRunning());
    Run(scene, 2);
    EXPECT_EQ(engine->GetRate(), 0.0f);
    EXPECT_EQ(engine->GetThrust(), 0.0f);
    EXPECT_FALSE(engine->IsSoundPlaying());
    EXPECT_LT(Speed(physics), 0.01f);

    engine->StartEngine();
    EXPECT_TRUE(engine->IsRunning());
    EXPECT_EQ(engine->GetState() & 0x100u, 0x100u);
    Run(scene, 20);
    EXPECT_TRUE(engine->IsSoundPlaying());
    EXPECT_NEAR(engine->GetRate(), kMotorVRMax, 0.01f * kMotorVRMax);
    EXPECT_NEAR(engine->GetSoundFrequency(), 100 * engine->GetRate(), 0.01f * 100 * kMotorVRMax);
    const float w = engine->GetRotationRate();
    const double thrust = kMotorFMax * (w / kMotorVRMax) * (w / kMotorVRMax);
    EXPECT_NEAR(engine->GetThrust(), thrust, 1e-3 * thrust);
    const double full = HostMotorSpeedFor(thrust, draft, density, viscosity);
    const float fullSpeed = Speed(physics);
    EXPECT_NEAR(fullSpeed, full, 0.03 * full) << "thrust " << thrust << " N, draft " << draft << " m";
    SFloat3 angles;
    physics->GetAngles(&angles);
    EXPECT_LT(std::fabs(angles.z), 0.05f) << "straight ahead";

    // The throttle that turns the propeller at VRMax / sqrt(2): half the thrust.
    const float wHalf = kMotorVRMax / std::sqrt(2.0f);
    const float open = 0.08f + 0.92f * (wHalf - kMotorVRMin) / (kMotorVRMax - kMotorVRMin);
    throttle->SetInput(open - 1);
    throttle->Update(1.0f, false);
    EXPECT_NEAR(engine->GetThrottle(), open, 1e-5f);
    Run(scene, 20);
    const float w2 = engine->GetRotationRate();
    EXPECT_NEAR(w2, wHalf, 0.01f * wHalf);
    const double half =
        HostMotorSpeedFor(kMotorFMax * (w2 / kMotorVRMax) * (w2 / kMotorVRMax), draft, density, viscosity);
    const float halfSpeed = Speed(physics);
    EXPECT_NEAR(halfSpeed, half, 0.03 * half);
    std::printf("motoring: full throttle %.3f m/s (formula %.3f), half thrust %.3f m/s (formula %.3f)\n",
                fullSpeed, full, halfSpeed, half);

    // Full astern: the propeller turns the other way and pulls a fifth as hard; the boat slows.
    throttle->SetInput(-2);
    throttle->Update(1.0f, false);
    EXPECT_EQ(engine->GetThrottle(), -1.0f);
    EXPECT_EQ(engine->GetDirection(), -1);
    Run(scene, 3);
    const float wAstern = engine->GetRotationRate();
    EXPECT_LT(wAstern, -0.9f * kMotorVRMax);
    const float astern = -0.2f * kMotorFMax * (wAstern / kMotorVRMax) * (wAstern / kMotorVRMax);
    // The last substep pushed with the propeller's speed of the frame before, still rising a little.
    EXPECT_NEAR(engine->GetThrust(), astern, 5e-3f * -astern);
    EXPECT_LT(Speed(physics), halfSpeed - 0.3f);

    // Stopped: the sound stops at once, the engine spins down at half its top speed a second, and
    // with it the thrust.
    const float frequency = engine->GetSoundFrequency();
    const float rate = engine->GetRate();
    engine->StopEngine();
    EXPECT_FALSE(engine->IsRunning());
    Run(scene, 1);
    EXPECT_FALSE(engine->IsSoundPlaying());
    EXPECT_EQ(engine->GetSoundFrequency(), frequency);
    EXPECT_NEAR(engine->GetRate(), std::max(0.0f, rate - 0.5f * kMotorVRMax), 0.5f);
    Run(scene, 2);
    EXPECT_EQ(engine->GetRate(), 0.0f);
    EXPECT_EQ(engine->GetThrust(), 0.0f);
    const float coasting = Speed(physics);
    Run(scene, 3);
    EXPECT_LT(Speed(physics), coasting);
    scene->Stop();

    boat->DeleteSim();
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    ObjectDelete(reinterpret_cast<KvObject*>(sceneHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(manager));
    StrWDelete(noFlag);
    StrWDelete(sounds);
}

// An engine without a sound file drives as any other but has no sound that could play; stopped, its
// propeller stays in gear while the engine spins down, and the thrust fades with the square of the speed.
TEST_F(HostBoatEngine, AnEngineWithoutASoundFileNeverPlaysAndItsThrustFadesAfterTheStop) {
    KvSimManager* manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(manager, nullptr);
    StrW* sounds = HostStr(temp.root + "/");
    HostWriteSilentWav(temp.root + "/Spray.wav");
    SRenderSettings render = {};
    SWaveSettings waves = {};
    waves.waterTemperature = 288.15f;
    SWeatherSetting weather = {0, 0.0f};
    SWindSetting calm = {0.0f, 0.0f, {}};
    KvSimScene* sceneHandle = SimSceneCreate(manager, nullptr, sounds, nullptr, &render, &waves, &weather, &calm);
    ASSERT_NE(sceneHandle, nullptr);
    ISimScene* scene = KvInterfaceOf<ISimScene>(sceneHandle);
    StrW* noFlag = HostStr("");
    KvDsgnBoat* handle = DsgnBoatCreate(manager, noFlag);
    IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
    HostTexts text;
    HostMotorDesign(boat, text, temp.root, false);
    int32_t error = -1;
    ASSERT_TRUE(boat->SaveAs(text(temp.root + "/silent.sdsg"), &error)) << error;
    const SDouble2 geo = {0.9163, 0.0742};
    boat->BuildSim(reinterpret_cast<CSimScene*>(sceneHandle), &geo, 0.0f, &error);
    ASSERT_EQ(error, 0);
    IPhysBoat* physics = boat->GetSimPhysics();
    IPhysEngine* engine = physics->GetEngine();
    IController* throttle = physics->GetControl(kPhysControlThrottle, 0);
    ASSERT_TRUE(engine && throttle);

    frame.dt[0] = 0.05f;
    frame.rate = 20;
    scene->Start(&frame);
    throttle->SetInput(1);
    throttle->Update(2.0f, false);
    engine->StartEngine();
    Run(scene, 8);
    EXPECT_NEAR(engine->GetRate(), kMotorVRMax, 0.01f * kMotorVRMax);
    EXPECT_GT(engine->GetThrust(), 0.9f * kMotorFMax);
    EXPECT_FALSE(engine->IsSoundPlaying());

    engine->StopEngine();
    Run(scene, 1);
    EXPECT_FALSE(engine->IsSoundPlaying());
    const float w = engine->GetRotationRate();
    EXPECT_NEAR(w, 0.5f * kMotorVRMax, 0.03f * kMotorVRMax) << "half the top speed a second";
    EXPECT_NEAR(engine->GetThrust(), kMotorFMax * (w / kMotorVRMax) * (w / kMotorVRMax), 0.03f * kMotorFMax);
    Run(scene, 1.05f);
    EXPECT_EQ(engine->GetThrust(), 0.0f) << "still within two seconds";
    scene->Stop();

    boat->DeleteSim();
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    ObjectDelete(reinterpret_cast<KvObject*>(sceneHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(manager));
    StrWDelete(noFlag);
    StrWDelete(sounds);
}
