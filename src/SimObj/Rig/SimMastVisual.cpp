// The mast mesh: loading all levels into one buffer pair, drawing, picking on the bent axis.
#include "SimObj/Rig/SimMastVisual.h"

#include "SimObj/Rig/SimMast.h"

#include "Sim/Frame/SimGeometry.h"
#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/SimMesh.h"

#include "Q3D/Picking.h"
#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"
#include "fx/FXLighting.h"
#include "fx/FXParams.h"
#include "foundation/core/NullArgs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Floats 0 to 7 and 13 to 18 of the mesh vertex: the blend data stays behind.
SMastVertex MastVertexFrom(const SMeshVertex& in) {
    // The vertex is read as a plain float array, so the two copies rest on the field order of
    // SMeshVertex. GetPickedVertex writes back with the same offsets, and the two must change
    // together.
    const auto* f = reinterpret_cast<const float*>(&in);
    SMastVertex out;
    std::memcpy(out.values, f, 8 * sizeof(float));
    std::memcpy(out.values + 8, f + 13, 6 * sizeof(float));
    return out;
}

SFloat3 MastPosition(const SMastVertex& v) { return {v.values[0], v.values[1], v.values[2]}; }

} // namespace

CSimMastVisual::CSimMastVisual(CSimManager* managerValue, CSimMast* mastValue)
    : CSimVisual(managerValue), mast(mastValue) {}

CSimMastVisual::~CSimMastVisual() {
    ReleaseBuffers();
    delete material;
}

// The pointers are cleared with or without a device, so Render finds no vertex buffer and draws
// nothing until CreateBuffers has run again.
void CSimMastVisual::ReleaseBuffers() {
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (device) {
        device->bufferManager->ReleaseBuffer(vertexBuffer);
        device->bufferManager->ReleaseBuffer(indexBuffer);
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}

// Copies the vertex and index arrays to the device. The arrays stay filled afterwards because Pick
// and GetPickedVertex read them rather than the buffers. With no device or an empty mesh both
// buffer pointers stay null.
void CSimMastVisual::CreateBuffers() {
    ReleaseBuffers();
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (!device || vertices.count == 0 || indices.count == 0)
        return;
    CQ3DBufferManager* buffers = device->bufferManager;
    vertexBuffer = buffers->CreateVertexBuffer(uint32_t(vertices.count), sizeof(SMastVertex), false);
    std::memcpy(vertexBuffer->buffer->Lock(0, 0, 0), vertices.data, size_t(vertices.count) * sizeof(SMastVertex));
    vertexBuffer->buffer->Unlock();
    indexBuffer = buffers->CreateIndexBuffer(uint32_t(indices.count), D3DFMT_INDEX16, false);
    auto* out = static_cast<uint16_t*>(indexBuffer->buffer->Lock(0, 0, 0));
    // Narrowing to 16 bits keeps the value of an index that lies within its level: indices count
    // from the level's first vertex, and LoadMesh caps all levels together at kMastVerticesMax.
    for (int32_t i = 0; i < indices.count; ++i)
        out[i] = uint16_t(indices[i]);
    indexBuffer->buffer->Unlock();
}

void CSimMastVisual::LoadMesh(const StrW& name, int32_t* error) {
    *error = 0;
    if (name.Equals(fileName)) {
        mast->UpdateBendCurve();
        return;
    }
    SMeshFileLoaded loaded;
    StrW meshName;
    int32_t transparency = 0;
    MeshFileLoad(name, &meshName, loaded.levels, loaded.materials, &transparency, error);
    if (*error != 0)
        return;
    // The sums are 64-bit so that adding up the levels cannot wrap before the limit is tested; the
    // vertex total is narrowed to int32_t only after that test.
    int64_t total = 0, indexTotal = 0;
    for (int32_t i = 0; i < loaded.levels.count; ++i) {
        total += loaded.levels[i]->GetVertexCount();
        indexTotal += loaded.levels[i]->GetIndexCount();
    }
    if (total > kMastVerticesMax) {
        *error = kErrorMastTooManyVertices;
        return;
    }
    // No member changes before this line, which is what keeps the old mesh whole when the file
    // fails or holds too many vertices. A new check that can fail belongs above it.
    fileName = name;
    renderFlags = transparency == 2 ? 4 : 1;
    delete material;
    material = nullptr;
    if (loaded.materials.count > 0) {
        // The visual takes over the first material: it leaves the loaded list, and the destructor
        // or the next successful load deletes it.
        material = loaded.materials[0];
        loaded.materials.Delete(0);
        material->SetDevice(manager ? manager->GetDevice() : nullptr);
    }
    levels.SetCount(0);
    vertices.SetCount(0);
    indices.SetCount(0);
    vertices.SetCapacity(int32_t(total));
    indices.SetCapacity(int32_t(indexTotal));
    height = 0;
    radius = 0;
    for (int32_t i = 0; i < loaded.levels.count; ++i) {
        CSimMeshLOD* level = loaded.levels[i];
        // The record is added before the level's own data, while the array counts still equal its
        // first index and base vertex. If level 0 has 100 vertices and 300 indices, level 1 gets
        // baseVertex 100 and firstIndex 300.
        levels.Add({level->GetIndexCount(), indices.count, vertices.count, level->GetVertexCount(), level->sizeInPixels});
        const SMeshVertex* source = level->GetVertices();
        for (int32_t k = 0; k < level->GetVertexCount(); ++k) {
            const SMastVertex v = MastVertexFrom(source[k]);
            // Vertices of all levels count towards both sizes. The radius is the larger of |x| and
            // |y|, not the distance from the axis: a vertex at x 0.3, y 0.4 gives 0.4.
            height = std::max(height, v.values[2]);
            radius = std::max({radius, std::fabs(v.values[0]), std::fabs(v.values[1])});
            vertices.Add(v);
        }
        const uint32_t* list = level->GetIndices();
        for (int32_t k = 0; k < level->GetIndexCount(); ++k)
            indices.Add(list[k]);
    }
    CreateBuffers();
    stateFlags |= kVisualBoundsStale | kVisualGlobalCentreStale;
    if (frame)
        frame->SetFlagsUpChain(kFrameStructureStale);
    // The curve depends on the mesh height, so this has to follow the loop that measures it.
    mast->UpdateBendCurve();
}

void CSimMastVisual::Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass,
                            int32_t /*flag*/, CPtrList<CSimMeshDrawQueue>* /*queues*/) {
    CFXMast* effect = scene ? scene->GetMastEffect() : nullptr;
    if (AnyNull(context, record))
        return;
    const int32_t level = record->lod;
    if (!effect || !vertexBuffer || !material || level < 0 || level >= levels.count)
        return;
    CQ3DDevice* device = manager->GetDevice();
    device->SetIndices(indexBuffer);
    device->SetStreamSource(vertexBuffer, 0);
    FXBindDeclaration(device, (material->textureFlags & 0x2) ? effect->bumpDeclaration : effect->plainDeclaration);
    SDouble4x4 objToCamera;
    SFloat3 cameraPos, dirFromLight;
    SimCalcRenderMatrices(&objToCamera, &cameraPos, &dirFromLight, context, pass, frame);
    const SMastVisualLOD& lod = levels[level];
    // The curve and bending factor go to the effect with each draw, so a change of bending needs
    // no new vertex data. Passing baseVertex lets the indices stay relative to their level.
    effect->Render(*material, objToCamera, mast->bending, {mast->curveA, mast->curveB, mast->curveC}, dirFromLight,
                   *frame->GetDownDirection(), cameraPos, context->groundLightColour, record->opacity, lod.baseVertex,
                   lod.vertexCount, lod.firstIndex, lod.indexCount / 3);
}

void CSimMastVisual::Pick(const SSimPickRay* ray, int32_t kind, int32_t lod, CQ3DPickedFaceArray* faces) {
    if (lod < 0 || lod >= levels.count || AnyNull(ray, faces))
        return;
    const SMastVisualLOD& level = levels[lod];
    const SPickRay pickRay = {ray->origin, ray->direction, ray->values[0], ray->values[1], ray->values[2], ray->flag};
    for (int32_t t = level.indexCount / 3 - 1; t >= 0; --t) {
        // The face number reported below is first / 3, counted over the whole index array: with
        // firstIndex 300, triangle 2 starts at 306 and becomes face 102. GetPickedVertex
        // multiplies by 3 to get back to 306, which needs firstIndex to be a multiple of 3.
        const int32_t first = level.firstIndex + 3 * t;
        SFloat3 corner[3];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const uint32_t index = indices[first + k];
            // A triangle with an index beyond its level's vertices is skipped before that vertex
            // is read.
            inside = inside && index < uint32_t(level.vertexCount);
            if (!inside)
                break;
            corner[k] = MastPosition(vertices[level.baseVertex + int32_t(index)]);
            corner[k].x += mast->AxisOffset(corner[k].z);
        }
        SPickHit hit;
        // The level number travels in the sub-object pointer; GetPickedVertex casts it back to
        // choose the base vertex.
        if (inside && IntersectRayAndTriangleF(pickRay, corner[0], corner[1], corner[2], &hit))
            AddFace(faces, this, reinterpret_cast<void*>(intptr_t(lod)), hit.t, hit.distance, kind, first / 3, hit.u,
                    hit.v, corner[0], corner[1], corner[2], ray->flag);
    }
}

void CSimMastVisual::GetPickedVertex(SMeshVertex* out, const SPickedFace* pick) {
    if (!out)
        return;
    // Zeroed first because the loop below adds into it. Floats 8 to 12, the blend data, stay zero.
    std::memset(static_cast<void*>(out), 0, sizeof(SMeshVertex));
    if (!pick)
        return;
    const int32_t lod = int32_t(reinterpret_cast<intptr_t>(pick->subObject));
    const int32_t first = 3 * pick->face;
    if (lod < 0 || lod >= levels.count || pick->face < 0 || first + 2 >= indices.count)
        return;
    // Barycentric weights of the three corners, which sum to 1: u 0.25 and v 0.5 give 0.25, 0.25
    // and 0.5. The blended normal is not normalised again.
    const float weights[3] = {1 - pick->u - pick->v, pick->u, pick->v};
    auto* f = reinterpret_cast<float*>(out);
    for (int k = 0; k < 3; ++k) {
        const uint32_t index = indices[first + k];
        if (index >= uint32_t(levels[lod].vertexCount))
            return;
        const SMastVertex& v = vertices[levels[lod].baseVertex + int32_t(index)];
        for (int i = 0; i < 8; ++i)
            f[i] += weights[k] * v.values[i];
        for (int i = 0; i < 6; ++i)
            f[13 + i] += weights[k] * v.values[8 + i];
    }
}

// Searches from the last level down and takes the first whose threshold exceeds the size, so
// thresholds are expected to fall as the level number rises. With 200 for level 1 and 50 for level
// 2, size 30 gives level 2, 100 gives level 1 and 300 gives level 0, whose own threshold is not
// read.
int32_t CSimMastVisual::SelectLOD(float sizeInPixels) {
    for (int32_t i = levels.count - 1; i >= 1; --i)
        if (float(levels[i].sizeInPixels) > sizeInPixels)
            return i;
    return 0;
}

// The sphere sits at half height and reaches the top edge of the mast. The value top is the
// curve's polynomial at the mesh height, without the bending factor. Height 10, top 0.4 and radius
// 0.1 give sqrt(0.25 + 25), about 5.02.
void CSimMastVisual::CalcBounds(SFloat3& centre, float& boundRadius, float& maxExtent) {
    const float l = height;
    const float top = ((mast->curveA * l + mast->curveB) * l + mast->curveC) * l;
    centre = {0, 0, l / 2};
    boundRadius = std::sqrt((top + radius) * (top + radius) + (l / 2) * (l / 2));
    maxExtent = std::min(l, radius);
}
