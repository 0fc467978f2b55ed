// The crew's groups and the cylinder's telescope.
#include "SimObj/Parts/SimCrew.h"

#include "foundation/core/Object.h"

CSimCrewMemberGroup* CSimCrew::CreateGroup() {
    CSimCrewMemberGroup* group = ObjectCreate<CSimCrewMemberGroup>(boat);
    if (group)
        groups.Append(group);
    return group;
}

CSimCylinder::CSimCylinder(CSimManager* manager, CSimFrame* attachFrameValue, const GUID& guid)
    : CSimPartFrame(manager, guid), attachFrame(attachFrameValue) {
    telescope = SimAttachNew<CSimCylinderTelescope>(this, manager, this);
}
