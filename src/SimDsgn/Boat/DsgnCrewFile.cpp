// The crew block of the boat design file: the groups and their members.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnPartFiles.h"
#include "SimDsgn/Frame/DsgnFrameFile.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "kdqfile/KDQTypes.h"
#include "korvanel/KDQFile.hpp"

namespace {

// What a member with an animation type this build cannot animate reports.
constexpr const char16_t* kDsgnCrewTypeText = u"Type not implemented yet.";

// Reads and writes the crew as nested objects: the crew holds groups, and each group holds its
// members. Reading goes from DsgnReadCrewBlock down to DsgnReadCrewMember, which loads a member's
// keys into a plain struct, checks them and only then hands them to the setters. Writing walks the
// same tree and emits the keys in the order the reader asks for them, so a change on one side
// needs the same change on the other. The first failing call ends the whole pass with false and
// leaves its reason in error.
bool DsgnCrewTypeRefused(int32_t* error) {
    // The record is extra information and is skipped when no handler exists; the error code is set
    // in both cases.
    if (CExceptionHandler* handler = ExceptionHandlerInstance())
        handler->AddRecord(StrW(u"CException"), StrW(kDsgnCrewTypeText));
    *error = kErrorFileFormat;
    // Always false, so that a caller can refuse and return in a single statement.
    return false;
}

// Holds a member's values between reading and applying. The numbers have no start value, so they
// may be used only after DsgnReadCrewMemberKeys has returned true.
struct SDsgnCrewMemberKeys {
    float activityFactor, timeMax, timeMin, mass, sitP, sitSB, braceMax, braceMin;
    int32_t type, faceCount;
    // An untyped address until DsgnReadCrewMember has matched it with a frame of the boat. Null
    // means that the file names no frame.
    void* trapezeFrame = nullptr;
    SFloat3 posBoat, posCrewMember, posFrame;
    float radius, startMax, startMin;
    StrW texture;
    float textureRepeat, xDelta, xRel0;
};

// The chain stops at the first key that fails and leaves the later fields unset. Its order is that
// of DsgnWriteCrewMember, with each maximum ahead of its minimum.
bool DsgnReadCrewMemberKeys(IKDQFileReader* reader, SDsgnCrewMemberKeys& k, int32_t* error) {
    return reader->ReadFloat(u"ActivityFactor", &k.activityFactor, error) &&
           reader->ReadInt32(u"ExtAnimationType", &k.type, error) &&
           reader->ReadFloat(u"ExtAnimationTimeMax", &k.timeMax, error) &&
           reader->ReadFloat(u"ExtAnimationTimeMin", &k.timeMin, error) && reader->ReadFloat(u"Mass", &k.mass, error) &&
           reader->ReadFloat(u"SitPosBoomAtP", &k.sitP, error) && reader->ReadFloat(u"SitPosBoomAtSB", &k.sitSB, error) &&
           reader->ReadFloat(u"TrapezeBracePosYMax", &k.braceMax, error) &&
           reader->ReadFloat(u"TrapezeBracePosYMin", &k.braceMin, error) &&
           reader->ReadInt32(u"TrapezeFaceCount", &k.faceCount, error) &&
           reader->ReadObjRef(u"TrapezeFrame", &k.trapezeFrame, error) &&
           reader->ReadFloat3(u"TrapezePosBoat", &k.posBoat, error) &&
           reader->ReadFloat3(u"TrapezePosCrewMember", &k.posCrewMember, error) &&
           reader->ReadFloat3(u"TrapezePosFrame", &k.posFrame, error) &&
           reader->ReadFloat(u"TrapezeRadius", &k.radius, error) &&
           reader->ReadFloat(u"TrapezeStartPosYMax", &k.startMax, error) &&
           reader->ReadFloat(u"TrapezeStartPosYMin", &k.startMin, error) &&
           reader->ReadFileLink(u"TrapezeTexture", &k.texture, error) &&
           reader->ReadFloat(u"TrapezeTextureRepeat", &k.textureRepeat, error) &&
           reader->ReadFloat(u"XDelta", &k.xDelta, error) && reader->ReadFloat(u"XRel0", &k.xRel0, error);
}

// The member joins the group as soon as its name and GUID are known, because its frame record is
// read straight into it. The other keys are applied only once they have all been read and checked.
// Nothing here takes the member out again when a later step fails, so after false the group may
// hold one that is partly filled.
bool DsgnReadCrewMember(IKDQFileReader* reader, CDsgnBoat* boat, CDsgnCrewMemberGroup* group, int32_t* error) {
    GUID guid;
    StrW fileName;
    if (!reader->ReadObjectBegin(u"CDsgnCrewMember", error) || !reader->ReadGUID(u"GUID", &guid, error) ||
        !reader->ReadFileLink(u"FileName", &fileName, error))
        return false;
    // Failure is told through error and not through the returned pointer. The next condition
    // therefore tests error first, before the member is used.
    CDsgnCrewMember* member = group->AddCrewMember(&fileName, &guid, error);
    SDsgnCrewMemberKeys k;
    if (*error != 0 || !DsgnReadFrameRecord(reader, member, error) || !DsgnReadCrewMemberKeys(reader, k, error))
        return false;
    // Both ends of the range are allowed: 0 and kDsgnCrewAnimationTypeMax pass, while -1 and one
    // above the maximum are refused. The test stands before the first setter, so a refused type
    // never reaches SetExtAnimation.
    if (k.type < 0 || k.type > kDsgnCrewAnimationTypeMax)
        return DsgnCrewTypeRefused(error);
    // Any registered object may be named: only a frame of this boat is taken.
    CDsgnFrame* trapezeFrame = nullptr;
    // A null reference is valid and leaves trapezeFrame null; only a reference that is set but
    // matches no frame is an error.
    if (k.trapezeFrame) {
        // The search starts at the boat itself, so the boat counts as a frame too. It sees only
        // what hangs in the tree at this moment, which includes this member, as it was added
        // above.
        trapezeFrame = DsgnFrameAt(boat, k.trapezeFrame);
        if (!trapezeFrame) {
            *error = kErrorKDQRead;
            // The setters below have not run yet, so a bad reference leaves the member with no
            // more than its frame record.
            return false;
        }
    }
    // Here the minimum goes before the maximum, and the start positions before the times, unlike
    // the order of the keys. All are floats, so the compiler would not notice two of them swapped.
    member->SetExtAnimation(k.type, k.startMin, k.startMax, k.timeMin, k.timeMax);
    member->SetActivityFactor(k.activityFactor);
    member->SetMass(k.mass);
    member->SetSitPosBoomAtP(k.sitP);
    member->SetSitPosBoomAtSB(k.sitSB);
    member->SetTrapezeBracePosYMin(k.braceMin);
    member->SetTrapezeBracePosYMax(k.braceMax);
    member->SetTrapezeFaceCount(k.faceCount);
    // The setter takes the interface side of a frame, while the search gave the frame itself.
    // FaceOf is called with null as well, when the file names no frame.
    member->SetTrapezeFrame(CDsgnFrame::FaceOf(trapezeFrame));
    member->SetTrapezePosBoat(&k.posBoat);
    member->SetTrapezePosCrewMember(&k.posCrewMember);
    member->SetTrapezePosFrame(&k.posFrame);
    member->SetTrapezeRadius(k.radius);
    member->SetTrapezeTexture(&k.texture);
    member->SetTrapezeTextureRepeat(k.textureRepeat);
    member->SetXDelta(k.xDelta);
    member->SetXRel0(k.xRel0);
    // The member is registered after its keys, whereas the crew and the groups are registered
    // before what they contain.
    return DsgnRegisterFrame(reader, member, error) && reader->ReadObjectEnd(error);
}

// Writes the class, GUID, file name and frame record first, as the reader needs the first three to
// create the member and the record to place it. The remaining keys follow in the order of
// DsgnReadCrewMemberKeys.
bool DsgnWriteCrewMember(IKDQFileWriter* writer, CDsgnCrewMember* m, int32_t* error) {
    const StrW memberClass(u"CDsgnCrewMember");
    // The cast to CDsgnFrame comes before the one to void, because the address of a base part can
    // differ from that of the whole object. The reader registers frames by their CDsgnFrame
    // address, and references are matched on the same one.
    return writer->WriteObjectBegin(static_cast<const void*>(static_cast<CDsgnFrame*>(m)), &memberClass, error) &&
           writer->WriteGUID(u"GUID", m->CDsgnFrame::GetGUID(), error) &&
           writer->WriteFileLink(u"FileName", m->GetFileName(), error) && DsgnWriteFrameRecord(writer, m, error) &&
           writer->WriteFloat(u"ActivityFactor", m->GetActivityFactor(), error) &&
           writer->WriteInt32(u"ExtAnimationType", m->GetExtAnimationType(), error) &&
           writer->WriteFloat(u"ExtAnimationTimeMax", m->GetExtAnimationTimeMax(), error) &&
           writer->WriteFloat(u"ExtAnimationTimeMin", m->GetExtAnimationTimeMin(), error) &&
           writer->WriteFloat(u"Mass", m->GetMass(), error) &&
           writer->WriteFloat(u"SitPosBoomAtP", m->GetSitPosBoomAtP(), error) &&
           writer->WriteFloat(u"SitPosBoomAtSB", m->GetSitPosBoomAtSB(), error) &&
           writer->WriteFloat(u"TrapezeBracePosYMax", m->GetTrapezeBracePosYMax(), error) &&
           writer->WriteFloat(u"TrapezeBracePosYMin", m->GetTrapezeBracePosYMin(), error) &&
           writer->WriteInt32(u"TrapezeFaceCount", m->GetTrapezeFaceCount(), error) &&
           writer->WriteObjRef(u"TrapezeFrame", static_cast<const void*>(m->TrapezeFrame()), error) &&
           writer->WriteFloat3(u"TrapezePosBoat", m->GetTrapezePosBoat(), error) &&
           writer->WriteFloat3(u"TrapezePosCrewMember", m->GetTrapezePosCrewMember(), error) &&
           writer->WriteFloat3(u"TrapezePosFrame", m->GetTrapezePosFrame(), error) &&
           writer->WriteFloat(u"TrapezeRadius", m->GetTrapezeRadius(), error) &&
           writer->WriteFloat(u"TrapezeStartPosYMax", m->GetTrapezeStartPosYMax(), error) &&
           writer->WriteFloat(u"TrapezeStartPosYMin", m->GetTrapezeStartPosYMin(), error) &&
           writer->WriteFileLink(u"TrapezeTexture", m->GetTrapezeTexture(), error) &&
           writer->WriteFloat(u"TrapezeTextureRepeat", m->GetTrapezeTextureRepeat(), error) &&
           writer->WriteFloat(u"XDelta", m->GetXDelta(), error) && writer->WriteFloat(u"XRel0", m->GetXRel0(), error) &&
           writer->WriteObjectEnd(error);
}

} // namespace

// The groups read are added to those the crew already has; nothing is cleared here. A count of 0
// is valid and goes straight to the end of the object. With two groups of 3 and 0 members, the
// inner loop runs three times for the first, and the second is closed right after its count.
bool DsgnReadCrewBlock(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) {
    // The crew belongs to the boat and is filled in place, so its object carries no GUID and
    // nothing is created for it.
    CDsgnCrew* crew = boat->GetCrew();
    int32_t groups;
    // The count is checked before the loop relies on it, so a value DsgnCheckCount rejects adds no
    // group at all.
    if (!reader->ReadObjectBegin(u"CDsgnCrew", error) || !DsgnRegisterFrame(reader, crew, error) ||
        !reader->ReadInt32(u"CrewMemberGroupCount", &groups, error) || !DsgnCheckCount(groups, error))
        return false;
    for (int32_t g = 0; g < groups; ++g) {
        StrW name;
        int32_t members;
        // The name is read before the group is added, so a group whose name cannot be read never
        // enters the crew.
        if (!reader->ReadObjectBegin(u"CDsgnCrewMemberGroup", error) || !reader->ReadStr(u"Name", &name, error))
            return false;
        CDsgnCrewMemberGroup* group = crew->AddGroup();
        if (!group) {
            *error = kErrorOutOfMemory;
            return false;
        }
        group->SetName(&name);
        // The group is registered ahead of its members, so the reader already knows it when a
        // member's TrapezeFrame is read.
        if (!DsgnRegisterFrame(reader, group, error) || !reader->ReadInt32(u"CrewMemberCount", &members, error) ||
            !DsgnCheckCount(members, error))
            return false;
        for (int32_t m = 0; m < members; ++m)
            if (!DsgnReadCrewMember(reader, boat, group, error))
                return false;
        // Closes the group's object, which the members' objects lie inside; the crew's own object
        // stays open until the loop is done.
        if (!reader->ReadObjectEnd(error))
            return false;
    }
    return reader->ReadObjectEnd(error);
}

// Each count is written ahead of its items and the loop then asks the same getter again, so the
// crew must not change during the write. Crew and groups get no GUID, as the reader expects none
// for them.
bool DsgnWriteCrewBlock(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) {
    CDsgnCrew* crew = boat->GetCrew();
    const StrW crewClass(u"CDsgnCrew"), groupClass(u"CDsgnCrewMemberGroup");
    if (!writer->WriteObjectBegin(static_cast<const void*>(static_cast<CDsgnFrame*>(crew)), &crewClass, error) ||
        !writer->WriteInt32(u"CrewMemberGroupCount", crew->GetGroupCount(), error))
        return false;
    for (int32_t g = 0; g < crew->GetGroupCount(); ++g) {
        CDsgnCrewMemberGroup* group = crew->GetGroup(g);
        // As with the members, the address written is that of the CDsgnFrame part, which is what
        // references to the group are matched against.
        if (!writer->WriteObjectBegin(static_cast<const void*>(static_cast<CDsgnFrame*>(group)), &groupClass, error) ||
            !writer->WriteStr(u"Name", group->CDsgnFrame::GetName(), error) ||
            !writer->WriteInt32(u"CrewMemberCount", group->GetCrewMemberCount(), error))
            return false;
        for (int32_t m = 0; m < group->GetCrewMemberCount(); ++m)
            if (!DsgnWriteCrewMember(writer, group->GetCrewMember(m), error))
                return false;
        if (!writer->WriteObjectEnd(error))
            return false;
    }
    return writer->WriteObjectEnd(error);
}
