// The crew record of a boat with its groups, and the cylinders that push boat parts.
#pragma once

#include "SimObj/Parts/SimHull.h"

#include "foundation/containers/PtrList.h"

class CSimBoat;

// A crew member hangs in the boat's tree and belongs to its group; the figure it is loaded from comes
// with the crew itself.
class CSimCrewMember : public CSimPartFrame {
public:
    using CSimPartFrame::CSimPartFrame;
    ~CSimCrewMember() override {
        if (parent)
            parent->RemoveChild(this);
    }
};

class CSimCrewMemberGroup : public CObject {
public:
    explicit CSimCrewMemberGroup(CSimBoat* boat) : boat(boat) { members.ownsItems = true; }

    CSimBoat* boat;
    CPtrList<CSimCrewMember> members; // owning
};

class CSimCrew : public CObject {
public:
    explicit CSimCrew(CSimBoat* boat) : boat(boat) { groups.ownsItems = true; }
    // A new empty group at the end; null when the heap has no room.
    CSimCrewMemberGroup* CreateGroup();

    CSimBoat* boat;
    CPtrList<CSimCrewMemberGroup> groups; // owning
};

class CSimCylinder;

// The cylinder's rod: slides along the cylinder's z axis so that its origin sits on the attach point.
class CSimCylinderTelescope : public CSimPartFrame {
public:
    CSimCylinderTelescope(CSimManager* manager, CSimCylinder* cylinder)
        : CSimPartFrame(manager, GUID{}), cylinder(cylinder) {}
    void ApplyTranslation(SDouble4x4& m) override;

    CSimCylinder* cylinder;
};

// Turns every step so that its z axis points at a point that another frame carries.
class CSimCylinder : public CSimPartFrame {
public:
    CSimCylinder(CSimManager* manager, CSimFrame* attachFrame, const GUID& guid);
    void Update(const SSimStep* step) override;
    void ApplyRotation(SDouble4x4& m) override;

    CSimFrame* attachFrame;
    SFloat3 attachPoint = {0, 0, 0}; // in the attach frame
    int32_t rotationMode = 0;        // 0 about x first, 1 about y first
    CSimCylinderTelescope* telescope = nullptr;
    SFloat3 direction = {0, 0, 0};   // to the attach point, parent coordinates
};
