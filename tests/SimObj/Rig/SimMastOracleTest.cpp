// A pick ray against the bent mast against numpy: the ray meets the bent axis where the cubic of
// the ray's height and the curve's offset has its first root.
#include "SimObj/Rig/MastFixture.h"

#include "Q3D/Picking.h"
#include "support/RunTool.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using rigtest::BoatRigFixture;

// The ray o + t d in the mast's x-z plane meets x = s ((a z + b) z + c) z at the smallest t >= 0
// among the real roots of that cubic in t.
const char* const kCurveHit = R"(
import sys
import numpy as np
for line in sys.stdin:
    s, a, b, c, ox, oz, dx, dz = map(float, line.split())
    # x(t) = ox + t dx; z(t) = oz + t dz; s (a z^3 + b z^2 + c z) - x = 0
    z = np.poly1d([dz, oz])
    f = s * (a * z ** 3 + b * z ** 2 + c * z) - np.poly1d([dx, ox])
    roots = [r.real for r in f.roots if abs(r.imag) < 1e-9 and r.real >= 0]
    print(repr(min(roots)))
)";

class SimMastOracle : public BoatRigFixture {};

TEST_F(SimMastOracle, APickRayMeetsTheBentAxisWhereNumpyFindsTheCurve) {
    TempFolder folder;
    int32_t error = -1;
    mast->visual->LoadMesh(masttest::WriteMastMesh(folder, "ribbon.mesh", masttest::Ribbon(10, 0.1f, 2000)), &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(mast->visual->levels.count, 1);
    ASSERT_EQ(mast->visual->levels[0].indexCount, 2000 * 12);
    ASSERT_FLOAT_EQ(mast->visual->height, 10);
    mast->SetBendParams0({0.3f, 0.5f, 0.6f});
    mast->SetBending(0.4f);
    struct Ray {
        float ox, oz, dx, dz;
    };
    const Ray rays[] = {{3, 2, -1, 0}, {3, 8, -1, -0.2f}, {-4, 1, 1, 0.5f}, {2, 7, -0.8f, -0.6f}};
    std::ostringstream input;
    input.precision(9);
    std::vector<float> picked;
    for (const Ray& r : rays) {
        const double length = std::hypot(r.dx, r.dz);
        const SSimPickRay ray = {{r.ox, 0, r.oz}, {r.dx / length, 0, r.dz / length}, {0, 100, 1}, true};
        CQ3DPickedFaceArray faces;
        mast->visual->Pick(&ray, 0, 0, &faces);
        ASSERT_EQ(faces.GetCount(), 1);
        picked.push_back(faces.GetFace(0)->t / float(length)); // in units of the unscaled direction
        input << mast->bending << ' ' << mast->curveA << ' ' << mast->curveB << ' ' << mast->curveC << ' ' << r.ox
              << ' ' << r.oz << ' ' << r.dx << ' ' << r.dz << '\n';
    }
    const std::string script = folder.Path("hit.py");
    std::ofstream(script) << kCurveHit;
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + script + "'", input.str(), output), 0) << "python3-numpy missing";
    std::istringstream answers(output);
    for (size_t i = 0; i < picked.size(); ++i) {
        double t = 0;
        ASSERT_TRUE(answers >> t);
        // 2,000 rows of 5 mm: a chord of the cubic lies within a few micrometres of the curve.
        EXPECT_NEAR(picked[i], t, 1e-4) << "ray " << i;
    }
}

} // namespace
