// The GUI batch, which collects overlay quads in window pixels and draws them with CFXGUI in as few
// draws as it can, and the line renderer's prebuilt mesh of up to 200 thick lines with round ends.
#pragma once

#include "Q3D/Q3DFX.h"

#include "foundation/core/Object.h"

#include <cstdint>

class CQ3DDevice;
class CQ3DIndexBuffer;
class CQ3DTexture;
class CQ3DVertexBuffer;

inline constexpr int32_t kQ3DGUIQuads = 4096;                 // per draw
inline constexpr int32_t kQ3DGUITriangles = 2 * kQ3DGUIQuads; // 8192
inline constexpr int32_t kQ3DGUIVertices = 4 * kQ3DGUIQuads;  // 16384

// Text drawing adds glyph quads between Begin and End: the glyph atlas (an A8 texture whose alpha is
// the coverage) is bound by Begin from SetTextAtlas, and quads carry text = 1 and atlas coordinates.
// Before the atlas changes while the batch is open, its owner calls Flush; after the atlas texture is
// replaced it keeps GetControlTexture, calls End, SetTextAtlas and Begin again with that texture.
class CQ3DGUI : public CObject {
public:
    explicit CQ3DGUI(CQ3DDevice* device);
    ~CQ3DGUI() override;

    void Begin(CQ3DTexture* controlTexture);
    // Four vertices in the order (left bottom, left top, right bottom, right top); the batch values
    // and the fade are written by the batch. A full batch is drawn first.
    void AddQuad(const SGUIVertex vertices[4]);
    // Draws what was collected; an open batch locks its buffer again for the next quads.
    void Flush();
    void End();

    void SetTextAtlas(CQ3DTexture* atlas) { textAtlas = atlas; }
    CQ3DTexture* GetTextAtlas() const { return textAtlas; }
    CQ3DTexture* GetControlTexture() const { return controlTexture; }
    bool IsOpen() const { return open; }
    int32_t TriangleCount() const { return triangleCount; }

    bool open = false;
    CQ3DTexture* controlTexture = nullptr; // not owned; null when none
    float fade = 1.0f;
    CFXGUI* effect = nullptr;               // owned
    CQ3DIndexBuffer* indexBuffer = nullptr; // 24576 indices, static; returned to the buffer manager
    int32_t triangleCount = 0;              // two per quad
    CQ3DDevice* device;
    SGUIVertex* writePosition = nullptr;      // into the locked vertex buffer; null when not locked
    CQ3DVertexBuffer* vertexBuffer = nullptr; // 16384 vertices, dynamic
    float batchValues[4] = {};
    CQ3DTexture* textAtlas = nullptr; // the text renderer's glyph atlas; not owned

private:
    void Lock();
    void Unlock();
};

inline constexpr int32_t kQ3DLineVertices = 20;  // per line
inline constexpr int32_t kQ3DLineTriangles = 20; // per line

// The lines' mesh: line i is a band of half width 0.5 from its start to its end, closed by a fan of
// eight triangles at each end. The engine keeps the effect sized to the window but has no draw.
class CQ3DLineRenderer : public D3DHeapRecord {
public:
    explicit CQ3DLineRenderer(CQ3DDevice* device);
    ~CQ3DLineRenderer();
    CQ3DLineRenderer(const CQ3DLineRenderer&) = delete;
    CQ3DLineRenderer& operator=(const CQ3DLineRenderer&) = delete;

    // Vertices 20 i to 20 i + 19 and indices 60 i to 60 i + 59 of line i.
    static void BuildLine(int32_t line, SLineVertex* vertices, uint16_t* indices);

    int32_t lineCount = 0;
    bool flag = false;
    int32_t value = 0;
    CQ3DIndexBuffer* indexBuffer = nullptr; // 12000 indices, static
    float lineSlots[kQ3DLineSlots][4] = {};
    CFXLine* effect = nullptr; // owned
    CQ3DDevice* device;
    CQ3DVertexBuffer* vertexBuffer = nullptr; // 4000 vertices, static
};
