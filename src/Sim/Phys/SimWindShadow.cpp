// The wind-shadow trail and the sail vortex.
#include "Sim/Phys/SimWindShadow.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/containers/Growth.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"
#include "korvanel/foundation/Geometry.h"

#include <cmath>
#include <cstring>

namespace {

// Keeps a trail of wind samples behind a boat and answers how much the wind is weakened and turned
// at a point. AddSample puts a sample at the front of a ring buffer; Update moves the samples,
// widens them, drops an old one and recomputes the reference point and radius that bound the
// trail; GetWindEffect then walks the segments from the newest on. Update has to run after samples
// are added, because the search trusts that radius. The matrices and the samples' horizontal
// coordinates are cached against the reference point and rebuilt on demand.
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
// m^2: the vortex acts from this squared distance on (the float next above 1e-6).
constexpr float kVortexInnerSquared = 1.0000001e-6f;
// m: the vortex's speed falls to 0 at this distance from its axis.
constexpr float kVortexAxis = 0.001f;

float Distance(const SDouble3& a, const SDouble3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

} // namespace

CSimWindShadow::CSimWindShadow(CSimFrame* boat, float length, float coreRadius)
    : frame(boat), trailLength(length), reference(*boat->GetGlobalPosition()), vortexCoreRadius(coreRadius) {
    MatrixIdentity_d4x4(glbToHor);
    MatrixIdentity_d4x4(horToGlb);
}

CSimWindShadow::~CSimWindShadow() { Clear(); }

void CSimWindShadow::Clear() {
    MemMgrHeapFree(ring);
    ring = nullptr;
    ringCapacity = ringCount = ringStart = 0;
}

void CSimWindShadow::RefreshMatrices() {
    if (matricesValid)
        return;
    SimMatrixCreateHorToGlb(&horToGlb, &reference);
    MatrixInvert_d4x4(horToGlb, glbToHor);
    matricesValid = true;
}

// The pointer stays the same for the object's lifetime, but after Update the contents are stale
// until this is called again.
const SDouble4x4* CSimWindShadow::GetHorToGlbMatrix() {
    RefreshMatrices();
    return &horToGlb;
}

const SFloat3& CSimWindShadow::Horizontal(SWindSample& sample) {
    if (!sample.horizontalValid) {
        RefreshMatrices();
        VecTransform_d3_d4x4_f3(sample.position, glbToHor, sample.horizontal);
        sample.horizontalValid = true;
    }
    return sample.horizontal;
}

void CSimWindShadow::AddSample(const SDouble3& position, const SFloat3& drift, float width, float height,
                               float blocking) {
    // Kept in the boat's own coordinates so that Update can carry the newest sample along with the
    // boat.
    VecTransform_d3_d4x4_f3(position, *frame->GetGlobalMatrixInv(), newestPoint);
    if (ringCount == ringCapacity) {
        const int32_t capacity = GrowCapacity(ringCapacity);
        auto* grown = static_cast<SWindSample*>(MemMgrHeapAllocOrThrow(size_t(capacity) * sizeof(SWindSample)));
        // Copying through Sample unwraps the ring, newest first, which is why ringStart can go
        // back to 0 below.
        for (int32_t i = 0; i < ringCount; ++i)
            grown[i] = Sample(i);
        MemMgrHeapFree(ring);
        ring = grown;
        ringCapacity = capacity;
        ringStart = 0;
    }
    // Steps back one slot with wrap-around, so older samples keep their places: with capacity 8,
    // start 0 becomes 7.
    ringStart = (ringStart + ringCapacity - 1) % ringCapacity;
    ++ringCount;
    Sample(0) = {position, {0, 0, 0}, drift, width, height, width, height, blocking, 0, false};
}

void CSimWindShadow::Update(const SSimStep* step) {
    const int32_t n = ringCount;
    if (n == 0)
        return;
    SWindSample& newest = Sample(0);
    VecTransform_f3_d4x4_d3(newestPoint, *frame->GetGlobalMatrix(), newest.position);
    newest.horizontalValid = false;
    const float growth = 0.1f * trailLength;
    for (int32_t i = 1; i < n; ++i) {
        // This neighbour has already moved in this update, so the distances add up along the
        // trail's new shape.
        const SWindSample& before = Sample(i - 1);
        SWindSample& s = Sample(i);
        s.position.x += double(s.drift.x * step->dt);
        s.position.y += double(s.drift.y * step->dt);
        s.position.z += double(s.drift.z * step->dt);
        s.trailDistance = before.trailDistance + Distance(before.position, s.position);
        // Size doubles over the first tenth of the trail along a sine: for a 100 m trail, a sample
        // at 5 m gets 1 + sin(45 degrees) = 1.71.
        float g = 2;
        if (s.trailDistance < growth) {
            const float along = growth > 0 ? s.trailDistance / growth : 1;
            g = 1 + std::sin(kHalfPi * (along < 1 ? along : 1));
        }
        s.currentWidth = s.width * g;
        s.currentHeight = s.height * g;
        s.horizontalValid = false;
    }
    // The oldest sample goes only once its neighbour is past the trail's length too, so the last
    // segment still spans the end. At least two samples remain.
    if (n > 2 && Sample(n - 2).trailDistance > trailLength)
        --ringCount;
    const SWindSample& N = Sample(0);
    const SWindSample& O = Sample(ringCount - 1);
    // Half the trail plus half the width at both ends: 100 m with widths 10 and 20 gives 65 m
    // about the midpoint.
    radius = 0.5f * O.currentWidth + 0.5f * O.trailDistance + 0.5f * N.currentWidth;
    reference = {(N.position.x + O.position.x) / 2, (N.position.y + O.position.y) / 2,
                 (N.position.z + O.position.z) / 2};
    matricesValid = false;
}

void CSimWindShadow::GetWindEffect(const SDouble3& point, float& factor, SFloat3& velocity) {
    factor = 1;
    velocity = {0, 0, 0};
    if (excluded)
        return;
    // Subtracted in double before narrowing, since global coordinates are too large for a float to
    // hold small offsets.
    const SFloat3 d = {float(point.x - vortexCentre.x), float(point.y - vortexCentre.y),
                       float(point.z - vortexCentre.z)};
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (d2 < vortexReachSquared && d2 >= kVortexInnerSquared) {
        RefreshMatrices();
        SFloat3 h;
        VecRotate_f3_d4x4(d, glbToHor, h);
        const float r = VecLength_f3(h);
        const float f = r >= vortexCoreRadius ? 1.0f : InvLerpClampF(kVortexAxis, vortexCoreRadius, r);
        // The first division gives the speed, the second normalises h: beyond the core,
        // circulation 62.83 at h = (5, 0, 0) gives 2 m/s, w = 0.4 and a velocity of (0, 2).
        const float w = f * vortexCirculation / (kTwoPi * r) / r;
        VecRotate_f3_d4x4({-h.y * w, h.x * w, 0}, horToGlb, velocity);
    }
    if (ringCount < 2 || Distance(point, reference) > radius)
        return;
    RefreshMatrices();
    SFloat3 ph;
    VecTransform_d3_d4x4_f3(point, glbToHor, ph);
    const SFloat2 p2 = {ph.x, ph.y};
    for (int32_t j = 1; j < ringCount; ++j) {
        SWindSample& q = Sample(j - 1);
        SWindSample& s = Sample(j);
        const SFloat3 qh = Horizontal(q), sh = Horizontal(s);
        const SFloat2 q2 = {qh.x, qh.y}, s2 = {sh.x, sh.y};
        float t = 0;
        const float dist = DistToLineSegment_f(&q2, &s2, &p2, &t);
        const float halfWidth = (q.currentWidth + (s.currentWidth - q.currentWidth) * t) / 2;
        if (dist >= halfWidth)
            continue;
        // The nearest point is the joint with the next segment. If the point also projects onto
        // that segment, it is left to the next pass.
        if (t == 1 && j + 1 < ringCount) {
            const SFloat3 nh = Horizontal(Sample(j + 1));
            const SFloat2 n2 = {nh.x, nh.y};
            float beyond = 0;
            DistToLineSegment_f(&s2, &n2, &p2, &beyond);
            if (beyond > 0)
                continue;
        }
        const float halfHeight = (q.currentHeight + (s.currentHeight - q.currentHeight) * t) / 2;
        const float zc = qh.z + (sh.z - qh.z) * t;
        const float dz = std::fabs(zc - ph.z);
        if (dz >= halfHeight)
            continue;
        // Nearest to the trail's very start means level with or ahead of the newest sample, where
        // there is no shadow.
        if (j == 1 && t == 0)
            return;
        const float D = q.trailDistance + (s.trailDistance - q.trailDistance) * t;
        const float c = q.blocking + (s.blocking - q.blocking) * t;
        // Fades sideways and along the trail: halfway to the edge, halfway along and with blocking
        // 0.8, e = 0.707 * 0.5 * 0.8 = 0.28, so the factor is 0.72. The tests above guarantee a
        // halfWidth over 0.
        float e = std::cos(kHalfPi * dist / halfWidth) * (1 - D / trailLength) * c;
        // Only points with a greater z than the trail's centre fade with height; those below keep
        // the full effect down to halfHeight.
        if (zc < ph.z) {
            const float up = std::cos(kHalfPi * dz / halfHeight);
            e *= up * up;
        }
        factor = 1 - e;
        return;
    }
}
