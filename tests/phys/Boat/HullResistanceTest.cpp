// The skin-friction line and the waterline box of a hydro mesh.
#include "phys/Boat/HullResistance.h"

#include "Sim/Sea/SimHydro.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Density and viscosity that make Re = speed x length x 700000.
constexpr float kFrictionTestRho = 1000.0f, kFrictionTestMu = 0.001f;

TEST(HullResistanceTest, FrictionCoefficientJoinsTheLaminarAndTurbulentBranches) {
    struct Case {
        float speed, length, cf;
    };
    const Case cases[] = {
        {0.0f, 4.0f, 0.515f},                  // at rest Re is raised to 1000
        {50000.0f / 700000.0f, 1.0f, 0.0103f}, // Re 50000 is still laminar
        {1e-4f, 1.0f, 515.0f / 1000.0f},       // Re 70: raised to 1000
        {0.5f, 1.0f, 0.075f / std::pow(std::log10(350000.0f) - 2, 2.0f)},
        {5.0f, 4.0f, 0.075f / std::pow(std::log10(1.4e7f) - 2, 2.0f)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CalcFrictionCoefficient(kFrictionTestRho, kFrictionTestMu, c.speed, c.length), c.cf, 1e-6f * c.cf)
            << c.speed << " m/s over " << c.length << " m";
    // Just above Re 50000 the ITTC line gives 0.010296: the branches nearly meet.
    EXPECT_NEAR(CalcFrictionCoefficient(kFrictionTestRho, kFrictionTestMu, 50001.0f / 700000.0f, 1.0f), 0.010296f, 2e-6f);
    EXPECT_EQ(CalcFrictionCoefficient(kFrictionTestRho, kFrictionTestMu, std::nanf(""), 1.0f), 0.515f);
}

class WaterlineBoundsTest : public ::testing::Test {
protected:
    void TearDown() override {
        hydro.waterlines = nullptr; // the test's own array
        hydro.waterlineCount = 0;
    }
    CSimHydro hydro;
    SHydroWaterline segments[2] = {};
};

TEST_F(WaterlineBoundsTest, BoxOverBothEndsOfEverySegment) {
    float xMin = 1, xMax = 1, yMin = 1, yMax = 1;
    hydro.GetWaterlineBounds(xMin, xMax, yMin, yMax);
    EXPECT_EQ(xMin, 0);
    EXPECT_EQ(xMax, 0);
    EXPECT_EQ(yMin, 0);
    EXPECT_EQ(yMax, 0);
    segments[0].points[0] = {1, 2, 0};
    segments[0].points[1] = {-3, -1, 0};
    hydro.waterlines = segments;
    hydro.waterlineCount = 1;
    hydro.GetWaterlineBounds(xMin, xMax, yMin, yMax);
    EXPECT_EQ(xMin, -3);
    EXPECT_EQ(xMax, 1);
    EXPECT_EQ(yMin, -1);
    EXPECT_EQ(yMax, 2);
    segments[1].points[0] = {0.5f, 5, 0};
    segments[1].points[1] = {4, -2, 0};
    hydro.waterlineCount = 2;
    hydro.GetWaterlineBounds(xMin, xMax, yMin, yMax);
    EXPECT_EQ(xMax, 4);
    EXPECT_EQ(yMin, -2);
    EXPECT_EQ(yMax, 5);
}

} // namespace
