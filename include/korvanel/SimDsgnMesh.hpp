// The design mesh as C++ hosts reach it: materials, levels of detail and the visual that owns them.
//
// A host converts the handle of SimDsgnMeshVisualCreate or SimDsgnMeshVisualCreateFromFile with
// KvInterfaceOf<ISimDsgnMeshVisual> and frees it with ObjectDelete. Levels and materials belong to
// their visual: hosts never delete them. Only the engine implements these classes. Every visual of the
// engine answers this interface (empty answers for visuals that are no design mesh), so that a design
// mesh visual stays one object with one CObject; use DynCastCSimDsgnMeshVisual to tell them apart.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/SimDsgnMesh.h"
#include "korvanel/foundation/StringLists.hpp"
#include "korvanel/foundation/Vectors.h"

#include <stdint.h>

// A triangle of a level: three positions in its vertex array and a position in the visual's
// material list.
struct SDsgnMeshFace {
    uint32_t index[3];
    int32_t material;
};
static_assert(sizeof(SDsgnMeshFace) == 16);

// Bits of the optimisation flags.
enum : int32_t {
    kDsgnMeshRemoveDegenerateFaces = 0x01,
    kDsgnMeshRemoveUnusedVertices = 0x02,
    kDsgnMeshRemoveUnusedMaterials = 0x04,
    kDsgnMeshWeldVertices = 0x08,
    kDsgnMeshMergeEqualMaterials = 0x10,
    kDsgnMeshSortFaces = 0x20,
    kDsgnMeshVertexCache = 0x40,
};

// An editable material. Setters store only a changed value (exact float compare, case-sensitive
// texts); a change marks the owning visual for a rebuild and as modified.
class ISimDsgnMeshMaterial : public CObject {
public:
    // Copies every value but the owner through the setters.
    virtual void Assign(const ISimDsgnMeshMaterial& other) = 0;
    virtual const SFloat3* GetAmbient() = 0;
    virtual const SFloat4* GetDiffuse() = 0; // alpha is the opacity
    virtual const SFloat3* GetEmissive() = 0;
    virtual float GetGlossiness() = 0;
    virtual float GetHeightFactor() = 0;
    virtual const StrW* GetName() = 0;
    virtual const SFloat3* GetSpecular() = 0;
    virtual float GetSpecularLevel() = 0;
    virtual const StrW* GetTextureBumpFileName() = 0;
    virtual const StrW* GetTextureDiffuseFileName() = 0;
    virtual const StrW* GetTextureLightFileName() = 0;
    // Loads the drawn material's textures again from the names of the last rebuild.
    virtual void ReloadTextures() = 0;
    virtual void SetAmbient(const SFloat3& value) = 0;
    virtual void SetDiffuse(const SFloat4& value) = 0;
    virtual void SetDiffuseAlpha(float alpha) = 0;
    virtual void SetDiffuseColor(const SFloat3& rgb) = 0;
    virtual void SetEmissive(const SFloat3& value) = 0;
    virtual void SetGlossiness(float value) = 0;
    virtual void SetHeightFactor(float value) = 0;
    virtual void SetName(const StrW& value) = 0;
    virtual void SetSpecular(const SFloat3& value) = 0;
    virtual void SetSpecularLevel(float value) = 0;
    virtual void SetTextureBumpFileName(const StrW& value) = 0;
    virtual void SetTextureDiffuseFileName(const StrW& value) = 0;
    virtual void SetTextureLightFileName(const StrW& value) = 0;

    // Every value but the name equal.
    virtual bool IsEqual(const ISimDsgnMeshMaterial& other) = 0;
};

// An editable level of detail: vertices, faces with materials and the on-screen size threshold.
// Pointers handed out stay valid until the next change of the level. A null out block is left
// unfilled; SetGeometry with a null list whose count is above 0 keeps the level as it was.
class ISimDsgnMeshLOD : public CObject {
public:
    // Faces, vertices and the sorted flag; not the threshold.
    virtual void Assign(const ISimDsgnMeshLOD& other) = 0;
    virtual void CalcNormals() = 0;
    // u direction into Tangent, Binormal = Tangent x Normal; reads the normals.
    virtual void CalcTangents() = 0;
    // Through the device's mesh library: u direction into Binormal, v into Tangent. Needs a device.
    virtual void CalcTangentFrames() = 0;
    virtual void ReplaceMaterial(int32_t newMaterial, int32_t oldMaterial) = 0;
    // The highest position of a bitwise identical vertex, -1 for none.
    virtual int32_t FindVertex(const SMeshVertex& vertex) = 0;
    // Distinct materials of the faces minus one; 0 without faces.
    virtual int32_t GetMaterialChangeCount() = 0;
    virtual void GetFaceMaterials(int32_t* out) = 0;
    virtual int32_t GetFaceCount() = 0;
    virtual SDsgnMeshFace* GetFaces() = 0;
    // out has room for the visual's GetMaterialFaceCount(material) faces.
    virtual void GetFacesOfMaterial(SDsgnMeshFace* out, int32_t material) = 0;
    // Low 16 bits of each index.
    virtual void GetIndices16(uint16_t* out) = 0;
    virtual void GetIndices32(uint32_t* out) = 0;
    virtual int32_t GetSizeInPixels() = 0;
    virtual int32_t GetVertexCount() = 0;
    virtual SMeshVertex* GetVertices() = 0;
    // Flags 0x01, 0x02, 0x08, 0x20 and 0x40 of the optimisation; stats may be null.
    virtual void Optimize(uint8_t flags, SMeshOptimizeStats* stats) = 0;
    virtual void SetGeometry(const SMeshVertex* vertices, int32_t vertexCount, const SDsgnMeshFace* faces,
                             int32_t faceCount) = 0;
    // A new threshold re-sorts the visual's levels.
    virtual void SetSizeInPixels(int32_t size) = 0;

    virtual void InvertFaceOrientation() = 0;
    virtual void FlipFaceWinding() = 0;
    // The other's vertices and faces after this level's, its materials moved up by the offset.
    virtual void Append(const ISimDsgnMeshLOD& other, int32_t materialOffset) = 0;
    // Row vectors times the upper 3 x 3 of m (and its translation row for Transform); the vectors too
    // when asked, not renormalised.
    virtual void Rotate(const SDouble4x4& m, bool vectors) = 0;
    virtual void Transform(const SDouble4x4& m, bool vectors) = 0;
    virtual void Translate(const SFloat3& offset) = 0;
    virtual void ClearTangentFrame(int32_t vertex) = 0;
    // The single optimisation steps; each returns what it removed.
    virtual int32_t RemoveDegenerateFaces() = 0;
    virtual int32_t RemoveUnusedVertices() = 0;
    virtual int32_t WeldVertices() = 0;
    virtual void OptimizeVertexCache() = 0;
};

// The editable mesh visual. Its levels run from the largest threshold to the smallest; its bounds
// come from the first level. Getters take indexes in range. A null visual, level, material or matrix
// changes nothing; FindMaterial's index and the error slots may be null.
class ISimDsgnMeshVisual : public ISimMeshVisual {
public:
    virtual ISimDsgnMeshLOD* AddLOD() = 0;
    virtual ISimDsgnMeshMaterial* AddMaterial() = 0;
    // Copies of the other's materials and levels; the other may be this visual.
    virtual void Assign(ISimDsgnMeshVisual* other) = 0;
    virtual void CalcNormals() = 0;
    virtual void CalcTangents() = 0;
    virtual void CalcTangentFrames() = 0;
    virtual void ReplaceMaterial(int32_t newMaterial, int32_t oldMaterial) = 0;
    virtual void Clear() = 0;
    virtual void RemoveLOD(int32_t index) = 0;
    // Faces keep their material numbers.
    virtual void RemoveMaterial(int32_t index) = 0;
    // The levels trade places; each position keeps its threshold.
    virtual void SwapLODs(int32_t i, int32_t j) = 0;
    virtual void InvertFaceOrientation() = 0;
    // A level's count, or the sum over all levels for a negative level.
    virtual int32_t GetTotalFaceCount(int32_t level) = 0;
    virtual int32_t GetMaterialFaceCount(int32_t material) = 0;
    // Adds every non-empty texture file name of the materials.
    virtual void GetTextureFileNames(CStrWList<void>& list) = 0;
    virtual ISimDsgnMeshLOD* GetLOD(int32_t index) = 0;
    virtual ISimDsgnMeshMaterial* GetMaterial(int32_t index) = 0;
    virtual int32_t GetMaterialCount() = 0;
    // 0 opaque, 1 cut-out, 2 transparent.
    virtual int32_t GetTransparencyType() = 0;
    virtual ISimDsgnMeshLOD* InsertLOD(int32_t index) = 0;
    virtual void FlipFaceWinding() = 0;
    // Appends the other's faces, vertices and materials level by level; the other may be this visual.
    virtual void Merge(ISimDsgnMeshVisual* other) = 0;
    // Flags of the optimisation (kDsgnMesh...); stats may be null.
    virtual void Optimize(int32_t flags, SMeshOptimizeStats* stats) = 0;
    virtual void RemoveLODObject(ISimDsgnMeshLOD* level) = 0;
    virtual void RemoveMaterialObject(ISimDsgnMeshMaterial* material) = 0;
    // Write what would be drawn; *error gets the mesh file's code.
    virtual void SaveMVMESH(const StrW& fileName, int32_t* error) = 0;
    virtual void SaveMESH(const StrW& fileName, int32_t* error) = 0;
    // Positions only.
    virtual void Scale(const SDouble3& factors) = 0;
    virtual void SetFileName(const StrW& name) = 0;
    virtual void SetTransparencyType(int32_t type) = 0;
    virtual void Rotate(const SDouble4x4* m, bool vectors) = 0;
    virtual void Transform(const SDouble4x4* m, bool vectors) = 0;
    virtual void Translate(const SFloat3& offset) = 0;

    // The last material whose name equals the text ignoring case: true and its position, or false
    // and -1.
    virtual bool FindMaterial(const StrW& name, int32_t* index) = 0;
    virtual void SortLODs() = 0;
    virtual void RemoveUnusedMaterials() = 0;
    virtual void MergeEqualMaterials() = 0;
    // Rebuilds the drawn mesh now; throws when a blend index has no blend frame.
    virtual void UpdateSimMesh() = 0;
};
