// CSimCalcMesh: a closed triangle mesh for hydrostatics at design time: cut by a waterline plane,
// the submerged part's area properties and the still-water pressure force and moment on it.
#pragma once

#include "foundation/containers/ItemArray.h"
#include "foundation/core/Object.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

struct SCalcVertex {
    SFloat3 position;
    SFloat3 normal;
};

struct SCalcTriangle {
    SFloat3 normal; // unit; 0 for a degenerate triangle
    float area;
    int32_t index[3];
};

// One per triangle a cut crosses: the waterline piece with the normals at its ends.
struct SCalcSegment {
    SFloat3 p1, p2;
    SFloat3 n1, n2;
};

// The area record: see CSimCalcMesh::CalcAreaRecord.
struct SCalcAreaRecord {
    float area;
    SFloat3 centroid;
    SFloat3 projectedNegative;   // Ax-, Ay-, Az-
    SFloat3 projectedPositive;   // Ax+, Ay+, Az+
    SFloat3 centroidXNegative, centroidXPositive;
    SFloat3 centroidYNegative, centroidYPositive;
    SFloat3 centroidZNegative, centroidZPositive;
    SFloat3 secondMomentPositive;
    SFloat3 secondMomentNegative;
};
static_assert(sizeof(SCalcAreaRecord) == 34 * sizeof(float));

class CSimCalcMesh : public CObject {
public:
    // Fewer than 3 indices: an empty mesh. A remainder of the index count is ignored.
    CSimCalcMesh(int32_t indexCount, const SFloat3* positions, int32_t vertexCount, const int32_t* indices);
    ~CSimCalcMesh() override;
    CSimCalcMesh(const CSimCalcMesh&) = delete;
    CSimCalcMesh& operator=(const CSimCalcMesh&) = delete;

    virtual int32_t GetIndexCount() { return 3 * triangleCount; }
    virtual void GetIndices(int32_t* out);
    virtual int32_t GetVertexCount() { return vertexCount; }
    virtual void GetVertices(SFloat3* out);

    // The part on the positive side of the plane (a x + b y + c z + d > 0), a new mesh the caller
    // deletes; one segment per crossed triangle is appended to the list when one is given.
    CSimCalcMesh* CutByPlane(const SFloat4& cutPlane, CItemArray<SCalcSegment>* segments);
    void CalcAreaRecord(SCalcAreaRecord& out);
    // Force and moment about the origin of the pressure rho g (plane distance) on the triangles.
    void CalcPressureForce(float out[6], float density);

    bool cut = false;
    SFloat4 plane = {0, 0, -1, 0}; // the plane of the last cut; depth below z = 0 for a built mesh
    int32_t triangleCount = 0;
    SCalcTriangle* triangles = nullptr;
    int32_t vertexCount = 0;
    SCalcVertex* vertices = nullptr;

private:
    CSimCalcMesh() = default;
};
