// CSimSceneryMap: the top-down map image of a scenery that a view shows, with the polylines drawn
// over the tiles.
#pragma once

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CD3DDevice;
class CQ3DSurface;
class CQ3DVertexBuffer;
class CSimBaseScenery;
class CSimManager;
class ISceneryMapEffect;

// Points in global coordinates; the value is written as z of all its vertices (the line colour that
// the lines' declaration reads as a D3DCOLOR, copied bit for bit).
struct SSceneryPolyline : public CObject {
    CItemArray<SDouble3> points;
    float value = 0;
};

// A 12-byte line vertex: map x and y, then the polyline's value bit for bit (a NaN pattern is a colour too).
struct SMapLineVertex {
    float x, y;
    uint32_t colour;
};
inline constexpr int32_t kMapLineBatch = 4096; // segments per draw call

class CSimSceneryMap : public CObject {
public:
    // The line buffer is made here; the render target by CreateRenderTarget.
    CSimSceneryMap(CSimBaseScenery* scenery, CSimManager* manager, int32_t width, int32_t height);
    // Releases the render target and the line buffer; the polylines go with the list.
    ~CSimSceneryMap() override;

    // An X8R8G8B8 target of width x height; again after each device reset.
    void CreateRenderTarget();
    // The map surface as render target 0, no depth buffer, the whole viewport, cleared to white.
    void BeginRender();
    // Every polyline, last to first, in batches of at most 4096 segments.
    void DrawLines();

    int32_t width;
    float iconSize = 1;     // metres per icon pixel, for the map effect
    SDouble4x4 globalToMap; // global to map coordinates (x, y in the map plane)
    SDouble4x4 mapToProjection;
    CPtrList<SSceneryPolyline> polylines; // owning
    CQ3DSurface* renderTarget = nullptr;  // owned; null until created
    CSimBaseScenery* scenery;             // not owned; its map effect draws
    CSimManager* manager;                 // not owned
    int32_t height;
    CQ3DVertexBuffer* lineBuffer = nullptr;

private:
    // Unlocks the buffer and draws what it holds.
    void DrawBatch(ISceneryMapEffect* effect, int32_t segments);
};
