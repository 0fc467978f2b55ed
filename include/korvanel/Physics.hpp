// A boat's physics as C++ hosts see it: the rigid-body state that its parts' forces move, and the
// righting aid. The physics owns this interface; it lives as long as the boat's physics.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/Physics.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class ISimBoat;

class IPhysBoat : public CObject {
public:
    // The simulated boat the physics moves.
    virtual ISimBoat* GetSimBoat() = 0;
    // m/s in the boat's horizontal axes (x north, y east, z up).
    virtual void GetVelocity(SFloat3* velocity) = 0;
    // Rates of roll, pitch and heading, rad/s.
    virtual void GetRates(SFloat3* rates) = 0;
    // Roll, pitch and heading, radians.
    virtual void GetAngles(SFloat3* angles) = 0;
    // Global position of the boat's origin, m.
    virtual void GetGlobalPosition(SDouble3* position) = 0;
    // The weights of the new target in the last frame: for roll, pitch and heave, and for heading,
    // surge and sway (each at most 0.5).
    virtual void GetBlendWeights(float* rollPitchHeave, float* headingSurgeSway) = 0;
    // kg: the whole tree's mass at the last substep.
    virtual float GetTotalMass() = 0;
    // Starts righting the boat towards its roll at rest with the strength (0..1, NaN 0); the aid fades
    // out over 10 s once the boat is within 30 degrees of it.
    virtual void StartRighting(float strength) = 0;
    // 0 off, 1 righting, 2 fading out.
    virtual int32_t GetRightingState() = 0;
};
