// Tessellation of the VRML primitives and the conversion of indexed face sets.
#include "modelio/VRMLGeometry.h"

#include "modelio/VRMLNodes.h"

#include "Q3D/MeshBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr float kTwoPiF = 6.28318548f; // 2 pi as a single-precision value
constexpr double kTwoPi = 6.283185307179586;
constexpr int32_t kConeSegments = 32;
constexpr int32_t kCylinderSegments = 24;
constexpr int32_t kSphereRings = 16;
// metres: corners closer than this in every coordinate count as one place
constexpr float kSamePlace = 1e-6f;

SMeshVertex PlainVertex(const SFloat3& position, const SFloat3& normal) {
    SMeshVertex v{};
    v.position = position;
    v.normal = normal;
    return v;
}

template <class T>
void AddDoubling(CItemArray<T>& array, const T& element) {
    if (array.count == array.capacity)
        array.SetCapacity(array.capacity < 16 ? 16 : array.capacity * 2);
    array.Add(element);
}

void AddFace(SVRMLMesh& mesh, int32_t a, int32_t b, int32_t c) {
    AddDoubling(mesh.faces, SDsgnMeshFace{{uint32_t(a), uint32_t(b), uint32_t(c)}, 0});
}

// Bitwise equality of two vertices, inline: a library call per corner costs more than the compare.
bool SameVertex(const SMeshVertex& a, const SMeshVertex& b) {
    constexpr size_t kWords = (sizeof(SMeshVertex) + 7) / 8;
    uint64_t x[kWords] = {}, y[kWords] = {};
    std::memcpy(x, &a, sizeof(SMeshVertex));
    std::memcpy(y, &b, sizeof(SMeshVertex));
    uint64_t difference = 0;
    for (size_t k = 0; k < kWords; ++k)
        difference |= x[k] ^ y[k];
    return difference == 0;
}

// Vertex sharing: an open-addressing set of vertex indices keyed by the vertex's bytes. It finds the
// first bitwise-equal vertex, as a search through all earlier vertices would, in constant time.
class CVertexIndex {
public:
    explicit CVertexIndex(SVRMLMesh& mesh) : mesh(mesh) {}
    ~CVertexIndex() { MemMgrHeapFree(slots); }
    CVertexIndex(const CVertexIndex&) = delete;
    CVertexIndex& operator=(const CVertexIndex&) = delete;

    // The same, first trying the vertex last made from the same point (hint, -1 for none): the mesh's
    // vertices are all distinct, so an equal one there is the one the table would find, and the
    // table's scattered slots are touched only for new vertices.
    // With trustHint the caller knows that every vertex made from the point is the same, so the hint
    // is taken without reading it back.
    int32_t FindOrAdd(const SMeshVertex& v, int32_t& hint, bool trustHint) {
        if (hint >= 0 && (trustHint || SameVertex(mesh.vertices.data[hint], v)))
            return hint;
        hint = FindOrAdd(v);
        return hint;
    }

    // Room for this many vertices without growing: each growth re-inserts every vertex at scattered
    // slots.
    void Reserve(int64_t vertices) {
        int64_t wanted = 1024;
        while (wanted < vertices * 2 && wanted < (int64_t(1) << 30))
            wanted *= 2;
        if (wanted > capacity)
            Rehash(int32_t(wanted));
    }

    // Starts loading the slot where the vertex's search begins.
    void Prefetch(const SMeshVertex& v) const {
        if (capacity > 0)
            __builtin_prefetch(&slots[Hash(v) & uint32_t(capacity - 1)]);
    }

    int32_t FindOrAdd(const SMeshVertex& v) {
        if (int64_t(mesh.vertices.count + 1) * 2 > capacity)
            Rehash(capacity ? capacity * 2 : 1024);
        uint32_t mask = uint32_t(capacity - 1);
        for (uint32_t i = Hash(v) & mask;; i = (i + 1) & mask) {
            int32_t slot = slots[i];
            if (slot < 0) {
                slots[i] = mesh.vertices.count;
                AddDoubling(mesh.vertices, v);
                return slots[i];
            }
            if (SameVertex(mesh.vertices.data[slot], v))
                return slot;
        }
    }

private:
    // Position, normal and texture point: the other members are the same in every vertex made here,
    // and equality still compares them all.
    static uint32_t Hash(const SMeshVertex& v) {
        uint32_t words[8];
        std::memcpy(words, &v, sizeof(words));
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint32_t w : words)
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        return uint32_t(h ^ (h >> 32));
    }

    static_assert(offsetof(SMeshVertex, v) == 7 * sizeof(float), "position, normal, u, v lead the record");

    void Rehash(int32_t newCapacity) {
        MemMgrHeapFree(slots);
        slots = static_cast<int32_t*>(MemMgrHeapAllocOrThrow(size_t(newCapacity) * sizeof(int32_t)));
        std::memset(slots, 0xFF, size_t(newCapacity) * sizeof(int32_t));
        capacity = newCapacity;
        uint32_t mask = uint32_t(capacity - 1);
        for (int32_t k = 0; k < mesh.vertices.count; ++k) {
            uint32_t i = Hash(mesh.vertices.data[k]) & mask;
            while (slots[i] >= 0)
                i = (i + 1) & mask;
            slots[i] = k;
        }
    }

    SVRMLMesh& mesh;
    int32_t* slots = nullptr; // vertex indices, -1 for empty
    int32_t capacity = 0;     // a power of two, at least twice the vertex count
};

SFloat3 Swap(const SFloat3& v) { return {v.x, v.z, v.y}; }

bool SamePlace(const SFloat3& a, const SFloat3& b) {
    return std::fabs(a.x - b.x) < kSamePlace && std::fabs(a.y - b.y) < kSamePlace && std::fabs(a.z - b.z) < kSamePlace;
}

// The corners' vertices hold the points with their axes exchanged, which SamePlace does not see: the
// compact point list answers without reading the mesh's vertices back.
bool TriangleIsProper(const CItemArray<SFloat3>& points, int32_t a, int32_t b, int32_t c) {
    const SFloat3& pa = points.data[a];
    const SFloat3& pb = points.data[b];
    const SFloat3& pc = points.data[c];
    return !SamePlace(pa, pb) && !SamePlace(pb, pc) && !SamePlace(pa, pc);
}

// The lists of an indexed face set and the rules that pick a corner's normal and texture point.
struct SFaceSetLists {
    const CVRMLIndexedFaceSet* node;
    const CItemArray<SFloat3>* points;
    const CItemArray<SFloat3>* normals;  // null when the set has none
    const CItemArray<SFloat2>* texPoints; // null when the set has none

    // The normal's index for coordIndex entry j of polygon f, -1 when it lies outside the lists.
    int32_t NormalIndex(int32_t j, int32_t f) const {
        const CItemArray<int32_t>& ni = node->normalIndex;
        int32_t k;
        if (node->normalPerVertex)
            k = ni.count > 0 ? (j < ni.count ? ni.data[j] : -1) : node->coordIndex.data[j];
        else
            k = ni.count > 0 ? (f < ni.count ? ni.data[f] : -1) : f;
        return k >= 0 && k < normals->count ? k : -1;
    }

    // The texture point's index, -2 for (0, 0), -1 when it lies outside the lists.
    int32_t TexIndex(int32_t j) const {
        const CItemArray<int32_t>& ti = node->texCoordIndex;
        if (ti.count == 0) {
            int32_t c = node->coordIndex.data[j];
            return c < texPoints->count ? c : -2;
        }
        int32_t k = j < ti.count ? ti.data[j] : -1;
        return k >= 0 && k < texPoints->count ? k : -1;
    }

    bool CornerIsValid(int32_t j, int32_t f) const {
        int32_t c = node->coordIndex.data[j];
        if (c < 0 || c >= points->count)
            return false;
        if (normals && NormalIndex(j, f) < 0)
            return false;
        return !texPoints || TexIndex(j) != -1;
    }

    SMeshVertex Corner(int32_t j, int32_t f) const {
        SMeshVertex v{};
        v.position = Swap(points->data[node->coordIndex.data[j]]);
        v.normal = normals ? Swap(normals->data[NormalIndex(j, f)]) : SFloat3{0, 0, 1};
        if (normals && !node->ccw)
            v.normal = {-v.normal.x, -v.normal.y, -v.normal.z};
        if (texPoints) {
            int32_t t = TexIndex(j);
            if (t >= 0) {
                v.u = texPoints->data[t].x;
                v.v = 1 - texPoints->data[t].y;
            }
        }
        v.extra[1] = 1; // blend weights (1, 0, 0, 0)
        return v;
    }
};

} // namespace

void MeshAddQuad(SVRMLMesh& mesh, const SFloat3 corners[4], const SFloat3& normal) {
    int32_t v = mesh.vertices.count;
    for (int32_t i = 0; i < 4; ++i)
        mesh.vertices.Add(PlainVertex(corners[i], normal));
    AddFace(mesh, v, v + 1, v + 2);
    AddFace(mesh, v, v + 2, v + 3);
}

void MeshAddDisk(SVRMLMesh& mesh, bool top, float radius, float z, int32_t segments) {
    int32_t centre = mesh.vertices.count;
    SFloat3 normal{0, 0, top ? 1.0f : -1.0f};
    mesh.vertices.Add(PlainVertex({0, 0, z}, normal));
    for (int32_t k = 0; k < segments; ++k) {
        float theta = float(double(k) * double(kTwoPiF) / double(segments));
        mesh.vertices.Add(PlainVertex({radius * std::cos(theta), radius * std::sin(theta), z}, normal));
    }
    for (int32_t k = 0; k < segments; ++k) {
        int32_t a = centre + 1 + k, b = centre + 1 + (k + 1) % segments;
        if (top)
            AddFace(mesh, centre, a, b);
        else
            AddFace(mesh, centre, b, a);
    }
}

void VRMLBoxToMesh(const CVRMLNode* node, SVRMLMesh& mesh) {
    const auto* box = static_cast<const CVRMLBox*>(node);
    const float h = 0.5f;
    static const SFloat3 kCorners[6][4] = {
        {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}},
        {{h, h, -h}, {-h, h, -h}, {-h, h, h}, {h, h, h}},
        {{-h, h, -h}, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}},
        {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}},
        {{h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}},
        {{h, h, -h}, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}}};
    static const SFloat3 kNormals[6] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int32_t f = 0; f < 6; ++f)
        MeshAddQuad(mesh, kCorners[f], kNormals[f]);
    SFloat3 scale = Swap(box->size);
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        SFloat3& p = mesh.vertices.data[i].position;
        p = {p.x * scale.x, p.y * scale.y, p.z * scale.z};
    }
}

void VRMLConeToMesh(const CVRMLNode* node, SVRMLMesh& mesh) {
    const auto* cone = static_cast<const CVRMLCone*>(node);
    const float r = cone->bottomRadius, h = cone->height;
    if (cone->bottom)
        MeshAddDisk(mesh, false, r, -h / 2, kConeSegments);
    if (!cone->side)
        return;
    double length = std::sqrt(double(h) * h + double(r) * r);
    float nh = length > 0 ? float(h / length) : 0, nr = length > 0 ? float(r / length) : 0;
    int32_t base = mesh.vertices.count;
    for (int32_t k = 0; k < kConeSegments; ++k) {
        float theta = float(k * kTwoPi * (1.0 / kConeSegments));
        float half = float((k + 0.5) * kTwoPi / kConeSegments);
        mesh.vertices.Add(PlainVertex({r * std::cos(theta), r * std::sin(theta), -h / 2},
                                      {nh * std::cos(theta), nh * std::sin(theta), nr}));
        mesh.vertices.Add(PlainVertex({0, 0, h / 2}, {nh * std::cos(half), nh * std::sin(half), nr}));
    }
    for (int32_t k = 0; k < kConeSegments; ++k)
        AddFace(mesh, base + 2 * k, base + 2 * ((k + 1) % kConeSegments), base + 2 * k + 1);
}

void VRMLCylinderToMesh(const CVRMLNode* node, SVRMLMesh& mesh) {
    const auto* cylinder = static_cast<const CVRMLCylinder*>(node);
    const float r = cylinder->radius, h = cylinder->height;
    if (cylinder->bottom)
        MeshAddDisk(mesh, false, r, -h / 2, kCylinderSegments);
    if (cylinder->top)
        MeshAddDisk(mesh, true, r, h / 2, kCylinderSegments);
    if (!cylinder->side)
        return;
    int32_t base = mesh.vertices.count;
    for (int32_t k = 0; k < kCylinderSegments; ++k) {
        float theta = float(k * kTwoPi / kCylinderSegments);
        float c = std::cos(theta), s = std::sin(theta);
        mesh.vertices.Add(PlainVertex({r * c, r * s, -h / 2}, {c, s, 0}));
        mesh.vertices.Add(PlainVertex({r * c, r * s, h / 2}, {c, s, 0}));
    }
    for (int32_t k = 0; k < kCylinderSegments; ++k) {
        int32_t a0 = base + 2 * k, b0 = a0 + 1;
        int32_t a1 = base + 2 * ((k + 1) % kCylinderSegments), b1 = a1 + 1;
        AddFace(mesh, a0, a1, b0);
        AddFace(mesh, a1, b1, b0);
    }
}

void VRMLSphereToMesh(const CVRMLNode* node, SVRMLMesh& mesh) {
    const auto* sphere = static_cast<const CVRMLSphere*>(node);
    const float halfPi = 1.57079637f, pi = 3.14159274f;
    CQ3DMeshBuilder builder;
    builder.BuildSphere(sphere->radius, -halfPi, halfPi, -pi, pi, kSphereRings, false, true);
    int32_t vertexCount = builder.GetVertexCount(), faceCount = builder.GetFaceCount();
    if (vertexCount == 0 || faceCount == 0 || vertexCount > 65536)
        return;
    CItemArray<float> data;
    data.SetCount(vertexCount * 6);
    CItemArray<uint16_t> indices;
    indices.SetCount(faceCount * 3);
    double bounds[6];
    builder.GetMeshData(data.data, indices.data, bounds);
    for (int32_t i = 0; i < vertexCount; ++i) {
        const float* d = data.data + 6 * i;
        mesh.vertices.Add(PlainVertex({d[0], d[1], d[2]}, {d[3], d[4], d[5]}));
    }
    for (int32_t f = 0; f < faceCount; ++f)
        AddFace(mesh, indices.data[3 * f], indices.data[3 * f + 1], indices.data[3 * f + 2]);
}

void VRMLIndexedFaceSetToMesh(const CVRMLNode* node, SVRMLMesh& mesh) {
    const auto* set = static_cast<const CVRMLIndexedFaceSet*>(node);
    if (!set->coord || set->coord->typeNumber != kVRMLCoordinate)
        return;
    SFaceSetLists lists{set, &static_cast<const CVRMLCoordinate*>(set->coord)->point, nullptr, nullptr};
    if (set->normal && set->normal->typeNumber == kVRMLNormal &&
        static_cast<const CVRMLNormal*>(set->normal)->vector.count > 0)
        lists.normals = &static_cast<const CVRMLNormal*>(set->normal)->vector;
    if (set->texCoord && set->texCoord->typeNumber == kVRMLTextureCoordinate &&
        static_cast<const CVRMLTextureCoordinate*>(set->texCoord)->point.count > 0)
        lists.texPoints = &static_cast<const CVRMLTextureCoordinate*>(set->texCoord)->point;

    const CItemArray<int32_t>& index = set->coordIndex;
    const bool twoSided = !set->solid;
    // Room for every corner at once (address space only until used), trimmed at the end: growing by
    // copies would touch every page of a large mesh several times.
    const int64_t most = int64_t(index.count) * (twoSided ? 2 : 1);
    mesh.vertices.SetCapacity(int32_t(std::min<int64_t>(most, INT32_MAX / int64_t(sizeof(SMeshVertex)))));
    mesh.faces.SetCapacity(int32_t(std::min<int64_t>(most, INT32_MAX / int64_t(sizeof(SDsgnMeshFace)))));
    CVertexIndex shared(mesh);
    // Without normal or texture indices each point makes one vertex a side, the usual count; never
    // more than the vertex array holds.
    shared.Reserve(std::min<int64_t>(mesh.vertices.capacity, int64_t(lists.points->count) * (twoSided ? 2 : 1)));
    CItemArray<int32_t> front, back; // the polygon's corners as mesh vertices
    CItemArray<int32_t> lastFront, lastBack; // per point: the vertex last made from it, -1 for none
    lastFront.SetCount(lists.points->count);
    std::fill_n(lastFront.data, lastFront.count, -1);
    if (twoSided) {
        lastBack.SetCount(lists.points->count);
        std::fill_n(lastBack.data, lastBack.count, -1);
    }
    // The table's slots are scattered over megabytes: a point seen for the first time costs a cache
    // miss, most of the conversion's time on a large set. Its slot is loaded some corners ahead.
    constexpr int32_t kLookahead = 24; // coordIndex entries
    int32_t ahead = 0, aheadPolygon = 0;
    auto prefetchUpTo = [&](int32_t limit) {
        for (limit = std::min(limit, index.count); ahead < limit; ++ahead) {
            int32_t c = index.data[ahead];
            if (c == -1) {
                ++aheadPolygon;
                continue;
            }
            if (c < 0 || c >= lists.points->count || lastFront.data[c] >= 0 || !lists.CornerIsValid(ahead, aheadPolygon))
                continue;
            SMeshVertex v = lists.Corner(ahead, aheadPolygon);
            shared.Prefetch(v);
            if (twoSided) {
                v.normal = {-v.normal.x, -v.normal.y, -v.normal.z};
                shared.Prefetch(v);
            }
        }
    };
    // Without per-corner normal or texture indices a corner's vertex depends on its point alone.
    const bool pointDecides = (!lists.normals || (set->normalPerVertex && set->normalIndex.count == 0)) &&
                              (!lists.texPoints || set->texCoordIndex.count == 0);
    int32_t polygon = 0;
    for (int32_t start = 0; start < index.count; ++polygon) {
        int32_t end = start;
        while (end < index.count && index.data[end] != -1)
            ++end;
        prefetchUpTo(end + kLookahead);
        // Polygons with fewer than three corners or a corner outside the lists are skipped.
        bool valid = end - start >= 3;
        for (int32_t j = start; valid && j < end; ++j)
            valid = lists.CornerIsValid(j, polygon);
        if (valid) {
            front.SetCount(0);
            back.SetCount(0);
            for (int32_t j = start; j < end; ++j) {
                SMeshVertex v = lists.Corner(j, polygon);
                int32_t point = index.data[j];
                front.Add(shared.FindOrAdd(v, lastFront.data[point], pointDecides));
                if (twoSided) {
                    v.normal = {-v.normal.x, -v.normal.y, -v.normal.z};
                    back.Add(shared.FindOrAdd(v, lastBack.data[point], pointDecides));
                }
                int32_t k = j - start;
                if (k < 2)
                    continue;
                // Both sides share the corners' places.
                if (!TriangleIsProper(*lists.points, index.data[start], index.data[j - 1], point))
                    continue;
                int32_t c0 = front.data[0], c1 = front.data[k - 1], c2 = front.data[k];
                if (set->ccw)
                    AddFace(mesh, c0, c2, c1);
                else
                    AddFace(mesh, c0, c1, c2);
                if (twoSided) {
                    int32_t b0 = back.data[0], b1 = back.data[k - 1], b2 = back.data[k];
                    if (set->ccw)
                        AddFace(mesh, b0, b1, b2);
                    else
                        AddFace(mesh, b0, b2, b1);
                }
            }
        }
        start = end + 1;
    }
    mesh.vertices.SetCapacity(mesh.vertices.count);
    mesh.faces.SetCapacity(mesh.faces.count);
    mesh.needsNormals = !lists.normals;
}

bool VRMLGeometryToMesh(const CVRMLNode* geometry, SVRMLMesh& mesh) {
    mesh.vertices.Clear();
    mesh.faces.Clear();
    mesh.needsNormals = false;
    if (!geometry)
        return false;
    switch (geometry->typeNumber) {
    case kVRMLBox: VRMLBoxToMesh(geometry, mesh); break;
    case kVRMLCone: VRMLConeToMesh(geometry, mesh); break;
    case kVRMLCylinder: VRMLCylinderToMesh(geometry, mesh); break;
    case kVRMLSphere: VRMLSphereToMesh(geometry, mesh); break;
    case kVRMLIndexedFaceSet: VRMLIndexedFaceSetToMesh(geometry, mesh); break;
    default: return false;
    }
    if (mesh.vertices.count == 0 || mesh.faces.count == 0) {
        mesh.vertices.Clear();
        mesh.faces.Clear();
        return false;
    }
    return true;
}
