// What the four sails share: segment flow and forces, mass spreading, battens, telltale links, the
// flip check, the circulation and the rotation about the luff.
#include "phys/Boat/PhysSail.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysRope.h"
#include "phys/ProfilePolars.h"

#include "Sim/Phys/SimEnvironment.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"
#include "korvanel/foundation/Angles.h"

#include <algorithm>
#include <cmath>

namespace {

// The same threshold decides whether RefreshGeometry derives an aspect ratio and which segments
// GetCirculation averages over.
constexpr float kSailAreaMin = 1e-6f;   // m^2: a segment below it has no force
// Compared with SSailFlow::q. With equal speed v at both chord points q is v squared, so the limit
// lies near 1 mm/s.
constexpr float kSailFlowMin = 1.0000001e-6f;

bool SailFinite3(const SFloat3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

// A null frame gives null too, since the cast of a null pointer yields null.
CPhysBoat* PhysBoatOf(CSimPhysFrame* frame) {
    CSimDrvFrame* f = frame;
    while (f && f->parent)
        f = f->parent;
    return dynamic_cast<CPhysBoat*>(f);
}

float PhysTimedFraction(float value, float delta) {
    const float h = value + delta;
    // Both ends snap: 0.99 plus 0.009995 gives 1, and a sequence run backwards with a negative
    // delta lands on exactly 0. A NaN sum fails both comparisons and ends as 0.
    if (h >= 1.0f - 1e-5f)
        return 1.0f;
    return h > 1e-5f ? h : 0.0f;
}

bool PhysAddClamped(float& value, float change) {
    const float next = ClampF(value + change, 0.0f, 1.0f);
    // A value already at its limit reports no move: 1 plus 0.2 clamps back to 1 and returns false.
    // A non-finite result leaves the value as it was.
    if (!std::isfinite(next) || next == value)
        return false;
    value = next;
    return true;
}

// Segments.

CPhysSailSegment::CPhysSailSegment(CPhysSailBase* sail, CSimSailSegment* segment)
    : CSimPhysFrame(segment, sail, 0), Sail(sail), SimSegment(segment) {
    // Three massless placeholders, because DistributeMass later sets masses and positions by the
    // indices 0 to 2.
    for (int k = 0; k < 3; ++k)
        massRecord.AddPointMass(0, {0, 0, 0});
}

// The two points lie half a chord apart, centred on the centre of effort. With chord 2, centre x
// -1 and f 1, the front is at -0.5 and the rear at -1.5; f -1 swaps them.
void CPhysSailSegment::SetChordPoints(float f) {
    const SFloat3& c = SimSegment->shapeCentreOfEffort;
    const float quarter = f * SimSegment->shapeChord / 4;
    ChordFront = {c.x + quarter, c.y, c.z};
    ChordRear = {c.x - quarter, c.y, c.z};
}

// Seeds the global positions so that the first PrepareStep copies real ones. Otherwise the first
// flow query would get the origin as its previous position.
void CPhysSailSegment::Start(const SSimStep*) {
    const SDouble4x4& m = *SimSegment->GetGlobalMatrix();
    VecTransform_f3_d4x4_d3(ChordFront, m, Global[0]);
    VecTransform_f3_d4x4_d3(ChordRear, m, Global[1]);
}

// Freezes the previous positions for the whole step. CalcFlow overwrites Global on each call but
// reads GlobalStart, so repeated calls within a step measure from the same start.
void CPhysSailSegment::PrepareStep() {
    GlobalStart[0] = Global[0];
    GlobalStart[1] = Global[1];
}

SSailFlow CPhysSailSegment::CalcFlow(const SSimStep* step) {
    // Starts out invalid, so the early return below counts as no flow for the callers that test
    // it.
    SSailFlow flow = {{0, 0, 0}, {0, 0, 0}, 0, 0, 0, false};
    CPhysBoat* boat = Sail->BoatPhysics;
    if (!scene || !boat)
        return flow;
    CSimBoat* simBoat = boat->SimBoat;
    const SDouble4x4 global = *SimSegment->GetGlobalMatrix();
    const SDouble4x4 inverse = *SimSegment->GetGlobalMatrixInv();
    const SDouble4x4 horToGlb = *SimSegment->GetHorToGlbMatrix();
    const SDouble4x4 glbToHor = *SimSegment->GetGlbToHorMatrix();
    SFloat3 trueWind;
    float height = 0;
    SimPointGetApparentWind(step, &ChordFront, &global, &GlobalStart[0], scene, &simBoat->windAtBoat, &horToGlb,
                            &glbToHor, &inverse, &flow.front, &trueWind, &height, &Global[0], simBoat->windShadow);
    // The height found at the front point picks the fluid for both points, so a segment that
    // straddles the surface is treated as wholly in air or wholly in water.
    if (height > 0) {
        SimPointGetApparentWind(step, &ChordRear, &global, &GlobalStart[1], scene, &simBoat->windAtBoat, &horToGlb,
                                &glbToHor, &inverse, &flow.rear, &trueWind, &height, &Global[1],
                                simBoat->windShadow);
        // Clears the water filter, so that a segment dipping in again builds its flow up from zero
        // instead of resuming an old value.
        WaterFlow[0] = WaterFlow[1] = {0, 0, 0};
        flow.density = boat->AirDensity;
        flow.viscosity = boat->AirViscosity;
        InAir = true;
    } else {
        SFloat3 raw[2];
        SimPointGetApparentFlow(step, &ChordFront, &global, &GlobalStart[0], scene, &inverse, &horToGlb, &glbToHor,
                                &raw[0], &Global[0]);
        SimPointGetApparentFlow(step, &ChordRear, &global, &GlobalStart[1], scene, &inverse, &horToGlb, &glbToHor,
                                &raw[1], &Global[1]);
        // Low-pass with a time constant of half a second: dt 0.01 moves the flow 2 % of the way to
        // the raw value. The cap at 0.9 prevents overshoot on long steps. Each call advances the
        // filter, including the one from UpdateFlipState.
        const float k = std::min(2 * step->dt, 0.9f);
        for (int p = 0; p < 2; ++p)
            WaterFlow[p] = {WaterFlow[p].x + k * (raw[p].x - WaterFlow[p].x),
                            WaterFlow[p].y + k * (raw[p].y - WaterFlow[p].y),
                            WaterFlow[p].z + k * (raw[p].z - WaterFlow[p].z)};
        flow.front = WaterFlow[0];
        flow.rear = WaterFlow[1];
        flow.density = boat->WaterDensity;
        flow.viscosity = boat->WaterViscosity;
        InAir = false;
    }
    // FlowOffset is given in horizontal axes, so it goes through global axes into the segment's
    // before it can be added.
    SFloat3 g, o;
    VecRotate_f3_d4x4(Sail->FlowOffset, horToGlb, g);
    VecRotate_f3_d4x4(g, inverse, o);
    // Scale and offset act on x and y; the component along z passes unchanged and takes no part in
    // q.
    const float s = Sail->FlowScale;
    flow.front = {s * flow.front.x + o.x, s * flow.front.y + o.y, flow.front.z};
    flow.rear = {s * flow.rear.x + o.x, s * flow.rear.y + o.y, flow.rear.z};
    flow.q = 0.5f * (flow.front.x * flow.front.x + flow.front.y * flow.front.y + flow.rear.x * flow.rear.x +
                     flow.rear.y * flow.rear.y);
    // A non-finite wind or position (a fault upstream) counts as no flow for this substep.
    flow.valid = SimSegment->shapeArea > kSailAreaMin && flow.q > kSailFlowMin && std::isfinite(flow.q) &&
                 SailFinite3(flow.front) && SailFinite3(flow.rear);
    return flow;
}

// A segment cleared here still counts in GetCirculation as long as it has area, so its zeros lower
// the mean speed there.
void CPhysSailSegment::ClearFlowOutputs(float backwind) {
    for (float& t : TelltaleValues)
        t = 0;
    LiftPerDensity = 0;
    FlowSpeed = 0;
    SimSegment->luff = 0;
    SimSegment->flutterTarget = backwind;
}

void CPhysSailSegment::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    const SSailFlow flow = CalcFlow(step);
    const float noFlowBackwind = Sail->Rules.backwindWithoutFlow ? 1.0f : 0.0f;
    if (!flow.valid) {
        ClearFlowOutputs(noFlowBackwind);
        return;
    }
    const float area = SimSegment->shapeArea;
    if (!InAir) {
        // In water the polar is not used: the force is plain quadratic drag, with a tenth of the
        // coefficient along x and z. A SailWaterDragReduction of 1 removes it altogether.
        const float K = 0.5f * flow.density * area * (1 - Sail->BoatPhysics->SailWaterDragReduction);
        // This is the filtered flow at the front point before FlowScale and FlowOffset, although
        // the validity check above used the adjusted flow.
        const SFloat3& v = WaterFlow[0];
        // Multiplying by the absolute value keeps the sign, so the force follows the flow: v.y of
        // -2 gives -4 K.
        const SFloat3 F = {0.1f * K * v.x * std::fabs(v.x), K * v.y * std::fabs(v.y), 0.1f * K * v.z * std::fabs(v.z)};
        if (SailFinite3(F))
            SimForceAddAtPoint(F, SimSegment->shapeCentreOfEffort, forceRecord.Values());
        ClearFlowOutputs(noFlowBackwind);
        return;
    }
    const float f = Sail->Direction();
    const float chord = SimSegment->shapeChord;
    // Root mean square of the two points' horizontal speeds: 6 and 8 m/s give q 50 and V 7.07.
    const float V = std::sqrt(flow.q);
    FlowSpeed = V;
    const float re = flow.density / flow.viscosity * chord * V;
    // Flow running from the leading towards the trailing edge has angle 0; the factor f makes this
    // hold for either direction of the chord.
    const float a1 = std::atan2(flow.front.y, -f * flow.front.x);
    const float a2 = std::atan2(flow.rear.y, -f * flow.rear.x);
    // The turning of the flow between the points counts as camber, signed by the side the wind
    // comes from. A base of 0.1 with angles 0.2 and 0.25 gives 0.15, and so do -0.2 and -0.25.
    const float s = a1 < 0 ? -1.0f : 1.0f;
    const float baseCamber = SimSegment->meanChord > 0 ? SimSegment->depth / SimSegment->meanChord : 0.0f;
    const float camber = ClampF(baseCamber + ReduceAngleF((a2 - a1) * s), 0.0f, 0.5f);
    (void)re; // the polar takes no Reynolds number
    const SSailPolar p =
        Sail->Polar({a2, camber, Sail->AspectRatio, Sail->Cd0, Sail->Cl90}, LowAngleBlend, false, Sail->Rules.oneSided);
    for (int k = 0; k < 4; ++k)
        TelltaleValues[k] = p.telltales[k];
    // q is already the mean square speed, so the usual half density goes in here once.
    const float Q = flow.density * 0.5f * flow.q * area;
    const float L = Q * p.cl, D = Q * p.cd;
    const float sa = std::sin(a2), ca = std::cos(a2);
    // Drag acts along the rear flow and lift at right angles to it. At a2 0 and f 1 the force is
    // (-D, L, 0).
    const SFloat3 F = {f * (L * sa - D * ca), L * ca + D * sa, 0};
    const float mz = f * Q * p.cm * chord;
    // Force and moment are dropped together, so that one bad value cannot enter the summed forces.
    if (SailFinite3(F) && std::isfinite(mz)) {
        SimForceAddAtPoint(F, ChordFront, forceRecord.Values());
        // Index 5 is the moment about z, which IntegrateRotation reads. The polar's moment comes
        // on top of the force applied at the front point.
        forceRecord.values[5] += mz;
    }
    LiftPerDensity = std::isfinite(L) ? L / flow.density : 0.0f;
    // Heel silences the shape outputs alone; the force and the telltale values set above stand.
    const bool quiet = Sail->Rules.quietWhenCapsized && std::fabs(Sail->BoatPhysics->SimBoat->angles[0]) > 1.7453293f;
    SimSegment->luff = quiet ? 0.0f : p.luff;
    SimSegment->flutterTarget = quiet ? 0.0f : p.backwind;
}

// Sail base.

CPhysSailBase::CPhysSailBase(CSimPhysFrame* parentFrame, CPhysBoat* boat, CSimSail* sail, const SSailRules& rules)
    : CSimPhysFrame(sail, parentFrame, 0), SimSail(sail), BoatPhysics(boat), Rules(rules), Polar(ProfilePolarSail) {}

void CPhysSailBase::SetAero(float arCorrection, float cd0, float cl90) {
    ARCorrection = arCorrection;
    Cd0 = cd0;
    Cl90 = cl90;
}

void CPhysSailBase::CreateSegments(CSimSail* sail) {
    // A missing segment leaves its slot null rather than closing the gap, since the index also
    // stands for the height band in BuildTelltales.
    for (int i = 0; i < 5; ++i)
        if (sail->segments[i])
            Segments[i] = new CPhysSailSegment(this, sail->segments[i]);
}

void CPhysSailBase::SetMass(float mass) {
    // Skips the redistribution when nothing changed; a non-finite mass keeps the old one.
    if (mass == Mass || !std::isfinite(mass))
        return;
    Mass = mass;
    DistributeMass();
}

// Derives chord points, aspect ratio and point masses from the segments' current shape, so it must
// run again after that shape changes.
void CPhysSailBase::RefreshGeometry() {
    const float f = Direction();
    for (CPhysSailSegment* s : Segments)
        if (s)
            s->SetChordPoints(f);
    AspectRatio = 1.0f;
    const float span = Span();
    const float area = SimSail->area;
    if (area > kSailAreaMin) {
        // Span squared over area: span 10 and area 20 with a correction of 1 give 5. The result
        // never falls below 1.
        const float ar = ARCorrection * span * span / area;
        AspectRatio = std::isfinite(ar) ? std::max(ar, 1.0f) : 1.0f;
    }
    DistributeMass();
}

float CPhysSailBase::Span() {
    float span = 0;
    for (CPhysSailSegment* s : Segments)
        if (s)
            span += s->SimSegment->visibleHeight;
    return span > 0 ? span : SimSail->height * SimSail->hoisted;
}

// Each segment gets mass by its full area but carries just the part for its current area; the rest
// goes to PlaceRemainder. Mass 20, design area 40, full area 10 and current area 6 give a share of
// 5, of which 3 stay and 2 go on. The total equals Mass if the full areas add up to the design
// area.
void CPhysSailBase::DistributeMass() {
    const float A = SimSail->designArea;
    const float f = Direction();
    float remainder = 0;
    for (int i = 4; i >= 0; --i) {
        CPhysSailSegment* seg = Segments[i];
        if (!seg)
            continue;
        CSimSailSegment* s = seg->SimSegment;
        const float Fi = s->area, Ai = s->shapeArea;
        // A sail or segment without area keeps the mass on the sail itself.
        const float share = A > 0 && Fi > 0 ? Mass * Fi / A : 0.0f;
        float m = Fi > 0 ? Ai * share / Fi : 0.0f;
        if (!std::isfinite(m))
            m = 0;
        const SFloat3& c = s->shapeCentreOfEffort;
        const float third = f * s->shapeChord / 3;
        // The outer masses lie a third of the chord from the centre in the plane y 0; the middle
        // one sits at the centre of effort itself.
        const SFloat3 at[3] = {{c.x - third, 0, c.z}, c, {c.x + third, 0, c.z}};
        for (int k = 0; k < 3; ++k) {
            seg->massRecord.SetPointMass(k, m / 3);
            seg->massRecord.SetPointPosition(k, at[k]);
        }
        remainder += share - m;
    }
    // Without a design area the shares are all 0 and the mass would vanish from the sums, so the
    // sail takes it whole.
    if (!(A > 0))
        remainder = Mass;
    PlaceRemainder(remainder);
}

void CPhysSailBase::PlaceRemainder(float remainder) {
    if (massRecord.points.count > 0)
        massRecord.SetPointMass(0, remainder);
}

float CPhysSailBase::GetCirculation() {
    int n = 0;
    float lift = 0, speed = 0;
    for (CPhysSailSegment* s : Segments)
        if (s && s->SimSegment->shapeArea > kSailAreaMin) {
            ++n;
            lift += s->LiftPerDensity;
            speed += s->FlowSpeed;
        }
    // Written as a negated comparison so that a NaN speed also returns 0, as does a sail without a
    // segment of sufficient area.
    if (n == 0 || !(speed / float(n) > 0.001f))
        return 0;
    // Circulation is lift over density, span and speed. A summed lift per density of 60, span 10
    // and mean speed 6 give 1.
    const float c = lift / (Span() * speed / float(n));
    return std::isfinite(c) ? c : 0.0f;
}

// Reports the fluid found by each segment's last CalcFlow; before the first one a segment counts
// as in air.
bool CPhysSailBase::AnySegmentInWater() {
    for (CPhysSailSegment* s : Segments)
        if (s && !s->InAir)
            return true;
    return false;
}

void CPhysSailBase::UpdateFlipState(const SSimStep* step) {
    // 0 means undecided during the loop. The first segment in air settles the state, but a segment
    // in the water forces it to 1, after which no other changes it.
    FlipState = 0;
    for (CPhysSailSegment* seg : Segments) {
        if (!seg)
            continue;
        // Must come before InAir is read below, because the call refreshes it.
        const SSailFlow flow = seg->CalcFlow(step);
        CSimSailSegment* s = seg->SimSegment;
        const float a = std::atan2(-flow.front.y, -flow.front.x);
        const float p = s->twistSide, r = seg->FlipRange;
        // The side value times the flip range, plus the wind angle. With side 1, range 0.35 and
        // wind at -2 rad, d is -1.65, beyond a quarter turn, so the state becomes 2.
        const float d = ReduceAngleF(p * r + a);
        bool moveSide = seg->InAir || Rules.sideMovesInWater;
        if (!seg->InAir)
            FlipState = 1;
        if (moveSide && std::fabs(d) >= kPiF / 2) {
            if (FlipState == 0)
                FlipState = a < 0 ? 2 : 3;
        } else if (moveSide) {
            // Moves the side towards the wind's sign with a half-second time constant: dt 0.02
            // closes 4 % of the gap. Clamping d to the range keeps the goal within -1 to 1.
            const float v = r > 1e-6f ? ClampF(d, -r, r) / r : 0.0f;
            const float next = p + std::min(step->dt / 0.5f, 0.9f) * (v - p);
            if (next != p && std::isfinite(next)) {
                s->twistSide = next;
                s->MarkDirty();
            }
            if (FlipState == 0)
                FlipState = 1;
        }
        // Outside the flip range the target takes the sign opposite to the wind angle; within it
        // the target is 0.
        s->sideTarget = r < std::fabs(d) ? (a >= 0 ? -1.0f : 1.0f) : 0.0f;
    }
    if (FlipState == 0)
        FlipState = 1;
}

void CPhysSailBase::BuildTelltales() {
    const CItemArray<SSailTelltale>* records = SimSail->telltales;
    const int32_t n = records ? records->count : 0;
    Telltales.SetCount(0);
    Telltales.SetCount(n);
    const float H = SimSail->height / 5;
    for (int32_t i = 0; i < n; ++i) {
        const SSailTelltale& t = (*records)[i];
        STelltaleLink& link = Telltales[i];
        link.Leech = t.Leech;
        link.Side = t.Side >= 0 ? 1 : 0;
        const float z = t.Pos.z;
        // A sail without height puts every telltale on the lowest segment.
        if (!(H > 0) || !std::isfinite(z / H)) {
            link.SegmentIndex = link.LowerIndex = link.UpperIndex = 0;
            link.LowerWeight = 1;
            link.UpperWeight = 0;
            link.LocalPos = {t.Pos.x, 0, z};
            continue;
        }
        // Clamped before the conversion, because casting a float beyond the integer's range is
        // undefined.
        link.SegmentIndex = std::clamp(int32_t(std::clamp(z / H, -1.0f, 6.0f)), 0, 4);
        // Blends between segment centres, which lie half a band above the lower edges. With H 2, z
        // 5 is the centre of segment 2 and takes it alone, while z 6 takes segments 2 and 3 by
        // half each.
        const float u = std::clamp((z + H / 2) / H, -1.0f, 7.0f);
        const int32_t m = int32_t(u);
        const float frac = u - float(m);
        link.UpperIndex = std::min(m, 4);
        link.LowerIndex = std::max(m - 1, 0);
        link.UpperWeight = frac;
        link.LowerWeight = 1 - frac;
        // Height counted from the lower edge of the telltale's own segment.
        link.LocalPos = {t.Pos.x, 0, z - H * float(link.SegmentIndex)};
    }
}

void CPhysSailBase::ApplyBattens(const CItemArray<SSailBatten>& battens) {
    // Reset first, since the loop below accumulates and a second call would otherwise add to the
    // old cover.
    for (CPhysSailSegment* s : Segments)
        if (s)
            s->LowAngleBlend = 0;
    for (int32_t b = 0; b < battens.count; ++b) {
        const SSailBatten& batten = battens[b];
        if (!batten.FullBatten)
            continue;
        const float mid = (batten.P1.y + batten.P2.y) / 2;
        const float half = 0.707f * batten.InfluenceRadius;
        for (CPhysSailSegment* s : Segments) {
            if (!s || !(s->SimSegment->bandHeight > 0))
                continue;
            const float t = s->SimSegment->bandTop, h = s->SimSegment->bandHeight;
            // The fraction of the segment's band that the batten's reach overlaps. A band from 2
            // to 4 and a reach from 3 to 5 give 0.5; several battens add up to at most 1.
            const float cover = std::max(0.0f, std::min(mid + half, t) - std::max(mid - half, t - h)) / h;
            s->LowAngleBlend = std::min(s->LowAngleBlend + cover, 1.0f);
        }
    }
}

void CPhysSailBase::UpdateApparentWind(const SSimStep* step, float refHeight) {
    if (!scene || !BoatPhysics)
        return;
    CSimBoat* simBoat = BoatPhysics->SimBoat;
    const SFloat3 point = {0, 0, refHeight};
    const SDouble3 previous = RefPosStart;
    float height;
    SimPointGetApparentWind(step, &point, SimSail->GetGlobalMatrix(), &previous, scene, &simBoat->windAtBoat,
                            SimSail->GetHorToGlbMatrix(), SimSail->GetGlbToHorMatrix(), SimSail->GetGlobalMatrixInv(),
                            &ApparentWind, &TrueWind, &height, &RefPos, simBoat->windShadow);
    const float angle = std::atan2(-ApparentWind.y, -ApparentWind.x);
    const float speed = VecLength_f3(ApparentWind);
    // A non-finite wind leaves the sail's last angle and speed in place.
    if (std::isfinite(angle) && std::isfinite(speed)) {
        SimSail->windAngle = angle;
        SimSail->windSpeed = speed;
    }
}

void CPhysSailBase::UpdateTelltales() {
    CItemArray<SSailTelltale>* records = SimSail->telltales;
    if (!records)
        return;
    const SFloat3 down = SailDown();
    const auto t = [&](int32_t index, int k) {
        const CPhysSailSegment* s = Segments[index];
        return s ? s->TelltaleValues[k] : 0.0f;
    };
    // The shorter count limits the loop, in case the records changed since BuildTelltales made the
    // links.
    for (int32_t i = std::min(Telltales.count, records->count) - 1; i >= 0; --i) {
        STelltaleLink& link = Telltales[i];
        SFloat3 w;
        if (!TelltaleWind(link, w))
            return;
        // Leech telltales keep these fixed weights and their full wind; the others take both
        // weights from the polar.
        float a = link.Leech ? LeechTelltaleSize : TelltaleSize, X = 0.1f, Y = 1;
        if (!link.Leech) {
            X = t(link.LowerIndex, link.Side) * link.LowerWeight + t(link.UpperIndex, link.Side) * link.UpperWeight;
            Y = t(link.LowerIndex, 2 + link.Side) * link.LowerWeight +
                t(link.UpperIndex, 2 + link.Side) * link.UpperWeight;
            if (!Rules.steadyFlutter)
                w.y = 0;
        }
        SSailTelltale& record = (*records)[i];
        const float s2 = HangTelltale(record, down, {w.x * Y, w.y * Y, w.z * Y});
        if (Rules.steadyFlutter) {
            record.Amplitude = 0.1f;
            record.Frequency = 1.0f;
            continue;
        }
        record.Amplitude = a * 0.25f * X;
        // The rate rises linearly from 1.5 to 5 between squared speeds 0.5 and 8: 4.25 gives 3.25.
        // The speed is the one already scaled by Y.
        record.Frequency = s2 <= 0.5f ? 1.5f : (s2 >= 8.0f ? 5.0f : 1.5f + (s2 - 0.5f) / 7.5f * 3.5f);
    }
}

bool CPhysSailBase::TelltaleWind(STelltaleLink& link, SFloat3& w) {
    CPhysSailSegment* S = Segments[link.SegmentIndex];
    if (!S || !scene || !BoatPhysics)
        return false;
    CSimBoat* simBoat = BoatPhysics->SimBoat;
    CSimSailSegment* seg = S->SimSegment;
    // Copied because the query writes the new position into the same field.
    const SDouble3 previous = link.GlobalPos;
    SFloat3 local, trueWind;
    float height;
    SimPointGetApparentWind(scene->GetStepRecord(), &link.LocalPos, seg->GetGlobalMatrix(), &previous, scene,
                            &simBoat->windAtBoat, seg->GetHorToGlbMatrix(), seg->GetGlbToHorMatrix(),
                            seg->GetGlobalMatrixInv(), &local, &trueWind, &height, &link.GlobalPos, simBoat->windShadow);
    VecRotate_f3_d4x4(local, *seg->GetEffectiveMatrix(), w);
    return true;
}

SFloat3 CPhysSailBase::SailDown() {
    SFloat3 global, down;
    VecRotate_f3_d4x4({0, 0, -1}, *SimSail->GetHorToGlbMatrix(), global);
    VecRotate_f3_d4x4(global, *SimSail->GetGlobalMatrixInv(), down);
    return down;
}

float CPhysSailBase::HangTelltale(SSailTelltale& record, const SFloat3& down, const SFloat3& w) {
    const float s2 = w.x * w.x + w.y * w.y + w.z * w.z;
    SFloat3 d = {0, 0, 0};
    // A still or non-finite wind lets the telltale hang straight down.
    if (s2 > 1.0000001e-6f && std::isfinite(s2)) {
        // Scaling by the speed makes the pull quadratic against a down vector of length 1, so a
        // level wind of 1 m/s holds the telltale at 45 degrees.
        const float k = std::sqrt(s2);
        d = {w.x * k, w.y * k, w.z * k};
    }
    const SFloat3 hang = {down.x + d.x, down.y + d.y, down.z + d.z};
    const float len = VecLength_f3(hang);
    // When wind and down cancel out, the previous direction stays.
    if (len > 0 && std::isfinite(len))
        record.Direction = {hang.x / len, hang.y / len, hang.z / len};
    return std::isfinite(s2) ? s2 : 0.0f;
}

void CPhysSailBase::MoveSidesTowardsFlip(float dt) {
    if (FlipState != 2 && FlipState != 3)
        return;
    const float target = FlipState == 2 ? -1.0f : 1.0f;
    for (CPhysSailSegment* seg : Segments) {
        if (!seg)
            continue;
        CSimSailSegment* s = seg->SimSegment;
        // Works through all segments, in air or water, with a one-second time constant, so dt 0.02
        // closes 2 % of the gap. It relies on the state left by the last UpdateFlipState.
        const float next = s->twistSide + std::min(dt, 0.9f) * (target - s->twistSide);
        if (next != s->twistSide) {
            s->twistSide = next;
            s->MarkDirty();
        }
    }
}

void CPhysSailBase::SetTurning(bool on) {
    if (on)
        blockMask |= kBlockMomentZ;
    else
        blockMask &= ~kBlockMomentZ;
}

void CPhysSailBase::StartRotation() {
    float* a = SimAngle();
    AngleStart = Angle = a ? *a : 0.0f;
    RateStart = Rate = 0;
}

void CPhysSailBase::BeginRotationSubstep() {
    // Restarts the sum, so it must run before AddSheetInertia. The small value keeps the divisor
    // in IntegrateRotation above zero for a sail without mass.
    InertiaExtra = 0.001f;
    CalcInertiaTree(Inertia, {0, 0, 0}, SimSail);
}

void CPhysSailBase::AddSheetInertia(CPhysSheet* sheet) {
    // A missing sheet does not pull.
    if (!sheet || !sheet->Pulls())
        return;
    // A pulling sheet adds one to four times InertiaAddZ as its lead factor goes from 0 to 1, and
    // several sheets add up.
    InertiaExtra += InertiaAddZ * (1 + 3 * sheet->LeadFactor());
}

void CPhysSailBase::IntegrateRotation(const SSimStep* step) {
    const float mz = forceRecord.values[5];
    const float inertia = InertiaExtra + Inertia.z;
    // The target counts from the rate at the start of the step, then is blended with the current
    // one. Weights 0.75 and 0.25 take a rate of 0.4 with target 0.8 to 0.5.
    const float target = RateStart + mz * step->dt / inertia;
    // A non-finite moment or inertia is dropped for this substep.
    const float next = RateKeep * Rate + RateBlend * (std::isfinite(target) ? target : RateStart);
    // Limits the turn to half a revolution per second; a non-finite rate restarts from 0.
    Rate = std::isfinite(next) ? ClampF(next, -kPiF, kPiF) : 0.0f;
}

void CPhysSailBase::BeginTurnStep(const SSimStep* step) {
    // The new value's weight is 0.1 at a dtInverse of 10 and stays at 0.25 from 25 up. Both
    // weights start at 0, so this must run before IntegrateTurn or the rate would be wiped.
    RateBlend = std::min(0.01f * step->dtInverse, 0.25f);
    RateKeep = 1 - RateBlend;
    ApplyAngle(step);
}

void CPhysSailBase::IntegrateTurn(const SSimStep* step) {
    if (!Turning()) {
        float* simAngle = SimAngle();
        Angle = simAngle ? *simAngle : 0.0f;
        Rate = RateStart = 0;
    } else {
        IntegrateRotation(step);
    }
    ApplyAngle(step);
}

void CPhysSailBase::ApplyAngle(const SSimStep* step) {
    float* simAngle = SimAngle();
    if (!simAngle)
        return;
    // Angle itself is not advanced here, so repeated calls within a step do not add up.
    const float a = Angle + Rate * step->dt;
    if (std::isfinite(a) && a != *simAngle) {
        *simAngle = ReduceAngleF(a);
        SimSail->MarkDirty();
    }
    // Comes after the angle is written and the sail marked dirty, so that the flow is measured
    // with the sail in its new position.
    UpdateFlipState(step);
}
