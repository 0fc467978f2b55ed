// CSimAnchor: the boat's anchor with its rope. Stowed it moves with the boat; on the bottom (state 3)
// it stays at its bottom position however the boat moves.
#pragma once

#include "SimObj/Ropes/SimRope.h"

#include "Sim/Frame/SimFrame.h"

class CSimBoat;

inline constexpr int32_t kSimAnchorOnBottom = 3;

class CSimAnchor : public CSimFrame {
public:
    CSimAnchor(CSimManager* manager, CSimBoat* boat, const GUID& guid);
    // Deletes the rope, whether it is still among the children or not.
    ~CSimAnchor() override;

    // On the bottom, the translation is the bottom position in the boat's frame.
    void ApplyTranslation(SDouble4x4& m) override;
    void OnLinkedFrameMoved(ISimFrame* moved) override;

    // Moves rope point 1 when any coordinate differs (NaN always differs).
    void SetPosBoat(const SFloat3& point);
    // The host drops and weighs the anchor: the matrices follow at once.
    void SetState(int32_t value);
    void SetBottomPosition(const SDouble3& value);

    CSimRope* rope;              // owned
    CSimBoat* boat;              // not owned
    SFloat3 posBoat = {0, 0, 0}; // boat frame
    SDouble3 bottomPosition = {0, 0, 0}; // global
    int32_t state = 0;           // kSimAnchorOnBottom: lies at bottomPosition
};
