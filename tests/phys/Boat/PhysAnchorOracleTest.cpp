// The anchor line's material curve against numpy's two-slope curve.
#include "phys/Boat/PhysAnchor.h"

#include "support/ReferenceBoat.h"
#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The line's pull on a stretch d of a line of length l paid out, as the curve above gives it, against
// the wind's drag on the dry side of the box hull: the stretch at which the two balance.
const char* kAnchorBalanceScript = R"(
import sys
import numpy as np
from scipy.optimize import brentq
rho, cd, beam, depth, draft, wind, radius, paid = (float(v) for v in sys.stdin.read().split())
E, strainMax, stressMax = 3.9e8, 0.16, 1.01e8
def stress(e):
    ec = 0.15 * strainMax
    E0 = 0.35 * E
    s = E0 * e + (E - E0) * e * e / (2 * ec) if e < ec else (E0 + E) / 2 * ec + (e - ec) * E
    return min(s, stressMax)
drag = 0.5 * rho * cd * beam * (depth - draft) * wind * wind
print(repr(brentq(lambda d: np.pi * radius ** 2 * stress(d / paid) - drag, 0.0, paid)))
)";

TEST_F(PhysAnchorOracle, ABoatHeldInASteadyWindSettlesWhereTheLineBalancesTheDrag) {
    ReferenceBoat boat(Options{false, false, {0, 0, 0}, [](CSimBoat* sim) { sim->CreateAnchor(GUID{}); }});
    boat.hull->CdAero = {1.0f, 0, 0};
    CSimAnchor* anchor = boat.sim->anchor;
    anchor->SetPosBoat({1.8f, 0, 0.3f});
    anchor->rope->radius = 0.006f;
    const float draft = kMass / (boat.phys->WaterDensity * kLength * kBeam);
    boat.Place(-draft);
    const float paid = 20.0f, wind = 12.0f;
    std::ostringstream input;
    input.precision(9);
    input << boat.phys->AirDensity << " 1 " << kBeam << ' ' << kDepth << ' ' << draft << ' ' << wind << ' '
          << anchor->rope->radius << ' ' << paid;
    double expected = 0;
    std::istringstream(RunPythonOracle(kAnchorBalanceScript, input.str())) >> expected;
    ASSERT_GT(expected, 0.0);

    // The anchor dead ahead at the attachment's height, the line stretched by scipy's balance: the
    // boat stays there. A wrong pull or drag would swing it about another point (the line's spring
    // and the hull's mass give a period of about 6 s).
    SDouble3 q;
    VecTransform_f3_d4x4_d3({1.8f + paid + float(expected), 0, 0.3f}, *boat.sim->GetGlobalMatrix(), q);
    anchor->SetBottomPosition(q);
    anchor->SetState(kSimAnchorOnBottom);
    anchor->rope->points[1].len = paid;
    VecRotate_f3_d4x4({-wind, 0, 0}, *boat.sim->GetGlobalMatrix(), boat.sim->windAtBoat);
    double sum = 0, worst = 0;
    const int frames = 320;
    for (int i = 0; i < frames; ++i) {
        boat.Frame();
        SDouble3 attach;
        VecTransform_f3_d4x4_d3(anchor->posBoat, *boat.sim->GetGlobalMatrix(), attach);
        const double stretch = VecLength_d3({q.x - attach.x, q.y - attach.y, q.z - attach.z}) - paid;
        sum += stretch;
        worst = std::max(worst, std::fabs(stretch - expected));
    }
    EXPECT_NEAR(sum / frames, expected, 0.02 * expected);
    EXPECT_LT(worst, 0.05 * expected);
}

} // namespace
