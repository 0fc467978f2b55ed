// The running backstays' physics: a tension value per side for the mainsail tuner, the user's trim of
// it, and setting a side up or releasing it.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"

#include "SimObj/Parts/SimDualBackstay.h"

class CController;
class IController;
class CControllerRel;
class CPhysBoat;
class CPhysBoomBracket;
class CPhysDualBackstay;

// Handed to the boat's automatic backstay handling.
struct SBackstayBracketLink {
    bool flag;
    CPhysBoomBracket* bracket; // null without a mast bracket
    CPhysDualBackstay* backstay;
};

// Target while released.
inline constexpr float kBackstayTargetReleased = -1.0f;

struct SBackstaySideControl {
    CControllerRel* Controller; // owned; null without a controller manager
    CSimDualBackstaySide* Side;
    CPhysDualBackstay* Owner;
    int32_t Sign;               // -1 side P, +1 side S
    float Value;                // 0..1, the tuner's last backstay input
    float Target;               // kBackstayTargetReleased while released
    float SetValue;             // the value a set-up side returns to
};

class CPhysDualBackstay : public CSimPhysFrame {
public:
    CPhysDualBackstay(CPhysBoat* boat, CSimDualBackstay* simBackstay, CPhysBoomBracket* bracket = nullptr);
    ~CPhysDualBackstay() override;

    void InitSide(SBackstaySideControl* record, CSimDualBackstaySide* side, int32_t sign);
    static void OnSideControl(void* context, IController* controller, float change);
    void SetSideUp(SBackstaySideControl* record, bool up);
    // Once per frame per side: the value follows its target with a time constant of 0.25 s.
    void UpdateSide(SBackstaySideControl* record, const SSimStep* step);
    // 0: side P (SideA), 1: side S (SideB).
    SBackstaySideControl* Control(int32_t side) const { return side ? SideB : SideA; }

    SBackstayBracketLink* BracketLink = nullptr; // owned
    CPhysBoat* Boat;
    CSimDualBackstay* SimBackstay;
    SBackstaySideControl* SideA = nullptr; // owned
    SBackstaySideControl* SideB = nullptr; // owned

private:
    void PassValue(SBackstaySideControl* record, float value);
};
