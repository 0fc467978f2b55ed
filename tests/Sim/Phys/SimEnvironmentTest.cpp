// The standard atmosphere against the published 1976 table, water temperature, apparent wind, force
// records, the rate limiter and table indexes.
#include "Sim/Phys/SimEnvironment.h"
#include "Sim/Phys/SimWindShadow.h"

#include "Sim/Frame/SimGlobalFrame.h"

#include "Sim/support/SimDoubles.h"
#include "foundation/maths/Numeric.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

class SimEnvironmentTest : public StartedLibrary {};

// U.S. Standard Atmosphere, 1976 (NOAA-S/T 76-1562), Table I: temperature and pressure at the layer
// bases (geopotential heights) and at 86 km geometric (84.852 km geopotential; the table's kinetic
// temperature there is 186.87 K, its molecular-scale temperature 186.946 K).
TEST_F(SimEnvironmentTest, StandardAtmosphereMatchesThePublishedTable) {
    struct Row {
        float height; // m
        float temperature, pressure;
    };
    const Row rows[] = {
        {0, 288.15f, 101325.0f},     {11000, 216.65f, 22632.06f}, {20000, 216.65f, 5474.889f},
        {32000, 228.65f, 868.0187f}, {47000, 270.65f, 110.9063f}, {51000, 270.65f, 66.93887f},
        {71000, 214.65f, 3.956420f}, {86000, 186.87f, 0.37338f},
    };
    // Float arithmetic and the table's six-figure constants: a few parts in a million; at 86 km the
    // model gives the molecular-scale temperature (0.08 K above the kinetic one).
    for (const Row& r : rows) {
        float T, p;
        SimStandardAtmosphere(r.height, T, p);
        EXPECT_NEAR(T, r.temperature, r.height == 86000 ? 0.1f : 1e-3f) << r.height;
        EXPECT_NEAR(p, r.pressure, r.pressure * (r.height == 86000 ? 2e-4f : 1e-5f)) << r.height;
    }
    // Above 86 km the values at 86 km hold (the table's 100 km figures, 195.08 K and 0.032 Pa, are
    // outside the model).
    float T86, p86, T100, p100;
    SimStandardAtmosphere(86000, T86, p86);
    SimStandardAtmosphere(100000, T100, p100);
    EXPECT_EQ(T100, T86);
    EXPECT_EQ(p100, p86);
}

// The troposphere's pressures are remembered per temperature: heights that share a slot, met in
// any order and again, must each get their own pressure.
TEST_F(SimEnvironmentTest, RememberedPressuresBelongToTheirOwnTemperature) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> height(-50.0f, 11000.0f);
    std::vector<float> heights(4000);
    for (float& h : heights)
        h = height(random);
    heights.push_back(0.0f);
    heights.push_back(-0.0f);
    for (int pass = 0; pass < 2; ++pass) {
        for (float h : heights) {
            float T, p;
            SimStandardAtmosphere(h, T, p);
            EXPECT_EQ(p, 101325.0f * PowF(288.15f / T, -5.25578f)) << h << " pass " << pass;
        }
        std::shuffle(heights.begin(), heights.end(), random);
    }
}

TEST_F(SimEnvironmentTest, SeaLevelFactorsFadeOutAtElevenKilometres) {
    float p, T, p0, T0;
    SimAtmosphereAtHeight(p, T, 0, 1.02f, 1.0f);
    EXPECT_FLOAT_EQ(p, 1.02f * 101325.0f);
    SimAtmosphereAtHeight(p, T, 5500, 1.0f, 1.0f);
    SimStandardAtmosphere(5500, T0, p0);
    EXPECT_EQ(p, p0);
    SimAtmosphereAtHeight(p, T, 12000, 1.5f, 1.5f);
    SimStandardAtmosphere(12000, T0, p0);
    EXPECT_EQ(p, p0);
    EXPECT_EQ(T, T0);
    EXPECT_NEAR(SimAirViscosity(291.15f), 1.827e-5f, 1e-8f);
}

TEST_F(SimEnvironmentTest, WaterTemperatureWithDepth) {
    const float cases[][3] = {{0, 293.15f, 293.15f}, {500, 293.15f, 291.55f}, {1000, 293.15f, 277.15f},
                              {11000, 293.15f, 275.15f}, {11000, 280.0f, 275.15f}};
    for (const auto& c : cases)
        EXPECT_NEAR(SimWaterTemperatureAtDepth(c[0], c[1]), c[2], 1e-3f) << c[0] << ' ' << c[1];
}

TEST_F(SimEnvironmentTest, RateLimitTable) {
    struct Case {
        float old, target, maxValue, maxRate, dt, result;
    };
    const Case cases[] = {
        {0, 10, 5, 100, 0.1f, 5},   // value limit
        {0, 10, 50, 20, 0.1f, 2},   // rate limit
        {0, -1, 50, 20, 0.1f, -1},  // within both
        {0, -10, 50, 20, 0.1f, -2}, // rate limit downwards
        {3, 10, 50, 20, 0, 3},      // no time passes: no change, and no NaN
        {9, 10, 5, 20, 0, 5},       // still clamped
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(RateLimitF(c.old, c.target, c.maxValue, c.maxRate, c.dt), c.result)
            << c.old << ' ' << c.target << ' ' << c.dt;
}

TEST_F(SimEnvironmentTest, PhaseToTableIndexTable) {
    const std::pair<float, int32_t> cases[] = {{0.0f, 0},       {0.25f, 256},   {-0.25f, 768}, {0.9999f, 0},
                                               {1.5f, 512},     {0.5f / 1024, 0}, {1.5f / 1024, 2},
                                               {-3.75f, 256},   {1000.25f, 256}};
    for (auto [x, index] : cases)
        EXPECT_EQ(SimPhaseToTableIndex(&x), index) << x;
}

TEST_F(SimEnvironmentTest, ForceRecordsAtPointsAndThroughMatrices) {
    SimForceValues record = {1, 0, 0, 0, 0, 0};
    SimForceAddAtPoint({0, 0, -10}, {1, 0, 0}, record);
    EXPECT_EQ(record[2], -10.0f);
    EXPECT_EQ(record[4], 10.0f);
    // Turned 90 degrees about z and moved to (0, 3, 0): force (1, 0, -10) becomes (0, 1, -10).
    SimForceTransform(record, RotationZ(std::acos(-1.0) / 2, 0, 3, 0));
    EXPECT_NEAR(record[0], 0.0f, 1e-6f);
    EXPECT_NEAR(record[1], 1.0f, 1e-6f);
    // Moment (0, 10, 0) turned to (-10, 0, 0), plus (0, 3, 0) x (0, 1, -10) = (-30, 0, 0).
    EXPECT_NEAR(record[3], -40.0f, 1e-5f);
    EXPECT_NEAR(record[5], 0.0f, 1e-5f);
}

TEST_F(SimEnvironmentTest, ApparentWindIsTrueWindLessTheFramesMotion) {
    FakeScene scene;
    SDouble4x4 global = Translation(100, 0, 0), identity;
    MatrixIdentity_d4x4(identity);
    const SDouble3 previous = {99.5, 0, 0};
    const SFloat3 point = {0, 0, 0}, wind = {0, 4, 0};
    SSimStep step = {};
    step.dt = 0.1f;
    step.dtInverse = 10;
    SFloat3 apparent, trueWind;
    float height;
    SDouble3 current;
    SimPointGetApparentWind(&step, &point, &global, &previous, &scene, &wind, &identity, &identity, &identity,
                            &apparent, &trueWind, &height, &current);
    // Moving 5 m/s along x in a 4 m/s wind along y.
    EXPECT_NEAR(apparent.x, -5.0f, 1e-4f);
    EXPECT_NEAR(apparent.y, 4.0f, 1e-6f);
    EXPECT_EQ(current.x, 100.0);
    // A step of dt 0 (inverse 0) gives no motion rather than NaN.
    step.dtInverse = 0;
    SimPointGetApparentWind(&step, &point, &global, &previous, &scene, &wind, &identity, &identity, &identity,
                            &apparent, &trueWind, &height, &current);
    EXPECT_EQ(apparent.x, 0.0f);
}

// A scene that notes whether the boat's own shadow was set aside while it was asked for the wind.
struct ShadowSeeingScene : FakeScene {
    void GetWindAt(SFloat3* wind, float* height, const SFloat3* base, const SDouble4x4* m, const SFloat3* point,
                   bool withDisturbance) override {
        sawExcluded = own && own->excluded;
        FakeScene::GetWindAt(wind, height, base, m, point, withDisturbance);
    }
    CSimWindShadow* own = nullptr;
    bool sawExcluded = false;
};

TEST_F(SimEnvironmentTest, TheAskingBoatsOwnShadowIsLeftOutOfItsWind) {
    CSimGlobalFrame boat(TestGuid(1), TestGuid(2), nullptr, 0, 0);
    CSimWindShadow* shadow = new CSimWindShadow(&boat, 100, 1);
    ShadowSeeingScene scene;
    scene.own = shadow;
    SDouble4x4 identity;
    MatrixIdentity_d4x4(identity);
    const SDouble3 previous = {0, 0, 0};
    const SFloat3 point = {0, 0, 0}, wind = {0, 4, 0};
    SSimStep step = {};
    SFloat3 apparent, trueWind;
    float height;
    SDouble3 current;
    SimPointGetApparentWind(&step, &point, &identity, &previous, &scene, &wind, &identity, &identity, &identity,
                            &apparent, &trueWind, &height, &current, shadow);
    EXPECT_TRUE(scene.sawExcluded);
    EXPECT_FALSE(shadow->excluded) << "set aside for the one query only";
    SimPointGetApparentWind(&step, &point, &identity, &previous, &scene, &wind, &identity, &identity, &identity,
                            &apparent, &trueWind, &height, &current);
    EXPECT_FALSE(scene.sawExcluded);
    delete shadow;
}

TEST_F(SimEnvironmentTest, ApparentFlowIsTheWaterLessTheFramesMotion) {
    FakeWaveEngine current;
    current.velocity = {1, 0, 0};
    FakeScene scene;
    scene.waveEngine = &current;
    // Horizontal axes turned 90 degrees about z against the global ones: the current runs along
    // global y; the frame moves 2 m/s along global y too.
    const SDouble4x4 horToGlb = RotationZ(std::acos(-1.0) / 2), global = Translation(0, 10, 0);
    SDouble4x4 glbToHor, identity;
    MatrixInvert_d4x4(horToGlb, glbToHor);
    MatrixIdentity_d4x4(identity);
    const SDouble3 previous = {0, 9.8, 0};
    const SFloat3 point = {0, 0, 0};
    SSimStep step = {};
    step.dtInverse = 10;
    SFloat3 flow;
    SDouble3 now;
    SimPointGetApparentFlow(&step, &point, &global, &previous, &scene, &identity, &horToGlb, &glbToHor, &flow, &now);
    EXPECT_NEAR(flow.y, -1.0f, 1e-5f);
    EXPECT_NEAR(flow.x, 0.0f, 1e-6f);
}

} // namespace
