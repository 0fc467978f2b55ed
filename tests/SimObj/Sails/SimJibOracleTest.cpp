// The jib's foot against numpy: for random sheet leads and winds, a circle through the tack on which
// the visible foot spans pi - 2 theta, and the sheet's clew point on it.
#include "SimObj/Sails/JibFixture.h"

#include "support/RunTool.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using namespace jibtest;

class SimJibOracle : public StartedLibrary {};

// Input lines: visible width, lagged wind angle, clew x and y (jib frame). Output: start angle,
// centre x and y, radius, clew point x and y. The foot keeps its length along the arc: a chordwise
// position x maps to the angle theta - x / r.
const char* kJibFootScript = R"(
import sys
import numpy as np
for line in sys.stdin.read().strip().split("\n"):
    width, wind, cx, cy = (float(v) for v in line.split())
    w = min(abs(wind), np.pi / 2)
    theta = min(np.pi / 4 - w / 2, 1.5690510)
    r = width / (np.pi - 2 * theta)
    centre = -r * np.array([np.cos(theta), np.sin(theta)])
    assert abs(np.hypot(*centre) - r) < 1e-9 * r
    phi = theta - cx / r
    clew = centre + r * np.array([np.cos(phi), np.sin(phi)]) + np.array([0.0, cy])
    print(repr(theta), repr(centre[0]), repr(centre[1]), repr(r), repr(clew[0]), repr(clew[1]))
)";

TEST_F(SimJibOracle, TheFootArcPassesThroughTackAndClew) {
    JibBoat b;
    CSimSheet* sheet = b.AddSheet(b.boat->CreateForeSheetS(GUID{}), {-2, -1, 0});
    std::mt19937 random(60);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Case {
        float hoist, wind;
        SFloat3 lead;
    };
    std::vector<Case> cases(100);
    std::vector<SFloat3> clews;
    std::ostringstream input;
    input.precision(9);
    for (Case& c : cases) {
        c = {0.2f + 0.8f * unit(random), -2.5f + 5 * unit(random),
             {-1 - 3 * unit(random), -2 + 4 * unit(random), 0.5f * unit(random)}};
        b.jib->SetHoist(c.hoist);
        b.jib->windAngleLagged = c.wind;
        sheet->SetPointPos(1, c.lead);
        b.jib->UpdateFootCurve();
        input << b.jib->visibleWidth << ' ' << c.wind << ' ' << b.jib->clewNow.x << ' ' << b.jib->clewNow.y << '\n';
    }
    std::istringstream out(RunPythonOracle(kJibFootScript, input.str()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        b.jib->SetHoist(c.hoist);
        b.jib->windAngleLagged = c.wind;
        sheet->SetPointPos(1, c.lead);
        b.jib->UpdateFootCurve();
        double theta, x, y, r, px, py;
        ASSERT_TRUE(out >> theta >> x >> y >> r >> px >> py) << i;
        EXPECT_NEAR(b.jib->curveStartAngle, theta, 1e-6) << i;
        EXPECT_NEAR(b.jib->curveArcAngle, 3.14159265 - 2 * theta, 1e-6) << i;
        EXPECT_NEAR(b.jib->curveRadius, r, 1e-5 * r) << i;
        EXPECT_NEAR(b.jib->curveCenter.x, x, 1e-5 * r) << i;
        EXPECT_NEAR(b.jib->curveCenter.y, y, 1e-5 * r) << i;
        EXPECT_NEAR(sheet->points[0].position.x, px, 1e-5 * r) << i;
        EXPECT_NEAR(sheet->points[0].position.y, py, 1e-5 * r) << i;
        EXPECT_EQ(sheet->points[0].position.z, b.jib->clewNow.z) << i;
    }
}

} // namespace
