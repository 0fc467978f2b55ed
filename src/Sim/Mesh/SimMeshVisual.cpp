// The mesh visual: its mesh reference, blend frames, drawing, picking and bounds.
#include "Sim/Mesh/SimMeshVisual.h"

#include "Sim/Mesh/SimMeshManager.h"

#include "Sim/Frame/SimAnimation.h"
#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGeometry.h"

#include "Q3D/Picking.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/MemMgr.h"
#include "foundation/core/NullArgs.h"

#include <cstring>
#include <new>

// Ties a frame to a shared mesh and answers for it when the scene draws, picks or measures. The
// constructor takes a counted reference from the mesh cache and checks that the blend frames cover
// the mesh's blend indices; the destructor gives the reference back. Render works out the frame's
// matrices, then draws blended, draws directly or adds an instance to the mesh's queue for a later
// pass. Pick hands the level to the mesh along with the ray, and GetPickedVertex reads a level
// back from the pick to interpolate the vertex that was hit.
CSimMeshVisual::CSimMeshVisual(CSimManager* managerValue, const StrW& file, int32_t blendFrameCount,
                               CSimFrame* const* frames, int32_t* error)
    : CSimVisual(managerValue), fileName(file) {
    *error = 0;
    // Set before the first check so that each early return leaves the visual failed; only the last
    // line clears it.
    failed = true;
    if (blendFrameCount > kMeshVisualMaxBlendFrames) {
        *error = kErrorMeshVisualBlend;
        return;
    }
    // Hosts have no simulation manager until the scene exists: no mesh then, and an error.
    if (!manager || !manager->GetMeshManager()) {
        *error = kErrorInvalidParameter;
        return;
    }
    mesh = manager->GetMeshManager()->GetMesh(fileName, blendFrameCount > 0, error);
    if (!mesh)
        return;
    // Index k selects blend frame k, so with frames the highest index must stay below their count; a
    // visual without frames draws rigidly and accepts index 0 only.
    const int32_t highest = mesh->highestBlendIndex;
    // Four blend frames accept a highest index of 3 and refuse 4. A refused mesh stays referenced
    // until the destructor releases it.
    if (blendFrameCount > 0 ? highest >= blendFrameCount : highest > 0) {
        *error = kErrorMeshVisualBlend;
        return;
    }
    if (blendFrameCount > 0) {
        void* block = MemMgrHeapAllocOrThrow(sizeof(CSimBlendFrames));
        blendFrames = ::new (block) CSimBlendFrames(blendFrameCount);
        for (int32_t i = 0; i < blendFrameCount; ++i)
            blendFrames->entries[i].bone = frames[i];
    }
    // The low three bits hold the kind, one bit each: opaque sets 1, cut-out 2, transparent 4. A
    // type outside that range leaves all three clear.
    renderFlags &= ~uint32_t(0x7);
    if (mesh->transparencyType >= kMeshOpaque && mesh->transparencyType <= kMeshTransparent)
        renderFlags |= 1u << mesh->transparencyType;
    failed = false;
}

CSimMeshVisual::~CSimMeshVisual() {
    if (blendFrames) {
        // The block came from the library heap through placement new, so the destructor is called
        // by hand and the memory goes back to the same heap.
        blendFrames->~CSimBlendFrames();
        MemMgrHeapFree(blendFrames);
    }
    // Needs no test of the managers: the constructor sets mesh only after finding both. The mesh
    // manager must therefore still exist here.
    if (mesh)
        manager->GetMeshManager()->ReleaseMesh(mesh);
}

void CSimMeshVisual::AttachToFrame() {
    if (blendFrames)
        blendFrames->Bind(frame);
}

void CSimMeshVisual::Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass,
                            int32_t /*flag*/, CPtrList<CSimMeshDrawQueue>* queues) {
    CSimMesh* drawn = DrawableMesh();
    if (!drawn || AnyNull(context, record))
        return;
    SDouble4x4 objToCamera;
    SFloat3 cameraPos, dirFromLight;
    SimCalcRenderMatrices(&objToCamera, &cameraPos, &dirFromLight, context, pass, frame);
    const SFloat3 dirFromSky = *frame->GetDownDirection();
    const SFloat3& ground = context->groundLightColour;
    const int32_t level = record->lod;
    // The cache lookup does not compare the blended flag, so a visual with blend frames may share
    // a mesh uploaded without blend data. Such a mesh takes the rigid paths below.
    if (blendFrames && (drawn->vertexFormat & kMeshBlendData)) {
        // The fixed size is why the constructor refuses more than kMeshVisualMaxBlendFrames
        // frames.
        SDouble4x4 matrices[kMeshVisualMaxBlendFrames];
        for (int32_t i = 0; i < blendFrames->count; ++i)
            blendFrames->GetBlendMatrix(i, matrices[i]);
        // Outside a scene there is no effect to draw with.
        if (CFXMeshBlended* effect = scene ? scene->GetMeshBlendedEffect() : nullptr)
            drawn->DrawBlended(effect, level, objToCamera, blendFrames->count, matrices,
                               dirFromLight, dirFromSky, cameraPos, ground, emissiveFactor, record->opacity);
        // Leaves even when there was no effect, so a blended mesh is never drawn rigidly or
        // queued.
        return;
    }
    // Without a list of queues the view does not use instancing, and the mesh is drawn at once
    // with the record's opacity.
    if (!queues) {
        if (CFXMesh* effect = scene ? scene->GetMeshEffect() : nullptr)
            drawn->Draw(effect, level, objToCamera, dirFromLight, dirFromSky, cameraPos, ground, emissiveFactor,
                        record->opacity);
        return;
    }
    // Instances draw opaque: the record's opacity is not queued.
    if (!drawn->drawQueue->HoldsInstances())
        queues->Add(drawn->drawQueue);
    // Must come after the test above, since the first instance marks the queue as holding some.
    // Three visuals of one mesh thus list its queue once and add three instances.
    drawn->drawQueue->AddInstance(level, objToCamera, dirFromLight, dirFromSky, cameraPos, ground, emissiveFactor);
}

void CSimMeshVisual::Pick(const SSimPickRay* ray, int32_t kind, int32_t lod, CQ3DPickedFaceArray* faces) {
    if (mesh && !failed && lod >= 0 && lod < mesh->levels.count && !AnyNull(ray, faces))
        mesh->GetLOD(lod)->Pick(ray, kind, this, lod, faces);
}

int32_t CSimMeshVisual::SelectLOD(float sizeInPixels) { return mesh && !failed ? mesh->SelectLOD(sizeInPixels) : 0; }

void CSimMeshVisual::CalcBounds(SFloat3& centre, float& radius, float& maxExtent) {
    const CSimMesh* bounded = DrawableMesh();
    if (!bounded) {
        centre = {0, 0, 0};
        radius = 0;
        maxExtent = 0;
        return;
    }
    centre = bounded->sphereCentre;
    radius = bounded->sphereRadius;
    const SFloat3 box[2] = {bounded->boxMin, bounded->boxMax};
    maxExtent = BoxGetMaxExtent_f3(box);
}

int32_t CSimMeshVisual::GetLODCount() { return mesh && !failed ? mesh->levels.count : 0; }

int32_t CSimMeshVisual::GetFaceCount(int32_t lod) {
    // Three indices make a triangle, so 36 indices give 12 faces.
    return mesh && !failed && lod >= 0 && lod < mesh->levels.count ? mesh->GetLOD(lod)->GetIndexCount() / 3 : 0;
}

int32_t CSimMeshVisual::GetVertexCount(int32_t lod) {
    return mesh && !failed && lod >= 0 && lod < mesh->levels.count ? mesh->GetLOD(lod)->GetVertexCount() : 0;
}

void CSimMeshVisual::GetPickedVertex(SMeshVertex* out, const SPickedFace* pick) {
    if (!out)
        return;
    // Cleared first, so a missing or out-of-range pick yields a zero vertex. The extra values are
    // not interpolated and stay zero.
    std::memset(static_cast<void*>(out), 0, sizeof(SMeshVertex));
    if (!pick)
        return;
    // The pick carries the level number itself in the pointer-sized subObject, not an address.
    const int32_t level = int32_t(reinterpret_cast<intptr_t>(pick->subObject));
    if (!mesh || failed || level < 0 || level >= mesh->levels.count)
        return;
    CSimMeshLOD* lod = mesh->GetLOD(level);
    // Tests the face's last index, in 64 bits so that a large face number cannot overflow. With 12
    // indices, face 3 ends at 11 and passes; face 4 ends at 14 and is refused.
    if (pick->face < 0 || int64_t(pick->face) * 3 + 2 >= lod->GetIndexCount())
        return;
    const uint32_t* tri = lod->GetIndices() + 3 * pick->face;
    const SMeshVertex* v = lod->GetVertices();
    const SMeshVertex &a = v[tri[0]], &b = v[tri[1]], &c = v[tri[2]];
    // u weighs the second corner, v the third, and the first gets the rest: u = 0.25 and v = 0.5
    // leave 0.25.
    const float u = pick->u, w2 = pick->v, w = 1 - u - w2;
    const auto mix3 = [&](const SFloat3& pa, const SFloat3& pb, const SFloat3& pc) {
        return SFloat3{w * pa.x + u * pb.x + w2 * pc.x, w * pa.y + u * pb.y + w2 * pc.y, w * pa.z + u * pb.z + w2 * pc.z};
    };
    out->position = mix3(a.position, b.position, c.position);
    // Mixed like the positions and not normalised, so the result can be shorter than the corner
    // normals; the same goes for tangent and binormal.
    out->normal = mix3(a.normal, b.normal, c.normal);
    out->u = w * a.u + u * b.u + w2 * c.u;
    out->v = w * a.v + u * b.v + w2 * c.v;
    out->tangent = mix3(a.tangent, b.tangent, c.tangent);
    out->binormal = mix3(a.binormal, b.binormal, c.binormal);
}
