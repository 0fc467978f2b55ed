// Ray tests of picking and the picked-face array.
#include "Q3D/Picking.h"

#include "foundation/containers/Growth.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/MemMgr.h"

#include <cmath>
#include <cstring>

namespace {

// Faces nearer to edge-on than this (in units of the determinant) are not hit.
constexpr double kMinDeterminant = 0.0001;

// Working vector in double. Float and double corners are both converted to it, so one triangle
// test serves both public functions.
struct D3 {
    double x, y, z;
};
D3 Sub(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 ToD3(const SFloat3& p) { return {p.x, p.y, p.z}; }
D3 ToD3(const SDouble3& p) { return {p.x, p.y, p.z}; }

// Solves for the hit in units of the determinant and divides only once the ray is known to pass
// inside. With corners (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25,0.25,1) along (0,0,-1), det
// is 1, a and b are 0.25 and t is 1. A miss leaves hit untouched.
bool IntersectTriangle(const SPickRay& ray, const D3& v0, const D3& v1, const D3& v2, SPickHit* hit) {
    const D3 direction = ToD3(ray.direction);
    const D3 e1 = Sub(v1, v0), e2 = Sub(v2, v0);
    const D3 p = Cross(direction, e2);
    const double det = Dot(e1, p);
    // A face seen from behind has a negative determinant, so this one test drops back faces as
    // well as edge-on ones.
    if (det < kMinDeterminant)
        return false;
    const D3 s = Sub(ToD3(ray.origin), v0);
    const double a = Dot(s, p);
    if (a < 0 || a > det)
        return false;
    const D3 q = Cross(s, e1);
    const double b = Dot(direction, q);
    // a + b above det would make the weight of the first corner negative, which puts the point
    // beyond the edge opposite it.
    if (b < 0 || a + b > det)
        return false;
    const float t = float(Dot(e2, q) / det);
    // The range applies to the scaled distance, not to t.
    const float distance = t * ray.scale;
    if (distance < ray.nearDistance || distance > ray.farDistance)
        return false;
    hit->t = t;
    hit->distance = distance;
    hit->u = float(a / det);
    hit->v = float(b / det);
    return true;
}

SFloat3 Barycentric(float u, float v, const SFloat3& v0, const SFloat3& v1, const SFloat3& v2) {
    const float w = 1 - u - v;
    return {w * v0.x + u * v1.x + v * v2.x, w * v0.y + u * v1.y + v * v2.y, w * v0.z + u * v1.z + v * v2.z};
}

SFloat3 ToFloat(const SDouble3& p) { return {float(p.x), float(p.y), float(p.z)}; }

} // namespace

CQ3DPickedFaceArray::CQ3DPickedFaceArray() {
    records = static_cast<SPickedFace*>(MemMgrHeapAllocOrThrow(sizeof(SPickedFace)));
    capacity = 1;
}

CQ3DPickedFaceArray::~CQ3DPickedFaceArray() { MemMgrHeapFree(records); }

// Gives back the initial record too. Null records with capacity 0 is a valid state, from which
// Record and SetCount allocate again.
void CQ3DPickedFaceArray::Clear() {
    MemMgrHeapFree(records);
    records = nullptr;
    capacity = 0;
    count = 0;
}

void CQ3DPickedFaceArray::SetCount(int32_t n) {
    if (n < 0)
        n = 0;
    ArraySetCount(records, capacity, count, n);
}

// Nearest-only mode replaces the record just when exactly one exists; an empty array takes the
// first hit through the normal append. Hits with t of 5, 3 and 3 leave the first of the two at 3.
// The comparison uses t, not distance.
void CQ3DPickedFaceArray::Record(const SPickedFace& face, bool nearestOnly) {
    if (nearestOnly && count == 1) {
        if (face.t < records[0].t)
            records[0] = face;
        return;
    }
    if (count == capacity)
        ArrayReallocate(records, capacity, GrowCapacity(capacity));
    records[count++] = face;
}

void AddFace(CQ3DPickedFaceArray* array, void* object, void* subObject, float t, float distance, int32_t kind,
             int32_t face, float u, float v, const SFloat3& v0, const SFloat3& v1, const SFloat3& v2,
             bool nearestOnly) {
    // The array comes from the host's pick call: null or another kind of object records nothing.
    if (!HandleObjectOf<CQ3DPickedFaceArray>(array))
        return;
    const SFloat3 point = Barycentric(u, v, v0, v1, v2);
    array->Record({object, subObject, {point.x, point.y, point.z}, t, distance, kind, face, u, v}, nearestOnly);
}

void AddFaceD(CQ3DPickedFaceArray* array, void* object, void* subObject, float t, float distance, int32_t face,
              float u, float v, const SDouble3& v0, const SDouble3& v1, const SDouble3& v2, bool nearestOnly) {
    AddFace(array, object, subObject, t, distance, 0, face, u, v, ToFloat(v0), ToFloat(v1), ToFloat(v2),
            nearestOnly);
}

void AddHit(CQ3DPickedFaceArray* array, void* object, void* subObject, float t, float distance, float u, float v,
            bool nearestOnly) {
    // This path goes straight to Record without passing through AddFace, so it needs the handle
    // check itself.
    if (!HandleObjectOf<CQ3DPickedFaceArray>(array))
        return;
    array->Record({object, subObject, {0, 0, 0}, t, distance, 0, -1, u, v}, nearestOnly);
}

bool IntersectRayAndTriangleF(const SPickRay& ray, const SFloat3& v0, const SFloat3& v1, const SFloat3& v2,
                              SPickHit* hit) {
    return IntersectTriangle(ray, ToD3(v0), ToD3(v1), ToD3(v2), hit);
}

bool IntersectRayAndTriangleD(const SPickRay& ray, const SDouble3& v0, const SDouble3& v1, const SDouble3& v2,
                              SPickHit* hit) {
    return IntersectTriangle(ray, ToD3(v0), ToD3(v1), ToD3(v2), hit);
}

// b is the distance along the ray to the point nearest the centre, and disc is the squared
// half-length of the chord. From the origin along x, a centre at (5,0,0) with radius 2 gives b =
// 5, disc = 4 and t of 3 and 7. The formula omits the squared length of the direction, hence the
// need for a unit vector.
bool IntersectRayAndSphereD(const SPickRay& ray, const SDouble3& centre, double radius, SPickSphereHit* hit) {
    const D3 direction = ToD3(ray.direction), origin = ToD3(ray.origin);
    const D3 l = Sub(ToD3(centre), origin);
    const double b = Dot(direction, l);
    const double disc = b * b - (Dot(l, l) - radius * radius);
    // A tangent ray has disc = 0 and counts as a hit with both points equal.
    if (disc < 0)
        return false;
    const double s = std::sqrt(disc);
    const double tNear = b - s, tFar = b + s;
    const double distanceNear = ray.scale * tNear, distanceFar = ray.scale * tFar;
    // With a positive scale this asks whether the chord overlaps the accepted range, so the near
    // point may lie before nearDistance and the far point beyond farDistance.
    if (distanceFar < ray.nearDistance || distanceNear > ray.farDistance)
        return false;
    hit->tNear = tNear;
    hit->tFar = tFar;
    hit->distanceNear = distanceNear;
    hit->distanceFar = distanceFar;
    hit->nearPoint = {origin.x + direction.x * tNear, origin.y + direction.y * tNear, origin.z + direction.z * tNear};
    hit->farPoint = {origin.x + direction.x * tFar, origin.y + direction.y * tFar, origin.z + direction.z * tFar};
    return true;
}

bool IntersectRayAndQuadF(const SPickRay& ray, const SFloat3& p0, const SFloat3& p1, const SFloat3& p2,
                          const SFloat3& p3, SPickHit* hit, SFloat3* point) {
    // All four triangles share the diagonal from p1 to p3. The reversed pair is needed because the
    // triangle test is one-sided. u and v refer to the triangle that was hit, so the point is
    // worked out from that same row.
    const SFloat3* triangles[4][3] = {{&p0, &p1, &p3}, {&p1, &p2, &p3}, {&p0, &p3, &p1}, {&p3, &p2, &p1}};
    for (const auto& tri : triangles)
        if (IntersectRayAndTriangleF(ray, *tri[0], *tri[1], *tri[2], hit)) {
            *point = Barycentric(hit->u, hit->v, *tri[0], *tri[1], *tri[2]);
            return true;
        }
    return false;
}
