// The scenery design's trees: drawn through the scenery's tree batch, picked by their two quads.
#include "SimDsgn/Scenery/DsgnScenery.h"

#include "SimDsgn/Scenery/DsgnTree.h"

#include "Sim/Frame/SimLinks.h"
#include "Sim/Scenery/SimTree.h"

#include "Q3D/CameraMath.h"
#include "Q3D/Picking.h"
#include "foundation/core/NullArgs.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

namespace {

// Picks and draws the trees of singleGroup and of the groups in treeGroups. Picking tests the ray
// against a tree's bounding sphere, then against its two crossed quads, and records hits in the
// caller's array. Drawing prepares the matrices once per call, then lets each tree cull itself and
// append its record between the batch's Begin and End. Both use the same walk over a group, which
// prefetches trees ahead.
SFloat3 DsgnTreeQuadCorner(const CDsgnTree& tree, double x, double y, double z) {
    SDouble3 p;
    VecTransform_d3_d4x4({x, y, z}, tree.matrix, p);
    return {float(p.x), float(p.y), float(p.z)};
}

// Trees a frame's walk asks for ahead of the one it visits: each lives in its own block, and the walk
// waits on memory more than it computes.
constexpr int32_t kDsgnTreePrefetchAhead = 8;

// Trees of a group, last first.
template <class Visit>
void ForEachDsgnTreeOf(CDsgnTreeGroup* group, Visit visit) {
    CDsgnTree* const* trees = group->trees.items;
    for (int32_t t = group->trees.count - 1; t >= 0; --t) {
        // With 20 trees, visiting index 19 asks for 11; from index 7 down there is nothing left to
        // ask for.
        if (t >= kDsgnTreePrefetchAhead) {
            const CDsgnTree* ahead = trees[t - kDsgnTreePrefetchAhead];
            __builtin_prefetch(&ahead->centre);
            __builtin_prefetch(&ahead->record);
        }
        visit(*trees[t]);
    }
}

} // namespace

bool CDsgnScenery::IntersectTreeQuads(const CDsgnTree& tree, const SPickRay& ray, float* t, float* distance) {
    // The tree's origin is the middle of its foot, so a tree 4 wide and 10 high spans -2 to 2
    // across and 0 to 10 up.
    const double w = tree.Width / 2, h = tree.Height;
    SPickHit hit;
    SFloat3 point;
    // Across the tree's x axis, then across its y axis.
    if (IntersectRayAndQuadF(ray, DsgnTreeQuadCorner(tree, -w, 0, h), DsgnTreeQuadCorner(tree, w, 0, h), DsgnTreeQuadCorner(tree, w, 0, 0),
                             DsgnTreeQuadCorner(tree, -w, 0, 0), &hit, &point) ||
        IntersectRayAndQuadF(ray, DsgnTreeQuadCorner(tree, 0, -w, h), DsgnTreeQuadCorner(tree, 0, w, h), DsgnTreeQuadCorner(tree, 0, w, 0),
                             DsgnTreeQuadCorner(tree, 0, -w, 0), &hit, &point)) {
        *t = hit.t;
        *distance = hit.distance;
        // The second quad is tried only when the first misses; on a miss of both, the outputs stay
        // untouched.
        return true;
    }
    return false;
}

void CDsgnScenery::PickTrees(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) {
    if (AnyNull(ray, faces))
        return;
    const SPickRay r = {ray->origin, ray->direction, ray->values[0], ray->values[1], ray->values[2], ray->flag};
    auto pick = [&](CDsgnTree& tree) {
        SPickSphereHit sphere;
        // Spares most of the work for a missed tree: the quad test transforms up to eight corners.
        // The sphere encloses both quads, so no hit is lost.
        if (!IntersectRayAndSphereD(r, tree.centre, tree.radius, &sphere))
            return;
        float t = 0, distance = 0;
        if (IntersectTreeQuads(tree, r, &t, &distance))
            faces->Record({&tree, nullptr, {0, 0, 0}, t, distance, kind, -1, 0, 0}, r.nearestOnly);
    };
    for (int32_t k = treeGroups.count - 1; k >= 0; --k)
        ForEachDsgnTreeOf(treeGroups.items[k], pick);
    ForEachDsgnTreeOf(singleGroup, pick);
}

void CDsgnScenery::RenderTrees(const SViewDrawContext* context) {
    if (!treeBatch || !context)
        return;
    CSimCamera* camera = context->camera;
    // Points are row vectors: scenery to global, then to camera, then to projection.
    SDouble4x4 toCamera, toProjection;
    MatrixMultiplyAffine_d4x4(MatrixHorToGlb, *camera->GetInverseMatrix(), toCamera);
    MatrixMultiply_d4x4(toCamera, camera->GetDeviceCamera()->projection, toProjection);
    // Row 3 is the camera's global position; the batch gets it in the scenery frame, where the
    // tree records are placed.
    const SDouble4x4& cameraMatrix = *camera->GetMatrix();
    SFloat3 cameraPosition;
    VecTransform_d3_d4x4_f3({cameraMatrix.m[3][0], cameraMatrix.m[3][1], cameraMatrix.m[3][2]}, glbToHor,
                            cameraPosition);
    treeBatch->Begin(&toProjection, treesTexture, &cameraPosition);
    const CQ3DCamera& view = *camera->GetDeviceCamera();
    auto add = [&](CDsgnTree& tree) { tree.AddToBatch(view, toCamera, treeBatch); };
    ForEachDsgnTreeOf(singleGroup, add);
    for (int32_t k = treeGroups.count - 1; k >= 0; --k)
        ForEachDsgnTreeOf(treeGroups.items[k], add);
    treeBatch->End();
}
