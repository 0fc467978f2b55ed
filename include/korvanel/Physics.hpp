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

    // The single backstay's tension, 0 loose .. 1 tight; 0 on a boat without one. The value is clamped
    // into 0..1 (NaN changes nothing) and bends the mast through the mainsail trim.
    virtual float GetBackstay() = 0;
    virtual void SetBackstay(float value) = 0;
    // The running backstay's sides, 0 port and 1 starboard. State: 0 released, 1 releasing, 2 setting
    // up, 3 set up; -1 without a running backstay or for another side number. Value: the side's
    // tension 0..1.
    virtual int32_t GetBackstaySideState(int32_t side) = 0;
    virtual float GetBackstaySideValue(int32_t side) = 0;
    // Sets the side up (true) or releases it; nothing without a running backstay.
    virtual void SetBackstaySideUp(int32_t side, bool up) = 0;
    // The side's trim control moved by the change (positive eases the tension); only a set-up side
    // follows it.
    virtual void TrimBackstaySide(int32_t side, float change) = 0;
    // The crew's groups: how many, each group's lateral position (a multiple of its members' travel),
    // and its two controls moved by a change (lateral: units of position, fore-and-aft: fraction of the
    // fore-and-aft travel). A group number out of range answers 0 and changes nothing.
    virtual int32_t GetCrewGroupCount() = 0;
    virtual float GetCrewGroupPosition(int32_t group) = 0;
    virtual void MoveCrewGroup(int32_t group, float sideChange, float fwdAftChange) = 0;
};
