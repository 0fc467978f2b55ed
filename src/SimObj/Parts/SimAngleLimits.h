// The limit setters every turning boat part shares: a maximum, a minimum, the current angle and,
// for some parts, a rest angle, kept inside the limits.
#pragma once

class CSimFrame;

struct SSimAngleLimits {
    float max = 0;     // radians
    float min = 0;     // radians
    float current = 0; // radians, inside min..max
    float rest = 0;    // radians, inside min..max; unused by parts without a rest angle
    bool hasRest = false;

    // Stores the maximum, lowers the minimum to it when above, clamps the current (and rest) angle
    // in and marks the frame changed. Nothing happens for the stored value.
    void SetMax(CSimFrame* frame, float value);
    // The mirror image: raises the maximum to the new minimum when below.
    void SetMin(CSimFrame* frame, float value);
    // Clamped into the limits.
    void SetRest(float value);
    // The current angle, clamped with the minimum tested first; a new angle marks the frame dirty
    // (its matrix turns with it) and is answered true.
    bool SetCurrent(CSimFrame* frame, float value);
    float Clamp(float value) const;
};

// Clamped to 0..1, NaN to 0.
float SimClampRel(float value);
