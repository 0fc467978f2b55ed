// Reading and writing the container of a boat file: top level, "CSimBoat", the shared records and
// the part sections' gates in their fixed order.
#include "SimObj/BoatFile/BoatFile.h"

#include "SimObj/BoatFile/BoatDesignSource.h"
#include "SimObj/BoatFile/BoatFileHeader.h"
#include "SimObj/BoatFile/BoatFileSections.h"
#include "SimObj/SimBoat.h"

#include "Sim/Mesh/SimMeshManager.h"
#include "Sim/Mesh/SimMeshVisual.h"
#include "Sim/Scene/SimManager.h"
#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"
#include "korvanel/KDQFile.hpp"

namespace {

using DesignCount = int32_t (*)(IBoatDesignSource*);

// A section's gate: its key, whether it is a count, and how the writer finds it in the design.
struct SGate {
    // The same key serves ReadGate and WriteGate, so changing it changes the file format in both
    // directions.
    const char16_t* key;
    // Chooses the stored type: an Int32 for a count, a Bool for a part that is there or not.
    bool isCount;
    // A plain function pointer; the macros' lambdas capture nothing and so convert to it.
    DesignCount count;
};

// Turns the getter's pointer into 1 or 0, so that parts and counts can share the "count > 0" test
// when writing.
#define PART_GATE(key, getter) \
    { key, false, [](IBoatDesignSource* d) { return int32_t(d->getter() != nullptr); } }
#define COUNT_GATE(key, getter) \
    { key, true, [](IBoatDesignSource* d) { return d->getter(); } }

// The position in this table is the section number and the order in the file. It must match
// BoatFileSectionSteps() and the kSection constants: "HullCount" is entry 2 here, as Hulls is
// there. Moving or inserting an entry in one table alone would pair a gate with another section's
// steps.
const SGate kGates[kBoatFileSectionCount] = {
    PART_GATE(u"HasAnchor", GetAnchor),
    PART_GATE(u"HasSimSimpleScrewUnit", GetSimpleScrewUnit),
    COUNT_GATE(u"HullCount", GetHullCount),
    PART_GATE(u"HasRudderCrossbar", GetRudderCrossbar),
    PART_GATE(u"HasMast", GetMast),
    PART_GATE(u"HasWaterBallast", GetWaterBallast),
    PART_GATE(u"HasJib", GetJib),
    PART_GATE(u"HasGennakerPole", GetGennakerPole),
    PART_GATE(u"HasGennaker", GetGennaker),
    PART_GATE(u"HasAirPTSensor", GetAirPTSensor),
    PART_GATE(u"HasCompass", GetCompass),
    PART_GATE(u"HasEchoSounder", GetEchoSounder),
    PART_GATE(u"HasGPS", GetGPS),
    PART_GATE(u"HasLog", GetLog),
    PART_GATE(u"HasWindsensor", GetWindsensor),
    PART_GATE(u"HasTraveler", GetTraveler),
    PART_GATE(u"HasRail", GetRail),
    PART_GATE(u"HasSelfTackingJibCar", GetSelfTackingJibCar),
    COUNT_GATE(u"CrewMemberGroupCount", GetCrewGroupCount), // inside the object "CSimCrew"
    COUNT_GATE(u"CylinderCount", GetCylinderCount),
    PART_GATE(u"HasDualBackstay", GetDualBackstay),
    PART_GATE(u"HasForeSheetP", GetForesheetP),
    PART_GATE(u"HasForeSheetS", GetForesheetS),
    PART_GATE(u"HasSelfTackingJibSheet", GetSelfTackingJibSheet),
    PART_GATE(u"HasGennakerSheetP", GetGennakerSheetP),
    PART_GATE(u"HasGennakerSheetS", GetGennakerSheetS),
    PART_GATE(u"HasMainSheet", GetMainsheet),
    PART_GATE(u"HasSpinnakerSheetP", GetSpinnakerSheetP),
    PART_GATE(u"HasSpinnakerSheetS", GetSpinnakerSheetS),
    PART_GATE(u"HasJibStay", GetJibStay),
    PART_GATE(u"HasBackstay", GetBackstay),
    COUNT_GATE(u"RopeCount", GetRopeCount),
};

#undef PART_GATE
#undef COUNT_GATE

// The gate's count: a flag reads as 0 or 1; a count of 0 or less opens nothing.
bool ReadGate(IKDQFileReader* reader, const SGate& gate, int32_t* count, int32_t* error) {
    // count is set only when the read succeeds, so callers must test the result before using it.
    if (gate.isCount)
        return reader->ReadInt32(gate.key, count, error);
    uint8_t flag;
    if (!reader->ReadBool(gate.key, &flag, error))
        return false;
    *count = flag ? 1 : 0;
    return true;
}

// Reads what stands behind an open gate. A count of 0 or less returns with the error untouched,
// which the section loop takes as success.
void ReadSectionBody(IKDQFileReader* reader, CSimBoat* boat, int32_t section, int32_t count, int32_t* error) {
    if (count <= 0)
        return;
    const SBoatFileSectionSteps& steps = BoatFileSectionSteps()[section];
    // Without a read step an open section cannot be passed over, since its records would be taken
    // for the next gate; the load ends with kErrorInvalidData instead.
    if (steps.read)
        steps.read(reader, boat, count, error);
    else
        *error = kErrorInvalidData;
}

// Reads one section: its gate, then its body. Crew and rail need steps of their own around that;
// the others go straight through.
void ReadSection(IKDQFileReader* reader, CSimBoat* boat, int32_t section, int32_t* error) {
    int32_t count;
    // The crew gate lies inside the "CSimCrew" object, so the object must be opened before the
    // gate is read and closed afterwards even when the count is 0.
    if (section == kSectionCrew) {
        // Always present: the crew record the boat made stands for the object.
        if (!reader->ReadObjectBegin(u"CSimCrew", error) || !reader->RegisterObject(boat->crew, error) ||
            !ReadGate(reader, kGates[section], &count, error))
            return;
        ReadSectionBody(reader, boat, section, count, error);
        // The end is read only after a good body, so that the body's error code is the one
        // reported.
        if (*error == 0)
            reader->ReadObjectEnd(error);
        return;
    }
    if (section == kSectionRail) {
        // The rail exists before its section; a boat without one loses it again.
        boat->CreateRail(GUID{});
        if (!ReadGate(reader, kGates[section], &count, error))
            return;
        // The rail's gate is a flag, so count is 0 or 1 here; 1 falls through to the shared body
        // read, which finds the rail already made.
        if (count == 0) {
            boat->DeleteRail();
            return;
        }
    } else if (!ReadGate(reader, kGates[section], &count, error)) {
        return;
    }
    ReadSectionBody(reader, boat, section, count, error);
}

// For a flag, count is the 0 or 1 made by PART_GATE and goes out as the Bool that ReadGate
// expects.
bool WriteGate(IKDQFileWriter* writer, const SGate& gate, int32_t count, int32_t* error) {
    return gate.isCount ? writer->WriteInt32(gate.key, count, error) : writer->WriteBool(gate.key, count, error);
}

// Mirror of ReadSection; a change to the order of records here needs the same change there.
void WriteSection(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t section, int32_t* error) {
    const SGate& gate = kGates[section];
    // Asked once and used for both the gate and the write step, so the number in the file and the
    // number handed to the step agree.
    const int32_t count = gate.count(design);
    const StrW crewClass(u"CSimCrew");
    if (section == kSectionCrew && !writer->WriteObjectBegin(design, &crewClass, error))
        return;
    if (!WriteGate(writer, gate, count, error))
        return;
    if (count > 0) {
        const SBoatFileSectionSteps& steps = BoatFileSectionSteps()[section];
        // The gate is already written by now, so the file would promise a body it lacks; the error
        // makes SimBoatSave discard it.
        if (!steps.write) {
            *error = kErrorInvalidData;
            return;
        }
        steps.write(writer, design, count, error);
        if (*error != 0)
            return;
    }
    // Closes the crew object also when there are no crew groups, as the object was opened
    // regardless of the count.
    if (section == kSectionCrew)
        writer->WriteObjectEnd(error);
}

} // namespace

// Gives the one table of read and write steps, indexed by section number. It is static and handed
// out writable, so a step changed through the pointer changes for later loads and saves in the
// whole process.
SBoatFileSectionSteps* BoatFileSectionSteps() {
// Pastes the name into both function names: SECTION(Mast) gives SimBoatReadMast and
// SimBoatWriteMast.
#define SECTION(Name) {SimBoatRead##Name, SimBoatWrite##Name}
    static SBoatFileSectionSteps steps[kBoatFileSectionCount] = {
        SECTION(Anchor),           SECTION(SimpleScrewUnit),  SECTION(Hulls),
        SECTION(RudderCrossbar),   SECTION(Mast),             SECTION(WaterBallast),
        SECTION(Jib),              SECTION(GennakerPole),     SECTION(Gennaker),
        SECTION(AirPTSensor),      SECTION(Compass),          SECTION(EchoSounder),
        SECTION(GPS),              SECTION(Log),              SECTION(Windsensor),
        SECTION(Traveler),         SECTION(Rail),             SECTION(SelfTackingJibCar),
        SECTION(Crew),             SECTION(Cylinders),        SECTION(DualBackstay),
        SECTION(ForeSheetP),       SECTION(ForeSheetS),       SECTION(SelfTackingJibSheet),
        SECTION(GennakerSheetP),   SECTION(GennakerSheetS),   SECTION(MainSheet),
        SECTION(SpinnakerSheetP),  SECTION(SpinnakerSheetS),  SECTION(JibStay),
        SECTION(Backstay),         SECTION(Ropes),
    };
#undef SECTION
    return steps;
}

namespace {

// The linked file that failed in the load running on this thread; null outside a load.
thread_local StrW* boatFileFailedLink = nullptr;

} // namespace

// Passes on whether the last linked file loaded, and on failure notes its name for SimBoatLoad's
// message. It must be called right after the link's load, while error still holds that load's
// code.
bool SimBoatLinkLoaded(const StrW& file, int32_t* error) {
    if (*error == 0)
        return true;
    // Only the first failure is kept, since a name of length above 0 marks the place as taken.
    // That is why an empty file name is replaced by a text: stored as it is, it would look like no
    // failure at all.
    if (boatFileFailedLink && boatFileFailedLink->length == 0)
        *boatFileFailedLink = file.length > 0 ? file : StrW(u"(no name)");
    return false;
}

// Loads a boat file into an existing boat. What was read before a failure stays on the boat, and
// errorText is written only on failure.
void SimBoatLoad(const StrW& fileName, CSimBoat* boat, int32_t* error, StrW* errorText) {
    *error = 0;
    StrW failedLink;
    // The previous pointer is kept so that a load started within another on the same thread leaves
    // the outer one's record intact.
    StrW* outer = boatFileFailedLink;
    boatFileFailedLink = &failedLink;
    // Restoring in a destructor covers the early return and exceptions too; otherwise the thread's
    // pointer would be left aimed at the dead local failedLink.
    struct Restore {
        StrW* outer;
        ~Restore() { boatFileFailedLink = outer; }
    } restore{outer};
    CKDQFileReader reader(&fileName, false, nullptr, 0, error);
    if (*error == 0 &&
        KDQReadFileKind(reader, kKDQFileHeaderName, kBoatFileKind, kBoatFileVersion, kBoatFileVersion, nullptr, error))
        SimBoatReadBody(&reader, boat, error);
    // On success the caller's text is left as it was.
    if (!errorText || *error == 0)
        return;
    // The user needs the file to mend: the linked one that failed, else the boat file itself.
    if (failedLink.length > 0)
        *errorText = StrW(u"\"") + failedLink + u"\" could not be loaded: " + ErrorToStr(*error);
    else if (reader.GetErrorText()->length > 0)
        *errorText = StrW(u"\"") + fileName + u"\": " + *reader.GetErrorText();
    else
        *errorText = StrW(u"\"") + fileName + u"\" could not be loaded: " + ErrorToStr(*error);
}

// Reads everything after the file kind. The header goes into a local first, so the boat takes its
// values only once the whole header has been read.
void SimBoatReadBody(IKDQFileReader* reader, CSimBoat* boat, int32_t* error) {
    CBoatFileHeader header;
    SimBoatReadHeader(reader, &header, error);
    if (*error != 0)
        return;
    boat->boatGuid = header.guid;
    boat->raceClass = header.RaceClass;
    boat->shipType = header.ShipType;
    boat->boatVersion = header.BoatVersion;
    // The parts' meshes come mostly from a few files: each file's stamp is read once per load.
    CSimManager* manager = boat->GetManager();
    // Not used by name again: it has to live until SimBoatReadBoat returns, so it must stay a
    // named local in this scope.
    CSimMeshStampBatch stamps(manager ? manager->GetMeshManager() : nullptr);
    SimBoatReadBoat(reader, boat, error);
}

// Reads the three values in the order SimBoatWriteFrameRecord writes them and stops at the first
// failure. Outputs read before that may already be filled, so callers must not use them when the
// result is false.
bool SimBoatReadFrameRecord(IKDQFileReader* reader, StrW* name, GUID* guid, SDouble4x4* matrix, int32_t* error) {
    return reader->ReadStr(u"Name", name, error) && reader->ReadGUID(u"GUID", guid, error) &&
           reader->ReadDouble4x4(u"Matrix0", matrix, error);
}

// Reads the "CSimBoat" object in the order SimBoatWriteBoat writes it: horn, frame record, meshes,
// collision, then the sections by number.
void SimBoatReadBoat(IKDQFileReader* reader, CSimBoat* boat, int32_t* error) {
    *error = 0;
    StrW horn, name;
    GUID guid;
    SDouble4x4 matrix0;
    if (!reader->ReadObjectBegin(u"CSimBoat", error) || !reader->ReadFileLink(u"SndHorn", &horn, error))
        return;
    // The link is read in either case to keep the place in the file; the wave is loaded only when
    // the boat has a horn to play it.
    if (boat->hornSound) {
        boat->hornSound->LoadWave(horn, error);
        if (!SimBoatLinkLoaded(horn, error))
            return;
    }
    if (!SimBoatReadFrameRecord(reader, &name, &guid, &matrix0, error))
        return;
    // Name and GUID are set only after the whole record has been read, so a failure in it leaves
    // the boat's own values.
    boat->SetName(&name);
    boat->SetGUID(&guid);
    if (!reader->RegisterObject(boat, error))
        return;
    SimBoatReadMeshes(reader, boat, error);
    if (*error == 0)
        SimBoatReadCollision(reader, boat, error);
    // The steps report only through error, so testing it in the loop condition stops at the first
    // section that fails.
    for (int32_t section = 0; section < kBoatFileSectionCount && *error == 0; ++section)
        ReadSection(reader, boat, section, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

void SimBoatReadMeshes(IKDQFileReader* reader, CSimFrame* frame, int32_t* error) {
    SimObjReadMeshes(reader, frame, u"CSimVisual", error);
}

// The class name is a parameter so that objects whose meshes are stored under another name can
// share this reader.
void SimObjReadMeshes(IKDQFileReader* reader, CSimFrame* frame, const char16_t* className, int32_t* error) {
    int32_t count;
    if (!reader->ReadInt32(u"MeshCount", &count, error))
        return;
    // A count of 0 or less reads nothing and is no error.
    for (int32_t i = 0; i < count; ++i) {
        StrW name, fileName;
        if (!reader->ReadObjectBegin(className, error) || !reader->ReadStr(u"Name", &name, error) ||
            !reader->ReadFileLink(u"FileName", &fileName, error))
            return;
        auto* visual = new CSimMeshVisual(frame->GetManager(), fileName, 0, nullptr, error);
        visual->SetName(name);
        // On the frame before its code is tested: the caller deletes the boat with what it holds.
        frame->AddVisual(visual);
        // The link test comes first: it checks the code left by the visual's constructor and
        // records the file name before any further read.
        if (!SimBoatLinkLoaded(fileName, error) || !reader->RegisterObject(visual, error) || !reader->ReadObjectEnd(error))
            return;
    }
}

// Both the sphere count and the material are in the file even when there are no spheres, so both
// are read before the loop.
void SimBoatReadCollision(IKDQFileReader* reader, CSimFrame* frame, int32_t* error) {
    int32_t count, material;
    if (!reader->ReadInt32(u"ColSphereCount", &count, error) || !reader->ReadInt32(u"Material", &material, error))
        return;
    // Kept as read, also outside 0 to 4: contacts clamp it into the friction table.
    frame->collision.SetMaterial(material);
    for (int32_t i = 0; i < count; ++i) {
        SFloat3 centre;
        float radius;
        // Each sphere is an object of its own in the file but is registered as the frame's single
        // collision object, so the spheres read here all stand for the same one.
        if (!reader->ReadObjectBegin(u"CSimCollision", error) || !reader->ReadFloat3(u"Center", &centre, error) ||
            !reader->ReadFloat(u"Radius", &radius, error) || !reader->ReadObjectEnd(error) ||
            !reader->RegisterObject(&frame->collision, error))
            return;
        // Added only once its record is complete, so a failed read leaves no half-filled sphere.
        frame->collision.AddSphere(centre, radius);
    }
}

void SimBoatSave(const StrW& fileName, IBoatDesignSource* design, int32_t* error, StrW* errorText) {
    *error = 0;
    CKDQFileWriter writer(&fileName, 0, nullptr, 0, error);
    if (*error != 0 || !KDQWriteFileKind(writer, kKDQFileHeaderName, kBoatFileKind, kBoatFileVersion, error))
        return;
    CBoatFileHeader header;
    design->FillHeader(header);
    SimBoatWriteHeader(&writer, &header, error);
    if (*error == 0)
        SimBoatWriteBoat(&writer, design, error);
    // Finish is reached only when all the steps succeeded; otherwise the output is discarded
    // rather than completed in part.
    if (*error == 0)
        writer.Finish(error);
    else
        writer.Discard();
    // Tested after Finish, so a failure in finishing the file also reaches the caller's text.
    if (errorText && *error != 0)
        *errorText = *writer.GetErrorText();
}

void SimBoatWriteFrameRecord(IKDQFileWriter* writer, const StrW* name, const GUID* guid, const SDouble4x4* matrix,
                             int32_t* error) {
    // The && chain serves as a sequence that stops at the first failure; its result is dropped,
    // and callers look at error instead.
    writer->WriteStr(u"Name", name, error) && writer->WriteGUID(u"GUID", guid, error) &&
        writer->WriteDouble4x4(u"Matrix0", matrix, error);
}

// Writes the "CSimBoat" object. The order must stay that of SimBoatReadBoat, which reads the
// values back one after another.
void SimBoatWriteBoat(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t* error) {
    *error = 0;
    const StrW boatClass(u"CSimBoat");
    // One frame supplies the meshes and spheres and also stands for the boat object, while name,
    // GUID and matrix come from the design.
    CSimFrame* frame = design->GetSimFrame();
    if (!writer->WriteObjectBegin(frame, &boatClass, error) ||
        !writer->WriteFileLink(u"SndHorn", design->GetHornFileName(), error))
        return;
    SimBoatWriteFrameRecord(writer, design->GetName(), design->GetGUID(), design->GetMatrix0(), error);
    if (*error == 0)
        SimBoatWriteMeshes(writer, frame, error);
    if (*error == 0)
        SimBoatWriteCollision(writer, frame, error);
    for (int32_t section = 0; section < kBoatFileSectionCount && *error == 0; ++section)
        WriteSection(writer, design, section, error);
    if (*error == 0)
        writer->WriteObjectEnd(error);
}

void SimBoatWriteMeshes(IKDQFileWriter* writer, CSimFrame* frame, int32_t* error) {
    // Only mesh visuals are the file's; others stay out of the count.
    int32_t count = 0;
    // The count precedes the records, so it needs a pass of its own. Three visuals of which one is
    // not a mesh give 2, and the loop below uses the same cast to write exactly those 2.
    for (int32_t i = 0; i < frame->visuals.count; ++i)
        count += dynamic_cast<CSimMeshVisual*>(frame->visuals.items[i]) != nullptr;
    if (!writer->WriteInt32(u"MeshCount", count, error))
        return;
    const StrW visualClass(u"CSimVisual");
    for (int32_t i = 0; i < frame->visuals.count; ++i) {
        auto* visual = dynamic_cast<CSimMeshVisual*>(frame->visuals.items[i]);
        // Another kind of visual makes the cast null and is skipped; only a failed write ends the
        // loop.
        if (visual && !(writer->WriteObjectBegin(visual, &visualClass, error) &&
                        writer->WriteStr(u"Name", &visual->name, error) &&
                        writer->WriteFileLink(u"FileName", &visual->fileName, error) && writer->WriteObjectEnd(error)))
            return;
    }
}

// Writes count and material first, also with no spheres, since SimBoatReadCollision reads both in
// any case.
void SimBoatWriteCollision(IKDQFileWriter* writer, CSimFrame* frame, int32_t* error) {
    CSimCollision& collision = frame->collision;
    const int32_t count = collision.GetSphereCount();
    if (!writer->WriteInt32(u"ColSphereCount", count, error) ||
        !writer->WriteInt32(u"Material", collision.GetMaterial(), error))
        return;
    const StrW sphereClass(u"CSimCollision");
    for (int32_t i = 0; i < count; ++i) {
        // Held in a local because WriteFloat3 takes an address.
        const SFloat3 centre = collision.GetSphereCenter(i);
        // Every sphere stands for the one collision object: each gets an object of its own.
        if (!writer->WriteObjectBegin(&collision.spheres[i], &sphereClass, error) ||
            !writer->WriteFloat3(u"Center", &centre, error) ||
            !writer->WriteFloat(u"Radius", collision.GetSphereRadius(i), error) || !writer->WriteObjectEnd(error))
            return;
    }
}
