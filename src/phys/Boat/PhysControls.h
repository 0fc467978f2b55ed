// The relative controllers the rig's physics objects own: made on the controller manager of the
// driven frame's manager, bound to a member of the owner.
#pragma once

#include "Sim/Phys/SimControllers.h"

#include "Sim/Frame/SimFrame.h"

// Null when the frame has no manager (frames built outside a scene) or the heap is exhausted.
template <typename Owner, void (Owner::*Member)(float)>
CControllerRel* PhysCreateRelController(CSimFrame* frame, Owner* owner, float value, bool inverted) {
    CSimManager* manager = frame ? frame->GetManager() : nullptr;
    CControllerManager* controllers = manager ? manager->GetControllerManager() : nullptr;
    if (!controllers)
        return nullptr;
    const SControllerCallback callback = {
        [](void* context, CController*, float change) { (static_cast<Owner*>(context)->*Member)(change); }, owner};
    CControllerRel* controller = controllers->CreateControllerRel(value, &callback, true);
    if (controller && inverted)
        controller->SetInverted(true);
    return controller;
}
