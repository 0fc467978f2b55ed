// The boat's wind shadow: the merged cross-wind rectangle of its sails (checked against numpy for
// random pairs) and the samples the boat lays down.
#include "SimObj/SimBoat.h"
#include "SimObj/SimShadowRect.h"

#include "Sim/Phys/SimWindShadow.h"
#include "Sim/Scene/SceneSupport.h"
#include "support/RunTool.h"

#include <fstream>

#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {

// Exercises the merging of sail shadow rectangles, first on bare values and then through a whole
// boat stepped in a scene. The free tests build rectangles by hand or from a sail outline and pass
// them to ShadowRectMerge; the random one sends its pairs and results as text to a Python script
// and reads back two worst relative errors. The fixture makes a boat with its wind shadow enabled.
// Its tests add mast and sails before StartAndStep puts the boat into the scene, starts it and
// runs one update, and then read the samples.
SShadowRect Box(float uMin, float uMax, float zMin, float zMax, float blocking = 1) {
    SShadowRect r;
    r.uMin = uMin;
    r.uMax = uMax;
    r.zMin = zMin;
    r.zMax = zMax;
    r.area = (uMax - uMin) * (zMax - zMin);
    r.blocking = blocking;
    return r;
}

TEST(ShadowRect, TwoEqualRectanglesMergeToTheAreaAndProportionsOfOne) {
    // A sail across a wind blowing along x: u = y.
    const SSailOutline sail = {{{0, -1, 0}, {0, 2, 0}, {0, 2, 8}}, {0, 1, 3}, 0.5f};
    // The triangle itself covers 12, but the rectangle is its bounding box: u from -1 to 2 and z
    // from 0 to 8 give 3 * 8 = 24.
    const SShadowRect one = ShadowRectFromSail(sail, 0, 1);
    EXPECT_EQ(one.uMin, -1);
    EXPECT_EQ(one.uMax, 2);
    EXPECT_EQ(one.area, 24);
    SShadowRect merged;
    // Merging into a default-constructed rectangle has to take over the first one unchanged. The
    // second merge then overlaps completely: 24 + 24 - 24 = 24, still 3 wide and 8 high.
    ShadowRectMerge(merged, one);
    ShadowRectMerge(merged, one);
    EXPECT_NEAR(merged.area, 24, 1e-4);
    EXPECT_NEAR(merged.uMax - merged.uMin, 3, 1e-5);
    EXPECT_NEAR(merged.zMax - merged.zMin, 8, 1e-5);
    EXPECT_NEAR(merged.blocking, 0.5f, 1e-6);
    EXPECT_NEAR(merged.centre.z, 3, 1e-6);
}

// numpy computes overlap and union of each pair on its own and checks the merged rectangle: its area
// is a1 + a2 - overlap and its width over height that of the union.
const char kMergeCheck[] = R"(
import sys, numpy as np
d = np.loadtxt(sys.stdin, ndmin=2)
a, b, m = d[:, 0:4], d[:, 4:8], d[:, 8:10]
area = lambda r: (r[:, 1] - r[:, 0]) * (r[:, 3] - r[:, 2])
ou = np.clip(np.minimum(a[:, 1], b[:, 1]) - np.maximum(a[:, 0], b[:, 0]), 0, None)
oz = np.clip(np.minimum(a[:, 3], b[:, 3]) - np.maximum(a[:, 2], b[:, 2]), 0, None)
uw = np.maximum(a[:, 1], b[:, 1]) - np.minimum(a[:, 0], b[:, 0])
uh = np.maximum(a[:, 3], b[:, 3]) - np.minimum(a[:, 2], b[:, 2])
expected = area(a) + area(b) - ou * oz
print(np.max(np.abs(m[:, 0] * m[:, 1] - expected) / expected), np.max(np.abs(m[:, 0] / m[:, 1] - uw / uh) / (uw / uh)))
)";

TEST(ShadowRectOracle, RandomPairsMergeToTheSummedAreaWithoutTheOverlapInTheUnionsProportions) {
    TempFolder folder;
    const std::string script = folder.Path("merge.py");
    std::ofstream(script) << kMergeCheck;
    std::mt19937 random(56);
    std::uniform_real_distribution<float> at(-5, 5), size(0.1f, 6);
    std::ostringstream input;
    // Nine significant digits carry a float through text without loss, so the script sees the very
    // corners that were merged.
    input.precision(9);
    for (int i = 0; i < 500; ++i) {
        const float u1 = at(random), z1 = at(random), u2 = at(random), z2 = at(random);
        const SShadowRect a = Box(u1, u1 + size(random), z1, z1 + size(random));
        const SShadowRect b = Box(u2, u2 + size(random), z2, z2 + size(random));
        // The merge works in place, so it runs on a copy; a itself is still needed for the
        // script's input.
        SShadowRect merged = a;
        ShadowRectMerge(merged, b);
        input << a.uMin << ' ' << a.uMax << ' ' << a.zMin << ' ' << a.zMax << ' ' << b.uMin << ' ' << b.uMax << ' '
              << b.zMin << ' ' << b.zMax << ' ' << merged.uMax - merged.uMin << ' ' << merged.zMax - merged.zMin
              << '\n';
    }
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + script + "'", input.str(), output), 0) << "python3-numpy missing";
    std::istringstream result(output);
    // Starting at 1 makes empty script output fail both bounds below.
    double areaError = 1, aspectError = 1;
    result >> areaError >> aspectError;
    // Single-precision corners of up to 11 m: relative errors stay well below 1e-4.
    EXPECT_LT(areaError, 1e-4);
    EXPECT_LT(aspectError, 1e-4);
}

class BoatWindShadowTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        holder = new SceneHolder;
        boat = new CSimBoat(holder->manager, StrW(), StrW(), nullptr, RECT{});
        const SDouble3 geo = {0.9, 0.1, 0};
        boat->SetGeoPosition(&geo);
        boat->windShadowEnabled = true;
    }
    void TearDown() override {
        // The scene is stopped before it is deleted, and the library goes down last because the
        // scene's objects still need it.
        holder->scene->Stop();
        delete holder;
        StartedLibrary::TearDown();
    }
    // May run a second time in one test once the scene is stopped and the boat removed, since it
    // adds the boat again.
    void StartAndStep() {
        holder->scene->AddFrame(boat);
        SFrameTime frame = FrameOf(0.05f);
        holder->scene->Start(&frame);
        holder->scene->Update(&frame);
    }
    // Gives the sail a fixed outline that blocks 0.75, so two sails set up here coincide exactly.
    CSimSail* AddSail(CSimSail* sail, float hoisted) {
        sail->hoisted = hoisted;
        sail->size = 8;
        sail->outline = {{{0, -1, 1}, {0, 2, 1}, {-1, 2, 9}}, {-0.5f, 1, 4}, 0.75f};
        return sail;
    }
    SceneHolder* holder = nullptr;
    CSimBoat* boat = nullptr;
};

TEST_F(BoatWindShadowTest, ABoatWithoutMastNeverFeedsAWindShadow) {
    AddSail(boat->CreateJib(GUID{}), 1);
    StartAndStep();
    EXPECT_EQ(boat->windShadow, nullptr);
}

TEST_F(BoatWindShadowTest, WithNoSailHoistedTheSampleHasNoSizeAndBlocksFullyHalfwayUpTheMast) {
    CSimMast* mast = boat->CreateMast(GUID{});
    mast->length = 10;
    const SDouble3 foot = {2, 0, 1};
    mast->SetPosition(&foot);
    // A sail hoisted by 0.025 counts as not hoisted: it adds no rectangle, and the sample keeps
    // width and height 0.
    AddSail(boat->CreateJib(GUID{}), 0.025f);
    StartAndStep();
    ASSERT_NE(boat->windShadow, nullptr);
    ASSERT_GE(boat->windShadow->GetSampleCount(), 1);
    const SWindSample& s = boat->windShadow->Sample(0);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.blocking, 1);
    SDouble3 expected;
    // The mast foot stands at z = 1 and half of the length 10 is 5, hence z = 6 in boat
    // coordinates, taken to global ones by the boat's matrix.
    VecTransform_f3_d4x4_d3({2, 0, 6}, *boat->GetGlobalMatrix(), expected);
    EXPECT_NEAR(s.position.x, expected.x, 1e-3);
    EXPECT_NEAR(s.position.y, expected.y, 1e-3);
    EXPECT_NEAR(s.position.z, expected.z, 1e-3);
}

TEST_F(BoatWindShadowTest, TwoCoincidingSailsLayDownTheRectangleOfOne) {
    CSimMast* mast = boat->CreateMast(GUID{});
    mast->length = 10;
    AddSail(boat->CreateJib(GUID{}), 1);
    StartAndStep();
    ASSERT_NE(boat->windShadow, nullptr);
    // Copied rather than referenced, because the scene is stopped and started again before the
    // comparison.
    const SWindSample one = boat->windShadow->Sample(0);
    EXPECT_GT(one.width * one.height, 0);
    EXPECT_EQ(one.blocking, 0.75f);
    holder->scene->Stop();
    holder->scene->RemoveFrame(boat);
    AddSail(boat->CreateGennaker(GUID{}), 1);
    StartAndStep();
    ASSERT_NE(boat->windShadow, nullptr);
    const SWindSample two = boat->windShadow->Sample(0);
    // Equal area and equal proportions together mean equal width and height, so the second sail
    // adds nothing.
    EXPECT_NEAR(two.width * two.height, one.width * one.height, 1e-4);
    EXPECT_NEAR(two.width / two.height, one.width / one.height, 1e-5);
}

} // namespace
