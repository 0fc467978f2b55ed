// The mesh of a height grid: every cell a vertex in the horizontal frame at the origin, two
// triangles per clear cell square, split along the diagonal from its top-right to its bottom-left.
#include "grid/GridMesh.h"

#include "Sim/Mesh/MeshFile.h"

#include "grid/Grid.h"
#include "grid/GridConvert.h"

#include "Sim/Frame/SimGeometry.h"
#include "bitmap/HeapBlock.h"
#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"

#include <cstring>

namespace {

// Treats v as a row vector with w = 1: the translation sits in the fourth row of m, and the fourth
// column is ignored, so m must be affine.
SDouble3 ToFrame(const SDouble3& v, const SDouble4x4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]};
}

// Drops vertices that no index names, keeping the order of the others, and renumbers the indices.
void CompactVertices(SGridMesh* mesh) {
    // newIndex first serves as a mark, -1 for unused and 0 for used, and then holds the new
    // position. With four vertices and indices 0, 1, 3 it goes from {0, 0, -1, 0} to {0, 1, -1,
    // 2}, and vertex 3 moves to slot 2.
    const int32_t n = mesh->vertices.count;
    HeapBlock<int32_t> newIndex(n);
    for (int32_t i = 0; i < n; ++i)
        newIndex.data[i] = -1;
    for (int32_t k = 0; k < mesh->indices.count; ++k)
        newIndex.data[mesh->indices.data[k]] = 0;
    int32_t kept = 0;
    // Moving in place loses nothing: kept never exceeds i, so a slot is overwritten only after it
    // has been read.
    for (int32_t i = 0; i < n; ++i)
        if (newIndex.data[i] == 0) {
            newIndex.data[i] = kept;
            mesh->vertices.data[kept++] = mesh->vertices.data[i];
        }
    for (int32_t k = 0; k < mesh->indices.count; ++k)
        mesh->indices.data[k] = newIndex.data[mesh->indices.data[k]];
    if (kept < n) {
        mesh->vertices.SetCount(kept);
        mesh->vertices.SetCapacity(kept);
    }
}

} // namespace

// Gives masked cells a vertex too, so that a vertex index is simply y * w + x while triangles are
// made; the surplus goes at the end.
bool BuildGridMesh(CGrid* grid, bool twoSided, const SFloat3* frontColor, const SFloat3* backColor,
                   const SDouble2* origin, SGridMesh* mesh, int32_t* error) {
    *error = grid->Calibration()->GetStatus();
    if (*error != 0)
        return false;
    mesh->name = *grid->GetName();
    GeodeticRef frame;
    const SDouble3 origin3{origin->x, origin->y, 0};
    GeodeticRefInitHorizontal(&frame, &origin3, GeodeticsWGS84Datum());
    const SDouble4x4& M = GeodeticRefGlbToHor(frame);
    const int32_t w = grid->GetWidth(), h = grid->GetHeight();
    const int64_t cells = int64_t(w) * h;
    // *error is still 0 here, so a caller has to test the result and not the error alone.
    if (cells == 0)
        return false;
    // Heights as float32; masked cells keep 0 and are never used.
    HeapBlock<float> heights(cells, HeapBlock<float>::kZeroed);
    kGridConvert[grid->GetSampleType()][kGridSampleFloat32](heights.data, grid->Samples(), grid->Masks(), cells,
                                                            grid->SampleSize());
    mesh->vertices.SetCount(int32_t(cells));
    CGeodeticCalibration* calibration = grid->Calibration();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const SDouble2 pixel{double(x), double(y)};
            SDouble2 geo;
            calibration->PixelToWGS84(&geo, &pixel);
            SDouble3 global;
            GeoToGlobal2(&global, &geo, GeodeticsWGS84Ellipsoid());
            // Only x and y of the frame are used below. The height is the grid's own sample, so
            // the frame's z does not lower vertices far from the origin.
            const SDouble3 local = ToFrame(global, M);
            SMeshVertex& v = mesh->vertices.data[int64_t(y) * w + x];
            // Must come before the fields are set, as it clears the whole vertex.
            std::memset(&v, 0, sizeof v);
            v.position = {float(local.x), float(local.y), heights.data[int64_t(y) * w + x]};
            // A single column or row has no span to spread the texture over.
            v.u = w > 1 ? float(x) / float(w - 1) : 0.0f;
            v.v = h > 1 ? float(y) / float(h - 1) : 0.0f;
            v.extra[1] = 1.0f; // weights (1, 0, 0, 0) after the four index bytes
        }
    const uint8_t* masks = grid->Masks();
    auto clear = [&](int32_t x, int32_t y) { return !GridIsMasked(masks[int64_t(y) * w + x]); };
    auto triangle = [&](int32_t a, int32_t b, int32_t c) {
        mesh->indices.Add(a);
        mesh->indices.Add(b);
        mesh->indices.Add(c);
    };
    // (c, r) is the bottom-right cell of its square, hence the start at 1; a single row or column
    // gives no triangles. For w = 4, r = 1, c = 2 the corners are tl 1, tr 2, bl 5, br 6.
    for (int32_t r = 1; r < h; ++r)
        for (int32_t c = 1; c < w; ++c) {
            const int32_t tl = (r - 1) * w + c - 1, tr = tl + 1, bl = r * w + c - 1, br = bl + 1;
            // Each triangle tests only its own corners: a masked top-left or bottom-right cell
            // costs one triangle, a masked cell on the diagonal both.
            if (clear(c - 1, r - 1) && clear(c, r - 1) && clear(c - 1, r))
                triangle(tl, tr, bl);
            // This order winds the same way as tl, tr, bl, so both halves face the same side.
            if (clear(c, r) && clear(c, r - 1) && clear(c - 1, r))
                triangle(br, bl, tr);
        }
    // Runs before the reversed triangles are added, so the vertices both sides share get their
    // normals from the front alone.
    MeshCalcNormals(mesh->vertices.data, mesh->vertices.count, mesh->indices.data, mesh->indices.count);
    // Fixed here because the loop below appends to the array it reads.
    const int32_t nf = mesh->indices.count;
    // Swapping the last two corners reverses the winding: (a, b, c) becomes (a, c, b).
    if (twoSided)
        for (int32_t k = 0; k < nf; k += 3)
            triangle(mesh->indices.data[k], mesh->indices.data[k + 2], mesh->indices.data[k + 1]);
    mesh->ranges.Add({0, 0, nf});
    mesh->materials[0] = {u"Front", {frontColor->x, frontColor->y, frontColor->z, 1}};
    mesh->materialCount = 1;
    if (twoSided) {
        // The back follows the front in the index array with equal length; a clear 2 x 2 grid has
        // ranges {0, 0, 6} and {1, 6, 6}.
        mesh->ranges.Add({1, nf, nf});
        mesh->materials[1] = {u"Back", {backColor->x, backColor->y, backColor->z, 1}};
        mesh->materialCount = 2;
    }
    // Comes last so that the indices of both sides are renumbered. The ranges count indices, not
    // vertices, and stay valid.
    CompactVertices(mesh);
    return true;
}

void SaveGridToMVMESH(CGrid* grid, const StrW& fileName, bool twoSided, const SFloat3* frontColor,
                      const SFloat3* backColor, const SDouble2* origin, int32_t* error) {
    // Declared before the lists, so its arrays outlive the level built from them.
    SGridMesh mesh;
    if (!BuildGridMesh(grid, twoSided, frontColor, backColor, origin, &mesh, error))
        return;
    CPtrList<CSimMeshMaterial> materials;
    materials.ownsItems = true;
    CPtrList<CSimMeshLOD> levels;
    levels.ownsItems = true;
    const StrW none;
    for (int32_t i = 0; i < mesh.materialCount; ++i)
        materials.Append(new CSimMeshMaterial(StrW(mesh.materials[i].name), {1, 1, 1}, mesh.materials[i].diffuse,
                                              {0, 0, 0}, 0.0f, {1, 1, 1}, 0.0f, 0.0f, none, none, none));
    // The level keeps unsigned indices; every index here is a vertex position, so none is negative.
    static_assert(sizeof(int32_t) == sizeof(uint32_t));
    CItemArray<SMeshSubset> subsets;
    for (int32_t i = 0; i < mesh.ranges.count; ++i) {
        const SGridMeshRange& range = mesh.ranges.data[i];
        subsets.Add({uint32_t(range.MaterialIndex), range.IndexOffset, range.IndexCount});
    }
    levels.Append(new CSimMeshLOD(mesh.vertices.data, mesh.vertices.count,
                                  reinterpret_cast<const uint32_t*>(mesh.indices.data), mesh.indices.count,
                                  subsets.data, subsets.count, mesh.sizeInPixels));
    MeshFileWriteMVMESH(fileName, mesh.name, levels, materials, 0, error);
}
