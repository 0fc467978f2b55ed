// The boom bracket's soft stop against scipy's solve_ivp: a boom released inside the stop zone swings
// like the damped spring of the stop.
#include "phys/Boat/RigFixture.h"

#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using namespace rigtest;

class PhysBoomBracketOracle : public StartedLibrary {};

// The spring of the stop (1000 I per radian, damping 0.01 s) scaled by the gain of one frame: each
// of the three substeps moves the rate a quarter of the way (Relax 0.25) to the rate the moment gives,
// so a frame passes 1 - 0.75^3 of it on.
const char* kBracketSpringScript = R"(
import sys
import numpy as np
from scipy.integrate import solve_ivp
theta0, gain = (float(v) for v in sys.stdin.read().split())
def f(t, y):
    return [y[1], gain * (-1000.0 * y[0] - 10.0 * y[1])]
def down(t, y):
    return y[0]
down.direction = -1
sol = solve_ivp(f, (0, 2), [theta0, 0.0], events=down, rtol=1e-10, atol=1e-12, max_step=1e-3)
crossings = sol.t_events[0]
print(crossings[0], crossings[1] - crossings[0])
)";

TEST_F(PhysBoomBracketOracle, ReleasedInsideTheZoneTheBoomSwingsLikeTheStopsSpring) {
    // Both limits at 0: every angle lies in one of the two stops, so the spring acts on both sides.
    BracketRigBoat rig(nullptr, 0.0f, 0.0f);
    rig.bracket->Boom->SetDimensions(3.0f, 0.04f, 0.06f, 0.04f, 0.06f, 10.0f, 1.0f);
    const float dt = 0.002f;
    rig.boat.SetDt(dt);
    const float theta0 = 5 * kDeg;
    rig.bracket->SimBracket->SetRz(theta0, false);
    rig.bracket->Start(&rig.boat.step);

    std::vector<double> downCrossings;
    float previous = theta0;
    for (int i = 1; i <= 1000 && downCrossings.size() < 2; ++i) {
        rig.BracketFrame();
        const float now = rig.bracket->SimBracket->rz.current;
        ASSERT_NE(rig.bracket->StopState, kBracketFarAbove);
        if (previous > 0 && now <= 0)
            downCrossings.push_back((i - 1 + previous / (previous - now)) * double(dt));
        previous = now;
    }
    ASSERT_EQ(downCrossings.size(), 2u);

    std::ostringstream input;
    input.precision(9);
    input << theta0 << ' ' << 1 - 0.75 * 0.75 * 0.75;
    std::istringstream out(RunPythonOracle(kBracketSpringScript, input.str()));
    double firstReturn = 0, period = 0;
    out >> firstReturn >> period;
    ASSERT_GT(period, 0.0);
    EXPECT_NEAR(downCrossings[0], firstReturn, 0.02 * firstReturn);
    EXPECT_NEAR(downCrossings[1] - downCrossings[0], period, 0.02 * period);
}

} // namespace
