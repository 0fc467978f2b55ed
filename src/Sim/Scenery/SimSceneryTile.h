// CSimSceneryTile: one piece of a scenery's land in its own horizontal frame, with its device
// buffers, the triangle copies for picking, the height quadtree, the height grid, the detail ranges
// and the trees.
#pragma once

#include "Sim/Scenery/SceneryEffects.h"
#include "Sim/Scenery/SimTree.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/core/Object.h"
#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CQ3DIndexBuffer;
class CQ3DPickedFaceArray;
class CQ3DTexture;
class CQ3DVertexBuffer;
class CSimHeightTree;
class CSimManager;
class CSimScenery;
class CSimSceneryBaseMaterial;
class CSimSceneryMap;
struct SceneryGrid;

// The 40-byte terrain vertex the terrain effect draws.
struct STerrainVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    float detailFactor;
    float baseWeight;
};
static_assert(sizeof(STerrainVertex) == 40);

struct STerrainBounds {
    float minX, minY, minZ, maxX, maxY, maxZ;
};

// Plain record: a new tile has every field zero, none or empty; whatever fills a tile sets them.
class CSimSceneryTile : public CObject {
public:
    CSimSceneryTile(CSimManager* manager, CSimScenery* scenery) : scenery(scenery), manager(manager) {}
    // Grid, height tree, buffers and copies, trees and ranges, in that order.
    ~CSimSceneryTile() override;

    // Stores the matrix, its inverse and the origin's height above the earth sphere.
    void SetMatrix(const SDouble4x4* m);
    // Point in the tile frame; the height above the earth sphere of the ground under it.
    bool GetGroundHeight(const SFloat3& point, float* height) const;
    void PickTerrain(const SSimPickRay* ray, int32_t kind, CQ3DPickedFaceArray* faces);
    void RenderTerrain(const SViewDrawContext* context, int32_t pass, ISceneryTerrainEffect* effect,
                       CSimSceneryBaseMaterial* baseMaterial);
    void RenderMap(CSimSceneryMap* map, ISceneryMapEffect* effect, CQ3DTexture* icons);

    STerrainBounds bounds{};
    CSimHeightTree* heightTree = nullptr; // owned; null: no ground
    SceneryGrid* grid = nullptr;          // owned
    CQ3DIndexBuffer* indexBuffer = nullptr;
    CQ3DIndexBuffer* iconIndexBuffer = nullptr;
    CQ3DIndexBuffer* detailIndexBuffer = nullptr;
    int32_t indexCount = 0;
    int32_t* indices = nullptr; // library heap: index count entries, three per triangle
    SDouble4x4 glbToHor{};
    SDouble4x4 MatrixHorToGlb{};
    float originHeight = 0; // metres above the earth sphere
    CItemArray<SSceneryDetailRange> detailRanges;
    CSimScenery* scenery; // not owned
    CSimManager* manager; // not owned
    CItemArray<CSimTree> trees;
    CQ3DVertexBuffer* vertexBuffer = nullptr;
    CQ3DVertexBuffer* iconVertexBuffer = nullptr;
    CQ3DVertexBuffer* detailVertexBuffer = nullptr;
    int32_t vertexCount = 0; // 0: the tile draws nothing
    int32_t iconVertexCount = 0;
    STerrainVertex* vertices = nullptr; // library heap: vertex count entries
};
