// The crew sections (groups and members, each member's keys before its frame record) and the
// cylinders, which name the part that carries them and the part they point at.
#include "SimObj/BoatFile/BoatFileSections.h"

#include "SimObj/Parts/SimCrew.h"
#include "SimObj/SimBoat.h"

#include "foundation/core/ErrorCodes.h"
#include "korvanel/KDQFile.hpp"

namespace {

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

void ReadCrewMembers(IKDQFileReader* reader, CSimBoat* boat, CSimCrewMemberGroup* group, int32_t* error) {
    int32_t count;
    if (!reader->ReadInt32(u"CrewMemberCount", &count, error))
        return;
    for (int32_t i = 0; i < count; ++i) {
        SBoatFileCrewMemberKeys k;
        SBoatFileFrameRecord record;
        if (!reader->ReadObjectBegin(u"CSimCrewMember", error) || !ReadCrewMemberKeys(reader, boat, &k, error) ||
            !SimBoatReadFrameRecord(reader, &record.name, &record.guid, &record.matrix0, error))
            return;
        CSimCrewMember* member = group->CreateCrewMember(group->members.count, record.guid, k.fileName, error);
        if (*error != 0 || !SimBoatPartMade(member, error))
            return;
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
        if (!reader->RegisterObject(member, error) || !reader->ReadObjectEnd(error))
            return;
    }
}

} // namespace

void SimBoatReadCrew(IKDQFileReader* reader, CSimBoat* boat, int32_t count, int32_t* error) {
    *error = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!reader->ReadObjectBegin(u"CSimCrewMemberGroup", error))
            return;
        CSimCrewMemberGroup* group = boat->crew->CreateGroup();
        if (!SimBoatPartMade(group, error) || !reader->RegisterObject(group, error))
            return;
        ReadCrewMembers(reader, boat, group, error);
        if (*error != 0 || !reader->ReadObjectEnd(error))
            return;
    }
}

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
        auto* cylinder = SimAttachNew<CSimCylinder>(parent, parent->GetManager(), attach, record.guid);
        if (!cylinder || !cylinder->telescope) {
            *error = kErrorOutOfMemory;
            return;
        }
        SimBoatNamePart(cylinder, record, true);
        cylinder->attachPoint = attachPos;
        if (rotation == 1 || rotation == 2)
            cylinder->rotationMode = int32_t(rotation) - 1;
        if (!reader->RegisterObject(cylinder, error))
            return;
        SimBoatReadMeshes(reader, cylinder, error);
        if (*error == 0)
            SimBoatReadMeshes(reader, cylinder->telescope, error);
        if (*error != 0 || !reader->ReadObjectEnd(error))
            return;
    }
}
