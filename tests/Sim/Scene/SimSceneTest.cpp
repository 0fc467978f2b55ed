// The scene's settings and environment queries: weather presets, wind, fixed sky, air and water,
// sheltering, keeping a camera above ground, and what the scene owns.
#include "SceneSupport.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Phys/SimEnvironment.h"
#include "Sim/Phys/SimWindShadow.h"
#include "Sim/Sea/SimWaveEngine.h"
#include "Sim/Scenery/SimScenery.h"
#include "Sim/Sky/SimMoon.h"

#include "Q3D/CameraMath.h"
#include "foundation/maths/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class SceneTest : public StartedLibrary {};

TEST_F(SceneTest, NewSceneIsStoppedAndEmpty) {
    SceneHolder holder;
    CSimSceneImpl* scene = holder.scene;
    EXPECT_FALSE(scene->IsRunning());
    EXPECT_EQ(scene->GetViewCount(), 0);
    EXPECT_EQ(scene->GetSubstepIndex(), -1);
    EXPECT_EQ(scene->GetSunPosition().x, 0.0);
    EXPECT_EQ(scene->GetStepRecord()->time, 0.0);
    EXPECT_NE(scene->GetClock(), nullptr);
    EXPECT_EQ(holder.manager->GetSetting(), 7);
    holder.manager->SetSetting(3);
    EXPECT_EQ(holder.manager->GetSetting(), 3);
    EXPECT_EQ(holder.manager->GetDevice(), nullptr);
    EXPECT_EQ(scene->GetMeshEffect(), nullptr) << "no device, no effects";
}

struct WeatherCase {
    SWeatherSetting setting;
    float pressure, viewDistance, fourth;
    float cover0, height0, cover1, height1;
};

TEST_F(SceneTest, WeatherInterpolatesThePresetRows) {
    const WeatherCase cases[] = {
        {{1, 0.5f}, 1.01f, 30000, 0, 0.375f, 2350, 0.6f, 8750},
        {{0, 1.0f}, 1.07f, 100000, 0, 0, 0, 0, 0},
        {{4, 0.0f}, 0.95f, 5000, 0.1f, 1, 1800, 0, 0},
        {{5, 0.25f}, 0.975f, 8750, 0.2625f, 0.375f, 4500, 0.4125f, 1725},
    };
    for (const WeatherCase& c : cases) {
        SceneHolder holder;
        holder.scene->SetWeather(&c.setting);
        const SWeatherState& w = holder.scene->GetWeatherState();
        std::string what = "preset " + std::to_string(c.setting.preset);
        EXPECT_NEAR(w.pressureFactor, c.pressure, 1e-6) << what;
        EXPECT_NEAR(w.viewDistance, c.viewDistance, 1e-2) << what;
        EXPECT_NEAR(w.fourth, c.fourth, 1e-6) << what;
        EXPECT_NEAR(w.layers[0].cover, c.cover0, 1e-6) << what;
        EXPECT_NEAR(w.layers[0].height, c.height0, 1e-3) << what;
        EXPECT_NEAR(w.layers[1].cover, c.cover1, 1e-6) << what;
        EXPECT_NEAR(w.layers[1].height, c.height1, 1e-3) << what;
        EXPECT_EQ(std::u16string(w.layers[1].texture), u"Cloud.dds");
    }
}

// A preset number outside the table used to be read past its end.
TEST_F(SceneTest, WeatherPresetOutsideTheTableChangesNothing) {
    SceneHolder holder;
    SWeatherSetting good = {1, 0.5f};
    holder.scene->SetWeather(&good);
    for (int32_t preset : {-1, 6, 1000}) {
        SWeatherSetting bad = {preset, 0.0f};
        holder.scene->SetWeather(&bad);
        EXPECT_NEAR(holder.scene->GetWeatherState().pressureFactor, 1.01f, 1e-6) << preset;
    }
}

struct WindVectorCase {
    float direction;
    SFloat3 expected; // global axes at latitude 0, longitude 0: north is +z, east is -y
};

TEST_F(SceneTest, WindIsTheSettingTurnedIntoGlobalAxes) {
    const WindVectorCase cases[] = {
        {0, {0, 0, 10}}, {float(M_PI / 2), {0, -10, 0}}, {float(M_PI), {0, 0, -10}}};
    SceneHolder holder;
    SDouble3 at = {6371007.181, 0, 0};
    for (const WindVectorCase& c : cases) {
        SWindSetting wind = {10.0f, c.direction, {}};
        holder.scene->SetWind(&at, &wind);
        SFloat3 v;
        holder.scene->GetHorizontalWindAt(&at, &v);
        EXPECT_NEAR(v.x, c.expected.x, 1e-5) << c.direction;
        EXPECT_NEAR(v.y, c.expected.y, 1e-5) << c.direction;
        EXPECT_NEAR(v.z, c.expected.z, 1e-5) << c.direction;
    }
}

// Seen: the wind was one vector fixed at latitude 0, so at 45 N the wind set moving north had an upward
// part dropped and blew at 10 / sqrt(2) m/s. It is the setting in that place's own axes.
TEST_F(SceneTest, HorizontalWindAtAnotherLatitudeIsTheWholeSetting) {
    SceneHolder holder;
    SDouble3 at = {6371007.181, 0, 0};
    SWindSetting wind = {10.0f, 0.0f, {}};
    holder.scene->SetWind(&at, &wind);
    double r = 6371007.181 / std::sqrt(2.0);
    SDouble3 p = {r, 0, r};
    SFloat3 w;
    holder.scene->GetHorizontalWindAt(&p, &w);
    // North at 45 N, longitude 0, in global axes.
    EXPECT_NEAR(w.x, -10 / std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(w.y, 0, 1e-4);
    EXPECT_NEAR(w.z, 10 / std::sqrt(2.0), 1e-4);
}

// A null output, or a point without a horizontal frame (NaN, infinite, the earth's centre), neither
// crashes nor gives a NaN wind.
TEST_F(SceneTest, HorizontalWindWithoutAFrameIsCalm) {
    SceneHolder holder;
    const double nan = std::nan(""), inf = HUGE_VAL;
    const SDouble3 points[] = {{nan, 0, 0}, {inf, 0, 0}, {0, 0, -inf}, {0, 0, 0}};
    for (const SDouble3& p : points) {
        SFloat3 w = {1, 1, 1};
        holder.scene->GetHorizontalWindAt(&p, &w);
        EXPECT_EQ(w.x, 0.0f) << p.x << ' ' << p.z;
        EXPECT_EQ(w.y, 0.0f) << p.x << ' ' << p.z;
        EXPECT_EQ(w.z, 0.0f) << p.x << ' ' << p.z;
    }
    const SDouble3 at = {6371007.181, 0, 0};
    holder.scene->GetHorizontalWindAt(&at, nullptr);
    SFloat3 w = {1, 1, 1};
    holder.scene->GetHorizontalWindAt(nullptr, &w);
    EXPECT_EQ(w.x, 1.0f) << "a null point leaves the output";
    // SetWind needs no point: the setting holds everywhere; a null setting changes nothing.
    const SWindSetting east = {4.0f, float(M_PI / 2), {}};
    holder.scene->SetWind(nullptr, &east);
    holder.scene->SetWind(&at, nullptr);
    holder.scene->GetHorizontalWindAt(&at, &w);
    EXPECT_NEAR(w.y, -4.0f, 1e-5);
}

TEST_F(SceneTest, FixedSkyPlacesTheMoonByItsAngles) {
    SceneHolder holder;
    CSimSceneImpl* scene = holder.scene;
    SFixedSky sky = {};
    scene->SetFixedSky(&sky);
    scene->SetSkyFixed(true);
    SFrameTime frame = FrameOf(0.05f);
    scene->Start(&frame);
    scene->Update(&frame);
    const SDouble3& moon = scene->GetMoon()->position;
    EXPECT_NEAR(moon.x, 6371007.181, 1e-3);
    EXPECT_NEAR(moon.y, 0, 1e-3);
    EXPECT_NEAR(moon.z, 384399000.0, 1e-3);
    // The sun below the horizon by 90 degrees sits under the observer, through the earth.
    sky.sunAngleBelowHorizon = float(M_PI / 2);
    scene->SetFixedSky(&sky);
    scene->Update(&frame);
    EXPECT_NEAR(scene->GetSunPosition().x, 6371007.181 - 149597870691.0, 1e3);
}

// The scene's sea is made from the wave settings and the wind, and its trains move with the steps.
TEST_F(SceneTest, SeaFollowsTheWaveSettingsAndTheSteps) {
    d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
    CSimManagerImpl manager(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    d3d9::FaultClear();
    SRenderSettings render = DefaultRenderSettings();
    SWaveSettings waves = StillWater();
    waves.mode = 1;
    waves.waterTemperature = 280.0f;
    waves.spread = 0.4f;
    waves.windFactor[0] = waves.windFactor[1] = 1;
    waves.steepness[0] = waves.steepness[1] = 0.05f;
    SWeatherSetting weather = {0, 0};
    SWindSetting wind = {10.0f, 0.3f, {}};
    CSimSceneImpl scene(&manager, nullptr, nullptr, nullptr, &render, &waves, &weather, &wind);
    CSimWaveEngine* sea = scene.GetWaveEngine();
    ASSERT_NE(sea, nullptr);
    EXPECT_EQ(sea->GetTrainCount(), 2);
    EXPECT_EQ(sea->GetSettings()->waterTemperature, 280.0f);
    SDouble3 at = {kSimEarthRadius, 0, 0};
    SDouble4x4 m;
    SimMatrixCreateHorToGlb(&m, &at);
    SFloat3 p = {7, 3, 0};
    SFrameTime frame = FrameOf(0.25f);
    scene.Start(&frame);
    scene.Update(&frame);
    float before = sea->GetWaterHeightAt(nullptr, &m, &p);
    for (int i = 0; i < 4; ++i) {
        SFrameTime later = FrameOf(0.25f, uint64_t(i + 1) * 250000000ull); // ticks move the clock on
        scene.Update(&later);
    }
    EXPECT_NE(sea->GetWaterHeightAt(nullptr, &m, &p), before) << "the trains stepped";
    // Wind above a wave crest or trough is measured from the water, not from the still level.
    SFloat3 base = {10, 0, 0}, w;
    float height;
    SFloat3 q = {7, 3, 10};
    scene.GetWindAt(&w, &height, &base, &m, &q, false);
    EXPECT_NEAR(height, 10 - sea->GetWaterHeightAt(nullptr, &m, &q), 1e-4);
    float density, viscosity;
    scene.GetWaterProperties(&at, &density, &viscosity);
    double t = SimWaterTemperatureAtDepth(0, 280.0f);
    EXPECT_NEAR(viscosity, 2.414e-5 * std::pow(10.0, 247.8 / (t - 140)), 1e-8);
}

// The scene makes its sea at the scenery's origin in 25 m of water: the host's SetConditions there with
// the same settings, wind and depth gives the same trains, and deeper water longer and higher ones.
TEST_F(SceneTest, TheCreatedSeaIsTheOneSetConditionsMakesAtTheOriginIn25mOfWater) {
    SWaveSettings waves = StillWater();
    waves.mode = 1;
    waves.spread = 0.5f;
    waves.windFactor[0] = 1.0f;
    waves.windFactor[1] = 1.2f;
    waves.steepness[0] = 0.04f;
    waves.steepness[1] = 0.06f;
    const SWindSetting wind = {8.0f, 0.7f, {}};
    d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
    CSimManagerImpl manager(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    d3d9::FaultClear();
    SRenderSettings render = DefaultRenderSettings();
    SWeatherSetting weather = {0, 0};
    CSimSceneImpl scene(&manager, nullptr, nullptr, nullptr, &render, &waves, &weather, &wind);
    CSimWaveEngine* sea = scene.GetWaveEngine();
    ASSERT_EQ(sea->GetTrainCount(), 2);
    struct Train {
        float length, height, direction, amplitude;
    };
    const auto trains = [sea] {
        std::vector<Train> out;
        for (int32_t i = 0; i < sea->GetTrainCount(); ++i) {
            const SWaveTrain* t = sea->GetTrain(i);
            out.push_back({t->length, t->height, t->direction, t->amplitude});
        }
        return out;
    };
    const std::vector<Train> created = trains();
    const double origin[2] = {0, 0};
    const float pair[2] = {wind.speed, wind.direction};
    sea->SetConditions(origin, &waves, pair, 25.0f);
    const std::vector<Train> again = trains();
    ASSERT_EQ(again.size(), created.size());
    for (size_t i = 0; i < created.size(); ++i) {
        EXPECT_EQ(again[i].length, created[i].length) << i;
        EXPECT_EQ(again[i].height, created[i].height) << i;
        EXPECT_EQ(again[i].direction, created[i].direction) << i;
        EXPECT_EQ(again[i].amplitude, created[i].amplitude) << i;
    }
    // In 60 m the first train's phase speed c = 0.8 s tanh(U / s), s = sqrt(g d), gives the length
    // 2 pi c^2 / g / tanh(g d / c^2): about 10 % longer than in 25 m.
    sea->SetConditions(origin, &waves, pair, 60.0f);
    const auto length = [](double d, double u) {
        const double g = 9.80665, s = std::sqrt(g * d), c = 0.8 * s * std::tanh(u / s);
        return 2 * 3.141592653589793 * c * c / g / std::tanh(g * d / (c * c));
    };
    EXPECT_NEAR(created[0].length, length(25, 8), 1e-4 * created[0].length);
    EXPECT_NEAR(sea->GetTrain(0)->length, length(60, 8), 1e-4 * length(60, 8));
    EXPECT_GT(sea->GetTrain(0)->height, 1.09f * created[0].height);
}

TEST_F(SceneTest, AirAndWaterProperties) {
    SceneHolder holder;
    // Both weather factors 1 (preset 1, blend 0.25 gives pressure 1.0).
    SWeatherSetting weather = {1, 0.25f};
    holder.scene->SetWeather(&weather);
    SDouble3 seaLevel = {6371007.181, 0, 0};
    float density = 0, viscosity = 0;
    holder.scene->GetAirProperties(&seaLevel, &density, &viscosity);
    EXPECT_NEAR(density, 101325 / (287.058 * 288.15), 1e-4);
    EXPECT_GT(viscosity, 1.7e-5f);
    EXPECT_LT(viscosity, 1.9e-5f);
    holder.scene->GetAirProperties(&seaLevel, nullptr, nullptr); // skipped outputs
    holder.scene->GetWaterProperties(&seaLevel, &density, &viscosity);
    EXPECT_FLOAT_EQ(density, 1026.25f);
    // 2.414e-5 x 10^(247.8 / (T - 140)) at the surface temperature.
    double t = SimWaterTemperatureAtDepth(0, 288.15f);
    EXPECT_NEAR(viscosity, 2.414e-5 * std::pow(10.0, 247.8 / (t - 140)), 1e-8);
}

struct ProfileCase {
    float h, speed, exponent, factor;
};

TEST_F(SceneTest, WindProfileFactor) {
    const ProfileCase cases[] = {
        {10, 8, 0.3f, 1},                                     // 10 m is the reference height
        {1000, 8, 0.2f, std::pow(25.0f, 0.2f)},               // nothing changes above 250 m
        {20, 2.0f, 0.3f, 2},                                  // light winds grow linearly
        {20, 3.0f, 0.3f, std::pow(2.0f, 0.65f)},              // the exponent blends between 2.5 and 3.5 m/s
        {20, NAN, 0.3f, std::pow(2.0f, 0.3f)},                // a speed that is not a number takes e
    };
    for (const ProfileCase& c : cases)
        EXPECT_NEAR(SimWindProfileFactor(c.h, c.speed, c.exponent), c.factor, 1e-5) << c.h << " " << c.speed;
}

TEST_F(SceneTest, WindIsZeroAtOrBelowTheWaterAndTheBaseWindAtTenMetres) {
    SceneHolder holder;
    SDouble3 at = {6371007.181, 0, 0};
    SDouble4x4 m;
    SimMatrixCreateHorToGlb(&m, &at);
    SFloat3 base = {6, 0, 0}, wind;
    float height = 0;
    for (float z : {5e-7f, 0.0f, -2.0f}) {
        SFloat3 p = {0, 0, z};
        holder.scene->GetWindAt(&wind, &height, &base, &m, &p, true);
        EXPECT_EQ(wind.x, 0.0f) << z;
        EXPECT_NEAR(height, z, 1e-6) << z;
    }
    SFloat3 p = {0, 0, 10};
    holder.scene->GetWindAt(&wind, &height, &base, &m, &p, false);
    EXPECT_NEAR(wind.x, 6, 1e-4);
}

// The strongest reduction of all wind shadows wins; their added velocities add up.
TEST_F(SceneTest, WindShadowsTakeTheSmallestFactor) {
    SceneHolder holder;
    CSimSceneImpl* scene = holder.scene;
    SDouble3 at = {kSimEarthRadius, 0, 0};
    SDouble4x4 m;
    SimMatrixCreateHorToGlb(&m, &at);
    SFloat3 base = {6, 0, 0}, free, disturbed;
    // 30 m north, 5 m up: horizontal (north, east, up) is global (R + up, -east, north) here.
    SFloat3 p = {30, 0, 5};
    float height;
    scene->GetWindAt(&free, &height, &base, &m, &p, true);
    CSimGlobalFrame boat(GUID{}, GUID{}, nullptr, 0, 0);
    SSimStep step = {};
    step.dt = 0.1f;
    // Trails running north from the boat: at 30 m along them the factors are 30/100 and 30/50.
    for (float length : {100.0f, 50.0f}) {
        CSimWindShadow* shadow = scene->AddWindShadow(&boat, length, 1);
        for (double north : {40.0, 20.0, 0.0})
            shadow->AddSample({kSimEarthRadius + 5, 0, north}, {0, 0, 0}, 10, 10, 1);
        shadow->Update(&step);
    }
    scene->GetWindAt(&disturbed, &height, &base, &m, &p, true);
    EXPECT_NEAR(disturbed.x, free.x * 0.3f, 1e-4);
    scene->GetWindAt(&disturbed, &height, &base, &m, &p, false);
    EXPECT_FLOAT_EQ(disturbed.x, free.x) << "without the disturbance flag";
}

struct ShelterCase {
    SSceneryGridCell where;
    float h;
    float factor;
    float exponent;
};

TEST_F(SceneTest, ShelterBlendsFourCellsAndClampsAtTheGridEdge) {
    // 2 x 3 grid: obstacle 40 m (291.26 units) with floor 0.2 everywhere except the last column,
    // which holds no shelter; exponents 0.1 + b 0.4 / 255 with b = 255 in the first cell.
    SSceneryShelterCell cells[6];
    for (int i = 0; i < 6; ++i)
        cells[i] = {int16_t(i % 3 == 2 ? 0 : 291), uint8_t(i % 3 == 2 ? 255 : 51), uint8_t(i == 0 ? 255 : 0)};
    float obstacle = 291 * 0.1373312f;
    const ShelterCase cases[] = {
        {{0, 0, -1, 3}, 5, 1, 0.1f},                             // outside the grid
        {{0, 0, 0, 3}, obstacle / 2, 0.6f, 0.5f},                // half the obstacle height, floor 0.2
        {{0, 0, 0, 3}, obstacle * 2, 1, 0.5f},                   // above the obstacle
        {{0, 0, 2, 3}, 5, 1, 0.1f},                               // last column: its right neighbour is itself
        {{0, 0, 5, 3}, 5, 1, 0.1f},                               // last cell of the grid
        {{0.5f, 0, 1, 3}, obstacle / 2, 0.6f, 0.1f},              // between rows
    };
    for (const ShelterCase& c : cases) {
        float f, e;
        SimShelterAt(cells, 6, c.where, c.h, f, e);
        EXPECT_NEAR(f, c.factor, 1e-3) << "cell " << c.where.index;
        EXPECT_NEAR(e, c.exponent, 1e-5) << "cell " << c.where.index;
    }
}

TEST_F(SceneTest, KeepCameraAboveGroundOverOpenWater) {
    SceneHolder holder;
    struct Camera : CSimCamera {
        Camera() : device(1.0f, 10000.0f, 1.0f) {}
        const SDouble4x4* GetMatrix() override { return nullptr; }
        const SDouble4x4* GetInverseMatrix() override { return nullptr; }
        CQ3DCamera* GetDeviceCamera() override { return &device; }
        CQ3DCamera device;
    } camera;
    double floor = 6371007.181 - 1000 + 1;
    SDouble3 high = {floor + 5, 0, 0};
    holder.scene->KeepCameraAboveGround(&camera, &high);
    EXPECT_EQ(high.x, floor + 5);
    SDouble3 low = {0, floor / 2, floor / 2};
    holder.scene->KeepCameraAboveGround(&camera, &low);
    EXPECT_NEAR(std::sqrt(low.y * low.y + low.z * low.z), floor, 1e-6);
    EXPECT_NEAR(low.y, low.z, 1e-6) << "moved radially";
    // A new global tracker stands at the earth's centre: lifted along global x, not divided by zero.
    SDouble3 centre = {0, 0, 0};
    holder.scene->KeepCameraAboveGround(&camera, &centre);
    EXPECT_NEAR(centre.x, floor, 1e-6);
    EXPECT_EQ(centre.y, 0.0);
}

TEST_F(SceneTest, SceneDeletesTheRootsItStillHolds) {
    int deaths = 0;
    struct Counted : CSimGlobalFrame {
        explicit Counted(int& n) : CSimGlobalFrame(GUID{}, GUID{}, nullptr, kGlobalFrameSimulated, 0), count(n) {}
        ~Counted() override { ++count; }
        int& count;
    };
    auto* kept = new Counted(deaths);
    {
        SceneHolder holder;
        holder.scene->AddFrame(new Counted(deaths));
        holder.scene->AddFrame(kept);
        holder.scene->RemoveFrame(kept);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->scene, nullptr);
    delete kept;
    EXPECT_EQ(deaths, 2);
}

// A scenery whose ground stands 20 m high everywhere, and fresh water.
class HighGround : public CSimScenery {
public:
    HighGround(CSimManager* manager, int& deaths) : CSimScenery(manager), deaths(deaths) { SetSalinity(0); }
    ~HighGround() override { ++deaths; }
    bool GetGroundHeight(const SDouble3*, float* height) override {
        *height = 20;
        return true;
    }
    int& deaths;
};

// The scene owns its scenery, asks it for the ground and the salinity, and lifts a camera above the
// ground's height plus the near distance.
TEST_F(SceneTest, SceneryGivesGroundAndSalinity) {
    d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
    CSimManagerImpl manager(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    d3d9::FaultClear();
    int deaths = 0;
    {
        SRenderSettings render = DefaultRenderSettings();
        SWaveSettings waves = StillWater();
        SWeatherSetting weather = {0, 0};
        SWindSetting wind = {5, 0, {}};
        CSimSceneImpl scene(&manager, new HighGround(&manager, deaths), nullptr, nullptr, &render, &waves, &weather,
                            &wind);
        SDouble3 at = {kSimEarthRadius, 0, 0};
        float density = 0;
        scene.GetWaterProperties(&at, &density, nullptr);
        EXPECT_EQ(density, 1000.0f);
        struct Camera : CSimCamera {
            Camera() : device(1.0f, 10000.0f, 1.0f) {}
            const SDouble4x4* GetMatrix() override { return nullptr; }
            const SDouble4x4* GetInverseMatrix() override { return nullptr; }
            CQ3DCamera* GetDeviceCamera() override { return &device; }
            CQ3DCamera device;
        } camera;
        SDouble3 low = {kSimEarthRadius + 5, 0, 0};
        scene.KeepCameraAboveGround(&camera, &low);
        EXPECT_NEAR(low.x, kSimEarthRadius + 21, 1e-6);
        SDouble3 high = {kSimEarthRadius + 30, 0, 0};
        scene.KeepCameraAboveGround(&camera, &high);
        EXPECT_EQ(high.x, kSimEarthRadius + 30);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

} // namespace
