// The design mesh optimisation: degenerate faces, unused and identical vertices, unused and equal
// materials, the face sort and the vertex-cache reorder, with their statistics.
#include "Sim/Mesh/SimDsgnMesh.h"

#include "Sim/Mesh/SimDsgnMeshDevice.h"

#include "foundation/core/Exception.h"
#include "foundation/maths/Geometry.h"
#include "platform/d3d9/D3D9Control.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Shrinks and reorders mesh data in steps picked by flag bits. A level drops faces with next to no
// area, then unused vertices, then byte-identical ones; the visual then drops or merges materials,
// and a last pass over the levels runs once material numbers are final. Removal steps compact
// arrays in place and remap the numbers that point into them. The counters index an 11-entry
// record that is copied whole into the caller's statistics, so their order must match it.
enum : int32_t {
    kStatFacesBefore,
    kStatDegenerateFaces,
    kStatFacesAfter,
    kStatVerticesBefore,
    kStatUnusedVertices,
    kStatDuplicateVertices,
    kStatVerticesAfter,
    kStatMaterialsBefore,
    kStatUnusedMaterials,
    kStatEqualMaterials,
    kStatMaterialsAfter,
};

// The 16-bit index form of the reorder holds at most this many vertices.
constexpr int32_t kVertexCacheMaxVertices = 65535;

// Independent products of the 19 words, so that they run side by side, then one mix.
uint64_t HashVertex(const SMeshVertex& v) {
    static constexpr uint64_t kOdd[19] = {
        0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 0xD6E8FEB86659FD93ull,
        0xA0761D6478BD642Full, 0xE7037ED1A0B428DBull, 0x8EBC6AF09C88C6E3ull, 0x589965CC75374CC3ull,
        0x1D8E4E27C47D124Full, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0x85EBCA77C2B2AE63ull,
        0x27D4EB2F165667C5ull, 0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull, 0x9FB21C651E98DF25ull,
        0xD1B54A32D192ED03ull, 0xAEF17502108EF2D9ull, 0xF1357AEA2E62A9C5ull};
    uint32_t words[19];
    std::memcpy(words, &v, sizeof words);
    uint64_t h = 0;
    // The 1 is added in 64 bits, so a zero word still contributes and a word of all ones does not
    // wrap.
    for (int i = 0; i < 19; ++i)
        h += (words[i] + 1ull) * kOdd[i];
    // Folds high bits into the low ones, because WeldVertices picks a slot from the low bits
    // alone.
    return h ^ (h >> 31);
}

} // namespace

int32_t CSimDsgnMeshLOD::RemoveDegenerateFaces() {
    // Faces that stay slide down over removed ones and keep their order, so a level marked as
    // sorted remains sorted.
    int32_t kept = 0;
    const uint32_t n = uint32_t(vertices.count);
    for (int32_t f = 0; f < faces.count; ++f) {
        const SDsgnMeshFace& face = faces.data[f];
        // A face naming a vertex beyond the array has no area to measure; it stays as it is.
        bool degenerate = false;
        if (face.index[0] < n && face.index[1] < n && face.index[2] < n) {
            const float area = TriangleArea_f3(vertices.data[face.index[0]].position,
                                               vertices.data[face.index[1]].position,
                                               vertices.data[face.index[2]].position);
            degenerate = area < kDsgnDegenerateArea; // false for NaN: such a face stays
        }
        if (!degenerate)
            faces.data[kept++] = face;
    }
    const int32_t removed = faces.count - kept;
    if (removed == 0)
        return 0;
    // The count is not set separately: SetCapacity is relied on to cut the array to the kept
    // items.
    faces.SetCapacity(kept);
    MarkOwnerBounds();
    MarkOwner();
    return removed;
}

int32_t CSimDsgnMeshLOD::RemoveUnusedVertices() {
    if (vertices.count == 0)
        return 0;
    // The map has two uses: first -1 means unused and 0 means used, then used entries receive
    // their new index. With vertices 1 and 3 of five unused it ends as 0, -1, 1, -1, 2.
    std::vector<int32_t> map(size_t(vertices.count), -1);
    for (int32_t f = 0; f < faces.count; ++f)
        for (uint32_t index : faces.data[f].index)
            if (index < uint32_t(vertices.count))
                map[index] = 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < vertices.count; ++i) {
        if (map[size_t(i)] < 0)
            continue;
        map[size_t(i)] = kept;
        vertices.data[kept++] = vertices.data[i];
    }
    const int32_t removed = vertices.count - kept;
    if (removed == 0)
        return 0;
    // Has to run before the array shrinks, since the test needs the old vertex count. An index
    // beyond the array has no map entry and keeps its value.
    for (int32_t f = 0; f < faces.count; ++f)
        for (uint32_t& index : faces.data[f].index)
            if (index < uint32_t(vertices.count))
                index = uint32_t(map[index]);
    vertices.SetCapacity(kept);
    MarkOwnerBounds();
    MarkOwner();
    return removed;
}

// Retained vertices are distinct, so a hash of the 76 bytes finds the same partner as a backward
// search of the retained run would, without its quadratic cost.
int32_t CSimDsgnMeshLOD::WeldVertices() {
    const int32_t n = vertices.count;
    if (n < 2)
        return 0;
    // A power of two lets a mask stand in for the remainder, and at least twice the vertex count
    // keeps free slots, so a probe always ends. 100 vertices give 256 slots.
    size_t slots = 16;
    while (slots < size_t(n) * 2)
        slots <<= 1;
    std::vector<int32_t> table(slots, -1);
    std::vector<int32_t> map(static_cast<size_t>(n));
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        const SMeshVertex& v = vertices.data[i];
        size_t slot = size_t(HashVertex(v)) & (slots - 1);
        int32_t found = -1;
        while (table[slot] >= 0) {
            // The hash just picks where to look; the bytes decide, so vertices that share a slot
            // are not mixed up. The table holds indices into the compacted run, whose entries are
            // not written again.
            if (std::memcmp(&vertices.data[table[slot]], &v, sizeof(SMeshVertex)) == 0) {
                found = table[slot];
                break;
            }
            // A taken slot with other bytes sends the probe to the next one, wrapping from the
            // last slot to 0.
            slot = (slot + 1) & (slots - 1);
        }
        if (found >= 0) {
            map[size_t(i)] = found;
            continue;
        }
        if (kept != i)
            vertices.data[kept] = v;
        table[slot] = kept;
        // The first of several identical vertices is the one kept: A, B, A, C gives the map 0, 1,
        // 0, 2, and C moves down to place 2.
        map[size_t(i)] = kept++;
    }
    const int32_t removed = n - kept;
    if (removed == 0)
        return 0;
    for (int32_t f = 0; f < faces.count; ++f)
        for (uint32_t& index : faces.data[f].index)
            if (index < uint32_t(n))
                index = uint32_t(map[index]);
    vertices.SetCapacity(kept);
    MarkOwnerBounds();
    MarkOwner();
    return removed;
}

void CSimDsgnMeshLOD::OptimizeVertexCache() {
    // Larger levels do not fit 16-bit indices; empty ones have nothing to reorder.
    if (vertices.count > kVertexCacheMaxVertices || vertices.count == 0 || faces.count == 0)
        return;
    // Made with 16-bit indices; the same options go into Optimize, so the result is read back at
    // that width too.
    SDsgnD3DXMesh source(owner, vertices.count, faces.count, false);
    if (!source.Fill(*this))
        return;
    std::vector<uint32_t> adjacency(size_t(faces.count) * 3);
    source.mesh->GenerateAdjacency(0.0f, adjacency.data());
    ID3DXBuffer* vertexRemap = nullptr;
    ID3DXMesh* optimized = nullptr;
    // Sorts faces by material and reorders for the vertex cache. DONOTSPLIT keeps vertices shared
    // between materials shared, rather than duplicating them per material.
    const HRESULT hr =
        source.mesh->Optimize(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_DONOTSPLIT | source.options,
                              adjacency.data(), nullptr, nullptr, &vertexRemap, &optimized);
    // The remap is not needed, because ReadBack takes the reordered vertices together with their
    // faces.
    if (vertexRemap)
        vertexRemap->Release();
    if (D3DFailed(hr)) {
        if (optimized)
            optimized->Release();
        throw CException(StrW(u"CSimDsgnMeshLOD::OptimizeVertexCache: ") + StrW(d3d9::ErrorDescription(hr)));
    }
    const bool read = source.ReadBack(*this, false, optimized);
    // Released before the result is tested, so both outcomes free the mesh.
    optimized->Release();
    if (!read)
        return;
    // The attribute sort left the faces in material order, so a later sort step can be skipped.
    flags |= kDsgnLODSorted;
    MarkOwner();
}

// Runs the chosen steps in a fixed order. Degenerate faces go first, since vertices used by them
// alone then count as unused.
void CSimDsgnMeshLOD::Optimize(uint8_t stepFlags, SMeshOptimizeStats* stats) {
    // The before and after counts start equal, so a skipped step reports no change. A level has no
    // materials of its own, so those four counters stay -1.
    int32_t record[11] = {faces.count, 0, faces.count, vertices.count, 0, 0, vertices.count, -1, -1, -1, -1};
    if (stepFlags & kDsgnMeshRemoveDegenerateFaces) {
        record[kStatDegenerateFaces] = RemoveDegenerateFaces();
        record[kStatFacesAfter] = faces.count;
    }
    if (stepFlags & kDsgnMeshRemoveUnusedVertices) {
        record[kStatUnusedVertices] = RemoveUnusedVertices();
        record[kStatVerticesAfter] = vertices.count;
    }
    if (stepFlags & kDsgnMeshWeldVertices) {
        record[kStatDuplicateVertices] = WeldVertices();
        record[kStatVerticesAfter] = vertices.count;
    }
    if ((stepFlags & kDsgnMeshSortFaces) && !(flags & kDsgnLODSorted)) {
        DsgnSortFaces(faces.data, faces.count);
        flags |= kDsgnLODSorted;
        owner->MarkModified();
    }
    // Copied before the cache reorder, whose work has no counter of its own.
    if (stats)
        std::memcpy(stats->counters, record, sizeof record);
    if (stepFlags & kDsgnMeshVertexCache)
        OptimizeVertexCache();
}

void CSimDsgnMeshVisual::Optimize(int32_t stepFlags, SMeshOptimizeStats* stats) {
    // Both after counts start at 0 because they are summed over the levels: two levels left with
    // 10 and 20 faces give 30.
    int32_t record[11] = {GetTotalFaceCount(-1), 0, 0, GetVertexCount(-1), 0, 0, 0,
                          materials.count, 0, 0, materials.count};
    for (int32_t i = lods.count - 1; i >= 0; --i) {
        SMeshOptimizeStats part;
        lods[i]->Optimize(uint8_t(stepFlags & 0x0B), &part);
        for (int32_t k : {kStatDegenerateFaces, kStatFacesAfter, kStatUnusedVertices, kStatDuplicateVertices,
                          kStatVerticesAfter})
            record[k] += part.counters[k];
    }
    if (stepFlags & kDsgnMeshRemoveUnusedMaterials) {
        const int32_t before = materials.count;
        RemoveUnusedMaterials();
        record[kStatUnusedMaterials] = before - materials.count;
        record[kStatMaterialsAfter] = materials.count;
    }
    if (stepFlags & kDsgnMeshMergeEqualMaterials) {
        const int32_t before = materials.count;
        MergeEqualMaterials();
        record[kStatEqualMaterials] = before - materials.count;
        record[kStatMaterialsAfter] = materials.count;
    }
    if (stats)
        std::memcpy(stats->counters, record, sizeof record);
    // The step bits in 0x60 wait until here because the material steps renumber faces, and
    // ReplaceMaterial clears the sorted flag of a level it changes. No statistics are asked for,
    // so the record above stands.
    for (int32_t i = lods.count - 1; i >= 0; --i)
        lods[i]->Optimize(uint8_t(stepFlags & 0x60), nullptr);
}

// Closes gaps in the numbering before deleting. Going upwards, p is never above i and number p is
// already free, so faces of two materials cannot run together. With material 1 of four unused, 2
// becomes 1 and 3 becomes 2.
void CSimDsgnMeshVisual::RemoveUnusedMaterials() {
    if (materials.count == 0)
        return;
    std::vector<int32_t> unused;
    int32_t p = 0;
    for (int32_t i = 0; i < materials.count; ++i) {
        if (GetMaterialFaceCount(i) > 0) {
            if (p != i)
                ReplaceMaterial(p, i);
            ++p;
        } else {
            unused.push_back(i);
        }
    }
    // Deletes from the highest position down, so the positions still to be deleted do not shift.
    for (size_t k = unused.size(); k-- > 0;)
        materials.Delete(unused[k]);
    if (!unused.empty())
        MarkModified();
}

void CSimDsgnMeshVisual::MergeEqualMaterials() {
    if (materials.count < 2)
        return;
    // Compares from the end of the list, so the lower of two equal materials survives and the
    // higher one is deleted.
    for (int32_t i = materials.count - 1; i >= 1; --i) {
        for (int32_t j = i - 1; j >= 0; --j) {
            if (!CSimDsgnMeshMaterial::IsEqual(*materials[j], *materials[i]))
                continue;
            ReplaceMaterial(j, i);
            materials.Delete(i);
            MarkModified();
            // Materials above the deleted one moved down a place, so their faces must follow. If 2
            // of four equals 0, faces of 2 go to 0 and faces of 3 become 2. Ascending order keeps
            // each target number free.
            for (int32_t k = i; k <= materials.count - 1; ++k)
                ReplaceMaterial(k, k + 1);
            // The material that moved into place i was already compared with those below it, so
            // the search goes on with the next lower i.
            break;
        }
    }
}
