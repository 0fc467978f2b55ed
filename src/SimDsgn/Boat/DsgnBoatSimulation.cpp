// The boat design's check, its export to the two simulation files and the running boat built from
// them: the running boat is loaded from the exported files, so that what runs is what a simulator
// would load.
#include "SimDsgn/Boat/DsgnBoat.h"

#include "SimDsgn/Boat/DsgnBoatPhysSource.h"
#include "SimDsgn/Boat/DsgnBoatValueCheck.h"
#include "SimDsgn/Boat/DsgnCrew.h"
#include "SimDsgn/Boat/DsgnDownwindSail.h"
#include "SimDsgn/Boat/DsgnMast.h"
#include "SimDsgn/Boat/DsgnPropulsion.h"
#include "SimDsgn/Boat/DsgnRigSpars.h"
#include "SimDsgn/Boat/DsgnSail.h"
#include "SimDsgn/Boat/DsgnSailVisual.h"
#include "SimDsgn/Boat/DsgnSheet.h"
#include "SimDsgn/Frame/DsgnCylinder.h"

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
#include "dxwrap/DSWave.h"
#include "foundation/io/FileSet.h"
#include "platform/FileSystem.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

StrW DsgnBoatSimFile(const StrW& simPath, const char16_t* extension) {
    const StrW current = DsgnPathExtension(simPath);
    return StrW(simPath.chars, simPath.length - current.length) + extension;
}

// The first member without a figure, or whose figure does not load, with the text that says so.
int32_t DsgnBoatRefuseCrew(CDsgnCrew* crew, StrW* text) {
    for (int32_t g = 0; crew && g < crew->GetGroupCount(); ++g) {
        CDsgnCrewMemberGroup* group = crew->GetGroup(g);
        for (int32_t m = 0; m < group->GetCrewMemberCount(); ++m) {
            CDsgnCrewMember* member = group->GetCrewMember(m);
            if (member->GetFileName()->length == 0) {
                *text = member->NoFigureText();
                return kErrorFileNotFound;
            }
            if (const int32_t code = member->FigureProblem(text))
                return code;
        }
    }
    return 0;
}

// The first sail whose cloth, built again from its file, fails, with the text that says so.
int32_t DsgnBoatRefuseCloth(CDsgnJib* jib, CDsgnMast* mast, CDsgnGennaker* gennaker, StrW* text) {
    CDsgnBoomBracket* bracket = mast ? mast->GetBoomBracket() : nullptr;
    CDsgnSpinnakerPole* pole = mast ? mast->GetSpinnakerPole() : nullptr;
    const struct {
        CDsgnFrame* sail;
        const char16_t* kind;
        CDsgnClothVisualCore* cloth;
    } sails[] = {
        {jib, u"Jib", jib ? jib->GetSailVisual() : nullptr},
        {bracket ? bracket->GetMainsail() : nullptr, u"Mainsail",
         bracket && bracket->GetMainsail() ? bracket->GetMainsail()->GetSailVisual() : nullptr},
        {gennaker, u"Gennaker", gennaker ? gennaker->GetGennakerVisual() : nullptr},
        {pole ? pole->GetSpinnaker() : nullptr, u"Spinnaker",
         pole && pole->GetSpinnaker() ? pole->GetSpinnaker()->GetSpinnakerVisual() : nullptr},
    };
    for (const auto& s : sails) {
        StrW problem;
        const int32_t code = s.cloth ? s.cloth->Rebuild(&problem) : 0;
        if (code != 0) {
            *text = s.sail->CheckName(s.kind) + u" has a cloth mesh that does not load: \"" +
                    *s.cloth->GetFileName() + u"\" (" + problem + u").";
            return code;
        }
    }
    return 0;
}

// The first sound that the simulated boat loads (with a sound device) and that is not a wave file
// that reads, with the text that says so.
int32_t DsgnBoatRefuseSounds(const std::vector<CDsgnBoat::SLoadedSound>& sounds, StrW* text) {
    for (const auto& [part, kind, file] : sounds) {
        if (!file || file->length == 0)
            continue;
        // A missing sound answers as a missing figure or cloth does.
        SWaveData wave;
        const int32_t code =
            platform::PathCheckExists(file->chars) != 0 ? kErrorFileNotFound : WaveRead(*file, &wave);
        if (code != 0) {
            *text = part->CheckName(kind) + u" has a sound that does not load: \"" + *file + u"\" (" +
                    ErrorToStr(code) + u").";
            return code;
        }
    }
    return 0;
}

// The text for a cylinder the boat file would name without the frame it reaches for, which the
// simulator's reader refuses.
StrW DsgnBoatUnattachedText(CDsgnFrame* cylinder) {
    const StrW* parentName = cylinder->Parent() ? cylinder->Parent()->CDsgnFrame::GetName() : nullptr;
    return cylinder->CheckName(u"Cylinder") +
           (parentName && parentName->length > 0 ? u" of " + *parentName : StrW()) +
           u" is attached to no frame.";
}

// Every cylinder attached to no frame, in the boat file's order; the first when `first`.
std::vector<CDsgnFrame*> DsgnBoatUnattachedCylinders(IBoatDesignSource* source, bool first) {
    std::vector<CDsgnFrame*> out;
    for (int32_t i = 0; i < source->GetCylinderCount() && !(first && !out.empty()); ++i)
        if (auto* cylinder = dynamic_cast<CDsgnCylinder*>(source->GetCylinder(i));
            cylinder && !cylinder->AttachFrame())
            out.push_back(cylinder);
    return out;
}

// "Could not write "<file>": <code's text>", for a write or a commit that names no file of its own.
StrW DsgnBoatWriteFailure(const StrW& file, int32_t code) {
    return StrW(u"Could not write \"") + file + u"\": " + ErrorToStr(code);
}

} // namespace

StrW CDsgnBoat::MassInvalidText() {
    return StrW(u"Mass or Inertia not valid of :") + CheckName(u"Boat");
}

void CDsgnBoat::Check(CStrWList<void>* messages, void*) {
    if (!HandleObjectOf<CStrWList<void>>(messages))
        return;
    const auto say = [messages](const char16_t* text) { messages->Add(StrW(text), nullptr); };
    if (!SimIsValidMassInertia(massValue, &inertia))
        messages->Add(MassInvalidText(), nullptr);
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
    // What the export refuses besides, after the list a sailable boat still lacks.
    for (CDsgnFrame* cylinder : DsgnBoatUnattachedCylinders(&source, false))
        messages->Add(DsgnBoatUnattachedText(cylinder), nullptr);
    StrW refused;
    if (DsgnBoatRefuseValues(this, &refused) != 0)
        messages->Add(refused, nullptr);
}

void CDsgnBoat::ExportSim(const StrW* simPath, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!simPath) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = 0;
    errorText.Clear();
    // The boat file names every member's figure and every sail's cloth, and the simulator loads each:
    // an export that answers 0 must write a boat that loads, and the loader could not say which part
    // failed.
    *error = DsgnBoatRefuseCrew(crew, &errorText);
    if (*error == 0)
        *error = DsgnBoatRefuseCloth(fieldJib, fieldMast, fieldGennaker, &errorText);
    if (*error == 0)
        *error = DsgnBoatRefuseSounds(LoadedSounds(), &errorText);
    if (*error == 0) {
        const std::vector<CDsgnFrame*> unattached = DsgnBoatUnattachedCylinders(&source, true);
        if (!unattached.empty()) {
            *error = kErrorInvalidData;
            errorText = DsgnBoatUnattachedText(unattached[0]);
        }
    }
    if (*error != 0)
        return;
    // A boat without a mass and inertia of its own writes a physics file that the reader refuses (it
    // may weigh nothing) or that cannot move soundly: the check's first message says why.
    if (!SimIsValidMassInertia(massValue, &inertia)) {
        *error = kErrorInvalidData;
        errorText = MassInvalidText();
        return;
    }
    // A number the physics file's reader refuses would leave the build naming only that file.
    *error = DsgnBoatRefuseValues(this, &errorText);
    if (*error != 0)
        return;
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
    const StrW boatFile = DsgnBoatSimFile(*simPath, u".mvshp"), physicsFile = DsgnBoatSimFile(*simPath, u".mvshpphys");
    const StrW* writing = &boatFile;
    const bool written =
        set.Write(boatFile, writeBoat, error) && (writing = &physicsFile, set.Write(physicsFile, writePhysics, error));
    if (written)
        set.Commit(error);
    // A folder that cannot be written, a full disk, a file in the way: the user needs the name.
    if (*error != 0 && errorText.length == 0)
        errorText = written ? StrW(u"Could not put \"") + boatFile + u"\" and \"" + physicsFile + u"\" in place: " +
                                  ErrorToStr(*error)
                            : DsgnBoatWriteFailure(*writing, *error);
}

std::vector<CDsgnBoat::SLoadedSound> CDsgnBoat::LoadedSounds() {
    // As the boat file's reader loads them: the downwind sails' sounds are kept, not loaded.
    std::vector<SLoadedSound> sounds = {{this, u"Boat", &sndHorn}};
    if (fieldJib)
        sounds.push_back({fieldJib, u"Jib", fieldJib->GetSndFlapping()});
    if (CDsgnBoomBracket* bracket = fieldMast ? fieldMast->GetBoomBracket() : nullptr)
        if (CDsgnMainsail* mainsail = bracket->GetMainsail()) {
            sounds.push_back({mainsail, u"Mainsail", mainsail->GetSndNotHoisted()});
            sounds.push_back({mainsail, u"Mainsail", mainsail->GetSndFlapping()});
        }
    for (CDsgnFrame* part : std::initializer_list<CDsgnFrame*>{
             fieldForesheetP, fieldForesheetS, fieldSelfTackingJibSheet, fieldGennakerSheetP, fieldGennakerSheetS,
             fieldMainsheet, fieldSpinnakerSheetP, fieldSpinnakerSheetS})
        if (auto* sheet = dynamic_cast<CDsgnSheetCore*>(part))
            if (sheet->GetPullyIndex() >= 0)
                sounds.push_back({sheet, u"Sheet", sheet->GetSndRope()});
    if (fieldSimpleScrewUnit && fieldSimpleScrewUnit->GetEngine())
        sounds.push_back({fieldSimpleScrewUnit->GetEngine(), u"Engine", fieldSimpleScrewUnit->GetEngine()->GetSndEngine()});
    return sounds;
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
    SimBoatLoad(DsgnBoatSimFile(simPath, u".mvshp"), runtimeSimBoat, error, &errorText);
    if (*error != 0)
        return;
    physBoat = new CPhysBoat(runtimeSimBoat);
    const StrW physicsFile = DsgnBoatSimFile(simPath, u".mvshpphys");
    PhysBoatLoad(physicsFile, physBoat, error);
    if (*error != 0) {
        errorText = StrW(u"\"") + physicsFile + u"\" could not be loaded: " + ErrorToStr(*error);
        return;
    }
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
    if (!out)
        return;
    *out = {0, 0, 0};
    if (!physBoat)
        return;
    // About the running boat's centre in the running boat's own axes: the design's preview boat
    // stands elsewhere, and the masses' distances to it would grow with the boat's distance from it.
    physBoat->UpdateMass();
    physBoat->CalcInertiaTree(*out, physBoat->subtreeCentre, physBoat->SimBoat);
}

IPhysBoat* CDsgnBoat::GetSimPhysics() { return physBoat ? physBoat->GetInterface() : nullptr; }

float CDsgnBoat::GetSimMass() { return physBoat ? physBoat->subtreeMass : 0.0f; }

void CDsgnBoat::SetSimLockMask(uint32_t mask) {
    if (physBoat)
        physBoat->blockMask = mask & kBoatAllAxes;
}
