/*
 * Carries a lever movement through to a force on the propeller. OnThrottleControl changes the
 * throttle, from which SetThrottle picks the direction; the engine's Update moves Rate towards its
 * target, and the screw's Update turns direction and Rate into the sim screw's signed
 * rotationSpeed. AddForces reads that speed back, so the thrust depends on the screw's motion and
 * not directly on the lever. The facet reads and switches the same state for hosts and keeps no
 * copy.
 */
#include "phys/Boat/PhysPropulsion.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysControls.h"
#include "phys/Boat/PhysHydroFoil.h"

#include "Sim/Frame/SimLinks.h"
#include "Sim/Sea/SimWaveEngine.h"
#include "SimObj/Parts/SimFittings.h"

#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kThrottleDeadBand = 0.08f;
constexpr float kUnitTiltRate = 0.43633232f; // rad/s: the leg swings down at 25 degrees a second
} // namespace

CPhysSimpleScrewUnit::CPhysSimpleScrewUnit(CPhysBoat* boat, CSimSimpleScrewUnit* simUnit)
    : CPhysPropulsionUnit(simUnit, boat, 0), SimUnit(simUnit) {
    Engine = new CPhysSimpleEngine(this, simUnit->engine);
    ThrottleController = PhysCreateRelController<CPhysSimpleScrewUnit, &CPhysSimpleScrewUnit::OnThrottleControl>(
        simUnit, this, 0.75f, false);
    if (simUnit->hydroFoil)
        LegFoil = new CPhysHydroFoil(this, boat, simUnit->hydroFoil);
}

CPhysSimpleScrewUnit::~CPhysSimpleScrewUnit() { delete ThrottleController; }

void CPhysSimpleScrewUnit::OnThrottleControl(float change) {
    // The cast relies on the constructor having put a CPhysSimpleEngine into Engine.
    auto* engine = static_cast<CPhysSimpleEngine*>(Engine);
    engine->SetThrottle(engine->Throttle + change);
}

void CPhysSimpleScrewUnit::Start(const SSimStep*) { SimUnit->ry.SetCurrent(SimUnit, SimUnit->ry.min); }

void CPhysSimpleScrewUnit::Update(const SSimStep* step) {
    // Takes the leg back towards ry.min whenever it stands above it; a step of 0.02 s turns it by
    // about 0.0087 rad.
    if (SimUnit->ry.current > SimUnit->ry.min)
        SimUnit->ry.SetCurrent(SimUnit, SimUnit->ry.current - kUnitTiltRate * step->dt);
}

CPhysSimpleEngine::CPhysSimpleEngine(CPhysPropulsionUnit* unit, CSimSimpleEngine* simEngine)
    : CPhysEngine(simEngine, unit, 0), SimEngine(simEngine) {
    Propeller = new CPhysSimpleScrew(this, simEngine->screw);
}

void CPhysSimpleEngine::SetThrottle(float value) {
    if (value != Throttle)
        Throttle = std::clamp(value, -1.0f, 1.0f);
    // Derived from the stored, clamped throttle: 0.05 is neutral, and so is exactly 0.08, because
    // both comparisons are strict.
    Direction = Throttle > kThrottleDeadBand ? 1 : (Throttle < -kThrottleDeadBand ? -1 : 0);
}

void CPhysSimpleEngine::Update(const SSimStep* step) {
    const float dt = step->dt;
    if (SimEngine->state & kSimEngineRunning) {
        const float t = std::fabs(Throttle);
        // Rescaled so that speed rises from idle without a jump at the edge of the dead band:
        // throttle 0.54 gives 0.46 / 0.92 = 0.5, and with the default speeds a target of 130.5
        // rad/s.
        const float f = t < kThrottleDeadBand ? 0.0f : (t - kThrottleDeadBand) / (1 - kThrottleDeadBand);
        const float target = VRMin + f * (VRMax - VRMin);
        // Closes about 2% of the gap in a step of 0.02 s. The cap of 0.9 keeps a long step from
        // overshooting the target.
        Rate += std::min(dt, 0.9f) * (target - Rate);
    } else {
        // A stopped engine loses half its top speed each second, so it runs down from full speed
        // in two seconds.
        Rate = std::max(Rate - 0.5f * VRMax * dt, 0.0f);
    }
    SimEngine->UpdateSound(Rate, dt);
}

CPhysSimpleScrew::CPhysSimpleScrew(CPhysSimpleEngine* engine, CSimSimpleScrew* simScrew)
    : CPhysAxleObject(simScrew, engine, 0), Engine(engine), SimScrew(simScrew) {}

void CPhysSimpleScrew::Update(const SSimStep* step) {
    float& omega = SimScrew->rotationSpeed;
    // In gear the screw is locked to the engine's rate, also while a stopped engine runs down. In
    // neutral it coasts to rest, within three seconds from top speed, and still gives thrust
    // meanwhile.
    if (Engine->Direction != 0) {
        omega = float(Engine->Direction) * Engine->Rate;
        return;
    }
    const float spinDown = Engine->VRMax / 3 * step->dt;
    // The bounds at 0 stop the screw from passing through rest and turning the other way.
    omega = omega > 0 ? std::max(omega - spinDown, 0.0f) : std::min(omega + spinDown, 0.0f);
}

float CPhysSimpleScrew::Thrust(float omega, float vrMax, float fMax, float immersion, float radius) {
    // The design defaults leave the top speed and the radius 0: no thrust rather than a division by 0.
    if (omega == 0 || !(vrMax > 0) || !(radius > 0))
        return 0;
    // Thrust grows with the square of speed: with fMax 1000, half speed ahead gives 250 N and half
    // speed astern -50 N, before the immersion factor.
    const float r = omega / vrMax;
    float thrust = r * r * fMax;
    if (omega < 0)
        thrust *= -0.2f; // astern pushes a fifth as hard
    // Fades linearly from one radius above the water to two radii below it: with radius 0.2, an
    // immersion of 0.1 gives 0.3 / 0.6 = 0.5.
    float k;
    if (immersion < -radius)
        k = 0;
    else if (immersion > 2 * radius)
        k = 1;
    else
        k = (immersion + radius) / (3 * radius);
    return k * thrust;
}

void CPhysSimpleScrew::AddForces(const SSimStep*) {
    const float omega = SimScrew->rotationSpeed;
    // Cleared before the early return, so hosts don't read the thrust of an earlier substep once
    // the screw has stopped.
    LastThrust = 0;
    if (omega == 0 || !drivenFrame)
        return;
    // Without a wave engine this stays 0, which Thrust treats as a screw at the surface with a
    // third of its full force.
    float immersion = 0;
    CSimWaveEngine* sea = scene ? scene->GetWaveEngine() : nullptr;
    if (sea) {
        const SDouble4x4& horToGlb = *drivenFrame->GetHorToGlbMatrix();
        SFloat3 p;
        VecTransform_d3_d4x4_f3(*drivenFrame->GetGlobalPosition(), *drivenFrame->GetGlbToHorMatrix(), p);
        immersion = sea->GetWaterHeightAt(nullptr, &horToGlb, &p) - p.z;
    }
    // Along the propeller's axis at its origin: summed through the engine and the unit, an offset
    // propeller turns the boat.
    const float thrust = Thrust(omega, Engine->VRMax, FMax, immersion, SimScrew->radius);
    forceRecord.values[0] += thrust;
    LastThrust = thrust;
}

// The running bit is the host's: the physics only reads it.
void CPhysEngineFacet::StartEngine() { engine->SimEngine->state |= kSimEngineRunning; }
// Only the running bit is cleared; Rate then runs down in CPhysSimpleEngine::Update.
void CPhysEngineFacet::StopEngine() { engine->SimEngine->state &= ~kSimEngineRunning; }
bool CPhysEngineFacet::IsRunning() { return (engine->SimEngine->state & kSimEngineRunning) != 0; }
uint32_t CPhysEngineFacet::GetState() { return engine->SimEngine->state; }
float CPhysEngineFacet::GetThrottle() { return engine->Throttle; }
int32_t CPhysEngineFacet::GetDirection() { return engine->Direction; }
float CPhysEngineFacet::GetRate() { return engine->Rate; }

float CPhysEngineFacet::GetRotationRate() {
    const CSimSimpleScrew* screw = engine->SimEngine->screw;
    return screw ? screw->rotationSpeed : 0.0f;
}

float CPhysEngineFacet::GetThrust() {
    auto* screw = static_cast<CPhysSimpleScrew*>(engine->Propeller);
    return screw ? screw->LastThrust : 0.0f;
}

bool CPhysEngineFacet::IsSoundPlaying() {
    CSimSound* sound = engine->SimEngine->sound;
    return sound && sound->IsPlaying();
}

float CPhysEngineFacet::GetSoundFrequency() { return engine->SimEngine->frequency; }
