// The visual base: alpha, level-of-detail modes, fading opacity and the records a pass receives.
#include "Sim/Frame/SimVisual.h"

#include "Sim/Frame/SimGlobalFrame.h"

#include "Sim/support/SimDoubles.h"

namespace {

// A global frame at the earth's surface with one visual (radius 1, extent 2), and a camera looking
// at it from `distance` metres above.
class SimVisualTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        frame = new CSimGlobalFrame(TestGuid(1), TestGuid(2), nullptr, 0, 0);
        visual = new PointsVisual;
        frame->AddVisual(visual);
        context.camera = &camera;
        context.farDistance = 5000;
        LookFrom(50);
    }
    void TearDown() override {
        list.Clear();
        delete frame;
        StartedLibrary::TearDown();
    }
    void LookFrom(double distance) {
        camera.SetMatrix({{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {kSimEarthRadius + distance, 0, 0, 1}}});
    }
    // The records one pass appends.
    CDrawList& Collect() {
        list.SetCount(0);
        visual->AddToRenderList(&context, &list);
        return list;
    }
    // The camera distance at which the visual's extent 2 projects to `pixels` (pixel factor 400,
    // distance measured to the sphere's near side).
    static double DistanceForSize(float pixels) { return 400.0 * 2 / pixels + 1; }

    CSimGlobalFrame* frame = nullptr;
    PointsVisual* visual = nullptr;
    FakeCamera camera;
    SViewDrawContext context = {};
    CDrawList list;
};

TEST_F(SimVisualTest, NewVisualAndAlphaClamping) {
    PointsVisual fresh;
    EXPECT_EQ(fresh.alpha, 1.0f);
    EXPECT_EQ(fresh.stateFlags, 0x13u);
    EXPECT_EQ(fresh.lodMode, 0);
    const std::pair<float, float> cases[] = {{-0.5f, 0}, {0.25f, 0.25f}, {1.0f, 1}, {7, 1}, {NAN, 0}};
    for (auto [in, out] : cases) {
        fresh.SetAlpha(in);
        EXPECT_EQ(fresh.alpha, out) << in;
    }
    fresh.SetName(StrW(u""));
    EXPECT_EQ(fresh.stateFlags & kVisualChanged, 0u);
}

TEST_F(SimVisualTest, FixedIndexModeIsCappedAtTheLastLevel) {
    visual->lodCount = 3;
    visual->SetLODMode(2);
    visual->SetLODIndex(5);
    ASSERT_EQ(Collect().count, 1);
    EXPECT_EQ(list[0].lod, 2);
    // Mode 0 asks for the radius's on-screen size: radius x size / extent.
    visual->SetLODMode(0);
    Collect();
    EXPECT_FLOAT_EQ(visual->lastSelectSize, list[0].size / 2);
}

TEST_F(SimVisualTest, OpacityFadesWithSizeAndFollowsTheGlobalFrame) {
    struct Case {
        bool fades;
        float size;
        float opacity; // for alpha 0.8
    };
    const Case cases[] = {{true, 1.0f, 0.4f}, {false, 1.0f, 0.8f}, {true, 3.0f, 0.8f}};
    visual->SetAlpha(0.8f);
    for (const Case& c : cases) {
        visual->renderFlags = c.fades ? 0x9 : 0x1;
        LookFrom(DistanceForSize(c.size));
        ASSERT_EQ(Collect().count, 1) << c.size;
        EXPECT_NEAR(list[0].size, c.size, 1e-4f);
        EXPECT_NEAR(list[0].opacity, c.opacity, 1e-4f) << c.fades << ' ' << c.size;
    }
    frame->SetOpacity(0.5f);
    EXPECT_NEAR(Collect()[0].opacity, 0.4f, 1e-6f);
}

TEST_F(SimVisualTest, NothingIsAddedAtTheThresholds) {
    // Opacity exactly 1/512.
    visual->SetAlpha(1.0f / 512);
    EXPECT_EQ(Collect().count, 0);
    visual->SetAlpha(1.0f / 256);
    EXPECT_EQ(Collect().count, 1);
    // On-screen size exactly the frame's MinPixelSize.
    visual->SetAlpha(1);
    LookFrom(DistanceForSize(0.5f));
    frame->MinPixelSize = Collect()[0].size;
    EXPECT_EQ(Collect().count, 0);
    frame->MinPixelSize = 0.5f;
    // Beyond the far distance by more than the radius, however large.
    visual->boundsExtent = 1e6f;
    visual->MarkChanged();
    LookFrom(5002);
    EXPECT_EQ(Collect().count, 0);
    LookFrom(5000);
    EXPECT_EQ(Collect().count, 1);
    visual->SetVisible(false);
    EXPECT_EQ(Collect().count, 0);
}

} // namespace
