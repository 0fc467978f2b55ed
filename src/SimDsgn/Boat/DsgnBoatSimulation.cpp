// The boat design's check, its export to the two simulation files and the running boat built from
// them: the running boat is loaded from the exported files, so that what runs is what a simulator
// would load.
#include "SimDsgn/Boat/DsgnBoat.h"

#include "SimDsgn/Boat/DsgnBoatPhysSource.h"
#include "SimDsgn/Boat/DsgnRigSpars.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoatFile.h"
#include "phys/Boat/PhysBoatReport.h"
#include "phys/Boat/PhysHull.h"
#include "phys/Boat/PhysRope.h"
#include "Sim/Scene/SimScene.h"
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/SimBoat.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/NullArgs.h"
#include "foundation/data/PropertyTree.h"
#include "foundation/io/FileSet.h"

namespace {

StrW DsgnBoatSimFile(const StrW& simPath, const char16_t* extension) {
    const StrW current = DsgnPathExtension(simPath);
    return StrW(simPath.chars, simPath.length - current.length) + extension;
}

CDsgnCrewMember* DsgnBoatMemberWithoutFigure(CDsgnCrew* crew) {
    for (int32_t g = 0; crew && g < crew->GetGroupCount(); ++g) {
        CDsgnCrewMemberGroup* group = crew->GetGroup(g);
        for (int32_t m = 0; m < group->GetCrewMemberCount(); ++m)
            if (group->GetCrewMember(m)->GetFileName()->length == 0)
                return group->GetCrewMember(m);
    }
    return nullptr;
}

} // namespace

void CDsgnBoat::Check(CStrWList<void>* messages, void*) {
    const auto say = [messages](const char16_t* text) { messages->Add(StrW(text), nullptr); };
    if (!SimIsValidMassInertia(massValue, &inertia))
        messages->Add(StrW(u"Mass or Inertia not valid of :") + *CDsgnFrame::GetName(), nullptr);
    if (!fieldAirPTSensor)
        say(u"There is no air pt sensor.");
    if (!fieldCompass)
        say(u"There is no compass.");
    if (!fieldEchoSounder)
        say(u"There is no echo sounder.");
    if (!fieldGPS)
        say(u"There is no GPS.");
    if (!fieldLog)
        say(u"There is no log.");
    if (!fieldWindsensor)
        say(u"There is no wind sensor.");
    if (fieldJib && !fieldJibStay)
        say(u"There is no jib stay.");
    if (fieldJibStay && !fieldJib)
        say(u"There is no jib.");
    if (fieldJib && fieldForesheetS && !fieldForesheetP)
        say(u"There is no port foresheet .");
    if (fieldJib && fieldForesheetP && !fieldForesheetS)
        say(u"There is no starboard foresheet.");
    if (fieldJib && !fieldForesheetP && !fieldForesheetS && !fieldSelfTackingJibSheet)
        say(u"There are no foresheets or no self tacking jib sheet.");
    if (fieldGennaker && !fieldGennakerSheetP)
        say(u"There is no port gennaker sheet .");
    if (fieldGennaker && !fieldGennakerSheetS)
        say(u"There is no starboard gennaker sheet.");
    const bool pole = fieldMast && fieldMast->GetSpinnakerPole();
    if (pole && !fieldSpinnakerSheetP)
        say(u"There is no port spinnaker sheet .");
    if (pole && !fieldSpinnakerSheetS)
        say(u"There is no starboard spinnaker sheet.");
    if (fieldMast && fieldMast->GetBoomBracket() && !fieldMainsheet)
        say(u"There is no Mainsheet.");
}

void CDsgnBoat::ExportSim(const StrW* simPath, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!simPath) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = 0;
    errorText.Clear();
    // The boat file names every member's figure and the simulator loads each: without one the files
    // would not load, and the loader could not say why.
    if (CDsgnCrewMember* member = DsgnBoatMemberWithoutFigure(crew)) {
        *error = kErrorFileNotFound;
        errorText = member->NoFigureText();
        return;
    }
    // Both files go under temporary names first and are put in place together: a failed export
    // must not leave a new simulated-boat file beside the physics file of an older design.
    files::CFileSet set;
    const auto writePhysics = [&](const StrW& temporary, int32_t* e) {
        CDsgnBoatPhysSource physics(this);
        PhysBoatSave(temporary, &physics, e);
    };
    const auto writeBoat = [&](const StrW& temporary, int32_t* e) {
        SimBoatSave(temporary, &source, e, &errorText);
    };
    if (set.Write(DsgnBoatSimFile(*simPath, u".mvshp"), writeBoat, error) &&
        set.Write(DsgnBoatSimFile(*simPath, u".mvshpphys"), writePhysics, error))
        set.Commit(error);
}

template <typename Step>
void CDsgnBoat::EndSimOnThrow(Step step) {
    try {
        step();
    } catch (const CException& e) {
        errorText = e.GetMessage();
        DeleteSim();
        throw;
    } catch (...) {
        DeleteSim();
        throw;
    }
}

void CDsgnBoat::CreateSim(const StrW* simPath, CSimScene* scene, const SDouble2* geoPosition, float heading,
                          int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    errorText.Clear();
    if (!simPath || !DsgnSimPlacementValid(scene, geoPosition, heading)) {
        *error = kErrorInvalidParameter;
        return;
    }
    // A boat still running would stay in the scene with nothing left to end it.
    DeleteSim();
    WatchScene(scene);
    // All or nothing: a boat that failed half-way (a sound file missing while its hulls join the scene)
    // would fall through the water while its instruments kept sending.
    EndSimOnThrow([&] { LoadAndPlaceSim(*simPath, scene, geoPosition, heading, error); });
    if (*error != 0)
        DeleteSim();
}

void CDsgnBoat::LoadAndPlaceSim(const StrW& simPath, CSimScene* scene, const SDouble2* geoPosition, float heading,
                                int32_t* error) {
    runtimeSimBoat = new CSimBoat(SimBoat()->GetManager(), StrW(kDsgnBoatNationality), StrW(kDsgnBoatSailNumber),
                                  nullptr, RECT{0, 0, 0, 0});
    SimBoatLoad(DsgnBoatSimFile(simPath, u".mvshp"), runtimeSimBoat, error);
    if (*error != 0)
        return;
    physBoat = new CPhysBoat(runtimeSimBoat);
    PhysBoatLoad(DsgnBoatSimFile(simPath, u".mvshpphys"), physBoat, error);
    if (*error != 0)
        return;
    const double geo[2] = {geoPosition->x, geoPosition->y};
    physBoat->PlaceInScene(geo, static_cast<CSimSceneImpl*>(scene), heading);
    // The design start state: boom held centred, sails down, sheets neither hauled nor paid out.
    if (CSimMast* mast = runtimeSimBoat->mast)
        if (CSimBoomBracket* bracket = mast->boomBracket) {
            bracket->SetRz(0, false);
            bracket->SetRzMin(0);
            bracket->SetRzMax(0);
            if (bracket->mainsail)
                bracket->mainsail->SetHoist(0);
        }
    if (runtimeSimBoat->jib)
        runtimeSimBoat->jib->SetHoist(0);
    if (CPhysSheet* mainsheet = static_cast<CPhysSheet*>(physBoat->Mainsheet)) {
        mainsheet->PayOut(0);
        mainsheet->SetHaulMode(0);
    }
    for (CPhysSheet* sheet : {static_cast<CPhysSheet*>(physBoat->ForesheetP),
                              static_cast<CPhysSheet*>(physBoat->ForesheetS)})
        if (sheet)
            sheet->SetHaulMode(0);
}

void CDsgnBoat::BuildSim(CSimScene* scene, const SDouble2* geoPosition, float heading, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // The host asked for the design as it is now: a boat built from an earlier design must not run on
    // as if it were this one.
    errorText.Clear();
    EndSimOnThrow([&] { CDsgnRootFrame::BuildSim(scene, geoPosition, heading, error); });
    if (*error != 0 && DsgnSimPlacementValid(scene, geoPosition, heading))
        DeleteSim();
}

void CDsgnBoat::DeleteSim() {
    // Each of the two leaves the scene on its own: a build that failed half-way may have put the
    // physics in the scene's list without its boat, or the boat with only some of its frames attached.
    if (physBoat && physBoat->scene)
        static_cast<CSimSceneImpl*>(physBoat->scene)->RemovePhysFrame(physBoat);
    if (runtimeSimBoat && runtimeSimBoat->scene)
        static_cast<CSimSceneImpl*>(runtimeSimBoat->scene)->RemoveFrame(static_cast<CSimFrame*>(runtimeSimBoat));
    delete physBoat;
    physBoat = nullptr;
    delete runtimeSimBoat;
    runtimeSimBoat = nullptr;
    UnwatchScene();
}

void CDsgnBoat::CopySimState() {
    if (!physBoat)
        return;
    physBoat->StoreInitialState();
    // The floating state is a measurement, not an edit: the document stays as it was.
    state0 = {physBoat->State0z, physBoat->State0Rx, physBoat->State0Ry};
    for (int32_t i = std::min(hulls.count, physBoat->Hulls.count) - 1; i >= 0; --i) {
        CPhysHull* from = physBoat->Hulls.items[i];
        CDsgnHull* to = hulls.items[i];
        to->SetACStatic(&from->ACStatic);
        to->SetHCStatic(&from->HCStatic);
        const CSimHull* sim = from->SimHull;
        to->SetWaterline(sim->waterlineXMin, sim->waterlineXMax, sim->waterlineYMin, sim->waterlineYMax);
    }
}

void CDsgnBoat::FillProperties(CPropertyTree* tree) {
    if (physBoat && tree)
        PhysBoatReport(tree->root, physBoat);
}

const SFloat3* CDsgnBoat::GetSimCG() { return physBoat ? &physBoat->subtreeCentre : nullptr; }

void CDsgnBoat::GetSimInertia(SFloat3* out) {
    *out = {0, 0, 0};
    if (physBoat)
        physBoat->CalcInertiaTree(*out, physBoat->subtreeCentre, static_cast<CSimFrame*>(SimBoat()));
}

IPhysBoat* CDsgnBoat::GetSimPhysics() { return physBoat ? physBoat->GetInterface() : nullptr; }

float CDsgnBoat::GetSimMass() { return physBoat ? physBoat->subtreeMass : 0.0f; }

void CDsgnBoat::SetSimLockMask(uint32_t mask) {
    if (physBoat)
        physBoat->blockMask = mask & kBoatAllAxes;
}
