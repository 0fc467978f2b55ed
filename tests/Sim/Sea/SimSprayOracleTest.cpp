// The spray's flight against scipy: a particle thrown up in still air lands when solve_ivp's
// integration of the same quadratic drag and gravity reaches the water line.
#include "Sim/Sea/SimSpray.h"

#include "Sim/Sea/SeaFixtures.h"
#include "support/RunTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

const char* const kFlight = R"(
import sys
from scipy.integrate import solve_ivp
for line in sys.stdin:
    k, z0, vz, water = map(float, line.split())
    def f(t, y):
        return [y[1], -k * y[1] * abs(y[1]) - 9.80665]
    def hit(t, y):
        return y[0] - water
    hit.terminal = True
    hit.direction = -1
    r = solve_ivp(f, (0, 100), [z0, vz], events=hit, rtol=1e-10, atol=1e-12)
    print(repr(r.t_events[0][0]))
)";

class SimSprayOracle : public StartedLibrary {};

TEST_F(SimSprayOracle, LandingTimeUnderQuadraticDrag) {
    struct Throw {
        float z0, vz;
    };
    const Throw throws[] = {{1, 3}, {0.3f, 12}, {5, 0}, {2, 25}};
    std::ostringstream input;
    std::vector<float> landed;
    float k = 0;
    for (const Throw& t : throws) {
        CSimWaveEngineImpl engine(nullptr, nullptr);
        CSimSprayImpl spray(nullptr, &engine, 5);
        spray.sprayToGlobal = seatest::HorizontalFrame(0.9, 0.1);
        MatrixInvert_d4x4(spray.sprayToGlobal, spray.globalToSpray);
        spray.ResetPosition();
        k = spray.AirAtOrigin().density * 0.07418397f;
        const float size = 0.2f, corners[3][2] = {};
        // the tip stands at its floor: the first fall below the water line lands the particle
        spray.EmitParticle({0, 0, t.z0}, {0, 0, 0.1f * size}, 1000, {0, 0, t.vz}, size, corners, true);
        const SSimStep step = seatest::StepAt(0, 0.001f);
        for (int i = 0; i < 20000 && spray.floatingList.count == 0; ++i)
            spray.Step(&step);
        ASSERT_EQ(spray.floatingList.count, 1);
        landed.push_back(spray.floatingList.head->landingAge);
        // the water line at the spray's origin (no curvature drop at x = y = 0)
        input << k << ' ' << t.z0 << ' ' << t.vz << ' ' << 0.05 << '\n';
    }
    EXPECT_NEAR(k, 1.225f * 0.07418397f, 0.002f);
    TempFolder folder;
    const std::string path = folder.Path("flight.py");
    std::ofstream(path) << kFlight;
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + path + "'", input.str(), output), 0) << "python3-scipy missing";
    std::istringstream lines(output);
    for (size_t i = 0; i < landed.size(); ++i) {
        double expected = 0;
        ASSERT_TRUE(lines >> expected) << output;
        EXPECT_NEAR(landed[i], expected, 0.01 * expected) << "throw " << i;
    }
}

} // namespace
