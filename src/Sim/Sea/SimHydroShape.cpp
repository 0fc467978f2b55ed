/*
 * Turns a triangle mesh into a read-mostly record that equal meshes share by reference count. An
 * acquire compares the mesh with the shapes in one global list and, on a miss, merges its points,
 * sums its per-vertex normals and load weights, and links the result. A release drops one
 * reference and, at zero, unlinks and frees the shape. The list, its links and the counts change
 * only under one mutex, while the geometry stays unwritten once a shape is linked, so holders read
 * it without the lock.
 */
#include "Sim/Sea/SimHydroShape.h"

#include "foundation/core/MemMgr.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// The shapes held now: few at a time (a boat's hulls and foils), so a list does.
std::mutex gHydroShapesLock;
// Head of a list chained through next; read and changed only with the lock held.
SHydroMeshShape* gHydroShapes = nullptr;

// Rounds up to a multiple of 16, so 20 gives 32 and 32 stays 32. Every array in the shape's block
// then starts at a 16-byte multiple from the block's start.
size_t HydroShapeAlign(size_t n) {
    return (n + 15) & ~size_t(15);
}

// The counts are compared first, so memcmp never reads past the end of the smaller mesh. Equality
// is by bits and by order: 0.0 and -0.0 differ, and so do the same triangles listed in another
// order.
bool HydroShapeEquals(const SHydroMeshShape* s, const SFloat3* vertices, int32_t vertexCount,
                      const int32_t* indices, int32_t triangleCount) {
    return s->vertexCount == vertexCount && s->triangleCount == triangleCount &&
           std::memcmp(s->vertices, vertices, sizeof(SFloat3) * size_t(vertexCount)) == 0 &&
           std::memcmp(s->indices, indices, 3 * sizeof(int32_t) * size_t(triangleCount)) == 0;
}

uint32_t HydroShapeBits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

// Points by exact position (bit for bit), numbered by first vertex: an open-addressed table of point
// numbers. Returns the number of points.
int32_t HydroShapeMergePoints(const SFloat3* vertices, int32_t count, int32_t* pointOf, SFloat3* positions) {
    // A power of two lets the mask stand in for a modulo, and at least twice the vertex count
    // leaves free slots, without which the probe below could loop forever. 9 vertices need 18
    // slots and get 32.
    size_t size = 16;
    while (size < 2 * size_t(count))
        size *= 2;
    int32_t* table = MemMgrAllocArray<int32_t>(size);
    // Bytes of 0xff make every entry -1, which the probe takes as an empty slot.
    std::memset(table, 0xff, size * sizeof(int32_t));
    int32_t points = 0;
    for (int32_t i = 0; i < count; ++i) {
        const SFloat3& v = vertices[i];
        const uint32_t x = HydroShapeBits(v.x), y = HydroShapeBits(v.y), z = HydroShapeBits(v.z);
        uint64_t h = (uint64_t(x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(y) * 0xC2B2AE3D27D4EB4Full) ^
                     (uint64_t(z) * 0x165667B19E3779F9ull);
        // The mask keeps only the low bits, so the high bits of the products are folded down into
        // them first.
        h ^= h >> 29;
        size_t slot = size_t(h) & (size - 1);
        for (;;) {
            const int32_t p = table[slot];
            // An empty slot means the position is new and takes the next number. Vertices A, B, A,
            // C give pointOf 0, 1, 0, 2 and three points.
            if (p < 0) {
                table[slot] = points;
                positions[points] = v;
                pointOf[i] = points++;
                break;
            }
            const SFloat3& q = positions[p];
            if (HydroShapeBits(q.x) == x && HydroShapeBits(q.y) == y && HydroShapeBits(q.z) == z) {
                pointOf[i] = p;
                break;
            }
            // Slot taken by another position: try the next one, wrapping at the table's end.
            slot = (slot + 1) & (size - 1);
        }
    }
    MemMgrHeapFree(table);
    return points;
}

// Builds the header and all arrays in one heap block, so a single free releases the whole shape.
// The result carries the caller's reference but is not linked in the list yet.
SHydroMeshShape* HydroShapeBuild(const SFloat3* vertices, int32_t count, const int32_t* indices,
                                 int32_t triangleCount) {
    const size_t n = size_t(count), t = size_t(triangleCount);
    const size_t header = HydroShapeAlign(sizeof(SHydroMeshShape));
    const size_t triangleBytes = HydroShapeAlign(t * sizeof(SHydroTriangle));
    const size_t weightBytes = HydroShapeAlign(n * sizeof(SHydroVertexWeight));
    const size_t float3Bytes = HydroShapeAlign(n * sizeof(SFloat3));
    const size_t indexBytes = HydroShapeAlign(3 * t * sizeof(int32_t));
    const size_t pointOfBytes = HydroShapeAlign(n * sizeof(int32_t));
    // The sizes must match the walk of the pointer below. The three SFloat3 arrays are vertices,
    // normals and point positions; the last has room for every vertex, as no two may coincide.
    auto* block = static_cast<uint8_t*>(MemMgrHeapAllocOrThrow(header + triangleBytes + weightBytes +
                                                               3 * float3Bytes + indexBytes + pointOfBytes));
    auto* shape = reinterpret_cast<SHydroMeshShape*>(block);
    uint8_t* at = block + header;
    auto* triangles = reinterpret_cast<SHydroTriangle*>(at);
    at += triangleBytes;
    auto* weights = reinterpret_cast<SHydroVertexWeight*>(at);
    at += weightBytes;
    auto* ownVertices = reinterpret_cast<SFloat3*>(at);
    at += float3Bytes;
    auto* normals = reinterpret_cast<SFloat3*>(at);
    at += float3Bytes;
    auto* positions = reinterpret_cast<SFloat3*>(at);
    at += float3Bytes;
    auto* ownIndices = reinterpret_cast<int32_t*>(at);
    at += indexBytes;
    auto* pointOf = reinterpret_cast<int32_t*>(at);

    // The shape keeps its own copies, because later acquires compare against them after the
    // caller's arrays may be gone.
    std::memcpy(ownVertices, vertices, n * sizeof(SFloat3));
    std::memcpy(ownIndices, indices, 3 * t * sizeof(int32_t));
    // Weights and normals are summed into below, so they must start at zero.
    std::memset(static_cast<void*>(weights), 0, n * sizeof(SHydroVertexWeight));
    std::memset(static_cast<void*>(normals), 0, n * sizeof(SFloat3));
    int32_t pointCount = 0;
    // The merge allocates its own table and may throw; nothing else owns the block yet.
    try {
        pointCount = HydroShapeMergePoints(vertices, count, pointOf, positions);
    } catch (...) {
        MemMgrHeapFree(block);
        throw;
    }

    // One pass over the triangles: each one's record, and its share of its corners' normals and load
    // weights, added per vertex in triangle order. A whole triangle's loads are linear in its corners'
    // values: gathered per vertex, one pass over the vertices integrates every whole triangle, and only
    // the triangles at the waterline are taken back out and cut.
    SHydroAreaSums sums;
    for (size_t k = 0; k < t; ++k) {
        SHydroTriangle& tri = triangles[k];
        const int32_t* corner = indices + 3 * k;
        const SFloat3* P[3] = {&vertices[corner[0]], &vertices[corner[1]], &vertices[corner[2]]};
        double area, projected[3];
        HydroTriangleRecord(*P[0], *P[1], *P[2], tri.normal, area, projected, tri.centroid);
        tri.indices[0] = corner[0];
        tri.indices[1] = corner[1];
        tri.indices[2] = corner[2];
        tri.area = float(area);
        // Taken from the rounded float area, so that it agrees exactly with tri.area.
        tri.areaTwelfth = double(tri.area) / 12;
        for (int c = 0; c < 3; ++c)
            tri.projected[c] = float(projected[c]);
        sums.Add(area, projected, tri.centroid);

        // Sum of the corners. A load varying linearly over the triangle has the moment area / 12
        // times the sum, over the corners, of the corner's value times (S + the corner's position)
        // crossed with the load direction.
        const double S[3] = {double(P[0]->x) + P[1]->x + P[2]->x, double(P[0]->y) + P[1]->y + P[2]->y,
                             double(P[0]->z) + P[1]->z + P[2]->z};
        const double nd[3] = {tri.normal.x, tri.normal.y, tri.normal.z};
        for (int c = 0; c < 3; ++c) {
            SFloat3& normal = normals[corner[c]];
            // Unit normals are added without an area factor, so a sliver turns the vertex normal
            // as much as a large triangle does.
            normal.x += tri.normal.x;
            normal.y += tri.normal.y;
            normal.z += tri.normal.z;
            SHydroVertexWeight& w = weights[corner[c]];
            const double r[3] = {S[0] + P[c]->x, S[1] + P[c]->y, S[2] + P[c]->z};
            // A corner carries a third of the triangle, 4 / 12 of its area, against the normal.
            // With area 6, areaTwelfth is 0.5 and each corner gets -2 n, together -6 n.
            w.force.x -= 4 * tri.areaTwelfth * nd[0];
            w.force.y -= 4 * tri.areaTwelfth * nd[1];
            w.force.z -= 4 * tri.areaTwelfth * nd[2];
            // This is n x r, which equals r x (-n): the moment about the mesh origin of the same
            // inward load.
            w.moment.x += tri.areaTwelfth * (nd[1] * r[2] - nd[2] * r[1]);
            w.moment.y += tri.areaTwelfth * (nd[2] * r[0] - nd[0] * r[2]);
            w.moment.z += tri.areaTwelfth * (nd[0] * r[1] - nd[1] * r[0]);
            w.area += tri.area;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        SFloat3& v = normals[i];
        // A vertex of no triangle keeps a zero normal; it is never integrated.
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (length > 0)
            v = {v.x / length, v.y / length, v.z / length};
    }

    shape->vertexCount = count;
    shape->triangleCount = triangleCount;
    shape->pointCount = pointCount;
    shape->vertices = ownVertices;
    shape->indices = ownIndices;
    shape->triangles = triangles;
    shape->weights = weights;
    shape->normals = normals;
    shape->pointOf = pointOf;
    shape->pointPositions = positions;
    shape->area = {};
    sums.Write(shape->area);
    shape->references = 1;
    shape->next = nullptr;
    return shape;
}

} // namespace

const SHydroMeshShape* HydroMeshShapeAcquire(const SFloat3* vertices, int32_t vertexCount,
                                             const int32_t* indices, int32_t triangleCount) {
    {
        // Search and count share one hold of the lock, so a release cannot free a shape between
        // its being found and being counted.
        std::lock_guard<std::mutex> hold(gHydroShapesLock);
        for (SHydroMeshShape* s = gHydroShapes; s; s = s->next)
            if (HydroShapeEquals(s, vertices, vertexCount, indices, triangleCount)) {
                ++s->references;
                return s;
            }
    }
    // Built outside the lock; two threads building one mesh at once keep two equal shapes.
    SHydroMeshShape* shape = HydroShapeBuild(vertices, vertexCount, indices, triangleCount);
    std::lock_guard<std::mutex> hold(gHydroShapesLock);
    // Linked at the head, so a later search meets the newest of two equal shapes first.
    shape->next = gHydroShapes;
    gHydroShapes = shape;
    return shape;
}

void HydroMeshShapeRelease(const SHydroMeshShape* shape) noexcept {
    if (!shape)
        return;
    {
        std::lock_guard<std::mutex> hold(gHydroShapesLock);
        auto* s = const_cast<SHydroMeshShape*>(shape);
        // The count reaches zero under the lock, so no acquire can find the shape again before it
        // is unlinked.
        if (--s->references > 0)
            return;
        // Walking the links rather than the shapes lets the head be unlinked like any other entry.
        for (SHydroMeshShape** link = &gHydroShapes; *link; link = &(*link)->next)
            if (*link == s) {
                *link = s->next;
                break;
            }
    }
    // Already out of the list, so the free needs no lock.
    MemMgrHeapFree(const_cast<SHydroMeshShape*>(shape));
}
