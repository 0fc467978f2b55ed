// The wave field's vertex heights against numpy: every train's closed-form profile at the sample,
// weighted by the sample's ring weight, summed.
#include "Sim/Sea/SimWaveField.h"

#include "Sim/Sea/SeaFixtures.h"
#include "support/RunTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <sstream>

namespace {

// Checks the heights a grid prepares against a second calculation in Python, which shares no code
// with the grid. The test sets up three trains and a slanted camera, prepares the grid, and writes
// the reference point, grid origin, trains and samples to the script's standard input. The script
// sums four cosine harmonics per train and prints an expected height and a tolerance for each
// sample. Lines are matched by position alone, so trains and samples must be written in the order
// in which they are read back.
const char* const kHeights = R"(
import sys
import numpy as np
f = np.float32
def profile(H, L):
    k = f(6.2831855) / f(L)
    a = f(H) / f(2)
    b2 = f(0.5) * k * a * a
    b3 = f(0.375) * k * k * a * a * a
    b4 = f(0.25) * k * k * k * a * a * a * a
    s = min(k * a, f(1))
    phi = [f(0), f(0), -min(f(1.4) * s * s, f(0.7)), -min(f(1.9) * s * s, f(0.95)),
           -min(f(2.356) * s * s, f(1.178))]
    return [f(0), a, b2, b3, b4], phi
R = 6371007.181
def frame(lat, lon):
    cl, sl, co, so = np.cos(lat), np.sin(lat), np.cos(lon), np.sin(lon)
    up = np.array([cl * co, -cl * so, sl])
    north = np.array([-sl * co, sl * so, cl])
    east = np.array([-so, -co, 0.0])
    return R * up, np.array([north, east, up])
data = sys.stdin.read().splitlines()
lat0, lon0, glat, glon, n = data[0].split()
O0, axes0 = frame(float(lat0), float(lon0))
G, gaxes = frame(float(glat), float(glon))
Gh = axes0 @ (G - O0)
trains = []
for line in data[1:1 + int(n)]:
    H, L, d = map(float, line.split())
    b, phi = profile(H, L)
    trains.append((L, d, b, phi))
for line in data[1 + int(n):]:
    values = list(map(float, line.split()))
    x, y, weights = values[0], values[1], values[2:]
    total, tolerance = 0.0, 2e-5
    for (L, d, b, phi), rw in zip(trains, weights):
        p = np.fmod(-(Gh[0] * np.cos(d) + Gh[1] * np.sin(d)) / L, 1.0)
        s = (x * np.cos(d) + y * np.sin(d)) / L - p
        theta = 2 * np.pi * s
        eta = sum(float(b[m]) * np.cos(m * (theta + float(phi[m]))) for m in range(1, 5))
        total += eta * rw
        tolerance += np.pi * float(b[1] + 2 * b[2] + 3 * b[3] + 4 * b[4]) / 1024 * rw
    print(repr(total), repr(tolerance))
)";

class SimWaveFieldOracle : public StartedLibrary {};

// The script measures phase from the reference point, not from the grid's origin. For a 12 m train
// and an origin 30 m along its direction, p is -0.5; a sample 6 m further on gives s = 0.5 + 0.5 =
// 1, a crest, just as 36 m / 12 m = 3 whole waves does.
TEST_F(SimWaveFieldOracle, VertexHeightsAreTheWeightedTrains) {
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    CSimWaveEngineImpl engine(nullptr, nullptr);
    const SWaveSettings settings =
        seatest::Manual({{1.0f, 12, 0.3f, true}, {0.4f, 5, 1.3f, true}, {0.2f, 30, -2.2f, true}});
    engine.SetConditions(geo, &settings, calm, 25);
    // The script is told only the weights of each sample, not a train's own weight or fade, so the
    // trains are set to full weight here.
    for (int32_t j = 0; j < engine.GetTrainCount(); ++j) {
        engine.GetTrain(j)->weight = 1;
        engine.GetTrain(j)->fadingIn = false;
    }
    CSimWaveFieldGrid grid(&engine);
    grid.SetDetail(3);
    // a camera 8 m up, 300 m from the reference point, looking 0.3 rad down towards the north-east
    const SDouble4x4 hor = seatest::HorizontalFrame(geo[0] + 200 / 6371007.181, geo[1] - 220 / 6371007.181, 8);
    const SDouble3 north = {hor.m[0][0], hor.m[0][1], hor.m[0][2]}, east = {hor.m[1][0], hor.m[1][1], hor.m[1][2]};
    const SDouble3 up = {hor.m[2][0], hor.m[2][1], hor.m[2][2]}, at = {hor.m[3][0], hor.m[3][1], hor.m[3][2]};
    const double c = std::cos(0.3), s = std::sin(0.3);
    // Steps along north, east and down from the camera, with the three amounts multiplied by scale
    // and not normalised. At 600, the first corner is about 573 m north, 360 m east and 63 m up,
    // as s - 0.4 is negative.
    auto point = [&](double fwdN, double fwdE, double down, double scale) {
        return SDouble3{at.x + scale * (fwdN * north.x + fwdE * east.x - down * up.x),
                        at.y + scale * (fwdN * north.y + fwdE * east.y - down * up.y),
                        at.z + scale * (fwdN * north.z + fwdE * east.z - down * up.z)};
    };
    SWaveFieldCamera camera{};
    camera.position = at;
    const double corner[4][3] = {{c, 0.6, s - 0.4}, {0.6, c, s - 0.4}, {0.9, 0.5, s + 0.4}, {0.5, 0.9, s + 0.4}};
    // The table lists both upper corners, then both lower ones, each pair from north to east.
    // Taking 3 before 2 walks round the rectangle instead of crossing it.
    const int order[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i) {
        const double* k = corner[order[i]];
        camera.farCorners[i] = point(k[0], k[1], k[2], 600);
        camera.nearCorners[i] = point(k[0], k[1], k[2], 0.4);
    }
    camera.xAxis = {east.x - north.x, east.y - north.y, east.z - north.z};
    camera.viewportFactor = 1000;
    camera.farDistance = 600;
    grid.Step(at);
    SWaveFieldWindow window{};
    grid.Prepare(camera, 0, 0, &window);
    ASSERT_TRUE(window.visible);

    // Read after Step and Prepare, so that this is the origin the sample positions below are
    // relative to.
    SDouble3 gridOrigin = {grid.gridToGlobal.m[3][0], grid.gridToGlobal.m[3][1], grid.gridToGlobal.m[3][2]};
    SDouble3 gridGeo;
    SimGlobalToGeo(&gridGeo, &gridOrigin);
    std::ostringstream input;
    // At the default six digits a latitude near 0.9 could be off by 5e-7 radians, about 3 m on the
    // ground or a quarter of the 12 m train; 17 digits keep a double exact.
    input << std::setprecision(17) << geo[0] << ' ' << geo[1] << ' ' << gridGeo.x << ' ' << gridGeo.y << ' '
          << engine.GetTrainCount() << '\n';
    for (int32_t j = 0; j < engine.GetTrainCount(); ++j) {
        const SWaveTrain* t = engine.GetTrain(j);
        input << t->height << ' ' << t->length << ' ' << t->direction << '\n';
    }
    for (int32_t i = 0; i < grid.sampleCount; ++i) {
        const SWaveFieldSample& sample = grid.samples[i];
        input << sample.position.x << ' ' << sample.position.y;
        for (int32_t j = 0; j < engine.GetTrainCount(); ++j)
            input << ' ' << sample.trainWeight[j];
        input << '\n';
    }
    TempFolder folder;
    const std::string path = folder.Path("heights.py");
    std::ofstream(path) << kHeights;
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + path + "'", input.str(), output), 0) << "python3-numpy missing";
    std::istringstream lines(output);
    int outside = 0, nonzero = 0;
    double worst = 0;
    for (int32_t i = 0; i < grid.sampleCount; ++i) {
        double expected = 0, tolerance = 0;
        ASSERT_TRUE(lines >> expected >> tolerance) << "sample " << i;
        // The tolerance is 2e-5 m plus, for each train, the steepest possible slope times 1/2048
        // of a wavelength. The 1 m by 12 m train at weight 1 adds about 2 mm.
        const double error = std::fabs(grid.vertices[i].height - expected);
        worst = std::max(worst, error / tolerance);
        outside += error > tolerance;
        nonzero += std::fabs(expected) > 0.05;
    }
    EXPECT_EQ(outside, 0) << "worst error / tolerance " << worst;
    // More than a tenth of the samples must be expected above 5 cm in size, so a flat sea or zero
    // weights cannot pass.
    EXPECT_GT(nonzero, grid.sampleCount / 10);
}

} // namespace
