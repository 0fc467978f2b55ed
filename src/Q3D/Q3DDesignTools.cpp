// The design tools' batches and drawing operations.
#include "Q3D/Q3DDesignTools.h"

#include "Q3D/MeshBuilder.h"
#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"

#include "foundation/core/MemMgr.h"

#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace {

constexpr int32_t kVertexMeshSize = 76;

// Row-vector convention, in float from the double elements.
SFloat3 Transform(const SDouble4x4& m, float x, float y, float z) {
    auto e = [&](int r, int c) { return float(m.m[r][c]); };
    return {x * e(0, 0) + y * e(1, 0) + z * e(2, 0) + e(3, 0), x * e(0, 1) + y * e(1, 1) + z * e(2, 1) + e(3, 1),
            x * e(0, 2) + y * e(1, 2) + z * e(2, 2) + e(3, 2)};
}

// The matrix's float elements taken once for a batch of points; the same sums as Transform.
struct SFloatAffine {
    explicit SFloatAffine(const SDouble4x4& m) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                e[r][c] = float(m.m[r][c]);
    }
    SFloat3 operator()(const SFloat3& p) const {
        return {p.x * e[0][0] + p.y * e[1][0] + p.z * e[2][0] + e[3][0],
                p.x * e[0][1] + p.y * e[1][1] + p.z * e[2][1] + e[3][1],
                p.x * e[0][2] + p.y * e[1][2] + p.z * e[2][2] + e[3][2]};
    }
    float e[4][3];
};

SFloat3 Rotate(const SDouble4x4& m, float x, float y, float z) {
    auto e = [&](int r, int c) { return float(m.m[r][c]); };
    return {x * e(0, 0) + y * e(1, 0) + z * e(2, 0), x * e(0, 1) + y * e(1, 1) + z * e(2, 1),
            x * e(0, 2) + y * e(1, 2) + z * e(2, 2)};
}

SFloat3 Add(const SFloat3& a, const SFloat3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
SFloat3 Sub(const SFloat3& a, const SFloat3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SFloat3 Scale(const SFloat3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

SFloat3 ReadFloat3(const uint8_t* at) {
    SFloat3 p;
    std::memcpy(&p, at, sizeof p);
    return p;
}

void Check(HRESULT result, const char16_t* call) {
    if (D3DFailed(result))
        D3DThrow(result, StrW(call));
}

} // namespace

CQ3DDesignTools::CQ3DDesignTools(CQ3DDevice* device) : device(device) {
    effect = new CFXDesignTools(device);
    CQ3DBufferManager* buffers = device->bufferManager;
    try {
        CQ3DMeshBuilder builder;
        builder.BuildSphere(1.0f, float(-M_PI / 2), float(M_PI / 2), 0, 6.2831855f, 12, false, true);
        markerVertexCount = builder.vertices.count;
        markerFaceCount = builder.faces.count;
        markerPositions = MemMgrAllocArray<float>(size_t(3 * markerVertexCount));
        markerFaces = MemMgrAllocArray<int32_t>(size_t(3 * markerFaceCount));
        for (int32_t i = 0; i < markerVertexCount; ++i)
            std::memcpy(markerPositions + 3 * i, builder.vertices.data[i].position, 12);
        for (int32_t i = 0; i < markerFaceCount; ++i)
            std::memcpy(markerFaces + 3 * i, builder.faces.data[i].v, 12);
        markerPoints = MemMgrAllocArray<float>(size_t(4 * markerVertexCount));
        markerIndices = MemMgrAllocArray<uint16_t>(size_t(3 * markerFaceCount));
        for (int32_t i = 0; i < markerVertexCount; ++i) {
            std::memcpy(markerPoints + 4 * i, markerPositions + 3 * i, 12);
            markerPoints[4 * i + 3] = 0;
        }
        for (int32_t i = 0; i < 3 * markerFaceCount; ++i)
            markerIndices[i] = uint16_t(markerFaces[i]);
        lineBuffer = buffers->CreateVertexBuffer(2 * kQ3DDesignLines, sizeof(SColorVertex), true);
        solid.vertexBuffer = buffers->CreateVertexBuffer(kQ3DDesignVertices, sizeof(SColorVertex), true);
        wireframe.vertexBuffer = buffers->CreateVertexBuffer(kQ3DDesignVertices, sizeof(SColorVertex), true);
        solid.indexBuffer = buffers->CreateIndexBuffer(3 * kQ3DDesignTriangles, D3DFMT_INDEX16, true);
        wireframe.indexBuffer = buffers->CreateIndexBuffer(3 * kQ3DDesignTriangles, D3DFMT_INDEX16, true);
    } catch (...) {
        buffers->ReleaseBuffer(wireframe.indexBuffer);
        buffers->ReleaseBuffer(solid.indexBuffer);
        buffers->ReleaseBuffer(wireframe.vertexBuffer);
        buffers->ReleaseBuffer(solid.vertexBuffer);
        buffers->ReleaseBuffer(lineBuffer);
        MemMgrHeapFree(markerIndices);
        MemMgrHeapFree(markerPoints);
        MemMgrHeapFree(markerFaces);
        MemMgrHeapFree(markerPositions);
        delete effect;
        throw;
    }
}

CQ3DDesignTools::~CQ3DDesignTools() {
    if (lineWrite && lineBuffer->buffer)
        lineBuffer->buffer->Unlock();
    UnlockBatch(solid);
    UnlockBatch(wireframe);
    CQ3DBufferManager* buffers = device->bufferManager;
    buffers->ReleaseBuffer(lineBuffer);
    buffers->ReleaseBuffer(solid.vertexBuffer);
    buffers->ReleaseBuffer(wireframe.vertexBuffer);
    buffers->ReleaseBuffer(solid.indexBuffer);
    buffers->ReleaseBuffer(wireframe.indexBuffer);
    MemMgrHeapFree(markerIndices);
    MemMgrHeapFree(markerPoints);
    MemMgrHeapFree(markerFaces);
    MemMgrHeapFree(markerPositions);
    delete effect;
}

// A lost device has no dynamic buffers: what is added then is dropped.
void CQ3DDesignTools::LockBatch(SQ3DDesignBatch& batch) {
    if (batch.vertexBuffer->buffer && batch.indexBuffer->buffer) {
        batch.vertexWrite = static_cast<SColorVertex*>(batch.vertexBuffer->buffer->Lock(0, 0, D3DLOCK_DISCARD));
        batch.indexWrite = static_cast<uint16_t*>(batch.indexBuffer->buffer->Lock(0, 0, D3DLOCK_DISCARD));
    }
}

void CQ3DDesignTools::UnlockBatch(SQ3DDesignBatch& batch) {
    if (batch.vertexWrite && batch.vertexBuffer->buffer)
        batch.vertexBuffer->buffer->Unlock();
    if (batch.indexWrite && batch.indexBuffer->buffer)
        batch.indexBuffer->buffer->Unlock();
    batch.vertexWrite = nullptr;
    batch.indexWrite = nullptr;
}

void CQ3DDesignTools::BeginDraw() {
    open = true;
    if (lineBuffer->buffer)
        lineWrite = static_cast<SColorVertex*>(lineBuffer->buffer->Lock(0, 0, D3DLOCK_DISCARD));
    LockBatch(solid);
    LockBatch(wireframe);
}

void CQ3DDesignTools::EndDraw() {
    open = false;
    FlushLines();
    FlushTriangles();
    FlushTriangles2();
}

void CQ3DDesignTools::AddLine(const SFloat3& from, const SFloat3& to, uint32_t color) {
    if (lineCount >= kQ3DDesignLines)
        FlushLines();
    if (!lineWrite)
        return;
    SColorVertex* v = lineWrite + 2 * lineCount;
    v[0] = {from.x, from.y, from.z, color};
    v[1] = {to.x, to.y, to.z, color};
    ++lineCount;
}

void CQ3DDesignTools::AddTo(SQ3DDesignBatch& batch, bool wire, const SDouble4x4& matrix, const uint8_t* base,
                            int32_t count, int32_t stride, int32_t offset, const int32_t* indices,
                            int32_t indexCount, uint32_t color) {
    const int32_t triangles = indexCount / 3;
    if (triangles < 1 || triangles > kQ3DDesignTriangles || count > kQ3DDesignVertices || count < 1)
        return;
    // An index past the vertices would make the device refuse the whole batch's draw.
    for (int32_t i = 0; i < 3 * triangles; ++i)
        if (indices[i] < 0 || indices[i] >= count)
            return;
    if (batch.vertices + count > kQ3DDesignVertices || batch.triangles + triangles > kQ3DDesignTriangles)
        Flush(batch, wire);
    if (!batch.vertexWrite || !batch.indexWrite)
        return;
    uint16_t* index = batch.indexWrite + 3 * batch.triangles;
    const int32_t first = batch.vertices;
    for (int32_t i = 0; i < 3 * triangles; ++i)
        index[i] = uint16_t(indices[i] + first);
    SColorVertex* vertex = batch.vertexWrite + batch.vertices;
    const SFloatAffine transform(matrix);
    for (int32_t i = 0; i < count; ++i) {
        const SFloat3 t = transform(ReadFloat3(base + offset + int64_t(i) * stride));
        vertex[i] = {t.x, t.y, t.z, color};
    }
    batch.vertices += count;
    batch.triangles += triangles;
}

// The marker sphere: its faces were made with it and need no check; indices are the prebuilt
// pattern plus the batch's first vertex, and each point is one 4-lane sum in the same order as
// SFloatAffine's, so the floats match the general path bit for bit.
void CQ3DDesignTools::AddMarker(SQ3DDesignBatch& batch, bool wire, const SDouble4x4& matrix, uint32_t color) {
    const int32_t count = markerVertexCount, triangles = markerFaceCount;
    if (triangles < 1 || triangles > kQ3DDesignTriangles || count > kQ3DDesignVertices || count < 1)
        return;
    if (batch.vertices + count > kQ3DDesignVertices || batch.triangles + triangles > kQ3DDesignTriangles)
        Flush(batch, wire);
    if (!batch.vertexWrite || !batch.indexWrite)
        return;
    uint16_t* index = batch.indexWrite + 3 * batch.triangles;
    const auto first = uint16_t(batch.vertices);
    for (int32_t i = 0; i < 3 * triangles; ++i)
        index[i] = uint16_t(markerIndices[i] + first);
    __m128 row[4];
    for (int r = 0; r < 4; ++r)
        row[r] = _mm_setr_ps(float(matrix.m[r][0]), float(matrix.m[r][1]), float(matrix.m[r][2]), 0);
    const __m128 keep = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 tag = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, int32_t(color)));
    auto* out = reinterpret_cast<float*>(batch.vertexWrite + batch.vertices);
    const float* p = markerPoints;
    for (int32_t i = 0; i < count; ++i, p += 4, out += 4) {
        __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(p[0]), row[0]), _mm_mul_ps(_mm_set1_ps(p[1]), row[1]));
        sum = _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(p[2]), row[2])), row[3]);
        _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(sum, keep), tag));
    }
    batch.vertices += count;
    batch.triangles += triangles;
}

void CQ3DDesignTools::AddTriangles(const SDouble4x4& matrix, const void* vertexBase, int32_t vertexCount,
                                   int32_t stride, int32_t positionOffset, const int32_t* indices,
                                   int32_t indexCount, uint32_t color) {
    AddTo(solid, false, matrix, static_cast<const uint8_t*>(vertexBase), vertexCount, stride, positionOffset,
          indices, indexCount, color);
}

void CQ3DDesignTools::AddTriangles2(const SDouble4x4& matrix, const SFloat3* positions, int32_t vertexCount,
                                    const int32_t* indices, int32_t indexCount, uint32_t color) {
    AddTo(wireframe, true, matrix, reinterpret_cast<const uint8_t*>(positions), vertexCount, 12, 0, indices,
          indexCount, color);
}

void CQ3DDesignTools::DrawAxes(const SDouble4x4& matrix, float length) {
    const SFloat3 origin = Transform(matrix, 0, 0, 0);
    AddLine(origin, Transform(matrix, length, 0, 0), 0xFFFF0000);
    AddLine(origin, Transform(matrix, 0, length, 0), 0xFF00FF00);
    AddLine(origin, Transform(matrix, 0, 0, length), 0xFF0000FF);
}

void CQ3DDesignTools::DrawCross(const SDouble4x4& matrix, const SFloat3& point, uint32_t color, float size) {
    const SFloat3 centre = Transform(matrix, point.x, point.y, point.z);
    const SFloat3 axes[3] = {Rotate(matrix, size, 0, 0), Rotate(matrix, 0, size, 0), Rotate(matrix, 0, 0, size)};
    for (const SFloat3& axis : axes)
        AddLine(Sub(centre, axis), Add(centre, axis), color);
}

void CQ3DDesignTools::DrawQuad(const SDouble4x4& matrix, const SFloat3& centre, const SFloat2& size,
                               const SFloat3& uAxis, const SFloat3& vAxis, uint32_t frontColor,
                               uint32_t backColor) {
    const SFloat3 a = Scale(uAxis, size.x / 2), b = Scale(vAxis, size.y / 2);
    const SFloat3 corners[4] = {Sub(Add(centre, a), b), Add(Add(centre, a), b), Add(Sub(centre, a), b),
                                Sub(Sub(centre, a), b)};
    static const int32_t front[6] = {0, 1, 2, 0, 2, 3};
    static const int32_t back[6] = {0, 2, 1, 0, 3, 2};
    AddTriangles(matrix, corners, 4, 12, 0, front, 6, frontColor);
    AddTriangles(matrix, corners, 4, 12, 0, back, 6, backColor);
}

void CQ3DDesignTools::Marker(SQ3DDesignBatch& batch, bool wire, const SFloat3& position, const SDouble4x4& matrix,
                             float size, uint32_t color) {
    if (markerVertexCount > kQ3DDesignVertices)
        return;
    // S x matrix, S scaling by the size and moving to the position.
    SDouble4x4 m;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 3; ++r)
            m.m[r][c] = double(size) * matrix.m[r][c];
        m.m[3][c] = double(position.x) * matrix.m[0][c] + double(position.y) * matrix.m[1][c] +
                    double(position.z) * matrix.m[2][c] + matrix.m[3][c];
    }
    AddMarker(batch, wire, m, color);
}

void CQ3DDesignTools::DrawMarker(const SFloat3& position, const SDouble4x4& matrix, float size, uint32_t color) {
    Marker(solid, false, position, matrix, size, color);
}

void CQ3DDesignTools::DrawMarker2(const SFloat3& position, const SDouble4x4& matrix, float size, uint32_t color) {
    Marker(wireframe, true, position, matrix, size, color);
}

void CQ3DDesignTools::VertexLines(const SDouble4x4& matrix, const void* vertices, int32_t count, float length,
                                  bool frames) {
    const auto* base = static_cast<const uint8_t*>(vertices);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* v = base + int64_t(i) * kVertexMeshSize;
        const SFloat3 p = ReadFloat3(v);
        const SFloat3 start = Transform(matrix, p.x, p.y, p.z);
        auto line = [&](int32_t offset, uint32_t color) {
            const SFloat3 d = ReadFloat3(v + offset);
            AddLine(start, Add(start, Scale(Rotate(matrix, d.x, d.y, d.z), length)), color);
        };
        if (frames) {
            line(52, 0xFFFF0000);
            line(64, 0xFF00FF00);
        }
        line(12, 0xFF0000FF);
    }
}

void CQ3DDesignTools::DrawNormals(const SDouble4x4& matrix, const void* vertices, int32_t count, float length) {
    VertexLines(matrix, vertices, count, length, false);
}

void CQ3DDesignTools::DrawTangentFrames(const SDouble4x4& matrix, const void* vertices, int32_t count,
                                        float length) {
    VertexLines(matrix, vertices, count, length, true);
}

void CQ3DDesignTools::FlushLines() {
    if (lineWrite && lineBuffer->buffer)
        lineBuffer->buffer->Unlock();
    lineWrite = nullptr;
    if (lineCount > 0 && lineBuffer->buffer) {
        device->SetStreamSource(lineBuffer, 0);
        effect->BeginDraw(effect->declaration);
        const HRESULT result = device->Direct3DDevice()->DrawPrimitive(D3DPT_LINELIST, 0, uint32_t(lineCount));
        effect->EndDraw();
        Check(result, u": IDirect3DDevice9::DrawPrimitive(D3DPT_LINELIST, ...)");
    }
    lineCount = 0;
    if (open && lineBuffer->buffer)
        lineWrite = static_cast<SColorVertex*>(lineBuffer->buffer->Lock(0, 0, D3DLOCK_DISCARD));
}

void CQ3DDesignTools::Flush(SQ3DDesignBatch& batch, bool wire) {
    UnlockBatch(batch);
    if (batch.triangles > 0 && batch.vertexBuffer->buffer && batch.indexBuffer->buffer) {
        device->SetIndices(batch.indexBuffer);
        device->SetStreamSource(batch.vertexBuffer, 0);
        const int32_t fillMode = device->GetFillMode();
        if (wire)
            device->SetFillMode(D3DFILL_WIREFRAME);
        effect->BeginDraw(effect->declaration);
        const HRESULT result = device->Direct3DDevice()->DrawIndexedPrimitive(
            D3DPT_TRIANGLELIST, 0, 0, uint32_t(batch.vertices), 0, uint32_t(batch.triangles));
        effect->EndDraw();
        if (wire)
            device->SetFillMode(fillMode);
        Check(result, u": IDirect3DDevice9::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, ...)");
    }
    batch.vertices = 0;
    batch.triangles = 0;
    if (open)
        LockBatch(batch);
}

void CQ3DDesignTools::FlushTriangles() { Flush(solid, false); }

void CQ3DDesignTools::FlushTriangles2() { Flush(wireframe, true); }
