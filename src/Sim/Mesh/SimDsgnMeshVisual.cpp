// The design mesh visual: its lists of levels and materials, whole-mesh edits, counts, loading,
// saving, level choice, bounds and picking.
#include "Sim/Mesh/SimDsgnMesh.h"

#include "foundation/core/HandleKind.h"

#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/SimMeshManager.h"

#include "Sim/Frame/SimAnimation.h"
#include "Sim/Frame/SimGeometry.h"

#include "Q3D/MeshBounds.h"
#include "foundation/containers/StrWList.h"
#include "foundation/core/NullArgs.h"

#include <cstring>

// Keeps an editable mesh as two owned lists, levels of detail and materials, where faces refer to
// materials by their position in the list. Loading reads run-time levels and materials into
// temporary lists and converts them to design ones; saving builds run-time copies and hands them
// to a file writer. Levels are expected from largest to smallest size, because level choice
// searches them in that order and the bounds come from the first one. Edits therefore mark the
// visual as changed when the first level changes, and otherwise only as modified or in need of a
// rebuild.
CSimDsgnMeshVisual::CSimDsgnMeshVisual(CSimManager* managerValue) : CSimVisual(managerValue) {
    lods.ownsItems = true;
    materials.ownsItems = true;
    renderFlags = 0x1;
}

// The delegated constructor finishes first, so the lists already own their items when Load fills
// them. After a failed load the object still exists and keeps the file name; the caller learns of
// it only through error, which must not be null because Load reads it.
CSimDsgnMeshVisual::CSimDsgnMeshVisual(CSimManager* managerValue, const StrW& file, int32_t* error)
    : CSimDsgnMeshVisual(managerValue) {
    fileName = file;
    Load(error);
}

CSimDsgnMeshVisual::~CSimDsgnMeshVisual() {
    DeleteBlendFrameSet();
    ReleaseSimMesh();
}

// The object is destroyed by an explicit destructor call and its memory goes back to the heap
// manager, so a plain delete would not match. Clearing the pointer makes a second call do nothing.
void CSimDsgnMeshVisual::DeleteBlendFrameSet() {
    if (!blendFrameSet)
        return;
    blendFrameSet->~CSimBlendFrames();
    MemMgrHeapFree(blendFrameSet);
    blendFrameSet = nullptr;
}

void CSimDsgnMeshVisual::ReleaseSimMesh() {
    if (!simMesh)
        return;
    // The mesh goes back through the manager it names itself and is not deleted here.
    simMesh->manager->ReleaseMesh(simMesh);
    simMesh = nullptr;
}

// ---- loading and saving

void CSimDsgnMeshVisual::Load(int32_t* error) {
    // The reader's lists do not own their items; these copies of the pointers delete them at the end.
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> drawn;
    // Declared after the two lists, so it is destroyed before them while its references still
    // hold. Its destructor runs on the early return after an error as well as at the normal end.
    struct Temporaries {
        CPtrList<CSimMeshLOD>& levels;
        CPtrList<CSimMeshMaterial>& drawn;
        ~Temporaries() {
            for (int32_t i = 0; i < levels.count; ++i)
                delete levels[i];
            for (int32_t i = 0; i < drawn.count; ++i)
                delete drawn[i];
        }
    } temporaries{levels, drawn};
    StrW name;
    // Starts as the current type, so if the reader leaves it alone SetTransparencyType below
    // changes nothing.
    int32_t type = transparencyType;
    MeshFileLoad(fileName, &name, levels, drawn, &type, error);
    // Up to here the visual's own lists are untouched, so a failed read leaves them as they were.
    if (*error != 0)
        return;
    SetTransparencyType(type);
    for (int32_t i = 0; i < levels.count; ++i) {
        CSimMeshLOD* source = levels[i];
        CSimDsgnMeshLOD* level = AddLOD();
        level->flags = kDsgnLODSorted;
        level->SetSizeInPixels(source->sizeInPixels);
        ItemArrayCopy(level->vertices, source->vertices.data, source->vertices.count);
        // Leftover indices that make no full triangle are dropped: 10 indices give 3 faces.
        const int32_t faceCount = source->indices.count / 3;
        level->faces.SetCount(faceCount);
        // Ranges are taken in order, consecutively from the start of the index list.
        int32_t face = 0;
        for (int32_t r = 0; r < source->subsets.count; ++r) {
            const SMeshSubset& range = source->subsets.data[r];
            // Ranges of 6 and 9 indices give faces 0 and 1 the first range's material and faces 2
            // to 4 the second's. The test against faceCount stops ranges that claim more indices
            // than the list holds.
            for (int32_t k = 0; k < range.indexCount / 3 && face < faceCount; ++k, ++face) {
                SDsgnMeshFace& out = level->faces.data[face];
                std::memcpy(out.index, source->indices.data + 3 * face, sizeof out.index);
                // The number counts within the file's material list. The materials are added below
                // in that same order, so it fits as it stands when the visual had no materials
                // before.
                out.material = int32_t(range.materialIndex);
            }
        }
    }
    for (int32_t i = 0; i < drawn.count; ++i) {
        const CSimMeshMaterial* source = drawn[i];
        CSimDsgnMeshMaterial* material = AddMaterial();
        material->SetName(source->name);
        material->SetAmbient(source->ambient);
        material->SetDiffuse(source->diffuse);
        material->SetEmissive(source->emissive);
        material->SetGlossiness(source->glossiness);
        material->SetHeightFactor(source->heightFactor);
        material->SetSpecular(source->specular);
        material->SetSpecularLevel(source->specularLevel);
        material->SetTextureDiffuseFileName(source->diffuseFile);
        material->SetTextureBumpFileName(source->bumpFile);
        material->SetTextureLightFileName(source->lightFile);
    }
    MarkChanged();
    // Comes last, so that nothing marked by the steps above leaves a freshly loaded mesh looking
    // edited.
    stateFlags &= ~kVisualChanged;
}

void CSimDsgnMeshVisual::Save(const StrW& name, bool structured, int32_t* error) {
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> drawn;
    // These lists own the run-time copies, which therefore go away when the function returns.
    levels.ownsItems = true;
    drawn.ownsItems = true;
    BuildSimLODs(levels);
    BuildSimMaterials(drawn, false);
    if (structured)
        MeshFileWriteMVMESH(name, meshName, levels, drawn, transparencyType, error);
    else
        MeshFileWriteMESH(name, meshName, levels, drawn, error);
    stateFlags &= ~kVisualChanged;
}

void CSimDsgnMeshVisual::SaveMVMESH(const StrW& name, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    Save(name, true, error);
}

void CSimDsgnMeshVisual::SaveMESH(const StrW& name, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    Save(name, false, error);
}

// ---- lists

CSimDsgnMeshLOD* CSimDsgnMeshVisual::InsertLOD(int32_t index) {
    // An index equal to the count is allowed and puts the level at the end.
    assert(index >= 0 && index <= lods.count && "level index out of range");
    // The size is picked to keep the list descending. With levels of 200 and 50, a new first level
    // gets 400, a new last one 25, and one between them 50 + 150 / 3 = 100. An empty list gives
    // 256.
    int32_t size = 256;
    if (lods.count > 0) {
        if (index == 0)
            size = 2 * lods[0]->sizeInPixels;
        else if (index == lods.count)
            size = lods[index - 1]->sizeInPixels / 2;
        else
            size = lods[index]->sizeInPixels + (lods[index - 1]->sizeInPixels - lods[index]->sizeInPixels) / 3;
    }
    auto* level = new CSimDsgnMeshLOD(this);
    level->sizeInPixels = size;
    lods.Append(level);
    // Append only makes room. The later pointers then move up one place, from the end down so that
    // none is overwritten before it is copied: A, B with a new L at 1 becomes A, L, B.
    for (int32_t k = lods.count - 1; k > index; --k)
        lods.items[k] = lods.items[k - 1];
    lods.items[index] = level;
    // The bounds come from the first level: a new first level changes them.
    if (index == 0)
        MarkChanged();
    MarkModified();
    return level;
}

CSimDsgnMeshMaterial* CSimDsgnMeshVisual::AddMaterial() {
    auto* material = new CSimDsgnMeshMaterial(this);
    // New materials go to the end, so the numbers already stored in faces keep their meaning.
    materials.Append(material);
    MarkModified();
    return material;
}

void CSimDsgnMeshVisual::RemoveLOD(int32_t index) {
    lods.Delete(index);
    // A different level, or none, is now first, and the bounds depend on it.
    if (index == 0)
        MarkChanged();
    MarkModified();
}

void CSimDsgnMeshVisual::RemoveMaterial(int32_t index) {
    materials.Delete(index);
    MarkModified();
}

void CSimDsgnMeshVisual::RemoveLODObject(ISimDsgnMeshLOD* level) {
    // Compares interface pointers, since a cast from the class may shift the address. A level that
    // is not in the list is ignored. The loop ends at the first match, because the removal moves
    // the later items.
    for (int32_t i = 0; i < lods.count; ++i)
        if (static_cast<ISimDsgnMeshLOD*>(lods[i]) == level) {
            RemoveLOD(i);
            return;
        }
}

void CSimDsgnMeshVisual::RemoveMaterialObject(ISimDsgnMeshMaterial* material) {
    for (int32_t i = 0; i < materials.count; ++i)
        if (static_cast<ISimDsgnMeshMaterial*>(materials[i]) == material) {
            RemoveMaterial(i);
            return;
        }
}

void CSimDsgnMeshVisual::SwapLODs(int32_t i, int32_t j) {
    if (i == j)
        return;
    CSimDsgnMeshLOD* a = lods.items[i];
    CSimDsgnMeshLOD* b = lods.items[j];
    lods.items[i] = b;
    lods.items[j] = a;
    // The sizes are swapped back, so each position keeps its size and only the contents trade
    // places. Positions of 200 and 50 pixels stay 200 and 50, and the descending order survives.
    std::swap(a->sizeInPixels, b->sizeInPixels);
    if (i == 0 || j == 0)
        MarkChanged();
    MarkModified();
}

void CSimDsgnMeshVisual::Clear() {
    materials.SetCount(0);
    lods.SetCount(0);
    MarkChanged();
    MarkRebuild();
}

void CSimDsgnMeshVisual::SetFileName(const StrW& name) {
    if (fileName.length == name.length && fileName.Equals(name))
        return;
    fileName = name;
    MarkModified();
}

void CSimDsgnMeshVisual::SetTransparencyType(int32_t type) {
    if (type == transparencyType)
        return;
    transparencyType = type;
    // The low three bits hold one flag for the type: type 2 gives 0x4. A type outside the known
    // range leaves all three clear.
    renderFlags &= ~uint32_t(0x7);
    if (type >= kMeshOpaque && type <= kMeshTransparent)
        renderFlags |= 1u << type;
    MarkRebuild();
}

// Searches from the end, so among equal names the last material wins. The index pointer may be
// null when only the answer matters; without a match it receives -1.
bool CSimDsgnMeshVisual::FindMaterial(const StrW& name, int32_t* index) {
    int32_t ignored;
    if (!index)
        index = &ignored;
    for (int32_t i = materials.count - 1; i >= 0; --i)
        if (MeshPathEquals(materials[i]->name, name)) {
            *index = i;
            return true;
        }
    *index = -1;
    return false;
}

void CSimDsgnMeshVisual::SortLODs() {
    if (lods.count < 2)
        return;
    CSimDsgnMeshLOD* first = lods[0];
    // The comparison puts larger sizes first, the order SelectLOD and InsertLOD rely on. Both
    // bounds given to the sort are inclusive.
    DsgnQuickSort(lods.items, 0, lods.count - 1, [](const CSimDsgnMeshLOD* a, const CSimDsgnMeshLOD* b) {
        return a->sizeInPixels > b->sizeInPixels ? -1 : a->sizeInPixels < b->sizeInPixels ? 1 : 0;
    });
    if (lods[0] != first)
        MarkChanged();
    MarkRebuild();
}

// ---- copies

void CSimDsgnMeshVisual::AssignFrom(CSimDsgnMeshVisual& other) {
    // The other visual must be a different object, as this empties its own lists before reading
    // the other's. Only the materials, levels and mesh name are copied; the file name and
    // transparency type stay.
    materials.SetCount(0);
    for (int32_t i = 0; i < other.materials.count; ++i)
        AddMaterial()->Assign(*other.materials[i]);
    lods.SetCount(0);
    for (int32_t i = 0; i < other.lods.count; ++i)
        AddLOD();
    for (int32_t i = 0; i < other.lods.count; ++i) {
        // Replaces the size the new level was given when it was added.
        lods[i]->sizeInPixels = other.lods[i]->sizeInPixels;
        lods[i]->Assign(*other.lods[i]);
    }
    if (!(meshName.length == other.meshName.length && meshName.Equals(other.meshName)))
        meshName = other.meshName;
    MarkRebuild();
}

void CSimDsgnMeshVisual::MergeFrom(CSimDsgnMeshVisual& other) {
    while (lods.count < other.lods.count)
        AddLOD();
    // Taken before any material is added. With 3 materials here, the other's material 1 ends up as
    // number 4, so its faces must be shifted by 3 when they are appended.
    const int32_t offset = materials.count;
    for (int32_t i = other.lods.count - 1; i >= 0; --i)
        lods[i]->Append(*other.lods[i], offset);
    for (int32_t i = 0; i < other.materials.count; ++i)
        AddMaterial()->Assign(*other.materials[i]);
}

// With itself as the other, both would read what they are changing: they work on a copy then.
void CSimDsgnMeshVisual::Assign(ISimDsgnMeshVisual* otherInterface) {
    auto* other = HandleObjectOf<CSimDsgnMeshVisual>(otherInterface);
    if (!other)
        return;
    if (other != this) {
        AssignFrom(*other);
        return;
    }
    // The temporary belongs to no manager and is destroyed, lists and all, on return.
    CSimDsgnMeshVisual copy(nullptr);
    copy.AssignFrom(*this);
    AssignFrom(copy);
}

void CSimDsgnMeshVisual::Merge(ISimDsgnMeshVisual* otherInterface) {
    auto* other = HandleObjectOf<CSimDsgnMeshVisual>(otherInterface);
    if (!other)
        return;
    if (other != this) {
        MergeFrom(*other);
        return;
    }
    // Merging a mesh with itself doubles it: 2 materials become 4, and each level receives its own
    // contents a second time.
    CSimDsgnMeshVisual copy(nullptr);
    copy.AssignFrom(*this);
    MergeFrom(copy);
}

// ---- whole-mesh edits, each level from the last to the first

void CSimDsgnMeshVisual::CalcNormals() {
    for (int32_t i = lods.count - 1; i >= 0; --i)
        lods[i]->CalcNormals();
}

void CSimDsgnMeshVisual::CalcTangents() {
    for (int32_t i = lods.count - 1; i >= 0; --i)
        lods[i]->CalcTangents();
}

void CSimDsgnMeshVisual::CalcTangentFrames() {
    for (int32_t i = lods.count - 1; i >= 0; --i)
        lods[i]->CalcTangentFrames();
}

void CSimDsgnMeshVisual::ReplaceMaterial(int32_t newMaterial, int32_t oldMaterial) {
    // The new number comes first and the old one second, here as in the level's method.
    for (int32_t i = lods.count - 1; i >= 0; --i)
        lods[i]->ReplaceMaterial(newMaterial, oldMaterial);
}

void CSimDsgnMeshVisual::InvertFaceOrientation() {
    for (int32_t i = lods.count - 1; i >= 0; --i)
        lods[i]->InvertFaceOrientation();
}

void CSimDsgnMeshVisual::FlipFaceWinding() {
    for (int32_t i = lods.count - 1; i >= 0; --i)
        lods[i]->FlipFaceWinding();
}

void CSimDsgnMeshVisual::Rotate(const SDouble4x4* m, bool vectors) {
    // A null matrix starts the loop at -1, so no level is touched and m is never dereferenced.
    for (int32_t i = m ? lods.count - 1 : -1; i >= 0; --i)
        lods[i]->Rotate(*m, vectors);
}

void CSimDsgnMeshVisual::Transform(const SDouble4x4* m, bool vectors) {
    for (int32_t i = m ? lods.count - 1 : -1; i >= 0; --i)
        lods[i]->Transform(*m, vectors);
}

void CSimDsgnMeshVisual::Translate(const SFloat3& offset) {
    for (int32_t i = lods.count - 1; i >= 0; --i)
        lods[i]->Translate(offset);
}

void CSimDsgnMeshVisual::Scale(const SDouble3& factors) {
    // A diagonal matrix without translation, so it can go through Rotate instead of a separate
    // scaling method.
    SDouble4x4 m = {};
    m.m[0][0] = factors.x;
    m.m[1][1] = factors.y;
    m.m[2][2] = factors.z;
    m.m[3][3] = 1;
    for (int32_t i = lods.count - 1; i >= 0; --i)
        lods[i]->Rotate(m, false);
}

// ---- counts

int32_t CSimDsgnMeshVisual::GetTotalFaceCount(int32_t level) {
    // A negative level asks for the sum over all levels and one past the end gives 0. With levels
    // of 100 and 40 faces, -1 gives 140, 0 gives 100 and 2 gives 0.
    if (level >= 0)
        return level < lods.count ? lods[level]->faces.count : 0;
    int32_t total = 0;
    for (int32_t i = 0; i < lods.count; ++i)
        total += lods[i]->faces.count;
    return total;
}

int32_t CSimDsgnMeshVisual::GetVertexCount(int32_t level) {
    if (level >= 0)
        return level < lods.count ? lods[level]->vertices.count : 0;
    int32_t total = 0;
    for (int32_t i = 0; i < lods.count; ++i)
        total += lods[i]->vertices.count;
    return total;
}

int32_t CSimDsgnMeshVisual::GetMaterialFaceCount(int32_t material) {
    int32_t count = 0;
    for (int32_t i = 0; i < lods.count; ++i) {
        const CSimDsgnMeshLOD* level = lods[i];
        for (int32_t f = 0; f < level->faces.count; ++f)
            count += level->faces.data[f].material == material;
    }
    return count;
}

void CSimDsgnMeshVisual::GetTextureFileNames(CStrWList<void>& given) {
    if (!HandleObjectOf<CStrWList<void>>(&given))
        return;
    CStrWList<void>& list = given;
    for (int32_t i = materials.count - 1; i >= 0; --i) {
        const CSimDsgnMeshMaterial* material = materials[i];
        // Each material gives its bump, diffuse and light names in that order, the last material
        // first. Empty names are skipped; repeated ones are passed on as they come.
        for (const StrW* name :
             {&material->textureBumpFileName, &material->textureDiffuseFileName, &material->textureLightFileName})
            if (name->length > 0)
                list.Add(*name, nullptr);
    }
}

// ---- level choice, bounds, picking

int32_t CSimDsgnMeshVisual::SelectLOD(float sizeInPixels) {
    // Finds the smallest level still larger than the requested size. With 256, 128 and 64, a size
    // of 100 gives level 1 and a size of 300 gives level 0. An empty list also gives 0, so callers
    // must check the count before using it as an index.
    for (int32_t i = lods.count - 1; i >= 1; --i)
        if (float(lods[i]->sizeInPixels) > sizeInPixels)
            return i;
    return 0;
}

void CSimDsgnMeshVisual::CalcBounds(SFloat3& centre, float& radius, float& maxExtent) {
    if (lods.count == 0) {
        centre = {0, 0, 0};
        radius = 0;
        maxExtent = 0;
        return;
    }
    const CSimDsgnMeshLOD* level = lods[0];
    // The cast treats the vertices as floats, so the position has to stay the first member of
    // SMeshVertex.
    const SMeshBounds bounds = MeshCalcBounds(reinterpret_cast<const float*>(level->vertices.data), level->vertices.count);
    centre = {bounds.centre[0], bounds.centre[1], bounds.centre[2]};
    radius = bounds.radius;
    const SFloat3 box[2] = {{bounds.box[0], bounds.box[1], bounds.box[2]}, {bounds.box[3], bounds.box[4], bounds.box[5]}};
    maxExtent = BoxGetMaxExtent_f3(box);
}

void CSimDsgnMeshVisual::Pick(const SSimPickRay* ray, int32_t kind, int32_t lod, CQ3DPickedFaceArray* faces) {
    // The level number is passed on so that it can travel with each hit; GetPickedVertex reads it
    // back from there.
    if (lod >= 0 && lod < lods.count && !AnyNull(ray, faces))
        lods[lod]->Pick(ray, kind, lod, faces);
}

void CSimDsgnMeshVisual::GetPickedVertex(SMeshVertex* out, const SPickedFace* pick) {
    if (!out)
        return;
    // Cleared before any check, so a pick that no longer fits the mesh yields an all-zero vertex.
    // The blend data is not mixed below and stays zero.
    std::memset(static_cast<void*>(out), 0, sizeof(SMeshVertex));
    if (!pick)
        return;
    // The sub-object pointer holds a level number, not an address. It and the face are checked
    // again because the mesh may have been edited since the pick.
    const int32_t level = int32_t(reinterpret_cast<intptr_t>(pick->subObject));
    if (level < 0 || level >= lods.count)
        return;
    const CSimDsgnMeshLOD* lod = lods[level];
    if (pick->face < 0 || pick->face >= lod->faces.count)
        return;
    const uint32_t* tri = lod->faces.data[pick->face].index;
    const uint32_t n = uint32_t(lod->vertices.count);
    if (tri[0] >= n || tri[1] >= n || tri[2] >= n)
        return;
    const SMeshVertex &a = lod->vertices.data[tri[0]], &b = lod->vertices.data[tri[1]], &c = lod->vertices.data[tri[2]];
    // u weighs the second corner, v the third, and the first gets the rest: u = 0.25 and v = 0.5
    // leave 0.25. The three add up to 1.
    const float w1 = pick->u, w2 = pick->v, w0 = 1 - (w1 + w2);
    const auto mix3 = [&](const SFloat3& pa, const SFloat3& pb, const SFloat3& pc) {
        return SFloat3{w0 * pa.x + w1 * pb.x + w2 * pc.x, w0 * pa.y + w1 * pb.y + w2 * pc.y,
                       w0 * pa.z + w1 * pb.z + w2 * pc.z};
    };
    out->position = mix3(a.position, b.position, c.position);
    // The mix is not normalised, so between corners with different normals the result is shorter
    // than 1.
    out->normal = mix3(a.normal, b.normal, c.normal);
    out->u = w0 * a.u + w1 * b.u + w2 * c.u;
    out->v = w0 * a.v + w1 * b.v + w2 * c.v;
    out->tangent = mix3(a.tangent, b.tangent, c.tangent);
    out->binormal = mix3(a.binormal, b.binormal, c.binormal);
}
