// The traveler's foot point against scipy's nearest point on the ellipse, for boom points
// around ellipses from a circle to an eccentricity of 0.99.
#include "SimObj/Ropes/SimTraveler.h"

#include "support/RunTool.h"
#include "support/StartedLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace {

// The nearest point as scipy finds it: the best of a fine sweep of the ellipse's parameter, refined
// by a bounded scalar minimisation of the squared distance.
const char* const kNearest = R"(
import sys
import numpy as np
from scipy.optimize import minimize_scalar
for line in sys.stdin:
    a, b, x, y = map(float, line.split())
    d2 = lambda t: (a * np.cos(t) - x) ** 2 + (b * np.sin(t) - y) ** 2
    grid = np.linspace(-np.pi, np.pi, 20001)
    t0 = grid[np.argmin(d2(grid))]
    step = grid[1] - grid[0]
    r = minimize_scalar(d2, bounds=(t0 - step, t0 + step), method='bounded', options={'xatol': 1e-12})
    print(repr(a * np.cos(r.x)), repr(b * np.sin(r.x)))
)";

struct FootCase {
    float a, b, ecc2, ecc2Second;
    SFloat2 q;
};

class SimTravelerOracle : public StartedLibrary {};

TEST_F(SimTravelerOracle, TheFootPointIsScipysNearestPointOnTheEllipse) {
    std::mt19937 random(58);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<FootCase> cases;
    std::ostringstream input;
    input.precision(9);
    for (int i = 0; i < 200; ++i) {
        // The ellipse as the traveler makes it: semi-axes from the deck span and the loop.
        const float e = i == 0 ? 0 : 0.99f * unit(random);
        const float a = 0.3f + 0.7f * unit(random);
        const float b = a * std::sqrt(1 - e * e);
        const float f = (a - b) / a;
        const float ecc2 = 2 * f - f * f;
        // The boom point lies outside the bridle's reach: along the normal of an ellipse point.
        const float t = float(M_PI) * (2 * unit(random) - 1);
        const float nx = std::cos(t) / a, ny = std::sin(t) / b, n = std::hypot(nx, ny);
        const float d = a * (0.02f + 0.98f * unit(random));
        const SFloat2 q = {a * std::cos(t) + d * nx / n, b * std::sin(t) + d * ny / n};
        cases.push_back({a, b, ecc2, ecc2 / (1 - ecc2), q});
        input << a << ' ' << b << ' ' << q.x << ' ' << q.y << '\n';
    }
    TempFolder folder;
    const std::string script = folder.Path("nearest.py");
    std::ofstream(script) << kNearest;
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + script + "'", input.str(), output), 0) << "python3-scipy missing";
    std::istringstream answers(output);
    double worst = 0, worstFoci = 0;
    int worstCase = -1;
    for (size_t i = 0; i < cases.size(); ++i) {
        double x = 0, y = 0;
        ASSERT_TRUE(answers >> x >> y) << "case " << i;
        const FootCase& c = cases[i];
        const SFloat2 foot = TravelerFootPoint(c.a, c.b, c.ecc2, c.ecc2Second, c.q);
        const double gap = std::hypot(foot.x - x, foot.y - y);
        if (gap > worst) {
            worst = gap;
            worstCase = int(i);
        }
        // On the ellipse: the distances to the foci add up to the major axis.
        const double focus = std::sqrt(std::max(double(c.a) * c.a - double(c.b) * c.b, 0.0));
        const double sum = std::hypot(foot.x - focus, foot.y) + std::hypot(foot.x + focus, foot.y);
        worstFoci = std::max(worstFoci, std::fabs(sum - 2.0 * c.a) / (2.0 * c.a));
    }
    EXPECT_LT(worst, 1e-3) << "worst case " << worstCase;
    EXPECT_LT(worstFoci, 1e-3);
    RecordProperty("worst_foot_gap_m", std::to_string(worst));
    std::printf("foot point: worst gap %.3g m (case %d), worst focal-sum error %.3g\n", worst, worstCase, worstFoci);
}

} // namespace
