// The design mesh: editable materials and levels of detail, and the design mesh visual that owns them,
// optimises them, saves them in both mesh file formats and draws them through a private run-time mesh.
#pragma once

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimVisual.h"
#include "Sim/Mesh/SimMesh.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/text/StrW.h"
#include "korvanel/SimDsgnMesh.hpp"

#include <cstdint>

class CSimBlendFrames;
class CSimDsgnMeshVisual;

// Bit of CSimDsgnMeshLOD::flags: the faces are known to be in material order.
inline constexpr int32_t kDsgnLODSorted = 1;
// Bit of CSimDsgnMeshVisual::rebuildFlags: the run-time mesh no longer matches the design data.
inline constexpr int32_t kDsgnRebuild = 1;
// Faces whose area is below this are degenerate; square metres.
inline constexpr float kDsgnDegenerateArea = 1e-12f;

// The quicksort of the face sort, as written: which of equal elements ends first is part of the
// result (faces of materials 1, 1, 0 end as faces 2, 1, 0), so no other sort may take its place.
template <typename T, typename Compare>
void DsgnQuickSort(T* items, int32_t lo, int32_t hi, Compare compare) {
    do {
        int32_t i = lo;
        int32_t j = hi;
        const T pivot = items[(lo + hi) / 2];
        do {
            while (compare(items[i], pivot) < 0)
                ++i;
            while (compare(items[j], pivot) > 0)
                --j;
            if (i > j)
                break;
            const T swap = items[i];
            items[i] = items[j];
            items[j] = swap;
            ++i;
            --j;
        } while (i <= j);
        if (lo < j)
            DsgnQuickSort(items, lo, j, compare);
        lo = i;
    } while (lo < hi);
}
// Faces by ascending material.
void DsgnSortFaces(SDsgnMeshFace* faces, int32_t count);

class CSimDsgnMeshMaterial : public ISimDsgnMeshMaterial {
public:
    explicit CSimDsgnMeshMaterial(CSimDsgnMeshVisual* owner) : owner(owner) {}
    ~CSimDsgnMeshMaterial() override = default;

    void Assign(const ISimDsgnMeshMaterial& other) override;
    const SFloat3* GetAmbient() override { return &ambient; }
    const SFloat4* GetDiffuse() override { return &diffuse; }
    const SFloat3* GetEmissive() override { return &emissive; }
    float GetGlossiness() override { return glossiness; }
    float GetHeightFactor() override { return heightFactor; }
    const StrW* GetName() override { return &name; }
    const SFloat3* GetSpecular() override { return &specular; }
    float GetSpecularLevel() override { return specularLevel; }
    const StrW* GetTextureBumpFileName() override { return &textureBumpFileName; }
    const StrW* GetTextureDiffuseFileName() override { return &textureDiffuseFileName; }
    const StrW* GetTextureLightFileName() override { return &textureLightFileName; }
    void ReloadTextures() override;
    void SetAmbient(const SFloat3& value) override;
    void SetDiffuse(const SFloat4& value) override;
    void SetDiffuseAlpha(float alpha) override;
    void SetDiffuseColor(const SFloat3& rgb) override;
    void SetEmissive(const SFloat3& value) override;
    void SetGlossiness(float value) override;
    void SetHeightFactor(float value) override;
    void SetName(const StrW& value) override;
    void SetSpecular(const SFloat3& value) override;
    void SetSpecularLevel(float value) override;
    void SetTextureBumpFileName(const StrW& value) override;
    void SetTextureDiffuseFileName(const StrW& value) override;
    void SetTextureLightFileName(const StrW& value) override;
    bool IsEqual(const ISimDsgnMeshMaterial& other) override;

    // Every value but the name exactly equal; texts case-sensitive.
    static bool IsEqual(const CSimDsgnMeshMaterial& a, const CSimDsgnMeshMaterial& b);

    SFloat3 ambient = {1, 1, 1};
    SFloat4 diffuse = {1, 1, 1, 1};
    SFloat3 emissive = {0, 0, 0};
    float glossiness = 0;
    float heightFactor = 0;
    CSimDsgnMeshVisual* owner; // not owned
    StrW name;
    SFloat3 specular = {1, 1, 1};
    float specularLevel = 0;
    StrW textureDiffuseFileName;
    StrW textureBumpFileName;
    StrW textureLightFileName;

private:
    void SetText(StrW& field, const StrW& value);
    void MarkOwner();
};

class CSimDsgnMeshLOD : public ISimDsgnMeshLOD {
public:
    explicit CSimDsgnMeshLOD(CSimDsgnMeshVisual* owner) : owner(owner) {}
    ~CSimDsgnMeshLOD() override = default;

    void Assign(const ISimDsgnMeshLOD& other) override;
    void CalcNormals() override;
    void CalcTangents() override;
    void CalcTangentFrames() override;
    void ReplaceMaterial(int32_t newMaterial, int32_t oldMaterial) override;
    int32_t FindVertex(const SMeshVertex& vertex) override;
    int32_t GetMaterialChangeCount() override;
    void GetFaceMaterials(int32_t* out) override;
    int32_t GetFaceCount() override { return faces.count; }
    SDsgnMeshFace* GetFaces() override { return faces.data; }
    void GetFacesOfMaterial(SDsgnMeshFace* out, int32_t material) override;
    void GetIndices16(uint16_t* out) override;
    void GetIndices32(uint32_t* out) override;
    int32_t GetSizeInPixels() override { return sizeInPixels; }
    int32_t GetVertexCount() override { return vertices.count; }
    SMeshVertex* GetVertices() override { return vertices.data; }
    void Optimize(uint8_t flags, SMeshOptimizeStats* stats) override;
    void SetGeometry(const SMeshVertex* vertexList, int32_t vertexCount, const SDsgnMeshFace* faceList,
                     int32_t faceCount) override;
    void SetSizeInPixels(int32_t size) override;

    void InvertFaceOrientation() override;
    void FlipFaceWinding() override;
    void Append(const ISimDsgnMeshLOD& other, int32_t materialOffset) override;
    void Rotate(const SDouble4x4& m, bool vectors) override;
    void Transform(const SDouble4x4& m, bool vectors) override;
    void Translate(const SFloat3& offset) override;
    void ClearTangentFrame(int32_t vertex) override;
    int32_t RemoveDegenerateFaces() override;
    int32_t RemoveUnusedVertices() override;
    int32_t WeldVertices() override;
    // Throws CException with the device's error text when the reorder fails; needs the owner's device.
    void OptimizeVertexCache() override;

    // Hits from the last face to the first, added with this level's index.
    void Pick(const SSimPickRay* ray, int32_t kind, int32_t level, CQ3DPickedFaceArray* out);
    // Rebuild and modified flags of the owner.
    void MarkOwner();
    // The owner's bounds, when this is its first level.
    void MarkOwnerBounds();
    // SetGeometry without the copy: the level takes the lists' blocks and leaves them empty.
    void TakeGeometry(CItemArray<SMeshVertex>& vertexList, CItemArray<SDsgnMeshFace>& faceList);

    CItemArray<SDsgnMeshFace> faces;
    CSimDsgnMeshVisual* owner; // not owned
    int32_t sizeInPixels = 0;  // pixels: drawn below this on-screen size
    int32_t flags = 0;         // kDsgnLODSorted
    CItemArray<SMeshVertex> vertices;

private:
    void RotateVertices(const SDouble4x4& m, bool vectors, bool translate);
    // Three indices per face, in face order.
    void BuildIndexList(CItemArray<int32_t>& out) const;
};

class CSimDsgnMeshVisual : public CSimVisual {
public:
    // Empty; the manager may be null (no drawing then).
    explicit CSimDsgnMeshVisual(CSimManager* manager);
    // Loads the mesh file; on failure the visual stays empty and *error holds the code.
    CSimDsgnMeshVisual(CSimManager* manager, const StrW& fileName, int32_t* error);
    ~CSimDsgnMeshVisual() override;

    void Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass, int32_t flag,
                CPtrList<CSimMeshDrawQueue>* queues) override;
    void Pick(const SSimPickRay* ray, int32_t kind, int32_t lod, CQ3DPickedFaceArray* faces) override;
    int32_t SelectLOD(float sizeInPixels) override;
    void CalcBounds(SFloat3& centre, float& radius, float& maxExtent) override;
    int32_t GetLODCount() override { return lods.count; }
    void GetPickedVertex(SMeshVertex* out, const SPickedFace* pick) override;
    int32_t GetVertexCount(int32_t level) override;
    const StrW* GetFileName() override { return &fileName; }
    CSimMesh* GetMesh() override { return simMesh; }

    CSimDsgnMeshLOD* AddLOD() override { return InsertLOD(lods.count); }
    CSimDsgnMeshMaterial* AddMaterial() override;
    void Assign(ISimDsgnMeshVisual* other) override;
    void CalcNormals() override;
    void CalcTangents() override;
    void CalcTangentFrames() override;
    void ReplaceMaterial(int32_t newMaterial, int32_t oldMaterial) override;
    void Clear() override;
    void RemoveLOD(int32_t index) override;
    void RemoveMaterial(int32_t index) override;
    void SwapLODs(int32_t i, int32_t j) override;
    void InvertFaceOrientation() override;
    int32_t GetTotalFaceCount(int32_t level) override;
    int32_t GetMaterialFaceCount(int32_t material) override;
    void GetTextureFileNames(CStrWList<void>& list) override;
    CSimDsgnMeshLOD* GetLOD(int32_t index) override { return lods[index]; }
    CSimDsgnMeshMaterial* GetMaterial(int32_t index) override { return materials[index]; }
    int32_t GetMaterialCount() override { return materials.count; }
    int32_t GetTransparencyType() override { return transparencyType; }
    CSimDsgnMeshLOD* InsertLOD(int32_t index) override;
    void FlipFaceWinding() override;
    void Merge(ISimDsgnMeshVisual* other) override;
    void Optimize(int32_t flags, SMeshOptimizeStats* stats) override;
    void RemoveLODObject(ISimDsgnMeshLOD* level) override;
    void RemoveMaterialObject(ISimDsgnMeshMaterial* material) override;
    void SaveMVMESH(const StrW& name, int32_t* error) override;
    void SaveMESH(const StrW& name, int32_t* error) override;
    void Scale(const SDouble3& factors) override;
    void SetFileName(const StrW& name) override;
    void SetTransparencyType(int32_t type) override;
    void Rotate(const SDouble4x4* m, bool vectors) override;
    void Transform(const SDouble4x4* m, bool vectors) override;
    void Translate(const SFloat3& offset) override;
    bool FindMaterial(const StrW& name, int32_t* index) override;
    void SortLODs() override;
    void RemoveUnusedMaterials() override;
    void MergeEqualMaterials() override;
    void UpdateSimMesh() override;

    // The run-time form of the levels and materials, appended to the caller's lists (which must not
    // own them: the caller deletes them or hands them on).
    void BuildSimLODs(CPtrList<CSimMeshLOD>& out);
    void BuildSimMaterials(CPtrList<CSimMeshMaterial>& out, bool testTextureFiles);
    // A new unnamed mesh of the mesh manager holding one reference; null without levels.
    CSimMesh* BuildSimMesh();

    void MarkRebuild() {
        rebuildFlags |= kDsgnRebuild;
        stateFlags |= kVisualChanged;
    }
    void MarkModified() { stateFlags |= kVisualChanged; }
    bool IsModified() const { return (stateFlags & kVisualChanged) != 0; }
    bool NeedsRebuild() const { return (rebuildFlags & kDsgnRebuild) != 0; }

    CPtrList<CSimFrame> blendFrames;          // not owning; the frames that drive the blend indices
    CSimBlendFrames* blendFrameSet = nullptr; // owned; built by each rebuild
    CSimMesh* simMesh = nullptr;              // one reference held; owned by the mesh manager
    StrW fileName;
    CPtrList<CSimDsgnMeshLOD> lods; // owning; largest threshold first
    float emissiveFactor = 0;
    CPtrList<CSimDsgnMeshMaterial> materials; // owning; faces refer to them by position
    StrW meshName;                            // written as the mesh's name by the saves
    // With no file name of its own: the file the frame-tree writer last wrote this mesh to under a
    // name it made, so that saving the tree again leaves an unchanged mesh file alone.
    StrW generatedFile;
    int32_t rebuildFlags = kDsgnRebuild;
    int32_t transparencyType = 0;

private:
    void Load(int32_t* error);
    void AssignFrom(CSimDsgnMeshVisual& other);
    void MergeFrom(CSimDsgnMeshVisual& other);
    void Save(const StrW& name, bool structured, int32_t* error);
    void ReleaseSimMesh();
    void DeleteBlendFrameSet();
};
