// The crew sections (groups and members, each member's keys before its frame record) and the
// cylinders, which name the part that carries them and the part they point at.
#include "SimObj/BoatFile/BoatFileSections.h"

#include "SimObj/BoatFile/BoatDesignSource.h"
#include "SimObj/Parts/SimCrew.h"
#include "SimObj/SimBoat.h"

#include "SimDsgn/Boat/DsgnCrew.h"
#include "SimDsgn/Frame/DsgnCylinder.h"

#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.hpp"

namespace {

// Holds one member's keys until the member can be made. In the file they come before the frame
// record, but CreateCrewMember needs the GUID from that record, so nothing can be set while the
// keys are being read. The plain number and pointer fields have no initial value and may be used
// only after ReadCrewMemberKeys has returned true.
struct SBoatFileCrewMemberKeys {
    int32_t animationType;
    float timeMax, timeMin;
    StrW fileName;
    float braceMax, braceMin;
    int32_t faceCount;
    CSimFrame* trapezeFrame;
    SFloat3 posBoat, posCrewMember, posFrame;
    float radius, startMax, startMin;
    StrW texture;
    float textureRepeat, xDelta, xRel0;
};

// The chain stops at the first key that fails, which leaves the fields after it unread, so the
// caller must drop the whole struct on false. The keys stand in the same order as in
// BoatFileWriteCrewMember; a key added, removed or moved here needs the same change there.
bool ReadCrewMemberKeys(IKDQFileReader* reader, CSimBoat* boat, SBoatFileCrewMemberKeys* k, int32_t* error) {
    return reader->ReadInt32(u"ExtAnimationType", &k->animationType, error) &&
           reader->ReadFloat(u"ExtAnimationTimeMax", &k->timeMax, error) &&
           reader->ReadFloat(u"ExtAnimationTimeMin", &k->timeMin, error) &&
           reader->ReadFileLink(u"FileName", &k->fileName, error) &&
           reader->ReadFloat(u"TrapezeBracePosYMax", &k->braceMax, error) &&
           reader->ReadFloat(u"TrapezeBracePosYMin", &k->braceMin, error) &&
           reader->ReadInt32(u"TrapezeFaceCount", &k->faceCount, error) &&
           SimBoatReadFrameRef(reader, u"TrapezeFrame", boat, true, &k->trapezeFrame, error) &&
           reader->ReadFloat3(u"TrapezePosBoat", &k->posBoat, error) &&
           reader->ReadFloat3(u"TrapezePosCrewMember", &k->posCrewMember, error) &&
           reader->ReadFloat3(u"TrapezePosFrame", &k->posFrame, error) &&
           reader->ReadFloat(u"TrapezeRadius", &k->radius, error) &&
           reader->ReadFloat(u"TrapezeStartPosYMax", &k->startMax, error) &&
           reader->ReadFloat(u"TrapezeStartPosYMin", &k->startMin, error) &&
           reader->ReadFileLink(u"TrapezeTexture", &k->texture, error) &&
           reader->ReadFloat(u"TrapezeTextureRepeat", &k->textureRepeat, error) &&
           reader->ReadFloat(u"XDelta", &k->xDelta, error) && reader->ReadFloat(u"XRel0", &k->xRel0, error);
}

// Reports only through *error, which the caller has to check before it closes the group object.
// Members made before a failure stay in the group, as nothing here takes them out again.
void ReadCrewMembers(IKDQFileReader* reader, CSimBoat* boat, CSimCrewMemberGroup* group, int32_t* error) {
    int32_t count;
    if (!reader->ReadInt32(u"CrewMemberCount", &count, error))
        return;
    // A count of zero or less reads no member and is not an error.
    for (int32_t i = 0; i < count; ++i) {
        SBoatFileCrewMemberKeys k;
        SBoatFileFrameRecord record;
        // Keys and frame record are both read in full before anything is created, so a member with
        // a broken record never reaches the group.
        if (!reader->ReadObjectBegin(u"CSimCrewMember", error) || !ReadCrewMemberKeys(reader, boat, &k, error) ||
            !SimBoatReadFrameRecord(reader, &record.name, &record.guid, &record.matrix0, error))
            return;
        // The first argument is the group's present member count, not i: in a group that already
        // holds two members it is 2 even while i is 0.
        CSimCrewMember* member = group->CreateCrewMember(group->members.count, record.guid, k.fileName, error);
        // The link check comes first so that, when the figure fails to load, its file name is kept
        // for the caller of SimBoatLoad before the function returns.
        if (!SimBoatLinkLoaded(k.fileName, error) || !SimBoatPartMade(member, error))
            return;
        // Takes each minimum before its maximum, while the file and the struct have the maximum
        // first. All four are floats, so a swapped pair would compile without complaint.
        member->SetExtAnimation(k.animationType, k.timeMin, k.timeMax, k.startMin, k.startMax);
        SimBoatNamePart(member, record, false);
        member->TrapezeBracePosYMax = k.braceMax;
        member->TrapezeBracePosYMin = k.braceMin;
        member->SetTrapezeFaceCount(k.faceCount);
        member->SetTrapezeFrame(k.trapezeFrame);
        member->SetTrapezePosBoat(k.posBoat);
        member->SetTrapezePosCrewMember(k.posCrewMember);
        member->SetTrapezePosFrame(k.posFrame);
        member->SetTrapezeRadius(k.radius);
        member->SetTrapezeTexture(k.texture);
        member->SetTrapezeTextureRepeat(k.textureRepeat);
        member->SetXDelta(k.xDelta);
        member->SetXRel0(k.xRel0);
        // The member is registered only when its values are set, and still inside its object; a
        // failure of either call ends the whole list.
        if (!reader->RegisterObject(member, error) || !reader->ReadObjectEnd(error))
            return;
    }
}

} // namespace

// The count comes from the section's gate. Each group is an object that holds "CrewMemberCount"
// and the nested member objects; a group has no frame record here. boat->crew must exist before
// this section is read.
void SimBoatReadCrew(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error) {
    *error = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!reader->ReadObjectBegin(u"CSimCrewMemberGroup", error))
            return;
        // The group is made and registered before its members are read, because they are created
        // through it.
        CSimCrewMemberGroup* group = boat->crew->CreateGroup();
        if (!SimBoatPartMade(group, error) || !reader->RegisterObject(group, error))
            return;
        ReadCrewMembers(reader, boat, group, error);
        if (*error != 0 || !reader->ReadObjectEnd(error))
            return;
    }
}

// Each cylinder hangs on a frame named in the file, so both frame references are read before the
// object is made. The parts they name must be known to the boat by then.
void SimBoatReadCylinders(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error) {
    *error = 0;
    for (int32_t i = 0; i < count; ++i) {
        SBoatFileFrameRecord record;
        CSimFrame *parent, *attach;
        SFloat3 attachPos;
        uint32_t rotation;
        if (!SimBoatOpenPart(reader, u"CSimCylinder", &record, error) ||
            !SimBoatReadFrameRef(reader, u"ParentFrame", boat, false, &parent, error) ||
            !SimBoatReadFrameRef(reader, u"AttachFrame", boat, false, &attach, error) ||
            !reader->ReadFloat3(u"AttachPos", &attachPos, error) || !reader->ReadUInt32(u"Rotation", &rotation, error))
            return;
        // No factory of the boat is used here: the parent frame supplies the manager and takes the
        // cylinder, so it must be a valid frame at this point. The GUID comes from the record, as
        // with the other parts.
        auto* cylinder = SimAttachNew<CSimCylinder>(parent, parent->GetManager(), attach, record.guid);
        // The telescope is a second frame that comes with the cylinder. Without it the second mesh
        // list below would have no owner, so a missing one counts as a failed creation.
        if (!cylinder || !cylinder->telescope) {
            *error = kErrorOutOfMemory;
            return;
        }
        SimBoatNamePart(cylinder, record, true);
        cylinder->attachPoint = attachPos;
        // The file value is one higher than the mode: 1 gives mode 0 and 2 gives mode 1. Any other
        // value, such as 0 or 3, is no error and leaves the mode the new cylinder started with.
        if (rotation == 1 || rotation == 2)
            cylinder->rotationMode = int32_t(rotation) - 1;
        if (!reader->RegisterObject(cylinder, error))
            return;
        // Two mesh lists follow each other with nothing between them to tell them apart: first the
        // cylinder's own, then the telescope's. The writer must keep that order.
        SimBoatReadMeshes(reader, cylinder, error);
        if (*error == 0)
            SimBoatReadMeshes(reader, cylinder->telescope, error);
        if (*error != 0 || !reader->ReadObjectEnd(error))
            return;
    }
}

namespace {

// Writes one complete member object and returns true only when its end is written too. On false
// the caller stops, which leaves the group's object open.
bool BoatFileWriteCrewMember(IKDQFileWriter* writer, IBoatDesignSource* design, CDsgnCrewMember* m, int32_t* error) {
    const StrW memberClass(u"CSimCrewMember");
    CDsgnFrame* frame = m;
    if (!writer->WriteObjectBegin(frame, &memberClass, error) ||
        !writer->WriteInt32(u"ExtAnimationType", m->GetExtAnimationType(), error) ||
        !writer->WriteFloat(u"ExtAnimationTimeMax", m->GetExtAnimationTimeMax(), error) ||
        !writer->WriteFloat(u"ExtAnimationTimeMin", m->GetExtAnimationTimeMin(), error) ||
        !writer->WriteFileLink(u"FileName", m->GetFileName(), error) ||
        !writer->WriteFloat(u"TrapezeBracePosYMax", m->GetTrapezeBracePosYMax(), error) ||
        !writer->WriteFloat(u"TrapezeBracePosYMin", m->GetTrapezeBracePosYMin(), error) ||
        !writer->WriteInt32(u"TrapezeFaceCount", m->GetTrapezeFaceCount(), error) ||
        !SimBoatWriteFrameRef(writer, u"TrapezeFrame", m->TrapezeFrame(), design, error) ||
        !writer->WriteFloat3(u"TrapezePosBoat", m->GetTrapezePosBoat(), error) ||
        !writer->WriteFloat3(u"TrapezePosCrewMember", m->GetTrapezePosCrewMember(), error) ||
        !writer->WriteFloat3(u"TrapezePosFrame", m->GetTrapezePosFrame(), error) ||
        !writer->WriteFloat(u"TrapezeRadius", m->GetTrapezeRadius(), error) ||
        !writer->WriteFloat(u"TrapezeStartPosYMax", m->GetTrapezeStartPosYMax(), error) ||
        !writer->WriteFloat(u"TrapezeStartPosYMin", m->GetTrapezeStartPosYMin(), error) ||
        !writer->WriteFileLink(u"TrapezeTexture", m->GetTrapezeTexture(), error) ||
        !writer->WriteFloat(u"TrapezeTextureRepeat", m->GetTrapezeTextureRepeat(), error) ||
        !writer->WriteFloat(u"XDelta", m->GetXDelta(), error) || !writer->WriteFloat(u"XRel0", m->GetXRel0(), error))
        return false;
    // The frame record comes last in a member.
    SimBoatWriteFrameRecord(writer, frame->GetName(), frame->GetGUID(), frame->GetMatrix(), error);
    // SimBoatWriteFrameRecord returns nothing, so its result has to be taken from *error before
    // the object may be closed.
    return *error == 0 && writer->WriteObjectEnd(error);
}

} // namespace

// Mirrors SimBoatReadCrew: per group an object, the member count, the members, the end. A group
// that the design cannot supply as a CDsgnCrewMemberGroup ends the section.
void SimBoatWriteCrew(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error) {
    *error = 0;
    const StrW groupClass(u"CSimCrewMemberGroup");
    for (int32_t i = 0; i < count; ++i) {
        auto* group = SimBoatDesignPartAs<CDsgnCrewMemberGroup>(design->GetCrewGroup(i), error);
        if (!group)
            return;
        // Fetched once and used for both the key and the loop, so the number in the file matches
        // the members that follow it.
        const int32_t members = group->GetCrewMemberCount();
        if (!writer->WriteObjectBegin(static_cast<CDsgnFrame*>(group), &groupClass, error) ||
            !writer->WriteInt32(u"CrewMemberCount", members, error))
            return;
        for (int32_t j = 0; j < members; ++j)
            if (!BoatFileWriteCrewMember(writer, design, group->GetCrewMember(j), error))
                return;
        if (!writer->WriteObjectEnd(error))
            return;
    }
}

// The last call in the chain writes the telescope's meshes and also closes the cylinder's object,
// so no separate WriteObjectEnd follows. The earlier mesh call, for the cylinder itself, must
// leave the object open.
void SimBoatWriteCylinders(IKDQFileWriter* writer, IBoatDesignSource* design, int32_t count, int32_t* error) {
    *error = 0;
    for (int32_t i = 0; i < count; ++i) {
        auto* cylinder = SimBoatDesignPartAs<CDsgnCylinder>(design->GetCylinder(i), error);
        if (!cylinder)
            return;
        // Mode 0 is written as 1, mode 1 as 2.
        if (!SimBoatWritePartBegin(writer, cylinder, u"CSimCylinder", error) ||
            !SimBoatWriteFrameRef(writer, u"ParentFrame", cylinder->Parent(), design, error) ||
            !SimBoatWriteFrameRef(writer, u"AttachFrame", cylinder->AttachFrame(), design, error) ||
            !writer->WriteFloat3(u"AttachPos", cylinder->GetAttachPos(), error) ||
            !writer->WriteUInt32(u"Rotation", uint32_t(cylinder->GetRotation() + 1), error) ||
            !SimBoatWritePartMeshes(writer, cylinder, error) ||
            !SimBoatWritePartMeshesEnd(writer, cylinder->Telescope(), error))
            return;
    }
}
