// The rig's physics against numpy and scipy: rope statics by brentq on the rope law, and the sail
// segments' forces from the exported polar called through ctypes.
#include "support/RunTool.h"
#include "support/SailRig.h"
#include "support/StartedLibrary.h"

#include "SimObj/Parts/SimHull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using sailrig::RigBoat;

// Runs the engine and an independent Python calculation on the same inputs and compares the
// numbers. The rope test lets a damped weight settle on a sheet and compares its strain with the
// root of the rope law. The sail test turns a jib through the full circle in a steady wind and
// compares each segment's force and moment with values worked out from the polar function in the
// shared library. Inputs go to the scripts as plain text, so the order in which the C++ writes
// them must match the order in which the script reads them.
class PhysRigOracle : public StartedLibrary {};

// A weight that hangs from the rope: it moves only up and down, damped so that it settles.
class HangingWeight : public CSimPhysFrame {
public:
    HangingWeight(CSimFrame* frame, CSimPhysFrame* parentFrame) : CSimPhysFrame(frame, parentFrame, kBoatAllAxes) {}
    void Step(const SSimStep* step) {
        // One call advances a third of the step, so it takes three calls to cover a whole
        // step->dt.
        const float dt = step->dt / 3, m = 50.0f, damping = 40.0f;
        // Dividing by 1 + damping * dt applies the damping implicitly, so it can only shrink the
        // speed and never reverse it, however long the step. The speed comes to rest only where
        // the net force is zero, so the damping does not shift the settled height.
        speed = (speed + dt * forceRecord.values[2] / m) / (1 + damping * dt);
        z += speed * dt;
        // The translation sits in the last row, so z is the only entry that changes.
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
    // The weight starts at z = 3, 2 m below the fixed end at z = 5. That equals the rope's length,
    // so the rope begins straight but unstretched.
    rope->AddFixedPoint(frame, {0, 0, 0}, 1, 2.0f);
    rope->UpdateLayout();
    auto* sheet = new CPhysMainsheet(boat.phys.get(), rope);
    boat.PlaceHeld({0, 0, 0});
    for (int i = 0; i < 250; ++i)
        boat.RigFrame([&] { weight->Step(&boat.step); });
    // Strain is the extra span over the unstretched length of 2 m: a weight resting at z = 2.99
    // would give 0.01 / 2 = 0.005.
    const double stretch = (5.0 - weight->z - 2.0) / 2.0;

    std::ostringstream input;
    // Nine significant digits are enough to carry a float through text without changing it.
    input << std::setprecision(9) << sheet->MatE << ' ' << sheet->MatStrainMax << ' ' << sheet->MatStressMax << ' '
          << rope->radius << ' ' << 50.0f * kSimGravity << '\n';
    // In the toe the slope grows linearly from 0.35 K at zero strain to K at e0; beyond it the
    // slope stays K, so stress and slope both join without a jump. brentq needs a sign change over
    // its bracket: at zero strain the difference is minus the load, and at 0.5 it must be
    // positive.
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

// python3 on the script with the engine's shared library at hand (argv[1]).
std::string RunPolarOracle(const std::string& script, const std::string& input) {
    // The folder holds the script, so it has to live until RunTool has returned.
    TempFolder folder;
    const std::string path = folder.Path("oracle.py");
    std::ofstream(path) << script;
    std::string command = "/usr/bin/python3 '" + path + "' '" KORVANEL_SHARED_LIBRARY "'";
#ifdef KORVANEL_ASAN_RUNTIME
    // Python itself is not built with the sanitizer, so its runtime must be loaded ahead of the
    // instrumented library.
    command = "LD_PRELOAD='" KORVANEL_ASAN_RUNTIME "' ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 " + command;
#endif
    std::string output;
    EXPECT_EQ(RunTool(command, input, output), 0) << "python3-numpy missing or the library did not load";
    return output;
}

TEST_F(PhysRigOracle, JibSegmentsFeelThePolarOfTheirFlow) {
    RigBoat boat;
    CSimJib* jib = boat.MakeJib();
    // A full batten over the fourth band: its blend is 1.
    jib->battens[0].Add({{-1, 3.5f}, {0, 3.5f}, 1, 0.5f / 0.707f, true});
    CPhysJib* phys = boat.jib;
    phys->ApplyBattens(jib->battens[0]);
    phys->ARCorrection = 1.1f;
    phys->Cd0 = 0.012f;
    phys->Cl90 = 0.15f;
    phys->RefreshGeometry();
    const SFloat3 wind = {-8, 0, 0};
    boat.PlaceHeld(wind);

    std::ostringstream input;
    input << std::setprecision(9) << wind.x << ' ' << wind.y << ' ' << boat.phys->AirDensity << ' '
          << boat.phys->AirViscosity << ' ' << phys->ARCorrection << ' ' << phys->Cd0 << ' ' << phys->Cl90 << '\n';
    for (int i = 0; i < 5; ++i) {
        const CSimSailSegment* s = jib->segments[i];
        input << s->shapeArea << ' ' << s->shapeChord << ' ' << s->depth << ' ' << s->shapeCentreOfEffort.x << ' '
              << s->shapeCentreOfEffort.z << ' ' << s->visibleHeight << ' ' << (i == 3 ? 1 : 0) << '\n';
        EXPECT_EQ(phys->Segments[i]->LowAngleBlend, i == 3 ? 1.0f : 0.0f);
    }
    // Row k * 5 + i holds angle k and segment i, the order in which the script prints its rows.
    std::vector<SimForceValues> engine(36 * 5);
    for (int k = 0; k < 36; ++k) {
        // Angles run from 5 to 355 degrees in steps of 10, converted to radians.
        const float angle = (5.0f + 10.0f * float(k)) * 0.017453292f;
        jib->rotation = angle;
        // The second frame starts with the jib already at the new angle, so the values read do not
        // come from the frame of the turn.
        boat.RigFrame();
        boat.RigFrame();
        for (int i = 0; i < 5; ++i)
            for (int c = 0; c < 6; ++c)
                engine[k * 5 + i][c] = phys->Segments[i]->forceRecord.values[c];
        input << angle << '\n';
    }
    // The ten pointers are nine outputs and a null. The wind is the same at both chord points, so
    // q is simply the speed squared: 64 for 8 m/s, which makes Q the usual rho * v^2 / 2 times the
    // area. The force acts a quarter chord from the centre of effort, and the moment adds the
    // polar's own pitching term to that lever arm.
    const std::string script = R"(
import sys, ctypes
import numpy as np
lib = ctypes.CDLL(sys.argv[1])
f = ctypes.c_float
lib.ProfilePolarSailCalcCoefficients.argtypes = [ctypes.POINTER(f)] * 10 + [f] * 7 + [ctypes.c_uint8] * 2
lines = sys.stdin.read().splitlines()
wx, wy, rho, mu, arc, cd0, cl90 = map(float, lines[0].split())
seg = [list(map(float, l.split())) for l in lines[1:6]]
area = sum(s[0] for s in seg); span = sum(s[5] for s in seg)
ar = max(arc * span * span / area, 1.0)
def polar(alpha, camber, re, blend):
    out = [f() for _ in range(9)]
    lib.ProfilePolarSailCalcCoefficients(*[ctypes.byref(o) for o in out], None, alpha, camber, re, ar, cd0, cl90, blend, 0, 0)
    return [o.value for o in out]
for line in lines[6:]:
    th = float(line)
    c, s = np.cos(th), np.sin(th)
    # The scene's wind at both chord points in the segment's axes (turned by th with the jib).
    w = np.array([c * wx + s * wy, -s * wx + c * wy])
    for A, chord, depth, cx, cz, h, blend in seg:
        q = 0.5 * 2 * (w ** 2).sum()
        a1 = a2 = np.arctan2(w[1], -w[0])
        camber = min(max(depth / chord, 0.0), 0.5)
        re = rho / mu * chord * np.sqrt(q)
        cl, cd, cm = polar(a2, camber, re, blend)[:3]
        Q = rho * 0.5 * q * A
        L, D = Q * cl, Q * cd
        F = np.array([L * np.sin(a2) - D * np.cos(a2), L * np.cos(a2) + D * np.sin(a2), 0.0])
        M = np.cross([cx + chord / 4, 0.0, cz], F) + [0.0, 0.0, Q * cm * chord]
        print(*map(repr, list(F) + list(M)))
)";
    std::istringstream out(RunPolarOracle(script, input.str()));
    double largest = 0;
    for (int k = 0; k < 36 * 5; ++k) {
        double v[6];
        for (double& x : v)
            ASSERT_TRUE(out >> x);
        // Each component is judged against the size of its whole vector, so one that should be
        // near zero is not held to a tolerance near zero.
        const double fScale = std::hypot(v[0], v[1]), mScale = std::hypot(v[3], v[4], v[5]);
        largest = std::max(largest, fScale);
        for (int c = 0; c < 6; ++c) {
            const double scale = c < 3 ? fScale : mScale;
            EXPECT_NEAR(engine[k][c], v[c], 1e-4 * scale + 1e-9) << "angle " << k / 5 << " segment " << k % 5 << " value " << c;
        }
    }
    // Without this, two sets of zeros would agree and the test would pass.
    EXPECT_GT(largest, 50.0) << "a segment of 2 m^2 in 8 m/s feels tens of newtons";
}

} // namespace
