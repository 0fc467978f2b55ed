// The anchor's rope and its pinning to the bottom.
#include "SimObj/SimAnchor.h"

#include "SimObj/SimBoat.h"

#include "foundation/maths/Vectors.h"

CSimAnchor::CSimAnchor(CSimManager* manager, CSimBoat* boatValue, const GUID& guid)
    : CSimFrame(guid, manager, 0), rope(new CSimRope(manager, GUID{})), boat(boatValue) {
    AddChild(rope);
    rope->AddFixedPoint(this, {0, 0, 0}, 0, 0);
    rope->AddFixedPoint(boat, posBoat, 15, 1.0f);
    // Stowed, the anchor is not drawn until the host shows it.
    flags &= ~kFrameVisible;
    // A boat placed through its horizontal frame tells no linked frame; the pinned translation must
    // be recomputed on every move all the same.
    extraDirtyMask = kFrameEffectiveStale | kFrameEffectiveInvStale;
    if (boat)
        boat->AddLinkedFrame(this);
}

CSimAnchor::~CSimAnchor() {
    if (boat)
        boat->RemoveLinkedFrame(this);
    for (int32_t i = 0; i < children.count; ++i)
        if (children.items[i] == rope) {
            RemoveChildAt(i);
            break;
        }
    delete rope;
}

void CSimAnchor::ApplyTranslation(SDouble4x4& m) {
    if (state != kSimAnchorOnBottom || !boat)
        return;
    SDouble3 local;
    VecTransform_d3_d4x4(bottomPosition, *boat->GetGlobalMatrixInv(), local);
    m.m[3][0] = local.x;
    m.m[3][1] = local.y;
    m.m[3][2] = local.z;
}

void CSimAnchor::OnLinkedFrameMoved(ISimFrame*) { MarkDirty(); }

void CSimAnchor::SetPosBoat(const SFloat3& point) {
    if (point.x == posBoat.x && point.y == posBoat.y && point.z == posBoat.z)
        return;
    posBoat = point;
    rope->SetPointPos(1, point);
}

void CSimAnchor::SetState(int32_t value) {
    state = value;
    MarkDirty();
}

void CSimAnchor::SetBottomPosition(const SDouble3& value) {
    bottomPosition = value;
    MarkDirty();
}
