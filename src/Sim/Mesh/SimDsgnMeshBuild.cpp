// The design mesh's run-time form: levels and materials converted for drawing and saving, the private
// mesh built from them, its blend frames, and drawing.
#include "Sim/Mesh/SimDsgnMesh.h"

#include "Sim/Mesh/SimMeshManager.h"
#include "Sim/Mesh/SimMeshVisual.h"

#include "Sim/Frame/SimAnimation.h"
#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGeometry.h"

#include "foundation/core/Exception.h"
#include "foundation/core/MemMgr.h"
#include "foundation/core/NullArgs.h"
#include "platform/FileSystem.h"

#include <new>

namespace {

constexpr uint32_t kFileAttributeDirectory = 0x10;

// An exact-name search finds a file (not a folder).
bool TextureFileExists(const StrW& name) {
    platform::FindData data;
    platform::SearchHandle handle = platform::InvalidSearchHandle();
    if (platform::SearchFirst(name.chars, &handle, &data) != 0)
        return false;
    platform::SearchClose(handle);
    return !(data.attributes & kFileAttributeDirectory);
}

} // namespace

void CSimDsgnMeshVisual::BuildSimLODs(CPtrList<CSimMeshLOD>& out) {
    CItemArray<uint32_t> indices;
    CItemArray<SMeshSubset> ranges;
    CItemArray<SDsgnMeshFace> sorted;
    for (int32_t i = 0; i < lods.count; ++i) {
        const CSimDsgnMeshLOD* level = lods[i];
        // A rebuild draws the stored order; otherwise (a save) the faces go in material order.
        const SDsgnMeshFace* faces = level->faces.data;
        if (!NeedsRebuild() && level->faces.count >= 2) {
            sorted.Assign(level->faces);
            DsgnSortFaces(sorted.data, sorted.count);
            faces = sorted.data;
        }
        indices.SetCount(0);
        ranges.SetCount(0);
        indices.SetCapacity(3 * level->faces.count);
        for (int32_t f = 0; f < level->faces.count; ++f) {
            const SDsgnMeshFace& face = faces[f];
            if (f == 0 || face.material != faces[f - 1].material)
                ranges.Add(SMeshSubset{uint32_t(face.material), 3 * f, 3});
            else
                ranges.data[ranges.count - 1].indexCount += 3;
            for (uint32_t index : face.index)
                indices.Add(index);
        }
        out.Append(new CSimMeshLOD(level->vertices.data, level->vertices.count, indices.data, indices.count,
                                   ranges.data, ranges.count, level->sizeInPixels));
    }
}

void CSimDsgnMeshVisual::BuildSimMaterials(CPtrList<CSimMeshMaterial>& out, bool testTextureFiles) {
    for (int32_t i = 0; i < materials.count; ++i) {
        const CSimDsgnMeshMaterial* m = materials[i];
        StrW diffuse = m->textureDiffuseFileName;
        StrW bump = m->textureBumpFileName;
        StrW light = m->textureLightFileName;
        if (testTextureFiles)
            for (StrW* name : {&diffuse, &bump, &light})
                if (name->length > 0 && !TextureFileExists(*name))
                    *name = StrW();
        out.Append(new CSimMeshMaterial(m->name, m->ambient, m->diffuse, m->emissive, m->glossiness, m->specular,
                                        m->specularLevel, m->heightFactor, diffuse, bump, light));
    }
}

CSimMesh* CSimDsgnMeshVisual::BuildSimMesh() {
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> drawn;
    // Owning until the mesh takes the items over, so that a failure on the way deletes them.
    levels.ownsItems = true;
    drawn.ownsItems = true;
    BuildSimLODs(levels);
    BuildSimMaterials(drawn, true);
    if (levels.count == 0 || !manager || !manager->GetMeshManager())
        return nullptr;
    levels.ownsItems = false;
    drawn.ownsItems = false;
    return manager->GetMeshManager()->CreateMesh(levels, drawn, transparencyType, blendFrames.count > 0);
}

void CSimDsgnMeshVisual::UpdateSimMesh() {
    ReleaseSimMesh();
    simMesh = BuildSimMesh();
    // A blend index selects blend frame k; an index equal to the frame count has no frame either.
    if (simMesh && (simMesh->vertexFormat & kMeshBlendData) && simMesh->highestBlendIndex >= blendFrames.count)
        throw CException(u"CSimDsgnMeshVisual::UpdateSimMesh: the maximum blend index in a vertex is greater then "
                         u"the amount of blend frames.");
    // The blended effect holds this many blend matrices.
    if (blendFrames.count > kMeshVisualMaxBlendFrames)
        throw CException(u"CSimDsgnMeshVisual::UpdateSimMesh: more blend frames than the blended mesh effect holds.");
    DeleteBlendFrameSet();
    void* block = MemMgrHeapAllocOrThrow(sizeof(CSimBlendFrames));
    blendFrameSet = ::new (block) CSimBlendFrames(blendFrames.count);
    for (int32_t k = 0; k < blendFrames.count; ++k)
        blendFrameSet->entries[k].bone = blendFrames[k];
    if (frame)
        blendFrameSet->Bind(frame);
    rebuildFlags &= ~kDsgnRebuild;
}

void CSimDsgnMeshVisual::Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass,
                                int32_t /*flag*/, CPtrList<CSimMeshDrawQueue>* queues) {
    if (NeedsRebuild())
        UpdateSimMesh();
    CSimMesh* drawn = simMesh;
    if (!drawn || !frame || AnyNull(context, record))
        return;
    SDouble4x4 objToCamera;
    SFloat3 cameraPos, dirFromLight;
    SimCalcRenderMatrices(&objToCamera, &cameraPos, &dirFromLight, context, pass, frame);
    const SFloat3 dirFromSky = *frame->GetDownDirection();
    const SFloat3& ground = context->groundLightColour;
    const int32_t level = record->lod;
    // Blended draws go at once, also when a queue list is given.
    if (blendFrameSet && blendFrameSet->count > 0 && (drawn->vertexFormat & kMeshBlendData)) {
        // A set built while the visual hung on no frame is bound to the frame it draws on now.
        if (blendFrameSet->owner != frame)
            blendFrameSet->Bind(frame);
        SDouble4x4 matrices[kMeshVisualMaxBlendFrames];
        for (int32_t k = 0; k < blendFrameSet->count; ++k)
            blendFrameSet->GetBlendMatrix(k, matrices[k]);
        if (CFXMeshBlended* effect = scene ? scene->GetMeshBlendedEffect() : nullptr)
            drawn->DrawBlended(effect, level, objToCamera, blendFrameSet->count, matrices, dirFromLight, dirFromSky,
                               cameraPos, ground, emissiveFactor, record->opacity);
        return;
    }
    if (!queues) {
        if (CFXMesh* effect = scene ? scene->GetMeshEffect() : nullptr)
            drawn->Draw(effect, level, objToCamera, dirFromLight, dirFromSky, cameraPos, ground, emissiveFactor,
                        record->opacity);
        return;
    }
    if (drawn->tooLarge || !drawn->drawQueue)
        return;
    // Instances draw opaque: the record's opacity is not queued.
    if (!drawn->drawQueue->HoldsInstances())
        queues->Add(drawn->drawQueue);
    drawn->drawQueue->AddInstance(level, objToCamera, dirFromLight, dirFromSky, cameraPos, ground, emissiveFactor);
}
