// The hull's forces and its wave system.
#include "phys/Boat/PhysHull.h"

#include "phys/Boat/HullResistance.h"
#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysKeels.h"
#include "phys/Boat/PhysSpray.h"
#include "phys/WaveResistance.h"

#include "Sim/Phys/SimEnvironment.h"
#include "Sim/Sea/SimHullWaveSource.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

template <typename PhysKeel, typename SimKeel>
bool MakeKeelIfKind(CPhysHull* hull, CSimFrame* simKeel) {
    // The cast gives the typed pointer and also rejects null, so typeid has an object to look at.
    // It would accept derived classes as well, which the comparison of the exact types rules out.
    auto* kind = dynamic_cast<SimKeel*>(simKeel);
    if (!kind || typeid(*simKeel) != typeid(SimKeel))
        return false;
    hull->Keels.Append(new PhysKeel(hull, kind));
    return true;
}

// The share of the gap a first-order filter closes in one step: 0.03 s with a time constant of 3 s
// gives 0.01. The cap of 0.9 keeps a long step from overshooting its target.
float HullFilterGain(float dt, float timeConstant) { return std::min(dt / timeConstant, 0.9f); }

} // namespace

CPhysHull::CPhysHull(CPhysBoat* boat, CSimHull* simHull)
    : CSimPhysFrame(simHull, boat, 0), Boat(boat), SimHull(simHull) {
    const float xMin = simHull->waterlineXMin, xMax = simHull->waterlineXMax;
    const float length = xMax - xMin, beam = simHull->waterlineWidth;
    WaveState = {};
    WaveState.Cw = 0.26f;
    // The pivots lie a quarter of the length in from the ends: a waterline from -5 to 5 puts them
    // at 2.5 and -2.5.
    WaveState.PivotFwdX = xMax - length / 4;
    WaveState.PivotAftX = xMin + length / 4;
    // The times grow with the square root of the size: a length of 9 m gives about 0.79 s for
    // pivot and pitch, a beam of 2 m gives 0.132 s for roll.
    WaveState.PivotTime = 0.264f * std::sqrt(length);
    WaveState.PitchTime = WaveState.PivotTime;
    WaveState.RollTime = 0.132f * std::sqrt(beam / 2);
    // The classes are exact and distinct, so at most one of the five calls adds a part; a keel of
    // another class gets none.
    for (int32_t i = 0; i < simHull->keels.count; ++i) {
        CSimFrame* keel = simHull->keels.items[i];
        // The leeboard is a swing keel too: the exact class decides.
        MakeKeelIfKind<CPhysCantingKeel, CSimCantingKeel>(this, keel);
        MakeKeelIfKind<CPhysDaggerboard, CSimDaggerboard>(this, keel);
        MakeKeelIfKind<CPhysFixedKeel, CSimFixedKeel>(this, keel);
        MakeKeelIfKind<CPhysLeeboard, CSimLeeboard>(this, keel);
        MakeKeelIfKind<CPhysSwingKeel, CSimSwingKeel>(this, keel);
    }
    for (int32_t i = 0; i < simHull->rudders.count; ++i)
        Rudders.Append(new CPhysRudder(simHull->rudders.items[i], this));
}

CPhysHull::~CPhysHull() {
    delete Spray;
    Keels.Clear();
    Rudders.Clear();
}

void CPhysHull::Start(const SSimStep*) {
    Flow = {0, 0, 0};
    FlowSmoothed = WaveResistance = WaveResistanceSmoothed = WaterLineXMax = WaterLineXMin = 0;
    const SDouble4x4& global = *SimHull->GetGlobalMatrix();
    VecTransform_f3_d4x4_d3(ACStatic, global, AeroPointGlobal);
    VecTransform_f3_d4x4_d3(HCStatic, global, FlowPointGlobal);
    // Previous and present points start out equal, so the first step sees no movement from
    // wherever the hull was before.
    AeroPointPrevGlobal = AeroPointGlobal;
    FlowPointPrevGlobal = FlowPointGlobal;
    // Transform comes before store for the same reason: the stored points have to be those of the
    // present pose.
    Hydro.TransformPoints(&global);
    Hydro.StorePreviousPoints();
    // The pivot starts halfway between its two ends and moves to one of them as the wave
    // resistance develops.
    WaveState.PivotX = (WaveState.PivotFwdX + WaveState.PivotAftX) / 2;
    for (float& v : WaveState.Plane)
        v = 0;
    WaveState.Pitch = WaveState.Roll = 0;
    // Start may run again without a Stop in between, so an earlier spray is released first.
    delete Spray;
    Spray = nullptr;
    if (SimHull->spray) {
        Spray = new CPhysSpray(SimHull->spray, SimHull, &Hydro);
        Spray->Prepare(*SimHull->GetHorToGlbMatrix(), *SimHull->GetGlbToHorMatrix());
    }
    // The sea gives no source for a hull it cannot draw one for (no length, or too wide): none is kept.
    if (scene && scene->GetWaveEngine())
        WaveSource = scene->GetWaveEngine()->AddHullWaveSource(SimHull->waterlineLength, SimHull->waterlineWidth);
}

void CPhysHull::Stop() {
    // The source goes back to the engine that gave it, and the pointer is cleared so that later
    // steps skip it.
    if (WaveSource && scene && scene->GetWaveEngine())
        scene->GetWaveEngine()->RemoveHullWaveSource(WaveSource);
    WaveSource = nullptr;
    delete Spray;
    Spray = nullptr;
}

void CPhysHull::Update(const SSimStep* step) {
    // After the step: the waterline the hydrostatics left in the last substep makes the spray.
    if (Spray)
        Spray->Update(step, *SimHull->GetHorToGlbMatrix(), *SimHull->GetGlbToHorMatrix());
}

void CPhysHull::PrepareStep() {
    // This has to run before AddForces, which computes the new positions and gets the points' own
    // motion from the difference.
    AeroPointPrevGlobal = AeroPointGlobal;
    FlowPointPrevGlobal = FlowPointGlobal;
    Hydro.StorePreviousPoints();
}

void CPhysHull::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    if (!scene)
        return;
    // The matrices are copied once, so wind, water and ground forces all work with the same pose.
    const SDouble4x4 global = *SimHull->GetGlobalMatrix();
    const SDouble4x4 glbToHull = *SimHull->GetGlobalMatrixInv();
    const SDouble4x4 horToGlb = *SimHull->GetHorToGlbMatrix();
    const SDouble4x4 glbToHor = *SimHull->GetGlbToHorMatrix();
    CSimBoat* simBoat = Boat->SimBoatParts;

    // The wind at the boat and the point's motion are both in global axes; the scene only scales the
    // wind for the height and the shelter.
    SFloat3 wind = {0, 0, 0}, trueWind;
    float height;
    SimPointGetApparentWind(step, &ACStatic, &global, &AeroPointPrevGlobal, scene, &simBoat->windAtBoat, &horToGlb, &glbToHor,
                            &glbToHull, &wind, &trueWind, &height, &AeroPointGlobal, simBoat->windShadow);
    SimPointGetApparentFlow(step, &HCStatic, &global, &FlowPointPrevGlobal, scene, &glbToHull, &horToGlb, &glbToHor,
                            &Flow, &FlowPointGlobal);
    const float speed = std::sqrt(Flow.x * Flow.x + Flow.y * Flow.y + Flow.z * Flow.z);
    // Friction depends on the speed of the flow just found, so the apparent flow has to be
    // computed before the hydrostatics.
    const float cf = CalcFrictionCoefficient(Boat->WaterDensity, Boat->WaterViscosity, speed, SimHull->waterlineLength);

    Hydro.TransformPoints(&global);
    SHydroArea wetted;
    SimForceValues buoyancy, drag, friction;
    // The hull's own waves are left out for this one call, and the mark is taken back right after
    // it. The wave plane handed over below brings in their effect on the hull instead.
    if (WaveSource)
        WaveSource->excluded = true;
    const SHydroForceInput water = {scene, &horToGlb, &glbToHull, step->dtInverse, Boat->WaterDensity, 0.25f, cf,
                                    true, true, WaveState.Plane};
    Hydro.CalcForces(&wetted, &buoyancy, &drag, &friction, water);
    if (WaveSource)
        WaveSource->excluded = false;
    WetCentre = wetted.centroid;
    const SFloat3& down = *SimHull->GetDownDirection();
    // Buoyancy points against the down direction, hence the minus; dividing by g makes it a mass:
    // 9806.65 N upwards is 1000 kg.
    const float displacement = -(buoyancy[0] * down.x + buoyancy[1] * down.y + buoyancy[2] * down.z) / 9.80665f;

    // The dry part's projections: the whole mesh's less the wet part's (both count both sides).
    const SHydroArea& whole = Hydro.meshArea;
    const float a = whole.projected[0] / 2, b = whole.projected[1] / 2, c = whole.projected[2] / 2;
    const float p = wetted.projected[0] / 2, q = wetted.projected[1] / 2;
    // The dry centre comes from the difference of the area moments: 10 m² at y = 1 less 4 m² at y
    // = -0.5 leaves 12 / 6 = 2. With no dry area to speak of the division is skipped and the
    // centre is 0.
    AeroCentre.y = a - p >= 0.000001f ? (a * whole.centroidX.y - p * wetted.centroidX.y) / (a - p) : 0;
    if (b - q >= 0.000001f) {
        AeroCentre.x = (b * whole.centroidY.x - q * wetted.centroidY.x) / (b - q);
        AeroCentre.z = (b * whole.centroidY.z - q * wetted.centroidY.z) / (b - q);
    } else {
        AeroCentre.x = AeroCentre.z = 0;
    }
    const float half = 0.5f * Boat->AirDensity;
    const float kx = half * ((a - p) * CdAero.x + c * CdAero.z);
    const float ky = half * ((b - q) * CdAero.y + c * CdAero.z);
    const float kz = half * c * CdAero.z;
    // Multiplying by the absolute value squares the wind and keeps its direction: -5 becomes -25,
    // not 25.
    const SFloat3 aero = {wind.x * std::fabs(wind.x) * kx, wind.y * std::fabs(wind.y) * ky,
                          wind.z * std::fabs(wind.z) * kz};

    CalcGroundForces(step, horToGlb, glbToHull);
    // The displacement comes from the buoyancy of this step, so a hull lifted out of the water is
    // reckoned with less of it.
    WaveResistance = WaveMakingResistance(WaveState.Cw, SimHull->waterlineLength, displacement, Flow.x);
    // A coefficient of 0 (a hull that makes no waves) leaves the law without a crossover: NaN.
    if (!std::isfinite(WaveResistance))
        WaveResistance = 0;
    // Starting from a real point keeps 0 out of the range when the waterline lies wholly on one
    // side of it. A hull without a waterline gets 0 for both.
    WaterLineXMax = WaterLineXMin = Hydro.waterlineCount > 0 ? Hydro.waterlines[0].points[0].x : 0.0f;
    for (int32_t i = 0; i < Hydro.waterlineCount; ++i)
        for (const SFloat3& point : Hydro.waterlines[i].points) {
            WaterLineXMax = std::max(WaterLineXMax, point.x);
            WaterLineXMin = std::min(WaterLineXMin, point.x);
        }
    // Buoyancy is left out: UpdateWavePlane takes the sideways load from this sum.
    HydroForce = {drag[0] + friction[0], drag[1] + friction[1], drag[2] + friction[2]};
    FrictionForce = {friction[0], friction[1], friction[2]};
    forceRecord.Add(buoyancy);
    forceRecord.Add(drag);
    forceRecord.Add(friction);
    forceRecord.Add(GroundForce);
    SimForceValues air = {0, 0, 0, 0, 0, 0};
    // Applied at the dry part's centre, the wind force also brings its moment into the record.
    SimForceAddAtPoint(aero, AeroCentre, air);
    forceRecord.Add(air);
}

void CPhysHull::CalcGroundForces(const SSimStep* step, const SDouble4x4& horToGlb, const SDouble4x4& glbToHull) {
    SHydroArea touched;
    SimForceValues pressure, drag, friction;
    // The ground goes through the same solver as the water, with 20000 in the density's place and
    // no wave plane. GroundForce is overwritten, so nothing is left over from an earlier contact.
    const SHydroForceInput ground = {scene, &horToGlb, &glbToHull, step->dtInverse, 20000.0f, 1.0f, 1.0f,
                                     false, false, nullptr};
    Hydro.CalcForces(&touched, &pressure, &drag, &friction, ground);
    for (int k = 0; k < 6; ++k)
        GroundForce[k] = pressure[k] + drag[k] + friction[k];
}

void CPhysHull::UpdateWaveSource(const SSimStep* step) {
    SDouble4x4 hullToHor;
    // Hull to global first, then global to horizontal: the order of the factors is the order in
    // which they act on a point.
    MatrixMultiplyAffine_d4x4(*SimHull->GetGlobalMatrix(), *SimHull->GetGlbToHorMatrix(), hullToHor);
    // The plane is updated before the check for a source, because AddForces needs it even when the
    // sea draws no waves for this hull.
    UpdateWavePlane(step, hullToHor);
    const float k = HullFilterGain(step->dt, 3.0f);
    WaveResistanceSmoothed += k * (WaveResistance - WaveResistanceSmoothed);
    FlowSmoothed += k * (Flow.x - FlowSmoothed);
    if (!WaveSource || !scene)
        return;
    const float length = SimHull->waterlineLength;
    // The sea gets smoothed values, so short jolts do not show in the waves. A smoothed flow of 5
    // gives 0.64 x 25 = 16, and a resistance of 900 on a length of 9 gives 0.03 x 10 = 0.3. The
    // absolute value keeps the root defined for a negative resistance.
    scene->GetWaveEngine()->UpdateHullWaveSource(WaveSource, 0.64f * FlowSmoothed * FlowSmoothed,
                                                 0.03f * std::sqrt(std::fabs(WaveResistanceSmoothed) / length),
                                                 FlowSmoothed <= 0, WaterLineXMin, WaterLineXMax, step,
                                                 &WetCentre.x, SimHull);
}

void CPhysHull::UpdateWavePlane(const SSimStep* step, const SDouble4x4& h) {
    const float dt = step->dt;
    const float weight = Boat->subtreeMass * 9.80665f;
    SFloat3 lateral;
    // The forward part is left out, so that just the sideways load makes the plane roll.
    VecRotate_f3_d4x4({0, HydroForce.y, HydroForce.z}, h, lateral);
    // The length of the horizontal part carries no sign, so it takes the one of the force along
    // the hull's y axis.
    const float side = std::sqrt(lateral.x * lateral.x + lateral.y * lateral.y) * (HydroForce.y >= 0 ? 1.0f : -1.0f);
    // A tree without mass has no weight to hold the plane against: it stays level.
    const float pitchTarget = weight > 0 ? -0.75f * WaveResistance / weight : 0.0f;
    const float rollTarget = weight > 0 ? -WaveState.RollFactor * side / weight : 0.0f;
    WaveState.Pitch += HullFilterGain(dt, WaveState.PitchTime) * (pitchTarget - WaveState.Pitch);
    WaveState.Roll += HullFilterGain(dt, WaveState.RollTime) * (rollTarget - WaveState.Roll);
    // Positive wave resistance moves the pivot forward; zero or negative resistance moves it aft.
    const float pivotTarget = WaveResistance > 0 ? WaveState.PivotFwdX : WaveState.PivotAftX;
    WaveState.PivotX += HullFilterGain(dt, WaveState.PivotTime) * (pivotTarget - WaveState.PivotX);

    SFloat3 pivot;
    VecTransform_f3_d4x4({WaveState.PivotX, 0, 0}, h, pivot);
    // An axis that points straight up or down has no horizontal direction and gives a zero vector
    // instead of a division by zero.
    const auto planar = [](double x, double y) {
        const float fx = float(x), fy = float(y);
        const float length = std::sqrt(fx * fx + fy * fy);
        return length > 0 ? SFloat3{fx / length, fy / length, 0} : SFloat3{0, 0, 0};
    };
    const SFloat3 e1 = planar(h.m[0][0], h.m[0][1]), e2 = planar(h.m[1][0], h.m[1][1]);
    // The hull's two horizontal directions are given the slopes as their heights, and their cross
    // product is the plane's normal. With e1 = (1, 0), e2 = (0, 1), pitch -0.075 and no roll, it
    // is (-0.075, 0, 1) before scaling.
    const SFloat3 u = {e1.x, e1.y, -WaveState.Pitch}, v = {e2.x, e2.y, -WaveState.Roll};
    SFloat3 n = VecCross_f3(u, v);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 0)
        n = {n.x / length, n.y / length, n.z / length};
    WaveState.Plane[0] = n.x;
    WaveState.Plane[1] = n.y;
    WaveState.Plane[2] = n.z;
    // The offset makes the plane pass through height 0 at the pivot's horizontal position; the
    // pivot's own height does not enter.
    WaveState.Plane[3] = -(n.x * pivot.x + n.y * pivot.y);
}

// This needs the centres a preceding AddForces has found, and a waterline from the same
// hydrostatics.
void CPhysHull::StoreReferencePoints() {
    ACStatic = AeroCentre;
    HCStatic = WetCentre;
    const SDouble4x4& global = *SimHull->GetGlobalMatrix();
    // The global points belong to the old centres, so they are computed again; otherwise the next
    // step would take the shift of the centre for motion of the hull.
    VecTransform_f3_d4x4_d3(ACStatic, global, AeroPointGlobal);
    VecTransform_f3_d4x4_d3(HCStatic, global, FlowPointGlobal);
    float xMin, xMax, yMin, yMax;
    Hydro.GetWaterlineBounds(xMin, xMax, yMin, yMax);
    SimHull->SetWaterline(xMin, xMax, yMin, yMax);
}
