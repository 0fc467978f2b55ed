// The floater's placement on the water, its forces per substep and its integration.
#include "phys/Floaters/PhysFloater.h"

#include "SimObj/Floaters/SimFloater.h"

#include "Sim/Phys/SimEnvironment.h"
#include "Sim/Sea/SimHydroPoint.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/Scenery/SimScenery.h"
#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"

#include <cmath>

namespace {

// Moves a floating body on the waves with spring, slope and drag forces. PlaceOnWater sets it on
// the surface, where SampleWater reads the water heights around the waterline; AddForces uses the
// same sampling. In a step, PrepareStep saves the start state, BeginStep predicts the new pose
// from the current rates, AddForces adds loads to `forces`, and Integrate turns that sum into new
// rates and a corrected pose. The order matters, because the integration works from the saved
// start values and the force terms use the densities found in BeginStep. Velocities are held in
// the horizontal frame and `forces` in the floater's own axes.
constexpr float kFloaterGravity = 9.80665f;
constexpr float kFloaterPitchLimit = 1.553343f; // 89 degrees
// Sea level and ground heights count from this radius, so the height of a global position is its
// length minus this value.
constexpr double kFloaterEarthRadius = 6371007.181;

// Keeps the direction from the Earth's centre, so a change of length is a move straight up or
// down. A zero vector stays zero.
SDouble3 FloaterScaledTo(const SDouble3& p, double length) {
    const double n = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    const double f = n > 0 ? length / n : 0;
    return {p.x * f, p.y * f, p.z * f};
}

double FloaterLengthOf(const SDouble3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// x and y turned by the heading.
SFloat3 FloaterTurnedByHeading(const SFloat3& v, float s, float c) { return {v.x * c - v.y * s, v.x * s + v.y * c, v.z}; }

// The product u * |u| keeps the sign of the flow: u = -2 gives -4, so the force points the way the
// flow goes.
float FloaterDrag(float density, float cd, float area, float u) { return 0.5f * density * cd * area * u * std::fabs(u); }

// sin(a) cos(a) of a = atan2(y, x), without the angle: x y / (x^2 + y^2); 0 for a = atan2(0, 0).
float FloaterSinCosOfSlope(float y, float x) {
    // A rise of 1 over a length of 2 gives 2 / 5 = 0.4.
    const float r2 = x * x + y * y;
    return r2 > 0 ? x * y / r2 : 0;
}

// Divides when the divisor is not zero; a floater without mass or inertia gets no acceleration.
float FloaterRatio(float a, float b) { return b != 0 ? a / b : 0; }

// old x inverse(h) for two horizontal frames: h's rotation is orthonormal, so its inverse is its
// transpose with the translation turned back.
void FloaterOldInNew(const SDouble4x4& old, const SDouble4x4& h, SDouble4x4& out) {
    // Rows 0 to 2 hold the axes and row 3 the origin, so only row 3 has h's origin taken off. The
    // products below project each row on h's axes.
    for (int r = 0; r < 4; ++r) {
        const double d[3] = {old.m[r][0] - (r == 3 ? h.m[3][0] : 0), old.m[r][1] - (r == 3 ? h.m[3][1] : 0),
                             old.m[r][2] - (r == 3 ? h.m[3][2] : 0)};
        for (int col = 0; col < 3; ++col)
            out.m[r][col] = d[0] * h.m[col][0] + d[1] * h.m[col][1] + d[2] * h.m[col][2];
        out.m[r][3] = r == 3 ? 1 : 0;
    }
}

// The translation row of old x inverse(h): where old's origin lies in h.
SFloat3 FloaterOriginInNew(const SDouble4x4& old, const SDouble4x4& h) {
    // The origins are subtracted in double before anything becomes float; global coordinates are
    // millions of metres, and a float would lose the small step between them.
    const double d[3] = {old.m[3][0] - h.m[3][0], old.m[3][1] - h.m[3][1], old.m[3][2] - h.m[3][2]};
    double out[3];
    for (int col = 0; col < 3; ++col)
        out[col] = d[0] * h.m[col][0] + d[1] * h.m[col][1] + d[2] * h.m[col][2];
    return {float(out[0]), float(out[1]), float(out[2])};
}

// The rotation part of a rigid matrix's inverse (its transpose), for turning vectors only.
void FloaterInverseRotation(const SDouble4x4& m, SDouble4x4& out) {
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col)
            out.m[r][col] = m.m[col][r];
        out.m[r][3] = 0;
    }
    out.m[3][0] = out.m[3][1] = out.m[3][2] = 0;
    out.m[3][3] = 1;
}

// A free motion's target: the start value and the step's change blended with the current value by
// k; a motion held by the mask is driven to 0.
float FloaterTarget(bool free, float k, float start, float change, float current) {
    // With k = 0.5, start 2, change 1 and current 2.4 the target is 1.5 + 1.2 = 2.7. Repeated
    // calls build on the same start, so the change is not added twice.
    return free ? k * (start + change) + (1 - k) * current : 0;
}

} // namespace

CPhysFloaterImpl::CPhysFloaterImpl(CSimFloater* frameValue) : frame(frameValue) {}

// The floater owns its anchor line record, but does not delete the frame it was given.
CPhysFloaterImpl::~CPhysFloaterImpl() {
    delete anchorLine;
    anchorLine = nullptr;
}

CSimFrame* CPhysFloaterImpl::GetFrame() { return frame; }

void CPhysFloaterImpl::OnCollision(CSimFrame* /*other*/, float /*normalMin*/, float /*normalMax*/,
                                   float /*slideMax*/) {}

SFloat3 CPhysFloaterImpl::FrameAngles() const { return {frame->angles[0], frame->angles[1], frame->angles[2]}; }

// The position, heading, scope and anchor line are set even when the scene is null or of another
// type; the floater is then not attached.
void CPhysFloaterImpl::PlaceInScene(CSimScene* sceneValue, const SDouble2& geo, float headingValue, float scope) {
    const double latLon[2] = {geo.x, geo.y};
    SimGeoToGlobal2(&globalPosition, latLon);
    heading = ReduceAngleF(headingValue);
    anchorScope = scope;
    // The shown anchor line gets its record here, fastened at the floater's origin.
    if (frame->Anchor && !anchorLine) {
        anchorLine = new SPhysFloaterAnchorLine{0.1f, 0, {0, 0, 0}, {0, 0, 0}, frame->Anchor};
        anchorLine->attach = frame->Anchor->AttachPos;
    }
    auto* impl = dynamic_cast<CSimSceneImpl*>(sceneValue);
    if (!impl)
        return;
    impl->AddFloater(this);
    // Attaching adds the frame to the scene, so it is done for a new scene and not on a repeated
    // placement in the same one.
    if (impl != scene) {
        scene = impl;
        AttachToScene();
    }
    if (scene->IsRunning())
        ResetMotion();
}

void CPhysFloaterImpl::AttachToScene() {
    frame->SetCenterOfGravity(&CG);
    SDouble4x4 r;
    double s, c;
    SinCosD(State0Ry, s, c);
    MatrixRotationY_d4x4(c, s, r);
    SinCosD(State0Rx, s, c);
    MatrixPreRotateX_d4x4(c, s, r);
    SDouble3 p;
    VecTransform_d3_d4x4(SDouble3{-CG.x, -CG.y, -CG.z}, r, p);
    // The height of still water relative to the centre of gravity at rest. With CG.z = 0.5,
    // State0Z = 0.2 and no rest angles it is -0.5 - 0.2 = -0.7. It has to be known before
    // PlaceOnWater, whose sampling subtracts it from the mean water height.
    equilibriumOffset = float(p.z) - State0Z;
    PlaceOnWater(globalPosition, heading);
    scene->AddFrame(static_cast<CSimFrame*>(frame));
}

void CPhysFloaterImpl::PlaceOnWater(const SDouble3& position, float headingValue) {
    // Remembered because `fresh` is cleared at once, while the tree may restart only after the
    // floater has reached its final place.
    const bool wasFresh = fresh;
    if (fresh) {
        fresh = false;
        if (frame->scene)
            frame->StopTree();
    }
    SFloat3 angles = {State0Rx, State0Ry, headingValue};
    frame->SetAngles(&angles);
    CSimWaveEngine* engine = scene ? scene->GetWaveEngine() : nullptr;
    const double level = engine ? engine->GetSeaLevel() : 0;
    // A first placement at rest height above the mean sea; the wave heights are then read relative
    // to the frame set here. Without a wave engine this placement stands, with a sea level of 0.
    SDouble3 p = FloaterScaledTo(position, level + State0Z + kFloaterEarthRadius);
    frame->SetGlobalPosition(&p);
    if (engine) {
        float s, c;
        SinCosF(headingValue, s, c);
        const SWaterSample water = SampleWater(angles, s, c);
        // The differences were taken against these same angles, so adding them leaves the floater
        // with the slopes of the water.
        angles.x += water.rollDifference;
        angles.y += water.pitchDifference;
        frame->SetAngles(&angles);
        const double n = FloaterLengthOf(p);
        // Lengthening the radius by the heave brings the mean water height back to the equilibrium
        // offset.
        p = FloaterScaledTo(p, n + water.heave);
        frame->SetGlobalPosition(&p);
    }
    // Uses the global matrix, so it has to follow the last change of position and angles. The
    // depth of 10 m applies where no ground height is found.
    if (anchorLine)
        PlaceAnchor(10.0f, anchorScope, *frame->GetGlobalMatrix());
    if (wasFresh) {
        if (frame->scene && scene)
            frame->StartTree(scene->GetStepRecord());
        // This sets `fresh` again, so the next placement also stops and restarts the tree.
        ResetMotion();
    }
}

void CPhysFloaterImpl::ResetMotion() {
    velocity = {0, 0, 0};
    angularVelocity = {0, 0, 0};
    // The tracked points are recomputed at the present place; otherwise the next step would
    // compare them with where the floater was before it was moved, and see a false velocity. The
    // frame must therefore be placed already.
    VecTransform_f3_d4x4_d3(AeroCenter, *frame->GetGlobalMatrix(), currentAeroPoint);
    VecTransform_f3_d4x4_d3(HydroCenter, *frame->GetGlobalMatrix(), currentHydroPoint);
    fresh = true;
}

// Saves what the integration starts from and the points' last places, from which AddForces gets
// their velocities.
void CPhysFloaterImpl::PrepareStep() {
    startAngles = FrameAngles();
    startVelocity = velocity;
    startAngularVelocity = angularVelocity;
    previousAeroPoint = currentAeroPoint;
    previousHydroPoint = currentHydroPoint;
}

void CPhysFloaterImpl::BeginStep(const SSimStep* step) {
    // The blending shares shrink with longer steps: dt = 0.1 gives k1 = 0.2 and k2 = 0.4, while dt
    // = 0.02 puts both at the cap of 0.5.
    k1 = MinF(0.02f * step->dtInverse, 0.5f);
    k2 = MinF(2 * k1, 0.5f);
    oneMinusK1 = 1 - k1;
    oneMinusK2 = 1 - k2;
    // The predicted move uses the velocity from before this step's forces; Integrate later
    // corrects the vertical part.
    MoveHorizontalFrame({velocity.x * step->dt, velocity.y * step->dt, velocity.z * step->dt});
    const SFloat3 angles = IntegrateAngles(step);
    frame->SetAngles(&angles);
    if (scene) {
        const SDouble4x4& h = *frame->GetHorToGlbMatrix();
        const SDouble3 origin = {h.m[3][0], h.m[3][1], h.m[3][2]};
        // The viscosities are not used by the floater's own forces: they are found when asked for.
        scene->GetAirProperties(&origin, &airDensity, nullptr);
        scene->GetWaterProperties(&origin, &waterDensity, nullptr);
        // Kept so that RefreshViscosities asks about the same place as the densities, even if the
        // frame has moved since.
        propertiesOrigin = origin;
        viscositiesStale = true;
    }
    if (anchorLine)
        UpdateAnchorDamping(step);
}

void CPhysFloaterImpl::RefreshViscosities() {
    if (!viscositiesStale)
        return;
    // Cleared before the scene is checked, so without a scene the old viscosities simply remain.
    viscositiesStale = false;
    if (!scene)
        return;
    scene->GetAirProperties(&propertiesOrigin, nullptr, &airViscosity);
    scene->GetWaterProperties(&propertiesOrigin, nullptr, &waterViscosity);
}

// Reads four water heights and turns them into slopes and a heave. `flow` needs `flowPoint`, and
// `airPoint` needs `airHeight` and `airCell`; the air point is looked at only when `flow` is asked
// for.
CPhysFloaterImpl::SWaterSample CPhysFloaterImpl::SampleWater(const SFloat3& angles, float s, float c,
                                                             const SFloat3* flowPoint, SFloat3* flow,
                                                             const SFloat3* airPoint, float* airHeight,
                                                             SSceneryGridCell* airCell) {
    const float lwl = frame->WaterlineXMax - frame->WaterlineXMin, bwl = frame->WaterlineYMax - frame->WaterlineYMin;
    // The points sit a third of the waterline's length and breadth either side of its middle: a
    // length of 6 gives l = 4 and points at -2 and 2. Taking off CG puts them in a frame centred
    // on the centre of gravity.
    const float l = lwl * 2 / 3, b = bwl * 2 / 3;
    const SFloat3 points[4] = {
        {-l / 2 - CG.x, -CG.y, 0}, {l / 2 - CG.x, -CG.y, 0}, {-CG.x, -b / 2 - CG.y, 0}, {-CG.x, b / 2 - CG.y, 0}};
    // Without a wave engine the heights stay 0, so both slopes are level.
    float h[4] = {0, 0, 0, 0};
    CSimWaveEngine* engine = scene ? scene->GetWaveEngine() : nullptr;
    if (flow)
        *flow = {0, 0, 0};
    if (engine) {
        // One query for the four points, the air point and the flow point (last): the trains' phases at
        // the frame are found once. The engine writes every field it reads back, so only the positions
        // are set (and the air point's cell, which a flat sea leaves alone).
        SHydroPoint water[6];
        for (int i = 0; i < 4; ++i)
            water[i].position = FloaterTurnedByHeading(points[i], s, c);
        if (flow) {
            // The air point, when present, takes index 4 and pushes the flow point to 5; the
            // results below are read from index 4 for that reason.
            int32_t n = 4;
            if (airPoint) {
                water[n].cell = {0, 0, -1, 0};
                water[n++].position = *airPoint;
            }
            water[n++].position = *flowPoint;
            *flow = engine->FillWaterHeightsAndFlow(frame->GetHorToGlbMatrix(), water, n);
            if (airPoint) {
                *airHeight = water[4].waterHeight;
                *airCell = water[4].cell;
            }
        } else {
            engine->FillWaterHeights(frame->GetHorToGlbMatrix(), water, 4);
        }
        for (int i = 0; i < 4; ++i)
            h[i] = water[i].waterHeight;
    }
    SWaterSample water;
    // Roll is positive with higher water on the +y side, pitch with higher water aft. Heights of
    // 0.4 aft and 0 forward over l = 4 give a pitch of about 0.1 rad.
    const float rise[2] = {h[3] - h[2], h[0] - h[1]};
    water.roll = std::atan2(rise[0], b);
    water.pitch = std::atan2(rise[1], l);
    water.rollSinCos = FloaterSinCosOfSlope(rise[0], b);
    water.pitchSinCos = FloaterSinCosOfSlope(rise[1], l);
    // Zero when the mean water height lies at the equilibrium offset; positive when the water
    // stands higher and should lift the floater.
    water.heave = (h[0] + h[1] + h[2] + h[3]) * 0.25f - equilibriumOffset;
    water.rollDifference = water.roll - angles.x;
    water.pitchDifference = water.pitch - angles.y;
    return water;
}

void CPhysFloaterImpl::AddForces(const SSimStep* step) {
    if (!scene)
        return;
    scene->CollideFloater(this, step);
    const SDouble4x4* global = frame->GetGlobalMatrix();
    const SDouble4x4* horToGlb = frame->GetHorToGlbMatrix();
    // The floater's frames are turned by its angles and placed: rigid, so transposes invert them.
    SDouble4x4 globalInverse, glbToHorMatrix, effectiveInverse;
    // Only turns vectors: the rotation is enough.
    FloaterInverseRotation(*global, globalInverse);
    MatrixInvertRigid_d4x4(*horToGlb, glbToHorMatrix);
    const SDouble4x4* inverse = &globalInverse;
    const SDouble4x4* glbToHor = &glbToHorMatrix;
    // The flow and air points' places first: the water velocity at one and the water height under the
    // other come with the surface samples.
    SFloat3 flowPoint, waterFlow, airPoint;
    const SFloat3 flowPointVelocity = SimPointFlowPlace(step, &HydroCenter, global, &previousHydroPoint, glbToHor,
                                                        &flowPoint, &currentHydroPoint);
    const SFloat3 airPointVelocity = SimPointFlowPlace(step, &AeroCenter, global, &previousAeroPoint, glbToHor,
                                                       &airPoint, &currentAeroPoint);
    const SFloat3 angles = FrameAngles();
    float s, c;
    frame->AngleSinCosF(2, s, c);
    float airHeight = 0;
    SSceneryGridCell airCell = {0, 0, -1, 0};
    // A sea with wave trains locates every batch point's grid cell, as the wind's own water query would.
    CSimWaveEngine* engine = scene->GetWaveEngine();
    const bool airSampled = engine && engine->GetTrainCount() > 0;
    const SWaterSample water = SampleWater(angles, s, c, &flowPoint, &waterFlow, &airPoint, &airHeight, &airCell);

    // Both slope forces point downhill: along the pitch slope on x, across the roll slope on y.
    const float mg = Mass * kFloaterGravity;
    // Higher water aft pushes forward, higher water on the +y side pushes towards -y. A mass of
    // 100 with a pitch product of 0.099 gives about 97 N. Vertically a spring on the heave works
    // against damping on the vertical speed.
    const SFloat3 force = {mg * water.pitchSinCos, -mg * water.rollSinCos,
                           HydroKz * water.heave - HydroDz * velocity.z};
    const float wz = angularVelocity.z;
    // Roll and pitch are pulled towards the water's slopes by springs with linear damping. Yaw has
    // no spring, only a quadratic resistance against the turning.
    const SFloat3 moment = {HydroKR.x * water.rollDifference - HydroDR.x * angularVelocity.x,
                            HydroKR.y * water.pitchDifference - HydroDR.y * angularVelocity.y,
                            -0.5f * waterDensity * wz * std::fabs(wz) * yawDamping};
    // These loads lie along axes that follow the heading but not the roll and pitch, so they are
    // turned into the horizontal frame first and then carried into the floater's axes.
    const SFloat3 f = FloaterTurnedByHeading(force, s, c), m = FloaterTurnedByHeading(moment, s, c);
    SimForceValues record = {f.x, f.y, f.z, m.x, m.y, m.z};
    MatrixInvertRigid_d4x4(*frame->GetEffectiveMatrix(), effectiveInverse);
    SimForceTransform(record, effectiveInverse);
    for (int i = 0; i < 6; ++i)
        forces[i] += record[i];

    const float lwl = frame->WaterlineXMax - frame->WaterlineXMin, bwl = frame->WaterlineYMax - frame->WaterlineYMin;
    // Both drags act at this height or higher: a waterline of 6 by 2 puts it 4 * 8 / 2 = 16 above
    // the centre of gravity.
    const float leverHeight = CG.z + 4 * (lwl + bwl) / 2;

    SFloat3 u, trueWind;
    float height;
    // The batch in SampleWater already found the water height and grid cell under the air point,
    // so the wind can use them instead of querying the water again.
    if (airSampled)
        scene->GetWindAboveWater(&trueWind, &height, &frame->Wind, horToGlb, &airPoint, true, airHeight, airCell);
    else
        scene->GetWindAt(&trueWind, &height, &frame->Wind, horToGlb, &airPoint, true);
    const SFloat3 relativeWind = {trueWind.x - airPointVelocity.x, trueWind.y - airPointVelocity.y,
                                  trueWind.z - airPointVelocity.z};
    // The drag coefficients and areas belong to the floater's own axes, so the relative wind has
    // to be turned into them before it is squared per axis.
    VecRotate_f3_d4x4(relativeWind, *inverse, u);
    const SFloat3 aero = {FloaterDrag(airDensity, AeroCd.x, AeroArea.x, u.x),
                          FloaterDrag(airDensity, AeroCd.y, AeroArea.y, u.y),
                          FloaterDrag(airDensity, AeroCd.z, AeroArea.z, u.z)};
    SimForceAddAtPoint(aero, {AeroCenter.x, AeroCenter.y, MaxF(AeroCenter.z, leverHeight)}, forces);

    SFloat3 v;
    SimPointApparentFlowFrom(waterFlow, flowPointVelocity, horToGlb, inverse, &v);
    const SFloat3 hydro = {FloaterDrag(waterDensity, HydroCd.x, HydroAreaProj.x, v.x),
                           FloaterDrag(waterDensity, HydroCd.y, HydroAreaProj.y, v.y),
                           FloaterDrag(waterDensity, HydroCd.z, HydroAreaProj.z, v.z)};
    SimForceAddAtPoint(hydro, {HydroCenter.x, HydroCenter.y, MaxF(HydroCenter.z, leverHeight)}, forces);
}

void CPhysFloaterImpl::Integrate(const SSimStep* step) {
    const float dt = step->dt;
    const SFloat3 f = {forces[0], forces[1], forces[2]};
    // Moves the moment's reference from the frame's origin to the centre of gravity. With CG = (0,
    // 0, 0.5) and a force of 100 along x, 50 comes off the y moment, so a force through CG turns
    // nothing.
    const SFloat3 arm = VecCross_f3(CG, f);
    const SFloat3 m = {forces[3] - arm.x, forces[4] - arm.y, forces[5] - arm.z};

    // The moments about the axes the three angles turn about.
    float s, c;
    frame->AngleSinCosF(0, s, c);
    // The roll is taken out here and the pitch below, since pitch turns about an axis that does
    // not roll and heading about one that neither rolls nor pitches.
    const SFloat3 m1 = {m.x, m.y * c - m.z * s, m.y * s + m.z * c};
    frame->AngleSinCosF(1, s, c);
    const float drive[3] = {m.x, m1.y, -m1.x * s + m1.z * c};
    const float inertia[3] = {Inertia.x, Inertia.y, Inertia.z};
    // Walks x, y and z as an array, which relies on SFloat3 holding its three floats next to each
    // other in that order.
    float* start = &startAngularVelocity.x;
    float* rate = &angularVelocity.x;
    for (int i = 0; i < 3; ++i) {
        // Bits 3 to 5 of the mask free roll, pitch and yaw; bits 0 to 2 free the three
        // translations below. Roll, pitch and vertical motion use the smaller share k1 and so
        // follow a change more slowly.
        const float target = FloaterTarget(freeMotions & (8u << i), i < 2 ? k1 : k2, start[i],
                                           dt * FloaterRatio(drive[i], inertia[i]), rate[i]);
        rate[i] = RateLimitF(start[i], target, 6.2831855f, 12.566371f, dt);
    }
    // Has to follow the new rates, and may itself lower the pitch rate at the limit.
    const SFloat3 angles = IntegrateAngles(step);

    SFloat3 turned;
    // Velocities live in the horizontal frame, so the force leaves the floater's axes here.
    VecRotate_f3_d4x4(f, *frame->GetEffectiveMatrix(), turned);
    const float accel[3] = {turned.x, turned.y, turned.z};
    float* startV = &startVelocity.x;
    float* v = &velocity.x;
    for (int i = 0; i < 3; ++i) {
        const float target =
            FloaterTarget(freeMotions & (1u << i), i < 2 ? k2 : k1, startV[i], dt * FloaterRatio(accel[i], Mass), v[i]);
        // The vertical motion is held to limits a tenth of the horizontal ones.
        v[i] = i < 2 ? RateLimitF(startV[i], target, 50.0f, 98.0665f, dt)
                     : RateLimitF(startV[i], target, 5.0f, 9.80665f, dt);
    }
    frame->SetAngles(&angles);
    // After BeginStep the offset holds the old origin seen from the moved frame, so adding it
    // takes back the predicted rise: 0.02 predicted and 0.03 now gives a move of 0.01. The
    // horizontal move stays as predicted.
    MoveHorizontalFrame({0, 0, dt * velocity.z + frameOffset.z});
}

SFloat3 CPhysFloaterImpl::IntegrateAngles(const SSimStep* step) {
    const float dt = step->dt;
    // Starts from the saved angles and not the frame's, so the prediction and the later
    // integration do not add up.
    SFloat3 a = {startAngles.x + angularVelocity.x * dt, startAngles.y + angularVelocity.y * dt,
                 startAngles.z + angularVelocity.z * dt};
    // Roll and heading wrap; the start angles move by the same turn so that the rates stay.
    auto wrap = [](float& angle, float& start) {
        // If an angle of 3.2 loses a full turn and becomes -3.083, a start of 3.1 becomes -3.183,
        // and the difference stays 0.1.
        const float r = ReduceAngleF(angle);
        start -= angle - r;
        angle = r;
    };
    wrap(a.x, startAngles.x);
    wrap(a.z, startAngles.z);
    // Keeps the pitch short of vertical, where roll and heading would turn about the same axis.
    // The rate is reset to what just reaches the limit: from 1.55 with dt = 0.01 it becomes about
    // 0.33 rad/s.
    if (a.y > kFloaterPitchLimit) {
        a.y = kFloaterPitchLimit;
        angularVelocity.y = (kFloaterPitchLimit - startAngles.y) * step->dtInverse;
    } else if (a.y < -kFloaterPitchLimit) {
        a.y = -kFloaterPitchLimit;
        angularVelocity.y = (-kFloaterPitchLimit - startAngles.y) * step->dtInverse;
    }
    return a;
}

void CPhysFloaterImpl::MoveHorizontalFrame(const SFloat3& d) {
    // A copy, because the old matrix is still needed to relate the two frames.
    const SDouble4x4 old = *frame->GetHorToGlbMatrix();
    SDouble3 p;
    VecTransform_f3_d4x4_d3(d, old, p);
    SDouble4x4 h, t;
    if (d.x == 0 && d.y == 0) {
        // Straight up or down the frame's z axis, the Earth's radius: the axes stay, so the
        // velocities keep their components.
        h = old;
        h.m[3][0] = p.x;
        h.m[3][1] = p.y;
        h.m[3][2] = p.z;
        frameOffset = FloaterOriginInNew(old, h);
        frame->SetHorToGlbMatrix(&h);
        return;
    }
    // On the round Earth the horizontal axes tilt as the frame moves along. Both the current and
    // the start velocity are turned into the new axes; turning one alone would make the
    // integration blend vectors from different frames.
    SimMatrixCreateHorToGlb(&h, &p);
    FloaterOldInNew(old, h, t);
    frameOffset = {float(t.m[3][0]), float(t.m[3][1]), float(t.m[3][2])};
    VecRotate_f3_d4x4(velocity, t, velocity);
    VecRotate_f3_d4x4(startVelocity, t, startVelocity);
    frame->SetHorToGlbMatrix(&h);
}

void CPhysFloaterImpl::SetHydroArea(float value) {
    HydroArea = value;
    const float lwl = frame->WaterlineXMax - frame->WaterlineXMin, bwl = frame->WaterlineYMax - frame->WaterlineYMin;
    const float lwl2 = lwl * lwl;
    // Computed once here, so the waterline extents and HydroCdRz must be set beforehand; a later
    // change to them needs another call. A length of 6, breadth of 2 and factors of 1 give 0.0625
    // * 36 * 2 = 4.5.
    yawDamping = 0.0625f * lwl2 * HydroCdRz * bwl * HydroArea;
}

void CPhysFloaterImpl::CollideWithFrame(CSimFrame* other, const SSimStep* step) {
    if (other == frame)
        return;
    float normalMin, normalMax, slideMax;
    if (frame->collision.Collide(other, normalMin, normalMax, slideMax, *step, forces))
        OnCollision(other, normalMin, normalMax, slideMax);
}

void CPhysFloaterImpl::UpdateAnchorDamping(const SSimStep* step) {
    const float invDt = step->dtInverse;
    // The damping ramps with the step rate: 0.1 up to 10 steps per second, 0.55 at 30 and 1.0 from
    // 50 on.
    const float s = invDt < 10 ? 0 : invDt > 50 ? 1 : (invDt - 10) / 40;
    anchorLine->damping = 0.1f + 0.9f * s;
}

// Needs an existing anchor line; callers check for it.
void CPhysFloaterImpl::PlaceAnchor(float defaultDepth, float scope, const SDouble4x4& global) {
    SDouble3 a;
    VecTransform_f3_d4x4_d3(anchorLine->attach, global, a);
    const double n = FloaterLengthOf(a);
    double depth = defaultDepth;
    float ground;
    CSimBaseScenery* scenery = scene ? scene->GetScenery() : nullptr;
    if (scenery && scenery->GetGroundHeight(&a, &ground)) {
        // Depth is counted from the attachment point down to the ground. A point 0.5 above the
        // reference radius over ground at -12 gives 12.5, and a scope of 3 then gives 37.5 of
        // rope. The floor of 1 keeps the rope from vanishing or turning negative in shallows or
        // over land.
        depth = n - (double(ground) + kFloaterEarthRadius);
        if (depth < 1.0)
            depth = 1.0;
    }
    // Shortening the radius puts the anchor straight below the attachment point.
    anchorLine->ground = FloaterScaledTo(a, n - depth);
    anchorLine->ropeLength = float(depth * scope);
    if (anchorLine->anchor)
        anchorLine->anchor->SetAnchorPoint(anchorLine->ground, anchorLine->ropeLength);
}
