// CQ3DDesignTools: the auxiliary geometry of design mode (axes, crosses, quads, markers, normals and
// tangent frames) collected per frame into a line batch, a solid and a wireframe triangle batch,
// with positions transformed on the way in, and drawn with CFXDesignTools.
#pragma once

#include "Q3D/Q3DFX.h"

#include "foundation/core/Object.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CQ3DDevice;
class CQ3DIndexBuffer;
class CQ3DVertexBuffer;

inline constexpr int32_t kQ3DDesignLines = 4096;
inline constexpr int32_t kQ3DDesignVertices = 16384;
inline constexpr int32_t kQ3DDesignTriangles = 21845; // 65535 16-bit indices

// One triangle batch: its buffers and what is stored in them.
struct SQ3DDesignBatch {
    int32_t triangles = 0;
    CQ3DIndexBuffer* indexBuffer = nullptr; // dynamic
    uint16_t* indexWrite = nullptr;         // null when not locked
    int32_t vertices = 0;
    CQ3DVertexBuffer* vertexBuffer = nullptr; // dynamic
    SColorVertex* vertexWrite = nullptr;      // null when not locked
};

class CQ3DDesignTools : public CObject {
public:
    explicit CQ3DDesignTools(CQ3DDevice* device);
    ~CQ3DDesignTools() override;

    // Locks the five buffers; the caller has set the effect's "gMatrixObjToPrj".
    void BeginDraw();
    // Draws what is left and leaves the buffers unlocked.
    void EndDraw();

    void AddLine(const SFloat3& from, const SFloat3& to, uint32_t color);
    // Ignored with fewer than 1 or more than 21845 triangles, more than 16384 vertices or an index
    // outside the vertices given. Positions are float3 at base + offset + i * stride.
    void AddTriangles(const SDouble4x4& matrix, const void* vertexBase, int32_t vertexCount, int32_t stride,
                      int32_t positionOffset, const int32_t* indices, int32_t indexCount, uint32_t color);
    // The same into the wireframe batch, with packed positions.
    void AddTriangles2(const SDouble4x4& matrix, const SFloat3* positions, int32_t vertexCount,
                       const int32_t* indices, int32_t indexCount, uint32_t color);
    void DrawAxes(const SDouble4x4& matrix, float length);
    void DrawCross(const SDouble4x4& matrix, const SFloat3& point, uint32_t color, float size);
    void DrawQuad(const SDouble4x4& matrix, const SFloat3& centre, const SFloat2& size, const SFloat3& uAxis,
                  const SFloat3& vAxis, uint32_t frontColor, uint32_t backColor);
    void DrawMarker(const SFloat3& position, const SDouble4x4& matrix, float size, uint32_t color);
    void DrawMarker2(const SFloat3& position, const SDouble4x4& matrix, float size, uint32_t color);
    // Over arrays of 76-byte mesh vertices: position at 0, normal at 12, tangent at 52, binormal at 64.
    void DrawNormals(const SDouble4x4& matrix, const void* vertices, int32_t count, float length);
    void DrawTangentFrames(const SDouble4x4& matrix, const void* vertices, int32_t count, float length);
    void FlushLines();
    void FlushTriangles();
    void FlushTriangles2();

    bool open = false;
    SQ3DDesignBatch solid;
    CFXDesignTools* effect = nullptr; // owned
    int32_t lineCount = 0;
    CQ3DVertexBuffer* lineBuffer = nullptr; // 8192 vertices, dynamic
    SColorVertex* lineWrite = nullptr;      // null when not locked
    CQ3DDevice* device;
    int32_t markerFaceCount = 0;
    int32_t* markerFaces = nullptr; // three per face; owned
    int32_t markerVertexCount = 0;
    float* markerPositions = nullptr; // three per vertex; owned
    float* markerPoints = nullptr;    // the positions again, four floats per vertex; owned
    uint16_t* markerIndices = nullptr; // markerFaces as 16-bit indices; owned
    SQ3DDesignBatch wireframe;

private:
    void AddTo(SQ3DDesignBatch& batch, bool wire, const SDouble4x4& matrix, const uint8_t* base, int32_t count,
               int32_t stride, int32_t offset, const int32_t* indices, int32_t indexCount, uint32_t color);
    void Flush(SQ3DDesignBatch& batch, bool wire);
    void LockBatch(SQ3DDesignBatch& batch);
    void UnlockBatch(SQ3DDesignBatch& batch);
    void AddMarker(SQ3DDesignBatch& batch, bool wire, const SDouble4x4& matrix, uint32_t color);
    void Marker(SQ3DDesignBatch& batch, bool wire, const SFloat3& position, const SDouble4x4& matrix, float size,
                uint32_t color);
    void VertexLines(const SDouble4x4& matrix, const void* vertices, int32_t count, float length, bool frames);
};
