// The floater physics in a scene: blend factors, the pitch clamp, the free motions, rest on a flat
// sea, the slope force on a long wave and the anchor line over ground and open water.
#include "phys/Floaters/PhysFloater.h"

#include "SimObj/Floaters/SimFloater.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scene/SceneSupport.h"
#include "Sim/Scenery/SimScenery.h"
#include "foundation/maths/Vectors.h"
#include "foundation/system/Timer.h"
#include "support/RunTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace {

// A scenery whose ground lies 20 m below the sea everywhere.
class SeabedAt20m : public CSimScenery {
public:
    explicit SeabedAt20m(CSimManager* manager) : CSimScenery(manager) {}
    bool GetGroundHeight(const SDouble3*, float* height) override {
        *height = -20;
        return true;
    }
};

class PhysFloaterTest : public StartedLibrary {
protected:
    void TearDown() override {
        TearDownScene();
        StartedLibrary::TearDown();
    }
    void TearDownScene() {
        if (scene) {
            scene->Stop();
            scene->RemoveFrame(static_cast<CSimFrame*>(floater));
            delete scene; // with the floater physics on its list
        }
        delete floater; // its anchor line's visual still asks the manager for the device
        delete manager;
        scene = nullptr;
        manager = nullptr;
        floater = nullptr;
        physics = nullptr;
    }
    // A scene of the given sea (flat when no train), a ground when asked, and a floater placed in it.
    void Place(const SWaveSettings& waves, bool ground = false, bool anchored = false, float restHeight = 0.3f,
               SDouble2 geo = {0, 0}) {
        d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
        manager = new CSimManagerImpl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        d3d9::FaultClear();
        SRenderSettings render = DefaultRenderSettings();
        SWeatherSetting weather = {0, 0};
        SWindSetting wind = {0, 0, {}};
        scene = new CSimSceneImpl(manager, ground ? new SeabedAt20m(manager) : nullptr, nullptr, nullptr, &render,
                                  &waves, &weather, &wind);
        floater = new CSimFloater(manager, GUID{});
        floater->SetWaterlineArea(-1, 1, -1, 1);
        if (anchored)
            floater->CreateAnchor();
        physics = new CPhysFloaterImpl(floater);
        physics->Mass = 500;
        physics->Inertia = {200, 200, 200};
        physics->HydroKz = 30000;
        physics->HydroDz = 8000;
        physics->HydroKR = {4000, 4000};
        physics->HydroDR = {2000, 2000};
        physics->State0Z = restHeight;
        physics->PlaceInScene(scene, geo, 0, 2.0f);
    }
    void Start(float dt) {
        frame = FrameOf(dt);
        scene->Start(&frame);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            frame.ticks += 1;
            scene->Update(&frame);
        }
    }
    double HeightAboveSea() {
        return VecLength_d3(*floater->GetGlobalPosition()) - scene->GetSeaLevelRadius();
    }
    SSimStep StepOf(float dt) {
        SSimStep s = {};
        s.dt = dt;
        s.dtInverse = dt > 0 ? 1 / dt : 0;
        return s;
    }

    SFrameTime frame = {};
    CSimManagerImpl* manager = nullptr;
    CSimSceneImpl* scene = nullptr;
    CSimFloater* floater = nullptr;
    CPhysFloaterImpl* physics = nullptr;
};

TEST_F(PhysFloaterTest, TheBlendFactorsFollowTheStepRate) {
    Place(StillWater());
    struct Case {
        float dt, k1, k2;
    } cases[] = {{0.04f, 0.5f, 0.5f}, {0.1f, 0.2f, 0.4f}, {0, 0, 0}};
    for (const Case& c : cases) {
        const SSimStep step = StepOf(c.dt);
        physics->PrepareStep();
        physics->BeginStep(&step);
        EXPECT_FLOAT_EQ(physics->k1, c.k1) << c.dt;
        EXPECT_FLOAT_EQ(physics->k2, c.k2) << c.dt;
        EXPECT_FLOAT_EQ(physics->oneMinusK1, 1 - c.k1);
    }
}

TEST_F(PhysFloaterTest, PitchIsHeldAt89DegreesWithTheMatchingRate) {
    Place(StillWater());
    physics->PrepareStep();
    const float start = physics->startAngles.y;
    physics->angularVelocity.y = 40;
    const SSimStep step = StepOf(0.1f);
    physics->BeginStep(&step);
    EXPECT_FLOAT_EQ(floater->angles[1], 1.553343f);
    EXPECT_FLOAT_EQ(physics->angularVelocity.y, (1.553343f - start) * 10);
    physics->PrepareStep();
    physics->angularVelocity.y = -80;
    physics->BeginStep(&step);
    EXPECT_FLOAT_EQ(floater->angles[1], -1.553343f);
}

TEST_F(PhysFloaterTest, TheViscositiesAreThoseOfTheLastStepsPlace) {
    Place(StillWater());
    const SSimStep step = StepOf(0.1f);
    for (const float climb : {0.0f, 50.0f}) {
        physics->PrepareStep();
        physics->velocity.z = climb;
        physics->BeginStep(&step);
        const SDouble4x4& h = *floater->GetHorToGlbMatrix();
        const SDouble3 origin = {h.m[3][0], h.m[3][1], h.m[3][2]};
        float density, air, water;
        scene->GetAirProperties(&origin, &density, &air);
        EXPECT_EQ(physics->airDensity, density) << climb;
        scene->GetWaterProperties(&origin, &density, &water);
        EXPECT_EQ(physics->waterDensity, density) << climb;
        EXPECT_EQ(physics->GetAirViscosity(), air) << climb;
        EXPECT_EQ(physics->GetWaterViscosity(), water) << climb;
        EXPECT_EQ(physics->airViscosity, air) << climb;
    }
}

TEST_F(PhysFloaterTest, OnlyHeaveRollAndPitchAreFree) {
    Place(StillWater());
    EXPECT_EQ(physics->freeMotions, 0x1Cu);
    const SSimStep step = StepOf(0.05f);
    physics->PrepareStep();
    physics->BeginStep(&step);
    const float pushes[6] = {5e4f, -5e4f, 100, 300, -300, 9e4f};
    for (int i = 0; i < 6; ++i)
        physics->forces[i] = pushes[i];
    physics->Integrate(&step);
    EXPECT_EQ(physics->velocity.x, 0);
    EXPECT_EQ(physics->velocity.y, 0);
    EXPECT_EQ(physics->angularVelocity.z, 0);
    EXPECT_GT(physics->velocity.z, 0);
    EXPECT_NE(physics->angularVelocity.x, 0);
}

TEST_F(PhysFloaterTest, OnAFlatSeaItSettlesAtItsRestHeight) {
    Place(StillWater());
    EXPECT_NEAR(HeightAboveSea(), 0.3, 1e-3) << "placed at rest";
    Start(0.05f);
    const SDouble3 lifted = *floater->GetGlobalPosition();
    const SDouble3 higher = {lifted.x * (1 + 1.0 / VecLength_d3(lifted)), lifted.y, lifted.z};
    floater->SetGlobalPosition(&higher);
    EXPECT_NEAR(HeightAboveSea(), 1.3, 1e-3);
    Run(400);
    EXPECT_NEAR(HeightAboveSea(), 0.3, 1e-3);
    EXPECT_NEAR(physics->velocity.z, 0, 1e-3);
}

// On a long wave travelling along x (0) or y (pi/2) the slope force points downhill along the wave;
// across it what is left is rounding of the tilted frame. The roll slope put on x (and the pitch slope
// on y) would push the floater along the crest instead.
TEST_F(PhysFloaterTest, OnALongWavesSlopeTheForcePointsDownhill) {
    for (const float direction : {0.0f, 1.5707964f}) {
        SWaveSettings waves = StillWater();
        waves.mode = 2;
        waves.manual[0] = {2.0f, 300.0f, direction, true};
        // A quarter of the wave off the crest that stands at the scene's origin at the start.
        const double quarter = 75.0 / 6371007.181;
        Place(waves, false, false, 0.3f, direction == 0 ? SDouble2{quarter, 0} : SDouble2{0, quarter});
        Start(0.2f);
        Run(60);
        CSimWaveEngine* engine = scene->GetWaveEngine();
        const bool alongX = direction == 0;
        const SFloat3 ahead = {alongX ? 1.0f : 0.0f, alongX ? 0.0f : 1.0f, 0}, behind = {-ahead.x, -ahead.y, 0};
        const float rise = engine->GetWaterHeightAt(nullptr, floater->GetHorToGlbMatrix(), &ahead) -
                           engine->GetWaterHeightAt(nullptr, floater->GetHorToGlbMatrix(), &behind);
        ASSERT_GT(std::fabs(rise), 1e-3f) << "no slope under the floater";
        physics->HydroKz = physics->HydroDz = 0;
        physics->HydroKR = physics->HydroDR = {0, 0};
        for (float& v : physics->forces)
            v = 0;
        physics->AddForces(scene->GetStepRecord());
        const float along = alongX ? physics->forces[0] : physics->forces[1];
        const float across = alongX ? physics->forces[1] : physics->forces[0];
        EXPECT_LT(along * rise, 0) << "downhill, direction " << direction;
        EXPECT_LT(std::fabs(across), 1e-6f * std::fabs(along)) << "direction " << direction;
        TearDownScene();
    }
}

TEST_F(PhysFloaterTest, AnAnchorOverGround20mDownPaysOutTwiceTheDepth) {
    Place(StillWater(), true, true, 0);
    SDouble3 attach;
    VecTransform_f3_d4x4_d3(SFloat3{0, 0, 0}, *floater->GetGlobalMatrix(), attach);
    ASSERT_NE(physics->anchorLine, nullptr);
    const SDouble3& ground = physics->anchorLine->ground;
    EXPECT_NEAR(VecLength_d3(attach) - VecLength_d3(ground), 20, 1e-6);
    EXPECT_FLOAT_EQ(physics->anchorLine->ropeLength, 40);
    EXPECT_EQ(floater->Anchor->GroundPoint.x, ground.x);
}

TEST_F(PhysFloaterTest, WithoutGroundTheAnchorLies10mDown) {
    Place(StillWater(), false, true, 0);
    SDouble3 attach;
    VecTransform_f3_d4x4_d3(SFloat3{0, 0, 0}, *floater->GetGlobalMatrix(), attach);
    EXPECT_NEAR(VecLength_d3(attach) - VecLength_d3(physics->anchorLine->ground), 10, 1e-6);
    EXPECT_FLOAT_EQ(physics->anchorLine->ropeLength, 20);
}

class PhysFloaterOracle : public PhysFloaterTest {};

// A regular wave of 20 s along y: the floater, stiff beside the wave's slow period, heaves with the
// closed-form surface and rolls with its slope across the two side samples. numpy fits the wave's
// frequency to the recorded motion by least squares; the amplitudes agree within 3 % (the spring and
// damper lag the surface by a fraction of a per cent at this period).
TEST_F(PhysFloaterOracle, OnARegularWaveItFollowsTheSurfaceAndItsSlope) {
    const float height = 1.0f, length = 624.58f; // g T^2 / (2 pi) for T = 20 s
    SWaveSettings waves = StillWater();
    waves.mode = 2;
    waves.nonlinear = false;
    waves.manual[0] = {height, length, 1.5707964f, true};
    Place(waves);
    const float dt = 0.1f;
    int64_t now = 0;
    PerfCounterGet(&now);
    const double ticksPerFrame = dt / PerfClockSecondsPerTick();
    frame = FrameOf(dt, uint64_t(now));
    scene->Start(&frame);
    std::ostringstream input;
    input << std::setprecision(9) << height << ' ' << length << ' ' << (floater->WaterlineYMax - floater->WaterlineYMin) * 2 / 3
          << '\n';
    for (int i = 1; i <= 700; ++i) {
        frame.ticks = uint64_t(now + int64_t(i * ticksPerFrame));
        scene->Update(&frame);
        if (i > 300) // past the fade-in and the start
            input << scene->GetStepRecord()->time << ' ' << HeightAboveSea() << ' ' << floater->angles[0] << '\n';
    }
    TempFolder folder;
    std::ofstream(folder.Path("wave.py")) << R"(
import sys
import numpy as np
lines = sys.stdin.read().split('\n')
H, L, B = map(float, lines[0].split())
data = np.array([list(map(float, l.split())) for l in lines[1:] if l.strip()])
t, z, roll = data[:, 0], data[:, 1], data[:, 2]
a, k = H / 2, 2 * np.pi / L
omega = np.sqrt(9.80665 * k * (1 + (a * k) ** 2))
def amplitude(series):
    m = np.column_stack([np.cos(omega * t), np.sin(omega * t), np.ones_like(t)])
    c = np.linalg.lstsq(m, series, rcond=None)[0]
    return np.hypot(c[0], c[1])
# The surface a cos(k y - omega t) sampled at y = -B/2 and +B/2: the roll is the slope between them.
slope = np.arctan(2 * a * np.sin(k * B / 2) / B)
print(amplitude(z), a, amplitude(roll), slope)
)";
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + folder.Path("wave.py") + "'", input.str(), output), 0)
        << "python3-numpy missing";
    double heave, surface, roll, slope;
    std::istringstream(output) >> heave >> surface >> roll >> slope;
    EXPECT_NEAR(heave, surface, 0.03 * surface) << output;
    EXPECT_NEAR(roll, slope, 0.03 * slope) << output;
    EXPECT_GT(slope, 0.004) << "the wave is there";
}

} // namespace
