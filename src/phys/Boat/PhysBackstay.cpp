// The backstay value and its control.
#include "phys/Boat/PhysBackstay.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysControls.h"

#include "SimObj/Sails/SimMainsailTuner.h"

#include <cmath>

CPhysBackstay::CPhysBackstay(CPhysBoat* boat) : Boat(boat) {
    Controller = PhysCreateControl(boat ? boat->drivenFrame : nullptr, 1.0f, &CPhysBackstay::OnControl, this, true);
}

// The control holds this object as its callback context, so it must not outlive it.
CPhysBackstay::~CPhysBackstay() { delete Controller; }

void CPhysBackstay::OnControl(void* context, IController*, float change) {
    auto* backstay = static_cast<CPhysBackstay*>(context);
    // The control reports a change, not a position: 0.9 plus 0.3 is clamped to 1 by SetValue.
    backstay->SetValue(backstay->Value + change);
}

void CPhysBackstay::SetValue(float value) {
    const float v = value <= 0 ? 0.0f : (value >= 1 ? 1.0f : value);
    // NaN falls through both clamp tests and is refused here; an unchanged value does not reach
    // the tuner either.
    if (v == Value || std::isnan(v))
        return;
    Value = v;
    if (Boat && Boat->MainsailTuner)
        Boat->MainsailTuner->SetBackstay(v);
}
