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

namespace platform {
class WorkerPool;
}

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

// Axes or a marker sphere, drawn later: a worker makes its float matrix or its lines, then its bytes
// are written into the batch. Its places in the batch are taken when it is drawn, so the batch holds
// the bytes of a fill in call order.
struct SQ3DDesignJob {
    SDouble4x4 matrix;      // to camera coordinates; with `viewed`, to the coordinates the view takes
    bool viewed;            // matrix x view (SetView's), the product made by the worker
    bool axes;              // three axis lines rather than a marker
    uint16_t first;         // markers: the marker's first vertex in the batch
    uint32_t color;         // markers
    SFloat3 position;       // markers: the centre before the matrix
    float size;             // markers: the radius; axes: the length
    SColorVertex* vertices; // markers: the batch's; axes: the line batch's
    uint16_t* indices;      // markers
    union {
        float rows[4][4];      // markers: the marker's matrix in float, rows of three and a zero
        SColorVertex lines[6]; // axes: the three lines
    } made;                    // by the worker that prepares the job
};

// The worker threads of design tools made from now on (0 or negative: the caller's thread alone, the
// default).
void Q3DDesignSetFillWorkers(int32_t workers);
// Whether the workers write the locked batches themselves, or only prepare each job's matrix and the
// caller's thread writes the bytes (the default; see Finish).
void Q3DDesignSetWorkersWriteBatches(bool write);
// Whether markers are filled two points at a time where the processor has AVX2 (the default) or one
// at a time with SSE2; the bytes are the same.
void Q3DDesignSetWideMarkers(bool wide);

// Jobs between two finishes; one more finishes the first ones early.
inline constexpr int32_t kQ3DDesignJobs = 256;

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
    // Waits until the axes and markers drawn so far are in the locked batches. Every flush, unlock
    // and draw does it first; a caller that reads the locked batches between draws must do it too.
    void Finish();

    // The camera's view for the operations below, which take a matrix to the view's coordinates
    // (a frame's global matrix) and draw what DrawAxes, DrawMarker and DrawMarker2 draw with the
    // product matrix x view, made as MatrixMultiplyAffine_d4x4 makes it.
    void SetView(const SDouble4x4& matrix);
    void DrawAxesInView(const SDouble4x4& matrix, float length);
    void DrawMarkerInView(const SFloat3& position, const SDouble4x4& matrix, float size, uint32_t color);
    void DrawMarker2InView(const SFloat3& position, const SDouble4x4& matrix, float size, uint32_t color);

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
    // The positions again by pairs of points: x, y and z, each four times per point (24 floats a
    // pair, the last point of an odd count repeated as zeros); owned.
    float* markerPoints = nullptr;
    uint16_t* markerIndices = nullptr; // markerFaces as 16-bit indices; owned
    SQ3DDesignBatch wireframe;
    // Axes and markers drawn since the last finish.
    SQ3DDesignJob* jobs = nullptr; // kQ3DDesignJobs; owned
    int32_t jobCount = 0;
    int32_t jobSlices = 0;                // of the finish under way
    bool workersWrite = false;            // likewise
    platform::WorkerPool* pool = nullptr; // owned; started at the first finish with jobs
    uint32_t poolWorkers;                 // its threads, as Q3DDesignSetFillWorkers said at construction
    SDouble4x4 view = {};                 // from SetView

private:
    void AddTo(SQ3DDesignBatch& batch, bool wire, const SDouble4x4& matrix, const uint8_t* base, int32_t count,
               int32_t stride, int32_t offset, const int32_t* indices, int32_t indexCount, uint32_t color);
    void Flush(SQ3DDesignBatch& batch, bool wire);
    void LockBatch(SQ3DDesignBatch& batch);
    void UnlockBatch(SQ3DDesignBatch& batch);
    // The next job's record, with its matrix; a full list is finished first.
    SQ3DDesignJob& NewJob(const SDouble4x4& matrix, bool viewed);
    void PrepareJob(SQ3DDesignJob& job) const;
    void WriteJob(const SQ3DDesignJob& job) const;
    static void RunSlice(void* tools, uint32_t slice);
    void Axes(const SDouble4x4& matrix, bool viewed, float length);
    void Marker(SQ3DDesignBatch& batch, bool wire, const SFloat3& position, const SDouble4x4& matrix,
                bool viewed, float size, uint32_t color);
    void VertexLines(const SDouble4x4& matrix, const void* vertices, int32_t count, float length, bool frames);
};
