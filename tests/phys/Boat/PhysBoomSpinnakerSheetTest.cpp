// The boom kept from swinging through the spinnaker's sheet: the bracket's own limits and the sheets'
// over-the-boom flags from where the spinnaker's foot and clew lie against the boom, a spinnaker that
// is not set freeing the boom, the limit frozen once and released, and the boom held at it in a run.
#include "phys/Boat/RigFixture.h"

#include "phys/Boat/PhysMast.h"
#include "phys/Boat/PhysPointedSails.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "support/StartedLibrary.h"

#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"

#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace rigtest;

constexpr float kBoomSheetPi = 3.14159265f;
constexpr float kBoomSheetMastX = 1.0f;  // m ahead of the boat's origin
constexpr float kBoomSheetFoot = 3.0f;   // m of the mainsail's foot

// A boat with its mast 1 m ahead of the origin: a boom bracket at the mast's foot (limits +-1.5 rad)
// with a 3 m boom and a mainsail of 3 m foot, and a 2.5 m spinnaker pole swung out by poleRz
// (positive to starboard, +y) carrying the spinnaker, with both spinnaker sheets.
struct BoomSheetBoat {
    explicit BoomSheetBoat(float poleRz = 0.6f)
        : rig(
              [poleRz](CSimBoat* sim) {
                  const SDouble4x4 at = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {kBoomSheetMastX, 0, 0.5, 1}}};
                  sim->mast->SetMatrix(&at);
                  CSimMainsail* mainsail = sim->mast->boomBracket->CreateMainsail(GUID{});
                  mainsail->footLength = kBoomSheetFoot;
                  CSimSpinnakerPole* pole = sim->mast->CreateSpinnakerPole(GUID{}, GUID{});
                  pole->SetLen(2.5f);
                  pole->SetRzMax(1.2f);
                  pole->SetRzMin(-1.2f);
                  pole->rz.SetCurrent(pole, poleRz);
                  CSimSpinnaker* spinnaker = pole->CreateSpinnaker(GUID{});
                  spinnaker->SetMastPos({0, 0, 8});
                  sim->CreateSpinnakerSheetP(GUID{});
                  sim->CreateSpinnakerSheetS(GUID{});
              },
              -1.5f, 1.5f) {
        phys = rig.phys;
        bracket = rig.bracket;
        simBracket = bracket->SimBracket;
        spinnaker = phys->Mast->SpinnakerPole->Spinnaker;
        spinnaker->HoistState = 0; // set
    }

    // The spinnaker's clew put where the boat sees the point (x, y), 1 m up.
    void PutClew(float x, float y) {
        CSimSpinnaker* sail = spinnaker->SimSpinnaker;
        SDouble3 global;
        VecTransform_f3_d4x4_d3({x, y, 1.0f}, *rig.boat.sim->GetGlobalMatrix(), global);
        VecTransform_d3_d4x4_f3(global, *sail->GetGlobalMatrixInv(), sail->clew);
    }
    // Both flags raised, so that a rule that leaves them alone shows.
    void RaiseFlags() { phys->SpinnakerSheetP->TakeUpSlackOnly = phys->SpinnakerSheetS->TakeUpSlackOnly = true; }
    bool PortFlag() const { return phys->SpinnakerSheetP->TakeUpSlackOnly; }
    bool StarboardFlag() const { return phys->SpinnakerSheetS->TakeUpSlackOnly; }

    BracketRigBoat rig;
    CPhysBoat* phys;
    CPhysBoomBracket* bracket;
    CSimBoomBracket* simBracket;
    CPhysSpinnaker* spinnaker;
};

class PhysBoomSpinnakerSheetTest : public StartedLibrary {};

TEST_F(PhysBoomSpinnakerSheetTest, TheBoomStopsWhereTheSheetLiesAcrossItsSwing) {
    // The boom's angle r is positive out to port (its end at -y; the boat's y points to starboard). The
    // pole at 0.6 rad puts the tack at about (3.06, 1.41) to starboard, at -0.6 to port; the gooseneck
    // is at the mast, (1, 0). The sheet the boom meets leads on the boom's side: it takes up slack only.
    struct Case {
        const char* what;
        float poleRz, r, twist;
        float clewX, clewY;
        float rzMin, rzMax;
        bool port, starboard;
    };
    const float pi = kBoomSheetPi;
    const Case cases[] = {
        {"boom to port, clew ahead on that side", 0.6f, 0.5f, 0, 2.5f, -2.0f, -pi, 0.5f, true, false},
        {"clew abaft the gooseneck", 0.6f, 0.5f, 0, 0.5f, -2.5f, -pi, pi, false, false},
        {"foot blown across the boom's line", 0.6f, 0.5f, 0, -3.0f, -1.0f, -pi, pi, true, true},
        {"boom to starboard, clew ahead on that side", -0.6f, -0.5f, 0, 2.5f, 2.0f, -0.5f, pi, false, true},
        {"clew ahead on the boom's far side", -0.6f, 0.5f, 0, 2.5f, 2.0f, -pi, pi, false, false},
        {"boom amidships: the starboard rule", 0.6f, 0.0f, 0, 2.5f, -2.0f, -pi, pi, false, false},
        // The clew 1.55 rad off the aft line, just ahead of the gooseneck; the boom at 1.45 rad. The
        // sail's clew twists out by half of 0.4 rad beyond the boom's and is already past it.
        {"boom short of the clew's line", 0.6f, 1.45f, 0, 1.0624f, -2.9994f, -pi, 1.45f, true, false},
        {"twisted clew past the clew's line", 0.6f, 1.45f, 0.4f, 1.0624f, -2.9994f, -pi, pi, false, false},
    };
    for (const Case& c : cases) {
        BoomSheetBoat b(c.poleRz);
        b.simBracket->SetRz(c.r, false);
        b.simBracket->mainsail->twistAbs = c.twist;
        b.PutClew(c.clewX, c.clewY);
        b.RaiseFlags();
        b.phys->KeepBoomClearOfSpinnakerSheet();
        EXPECT_FLOAT_EQ(b.bracket->RzMinLimit, c.rzMin) << c.what;
        EXPECT_FLOAT_EQ(b.bracket->RzMaxLimit, c.rzMax) << c.what;
        EXPECT_EQ(b.PortFlag(), c.port) << c.what;
        EXPECT_EQ(b.StarboardFlag(), c.starboard) << c.what;
    }
}

TEST_F(PhysBoomSpinnakerSheetTest, ASpinnakerThatIsNotSetFreesTheBoom) {
    // Hoisting, lowered, dousing.
    for (int32_t state : {1, 2, 3}) {
        BoomSheetBoat b;
        b.simBracket->SetRz(0.5f, false);
        b.PutClew(2.5f, -2.0f);
        b.bracket->RzMaxLimit = 0.3f;
        b.bracket->RzMinLimit = -0.2f;
        b.RaiseFlags();
        b.spinnaker->HoistState = state;
        b.phys->KeepBoomClearOfSpinnakerSheet();
        EXPECT_EQ(b.bracket->RzMaxLimit, kBoomSheetPi) << state;
        EXPECT_EQ(b.bracket->RzMinLimit, -kBoomSheetPi) << state;
        EXPECT_TRUE(b.PortFlag() && b.StarboardFlag()) << "the flags are left as they were";
    }
}

TEST_F(PhysBoomSpinnakerSheetTest, TheLimitIsTakenOnceAndHeldUntilTheSheetIsClear) {
    BoomSheetBoat b;
    b.PutClew(2.5f, -2.0f);
    b.simBracket->SetRz(0.5f, false);
    b.phys->KeepBoomClearOfSpinnakerSheet();
    EXPECT_FLOAT_EQ(b.bracket->RzMaxLimit, 0.5f);
    // Pressed on past it, the boom does not carry the limit along.
    b.simBracket->SetRz(0.55f, false);
    b.phys->KeepBoomClearOfSpinnakerSheet();
    EXPECT_FLOAT_EQ(b.bracket->RzMaxLimit, 0.5f);
    EXPECT_TRUE(b.PortFlag());
    // The clew falls back abaft the gooseneck: the boom is free and the sheet may be hauled again.
    b.PutClew(0.5f, -2.5f);
    b.phys->KeepBoomClearOfSpinnakerSheet();
    EXPECT_EQ(b.bracket->RzMaxLimit, kBoomSheetPi);
    EXPECT_FALSE(b.PortFlag());
    // Forward again: the limit is taken anew where the boom is now.
    b.PutClew(2.5f, -2.0f);
    b.phys->KeepBoomClearOfSpinnakerSheet();
    EXPECT_FLOAT_EQ(b.bracket->RzMaxLimit, 0.55f);
}

TEST_F(PhysBoomSpinnakerSheetTest, ABoomSwingingOutIsHeldWhereTheSetSpinnakersSheetCaughtIt) {
    // Heeled to port and held there, the boom's weight swings it out to port towards the
    // bracket's own limit of 1.5 rad, first under a lowered spinnaker.
    BoomSheetBoat b;
    b.bracket->Boom->SetDimensions(3.0f, 0.04f, 0.06f, 0.04f, 0.06f, 10.0f, 1.0f);
    b.spinnaker->HoistState = 2;
    b.PutClew(2.5f, -2.0f);
    b.rig.boat.Place(0.3f, 0.3f);
    b.phys->blockMask = 0;
    for (int i = 0; i < 40; ++i)
        b.rig.boat.Frame();
    const float swung = b.simBracket->rz.current;
    ASSERT_GT(swung, 0.2f) << "the boom swings out under its weight";
    ASSERT_EQ(b.bracket->RzMaxLimit, kBoomSheetPi);
    // The spinnaker is set: its sheet now lies across the boom's way.
    b.spinnaker->HoistState = 0;
    b.rig.boat.Frame();
    const float caught = b.bracket->RzMaxLimit;
    EXPECT_GT(caught, swung);
    EXPECT_LT(caught, 1.0f);
    for (int i = 0; i < 100; ++i)
        b.rig.boat.Frame();
    EXPECT_EQ(b.bracket->RzMaxLimit, caught);
    // The stop's spring holds the boom's weight 1.5 mrad past the limit.
    EXPECT_NEAR(b.simBracket->rz.current, caught, 0.005f) << "the stop's spring holds the boom at the limit";
    EXPECT_NEAR(b.bracket->Omega, 0.0f, 0.01f);
    // Doused, the spinnaker lets the boom go on to the bracket's own limit.
    b.spinnaker->HoistState = 2;
    for (int i = 0; i < 150; ++i)
        b.rig.boat.Frame();
    EXPECT_GT(b.simBracket->rz.current, caught + 0.3f);
}

} // namespace
