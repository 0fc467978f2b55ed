// The mainsail: camber controls, reef and battens.
#include "SimObj/Parts/SimSails.h"
#include "SimObj/Sails/SimMainsailSegment.h"

#include "Sim/support/SimDoubles.h"

#include <gtest/gtest.h>

namespace {

// Answers one depth for every height and ignores the outline, so every band of the sail gets the
// same camber. A test that changes the depth must call SetTemplate again before the segments'
// limits follow it.
class MainsailConstantDepth : public ISailTemplateDepth {
public:
    float GetDepthAtHeight(const CItemArray<SFloat3>&, float) override { return depth; }
    float depth = 0.2f;
};

class SimMainsailTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        // Built straight on the manager, without mast, bracket or boom, so no bend or boom angle
        // enters the numbers in these tests.
        sail = new CSimMainsail(&manager, GUID{});
        // A 2 m by 5 m cloth.
        sail->height = 5;
        sail->footLength = 2;
        // The outline is closed: its last point repeats the first.
        for (SFloat3 p : {SFloat3{0, 0, 0}, {-2, 0, 0}, {-2, 0, 5}, {0, 0, 5}, {0, 0, 0}})
            outline.Add(p);
        // The sail keeps a plain pointer to a member of the fixture, set before SetTemplate so
        // that the limits are worked out from it.
        sail->templateDepth = &depth;
        sail->SetTemplate(vertices, outline);
    }
    void TearDown() override {
        // The sail goes first, while the manager and the depth source it points to still exist.
        delete sail;
        vertices.Clear();
        outline.Clear();
        StartedLibrary::TearDown();
    }
    FakeManager manager;
    CSimMainsail* sail = nullptr;
    MainsailConstantDepth depth;
    CItemArray<SFloat3> vertices, outline;
};

} // namespace

TEST_F(SimMainsailTest, ChordLimitsComeFromTheMeanChordAndTheCloth) {
    for (int i = 0; i < kSailSegments; ++i) {
        const CSimMainsailSegment* s = sail->Segment(i);
        EXPECT_FLOAT_EQ(s->chordMin, 0.95f * 2) << i;
        EXPECT_FLOAT_EQ(s->chordMax, std::min(2 * 1.05f, s->arcLength * 0.9975f)) << i;
    }
    // A flat template: the cloth is only as long as the chord, so the limit is the cloth.
    depth.depth = 0;
    // The flat arc is 2 m long, so 2 * 0.9975 = 1.995 is below the 2.1 that the mean chord would
    // allow.
    sail->SetTemplate(vertices, outline);
    EXPECT_FLOAT_EQ(sail->Segment(0)->chordMax, 2 * 0.9975f);
}

TEST_F(SimMainsailTest, CurvatureClampsAndSetsTheChord) {
    struct Case {
        float bottom, top, storedBottom, storedTop;
        // Off for the first case, because the formula below uses the values as given and not as
        // clamped.
        bool checkChord;
    } cases[] = {{1.5f, -1, 1, 0, false}, {0, 0, 0, 0, true}, {1, 1, 1, 1, true}, {0.2f, 0.7f, 0.2f, 0.7f, true}};
    sail->UpdateSegments(); // as at the start; the sail is born hoisted
    for (const Case& c : cases) {
        sail->SetCurvature(c.bottom, c.top);
        EXPECT_EQ(sail->curvatureBottom, c.storedBottom);
        EXPECT_EQ(sail->curvatureTop, c.storedTop);
        if (!c.checkChord)
            continue;
        for (int i = 0; i < kSailSegments; ++i) {
            const CSimMainsailSegment* s = sail->Segment(i);
            // t runs from the bottom control at the foot to the top control at the head.
            const float h = s->relativeHeight;
            // At the foot t equals the bottom control, at the head the top one. For 0.2 and 0.7 at
            // half height it is 0.6 * 0.85 = 0.51. A larger t shortens the chord and so deepens
            // the camber.
            const float t = (c.bottom + h * (1 - c.bottom)) * ((c.top - 1) * h + 1);
            const float chord = s->chordMax - (s->chordMax - s->chordMin) * t;
            EXPECT_NEAR(s->chordScale * s->meanChord, chord, 1e-5) << i;
            EXPECT_NEAR(s->depthScale * s->depth, DepthFromArcLength(chord, s->arcLength), 1e-6) << i;
            EXPECT_GT(s->attackOffset, 0);
            EXPECT_LE(s->attackOffset, 0.5235988f);
        }
    }
    // The same values again change nothing.
    sail->Segment(2)->chordScale = 7;
    sail->SetCurvature(0.2f, 0.7f);
    EXPECT_EQ(sail->Segment(2)->chordScale, 7);
}

TEST_F(SimMainsailTest, ReefLowersTheSegmentFramesAndTheArea) {
    sail->UpdateSegments(); // as at the start; the sail is born hoisted
    EXPECT_EQ(sail->reefedHeight, 0);
    for (int i = 0; i < kSailSegments; ++i)
        EXPECT_FLOAT_EQ(sail->segments[i]->frameZ, sail->segments[i]->bandCentre) << i;
    EXPECT_NEAR(sail->area, 10, 1e-4);

    // Half the hoist folds 5 * (1 - 0.5) = 2.5 m. Bands centred below that sit at frame height 0,
    // and 2 m by 2.5 m of cloth is left.
    sail->SetHoist(0.5f);
    EXPECT_FLOAT_EQ(sail->reefedHeight, 2.5f);
    for (int i = 0; i < kSailSegments; ++i)
        EXPECT_FLOAT_EQ(sail->segments[i]->frameZ, std::max(0.0f, sail->segments[i]->bandCentre - 2.5f)) << i;
    EXPECT_NEAR(sail->area, 5, 1e-4) << "half the cloth is folded away";
    EXPECT_EQ(sail->Segment(0)->shapeArea, 0) << "the lowest band vanishes in the reef";
    EXPECT_EQ(sail->Segment(0)->shapeChord, 0);
}

TEST_F(SimMainsailTest, ASailThatCannotReefStaysWhole) {
    sail->canReef = false;
    // With reefing this would fold 3.5 m and leave an area of 3.
    sail->SetHoist(0.3f);
    EXPECT_EQ(sail->reefedHeight, 0);
    EXPECT_NEAR(sail->area, 10, 1e-4);
}

TEST_F(SimMainsailTest, BattensDropWithTheReef) {
    SSailBatten b{};
    b.P1 = {-0.1f, 3};
    b.P2 = {-1.8f, 3.2f};
    b.Influence = 0.5f;
    // List 1 holds the battens as designed, list 0 the same battens as moved by Update. Both need
    // the same entries in the same order.
    sail->battens[1].Add(b);
    sail->battens[0].Assign(sail->battens[1]);
    // The hoist of 0.8 folds 1 m, which Update takes off both ends, so the batten keeps its slope.
    sail->SetHoist(0.8f);
    SSimStep step{};
    step.dt = 0.02f;
    sail->Update(&step);
    EXPECT_FLOAT_EQ(sail->battens[0][0].P1.y, 3 - 1);
    EXPECT_FLOAT_EQ(sail->battens[0][0].P2.y, 3.2f - 1);
    EXPECT_EQ(sail->battens[0][0].Influence, 0.5f);
    sail->battens[0].Clear();
    sail->battens[1].Clear();
}

TEST_F(SimMainsailTest, ShroudPositionsKeepTheirCount) {
    sail->SetShroudPositions2({0.1f, 0.8f, 0}, {0, 0, 6});
    EXPECT_EQ(sail->shroudPosCount, 2);
    sail->SetShroudPositions3({0.1f, 0.8f, 0}, {0, 0, 6}, {0, 0, 9});
    EXPECT_EQ(sail->shroudPosCount, 3);
    EXPECT_EQ(sail->shroudPos[2].z, 9);
}
