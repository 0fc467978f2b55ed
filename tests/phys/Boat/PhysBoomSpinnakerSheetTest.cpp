// The boom kept from swinging through the spinnaker's sheet: the bracket's own limits and the sheets'
// over-the-boom flags from where the spinnaker's foot and clew lie against the boom, a spinnaker that
// is not set freeing the boom, a clew inside the boom holding it, and the boom in a run and a gybe.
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

// The spinnaker's clew put bearing `off` radians out from the line aft of the gooseneck (1, 0), `d` m
// from it, to port (-y) or to starboard.
void PutClewBearing(BoomSheetBoat& b, float off, float d, bool port) {
    b.PutClew(kBoomSheetMastX - d * std::cos(off), (port ? -d : d) * std::sin(off));
}

class PhysBoomSpinnakerSheetTest : public StartedLibrary {};

TEST_F(PhysBoomSpinnakerSheetTest, OnTheClewsSideTheBoomSwingsOutUntilItPointsAtTheClew) {
    // The boom's angle r is positive out to port (its end at -y; the boat's y points to starboard). The
    // pole at 0.6 rad puts the tack at about (3.06, 1.41) to starboard, at -0.6 to port; the gooseneck
    // is at the mast, (1, 0). The sheet the boom presses against leads on the boom's side: it takes up
    // slack only.
    struct Case {
        const char* what;
        float poleRz, r, twist;
        float off; // the clew's bearing out from the aft line
        bool clewToPort;
        float rzMin, rzMax;
        bool port, starboard;
    };
    const float pi = kBoomSheetPi;
    const Case cases[] = {
        // Ahead of the gooseneck the clew lies beyond any boom's swing: the bracket's limits rule.
        {"boom to port, clew ahead on that side", 0.6f, 0.5f, 0, 2.2f, true, -pi, 2.2f, false, false},
        {"boom to port, clew abaft the gooseneck", 0.6f, 0.5f, 0, 1.2f, true, -pi, 1.2f, false, false},
        {"boom to starboard, clew abaft on that side", -0.6f, -0.5f, 0, 1.2f, false, -1.2f, pi, false, false},
        {"boom at the clew: pressing on its sheet", 0.6f, 1.19f, 0, 1.2f, true, -pi, 1.2f, true, false},
        // The sail's clew twists out by half of 0.4 rad beyond the boom's: the boom stops 0.2 short.
        {"twisted sail", 0.6f, 0.5f, 0.4f, 1.2f, true, -pi, 1.0f, false, false},
        {"clew on the boom's far side", -0.6f, 0.5f, 0, 2.2f, false, -pi, pi, false, false},
        {"boom amidships, clew to port", 0.6f, 0.0f, 0, 2.2f, true, -pi, pi, false, false},
        // Inside the boom the clew holds it where it is, and the foot lies over the boom's line.
        {"clew inside the boom", 0.6f, 0.5f, 0, 0.3f, true, -pi, 0.5f, true, true},
    };
    for (const Case& c : cases) {
        BoomSheetBoat b(c.poleRz);
        b.simBracket->SetRz(c.r, false);
        b.simBracket->mainsail->twistAbs = c.twist;
        PutClewBearing(b, c.off, 2.5f, c.clewToPort);
        b.RaiseFlags();
        b.phys->KeepBoomClearOfSpinnakerSheet();
        EXPECT_NEAR(b.bracket->RzMinLimit, c.rzMin, 1e-4f) << c.what;
        EXPECT_NEAR(b.bracket->RzMaxLimit, c.rzMax, 1e-4f) << c.what;
        EXPECT_EQ(b.PortFlag(), c.port) << c.what;
        EXPECT_EQ(b.StarboardFlag(), c.starboard) << c.what;
    }
}

TEST_F(PhysBoomSpinnakerSheetTest, ASpinnakerThatIsNotSetFreesTheBoom) {
    // Hoisting, lowered, dousing.
    for (int32_t state : {1, 2, 3}) {
        BoomSheetBoat b;
        b.simBracket->SetRz(0.5f, false);
        PutClewBearing(b, 0.3f, 2.5f, true);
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

TEST_F(PhysBoomSpinnakerSheetTest, AClewInsideTheBoomHoldsItUntilItStandsFurtherOutAgain) {
    BoomSheetBoat b;
    PutClewBearing(b, 0.3f, 2.5f, true);
    b.simBracket->SetRz(0.5f, false);
    b.phys->KeepBoomClearOfSpinnakerSheet();
    EXPECT_FLOAT_EQ(b.bracket->RzMaxLimit, 0.5f);
    // Pressed on past it, the boom does not carry the limit along; swung in, it takes it in.
    b.simBracket->SetRz(0.55f, false);
    b.phys->KeepBoomClearOfSpinnakerSheet();
    EXPECT_FLOAT_EQ(b.bracket->RzMaxLimit, 0.5f);
    EXPECT_TRUE(b.PortFlag());
    b.simBracket->SetRz(0.4f, false);
    b.phys->KeepBoomClearOfSpinnakerSheet();
    EXPECT_FLOAT_EQ(b.bracket->RzMaxLimit, 0.4f);
    // The clew swings out beyond the boom: the limit follows it and the sheet may be hauled again.
    PutClewBearing(b, 1.1f, 2.5f, true);
    b.phys->KeepBoomClearOfSpinnakerSheet();
    EXPECT_NEAR(b.bracket->RzMaxLimit, 1.1f, 1e-4f);
    EXPECT_FALSE(b.PortFlag());
}

TEST_F(PhysBoomSpinnakerSheetTest, ABoomComingAcrossInAGybeSwingsOutOnItsNewSide) {
    // Out to starboard, the clew ahead on that side; the pole gybes and the clew comes over to port,
    // well ahead, two seconds before the boom follows. The boom crossing the centre line and swinging
    // out to port must find the way free to the clew, not a limit taken where it crossed.
    BoomSheetBoat b(-0.6f);
    PutClewBearing(b, 2.2f, 2.5f, false);
    b.simBracket->SetRz(-1.2f, false);
    b.phys->KeepBoomClearOfSpinnakerSheet();
    EXPECT_NEAR(b.bracket->RzMinLimit, -2.2f, 1e-4f);
    PutClewBearing(b, 2.2f, 2.5f, true);
    for (float r : {-0.8f, -0.3f, 0.007f, 0.02f, 0.3f, 0.9f, 1.3f}) {
        b.simBracket->SetRz(r, false);
        b.phys->KeepBoomClearOfSpinnakerSheet();
        EXPECT_EQ(b.bracket->RzMinLimit, -kBoomSheetPi) << r;
        if (r > 0) {
            EXPECT_NEAR(b.bracket->RzMaxLimit, 2.2f, 1e-4f) << r;
        } else {
            EXPECT_EQ(b.bracket->RzMaxLimit, kBoomSheetPi) << r;
        }
    }
}

TEST_F(PhysBoomSpinnakerSheetTest, ABoomSwingingOutStopsWhereItPointsAtTheClew) {
    // Heeled to port and held there, the boom's weight swings it out to port towards the bracket's
    // own limit of 1.5 rad. The set spinnaker's clew lies 0.9 rad off the aft line on that side.
    BoomSheetBoat b;
    b.bracket->Boom->SetDimensions(3.0f, 0.04f, 0.06f, 0.04f, 0.06f, 10.0f, 1.0f);
    PutClewBearing(b, 0.9f, 2.5f, true);
    b.rig.boat.Place(0.3f, 0.3f);
    b.phys->blockMask = 0;
    for (int i = 0; i < 300; ++i)
        b.rig.boat.Frame();
    EXPECT_NEAR(b.bracket->RzMaxLimit, 0.9f, 1e-3f);
    // The stop's spring holds the boom's weight a little past the limit.
    EXPECT_NEAR(b.simBracket->rz.current, 0.9f, 0.01f) << "held where it points at the clew";
    EXPECT_NEAR(b.bracket->Omega, 0.0f, 0.05f);
    // The clew goes ahead of the gooseneck, as a running spinnaker's does: the boom swings on out to
    // the bracket's own limit.
    PutClewBearing(b, 2.2f, 2.5f, true);
    for (int i = 0; i < 300; ++i)
        b.rig.boat.Frame();
    EXPECT_GT(b.simBracket->rz.current, 1.3f);
}

} // namespace
