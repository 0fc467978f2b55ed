// The hull against numpy and scipy: the righting moment of box and V sections held at a heel (the
// draft by brentq, the lever from the clipped section's centroid), and the skin friction of the box
// towed at speed (the ITTC line on the wetted area numpy computes).
#include "support/ReferenceBoat.h"
#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

namespace {

using namespace refboat;

// Sets the reference hull's roll moment and friction force against values that Python works out
// from the hull's dimensions, mass and water constants. Each test first runs its boats frame by
// frame and writes one input line per case; one script run then prints one number per line.
// Results are matched by position alone, so the stored cases and the input lines must keep the
// same order.
constexpr double kHullOracleDegree = 3.14159265358979323846 / 180.0;

class HullOracle : public StartedLibrary {};

// Settles the hull with only heave free and answers the roll moment about the centre of gravity.
float HeldRollMoment(bool vSection, float heel) {
    ReferenceBoat boat({false, vSection});
    // Only a starting guess, since heave then finds the real draft. The V sits deeper than the box
    // because its section narrows to a point at the bottom.
    const float draft = vSection ? 0.445f : 0.198f;
    // The cosine turns a draft along the hull's own depth into a vertical distance: 0.198 at 30
    // degrees becomes about 0.171.
    boat.Place(-draft * std::cos(heel), heel);
    boat.phys->blockMask = kBoatMoveZ;
    for (int i = 0; i < 1500; ++i)
        boat.Frame();
    // The script assumes that buoyancy equals weight, which holds only once heave has come to
    // rest.
    EXPECT_LT(std::fabs(boat.phys->Velocity.z), 1e-3f) << "heel " << heel;
    EXPECT_NEAR(boat.sim->angles[0], heel, 1e-6f) << "roll is held";
    return boat.MomentAboutCentre().x;
}

TEST_F(HullOracle, RightingMomentOfHeeledSectionsIsScipys) {
    std::ostringstream input;
    // Nine significant digits carry a float through text unchanged, so the script works with the
    // very heel the boat was given.
    input << std::setprecision(9);
    struct Case {
        bool vSection;
        double heel;
        float moment;
    };
    std::vector<Case> cases;
    for (bool v : {false, true})
        for (double heel : {5.0, 10.0, 20.0, 30.0}) {
            const float h = float(heel * kHullOracleDegree);
            cases.push_back({v, heel, HeldRollMoment(v, h)});
            input << (v ? "v" : "box") << ' ' << h << ' ' << kMass << ' ' << 1011.0f << ' ' << kLength << ' '
                  << kBeam << ' ' << kDepth << ' ' << kCentreHeight << '\n';
        }
    // The script seeks the water height h at which the section's submerged area equals m / (rho
    // L), then multiplies the weight by the horizontal distance from the centre of gravity to the
    // centroid of that area. The area grows from zero at the lowest corner to the full section at
    // the highest, so those two heights bracket the root as long as the hull can float. The
    // corners must run counterclockwise: in the other order the area would be negative and brentq
    // would find no change of sign.
    const std::string script = R"(
import sys
import numpy as np
from scipy.optimize import brentq
def clip(poly, s, c, h):
    # Sutherland-Hodgman: the part where s y + c z <= h.
    out = []
    for i in range(len(poly)):
        p, q = poly[i], poly[(i + 1) % len(poly)]
        fp, fq = s * p[0] + c * p[1] - h, s * q[0] + c * q[1] - h
        if fp <= 0:
            out.append(p)
        if (fp < 0) != (fq < 0) and fp != fq:
            t = fp / (fp - fq)
            out.append(p + t * (q - p))
    return out
def area_centroid(poly):
    if len(poly) < 3:
        return 0.0, np.zeros(2)
    P = np.array(poly)
    x, y = P[:, 0], P[:, 1]
    xn, yn = np.roll(x, -1), np.roll(y, -1)
    cross = x * yn - xn * y
    a = cross.sum() / 2
    if abs(a) < 1e-15:
        return 0.0, np.zeros(2)
    return a, np.array([((x + xn) * cross).sum(), ((y + yn) * cross).sum()]) / (6 * a)
for line in sys.stdin.read().splitlines():
    kind, phi, m, rho, L, B, H, kg = line.split()
    phi, m, rho, L, B, H, kg = map(float, (phi, m, rho, L, B, H, kg))
    if kind == 'box':
        section = [np.array(p) for p in ((-B / 2, 0.0), (B / 2, 0.0), (B / 2, H), (-B / 2, H))]
    else:
        section = [np.array(p) for p in ((0.0, 0.0), (B / 2, H), (-B / 2, H))]
    s, c = np.sin(phi), np.cos(phi)
    need = m / rho / L
    heights = [s * p[0] + c * p[1] for p in section]
    h = brentq(lambda h: area_centroid(clip(section, s, c, h))[0] - need, min(heights), max(heights), xtol=1e-14)
    a, g = area_centroid(clip(section, s, c, h))
    weight = m * 9.80665
    print(repr(weight * (g[0] * c - (g[1] - kg) * s)))
)";
    std::istringstream out(RunPythonOracle(script, input.str()));
    for (const Case& c : cases) {
        double expected;
        ASSERT_TRUE(out >> expected);
        EXPECT_NEAR(c.moment, expected, 0.02 * std::fabs(expected))
            << (c.vSection ? "V section" : "box") << " at " << c.heel << " degrees";
    }
}

TEST_F(HullOracle, TowedBoxFeelsTheFrictionLineOnItsWettedSides) {
    std::ostringstream input;
    input << std::setprecision(9);
    std::vector<float> friction;
    for (float speed : {2.0f, 5.0f}) {
        // Faces of their own vertices, fine in z where the waterline cuts the sides.
        ReferenceBoat boat({false, false, {16, 4, 24}});
        boat.hull->WaveState.Cw = 0; // no wave plane: the water stays flat along the hull
        boat.Place(-0.198f);
        boat.phys->blockMask = kBoatMoveZ;
        for (int i = 0; i < 150; ++i) {
            // Restored before every frame, as friction would otherwise slow the tow and the force
            // would belong to a lower speed.
            boat.phys->Velocity.x = speed;
            boat.phys->Velocity.y = 0;
            boat.Frame();
        }
        friction.push_back(boat.hull->FrictionForce.x);
        EXPECT_NEAR(boat.hull->Flow.x, -speed, 1e-3f * speed);
        // Heave is free during the tow, so the script gets the draft actually reached, not the
        // 0.198 of the start; the wetted area of the sides depends on it.
        input << speed << ' ' << -boat.OriginHeight() << ' ' << kLength << ' ' << kBeam << ' ' << 1011.0f << ' '
              << 0.001002f << '\n';
    }
    // Re comes to about 706000 times speed times length with the density and viscosity passed in.
    // Only the turbulent formula is written here, so the tow speeds must keep Re within its range.
    // The result is negative because friction acts against the motion along x.
    const std::string script = R"(
import sys
import numpy as np
for line in sys.stdin.read().splitlines():
    V, T, L, B, rho, mu = map(float, line.split())
    # Bottom and both sides: the ends meet the flow head on and take no friction.
    faces = np.array([L * B, L * T, L * T])
    S = faces.sum()
    Re = rho * 0.7 / mu * V * L
    Cf = 0.075 / (np.log10(Re) - 2) ** 2
    print(repr(-0.5 * rho * Cf * V * V * S))
)";
    std::istringstream out(RunPythonOracle(script, input.str()));
    for (float f : friction) {
        double expected;
        ASSERT_TRUE(out >> expected);
        EXPECT_NEAR(f, expected, 0.02 * std::fabs(expected));
    }
}

} // namespace
