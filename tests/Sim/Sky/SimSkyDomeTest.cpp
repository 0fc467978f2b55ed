// The sky's scattering model: the documented numbers, and a numpy float32 twin over random rays.
#include "Sim/Sky/SimSkyDome.h"

#include "support/RunTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <vector>

namespace {

TEST(SimSkyDomeTest, DocumentedNumbers) {
    // A cosine of 1 makes the polynomial's variable 0, so just its last constant remains: 0.25 *
    // exp(-0.00287) = 0.2492835.
    EXPECT_NEAR(ScatteringScale(1.0f), 0.2492835f, 1e-7);
    // Straight up from sea level: out of the atmosphere after 159275.36 m.
    const SFloat3 c = {6371007.0f, 0, 0}, up = {1, 0, 0};
    const float far = RayOuterSphereDistance(c, up, CSimSkyDome::kOuterRadiusSquared);
    EXPECT_NEAR(far, 159275.36f, 0.5f);
    // The ray is cut into two equal segments, each sampled at its middle, which puts the samples
    // at 1/4 and 3/4 of the way out.
    EXPECT_NEAR(far / 4, 39818.84f, 0.2f);
    EXPECT_NEAR(far * 3 / 4, 119456.52f, 0.4f);
    // From outside the sphere looking past it the discriminant is taken as 0.
    const SFloat3 outside = {7e6f, 0, 0}, sideways = {0, 1, 0};
    // The ray is perpendicular to the camera's position vector, so the other term is 0 too and the
    // result is exactly 0. Without the clamp the square root of a negative number would give NaN.
    EXPECT_EQ(RayOuterSphereDistance(outside, sideways, CSimSkyDome::kOuterRadiusSquared), 0.0f);

    // BuildGrid gets bare pointers and no sizes, so the caller must provide two floats for each
    // vertex and kIndexCount indices.
    std::vector<float> vertices(2 * CSimSkyDome::kVertexCount);
    std::vector<uint16_t> indices(CSimSkyDome::kIndexCount);
    CSimSkyDome::BuildGrid(vertices.data(), indices.data());
    EXPECT_FLOAT_EQ(vertices[0], -1.02f);
    EXPECT_FLOAT_EQ(vertices[1], 1.030303f);
    EXPECT_FLOAT_EQ(vertices[vertices.size() - 2], 1.02f);
    EXPECT_FLOAT_EQ(vertices[vertices.size() - 1], -1.030303f);
    // 50 x 33 cells of two triangles each: 1650 * 6 = 9900.
    EXPECT_EQ(CSimSkyDome::kIndexCount, 9900);
    // A row holds 51 vertices, so vertex 51 lies one row on from vertex 0. The cell's two
    // triangles share the edge between 1 and 51.
    const uint16_t firstCell[6] = {0, 1, 51, 51, 1, 52};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(indices[size_t(k)], firstCell[k]);
    // The last index is 1733, the last of the 51 x 34 vertices, so the grid is used to its far
    // corner.
    EXPECT_EQ(indices.back(), 51 * 33 + 50);
}

// Sun 30 degrees high, 3 degrees, 10 degrees below: the zenith is blue, the low sun reddens the
// horizon towards it, and the night sky is nearly black.
TEST(SimSkyDomeTest, SkyColoursFollowTheSun) {
    CSimSkyDome sky;
    const SDouble3 camera = {6371007.0 + 2, 0, 0};
    const SFloat3 moon = {0, 0, -1}; // under the earth
    // The camera stands on the +x axis, so x is up and the sun's height goes into x as a sine: 30
    // degrees gives (0.5, 0.866, 0). ComputeScattering must run first, because it fills the ray
    // direction and the two scattering terms that ComputeColor reads.
    auto colour = [&](double sunDegrees, const SDouble3& look) {
        const double a = sunDegrees * 3.141592653589793 / 180;
        const SFloat3 sun = {float(std::sin(a)), float(std::cos(a)), 0};
        SFloat3 d, m, s, out;
        const SDouble3 target = {camera.x + look.x, camera.y + look.y, camera.z + look.z};
        sky.ComputeScattering(camera, target, moon, sun, d, m, s);
        sky.ComputeColor(d, moon, sun, m, s, out);
        return out;
    };
    const SDouble3 zenith = {1000, 0, 0}, towardsSun = {0, 1000, 0};
    const SFloat3 day = colour(30, zenith);
    EXPECT_GT(day.z, day.y);
    EXPECT_GT(day.y, day.x);
    EXPECT_GT(day.z, 0.3f);
    const SFloat3 dusk = colour(3, towardsSun);
    const SFloat3 dayHorizon = colour(30, towardsSun);
    // Red is compared as a ratio to blue, so a difference in overall brightness between the two
    // skies does not decide the result.
    EXPECT_GT(dusk.x / dusk.z, dayHorizon.x / dayHorizon.z);
    const SFloat3 night = colour(-10, zenith);
    EXPECT_LT(night.x + night.y + night.z, 0.1f * (day.x + day.y + day.z));
}

// The twin rounds to float32 after each operation, since double intermediates would drift from the
// C++ results. It repeats the model's constants, so a change to them in the C++ has to be made
// here as well. Each input line needs at least 15 numbers, and each case prints 11 values: the
// scale, the outer distance, three channels each for moon and sun, and the colour. Index 0 of KR,
// KM and E belongs to the moon and index 1 to the sun.
const char* const kTwin = R"(
import sys
import numpy as np
f = np.float32
def dot(a, b):
    return f(f(f(a[0] * b[0]) + f(a[1] * b[1])) + f(a[2] * b[2]))
def length(a):
    return f(np.sqrt(dot(a, a)))
def scale(c):
    x = f(f(1) - c)
    inner = f(f(-6.80) + f(x * f(5.25)))
    inner = f(f(3.83) + f(x * inner))
    inner = f(f(0.459) + f(x * inner))
    inner = f(f(-0.00287) + f(x * inner))
    return f(f(0.25) * f(np.exp(inner)))
def outer(s, d, r2):
    b = f(-dot(d, s))
    disc = f(f(b * b) - f(dot(s, s) - r2))
    disc = max(disc, f(0))
    root = f(np.sqrt(disc))
    return max(f(b - root), f(b + root))
R0 = f(6371007.0); R2 = f(42644587675648.0); K = f(6.278442e-06); KD = f(2.5113768e-05)
W = [f(5.6020455), f(9.473284), f(19.643803)]; PI4 = f(12.566371)
KR = [f(0.0035), f(0.0045)]; KM = [f(0.001), f(0.001)]; E = [f(1.0), f(20.0)]; X = f(4.0)
out = []
for line in sys.stdin:
    v = [f(t) for t in line.split()]
    if len(v) < 15:
        continue
    c, p, lm, ls = v[0:3], v[3:6], v[6:9], v[9:12]
    cosine = v[12]
    ss = scale(cosine)
    dd = [f(p[k] - c[k]) for k in range(3)]
    dl = length(dd)
    d = [f(x / dl) for x in dd]
    far = outer(c, d, R2)
    cl = length(c)
    e0 = f(np.exp(f(f(R0 - cl) * KD)))
    off = f(e0 * scale(f(dot(d, c) / cl)))
    l = f(far / f(2))
    sl = f(l * K)
    q = [f(c[k] + f(f(d[k] * l) / f(2))) for k in range(3)]
    front = [[f(0)] * 3, [f(0)] * 3]
    for sample in range(2):
        h = length(q)
        e = f(np.exp(f(f(R0 - h) * KD)))
        vs = scale(f(dot(d, q) / h))
        for k, L in enumerate([lm, ls]):
            sc = f(off + f(e * f(scale(f(dot(L, q) / h)) - vs)))
            for ch in range(3):
                att = f(np.exp(f(-sc * f(f(f(W[ch] * KR[k]) * PI4) + f(KM[k] * PI4)))))
                front[k][ch] = f(front[k][ch] + f(f(att * e) * sl))
        q = [f(q[k] + f(d[k] * l)) for k in range(3)]
    cols = []
    for k in range(2):
        cols.append([f(f(front[k][ch] * W[ch]) * f(KR[k] * E[k])) for ch in range(3)])
    colour = [f(f(1) - f(np.exp(f(-X * f(cols[0][ch] + cols[1][ch]))))) for ch in range(3)]
    vals = [ss, far] + cols[0] + cols[1] + colour
    out.append(' '.join('%.9g' % x for x in vals))
print('\n'.join(out))
)";

// The fixed seed gives the same rays on each run with the same library, so a reported case number
// can be looked up again. All cases go through one Python process.
TEST(SimSkyDomeOracle, MatchesAFloat32Twin) {
    std::mt19937 random(122);
    std::uniform_real_distribution<float> u(-1, 1);
    auto unit = [&] {
        for (;;) {
            const float x = u(random), y = u(random), z = u(random);
            const float l = std::sqrt(x * x + y * y + z * z);
            // Dropping points outside the unit ball keeps directions evenly spread, where the
            // cube's corners would otherwise be favoured. Very short vectors are dropped because
            // dividing by their length magnifies rounding.
            if (l > 0.1f && l <= 1)
                return SFloat3{x / l, y / l, z / l};
        }
    };
    struct Case {
        SFloat3 c, p, moon, sun;
        float cosine;
    };
    std::vector<Case> cases;
    std::ostringstream input;
    // Nine significant digits are enough to read a float back unchanged, so both sides start from
    // the same values.
    input << std::setprecision(9);
    for (int n = 0; n < 10000; ++n) {
        Case k;
        // Rays from above sea level that do not dive into the earth.
        const SFloat3 up = unit();
        SFloat3 look = unit();
        // A ray pointing below the local horizontal is mirrored through the camera, which makes
        // its product with up positive.
        if (look.x * up.x + look.y * up.y + look.z * up.z < 0)
            look = {-look.x, -look.y, -look.z};
        // Heights run from 0 to 10000 m above the sea-level radius, and targets below lie 100 to
        // 40100 m away.
        const float r = 6371007.0f + (u(random) + 1) * 5000;
        k.c = {up.x * r, up.y * r, up.z * r};
        const float reach = 100 + (u(random) + 1) * 20000;
        k.p = {k.c.x + look.x * reach, k.c.y + look.y * reach, k.c.z + look.z * reach};
        k.moon = unit();
        k.sun = unit();
        k.cosine = u(random);
        cases.push_back(k);
        for (const SFloat3* v : {&k.c, &k.p, &k.moon, &k.sun})
            input << v->x << ' ' << v->y << ' ' << v->z << ' ';
        // Four vectors and the cosine make 13 numbers; the two zeros pad the line to the 15 that
        // the twin requires before it accepts it.
        input << k.cosine << " 0 0\n";
    }
    TempFolder folder;
    const std::string path = folder.Path("twin.py");
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before Python opens it.
    std::ofstream(path) << kTwin;
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + path + "'", input.str(), output), 0) << "python3-numpy missing";
    std::istringstream lines(output);
    CSimSkyDome sky;
    int worst = 0;
    double worstGap = 0;
    for (size_t n = 0; n < cases.size(); ++n) {
        // Values are read strictly in sequence, so one missing number would shift the cases after
        // it; the assertion stops the test instead.
        float expected[11];
        for (float& e : expected)
            ASSERT_TRUE(lines >> e) << "the twin gave too few values";
        const Case& k = cases[n];
        SFloat3 d, m, s, colour;
        sky.ComputeScattering({k.c.x, k.c.y, k.c.z}, {k.p.x, k.p.y, k.p.z}, k.moon, k.sun, d, m, s);
        sky.ComputeColor(d, k.moon, k.sun, m, s, colour);
        // The order must match the twin's vals list. The distance uses the direction d that
        // ComputeScattering has just normalised.
        const float got[11] = {ScatteringScale(k.cosine), RayOuterSphereDistance(k.c, d, CSimSkyDome::kOuterRadiusSquared),
                               m.x, m.y, m.z, s.x, s.y, s.z, colour.x, colour.y, colour.z};
        for (int v = 0; v < 11; ++v) {
            // The gap is relative for values above 1 and absolute below. A distance of 159275 m
            // may thus be off by about 0.3 m, while a colour channel may be off by 0.000002, and
            // values near 0 do not blow the ratio up.
            const double gap = std::fabs(double(got[v]) - expected[v]) / std::max(1.0, std::fabs(double(expected[v])));
            if (gap > worstGap) {
                worstGap = gap;
                worst = int(n);
            }
        }
    }
    // One check on the largest gap names the worst case instead of reporting up to 110000 separate
    // failures.
    EXPECT_LE(worstGap, 2e-6) << "case " << worst;
}

} // namespace
