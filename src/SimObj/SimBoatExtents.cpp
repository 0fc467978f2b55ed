// The boat's extents: foremost and highest point and largest horizontal radius in the boat frame.
#include "SimObj/SimBoat.h"

#include "Sim/Mesh/SimMesh.h"

#include "foundation/maths/Vectors.h"

#include <cmath>

namespace {

// Gathers the boat's extents by running every vertex of the finest listed mesh level through one
// accumulator, which CalcExtents then copies into the boat. The boat's own meshes are taken as
// they are, while hull meshes first pass through their effective matrix. The huge negative
// starting values let the first vertex win; without meshes they remain, apart from a highest point
// set by the mast.
struct SExtents {
    SFloat3 foremost = {-1e32f, 0, 0};
    SFloat3 highest = {0, 0, -1e32f};
    float radius = 0;
};

// The first level of detail's vertices, through the matrix when there is one.
void MeshExtentsAccumulate(CSimMesh* mesh, const SDouble4x4* matrix, SExtents& e) {
    if (!mesh || mesh->levels.count == 0)
        return;
    CSimMeshLOD* lod = mesh->levels.items[0];
    const SMeshVertex* vertices = lod->GetVertices();
    for (int32_t i = 0; i < lod->GetVertexCount(); ++i) {
        SFloat3 p = vertices[i].position;
        if (matrix)
            VecTransform_f3_d4x4(vertices[i].position, *matrix, p);
        if (p.x > e.foremost.x)
            e.foremost = p;
        if (p.z > e.highest.z)
            e.highest = p;
        // Measured from the frame's origin, not from the middle of the mesh.
        const float r = std::sqrt(p.x * p.x + p.y * p.y);
        if (r > e.radius)
            e.radius = r;
    }
}

void FrameMeshExtents(CSimFrame* frame, const SDouble4x4* matrix, SExtents& e) {
    for (int32_t i = 0; i < frame->visuals.count; ++i)
        MeshExtentsAccumulate(frame->visuals.items[i]->GetMesh(), matrix, e);
}

} // namespace

void CSimBoat::CalcExtents() {
    SExtents e;
    FrameMeshExtents(this, nullptr, e);
    for (int32_t i = hulls.count - 1; i >= 0; --i)
        FrameMeshExtents(hulls.items[i], hulls.items[i]->GetEffectiveMatrix(), e);
    if (mast) {
        const SDouble3& m = *mast->GetEffectivePosition();
        // The mast is taken as upright: a foot at z = 1.5 with a length of 18 puts the top at
        // 19.5. It can raise the highest point but leaves the foremost point and the radius alone.
        const float top = float(m.z) + mast->length;
        if (top > e.highest.z)
            e.highest = {float(m.x), float(m.y), top};
    }
    foremostPoint = e.foremost;
    highestPoint = e.highest;
    largestRadius = e.radius;
}
