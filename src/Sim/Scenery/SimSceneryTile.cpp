// Tile ground heights, picking and the terrain and map passes.
#include "Sim/Scenery/SimSceneryTile.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Frame/SimLinks.h"
#include "Sim/Scenery/SceneryGrid.h"
#include "Sim/Scenery/SimHeightTree.h"
#include "Sim/Scenery/SimSceneryMap.h"

#include "Q3D/Picking.h"
#include "Q3D/Q3DDevice.h"
#include "foundation/core/MemMgr.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cmath>

namespace {

// Detail layers add their colours and keep the larger alpha.
constexpr SBlendMode kDetailBlend = {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE,
                                     D3DBLENDOP_MAX, D3DBLEND_ONE, D3DBLEND_ONE};

// Row 3 of a matrix holds its translation, so this takes the camera's global position into the
// tile frame. It stays in double until the result, because a float near 6.4 million metres has
// steps of half a metre.
SFloat3 CameraPositionIn(const SViewDrawContext* context, const SDouble4x4& glbToHor) {
    const SDouble4x4& m = *context->camera->GetMatrix();
    SFloat3 out;
    VecTransform_d3_d4x4_f3({m.m[3][0], m.m[3][1], m.m[3][2]}, glbToHor, out);
    return out;
}

} // namespace

CSimSceneryTile::~CSimSceneryTile() {
    delete grid;
    delete heightTree;
    // The device is asked for only when some buffer exists, so a tile that never got one is
    // deleted without touching it.
    CQ3DBufferManager* buffers =
        (vertexBuffer || iconVertexBuffer || detailVertexBuffer || indexBuffer || iconIndexBuffer || detailIndexBuffer)
            ? manager->GetDevice()->bufferManager
            : nullptr;
    if (buffers) {
        buffers->ReleaseBuffer(iconVertexBuffer);
        buffers->ReleaseBuffer(detailVertexBuffer);
        buffers->ReleaseBuffer(vertexBuffer);
    }
    MemMgrHeapFree(vertices);
    if (buffers) {
        buffers->ReleaseBuffer(iconIndexBuffer);
        buffers->ReleaseBuffer(detailIndexBuffer);
        buffers->ReleaseBuffer(indexBuffer);
    }
    MemMgrHeapFree(indices);
}

// The three fields belong together: drawing uses both matrices and GetGroundHeight the origin
// height. Writing MatrixHorToGlb directly would leave the other two stale. An origin 50 m further
// from the earth's centre than kSimEarthRadius gives an originHeight of 50.
void CSimSceneryTile::SetMatrix(const SDouble4x4* m) {
    MatrixHorToGlb = *m;
    MatrixInvert_d4x4(MatrixHorToGlb, glbToHor);
    const double x = m->m[3][0], y = m->m[3][1], z = m->m[3][2];
    originHeight = float(std::sqrt(x * x + y * y + z * z) - kSimEarthRadius);
}

// The tree's height is relative to the tile frame, so the origin height and a curvature term for
// the point's offset from the origin go in as well. p.z plays no part, and on false the output is
// left untouched.
bool CSimSceneryTile::GetGroundHeight(const SFloat3& p, float* height) const {
    if (!heightTree)
        return false;
    // Written as a negated test so that a NaN coordinate is refused too.
    if (!(p.x >= bounds.minX && p.x <= bounds.maxX && p.y >= bounds.minY && p.y <= bounds.maxY))
        return false;
    float h;
    if (!heightTree->GetHeight({p.x, p.y}, &h))
        return false;
    const double radius = kSimEarthRadius;
    const float offset[2] = {p.x, p.y};
    *height = float(originHeight + h - SimEarthCurvatureDrop(&radius, offset));
    return true;
}

// Tests each triangle of the memory copies, without looking at the tile's bounds. The face number
// reported is the triangle's place in the index list: face 2 uses indices 6, 7 and 8.
void CSimSceneryTile::PickTerrain(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) {
    // Filled by position, so it depends on the member order of SPickRay; SceneryPickTrees fills
    // the same record by name.
    const SPickRay r = {ray->origin, ray->direction, ray->values[0], ray->values[1], ray->values[2], ray->flag};
    const int32_t triangles = indexCount / 3;
    for (int32_t t = 0; t < triangles; ++t) {
        const STerrainVertex& a = vertices[indices[3 * t]];
        const STerrainVertex& b = vertices[indices[3 * t + 1]];
        const STerrainVertex& c = vertices[indices[3 * t + 2]];
        const SFloat3 v0 = {a.x, a.y, a.z}, v1 = {b.x, b.y, b.z}, v2 = {c.x, c.y, c.z};
        SPickHit hit;
        if (IntersectRayAndTriangleF(r, v0, v1, v2, &hit))
            AddFace(faces, this, nullptr, hit.t, hit.distance, kind, t, hit.u, hit.v, v0, v1, v2, r.nearestOnly);
    }
}

void CSimSceneryTile::RenderTerrain(const SViewDrawContext* context, int32_t pass, ISceneryTerrainEffect* effect,
                                    CSimSceneryBaseMaterial* baseMaterial) {
    if (vertexCount == 0 || !effect)
        return;
    SFloat3 light;
    // A direction is only rotated; the tile's translation must not enter it.
    VecRotate_f3_d4x4(context->lightDirection, glbToHor, light);
    SDouble4x4 toCamera;
    // Multiplied in double, since the two earth-sized translations nearly cancel here.
    MatrixMultiply_d4x4(MatrixHorToGlb, *context->camera->GetInverseMatrix(), toCamera);
    const SFloat3 cameraPosition = CameraPositionIn(context, glbToHor);
    CQ3DDevice* device = manager->GetDevice();
    device->SetIndices(indexBuffer);
    device->SetStreamSource(vertexBuffer, 0);
    effect->RenderBase(baseMaterial, &toCamera, &light, &cameraPosition, vertexCount, indexCount / 3);
    // Pass 0 draws the base alone. Other passes add the detail on top, which is why the base has
    // to be drawn first.
    if (pass == 0 || detailRanges.count == 0)
        return;
    device->EnableAlphaBlend(kDetailBlend);
    device->SetIndices(detailIndexBuffer);
    device->SetStreamSource(detailVertexBuffer, 0);
    effect->RenderDetail(&toCamera, &light, &cameraPosition, &detailRanges);
    device->DisableAlphaBlend();
}

void CSimSceneryTile::RenderMap(CSimSceneryMap* map, ISceneryMapEffect* effect, CQ3DTexture* icons) {
    // Terrain and icons are independent: a tile may have either one without the other.
    if ((vertexCount == 0 && iconVertexCount == 0) || !effect)
        return;
    SDouble4x4 toMap, toProjection;
    MatrixMultiply_d4x4(MatrixHorToGlb, map->globalToMap, toMap);
    MatrixMultiply_d4x4(toMap, map->mapToProjection, toProjection);
    CQ3DDevice* device = manager->GetDevice();
    if (vertexCount > 0) {
        device->SetIndices(indexBuffer);
        device->SetStreamSource(vertexBuffer, 0);
        effect->RenderTiles(&toMap, &toProjection, vertexCount, indexCount / 3);
    }
    if (iconVertexCount > 0) {
        device->EnableAlphaBlend(kQ3DOverlayBlend);
        device->SetIndices(iconIndexBuffer);
        device->SetStreamSource(iconVertexBuffer, 0);
        // Icons get the map and projection steps separately, unlike the terrain. The counts fit
        // quads of four vertices and two triangles: 40 vertices make 20 triangles.
        effect->RenderObjects(&toMap, &map->mapToProjection, icons, map->iconSize, iconVertexCount,
                              iconVertexCount / 2);
        device->DisableAlphaBlend();
    }
}
