// The turbine's drive frames: yaw into the wind, rotor speed and blade pitch from the tables.
#include "phys/WindTurbines/PhysWindTurbine.h"

#include "SimObj/WindTurbines/SimWindTurbine.h"

#include "Sim/Phys/SimEnvironment.h"
#include "Sim/Scene/SimScene.h"
#include "foundation/maths/Angles.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"
#include "foundation/system/Timer.h"

#include <cmath>

namespace {

// While this is null, hubs take their seed from the performance counter.
PhysHubSeedSource gHubSeedSource = nullptr;

uint32_t HubSeedFromCounter() {
    int64_t ticks = 0;
    PerfCounterGet(&ticks);
    return uint32_t(uint64_t(ticks));
}

// Joins the parent's children and, when the parent is in a scene, the scene.
void JoinTurbineTree(CSimDrvFrame* parent, CSimDrvFrame* child) {
    parent->children.Append(child);
    if (parent->scene)
        child->SetScene(parent->scene);
}

} // namespace

// The source is asked once in each hub's constructor, so it has to be set before turbines are
// built; existing hubs keep their values.
void PhysHubSetSeedSource(PhysHubSeedSource source) { gHubSeedSource = source; }

// Rows must be in ascending x. Values outside the table take the nearest end row and an empty
// table gives 0. With rows (5, 10) and (10, 20), x = 7 gives 10 + 10 * 2 / 5 = 14. The scan runs
// from the end, so of rows with equal x the last one counts.
float PhysTableLookup(const CItemArray<SFloat2>& table, float x) {
    const int32_t n = table.count;
    if (n == 0)
        return 0;
    if (x >= table[n - 1].x)
        return table[n - 1].y;
    for (int32_t i = n - 2; i >= 0; --i) {
        if (table[i].x <= x) {
            const SFloat2 a = table[i], b = table[i + 1];
            const float dx = b.x - a.x;
            return dx > 0 ? a.y + (b.y - a.y) * (x - a.x) / dx : a.y;
        }
    }
    return table[0].y;
}

// Builds the whole chain at once: the nacelle creates the hub and the hub its blades, each only
// for frames that already exist.
CPhysWindTurbine::CPhysWindTurbine(CSimWindTurbine* turbine) : CSimDrvFrame(turbine, nullptr), turbineFrame(turbine) {
    if (turbine->nacelle) {
        nacelle = new CPhysNacelle(this, turbine->nacelle);
        JoinTurbineTree(this, nacelle);
    }
}

void CPhysWindTurbine::PlaceInScene(CSimScene* sceneValue) {
    sceneValue->AddFrame(static_cast<CSimFrame*>(turbineFrame));
    if (auto* impl = dynamic_cast<CSimSceneImpl*>(sceneValue))
        impl->AddDrvFrame(this);
}

CPhysNacelle::CPhysNacelle(CPhysWindTurbine* turbineValue, CSimNacelle* frame)
    : CSimDrvFrame(frame, turbineValue), nacelleFrame(frame), turbine(turbineValue) {
    // Without a hub there is no rotor to size the yaw rate by: the nacelle stays put.
    if (frame->hub) {
        // In radians per second, as Update multiplies it by dt: a rotor of 80 m gives 0.052, or 3
        // degrees per second.
        yawRate = frame->hub->GetRotorDiameter() * 0.00065449846f;
        hub = new CPhysHub(this, frame->hub);
        JoinTurbineTree(this, hub);
    }
}

// The direction is that of the reversed wind vector, so it points to where the wind comes from: a
// wind of (-10, 0) gives 0. Without a scene the wind is zero.
SFloat3 CPhysNacelle::GetWind(const SSimStep* step, float* direction) {
    CSimWindTurbine* t = turbine->turbineFrame;
    const SDouble3& p = *nacelleFrame->GetEffectivePosition();
    const SFloat3 point = {float(p.x), float(p.y), float(p.z)};
    // Copied first because the call below gets nacellePoint as an output as well as needing the
    // old point.
    const SDouble3 previous = nacellePoint;
    SFloat3 w = {0, 0, 0}, trueWind;
    float height;
    if (scene)
        SimPointGetApparentWind(step, &point, t->GetGlobalMatrix(), &previous, scene, &nacelleFrame->wind,
                                t->GetHorToGlbMatrix(), t->GetGlbToHorMatrix(), t->GetGlobalMatrixInv(), &w,
                                &trueWind, &height, &nacellePoint);
    *direction = Atan2F(-w.y, -w.x);
    return w;
}

void CPhysNacelle::SetHubTargets(const SFloat3& wind) {
    if (!hub)
        return;
    SFloat3 local;
    VecRotate_f3_d4x4(wind, *nacelleFrame->GetEffectiveMatrixInv(), local);
    // The wind speed against the nacelle's x axis. Wind from behind makes it negative, and a table
    // that starts at 0 then gives its first row.
    const float v = -local.x;
    hub->targetRotorSpeed = PhysTableLookup(LookupVRotor, v) * float(hub->Direction) * hub->speedFactor;
    hub->targetPitch = PhysTableLookup(LookupPitch, v);
}

void CPhysNacelle::Start(const SSimStep* step) {
    // GetWind takes nacellePoint as the previous position, so it must hold the current one before
    // the first call; a stale point would look like movement.
    VecTransform_f3_d4x4_d3(SFloat3{0, 0, 0}, *nacelleFrame->GetGlobalMatrix(), nacellePoint);
    float direction;
    const SFloat3 wind = GetWind(step, &direction);
    nacelleFrame->SetYaw(ReduceAngleF(direction));
    // CPhysHub::Start copies these targets, so the nacelle has to be started before its hub.
    SetHubTargets(wind);
}

void CPhysNacelle::Update(const SSimStep* step) {
    float direction;
    const SFloat3 wind = GetWind(step, &direction);
    const float d = ReduceAngleF(direction - nacelleFrame->yaw);
    // Within one degree the nacelle rests. Beyond that it turns at most yawRate * dt, and the
    // remaining difference caps the turn so it cannot overshoot.
    if (std::fabs(d) > 0.01745329f) {
        const float turn = MinF(yawRate * step->dt, std::fabs(d));
        nacelleFrame->SetYaw(ReduceAngleF(nacelleFrame->yaw + (d >= 0 ? turn : -turn)));
    }
    SetHubTargets(wind);
}

CPhysHub::CPhysHub(CPhysNacelle* nacelleValue, CSimHub* frame)
    : CSimDrvFrame(frame, nacelleValue), nacelle(nacelleValue), hubFrame(frame) {
    const float diameter = frame->GetRotorDiameter();
    // An 80 m rotor pitches at 0.209 rad/s, or 12 degrees per second, and has a speed time
    // constant of 120 s.
    pitchRate = diameter * 0.0026179939f;
    speedTimeConstant = diameter * 1.5f;
    const uint32_t seed = gHubSeedSource ? gHubSeedSource() : HubSeedFromCounter();
    // Two steps of a linear congruential generator; the unsigned products wrap at 2^32 on purpose.
    // The same seed gives the same speed factor and phase.
    const uint32_t x1 = seed * 214013u + 2531011u, x2 = x1 * 214013u + 2531011u;
    // Lies between 0.995 and 1.005, so turbines with the same table differ slightly in speed. Seed
    // 0 gives low bits of 40643 and a factor of about 1.0012.
    speedFactor = float(0.995 + double(x1 & 0xFFFFu) * 1.52590075686021e-07);
    startPhase = float(double(x2) * (1.0 / 4294967296.0) * 6.283185307179586 - 3.141592653589793);
    for (int32_t i = 0; i < frame->blades.count; ++i) {
        auto* blade = new CPhysBlade(this, frame->blades[i]);
        blades.Append(blade);
        JoinTurbineTree(this, blade);
    }
}

// Empties the hub's own list only; JoinTurbineTree has put the same blades among the children too.
CPhysHub::~CPhysHub() { blades.SetCount(0); }

void CPhysHub::Start(const SSimStep* /*step*/) {
    hubFrame->SetRotorAngle(ReduceAngleF(startPhase));
    // Speed and pitch jump to their targets here, so a turbine starts already running instead of
    // spinning up over its time constant.
    rotorSpeed = targetRotorSpeed;
    SetPitch(targetPitch);
}

void CPhysHub::Update(const SSimStep* step) {
    const float dt = step->dt;
    // Share of the speed gap closed in this step: 0.1 s at a constant of 120 s gives 0.00083. The
    // cap of 0.9 stops a long step from overshooting, and also serves a rotor of zero diameter.
    const float f = speedTimeConstant > 0 ? MinF(dt / speedTimeConstant, 0.9f) : 0.9f;
    rotorSpeed += f * (targetRotorSpeed - rotorSpeed);
    hubFrame->SetRotorAngle(ReduceAngleF(dt * rotorSpeed + hubFrame->rotorAngle));
    const float d = ReduceAngleF(targetPitch - pitch);
    // Half a degree of pitch error is tolerated; the rotor has already been turned by then, so
    // leaving early skips only the pitch.
    if (std::fabs(d) <= 0.008726646f)
        return;
    const float turn = MinF(pitchRate * dt, std::fabs(d));
    SetPitch(pitch + (d >= 0 ? turn : -turn));
}

void CPhysHub::SetPitch(float value) {
    // An unchanged value leaves the blades untouched, so they must already match the stored pitch.
    if (value == pitch)
        return;
    pitch = value;
    for (int32_t i = blades.count - 1; i >= 0; --i)
        blades[i]->bladeFrame->SetPitch(ReduceAngleF(-float(Direction) * value));
}

CPhysBlade::CPhysBlade(CPhysHub* hubValue, CSimBlade* frame)
    : CSimDrvFrame(frame, hubValue), hub(hubValue), bladeFrame(frame) {}
