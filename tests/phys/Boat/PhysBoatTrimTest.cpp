// The sheet trimmers' decisions and rate ramps, the tension limit, the rudder controller's direction
// with a wheel, and the running backstays' automatic side.
#include "phys/Boat/PhysBoatTrim.h"

#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"

#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimMainsailTuner.h"
#include "SimObj/Steering/SimSteering.h"

#include "support/FullReferenceBoat.h"
#include "support/SailRig.h"
#include "support/StartedLibrary.h"
#include "phys/Boat/RigFixture.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Numeric.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

class PhysBoatTrimTest : public StartedLibrary {};

// The rig with the main and fore sheet trimmers filled by hand, the flow over each sail set directly.
struct TrimRig {
    TrimRig() {
        rig.MakeFullRig();
        step.dt = 0.02f;
        step.dtInverse = 50;
        main = {true, rig.sim->mast->boomBracket, rig.phys->Mainsheet, rig.phys.get(), rig.mainsail, rig.mainsailSim};
        fore = {true, rig.phys.get(), rig.phys->ForesheetP, rig.phys->ForesheetS, nullptr, rig.jib, rig.jibSim};
        gennaker = {true, rig.phys.get(), rig.gennaker, rig.gennakerSim, rig.phys->GennakerSheetP,
                    rig.phys->GennakerSheetS};
        spinnaker.Active = true;
        spinnaker.Boat = rig.phys.get();
        spinnaker.Pole = rig.pole;
        spinnaker.Spinnaker = rig.pole->Spinnaker;
        spinnaker.SimPole = rig.poleSim;
        spinnaker.SimSpinnaker = rig.spinnakerSim;
        spinnaker.SheetP = rig.phys->SpinnakerSheetP;
        spinnaker.SheetS = rig.phys->SpinnakerSheetS;
        for (CPhysSheet* s : Sheets())
            s->MaxPullForce = 1e6f;
    }
    std::array<CPhysSheet*, 7> Sheets() const {
        CPhysBoat* p = rig.phys.get();
        return {p->Mainsheet, p->ForesheetP, p->ForesheetS, p->GennakerSheetP, p->GennakerSheetS,
                p->SpinnakerSheetP, p->SpinnakerSheetS};
    }
    // A flow over the sail whose wanted angle comes out as `a` with the sail at angle r.
    static void SetFlow(CPhysSailBase* sail, float a, float r, float speed) {
        const float flow = a - kPiF - r;
        sail->ApparentWind = {speed * std::cos(flow), speed * std::sin(flow), 0};
    }
    void SetBoom(float r, float hoist) {
        CSimBoomBracket* bracket = rig.sim->mast->boomBracket;
        bracket->SetRzMax(2);
        bracket->SetRzMin(-2);
        bracket->SetRz(r);
        rig.mainsailSim->hoisted = hoist;
        rig.mainsailSim->twistAbs = 0;
    }

    sailrig::RigBoat rig;
    SSimStep step = {};
    SMainSheetTrim main;
    SForeSheetTrim fore;
    SGennakerSheetTrim gennaker;
    SSpinnakerSheetTrim spinnaker;
};

TEST_F(PhysBoatTrimTest, MainSheetHaulsEasesHoldsOrReleasesByTheWantedAngle) {
    struct Case {
        const char* what;
        float boom, hoist, a;
        int32_t mode;
        float rateSteps; // the rate in units of 0.25 dt
    } cases[] = {
        {"wind within 15 degrees: luffing sail released", 0.5f, 1, 0.2f, 2, 0},
        {"sail down, boom 0.03 rad off centre: hauled", 0.03f, 0, 1.0f, 1, -1},
        {"sail down, boom 0.02 rad off centre: held", 0.02f, 0, 1.0f, 0, 0},
        {"boom inside the wanted 0.675 rad: eased", 0.2f, 1, 1.5f, 1, 1},
        {"boom outside it: hauled", 1.2f, 1, 1.5f, 1, -1},
        {"boom within the 0.05 margin: held", 0.7f, 1, 1.5f, 0, 0},
        {"wind from the other side, boom on this one: eased across", 0.2f, 1, -1.5f, 1, 1},
        // Gybes: the wind from behind the boom on its own side holds it out; it is hauled in so that
        // the wind takes it across, unless the wind is only just by the lee.
        {"wind 20 degrees by the lee, boom out on its side: hauled in", 1.2f, 1, -(kPiF - 0.35f), 1, -1},
        {"wind 5 degrees by the lee: eased as before the gybe", 1.2f, 1, -(kPiF - 0.087f), 1, 1},
        {"wind on the boom's side ahead of the beam: held, the wind takes it across", 0.5f, 1, -1.0f, 0, 0},
        {"boom at the centre line, wind from behind on the other side: eased", 0.03f, 1, -2.8f, 1, 1},
    };
    for (const Case& c : cases) {
        TrimRig t;
        t.SetBoom(c.boom, c.hoist);
        TrimRig::SetFlow(t.rig.mainsail, c.a, c.boom, 4.0f);
        MainSheetTrimUpdate(&t.main, &t.step);
        EXPECT_EQ(t.rig.phys->Mainsheet->HaulMode, c.mode) << c.what;
        EXPECT_FLOAT_EQ(t.main.HaulRate, c.rateSteps * 0.25f * t.step.dt) << c.what;
    }
}

TEST_F(PhysBoatTrimTest, InactiveOrManualTrimmersTouchNothing) {
    for (int k = 0; k < 2; ++k) {
        TrimRig t;
        t.SetBoom(1.2f, 1);
        TrimRig::SetFlow(t.rig.mainsail, 1.5f, 1.2f, 4.0f);
        (k == 0 ? t.main.Active : t.main.Manual) = k == 0 ? false : true;
        const int32_t mode = t.rig.phys->Mainsheet->HaulMode;
        MainSheetTrimUpdate(&t.main, &t.step);
        EXPECT_EQ(t.rig.phys->Mainsheet->HaulMode, mode);
        EXPECT_EQ(t.main.HaulRate, 0.0f);
    }
}

TEST_F(PhysBoatTrimTest, HaulRateRampsToItsMaximumInThreeSeconds) {
    TrimRig t;
    t.SetBoom(1.2f, 1);
    TrimRig::SetFlow(t.rig.mainsail, 1.5f, 1.2f, 4.0f);
    for (int i = 0; i < 149; ++i)
        MainSheetTrimUpdate(&t.main, &t.step);
    EXPECT_GT(t.main.HaulRate, -0.75f);
    MainSheetTrimUpdate(&t.main, &t.step);
    MainSheetTrimUpdate(&t.main, &t.step);
    EXPECT_FLOAT_EQ(t.main.HaulRate, -0.75f);
}

// A mast with its swinging boom bracket and mainsail, and a main sheet from the boom end through a
// block on the boat's centre line to a hand point: the boat physics builds the trimmer itself.
void AddSheetedMainsail(CSimBoat* sim) {
    CSimBoomBracket* bracket = sim->CreateMast(GUID{})->CreateBoomBracket(GUID{}, GUID{});
    bracket->SetRzMax(1.4f);
    bracket->SetRzMin(-1.4f);
    sailrig::ShapeSail(bracket->CreateMainsail(GUID{}), sailrig::kBands);
    CSimSheet* sheet = sim->CreateMainSheet(GUID{});
    sheet->length = 8;
    sheet->AddFixedPoint(bracket, {-1.8f, 0, 1.0f}, 1, 0);
    sheet->AddPoint(sim, {-1.8f, 0, 0.6f}, 1);
    sheet->AddPoint(sim, {-1.3f, 0, 0.6f}, 1);
    sheet->pulleyIndex = 1;
    sheet->handIndex = 2;
    sheet->UpdateLayout();
}

TEST_F(PhysBoatTrimTest, TheMainsailSettlesAtTheTrimmersFractionOfASteadyWind) {
    // Wind from `from` radians off the bow (positive: from starboard), the boom starting at `boom` with
    // the sheet just taut there. Below 4 m/s the boom wants 0.45 of the wind angle, from 10 m/s 0.75.
    struct Case {
        float from, speed, boom, fraction;
    } cases[] = {
        {1.5f, 3.0f, 0.0f, 0.45f},  // eased out from the centre line
        {1.5f, 12.0f, 0.0f, 0.75f}, // further out in a strong wind
        {-1.5f, 3.0f, -1.3f, 0.45f}, // wind from port, boom to starboard, hauled in from the stop
        {2.2f, 7.0f, 0.3f, 0.6f},   // broad reach half way between the two fractions
    };
    for (const Case& c : cases) {
        sailrig::RigBoat boat(&AddSheetedMainsail);
        CPhysBoat* p = boat.phys.get();
        ASSERT_NE(p->MainSheetTrim, nullptr);
        auto* mainsail = static_cast<CPhysMainsail*>(p->BoomBracket->Mainsail);
        mainsail->SetMass(6.0f);
        mainsail->SetAero(1.1f, 0.012f, 0.15f);
        mainsail->SetInertiaAddZ(0.4f);
        mainsail->RefreshGeometry();
        // The boat applies its mainsail trim every step: the trim's hoist keeps the shaped sail up.
        ASSERT_NE(p->MainsailTuner, nullptr);
        p->MainsailTuner->SetHoist(1);
        p->BoomBracket->Boom->SetDimensions(2.0f, 0.04f, 0.06f, 0.04f, 0.06f, 8.0f, 1.0f);
        CSimBoomBracket* bracket = boat.sim->mast->boomBracket;
        bracket->SetRz(c.boom);
        boat.sim->mainSheet->UpdateLayout();
        p->MainSheetTrim->Active = true;
        boat.SetDt(0.04f);
        boat.PlaceHeld({-c.speed * std::cos(c.from), -c.speed * std::sin(c.from), 0});
        float settled = 0;
        for (int i = 0; i < 500; ++i) {
            boat.RigFrame();
            if (i == 450)
                settled = bracket->rz.current;
        }
        const float wanted = c.fraction * c.from;
        const float r = bracket->rz.current;
        const float t = SignF(r) * 0.3f * bracket->mainsail->twistAbs + r;
        EXPECT_EQ(SignF(t), SignF(wanted)) << c.from << " " << c.speed;
        // The trimmer holds anywhere within 0.05 rad of its target; a little more for the sheet's stretch.
        EXPECT_NEAR(t, wanted, 0.055f) << c.from << " " << c.speed << " boom " << r;
        EXPECT_NEAR(r, settled, 0.01f) << "still in the last two seconds";
        EXPECT_EQ(p->Mainsheet->HaulMode, 0) << "held";
    }
}

// The held boat's wind swings from 150 degrees on one side to 150 on the other, as in a gybe: the
// trimmer hauls the boom in, the wind takes it across, and it is eased out on the new lee side. Broke:
// the boom stayed on the old side, eased to its stop, with the wind behind it holding it there.
TEST_F(PhysBoatTrimTest, TheMainsailGybesWhenTheWindComesFromBehindItsSide) {
    for (const float from : {2.618f, -2.618f}) {
        sailrig::RigBoat boat(&AddSheetedMainsail);
        CPhysBoat* p = boat.phys.get();
        auto* mainsail = static_cast<CPhysMainsail*>(p->BoomBracket->Mainsail);
        mainsail->SetMass(6.0f);
        mainsail->SetAero(1.1f, 0.012f, 0.15f);
        mainsail->SetInertiaAddZ(0.4f);
        mainsail->RefreshGeometry();
        p->MainsailTuner->SetHoist(1);
        p->BoomBracket->Boom->SetDimensions(2.0f, 0.04f, 0.06f, 0.04f, 0.06f, 8.0f, 1.0f);
        CSimBoomBracket* bracket = boat.sim->mast->boomBracket;
        p->MainSheetTrim->Active = true;
        boat.SetDt(0.04f);
        const float speed = 6.0f;
        boat.PlaceHeld({-speed * std::cos(from), -speed * std::sin(from), 0});
        for (int i = 0; i < 200; ++i)
            boat.RigFrame();
        ASSERT_GT(SignF(from) * bracket->rz.current, 0.8f) << from << ": out on the lee side before the gybe";
        boat.SetWind({-speed * std::cos(-from), -speed * std::sin(-from), 0});
        int frames = 0;
        while (SignF(from) * bracket->rz.current > 0 && frames < 250) {
            boat.RigFrame();
            ++frames;
        }
        EXPECT_LT(frames * 0.04f, 6.0f) << from << ": seconds until the boom crossed";
        for (int i = 0; i < 150; ++i)
            boat.RigFrame();
        EXPECT_LT(SignF(from) * bracket->rz.current, -0.8f) << from << ": out on the new lee side";
    }
}

TEST_F(PhysBoatTrimTest, SheetLengthHoldsAtTenTimesTheMaximumPull) {
    for (const float factor : {1.0f, 0.5f}) {
        TrimRig t;
        CPhysSheet* sheet = t.rig.phys->Mainsheet;
        const int32_t hand = sheet->HandPoint();
        ASSERT_GE(hand, 0);
        sheet->MaxPullForce = 100;
        sheet->Links[hand].Tension = 1000 * factor;
        const float before = sheet->Sheet->points[hand].len;
        float rate = 0;
        TrimSheetStep(sheet, -1, rate, 0.75f, 0.02f);
        EXPECT_EQ(sheet->HaulMode, 1);
        if (factor == 1.0f)
            EXPECT_EQ(sheet->Sheet->points[hand].len, before) << "at 10 x the maximum pull";
        else
            EXPECT_LT(sheet->Sheet->points[hand].len, before) << "below it";
    }
}

// A sheet the wind loads beyond ten times its pull (a boom thrown out in a gybe against a short sheet)
// is still eased: it stayed that short for good.
TEST_F(PhysBoatTrimTest, AnOverloadedSheetIsStillEased) {
    TrimRig t;
    CPhysSheet* sheet = t.rig.phys->Mainsheet;
    const int32_t hand = sheet->HandPoint();
    ASSERT_GE(hand, 0);
    sheet->MaxPullForce = 100;
    sheet->Links[hand].Tension = 5000;
    SSimRopePoint& point = sheet->Sheet->points[hand];
    point.len = point.distSum - 0.1f; // taut
    const float before = point.len;
    float rate = 0;
    TrimSheetStep(sheet, 1, rate, 0.75f, 0.02f);
    EXPECT_GT(sheet->Sheet->points[hand].len, before);
}

// Turning from hauling to easing, or back, the rate starts from rest: one still hauling went on
// hauling the boom in for three seconds after it had crossed in a gybe.
TEST_F(PhysBoatTrimTest, ARateOfTheOtherSignStartsFromRest) {
    for (const float from : {-0.5f, 0.5f}) {
        TrimRig t;
        float rate = from;
        const int32_t decision = from < 0 ? 1 : -1;
        TrimSheetStep(t.rig.phys->Mainsheet, decision, rate, 0.75f, 0.02f);
        EXPECT_FLOAT_EQ(rate, float(decision) * 0.25f * 0.02f) << from;
    }
}

TEST_F(PhysBoatTrimTest, ForeSailWithWantedAngleZeroWorksTheStarboardSheet) {
    TrimRig t;
    t.rig.jibSim->hoisted = 0.0005f; // hoisted, but too little to want an angle
    t.rig.jibSim->rotation = 0.3f;
    TrimRig::SetFlow(t.rig.jib, 1.0f, 0.3f, 4.0f);
    t.fore.HaulRateP = 0.1f;
    ForeSheetTrimUpdate(&t.fore, &t.step);
    EXPECT_EQ(t.rig.phys->ForesheetP->HaulMode, 2);
    EXPECT_EQ(t.fore.HaulRateP, 0.0f);
    EXPECT_EQ(t.rig.phys->ForesheetS->HaulMode, 1) << "0.3 rad out against a wanted 0: hauled";
    EXPECT_FLOAT_EQ(t.fore.HaulRateS, -0.25f * t.step.dt);

    t.rig.jibSim->hoisted = 0;
    t.fore.HaulRateS = 0.2f;
    ForeSheetTrimUpdate(&t.fore, &t.step);
    EXPECT_EQ(t.fore.HaulRateS, 0.2f) << "a lowered jib is left alone";
}

TEST_F(PhysBoatTrimTest, GennakerSheetHaulsAndEasesToItsFractionOfTheWindAngle) {
    // Below 4 m/s the gennaker wants 0.55 of the wind angle, from 10 m/s 0.8, never beyond 100 degrees.
    struct Case {
        const char* what;
        float speed, a, swing;
        bool port; // the working sheet; the other is released
        int32_t mode;
        float rateSteps; // the rate in units of 0.25 dt
    } cases[] = {
        {"inside the wanted 0.825 rad: eased", 4, 1.5f, 0.5f, true, 1, 1},
        {"outside it: hauled", 4, 1.5f, 1.1f, true, 1, -1},
        {"within the 0.05 margin: held", 4, 1.5f, 0.85f, true, 0, 0},
        {"a strong wind wants 1.2 rad: eased", 10, 1.5f, 1.1f, true, 1, 1},
        {"wind from the other side: hauled on the starboard sheet", 4, -1.5f, -1.1f, false, 1, -1},
        {"2.0 rad wanted, held at 100 degrees", 10, 2.5f, 1.72f, true, 0, 0},
        {"wind 30 degrees by the lee on the clew's side: hauled across on the starboard sheet", 4,
         -(kPiF - 0.5f), 1.5f, false, 1, -1},
        {"wind 5 degrees by the lee: eased on the port sheet as before", 4, -(kPiF - 0.087f), 1.5f, true, 1, 1},
    };
    for (const Case& c : cases) {
        TrimRig t;
        t.rig.gennakerSim->hoisted = 1;
        t.rig.gennakerSim->twistAbs = 0;
        t.rig.gennakerSim->rotation = c.swing;
        TrimRig::SetFlow(t.rig.gennaker, c.a, c.swing, c.speed);
        (c.port ? t.gennaker.HaulRateS : t.gennaker.HaulRateP) = 0.01f; // the released sheet's rate goes
        GennakerSheetTrimUpdate(&t.gennaker, &t.step);
        CPhysSheet* port = t.rig.phys->GennakerSheetP;
        CPhysSheet* starboard = t.rig.phys->GennakerSheetS;
        CPhysSheet* working = c.port ? port : starboard;
        CPhysSheet* released = c.port ? starboard : port;
        EXPECT_EQ(working->HaulMode, c.mode) << c.what;
        EXPECT_FLOAT_EQ(c.port ? t.gennaker.HaulRateP : t.gennaker.HaulRateS, c.rateSteps * 0.25f * t.step.dt)
            << c.what;
        EXPECT_EQ(released->HaulMode, 2) << c.what;
        EXPECT_EQ(c.port ? t.gennaker.HaulRateS : t.gennaker.HaulRateP, 0.0f) << c.what;
    }
    TrimRig t;
    t.rig.gennakerSim->hoisted = 0;
    TrimRig::SetFlow(t.rig.gennaker, 1.5f, 1.1f, 4);
    t.gennaker.HaulRateP = 0.2f;
    GennakerSheetTrimUpdate(&t.gennaker, &t.step);
    EXPECT_EQ(t.gennaker.HaulRateP, 0.2f) << "a lowered gennaker is left alone";
}

// The spinnaker with its pole on `side`, the wind at its head blowing towards `a` in the boat's axes at
// 4 m/s: the sheet wants pole + sail at 0.5 a - pi/2, the guy the pole at 0.5 a -+ asin(|sheeted clew|
// / 2 / reach).
struct SpinnakerTrimCase {
    const char* what;
    int32_t side;
    float a, pole, rotation;
    int32_t sheet, guy; // -1 haul, 1 ease, 0 hold
};

void SpinnakerTrimSetUp(TrimRig& t, const SpinnakerTrimCase& c) {
    CSimSpinnaker* sail = t.rig.spinnakerSim;
    sail->hoisted = 1;
    sail->clew = {-5, 0, 0};
    sail->sheetedClew = {-2, 0, 0}; // the sheet holds the clew 2 m from the tack; the pole reaches 3 m
    sail->rotation = c.rotation;
    t.rig.poleSim->side = c.side;
    t.rig.poleSim->rz.current = c.pole;
    t.rig.pole->Spinnaker->HeadWind = {4 * std::cos(c.a), 4 * std::sin(c.a), 0};
}

TEST_F(PhysBoatTrimTest, SpinnakerSheetAndGuyHaulAndEaseToTheirFractionsOfTheWindAngle) {
    const float d = std::asin(1.0f / 3.0f);
    const float sheetAt = 1.0f - kPiF / 2; // 0.5 a - pi/2 for a = 2
    const SpinnakerTrimCase cases[] = {
        {"both at their targets: held", 0, 2, 1 - d, sheetAt - (1 - d), 0, 0},
        {"pole and sail 0.2 above their targets", 0, 2, 1 - d + 0.2f, sheetAt - (1 - d), 1, -1},
        {"pole and sail 0.2 below their targets", 0, 2, 1 - d - 0.2f, sheetAt - (1 - d), -1, 1},
        // On the other side the sheet wants 0.5 a - pi/2 = -1 - pi/2 and the guy -1 + asin(1/3).
        {"other side, pole 0.2 below, sail 0.2 above", 1, -2, -1 + d - 0.2f, -kPiF / 2 + 0.4f - d, -1, -1},
        {"other side, pole 0.2 above, sail 0.2 below", 1, -2, -1 + d + 0.2f, -kPiF / 2 - 0.4f - d, 1, 1},
    };
    for (const SpinnakerTrimCase& c : cases) {
        TrimRig t;
        SpinnakerTrimSetUp(t, c);
        CPhysSheet* port = t.rig.phys->SpinnakerSheetP;
        CPhysSheet* starboard = t.rig.phys->SpinnakerSheetS;
        CPhysSheet* sheet = c.side == 0 ? starboard : port;
        CPhysSheet* guy = c.side == 0 ? port : starboard;
        sheet->SetHaulMode(2);
        guy->SetHaulMode(2);
        SpinnakerSheetTrimUpdate(&t.spinnaker, &t.step);
        const float sheetRate = c.side == 0 ? t.spinnaker.HaulRateS : t.spinnaker.HaulRateP;
        const float guyRate = c.side == 0 ? t.spinnaker.HaulRateP : t.spinnaker.HaulRateS;
        EXPECT_FLOAT_EQ(sheetRate, c.sheet * 0.2f * t.step.dt) << c.what;
        EXPECT_FLOAT_EQ(guyRate, c.guy * 0.2f * t.step.dt) << c.what;
        EXPECT_EQ(sheet->HaulMode, c.sheet ? 1 : 2) << c.what << ": held keeps the haul mode";
        EXPECT_EQ(guy->HaulMode, c.guy ? 1 : 2) << c.what << ": held keeps the haul mode";
        EXPECT_FALSE(t.rig.pole->Gybing) << c.what;
    }
    // Held on: each rate ramps by 0.2 dt to the maximum and stays on its side of 0.
    TrimRig t;
    SpinnakerTrimSetUp(t, cases[2]);
    t.spinnaker.HaulRateS = 0.3f;
    t.spinnaker.HaulRateP = -0.3f;
    SpinnakerSheetTrimUpdate(&t.spinnaker, &t.step);
    EXPECT_EQ(t.spinnaker.HaulRateS, 0.0f);
    EXPECT_EQ(t.spinnaker.HaulRateP, 0.0f);
    for (int i = 0; i < 200; ++i)
        SpinnakerSheetTrimUpdate(&t.spinnaker, &t.step);
    EXPECT_FLOAT_EQ(t.spinnaker.HaulRateS, -0.75f);
    EXPECT_FLOAT_EQ(t.spinnaker.HaulRateP, 0.75f);
}

TEST_F(PhysBoatTrimTest, TheSpinnakerTrimmerGybesWhenTheWindComesFromThePolesSide) {
    sailrig::RigBoat boat;
    boat.MakeFullRig(false);
    CPhysSpinnaker* sp = boat.pole->Spinnaker;
    boat.PlaceHeld({-4, 6, 0});
    SSpinnakerSheetTrim trim;
    trim.Active = true;
    trim.Boat = boat.phys.get();
    trim.Pole = boat.pole;
    trim.Spinnaker = sp;
    trim.SimPole = boat.poleSim;
    trim.SimSpinnaker = boat.spinnakerSim;
    trim.SheetP = boat.phys->SpinnakerSheetP;
    trim.SheetS = boat.phys->SpinnakerSheetS;
    const auto flowFrom = [&](float a) { sp->HeadWind = {4 * std::cos(a), 4 * std::sin(a), 0}; };
    sp->OnHoistControl(1.0f);
    boat.RigFrame();
    flowFrom(-0.5f);
    SpinnakerSheetTrimUpdate(&trim, &boat.step);
    EXPECT_FALSE(boat.pole->Gybing) << "not while hoisting";
    for (int i = 0; i < 110; ++i)
        boat.RigFrame();
    ASSERT_EQ(sp->HoistState, 0);
    ASSERT_EQ(boat.poleSim->side, 0);
    for (float a : {0.5f, -0.2f}) {
        flowFrom(a);
        SpinnakerSheetTrimUpdate(&trim, &boat.step);
        EXPECT_FALSE(boat.pole->Gybing) << a << ": the wind on the sail's side or within 15 degrees";
    }
    boat.poleSim->rz.current = -0.6f;
    flowFrom(-0.5f);
    SpinnakerSheetTrimUpdate(&trim, &boat.step);
    ASSERT_TRUE(boat.pole->Gybing);
    const float poleTarget = boat.pole->GybeTarget, sailTarget = sp->GybeTarget;
    EXPECT_NEAR(poleTarget, -0.6f + 2 * std::asin(2.5f / 6), 1e-5f);
    int frames = 0;
    while (boat.pole->Gybing && frames < 300) {
        boat.RigFrame();
        ++frames;
    }
    EXPECT_EQ(frames, 100);
    // The pole stands on the other side at its target, the sail mirrored onto that side at its own.
    EXPECT_EQ(boat.poleSim->side, 1);
    EXPECT_FLOAT_EQ(boat.poleSim->rz.current, poleTarget);
    EXPECT_EQ(boat.spinnakerSim->direction, -1.0f);
    EXPECT_NEAR(boat.spinnakerSim->rotation, ReduceAngleF(kPiF - sailTarget), 1e-6f);
    EXPECT_EQ(sp->Angle, boat.spinnakerSim->rotation);
    EXPECT_FALSE(sp->Gybing);
}

TEST_F(PhysBoatTrimTest, WheelBoatTurnsItsRuddersAgainstATillerBoat) {
    float rudderAngle[2];
    for (int wheel = 0; wheel < 2; ++wheel) {
        refboat::ControlledManager manager;
        refboat::Options options;
        options.manager = &manager;
        options.addParts = [wheel](CSimBoat* sim) {
            CSimRudder* rudder = sim->hulls[0]->rudders[0];
            rudder->SetRzMax(0.5f);
            rudder->SetRzMin(-0.5f);
            if (wheel)
                sim->hulls[0]->CreateWheel(GUID{});
        };
        refboat::ReferenceBoat boat(options);
        CControllerAbs* rudderControl = boat.phys->RudderController;
        ASSERT_NE(rudderControl, nullptr);
        EXPECT_EQ(rudderControl->inverted, wheel == 1);
        EXPECT_NEAR(boat.rudder->rz.current, 0.0f, 1e-6) << "centred";
        rudderControl->enabled = true;
        rudderControl->SetActive(true);
        rudderControl->SetInput(1);
        rudderControl->Update(0.1f, false);
        rudderAngle[wheel] = boat.rudder->rz.current;
    }
    EXPECT_NEAR(rudderAngle[0], 0.1f, 1e-5);
    EXPECT_NEAR(rudderAngle[1], -0.1f, 1e-5);
}

TEST_F(PhysBoatTrimTest, RunningBackstaysSetUpTheSideAwayFromTheBoom) {
    struct Case {
        float boom, hoist;
        int32_t a, b; // side states after the call
    } cases[] = {
        {0.1f, 1, kBackstayReleased, kBackstaySettingUp},
        {-0.1f, 1, kBackstaySettingUp, kBackstayReleased},
        {0.005f, 1, kBackstayReleased, kBackstayReleased},
        {0.1f, 0, kBackstaySettingUp, kBackstaySettingUp},
    };
    for (const Case& c : cases) {
        rigtest::BracketRigBoat rig([&](CSimBoat* sim) {
            sim->CreateDualBackstay(GUID{});
            sim->mast->boomBracket->CreateMainsail(GUID{});
        });
        CPhysDualBackstay* backstay = rig.phys->DualBackstay;
        ASSERT_NE(backstay, nullptr);
        backstay->SideA->Side->angle = 1.0f;
        backstay->SideB->Side->angle = 1.0f;
        rig.boat.sim->mast->boomBracket->SetRz(c.boom);
        rig.boat.sim->mast->boomBracket->mainsail->hoisted = c.hoist;
        backstay->BracketLink->flag = true;
        DualBackstayAutoSide(backstay);
        EXPECT_EQ(backstay->SideA->Side->state, c.a) << c.boom << " " << c.hoist;
        EXPECT_EQ(backstay->SideB->Side->state, c.b) << c.boom << " " << c.hoist;
    }
}

TEST_F(PhysBoatTrimTest, CrewBalanceStartsOnTheSecondFrameAndLeansAgainstTheHeel) {
    refboat::FullBoat full;
    CPhysBoat* p = full.Phys();
    CPhysCrewMemberGroup* group = p->Crew->Groups[1]; // one member: the boom term is the helmsman's alone
    SCrewTrim* trim = group->Trim;
    CSimCrewMember* member = group->Members[0]->SimMember;
    member->yTimeMin = -0.8f;
    member->yTimeMax = 0.8f;
    member->SetX(0);
    trim->Active = true;
    p->SimBoat->angles[0] = 0.3f; // heeled: the balance moves the member towards +x
    SSimStep step = {};
    step.dt = 0.1f;
    step.dtInverse = 10;
    const auto frame = [&] {
        CrewTrimSnapshot(trim);
        CrewTrimUpdate(trim, &step);
    };
    CrewTrimRestart(trim);
    frame();
    EXPECT_EQ(member->X, 0.0f) << "not on the first frame after a start";
    frame();
    EXPECT_GT(member->X, 0.0f);
    EXPECT_FLOAT_EQ(trim->SpeedOut[0], member->X / step.dt) << "the speed is what the move achieved";
    const float x = member->X;
    trim->Manual = true;
    frame();
    EXPECT_EQ(member->X, x) << "manual";
    trim->Manual = false;
    step.dt = 0;
    frame();
    EXPECT_EQ(member->X, x) << "no time passes";
}

TEST_F(PhysBoatTrimTest, HostSwitchesTheHelpersAndSteersThroughTheInterface) {
    refboat::FullBoat full;
    IPhysBoat* host = full.Phys()->GetInterface();
    bool active = true, manual = true;
    EXPECT_TRUE(host->GetSheetTrimFlags(0, &active, &manual));
    EXPECT_FALSE(active);
    EXPECT_FALSE(manual);
    host->SetSheetTrimFlags(3, true, false);
    EXPECT_TRUE(full.Phys()->SpinnakerSheetTrim->Active);
    host->SetSheetTrimFlags(1, true, true);
    EXPECT_TRUE(full.Phys()->ForeSheetTrim->Manual);
    EXPECT_FALSE(host->GetSheetTrimFlags(4, &active, &manual)) << "no fifth trimmer";
    EXPECT_FALSE(active);
    host->SetCrewTrimFlags(1, true, false);
    EXPECT_TRUE(full.Phys()->Crew->Groups[1]->Trim->Active);
    EXPECT_TRUE(host->GetCrewTrimFlags(1, &active, &manual));
    EXPECT_TRUE(active);
    EXPECT_FALSE(host->GetCrewTrimFlags(2, &active, &manual));

    CSimRudder* rudder = full.Sim()->hulls[0]->rudders[0];
    rudder->SetRzMax(0.5f);
    rudder->SetRzMin(-0.5f);
    EXPECT_EQ(host->GetRudder(), 0.5f);
    host->SetRudder(0.75f);
    EXPECT_FLOAT_EQ(rudder->rz.current, 0.25f);
    host->SetRudder(std::nanf(""));
    EXPECT_EQ(host->GetRudder(), 0.75f);
    host->SetRudder(3);
    EXPECT_EQ(host->GetRudder(), 1.0f);
}

} // namespace
