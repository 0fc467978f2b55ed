// The mast against numpy: the five point masses of a straight and two tapered masts from the
// elliptic areas at the section middles, summing to the mast's mass; and the drag of a tapered mast in
// 20 random winds, 0.5 rho Cd A v|v| per cross-flow axis of each section with its moment and no
// vertical force.
#include "phys/Boat/PhysMast.h"

#include "SimObj/Rig/SimMast.h"
#include "foundation/maths/Vectors.h"
#include "support/ReferenceBoat.h"
#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <random>
#include <sstream>
#include <string>

namespace {

// Three mast shapes and twenty winds are run through the mast physics, and inputs and results go
// as lines of text to a Python script, which works out the same values on its own and prints what
// disagrees. A "masses" line is written after SetDimensions, a "drag" line after PrepareStep, a
// cleared force record and AddForces. The test passes when the output holds no FAIL and the
// expected count of checks.
class MastOracle : public StartedLibrary {};

// The fields after a line's first word are read by position, so the order in which the test writes
// them must match the slices here. Pi cancels in the mass shares: in the second case the radius
// products are 0.004704 at the lowest section and 0.01296 in sum, so that section gets 42 *
// 0.004704 / 0.01296 = 15.24 kg. Wind along x meets the width 2 ry, hence the crossed radii in the
// drag. Drag errors are measured against the largest component, so one near zero cannot fail on
// rounding.
const char* const kMastOracleScript = R"(
import sys
import numpy as np

def sections(length, foot, top):
    z = (np.arange(5) + 0.5) * length / 5
    return z, foot[0] + z * (top[0] - foot[0]) / length, foot[1] + z * (top[1] - foot[1]) / length

failures, checks = [], 0
for line in sys.stdin:
    p = line.split()
    if p[0] == 'masses':
        length, fx, fy, tx, ty, mass, cd = map(float, p[1:8])
        got = np.array(p[8:], dtype=float).reshape(5, 4)  # mass, x, y, z
        z, rx, ry = sections(length, (fx, fy), (tx, ty))
        area = np.pi * rx * ry
        want = mass * area / area.sum()
        checks += 1
        if not np.allclose(got[:, 0], want, rtol=1e-5, atol=1e-6):
            failures.append('masses %s: %s, numpy %s' % (p[1:8], got[:, 0], want))
        if abs(got[:, 0].sum() - mass) > 1e-5 * mass:
            failures.append('masses sum to %r, not %r' % (got[:, 0].sum(), mass))
        if not np.allclose(got[:, 3], np.array([0.1, 0.3, 0.5, 0.7, 0.9]) * length, rtol=1e-6):
            failures.append('points at %s' % got[:, 3])
        if np.any(got[:, 1:3] != 0):
            failures.append('a straight mast has its points off the axis: %s' % got[:, 1:3])
    elif p[0] == 'drag':
        length, fx, fy, tx, ty, cd, rho = map(float, p[1:8])
        v = np.array(p[8:11], dtype=float)
        got = np.array(p[11:17], dtype=float)
        z, rx, ry = sections(length, (fx, fy), (tx, ty))
        h = length / 5
        force = np.zeros((5, 3))
        force[:, 0] = 0.5 * rho * cd * (2 * h * ry) * v[0] * abs(v[0])
        force[:, 1] = 0.5 * rho * cd * (2 * h * rx) * v[1] * abs(v[1])
        points = np.stack([np.zeros(5), np.zeros(5), z], axis=1)
        want = np.concatenate([force.sum(axis=0), np.cross(points, force).sum(axis=0)])
        checks += 1
        scale = np.abs(want).max() + 1e-3
        if np.abs(got - want).max() > 1e-4 * scale:
            failures.append('wind %s: %s, numpy %s' % (v, got, want))
for f in failures:
    print('FAIL ' + f)
print('checked %d' % checks)
)";

TEST_F(MastOracle, MassesAndDragFollowTheEllipticSections) {
    refboat::ReferenceBoat boat({false, false});
    CSimMast* simMast = boat.sim->CreateMast(GUID{});
    simMast->length = 8;
    auto* mast = new CPhysMast(boat.phys.get(), simMast); // deleted with the boat's tree
    std::ostringstream input;
    // Nine significant digits carry a float through text without loss.
    input << std::setprecision(9);
    // The third mast widens upwards and is wider in x at the foot but in y at the top, so swapped
    // ends or axes would show.
    const struct {
        SFloat2 foot, top;
        float mass, cd;
    } cases[] = {{{0.05f, 0.05f}, {0.05f, 0.05f}, 30, 1.0f},
                 {{0.09f, 0.06f}, {0.03f, 0.02f}, 42, 1.1f},
                 {{0.04f, 0.03f}, {0.07f, 0.08f}, 17, 0.9f}};
    for (const auto& c : cases) {
        mast->SetDimensions(c.foot, c.top, c.mass, c.cd);
        input << "masses " << simMast->length << ' ' << c.foot.x << ' ' << c.foot.y << ' ' << c.top.x << ' '
              << c.top.y << ' ' << c.mass << ' ' << c.cd;
        for (int k = 0; k < kMastSectionCount; ++k) {
            const SPointMass* p = mast->massRecord.GetPointMass(k);
            input << ' ' << p->mass << ' ' << p->position.x << ' ' << p->position.y << ' ' << p->position.z;
        }
        input << '\n';
    }

    // The tapered mast standing still in 20 winds; its own weight left out.
    const auto& c = cases[1];
    mast->SetDimensions(c.foot, c.top, 0, c.cd);
    boat.Place(0.3f);
    mast->Start(&boat.step);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> speed(-15, 15);
    // The boat is not stepped in the loop, so one inverse matrix serves for all the winds.
    const SDouble4x4& toMast = *simMast->GetGlobalMatrixInv();
    for (int i = 0; i < 20; ++i) {
        const SFloat3 wind = {speed(random), speed(random), speed(random) * 0.3f};
        boat.sim->windAtBoat = wind;
        mast->PrepareStep();
        mast->forceRecord.Zero();
        mast->AddForces(&boat.step);
        SFloat3 v;
        VecRotate_f3_d4x4(wind, toMast, v);
        input << "drag " << simMast->length << ' ' << c.foot.x << ' ' << c.foot.y << ' ' << c.top.x << ' '
              << c.top.y << ' ' << c.cd << ' ' << boat.phys->AirDensity << ' ' << v.x << ' ' << v.y << ' '
              << v.z;
        for (float f : mast->forceRecord.values)
            input << ' ' << f;
        input << '\n';
    }

    const std::string output = RunPythonOracle(kMastOracleScript, input.str());
    EXPECT_EQ(output.find("FAIL"), std::string::npos) << output;
    // Three mass lines and twenty drag lines make 23. A script that stopped early might print no
    // FAIL either, so the count shows that it reached its end.
    EXPECT_NE(output.find("checked 23"), std::string::npos) << output;
}

} // namespace
