// The keels' limited angles and travel, how they place their frames, and the hull's waterline box.
#include "SimObj/Parts/SimHull.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "support/StartedLibrary.h"

#include "foundation/maths/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives the angle, travel and waterline setters on parts built directly in the tests, and reads
// back the stored values and the frame's state. The two helpers are read-and-reset probes:
// TakeDirty tells whether the frame's placement went stale, TakeChanged whether its changed flag
// was raised. A call before an action therefore clears what came earlier, and a call after it
// judges that action alone. The last test instead runs the hull's part factories with an
// allocation failing and then with memory available.
class SimKeelsTest : public StartedLibrary {
protected:
    // Reads and clears the frame's stale bit: whether the last setter marked it dirty.
    static bool TakeDirty(CSimFrame& frame) {
        // The matrix is brought up to date first, and the inverse's stale bit still shows that
        // something moved. Fetching the inverse afterwards clears that bit for the next call, so
        // the order matters.
        frame.GetEffectiveMatrix();
        const bool dirty = (frame.flags & kFrameEffectiveInvStale) != 0;
        frame.GetEffectiveMatrixInv();
        return dirty;
    }
    static bool TakeChanged(CSimFrame& frame) {
        const bool changed = (frame.flags & kFrameChanged) != 0;
        frame.flags &= ~kFrameChanged;
        return changed;
    }
};

TEST_F(SimKeelsTest, CurrentAnglesAreClampedMinimumFirstAndMarkTheFrameOnlyWhenTheyChange) {
    CSimCantingKeel keel(nullptr, GUID{});
    // Drops the stale state left by construction, so that the checks below see the setters alone.
    TakeDirty(keel);
    keel.SetRx(0.4f);
    EXPECT_EQ(keel.rx.current, 0.0f) << "all limits 0 at construction";
    EXPECT_FALSE(TakeDirty(keel));
    keel.SetRxMax(0.3f);
    EXPECT_TRUE(TakeChanged(keel));
    keel.SetRx(0.5f);
    EXPECT_EQ(keel.rx.current, 0.3f);
    EXPECT_TRUE(TakeDirty(keel));
    // 0.7 is clamped to 0.3, which is already the current angle, so the frame stays clean.
    keel.SetRx(0.7f);
    EXPECT_FALSE(TakeDirty(keel));
    keel.SetRx0(0.2f);
    EXPECT_EQ(keel.rx.rest, 0.2f);
    EXPECT_FALSE(TakeDirty(keel)) << "the rest angle places nothing";
}

TEST_F(SimKeelsTest, LimitSettersKeepMinimumBelowMaximumAndReclampBothAngles) {
    CSimSwingKeel keel(nullptr, GUID{});
    keel.SetRyMax(1.0f);
    keel.SetRyMin(0.3f);
    keel.SetRy(0.8f);
    keel.SetRy0(0.5f);
    TakeDirty(keel);
    TakeChanged(keel);
    // 0.1 lies below the minimum of 0.3, so the minimum comes down with it. In the closed range
    // the current angle falls from 0.8 and the rest angle from 0.5, both to 0.1.
    keel.SetRyMax(0.1f);
    EXPECT_EQ(keel.ry.max, 0.1f);
    EXPECT_EQ(keel.ry.min, 0.1f);
    EXPECT_EQ(keel.ry.current, 0.1f);
    EXPECT_EQ(keel.ry.rest, 0.1f);
    EXPECT_TRUE(TakeDirty(keel));
    EXPECT_TRUE(TakeChanged(keel));
    keel.SetRyMax(0.1f);
    EXPECT_FALSE(TakeChanged(keel)) << "an equal limit changes nothing";
    // From here on the current angle of 0.1 stays inside the limits, which is why the TakeDirty at
    // the end finds nothing.
    keel.SetRyMin(-0.5f);
    keel.SetRyMax(0.5f);
    keel.SetRy0(0.2f);
    keel.SetRyMin(-0.4f);
    EXPECT_EQ(keel.ry.rest, 0.2f) << "a rest value inside the limits keeps its value";
    EXPECT_FALSE(TakeDirty(keel)) << "the current angle did not move";
}

TEST_F(SimKeelsTest, SwingAndCantTurnTheFrameAboutTheirAxes) {
    CSimSwingKeel swing(nullptr, GUID{});
    swing.SetRyMax(1);
    swing.SetRy(0.5f);
    // A turn about y leaves row 1 alone and puts the cosine on the diagonal; the sign of the sine
    // is left open here.
    const SDouble4x4& m = *swing.GetEffectiveMatrix();
    EXPECT_NEAR(m.m[0][0], std::cos(0.5), 1e-6);
    EXPECT_NEAR(std::fabs(m.m[0][2]), std::sin(0.5), 1e-6);
    EXPECT_NEAR(m.m[1][1], 1.0, 1e-12);
    CSimCantingKeel cant(nullptr, GUID{});
    // The maximum stays 0, so the allowed range is -1 to 0 and -0.25 passes unclamped.
    cant.SetRxMin(-1);
    cant.SetRx(-0.25f);
    const SDouble4x4& c = *cant.GetEffectiveMatrix();
    EXPECT_NEAR(c.m[1][1], std::cos(0.25), 1e-6);
    EXPECT_NEAR(c.m[0][0], 1.0, 1e-12);
}

TEST_F(SimKeelsTest, BoardsSlideAlongTheirTravel) {
    CSimDaggerboard board(nullptr, GUID{});
    board.SetPosDelta({0, 0, -1.2f});
    board.SetPosRel(-0.2f);
    EXPECT_EQ(board.posRel, 0.0f);
    board.SetPosRel(1.5f);
    EXPECT_EQ(board.posRel, 1.0f);
    board.SetPosRel(0.25f);
    // Row 3 holds the translation: a quarter of the travel of -1.2 is -0.3.
    EXPECT_NEAR(board.GetEffectiveMatrix()->m[3][2], -0.3, 1e-7);
    TakeDirty(board);
    board.SetPosRel(0.25f);
    board.SetPosDelta({0, 0, -1.2f});
    EXPECT_FALSE(TakeDirty(board));
    // NaN would slip through a plain pair of comparisons; the setter has to turn it into 0.
    board.SetPosRel0(std::nanf(""));
    EXPECT_EQ(board.posRel0, 0.0f);
    // The leeboard's travel vector is never set: it swings but does not slide.
    CSimLeeboard lee(nullptr, GUID{});
    lee.SetPosRel(1);
    EXPECT_EQ(lee.posRel, 1.0f);
    EXPECT_EQ(lee.GetEffectiveMatrix()->m[3][2], 0.0);
}

TEST_F(SimKeelsTest, TheWaterlineBoxIsNeverSmallerThanOneCentimetre) {
    CSimHull hull(nullptr, nullptr, GUID{});
    EXPECT_FLOAT_EQ(hull.waterlineLength, 0.01f);
    EXPECT_FLOAT_EQ(hull.waterlineXMin, -0.005f);
    EXPECT_FLOAT_EQ(hull.waterlineYMax, 0.005f);
    // The lower edge is kept and the upper one moved to a centimetre above it: x gives -2 + 0.01 =
    // -1.99, y gives 1 + 0.01 = 1.01.
    hull.SetWaterline(-2, -3, 1, 1);
    EXPECT_FLOAT_EQ(hull.waterlineXMax, -1.99f);
    EXPECT_NEAR(hull.waterlineLength, 0.01f, 1e-6f);
    EXPECT_FLOAT_EQ(hull.waterlineYMax, 1.01f);
    EXPECT_NEAR(hull.waterlineWidth, 0.01f, 1e-6f);
}


// With a heap reaction that gives up, the factories appended a null entry for the part they could
// not allocate.
TEST_F(SimKeelsTest, AHullFactoryWithoutHeapRoomChangesNothing) {
    using Factory = CSimFrame* (*)(CSimHull&);
    // The lambdas capture nothing and so convert to plain function pointers, which lets one loop
    // put seven different factories through the same steps.
    const struct {
        const char* name;
        Factory create;
    } factories[] = {
        {"canting keel", [](CSimHull& h) -> CSimFrame* { return h.CreateCantingKeel(GUID{}); }},
        {"daggerboard", [](CSimHull& h) -> CSimFrame* { return h.CreateDaggerboard(GUID{}); }},
        {"fixed keel", [](CSimHull& h) -> CSimFrame* { return h.CreateFixedKeel(GUID{}); }},
        {"leeboard", [](CSimHull& h) -> CSimFrame* { return h.CreateLeeboard(GUID{}); }},
        {"swing keel", [](CSimHull& h) -> CSimFrame* { return h.CreateSwingKeel(GUID{}); }},
        {"rudder", [](CSimHull& h) -> CSimFrame* { return h.CreateRudder(GUID{}); }},
        {"wheel", [](CSimHull& h) -> CSimFrame* { return h.CreateWheel(GUID{}); }},
    };
    // The library's own reaction throws; this one gives up, so the factories see a null block.
    MemMgrSetOutOfMemoryCallback([](void*, size_t) { return false; }, nullptr);
    for (const auto& factory : factories) {
        SCOPED_TRACE(factory.name);
        CSimHull hull(nullptr, nullptr, GUID{});
        // Armed after the hull is built, so that the failure hits the factory's own request and
        // not the hull's.
        MemMgrFailNextAllocations(1);
        EXPECT_EQ(factory.create(hull), nullptr);
        MemMgrFailNextAllocations(0);
        EXPECT_EQ(hull.keels.count + hull.rudders.count + hull.wheels.count, 0);
        EXPECT_EQ(hull.GetChildCount(), 0);
        // The same hull is used again: the failed attempt must leave its lists and children fit to
        // take a part.
        CSimFrame* part = factory.create(hull);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(hull.keels.count + hull.rudders.count + hull.wheels.count, 1);
        EXPECT_EQ(part->GetParent(), &hull);
    }
}

} // namespace
