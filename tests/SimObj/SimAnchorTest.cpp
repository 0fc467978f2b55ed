// The anchor: stowed it follows the boat, on the bottom it stays where it lies while the boat moves;
// its rope's boat end moves only for a new attachment point.
#include "SimObj/SimBoat.h"

#include "support/StartedLibrary.h"

#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class SimAnchorTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        boat = new CSimBoat(nullptr, StrW(), StrW(), nullptr, RECT{});
        const SDouble3 geo = {0.9, 0.1, 0};
        boat->SetGeoPosition(&geo);
        anchor = boat->CreateAnchor(GUID{});
        ASSERT_NE(anchor, nullptr);
    }
    void TearDown() override {
        delete boat;
        StartedLibrary::TearDown();
    }
    // Moves and turns the boat in every way the physics does.
    void MoveBoat(int step) {
        const SDouble3 position = {3.0 * step, -2.0 * step, 0.5};
        boat->SetPosition(&position);
        const SFloat3 angles = {0.1f * float(step), -0.05f, 0.7f * float(step)};
        boat->SetAngles(&angles);
        const SDouble3 geo = {0.9 + 1e-4 * step, 0.1 - 2e-4 * step, 0};
        boat->SetGeoPosition(&geo);
    }
    static double Distance(const SDouble3& a, const SDouble3& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }
    CSimBoat* boat = nullptr;
    CSimAnchor* anchor = nullptr;
};

TEST_F(SimAnchorTest, OnTheBottomTheAnchorStaysPutWhileTheBoatMoves) {
    const SDouble4x4 rest = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 0, -1, 1}}};
    anchor->SetMatrix(&rest);
    SDouble3 bottom = *anchor->GetGlobalPosition();
    bottom.z -= 12; // on the bottom below where it hung
    anchor->SetBottomPosition(bottom);
    anchor->SetState(kSimAnchorOnBottom);
    for (int step = 1; step <= 5; ++step) {
        MoveBoat(step);
        // Global coordinates are near 6.4e6 m: 1e-9 m is a few units in the last place.
        EXPECT_LT(Distance(*anchor->GetGlobalPosition(), bottom), 1e-9) << "step " << step;
    }
    // Weighed, it follows its rest place on the boat again.
    anchor->SetState(0);
    MoveBoat(6);
    SDouble3 expected;
    const SDouble3 local = {4, 0, -1};
    VecTransform_d3_d4x4(local, *boat->GetGlobalMatrix(), expected);
    EXPECT_LT(Distance(*anchor->GetGlobalPosition(), expected), 1e-6);
}

TEST_F(SimAnchorTest, TheRopeRunsFromTheAnchorToTheAttachmentPoint) {
    CSimRope* rope = anchor->rope;
    ASSERT_EQ(rope->points.count, 2);
    EXPECT_EQ(rope->points[0].frame, anchor);
    EXPECT_EQ(rope->points[0].segments, 1);
    EXPECT_EQ(rope->points[1].frame, boat);
    EXPECT_EQ(rope->points[1].segments, 15);
    EXPECT_EQ(rope->points[1].fixedLength, 1.0f);
    EXPECT_EQ(anchor->flags & kFrameVisible, 0u);
    rope->points[1].position = {9, 9, 9}; // a marker: the same point must not move the rope
    anchor->SetPosBoat({0, 0, 0});
    EXPECT_EQ(rope->points[1].position.x, 9.0f);
    anchor->SetPosBoat({1, 2, 3});
    EXPECT_EQ(rope->points[1].position.z, 3.0f);
    rope->points[1].position = {9, 9, 9};
    anchor->SetPosBoat({1, 2, NAN});
    EXPECT_TRUE(std::isnan(rope->points[1].position.z)) << "NaN always differs";
}

TEST_F(SimAnchorTest, AnAnchorWhoseRopeLeftItsChildrenStillDeletesIt) {
    anchor->RemoveChild(anchor->rope);
    EXPECT_EQ(anchor->GetChildCount(), 0);
    // The heap check of the fixture catches a rope left behind.
}

TEST_F(SimAnchorTest, TheHostDropsTheAnchorThroughTheBoatsInterface) {
    ISimBoat* host = boat->GetInterface();
    EXPECT_EQ(host->GetAnchor(), anchor);
    EXPECT_EQ(host->GetAnchorState(), 0);
    const SDouble3 bottom = {6371000, 5, 7};
    host->SetAnchorBottomPosition(&bottom);
    host->SetAnchorState(3);
    SDouble3 back{};
    host->GetAnchorBottomPosition(&back);
    EXPECT_EQ(back.z, 7);
    EXPECT_LT(Distance(*anchor->GetGlobalPosition(), bottom), 1e-6);
    CSimBoat bare(nullptr, StrW(), StrW(), nullptr, RECT{});
    EXPECT_EQ(bare.GetInterface()->GetAnchorState(), -1);
    bare.GetInterface()->SetAnchorState(3);
}

} // namespace
