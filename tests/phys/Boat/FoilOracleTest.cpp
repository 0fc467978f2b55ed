// The hydrofoil against numpy: a plate keel turned to an angle of attack under a towed hull feels the
// lift and drag of the profile polar for the area, span, chord and angle that numpy takes from its mesh
// and from the flow; flow from astern is an angle of pi.
#include "support/ReferenceBoat.h"
#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include "phys/ProfilePolars.h"

#include "foundation/maths/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

namespace {

using namespace refboat;

// Runs each case in the simulation first, keeping the keel's force and adding a line of flow data
// to the text that already carries the plate's mesh. A single numpy run then answers the cases in
// the same order, and its angle and aspect ratio go into the library's own ProfilePolarFoil. The
// polar is therefore taken as given: the test covers the area, the aspect ratio, the flow angle
// and the direction of the forces.
class FoilOracle : public StartedLibrary {};

TEST_F(FoilOracle, PlateKeelFeelsThePolarsLiftAndDrag) {
    struct Case {
        float angle; // the keel turned about z, radians
        float speed; // tow speed along the boat's x, m/s
        SFloat3 force;
    };
    // The angles run from about 3 to 120 degrees; the last case tows the boat backwards with the
    // keel straight.
    std::vector<Case> cases = {{0.05f, 2, {}}, {0.14f, 2, {}}, {0.35f, 3, {}}, {1.05f, 1.5f, {}}, {2.1f, 1.5f, {}}, {0, -2, {}}};
    const Mesh plate = BoxMesh({-0.2f, -0.01f, -0.6f}, {0.2f, 0.01f, 0});
    std::ostringstream input;
    input << std::setprecision(9);
    input << plate.vertices.size() << ' ' << plate.indices.size() << '\n';
    for (const SFloat3& v : plate.vertices)
        input << v.x << ' ' << v.y << ' ' << v.z << ' ';
    for (int32_t i : plate.indices)
        input << i << ' ';
    input << '\n';
    for (Case& c : cases) {
        ReferenceBoat boat;
        SDouble4x4 turned;
        MatrixRotationZ_d4x4(std::cos(double(c.angle)), std::sin(double(c.angle)), turned);
        boat.keel->SetMatrix(&turned);
        boat.hull->WaveState.Cw = 0;
        // The origin starts 0.2 below the surface, which puts the plate's top edge at z = 0 under
        // water, as the script's span assumes.
        boat.Place(-0.2f);
        boat.phys->blockMask = kBoatMoveZ;
        for (int i = 0; i < 150; ++i) {
            // Set again before every frame, otherwise the forces of the frame before would slow
            // the boat or push it sideways and change the flow angle.
            boat.phys->Velocity.x = c.speed;
            boat.phys->Velocity.y = 0;
            boat.Frame();
        }
        const SimForceValues& f = boat.keelPhys->forceRecord.Values();
        c.force = {f[0], f[1], f[2]};
        // The keel's own aspect correction goes along because the script multiplies b * b / A by
        // it: with a factor of 1 the plate gives 0.36 / 0.24 = 1.5. Results below 1 are raised to
        // 1.
        input << c.angle << ' ' << c.speed << ' ' << 1011.0f << ' ' << boat.keelPhys->ARCorrection << '\n';
    }
    const std::string script = R"(
import sys
import numpy as np
lines = sys.stdin.read().splitlines()
nv, ni = map(int, lines[0].split())
data = lines[1].split()
V = np.array(data[:3 * nv], dtype=np.float64).reshape(-1, 3)
I = np.array(data[3 * nv:3 * nv + ni], dtype=np.int64).reshape(-1, 3)
n = np.cross(V[I[:, 1]] - V[I[:, 0]], V[I[:, 2]] - V[I[:, 0]]) / 2
A = np.abs(n[:, 1]).sum() / 2          # area seen along y, one side
b = V[:, 2].max() - V[:, 2].min()      # wholly under water: the span is the mesh's height
chord = A / b
for line in lines[2:]:
    angle, speed, rho, arc = map(float, line.split())
    # The flow (-speed, 0) of the boat's axes in the turned plate's axes.
    flow = np.array([-speed * np.cos(angle), speed * np.sin(angle)])
    alpha = np.arctan2(flow[1], -flow[0])
    q = 0.5 * rho * (flow ** 2).sum() * A
    print(repr(alpha), repr(q), repr(max(arc * b * b / A, 1.0)), repr(chord))
)";
    std::istringstream out(RunPythonOracle(script, input.str()));
    for (const Case& c : cases) {
        double alpha, q, aspect, chord;
        ASSERT_TRUE(out >> alpha >> q >> aspect >> chord);
        // The plate is 0.4 long and 0.6 deep, so an area of 0.24 over a span of 0.6 must give 0.4.
        // A wrong area would also spoil q.
        EXPECT_NEAR(chord, 0.4, 1e-6);
        const SFoilPolar p = ProfilePolarFoil({float(alpha), 0, float(aspect), 0.005f, 0.12f});
        const double lift = p.cl * q, drag = p.cd * q;
        // These are the plate's turned axes, not the boat's: the flow there points along (-cos
        // alpha, sin alpha). Drag follows it and lift acts at right angles, along (sin alpha, cos
        // alpha).
        const double fx = lift * std::sin(alpha) - drag * std::cos(alpha);
        const double fy = drag * std::sin(alpha) + lift * std::cos(alpha);
        // The tolerance is one percent of the whole force, as one component alone can be close to
        // zero.
        const double scale = std::hypot(fx, fy);
        EXPECT_NEAR(c.force.x, fx, 0.01 * scale) << "angle " << c.angle << " speed " << c.speed;
        EXPECT_NEAR(c.force.y, fy, 0.01 * scale) << "angle " << c.angle << " speed " << c.speed;
        // Speed -2 at angle 0 gives a flow of (2, -0), for which arctan2 answers minus pi, hence
        // the absolute value.
        if (c.speed < 0) {
            EXPECT_NEAR(std::fabs(alpha), 3.14159265, 1e-6) << "flow from astern";
        }
    }
}

} // namespace
