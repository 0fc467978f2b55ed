// CSimHydro: the water's (or the ground's) loads on a closed triangle mesh of a hull or foil: the
// hydrostatic and wave pressure, a pressure drag of the flow hitting the surface and a skin
// friction along it, integrated over the submerged part with triangles cut at the waterline.
#pragma once

#include "Sim/Frame/SimCollision.h"
#include "Sim/Sea/SimHydroPoint.h"

#include "foundation/core/Object.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimBaseScenery;
class CSimScene;
struct SHydroMeshShape;

// The area properties of a mesh (16 floats): total area, projected areas on the planes normal to x,
// y and z, the area's centroid and the centroids of the three projections (0 where the weight sum is
// at most 1e-12).
struct SHydroArea {
    float area;
    float projected[3];
    SFloat3 centroid;
    SFloat3 centroidX; // (0, y, z)
    SFloat3 centroidY; // (x, 0, z)
    SFloat3 centroidZ; // (x, y, 0)
};
static_assert(sizeof(SHydroArea) == 16 * sizeof(float));

struct SHydroTriangle {
    SFloat3 normal; // unit, (p1 - p0) x (p2 - p0); zero for a degenerate triangle
    float area;
    float projected[3];
    SFloat3 centroid;
    int32_t indices[3];
    double areaTwelfth; // area / 12: the weight unit of a load linear over the triangle
};

struct SHydroVertex {
    SHydroPoint* point;
    SFloat3 normal;       // unit sum of the triangles' normals
    float dragPressure;   // Pa
    SFloat3 friction;     // N/m^2
    SFloat3 frictionMoment;
    // The point's mesh position (set with the mesh) and its state, copied in every CalcForces so that
    // the triangle pass reads this array alone.
    SFloat3 position;
    float pressure; // Pa; 0 above the surface
    float depth;      // m
    int32_t side;
};

// What one unit of a vertex's load adds over all triangles of the vertex: a pressure p gives force
// p force and moment p moment, a friction stress f gives f area.
struct SHydroVertexWeight {
    SDouble3 force;  // sum of -area n / 3
    SDouble3 moment; // sum of area n x (p0 + p1 + p2 + p_vertex) / 12
    double area;     // sum of the triangles' areas
};

// Where a triangle crosses the waterline: its two crossings (mesh positions), the normal flow speed at
// each (0 unless drag was asked for) and the normals there.
struct SHydroWaterline {
    SFloat3 points[2];
    float normalFlow[2];
    SFloat3 normals[2];
};

// What CalcForces is asked for besides the mesh.
struct SHydroForceInput {
    CSimScene* scene;
    const SDouble4x4* horToGlb; // the horizontal frame in which depths are measured
    const SDouble4x4* glbToFrame; // its rotation carries flows into frame axes
    float dtInverse;
    float density; // kg/m^3
    float dragCoefficient;
    float frictionCoefficient;
    bool waterMode;       // false: the ground (the scene's scenery)
    bool recordWaterline;
    const float* plane;   // a, b, c, d handed to the wave query, or null
};

// The ground under hydrodynamic points from a scenery (what a scene's GetGroundHeights does with its
// scenery): height and depth along the vertical of the horizontal frame whose global origin is the
// reference, and the side; -1e12 and side -1 where the scenery has no ground.
void SimHydroGroundHeights(CSimBaseScenery* scenery, SHydroPoint* points, int32_t count, const SDouble3* reference);

class CSimHydro : public CObject {
public:
    CSimHydro() = default;
    ~CSimHydro() override;

    virtual int32_t GetIndexCount() { return 3 * triangleCount; }
    virtual void GetIndices(int32_t* out);
    virtual int32_t GetVertexCount() { return vertexCount; }
    virtual void GetVertices(SFloat3* out);
    // Index count 0 gives an empty mesh, and so do indices outside the vertex array; a count that is
    // not a multiple of 3 drops the last incomplete triangle.
    virtual void SetMesh(const SFloat3* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount);

    // Points placed by the frame's global matrix.
    void TransformPoints(const SDouble4x4* globalMatrix);
    void StorePreviousPoints();
    // Force records: force and moment about the frame's origin, in frame axes. Drag and friction may
    // be null (not computed, left untouched).
    void CalcForces(SHydroArea* wetted, SimForceValues* pressure, SimForceValues* drag, SimForceValues* friction,
                    const SHydroForceInput& input);
    // The plan-view box of the waterline segments the last CalcForces recorded; all four 0 without one.
    void GetWaterlineBounds(float& xMin, float& xMax, float& yMin, float& yMax) const;

    SHydroArea meshArea = {};
    int32_t waterlineCount = 0;
    SHydroWaterline* waterlines = nullptr; // one slot per triangle once used
    int32_t triangleCount = 0;
    SHydroTriangle* triangles = nullptr; // the shape's, read only
    int32_t pointCount = 0;
    SHydroPoint* points = nullptr;
    int32_t vertexCount = 0;
    SHydroVertex* vertices = nullptr;
    SHydroVertexWeight* vertexWeights = nullptr; // one per vertex, the shape's, read only

private:
    const SHydroMeshShape* shape = nullptr; // what the mesh gives by itself, shared with equal meshes
    void FreeBuffers();
};
