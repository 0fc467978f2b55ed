// Global and centre-of-gravity frames, and the geographic conversions on the engine's sphere.
#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/core/ArgumentChecks.h"
#include "foundation/core/NullArgs.h"
#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cmath>
#include <cstring>

namespace {

// Below this distance from the polar axis (metres) the horizontal frame takes longitude 0.
constexpr double kPoleAxisDistance = 0.001;

// Equality written so that a NaN counts as different.
bool SameGeo(const SDouble3& a, const SDouble3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Returns the matrix by value, so a caller can build a horizontal frame at a computed point
// without naming a temporary.
SDouble4x4 HorToGlbAt(const SDouble3& p) {
    SDouble4x4 m;
    SimMatrixCreateHorToGlb(&m, &p);
    return m;
}

} // namespace

// Exported coordinate functions

void SimGeoToGlobal3(SDouble3* out, const SDouble3* geo) {
    // A null argument returns before anything is written, so the caller's output keeps its old
    // value.
    if (AnyNull(out, geo))
        return;
    const double r = kSimEarthRadius + geo->z;
    // Positive longitude turns towards minus y: longitude pi/2 on the equator lands at (0, -r, 0).
    // SimGlobalToGeo negates y to undo this, so the two signs must change together.
    const double cosLat = std::cos(geo->x);
    *out = {r * cosLat * std::cos(geo->y), -r * cosLat * std::sin(geo->y), r * std::sin(geo->x)};
}

void SimGeoToGlobal2(SDouble3* out, const double* geo) {
    if (AnyNull(out, geo))
        return;
    const SDouble3 g = {geo[0], geo[1], 0};
    SimGeoToGlobal3(out, &g);
}

void SimGlobalToGeo(SDouble3* out, const SDouble3* p) {
    if (AnyNull(out, p))
        return;
    // Taking the latitude from the distance to the axis keeps it defined at the poles, where rxy
    // is 0 and atan2 gives plus or minus pi/2.
    const double rxy = std::sqrt(p->x * p->x + p->y * p->y);
    *out = {std::atan2(p->z, rxy), std::atan2(-p->y, p->x),
            std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z) - kSimEarthRadius};
}

// The rows are north, east, up and the origin, in global axes. At (R, 0, 0) they are (0, 0, 1),
// (0, -1, 0), (1, 0, 0) and the point itself.
void SimMatrixCreateHorToGlb(SDouble4x4* out, const SDouble3* p) {
    if (AnyNull(out, p))
        return;
    const double rxy = std::sqrt(p->x * p->x + p->y * p->y);
    const double r = std::sqrt(rxy * rxy + p->z * p->z);
    const double sinPhi = p->z / r, cosPhi = rxy / r;
    double a = 1, b = 0;
    if (rxy > kPoleAxisDistance) {
        a = p->x / rxy;
        b = p->y / rxy;
    }
    *out = {{{-a * sinPhi, -b * sinPhi, cosPhi, 0},
             {b, -a, 0, 0},
             {a * cosPhi, b * cosPhi, sinPhi, 0},
             {p->x, p->y, p->z, 1}}};
}

// With the earth's radius, an offset of (1000, 0) gives about -0.078 m.
double SimEarthCurvatureDrop(const double* radius, const float* offset) {
    const double x = offset[0], y = offset[1];
    return std::sqrt(*radius * *radius - (x * x + y * y)) - *radius;
}

// CSimGlobalFrame

CSimGlobalFrame::CSimGlobalFrame(const GUID& objectIdValue, const GUID& frameGuid, CSimManager* manager,
                                 uint32_t kinds, uint32_t creationFlags)
    : CSimFrame(frameGuid, manager, creationFlags), objectId(objectIdValue), kindFlags(kinds) {
    globalFrame = this;
    // Latitude, longitude and height 0, which matches the initial geoPosition; with the inverse
    // taken next, both caches start valid and cacheFlags can start at 0.
    horToGlb = HorToGlbAt({kSimEarthRadius, 0, 0});
    MatrixInvert_d4x4(horToGlb, glbToHor);
}

const SDouble4x4* CSimGlobalFrame::GetGlbToHorMatrix() {
    // Inverted on the first request after a change, so repeated moves between reads cost one
    // inversion.
    if (cacheFlags & 0x2) {
        MatrixInvert_d4x4(horToGlb, glbToHor);
        cacheFlags &= ~0x2u;
    }
    return &glbToHor;
}

const SDouble3* CSimGlobalFrame::GetGeoPosition() {
    if (cacheFlags & 0x1) {
        SimGlobalToGeo(&geoPosition, reinterpret_cast<const SDouble3*>(horToGlb.m[3]));
        cacheFlags &= ~0x1u;
    }
    return &geoPosition;
}

void CSimGlobalFrame::SetOpacity(float value) {
    // The negated test also catches NaN, for which value > 0 is false.
    if (!(value > 0))
        opacity = 0;
    else if (value >= 1)
        opacity = 1.0f;
    else
        opacity = value;
}

void CSimGlobalFrame::SetHorToGlbMatrix(const SDouble4x4* m) {
    if (!m || MatrixIsEqual_d4x4(horToGlb, *m))
        return;
    horToGlb = *m;
    // Both derived values go stale together; each getter clears its own bit.
    cacheFlags |= 0x3;
    MarkSubtreeDirty();
    SetChanged(true);
}

void CSimGlobalFrame::SetGeoPosition(const SDouble3* geo) {
    // A NaN or infinite place would reach a running boat's state: the frame stays where it is.
    if (!geo || !AllFinite({geo->x, geo->y, geo->z}))
        return;
    if (SameGeo(*GetGeoPosition(), *geo))
        return;
    SDouble3 p;
    SimGeoToGlobal3(&p, geo);
    const SDouble4x4 m = HorToGlbAt(p);
    SetHorToGlbMatrix(&m);
    // Must follow SetHorToGlbMatrix, which marks the geographic position stale. Storing the given
    // value and clearing the bit avoids a round trip through the matrix, so a longitude of 4 reads
    // back as 4 and not as 4 - 2 pi.
    geoPosition = *geo;
    cacheFlags &= ~0x1u;
}

// CSimCGFrame

CSimCGFrame::CSimCGFrame(const GUID& objectIdValue, const GUID& frameGuid, CSimManager* manager)
    : CSimGlobalFrame(objectIdValue, frameGuid, manager, kGlobalFrameSimulated, 0) {}

// The kept pair is checked against the current angle on each call, so code that writes angles has
// nothing to invalidate.
void CSimCGFrame::AngleSinCos(int axis, double& sine, double& cosine) {
    const float angle = angles[axis];
    const uint32_t bit = 1u << axis;
    // Bitwise, so that -0 and NaN angles get their own values.
    if (!(trigKept & bit) || std::memcmp(&trigAngles[axis], &angle, sizeof angle) != 0) {
        SinCosD(angle, trigSines[axis], trigCosines[axis]);
        trigAngles[axis] = angle;
        trigKept |= bit;
    }
    sine = trigSines[axis];
    cosine = trigCosines[axis];
}

// Each rotation is put in front of m, so the last one applied here, about x, acts on a point
// first.
void CSimCGFrame::ApplyRotation(SDouble4x4& m) {
    double s, c;
    AngleSinCos(2, s, c);
    MatrixPreRotateZ_d4x4(c, s, m);
    AngleSinCos(1, s, c);
    MatrixPreRotateY_d4x4(c, s, m);
    AngleSinCos(0, s, c);
    MatrixPreRotateX_d4x4(c, s, m);
    // The shift is rotated by the already turned matrix, which makes the centre of gravity land on
    // the origin m had on entry, whatever the angles.
    const SDouble3 minusCentre = {-centreOfGravity.x, -centreOfGravity.y, -centreOfGravity.z};
    SDouble3 shift;
    VecRotate_d3_d4x4(minusCentre, m, shift);
    m.m[3][0] += shift.x;
    m.m[3][1] += shift.y;
    m.m[3][2] += shift.z;
}

void CSimCGFrame::SetCenterOfGravity(const SFloat3* centre) {
    const SFloat3& c = centreOfGravity;
    if (c.x == centre->x && c.y == centre->y && c.z == centre->z)
        return;
    centreOfGravity = *centre;
    MarkDirty();
}

void CSimCGFrame::SetAngles(const SFloat3* values) {
    // Reduced before comparing, so the test sees the stored form: 7 becomes about 0.717, and
    // setting 7 again changes nothing.
    const float x = ReduceAngleF(values->x), y = ReduceAngleF(values->y), z = ReduceAngleF(values->z);
    if (angles[0] == x && angles[1] == y && angles[2] == z)
        return;
    angles[0] = x;
    angles[1] = y;
    angles[2] = z;
    MarkDirty();
}

// The effective position is turned into global axes at the target and subtracted to find the
// origin, where the final matrix is built. The axes at the two places differ by roughly the offset
// over the earth's radius, so the method suits offsets that are tiny beside that radius.
void CSimCGFrame::SetGlobalPosition(const SDouble3* target) {
    const SDouble4x4 atTarget = HorToGlbAt(*target);
    SDouble3 v;
    VecRotate_d3_d4x4(*GetEffectivePosition(), atTarget, v);
    const SDouble3 origin = {target->x - v.x, target->y - v.y, target->z - v.z};
    const SDouble4x4 m = HorToGlbAt(origin);
    SetHorToGlbMatrix(&m);
}
