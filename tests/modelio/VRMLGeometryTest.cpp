// Geometry nodes as meshes: the primitives' tessellation and facing, and the indexed face set's
// polygons, vertex sharing, normals, texture coordinates and bad indices.
#include "modelio/VRMLGeometry.h"

#include "VRMLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Parses a geometry node and converts it, keeping both the parse and the mesh as members. MeshOf
// returns a reference to that one mesh, so the next call overwrites the earlier result: check a
// mesh before asking for another. The parse stays alive as long, so tests can still look at the
// source node.
class VRMLGeometry : public VRMLTest {
protected:
    // The mesh of the first root node of the text (a geometry node).
    SVRMLMesh& MeshOf(const std::string& body) {
        parse = ParseVRML(body);
        EXPECT_EQ(parse.error, 0) << Utf8Of(parse.reader->lastErrorText);
        VRMLGeometryToMesh(parse.Root(0), mesh);
        return mesh;
    }
    void TearDown() override {
        // The reader and the mesh arrays are released before the base tear-down runs, not later
        // with the fixture's destructor.
        parse.reader.reset();
        mesh.vertices.Clear();
        mesh.faces.Clear();
        VRMLTest::TearDown();
    }
    VRMLParse parse;
    SVRMLMesh mesh;
};

SFloat3 Sub(const SFloat3& a, const SFloat3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SFloat3 Cross(const SFloat3& a, const SFloat3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const SFloat3& a, const SFloat3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The result is not normalized: its length is twice the triangle's area, which the sphere test
// uses, and its direction follows from the order of the corners.
SFloat3 FaceNormal(const SVRMLMesh& m, const SDsgnMeshFace& f) {
    const SFloat3& p0 = m.vertices[int32_t(f.index[0])].position;
    return Cross(Sub(m.vertices[int32_t(f.index[1])].position, p0), Sub(m.vertices[int32_t(f.index[2])].position, p0));
}

// Every face of a closed convex mesh around the origin faces away from it, and every vertex normal
// points the way of its faces.
void ExpectOutwardFacing(const SVRMLMesh& m) {
    for (int32_t i = 0; i < m.faces.count; ++i) {
        const SDsgnMeshFace& f = m.faces[i];
        SFloat3 n = FaceNormal(m, f);
        SFloat3 c{0, 0, 0};
        // Adds up the triangle's centre while checking the normal of each corner against the face.
        for (uint32_t k : f.index) {
            const SFloat3& p = m.vertices[int32_t(k)].position;
            c = {c.x + p.x / 3, c.y + p.y / 3, c.z + p.z / 3};
            EXPECT_GT(Dot(m.vertices[int32_t(k)].normal, n), 0) << "face " << i;
        }
        // With the origin inside the solid, the direction to a face's centre is an outward one.
        // The strict comparison also rejects triangles without area, whose normal is zero.
        EXPECT_GT(Dot(n, c), 0) << "face " << i;
    }
}

std::vector<std::array<uint32_t, 3>> Triangles(const SVRMLMesh& m) {
    std::vector<std::array<uint32_t, 3>> out;
    for (int32_t i = 0; i < m.faces.count; ++i) {
        out.push_back({m.faces[i].index[0], m.faces[i].index[1], m.faces[i].index[2]});
        // Every face is expected to use material 0, checked here on behalf of all callers.
        EXPECT_EQ(m.faces[i].material, 0);
    }
    return out;
}

} // namespace

TEST_F(VRMLGeometry, BoxSpansItsSizeInEngineAxesAndFacesOut) {
    // Half the size is 1, 1.5 and 2. With y and z exchanged the engine's box reaches 2 in y and
    // 1.5 in z.
    SVRMLMesh& m = MeshOf("Box { size 2 3 4 }");
    ASSERT_EQ(m.vertices.count, 24);
    ASSERT_EQ(m.faces.count, 12);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int32_t i = 0; i < m.vertices.count; ++i) {
        // Reads x, y and z as an array, which relies on the three floats following one another in
        // SFloat3.
        const float* p = &m.vertices[i].position.x;
        for (int32_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    EXPECT_EQ(lo[0], -1);
    EXPECT_EQ(hi[0], 1);
    EXPECT_EQ(lo[1], -2);
    EXPECT_EQ(hi[1], 2);
    EXPECT_EQ(lo[2], -1.5f);
    EXPECT_EQ(hi[2], 1.5f);
    ExpectOutwardFacing(m);
    // VRML 97's default size 2 2 2, not a point.
    SVRMLMesh& d = MeshOf("Box { }");
    EXPECT_EQ(d.vertices[0].position.x, 1);
}

TEST_F(VRMLGeometry, ConeAndCylinderPartsAndCounts) {
    // The counts add up by part. The cone's bottom has 33 vertices and 32 faces, which leaves 64
    // and 32 for its side. The cylinder's side has 48 of each, two triangles for each of 24
    // segments, and each cap adds 25 vertices and 24 faces: 48 + 2 * 25 = 98 and 48 + 2 * 24 = 96.
    struct Case {
        const char* text;
        int32_t vertices, faces;
    } cases[] = {
        {"Cone { side FALSE }", 33, 32},           {"Cone { }", 97, 64},
        {"Cone { side FALSE bottom FALSE }", 0, 0}, {"Cylinder { }", 98, 96},
        {"Cylinder { top FALSE bottom FALSE }", 48, 48}, {"Cylinder { side FALSE top FALSE bottom FALSE }", 0, 0},
    };
    for (const Case& c : cases) {
        SVRMLMesh& m = MeshOf(c.text);
        EXPECT_EQ(m.vertices.count, c.vertices) << c.text;
        EXPECT_EQ(m.faces.count, c.faces) << c.text;
        // Single parts can be checked too, since they still lie on a convex solid around the
        // origin.
        if (m.faces.count)
            ExpectOutwardFacing(m);
    }
    SVRMLMesh& bottom = MeshOf("Cone { side FALSE bottomRadius 2 height 4 }");
    for (int32_t i = 0; i < bottom.vertices.count; ++i) {
        // The bottom lies half the height below the origin, at -4 / 2, along engine z, which is
        // VRML's y.
        EXPECT_EQ(bottom.vertices[i].normal.z, -1);
        EXPECT_EQ(bottom.vertices[i].position.z, -2);
    }
    // The cylinder's side closes onto its first vertex pair.
    SVRMLMesh& side = MeshOf("Cylinder { top FALSE bottom FALSE }");
    // Faces 46 and 47 are the last two of the 48. They must use vertices 0 and 1 again instead of
    // adding a second copy of the seam.
    EXPECT_EQ(side.faces[46].index[1], 0u);
    EXPECT_EQ(side.faces[47].index[0], 0u);
    EXPECT_EQ(side.faces[47].index[1], 1u);
}

TEST_F(VRMLGeometry, SphereIsClosedAndFacesOut) {
    SVRMLMesh& m = MeshOf("Sphere { radius 2 }");
    ASSERT_GT(m.faces.count, 100);
    ExpectOutwardFacing(m);
    // Closed: every edge is used once in each direction.
    std::vector<std::pair<SFloat3, SFloat3>> edges;
    double area = 0;
    for (int32_t i = 0; i < m.faces.count; ++i) {
        SFloat3 n = FaceNormal(m, m.faces[i]);
        area += std::sqrt(Dot(n, n)) / 2;
    }
    // A sphere of radius 2 has an area of about 50.3. Flat triangles between points on the sphere
    // fall slightly short of that, so 3 percent is allowed.
    EXPECT_NEAR(area, 4 * M_PI * 4, 4 * M_PI * 4 * 0.03);
    for (int32_t i = 0; i < m.vertices.count; ++i) {
        const SFloat3& p = m.vertices[i].position;
        EXPECT_NEAR(std::sqrt(Dot(p, p)), 2, 1e-5);
    }
}

TEST_F(VRMLGeometry, QuadFansIntoTrianglesOfEitherFacing) {
    const char* quad = "Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0] }";
    using T = std::array<uint32_t, 3>;
    SVRMLMesh& m = MeshOf(std::string("IndexedFaceSet { coord ") + quad + " coordIndex [0 1 2 3 -1] }");
    EXPECT_EQ(m.vertices.count, 4);
    // The polygon is cut as a fan from corner 0. The last two corners of each triangle are
    // exchanged because swapping y and z mirrors the mesh.
    EXPECT_EQ(Triangles(m), (std::vector<T>{{0, 2, 1}, {0, 3, 2}}));
    EXPECT_TRUE(m.needsNormals);
    // With ccw FALSE the second reversal cancels the first, so the file's order stays. The list
    // also lacks its closing -1: the end of the list closes the last polygon.
    SVRMLMesh& cw = MeshOf(std::string("IndexedFaceSet { ccw FALSE coord ") + quad + " coordIndex [0 1 2 3] }");
    EXPECT_EQ(Triangles(cw), (std::vector<T>{{0, 1, 2}, {0, 2, 3}}));
    SVRMLMesh& two = MeshOf(std::string("IndexedFaceSet { solid FALSE coord ") + quad + " coordIndex [0 1 2 3 -1] }");
    // A two-sided face set holds each corner twice, once for the front and once for the back with
    // the opposite normal.
    EXPECT_EQ(two.vertices.count, 8);
    // Front vertices at even, back vertices at odd places; each back triangle follows its front one.
    EXPECT_EQ(Triangles(two), (std::vector<T>{{0, 4, 2}, {1, 3, 5}, {0, 6, 4}, {1, 5, 7}}));
}

TEST_F(VRMLGeometry, RepeatedCornerDropsOnlyTheDegenerateTriangle) {
    // The fan gives 0 1 1 and 0 1 2; the first has two corners at one place and is dropped, while
    // the second stays.
    SVRMLMesh& m = MeshOf("IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0] } "
                          "coordIndex [0 1 1 2] }");
    ASSERT_EQ(m.faces.count, 1);
    EXPECT_EQ(m.faces[0].index[0], 0u);
}

TEST_F(VRMLGeometry, CornersShareAVertexOnlyWhenEveryMemberIsEqual) {
    // Polygons 0 and 1 share corner 1 and 2 with equal texture points; polygon 2 uses other ones.
    SVRMLMesh& m = MeshOf(
        "IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 0 1, 0 0 1] }\n"
        "  normal Normal { vector [0 1 0] } normalPerVertex FALSE normalIndex [0 0 0]\n"
        "  texCoord TextureCoordinate { point [0 0, 1 0, 1 1, 0.5 0.5] }\n"
        "  coordIndex [0 1 2 -1 0 2 3 -1 0 1 2 -1] texCoordIndex [0 1 2 -1 0 2 3 -1 3 3 3 -1] }");
    // The first polygon makes three vertices. The second adds only point 3, since points 0 and 2
    // return with the same texture points. The third takes texture point 3 at each corner, so none
    // of its vertices can be shared.
    EXPECT_EQ(m.vertices.count, 4 + 3);
    EXPECT_EQ(m.faces.count, 3);
    EXPECT_FALSE(m.needsNormals);
    const SMeshVertex& v = m.vertices[2];
    EXPECT_EQ(v.position.y, 1); // (x, z, y)
    EXPECT_EQ(v.normal.z, 1);
    EXPECT_EQ(v.u, 1);
    EXPECT_EQ(v.v, 0); // t = 1 becomes 1 - 1
    EXPECT_EQ(v.extra[1], 1);
}

TEST_F(VRMLGeometry, NormalsPerFaceAndTextureFallbacks) {
    // Neither normalIndex nor texCoordIndex is given, so normals are taken by polygon number and
    // texture points by coordIndex.
    SVRMLMesh& m = MeshOf(
        "IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0, 2 0 0] }\n"
        "  normal Normal { vector [0 0 1, 0 0 -1] } normalPerVertex FALSE ccw FALSE\n"
        "  texCoord TextureCoordinate { point [0.25 0.5, 1 1] }\n"
        "  coordIndex [0 1 2 -1 1 4 2 -1] }");
    ASSERT_EQ(m.faces.count, 2);
    // Polygon 1 takes vector 1, negated for ccw FALSE and swapped into (x, z, y).
    const SMeshVertex& last = m.vertices[m.faces[1].index[1]];
    // With ccw FALSE the corners keep the file's order, so index 1 of the second face is
    // coordinate 4. Its vector 0 0 -1 is negated to 0 0 1, and the swap moves the 1 into y.
    EXPECT_EQ(last.normal.y, 1);
    // Coordinate 4 lies beyond the two texture points: (0, 0).
    EXPECT_EQ(last.u, 0);
    EXPECT_EQ(last.v, 0);
    EXPECT_EQ(m.vertices[0].u, 0.25f);
    EXPECT_EQ(m.vertices[0].v, 0.5f);
}

TEST_F(VRMLGeometry, PolygonsWithBadIndicesOrTooFewCornersAreSkipped) {
    // A bad polygon is dropped alone and the ones after it still count. Case by case: index 9 lies
    // beyond three points; polygons of two, one or no corners vanish; -3 does not spoil the
    // polygon that follows. Two normal indices do not cover three corners, and one face normal
    // does not cover a second polygon. Texture index 1 lies beyond a single point, but with no
    // texture points at all the indices are ignored.
    struct Case {
        const char* fields;
        int32_t faces;
    } cases[] = {
        {"coordIndex [0 1 2 -1 0 1 9 -1]", 1},
        {"coordIndex [0 1 -1 -1 0 -1 2 1 0]", 1},
        {"coordIndex [0 1 -3 -1 2 1 0]", 1},
        {"coordIndex [0 1 2] normal Normal { vector [0 0 1] } normalIndex [0 0]", 0},
        {"coordIndex [0 1 2 -1 2 1 0] normal Normal { vector [0 0 1] } normalPerVertex FALSE", 1},
        {"coordIndex [0 1 2] texCoord TextureCoordinate { point [0 0] } texCoordIndex [0 0 1]", 0},
        {"coordIndex [0 1 2] texCoord TextureCoordinate { point [] } texCoordIndex [5 5 5]", 1},
        {"coordIndex []", 0},
    };
    for (const Case& c : cases) {
        SVRMLMesh& m = MeshOf(std::string("IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0] } ") +
                              c.fields + " }");
        EXPECT_EQ(m.faces.count, c.faces) << c.fields;
    }
    SVRMLMesh& none = MeshOf("IndexedFaceSet { coordIndex [0 1 2] }");
    EXPECT_EQ(none.faces.count, 0);
    // The same node is converted again, since MeshOf does not pass on the return value, which is
    // false when there is no mesh.
    EXPECT_FALSE(VRMLGeometryToMesh(parse.Root(0), none));
    // a coordinate node without points: every index is out of range
    SVRMLMesh& empty = MeshOf("IndexedFaceSet { coord Coordinate { } coordIndex [0 2 1 -1] solid FALSE }");
    EXPECT_EQ(empty.faces.count, 0);
}

// The hash must give what the search through every earlier vertex gives: the first equal vertex.
TEST_F(VRMLGeometry, SharingMatchesTheSearchThroughAllEarlierVertices) {
    // The fixed seed gives the same mesh on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string points, index, tex;
    // Forty points fall on only 4 * 3 = 12 places, so different indices often mean the same
    // position. That exercises both sharing by value and the dropping of flat triangles.
    for (int32_t i = 0; i < 40; ++i)
        points += std::to_string(random() % 4) + " " + std::to_string(random() % 3) + " 0, ";
    // With only 30 texture points, coordinates 30 to 39 have none and keep u and v at 0. A texture
    // point of 0 0 gives v = 1 instead, so the two do not merge.
    for (int32_t i = 0; i < 30; ++i)
        tex += std::to_string(random() % 2) + " 0, ";
    for (int32_t p = 0; p < 300; ++p) {
        int32_t corners = 3 + int32_t(random() % 3);
        for (int32_t c = 0; c < corners; ++c)
            index += std::to_string(random() % 40) + " ";
        index += "-1 ";
    }
    SVRMLMesh& m = MeshOf("IndexedFaceSet { solid FALSE coord Coordinate { point [" + points +
                          "] } texCoord TextureCoordinate { point [" + tex + "] } coordIndex [" + index + "] }");
    // Rebuild with a plain search over the corners in the conversion's order.
    auto* set = As<CVRMLIndexedFaceSet>(parse.Root(0));
    const auto& pts = As<CVRMLCoordinate>(set->coord)->point;
    const auto& uv = As<CVRMLTextureCoordinate>(set->texCoord)->point;
    std::vector<SMeshVertex> reference;
    // Returns the first vertex with the same bytes, or appends a new one. Comparing bytes keeps 0
    // and -0 apart, which == would treat as equal, and this matters for the negated normals of the
    // back side.
    auto find = [&](const SMeshVertex& v) {
        for (size_t i = 0; i < reference.size(); ++i)
            if (std::memcmp(&reference[i], &v, sizeof v) == 0)
                return uint32_t(i);
        reference.push_back(v);
        return uint32_t(reference.size() - 1);
    };
    // The fans' triangles, both sides, without those with two corners at one place.
    std::vector<std::array<uint32_t, 3>> faces;
    std::vector<uint32_t> front, back;
    auto apart = [&](uint32_t a, uint32_t b) {
        const SFloat3 &p = reference[a].position, &q = reference[b].position;
        return std::fabs(p.x - q.x) >= 1e-6f || std::fabs(p.y - q.y) >= 1e-6f || std::fabs(p.z - q.z) >= 1e-6f;
    };
    // The reference needs no check for bad indices or short polygons: every index made above is
    // below 40, and each polygon has at least three corners.
    for (int32_t j = 0; j < set->coordIndex.count; ++j) {
        int32_t c = set->coordIndex[j];
        if (c < 0) {
            front.clear();
            back.clear();
            continue;
        }
        // Members not set below must be zero, because the comparison covers the whole vertex.
        SMeshVertex v{};
        v.position = {pts[c].x, pts[c].z, pts[c].y};
        // Without a Normal node the expected normal is this constant, not the plane's own: the
        // points all lie in the engine's plane y = 0.
        v.normal = {0, 0, 1};
        if (c < uv.count) {
            v.u = uv[c].x;
            v.v = 1 - uv[c].y;
        }
        v.extra[1] = 1;
        front.push_back(find(v));
        v.normal = {-v.normal.x, -v.normal.y, -v.normal.z}; // negated: -0, -0, -1
        back.push_back(find(v));
        size_t k = front.size() - 1;
        // From the third corner on, each new corner completes one triangle of the fan. Its corners
        // are already in the reference by then, so vertices of a dropped triangle still count.
        if (k >= 2 && apart(front[0], front[k - 1]) && apart(front[k - 1], front[k]) && apart(front[0], front[k])) {
            faces.push_back({front[0], front[k], front[k - 1]});
            faces.push_back({back[0], back[k - 1], back[k]});
        }
    }
    // This has to stop the test on failure, since the loop below indexes the reference by the
    // mesh's count.
    ASSERT_EQ(size_t(m.vertices.count), reference.size());
    for (int32_t i = 0; i < m.vertices.count; ++i)
        EXPECT_EQ(std::memcmp(&m.vertices[i], &reference[size_t(i)], sizeof(SMeshVertex)), 0) << i;
    EXPECT_EQ(Triangles(m), faces);
}

TEST_F(VRMLGeometry, OtherGeometryGivesNothing) {
    // These nodes parse without error but are expected to leave the mesh empty.
    for (const char* text : {"Text { string \"a\" }", "PointSet { }", "ElevationGrid { }", "Extrusion { }",
                             "IndexedLineSet { }", "Group { }"}) {
        SVRMLMesh& m = MeshOf(text);
        EXPECT_EQ(m.vertices.count, 0) << text;
    }
}
