// A foil's working clipping plane: its unit normal equals numpy's float64 normalisation of the normal
// set, rounded to float32, within 2 units in the last place, over normals of many lengths.
#include "SimDsgn/Boat/DsgnBoat.h"

#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace {

class DsgnClippingPlaneOracle : public StartedLibrary {};

// The system's python, which has the Debian numpy package.
const char kDsgnNormalScript[] = R"(/usr/bin/python3 -c '
import sys, numpy as np
for line in sys.stdin:
    n = np.array(line.split(), dtype=np.float32).astype(np.float64)
    u = (n / np.sqrt((n * n).sum())).astype(np.float32)
    print(" ".join("%.9g" % x for x in u))
')";

// Distance in units in the last place between two floats of the same sign (or both near zero).
int64_t DsgnUlpDistance(float a, float b) {
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    const int64_t la = ia < 0 ? int64_t(INT32_MIN) - ia : ia, lb = ib < 0 ? int64_t(INT32_MIN) - ib : ib;
    return std::llabs(la - lb);
}

TEST_F(DsgnClippingPlaneOracle, UnitNormalsEqualNumpysRoundedToFloat) {
    std::mt19937 random(68);
    std::uniform_real_distribution<float> component(-1, 1), exponent(-2, 3);
    CDsgnBoat boat(nullptr, StrW());
    CDsgnFixedKeel* keel = boat.AddHull(nullptr)->CreateFixedKeel(nullptr);
    std::ostringstream input;
    input.precision(9);
    std::vector<SFloat3> found;
    for (int i = 0; i < 1000; ++i) {
        const float scale = std::pow(10.0f, exponent(random));
        SFloat3 normal = {component(random) * scale, component(random) * scale, component(random) * scale};
        // Every tenth has a zero component, as axis-aligned planes do.
        if (i % 10 == 0)
            normal.y = 0;
        const SHydroFoilClippingPlane plane = {nullptr, {0, 0, 0}, normal};
        keel->SetClippingPlane(&plane);
        found.push_back(keel->GetClippingPlaneNormalized()->normal);
        input << normal.x << ' ' << normal.y << ' ' << normal.z << '\n';
    }
    std::string output;
    ASSERT_EQ(RunTool(kDsgnNormalScript, input.str(), output), 0) << "python3 with numpy is needed";
    std::istringstream lines(output);
    for (size_t i = 0; i < found.size(); ++i) {
        float expected[3];
        for (float& value : expected)
            ASSERT_TRUE(lines >> value);
        const float got[3] = {found[i].x, found[i].y, found[i].z};
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(DsgnUlpDistance(got[k], expected[k]), 2) << "normal " << i << " component " << k;
    }
}

} // namespace
