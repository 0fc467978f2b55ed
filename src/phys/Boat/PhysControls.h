// The relative controllers the boat's part physics own: made on the controller manager of the driven
// frame's manager and reporting their changes to the owner.
#pragma once

#include "Sim/Phys/SimControllers.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Scene/SimManager.h"

#include <cmath>

// Active, with the value as its input; inverted when asked. Null when the frame has no manager (frames
// built outside a scene) or the heap is exhausted: the physics then runs without it.
inline CControllerRel* PhysCreateControl(CSimFrame* frame, float value, void (*callback)(void*, IController*, float),
                                         void* context, bool inverted) {
    CSimManager* manager = frame ? frame->GetManager() : nullptr;
    CControllerManager* controllers = manager ? manager->GetControllerManager() : nullptr;
    if (!controllers)
        return nullptr;
    const SControllerCallback onValue = {callback, context};
    CControllerRel* controller = controllers->CreateControllerRel(value, &onValue, true);
    if (controller && inverted && !controller->inverted)
        controller->SetInverted(true);
    return controller;
}

// The same, bound to a member of the owner that takes the change; a change that is not finite never
// reaches the part.
template <typename Owner, void (Owner::*Member)(float)>
CControllerRel* PhysCreateRelController(CSimFrame* frame, Owner* owner, float value, bool inverted) {
    return PhysCreateControl(
        frame, value,
        [](void* context, IController*, float change) {
            if (std::isfinite(change))
                (static_cast<Owner*>(context)->*Member)(change);
        },
        owner, inverted);
}
