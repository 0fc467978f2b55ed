// The simulated scenery and the scenery file header as C++ hosts see them.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/SimScenery.h"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/Strings.h"
#include "korvanel/foundation/Vectors.h"

class CQ3DPickedFaceArray;
class CSimScene;
class CSimSceneryMap;
struct SceneryGrid;

// The common base of the simulated scenery and of the scenery design: 44 operations in this order
// (a design adds its own after them). Geographic positions are radians (latitude, longitude) and
// metres; ground heights are measured from the earth sphere of radius 6371007.181 m. A null pointer
// where a value is read changes nothing (a setter keeps what it holds, a query answers false); a null
// output is skipped.
class ISimBaseScenery : public CObject {
public:
    virtual void Step(const SSimStep* step) = 0;
    virtual void Stop() = 0;
    virtual void Start(const SSimStep* step) = 0;
    virtual void AttachToScene() = 0;
    // The ray in scenery coordinates.
    virtual void PickTerrain(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) = 0;
    virtual void PickTrees(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces) = 0;
    // False where the scenery has no ground (callers use GetDefaultHeight).
    virtual bool GetGroundHeight(const SDouble3* globalPoint, float* height) = 0;
    // Null when the scenery has no height grid.
    virtual SceneryGrid* GetHeightGrid() = 0;
    virtual void DetachFromScene() = 0;
    // The same scene again does nothing; null detaches.
    virtual void SetScene(CSimScene* scene) = 0;
    virtual void AddBoatStartPosition(const StrW* name, const SDouble2* position, float rz) = 0;
    // Here, in GetBoatStartPosition and in SetBoatStartPosition an index outside 0 .. count - 1 removes,
    // fills or changes nothing.
    virtual void RemoveBoatStartPosition(int32_t index) = 0;
    virtual void GetBoatStartPosition(int32_t index, StrW* name, SDouble2* position, float* rz) = 0;
    virtual int32_t GetBoatStartPositionCount() = 0;
    virtual const KvGUID* GetGUID() = 0;
    virtual float GetDefaultHeight() = 0;
    virtual const SDouble4x4* GetMatrixHorToGlb() = 0;
    virtual const StrW* GetName() = 0;
    virtual const SDouble3* GetOrigin() = 0;
    virtual int32_t GetProductID() = 0;
    virtual float GetSalinity() = 0;
    virtual const StrW* GetTreesTexture() = 0;
    virtual uint32_t GetVersion() = 0;
    virtual const SFloat3* GetWaterColor() = 0;
    virtual const SFloat3* GetWaterLuminanceColor() = 0;
    virtual float GetWaterLuminanceDepth() = 0;
    virtual float GetWaterTransparencyDepth() = 0;
    virtual void RenderTerrain(const SViewDrawContext* context, int32_t pass) = 0;
    virtual void RenderMap(CSimSceneryMap* map) = 0;
    virtual void RenderTrees(const SViewDrawContext* context) = 0;
    virtual void SetBoatStartPosition(const StrW* name, const SDouble2* position, float rz, int32_t index) = 0;
    virtual void SetGUID(const KvGUID* guid) = 0;
    virtual void SetDefaultHeight(float height) = 0;
    virtual void SetName(const StrW* name) = 0;
    // Rebuilds the horizontal frame; tiles keep the frame they were given.
    virtual void SetOrigin(const SDouble3* origin) = 0;
    virtual void SetProductID(int32_t id) = 0;
    virtual void SetSalinity(float salinity) = 0;
    // Loads the texture through the device's texture manager; an empty name leaves none.
    virtual void SetTreesTexture(const StrW* name) = 0;
    virtual void SetVersion(uint32_t version) = 0;
    virtual void SetWaterColor(const SFloat3* colour) = 0;
    virtual void SetWaterLuminanceColor(const SFloat3* colour) = 0;
    virtual void SetWaterLuminanceDepth(float depth) = 0;
    virtual void SetWaterTransparencyDepth(float depth) = 0;
};

// The header block of a scenery file. Versions are packed with the major number in the highest byte.
// A null value changes nothing (a setter keeps what it holds); a null output is skipped.
class ISceneryFileHeader : public CObject {
public:
    virtual void AddBoatStartPosition(const StrW* name, const SDouble2* position, float rz) = 0;
    // An index outside 0 .. count - 1 fills nothing.
    virtual void GetBoatStartPosition(int32_t index, StrW* name, SDouble2* position, float* rz) = 0;
    virtual int32_t GetBoatStartPositionCount() = 0;
    virtual void GetFileVersion(uint32_t* version) = 0;
    virtual const KvGUID* GetGUID() = 0;
    virtual const StrW* GetName() = 0;
    virtual const SDouble3* GetOrigin() = 0;
    virtual uint32_t GetProductID() = 0;
    virtual void GetVersion(uint32_t* version) = 0;
    virtual void SetFileVersion(const uint32_t* version) = 0;
    virtual void SetGUID(const KvGUID* guid) = 0;
    virtual void SetName(const StrW* name) = 0;
    virtual void SetOrigin(const SDouble3* origin) = 0;
    virtual void SetProductID(uint32_t id) = 0;
    virtual void SetVersion(const uint32_t* version) = 0;
};
