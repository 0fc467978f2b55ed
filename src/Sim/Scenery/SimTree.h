// Scenery trees: the tree record of a tile and the instanced batch that draws them, up to 1000 trees
// per draw call, as two crossed quads each.
#pragma once

#include "foundation/containers/ItemArray.h"
#include "foundation/core/Object.h"
#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CFXTrees;
class CQ3DIndexBuffer;
class CQ3DPickedFaceArray;
class CQ3DTexture;
class CQ3DVertexBuffer;
class CSimManager;

struct CSimTree {
    SFloat3 position;     // bounding-sphere centre, tile frame
    float radius;
    float size;           // metres, for the on-screen size test
    float minPixelSize;   // drawn only when its on-screen size exceeds this
    float matrix[3][4];   // a unit-tree corner v goes to (row . (v, 1)) for each row
    uint32_t values[3];   // atlas u and v offsets and a colour word, passed to the effect unchanged
};
static_assert(sizeof(CSimTree) == 84);

// A unit-tree corner: position, then texture u and v.
struct STreeCorner {
    float x, y, z, u, v;
};
inline constexpr int32_t kTreeInstanceBytes = 60;
inline constexpr int32_t kTreeBatchInstances = 1000;
extern const STreeCorner kUnitTreeCorners[8];
extern const uint16_t kUnitTreeIndices[12];

class CSimTreeBatch : public CObject {
public:
    // Creates and fills the geometry and index buffers and creates the dynamic instance buffer.
    CSimTreeBatch(CSimManager* manager, CFXTrees* effect);
    ~CSimTreeBatch() override;

    void Begin(const SDouble4x4* objectToProjection, CQ3DTexture* texture, const SFloat3* cameraPosition);
    void Flush();
    void End();
    // Copies a tree's fifteen instance floats, drawing first when the buffer is full.
    void Add(const CSimTree& tree);
    // Index, instance, then geometry buffer; each reference cleared.
    void Release();

    uint8_t* writePosition = nullptr; // into the locked instance buffer; null outside a batch
    bool batching = false;
    int32_t instanceCount = 0;
    CFXTrees* effect;                      // the scene's; not owned
    CQ3DIndexBuffer* indexBuffer = nullptr;
    CQ3DVertexBuffer* instanceBuffer = nullptr;
    CSimManager* manager;                  // not owned
    CQ3DVertexBuffer* geometryBuffer = nullptr;

private:
    void LockInstances();
};

// The trees of a tile drawn through the batch: camera-space sphere test and on-screen size test.
void SceneryRenderTrees(CSimTreeBatch* batch, const CItemArray<CSimTree>& trees, const SDouble4x4& horToGlb,
                        const SDouble4x4& glbToHor, CQ3DTexture* texture, const SViewDrawContext* context);
// Every hit of the ray (tile frame) on the trees' quads, both sides, with the tree as the object.
void SceneryPickTrees(const CItemArray<CSimTree>& trees, const SSimPickRay* ray, int32_t kind,
                      CQ3DPickedFaceArray* faces);
