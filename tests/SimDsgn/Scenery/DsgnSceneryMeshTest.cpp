// The design terrain: appending records and reading them back, the detail-material limit and names,
// bad records, clearing, picking, and height and normal queries against a numpy scan of every face.
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"

#include "SimDsgn/Scenery/DsgnSceneryFixture.h"
#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"

#include "Q3D/Picking.h"
#include "foundation/containers/StrWList.h"
#include "support/RunTool.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace {

using namespace dsgnscenerytest;

// The texture coordinates repeat x and y, so a record read back can be matched to its position.
// Material -1 means the vertex has no detail material.
IOVertexStruct TerrainRecord(double x, double y, double z, int32_t material = -1) {
    return {{x, y, z}, {0, 0, 1}, {float(x), float(y)}, material};
}

// The input of one AddGeometry call. All indices are local to it: faces count from the first entry
// of vertices, and a vertex's material counts from the first entry of names.
struct TerrainRecords {
    std::vector<IOVertexStruct> vertices;
    std::vector<IOFaceStruct> faces;
    std::vector<std::u16string> names;
};

class DsgnMesh : public DsgnSceneryMeshTest {
protected:
    // Converts the names to the list type AddGeometry takes and returns its error code. The code
    // starts at -1, so a call that never sets it cannot pass for success.
    int32_t Add(const TerrainRecords& r) {
        CStrWList<void> names;
        for (const std::u16string& n : r.names)
            names.Add(StrW(n.c_str()), nullptr);
        int32_t error = -1;
        mesh->AddGeometry(r.vertices.data(), int32_t(r.vertices.size()), r.faces.data(), int32_t(r.faces.size()),
                          &names, &error);
        return error;
    }
    // A square of two faces; its four corners carry the given materials.
    static TerrainRecords Square(std::vector<std::u16string> names, std::array<int32_t, 4> materials) {
        TerrainRecords r;
        // The height is 1 + y, so the square slopes up along y, and a query at y = 0.2 must give
        // 1.2.
        r.vertices = {TerrainRecord(0, 0, 1, materials[0]), TerrainRecord(1, 0, 1, materials[1]), TerrainRecord(1, 1, 2, materials[2]),
                      TerrainRecord(0, 1, 2, materials[3])};
        // Both faces run counter-clockwise seen from above, which makes them ground for height
        // queries and front faces for a ray from above. They share the diagonal from corner 0 to
        // corner 2: face 0 covers x > y and face 1 covers x < y.
        r.faces = {{0, 1, 2}, {0, 2, 3}};
        r.names = std::move(names);
        return r;
    }
};

// Follows two batches through the mesh: vertices and faces are appended in order, and each batch's
// local indices are translated into the mesh's own. Names the mesh already has are reused, new
// ones are added behind them.
TEST_F(DsgnMesh, AddedRecordsComeBackInOrderWithTheMeshsMaterialIndices) {
    ASSERT_EQ(Add(Square({u"grass", u"rock"}, {1, -1, 0, 1})), 0);
    // A second call appends, and its own indices start again at 0; "rock" maps to the existing one.
    TerrainRecords more = Square({u"rock", u"sand"}, {-1, 1, 0, 0});
    // The shift and the different normal make the second batch distinguishable from the first, so
    // swapped or overwritten records would show.
    for (IOVertexStruct& v : more.vertices)
        v.Pos.x += 5, v.Normal = {0.1f, 0.2f, 0.9f};
    ASSERT_EQ(Add(more), 0);
    CItemArray<IOVertexStruct> vertices;
    CItemArray<IOFaceStruct> faces;
    CPtrList<CDsgnSceneryDetailMaterial> materials;
    // GetMeshData hands out materials that have no owner mesh, as the null owner below shows. The
    // list is made their owner so that they are freed with it.
    materials.ownsItems = true;
    mesh->GetMeshData(&vertices, &faces, &materials);
    ASSERT_EQ(vertices.count, 8);
    ASSERT_EQ(faces.count, 4);
    ASSERT_EQ(materials.count, 3);
    EXPECT_EQ(*materials[0]->GetName(), StrW(u"grass"));
    EXPECT_EQ(*materials[2]->GetName(), StrW(u"sand"));
    EXPECT_EQ(materials[0]->owner, nullptr);
    // The mesh ends with grass 0, rock 1 and sand 2. The first batch used the same numbering and
    // is unchanged. In the second, local 0 is rock and local 1 is sand, so {-1, 1, 0, 0} becomes
    // {-1, 2, 1, 1}.
    const int32_t expected[8] = {1, -1, 0, 1, -1, 2, 1, 1};
    const TerrainRecords first = Square({}, {});
    for (int32_t k = 0; k < 8; ++k) {
        const IOVertexStruct& source = k < 4 ? first.vertices[size_t(k)] : more.vertices[size_t(k - 4)];
        EXPECT_EQ(vertices[k].Material, expected[k]) << k;
        EXPECT_EQ(vertices[k].Pos.x, source.Pos.x) << k;
        EXPECT_EQ(vertices[k].Pos.z, source.Pos.z) << k;
        EXPECT_EQ(vertices[k].Normal.y, source.Normal.y) << k;
        EXPECT_EQ(vertices[k].BaseTex.x, source.BaseTex.x) << k;
    }
    // The second batch's face {0, 2, 3} is moved by the four vertices already present: 4, 6, 7.
    EXPECT_EQ(faces[3].I0, 4);
    EXPECT_EQ(faces[3].I1, 6);
    EXPECT_EQ(faces[3].I2, 7);
    // The use count counts vertices, not faces or calls: rock is on vertices 0, 3, 6 and 7.
    EXPECT_EQ(mesh->GetDetailMaterial(1)->GetUseCount(), 4);
}

TEST_F(DsgnMesh, SixteenDetailMaterialsAreTheLimitAndTheSeventeenthChangesNothing) {
    TerrainRecords r = Square({}, {-1, -1, -1, -1});
    // Sixteen different names, "ma" to "mp", all arriving in one call, which must still be
    // accepted.
    for (int k = 0; k < 16; ++k)
        r.names.push_back(u"m" + std::u16string(1, char16_t(u'a' + k)));
    ASSERT_EQ(Add(r), 0);
    EXPECT_EQ(mesh->GetDetailMaterialCount(), 16);
    EXPECT_EQ(mesh->AddDetailMaterial(), nullptr);
    // "ma" already exists and only "new" would be the seventeenth. The whole call is refused, so
    // no vertex is added, and the use count of "ma" stays 0 although the first record refers to
    // it.
    TerrainRecords more = Square({u"ma", u"new"}, {0, 1, -1, -1});
    EXPECT_EQ(Add(more), 0x1F0000);
    EXPECT_EQ(mesh->GetDetailMaterialCount(), 16);
    EXPECT_EQ(mesh->vertexCount, 4);
    EXPECT_EQ(mesh->faceCount, 2);
    EXPECT_EQ(mesh->GetDetailMaterial(0)->GetUseCount(), 0);
    EXPECT_EQ(mesh->GetDetailMaterial(16), nullptr);
    EXPECT_EQ(mesh->GetDetailMaterial(-1), nullptr);
}

// The lookup returns the last material with exactly the given name. Case counts, so "Rock" at
// index 2 does not win over "rock" at index 1, and a beginning such as "roc" does not match.
TEST_F(DsgnMesh, ARepeatedNameMapsToTheLaterMaterial) {
    CDsgnSceneryDetailMaterial* first = mesh->AddDetailMaterial();
    first->SetName(StrW(u"rock"));
    CDsgnSceneryDetailMaterial* second = mesh->AddDetailMaterial();
    second->SetName(StrW(u"rock"));
    mesh->AddDetailMaterial()->SetName(StrW(u"Rock"));
    int32_t index = 0;
    EXPECT_TRUE(mesh->FindDetailMaterial(StrW(u"rock"), &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(mesh->FindDetailMaterial(StrW(u"roc"), &index));
    // A failed search overwrites the index with -1, so a caller cannot go on using the previous
    // result.
    EXPECT_EQ(index, -1);
    // AddGeometry follows the same rule: both vertices go to the second "rock", and no fourth
    // material is created.
    ASSERT_EQ(Add(Square({u"rock"}, {0, 0, -1, -1})), 0);
    EXPECT_EQ(mesh->GetDetailMaterialCount(), 3);
    EXPECT_EQ(first->GetUseCount(), 0);
    EXPECT_EQ(second->GetUseCount(), 2);
}

// Every record is checked before the first change, so a refused call leaves vertices, faces,
// materials and use counts as they were. The limits are those of the call itself: index 4 is
// refused with four vertices supplied, although the mesh holds four more.
TEST_F(DsgnMesh, RecordsOutsideTheCallsNamesOrVerticesAreRefusedBeforeAnythingChanges) {
    ASSERT_EQ(Add(Square({u"grass"}, {0, -1, -1, -1})), 0);
    struct Case {
        const char* what;
        int32_t material;
        IOFaceStruct face;
    } cases[] = {{"material beyond the names", 2, {0, 1, 2}},
                 {"vertex index past the end", -1, {0, 1, 4}},
                 {"negative vertex index", -1, {0, -1, 2}}};
    for (const Case& c : cases) {
        // "other" would be a new material, so a count that stays at 1 shows that names are not
        // taken over before the records have passed.
        TerrainRecords r = Square({u"grass", u"other"}, {c.material, -1, -1, -1});
        // The face under test comes after two valid ones, so adding faces while checking them
        // would show in the face count.
        r.faces.push_back(c.face);
        EXPECT_EQ(Add(r), 0x1001F) << c.what;
        EXPECT_EQ(mesh->vertexCount, 4) << c.what;
        EXPECT_EQ(mesh->faceCount, 2) << c.what;
        EXPECT_EQ(mesh->GetDetailMaterialCount(), 1) << c.what;
        EXPECT_EQ(mesh->GetDetailMaterial(0)->GetUseCount(), 1) << c.what;
    }
    int32_t error = -1;
    // A vertex count of 3 without a vertex array is refused with the same code as a bad index.
    mesh->AddGeometry(nullptr, 3, nullptr, 0, nullptr, &error);
    EXPECT_EQ(error, 0x1001F);
}

TEST_F(DsgnMesh, ClearingKeepsTheMaterialsAndRemovingOneFreesItsVertices) {
    ASSERT_EQ(Add(Square({u"a", u"b"}, {0, 1, 1, -1})), 0);
    // Vertices that used the removed material fall back to -1, and the indices above it move down
    // by one. Vertex 0 goes from 0 to -1, and vertex 1 goes from 1 to 0 and still means "b".
    mesh->RemoveDetailMaterial(0);
    mesh->RemoveDetailMaterial(5); // nothing
    ASSERT_EQ(mesh->GetDetailMaterialCount(), 1);
    CItemArray<IOVertexStruct> vertices;
    CItemArray<IOFaceStruct> faces;
    CPtrList<CDsgnSceneryDetailMaterial> materials;
    materials.ownsItems = true;
    mesh->GetMeshData(&vertices, &faces, &materials);
    EXPECT_EQ(vertices[0].Material, -1);
    EXPECT_EQ(vertices[1].Material, 0);
    // With false the geometry stays. With true the vertices and faces go, while the material
    // remains with a use count of 0, ready for the next geometry to refer to by name.
    mesh->Clear(false);
    EXPECT_EQ(mesh->vertexCount, 4);
    mesh->Clear(true);
    EXPECT_EQ(mesh->vertexCount, 0);
    EXPECT_EQ(mesh->faceCount, 0);
    EXPECT_EQ(mesh->GetDetailMaterialCount(), 1);
    EXPECT_EQ(mesh->GetDetailMaterial(0)->GetUseCount(), 0);
    double height = 0;
    EXPECT_FALSE(mesh->GetHeightAt({0.5, 0.2}, &height));
    // The nodes go back to the pools and serve the next geometry.
    const int32_t freeVertices = mesh->vertexPool.freeCount;
    ASSERT_EQ(Add(Square({}, {-1, -1, -1, -1})), 0);
    EXPECT_EQ(mesh->vertexPool.freeCount, freeVertices - 4);
    EXPECT_TRUE(mesh->GetHeightAt({0.5, 0.2}, &height));
    EXPECT_DOUBLE_EQ(height, 1.2);
}

TEST_F(DsgnMesh, PickingHitsFrontFacesInListOrderWithTheirCorners) {
    ASSERT_EQ(Add(Square({}, {-1, -1, -1, -1})), 0);
    CQ3DPickedFaceArray picked;
    // The point (0.25, 0.75) has x < y and so lies only in face 1. The ray starts above the
    // terrain and points down, which meets the front side.
    const SSimPickRay down = {{0.25, 0.75, 10}, {0, 0, -1}, {0, 100, 1}, false};
    mesh->PickTerrain(&down, 7, &picked);
    ASSERT_EQ(picked.GetCount(), 1);
    EXPECT_EQ(picked.GetFace(0)->object, static_cast<void*>(&stub));
    EXPECT_EQ(picked.GetFace(0)->face, 1);
    EXPECT_EQ(picked.GetFace(0)->kind, 7);
    // The same vertical line travelled from below meets the back of the face, so it must not be
    // reported. The array is cleared first because it still holds the earlier hit.
    const SSimPickRay up = {{0.25, 0.75, -10}, {0, 0, 1}, {0, 100, 1}, false};
    picked.Clear();
    mesh->PickTerrain(&up, 7, &picked);
    EXPECT_EQ(picked.GetCount(), 0); // seen from below
}


// numpy scans every face of random terrains with clockwise and overlapping faces and holes: the
// answer of the grid must be the scan's (heights and normals to 1e-9; hit or miss alike).
class DsgnMeshOracle : public DsgnMesh {};

// Builds a random terrain, gives the same vertices, faces and query points to the mesh and to a
// script, and compares the answers point by point. The script prints one line per point in input
// order, which is how the two are matched.
TEST_F(DsgnMeshOracle, HeightsAndNormalsEqualANumpyScanOfEveryFace) {
    // The fixed seed repeats the same terrain and points on each run, so a failing point can be
    // found again.
    std::mt19937 random(7301);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int terrain = 0; terrain < 2; ++terrain) {
        mesh->Clear(true);
        TerrainRecords r;
        const int n = 24;
        // This gives 25 by 25 vertices, 100 apart and each shifted by less than 30. That is too
        // little to fold a cell over, so the orientation of a grid face is decided by its index
        // order alone.
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                IOVertexStruct v = TerrainRecord(100 * x + 30 * unit(random), -500 + 100 * y + 30 * unit(random),
                                          20 * unit(random));
                v.Normal = {float(unit(random) - 0.5), float(unit(random) - 0.5), float(unit(random))};
                r.vertices.push_back(v);
            }
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // The corners run a, b, c, d counter-clockwise, with n + 1 vertices to a row. For
                // x = 2 and y = 1 that is a = 27, b = 28, c = 53 and d = 52.
                const int32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
                if (unit(random) < 0.05)
                    continue; // a hole
                r.faces.push_back({a, b, c});
                // Some faces run clockwise: drawn, but never the ground.
                r.faces.push_back(unit(random) < 0.1 ? IOFaceStruct{a, d, c} : IOFaceStruct{a, c, d});
            }
        // Large faces over the grid, either orientation, crossing it above and below.
        const int32_t first = int32_t(r.vertices.size());
        // The start index was taken before these vertices are appended, and each round adds three,
        // so triangle k owns first + 3 * k and the two after it. Their corners are random, which
        // leaves the orientation to chance.
        for (int k = 0; k < 30; ++k) {
            for (int c = 0; c < 3; ++c)
                r.vertices.push_back(TerrainRecord(2600 * unit(random) - 50, 2600 * unit(random) - 550, 30 * unit(random) - 5));
            r.faces.push_back({first + 3 * k, first + 3 * k + 1, first + 3 * k + 2});
        }
        ASSERT_EQ(Add(r), 0);
        std::ostringstream input;
        // Seventeen significant digits carry a double through text unchanged. The stream's default
        // of six would bring in errors far above the 1e-9 tolerance.
        input.precision(17);
        input << r.vertices.size() << ' ' << r.faces.size() << '\n';
        for (const IOVertexStruct& v : r.vertices)
            input << v.Pos.x << ' ' << v.Pos.y << ' ' << v.Pos.z << ' ' << v.Normal.x << ' ' << v.Normal.y << ' '
                  << v.Normal.z << '\n';
        for (const IOFaceStruct& f : r.faces)
            input << f.I0 << ' ' << f.I1 << ' ' << f.I2 << '\n';
        std::vector<SDouble2> points;
        // The range reaches beyond the grid on every side, from -100 to 2600 in x and from -600 to
        // 2100 in y, so points without ground occur as well as those over holes.
        for (int k = 0; k < 10000; ++k)
            points.push_back({2700 * unit(random) - 100, 2700 * unit(random) - 600});
        input << points.size() << '\n';
        for (const SDouble2& p : points)
            input << p.x << ' ' << p.y << '\n';
        // The script reads plain tokens, so their order must match what is written above. It drops
        // faces without positive area, finds each point's corner weights in every remaining face,
        // and treats weights of zero as inside. Among the faces that contain the point the highest
        // wins, and its corner normals are blended by weight without being scaled to unit length.
        // The unnamed stream closes at the end of this statement, so the script is complete on
        // disk before it is run.
        std::ofstream(Source("scan.py")) << R"(
import sys
import numpy as np
data = sys.stdin.read().split()
nv, nf = int(data[0]), int(data[1]); at = 2
v = np.array(data[at:at + 6 * nv], float).reshape(nv, 6); at += 6 * nv
f = np.array(data[at:at + 3 * nf], int).reshape(nf, 3); at += 3 * nf
npts = int(data[at]); at += 1
p = np.array(data[at:at + 2 * npts], float).reshape(npts, 2)
a, b, c = v[f[:, 0]], v[f[:, 1]], v[f[:, 2]]
area = ((b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0])) / 2
keep = area > 0
a, b, c = a[keep], b[keep], c[keep]
e1, e2 = b[:, :2] - a[:, :2], c[:, :2] - a[:, :2]
det = e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0]
out = []
for x, y in p:
    qx, qy = x - a[:, 0], y - a[:, 1]
    u = (qx * e2[:, 1] - qy * e2[:, 0]) / det
    w2 = (e1[:, 0] * qy - e1[:, 1] * qx) / det
    w0 = 1 - u - w2
    inside = (u >= 0) & (w2 >= 0) & (w0 >= 0)
    if not inside.any():
        out.append('miss')
        continue
    h = np.where(inside, w0 * a[:, 2] + u * b[:, 2] + w2 * c[:, 2], -np.inf)
    k = int(np.argmax(h))
    n = w0[k] * a[k, 3:] + u[k] * b[k, 3:] + w2[k] * c[k, 3:]
    out.append('%.17g %.17g %.17g %.17g' % (h[k], n[0], n[1], n[2]))
print('\n'.join(out))
)";
        std::string output;
        ASSERT_EQ(RunTool("/usr/bin/python3 '" + Source("scan.py") + "'", input.str(), output), 0)
            << "python3-numpy missing";
        std::istringstream lines(output);
        int hits = 0;
        for (const SDouble2& p : points) {
            std::string line;
            // Running out of lines means the script did not answer every point, and stops the test
            // before old text is parsed.
            ASSERT_TRUE(std::getline(lines, line));
            double height = 0;
            SDouble3 normal{};
            const bool hit = mesh->GetHeightAndNormalAt(p, &height, &normal);
            double plain = 0;
            // The query for height alone must agree with the combined one on hit or miss here, and
            // below on the exact height, with no tolerance.
            ASSERT_EQ(mesh->GetHeightAt(p, &plain), hit);
            if (line == "miss") {
                ASSERT_FALSE(hit) << p.x << ' ' << p.y;
                continue;
            }
            ++hits;
            ASSERT_TRUE(hit) << p.x << ' ' << p.y;
            double h, nx, ny, nz;
            ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %lf", &h, &nx, &ny, &nz), 4);
            ASSERT_NEAR(height, h, 1e-9) << p.x << ' ' << p.y;
            ASSERT_EQ(plain, height);
            ASSERT_NEAR(normal.x, nx, 1e-9);
            ASSERT_NEAR(normal.y, ny, 1e-9);
            ASSERT_NEAR(normal.z, nz, 1e-9);
        }
        // More than half of the points must hit and at least one must miss, so a terrain that
        // exercised only one of the two branches would fail.
        EXPECT_GT(hits, 5000);
        EXPECT_LT(hits, 10000);
    }
}

} // namespace

namespace {

// A terrain whose scenery has no manager (one only asked for heights): it takes names and geometry,
// and a material that needs packing reports the missing device.
TEST(DsgnMeshWithoutDevice, HoldsGeometryAndRefusesToPack) {
    // No manager is given to this scenery, so the mesh has to keep its vertices, faces and height
    // lookup without creating any buffers.
    dsgnscenerytest::StubScenery scenery;
    CDsgnSceneryMesh mesh(&scenery);
    const IOVertexStruct vertices[3] = {
        {{0, 0, 1}, {0, 0, 1}, {0, 0}, 0}, {{1, 0, 1}, {0, 0, 1}, {0, 0}, 0}, {{0, 1, 1}, {0, 0, 1}, {0, 0}, -1}};
    const IOFaceStruct face = {0, 1, 2};
    CStrWList<void> names;
    names.Add(StrW(u"grass"), nullptr);
    int32_t error = -1;
    mesh.AddGeometry(vertices, 3, &face, 1, &names, &error);
    ASSERT_EQ(error, 0);
    double height = 0;
    // The face is the triangle x >= 0, y >= 0, x + y <= 1, and 0.2 + 0.2 lies inside it.
    EXPECT_TRUE(mesh.GetHeightAt({0.2, 0.2}, &height));
    EXPECT_EQ(mesh.buffers.baseVertexBuffer, nullptr);
    CDsgnSceneryDetailMaterial* grass = mesh.GetDetailMaterial(0);
    grass->SetTextureDiffPathZ(StrW(u"grass.png"));
    // The build is forced, so it has to get as far as needing the device. The test never writes
    // grass.png, yet the error reported is the device's.
    grass->BuildTextures(true, &error);
    EXPECT_EQ(error, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(grass->simMaterial, nullptr);
}

} // namespace
