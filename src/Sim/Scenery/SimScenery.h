// The simulated scenery: CSimBaseScenery, what every scenery has (identity, origin, water settings,
// boat start positions, trees texture, render resources while attached), and CSimScenery with its
// tiles, materials and placed objects. Also the ground query of the scene's physics.
#pragma once

#include "Sim/Scenery/SceneryEffects.h"

#include "foundation/containers/PtrList.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/DsgnScenery.hpp"
#include "korvanel/SimScenery.hpp"

#include <cstdint>

class CQ3DTexture;
class CSimManager;
class CSimScene;
class CSimSceneryMaterial;
class CSimSceneryObject;
class CSimSceneryTile;
class CSimTreeBatch;

struct SBoatStartPosition : public CObject {
    SDouble2 Position; // latitude, longitude
    float Rz;          // rotation about the vertical axis
    StrW Name;
};

// Metres: ground heights are measured from the sphere of this radius.
inline constexpr double kSceneryEarthRadius = 6371007.181;

// Every scenery answers the design's operations too, so that a scenery design is a CSimBaseScenery
// with one CObject: a simulated scenery holds no design parts and answers them with nothing.
class CSimBaseScenery : public IDsgnScenery {
public:
    explicit CSimBaseScenery(CSimManager* manager);
    // Releases the trees texture; the strings and start positions go with their members.
    ~CSimBaseScenery() override;

    void Step(const SSimStep*) override {}
    void Stop() override {}
    void Start(const SSimStep*) override {}
    // Makes the terrain effect, the map effect and the tree batch.
    void AttachToScene() override;
    void PickTerrain(const SSimPickRay*, int32_t, CQ3DPickedFaceArray*) override {}
    void PickTrees(const SSimPickRay*, int32_t, CQ3DPickedFaceArray*) override {}
    SceneryGrid* GetHeightGrid() override { return nullptr; }
    // Deletes the tree batch, the map effect and the terrain effect.
    void DetachFromScene() override;
    void SetScene(CSimScene* scene) override;
    void AddBoatStartPosition(const StrW* name, const SDouble2* position, float rz) override;
    void RemoveBoatStartPosition(int32_t index) override;
    void GetBoatStartPosition(int32_t index, StrW* name, SDouble2* position, float* rz) override;
    int32_t GetBoatStartPositionCount() override { return startPositions.count; }
    const KvGUID* GetGUID() override { return &guid; }
    float GetDefaultHeight() override { return DefaultHeight; }
    const SDouble4x4* GetMatrixHorToGlb() override { return &MatrixHorToGlb; }
    const StrW* GetName() override { return &Name; }
    const SDouble3* GetOrigin() override { return &Origin; }
    int32_t GetProductID() override { return ProductID; }
    float GetSalinity() override { return Salinity; }
    const StrW* GetTreesTexture() override { return &TreesTexture; }
    uint32_t GetVersion() override { return Version; }
    const SFloat3* GetWaterColor() override { return &WaterColor; }
    const SFloat3* GetWaterLuminanceColor() override { return &WaterLuminanceColor; }
    float GetWaterLuminanceDepth() override { return WaterLuminanceDepth; }
    float GetWaterTransparencyDepth() override { return WaterTransparencyDepth; }
    void RenderMap(CSimSceneryMap*) override {}
    void SetBoatStartPosition(const StrW* name, const SDouble2* position, float rz, int32_t index) override;
    void SetGUID(const KvGUID* value) override {
        if (value)
            guid = *value;
    }
    void SetDefaultHeight(float height) override { DefaultHeight = height; }
    void SetName(const StrW* name) override;
    void SetOrigin(const SDouble3* origin) override;
    void SetProductID(int32_t id) override { ProductID = id; }
    void SetSalinity(float salinity) override { Salinity = salinity; }
    void SetTreesTexture(const StrW* name) override;
    void SetVersion(uint32_t version) override { Version = version; }
    void SetWaterColor(const SFloat3* colour) override {
        if (colour)
            WaterColor = *colour;
    }
    void SetWaterLuminanceColor(const SFloat3* colour) override {
        if (colour)
            WaterLuminanceColor = *colour;
    }
    void SetWaterLuminanceDepth(float depth) override { WaterLuminanceDepth = depth; }
    void SetWaterTransparencyDepth(float depth) override { WaterTransparencyDepth = depth; }

    // The design's operations: nothing, null or 0; the adders set error 0xc.
    IDsgnSceneryObject* AddObjectFloating(const SDouble2*, const StrW*, const KvGUID*, int32_t,
                                          int32_t* error) override;
    void AddObjectGroup(const StrW*) override {}
    IDsgnSceneryObject* AddObjectStatic(const SDouble3*, const StrW*, const KvGUID*, int32_t* error) override;
    IDsgnSceneryObject* AddObjectWindTurbine(const SDouble3*, const StrW*, const KvGUID*, int32_t* error) override;
    IDsgnTree* AddTree(const SDouble3*, float, float, const SFloat3*, float, int32_t, int32_t) override {
        return nullptr;
    }
    void AddTreeFolder(const StrW*) override {}
    IDsgnTreeGroup* AddTreeGroup(const StrW*) override { return nullptr; }
    void ChangeObjectGroupName(int32_t, const StrW*) override {}
    void ChangeTreeFolderName(int32_t, const StrW*) override {}
    void DeleteObject(int32_t) override {}
    void DeleteObjectGroup(int32_t) override {}
    void DeleteTreeFolder(int32_t) override {}
    void DeleteTreeGroup(int32_t) override {}
    IDsgnSceneryChartIcons* GetChartIcons() override { return nullptr; }
    void GetDependencies(CStrWList<void>*) override {}
    // DefaultHeight, (0, 0, 1) and the answer of GetGroundHeight.
    bool GetGroundHeightAndNormal(const SDouble3* globalPoint, float* height, SFloat3* normal) override;
    IDsgnSceneryObject* GetObject(int32_t) override { return nullptr; }
    int32_t GetObjectCount() override { return 0; }
    const StrW* GetObjectGroupName(int32_t) override { return nullptr; }
    int32_t GetObjectGroupCount() override { return 0; }
    IDsgnSceneryObjectFolder* GetRootFolder() override { return nullptr; }
    IDsgnSceneryMesh* GetTerrainMesh() override { return nullptr; }
    IDsgnTreeGroup* GetTreeGroup(int32_t) override { return nullptr; }
    int32_t GetTreeGroupCount() override { return 0; }
    IDsgnTreeGroup* GetSingleTreeGroup() override { return nullptr; }
    const StrW* GetTreeFolderName(int32_t) override { return nullptr; }
    int32_t GetTreeFolderCount() override { return 0; }
    void ImportTerrain(const StrW*, bool, int32_t* error) override;
    void RemoveObject(IDsgnSceneryObject*) override {}
    void RemoveTreeGroup(IDsgnTreeGroup*) override {}
    void ExportSimScenery(const StrW*, bool, int32_t* error) override;

    // Picks with a global ray: the ray is brought into the scenery's horizontal frame.
    void PickTerrainGlobal(const SSimPickRay* ray, CQ3DPickedFaceArray* faces);
    void PickTreesGlobal(const SSimPickRay* ray, CQ3DPickedFaceArray* faces);
    CSimScene* GetScene() const { return scene; }
    CSimManager* GetManager() const { return manager; }

    SFloat3 WaterColor = {0.17f, 0.27f, 0.27f};
    SFloat3 WaterLuminanceColor = {0.34f, 0.54f, 0.54f};
    float WaterLuminanceDepth = 20.0f;
    float WaterTransparencyDepth = 10.0f;
    CPtrList<SBoatStartPosition> startPositions; // owning
    ISceneryTerrainEffect* terrainEffect = nullptr; // owned while attached
    ISceneryMapEffect* mapEffect = nullptr;         // owned while attached
    GUID guid = kGUIDNull;
    float DefaultHeight = -1000.0f; // metres above the earth sphere where there is no ground
    SDouble4x4 MatrixHorToGlb{};
    SDouble4x4 glbToHor{}; // always the inverse of MatrixHorToGlb
    StrW Name;
    SDouble3 Origin = {0, 0, 0}; // latitude, longitude, height
    int32_t ProductID = 29;
    float Salinity = 0.035f;
    CSimScene* scene = nullptr;     // not owned
    CSimManager* manager;           // not owned
    CSimTreeBatch* treeBatch = nullptr; // owned while attached
    CQ3DTexture* treesTexture = nullptr;
    StrW TreesTexture;
    uint32_t Version = 0;

private:
    void PickGlobal(const SSimPickRay* ray, CQ3DPickedFaceArray* faces, bool trees);
};

class CSimScenery : public CSimBaseScenery {
public:
    // One empty tile in the scenery's horizontal frame.
    explicit CSimScenery(CSimManager* manager);
    // Releases the map-objects texture, deletes objects, tiles and materials.
    ~CSimScenery() override;

    // The base steps, then every object's Load, last to first; the first failure throws.
    void AttachToScene() override;
    void PickTerrain(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) override;
    void PickTrees(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) override;
    bool GetGroundHeight(const SDouble3* globalPoint, float* height) override;
    SceneryGrid* GetHeightGrid() override;
    // The base steps, then every object's Unload, last to first.
    void DetachFromScene() override;
    void RenderTerrain(const SViewDrawContext* context, int32_t pass) override;
    void RenderMap(CSimSceneryMap* map) override;
    void RenderTrees(const SViewDrawContext* context) override;

    // One column, one row, one new empty tile.
    void ResetTiles();
    // The first base material of the list; null when there is none.
    CSimSceneryBaseMaterial* BaseMaterial() const;

    CPtrList<CSimSceneryMaterial> materials; // owning
    int32_t columns = 1;
    int32_t rows = 1;
    CPtrList<CSimSceneryTile> tiles;         // owning
    CPtrList<CSimSceneryObject> objects;     // owning
    CQ3DTexture* mapObjectsTexture = nullptr;
    StrW mapObjectsTextureName;
};

// The hydrostatic point record of the scene's physics as the ground query fills it.
struct SSceneryGroundPoint {
    SDouble3 point; // global
    float height;   // metres above the earth sphere
    float ground;   // out
    float depth;    // out: ground - height
    int32_t side;   // out: -1 below ground or no ground, 1 above, 0 on it
    int32_t contact; // out: 0
};

// Ground, depth and side of each record; where there is no ground, -1e12 and side -1.
void SceneryGetGroundHeights(CSimBaseScenery* scenery, SSceneryGroundPoint* records, int32_t count,
                             const SDouble3* reference);
