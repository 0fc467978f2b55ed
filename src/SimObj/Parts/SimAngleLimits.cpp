// The shared limit setters of the turning boat parts.
#include "SimObj/Parts/SimAngleLimits.h"

#include "Sim/Frame/SimFrame.h"

#include <algorithm>

// Keeps an angle and an optional rest angle between two limits that push each other along rather
// than cross. SetMax and SetMin move the limits first and then clamp the angles through SetCurrent
// and Clamp.
float SSimAngleLimits::Clamp(float value) const { return std::min(std::max(value, min), max); }

void SSimAngleLimits::SetMax(CSimFrame* frame, float value) {
    if (value == max)
        return;
    max = value;
    if (min > max)
        min = max;
    // With limits 0.2 to 0.8 and current 0.5, a new maximum of 0.1 makes both limits and the
    // current angle 0.1.
    SetCurrent(frame, current);
    if (hasRest)
        rest = Clamp(rest);
    frame->SetChanged(true);
}

void SSimAngleLimits::SetMin(CSimFrame* frame, float value) {
    if (value == min)
        return;
    min = value;
    if (max < min)
        max = min;
    SetCurrent(frame, current);
    if (hasRest)
        rest = Clamp(rest);
    frame->SetChanged(true);
}

void SSimAngleLimits::SetRest(float value) { rest = Clamp(value); }

bool SSimAngleLimits::SetCurrent(CSimFrame* frame, float value) {
    const float clamped = value <= min ? min : (value >= max ? max : value);
    if (clamped == current)
        return false;
    current = clamped;
    frame->MarkDirty();
    return true;
}

float SimClampRel(float value) { return value > 0 ? std::min(value, 1.0f) : 0.0f; }
