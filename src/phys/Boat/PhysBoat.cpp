// The boat's rigid-body step, its placing on the water and its move over the curved earth.
#include "phys/Boat/PhysBoat.h"

#include "phys/Boat/PhysAnchor.h"
#include "phys/Boat/PhysBackstay.h"
#include "phys/Boat/PhysBoatTrim.h"
#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/PhysHull.h"
#include "phys/Boat/PhysMast.h"
#include "phys/Boat/PhysPointedSails.h"
#include "phys/Boat/PhysSail.h"
#include "phys/Boat/PhysSpars.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Phys/SimEnvironment.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/Scenery/SimScenery.h"
#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimMainsailTuner.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

// The earth radius the placing measures heights from.
constexpr double kBoatEarthRadius = 6371007.181;

// Start multiplies this by the boat's mass to get the contact stiffness. Material 1 and unlisted
// numbers share the default of 50.
float BoatContactFactor(int32_t material) {
    switch (material) {
    case 0: return 35.0f;
    case 2: return 60.0f;
    case 3: return 10.0f;
    case 4: return 40.0f;
    default: return 50.0f;
    }
}

} // namespace

CPhysBoat::CPhysBoat(CSimBoat* simBoat)
    : CSimPhysFrame(simBoat, nullptr, kBoatAllAxes), SimBoat(simBoat), SimBoatParts(simBoat) {
    for (int32_t i = 0; i < simBoat->hulls.count; ++i)
        Hulls.Append(new CPhysHull(this, simBoat->hulls.items[i]));
    BuildRigAndCrew();
    Instruments.AddInstrumentsOf(simBoat);
}

CPhysBoat::~CPhysBoat() {
    FreeBuiltRecords();
    delete Crew;
    delete Backstay;
    // Cleared before the tuner is deleted so that the boat keeps no dangling pointer. A different
    // tuner set there in the meantime is left alone.
    if (SimBoat && SimBoat->physicsTuner == MainsailTuner)
        SimBoat->physicsTuner = nullptr;
    delete MainsailTuner;
    Hulls.Clear();
}

// Only stores the position and heading; AttachToScene turns them into a place on the water. They
// are therefore set before the scene receives the boat.
void CPhysBoat::PlaceInScene(const double geoPosition[2], CSimSceneImpl* sceneImpl, float heading) {
    GeoPosition[0] = geoPosition[0];
    GeoPosition[1] = geoPosition[1];
    Heading = ReduceAngleF(heading);
    // The scene's list sets the tree's scene and starts it when the scene runs.
    sceneImpl->AddPhysFrame(this);
}

// Needs scene to be set. The boat is placed first, so it enters the scene at its final position,
// and its bounding sphere is read after that.
void CPhysBoat::AttachToScene() {
    SDouble3 point;
    SimGeoToGlobal2(&point, GeoPosition);
    PlaceOnWater(point, Heading);
    scene->AddFrame(static_cast<CSimFrame*>(SimBoat));
    SimBoat->boundingCentre = *SimBoat->GetBoundingSphereCenter();
    SimBoat->boundingRadius = SimBoat->GetBoundingSphereRadius();
}

// The beam is the widest hull plus the spread of the hulls sideways: two hulls 1 m wide at y = -2
// and y = 2 give 1 + 4 = 5. The spread starts from 0, so the centre line counts even when no hull
// lies on it.
SFloat2 CPhysBoat::GetExtents() {
    float length = 0, beam = 0, yMax = 0, yMin = 0;
    for (int32_t i = 0; i < Hulls.count; ++i) {
        CSimHull* hull = Hulls.items[i]->SimHull;
        length = std::max(length, hull->waterlineLength);
        beam = std::max(beam, hull->waterlineWidth);
        const float y = float(hull->GetEffectivePosition()->y);
        yMax = std::max(yMax, y);
        yMin = std::min(yMin, y);
    }
    return {length, beam + (yMax - yMin)};
}

// Records the current pose as the rest pose: height above the sea radius, roll and pitch.
// PlaceOnWater puts the boat back into it, and the righting moment and Update measure roll from
// State0Rx.
void CPhysBoat::StoreInitialState() {
    CSimWaveEngine* sea = scene ? scene->GetWaveEngine() : nullptr;
    const double radius = sea ? sea->GetSeaRadius() : kBoatEarthRadius;
    State0z = float(VecLength_d3(*SimBoat->GetGlobalPosition()) - radius);
    State0Rx = SimBoat->angles[0];
    State0Ry = SimBoat->angles[1];
    for (int32_t i = Hulls.count - 1; i >= 0; --i)
        Hulls.items[i]->StoreReferencePoints();
}

void CPhysBoat::StartRighting(float strength) {
    // Zero, negative and NaN strengths become 0, larger ones are capped at 1. State 1 holds this
    // strength; Update moves on to state 2, which fades it out.
    RightingStrength = strength > 0 ? std::min(strength, 1.0f) : 0.0f;
    RightingState = 1;
}

// Works in two passes: the boat is first set at its rest pose above mean sea level, then four
// probes compare its height with the real water or ground, and tilt and height are corrected once.
// Only the direction of globalPoint from the earth's centre matters, as its length is replaced.
void CPhysBoat::PlaceOnWater(const SDouble3& globalPoint, float heading) {
    const bool wasStarted = started;
    // A running boat is stopped for the move and restarted at the end in the reverse order: the
    // physics tree stops first and starts last.
    if (wasStarted) {
        StopTree();
        SimBoat->StopTree();
    }
    UpdateMass();
    SimBoat->SetCenterOfGravity(&subtreeCentre);
    const float yaw = ReduceAngleF(heading);
    const SFloat3 rest = {State0Rx, State0Ry, yaw};
    SimBoat->SetAngles(&rest);
    CSimWaveEngine* sea = scene ? scene->GetWaveEngine() : nullptr;
    // The distance from the earth's centre at which the boat floats at rest. The point is scaled
    // to it below, except when its length is 0 and it has no direction.
    const double r = double(sea ? sea->GetSeaLevel() : 0.0f) + double(State0z) + kBoatEarthRadius;
    const double length = VecLength_d3(globalPoint);
    SDouble3 p = globalPoint;
    if (length > 0)
        p = {globalPoint.x * r / length, globalPoint.y * r / length, globalPoint.z * r / length};
    SimBoat->SetGlobalPosition(&p);

    const SFloat2 extents = GetExtents();
    const float a = extents.x / 3.0f, b = extents.y / 3.0f;
    const SFloat3 probes[4] = {{-a, 0, 0}, {a, 0, 0}, {0, -b, 0}, {0, b, 0}};
    // Heights the probes have in the rest pose. Positive pitch lowers the +x end: with a length of
    // 12, a is 4, and a rest pitch of 0.1 puts the -x probe about 0.4 above State0z and the +x
    // probe 0.4 below it.
    const float wanted[4] = {State0z + std::sin(State0Ry) * a, State0z - std::sin(State0Ry) * a,
                             State0z - std::sin(State0Rx) * b, State0z + std::sin(State0Rx) * b};
    const SDouble4x4 horToGlb = *SimBoat->GetHorToGlbMatrix();
    const SDouble4x4 glbToHor = *SimBoat->GetGlbToHorMatrix();
    const SDouble4x4 global = *SimBoat->GetGlobalMatrix();
    // Height of the horizon frame's origin over the earth radius. Subtracting it from ground
    // heights brings them into the same local z as the probes and the water.
    const double h0 = VecLength_d3({horToGlb.m[3][0], horToGlb.m[3][1], horToGlb.m[3][2]}) - kBoatEarthRadius;
    auto* sceneImpl = dynamic_cast<CSimSceneImpl*>(scene);
    CSimBaseScenery* scenery = sceneImpl ? sceneImpl->GetScenery() : nullptr;
    float d[4];
    for (int k = 0; k < 4; ++k) {
        SDouble3 q;
        VecTransform_f3_d4x4_d3(probes[k], global, q);
        SFloat3 local;
        VecTransform_d3_d4x4_f3(q, glbToHor, local);
        // Low enough that the water wins the max below when there is no scenery.
        float ground = -1e12f;
        if (scenery) {
            float height;
            if (!scenery->GetGroundHeight(&q, &height))
                height = scenery->GetDefaultHeight();
            ground = float(double(height) - h0);
        }
        const float water = sea ? sea->GetWaterHeightAt(nullptr, &horToGlb, &local) : 0.0f;
        const float surface = std::max(water, ground);
        // How far the boat must rise at this probe. With 0.2 wanted, the probe at 0.5 and the
        // surface at 0.6, it is 0.2 - (-0.1) = 0.3.
        d[k] = wanted[k] - (local.z - surface);
    }
    // The difference between opposite probes over their distance gives the missing tilt. Pitch is
    // subtracted because a positive pitch lowers the +x end, while a positive roll raises the +y
    // side.
    const SFloat3 placed = {State0Rx + Atan2F(d[3] - d[2], 2 * b), State0Ry - Atan2F(d[1] - d[0], 2 * a), yaw};
    SimBoat->SetAngles(&placed);
    // The mean error of the two side probes is added along the line from the earth's centre, so
    // the boat rises without moving sideways over the ground.
    const double lift = (r + double((d[2] + d[3]) / 2)) / r;
    const SDouble3 raised = {p.x * lift, p.y * lift, p.z * lift};
    SimBoat->SetGlobalPosition(&raised);

    if (wasStarted && scene) {
        const SSimStep* step = scene->GetStepRecord();
        SimBoat->StartTree(step);
        StartTree(step);
    }
    ++SimBoat->placementCounter;
}

void CPhysBoat::Start(const SSimStep* step) {
    Inertia = Velocity = Rate = {0, 0, 0};
    CSimCollision* collision = SimBoat->GetCollision();
    // Stiffness and damping grow with the mass, so light and heavy boats react alike to a contact.
    // Material 2 at a mass of 1000 gives a stiffness of 60000 and a damping of 5000.
    collision->stiffness = BoatContactFactor(collision->GetMaterial()) * subtreeMass;
    collision->damping = 5.0f * subtreeMass;
    for (int32_t i = 0; Crew && i < Crew->Groups.count; ++i)
        if (Crew->Groups[i]->Trim)
            CrewTrimRestart(Crew->Groups[i]->Trim);
    Instruments.Start(step);
}

// Takes the snapshot that IntegrateAngles and Integrate advance from. Each substep starts again
// from these values and refines the result, so the substeps' changes do not add up.
void CPhysBoat::PrepareStep() {
    InertiaStart = Inertia;
    AnglesStart = {SimBoat->angles[0], SimBoat->angles[1], SimBoat->angles[2]};
    VelocityStart = Velocity;
    RateStart = Rate;
    for (int32_t i = 0; Crew && i < Crew->Groups.count; ++i)
        if (Crew->Groups[i]->Trim)
            CrewTrimSnapshot(Crew->Groups[i]->Trim);
}

void CPhysBoat::BeginStep(const SSimStep* step) {
    const SDouble4x4& inverse = *SimBoat->GetEffectiveMatrixInv();
    SFloat3 own;
    VecRotate_f3_d4x4(Velocity, inverse, own);
    // Weight of the new result against the last one in Integrate. It falls with forward speed and
    // with longer steps: at dtInverse 20 and a speed of 5 it is 2 / 10 = 0.2 and the second weight
    // 0.4; at rest at 50 both are capped at 0.5.
    const float w = std::min((0.02f * 5.0f * step->dtInverse) / (std::fabs(own.x) + 5.0f), 0.5f);
    BlendA = w;
    BlendAKeep = 1 - w;
    const float w2 = std::min(2 * w, 0.5f);
    BlendB = w2;
    BlendBKeep = 1 - w2;
    // Moves the boat for the whole step at its present velocity. Integrate later corrects only the
    // heave, so the horizontal travel of a step happens here.
    MoveOrigin({Velocity.x * step->dt, Velocity.y * step->dt, Velocity.z * step->dt});
    // OriginShift is the old origin seen from the new one, so a rise is stored as a negative
    // number. Integrate uses it to take this predicted heave back.
    FrameStartZ = OriginShift.z;
    SFloat3 angles;
    IntegrateAngles(step, angles);
    SimBoat->SetAngles(&angles);
    if (scene) {
        const SDouble4x4& horToGlb = *SimBoat->GetHorToGlbMatrix();
        // The matrix's last row is the horizon frame's origin in global coordinates, the place
        // where air and water are sampled.
        const SDouble3 at = {horToGlb.m[3][0], horToGlb.m[3][1], horToGlb.m[3][2]};
        scene->GetAirProperties(&at, &AirDensity, &AirViscosity);
        scene->GetWaterProperties(&at, &WaterDensity, &WaterViscosity);
    }
    ApplyMainsailTuner();
    UpdateSheetTrims(step);
    for (int32_t i = Hulls.count - 1; i >= 0; --i)
        Hulls.items[i]->UpdateWaveSource(step);
}

void CPhysBoat::ApplyMainsailTuner() {
    if (!MainsailTuner)
        return;
    // The hoist control only reaches the tuner: a mainsail is hoisted or lowered here.
    uint32_t changed = 0;
    MainsailTuner->Apply(&changed);
    // Without a hoist change, a mast and a bracket there is no mainsail geometry to refresh.
    if (!(changed & kTunerHoist) || !Mast || !Mast->BoomBracket)
        return;
    if (auto* mainsail = dynamic_cast<CPhysSail*>(Mast->BoomBracket->Mainsail))
        mainsail->RefreshGeometry();
}

// Inertia depends on where the parts are, so it is computed anew about the current centre of
// gravity. Integrate divides by it and must come after.
void CPhysBoat::BeginSubstep() {
    SimBoat->SetCenterOfGravity(&subtreeCentre);
    CalcInertiaTree(Inertia, subtreeCentre, SimBoat);
}

void CPhysBoat::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    if (auto* sceneImpl = dynamic_cast<CSimSceneImpl*>(scene))
        sceneImpl->CollidePhysFrame(this, step);
    // A damped spring towards the rest roll. The factor Inertia.x makes the angular acceleration
    // independent of the boat's size: 0.4 rad off at a rate of 0.2 gives -0.4 - 0.3 = -0.7 times
    // the inertia, before the factor and the strength.
    if (RightingState != 0)
        forceRecord.values[3] += (-ReduceAngleF(SimBoat->angles[0] - State0Rx) - 1.5f * Rate.x) * Inertia.x *
                                 RightMomentFactor * RightingStrength;
}

void CPhysBoat::IntegrateAngles(const SSimStep* step, SFloat3& a) {
    const float dt = step->dt;
    a = {Rate.x * dt + AnglesStart.x, Rate.y * dt + AnglesStart.y, Rate.z * dt + AnglesStart.z};
    const float roll = ReduceAngleF(a.x);
    // The start angle loses the same amount as the result. If a full turn is taken off, the next
    // substep then begins on the same side of the wrap and their difference still matches the
    // rate.
    AnglesStart.x -= a.x - roll;
    a.x = roll;
    const float heading = ReduceAngleF(a.z);
    AnglesStart.z -= a.z - heading;
    a.z = heading;
    // Pitch is stopped at the limit instead of wrapped.
    if (a.y > kBoatPitchLimit || a.y < -kBoatPitchLimit) {
        a.y = a.y > 0 ? kBoatPitchLimit : -kBoatPitchLimit;
        // The rate becomes the one that leads from the start angle exactly to the limit: 0.01
        // short of it at dtInverse 50 gives 0.5. Without this the rate would go on pushing past
        // the limit.
        if (dt > 0)
            Rate.y = (a.y - AnglesStart.y) * step->dtInverse;
    }
}

void CPhysBoat::Integrate(const SSimStep* step) {
    const float dt = step->dt;
    // No time passes: nothing moves (the targets would divide by it through the blend weights).
    if (!(dt > 0))
        return;
    // Moments are taken about the centre of gravity, the point the inertia was computed for.
    SimForceValues atCentre;
    forceRecord.TransferToPoint(subtreeCentre, atCentre);
    SDouble4x4 rollMatrix, pitchMatrix, level;
    double s, c;
    SinCosD(SimBoat->angles[0], s, c);
    MatrixRotationX_d4x4(c, s, rollMatrix);
    SinCosD(SimBoat->angles[1], s, c);
    MatrixRotationY_d4x4(c, s, pitchMatrix);
    // Heading is left out on purpose: the moments end up in axes that follow the boat's heading
    // but stay level, so m.z acts about the vertical however far the boat heels.
    MatrixMultiply_d4x4(rollMatrix, pitchMatrix, level);
    SFloat3 m;
    VecRotate_f3_d4x4({atCentre[3], atCentre[4], atCentre[5]}, level, m);

    const float w = BlendA, w2 = BlendB;
    // An axis with no inertia (or NaN) keeps its rate: the targets divide by it.
    const auto turn = [&](uint32_t bit, float inertia, float target, float keep) {
        // Despite its name, a set bit in blockMask leaves the axis free; a cleared bit gives a
        // target of 0.
        if (!(blockMask & bit))
            return 0.0f;
        return inertia > 0 ? target : keep;
    };
    // Roll starts from the angular momentum of the step's start, so a change of inertia alone
    // changes the rate: inertia going from 1000 to 2000 at a rate of 0.4, with no moment and w =
    // 0.5, gives 0.2 * 0.5 + 0.4 * 0.5 = 0.3. The quotient is evaluated before turn checks the
    // inertia; an infinite or NaN result is then discarded.
    const float rollTarget =
        turn(kBoatTurnX, Inertia.x,
             ((RateStart.x * InertiaStart.x + dt * m.x) / Inertia.x) * w + Rate.x * (1 - w), Rate.x);
    const float pitchTarget =
        turn(kBoatTurnY, Inertia.y, (dt * m.y / Inertia.y + RateStart.y) * w + Rate.y * (1 - w), Rate.y);
    // Heading uses the larger weight w2 and so follows its moment faster than roll and pitch.
    const float headingTarget =
        turn(kBoatTurnZ, Inertia.z, (dt * m.z / Inertia.z + RateStart.z) * w2 + Rate.z * (1 - w2), Rate.z);
    const float maxRate = 2 * kPiF, maxChange = 4 * kPiF;
    // The limits are applied against the rate at the step's start, not that of the last substep.
    Rate.x = RateLimitF(RateStart.x, rollTarget, maxRate, maxChange, dt);
    Rate.y = RateLimitF(RateStart.y, pitchTarget, maxRate, maxChange, dt);
    Rate.z = RateLimitF(RateStart.z, headingTarget, maxRate, maxChange, dt);
    // Kept in a local until the force is rotated below: that rotation needs the attitude the
    // forces were summed in, so SetAngles has to wait.
    SFloat3 angles;
    IntegrateAngles(step, angles);

    SFloat3 f;
    VecRotate_f3_d4x4({atCentre[0], atCentre[1], atCentre[2]}, *SimBoat->GetEffectiveMatrix(), f);
    const float mass = subtreeMass;
    const auto move = [&](uint32_t bit, float force, float start, float now, float weight) {
        if (!(blockMask & bit))
            return 0.0f;
        // With mass 2000, force 1000, dt 0.02 and a speed of 2 both at the start and now, the new
        // value is 2.01, and a weight of 0.5 gives 2.005. Without mass the speed is kept.
        return mass > 0 ? (dt * force / mass + start) * weight + now * (1 - weight) : now;
    };
    // Heave takes the smaller weight w, so it answers more slowly than the horizontal axes.
    const SFloat3 target = {move(kBoatMoveX, f.x, VelocityStart.x, Velocity.x, w2),
                            move(kBoatMoveY, f.y, VelocityStart.y, Velocity.y, w2),
                            move(kBoatMoveZ, f.z, VelocityStart.z, Velocity.z, w)};
    Velocity.x = RateLimitF(VelocityStart.x, target.x, 50.0f, 98.0665f, dt);
    Velocity.y = RateLimitF(VelocityStart.y, target.y, 50.0f, 98.0665f, dt);
    Velocity.z = RateLimitF(VelocityStart.z, target.z, 20.0f, 98.0665f, dt);
    SimBoat->SetAngles(&angles);
    // Heave as the angles: from the frame's start, not on top of the previous substeps' moves.
    MoveOrigin({0, 0, dt * Velocity.z + FrameStartZ});
    // If BeginStep rose 0.02, FrameStartZ is -0.02; a new heave of 0.05 then moves only 0.03 and
    // leaves -0.05 for the next substep. The total is the latest heave, not a sum of them.
    FrameStartZ += OriginShift.z;
    // The parts that turn relative to the boat: the boom first.
    if (BoomBracket)
        BoomBracket->Integrate(step);
    IntegrateRig(step);
}

// Moves the horizon frame by d, given in its own axes, and levels it again at the new place. On a
// curved earth its axes turn slightly, so vectors kept in them must be turned along.
void CPhysBoat::MoveOrigin(const SFloat3& d) {
    const SDouble4x4 old = *SimBoat->GetHorToGlbMatrix();
    SDouble3 p;
    VecTransform_f3_d4x4_d3(d, old, p);
    SDouble4x4 next, nextInverse, turn;
    SimMatrixCreateHorToGlb(&next, &p);
    MatrixInvert_d4x4(next, nextInverse);
    // Leads from the old horizon axes to the new ones; its last row is the old origin in the new
    // frame.
    MatrixMultiplyAffine_d4x4(old, nextInverse, turn);
    OriginShift = {float(turn.m[3][0]), float(turn.m[3][1]), float(turn.m[3][2])};
    SFloat3 v;
    VecRotate_f3_d4x4(Velocity, turn, v);
    Velocity = v;
    // The start velocity is turned too, because Integrate blends it with Velocity and both must be
    // in the same axes.
    VecRotate_f3_d4x4(VelocityStart, turn, v);
    VelocityStart = v;
    SimBoat->velocity = Velocity;
    SimBoat->SetHorToGlbMatrix(&next);
    CSimWaveEngine* sea = scene ? scene->GetWaveEngine() : nullptr;
    if (sea) {
        const SFloat3 origin = {0, 0, 0};
        SimBoat->height = float(VecLength_d3(p) + double(sea->GetWaterHeightAt(nullptr, &next, &origin)) -
                                sea->GetSeaRadius());
    }
}

float CPhysBoat::NextBoomMy(float boomMy, float boomMoment, float ryMax, float ryMin, float factor, float dt) {
    // The factor divides: without one the tuner gets no moment rather than NaN.
    if (!(factor != 0))
        return 0;
    // The largest moment that the boom's angle range allows: a range of 0.2 at a factor of 0.001
    // gives 200, so a moment of 500 is cut to 200 before it is filtered.
    const float x = (ryMax - ryMin) / factor;
    return LagFilterF(ClampF(boomMoment, -x, x), boomMy, 0.5f, dt);
}

void CPhysBoat::HandBoomMomentToTuner(const SSimStep* step) {
    // If a link is missing, BoomMy and the tuner keep their last value.
    if (!MainsailTuner || !Mast || !Mast->BoomBracket || !Mast->BoomBracket->Boom)
        return;
    const CSimBoom* boom = Mast->BoomBracket->SimBracket->boom;
    if (!boom)
        return;
    // The boom's record still holds the last substep's sum: the sail's pull on it about its hinge.
    const float moment = Mast->BoomBracket->Boom->forceRecord.Moment().y;
    BoomMy = NextBoomMy(BoomMy, moment, boom->ry.max, boom->ry.min, MainsailTuner->GetF_BoomMy_BoomRy(), step->dt);
    MainsailTuner->SetBoomMy(BoomMy);
}

// Returns false only without a mast. With a mast but no sails it returns true with a zero centre
// and weight, so Update still hands the boat a zero motion.
bool CPhysBoat::SailsCentreOfEffort(SFloat3& centre, float& weight) {
    centre = {0, 0, 0};
    weight = 0;
    if (!Mast)
        return false;
    CPhysSailBase* sails[4] = {
        Mast->BoomBracket ? dynamic_cast<CPhysSailBase*>(Mast->BoomBracket->Mainsail) : nullptr,
        Jib,
        Gennaker,
        Mast->SpinnakerPole ? Mast->SpinnakerPole->Spinnaker : nullptr,
    };
    const SDouble4x4& boatInverse = *SimBoat->GetGlobalMatrixInv();
    double sum[3] = {0, 0, 0};
    for (CPhysSailBase* sail : sails) {
        if (!sail)
            continue;
        // Circulation is the weight of each sail: 3 at x = 2 and 1 at x = 6 give a centre of 12 /
        // 4 = 3.
        const float w = sail->GetCirculation();
        // Each sail keeps its centre in its own axes: weigh them in the boat's.
        SDouble3 global;
        SFloat3 local;
        VecTransform_f3_d4x4_d3(sail->SimSail->centreOfEffort, *sail->SimSail->GetGlobalMatrix(), global);
        VecTransform_d3_d4x4_f3(global, boatInverse, local);
        sum[0] += double(w) * local.x;
        sum[1] += double(w) * local.y;
        sum[2] += double(w) * local.z;
        weight += w;
    }
    // Skips the division when the weights cancel out or are NaN; the centre then stays at zero.
    if (std::fabs(weight) > 0)
        centre = {float(sum[0] / weight), float(sum[1] / weight), float(sum[2] / weight)};
    return true;
}

void CPhysBoat::Update(const SSimStep* step) {
    HandBoomMomentToTuner(step);
    if (Crew)
        for (int32_t i = Crew->Groups.count - 1; i >= 0; --i)
            Crew->Groups[i]->Update(step);
    if (DualBackstay) {
        if (DualBackstay->BracketLink && DualBackstay->BracketLink->flag)
            DualBackstayAutoSide(DualBackstay);
        DualBackstay->UpdateSide(DualBackstay->SideB, step);
        DualBackstay->UpdateSide(DualBackstay->SideA, step);
    }
    // Full righting strength lasts until the roll is within 30 degrees of rest. The fade then
    // begins in this same call.
    if (RightingState == 1 && std::fabs(SimBoat->angles[0] - State0Rx) < 0.5235988f)
        RightingState = 2;
    if (RightingState == 2) {
        // The strength drops by 0.1 per second, so a strength of 1 fades in 10 s and 0.4 in 4 s.
        // At zero the state returns to 0 and AddForces adds no more righting moment.
        RightingStrength -= step->dt / 10.0f;
        if (RightingStrength <= 0) {
            RightingStrength = 0;
            RightingState = 0;
        }
    }
    Instruments.Update(step);
    SFloat3 centre;
    float weight;
    if (SailsCentreOfEffort(centre, weight)) {
        const float motion[4] = {centre.x, centre.y, centre.z, weight};
        SimBoat->SetMotion(motion);
        KeepBoomClearOfSpinnakerSheet();
    }
}
