// The design terrain's vertex and index buffers and their drawing.
#include "SimDsgn/Scenery/SceneryMeshBuffers.h"

#include "SimDsgn/Scenery/DsgnSceneryLinks.h"
#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"
#include "SimDsgn/Scenery/SceneryDetailPasses.h"

#include "Sim/Frame/SimLinks.h"
#include "Sim/Scenery/SimSceneryMaterial.h"

#include "Q3D/Q3DDevice.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Detail layers add their colours and keep the larger alpha.
constexpr SBlendMode kDesignDetailBlend = {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE,
                                           D3DBLENDOP_MAX, D3DBLEND_ONE, D3DBLEND_ONE};

// A 16-bit index addresses at most this many vertices.
constexpr int32_t kMaxNarrowIndexedVertices = 65535;

// A vertex with a hidden material is treated like one with none: it keeps base weight 1 and sets
// no bit in the masks.
bool Shows(const CDsgnSceneryDetailMaterial* m) { return m && m->Visible; }

// Float division by a zero FadePixelSize gives infinity or NaN, and the finite test turns either
// into 0 before it reaches a vertex. A DetailSize of 2 with a FadePixelSize of 8 gives 0.25.
float DetailFactorOf(const CDsgnSceneryDetailMaterial& m) {
    const float factor = m.DetailSize / float(m.FadePixelSize);
    return std::isfinite(factor) ? factor : 0.0f;
}

// One bit per visible material, at its workingNumber: number 3 gives 0x0008. The materials must
// have been numbered first, and the 16 bits have room for numbers 0 to 15.
uint16_t MaskOf(const SSceneryMeshVertex* v) {
    return Shows(v->detailMaterial) ? uint16_t(1u << v->detailMaterial->workingNumber) : 0;
}

// This test must agree with the width handed to IndexWriter in Build, or the indices would be
// written at the wrong stride. 65535 vertices still use 16 bits, with 65534 as the highest index;
// 65536 vertices use 32.
D3DFORMAT IndexFormatFor(int32_t vertexCount) {
    return vertexCount <= kMaxNarrowIndexedVertices ? D3DFMT_INDEX16 : D3DFMT_INDEX32;
}

// Writes 16- or 32-bit indices into a locked index buffer.
struct IndexWriter {
    IndexWriter(void* data, bool wideIndices) : bytes(static_cast<uint8_t*>(data)), wide(wideIndices) {}
    // Moves on by the width just written and checks no bound, so a caller must put no more indices
    // than the buffer was created for.
    void Put(uint32_t index) {
        if (wide) {
            std::memcpy(bytes, &index, 4);
            bytes += 4;
        } else {
            const uint16_t narrow = uint16_t(index);
            std::memcpy(bytes, &narrow, 2);
            bytes += 2;
        }
    }
    uint8_t* bytes;
    bool wide;
};

// Offset 0 with size 0 means the whole buffer in Direct3D 9, where the discard flag is valid only
// for dynamic buffers.
void* LockWhole(CQ3DVertexBuffer* buffer) {
    return buffer->buffer->Lock(0, 0, buffer->dynamic ? D3DLOCK_DISCARD : 0);
}

void* LockWhole(CQ3DIndexBuffer* buffer) {
    return buffer->buffer->Lock(0, 0, buffer->dynamic ? D3DLOCK_DISCARD : 0);
}

} // namespace

// workingNumber is scratch space that SceneryTileMeshFill also uses, for different numbers, so
// both counts below renumber before they build a mask.
void NumberDetailMaterials(const CPtrList<CDsgnSceneryDetailMaterial>& materials) {
    for (int32_t k = 0; k < materials.count; ++k)
        materials[k]->workingNumber = k;
}

// Spreads each face's combined mask to its three corners, then counts bits. For a single face
// whose corners carry visible material 0, visible material 2 and none, the mask is 0b101; each
// corner ends with two bits, so the result is 6.
int32_t CountDetailVertices(SSceneryMeshVertex* firstVertex, const SSceneryMeshFace* firstFace,
                            const CPtrList<CDsgnSceneryDetailMaterial>& materials) {
    NumberDetailMaterials(materials);
    for (SSceneryMeshVertex* v = firstVertex; v; v = v->next)
        v->scratch = MaskOf(v);
    for (const SSceneryMeshFace* f = firstFace; f; f = f->next) {
        // Built from the corners' own materials, not from scratch, which may already hold bits of
        // neighbouring faces; those would otherwise creep across the mesh from face to face.
        const uint16_t all = MaskOf(f->corners[0]) | MaskOf(f->corners[1]) | MaskOf(f->corners[2]);
        for (SSceneryMeshVertex* c : f->corners)
            c->scratch |= all;
    }
    int32_t total = 0;
    for (const SSceneryMeshVertex* v = firstVertex; v; v = v->next)
        total += std::popcount(uint32_t(uint16_t(v->scratch)));
    return total;
}

// Works from the materials alone and leaves scratch untouched. A face with visible materials 0 and
// 2 on its corners has two bits and so adds 6 indices.
int32_t CountDetailIndices(const SSceneryMeshFace* firstFace, const CPtrList<CDsgnSceneryDetailMaterial>& materials) {
    NumberDetailMaterials(materials);
    int32_t total = 0;
    for (const SSceneryMeshFace* f = firstFace; f; f = f->next)
        total += std::popcount(uint32_t(MaskOf(f->corners[0]) | MaskOf(f->corners[1]) | MaskOf(f->corners[2])));
    return 3 * total;
}

void SSceneryMeshBuffers::Release() {
    CQ3DBufferManager* manager = device ? device->bufferManager : nullptr;
    if (manager) {
        manager->ReleaseBuffer(detailIndexBuffer);
        manager->ReleaseBuffer(baseIndexBuffer);
        manager->ReleaseBuffer(baseVertexBuffer);
        manager->ReleaseBuffer(detailVertexBuffer);
    }
    // The pointers and ranges are reset even without a manager, so that Draw finds no base buffers
    // and returns at once.
    detailIndexBuffer = baseIndexBuffer = nullptr;
    baseVertexBuffer = detailVertexBuffer = nullptr;
    detailRanges.Clear();
    rangeMaterials.Clear();
}

void SSceneryMeshBuffers::Build(SSceneryMeshVertex* firstVertex, int32_t vertexCount, const SSceneryMeshFace* firstFace,
                                int32_t faceCount, const CPtrList<CDsgnSceneryDetailMaterial>& materials) {
    // Released first, so that the early returns below leave nothing of the previous terrain. The
    // counts are set even then, which is why Draw tests the buffer pointers as well.
    Release();
    baseVertexCount = vertexCount;
    baseIndexCount = faceCount * 3;
    // Without a device (a terrain only asked for heights) there is nothing to draw with.
    if (vertexCount == 0 || faceCount == 0 || !device)
        return;
    NumberDetailMaterials(materials);
    CQ3DBufferManager* manager = device->bufferManager;

    baseVertexBuffer = manager->CreateVertexBuffer(uint32_t(vertexCount), sizeof(SSceneryBaseVertex), false);
    auto* base = static_cast<SSceneryBaseVertex*>(LockWhole(baseVertexBuffer));
    // The flag is baked into the base vertices here, while Draw reads it afresh for the detail
    // passes; the base weights follow a change only at the next Build.
    const bool details = mesh->showDetails;
    int32_t running = 0;
    for (SSceneryMeshVertex* v = firstVertex; v; v = v->next) {
        SSceneryBaseVertex& out = base[running];
        out = {float(v->position.x), float(v->position.y), float(v->position.z), v->normal.x, v->normal.y,
               v->normal.z, v->baseTex.x, v->baseTex.y, 0.0f, 1.0f};
        if (details && Shows(v->detailMaterial)) {
            out.detailFactor = DetailFactorOf(*v->detailMaterial);
            out.baseWeight = 0;
        }
        // scratch now holds the vertex's place in the buffer, which the index loop reads through
        // the face corners. The list must not be longer than vertexCount, the size of the buffer.
        v->scratch = running++;
    }
    baseVertexBuffer->buffer->Unlock();

    baseIndexBuffer = manager->CreateIndexBuffer(uint32_t(baseIndexCount), IndexFormatFor(vertexCount), false);
    IndexWriter baseIndices(LockWhole(baseIndexBuffer), vertexCount > kMaxNarrowIndexedVertices);
    for (const SSceneryMeshFace* f = firstFace; f; f = f->next)
        for (const SSceneryMeshVertex* c : f->corners)
            baseIndices.Put(uint32_t(c->scratch));
    baseIndexBuffer->buffer->Unlock();

    // CountDetailVertices overwrites scratch with masks, so it may run only after the base indices
    // are written.
    const int32_t detailVertices = CountDetailVertices(firstVertex, firstFace, materials);
    const int32_t detailIndices = CountDetailIndices(firstFace, materials);
    if (detailVertices == 0 || detailIndices == 0)
        return;
    detailVertexBuffer = manager->CreateVertexBuffer(uint32_t(detailVertices), sizeof(SSceneryDetailVertex), false);
    detailIndexBuffer = manager->CreateIndexBuffer(uint32_t(detailIndices), IndexFormatFor(detailVertices), false);
    auto* detail = static_cast<SSceneryDetailVertex*>(LockWhole(detailVertexBuffer));
    // Surplus vertices (of no face) stay zero after the last pass.
    std::memset(detail, 0, sizeof(SSceneryDetailVertex) * size_t(detailVertices));
    IndexWriter indices(LockWhole(detailIndexBuffer), detailVertices > kMaxNarrowIndexedVertices);
    int32_t firstVertexOfPass = 0, firstIndexOfPass = 0;
    // With details shown, the weights of base and passes add up to 1 at each corner. For a face
    // with visible materials A, B and none, pass A has weights 1, 0, 0, pass B has 0, 1, 0 and the
    // base has 0, 0, 1, so the materials fade into each other across the face.
    WalkDetailPasses(
        firstVertex, firstFace, materials,
        [&](const SSceneryMeshVertex& v, const CDsgnSceneryDetailMaterial& m, int32_t passVertex) {
            detail[firstVertexOfPass + passVertex] = {float(v.position.x), float(v.position.y), float(v.position.z),
                                                      v.normal.x, v.normal.y, v.normal.z, DetailFactorOf(m),
                                                      v.detailMaterial == &m ? 1.0f : 0.0f};
        },
        [&](int32_t index) { indices.Put(uint32_t(index)); },
        [&](CDsgnSceneryDetailMaterial& m, int32_t, int32_t passIndices, int32_t passVertices) {
            // A pass without vertices gets no range. Both lists grow together, so that entry k of
            // one belongs to entry k of the other when Draw refreshes the materials.
            if (passVertices > 0) {
                detailRanges.Add({passIndices, firstIndexOfPass, passVertices, firstVertexOfPass, m.simMaterial});
                rangeMaterials.Add(&m);
            }
            // Moved on only at the end of a pass, since the vertex callback adds its pass-relative
            // number to this start: passes of 6 and 9 vertices start at 0 and 6.
            firstVertexOfPass += passVertices;
            firstIndexOfPass += passIndices;
        });
    detailVertexBuffer->buffer->Unlock();
    detailIndexBuffer->buffer->Unlock();
}

void SSceneryMeshBuffers::Draw(const SViewDrawContext* context) {
    if (baseVertexCount <= 0 || !baseVertexBuffer || !baseIndexBuffer)
        return;
    ISceneryTerrainEffect* effect = mesh->scenery->GetTerrainEffect();
    if (!effect)
        return;
    const SDouble4x4& glbToHor = *mesh->scenery->GetMatrixGlbToHor();
    SFloat3 light;
    // The light is a direction, so it is only rotated; the camera position below, taken from the
    // fourth row of its matrix, is transformed in full.
    VecRotate_f3_d4x4(context->lightDirection, glbToHor, light);
    SDouble4x4 toCamera;
    // Goes from the terrain's horizontal frame to the global one first, then through the inverse
    // camera matrix.
    MatrixMultiply_d4x4(*mesh->scenery->GetMatrixHorToGlb(), *context->camera->GetInverseMatrix(), toCamera);
    const SDouble4x4& cameraMatrix = *context->camera->GetMatrix();
    SFloat3 cameraPosition;
    VecTransform_d3_d4x4_f3({cameraMatrix.m[3][0], cameraMatrix.m[3][1], cameraMatrix.m[3][2]}, glbToHor,
                            cameraPosition);
    device->SetIndices(baseIndexBuffer);
    device->SetStreamSource(baseVertexBuffer, 0);
    effect->RenderBase(mesh->baseMaterial ? mesh->baseMaterial->simMaterial : nullptr, &toCamera, &light,
                       &cameraPosition, baseVertexCount, baseIndexCount / 3);
    if (!mesh->showDetails || detailRanges.count == 0)
        return;
    for (int32_t k = 0; k < detailRanges.count; ++k)
        detailRanges.data[k].material = rangeMaterials.data[k]->simMaterial;
    // Detail colours are added to what the base pass has drawn, so that pass must come first.
    // Blending is switched off again for whatever is drawn next.
    device->EnableAlphaBlend(kDesignDetailBlend);
    device->SetIndices(detailIndexBuffer);
    device->SetStreamSource(detailVertexBuffer, 0);
    effect->RenderDetail(&toCamera, &light, &cameraPosition, &detailRanges);
    device->DisableAlphaBlend();
}
