// Picking: rays against triangles, quads and spheres, and the array that records the hits.
#pragma once

#include "korvanel/Q3DLayer.h"
#include "korvanel/foundation/Vectors.h"

#include "foundation/core/Object.h"

#include <cstdint>

struct SPickRay {
    SDouble3 origin;
    SDouble3 direction;
    float nearDistance; // accepted range of distances
    float farDistance;
    float scale;        // distance = t x scale
    bool nearestOnly;   // handed to the add operations by the callers
};

struct SPickHit {
    float t;
    float distance;
    float u; // barycentric weight of the second vertex
    float v; // barycentric weight of the third vertex
};

struct SPickSphereHit {
    double tNear, tFar;
    double distanceNear, distanceFar;
    SDouble3 nearPoint, farPoint;
};

// The hits of a pick pass, in the order they were added.
class CQ3DPickedFaceArray : public CObject {
public:
    // Capacity 1.
    CQ3DPickedFaceArray();
    ~CQ3DPickedFaceArray() override;

    // Frees the records.
    virtual void Clear();
    virtual int32_t GetCount() const { return count; }
    virtual SPickedFace* GetFace(int32_t index) const { return &records[index]; }
    // Raises the capacity to n when needed; new records are zero-filled.
    virtual void SetCount(int32_t n);

    // Appends, or in nearest-only mode keeps the single record with the smallest t (the first of
    // equal ones).
    void Record(const SPickedFace& face, bool nearestOnly);

    int32_t capacity = 0;
    int32_t count = 0;
    SPickedFace* records = nullptr; // library heap
};

void AddFace(CQ3DPickedFaceArray* array, void* object, void* subObject, float t, float distance, int32_t kind,
             int32_t face, float u, float v, const SFloat3& v0, const SFloat3& v1, const SFloat3& v2,
             bool nearestOnly);
// Kind 0; the point is worked out in float.
void AddFaceD(CQ3DPickedFaceArray* array, void* object, void* subObject, float t, float distance, int32_t face,
              float u, float v, const SDouble3& v0, const SDouble3& v1, const SDouble3& v2, bool nearestOnly);
// A hit without a face: point (0, 0, 0), kind 0, face -1.
void AddHit(CQ3DPickedFaceArray* array, void* object, void* subObject, float t, float distance, float u, float v,
            bool nearestOnly);

// Moeller and Trumbore, "Fast, minimum storage ray/triangle intersection", Journal of Graphics Tools
// 2(1), 1997: one-sided (faces whose (v1 - v0) x (v2 - v0) points at the origin), edges and the
// range ends count as hits. Differences and products in double; t, u and v are kept as float.
bool IntersectRayAndTriangleF(const SPickRay& ray, const SFloat3& v0, const SFloat3& v1, const SFloat3& v2,
                              SPickHit* hit);
bool IntersectRayAndTriangleD(const SPickRay& ray, const SDouble3& v0, const SDouble3& v1, const SDouble3& v2,
                              SPickHit* hit);
// The direction is taken to be of unit length. A ray starting inside hits with a negative t near.
bool IntersectRayAndSphereD(const SPickRay& ray, const SDouble3& centre, double radius, SPickSphereHit* hit);
// Both sides: (p0, p1, p3), (p1, p2, p3), then the two reversed; the first hit wins.
bool IntersectRayAndQuadF(const SPickRay& ray, const SFloat3& p0, const SFloat3& p1, const SFloat3& p2,
                          const SFloat3& p3, SPickHit* hit, SFloat3* point);
