// The single backstay's tension control: a value from 0 (loose) to 1 (tight) that the user trims
// and the mainsail tuner bends the mast with.
#pragma once

#include "foundation/core/Object.h"

class CController;
class IController;
class CControllerRel;
class CPhysBoat;

class CPhysBackstay : public CObject {
public:
    explicit CPhysBackstay(CPhysBoat* boat);
    ~CPhysBackstay() override;

    static void OnControl(void* context, IController* controller, float change);
    // Clamped to 0..1; the tuner hears of a change. A boat without a mast has no tuner: the value is
    // still kept, so a host reads back what it set.
    void SetValue(float value);

    float Value = 0;
    CPhysBoat* Boat;
    CControllerRel* Controller = nullptr; // owned; null without a controller manager
};
