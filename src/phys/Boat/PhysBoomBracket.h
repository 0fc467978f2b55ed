// The gooseneck: the boom swings about the mast's bracket between limits with soft end stops. The
// bracket keeps the moment about its z axis (it is not passed to the mast) and integrates the swing.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"

class CPhysBoat;
class CPhysBoom;
class CPhysBoomBracket;
class CSimBoomBracket;
class CSimMainsail;

// The bracket reaches the mainsail physics and the mainsheet through these hooks, so that a host or a
// test can put its own in their place. The create hook makes the mainsail physics (without one the
// bracket has no mainsail child); the follow hook lets the sail measure its flow and side again at the
// bracket's new angle (without one the sail keeps what it measured before the swing until its next
// substep); the boom index finds the mainsheet's first point on the boom (without it, or without such a point,
// the mainsheet never counts as taut).
struct SPhysMainsailHooks {
    // Makes the mainsail physics as the bracket's child; null when it cannot.
    CSimPhysFrame* (*create)(CPhysBoomBracket* bracket, CSimMainsail* simMainsail);
    // The mainsail follows the bracket after its angle changed.
    void (*follow)(CSimPhysFrame* mainsail, const SSimStep* step);
    // Rope point at which the boat's mainsheet holds the boom; -1 when unknown.
    int32_t (*mainsheetBoomIndex)(CPhysBoat* boat);
};
extern SPhysMainsailHooks gPhysMainsailHooks;

// Radians: the soft stop's zone (10 degrees) and where a boom beyond it is put back.
inline constexpr float kBracketStopZone = 0.17453294f;
inline constexpr float kBracketStopReset = 0.17443293f;

enum PhysBracketStop : int32_t {
    kBracketFarBelow = 0,
    kBracketFarAbove = 1,
    kBracketInLowerStop = 2,
    kBracketInUpperStop = 3,
    kBracketFree = 4,
};

class CPhysBoomBracket : public CSimPhysFrame {
public:
    // parentFrame: the mast physics (or the boat physics when the mast has none).
    CPhysBoomBracket(CSimBoomBracket* simBracket, CSimPhysFrame* parentFrame, CPhysBoat* boat);

    void Start(const SSimStep* step) override;
    void PrepareStep() override;
    void AddForces(const SSimStep* step) override;
    void BeginSubstep() override;
    void BeginStep(const SSimStep* step) override;
    void Integrate(const SSimStep* step) override;

    // The bracket's limits combined with its own and, while a backstay side is not released, 95 % of
    // that side's angle.
    void GetRzLimits(float& lower, float& upper) const;
    // Back to the limits the simulated bracket had when this physics was built (the boat file's),
    // after a design's start state held the boom amidships.
    void ReleaseToBuiltLimits();
    // The spring of the stop: 1000 I per radian, damped by 0.01 s.
    static float StopTorque(int32_t state, float d, float omega, float inertia);

    CPhysBoat* Boat;
    CPhysBoom* Boom = nullptr; // physics child
    CSimBoomBracket* SimBracket;
    SFloat3 Inertia = {0, 0, 0};  // kg m^2 about the origin, bracket axes
    float InertiaAddZ = 0;        // kg m^2 while the mainsheet is taut
    float InertiaZExtra = 0;      // kg m^2 this substep
    CSimPhysFrame* Mainsail = nullptr; // physics child once the hook made it
    CSimPhysFrame* Parent;
    float Relax = 0, RelaxRest = 0;
    float RzStart = 0;            // radians
    int32_t StopState = kBracketFree;
    float RzMaxLimit = 3.14159265f, RzMinLimit = -3.14159265f;
    float OmegaPrev = 0, Omega = 0; // rad/s
    float BuiltRzMin = 0, BuiltRzMax = 0; // radians: the simulated bracket's limits at construction

private:
    void SetAngle(float rz, const SSimStep* step);
};
