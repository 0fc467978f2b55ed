// What the scenery asks of the terrain, map and trees effects. The effects module supplies these
// through SceneryEffectLinksSet; without it a scenery makes no effects and its passes draw nothing.
#pragma once

#include "foundation/containers/ItemArray.h"
#include "foundation/core/Object.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CFXScenery;
class CFXSceneryMap;
class CFXTrees;
class CQ3DDevice;
class CQ3DTexture;
class CSimManager;
class CSimSceneryBaseMaterial;
class CSimSceneryMaterial;

// A range of a tile's detail layer drawn with one detail material.
struct SSceneryDetailRange {
    int32_t indexCount; // the range draws indexCount / 3 triangles
    int32_t startIndex;
    int32_t vertexCount;
    int32_t baseVertex;
    CSimSceneryMaterial* material; // of the scenery's list; not owned
};

// The terrain effect: a base layer over a whole tile and the tile's detail ranges.
class ISceneryTerrainEffect : public CObject {
public:
    // The effect itself, for the view's frame and pass parameters; null where there is none.
    virtual CFXScenery* GetFX() = 0;
    // Object to camera; directions and positions in the object's frame.
    virtual void RenderBase(CSimSceneryBaseMaterial* material, const SDouble4x4* objectToCamera,
                            const SFloat3* dirFromLight, const SFloat3* cameraPosition, int32_t vertexCount,
                            int32_t triangleCount) = 0;
    // One-texture detail ranges first, then three-axis ones.
    virtual void RenderDetail(const SDouble4x4* objectToCamera, const SFloat3* dirFromLight,
                              const SFloat3* cameraPosition, const CItemArray<SSceneryDetailRange>* ranges) = 0;
};

// The map effect: tiles by height, lines in their colour, map-object icons.
class ISceneryMapEffect : public CObject {
public:
    virtual CFXSceneryMap* GetFX() = 0;
    virtual void RenderTiles(const SDouble4x4* objectToMap, const SDouble4x4* objectToProjection,
                             int32_t vertexCount, int32_t triangleCount) = 0;
    // The bound line buffer's first lineCount segments, as a line list.
    virtual void RenderLines(const SDouble4x4* mapToProjection, int32_t lineCount) = 0;
    virtual void RenderObjects(const SDouble4x4* objectToMap, const SDouble4x4* mapToProjection,
                               CQ3DTexture* icons, float iconPixelSizeInMetres, int32_t vertexCount,
                               int32_t triangleCount) = 0;
};

// The scenery creates and deletes the terrain and map effects through these and draws trees with the
// scene's trees effect. The default links draw with the library's own scenery effects; tests set
// others.
class CSceneryEffectLinks {
public:
    virtual ~CSceneryEffectLinks() = default;
    // Null when memory ran out.
    virtual ISceneryTerrainEffect* CreateTerrainEffect(CSimManager* manager, int32_t anisotropy) = 0;
    virtual ISceneryMapEffect* CreateMapEffect(CQ3DDevice* device) = 0;
    // Binds the trees declaration and sets the matrix, texture and camera position.
    virtual void BeginTrees(CFXTrees* effect, const SDouble4x4* sceneryToProjection, CQ3DTexture* texture,
                            const SFloat3* cameraPosition) = 0;
    // Draws the unit tree once per buffered instance.
    virtual void DrawTrees(CFXTrees* effect, int32_t instanceCount) = 0;
};

// Not owned; null restores the default links.
void SceneryEffectLinksSet(CSceneryEffectLinks* links);
CSceneryEffectLinks* SceneryEffectLinksGet();
