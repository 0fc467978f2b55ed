// The scenery design's terrain and vegetation as C++ hosts reach them: the terrain mesh with its base
// and detail materials, the trees and their groups, and the records through which the terrain is
// filled and read back.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/foundation/Strings.h"
#include "korvanel/foundation/Vectors.h"

#include <stdint.h>

// A terrain vertex as the design file stores it. Material: index into the accompanying names, -1 for
// none.
struct IOVertexStruct {
    SDouble3 Pos;
    SFloat3 Normal;
    SFloat2 BaseTex;
    int32_t Material;
};
static_assert(sizeof(IOVertexStruct) == 48);

// A terrain face: three indices into the accompanying vertices.
struct IOFaceStruct {
    int32_t I0, I1, I2;
};
static_assert(sizeof(IOFaceStruct) == 12);

template <typename T>
class CItemArray;
template <typename T>
class CPtrList;
template <typename T>
class CStrWList;
class CDsgnSceneryDetailMaterial;
class CQ3DPickedFaceArray;
struct SSimPickRay;

// Only the engine implements these classes. The terrain owns its materials and the groups their
// trees: hosts never delete them. Getters of paths and names return the object's own text, valid
// until its next change.

// The base material over the whole terrain. Setters only store; BuildTextures packs "Base_dm.dds" and
// "Base_nm.dds" in the work folder and makes the drawn material (error 0 or the packing's error).
class IDsgnSceneryBaseMaterial : public CObject {
public:
    virtual float GetGlossiness() = 0;
    virtual float GetSpecularLevel() = 0;
    virtual const StrW* GetTextureBumpPath() = 0;
    virtual const StrW* GetTextureDiffPath() = 0;
    virtual const StrW* GetTextureSpecPath() = 0;
    virtual void SetGlossiness(float value) = 0;
    virtual void SetSpecularLevel(float value) = 0;
    virtual void SetTextureBumpPath(const StrW& value) = 0;
    virtual void SetTextureDiffPath(const StrW& value) = 0;
    virtual void SetTextureSpecPath(const StrW& value) = 0;
    virtual void BuildTextures(bool force, int32_t* error) = 0;
};

// A detail material (DetailType 0: the Z textures only; 1: X, Y and Z). Vectors are X, Y, Z.
class IDsgnSceneryDetailMaterial : public CObject {
public:
    // The designer's values of another engine material, through the setters (not Visible).
    virtual void Assign(const IDsgnSceneryDetailMaterial& other) = 0;
    virtual float GetDetailSize() = 0;
    virtual int32_t GetDetailType() = 0;
    virtual int32_t GetFadePixelSize() = 0;
    virtual SFloat3 GetGlossiness() = 0;
    virtual const StrW* GetName() = 0;
    virtual bool IsVisible() = 0;
    virtual SFloat3 GetSpecularLevel() = 0;
    virtual const StrW* GetTextureBumpPathX() = 0;
    virtual const StrW* GetTextureBumpPathY() = 0;
    virtual const StrW* GetTextureBumpPathZ() = 0;
    virtual const StrW* GetTextureDiffPathX() = 0;
    virtual const StrW* GetTextureDiffPathY() = 0;
    virtual const StrW* GetTextureDiffPathZ() = 0;
    virtual const StrW* GetTextureSpecPathX() = 0;
    virtual const StrW* GetTextureSpecPathY() = 0;
    virtual const StrW* GetTextureSpecPathZ() = 0;
    // Terrain vertices that carry the material.
    virtual int32_t GetUseCount() = 0;
    virtual void SetDetailSize(float value) = 0;
    virtual void SetDetailType(int32_t value) = 0;
    virtual void SetFadePixelSize(int32_t value) = 0;
    virtual void SetGlossiness(const SFloat3& value) = 0;
    virtual void SetName(const StrW& value) = 0;
    // Also redraws the terrain's buffers.
    virtual void SetVisible(bool value) = 0;
    virtual void SetSpecularLevel(const SFloat3& value) = 0;
    virtual void SetTextureBumpPathX(const StrW& value) = 0;
    virtual void SetTextureBumpPathY(const StrW& value) = 0;
    virtual void SetTextureBumpPathZ(const StrW& value) = 0;
    virtual void SetTextureDiffPathX(const StrW& value) = 0;
    virtual void SetTextureDiffPathY(const StrW& value) = 0;
    virtual void SetTextureDiffPathZ(const StrW& value) = 0;
    virtual void SetTextureSpecPathX(const StrW& value) = 0;
    virtual void SetTextureSpecPathY(const StrW& value) = 0;
    virtual void SetTextureSpecPathZ(const StrW& value) = 0;
    // error 0, the packing's error, or 20 when the Name cannot be part of a file name.
    virtual void BuildTextures(bool force, int32_t* error) = 0;
};

// The terrain: a triangle mesh in the scenery's horizontal frame (x, y horizontal, z up, metres).
class IDsgnSceneryMesh : public CObject {
public:
    // Null when the terrain holds 16 detail materials already.
    virtual IDsgnSceneryDetailMaterial* AddDetailMaterial() = 0;
    // Nothing out of range.
    virtual void RemoveDetailMaterial(int32_t index) = 0;
    // The last material of exactly that name; else false and -1.
    virtual bool FindDetailMaterial(const StrW& name, int32_t* index) = 0;
    virtual IDsgnSceneryBaseMaterial* GetBaseMaterial() = 0;
    // Null out of range.
    virtual IDsgnSceneryDetailMaterial* GetDetailMaterial(int32_t index) = 0;
    virtual int32_t GetDetailMaterialCount() = 0;
    virtual bool GetShowDetails() = 0;
    // An engine base material; the terrain owns it from then on and the previous one goes to the caller.
    virtual void SetBaseMaterial(IDsgnSceneryBaseMaterial* material) = 0;
    virtual void SetShowDetails(bool value) = 0;
    // Appends the records (indices relative to this call; Material indexes the names). error: 0,
    // 0x1001F for a record outside the names or vertices, 0x1F0000 beyond 16 detail materials; on an
    // error nothing changes.
    virtual void AddGeometry(const IOVertexStruct* vertices, int32_t vertexCount, const IOFaceStruct* faces,
                             int32_t faceCount, const CStrWList<void>* names, int32_t* error) = 0;
    // removeAll: every vertex and face goes; the materials stay.
    virtual void Clear(bool removeAll) = 0;
    // Engine lists (the design file writer's); a null list is left out.
    virtual void GetMeshData(CItemArray<IOVertexStruct>* vertices, CItemArray<IOFaceStruct>* faces,
                             CPtrList<CDsgnSceneryDetailMaterial>* materials) = 0;
    // The highest counter-clockwise face over the point; false when none.
    virtual bool GetHeightAt(const SDouble2& point, double* height) = 0;
    virtual bool GetHeightAndNormalAt(const SDouble2& point, double* height, SDouble3* normal) = 0;
    virtual void PickTerrain(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) = 0;
};

class IDsgnTreeGroup;

// A tree: its position is global (earth-centred, metres), its size in metres, Rz in radians, and
// TextureIndex the cell of the 4 x 4 trees texture.
class IDsgnTree : public CObject {
public:
    virtual int32_t GetFolderIndex() = 0;
    virtual IDsgnTreeGroup* GetGroup() = 0;
    virtual float GetHeight() = 0;
    virtual const StrW* GetName() = 0;
    virtual SDouble3 GetPosGlb() = 0;
    virtual float GetRz() = 0;
    virtual bool IsSelected() = 0;
    virtual int32_t GetTextureIndex() = 0;
    virtual float GetWidth() = 0;
    virtual SFloat3 GetZAxis() = 0;
    // Nothing for null or when its group does not list it.
    virtual void MoveToGroup(IDsgnTreeGroup* group) = 0;
    virtual void SetFolderIndex(int32_t value) = 0;
    virtual void SetName(const StrW& value) = 0;
    // onGround: onto the ground under the position with a small random lean; nothing without ground.
    virtual void SetPosGlb(const SDouble3& position, bool onGround) = 0;
    virtual void SetRz(float value) = 0;
    virtual void SetSelected(bool value) = 0;
    virtual void SetSize(float height, float width) = 0;
    virtual void SetTextureIndex(int32_t value) = 0;
};

class IDsgnTreeGroup : public CObject {
public:
    virtual IDsgnTree* AddTree(const SDouble3& positionGlb, float width, float height, const SFloat3& zAxis,
                               float rz, int32_t textureIndex) = 0;
    // Nothing for null or a tree listed already.
    virtual void AddExistingTree(IDsgnTree* tree) = 0;
    // Nothing out of range.
    virtual void DeleteTreeAt(int32_t index) = 0;
    virtual bool FindTree(IDsgnTree* tree, int32_t* index) = 0;
    virtual int32_t GetFolderIndex() = 0;
    virtual const StrW* GetName() = 0;
    virtual SDouble3 GetReference() = 0;
    // Null out of range.
    virtual IDsgnTree* GetTree(int32_t index) = 0;
    virtual int32_t GetTreeCount() = 0;
    // Nothing for a tree of another group.
    virtual void DeleteTree(IDsgnTree* tree) = 0;
    virtual void SetFolderIndex(int32_t value) = 0;
    virtual void SetName(const StrW& value) = 0;
    virtual void SetReference(const SDouble3& value) = 0;
    virtual void SetSelected(bool value) = 0;
};
