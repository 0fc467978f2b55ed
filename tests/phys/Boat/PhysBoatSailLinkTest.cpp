// What the boat physics hands on after each step: the boom's moment to the mainsail trim, and the
// sails' common centre of effort to the simulated boat.
#include "phys/Boat/RigFixture.h"

#include "support/SailRig.h"
#include "support/StartedLibrary.h"

#include "phys/Boat/PhysMast.h"
#include "phys/Boat/PhysSail.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimMainsailTuner.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace rigtest;

class PhysBoatSailLinkTest : public StartedLibrary {};

TEST_F(PhysBoatSailLinkTest, TheTrimReceivesTheBoomsMomentHeldAndLagged) {
    BracketRigBoat rig;
    rig.boat.SetDt(0.02f);
    rig.boat.Place(0.3f);
    CSimMainsailTuner* tuner = rig.phys->MainsailTuner;
    ASSERT_NE(tuner, nullptr);
    CSimBoom* boom = rig.bracket->SimBracket->boom;
    boom->SetRyMax(0.2f);
    boom->SetRyMin(-0.2f);
    // The swing of 0.4 rad over 0.001 rad per N m holds the moment within +-400 N m.
    tuner->SetF_BoomMy_BoomRy(0.001f);
    struct Case {
        float moment, after; // N m on the boom about y; the tuner's input after that frame
    };
    // dt 0.02 s of a 0.5 s lag moves 4 % of the way; a moment beyond the hold counts as the hold.
    const Case cases[] = {{300, 12}, {300, 12 + 0.04f * 288}, {-900, 23.52f - 0.04f * 423.52f}};
    for (const Case& c : cases) {
        rig.bracket->Boom->forceRecord.Moment().y = c.moment;
        rig.phys->Update(&rig.boat.step);
        EXPECT_NEAR(tuner->GetBoomMy(), c.after, 1e-3f) << c.moment;
        EXPECT_EQ(rig.phys->BoomMy, tuner->GetBoomMy());
    }
    // A steady moment settles; the tuner then lets the boom rise by it from its upper angle.
    rig.bracket->Boom->forceRecord.Moment().y = -300;
    for (int i = 0; i < 400; ++i)
        rig.phys->Update(&rig.boat.step);
    EXPECT_NEAR(tuner->GetBoomMy(), -300.0f, 1e-3f);
    rig.phys->ApplyMainsailTuner();
    EXPECT_NEAR(boom->ry.current, -0.1f, 1e-5f);
}

// The reference boat with a mast, its bracket turned a quarter round, a shaped mainsail on it and a
// shaped jib on the boat, each flowing with a set circulation.
struct SailLinkRig {
    SailLinkRig()
        : rig([](CSimBoat* sim) {
              sailrig::ShapeSail(sim->mast->boomBracket->CreateMainsail(GUID{}), sailrig::kBands);
              sailrig::ShapeSail(sim->CreateJib(GUID{}), sailrig::kBands);
          }) {
        rig.boat.Place(0.3f);
        mainsail = dynamic_cast<CPhysSailBase*>(rig.bracket->Mainsail);
        jib = rig.phys->Jib;
        // The mast 0.5 m forward on the deck, the gooseneck 1 m up it, the jib's tack 1 m forward of it.
        const SDouble4x4 mastAt = sailrig::Placed(0.5, 0.0, 0), bracketAt = sailrig::Placed(0, 1.0, 0);
        const SDouble4x4 jibAt = sailrig::Placed(1.5, 0.0, 0);
        rig.boat.sim->mast->SetMatrix(&mastAt);
        rig.bracket->SimBracket->SetMatrix(&bracketAt);
        rig.bracket->SimBracket->SetRz(kPiF / 2, false);
        jib->SimSail->SetMatrix(&jibAt);
    }
    static void Flow(CPhysSailBase* sail, float lift) {
        for (CPhysSailSegment* s : sail->Segments) {
            s->LiftPerDensity = lift;
            s->FlowSpeed = 2;
        }
    }
    static constexpr float kPiF = 3.14159265f;

    BracketRigBoat rig;
    CPhysSailBase* mainsail = nullptr;
    CPhysSailBase* jib = nullptr;
};

TEST_F(PhysBoatSailLinkTest, TheBoatGetsItsSailsCentreOfEffortWeightedByCirculation) {
    SailLinkRig r;
    ASSERT_NE(r.mainsail, nullptr);
    ASSERT_NE(r.jib, nullptr);
    // Both centres (-0.5, 0, 2.5) in their sails' axes: the mainsail's turns with the boom to
    // (0.5, -0.5, 3.5) in the boat, the jib's lies at (1.0, 0, 2.5).
    struct Case {
        float mainLift, jibLift;
        SFloat3 centre;
    };
    const Case cases[] = {
        {4, 0, {0.5f, -0.5f, 3.5f}},
        {0, 4, {1.0f, 0, 2.5f}},
        {6, 2, {0.625f, -0.375f, 3.25f}}, // weights 3 : 1
    };
    for (const Case& c : cases) {
        SailLinkRig::Flow(r.mainsail, c.mainLift);
        SailLinkRig::Flow(r.jib, c.jibLift);
        const float weight = r.mainsail->GetCirculation() + r.jib->GetCirculation();
        ASSERT_GT(weight, 0.0f);
        r.rig.phys->Update(&r.rig.boat.step);
        const float* motion = r.rig.boat.sim->motion;
        EXPECT_NEAR(motion[0], c.centre.x, 1e-5f) << c.mainLift << " " << c.jibLift;
        EXPECT_NEAR(motion[1], c.centre.y, 1e-5f) << c.mainLift << " " << c.jibLift;
        EXPECT_NEAR(motion[2], c.centre.z, 1e-5f) << c.mainLift << " " << c.jibLift;
        EXPECT_FLOAT_EQ(motion[3], weight);
    }
}

TEST_F(PhysBoatSailLinkTest, SailsWithoutFlowGiveNoWeightAndNoCentre) {
    SailLinkRig r;
    SailLinkRig::Flow(r.mainsail, 0);
    SailLinkRig::Flow(r.jib, 0);
    const float stale[4] = {7, 7, 7, 7};
    r.rig.boat.sim->SetMotion(stale);
    r.rig.phys->Update(&r.rig.boat.step);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.rig.boat.sim->motion[i], 0.0f) << i;
}

} // namespace
