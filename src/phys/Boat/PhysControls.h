// The user controls that the boat's part physics own: relative rate controllers of the simulated
// boat's manager.
#pragma once

#include "Sim/Frame/SimFrame.h"
#include "Sim/Phys/SimControllers.h"
#include "Sim/Scene/SimManager.h"

// Active, with the rate as its input; inverted when asked. Null when the frame has no manager (a
// boat built outside a simulation) or the heap has no room: the physics then runs without it.
inline CControllerRel* PhysCreateControl(CSimFrame* frame, float rate,
                                         void (*callback)(void*, CController*, float), void* context,
                                         bool inverted) {
    CSimManager* manager = frame ? frame->GetManager() : nullptr;
    CControllerManager* controllers = manager ? manager->GetControllerManager() : nullptr;
    if (!controllers)
        return nullptr;
    const SControllerCallback onValue = {callback, context};
    CControllerRel* controller = controllers->CreateControllerRel(rate, &onValue, true);
    if (controller && inverted && !controller->inverted)
        controller->SetInverted(true);
    return controller;
}
