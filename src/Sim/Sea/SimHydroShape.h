// What a hydro mesh gives by itself, before any water touches it: the triangles' records, the merged
// points, the vertices' normals and load weights, the area record. It is worked out once per distinct
// mesh and shared by every hydro object holding an equal mesh (each physics tree built from one design
// sets the same hull and foil meshes again).
#pragma once

#include "Sim/Sea/SimHydro.h"

#include <cmath>
#include <cstdint>

// Sums of an area record in double precision.
struct SHydroAreaSums {
    double a = 0, ax = 0, ay = 0, az = 0;
    double c[3] = {}, cx[2] = {}, cy[2] = {}, cz[2] = {};

    void Add(double area, const double projected[3], const SFloat3& centroid) {
        a += area;
        ax += projected[0];
        ay += projected[1];
        az += projected[2];
        c[0] += area * centroid.x;
        c[1] += area * centroid.y;
        c[2] += area * centroid.z;
        cx[0] += projected[0] * centroid.y;
        cx[1] += projected[0] * centroid.z;
        cy[0] += projected[1] * centroid.x;
        cy[1] += projected[1] * centroid.z;
        cz[0] += projected[2] * centroid.x;
        cz[1] += projected[2] * centroid.y;
    }

    void Write(SHydroArea& out) const {
        const auto ratio = [](double v, double w) { return w > 1e-12 ? float(v / w) : 0.0f; };
        out.area = float(a);
        out.projected[0] = float(ax);
        out.projected[1] = float(ay);
        out.projected[2] = float(az);
        out.centroid = {ratio(c[0], a), ratio(c[1], a), ratio(c[2], a)};
        out.centroidX = {0, ratio(cx[0], ax), ratio(cx[1], ax)};
        out.centroidY = {ratio(cy[0], ay), 0, ratio(cy[1], ay)};
        out.centroidZ = {ratio(cz[0], az), ratio(cz[1], az), 0};
    }
};

// Area, projected areas and centroid of a triangle; the normal from its vertex order.
inline void HydroTriangleRecord(const SFloat3& p0, const SFloat3& p1, const SFloat3& p2, SFloat3& normal,
                                double& area, double projected[3], SFloat3& centroid) {
    const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
    const double e2[3] = {double(p2.x) - p0.x, double(p2.y) - p0.y, double(p2.z) - p0.z};
    const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    normal = length < 1e-12 ? SFloat3{0, 0, 0}
                            : SFloat3{float(c[0] / length), float(c[1] / length), float(c[2] / length)};
    area = 0.5 * length;
    projected[0] = 0.5 * std::fabs(c[0]);
    projected[1] = 0.5 * std::fabs(c[1]);
    projected[2] = 0.5 * std::fabs(c[2]);
    const float third = 1.0f / 3.0f;
    centroid = {(p0.x + p1.x + p2.x) * third, (p0.y + p1.y + p2.y) * third, (p0.z + p1.z + p2.z) * third};
}

struct SHydroMeshShape {
    int32_t vertexCount;
    int32_t triangleCount;
    int32_t pointCount;
    const SFloat3* vertices; // the mesh as given, its identity with the indices
    const int32_t* indices;  // 3 per triangle
    const SHydroTriangle* triangles;
    const SHydroVertexWeight* weights; // per vertex
    const SFloat3* normals;            // per vertex: unit sum of its triangles' normals, or zero
    const int32_t* pointOf;            // per vertex: its point
    const SFloat3* pointPositions;     // per point, first to last by first vertex
    SHydroArea area;
    int32_t references; // guarded by the shapes' lock
    SHydroMeshShape* next;
};

// The shape of the mesh with one more reference, shared with an equal mesh (bit for bit) already held.
// The indices must lie inside the vertices; both counts above 0. Throws std::bad_alloc like the heap.
const SHydroMeshShape* HydroMeshShapeAcquire(const SFloat3* vertices, int32_t vertexCount,
                                             const int32_t* indices, int32_t triangleCount);
// One reference less; the last frees the shape. Null: nothing.
void HydroMeshShapeRelease(const SHydroMeshShape* shape) noexcept;
