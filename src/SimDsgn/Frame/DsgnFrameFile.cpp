// Frame records and mesh lists of the design files.
#include "SimDsgn/Frame/DsgnFrameFile.h"

#include "SimDsgn/Frame/DsgnFrame.h"
#include "SimDsgn/Frame/DsgnVisual.h"

#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.hpp"

// Moves a frame's values, point masses and plain meshes between a design file and a CDsgnFrame.
// Each reader asks for the same names in the same order as its writer puts them out, so a field
// added to one belongs at the same place in the other. Lists are a count followed by that many
// items, and counts read back pass through DsgnCheckCount first. Work stops at the first call that
// fails and returns false, with the code in error.
bool DsgnCheckCount(int32_t count, int32_t* error) {
    // Zero passes, and the loops that use the count then run no times; error is written only on
    // refusal.
    if (count >= 0)
        return true;
    *error = kErrorFileFormat;
    return false;
}

bool DsgnReadFrameRecord(IKDQFileReader* reader, CDsgnFrame* frame, int32_t* error) {
    StrW name;
    SDouble3 pos0;
    SFloat3 posDelta, r0, rMax, rMin;
    float posRel0;
    int32_t count;
    // Everything goes into locals first, so a failure here leaves the frame untouched.
    if (!reader->ReadStr(u"Name", &name, error) || !reader->ReadDouble3(u"Pos0", &pos0, error) ||
        !reader->ReadFloat3(u"PosDelta", &posDelta, error) || !reader->ReadFloat(u"PosRel0", &posRel0, error) ||
        !reader->ReadFloat3(u"R0", &r0, error) || !reader->ReadFloat3(u"RMax", &rMax, error) ||
        !reader->ReadFloat3(u"RMin", &rMin, error))
        return false;
    // The file holds doubles but the frame keeps floats, so finer digits are lost: 16777217.0
    // becomes 16777216.
    const SFloat3 position = {float(pos0.x), float(pos0.y), float(pos0.z)};
    // The same setters either way; called directly, a load of many part classes does not run each
    // class's own override of each one.
    if (frame->PlainSetters()) {
        // The qualified names bypass virtual dispatch. Both branches must keep the same setters in
        // the same order.
        frame->CDsgnFrame::SetName(&name);
        frame->CDsgnFrame::SetPos0(&position);
        frame->CDsgnFrame::SetPosDelta(&posDelta);
        frame->CDsgnFrame::SetPosRel0(posRel0);
        frame->CDsgnFrame::SetRMax(&rMax);
        frame->CDsgnFrame::SetRMin(&rMin);
        frame->CDsgnFrame::SetR0(&r0);
    } else {
        frame->SetName(&name);
        frame->SetPos0(&position);
        frame->SetPosDelta(&posDelta);
        frame->SetPosRel0(posRel0);
        frame->SetRMax(&rMax);
        frame->SetRMin(&rMin);
        frame->SetR0(&r0);
    }
    // The seven values are already applied by now, so a failure from here on leaves them in the
    // frame, along with the points added so far.
    if (!reader->ReadInt32(u"MassPointCount", &count, error) || !DsgnCheckCount(count, error))
        return false;
    CSimMass* masses = frame->PlainSetters() ? frame->CDsgnFrame::GetMassRecord() : frame->GetMassRecord();
    for (int32_t i = 0; i < count; ++i) {
        float mass;
        SFloat3 at;
        if (!reader->ReadFloat(u"Mass", &mass, error) || !reader->ReadFloat3(u"Position", &at, error))
            return false;
        masses->AddPointMass(mass, at);
    }
    return true;
}

bool DsgnWriteFrameRecord(IKDQFileWriter* writer, CDsgnFrame* frame, int32_t* error) {
    const SFloat3& p = *frame->GetPos0();
    // Widening float to double is exact, so reading the record back gives the same position.
    const SDouble3 pos0 = {p.x, p.y, p.z};
    CSimMass* mass = frame->GetMassRecord();
    const int32_t count = mass->GetPointMassCount();
    if (!writer->WriteStr(u"Name", frame->GetName(), error) || !writer->WriteDouble3(u"Pos0", &pos0, error) ||
        !writer->WriteFloat3(u"PosDelta", frame->GetPosDelta(), error) ||
        !writer->WriteFloat(u"PosRel0", frame->GetPosRel0(), error) ||
        !writer->WriteFloat3(u"R0", frame->GetR0(), error) || !writer->WriteFloat3(u"RMax", frame->GetRMax(), error) ||
        !writer->WriteFloat3(u"RMin", frame->GetRMin(), error) || !writer->WriteInt32(u"MassPointCount", count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const SPointMass* point = mass->GetPointMass(i);
        if (!writer->WriteFloat(u"Mass", point->mass, error) ||
            !writer->WriteFloat3(u"Position", &point->position, error))
            return false;
    }
    return true;
}

bool DsgnReadMeshes(IKDQFileReader* reader, CDsgnFrame* frame, int32_t* error, bool withSourceName) {
    int32_t count;
    if (!reader->ReadInt32(u"MeshCount", &count, error) || !DsgnCheckCount(count, error))
        return false;
    // One set of texts for every record: each read replaces the last.
    StrW name, fileName, sourceFileName;
    for (int32_t i = 0; i < count; ++i) {
        // Without a source name the && stops before ReadStr, so the field is not asked for at all.
        if (!reader->ReadObjectBegin(u"CDsgnMesh", error) || !reader->ReadStr(u"Name", &name, error) ||
            !reader->ReadFileLink(u"FileName", &fileName, error) ||
            (withSourceName && !reader->ReadStr(u"SourceFileName", &sourceFileName, error)))
            return false;
        CDsgnMesh* mesh = frame->AddNamedMeshVisual(name, fileName, withSourceName ? sourceFileName : fileName, error);
        // The mesh can be registered only now, since its names had to be read before it could be
        // built.
        if (!mesh || !reader->RegisterObject(mesh, error) || !reader->ReadObjectEnd(error))
            return false;
    }
    return true;
}

bool DsgnWriteMeshes(IKDQFileWriter* writer, CDsgnFrame* frame, int32_t* error) {
    int32_t count = 0;
    // The count comes before the objects, so it needs a pass of its own: plain, other, plain adds
    // 1 + 0 + 1 and writes 2.
    for (int32_t i = 0; i < frame->GetMeshCount(); ++i)
        count += frame->IsPlainMesh(i);
    if (!writer->WriteInt32(u"MeshCount", count, error))
        return false;
    const StrW meshClass(u"CDsgnMesh");
    for (int32_t i = 0; i < frame->GetMeshCount(); ++i) {
        // Must be the same test as in the counting pass, or the count would not match the objects
        // that follow.
        if (!frame->IsPlainMesh(i))
            continue;
        CDsgnVisual* mesh = frame->Visual(i);
        // A source name is written for each mesh, so this list is read back with withSourceName
        // true.
        if (!writer->WriteObjectBegin(mesh, &meshClass, error) || !writer->WriteStr(u"Name", mesh->GetName(), error) ||
            !writer->WriteFileLink(u"FileName", mesh->GetFileName(), error) ||
            !writer->WriteStr(u"SourceFileName", mesh->GetSourceFileName(), error) || !writer->WriteObjectEnd(error))
            return false;
    }
    return true;
}
