// Reading and writing the wind-turbine file.
#include "SimObj/WindTurbines/SimWindTurbineFile.h"

#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/Floaters/SimFloaterFile.h"
#include "SimObj/WindTurbines/SimWindTurbine.h"

#include "Sim/Mesh/SimMeshVisual.h"
#include "foundation/containers/ItemArray.h"
#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"
#include "kdqfile/KDQKindSave.h"
#include "korvanel/Exception.hpp"

// Converts between the wind-turbine file and a tree of frames: loading builds nacelle, hub and
// blades under a given turbine, and saving writes the same records from a design source. Both
// directions walk the parts from the outside in, and a part's object is closed only after the
// parts nested in it. Fields are read in the order they are written, so a change to one side needs
// the same change on the other. Failures travel through the error pointer, which is tested between
// steps; frames created before a failure stay on the turbine.
const char16_t kWindTurbineFileKind[] = u"Mervale KDQ WTurb";

void SimWindTurbineLoad(const StrW& fileName, CSimWindTurbine* turbine, int32_t* error) {
    *error = 0;
    // The constructor reports through error as well, so nothing is read from a reader that failed
    // to open.
    CKDQFileReader reader(&fileName, false, nullptr, 0, error);
    if (*error == 0)
        SimWindTurbineRead(reader, turbine, error);
}

void SimWindTurbineRead(CKDQFileReader& reader, CSimWindTurbine* turbine, int32_t* error) {
    uint32_t version = 0;
    // The whole range of versions is admitted here, which leaves the decision to the test below
    // and its own error code.
    if (!KDQReadFileKind(reader, kKDQFileHeaderName, kWindTurbineFileKind, 0, 0xFFFFFFFFu, &version, error))
        return;
    // One version only: newer and older ones alike are unknown.
    if (version != kWindTurbineFileVersion) {
        *error = kErrorKDQVersionUnknown;
        return;
    }
    SimWindTurbineReadBody(&reader, turbine, error);
}

void SimWindTurbineReadBody(CKDQFileReader* reader, CSimWindTurbine* turbine, int32_t* error) {
    // Read to move past the header's fields; its values are dropped, since the turbine takes
    // nothing from them.
    CWindTurbineFileHeader header;
    SimWindTurbineReadHeader(reader, &header, error);
    if (*error == 0)
        SimWindTurbineReadTurbine(reader, turbine, error);
}

void SimWindTurbineReadHeader(CKDQFileReader* reader, CWindTurbineFileHeader* header, int32_t* error) {
    *error = 0;
    GUID guid;
    uint32_t version;
    CStrWList<void> names, descriptions;
    // The fields go into locals first, so a failure at any of them leaves the caller's header
    // without a mixture of old and new values.
    if (!reader->ReadGUID(u"GUID", &guid, error) || !reader->ReadVersion(u"WindTurbineVersion", &version, error) ||
        !reader->ReadStrArray(u"Names", &names, error) || !reader->ReadStrArray(u"Descriptions", &descriptions, error))
        return;
    header->SetGUID(guid);
    header->SetWindTurbineVersion(version);
    header->SetNames(names);
    header->SetDescriptions(descriptions);
    // Not a field of the header record: the kind check has already read the version and compared
    // it with this constant.
    header->SetFileVersion(kWindTurbineFileVersion);
}

void SimWindTurbineReadTurbine(CKDQFileReader* reader, CSimWindTurbine* turbine, int32_t* error) {
    *error = 0;
    StrW name;
    GUID guid;
    SDouble4x4 matrix0;
    if (!reader->ReadObjectBegin(u"CSimWindTurbine", error) ||
        !SimBoatReadFrameRecord(reader, &name, &guid, &matrix0, error))
        return;
    // The scenery object places the turbine: "Matrix0" is not applied.
    turbine->SetName(&name);
    turbine->SetGUID(&guid);
    // Each part is registered before the objects nested in it are read, so registration follows
    // the order in which objects begin in the file.
    if (!reader->RegisterObject(turbine, error))
        return;
    SimWindTurbineReadMeshes(reader, turbine, error);
    if (*error == 0)
        SimBoatReadCollision(reader, turbine, error);
    if (*error == 0)
        SimWindTurbineReadNacelle(reader, turbine, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

void SimWindTurbineReadMeshes(CKDQFileReader* reader, CSimFrame* frame, int32_t* error) {
    SimObjReadMeshes(reader, frame, u"CSimMesh", error);
}

namespace {

// Frame values of a nacelle or hub: name, GUID and matrix applied.
void WindTurbineApplyFrame(CSimFrame* frame, const StrW& name, const GUID& guid, const SDouble4x4& matrix) {
    frame->SetName(&name);
    frame->SetGUID(&guid);
    frame->SetMatrix(&matrix);
}

} // namespace

void SimWindTurbineReadNacelle(CKDQFileReader* reader, CSimWindTurbine* turbine, int32_t* error) {
    uint8_t has;
    StrW name;
    GUID guid;
    SDouble4x4 matrix0;
    // Two outcomes leave here: a failed read, with error set, and a turbine without a nacelle,
    // with error still 0. The caller tells them apart by error and in the second case goes on to
    // close the turbine's object.
    if (!reader->ReadBool(u"HasNacelle", &has, error) || !has)
        return;
    if (!reader->ReadObjectBegin(u"CSimNacelle", error) ||
        !SimBoatReadFrameRecord(reader, &name, &guid, &matrix0, error))
        return;
    // Created only once the whole frame record has been read, so a broken record adds no nacelle.
    CSimNacelle* nacelle = turbine->CreateNacelle(guid);
    WindTurbineApplyFrame(nacelle, name, guid, matrix0);
    if (!reader->RegisterObject(nacelle, error))
        return;
    SimWindTurbineReadMeshes(reader, nacelle, error);
    if (*error == 0)
        SimWindTurbineReadHub(reader, nacelle, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

void SimWindTurbineReadHub(CKDQFileReader* reader, CSimNacelle* nacelle, int32_t* error) {
    uint8_t has;
    StrW name, bladeMesh;
    GUID guid;
    SDouble4x4 matrix0;
    float bladeRadius, bladeX;
    if (!reader->ReadBool(u"HasHub", &has, error) || !has)
        return;
    // The blade mesh, radius and offset belong to the hub's record but are used only after the
    // hub's own meshes, so they are held in locals until the blades are read.
    if (!reader->ReadObjectBegin(u"CSimHub", error) ||
        !SimBoatReadFrameRecord(reader, &name, &guid, &matrix0, error) ||
        !reader->ReadFileLink(u"BladeMeshFileName", &bladeMesh, error) ||
        !reader->ReadFloat(u"BladeRadius", &bladeRadius, error) || !reader->ReadFloat(u"BladeX", &bladeX, error))
        return;
    CSimHub* hub = nacelle->CreateHub(guid);
    WindTurbineApplyFrame(hub, name, guid, matrix0);
    if (!reader->RegisterObject(hub, error))
        return;
    SimWindTurbineReadMeshes(reader, hub, error);
    if (*error == 0)
        SimWindTurbineReadBlades(reader, hub, bladeX, bladeRadius, bladeMesh, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

void SimWindTurbineReadBlades(CKDQFileReader* reader, CSimHub* hub, float bladeX, float bladeRadius,
                              const StrW& bladeMesh, int32_t* error) {
    int32_t count;
    if (!reader->ReadInt32(u"BladeCount", &count, error))
        return;
    // Grown blade by blade: a count beyond what the file holds fails at the first missing object.
    CItemArray<GUID> guids;
    CStrWList<void> sounds;
    for (int32_t i = 0; i < count; ++i) {
        StrW name, sound;
        GUID guid;
        SDouble4x4 matrix0;
        // No blade frame exists at this point, so null is registered in its place. The name and
        // matrix are read past and not applied: CreateBlades works out each blade's place from its
        // index, bladeX and bladeRadius.
        if (!reader->ReadObjectBegin(u"CSimBlade", error) ||
            !SimBoatReadFrameRecord(reader, &name, &guid, &matrix0, error) ||
            !reader->ReadStr(u"SndTip", &sound, error) || !reader->RegisterObject(nullptr, error) ||
            !reader->ReadObjectEnd(error))
            return;
        // A tip sound is a link in the file's folder, as file links are.
        if (!KDQLinkStaysInside(sound)) {
            *error = kErrorKDQPathSyntax;
            return;
        }
        // Both lists grow together, so entry i of each belongs to blade i when the sounds are
        // loaded below.
        guids.Add(guid);
        // An empty name stays empty; with the folder in front, a blade without a sound would seem
        // to name the folder as its file.
        sounds.Add(sound.length > 0 ? reader->Folder() + sound : sound, nullptr);
    }
    // Zero or negative counts pass as a hub without blades and leave error as it is.
    if (count <= 0)
        return;
    // CreateBlades reports a bad mesh by exception, whereas this reader's callers look only at
    // error, so the code is carried over here.
    try {
        hub->CreateBlades(guids.data, count, bladeX, bladeRadius, bladeMesh);
    } catch (const CException& e) {
        *error = e.GetCode();
        return;
    }
    for (int32_t i = 0; i < hub->blades.count; ++i) {
        CSimSound* tip = hub->blades[i]->tipSound;
        if (!tip)
            continue;
        // The first sound that fails to load ends the reading; blades already created and sounds
        // already loaded stay.
        tip->LoadWave(sounds.Name(i), error);
        if (*error != 0)
            return;
    }
}

void SimWindTurbineSave(const StrW& fileName, IWindTurbineDesignSource* design, int32_t* error) {
    // Kind and version are handed over separately, so the callback writes only the header and the
    // turbine. It captures the design as a bare pointer, which must stay valid during the call.
    KDQSaveKind(
        fileName, kWindTurbineFileKind, kWindTurbineFileVersion,
        [design](IKDQFileWriter* writer, int32_t* e) {
            SimWindTurbineWriteHeader(writer, design, e);
            if (*e == 0)
                SimWindTurbineWriteTurbine(writer, design, e);
        },
        error);
}

void SimWindTurbineWriteHeader(IKDQFileWriter* writer, IWindTurbineDesignSource* design, int32_t* error) {
    *error = 0;
    CWindTurbineFileHeader header;
    SimObjTextEntries(design->GetName(), header.GetNames());
    SimObjTextEntries(nullptr, header.GetDescriptions());
    // The design has no version of its own.
    writer->WriteGUID(u"GUID", design->GetGUID(), error) &&
        writer->WriteVersion(u"WindTurbineVersion", header.GetWindTurbineVersion(), error) &&
        writer->WriteStrArray(u"Names", header.GetNames(), error) &&
        writer->WriteStrArray(u"Descriptions", header.GetDescriptions(), error);
}

namespace {

// Begins the part's object and writes its frame values.
bool WindTurbineBeginPart(IKDQFileWriter* writer, IWindTurbineDesignPart* part, const char16_t* className,
                          int32_t* error) {
    const StrW name(className);
    if (!writer->WriteObjectBegin(part, &name, error))
        return false;
    SimWindTurbineWriteFrame(writer, part, error);
    // On success the part's object is left open: the caller adds its remaining fields and nested
    // parts and must then write the object's end.
    return *error == 0;
}

} // namespace

void SimWindTurbineWriteTurbine(IKDQFileWriter* writer, IWindTurbineDesignSource* design, int32_t* error) {
    *error = 0;
    if (!WindTurbineBeginPart(writer, design, u"CSimWindTurbine", error))
        return;
    SimWindTurbineWriteMeshes(writer, design, error);
    if (*error == 0)
        SimWindTurbineWriteCollision(writer, design, error);
    // The flag is written with or without a nacelle, because the reader expects it in both cases.
    IWindTurbineNacelleSource* nacelle = design->GetNacelle();
    if (*error != 0 || !writer->WriteBool(u"HasNacelle", nacelle != nullptr, error))
        return;
    if (nacelle)
        SimWindTurbineWriteNacelle(writer, nacelle, error);
    if (*error == 0)
        writer->WriteObjectEnd(error);
}

void SimWindTurbineWriteFrame(IKDQFileWriter* writer, IWindTurbineDesignPart* part, int32_t* error) {
    SimBoatWriteFrameRecord(writer, part->GetName(), part->GetGUID(), part->GetMatrix(), error);
}

void SimWindTurbineWriteMeshes(IKDQFileWriter* writer, IWindTurbineDesignPart* part, int32_t* error) {
    // Meshes drawn by another kind of visual are not the file's.
    auto written = [part](int32_t i) {
        CSimVisual* visual = part->GetMeshSimVisual(i);
        // A mesh that has no visual counts as the file's; only a visual of another class excludes
        // it.
        return !visual || dynamic_cast<CSimMeshVisual*>(visual) != nullptr;
    };
    // The count precedes the records, so it takes a pass of its own with the same test as the
    // writing pass. Three meshes with no visual, a mesh visual and another kind of visual give a
    // count of 2 and then two records.
    int32_t count = 0;
    for (int32_t i = 0; i < part->GetMeshCount(); ++i)
        count += written(i);
    if (!writer->WriteInt32(u"MeshCount", count, error))
        return;
    const StrW meshClass(u"CSimMesh");
    for (int32_t i = 0; i < part->GetMeshCount(); ++i)
        if (written(i) && !(writer->WriteObjectBegin(part->GetMeshFileName(i), &meshClass, error) &&
                            writer->WriteStr(u"Name", part->GetMeshName(i), error) &&
                            writer->WriteFileLink(u"FileName", part->GetMeshFileName(i), error) &&
                            writer->WriteObjectEnd(error)))
            return;
}

void SimWindTurbineWriteCollision(IKDQFileWriter* writer, IWindTurbineDesignPart* part, int32_t* error) {
    // A part without a simulation frame still gets both fields, with no spheres, so that the
    // reader finds a collision record.
    if (CSimFrame* frame = part->GetSimFrame()) {
        SimBoatWriteCollision(writer, frame, error);
        return;
    }
    writer->WriteInt32(u"ColSphereCount", 0, error) && writer->WriteInt32(u"Material", 0, error);
}

void SimWindTurbineWriteNacelle(IKDQFileWriter* writer, IWindTurbineNacelleSource* nacelle, int32_t* error) {
    if (!WindTurbineBeginPart(writer, nacelle, u"CSimNacelle", error))
        return;
    // No collision record follows here, unlike the turbine: the reader goes from the nacelle's
    // meshes straight to the hub's flag.
    SimWindTurbineWriteMeshes(writer, nacelle, error);
    IWindTurbineHubSource* hub = nacelle->GetHub();
    if (*error != 0 || !writer->WriteBool(u"HasHub", hub != nullptr, error))
        return;
    if (hub)
        SimWindTurbineWriteHub(writer, hub, error);
    if (*error == 0)
        writer->WriteObjectEnd(error);
}

void SimWindTurbineWriteHub(IKDQFileWriter* writer, IWindTurbineHubSource* hub, int32_t* error) {
    // These three fields come before the meshes, where SimWindTurbineReadHub looks for them.
    if (!WindTurbineBeginPart(writer, hub, u"CSimHub", error) ||
        !writer->WriteFileLink(u"BladeMeshFileName", hub->GetBladeMeshFileName(), error) ||
        !writer->WriteFloat(u"BladeRadius", hub->GetBladeRadius(), error) ||
        !writer->WriteFloat(u"BladeX", hub->GetBladeX(), error))
        return;
    SimWindTurbineWriteMeshes(writer, hub, error);
    if (*error == 0)
        SimWindTurbineWriteBlades(writer, hub, error);
    if (*error == 0)
        writer->WriteObjectEnd(error);
}

namespace {

// A tip sound as the file stores it: relative to the file's folder, as the reader resolves it. A
// relative name stays; a path elsewhere or climbing out is refused.
bool WindTurbineTipLink(IKDQFileWriter* writer, const StrW& path, StrW* link) {
    *link = path;
    // Only this writer class knows a folder. With any other the folder is empty, nothing is cut
    // off, and the path has to pass the link check as it stands.
    auto* file = dynamic_cast<CKDQFileWriter*>(writer);
    // Binding to a const reference keeps the conditional's temporary alive until the function
    // returns.
    const StrW& folder = file ? file->Folder() : StrW();
    // The folder carries its own trailing separator, since the reader simply puts it in front of
    // the name. With folder "turbines/" (9 characters) and path "turbines/tip.wav" (16), the last
    // 7 remain: "tip.wav".
    if (folder.length > 0 && path.length >= folder.length && path.Left(folder.length).Equals(folder))
        *link = path.Mid(folder.length, path.length - folder.length);
    return KDQLinkStaysInside(*link);
}

} // namespace

void SimWindTurbineWriteBlades(IKDQFileWriter* writer, IWindTurbineHubSource* hub, int32_t* error) {
    // Asked once, so that the count in the file and the number of records written cannot differ.
    const int32_t count = hub->GetBladeCount();
    if (!writer->WriteInt32(u"BladeCount", count, error))
        return;
    for (int32_t i = 0; i < count; ++i) {
        IWindTurbineDesignPart* blade = hub->GetBlade(i);
        StrW tip;
        // Checked before the blade's object is begun, so a refused link leaves no half-written
        // blade record behind.
        if (!WindTurbineTipLink(writer, *hub->GetBladeTipSound(i), &tip)) {
            *error = kErrorKDQPathSyntax;
            return;
        }
        // A blade's record holds no meshes: all blades share the one mesh named in the hub's
        // record.
        if (!WindTurbineBeginPart(writer, blade, u"CSimBlade", error) || !writer->WriteStr(u"SndTip", &tip, error) ||
            !writer->WriteObjectEnd(error))
            return;
    }
}
