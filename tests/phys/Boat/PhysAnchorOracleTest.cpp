// The anchor line's material curve against numpy's two-slope curve.
#include "phys/Boat/PhysAnchor.h"

#include "support/ReferenceBoat.h"
#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using namespace refboat;

class PhysAnchorOracle : public StartedLibrary {};

// The stiffness grows linearly from 0.35 E at no strain to E at ec = 0.15 MatStrainMax, then stays E;
// the stress is the integral of that stiffness, capped.
const char* kAnchorCurveScript = R"(
import sys
import numpy as np
E, strainMax, stressMax = 3.9e8, 0.16, 1.01e8
e = np.array([float(v) for v in sys.stdin.read().split()])
ec = 0.15 * strainMax
E0 = 0.35 * E
s = np.where(e < ec, E0 * e + (E - E0) * e * e / (2 * ec), (E0 + E) / 2 * ec + (e - ec) * E)
for v in np.minimum(s, stressMax):
    print(repr(float(v)))
)";

TEST_F(PhysAnchorOracle, TheStressFollowsTheTwoSlopeCurve) {
    ReferenceBoat boat(Options{false, false, {0, 0, 0}, [](CSimBoat* sim) { sim->CreateAnchor(GUID{}); }});
    const CPhysAnchor* anchor = boat.phys->Anchor;
    std::mt19937 random(60);
    std::uniform_real_distribution<float> strain(0.0f, 0.4f);
    std::vector<float> strains(1000);
    std::ostringstream input;
    input.precision(9);
    for (float& e : strains) {
        e = strain(random);
        input << e << '\n';
    }
    std::istringstream out(RunPythonOracle(kAnchorCurveScript, input.str()));
    int capped = 0;
    for (float e : strains) {
        double expected = 0;
        ASSERT_TRUE(out >> expected);
        // Single precision over stresses up to 1e8: a few units in the last place.
        EXPECT_NEAR(anchor->CalcStress(e), expected, 1e-6 * expected + 1.0) << e;
        capped += expected >= 1.01e8 ? 1 : 0;
    }
    EXPECT_GT(capped, 10) << "the cap is reached";
    EXPECT_FLOAT_EQ(0.15f * anchor->MatStrainMax, 0.024f) << "the turn";
}

} // namespace
