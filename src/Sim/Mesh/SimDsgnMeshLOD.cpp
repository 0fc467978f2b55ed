// The design mesh level of detail: face and vertex data, material renumbering, geometry edits,
// normals and tangent frames, and picking.
#include "Sim/Mesh/SimDsgnMesh.h"

#include "foundation/core/HandleKind.h"

#include "Sim/Mesh/SimDsgnMeshDevice.h"

#include "Sim/Frame/SimGeometry.h"

#include "Q3D/Picking.h"
#include "platform/d3d9/D3DX9.h"

#include <cstring>
#include <utility>
#include <vector>

// Holds the editing side of one mesh level: its vertex and face arrays are replaced, appended,
// transformed, renumbered and searched in place. Edits end by marking the owning visual, which
// builds its drawn mesh again from these arrays when it next draws. The sorted flag records that
// the faces stand in material order, so code that changes material numbers or brings in new faces
// has to clear it. Normals and tangents go through a flat index list, while full tangent frames
// take a round trip through a D3DX mesh.
void DsgnSortFaces(SDsgnMeshFace* faces, int32_t count) {
    if (count < 2)
        return;
    // Compares rather than subtracts, so material numbers far apart cannot overflow the result.
    DsgnQuickSort(faces, 0, count - 1, [](const SDsgnMeshFace& a, const SDsgnMeshFace& b) {
        return a.material < b.material ? -1 : a.material > b.material ? 1 : 0;
    });
}

void CSimDsgnMeshLOD::MarkOwner() { owner->MarkRebuild(); }

// Marks the visual as changed just for the level at the front of its list; an edit to another
// level leaves that mark alone. Edits that move, add or drop vertices call this as well as
// MarkOwner.
void CSimDsgnMeshLOD::MarkOwnerBounds() {
    if (owner->lods.count > 0 && owner->lods[0] == this)
        owner->MarkChanged();
}

void CSimDsgnMeshLOD::Assign(const ISimDsgnMeshLOD& otherInterface) {
    const auto* given = HandleObjectOf<const CSimDsgnMeshLOD>(&otherInterface);
    if (!given)
        return;
    const CSimDsgnMeshLOD& other = *given;
    // Assigning a level to itself skips the copies but still marks the owner below.
    if (&other != this) {
        faces.Assign(other.faces);
        vertices.Assign(other.vertices);
        // The flags travel with the faces, so the sorted flag stays true to the order just copied.
        flags = other.flags;
    }
    MarkOwnerBounds();
    MarkOwner();
}

void CSimDsgnMeshLOD::BuildIndexList(CItemArray<int32_t>& out) const {
    // Every element is written below: no zero fill first.
    out.SetCapacity(3 * faces.count);
    out.count = 3 * faces.count;
    for (int32_t f = 0; f < faces.count; ++f)
        for (int32_t k = 0; k < 3; ++k)
            out.data[3 * f + k] = int32_t(faces.data[f].index[k]);
}

// Positions stay where they are, so the owner is marked for a rebuild without MarkOwnerBounds.
void CSimDsgnMeshLOD::CalcNormals() {
    if (vertices.count == 0)
        return;
    CItemArray<int32_t> indices;
    BuildIndexList(indices);
    MeshCalcNormals(vertices.data, vertices.count, indices.data, indices.count);
    MarkOwner();
}

void CSimDsgnMeshLOD::CalcTangents() {
    if (vertices.count == 0)
        return;
    CItemArray<int32_t> indices;
    BuildIndexList(indices);
    MeshCalcTangents(vertices.data, vertices.count, indices.data, indices.count);
    MarkOwner();
}

void CSimDsgnMeshLOD::CalcTangentFrames() {
    // Nothing to derive, and the mesh library makes no empty mesh.
    if (vertices.count == 0 || faces.count == 0)
        return;
    SDsgnD3DXMesh mesh(owner, vertices.count, faces.count, true);
    // A buffer that cannot be filled or read back leaves the level as it was.
    if (!mesh.Fill(*this))
        return;
    // One entry per face edge, three to a face, as GenerateAdjacency fills it.
    std::vector<uint32_t> adjacency(size_t(faces.count) * 3);
    mesh.mesh->GenerateAdjacency(0.0f, adjacency.data());
    // Works in place from texture coordinate set 0 and writes binormals and tangents; D3DX_DEFAULT
    // in the normal slot leaves the normals as they are. In place means no vertex is split, so the
    // vertex count does not grow.
    D3DXComputeTangentFrameEx(mesh.mesh, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_BINORMAL, 0, D3DDECLUSAGE_TANGENT, 0,
                              D3DX_DEFAULT, 0, D3DXTANGENT_GENERATE_IN_PLACE, adjacency.data(), -1.01f,
                              -0.011f, -1.01f, nullptr, nullptr);
    if (!mesh.ReadBack(*this, true))
        return;
    MarkOwner();
}

void CSimDsgnMeshLOD::ReplaceMaterial(int32_t newMaterial, int32_t oldMaterial) {
    if (newMaterial == oldMaterial)
        return;
    bool changed = false;
    for (int32_t f = 0; f < faces.count; ++f)
        if (faces.data[f].material == oldMaterial) {
            faces.data[f].material = newMaterial;
            changed = true;
        }
    if (!changed)
        return;
    // Renumbering can break the material order: faces 0, 1, 2 with 1 replaced by 5 become 0, 5, 2.
    flags &= ~kDsgnLODSorted;
    MarkOwner();
}

// Matches on raw bytes, so 0.0 and -0.0 count as different. The search runs from the end and gives
// the highest matching index, or -1 when there is none.
int32_t CSimDsgnMeshLOD::FindVertex(const SMeshVertex& vertex) {
    for (int32_t i = vertices.count - 1; i >= 0; --i)
        if (std::memcmp(&vertices.data[i], &vertex, sizeof(SMeshVertex)) == 0)
            return i;
    return -1;
}

// Counts the places where the material changes once the faces are in material order, which is the
// number of distinct materials less one. Materials 2, 0, 2 sort to 0, 2, 2 and give 1. An unsorted
// level is sorted in a copy, so its own faces keep their order.
int32_t CSimDsgnMeshLOD::GetMaterialChangeCount() {
    if (faces.count == 0)
        return 0;
    CItemArray<SDsgnMeshFace> sorted;
    const SDsgnMeshFace* ordered = faces.data;
    if (!(flags & kDsgnLODSorted)) {
        sorted.Assign(faces);
        DsgnSortFaces(sorted.data, sorted.count);
        ordered = sorted.data;
    }
    int32_t changes = 0;
    for (int32_t f = 1; f < faces.count; ++f)
        if (ordered[f].material != ordered[f - 1].material)
            ++changes;
    return changes;
}

void CSimDsgnMeshLOD::GetFaceMaterials(int32_t* out) {
    if (!out)
        return;
    for (int32_t f = 0; f < faces.count; ++f)
        out[f] = faces.data[f].material;
}

// Writes the matching faces one after another in their stored order. No count is returned, so the
// caller must know it beforehand and give room for that many.
void CSimDsgnMeshLOD::GetFacesOfMaterial(SDsgnMeshFace* out, int32_t material) {
    if (!out)
        return;
    for (int32_t f = 0; f < faces.count; ++f)
        if (faces.data[f].material == material)
            *out++ = faces.data[f];
}

// Indices are cut to 16 bits, so this form suits levels whose indices stay at or below 65535. The
// output needs room for three per face.
void CSimDsgnMeshLOD::GetIndices16(uint16_t* out) {
    if (!out)
        return;
    for (int32_t f = 0; f < faces.count; ++f)
        for (int32_t k = 0; k < 3; ++k)
            *out++ = uint16_t(faces.data[f].index[k]);
}

void CSimDsgnMeshLOD::GetIndices32(uint32_t* out) {
    if (!out)
        return;
    for (int32_t f = 0; f < faces.count; ++f)
        for (int32_t k = 0; k < 3; ++k)
            *out++ = faces.data[f].index[k];
}

void CSimDsgnMeshLOD::SetGeometry(const SMeshVertex* vertexList, int32_t vertexCount, const SDsgnMeshFace* faceList,
                                  int32_t faceCount) {
    // A list that is missing where its count says it has items: the level keeps its geometry.
    if ((vertexCount > 0 && !vertexList) || (faceCount > 0 && !faceList))
        return;
    vertices.SetCount(0);
    // A negative count is taken as zero, here and for the faces.
    vertices.SetCount(vertexCount > 0 ? vertexCount : 0);
    if (vertexCount > 0)
        std::memcpy(static_cast<void*>(vertices.data), vertexList, size_t(vertexCount) * sizeof(SMeshVertex));
    faces.SetCount(faceCount > 0 ? faceCount : 0);
    if (faceCount >= 1)
        std::memcpy(static_cast<void*>(faces.data), faceList, size_t(faceCount) * sizeof(SDsgnMeshFace));
    flags &= ~kDsgnLODSorted;
    MarkOwnerBounds();
    MarkOwner();
}

namespace {

// Exchanges the storage itself, so no item is copied however large the arrays are.
template <class T>
void SwapBlocks(CItemArray<T>& a, CItemArray<T>& b) {
    std::swap(a.capacity, b.capacity);
    std::swap(a.count, b.count);
    std::swap(a.data, b.data);
}

} // namespace

// Takes over the caller's arrays without copying. After the swaps the caller's lists hold the
// level's old geometry, and clearing them drops it, so both come back empty.
void CSimDsgnMeshLOD::TakeGeometry(CItemArray<SMeshVertex>& vertexList, CItemArray<SDsgnMeshFace>& faceList) {
    SwapBlocks(vertices, vertexList);
    SwapBlocks(faces, faceList);
    vertexList.Clear();
    faceList.Clear();
    flags &= ~kDsgnLODSorted;
    MarkOwnerBounds();
    MarkOwner();
}

void CSimDsgnMeshLOD::SetSizeInPixels(int32_t size) {
    if (size == sizeInPixels)
        return;
    sizeInPixels = size;
    // The size plays a part in the order of the levels, so an index held for this level may no
    // longer be right after this call.
    owner->SortLODs();
    owner->MarkModified();
}

// Turns the surface inside out: normals are negated and corners 1 and 2 change places, so face (4,
// 5, 6) becomes (4, 6, 5). Both have to change together to keep lighting and winding in step. A
// second call restores the level.
void CSimDsgnMeshLOD::InvertFaceOrientation() {
    for (int32_t i = 0; i < vertices.count; ++i) {
        SFloat3& n = vertices.data[i].normal;
        n = {-n.x, -n.y, -n.z};
    }
    for (int32_t f = 0; f < faces.count; ++f)
        std::swap(faces.data[f].index[1], faces.data[f].index[2]);
    MarkOwner();
}

// Reverses the winding alone; the normals stay, unlike in InvertFaceOrientation.
void CSimDsgnMeshLOD::FlipFaceWinding() {
    if (faces.count == 0)
        return;
    for (int32_t f = 0; f < faces.count; ++f)
        std::swap(faces.data[f].index[1], faces.data[f].index[2]);
    MarkOwner();
}

void CSimDsgnMeshLOD::Append(const ISimDsgnMeshLOD& otherInterface, int32_t materialOffset) {
    const auto* given = HandleObjectOf<const CSimDsgnMeshLOD>(&otherInterface);
    if (!given)
        return;
    const CSimDsgnMeshLOD& other = *given;
    const int32_t otherFaces = other.faces.count;
    const int32_t otherVertices = other.vertices.count;
    if (otherFaces == 0)
        return;
    // Counts are taken first: the other may be this level.
    const int32_t base = vertices.count;
    const int32_t firstFace = faces.count;
    vertices.SetCount(base + otherVertices);
    // The source pointer is read after the array has grown, so appending a level to itself copies
    // from the new storage.
    std::memmove(static_cast<void*>(vertices.data + base), other.vertices.data,
                 size_t(otherVertices) * sizeof(SMeshVertex));
    faces.SetCount(firstFace + otherFaces);
    for (int32_t f = 0; f < otherFaces; ++f) {
        // Works on a copy, so the source face keeps its own numbers. With 100 vertices already
        // here and a material offset of 4, a corner 3 becomes 103 and material 1 becomes 5.
        SDsgnMeshFace face = other.faces.data[f];
        for (uint32_t& index : face.index)
            index += uint32_t(base);
        face.material += materialOffset;
        faces.data[firstFace + f] = face;
    }
    if (!(other.flags & kDsgnLODSorted))
        flags &= ~kDsgnLODSorted;
    MarkOwnerBounds();
    MarkOwner();
}

namespace {

// Row vector times the upper 3x3 part, summed in double and rounded to float at the end. Row 3,
// the translation, is left out.
SFloat3 RowTimes(const SFloat3& v, const SDouble4x4& m) {
    const double x = v.x, y = v.y, z = v.z;
    return {float(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0]), float(x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1]),
            float(x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2])};
}

} // namespace

// Shared body of Rotate and Transform. Positions take the translation row when asked; tangents,
// binormals and normals never do, as moving a mesh does not change its directions.
void CSimDsgnMeshLOD::RotateVertices(const SDouble4x4& m, bool vectors, bool translate) {
    if (vertices.count == 0)
        return;
    for (int32_t i = 0; i < vertices.count; ++i) {
        SMeshVertex& v = vertices.data[i];
        if (translate) {
            const double x = v.position.x, y = v.position.y, z = v.position.z;
            v.position = {float(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0]),
                          float(x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1]),
                          float(x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2])};
        } else {
            v.position = RowTimes(v.position, m);
        }
        if (vectors) {
            v.tangent = RowTimes(v.tangent, m);
            v.binormal = RowTimes(v.binormal, m);
            v.normal = RowTimes(v.normal, m);
        }
    }
    MarkOwnerBounds();
    MarkOwner();
}

void CSimDsgnMeshLOD::Rotate(const SDouble4x4& m, bool vectors) { RotateVertices(m, vectors, false); }
void CSimDsgnMeshLOD::Transform(const SDouble4x4& m, bool vectors) { RotateVertices(m, vectors, true); }

void CSimDsgnMeshLOD::Translate(const SFloat3& offset) {
    if (vertices.count == 0)
        return;
    for (int32_t i = 0; i < vertices.count; ++i) {
        SFloat3& p = vertices.data[i].position;
        p = {p.x + offset.x, p.y + offset.y, p.z + offset.z};
    }
    MarkOwnerBounds();
    MarkOwner();
}

// Clears the tangent and binormal but keeps the normal. The owner is not marked here, so that is
// left to the caller.
void CSimDsgnMeshLOD::ClearTangentFrame(int32_t vertex) {
    vertices[vertex].tangent = {0, 0, 0};
    vertices[vertex].binormal = {0, 0, 0};
}

// Tests the ray against the faces one by one, last to first, and adds each hit to the list rather
// than keeping the nearest.
void CSimDsgnMeshLOD::Pick(const SSimPickRay* ray, int32_t kind, int32_t level, CQ3DPickedFaceArray* out) {
    const SPickRay pickRay = {ray->origin, ray->direction, ray->values[0], ray->values[1], ray->values[2], ray->flag};
    const uint32_t n = uint32_t(vertices.count);
    for (int32_t f = faces.count - 1; f >= 0; --f) {
        const uint32_t* tri = faces.data[f].index;
        // Faces are editable data: one that names a vertex beyond the array is skipped, not read.
        if (tri[0] >= n || tri[1] >= n || tri[2] >= n)
            continue;
        const SFloat3& a = vertices.data[tri[0]].position;
        const SFloat3& b = vertices.data[tri[1]].position;
        const SFloat3& c = vertices.data[tri[2]].position;
        SPickHit hit;
        // The level number travels in a pointer-sized argument and is not an address to follow.
        // The face index f refers to the present face order, so a later sort makes it stale.
        if (IntersectRayAndTriangleF(pickRay, a, b, c, &hit))
            AddFace(out, static_cast<CSimVisual*>(owner), reinterpret_cast<void*>(intptr_t(level)), hit.t,
                    hit.distance, kind, f, hit.u, hit.v, a, b, c, ray->flag);
    }
}
