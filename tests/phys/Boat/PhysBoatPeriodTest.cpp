// The free oscillations of a wall-sided box against their closed forms: heave from the waterplane's
// stiffness, roll from the metacentric height, at frame steps from 0.01 s to 0.05 s. The engine models
// no added mass or inertia, so the closed forms take the boat's own.
#include "support/ReferenceBoat.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace refboat;

constexpr double kPeriodTestPi = 3.14159265358979323846;
constexpr double kPeriodTestG = 9.80665;
// 8 x 3 x 1.5 m, 6,000 kg, the centre of gravity 0.5 m above the bottom; the point masses lie 0.9 m
// off the centre line at that height, so the roll inertia about the centre is m 0.9^2.
constexpr SFloat3 kPeriodBox = {8.0f, 3.0f, 1.5f};
constexpr float kPeriodMass = 6000.0f, kPeriodCentre = 0.5f;
constexpr double kPeriodRollArm = 0.3 * 3.0;

class PhysBoatPeriod : public StartedLibrary, public ::testing::WithParamInterface<float> {};

Options PeriodBoxOptions() {
    Options options{false, false};
    options.size = kPeriodBox;
    options.mass = kPeriodMass;
    options.centreHeight = kPeriodCentre;
    return options;
}

double PeriodBoxDraft(const ReferenceBoat& boat) {
    return kPeriodMass / (double(boat.phys->WaterDensity) * kPeriodBox.x * kPeriodBox.y);
}

// Mean time between upward crossings of the level, the samples one frame apart; 0 with fewer than two.
double MeanUpwardPeriod(const std::vector<double>& samples, double level, double dt) {
    std::vector<double> crossings;
    for (size_t i = 1; i < samples.size(); ++i) {
        const double a = samples[i - 1] - level, b = samples[i] - level;
        if (a < 0 && b >= 0)
            crossings.push_back(dt * (double(i - 1) + a / (a - b)));
    }
    if (crossings.size() < 2)
        return 0;
    return (crossings.back() - crossings.front()) / double(crossings.size() - 1);
}

// Four seconds of the box let go off its rest pose; the samples of one value per frame.
template <class Sample> std::vector<double> RunPeriodBox(ReferenceBoat& boat, Sample sample) {
    std::vector<double> samples;
    const int frames = int(std::lround(4.0 / boat.step.dt));
    for (int i = 0; i < frames; ++i) {
        boat.Frame();
        samples.push_back(sample());
    }
    return samples;
}

// Three substeps that blend the target with weight w into the rate pass on 1 - (1 - w)^3 of a frame's
// impulse: the swing feels that share of its stiffness, and its period is the closed form's over the
// share's square root. At rest w = min(0.02 / dt, 0.5): 0.5 up to dt = 0.04 s (share 0.875, 7 % long)
// and 0.4 at 0.05 s (share 0.784, 13 % long).
double BlendedPeriod(double closed, float dt) {
    const double w = std::min(0.02 / double(dt), 0.5);
    return closed / std::sqrt(1 - (1 - w) * (1 - w) * (1 - w));
}

void ExpectPeriod(double period, double closed, float dt) {
    EXPECT_NEAR(period / BlendedPeriod(closed, dt), 1.0, 0.025)
        << "dt " << dt << ": " << period << " s against " << BlendedPeriod(closed, dt) << " s";
    if (dt <= 0.04f) {
        EXPECT_NEAR(period / closed, 1.0, 0.10) << "dt " << dt << ": " << period << " s against " << closed << " s";
    }
}

TEST_P(PhysBoatPeriod, HeaveSwingsWithTheWaterplanesStiffness) {
    const float dt = GetParam();
    ReferenceBoat boat(PeriodBoxOptions());
    boat.SetDt(dt);
    const double draft = PeriodBoxDraft(boat);
    boat.Place(float(-draft + 0.05));
    const std::vector<double> heights = RunPeriodBox(boat, [&] { return boat.OriginHeight(); });
    const double stiffness = double(boat.phys->WaterDensity) * kPeriodTestG * kPeriodBox.x * kPeriodBox.y;
    ExpectPeriod(MeanUpwardPeriod(heights, -draft, dt), 2 * kPeriodTestPi * std::sqrt(kPeriodMass / stiffness), dt);
}

TEST_P(PhysBoatPeriod, RollSwingsWithTheMetacentricHeight) {
    const float dt = GetParam();
    ReferenceBoat boat(PeriodBoxOptions());
    boat.SetDt(dt);
    const double draft = PeriodBoxDraft(boat);
    boat.Place(float(-draft), 0.05f);
    boat.phys->State0Rx = 0;
    const std::vector<double> rolls = RunPeriodBox(boat, [&] { return double(boat.sim->angles[0]); });
    const double beam = kPeriodBox.y;
    const double gm = draft / 2 + beam * beam / (12 * draft) - kPeriodCentre;
    const double inertia = kPeriodMass * kPeriodRollArm * kPeriodRollArm;
    ExpectPeriod(MeanUpwardPeriod(rolls, 0, dt),
                 2 * kPeriodTestPi * std::sqrt(inertia / (kPeriodMass * kPeriodTestG * gm)), dt);
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, PhysBoatPeriod, ::testing::Values(0.01f, 0.02f, 0.05f));

} // namespace
