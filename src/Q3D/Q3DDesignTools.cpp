// The design tools' batches and drawing operations.
#include "Q3D/Q3DDesignTools.h"

#include "Q3D/MeshBuilder.h"
#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"

#include "foundation/core/MemMgr.h"
#include "foundation/maths/Matrix.h"
#include "platform/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace {

constexpr int32_t kVertexMeshSize = 76;

// Row-vector convention, in float from the double elements.
SFloat3 Q3DDesignToolsTransform(const SDouble4x4& m, float x, float y, float z) {
    auto e = [&](int r, int c) { return float(m.m[r][c]); };
    return {x * e(0, 0) + y * e(1, 0) + z * e(2, 0) + e(3, 0), x * e(0, 1) + y * e(1, 1) + z * e(2, 1) + e(3, 1),
            x * e(0, 2) + y * e(1, 2) + z * e(2, 2) + e(3, 2)};
}

// The matrix's float elements taken once for a batch of points; the same sums as Q3DDesignToolsTransform.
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

SFloat3 Q3DDesignToolsRotate(const SDouble4x4& m, float x, float y, float z) {
    auto e = [&](int r, int c) { return float(m.m[r][c]); };
    return {x * e(0, 0) + y * e(1, 0) + z * e(2, 0), x * e(0, 1) + y * e(1, 1) + z * e(2, 1),
            x * e(0, 2) + y * e(1, 2) + z * e(2, 2)};
}

SFloat3 Q3DDesignToolsAdd(const SFloat3& a, const SFloat3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
SFloat3 Q3DDesignToolsSub(const SFloat3& a, const SFloat3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
SFloat3 Q3DDesignToolsScale(const SFloat3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

SFloat3 Q3DDesignToolsReadFloat3(const uint8_t* at) {
    SFloat3 p;
    std::memcpy(&p, at, sizeof p);
    return p;
}

std::atomic<int32_t> gFillWorkers{0};
std::atomic<bool> gWideMarkers{true};
std::atomic<bool> gWorkersWrite{false};

// Workers that make the jobs' matrices beside the caller's thread: none unless set. A job's matrix
// is under a tenth of a microsecond, about what it costs to move its record to another core and
// back, so on the machines measured so far workers were no faster than the caller alone.
uint32_t FillWorkers() {
    const int32_t set = gFillWorkers.load();
    return set > 0 ? uint32_t(set) : 0;
}

// The fewest jobs worth a thread of their own: a marker is about a quarter of a microsecond.
constexpr int32_t kJobsPerSlice = 4;

// The three axes from the matrix's origin, as AddLine stores lines.
void WriteAxes(const SDouble4x4& matrix, float length, SColorVertex* v) {
    const SFloat3 origin = Q3DDesignToolsTransform(matrix, 0, 0, 0);
    const SFloat3 ends[3] = {Q3DDesignToolsTransform(matrix, length, 0, 0),
                             Q3DDesignToolsTransform(matrix, 0, length, 0),
                             Q3DDesignToolsTransform(matrix, 0, 0, length)};
    const uint32_t colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int k = 0; k < 3; ++k) {
        v[2 * k] = {origin.x, origin.y, origin.z, colors[k]};
        v[2 * k + 1] = {ends[k].x, ends[k].y, ends[k].z, colors[k]};
    }
}

void Q3DDesignToolsCheck(HRESULT result, const char16_t* call) {
    if (D3DFailed(result))
        D3DThrow(result, StrW(call));
}

// The marker's index pattern moved to its first vertex.
void MarkerIndicesSse2(const uint16_t* __restrict pattern, int32_t count, uint16_t first,
                       uint16_t* __restrict out) {
    for (int32_t i = 0; i < count; ++i)
        out[i] = uint16_t(pattern[i] + first);
}

__attribute__((target("avx2"))) void MarkerIndicesAvx2(const uint16_t* __restrict pattern, int32_t count,
                                                       uint16_t first, uint16_t* __restrict out) {
    for (int32_t i = 0; i < count; ++i)
        out[i] = uint16_t(pattern[i] + first);
}

// The marker's points through the rows, as SFloatAffine sums them: ((x r0 + y r1) + z r2) + r3 in
// every lane, the colour in the fourth. `splat` holds each pair of points as x, y and z, each four
// times per point (see the constructor).
void MarkerPointsSse2(const float* splat, int32_t count, const float (&rows)[4][4], uint32_t color,
                      SColorVertex* vertices) {
    __m128 row[4];
    for (int r = 0; r < 4; ++r)
        row[r] = _mm_loadu_ps(rows[r]);
    const __m128 keep = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 tag = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, int32_t(color)));
    auto* out = reinterpret_cast<float*>(vertices);
    for (int32_t i = 0; i < count; ++i, out += 4) {
        const float* p = splat + 24 * (i / 2) + 4 * (i % 2);
        __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p), row[0]), _mm_mul_ps(_mm_loadu_ps(p + 8), row[1]));
        sum = _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(p + 16), row[2])), row[3]);
        _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(sum, keep), tag));
    }
}

// The same two points at a time; without FMA, so each lane's float operations are those above.
__attribute__((target("avx2"))) void MarkerPointsAvx2(const float* splat, int32_t count,
                                                      const float (&rows)[4][4], uint32_t color,
                                                      SColorVertex* vertices) {
    __m256 row[4];
    for (int r = 0; r < 4; ++r)
        row[r] = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(rows[r]));
    const __m256 keep = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
    const auto c = int32_t(color);
    const __m256 tag = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, c, 0, 0, 0, c));
    auto* out = reinterpret_cast<float*>(vertices);
    const float* p = splat;
    for (int32_t i = 0; i < count; i += 2, p += 24, out += 8) {
        __m256 sum = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(p), row[0]),
                                   _mm256_mul_ps(_mm256_loadu_ps(p + 8), row[1]));
        sum = _mm256_add_ps(_mm256_add_ps(sum, _mm256_mul_ps(_mm256_loadu_ps(p + 16), row[2])), row[3]);
        const __m256 v = _mm256_or_ps(_mm256_and_ps(sum, keep), tag);
        if (i + 1 < count)
            _mm256_storeu_ps(out, v);
        else
            _mm_storeu_ps(out, _mm256_castps256_ps128(v));
    }
}

} // namespace

void Q3DDesignSetFillWorkers(int32_t workers) {
    gFillWorkers.store(workers);
}

void Q3DDesignSetWideMarkers(bool wide) {
    gWideMarkers.store(wide);
}

void Q3DDesignSetWorkersWriteBatches(bool write) {
    gWorkersWrite.store(write);
}

CQ3DDesignTools::CQ3DDesignTools(CQ3DDevice* device) : device(device), poolWorkers(FillWorkers()) {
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
        const int32_t pairs = (markerVertexCount + 1) / 2;
        markerPoints = MemMgrAllocArray<float>(size_t(24 * pairs));
        markerIndices = MemMgrAllocArray<uint16_t>(size_t(3 * markerFaceCount));
        for (int32_t i = 0; i < 2 * pairs; ++i)
            for (int k = 0; k < 3; ++k)
                for (int lane = 0; lane < 4; ++lane)
                    markerPoints[24 * (i / 2) + 8 * k + 4 * (i % 2) + lane] =
                        i < markerVertexCount ? markerPositions[3 * i + k] : 0;
        for (int32_t i = 0; i < 3 * markerFaceCount; ++i)
            markerIndices[i] = uint16_t(markerFaces[i]);
        jobs = MemMgrAllocArray<SQ3DDesignJob>(size_t(kQ3DDesignJobs));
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
        MemMgrHeapFree(jobs);
        MemMgrHeapFree(markerIndices);
        MemMgrHeapFree(markerPoints);
        MemMgrHeapFree(markerFaces);
        MemMgrHeapFree(markerPositions);
        delete effect;
        throw;
    }
}

CQ3DDesignTools::~CQ3DDesignTools() {
    jobCount = 0; // nothing will draw them
    delete pool;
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
    MemMgrHeapFree(jobs);
    MemMgrHeapFree(markerIndices);
    MemMgrHeapFree(markerPoints);
    MemMgrHeapFree(markerFaces);
    MemMgrHeapFree(markerPositions);
    delete effect;
}

// A lost device has no dynamic buffers: what is added then is dropped. The locks take whole buffers
// with D3DLOCK_DISCARD, but a batch writes only the front part it draws, so nothing tells the device
// that the whole range is rewritten: the software device's fill of discarded buffers (which shows
// reads of bytes nobody wrote) stays its own choice.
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
        const SFloat3 t = transform(Q3DDesignToolsReadFloat3(base + offset + int64_t(i) * stride));
        vertex[i] = {t.x, t.y, t.z, color};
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
    Axes(matrix, false, length);
}

void CQ3DDesignTools::DrawAxesInView(const SDouble4x4& matrix, float length) {
    Axes(matrix, true, length);
}

// Three lines that would cross a flush are written here, flushing between them as AddLine does.
void CQ3DDesignTools::Axes(const SDouble4x4& matrix, bool viewed, float length) {
    if (lineCount + 3 > kQ3DDesignLines) {
        SDouble4x4 m = matrix;
        if (viewed)
            MatrixMultiplyAffine_d4x4(matrix, view, m);
        SColorVertex v[6];
        WriteAxes(m, length, v);
        for (int k = 0; k < 3; ++k)
            AddLine({v[2 * k].x, v[2 * k].y, v[2 * k].z}, {v[2 * k + 1].x, v[2 * k + 1].y, v[2 * k + 1].z},
                    v[2 * k].color);
        return;
    }
    if (!lineWrite)
        return;
    SQ3DDesignJob& job = NewJob(matrix, viewed);
    job.axes = true;
    job.size = length;
    job.vertices = lineWrite + 2 * lineCount;
    lineCount += 3;
}

void CQ3DDesignTools::DrawCross(const SDouble4x4& matrix, const SFloat3& point, uint32_t color, float size) {
    const SFloat3 centre = Q3DDesignToolsTransform(matrix, point.x, point.y, point.z);
    const SFloat3 axes[3] = {Q3DDesignToolsRotate(matrix, size, 0, 0),
                             Q3DDesignToolsRotate(matrix, 0, size, 0),
                             Q3DDesignToolsRotate(matrix, 0, 0, size)};
    for (const SFloat3& axis : axes)
        AddLine(Q3DDesignToolsSub(centre, axis), Q3DDesignToolsAdd(centre, axis), color);
}

void CQ3DDesignTools::DrawQuad(const SDouble4x4& matrix, const SFloat3& centre, const SFloat2& size,
                               const SFloat3& uAxis, const SFloat3& vAxis, uint32_t frontColor,
                               uint32_t backColor) {
    const SFloat3 a = Q3DDesignToolsScale(uAxis, size.x / 2), b = Q3DDesignToolsScale(vAxis, size.y / 2);
    const SFloat3 corners[4] = {Q3DDesignToolsSub(Q3DDesignToolsAdd(centre, a), b),
                                Q3DDesignToolsAdd(Q3DDesignToolsAdd(centre, a), b),
                                Q3DDesignToolsAdd(Q3DDesignToolsSub(centre, a), b),
                                Q3DDesignToolsSub(Q3DDesignToolsSub(centre, a), b)};
    static const int32_t front[6] = {0, 1, 2, 0, 2, 3};
    static const int32_t back[6] = {0, 2, 1, 0, 3, 2};
    AddTriangles(matrix, corners, 4, 12, 0, front, 6, frontColor);
    AddTriangles(matrix, corners, 4, 12, 0, back, 6, backColor);
}

SQ3DDesignJob& CQ3DDesignTools::NewJob(const SDouble4x4& matrix, bool viewed) {
    if (jobCount == kQ3DDesignJobs)
        Finish();
    SQ3DDesignJob& job = jobs[jobCount++];
    job.matrix = matrix;
    job.viewed = viewed;
    return job;
}

// The marker's places are taken here and its bytes written at the finish; a batch that cannot take
// it is flushed first, which finishes the jobs before it.
void CQ3DDesignTools::Marker(SQ3DDesignBatch& batch, bool wire, const SFloat3& position,
                             const SDouble4x4& matrix, bool viewed, float size, uint32_t color) {
    const int32_t count = markerVertexCount, triangles = markerFaceCount;
    if (triangles < 1 || triangles > kQ3DDesignTriangles || count > kQ3DDesignVertices || count < 1)
        return;
    if (batch.vertices + count > kQ3DDesignVertices || batch.triangles + triangles > kQ3DDesignTriangles)
        Flush(batch, wire);
    if (!batch.vertexWrite || !batch.indexWrite)
        return;
    SQ3DDesignJob& job = NewJob(matrix, viewed);
    job.axes = false;
    job.first = uint16_t(batch.vertices);
    job.color = color;
    job.position = position;
    job.size = size;
    job.vertices = batch.vertexWrite + batch.vertices;
    job.indices = batch.indexWrite + 3 * batch.triangles;
    batch.vertices += count;
    batch.triangles += triangles;
}

// A marker is S x matrix, S scaling by the size and moving to the position; its indices are the
// prebuilt pattern plus its first vertex, and each point is one 4-lane sum in the same order as
// SFloatAffine's, so that the floats match the general triangle path bit for bit.
void CQ3DDesignTools::PrepareJob(SQ3DDesignJob& job) const {
    SDouble4x4 viewed;
    if (job.viewed)
        MatrixMultiplyAffine_d4x4(job.matrix, view, viewed);
    const SDouble4x4& matrix = job.viewed ? viewed : job.matrix;
    if (job.axes) {
        WriteAxes(matrix, job.size, job.made.lines);
        return;
    }
    SDouble4x4 m;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 3; ++r)
            m.m[r][c] = double(job.size) * matrix.m[r][c];
        m.m[3][c] = double(job.position.x) * matrix.m[0][c] + double(job.position.y) * matrix.m[1][c] +
                    double(job.position.z) * matrix.m[2][c] + matrix.m[3][c];
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            job.made.rows[r][c] = float(m.m[r][c]);
        job.made.rows[r][3] = 0;
    }
}

void CQ3DDesignTools::WriteJob(const SQ3DDesignJob& job) const {
    if (job.axes) {
        std::memcpy(job.vertices, job.made.lines, sizeof job.made.lines);
        return;
    }
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const bool wide = avx2 && gWideMarkers.load(std::memory_order_relaxed);
    (wide ? MarkerIndicesAvx2 : MarkerIndicesSse2)(markerIndices, 3 * markerFaceCount, job.first,
                                                   job.indices);
    (wide ? MarkerPointsAvx2 : MarkerPointsSse2)(markerPoints, markerVertexCount, job.made.rows, job.color,
                                                 job.vertices);
}

// The jobs are cut into one slice per thread, in order: a batch filled the same way flush after
// flush gives each thread the same part of the locked buffers.
void CQ3DDesignTools::RunSlice(void* context, uint32_t slice) {
    const auto* tools = static_cast<const CQ3DDesignTools*>(context);
    const int32_t count = tools->jobCount, slices = tools->jobSlices;
    const int32_t end = int32_t(int64_t(count) * (slice + 1) / slices);
    const bool write = tools->workersWrite;
    for (int32_t i = int32_t(int64_t(count) * slice / slices); i < end; ++i) {
        tools->PrepareJob(tools->jobs[i]);
        if (write)
            tools->WriteJob(tools->jobs[i]);
    }
}

// The workers make the matrices, the x87 products of the in-view forms above all; the caller then
// writes the bytes. Workers writing the batches themselves measured slower on the software device:
// its fill of each discarded buffer at the next lock takes every line they wrote back to the
// caller's core, and their writes take them away again, twice per flush.
void CQ3DDesignTools::Finish() {
    if (jobCount == 0)
        return;
    if (!pool)
        pool = new platform::WorkerPool(poolWorkers);
    workersWrite = gWorkersWrite.load(std::memory_order_relaxed);
    // Writing workers keep a slice each, so that each keeps its part of the batches; matrices alone
    // go in small slices, so that the caller waits on little when a worker is descheduled mid-slice.
    const int32_t threads = pool->Workers() == 0 ? 1
                            : workersWrite       ? int32_t(pool->Workers() + 1)
                                                 : int32_t(platform::WorkerPool::kMaxSlices);
    jobSlices = std::max(1, std::min(threads, jobCount / kJobsPerSlice));
    pool->Run(uint32_t(jobSlices), &CQ3DDesignTools::RunSlice, this);
    if (!workersWrite)
        for (int32_t i = 0; i < jobCount; ++i)
            WriteJob(jobs[i]);
    jobCount = 0;
}

void CQ3DDesignTools::SetView(const SDouble4x4& matrix) {
    Finish();
    view = matrix;
}

void CQ3DDesignTools::DrawMarker(const SFloat3& position, const SDouble4x4& matrix, float size, uint32_t color) {
    Marker(solid, false, position, matrix, false, size, color);
}

void CQ3DDesignTools::DrawMarker2(const SFloat3& position, const SDouble4x4& matrix, float size, uint32_t color) {
    Marker(wireframe, true, position, matrix, false, size, color);
}

void CQ3DDesignTools::DrawMarkerInView(const SFloat3& position, const SDouble4x4& matrix, float size,
                                       uint32_t color) {
    Marker(solid, false, position, matrix, true, size, color);
}

void CQ3DDesignTools::DrawMarker2InView(const SFloat3& position, const SDouble4x4& matrix, float size,
                                        uint32_t color) {
    Marker(wireframe, true, position, matrix, true, size, color);
}

void CQ3DDesignTools::VertexLines(const SDouble4x4& matrix, const void* vertices, int32_t count, float length,
                                  bool frames) {
    const auto* base = static_cast<const uint8_t*>(vertices);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* v = base + int64_t(i) * kVertexMeshSize;
        const SFloat3 p = Q3DDesignToolsReadFloat3(v);
        const SFloat3 start = Q3DDesignToolsTransform(matrix, p.x, p.y, p.z);
        auto line = [&](int32_t offset, uint32_t color) {
            const SFloat3 d = Q3DDesignToolsReadFloat3(v + offset);
            AddLine(start,
                    Q3DDesignToolsAdd(
                        start, Q3DDesignToolsScale(Q3DDesignToolsRotate(matrix, d.x, d.y, d.z), length)),
                    color);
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
    Finish();
    if (lineWrite && lineBuffer->buffer)
        lineBuffer->buffer->Unlock();
    lineWrite = nullptr;
    if (lineCount > 0 && lineBuffer->buffer) {
        device->SetStreamSource(lineBuffer, 0);
        effect->BeginDraw(effect->declaration);
        const HRESULT result = device->Direct3DDevice()->DrawPrimitive(D3DPT_LINELIST, 0, uint32_t(lineCount));
        effect->EndDraw();
        Q3DDesignToolsCheck(result, u": IDirect3DDevice9::DrawPrimitive(D3DPT_LINELIST, ...)");
    }
    lineCount = 0;
    if (open && lineBuffer->buffer)
        lineWrite = static_cast<SColorVertex*>(lineBuffer->buffer->Lock(0, 0, D3DLOCK_DISCARD));
}

void CQ3DDesignTools::Flush(SQ3DDesignBatch& batch, bool wire) {
    Finish();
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
        Q3DDesignToolsCheck(result, u": IDirect3DDevice9::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, ...)");
    }
    batch.vertices = 0;
    batch.triangles = 0;
    if (open)
        LockBatch(batch);
}

void CQ3DDesignTools::FlushTriangles() { Flush(solid, false); }

void CQ3DDesignTools::FlushTriangles2() { Flush(wireframe, true); }
