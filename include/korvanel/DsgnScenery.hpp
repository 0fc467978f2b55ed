// The scenery design as C++ hosts reach it: DsgnSceneryCreate hands out an IDsgnScenery (KvInterfaceOf
// converts the handle), a scenery in its own right that a scene attaches, draws and picks. Beside it
// the terrain mesh with its base and detail materials, the trees and their groups, the placed objects
// with their folders, the chart icons, and the records through which the terrain is filled and read
// back.
#pragma once

#include "korvanel/DsgnScenery.h"
#include "korvanel/Object.hpp"
#include "korvanel/SimScenery.hpp"
#include "korvanel/foundation/Guid.h"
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
    // 0x1001F for a record outside the names or vertices, 0x1F0000 beyond 16 detail materials, 0xc for
    // names that are not a string list; on an error nothing changes.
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

class IBmp32;
class ISimFrame;

// One chart icon: a 32 x 32 cell of the icon sheet.
class IDsgnSceneryChartIcon : public CObject {
public:
    // The target (an engine bitmap) becomes 32 x 32 pixels holding the cell's pixels unchanged.
    virtual void DrawToBmp(IBmp32* target) = 0;
    virtual const StrW* GetName() = 0;
    // Four values: left, top, right, bottom, inclusive pixel coordinates in the sheet.
    virtual const int32_t* GetRect() = 0;
};

// The ten chart icons in their fixed order ("Buoy pillar - Green" .. "Lighthouse").
class IDsgnSceneryChartIcons : public CObject {
public:
    // Null outside 0..9.
    virtual IDsgnSceneryChartIcon* GetIcon(int32_t index) = 0;
    virtual int32_t GetIconCount() = 0;
};

class IDsgnSceneryObjectFolder;

// A placed object. Type 0 floating, 1 static, 2 wind turbine; geographic positions are radians and
// metres, angles radians. The scenery owns its objects: hosts delete them through the scenery.
class IDsgnSceneryObject : public CObject {
public:
    // Appends the object's file, the files it links to and its physics file to an engine list.
    virtual void GetDependencies(CStrWList<void>* list) = 0;
    virtual void UpdateMatrix() = 0;
    // The file the object loads; renaming the object leaves it.
    virtual const StrW* GetFileName() = 0;
    // The loaded frame; null while the object is not loaded.
    virtual ISimFrame* GetSimFrame() = 0;
    virtual IDsgnSceneryObjectFolder* GetFolder() = 0;
    virtual int32_t GetGroupIndex() = 0;
    virtual const KvGUID* GetGUID() = 0;
    // -1: no icon.
    virtual int32_t GetIconIndex() = 0;
    // The name shown to the designer: the file name until SetName gives another (empty is allowed).
    virtual const StrW* GetName() = 0;
    virtual int32_t GetType() = 0;
    // False while not loaded.
    virtual bool IsSelected() = 0;
    virtual void SetGroupIndex(int32_t value) = 0;
    virtual void SetIconIndex(int32_t value) = 0;
    virtual void SetName(const StrW& value) = 0;
    // Nothing while not loaded.
    virtual void SetSelected(bool value) = 0;
};

class IDsgnSceneryObjectFloating : public IDsgnSceneryObject {
public:
    // 0 anchored as the floater file says, 1 never, 2 always.
    virtual int32_t GetHasAnchor() = 0;
    virtual SDouble2 GetOrigin() = 0;
    virtual float GetRz() = 0;
    // Reloads the floater; a failed load throws the library's exception.
    virtual void SetHasAnchor(int32_t mode) = 0;
    // Places a loaded floater on the water there.
    virtual void SetOrigin(const SDouble2& origin) = 0;
    virtual void SetRz(float rz) = 0;
};

// Origin's height includes the height offset: SetHeightOffset takes the old offset out and the next
// SetOrigin adds the new one.
class IDsgnSceneryObjectStatic : public IDsgnSceneryObject {
public:
    virtual float GetHeightOffset() = 0;
    virtual SDouble3 GetOrigin() = 0;
    virtual float GetRx() = 0;
    virtual float GetRy() = 0;
    virtual float GetRz() = 0;
    virtual void SetHeightOffset(float offset) = 0;
    virtual void SetOrigin(const SDouble3& origin) = 0;
    // The matrix is RotX x RotY x RotZ (row vectors), rebuilt only when an angle changed.
    virtual void SetRotation(float rx, float ry, float rz) = 0;
};

class IDsgnSceneryObjectWindTurbine : public IDsgnSceneryObject {
public:
    // The rotor turns with the wind; the turbine stays in the scene once either way.
    virtual void EnablePhysics() = 0;
    virtual float GetHeightOffset() = 0;
    virtual SDouble3 GetOrigin() = 0;
    virtual float GetRz() = 0;
    virtual void DisablePhysics() = 0;
    virtual void SetHeightOffset(float offset) = 0;
    virtual void SetOrigin(const SDouble3& origin) = 0;
    virtual void SetRz(float rz) = 0;
};

// A folder of the object tree. Folders only list objects; the scenery owns them. Bad indices, foreign
// items and a folder added below itself do nothing; index getters answer null out of range.
class IDsgnSceneryObjectFolder : public CObject {
public:
    // Moves the folder here from its parent.
    virtual void AddFolder(IDsgnSceneryObjectFolder* folder) = 0;
    virtual IDsgnSceneryObjectFolder* CreateFolder(const StrW& name) = 0;
    // Moves the object here from its folder.
    virtual void AddObject(IDsgnSceneryObject* object) = 0;
    // deleteContents: the folder goes with its sub-folders and their objects (deleted from the
    // scenery); without, the folder stays alive without a parent and the caller owns it.
    virtual void RemoveFolderAt(int32_t index, bool deleteContents) = 0;
    // deleteObject: the scenery deletes the object.
    virtual void RemoveObjectAt(int32_t index, bool deleteObject) = 0;
    virtual IDsgnSceneryObjectFolder* GetFolder(int32_t index) = 0;
    virtual int32_t GetFolderCount() = 0;
    virtual const StrW* GetName() = 0;
    virtual IDsgnSceneryObject* GetObject(int32_t index) = 0;
    virtual int32_t GetObjectCount() = 0;
    virtual IDsgnSceneryObjectFolder* GetParent() = 0;
    virtual void RemoveFolder(IDsgnSceneryObjectFolder* folder, bool deleteContents) = 0;
    virtual void RemoveObject(IDsgnSceneryObject* object, bool deleteObject) = 0;
    virtual void SetName(const StrW& name) = 0;
};

// The scenery design: the 44 operations of every scenery, then its own. Indexed operations outside
// 0..count - 1 do nothing or answer null. Deleting an object group or tree folder moves the entries
// above it down by one and puts the members of the removed one into the entry before it (0 for the
// first). Attaching it to a scene loads every object that has a file, from the last; one that fails
// throws the library's exception "MvDsgnScenery(138): <error text> (Loading of object <file> failed)".
class IDsgnScenery : public ISimBaseScenery {
public:
    // The object is filed in the root folder and loaded at once while the scenery is in a scene; *error
    // is its load's code, the object stays in the list either way. anchorMode as
    // IDsgnSceneryObjectFloating::GetHasAnchor. A null origin or file name adds nothing: null and error
    // 0xc. A null GUID gets a fresh one.
    virtual IDsgnSceneryObject* AddObjectFloating(const SDouble2* origin, const StrW* fileName, const KvGUID* guid,
                                                  int32_t anchorMode, int32_t* error) = 0;
    virtual void AddObjectGroup(const StrW* name) = 0;
    virtual IDsgnSceneryObject* AddObjectStatic(const SDouble3* origin, const StrW* fileName, const KvGUID* guid,
                                                int32_t* error) = 0;
    virtual IDsgnSceneryObject* AddObjectWindTurbine(const SDouble3* origin, const StrW* fileName,
                                                     const KvGUID* guid, int32_t* error) = 0;
    // groupIndex -1: the single-vegetation group; else that tree group (null when there is none).
    virtual IDsgnTree* AddTree(const SDouble3* positionGlb, float width, float height, const SFloat3* zAxis,
                               float rz, int32_t textureIndex, int32_t groupIndex) = 0;
    virtual void AddTreeFolder(const StrW* name) = 0;
    virtual IDsgnTreeGroup* AddTreeGroup(const StrW* name) = 0;
    virtual void ChangeObjectGroupName(int32_t index, const StrW* name) = 0;
    virtual void ChangeTreeFolderName(int32_t index, const StrW* name) = 0;
    virtual void DeleteObject(int32_t index) = 0;
    virtual void DeleteObjectGroup(int32_t index) = 0;
    virtual void DeleteTreeFolder(int32_t index) = 0;
    virtual void DeleteTreeGroup(int32_t index) = 0;
    virtual IDsgnSceneryChartIcons* GetChartIcons() = 0;
    // Appends every file the design depends on to an engine list.
    virtual void GetDependencies(CStrWList<void>* list) = 0;
    // Without ground: DefaultHeight, normal (0, 0, 1) and false. A null argument: false, nothing written.
    virtual bool GetGroundHeightAndNormal(const SDouble3* globalPoint, float* height, SFloat3* normal) = 0;
    virtual IDsgnSceneryObject* GetObject(int32_t index) = 0;
    virtual int32_t GetObjectCount() = 0;
    virtual const StrW* GetObjectGroupName(int32_t index) = 0;
    virtual int32_t GetObjectGroupCount() = 0;
    virtual IDsgnSceneryObjectFolder* GetRootFolder() = 0;
    virtual IDsgnSceneryMesh* GetTerrainMesh() = 0;
    virtual IDsgnTreeGroup* GetTreeGroup(int32_t index) = 0;
    // The single-vegetation group is not counted.
    virtual int32_t GetTreeGroupCount() = 0;
    virtual IDsgnTreeGroup* GetSingleTreeGroup() = 0;
    virtual const StrW* GetTreeFolderName(int32_t index) = 0;
    virtual int32_t GetTreeFolderCount() = 0;
    virtual void ImportTerrain(const StrW* fileName, bool replace, int32_t* error) = 0;
    // Nothing for an object of another scenery.
    virtual void RemoveObject(IDsgnSceneryObject* object) = 0;
    virtual void RemoveTreeGroup(IDsgnTreeGroup* group) = 0;
    // The scenery file and its tile file are put in place together: a failure keeps the old pair.
    virtual void ExportSimScenery(const StrW* fileName, bool asText, int32_t* error) = 0;
};
