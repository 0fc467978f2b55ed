// The reference boat held still in a steady wind, with a jib, a mainsail on a bracket frame and
// sheets built on it; the frame loop also turns the jib frame by its rotation, which the thin sim
// jib does not do itself yet.
#pragma once

#include "support/ReferenceBoat.h"

#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysPointedSails.h"
#include "phys/Boat/PhysSail.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

namespace sailrig {

// Five bands of 1 m; band i has the area, chord and camber depth given, its centre of effort half a
// chord aft of the luff and 0.1 m above the band's middle.
struct BandShape {
    float area, chord, depth;
};

inline void ShapeSail(CSimSail* sail, const BandShape (&bands)[5], float hoist = 1) {
    sail->CreateSegments();
    sail->height = 5;
    sail->hoisted = hoist;
    float full = 0, current = 0;
    for (int i = 0; i < 5; ++i) {
        CSimSailSegment* s = sail->segments[i];
        const SDouble4x4 at = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, double(i) + 0.5, 1}}};
        s->SetMatrix(&at);
        s->frameZ = float(i) + 0.5f; // where a jib band or mainsail segment places itself
        s->area = bands[i].area;
        s->shapeArea = bands[i].area * hoist;
        s->shapeChord = bands[i].chord;
        s->meanChord = bands[i].chord;
        s->depth = bands[i].depth;
        s->shapeCentreOfEffort = {-bands[i].chord / 2, 0, 0.1f};
        s->bandTop = float(i + 1);
        s->bandHeight = 1;
        s->visibleHeight = hoist;
        full += s->area;
        current += s->shapeArea;
    }
    sail->designArea = full;
    sail->area = current;
    sail->designCentreOfEffort = {-0.5f, 0, 2.5f};
    sail->centreOfEffort = {-0.5f, 0, 2.5f};
}

inline constexpr BandShape kBands[5] = {{2.0f, 2.0f, 0.2f}, {1.7f, 1.7f, 0.15f}, {1.4f, 1.4f, 0.14f},
                                        {1.0f, 1.0f, 0.08f}, {0.5f, 0.5f, 0.02f}};

inline SDouble4x4 Placed(double x, double z, double angle) {
    SDouble4x4 m;
    MatrixRotationZ_d4x4(std::cos(angle), std::sin(angle), m);
    m.m[3][0] = x;
    m.m[3][2] = z;
    return m;
}

class RigBoat : public refboat::ReferenceBoat {
public:
    // addParts: more simulated parts, made before the boat physics builds its tree.
    explicit RigBoat(std::function<void(CSimBoat*)> addParts = nullptr)
        : ReferenceBoat(refboat::Options{false, false, {0, 0, 0}, std::move(addParts)}) {}

    // In the water, held by the lock mask, with the wind in the boat's horizontal axes.
    void PlaceHeld(const SFloat3& wind) {
        Place(0.3f);
        phys->blockMask = 0;
        SetWind(wind);
    }
    void SetWind(const SFloat3& wind) { VecRotate_f3_d4x4(wind, *sim->GetHorToGlbMatrix(), sim->windAtBoat); }

    CSimJib* MakeJib(float mass = 0) {
        jibSim = sim->CreateJib(GUID{});
        const SDouble4x4 at = Placed(1.0, 1.0, 0);
        jibSim->SetMatrix(&at);
        ShapeSail(jibSim, kBands);
        jib = new CPhysJib(phys.get(), jibSim);
        phys->Jib = jib;
        jib->SetMass(mass);
        return jibSim;
    }

    CPhysGennaker* MakeGennaker() {
        gennakerSim = sim->CreateGennaker(GUID{});
        ShapeSail(gennakerSim, kBands, 0);
        gennakerSim->hoisted = 0;
        gennaker = new CPhysGennaker(phys.get(), gennakerSim);
        phys->Gennaker = gennaker;
        return gennaker;
    }

    // A mast with a 3 m pole turning within +-1.2 rad, its spinnaker shaped, and a plain physics frame
    // standing in for the mast's physics.
    CPhysSpinnakerPole* MakePole(bool withSpinnaker = true) {
        CSimMast* mast = sim->CreateMast(GUID{});
        poleSim = mast->CreateSpinnakerPole(GUID{}, GUID{});
        poleSim->SetLen(3);
        poleSim->SetRzMax(1.2f);
        poleSim->SetRzMin(-1.2f);
        if (withSpinnaker) {
            spinnakerSim = poleSim->CreateSpinnaker(GUID{});
            ShapeSail(spinnakerSim, kBands, 0);
            spinnakerSim->hoisted = 0;
        }
        mastPhys = new CSimPhysFrame(mast, phys.get(), 0);
        pole = new CPhysSpinnakerPole(poleSim, mastPhys);
        pole->SetDimensions(0.03f, 0.03f, 0.02f, 0.02f, 4.0f, 1.0f);
        phys->SpinnakerPole = pole;
        return pole;
    }

    // A sheet from the boat point `from` through a pulley to the jib's clew; hand point 2 on the boat.
    template <typename Sheet>
    Sheet* MakeSheet(CSimSheet*& simSheet, CSimFrame* clewFrame, const SFloat3& clew, const SFloat3& pulley,
                     float length) {
        simSheet->length = length;
        simSheet->AddFixedPoint(clewFrame, clew, 1, 0);
        simSheet->AddPoint(sim.get(), pulley, 1);
        simSheet->AddPoint(sim.get(), {pulley.x - 0.5f, pulley.y, pulley.z}, 1);
        simSheet->pulleyIndex = 1;
        simSheet->handIndex = 2;
        simSheet->UpdateLayout();
        return new Sheet(phys.get(), simSheet);
    }

    // Jib, mainsail on a bracket stand-in, gennaker, pole with spinnaker and all eight sheets, each sheet
    // from its sail's clew through a pulley on the boat to a hand point.
    void MakeFullRig(bool withGennaker = true) {
        MakeJib(4.0f);
        CSimMast* mast = nullptr;
        MakePole();
        mast = sim->mast;
        CSimBoomBracket* bracketFrame = mast->CreateBoomBracket(GUID{}, GUID{});
        mainsailSim = bracketFrame->CreateMainsail(GUID{});
        ShapeSail(mainsailSim, kBands);
        bracket = new CSimPhysFrame(bracketFrame, phys.get(), 0);
        mainsail = new CPhysMainsail(bracket, mainsailSim);
        mainsail->SetMass(6.0f);
        if (withGennaker) {
            MakeGennaker()->SetMass(3.0f);
        } else {
            gennakerSim = sim->CreateGennaker(GUID{});
            ShapeSail(gennakerSim, kBands, 0);
        }
        const SDouble4x4 bow = Placed(2.0, 1.0, 0);
        gennakerSim->SetMatrix(&bow);
        pole->Spinnaker->SetMass(3.0f);
        spinnakerSim->sheetAttached = true;
        spinnakerSim->sheetAttach[0] = spinnakerSim->sheetAttach[1] = {-3, 0, 0};
        spinnakerSim->gybeChord = {0, 2.5f, 0};
        spinnakerSim->gybePoint = {3, 0, 4};
        spinnakerSim->poleChord = {0, 2.0f, 0};
        for (CPhysSailBase* sail : std::initializer_list<CPhysSailBase*>{jib, mainsail, gennaker, pole->Spinnaker}) {
            if (!sail)
                continue;
            sail->SetAero(1.1f, 0.012f, 0.15f);
            sail->SetInertiaAddZ(0.4f);
            sail->RefreshGeometry();
        }
        const SFloat3 clew = {-2, 0, 0.2f};
        phys->ForesheetP = MakeSheet<CPhysForesheetP>(sim->foreSheetP = sim->CreateForeSheetP(GUID{}), jibSim, clew,
                                                      {-1, 0.8f, 1.2f}, 8);
        phys->ForesheetS = MakeSheet<CPhysForesheetS>(sim->foreSheetS = sim->CreateForeSheetS(GUID{}), jibSim, clew,
                                                      {-1, -0.8f, 1.2f}, 8);
        phys->SelfTackingJibSheet = nullptr;
        stSheet = MakeSheet<CPhysSelfTackingJibSheet>(sim->selfTackingJibSheet = sim->CreateSelfTackingJibSheet(GUID{}),
                                                      jibSim, clew, {-0.5f, 0, 1.0f}, 8);
        phys->Mainsheet = MakeSheet<CPhysMainsheet>(sim->mainSheet = sim->CreateMainSheet(GUID{}), mainsailSim, clew,
                                                    {-2, 0, 0.8f}, 8);
        phys->GennakerSheetP = MakeSheet<CPhysGennakerSheetP>(sim->gennakerSheetP = sim->CreateGennakerSheetP(GUID{}),
                                                              gennakerSim, clew, {-1.8f, 0.5f, 0.8f}, 12);
        phys->GennakerSheetS = MakeSheet<CPhysGennakerSheetS>(sim->gennakerSheetS = sim->CreateGennakerSheetS(GUID{}),
                                                              gennakerSim, clew, {-1.8f, -0.5f, 0.8f}, 12);
        phys->SpinnakerSheetP = MakeSheet<CPhysSpinnakerSheetP>(
            sim->spinnakerSheetP = sim->CreateSpinnakerSheetP(GUID{}), spinnakerSim, clew, {-1.8f, 0.5f, 0.8f}, 12);
        phys->SpinnakerSheetS = MakeSheet<CPhysSpinnakerSheetS>(
            sim->spinnakerSheetS = sim->CreateSpinnakerSheetS(GUID{}), spinnakerSim, clew, {-1.8f, -0.5f, 0.8f}, 12);
    }

    // One frame in the scene's order; the jib frame turns with its rotation after every substep.
    void RigFrame(const std::function<void()>& afterSubstep = {}) {
        sim->PrepareStepTree();
        phys->PrepareStepTree();
        phys->BeginStepTree(&step);
        TurnJibFrame();
        for (int k = 0; k < 3; ++k) {
            phys->BeginSubstepTree();
            phys->AddForcesTree(&step);
            phys->SumForces();
            phys->Integrate(&step);
            TurnJibFrame();
            if (afterSubstep)
                afterSubstep();
        }
        phys->EndStepTree(&step);
        phys->UpdateTree(&step);
        step.time += step.dt;
    }
    // The jib turns itself about its stay by its rotation; its set matrix only places the tack.
    void TurnJibFrame() {
        if (!jibSim)
            return;
        const SDouble4x4 at = Placed(1.0, jibHeight, 0);
        jibSim->SetMatrix(&at);
        jibSim->MarkDirty(); // a rotation set by the test itself

    }

    CSimJib* jibSim = nullptr;
    CPhysJib* jib = nullptr; // a child of the boat physics
    double jibHeight = 1.0;  // m: the tack above the boat's origin
    CSimGennaker* gennakerSim = nullptr;
    CPhysGennaker* gennaker = nullptr;
    CSimSpinnakerPole* poleSim = nullptr;
    CSimSpinnaker* spinnakerSim = nullptr;
    CSimPhysFrame* mastPhys = nullptr;
    CPhysSpinnakerPole* pole = nullptr;
    CSimMainsail* mainsailSim = nullptr;
    CSimPhysFrame* bracket = nullptr;
    CPhysMainsail* mainsail = nullptr;
    CPhysSelfTackingJibSheet* stSheet = nullptr;
};

} // namespace sailrig
