// The sky-colour strip's 16 texels against numpy: the viewing direction from the camera's frame, the
// 16 elevations and the sky's scattering model evaluated in float32, for random places, headings,
// suns and moons.
#include "Sim/View/SimViewLight.h"

#include "Sim/Sky/SimSkyDome.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "korvanel/Sim.h"
#include "support/RunTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace {

// Reads one case per line as 21 numbers: the frame's three axes, the origin, the camera's forward
// axis, then the moon's and the sun's light directions, which it negates to point towards the
// light. A line with another count is skipped. Texel i looks i * 89.9 / 16 degrees above the
// horizon: texel 0 is level, texel 15 at 84.3 degrees aims about 100 km up over 10 km ahead. Each
// ray is sampled twice per light, and 48 integers are printed, red, green and blue for each texel.
const char* const kStrip = R"(
import sys
import numpy as np
f = np.float32
def dot(a, b):
    return f(a[0] * b[0] + a[1] * b[1] + a[2] * b[2])
def length(a):
    return f(np.sqrt(dot(a, a)))
def scale(c):
    x = f(1) - f(c)
    return f(0.25) * f(np.exp(f(-0.00287) + x * (f(0.459) + x * (f(3.83) + x * (f(-6.80) + x * f(5.25))))))
R0 = f(6371007.0); R2 = f(42644587675648.0); K = f(6.278442e-06); KD = f(2.5113768e-05)
W = np.array([5.6020455, 9.473284, 19.643803], dtype=f); PI4 = f(12.566371)
def colour(c, p, towards_moon, towards_sun):
    d = (p - c) / length(p - c)
    b = -dot(d, c)
    far = b + f(np.sqrt(max(b * b - (dot(c, c) - R2), f(0))))
    cl = length(c)
    off = f(np.exp((R0 - cl) * KD)) * scale(dot(d, c) / cl)
    l = far / f(2)
    q = c + d * (l / f(2))
    total = np.zeros(3, dtype=f)
    for L, kr, km, sun in ((towards_moon, f(0.0035), f(0.001), f(1)), (towards_sun, f(0.0045), f(0.001), f(20))):
        front = np.zeros(3, dtype=f)
        qq = q.copy()
        for sample in range(2):
            h = length(qq)
            e = f(np.exp((R0 - h) * KD))
            s = off + e * (scale(dot(L, qq) / h) - scale(dot(d, qq) / h))
            front += np.exp(-s * (W * kr * PI4 + km * PI4)).astype(f) * e * (l * K)
            qq = qq + d * l
        total += front * W * (kr * sun)
    return f(1) - np.exp(-f(4) * total).astype(f)
for line in sys.stdin:
    v = [float(t) for t in line.split()]
    if len(v) != 21:
        continue
    axes = np.array(v[0:9]).reshape(3, 3)          # rows: the frame's x, y, z axes (global)
    origin = np.array(v[9:12])
    forward = axes @ np.array(v[12:15])            # the camera's x axis in the horizontal frame
    fh = np.array([forward[0], forward[1], 0.0], dtype=f)
    fh = fh / length(fh)
    towards_moon = -np.array(v[15:18], dtype=f)
    towards_sun = -np.array(v[18:21], dtype=f)
    c = origin.astype(f)
    texels = []
    for i in range(16):
        t = f(np.deg2rad(90.0 - i * 89.9 / 16))
        ph = np.array([f(10000) * fh[0], f(10000) * fh[1], f(10000) / f(np.tan(t))], dtype=f)
        p = (origin + ph.astype(float) @ axes).astype(f)
        rgb = colour(c, p, towards_moon, towards_sun)
        texels.append(' '.join(str(int(np.floor(x * 255 + 0.5))) for x in rgb))
    print(' '.join(texels))
)";

// All cases go through a single Python run, one input line each, and the answers are read back in
// the same order. The fixed seed repeats the same engine sequence on every run.
TEST(SimViewSkyStripOracle, TexelsMatchNumpy) {
    std::mt19937 random(3121);
    std::uniform_real_distribution<double> u(-1, 1), height(1, 400);
    // Draws from the cube until a point falls inside the unit ball, which favours no direction.
    // The lower bound keeps the division away from tiny lengths.
    auto unit = [&] {
        for (;;) {
            const SDouble3 v = {u(random), u(random), u(random)};
            const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (l > 0.1 && l <= 1)
                return SDouble3{v.x / l, v.y / l, v.z / l};
        }
    };
    CSimSkyDome sky;
    constexpr int kCases = 24;
    std::ostringstream input;
    // 17 significant digits carry a double through text unchanged, so both sides start from the
    // same values.
    input.precision(17);
    std::vector<uint32_t> strips;
    for (int n = 0; n < kCases; ++n) {
        const SDouble3 up = unit();
        // The same base radius as R0 in the script, so each place lies 1 to 400 m above it.
        const double r = 6371007.0 + height(random);
        const SDouble3 at = {up.x * r, up.y * r, up.z * r};
        SDouble4x4 frame, inverse;
        SimMatrixCreateHorToGlb(&frame, &at);
        MatrixInvert_d4x4(frame, inverse);
        // Heading anywhere, pitch within 60 degrees of the horizon.
        const double heading = u(random) * 3.141592653589793, pitch = u(random) * 1.0472;
        // With the pitch held to 60 degrees the horizontal part is at least cos 60 = 0.5 long, so
        // the script can safely normalise it.
        const SDouble3 hor = {std::cos(pitch) * std::cos(heading), std::cos(pitch) * std::sin(heading),
                              std::sin(pitch)};
        SDouble3 forwardGlobal;
        VecRotate_d3_d4x4(hor, frame, forwardGlobal);
        SDouble4x4 camera = frame;
        // Only the x axis is turned and the other rows stay the frame's. The script is given this
        // axis alone, so its answer depends on no other row of the camera.
        camera.m[0][0] = forwardGlobal.x, camera.m[0][1] = forwardGlobal.y, camera.m[0][2] = forwardGlobal.z;
        // Suns and moons anywhere: light directions from the earth's centre (unit), high and low.
        const SDouble3 sunDir = unit(), moonDir = unit();
        const SFloat3 sunLight = {float(-sunDir.x), float(-sunDir.y), float(-sunDir.z)};
        const SFloat3 moonLight = {float(-moonDir.x), float(-moonDir.y), float(-moonDir.z)};
        uint32_t texels[kSkyStripWidth];
        ComputeSkyStrip(sky, frame, ViewHorizontalForward(camera, inverse), moonLight, sunLight, texels);
        strips.insert(strips.end(), texels, texels + kSkyStripWidth);
        for (int i = 0; i < 3; ++i)
            input << frame.m[i][0] << ' ' << frame.m[i][1] << ' ' << frame.m[i][2] << ' ';
        input << at.x << ' ' << at.y << ' ' << at.z << ' ' << forwardGlobal.x << ' ' << forwardGlobal.y << ' '
              << forwardGlobal.z << ' ';
        // Moon before sun, as the script slices them. The two are weighted differently there, 1
        // against 20, so a swap would change the colours.
        const SFloat3* lights[2] = {&moonLight, &sunLight};
        for (const SFloat3* l : lights)
            input << l->x << ' ' << l->y << ' ' << l->z << ' ';
        input << '\n';
    }
    TempFolder folder;
    const std::string path = folder.Path("strip.py");
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(path) << kStrip;
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + path + "'", input.str(), output), 0) << "python3-numpy missing";
    std::istringstream lines(output);
    for (int n = 0; n < kCases; ++n)
        for (int i = 0; i < kSkyStripWidth; ++i) {
            // Texel 3 of case 2 is element 2 * 16 + 3 = 35. The script's loop has 16 written in,
            // so the strip's width must stay equal to it.
            const uint32_t texel = strips[size_t(n * kSkyStripWidth + i)];
            EXPECT_EQ(texel >> 24, 0xFFu);
            // Shifts 16, 8 and 0 take red, green and blue, the order in which the script prints
            // them.
            for (int shift = 16; shift >= 0; shift -= 8) {
                int expected = -1;
                lines >> expected;
                // Stops the test at the first missing number, for every later comparison would
                // fail too.
                ASSERT_TRUE(lines) << "python printed too little";
                // One unit: float32 rounding of the direction and of the exponentials may move a
                // channel across a rounding boundary.
                EXPECT_LE(std::abs(int((texel >> shift) & 0xFF) - expected), 1)
                    << "case " << n << " texel " << i << " channel shift " << shift;
            }
        }
}

} // namespace
