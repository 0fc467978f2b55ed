// The sail frame: bands from the template, hoist, twist, and the per-step fill, side, flutter and ripple.
#include "SimObj/Parts/SimSails.h"
#include "SimObj/SimBoat.h"

#include "Sim/support/SimDoubles.h"
#include "support/RunTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <vector>

namespace {

// Drives a CSimSail through its fields: most tests set inputs on the sail or its five segments,
// call a setter or one Step, and read the results back from the same objects. UpdateSegments is
// replaced by a counter, so hand-set values such as shapeChord stay put and the number of
// requested reshapes can be checked. The fixture creates the segments before a test touches them.
// The closing oracle test sends the flapping inputs to a Python script and compares volume and
// frequency exactly.
class CountingSail : public CSimSail {
public:
    using CSimSail::CSimSail;
    void UpdateSegments() override { ++reshapes; }
    int reshapes = 0;
};

// The template's depth is its height: each band's depth shows which edges it asked for.
class HeightAsDepth : public ISailTemplateDepth {
public:
    float GetDepthAtHeight(const CItemArray<SFloat3>&, float h) override { return h; }
};

class SimSailTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        sail = new CountingSail(&manager, GUID{});
        ASSERT_TRUE(sail->CreateSegments());
        // The sound layer's own looping: Play and Stop then show in IsPlaying.
        for (CSimSound* s : {sail->flappingSound, sail->notHoistedSound}) {
            ASSERT_NE(s, nullptr);
            // The cast is unchecked and relies on FakeManager handing out sounds derived from
            // CDSSound.
            static_cast<CDSSound*>(s)->looped = true;
        }
    }
    void TearDown() override {
        delete sail;
        vertices.Clear();
        outline.Clear();
        StartedLibrary::TearDown();
    }
    // A 2 m by 5 m rectangle from the tack aft and up, closed.
    void RectangleTemplate() {
        sail->height = 5;
        sail->footLength = 2;
        for (SFloat3 p : {SFloat3{0, 0, 0}, {-2, 0, 0}, {-2, 0, 5}, {0, 0, 5}, {0, 0, 0}})
            outline.Add(p);
        // SetTemplate asks this source for the band depths, so it has to be in place before the
        // call.
        sail->templateDepth = &depth;
        sail->SetTemplate(vertices, outline);
    }
    void Step(float dt) {
        SSimStep step{};
        step.dt = dt;
        sail->Update(&step);
    }
    FakeManager manager;
    CountingSail* sail = nullptr;
    HeightAsDepth depth;
    CItemArray<SFloat3> vertices, outline;
};

} // namespace

TEST_F(SimSailTest, ConstructorMakesTwoLoopedSoundsWithTheirDistances) {
    auto* flapping = static_cast<FakeSound*>(sail->flappingSound);
    auto* hoisting = static_cast<FakeSound*>(sail->notHoistedSound);
    EXPECT_TRUE(flapping->looped);
    EXPECT_EQ(flapping->buffers, 1);
    EXPECT_EQ(flapping->minDistance, 40);
    EXPECT_EQ(hoisting->minDistance, 4);
}

TEST_F(SimSailTest, HoistClampsAndSoundsWhenLowered) {
    // The cases run in order on one sail, so each count includes the reshapes before it. The first
    // -0.5 is stored as 0 and reshapes; the second gives 0 again and the count stays 1.
    struct Case {
        float value, stored;
        bool sounding;
        int reshapes;
    } cases[] = {{-0.5f, 0, true, 1}, {-0.5f, 0, true, 1}, {1.7f, 1, false, 2}, {0.4f, 0.4f, false, 3}, {0, 0, true, 4}};
    for (const Case& c : cases) {
        sail->SetHoist(c.value);
        EXPECT_EQ(sail->hoisted, c.stored) << c.value;
        EXPECT_EQ(sail->notHoistedSound->IsPlaying(), c.sounding) << c.value;
        EXPECT_EQ(sail->reshapes, c.reshapes) << "a repeated value does not reshape";
    }
}

TEST_F(SimSailTest, TwistFollowsTheLimitAndTheSegmentHeights) {
    sail->height = 4;
    // A segment's twist is its share of the height, twistAbs * frameZ / height: with frameZ 2,
    // height 4 and twist 0.3 it is 0.15.
    for (int i = 0; i < kSailSegments; ++i)
        sail->segments[i]->frameZ = float(i);
    sail->SetTwistAbs(0.5f);
    EXPECT_EQ(sail->twistAbs, 0) << "no room under a zero limit";
    sail->SetTwistAbsMax(0.3f);
    sail->SetTwistAbs(0.5f);
    EXPECT_FLOAT_EQ(sail->twistAbs, 0.3f);
    EXPECT_FLOAT_EQ(sail->segments[2]->twist, 2 * 0.3f / 4);
    sail->SetTwistAbsMax(-1);
    EXPECT_EQ(sail->twistAbsMax, 0);
    EXPECT_EQ(sail->twistAbs, 0);
    EXPECT_EQ(sail->segments[4]->twist, 0);
    sail->SetTwistAbsMax(1);
    EXPECT_EQ(sail->twistAbs, 0) << "raising the limit does not raise the twist";
    // The limit is now 1, so 0.5 is not clamped away: the zero twist comes from the missing height
    // alone.
    sail->height = 0;
    sail->SetTwistAbs(0.5f);
    EXPECT_EQ(sail->segments[4]->twist, 0) << "no height, no twist";
}

TEST_F(SimSailTest, RectangleSplitsIntoFiveEqualBands) {
    RectangleTemplate();
    EXPECT_FLOAT_EQ(sail->designArea, 10);
    EXPECT_NEAR(sail->designCentreOfEffort.x, -1, 1e-6);
    EXPECT_NEAR(sail->designCentreOfEffort.z, 2.5f, 1e-5);
    for (int i = 0; i < kSailSegments; ++i) {
        const CSimSailSegment* s = sail->segments[i];
        EXPECT_FLOAT_EQ(s->area, 2) << i;
        EXPECT_FLOAT_EQ(s->bandCentre, float(i) + 0.5f) << i;
        EXPECT_FLOAT_EQ(s->meanChord, 2) << i;
        EXPECT_EQ(s->outline.count, 5) << "four corners, closed";
        // The repeated closing point is dropped and the centroid appended at index 4; each of the
        // four edges then makes a triangle with it.
        EXPECT_EQ(s->points.count, 5) << "with the centroid";
        EXPECT_EQ(s->points[4].y, 0);
        EXPECT_EQ(s->triangles.count, 4);
        // Four triangles of three corners make 12 indices, and the same triangles wound the other
        // way another 12, so the cloth has a face on both sides.
        EXPECT_EQ(s->indices.count, 24);
        EXPECT_EQ(s->indices[12], s->triangles[0].index[2]) << "the reversed faces follow";
        EXPECT_EQ(s->shapePoints.count, 5);
    }
    // The lowest band asks only its upper edge, the highest only its lower edge.
    EXPECT_FLOAT_EQ(sail->segments[0]->depth, 1);
    EXPECT_FLOAT_EQ(sail->segments[2]->depth, 2.5f);
    EXPECT_FLOAT_EQ(sail->segments[4]->depth, 4);
    EXPECT_FLOAT_EQ(sail->segments[0]->arcLength, ArcLengthFromDepth(2, 1));
}

TEST_F(SimSailTest, ThreeCornersGiveOneTriangleWithoutCentroid) {
    CItemArray<SFloat3> triangle;
    for (SFloat3 p : {SFloat3{0, 0, 0}, {-2, 0, 0}, {0, 0, 1}, {0, 0, 0}})
        triangle.Add(p);
    CSimSailSegment* s = sail->segments[0];
    s->SetShape(vertices, 0, 1, 1, 1e-4f, triangle);
    ASSERT_EQ(s->points.count, 3);
    ASSERT_EQ(s->triangles.count, 1);
    EXPECT_EQ(s->triangles[0].index[0], 2);
    EXPECT_EQ(s->triangles[0].index[1], 0);
    EXPECT_EQ(s->triangles[0].index[2], 1);
    EXPECT_FLOAT_EQ(s->area, 1);
    // The reference is the middle of the band's height, 0.5, and not the centroid, which lies at
    // 1/3.
    EXPECT_FLOAT_EQ(s->outline[0].z, -0.5f) << "relative to the band centre";

    CItemArray<SFloat3> none;
    // Shaping the same segment with an empty outline has to wipe the triangle from before.
    s->SetShape(vertices, 0, 1, 1, 1e-4f, none);
    EXPECT_EQ(s->triangles.count, 0);
    EXPECT_EQ(s->area, 0);
    EXPECT_EQ(s->outline.count, 0);
}

TEST_F(SimSailTest, LuffingFreezesTheSideAndItsEndJumps) {
    for (CSimSailSegment* s : sail->segments)
        s->sideTarget = -1;
    // One luffing segment puts the whole sail into luffing, which holds the side of all five at 1
    // although their target is -1.
    sail->segments[3]->luff = 0.4f;
    Step(0.1f);
    EXPECT_TRUE(sail->luffing);
    for (CSimSailSegment* s : sail->segments) {
        EXPECT_EQ(s->side, 1) << "frozen";
        EXPECT_FLOAT_EQ(s->fill, s->luff * 0.5f) << "filled from the other side";
    }
    sail->segments[3]->luff = 0;
    Step(0.1f);
    EXPECT_FALSE(sail->luffing);
    EXPECT_EQ(sail->segments[0]->side, -1) << "jumps as the luffing ends";
    // No luffing has just ended this time, so the side moves gradually: 0.2 of the distance 2,
    // from -1 to -0.6.
    sail->segments[0]->sideTarget = 1;
    Step(0.1f);
    EXPECT_FLOAT_EQ(sail->segments[0]->side, -1 + 0.2f * 2) << "then blends by min(2 dt, 0.9)";
    EXPECT_EQ(sail->segments[0]->fill, 1);
}

TEST_F(SimSailTest, FlutterAndTelltalesFollowTheirTargets) {
    sail->segments[1]->flutterTarget = 1;
    CItemArray<SSailTelltale> telltales;
    SSailTelltale t{};
    t.Frequency = 2;
    t.Amplitude = 0.5f;
    // Starting near 2 pi makes one step wrap the phase: 6 + 2 * 0.1 * 2 pi is about 7.257, which
    // becomes 0.973.
    t.Phase = 6;
    telltales.Add(t);
    sail->telltales = &telltales;
    Step(0.1f);
    // The level moves by 2 dt of its distance to the target, and the flutter is 1.5 times the
    // level.
    EXPECT_FLOAT_EQ(sail->segments[1]->flutterLevel, 0.2f);
    EXPECT_FLOAT_EQ(sail->segments[1]->flutter, 0.3f);
    const float phase = std::fmod(6 + 2 * 0.1f * 2 * std::numbers::pi_v<float>, 2 * std::numbers::pi_v<float>);
    EXPECT_NEAR(telltales[0].Phase, phase, 1e-5);
    EXPECT_NEAR(telltales[0].Deflection, 0.5f * std::sin(phase), 1e-5);
}

TEST_F(SimSailTest, RippleAgesByStepOverSampleTime) {
    sail->visibleWidth = 2;
    // A ramp survives linear interpolation unchanged, so the shift can be read off the values. One
    // step is 0.02 / 0.00625 = 3.2 samples: new sample 4 is read from old position 0.8, while
    // samples 0 to 3 would reach before the old start and are generated anew.
    for (int j = 0; j < kSailFlapSamples; ++j)
        sail->flapHistory[j] = float(j);
    Step(0.02f); // 3.2 samples
    for (int j = 4; j < kSailFlapSamples; ++j)
        EXPECT_NEAR(sail->flapHistory[j], float(j) - 3.2f, 1e-4) << j;
    // The new samples 0..3 are the ripple at the sample times, amplitude 0.01 for a still sail.
    const float period = 0.01f / 2;
    // The period is 0.005 s and the samples are 0.00625 s apart, so each older sample lies 1.25
    // turns further back from flapPhase, the phase at the end of the step.
    for (int j = 0; j <= 3; ++j)
        EXPECT_NEAR(sail->flapHistory[j], std::sin(sail->flapPhase - float(j) * 0.00625f * 2 * float(M_PI) / period),
                    1e-5);
    sail->visibleWidth = 0;
    Step(0.02f);
    for (int j = 0; j <= 3; ++j)
        EXPECT_EQ(sail->flapHistory[j], 0);
    EXPECT_EQ(sail->flapAmplitude, 0);
}

TEST_F(SimSailTest, FlappingSoundStartsAboveATenthOfAMetre) {
    sail->visibleWidth = 2;
    sail->windSpeed = 5;
    CSimSailSegment* s = sail->segments[2];
    s->flutter = 1;
    // Level and target are equal, so the step leaves the level alone, and 1.5 times the level
    // keeps the flutter at 1. The movement is flutter * shapeChord = 0.1001, just over the
    // threshold.
    s->flutterLevel = s->flutterTarget = 1 / 1.5f;
    s->shapeChord = 0.1001f;
    Step(0.02f);
    EXPECT_TRUE(sail->flappingSound->IsPlaying());
    const float ratio = s->flutter * s->shapeChord / 2;
    // The factor 64 is (windSpeed + 3) squared. A ratio of about 0.05005 gives x = 3.203, a volume
    // of -4994 and a frequency of 42899.
    const double x = double(ratio) * 64;
    EXPECT_EQ(sail->flappingSound->volume,
              int32_t(std::nearbyint((std::atan(std::pow(std::log10(x), 6) / 9.0) * 0.6366197 - 1.0) * 5000.0)));
    EXPECT_EQ(sail->flappingSound->frequency, uint32_t(std::nearbyint(22000.0 * (2 - ratio))));
    s->shapeChord = 0.1f;
    Step(0.02f);
    EXPECT_FALSE(sail->flappingSound->IsPlaying());
}

TEST_F(SimSailTest, LoweredSailPlansHeadAndClewAtTheTack) {
    // The plan needs the boat's horizon: a sail of its own hangs below a boat.
    CSimBoat* boat = new CSimBoat(nullptr, StrW(), StrW(), nullptr, RECT{});
    auto* hung = new CountingSail(nullptr, GUID{});
    boat->AddChild(hung);
    // The translation sits in the last row, so the sail's origin, where the lowered head and clew
    // collapse, is 2 m up.
    const SDouble4x4 place = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5, 0, 2, 1}}};
    hung->SetMatrix(&place);
    hung->head = {0.3f, 0, 8};
    hung->clew = {-3, 0, 0.2f};
    hung->SetHoist(0);
    SailPlanPoints plan{};
    hung->GetPlanPoints(plan);
    delete boat;
    EXPECT_NEAR(plan.Tack.z, 2, 1e-6);
    EXPECT_FLOAT_EQ(plan.Head.x, plan.Tack.x);
    EXPECT_FLOAT_EQ(plan.Head.z, plan.Tack.z);
    EXPECT_FLOAT_EQ(plan.Clew.x, plan.Tack.x);
    EXPECT_FLOAT_EQ(plan.WindFactor, 0.25f);
}

namespace {
class SimSailOracle : public SimSailTest {};
} // namespace

// numpy evaluates the flapping sound's volume and pitch from the same single-precision ratio m / width
// and wind speed in double, rounding half to even like the sail: every value must agree exactly.
TEST_F(SimSailOracle, FlappingVolumeAndFrequencyMatchNumpy) {
    std::mt19937 random(101);
    std::uniform_real_distribution<float> unit(0, 1);
    std::ostringstream input;
    input.precision(9);
    std::vector<std::pair<int32_t, uint32_t>> got;
    CSimSailSegment* s = sail->segments[0];
    s->flutter = 1;
    for (int i = 0; i < 500; ++i) {
        // The lower bounds keep m above the 0.1 threshold and the width away from 0. The ratio can
        // exceed 1, for example 3 / 0.5 = 6, where the frequency stops falling at 22000.
        const float m = 0.1001f + 3 * unit(random), width = 0.05f + 6 * unit(random), wind = 25 * unit(random);
        s->shapeChord = m;
        sail->visibleWidth = width;
        sail->windSpeed = wind;
        // Called directly, not through Update, so the flutter stays at 1 and the movement is
        // shapeChord itself.
        sail->UpdateFlapping(0.02f);
        got.push_back({sail->flappingSound->volume, sail->flappingSound->frequency});
        input << m / width << ' ' << wind << '\n';
    }
    TempFolder folder;
    const std::string script = folder.Path("flap.py");
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // on disk before it is run.
    std::ofstream(script) << R"(
import sys
import numpy as np
rows = np.loadtxt(sys.stdin, ndmin=2)
ratio = rows[:, 0].astype(np.float32).astype(np.float64)
wind = rows[:, 1].astype(np.float32).astype(np.float64)
x = ratio * (wind + 3.0) * (wind + 3.0)
volume = np.rint((np.arctan(np.log10(x) ** 6 / 9.0) * 0.6366197 - 1.0) * 5000.0)
frequency = np.rint(22000.0 * (2 - np.minimum(ratio, 1.0)))
for v, f in zip(volume, frequency): print('%d %d' % (v, f))
)";
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + script + "'", input.str(), output), 0) << "python3-numpy missing";
    std::istringstream lines(output);
    for (size_t i = 0; i < got.size(); ++i) {
        int64_t volume = 0, frequency = 0;
        ASSERT_TRUE(lines >> volume >> frequency);
        EXPECT_EQ(got[i].first, volume) << i;
        EXPECT_EQ(int64_t(got[i].second), frequency) << i;
    }
}
