// CSimRopeVisual: a rope drawn as a textured tube along its points, sagging in a half sine where a
// span has slack, its rings carried from one to the next without twist.
#pragma once

#include "Sim/Frame/SimVisual.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CQ3DIndexBuffer;
class CQ3DTexture;
class CQ3DVertexBuffer;
class CSimRope;

struct SRopeTubeVertex {
    SFloat3 position; // rope frame
    SFloat3 normal;
    float u, v;
};
static_assert(sizeof(SRopeTubeVertex) == 32, "the rope effect reads 32-byte vertices");

// The tube's size for the rope's points and faces: nothing below two points or one face.
struct SRopeTubeCounts {
    int64_t vertices;
    int64_t indices;
};
SRopeTubeCounts RopeTubeCounts(const CSimRope& rope);
// Past the 65,536 vertices that 16-bit indices address, the tube takes 32-bit ones.
inline bool RopeTubeWideIndices(const SRopeTubeCounts& counts) { return counts.vertices > 65536; }

// Rings of F + 1 vertices one after another: two triangles per face between neighbouring rings.
// Writes counts.indices indices as 16-bit or 32-bit values.
void RopeTubeFillIndices(const CSimRope& rope, const SRopeTubeCounts& counts, void* out, bool wide);

class CSimRopeVisual : public CSimVisual {
public:
    CSimRopeVisual(CSimManager* manager, CSimRope* rope);
    ~CSimRopeVisual() override;

    void Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass, int32_t flag,
                CPtrList<CSimMeshDrawQueue>* queues) override;
    void CalcBounds(SFloat3& centre, float& radius, float& maxExtent) override;

    // Always releases the texture; loads the new one when the name is not empty.
    void SetTextureFileName(const StrW& fileName);
    // The vertex data of the tube as drawn now: RopeTubeCounts(rope).vertices records.
    void FillVertices(SRopeTubeVertex* out) const;
    // Makes the buffers for the rope's current counts; false without a device.
    bool RebuildBuffers();

    CQ3DIndexBuffer* indexBuffer = nullptr;
    int32_t indexCount = 0;
    CSimRope* rope;              // the owner; not owned
    StrW textureFileName;
    CQ3DTexture* texture = nullptr;
    float textureRepeat = 1;     // turns of the texture around the tube per circumference along it
    bool rebuildBuffers = false; // set by the rope when points, segments or faces change
    CQ3DVertexBuffer* vertexBuffer = nullptr;
    int32_t vertexCount = 0;

private:
    // The cross-section as the ring loop reads it, three entries a vertex: cos and sin each in four
    // lanes, u in the first lane. Refilled by every FillVertices; grows only with the face count.
    mutable CItemArray<SFloat4> ringLanes;

    void ReleaseBuffers();
    void ReleaseTexture();
};
