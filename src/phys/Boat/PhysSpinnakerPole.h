// CPhysSpinnakerPole: the spinnaker pole hinged at the mast, with the mass and drag of five sections,
// a free swing about z under the spinnaker and its guy held inside the pole's limits by a stiff
// spring, and the two-second gybe of its end from one side to the other. It makes the spinnaker's
// physics when the pole carries one.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"
#include "SimObj/Rig/SimSpars.h"

class CControllerRel;
class CPhysBoat;
class CPhysSheet;
class CPhysSpinnaker;
class CSimSpinnakerPole;

struct SPhysPoleSection {
    SDouble3 Previous;  // global, at the start of the step
    SDouble3 Current;   // global
    SFloat3 Position;   // pole axes: the pole lies along -x
    float DragY, DragZ; // 0.5 Cd times the projected area across y and z
};

class CPhysSpinnakerPole : public CSimPhysFrame, public CSimSpinnakerPoleDriver {
public:
    // The parent is the mast physics, which takes the reaction of the limit stops.
    CPhysSpinnakerPole(CSimSpinnakerPole* pole, CSimPhysFrame* mastPhysics);
    ~CPhysSpinnakerPole() override;

    void Update(const SSimStep* step) override;
    void Start(const SSimStep* step) override;
    void PrepareStep() override;
    void AddForces(const SSimStep* step) override;
    void BeginSubstep() override;
    void BeginStep(const SSimStep* step) override;
    void Integrate(const SSimStep* step) override;

    void SetDimensions(float radiusStartY, float radiusStartZ, float radiusEndY, float radiusEndZ, float mass,
                       float cd);
    void UpdateSections();
    void SetInertiaAddZ(float value) { InertiaAddZ = value; }
    // Refused while a gybe runs and by a pole without a spinnaker.
    void StartGybe();
    // The whole gybe in one go, the pole ending at the angle: for a sail that is not flying.
    void GybeAtOnce(float angle);
    // At the start of a hoist and through its first half: a pole set for the other side is gybed at
    // once to windward, by the wind at the sail's head.
    void SideToWindward();
    // A host's gybe (ISimSpinnakerPole::Gybe on a running boat): at once while the spinnaker is down,
    // else the two-second swing; a finite angle is the pole's end angle, clamped into the mirrored
    // limits, NaN the swing the gybe works out.
    void GybeByHand(float angle) override;
    void FinishGybe();
    float CalcGybeSailAngle(float a1, float a2);
    void SetAngleFromSail();
    void SetAngleFromSailClamped();
    void ResetAngle();
    // The spinnaker sheet that runs through the pole end on the pole's side; null when missing.
    CPhysSheet* GuySheet();
    bool Turning() const { return (blockMask & kBlockMomentZ) != 0; }
    void SetTurning(bool on);
    void OnControl(float) {}

    CPhysBoat* BoatPhysics;
    float Cd = 1.0f;
    CControllerRel* Controllers[2] = {nullptr, nullptr};
    float GybeAngle = 0;
    float GybeTarget = 0;
    bool Gybing = false;
    SFloat3 Inertia = {0, 0, 0};
    float InertiaAddZ = 0;
    float InertiaExtra = 0;
    float RelaxC = 0, RelaxD = 0;
    float Mass = 0;
    CSimPhysFrame* MastPhysics;
    CPhysSpinnaker* Spinnaker = nullptr;
    CSimSpinnakerPole* SimPole;
    float RadiusStartY = 0.03f, RadiusStartZ = 0.03f, RadiusEndY = 0.03f, RadiusEndZ = 0.03f;
    float AngleStart = 0;
    int32_t LimitMode = 4; // 0 far below, 1 far above, 2 below, 3 above, 4 within the limits
    float RateStart = 0;
    float Rate = 0; // rad/s
    SPhysPoleSection Sections[5] = {};

private:
    void SetRz(float value);
    float SailAngleTarget(float& theta) const;
    void AfterPositioning();
};

// The sine of 15 degrees: a hoist takes the pole's side from a wind further off the centre line.
inline constexpr float kPoleWindwardSine = 0.25881904f;

// Radians: a pole this far beyond a limit is put back just inside the stop.
inline constexpr float kPoleStopBeyond = 0.17453294f, kPoleStopHeld = 0.17443293f;
