// The sea against numpy and scipy: the profile tables' harmonics, the texels' encodings, the water
// height as the closed-form sum of the trains, and the buoyancy of clipped convex hulls.
#include "Sim/Sea/SeaFixtures.h"
#include "Sim/Sea/SimHydro.h"
#include "Sim/Sea/SimSeaTextures.h"

#include "foundation/maths/Matrix.h"
#include "support/RunTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>

namespace {

using namespace seatest;

// The profile's amplitudes and phase shifts in single precision, as the formulas give them.
const char* const kProfile = R"(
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
    A = a + b2 + b3 + b4
    omega = np.sqrt(f(9.80665) * k * (f(1) + (A * k) * (A * k)))
    return k, [f(0), a, b2, b3, b4], phi, omega
)";

// These tests pass null as the engine's first argument, so they need none of the device setup that
// the texture test does.
class SimSeaOracle : public StartedLibrary {};

// For each train the test sends height, length, amplitude and the whole elevation table to the
// script, which recovers the harmonics by a Fourier transform and compares them with the ones it
// computes from height and length alone.
TEST_F(SimSeaOracle, ElevationTablesHoldFourHarmonics) {
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    // Gentle and steep trains, the steepest past the phase shifts' limits.
    const SWaveSettings settings[] = {
        Manual({{0.5f, 40, 0.2f, true}, {2, 25, 1, true}, {3, 20, -2, true}, {1.5f, 6, 3, true}}),
        Manual({{0.05f, 3, 0, true}, {4, 12, 0, true}}, false),
    };
    // Nine significant digits are enough for a float to survive the trip through text unchanged.
    std::ostringstream input;
    input << std::setprecision(9);
    // Counts the trains over both settings, because the script prints one result line per train
    // and the reading loop must match it.
    int count = 0;
    // The 4 m by 12 m train has k * a = 1.047, so s is capped at 1 and the phase shifts sit at
    // their limits of -0.7, -0.95 and -1.178. The 3 m by 20 m train has s = 0.471, which gives a
    // second shift of -0.31, well inside the limit.
    for (const SWaveSettings& s : settings) {
        CSimWaveEngineImpl engine(nullptr, nullptr);
        engine.SetConditions(geo, &s, calm, 25);
        for (int32_t j = 0; j < engine.GetTrainCount(); ++j, ++count) {
            const SWaveTrain* t = engine.GetTrain(j);
            // The script walks through a flat list of numbers in steps of 3 + 1024, so this order
            // and a table length of 1024 are part of the format; a change here needs the same
            // change there.
            input << t->height << ' ' << t->length << ' ' << t->amplitude << '\n';
            for (float e : t->elevation)
                input << e << ' ';
            input << '\n';
        }
    }
    // With 1024 samples over one wavelength, rfft / 512 turns b * cos(m * (theta + phi)) into b *
    // exp(i * m * phi) at bin m, so one complex difference checks both amplitude and phase. Bin 0
    // comes out twice too large at that scale and is halved. The mean and the bins from 5 up must
    // vanish, which shows that the table holds nothing but the four harmonics.
    const std::string script = std::string(kProfile) + R"(
import sys
data = sys.stdin.read().split()
pos = 0
while pos < len(data):
    H, L, A = float(data[pos]), float(data[pos + 1]), float(data[pos + 2])
    table = np.array(data[pos + 3:pos + 3 + 1024], dtype=np.float64)
    pos += 3 + 1024
    k, b, phi, omega = profile(H, L)
    X = np.fft.rfft(table) / 512.0
    X[0] /= 2
    worstHarmonic = 0.0
    for m in range(1, 5):
        expected = float(b[m]) * np.exp(1j * m * float(phi[m]))
        worstHarmonic = max(worstHarmonic, abs(X[m] - expected))
    others = np.abs(np.concatenate([X[:1], X[5:]])).max()
    print(worstHarmonic / float(b[1]), others / float(b[1]), abs(A - float(b[1] + b[2] + b[3] + b[4])) / float(b[1]))
)";
    std::istringstream out(RunPythonOracle(script, input.str()));
    for (int i = 0; i < count; ++i) {
        double harmonic, other, amplitude;
        // Stops at the first line that cannot be read, since each later read from a failed stream
        // would fail too.
        ASSERT_TRUE(out >> harmonic >> other >> amplitude) << "train " << i;
        // The script divides its errors by the first harmonic, half the wave height, so the bounds
        // are relative: for a 2 m wave 1e-5 means a hundredth of a millimetre.
        EXPECT_LT(harmonic, 1e-5) << "train " << i;
        EXPECT_LT(other, 1e-5) << "train " << i;
        EXPECT_LT(amplitude, 1e-6) << "train " << i;
    }
}

class SimSeaTextureOracle : public SeaDeviceTest {};

// Each texture becomes three lines of input: its kind, the 4096 values from GetTexelValues and the
// 4096 words stored in the texture. The script encodes the values itself and counts the words that
// differ, so channel order is checked along with rounding.
TEST_F(SimSeaTextureOracle, TexelsAreNumpysEncodings) {
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    // Steep enough that slopes and curvatures pass 1 and the UNORM texels clamp.
    const SWaveSettings settings = Manual({{3, 12, 0.5f, true}, {0.4f, 30, -1, false}});
    std::ostringstream input;
    input << std::setprecision(9);
    int textures = 0;
    // With an empty list given to MakeDevice the engine must choose UNORM textures, and with
    // D3DFMT_A16B16G16R16 in the list it must choose half floats. The format assertion below holds
    // it to that.
    for (D3DFORMAT format : {D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16F}) {
        MakeDevice(format == D3DFMT_A16B16G16R16 ? std::vector<D3DFORMAT>{} : std::vector<D3DFORMAT>{D3DFMT_A16B16G16R16});
        {
            // The enclosing braces end the engine's life before the device and root are destroyed
            // below, as the engine is built on the manager and its trains hold textures.
            CSimWaveEngineImpl engine(&manager, nullptr);
            engine.SetConditions(geo, &settings, calm, 25);
            for (int32_t j = 0; j < engine.GetTrainCount(); ++j, ++textures) {
                const SWaveTrain* t = engine.GetTrain(j);
                ASSERT_EQ(t->texture->GetFormat(), format);
                // 1024 texels of four 16-bit channels, 8 bytes each.
                const std::vector<uint8_t> bytes = TopLevel(t->texture, 1024 * 8);
                input << (format == D3DFMT_A16B16G16R16 ? "unorm" : "half") << '\n';
                for (int32_t i = 0; i < 1024; ++i) {
                    float v[4];
                    t->GetTexelValues(i, v);
                    input << v[0] << ' ' << v[1] << ' ' << v[2] << ' ' << v[3] << ' ';
                }
                input << '\n';
                for (size_t w = 0; w < 4 * 1024; ++w) {
                    uint16_t word;
                    // Copying the two bytes avoids reading a byte buffer through a uint16_t
                    // pointer.
                    std::memcpy(&word, bytes.data() + 2 * w, 2);
                    input << word << ' ';
                }
                input << '\n';
            }
        }
        root->DeleteDevice(device);
        ObjectDestroy(root);
        // Cleared so that no pointer to the destroyed object remains when the next pass makes its
        // device.
        root = nullptr;
    }
    // UNORM clamps to -1..1 and then maps that range to 0..65535: 0 gives 32767.5, which rint
    // takes to the even 32768, and both 1 and 1.5 give 65535. The half format uses the same shift
    // and scale without a clamp, so 3 is stored as 2.0, the word 0x4000.
    const std::string script = R"(
import sys
import numpy as np
lines = sys.stdin.read().splitlines()
f = np.float32
for i in range(0, len(lines), 3):
    kind = lines[i]
    values = np.array(lines[i + 1].split(), dtype=np.float32)
    words = np.array(lines[i + 2].split(), dtype=np.uint16)
    if kind == 'unorm':
        v = np.clip(values, f(-1), f(1))
        expected = np.rint(((v + f(1)) * f(0.5)) * f(65535)).astype(np.uint16)
    else:
        expected = ((values + f(1)) * f(0.5)).astype(np.float16).view(np.uint16)
    clamped = int((np.abs(values) > 1).sum())
    print(kind, int((expected != words).sum()), clamped)
)";
    std::istringstream out(RunPythonOracle(script, input.str()));
    int clampedUnorm = 0;
    for (int i = 0; i < textures; ++i) {
        std::string kind;
        int mismatches, clamped;
        ASSERT_TRUE(out >> kind >> mismatches >> clamped) << "texture " << i;
        EXPECT_EQ(mismatches, 0) << kind << " texture " << i;
        // Only UNORM values count here, because the half encoding does not clamp. The check after
        // the loop keeps the test from passing on waves too gentle to reach the clamp.
        if (kind == "unorm")
            clampedUnorm += clamped;
    }
    EXPECT_GT(clampedUnorm, 0) << "no value needed clamping";
}

// The engine's heights are collected while the same times, frames and points are written out; the
// script then evaluates the sum in double precision and prints an expected height and a tolerance
// for each point.
TEST_F(SimSeaOracle, WaterHeightIsTheSumOfTheTrains) {
    const double geo[2] = {0.8, -0.05};
    const float wind[2] = {0, 0};
    // The script's exposure function repeats this grid's 200 rows and columns, its 100 m cells and
    // the formula for its bytes, so the two must change together. Outside the grid the script
    // takes an exposure of 1.
    GridOfCells grid(200, 200, 100.0);
    CSimWaveEngineImpl engine(nullptr, &grid);
    const SWaveSettings settings =
        Manual({{1.2f, 60, 0.4f, true}, {0.8f, 23, -1.3f, true}, {0.3f, 7, 2.9f, false}, {0.1f, 2.5f, -3, true}});
    engine.SetConditions(geo, &settings, wind, 25);
    SSimStep step = StepAt(0, 0);
    // Starting at time 0 matters: the script's fade-in weight, min(t / 3, 1), counts from there.
    engine.Start(&step);

    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    std::ostringstream input;
    input << std::setprecision(17);
    input << geo[0] << ' ' << geo[1] << ' ' << engine.GetTrainCount() << '\n';
    for (int32_t j = 0; j < engine.GetTrainCount(); ++j) {
        const SWaveTrain* t = engine.GetTrain(j);
        // The script reads the nonlinear flag but expects the same four harmonics either way, so
        // the flag must not alter the height.
        input << t->height << ' ' << t->length << ' ' << t->direction << ' ' << (t->nonlinear ? 1 : 0) << '\n';
    }
    // 100 times, each with 100 points in random frames: most within 15 km of the reference, some
    // where the trains fade out near 500 km. The first times fall within the fade-in.
    double t = 0;
    std::vector<float> heights;
    for (int time = 0; time < 100; ++time) {
        // The first ten times run from 0.25 to 2.5 s, giving fade-in weights from 0.083 to 0.833.
        // Every later step is at least 0.5 s, so from the eleventh time on the weight is 1.
        const float dt = time < 10 ? 0.25f : float(0.5 + 2 * unit(random));
        t += dt;
        step = StepAt(t, dt);
        // The test steps the trains itself, and must do so before asking for heights, so that
        // their phases belong to the time t written to the input.
        for (int32_t j = engine.GetTrainCount() - 1; j >= 0; --j)
            engine.GetTrain(j)->Step(&step);
        for (int k = 0; k < 100; ++k) {
            const double bearing = 2 * kPi * unit(random);
            // Five points in each hundred lie 485 to 505 km out. A train fades from 500 km less
            // 100 wavelengths, so the 60 m train starts at 494 km and the 2.5 m train only at
            // 499.75 km.
            const double distance = k % 20 == 0 ? 485000 + 20000 * unit(random) : 15000 * unit(random);
            // These flat formulas place the point only roughly, which is enough because the script
            // works out the distance again from latitude and longitude.
            const double lat = geo[0] + distance * std::cos(bearing) / 6371007.181;
            const double lon = geo[1] - distance * std::sin(bearing) / (6371007.181 * std::cos(geo[0]));
            const double height = 5 * unit(random);
            const SDouble4x4 frame = HorizontalFrame(lat, lon, height);
            // The point's z is random but is not sent to the script, so the height must not depend
            // on it.
            const SFloat3 point = {float(600 * unit(random) - 300), float(600 * unit(random) - 300),
                                   float(unit(random))};
            heights.push_back(engine.GetWaterHeightAt(nullptr, &frame, &point));
            input << t << ' ' << lat << ' ' << lon << ' ' << height << ' ' << point.x << ' ' << point.y << '\n';
        }
    }
    // Heights are relative to the frame's origin, so the base is minus the frame's height less the
    // drop of the sphere, 1.4 cm at x = y = 300 m. Phase and distance fade use the frame's origin
    // brought down to the sphere, while exposure uses the point itself. The tolerance allows half
    // a step of a 1024-entry table, pi / 1024 in angle, times the steepest possible slope: about 2
    // mm for the 1.2 m by 60 m train.
    const std::string script = std::string(kProfile) + R"(
import sys
data = sys.stdin.read().splitlines()
lat0, lon0, n = data[0].split()
lat0, lon0, n = float(lat0), float(lon0), int(n)
R = 6371007.181
def frame(lat, lon, h):
    cl, sl, co, so = np.cos(lat), np.sin(lat), np.cos(lon), np.sin(lon)
    up = np.array([cl * co, -cl * so, sl])
    north = np.array([-sl * co, sl * so, cl])
    east = np.array([-so, -co, 0.0])
    return (R + h) * up, np.array([north, east, up])
O0, axes0 = frame(lat0, lon0, 0.0)
trains = []
for line in data[1:1 + n]:
    H, L, d, nl = line.split()
    k, b, phi, omega = profile(float(H), float(L))
    offset = int(f(abs(f(d))) * f(100))
    trains.append((float(L), float(d), b, phi, float(omega), offset))
def exposure(cell_r, cell_c, offset):
    rows = cols = 200
    r, c = int(cell_r), int(cell_c)
    fr, fc = cell_r - r, cell_c - c
    i = r * cols + c
    byte = lambda j: float((j * 37 + offset) % 205)
    right = i + 1 if c + 1 < cols else i
    below = i + cols if i + cols < rows * cols else i
    diag = below + (right - i)
    return (byte(i) * (1 - fr) * (1 - fc) + byte(below) * fr * (1 - fc) + byte(right) * (1 - fr) * fc
            + byte(diag) * fr * fc) / 204.0
for line in data[1 + n:]:
    t, lat, lon, h, x, y = map(float, line.split())
    O, axes = frame(lat, lon, h)
    base = (R - np.linalg.norm(O)) + np.sqrt(R * R - (x * x + y * y)) - R
    Q = O * (R / np.linalg.norm(O))
    Qh = axes0 @ (Q - O0)
    D = np.hypot(Qh[0], Qh[1])
    P = O + x * axes[0] + y * axes[1]
    Ph = axes0 @ (P - O0)
    cell_r, cell_c = Ph[0] / 100.0, Ph[1] / 100.0
    inside = 0 <= cell_r <= 199 and 0 <= cell_c <= 199
    total, tolerance = base, 2e-5
    weight = min(t / 3.0, 1.0)
    for (L, d, b, phi, omega, offset) in trains:
        r0 = 500000.0 - 100.0 * L
        if D >= 500000.0:
            continue
        att = 1.0 if D <= r0 else 1.0 - (D - r0) / (500000.0 - r0)
        w = weight * att
        if w <= 0:
            continue
        e = exposure(cell_r, cell_c, offset) if inside else 1.0
        phase = np.fmod(omega * t / (2 * np.pi), 1.0)
        p = np.fmod(phase - (Qh[0] * np.cos(d) + Qh[1] * np.sin(d)) / L, 1.0)
        s = (x * np.cos(d) + y * np.sin(d)) / L - p
        theta = 2 * np.pi * s
        eta = sum(float(b[m]) * np.cos(m * (theta + float(phi[m]))) for m in range(1, 5))
        total += eta * e * w
        tolerance += np.pi * float(b[1] + 2 * b[2] + 3 * b[3] + 4 * b[4]) / 1024 * e * w
    print(repr(total), repr(tolerance))
)";
    std::istringstream out(RunPythonOracle(script, input.str()));
    int outside = 0;
    double worst = 0;
    for (size_t i = 0; i < heights.size(); ++i) {
        double expected, tolerance;
        ASSERT_TRUE(out >> expected >> tolerance) << "point " << i;
        // Dividing by each point's own tolerance makes the points comparable; a ratio above 1 is a
        // failure.
        worst = std::max(worst, std::fabs(heights[i] - expected) / tolerance);
        outside += std::fabs(heights[i] - expected) > tolerance;
    }
    EXPECT_EQ(outside, 0) << "worst error / tolerance " << worst;
}

// Random convex hulls at random poses in flat water: the pressure force is rho g times the volume
// under the surface, acting at its centroid, both from scipy's clipped hull.
TEST_F(SimSeaOracle, BuoyancyOfClippedConvexHulls) {
    // The script supplies the mesh as well as the answer: it returns the hull's triangles, from
    // which the CSimHydro is built, and the volume and centroid of the part under water.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    const int hulls = 60;
    std::ostringstream input;
    input << std::setprecision(17);
    std::vector<std::vector<SFloat3>> clouds;
    std::vector<SDouble4x4> poses;
    for (int h = 0; h < hulls; ++h) {
        const double size = 0.5 + 4 * unit(random);
        std::vector<SFloat3> cloud;
        for (int i = 0; i < 40; ++i)
            cloud.push_back({float(size * (unit(random) - 0.5)), float(0.5 * size * (unit(random) - 0.5)),
                             float(0.3 * size * (unit(random) - 0.5))});
        SDouble4x4 pose;
        const SDouble3 axis = {unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5};
        const double angle = 3 * unit(random);
        MatrixRotationAxis_d4x4_d3(axis, std::sin(angle), std::cos(angle), pose);
        pose.m[3][0] = 20 * (unit(random) - 0.5);
        pose.m[3][1] = 20 * (unit(random) - 0.5);
        // The origin's height lies between -0.3 and 0.2 times the size, below the surface in about
        // six cases of ten, so the hulls are a mix of dry, cut and fully submerged.
        pose.m[3][2] = size * 0.5 * (unit(random) - 0.6);
        clouds.push_back(cloud);
        poses.push_back(pose);
        for (const SFloat3& p : cloud)
            input << p.x << ' ' << p.y << ' ' << p.z << ' ';
        input << '\n';
        // Points are row vectors: rows 0 to 2 hold the rotation and row 3 the translation. The
        // fourth column is constant and is left out.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                input << pose.m[r][c] << ' ';
        input << '\n';
    }
    // ConvexHull does not orient its triangles, so those facing inwards are reversed; the
    // pressure's sign depends on outward faces. The wet part is the hull of the vertices below the
    // surface and the edge crossings: with ends at z = -1 and 3 the crossing is at t = 0.25. Fewer
    // than four points, or a hull too flat to build, count as zero volume. The centroid is taken
    // back to the hull's own axes, where the forces are given.
    const std::string script = R"(
import sys
import numpy as np
from scipy.spatial import ConvexHull
lines = sys.stdin.read().splitlines()
def volume_centroid(points):
    hull = ConvexHull(points)
    inner = points[hull.vertices].mean(axis=0)
    volume, moment = 0.0, np.zeros(3)
    for s in hull.simplices:
        a, b, c = points[s]
        v = abs(np.dot(a - inner, np.cross(b - inner, c - inner))) / 6.0
        volume += v
        moment += v * (a + b + c + inner) / 4.0
    return volume, moment / volume
for i in range(0, len(lines), 2):
    cloud = np.array(lines[i].split(), dtype=np.float32).astype(np.float64).reshape(-1, 3)
    pose = np.array(lines[i + 1].split(), dtype=np.float64).reshape(4, 3)
    rot, shift = pose[:3], pose[3]
    hull = ConvexHull(cloud)
    centre = cloud[hull.vertices].mean(axis=0)
    triangles = []
    for s in hull.simplices:
        a, b, c = cloud[s]
        if np.dot(np.cross(b - a, c - a), a - centre) < 0:
            s = [s[0], s[2], s[1]]
        triangles.append(s)
    # The part under z = 0 of the horizontal frame: the vertices below and the edges' crossings.
    world = cloud @ rot + shift
    below = [world[j] for j in hull.vertices if world[j][2] <= 0]
    edges = set()
    for s in hull.simplices:
        for u, v in ((s[0], s[1]), (s[1], s[2]), (s[2], s[0])):
            edges.add((min(u, v), max(u, v)))
    for u, v in edges:
        zu, zv = world[u][2], world[v][2]
        if (zu < 0) != (zv < 0) and zu != zv:
            t = zu / (zu - zv)
            below.append(world[u] + t * (world[v] - world[u]))
    volume, centroid = 0.0, np.zeros(3)
    if len(below) >= 4:
        try:
            volume, c = volume_centroid(np.array(below))
            centroid = np.linalg.solve(rot.T, c - shift)
        except Exception:
            volume = 0.0
    print(len(triangles), ' '.join(str(int(j)) for s in triangles for j in s))
    print(repr(volume), ' '.join(repr(v) for v in centroid))
)";
    std::istringstream out(RunPythonOracle(script, input.str()));
    FakeScene scene;
    // No conditions are set on this engine, so the water stays flat.
    CSimWaveEngineImpl sea(nullptr, nullptr);
    scene.waveEngine = &sea;
    const SDouble4x4 horToGlb = HorizontalFrame(0.6, 0.2);
    const float rho = 1025.0f;
    int submerged = 0;
    for (int h = 0; h < hulls; ++h) {
        int32_t triangleCount;
        ASSERT_TRUE(out >> triangleCount) << "hull " << h;
        std::vector<int32_t> indices(size_t(3 * triangleCount));
        for (int32_t& i : indices)
            out >> i;
        double volume;
        SDouble3 centroid;
        ASSERT_TRUE(out >> volume >> centroid.x >> centroid.y >> centroid.z) << "hull " << h;

        CSimHydro hydro;
        hydro.SetMesh(clouds[size_t(h)].data(), int32_t(clouds[size_t(h)].size()), indices.data(),
                      int32_t(indices.size()));
        SDouble4x4 global, glbToFrame;
        // The pose is relative to the horizontal frame, and with row vectors it comes first in the
        // product.
        MatrixMultiplyAffine_d4x4(poses[size_t(h)], horToGlb, global);
        MatrixInvert_d4x4(global, glbToFrame);
        hydro.TransformPoints(&global);
        // Storing the same points as the previous ones leaves the hull at rest.
        hydro.StorePreviousPoints();
        SHydroArea wetted;
        SimForceValues pressure;
        const SHydroForceInput in = {&scene, &horToGlb, &glbToFrame, 10, rho, 0, 0, true, false, nullptr};
        hydro.CalcForces(&wetted, &pressure, nullptr, nullptr, in);

        SFloat3 upHor;
        // The third row of horToGlb is the local vertical in global axes. It is turned into the
        // hull's axes because the pressure values are given there.
        VecRotate_f3_d4x4({float(horToGlb.m[2][0]), float(horToGlb.m[2][1]), float(horToGlb.m[2][2])}, glbToFrame,
                          upHor);
        const double lift = double(rho) * 9.80665 * volume;
        const SDouble3 force = {lift * upHor.x, lift * upHor.y, lift * upHor.z};
        const SDouble3 moment = VecCross_d3(centroid, force);
        // The floor keeps the tolerance above zero for a dry hull, whose expected force and moment
        // are both zero. The arm below has a floor of 1 for the same reason, when the centroid is
        // close to the origin.
        const double scale = std::max(lift, 1e-3);
        const double arm = std::max(VecLength_d3(centroid), 1.0);
        submerged += volume > 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(pressure[i], (&force.x)[i], 1e-5 * scale) << "hull " << h << " force " << i;
            EXPECT_NEAR(pressure[3 + i], (&moment.x)[i], 1e-5 * scale * arm) << "hull " << h << " moment " << i;
        }
    }
    // Makes sure that more than half of the hulls had some volume under water, so the comparisons
    // were not mostly of zeros.
    EXPECT_GT(submerged, hulls / 2);
}

} // namespace
