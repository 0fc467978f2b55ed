// What a host reaches of the downwind sails through the boat's interface: the spinnaker pole's gybe,
// both sails' hoists and sheet ends, and the spinnaker's sheet attachment.
#include "SimObj/Sails/DownwindFixture.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace downwindtest;

// Each test builds its own boat, so no hoist, side or attachment carries over from one to the
// next.
class SimDownwindHostAccessTest : public StartedLibrary {};

TEST_F(SimDownwindHostAccessTest, APoleGybeMirrorsLimitsSideAndSpinnaker) {
    DownwindBoat b;
    b.ShapeSpinnaker();
    // Uneven limits make the mirroring visible: -0.2 to 1.0 becomes -1.0 to 0.2.
    b.pole->SetRzMin(-0.2f);
    b.pole->SetRzMax(1.0f);
    ISimSpinnakerPole* pole = b.boat->GetInterface()->GetSpinnakerPole();
    ASSERT_NE(pole, nullptr);
    ASSERT_EQ(pole->GetSpinnaker(), &b.spinnaker->downwindFacet);
    // The swing asked for, 0.5, lies past the mirrored upper limit, so the pole has to stop at
    // 0.2. The second angle is the spinnaker's rotation.
    pole->Gybe(0.5f, 1.0f);
    float lo = 0, hi = 0;
    pole->GetRzLimits(&lo, &hi);
    EXPECT_EQ(lo, -1.0f);
    EXPECT_EQ(hi, 0.2f);
    EXPECT_EQ(pole->GetRz(), 0.2f);
    EXPECT_EQ(pole->GetSide(), 1);
    EXPECT_EQ(b.spinnaker->direction, -1.0f);
    EXPECT_EQ(b.spinnaker->rotation, 1.0f);
    // Angles that are not numbers gybe back with the swing mirrored and the rotation kept.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    pole->Gybe(nan, nan);
    EXPECT_EQ(pole->GetSide(), 0);
    EXPECT_EQ(pole->GetRz(), -0.2f);
    EXPECT_EQ(b.spinnaker->rotation, 1.0f);
    EXPECT_EQ(b.spinnaker->direction, 1.0f);
    // Both outputs may be null; the call only has to return.
    pole->GetRzLimits(nullptr, nullptr);
}

TEST_F(SimDownwindHostAccessTest, HoistsAndSheetEndsReachBothSails) {
    DownwindBoat b;
    b.ShapeSpinnaker();
    b.ShapeGennaker();
    ISimBoat* boat = b.boat->GetInterface();
    ISimDownwindSail* gennaker = boat->GetGennakerSail();
    ISimDownwindSail* spinnaker = boat->GetSpinnakerPole()->GetSpinnaker();
    ASSERT_NE(gennaker, nullptr);
    struct Case {
        float asked, stored;
    };
    // Hoists are held to 0 to 1, with a NaN stored as 0. That case comes last, so both sails are
    // left fully down after the loop.
    for (const Case& c : {Case{0.5f, 0.5f}, Case{2, 1}, Case{-1, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0}})
        for (ISimDownwindSail* sail : {gennaker, spinnaker}) {
            sail->SetHoist(c.asked);
            EXPECT_EQ(sail->GetHoist(), c.stored) << c.asked;
        }
    // The spinnaker goes back up halfway, since the loop left it at 0; the gennaker stays down for
    // the checks on its tack and plan points.
    spinnaker->SetHoist(0.5f);
    SFloat3 clew{}, tack{};
    spinnaker->GetSheetedClew(&clew);
    spinnaker->GetTack(&tack);
    EXPECT_EQ(clew.x, b.spinnaker->sheetedClew.x);
    EXPECT_EQ(clew.z, b.spinnaker->sheetedClew.z);
    EXPECT_EQ(tack.x, b.spinnaker->tack.x);
    EXPECT_NE(tack.x, 0) << "half hoisted the tack is gathered towards the stowing point";
    // tack still holds the spinnaker's non-zero x, so reading 0 shows that this call wrote it.
    gennaker->GetTack(&tack);
    EXPECT_EQ(tack.x, 0);
    SailPlanPoints points{};
    gennaker->GetPlanPoints(&points);
    // A null target has to be accepted too; the points checked next come from the call before it.
    gennaker->GetPlanPoints(nullptr);
    EXPECT_GT(points.WindFactor, 0.2f);
}

// The area a host reads is the gathered cloth's as the sail holds it: smaller half hoisted, none
// when down.
TEST_F(SimDownwindHostAccessTest, BothSailsAnswerTheirClothsAreaAsItStands) {
    DownwindBoat b;
    b.ShapeSpinnaker();
    b.ShapeGennaker();
    ISimBoat* boat = b.boat->GetInterface();
    const struct {
        ISimDownwindSail* sail;
        const CSimPointedSail* frame;
    } sails[] = {{boat->GetGennakerSail(), b.gennaker}, {boat->GetSpinnakerPole()->GetSpinnaker(), b.spinnaker}};
    // No step runs between setting a hoist and reading the area, so the new area must be there
    // without an Update. The full area is read first because the half hoist is measured against
    // it.
    for (const auto& s : sails) {
        s.sail->SetHoist(1);
        const float full = s.sail->GetArea();
        EXPECT_GT(full, 1.0f);
        // Exact equality, because the host should get the sail's own stored number.
        EXPECT_EQ(full, s.frame->area);
        s.sail->SetHoist(0.5f);
        EXPECT_LT(s.sail->GetArea(), 0.9f * full);
        EXPECT_EQ(s.sail->GetArea(), s.frame->area);
        s.sail->SetHoist(0);
        EXPECT_EQ(s.sail->GetArea(), 0.0f) << "gathered onto its stowing point";
    }
}

TEST_F(SimDownwindHostAccessTest, OnlyTheSpinnakerKeepsASheetAttachment) {
    DownwindBoat b;
    ISimBoat* boat = b.boat->GetInterface();
    ISimDownwindSail* spinnaker = boat->GetSpinnakerPole()->GetSpinnaker();
    // The two points differ only in the sign of y, so checking y alone would reveal a swap.
    const SFloat3 port = {-1, -0.8f, 0.2f}, starboard = {-1, 0.8f, 0.2f};
    spinnaker->SetSheetAttach(true, &port, &starboard);
    SFloat3 p{}, s{};
    EXPECT_TRUE(spinnaker->GetSheetAttach(&p, &s));
    EXPECT_EQ(p.y, -0.8f);
    EXPECT_EQ(s.y, 0.8f);
    // Switching the attachment off with null points clears the flag but leaves both stored points,
    // which the next read still returns. That read also passes null for the point it does not
    // want.
    spinnaker->SetSheetAttach(false, nullptr, nullptr);
    EXPECT_FALSE(spinnaker->GetSheetAttach(&p, nullptr));
    EXPECT_EQ(p.y, -0.8f) << "a missing point keeps the stored one";

    ISimDownwindSail* gennaker = boat->GetGennakerSail();
    gennaker->SetSheetAttach(true, &port, &starboard);
    // p and s still hold the spinnaker's -0.8 and 0.8 here, so the zeros below must have been
    // written by this call, even though it answers false.
    EXPECT_FALSE(gennaker->GetSheetAttach(&p, &s));
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(s.y, 0);
}

TEST_F(SimDownwindHostAccessTest, ABoatWithoutDownwindSailsAnswersNull) {
    FakeManager manager;
    // Built directly instead of through DownwindBoat, so that it starts without mast, pole or
    // sails.
    CSimBoat boat(&manager, StrW(), StrW(), nullptr, RECT{});
    EXPECT_EQ(boat.GetInterface()->GetGennakerSail(), nullptr);
    EXPECT_EQ(boat.GetInterface()->GetSpinnakerPole(), nullptr);
    CSimMast* mast = boat.CreateMast(GUID{});
    ISimSpinnakerPole* pole = nullptr;
    // A mast alone brings no pole; the pole appears only once it is created on the mast.
    EXPECT_EQ(boat.GetInterface()->GetSpinnakerPole(), pole);
    mast->CreateSpinnakerPole(GUID{}, GUID{});
    pole = boat.GetInterface()->GetSpinnakerPole();
    ASSERT_NE(pole, nullptr);
    EXPECT_EQ(pole->GetSpinnaker(), nullptr);
    pole->Gybe(0.1f, 0.2f); // no spinnaker to mirror
    // The pole still changes side on its own, from 0 to 1.
    EXPECT_EQ(pole->GetSide(), 1);
}

} // namespace
