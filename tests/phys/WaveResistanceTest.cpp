// Wave-making resistance: the three laws, where they join, the early outs and the reversing limit.
#include "phys/WaveResistance.h"

#include "korvanel/Physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr float kCoefficient = 0.26f;

// The flow that gives the speed-length ratio F over a hull of length 4 m.
float FlowFor(float F) { return -F * 2.0f; }

double Quadratic(double F) { return -kCoefficient * F * F; }
double Cubic(double F) { return -0.02 * F * F * F / (1 - F * F / 1.96); }

TEST(WaveResistance, EachLawInItsRange) {
    const float scale = 1000;
    double A = WaveMakingCrossover(kCoefficient), B = -WaveMakingCrossover(2 * kCoefficient);
    EXPECT_NEAR(A, 1.3267, 1e-4);
    EXPECT_NEAR(B, -1.3628, 1e-4);
    struct Case {
        float F;
        double expected; // per unit of scale
    };
    const Case cases[] = {
        {2.0f, -3.8416 * kCoefficient / 4}, {1.4f, -3.8416 * kCoefficient / 1.96}, {1.35f, Quadratic(1.35)},
        {1.0f, Cubic(1.0)}, {0.3f, Cubic(0.3)}, {-0.5f, Cubic(-0.5)}, {-1.3f, Cubic(-1.3)},
        {-1.5f, Cubic(B)}, {-4.0f, Cubic(B)}, // reversing faster than B: held at the value at B
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WaveMakingResistance(kCoefficient, 4, scale, FlowFor(c.F)) / scale, c.expected,
                    2e-6 + 2e-6 * std::fabs(c.expected))
            << "F " << c.F;
    EXPECT_GT(WaveMakingResistance(kCoefficient, 4, scale, FlowFor(-1.0f)), 0) << "a reversing hull is pushed back";
}

TEST(WaveResistance, LawsJoinAtTheCrossoverAndAtTheRatio1Point4) {
    const float scale = 1;
    float A = WaveMakingCrossover(kCoefficient);
    // Relative gaps of single-precision rounding only: the laws meet in exact arithmetic.
    float atA = WaveMakingResistance(kCoefficient, 1, scale, -A);
    float belowA = WaveMakingResistance(kCoefficient, 1, scale, -std::nextafter(A, 0.0f));
    EXPECT_NEAR(belowA / atA, 1.0, 2e-5);
    EXPECT_EQ(atA, float(-kCoefficient * (A * A) * scale)) << "F exactly A takes the quadratic law";
    float at14 = WaveMakingResistance(kCoefficient, 1, scale, -1.4f);
    float below14 = WaveMakingResistance(kCoefficient, 1, scale, -std::nextafter(1.4f, 0.0f));
    EXPECT_NEAR(below14 / at14, 1.0, 2e-6);
    EXPECT_EQ(at14, -3.8416f * kCoefficient / (1.4f * 1.4f) * scale) << "F exactly 1.4 takes the first law";
}

TEST(WaveResistance, NoResistanceWithoutScaleOrFlow) {
    for (auto [scale, flow] : {std::pair{1.0f, 0.0f}, std::pair{1.0f, 0.001f}, std::pair{1.0f, -0.001f},
                               std::pair{0.001f, -3.0f}, std::pair{0.0f, -3.0f}})
        EXPECT_EQ(CalcWaveMakingResistance(kCoefficient, 4, scale, flow), 0.0f) << scale << " " << flow;
    float value = CalcWaveMakingResistance(kCoefficient, 4, 2, -3);
    float direct = WaveMakingResistance(kCoefficient, 4, 2, -3);
    EXPECT_EQ(std::memcmp(&value, &direct, sizeof value), 0);
}

} // namespace
