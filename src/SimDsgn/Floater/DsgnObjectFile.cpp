// The blocks that the floater and wind-turbine design files share.
#include "SimDsgn/Floater/DsgnObjectFile.h"

#include "SimDsgn/Frame/DsgnFrame.h"
#include "SimDsgn/Frame/DsgnFrameFile.h"
#include "SimDsgn/Frame/DsgnRootFrame.h"
#include "SimDsgn/Frame/DsgnVisual.h"

#include "Sim/Frame/SimFrame.h"
#include "SimObj/BoatFile/BoatFile.h"

// Writes and reads the blocks that two kinds of design file have in common, with the kind record
// choosing the header text and version key. Each function chains its steps and stops at the first
// failure, leaving the code in error and returning false. Writers and readers come in pairs, so a
// change of keys or their order on one side has to be matched on the other. The frame, mesh and
// sphere readers rely on shared readers for the actual parsing.
const SDsgnObjectFileKind kDsgnFloaterFileKind = {u"Mervale KDQ FDsg", u"FloaterVersion"};
const SDsgnObjectFileKind kDsgnWindTurbineFileKind = {u"Mervale KDQ WDsg", u"WindTurbineVersion"};

StrW DsgnPathChangeExt(const StrW& path, const char16_t* extension) {
    // For "hull.abc" the extension is 4 of 8 characters, so the first 4 are kept and the new
    // extension follows. It is appended as given and must bring its own dot.
    const StrW current = DsgnPathExtension(path);
    return StrW(path.chars, path.length - current.length) + extension;
}

bool DsgnWriteObjectFileHeader(IKDQFileWriter* writer, const SDsgnObjectFileKind& kind, CDsgnFrame* design,
                               int32_t* error) {
    CStrWList<void> names, descriptions;
    names.Add(*design->GetName(), nullptr);
    // The name sits at index 0, the default text; growing the list to its fixed size adds the
    // empty language texts after it.
    names.SetCount(kDsgnObjectFileTexts);
    descriptions.SetCount(kDsgnObjectFileTexts);
    // The design has no version of its own.
    return writer->WriteGUID(u"GUID", design->GetGUID(), error) && writer->WriteVersion(kind.versionKey, 0, error) &&
           writer->WriteStrArray(u"Names", &names, error) &&
           writer->WriteStrArray(u"Descriptions", &descriptions, error);
}

bool DsgnReadObjectFileHeader(CKDQFileReader& reader, const SDsgnObjectFileKind& kind,
                              SDsgnObjectFileHeader* header, int32_t* error) {
    // Every version loads: the format has had one layout.
    return KDQReadFileKind(reader, kKDQFileHeaderName, kind.kind, 0, 0xffffffffu, nullptr, error) &&
           reader.ReadGUID(u"GUID", &header->guid, error) &&
           reader.ReadVersion(kind.versionKey, &header->version, error) &&
           reader.ReadStrArray(u"Names", &header->names, error) &&
           reader.ReadStrArray(u"Descriptions", &header->descriptions, error);
}

bool DsgnWriteFrameHeader(IKDQFileWriter* writer, CDsgnFrame* frame, int32_t* error) {
    return writer->WriteStr(u"Name", frame->GetName(), error) && writer->WriteGUID(u"GUID", frame->GetGUID(), error) &&
           writer->WriteDouble4x4(u"Matrix0", frame->GetMatrix(), error);
}

bool DsgnReadFrameHeader(IKDQFileReader* reader, StrW* name, GUID* guid, SDouble4x4* matrix, int32_t* error) {
    return SimBoatReadFrameRecord(reader, name, guid, matrix, error);
}

bool DsgnWriteMeshList(IKDQFileWriter* writer, CDsgnFrame* frame, int32_t* error) {
    int32_t count = 0;
    // The count goes into the file ahead of the records, so this test has to select the same
    // meshes as the loop below. With three meshes, one of them without a file, it gives 2 and two
    // records follow.
    for (int32_t i = 0; i < frame->GetMeshCount(); ++i)
        count += frame->Visual(i)->GetFileName()->length > 0;
    if (!writer->WriteInt32(u"MeshCount", count, error))
        return false;
    const StrW meshClass(u"CDsgnMesh");
    for (int32_t i = 0; i < frame->GetMeshCount(); ++i) {
        CDsgnVisual* mesh = frame->Visual(i);
        if (mesh->GetFileName()->length == 0)
            continue;
        if (!writer->WriteObjectBegin(mesh, &meshClass, error) || !writer->WriteStr(u"Name", mesh->GetName(), error) ||
            !writer->WriteFileLink(u"FileName", mesh->GetFileName(), error) || !writer->WriteObjectEnd(error))
            return false;
    }
    return true;
}

bool DsgnReadMeshList(IKDQFileReader* reader, CDsgnFrame* frame, int32_t* error) {
    return DsgnReadMeshes(reader, frame, error, false);
}

bool DsgnWriteSphereBlock(IKDQFileWriter* writer, CSimFrame* frame, int32_t* error) {
    SimBoatWriteCollision(writer, frame, error);
    // The collision writer's outcome is taken from error alone, so the slot must be a real one.
    return *error == 0;
}

bool DsgnReadSphereBlock(IKDQFileReader* reader, CSimFrame* frame, int32_t* error) {
    SimBoatReadCollision(reader, frame, error);
    return *error == 0;
}
