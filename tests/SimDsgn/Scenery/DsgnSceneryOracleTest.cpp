// The scenery design beside python3: icons cut from a sheet that PIL wrote, the static objects' matrix
// against numpy's rotation product, and ground heights against numpy's scan of the same triangles.
#include "SimDsgn/Scenery/DsgnSceneryDesignFixture.h"

#include "SimDsgn/Scenery/DsgnSceneryChartIcons.h"

#include "bitmap/Bmp32.h"
#include "foundation/containers/StrWList.h"
#include "foundation/core/Exception.h"
#include "foundation/maths/Vectors.h"
#include "support/RunTool.h"

#include <random>
#include <sstream>

namespace {

using namespace dsgnscenerydesign;

// Checks the design against values that Python computes from the same data. A test hands the
// script its input as standard input, keeps the printed reference in a string stream and reads it
// back one value at a time, so the C++ loops must visit pixels, matrix entries or points in the
// order the script prints them. The reads are asserted, so a script that prints too little ends
// the test. The random generators have fixed seeds, so a rerun meets the same inputs.
class DsgnSceneryDesignOracle : public DsgnSceneryDesignTest {};

TEST_F(DsgnSceneryDesignOracle, AnIconIsItsCellOfTheSheetInAllFourChannels) {
    // Every pixel of the sheet differs from every other one; the reference is what PIL reads back.
    const std::string script = R"(
import sys
from PIL import Image
folder = sys.stdin.read().strip()
for width in (640, 319):
    sheet = Image.new('RGBA', (width, 32))
    sheet.putdata([(x & 255, (x >> 8) | (y << 2), (x * 7 + y * 29) & 255, 255 - ((x * 3 + y) & 127))
                   for y in range(32) for x in range(width)])
    sheet.save('%s/sheet%d.png' % (folder, width))
back = Image.open(folder + '/sheet640.png').convert('RGBA')
print(' '.join('%08x' % (a << 24 | r << 16 | g << 8 | b)
               for y in range(32) for (r, g, b, a) in (back.getpixel((x, y)) for x in range(288, 320))))
)";
    // The script has to run before the designs are made, because it writes both sheets. Red and
    // green alone tell any two pixels apart: x = 300, y = 5 gives red 44, green 1 | 20 = 21, blue
    // 197 and alpha 246, printed as f62c15c5. Icon 9 starts at 9 * 32 = 288, where the range read
    // back begins.
    std::istringstream expected(RunPythonOracle(script, folder.Path()));
    CDsgnScenery design(&manager, StrW(), Path("sheet640.png"), StrW());
    CBmp32 target(7, 5, false); // another size: made 32 x 32 first
    design.GetChartIcons()->GetIcon(9)->DrawToBmp(&target);
    // The loops below index 32 rows of 32 pixels, so a target left at 7 x 5 must end the test
    // here.
    ASSERT_EQ(target.GetWidth(), 32);
    ASSERT_EQ(target.GetHeight(), 32);
    int differing = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint32_t pixel = 0;
            ASSERT_TRUE(expected >> std::hex >> pixel);
            differing += target.GetScanLine(y)[x] != pixel;
        }
    EXPECT_EQ(differing, 0);
    // 319 is one pixel short of ten cells of 32, so the last cell would be incomplete and the
    // constructor must throw.
    EXPECT_THROW(CDsgnScenery(&manager, StrW(), Path("sheet319.png"), StrW()), CException);
}

TEST_F(DsgnSceneryDesignOracle, TheStaticMatrixIsNumpysRotationProductForRowVectors) {
    std::mt19937 random(4417);
    std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
    std::ostringstream input;
    // Nine digits carry a float through text unchanged, so numpy starts from the same angles.
    input.precision(9);
    std::vector<SDouble4x4> matrices;
    for (int k = 0; k < 50; ++k) {
        // Separate variables fix the order of the draws; three calls written as arguments could be
        // evaluated in any order.
        const float rx = angle(random), ry = angle(random), rz = angle(random);
        auto* object =
            As<CDsgnSceneryObjectStatic>(scenery->AddObjectStatic(&nowhere, &noFile, nullptr, nullptr));
        object->SetRotation(rx, ry, rz);
        matrices.push_back(object->staticObject->Matrix);
        input << rx << ' ' << ry << ' ' << rz << '\n';
    }
    const std::string script = R"(
import sys
import numpy as np
def rx(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0], [0, c, s], [0, -s, c]])
def ry(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, 0, -s], [0, 1, 0], [s, 0, c]])
def rz(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])
for line in sys.stdin.read().strip().split('\n'):
    a, b, c = (np.float64(np.float32(v)) for v in line.split())
    m = rx(a) @ ry(b) @ rz(c)
    print(' '.join('%.17g' % v for v in m.flatten()))
)";
    // With row vectors the product rx @ ry @ rz turns about x first, then y, then z. For a turn by
    // a about z alone the first row is (cos a, sin a, 0), the image of the x axis.
    std::istringstream expected(RunPythonOracle(script, input.str()));
    for (const SDouble4x4& m : matrices)
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                double value = 0;
                ASSERT_TRUE(expected >> value);
                EXPECT_NEAR(m.m[row][col], value, 1e-12) << row << ' ' << col;
            }
    EXPECT_EQ(matrices[0].m[3][3], 1.0);
}

TEST_F(DsgnSceneryDesignOracle, GroundHeightsEqualTheTerrainPlusTheOriginLessTheEarthsCurvature) {
    std::mt19937 random(90211);
    std::uniform_real_distribution<double> unit(0, 1);
    const SDouble3 origin = {0.4 + unit(random), 2 * unit(random) - 1, 40 * unit(random)};
    scenery->SetOrigin(&origin);
    // A random grid of 30 x 30 cells of 60 m, heights up to 80 m.
    const int n = 30;
    std::vector<IOVertexStruct> vertices;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            vertices.push_back({{-900 + 60.0 * x + 20 * unit(random), -900 + 60.0 * y + 20 * unit(random),
                                 80 * unit(random)},
                                {0, 0, 1},
                                {0, 0},
                                -1});
    std::vector<IOFaceStruct> faces;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // A row holds n + 1 = 31 vertices, so cell x = 2, y = 1 gives a = 33, b = 34, c = 65,
            // d = 64: two triangles, counterclockwise in plan. The random shifts stay below 20 m
            // against a spacing of 60 m, so no triangle turns over and the script's det > 0 keeps
            // them all.
            const int32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            faces.push_back({a, b, c});
            faces.push_back({a, c, d});
        }
    CStrWList<void> names;
    int32_t error = -1;
    scenery->GetTerrainMesh()->AddGeometry(vertices.data(), int32_t(vertices.size()), faces.data(),
                                           int32_t(faces.size()), &names, &error);
    ASSERT_EQ(error, 0);

    // Global points over (and some beside) the terrain at random heights.
    std::ostringstream input;
    input.precision(17);
    const SDouble4x4& h = *scenery->GetMatrixHorToGlb();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            input << h.m[r][c] << ' ';
    input << '\n' << vertices.size() << ' ' << faces.size() << '\n';
    for (const IOVertexStruct& v : vertices)
        input << v.Pos.x << ' ' << v.Pos.y << ' ' << v.Pos.z << '\n';
    for (const IOFaceStruct& f : faces)
        input << f.I0 << ' ' << f.I1 << ' ' << f.I2 << '\n';
    std::vector<SDouble3> points;
    for (int k = 0; k < 1000; ++k) {
        SDouble3 g;
        VecTransform_d3_d4x4({2000 * unit(random) - 1000, 2000 * unit(random) - 1000, 300 * unit(random) - 100}, h, g);
        points.push_back(g);
        input << g.x << ' ' << g.y << ' ' << g.z << '\n';
    }
    // The script brings a point back to the local frame, ignores its z, interpolates in the
    // triangle found and adds the origin's height above the sphere. Its drop is negative, so
    // subtracting it raises the result: 1000 m from the origin by about 1000000 / (2 * 6371007) =
    // 0.078 m, far more than the tolerance of 1e-3.
    const std::string script = R"(
import sys
import numpy as np
d = sys.stdin.read().split()
h = np.array(d[:16], float).reshape(4, 4); at = 16
nv, nf = int(d[at]), int(d[at + 1]); at += 2
v = np.array(d[at:at + 3 * nv], float).reshape(nv, 3); at += 3 * nv
f = np.array(d[at:at + 3 * nf], int).reshape(nf, 3); at += 3 * nf
g = np.array(d[at:], float).reshape(-1, 3)
R = 6371007.181
inv = np.linalg.inv(h)
local = np.hstack([g, np.ones((len(g), 1))]) @ inv
lift = np.linalg.norm(h[3, :3]) - R
a, b, c = v[f[:, 0]], v[f[:, 1]], v[f[:, 2]]
e1, e2 = b[:, :2] - a[:, :2], c[:, :2] - a[:, :2]
det = e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0]
for x, y in local[:, :2]:
    qx, qy = x - a[:, 0], y - a[:, 1]
    u = (qx * e2[:, 1] - qy * e2[:, 0]) / det
    w = (e1[:, 0] * qy - e1[:, 1] * qx) / det
    inside = (u >= 0) & (w >= 0) & (1 - u - w >= 0) & (det > 0)
    if not inside.any():
        print('miss')
        continue
    k = np.flatnonzero(inside)[0]
    t = (1 - u[k] - w[k]) * a[k, 2] + u[k] * b[k, 2] + w[k] * c[k, 2]
    xf, yf = np.float64(np.float32(x)), np.float64(np.float32(y))
    drop = np.sqrt(R * R - (xf * xf + yf * yf)) - R
    print('%.17g' % (t + lift - drop))
)";
    std::istringstream expected(RunPythonOracle(script, input.str()));
    int hits = 0, misses = 0;
    for (const SDouble3& p : points) {
        std::string word;
        ASSERT_TRUE(expected >> word);
        float height = 0;
        const bool found = scenery->GetGroundHeight(&p, &height);
        if (word == "miss") {
            EXPECT_FALSE(found);
            ++misses;
            continue;
        }
        ASSERT_TRUE(found) << p.x << ' ' << p.y << ' ' << p.z;
        EXPECT_NEAR(height, std::stod(word), 1e-3);
        ++hits;
    }
    // About 1800 x 1800 m of the 2000 x 2000 m drawn from lie over the grid, so some 810 of the
    // 1000 points should hit. The loose bounds make sure that both outcomes were really met.
    EXPECT_GT(hits, 500);
    EXPECT_GT(misses, 20);
}

} // namespace
