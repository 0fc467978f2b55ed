// The floater's hydrostatics beside scipy and numpy: random convex hulls at random positions and
// attitudes (displaced volumes from half-space intersections, areas from a per-triangle clip), and
// the roll and pitch stiffness summed over a hull whose faces the waterline does not cut.
#include "SimDsgn/Floater/DsgnFloater.h"

#include "SimDsgn/Floater/FloaterFixtures.h"

#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>

namespace {

class DsgnFloaterHydroOracle : public StartedLibrary {};

// Input lines: n, n points (floater coordinates), the 16 values of the floater's matrix (row vectors:
// world = p M). Output per line: the hull's triangle count and its indices, facing outwards; then
// MassCalc, HydroKz, the waterline (XMin XMax YMin YMax), HydroArea and AeroArea (x y z).
const char kDsgnHullScript[] = R"(
import sys, numpy as np
from scipy.spatial import ConvexHull, HalfspaceIntersection
from scipy.optimize import linprog
rho, g = 1024.0, 9.80665

def below(hull, level):
    hs = np.vstack([hull.equations, [0.0, 0.0, 1.0, -level]])
    norm = np.linalg.norm(hs[:, :3], axis=1)
    # The centre of the largest ball inside: a point strictly within the clipped hull.
    lp = linprog(np.r_[0, 0, 0, -1], A_ub=np.c_[hs[:, :3], norm], b_ub=-hs[:, 3],
                 bounds=[(None, None)] * 3 + [(0, None)])
    points = HalfspaceIntersection(hs, lp.x[:3]).intersections
    return ConvexHull(points).volume, points

def clip(poly, d):
    out = []
    for i in range(len(poly)):
        a, b = poly[i], poly[(i + 1) % len(poly)]
        da, db = d(a), d(b)
        if da >= 0:
            out.append(a)
        if da * db < 0:
            out.append(a + da / (da - db) * (b - a))
    return out

def doubled_area(poly):
    s = np.zeros(3)
    for i in range(1, len(poly) - 1):
        s += np.cross(poly[i] - poly[0], poly[i + 1] - poly[0])
    return s

for line in sys.stdin:
    v = np.array(line.split(), dtype=np.float64)
    n = int(v[0])
    P = v[1:1 + 3 * n].reshape(n, 3)
    M = v[1 + 3 * n:17 + 3 * n].reshape(4, 4)
    R, t = M[:3, :3], M[3, :3]
    W = P @ R + t
    hull = ConvexHull(W)
    centre = W[hull.vertices].mean(axis=0)
    tris = []
    for s in hull.simplices:
        a, b, c = W[s]
        tris.append([s[0], s[1], s[2]] if np.dot(np.cross(b - a, c - a), a - centre) > 0 else [s[0], s[2], s[1]])
    v0, points = below(hull, 0.0)
    vup, _ = below(hull, 0.05)
    vdown, _ = below(hull, -0.05)
    section = (points[np.abs(points[:, 2]) < 1e-9] - t) @ np.linalg.inv(R)
    depth = lambda p: -(p @ R[:, 2] + t[2])
    height = lambda p: p @ R[:, 2] + t[2]
    wet, aero = 0.0, np.zeros(3)
    for tri in tris:
        corners = list(P[tri])
        normal = np.cross(corners[1] - corners[0], corners[2] - corners[0])
        wet += np.linalg.norm(doubled_area(clip(corners, depth))) / 2
        dry = doubled_area(clip(corners, height))
        for k in range(3):
            if normal[k] > 0:
                aero[k] += abs(dry[k]) / 2
    print(len(tris), " ".join(str(i) for tri in tris for i in tri))
    values = [rho * v0, rho * g * (vup - vdown) / 0.1, section[:, 0].min(), section[:, 0].max(),
              section[:, 1].min(), section[:, 1].max(), wet, *aero]
    print(" ".join("%.12g" % x for x in values))
)";

// Input: the triangles' corners, nine numbers a line. Output: the sum over the triangles wholly at or
// below z = 0 facing -x of (area projected onto yz) (cy^2 + cz^2), and the same facing -y with
// (area onto xz) (cx^2 + cz^2).
const char kDsgnSecondMomentScript[] = R"(
import sys, numpy as np
t = np.array([l.split() for l in sys.stdin], dtype=np.float64).reshape(-1, 3, 3)
k = np.cross(t[:, 1] - t[:, 0], t[:, 2] - t[:, 0])
c = t.mean(axis=1)
wet = t[:, :, 2].max(axis=1) <= 0
sx = (np.abs(k[:, 0]) / 2 * (c[:, 1] ** 2 + c[:, 2] ** 2))[wet & (k[:, 0] < 0)].sum()
sy = (np.abs(k[:, 1]) / 2 * (c[:, 0] ** 2 + c[:, 2] ** 2))[wet & (k[:, 1] < 0)].sum()
print("%.12g %.12g" % (sx, sy))
)";

struct SHullCase {
    std::vector<SFloat3> points;
    std::unique_ptr<CDsgnFloater> floater;
};

TEST_F(DsgnFloaterHydroOracle, RandomConvexHullsFloatAsScipyAndNumpySay) {
    std::mt19937 random(72);
    std::uniform_real_distribution<float> unit(-1, 1), size(0.5f, 2), fraction(0.3f, 0.7f);
    std::uniform_int_distribution<int> count(12, 30);
    std::vector<SHullCase> cases(200);
    std::ostringstream input;
    input.precision(9);
    for (SHullCase& c : cases) {
        const SFloat3 axes = {size(random), size(random), size(random)}, shift = {unit(random), unit(random), unit(random)};
        for (int i = count(random); i > 0; --i) {
            // Points inside an ellipsoid: the hull's own vertices among them.
            SFloat3 p;
            do
                p = {unit(random), unit(random), unit(random)};
            while (p.x * p.x + p.y * p.y + p.z * p.z > 1);
            c.points.push_back({shift.x + axes.x * p.x, shift.y + axes.y * p.y, shift.z + axes.z * p.z});
        }
        c.floater = std::make_unique<CDsgnFloater>(nullptr);
        const SFloat3 r0 = {0.6f * unit(random), 0.6f * unit(random), float(M_PI) * unit(random)};
        SFloat3 pos0 = {5 * unit(random), 5 * unit(random), 0};
        c.floater->SetR0(&r0);
        c.floater->SetPos0(&pos0);
        // The water surface between 30 and 70 % of the hull's height, so that 5 cm either way cuts it.
        const SDouble4x4& m = *c.floater->GetMatrix();
        double low = 1e9, high = -1e9;
        for (const SFloat3& p : c.points) {
            const double z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2];
            low = std::min(low, z);
            high = std::max(high, z);
        }
        pos0.z = -float(low + fraction(random) * (high - low));
        c.floater->SetPos0(&pos0);
        const SDouble4x4& placed = *c.floater->GetMatrix();
        input << c.points.size();
        for (const SFloat3& p : c.points)
            input << ' ' << p.x << ' ' << p.y << ' ' << p.z;
        input.precision(17);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                input << ' ' << placed.m[row][col];
        input.precision(9);
        input << '\n';
    }
    std::istringstream output(RunPythonOracle(kDsgnHullScript, input.str()));
    int index = 0;
    for (SHullCase& c : cases) {
        SCOPED_TRACE("hull " + std::to_string(index++));
        int32_t triangles = 0;
        ASSERT_TRUE(output >> triangles);
        std::vector<uint32_t> indices(size_t(3 * triangles));
        for (uint32_t& i : indices)
            ASSERT_TRUE(output >> i);
        double expected[10];
        for (double& value : expected)
            ASSERT_TRUE(output >> value);
        CDsgnFloater& f = *c.floater;
        f.SetCalcMesh(c.points.data(), int32_t(c.points.size()), indices.data(), int32_t(indices.size()));
        const double found[10] = {f.GetMassCalc(),        f.GetHydroKz(),         f.GetWaterline()->xMin,
                                  f.GetWaterline()->xMax, f.GetWaterline()->yMin, f.GetWaterline()->yMax,
                                  f.GetHydroArea(),       f.GetAeroArea()->x,     f.GetAeroArea()->y,
                                  f.GetAeroArea()->z};
        const char* names[10] = {"MassCalc", "HydroKz", "XMin", "XMax", "YMin", "YMax",
                                 "HydroArea", "AeroArea.x", "AeroArea.y", "AeroArea.z"};
        // Single-precision sums over a few dozen triangles: 1e-4 of the value, of a metre for the
        // waterline and of a square metre for areas that may come out near 0.
        for (int k = 0; k < 10; ++k)
            EXPECT_NEAR(found[k], expected[k], 1e-4 * std::max(1.0, std::fabs(expected[k]))) << names[k];
    }
}

TEST_F(DsgnFloaterHydroOracle, HydroKRIsTheWettedFacesSecondMomentNotTheWaterplanes) {
    // Faces divided at the waterline z = 0: the wetted part is whole triangles of the fixture.
    const std::vector<float> levels[3] = {{-1, -0.25f, 1}, {-0.5f, 0.125f, 0.5f}, {-0.5f, -0.2f, 0, 0.5f}};
    const FloaterHull hull = FloaterLevelBox(levels);
    CDsgnFloater floater(nullptr);
    hull.SetOn(floater);
    // Turning about the vertical leaves the waterline where it is in floater coordinates.
    const SFloat3 r0 = {0, 0, 0.7f};
    floater.SetR0(&r0);
    std::ostringstream input;
    input.precision(9);
    for (size_t t = 0; t < hull.indices.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
            const SFloat3& p = hull.vertices[hull.indices[t + size_t(k)]];
            input << p.x << ' ' << p.y << ' ' << p.z << ' ';
        }
        input << '\n';
    }
    std::istringstream output(RunPythonOracle(kDsgnSecondMomentScript, input.str()));
    double sx = 0, sy = 0;
    ASSERT_TRUE(output >> sx >> sy);
    const double rhoG = 1024.0 * 9.80665;
    EXPECT_NEAR(floater.GetHydroKR()->x, rhoG * sx, 1e-5 * rhoG * sx);
    EXPECT_NEAR(floater.GetHydroKR()->y, rhoG * sy, 1e-5 * rhoG * sy);
    // The waterplane's own second moments (B^3 L / 12 about x) are other figures: the physics file
    // carries this sum, which the floater physics scales by the roll and pitch angles.
    EXPECT_GT(std::fabs(floater.GetHydroKR()->x - rhoG * 2.0 / 12), 0.1 * rhoG * sx);
}

} // namespace
