// The scenery design: a scenery in its own right (identity, origin, water settings, start positions,
// trees texture) that a scene attaches, draws and picks, owning the design parts beside it: the
// terrain mesh, the placed objects with their groups and folders, the vegetation with its folders and
// groups, the chart icons and one marker per boat start position.
#pragma once

#include "SimDsgn/Scenery/DsgnSceneryLinks.h"

#include "Sim/Scenery/SimScenery.h"

#include "foundation/containers/PtrList.h"
#include "foundation/containers/StrWList.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CDsgnSceneryChartIcons;
class CDsgnSceneryMesh;
class CDsgnSceneryObject;
class CDsgnSceneryObjectFolder;
class CDsgnTree;
class CDsgnTreeGroup;
class CSimDsgnMeshVisual;
class CSimGlobalFrame;
struct SPickRay;

// The frame shown at a boat start position; none when its mesh could not be loaded.
struct SDsgnSceneryMarker : public CObject {
    CSimGlobalFrame* frame = nullptr; // owned
    bool inScene = false;
};

class CDsgnScenery : public CSimBaseScenery, public IDsgnSceneryLinks {
public:
    // Throws when the manager is null or the icon sheet cannot be read or is too small.
    CDsgnScenery(CSimManager* manager, const StrW& textureFolder, const StrW& iconSheet, const StrW& markerMesh);
    // Detaches first when still attached.
    ~CDsgnScenery() override;
    CDsgnScenery(const CDsgnScenery&) = delete;
    CDsgnScenery& operator=(const CDsgnScenery&) = delete;

    // The scenery's operations.
    // The base steps, then every object's load (last first; the first failure throws, the objects
    // loaded before stay loaded) and matrix, then the markers join the scene.
    void AttachToScene() override;
    void PickTerrain(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) override;
    // Every tree whose bounding sphere and one of whose two quads the ray hits.
    void PickTrees(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) override;
    bool GetGroundHeight(const SDouble3* globalPoint, float* height) override;
    // The base steps, then every object's unload (last first) and the markers leave the scene.
    void DetachFromScene() override;
    void AddBoatStartPosition(const StrW* name, const SDouble2* position, float rz) override;
    // Nothing outside 0..count - 1; the marker goes with the record so that both keep their indices.
    void RemoveBoatStartPosition(int32_t index) override;
    void RenderTerrain(const SViewDrawContext* context, int32_t pass) override;
    void RenderTrees(const SViewDrawContext* context) override;
    void SetBoatStartPosition(const StrW* name, const SDouble2* position, float rz, int32_t index) override;

    // The design's own operations.
    IDsgnSceneryObject* AddObjectFloating(const SDouble2* origin, const StrW* fileName, const KvGUID* guid,
                                          int32_t anchorMode, int32_t* error) override;
    void AddObjectGroup(const StrW* name) override;
    IDsgnSceneryObject* AddObjectStatic(const SDouble3* origin, const StrW* fileName, const KvGUID* guid,
                                        int32_t* error) override;
    IDsgnSceneryObject* AddObjectWindTurbine(const SDouble3* origin, const StrW* fileName, const KvGUID* guid,
                                             int32_t* error) override;
    IDsgnTree* AddTree(const SDouble3* positionGlb, float width, float height, const SFloat3* zAxis, float rz,
                       int32_t textureIndex, int32_t groupIndex) override;
    void AddTreeFolder(const StrW* name) override;
    IDsgnTreeGroup* AddTreeGroup(const StrW* name) override;
    void ChangeObjectGroupName(int32_t index, const StrW* name) override;
    void ChangeTreeFolderName(int32_t index, const StrW* name) override;
    // Unloads the object, takes it out of its folder and deletes it.
    void DeleteObject(int32_t index) override;
    void DeleteObjectGroup(int32_t index) override;
    void DeleteTreeFolder(int32_t index) override;
    void DeleteTreeGroup(int32_t index) override;
    IDsgnSceneryChartIcons* GetChartIcons() override;
    // Detail materials (last first), the base material, then every object (last first).
    void GetDependencies(CStrWList<void>* list) override;
    bool GetGroundHeightAndNormal(const SDouble3* globalPoint, float* height, SFloat3* normal) override;
    IDsgnSceneryObject* GetObject(int32_t index) override;
    int32_t GetObjectCount() override { return objects.count; }
    const StrW* GetObjectGroupName(int32_t index) override;
    int32_t GetObjectGroupCount() override { return objectGroups.count; }
    IDsgnSceneryObjectFolder* GetRootFolder() override;
    IDsgnSceneryMesh* GetTerrainMesh() override;
    IDsgnTreeGroup* GetTreeGroup(int32_t index) override;
    int32_t GetTreeGroupCount() override { return treeGroups.count; }
    IDsgnTreeGroup* GetSingleTreeGroup() override;
    const StrW* GetTreeFolderName(int32_t index) override;
    int32_t GetTreeFolderCount() override { return treeFolders.count; }
    // Appends the first mesh of a geo-object file to the terrain and moves the origin to the file's
    // position. Everything is checked before anything changes: error 7 for a file without a design
    // mesh, 0x1F0001 for a face whose material the model lacks, 0x1F0000 when more than 16 detail
    // materials would result, or the load's code; then the design is as it was.
    void ImportTerrain(const StrW* fileName, bool replace, int32_t* error) override;
    // The import's steps after the load: level 0 of the visual placed at the geographic origin. The
    // file reader already refuses faces of materials the model lacks; other visuals reach this too.
    void ImportTerrainVisual(CSimDsgnMeshVisual* visual, const SDouble3& origin, bool replace, int32_t* error);
    void RemoveObject(IDsgnSceneryObject* object) override;
    void RemoveTreeGroup(IDsgnTreeGroup* group) override;
    // Writes the scenery package: the linked textures and object files copied into the folders beside
    // the file, then the file and its tile. A failed copy, two different sources of one name in a
    // folder (kErrorFileExists) or a detail type other than 0 or 1 (kErrorInvalidData) end it before
    // the file is written.
    void ExportSimScenery(const StrW* fileName, bool asText, int32_t* error) override;

    // What the terrain and trees ask.
    CSimManager* GetManager() override { return manager; }
    StrW GetWorkFolder() override { return workFolder; }
    const SDouble4x4* GetMatrixHorToGlb() override { return &MatrixHorToGlb; }
    const SDouble4x4* GetMatrixGlbToHor() override { return &glbToHor; }
    bool GetGroundAt(const SDouble3& positionGlb, double* height, SDouble3* normal) override;
    ISceneryTerrainEffect* GetTerrainEffect() override { return terrainEffect; }
    void* GetPickObject() override { return this; }

    // The two quads of the tree; on a hit its distances.
    static bool IntersectTreeQuads(const CDsgnTree& tree, const SPickRay& ray, float* t, float* distance);

    CPtrList<SDsgnSceneryMarker> markers; // owning; entry i shows start position i
    CDsgnSceneryChartIcons* chartIcons = nullptr;
    StrW markerMesh;
    CStrWList<void> objectGroups;
    CPtrList<CDsgnSceneryObject> objects; // the scenery deletes them itself
    CDsgnSceneryObjectFolder* rootFolder = nullptr;
    CDsgnSceneryMesh* terrainMesh = nullptr;
    CStrWList<void> treeFolders;
    CPtrList<CDsgnTreeGroup> treeGroups; // owning
    CDsgnTreeGroup* singleGroup = nullptr;
    StrW workFolder;

private:
    void ReleaseParts();
    SDsgnSceneryMarker* MakeMarker(const SDouble2& position, float rz);
    void PlaceMarker(CSimGlobalFrame* frame, const SDouble2& position, float rz);
    // Loads the object when the scenery is in a scene and the object has a file; its load's code.
    int32_t LoadObject(CDsgnSceneryObject* object);
    void UnloadObject(CDsgnSceneryObject* object);
    IDsgnSceneryObject* Added(CDsgnSceneryObject* object, int32_t* error);
    // The terrain under a global point in the horizontal frame, its height measured from the earth
    // sphere; false when there is none.
    bool TerrainAt(const SDouble3& globalPoint, double* height, SDouble3* normal);
};
