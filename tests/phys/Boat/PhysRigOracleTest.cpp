// The rig's physics against numpy and scipy: rope statics by brentq on the rope law, and the sail
// segments' forces from the exported polar called through ctypes.
#include "support/RunTool.h"
#include "support/SailRig.h"
#include "support/StartedLibrary.h"

#include "SimObj/Parts/SimHull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace {

using sailrig::RigBoat;

class PhysRigOracle : public StartedLibrary {};

// A weight that hangs from the rope: it moves only up and down, damped so that it settles.
class HangingWeight : public CSimPhysFrame {
public:
    HangingWeight(CSimFrame* frame, CSimPhysFrame* parentFrame) : CSimPhysFrame(frame, parentFrame, kBoatAllAxes) {}
    void Step(const SSimStep* step) {
        const float dt = step->dt / 3, m = 50.0f, damping = 40.0f;
        speed = (speed + dt * forceRecord.values[2] / m) / (1 + damping * dt);
        z += speed * dt;
        const SDouble4x4 at = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, z, 1}}};
        drivenFrame->SetMatrix(&at);
    }
    double z = 3.0;
    float speed = 0;
};

TEST_F(PhysRigOracle, AHangingWeightSettlesAtTheStretchOfTheRopeLaw) {
    RigBoat boat;
    CSimFrame* frame = SimAttachNew<CSimFrame>(boat.sim.get(), GUID{}, nullptr, 0u);
    const SDouble4x4 start = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 3, 1}}};
    frame->SetMatrix(&start);
    auto* weight = new HangingWeight(frame, boat.phys.get());
    weight->massRecord.AddPointMass(50.0f, {0, 0, 0});
    CSimSheet* rope = boat.sim->CreateMainSheet(GUID{});
    rope->length = 2;
    rope->AddFixedPoint(boat.sim.get(), {0, 0, 5}, 1, 0);
    rope->AddFixedPoint(frame, {0, 0, 0}, 1, 2.0f);
    rope->UpdateLayout();
    auto* sheet = new CPhysMainsheet(boat.phys.get(), rope);
    boat.PlaceHeld({0, 0, 0});
    for (int i = 0; i < 250; ++i)
        boat.RigFrame([&] { weight->Step(&boat.step); });
    const double stretch = (5.0 - weight->z - 2.0) / 2.0;

    std::ostringstream input;
    input << std::setprecision(9) << sheet->MatE << ' ' << sheet->MatStrainMax << ' ' << sheet->MatStressMax << ' '
          << rope->radius << ' ' << 50.0f * kSimGravity << '\n';
    const std::string script = R"(
import sys
from math import pi
from scipy.optimize import brentq
E, strainMax, stressMax, r, load = map(float, sys.stdin.read().split())
K = E  # stiffness factor 1 at dt 0.02, 2 m of rope: length factor 1
e0 = 0.15 * strainMax
def stress(e):
    s = e * (0.35 * K + 0.5 * 0.65 * K * e / e0) if e < e0 else (0.35 * K + 0.5 * 0.65 * K) * e0 + K * (e - e0)
    return min(s, stressMax)
print(repr(brentq(lambda e: pi * r * r * stress(e) - load, 0.0, 0.5, xtol=1e-14)))
)";
    std::istringstream out(RunPythonOracle(script, input.str()));
    double expected = 0;
    ASSERT_TRUE(out >> expected);
    EXPECT_NEAR(stretch, expected, 0.005 * expected);
    EXPECT_NEAR(sheet->Links[1].Tension, 50.0f * kSimGravity, 0.005f * 50.0f * kSimGravity);
}

} // namespace
