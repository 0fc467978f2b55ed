// The tree batch's buffers and draw cycle, and per-tile tree drawing and picking.
#include "Sim/Scenery/SimTree.h"

#include "Sim/Frame/SimLinks.h"
#include "Sim/Scenery/SceneryEffects.h"

#include "Q3D/CameraMath.h"
#include "Q3D/Picking.h"
#include "Q3D/Q3DDevice.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cstring>

// Two upright quads crossing on the z axis, one in the plane y = 0 and one in x = 0, each one unit
// wide and high with its foot at z = 0. The texture coordinates cover a quarter of the atlas each
// way, with v = 0 at the top; the tree's own offsets move them to its cell.
const STreeCorner kUnitTreeCorners[8] = {
    {-0.5f, 0, 1, 0, 0},    {0.5f, 0, 1, 0.25f, 0},    {-0.5f, 0, 0, 0, 0.25f}, {0.5f, 0, 0, 0.25f, 0.25f},
    {0, -0.5f, 1, 0, 0},    {0, 0.5f, 1, 0.25f, 0},    {0, -0.5f, 0, 0, 0.25f}, {0, 0.5f, 0, 0.25f, 0.25f},
};
// Two triangles per quad sharing a diagonal; the second quad repeats the first with 4 added.
const uint16_t kUnitTreeIndices[12] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};

namespace {

// Stream frequency settings of the device.
constexpr uint32_t kIndexedData = 1u << 30;
constexpr uint32_t kInstanceData = 2u << 30;

void SetFrequency(CQ3DDevice* device, uint32_t stream, uint32_t setting) {
    const HRESULT result = device->Direct3DDevice()->SetStreamSourceFreq(stream, setting);
    if (D3DFailed(result))
        D3DThrow(result, StrW(u": IDirect3DDevice9::SetStreamSourceFreq(...)"));
}

} // namespace

// Corners and indices are written once here and stay the same for all batches. The instance buffer
// is left unfilled until Begin locks it.
CSimTreeBatch::CSimTreeBatch(CSimManager* managerValue, CFXTrees* effectValue)
    : effect(effectValue), manager(managerValue) {
    CQ3DBufferManager* buffers = manager->GetDevice()->bufferManager;
    geometryBuffer = buffers->CreateVertexBuffer(8, sizeof(STreeCorner), false);
    indexBuffer = buffers->CreateIndexBuffer(12, D3DFMT_INDEX16, false);
    instanceBuffer = buffers->CreateVertexBuffer(kTreeBatchInstances, kTreeInstanceBytes, true);
    std::memcpy(geometryBuffer->buffer->Lock(0, 0, 0), kUnitTreeCorners, sizeof(kUnitTreeCorners));
    geometryBuffer->buffer->Unlock();
    std::memcpy(indexBuffer->buffer->Lock(0, 0, 0), kUnitTreeIndices, sizeof(kUnitTreeIndices));
    indexBuffer->buffer->Unlock();
}

CSimTreeBatch::~CSimTreeBatch() { Release(); }

// Clearing the pointers matters because the destructor calls this again: after an explicit Release
// it must not hand back the same buffers twice.
void CSimTreeBatch::Release() {
    CQ3DBufferManager* buffers = manager->GetDevice()->bufferManager;
    buffers->ReleaseBuffer(indexBuffer);
    indexBuffer = nullptr;
    buffers->ReleaseBuffer(instanceBuffer);
    instanceBuffer = nullptr;
    buffers->ReleaseBuffer(geometryBuffer);
    geometryBuffer = nullptr;
}

// Discarding gives fresh memory while the device may still be reading the previous batch, so
// writing starts again at the first slot.
void CSimTreeBatch::LockInstances() {
    writePosition = static_cast<uint8_t*>(instanceBuffer->buffer->Lock(0, 0, D3DLOCK_DISCARD));
    instanceCount = 0;
}

// Stream 0 carries the corners and stream 1 the trees. Stream 0's frequency holds the instance
// count, so it is left to Flush, when the count is known.
void CSimTreeBatch::Begin(const SDouble4x4* objectToProjection, CQ3DTexture* texture, const SFloat3* cameraPosition) {
    CQ3DDevice* device = manager->GetDevice();
    batching = true;
    device->SetStreamSource(geometryBuffer, 0);
    device->SetStreamSource(instanceBuffer, 1);
    // Stream 1 moves on by one record per instance instead of per vertex.
    SetFrequency(device, 1, kInstanceData | 1);
    device->SetIndices(indexBuffer);
    // The quads are seen from both sides.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    if (CSceneryEffectLinks* links = SceneryEffectLinksGet())
        links->BeginTrees(effect, objectToProjection, texture, cameraPosition);
    LockInstances();
}

// The buffer has to be unlocked before the draw and locked again after it, which also resets the
// count. Without effect links the cycle still runs but nothing is drawn.
void CSimTreeBatch::Flush() {
    SetFrequency(manager->GetDevice(), 0, kIndexedData | uint32_t(instanceCount));
    instanceBuffer->buffer->Unlock();
    if (instanceCount > 0)
        if (CSceneryEffectLinks* links = SceneryEffectLinksGet())
            links->DrawTrees(effect, instanceCount);
    if (batching)
        LockInstances();
}

void CSimTreeBatch::End() {
    CQ3DDevice* device = manager->GetDevice();
    // Cleared before Flush, so that the last Flush does not lock the buffer again.
    batching = false;
    Flush();
    writePosition = nullptr;
    // Both streams go back to a frequency of 1; otherwise later ordinary draws would still be
    // instanced.
    SetFrequency(device, 0, 1);
    SetFrequency(device, 1, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

// Valid only between Begin and End, while the buffer is locked. The 1001st tree draws the first
// 1000 and then takes slot 0; the flush has to precede the copy because it replaces writePosition.
void CSimTreeBatch::Add(const CSimTree& tree) {
    if (instanceCount == kTreeBatchInstances)
        Flush();
    // The copy runs past the matrix: 48 bytes of matrix and the 12 of values, so the two must stay
    // adjacent and in this order in CSimTree.
    std::memcpy(writePosition, &tree.matrix, kTreeInstanceBytes);
    writePosition += kTreeInstanceBytes;
    ++instanceCount;
}

void SceneryRenderTrees(CSimTreeBatch* batch, const CItemArray<CSimTree>& trees, const SDouble4x4& horToGlb,
                        const SDouble4x4& glbToHor, CQ3DTexture* texture, const SViewDrawContext* context) {
    CSimCamera* camera = context->camera;
    const CQ3DCamera* view = camera->GetDeviceCamera();
    SDouble4x4 toCamera, toProjection;
    MatrixMultiply_d4x4(horToGlb, *camera->GetInverseMatrix(), toCamera);
    MatrixMultiply_d4x4(toCamera, view->projection, toProjection);
    const SDouble4x4& cameraMatrix = *camera->GetMatrix();
    SFloat3 cameraPosition;
    VecTransform_d3_d4x4_f3({cameraMatrix.m[3][0], cameraMatrix.m[3][1], cameraMatrix.m[3][2]}, glbToHor,
                            cameraPosition);
    batch->Begin(&toProjection, texture, &cameraPosition);
    for (int32_t k = trees.count - 1; k >= 0; --k) {
        const CSimTree& tree = trees.data[k];
        SFloat3 p;
        VecTransform_f3_d4x4(tree.position, toCamera, p);
        if (!view->IsSphereVisible(p, tree.radius))
            continue;
        // Camera-space x is the viewing distance, measured here to the near side of the tree's
        // sphere. Closer than the minimum distance, or with the camera inside the sphere, the size
        // stays at the maximum, which avoids dividing by zero or a negative number.
        const float d = p.x - tree.radius;
        float pixels = CQ3DCamera::kPixelSizeMax;
        if (d > CQ3DCamera::kPixelSizeMinDistance) {
            // With a pixelFactor of 1000, a 10 m tree at distance 500 comes to 20 pixels and is
            // left out if its minPixelSize is 20 or more.
            pixels = view->pixelFactor * tree.size / d;
            if (pixels > CQ3DCamera::kPixelSizeMax)
                pixels = CQ3DCamera::kPixelSizeMax;
        }
        if (tree.minPixelSize < pixels)
            batch->Add(tree);
    }
    batch->End();
}

namespace {

// Does on the processor what the instance matrix describes: a row (2, 0, 0, 5) takes a corner with
// x = 0.5 to 6.
SFloat3 PlaceCorner(const CSimTree& tree, const STreeCorner& c) {
    SFloat3 out;
    float* o = &out.x;
    for (int r = 0; r < 3; ++r)
        o[r] = tree.matrix[r][0] * c.x + tree.matrix[r][1] * c.y + tree.matrix[r][2] * c.z + tree.matrix[r][3];
    return out;
}

} // namespace

// The sphere test discards most work before any corner is placed. There is no on-screen size test,
// so a tree too small to be drawn can still be hit. Faces 0 and 1 are the first quad, 2 and 3 the
// second.
void SceneryPickTrees(const CItemArray<CSimTree>& trees, const SSimPickRay* ray, int32_t kind,
                      CQ3DPickedFaceArray* faces) {
    SPickRay r;
    r.origin = ray->origin;
    r.direction = ray->direction;
    r.nearDistance = ray->values[0];
    r.farDistance = ray->values[1];
    r.scale = ray->values[2];
    r.nearestOnly = ray->flag;
    for (int32_t k = trees.count - 1; k >= 0; --k) {
        CSimTree& tree = trees.data[k];
        SPickSphereHit sphere;
        const SDouble3 centre = {tree.position.x, tree.position.y, tree.position.z};
        if (!IntersectRayAndSphereD(r, centre, tree.radius, &sphere))
            continue;
        SFloat3 corners[8];
        for (int c = 0; c < 8; ++c)
            corners[c] = PlaceCorner(tree, kUnitTreeCorners[c]);
        for (int t = 0; t < 4; ++t) {
            const SFloat3& a = corners[kUnitTreeIndices[3 * t]];
            const SFloat3& b = corners[kUnitTreeIndices[3 * t + 1]];
            const SFloat3& c = corners[kUnitTreeIndices[3 * t + 2]];
            SPickHit hit;
            // The triangle test is tried with both windings, so a quad can be hit from behind as
            // well.
            if (IntersectRayAndTriangleF(r, a, b, c, &hit)) {
                AddFace(faces, &tree, nullptr, hit.t, hit.distance, kind, t, hit.u, hit.v, a, b, c, r.nearestOnly);
            } else if (IntersectRayAndTriangleF(r, a, c, b, &hit)) {
                // The weights of the reversed corners, given back in table order.
                AddFace(faces, &tree, nullptr, hit.t, hit.distance, kind, t, hit.v, hit.u, a, b, c, r.nearestOnly);
            }
        }
    }
}
