// The boat's mass properties become a box of point masses: numpy sums the points back into mass,
// centre of gravity and principal moments, which must be the values given.
#include "SimDsgn/Boat/DsgnBoat.h"

#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

class DsgnBoatMassOracle : public StartedLibrary {};

// The system's python, which has the Debian numpy package.
const char kDsgnMassScript[] = R"(/usr/bin/python3 -c '
import sys, numpy as np
for line in sys.stdin:
    v = np.array(line.split(), dtype=np.float64).reshape(-1, 4)
    m = v[:, 0]; p = v[:, 1:]
    total = m.sum(); cg = (m[:, None] * p).sum(axis=0) / total; r = p - cg
    inertia = [(m * (r[:, 1]**2 + r[:, 2]**2)).sum(), (m * (r[:, 0]**2 + r[:, 2]**2)).sum(),
               (m * (r[:, 0]**2 + r[:, 1]**2)).sum()]
    print(" ".join("%.9g" % x for x in [total, *cg, *inertia]))
')";

TEST_F(DsgnBoatMassOracle, TheBoxOfPointMassesHasTheGivenMassCentreAndMoments) {
    std::mt19937 random(67);
    std::uniform_real_distribution<float> unit(0.2f, 1.0f), offset(-3, 3), massOf(10, 20000);
    struct SGiven {
        float mass;
        SFloat3 centre, moments;
    };
    std::vector<SGiven> given;
    std::ostringstream input;
    input.precision(9);
    CDsgnBoat boat(nullptr, StrW());
    for (int i = 0; i < 20; ++i) {
        // Moments of a solid box of random sides: they meet the triangle inequalities.
        const float mass = massOf(random), a = unit(random) * 5, b = unit(random) * 2, c = unit(random) * 3;
        const SFloat3 moments = {mass * (b * b + c * c) / 12, mass * (a * a + c * c) / 12, mass * (a * a + b * b) / 12};
        const SFloat3 centre = {offset(random), offset(random), offset(random)};
        boat.SetMassProperties(mass, &centre, &moments);
        CSimMass* points = boat.GetMassRecord();
        ASSERT_EQ(points->GetPointMassCount(), 8);
        for (int32_t k = 0; k < 8; ++k) {
            const SPointMass* p = points->GetPointMass(k);
            input << p->mass << ' ' << p->position.x << ' ' << p->position.y << ' ' << p->position.z << ' ';
        }
        input << '\n';
        given.push_back({mass, centre, moments});
    }
    std::string output;
    ASSERT_EQ(RunTool(kDsgnMassScript, input.str(), output), 0) << "python3 with numpy is needed";
    std::istringstream lines(output);
    for (const SGiven& g : given) {
        double found[7];
        for (double& value : found)
            ASSERT_TRUE(lines >> value);
        const double expected[7] = {g.mass, g.centre.x, g.centre.y, g.centre.z, g.moments.x, g.moments.y, g.moments.z};
        // The corners are single-precision: relative 1e-5 of the value, and of the box's size for the
        // centre, which may lie near 0.
        for (int k = 0; k < 7; ++k) {
            const double scale = k >= 1 && k <= 3 ? 3.0 : std::abs(expected[k]);
            EXPECT_NEAR(found[k], expected[k], 1e-5 * scale) << "case mass " << g.mass << " value " << k;
        }
    }
}

} // namespace
