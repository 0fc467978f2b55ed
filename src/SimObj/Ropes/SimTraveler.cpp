// The traveler's car and ellipse, its points and the boom block's place on the ellipse.
#include "SimObj/Ropes/SimTraveler.h"

#include "SimObj/Rig/SimMast.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Geometry.h"
#include "foundation/maths/Vectors.h"
#include "korvanel/foundation/Geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTravelerMinLength = 0.01f; // m: shortest loop, block height and tail

SFloat3 TrvAdd(const SFloat3& a, const SFloat3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
SFloat3 TrvSub(const SFloat3& a, const SFloat3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SFloat3 TrvScale(const SFloat3& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
float TrvDot(const SFloat3& a, const SFloat3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool TrvDiffers(const SFloat3& a, const SFloat3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

// Directions here can collapse to zero length, for instance when two deck blocks coincide, so each
// caller names a usable axis to take instead.
SFloat3 TrvUnit(const SFloat3& v, const SFloat3& fallback) {
    SFloat3 out;
    return VecNormalizeTry_f3(v, out) ? out : fallback;
}

// A point of the boat frame from a point of another frame of the same tree.
SFloat3 TrvToBoat(CSimFrame* frame, const SFloat3& local, CSimFrame* boat) {
    // The world position stays in double until the boat's inverse matrix has removed the large
    // common offset; rounding to float earlier would lose precision far from the world origin.
    SDouble3 global;
    SFloat3 out;
    VecTransform_f3_d4x4_d3(local, *frame->GetGlobalMatrix(), global);
    VecTransform_d3_d4x4_f3(global, *boat->GetGlobalMatrixInv(), out);
    return out;
}

} // namespace

// Works on the half with x at or above 0 and restores the sign of q.x at the end, while the sign
// of q.y travels through st and sp. Needs a > 0 and ecc2 < 1. With a = 1, b = 0.6 (ecc2 0.64) and
// q = (0, 2), sp becomes 1 and cp 0, n is 1 / 0.6, and the result is (0, 0.36 / 0.6) = (0, 0.6),
// the end of the minor axis.
SFloat2 TravelerFootPoint(float a, float b, float ecc2, float ecc2Second, const SFloat2& q) {
    const float p = std::fabs(q.x);
    const float flattening = 1 - b / a;
    // The parametric angle of the first guess; at the centre the end of the minor axis is as near as any.
    float st = a * q.y, ct = b * p;
    float sp = 0, cp = 1;
    for (int pass = 0; pass < kTravelerFootPasses; ++pass) {
        const float rt = std::sqrt(st * st + ct * ct); // metres: no overflow to guard against
        if (!(rt > 0))
            break;
        st /= rt;
        ct /= rt;
        const float y = q.y + ecc2Second * b * st * st * st, x = p - ecc2 * a * ct * ct * ct;
        const float rp = std::sqrt(y * y + x * x);
        // The negated comparison also leaves the loop on NaN, keeping sp and cp of the pass
        // before.
        if (!(rp > 0))
            break;
        sp = y / rp;
        cp = x / rp;
        // The next pass starts from the parametric angle of this normal angle: tan = (1 - f) tan.
        st = (1 - flattening) * sp;
        ct = cp;
    }
    // Because sp and cp are a sine and cosine pair, this form satisfies the ellipse equation for
    // whatever angle the loop ended with; the number of passes affects only how near the point is.
    const float n = a / std::sqrt(1 - ecc2 * sp * sp);
    return {(q.x >= 0 ? 1.0f : -1.0f) * n * cp, (1 - ecc2) * n * sp};
}

CSimTraveler::CSimTraveler(CSimManager* managerValue, CSimBoat* boatValue, const GUID& guidValue)
    : CSimRope(managerValue, guidValue), boat(boatValue) {
    length = 1000;
    // Derives the car and ellipse from the member defaults, so they agree before a setter is
    // called.
    Relayout();
}

float CSimTraveler::TailLength() const {
    return std::max(VecDistance_f3(pDeckCenter, car), kTravelerMinLength);
}

void CSimTraveler::Relayout() {
    halfSpan = VecDistance_f3(pDeckP, pDeckS) / 2;
    const float a = halfSpan;
    centre = TrvScale(TrvAdd(pDeckP, pDeckS), 0.5f);
    const SFloat3 towardsTail = TrvUnit(TrvSub(pDeckCenter, centre), {1, 0, 0});
    // With the block at height h above the centre, the upper legs use 2 * sqrt(h² + a²) of the
    // loop and the rest is split into two lower legs of length s. The car then sits sqrt(s² - a²)
    // from the centre, which presumes a tail direction square to the span. For loopLen 3, a 0.5
    // and h 0.1, s is 0.990 and the offset 0.855. A loop too short for this leaves the car at the
    // centre.
    const auto carFor = [&](float h) {
        const float s = std::max((loopLen - 2 * std::sqrt(h * h + a * a)) / 2, a);
        return TrvAdd(centre, TrvScale(towardsTail, std::sqrt(std::max(s * s - a * a, 0.0f))));
    };
    carAtMax = carFor(blockHeightMax);
    carAtMin = carFor(blockHeightMin);
    car = TrvAdd(carAtMax, TrvScale(TrvSub(carAtMin, carAtMax), pos));
    const float r = VecDistance_f3(car, pDeckS);
    // The rope left after the lower legs is the constant sum of distances to the two foci, twice
    // the semi-major axis. In the example above at pos 0 that gives semiMajor 0.510 and semiMinor
    // 0.1, the block height again. The floor keeps semiMinor at about 0.01 m or more, so the root
    // stays real and ecc2 below 1 for the division that follows.
    semiMajor = std::max(loopLen - 2 * r, 2 * std::sqrt(a * a + 0.0001f)) / 2;
    semiMinor = std::sqrt(semiMajor * semiMajor - a * a);
    const float f = (semiMajor - semiMinor) / semiMajor;
    ecc2 = 2 * f - f * f;
    ecc2Second = ecc2 / (1 - ecc2);
    majorAxis = TrvUnit(TrvSub(pDeckS, centre), {0, 1, 0});
    // Indices follow the order in which Start adds the points. Points 2 and 3 depend on the boom
    // and are left to PlaceLegs.
    if (points.count >= 7) {
        SetPointPos(0, car);
        SetPointPos(5, car);
        SetPointPos(1, pDeckP);
        SetPointPos(4, pDeckS);
        SetPointPos(6, pDeckCenter);
        // The tail holds the straight distance from the car, counted from point 5.
        points[6].fixedLength = TailLength();
        points[6].len = points[5].len + points[6].fixedLength;
    }
    MarkDirty();
}

void CSimTraveler::SetPos(float value) {
    // NaN fails the comparison and so becomes 0, where a plain min and max could let it through.
    const float clamped = value > 0 ? std::min(value, 1.0f) : 0.0f;
    if (clamped == pos)
        return;
    pos = clamped;
    Relayout();
}

void CSimTraveler::SetBlockHeights(float min, float max) {
    min = std::max(min, kTravelerMinLength);
    // Uses the already raised min, so (0.5, 0.2) ends as 0.5 for both heights.
    max = std::max(max, min);
    if (min == blockHeightMin && max == blockHeightMax)
        return;
    blockHeightMin = min;
    blockHeightMax = max;
    Relayout();
}

void CSimTraveler::SetLoopLen(float value) {
    value = std::max(value, kTravelerMinLength);
    if (value == loopLen)
        return;
    loopLen = value;
    // Must precede Relayout, which adds the tail to points[5].len to get the length at point 6.
    if (points.count >= 7) {
        points[5].fixedLength = loopLen;
        points[5].len = loopLen;
    }
    Relayout();
}

void CSimTraveler::SetDeckPoints(const SFloat3& port, const SFloat3& starboard, const SFloat3& tail) {
    if (!TrvDiffers(port, pDeckP) && !TrvDiffers(starboard, pDeckS) && !TrvDiffers(tail, pDeckCenter))
        return;
    pDeckP = port;
    pDeckS = starboard;
    pDeckCenter = tail;
    Relayout();
}

void CSimTraveler::SetPBoom(const SFloat3& value) {
    if (!TrvDiffers(value, pBoom))
        return;
    // The boom point shapes neither car nor ellipse, only the block's place on it, so no Relayout
    // is needed.
    pBoom = value;
    MarkDirty();
}

void CSimTraveler::SetPTillers(const SFloat3& first, const SFloat3& second) {
    if (!TrvDiffers(first, pTiller1) && !TrvDiffers(second, pTiller2))
        return;
    pTiller1 = first;
    pTiller2 = second;
    MarkDirty();
}

void CSimTraveler::Start(const SSimStep* /*step*/) {
    UpdateLayout();
    CSimMast* mast = boat ? boat->mast : nullptr;
    CSimBoomBracket* bracket = mast ? mast->boomBracket : nullptr;
    // A non-null boom also records that mast, bracket and boom were linked; Stop relies on this to
    // decide what to unlink.
    if (bracket && bracket->boom) {
        boom = bracket->boom;
        mast->AddLinkedFrame(this);
        bracket->AddLinkedFrame(this);
        boom->AddLinkedFrame(this);
    }
    if (boat && boat->hulls.count == 1 && boat->hulls[0]->rudders.count == 1) {
        rudder = boat->hulls[0]->rudders[0];
        rudder->AddLinkedFrame(this);
    }
    CSimFrame* carrier = boat ? static_cast<CSimFrame*>(boat) : this;
    // The order fixes the indices used elsewhere: 0 car, 1 port, 2 and 3 block or tiller, 4
    // starboard, 5 car again, 6 tail. Points 2 and 3 start at the origin as placeholders.
    AddFixedPoint(carrier, car, 1, 0);
    AddPoint(carrier, pDeckP, 1);
    AddPoint(carrier, {0, 0, 0}, 1);
    AddPoint(carrier, {0, 0, 0}, 1);
    AddPoint(carrier, pDeckS, 1);
    AddFixedPoint(carrier, car, 1, loopLen);
    AddFixedPoint(carrier, pDeckCenter, 1, TailLength());
    MarkDirty(); // the legs find the block
}

void CSimTraveler::Stop() {
    ClearPoints();
    if (rudder)
        rudder->RemoveLinkedFrame(this);
    if (boom) {
        boom->RemoveLinkedFrame(this);
        if (CSimMast* mast = boat->mast) {
            if (mast->boomBracket)
                mast->boomBracket->RemoveLinkedFrame(this);
            mast->RemoveLinkedFrame(this);
        }
    }
    rudder = nullptr;
    boom = nullptr;
}

// Writes the whole matrix, rotation included, which is why ApplyRotation is empty. Without a boom
// or boat, m is left untouched.
void CSimTraveler::ApplyTranslation(SDouble4x4& m) {
    if (!boom || !boat)
        return;
    const SFloat3 boomPoint = TrvToBoat(boom, pBoom, boat);
    // The block plane holds the major axis and the boom point.
    const SFloat3 e1 = majorAxis;
    const SFloat3 fromCentre = TrvSub(boomPoint, centre);
    SFloat3 n;
    if (!VecNormalizeTry_f3(VecCross_f3(fromCentre, e1), n))
        n = TrvUnit(VecCross_f3(e1, {0, 0, 1}), {1, 0, 0}); // the boom point on the axis: an upright plane
    // e2 is the unit direction from the major axis towards the boom point, so q.y is not negative
    // and the block lands on the boom's side.
    const SFloat3 e2 = VecCross_f3(e1, n);
    const SFloat2 q = {TrvDot(fromCentre, e1), TrvDot(fromCentre, e2)};
    const SFloat2 foot = TravelerFootPoint(semiMajor, semiMinor, ecc2, ecc2Second, q);
    const SFloat3 block = TrvAdd(centre, TrvAdd(TrvScale(e1, foot.x), TrvScale(e2, foot.y)));

    const SFloat3 z = TrvUnit(TrvSub(boomPoint, block), {0, 0, 1});
    const SDouble3& mastAt = boat->mast ? *boat->mast->GetEffectivePosition() : SDouble3{0, 0, 1};
    const SFloat3 towardsMast = TrvUnit(TrvSub({float(mastAt.x), float(mastAt.y), float(mastAt.z)}, block), {0, 0, 1});
    // Normalised, so that the matrix stays orthonormal whatever the angle to the mast.
    const SFloat3 y = TrvUnit(VecCross_f3(towardsMast, z), TrvUnit(VecCross_f3(z, {1, 0, 0}), {0, 1, 0}));
    const SFloat3 x = VecCross_f3(y, z);
    const SFloat3 rows[4] = {x, y, z, block};
    for (int r = 0; r < 4; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
        m.m[r][3] = r == 3 ? 1 : 0;
    }
    if (points.count >= 7)
        PlaceLegs(block, boomPoint, e1, e2);
}

void CSimTraveler::PlaceLegs(const SFloat3& block, const SFloat3& boomPoint, const SFloat3& e1, const SFloat3& e2) {
    if (rudder) {
        const SFloat3 t1 = TrvToBoat(rudder, pTiller1, boat);
        const SFloat3 t2 = TrvToBoat(rudder, pTiller2, boat);
        SFloat3 x;
        // The deck blocks and boom point span the block plane; x is where the tiller line pierces
        // it. A result that is not finite falls through to the straight legs.
        IntersectLineAndPlaneF(&t2, &t1, &pDeckP, &pDeckS, &boomPoint, &x);
        if (std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z)) {
            const auto inPlane = [&](const SFloat3& p) {
                const SFloat3 d = TrvSub(p, centre);
                return SFloat2{TrvDot(d, e1), TrvDot(d, e2)};
            };
            const SFloat2 x2 = inPlane(x), b2 = inPlane(boomPoint);
            // e1 points to starboard, so a crossing with the smaller first coordinate concerns the
            // port leg.
            const bool port = !(x2.x > b2.x);
            const SFloat2 tested = inPlane(port ? pDeckP : pDeckS);
            // The line from boom point to crossing needs two distinct points. The side test is
            // mirrored between port and starboard.
            if (VecDistance_f2(b2, x2) > 0 && PointSideOfLine_f2(tested, b2, x2, 0) == (port ? -1 : 1)) {
                // The rope runs port, 2, 3, starboard, so the bend at the tiller takes 2 on the
                // port leg and 3 on the starboard leg, with the block at the other index.
                SetPointPos(port ? 2 : 3, x);
                SetPointPos(port ? 3 : 2, block);
                return;
            }
        }
    }
    // With no bend both points share the block, keeping the point count constant.
    SetPointPos(2, block);
    SetPointPos(3, block);
}
