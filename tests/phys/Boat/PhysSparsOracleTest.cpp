// The spar's point masses against numpy's integration of its elliptic sections along the spar.
#include "phys/Boat/RigFixture.h"

#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace rigtest;

class PhysSparsOracle : public StartedLibrary {};

// Mass and first moment along x of a spar whose elliptic section's half-widths run linearly from
// the start to the end, its density set so that it weighs the mass given.
const char* kSparSectionScript = R"(
import sys
import numpy as np
L, sy, sz, ey, ez, mass = (float(v) for v in sys.stdin.read().split())
x = np.linspace(0.0, L, 200001)
area = np.pi * (sy + x * (ey - sy) / L) * (sz + x * (ez - sz) / L)
density = mass / (np.pi / 4 * (sy + ey) * (sz + ez) * L)
f = -x * area * density
# Five midpoints miss a quadratic integrand's integral by exactly L h^2 f'' / 24.
f2 = np.polyfit(x, f, 2)[0] * 2
print(repr(density * np.trapz(area, x)), repr(np.trapz(f, x) - L * (L / 5) ** 2 * f2 / 24))
)";

TEST_F(PhysSparsOracle, FivePointMassesCarryTheSparsMassAndItsMoment) {
    // Tapered across one axis only the section is linear along the spar: the five midpoints weigh the
    // mass exactly, and their moment misses the integral by the midpoint rule's own error.
    BracketRigBoat rig;
    CPhysBoom* boom = rig.bracket->Boom;
    const float L = 4.2f, mass = 14.0f;
    boom->SetDimensions(L, 0.07f, 0.05f, 0.03f, 0.05f, mass, 1.0f);
    float total = 0, moment = 0;
    for (int32_t i = 0; i < 5; ++i) {
        const SPointMass* p = boom->massRecord.GetPointMass(i);
        total += p->mass;
        moment += p->mass * p->position.x;
    }
    std::ostringstream input;
    input.precision(9);
    input << L << " 0.07 0.05 0.03 0.05 " << mass;
    double expectedMass = 0, expectedMoment = 0;
    std::istringstream(RunPythonOracle(kSparSectionScript, input.str())) >> expectedMass >> expectedMoment;
    EXPECT_NEAR(total, mass, 1e-4f);
    EXPECT_NEAR(total, expectedMass, 1e-4 * expectedMass);
    EXPECT_NEAR(moment, expectedMoment, 1e-5 * std::fabs(expectedMoment));
}

} // namespace
