// The crew's groups and the cylinder's telescope.
#include "SimObj/Parts/SimCrew.h"

#include "SimObj/SimBoat.h"

#include "foundation/core/Object.h"

// Builds and edits the crew's groups and the members in them, and gives a cylinder its telescope.
// The crew owns its groups, while a group only lists its members: each is a child of the boat, so
// adding and removing touch both the list and the boat.
CSimCrewMemberGroup* CSimCrew::CreateGroup() {
    CSimCrewMemberGroup* group = ObjectCreate<CSimCrewMemberGroup>(this);
    if (group)
        groups.Append(group);
    return group;
}

void CSimCrew::RemoveGroup(int32_t index) {
    if (index >= 0 && index < groups.count)
        groups.Delete(index);
}

CSimCrewMember* CSimCrewMemberGroup::CreateCrewMember(int32_t index, const GUID& guid, const StrW& fileName,
                                                      int32_t* error) {
    CSimBoat* boat = crew->boat;
    int32_t code = 0;
    auto* member = ObjectCreate<CSimCrewMember>(boat->GetManager(), guid, this, fileName, &code);
    if (error)
        *error = code;
    if (!member)
        return nullptr;
    // The list and the boat are touched only after this test, so a failed load leaves the group as
    // it was.
    if (code != 0) {
        delete member;
        return nullptr;
    }
    const int32_t at = index < 0 || index > members.count ? members.count : index;
    // Appending makes room, then later members move up one: index 1 in a, b, c gives a, new, b, c.
    members.Append(member);
    for (int32_t k = members.count - 1; k > at; --k)
        members.items[k] = members.items[k - 1];
    members.items[at] = member;
    boat->AddChild(member);
    return member;
}

void CSimCrewMemberGroup::RemoveCrewMember(int32_t index) {
    if (index < 0 || index >= members.count)
        return;
    CSimCrewMember* member = members[index];
    // Taken off the boat and the list before the delete, so neither keeps a pointer to a freed
    // member.
    crew->boat->RemoveChild(member);
    members.Delete(index);
    delete member;
}

bool CSimCrewMemberGroup::HasSelectedTrapezeMember() const {
    for (int32_t i = members.count - 1; i >= 0; --i)
        if (members[i]->IsSelected() && members[i]->ExtAnimationType == kCrewAnimationTrapeze)
            return true;
    return false;
}

CSimCylinder::CSimCylinder(CSimManager* manager, CSimFrame* attachFrameValue, const GUID& guid)
    : CSimPartFrame(manager, guid), attachFrame(attachFrameValue) {
    telescope = SimAttachNew<CSimCylinderTelescope>(this, manager, this);
}
