// The boat physics' tree after its hulls: one physics object per part of the simulated boat, in the
// order that makes the tree's children, then the records that join several parts.
#include "phys/Boat/PhysBoat.h"

#include "phys/Boat/PhysAnchor.h"
#include "phys/Boat/PhysBackstay.h"
#include "phys/Boat/PhysBoatTrim.h"
#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/PhysMast.h"
#include "phys/Boat/PhysPointedSails.h"
#include "phys/Boat/PhysPropulsion.h"
#include "phys/Boat/PhysRailTraveler.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"
#include "phys/Boat/PhysSpars.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "Sim/Phys/SimControllers.h"
#include "Sim/Scene/SimManager.h"
#include "SimObj/Sails/SimMainsailTuner.h"
#include "SimObj/SimBoat.h"

// Makes a physics object for each part the simulated boat has and leaves the matching member null
// for a part it lacks, which the rest of the class tests before use. The order of the rows
// matters: the mast supplies BoomBracket and SpinnakerPole, the dual backstay takes the bracket,
// and the sheet trimmers take the finished sheets and sails. The rudder controller comes at the
// end and works through a callback, which spreads one value over the rudders, wheels and screw
// unit. While the boat sails, UpdateSheetTrims runs the trimmers that were made here.
void CPhysBoat::BuildRigAndCrew() {
    CSimBoat* b = SimBoat;
    if (b->rail)
        Rail = new CPhysRail(this, b->rail);
    if (b->mast) {
        // The tuner is made and handed to the simulated boat before CPhysMast is constructed, so
        // it can already be reached through physicsTuner while the mast builds its own parts.
        MainsailTuner = new CSimMainsailTuner(b->mast);
        b->physicsTuner = MainsailTuner;
        Mast = new CPhysMast(this, b->mast);
        MastFrame = Mast;
        // The mast makes its bracket where it knows how; otherwise the bracket hangs on it here.
        if (!Mast->BoomBracket && b->mast->boomBracket)
            Mast->BoomBracket = new CPhysBoomBracket(b->mast->boomBracket, Mast, this);
        // The mast holds its bracket under a more general type. This cast is unchecked, so
        // whatever the mast makes there must be a CPhysBoomBracket; a null bracket stays null.
        BoomBracket = static_cast<CPhysBoomBracket*>(Mast->BoomBracket);
        SpinnakerPole = Mast->SpinnakerPole;
    }
    // BoomBracket is null here on a boat without a mast or bracket. This row must stay below the
    // mast block, or the backstay would get null on each boat.
    if (b->dualBackstay)
        DualBackstay = new CPhysDualBackstay(this, b->dualBackstay, BoomBracket);
    if (b->traveler)
        Traveler = new CPhysTraveler(this, b->traveler);
    if (b->simpleScrewUnit)
        SimpleScrewUnit = new CPhysSimpleScrewUnit(this, b->simpleScrewUnit);
    if (b->jib)
        Jib = new CPhysJib(this, b->jib);
    if (b->selfTackingJibCar)
        new CSimPhysFrame(b->selfTackingJibCar, this, 0); // its mass only
    if (b->mainSheet)
        Mainsheet = new CPhysMainsheet(this, b->mainSheet);
    if (b->foreSheetP)
        ForesheetP = new CPhysForesheetP(this, b->foreSheetP);
    if (b->foreSheetS)
        ForesheetS = new CPhysForesheetS(this, b->foreSheetS);
    if (b->selfTackingJibSheet)
        SelfTackingJibSheet = new CPhysSelfTackingJibSheet(this, b->selfTackingJibSheet);
    if (b->gennaker)
        Gennaker = new CPhysGennaker(this, b->gennaker);
    if (b->gennakerPole)
        GennakerPole = new CPhysGennakerPole(b->gennakerPole, this);
    if (b->gennakerSheetP)
        GennakerSheetP = new CPhysGennakerSheetP(this, b->gennakerSheetP);
    if (b->gennakerSheetS)
        GennakerSheetS = new CPhysGennakerSheetS(this, b->gennakerSheetS);
    if (b->spinnakerSheetP)
        SpinnakerSheetP = new CPhysSpinnakerSheetP(this, b->spinnakerSheetP);
    if (b->spinnakerSheetS)
        SpinnakerSheetS = new CPhysSpinnakerSheetS(this, b->spinnakerSheetS);
    // The trimmers copy the pointers of the sheets, the jib and the gennaker, so this call has to
    // follow the rows that make them.
    BuildSheetTrims();
    if (b->backstay)
        Backstay = new CPhysBackstay(this);
    if (b->anchor)
        Anchor = new CPhysAnchor(this, b->anchor);
    Crew = new CPhysCrew(this, b->crew);
    // The trimmers are attached once the crew object has its groups; each is initialised with its
    // group and the boat.
    for (int32_t i = 0; i < Crew->Groups.count; ++i)
        Crew->Groups[i]->Trim = CrewTrimInit(Crew->Groups[i], this);
    BuildRudderController();
}

void CPhysBoat::BuildSheetTrims() {
    // A trimmer needs the sail it trims as well as its sheets: without them the boat sails untrimmed.
    if (GennakerSheetP && GennakerSheetS && Gennaker) {
        // The braces fill the record in the order its members are declared, so reordering those
        // members means changing this list too. Members after the last one listed get their
        // default values.
        GennakerSheetTrim = PhysNewRecord<SGennakerSheetTrim>();
        *GennakerSheetTrim = {false, this, Gennaker, Gennaker->SimGennaker, GennakerSheetP, GennakerSheetS};
    }
    // The bracket keeps its sail under a base type. The checked cast gives null for no sail or
    // another kind of sail, and then no main sheet trimmer is made.
    auto* mainsail = BoomBracket ? dynamic_cast<CPhysMainsail*>(BoomBracket->Mainsail) : nullptr;
    if (Mainsheet && mainsail) {
        MainSheetTrim = PhysNewRecord<SMainSheetTrim>();
        *MainSheetTrim = {false, BoomBracket->SimBracket, Mainsheet, this, mainsail, mainsail->SimMainsail};
    }
    // Either the pair of foresheets or the self-tacking sheet is enough, so the record may carry
    // null sheets. With only the self-tacking sheet, for example, both ForesheetP and ForesheetS
    // are null in it.
    if (((ForesheetP && ForesheetS) || SelfTackingJibSheet) && Jib) {
        ForeSheetTrim = PhysNewRecord<SForeSheetTrim>();
        *ForeSheetTrim = {false, this, ForesheetP, ForesheetS, SelfTackingJibSheet, Jib, Jib->SimJib};
    }
    if (SpinnakerSheetP && SpinnakerSheetS && Mast && Mast->SpinnakerPole) {
        SpinnakerSheetTrim = PhysNewRecord<SSpinnakerSheetTrim>();
        // The boat is stored first because the init call below gets only the record, the mast and
        // the two sheets.
        SpinnakerSheetTrim->Boat = this;
        SpinnakerSheetTrimInit(SpinnakerSheetTrim, Mast, SpinnakerSheetP, SpinnakerSheetS);
    }
}

// Without a manager or its controller manager, RudderController stays null and
// UpdateRudderInversion returns at once.
void CPhysBoat::BuildRudderController() {
    CSimManager* manager = SimBoat->GetManager();
    CControllerManager* controllers = manager ? manager->GetControllerManager() : nullptr;
    if (controllers) {
        const SControllerCallback onValue = {&CPhysBoat::OnRudderValue, this};
        RudderController = controllers->CreateControllerAbs(0.7f, &onValue);
    }
    if (RudderController) {
        // OnRudderValue scales by a fraction, so the controller has to run from 0 to 1; a wider
        // range would ask for angles beyond the limits of the parts.
        RudderController->SetMinimum(0);
        RudderController->SetMaximum(1.0f);
    }
    UpdateRudderInversion();
}

// The rudder controller goes first, since its callback carries a pointer to this boat. Each member
// is set to null afterwards, so a second call finds nothing left to free.
void CPhysBoat::FreeBuiltRecords() {
    delete RudderController;
    RudderController = nullptr;
    PhysFreeRecord(MainSheetTrim);
    PhysFreeRecord(ForeSheetTrim);
    PhysFreeRecord(GennakerSheetTrim);
    PhysFreeRecord(SpinnakerSheetTrim);
    MainSheetTrim = nullptr;
    ForeSheetTrim = nullptr;
    GennakerSheetTrim = nullptr;
    SpinnakerSheetTrim = nullptr;
}

// The value is a fraction of each part's own range, so parts with different limits move in
// proportion. With limits of -0.6 and 0.6, a value of 0.75 gives -0.6 + 0.75 * 1.2 = 0.3.
void CPhysBoat::OnRudderValue(void* context, IController*, float value) {
    auto* boat = static_cast<CPhysBoat*>(context);
    CSimBoat* b = boat->SimBoat;
    for (int32_t i = 0; i < b->hulls.count; ++i) {
        CSimHull* hull = b->hulls[i];
        for (int32_t j = 0; j < hull->rudders.count; ++j) {
            CSimRudder* rudder = hull->rudders[j];
            rudder->SetRz(rudder->rz.min + value * (rudder->rz.max - rudder->rz.min));
        }
        for (int32_t j = 0; j < hull->wheels.count; ++j) {
            CSimWheel* wheel = hull->wheels[j];
            wheel->SetRx(wheel->rx.min + value * (wheel->rx.max - wheel->rx.min));
        }
    }
    if (CSimSimpleScrewUnit* unit = b->simpleScrewUnit)
        unit->SetRz(unit->rz.min + value * (unit->rz.max - unit->rz.min));
}

void CPhysBoat::UpdateRudderInversion() {
    if (!RudderController)
        return;
    bool wheel = false;
    // A single wheel on one hull inverts the controller for the whole boat. With no wheel, false
    // is passed on, which clears an inversion set earlier.
    for (int32_t i = 0; i < SimBoat->hulls.count; ++i)
        wheel = wheel || SimBoat->hulls[i]->wheels.count > 0;
    RudderController->SetInverted(wheel);
    // Half is the middle of each range in OnRudderValue, which is straight ahead only where the
    // limits are symmetrical: -0.4 and 0.6 would give 0.1.
    RudderController->SetValue(0.5f);
}

void CPhysBoat::UpdateSheetTrims(const SSimStep* step) {
    if (MainSheetTrim)
        MainSheetTrimUpdate(MainSheetTrim, step);
    if (ForeSheetTrim)
        ForeSheetTrimUpdate(ForeSheetTrim, step);
    if (GennakerSheetTrim)
        GennakerSheetTrimUpdate(GennakerSheetTrim, step);
    if (SpinnakerSheetTrim)
        SpinnakerSheetTrimUpdate(SpinnakerSheetTrim, step);
}
