// Sphere unions, normals and tangents, edge lists, outlines, polygon simplification and the
// distance classification of four points.
#include "Sim/Frame/SimGeometry.h"

#include "Sim/Frame/SimGlobalFrame.h"

#include "Sim/support/SimDoubles.h"

namespace {

class SimGeometryTest : public StartedLibrary {};

SMeshVertex Vertex(float x, float y, float z, float u = 0, float v = 0) {
    SMeshVertex vertex = {};
    vertex.position = {x, y, z};
    vertex.normal = {0, 0, 1};
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

TEST_F(SimGeometryTest, SphereUnionEnclosesBoth) {
    struct Case {
        SFloat3 b;
        float rb;
        SFloat3 centre;
        float radius;
    };
    const Case cases[] = {
        {{3, 0, 0}, 1, {1.5f, 0, 0}, 2.5f},  // apart
        {{0.5f, 0, 0}, 0.2f, {0, 0, 0}, 1},  // inside A
        {{0, 0, 0}, 5, {0, 0, 0}, 5},        // A inside B
        {{0, 0, 0}, 1, {0, 0, 0}, 1},        // equal
    };
    for (const Case& c : cases) {
        SFloat3 centre = {0, 0, 0};
        float radius = 1;
        SphereUnion(centre, radius, c.b, c.rb);
        EXPECT_FLOAT_EQ(centre.x, c.centre.x) << c.b.x << ' ' << c.rb;
        EXPECT_FLOAT_EQ(radius, c.radius) << c.b.x << ' ' << c.rb;
    }
}

TEST_F(SimGeometryTest, NormalsAreUnitFaceNormalsSummedPerVertex) {
    SMeshVertex v[5] = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(7, 7, 7), Vertex(0, 0, 1)};
    for (auto& vertex : v)
        vertex.normal = {9, 9, 9};
    // A large and a small face meet at vertex 0 at right angles; the small one counts as much.
    const int32_t faces[] = {0, 1, 2, 0, 4, 1};
    MeshCalcNormals(v, 5, faces, 3);
    for (int i : {0, 1, 2})
        EXPECT_FLOAT_EQ(v[i].normal.z, 1.0f);
    EXPECT_FLOAT_EQ(v[3].normal.z, 1.0f); // unused vertex
    MeshCalcNormals(v, 5, faces, 6);
    // (p4 - p0) x (p1 - p0) = (0, 1, 0), added to (0, 0, 1) and normalised.
    EXPECT_NEAR(v[0].normal.y, 0.70710677f, 1e-6f);
    EXPECT_NEAR(v[0].normal.z, 0.70710677f, 1e-6f);
}

TEST_F(SimGeometryTest, TangentsFollowTheTextureAxes) {
    // u along x, v along y on a face with normal +z: tangent +x, binormal = tangent x normal = -y.
    SMeshVertex v[4] = {Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, 1, 0), Vertex(0, 1, 0, 0, 1), Vertex(5, 5, 5)};
    const int32_t faces[] = {0, 1, 2};
    MeshCalcTangents(v, 4, faces, 3);
    EXPECT_NEAR(v[0].tangent.x, 1.0f, 1e-6f);
    EXPECT_NEAR(v[0].binormal.y, -1.0f, 1e-6f);
    EXPECT_EQ(v[3].tangent.x, 0.0f); // untouched vertex: zero frame
    EXPECT_EQ(v[3].binormal.y, 0.0f);
}

TEST_F(SimGeometryTest, EdgeListBorderAndOutlineOfAQuad) {
    const int32_t faces[] = {0, 1, 2, 2, 1, 3};
    CItemArray<SMeshEdge> edges, border;
    MeshBuildEdgeList(faces, 6, edges);
    ASSERT_EQ(edges.count, 5);
    EXPECT_EQ(edges[0].smaller, 2); // descending keys
    int shared = 0;
    for (int32_t i = 0; i < edges.count; ++i)
        if (edges[i].useCount == 2) {
            ++shared;
            EXPECT_EQ(edges[i].smaller, 1);
            EXPECT_EQ(edges[i].larger, 2);
        }
    EXPECT_EQ(shared, 1);
    MeshGetBorderEdges(edges, border);
    ASSERT_EQ(border.count, 4);
    EXPECT_EQ(border[0].smaller, 0); // ascending keys
    EXPECT_EQ(border[3].larger, 3);

    const SMeshVertex v[4] = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0)};
    CItemArray<SFloat3> outline;
    int32_t incomplete = 0;
    MeshBuildOutline(v, border, outline, incomplete);
    EXPECT_EQ(outline.count, 4);
    EXPECT_EQ(incomplete, 0);
    // Two separate triangles leave one of them out of the chain.
    const int32_t apart[] = {0, 1, 2, 3, 4, 5};
    const SMeshVertex six[6] = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0),
                                Vertex(5, 0, 0), Vertex(6, 0, 0), Vertex(5, 1, 0)};
    MeshBuildEdgeList(apart, 6, edges);
    MeshGetBorderEdges(edges, border);
    MeshBuildOutline(six, border, outline, incomplete);
    EXPECT_EQ(outline.count, 3);
    EXPECT_EQ(incomplete, 1);
}

TEST_F(SimGeometryTest, SimplifyRemovesTheSmallestTrianglesBelowTheLimit) {
    CItemArray<SFloat3> square, out;
    for (SFloat3 p : {SFloat3{0, 0, 0}, SFloat3{1, 0, 0}, SFloat3{2, 0.01f, 0}, SFloat3{2, 2, 0}, SFloat3{0, 2, 0}})
        square.Add(p);
    PolygonSimplify_f3(square, out, 0.1f);
    ASSERT_EQ(out.count, 4); // only the nearly straight corner at (1, 0) goes
    EXPECT_EQ(out[1].x, 2.0f);
    PolygonSimplify_f3(square, out, 0.0f);
    EXPECT_EQ(out.count, 5);
    PolygonSimplify_f3(square, out, 100.0f);
    EXPECT_EQ(out.count, 0); // every triangle stays below a large limit
}

TEST_F(SimGeometryTest, QuadsClassifiedByDistance) {
    const SDouble3 far4[4] = {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {-10, 0, 0}};
    const SDouble3 oneNear[4] = {{1, 0, 0}, {0, 10, 0}, {0, 0, 10}, {-10, 0, 0}};
    const SDouble3 near4[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}};
    EXPECT_EQ(ClassifyQuadByDistance(far4, 25, 64), 0);
    EXPECT_EQ(ClassifyQuadByDistance(oneNear, 25, 64), 1);
    EXPECT_EQ(ClassifyQuadByDistance(near4, 25, 64), 2);
}

TEST_F(SimGeometryTest, BoxExtentIsTheLongestEdge) {
    const SFloat3 box[2] = {{-1, 0, 2}, {1, 5, 3}};
    EXPECT_EQ(BoxGetMaxExtent_f3(box), 5.0f);
}

TEST_F(SimGeometryTest, RenderMatricesLowerTheTreeOnlyInTheReflectionPass) {
    FakeCamera camera; // at the earth's centre, identity axes
    SViewDrawContext context = {};
    context.camera = &camera;
    context.lightDirection = {0, 0, -1};
    CSimGlobalFrame tree(TestGuid(1), TestGuid(2), nullptr, 0, 0);
    tree.ReflectionOffset = 10;
    SDouble4x4 m;
    SFloat3 cameraPosition, light;
    SimCalcRenderMatrices(&m, &cameraPosition, &light, &context, 3, &tree);
    EXPECT_DOUBLE_EQ(m.m[3][0], kSimEarthRadius);
    // Global -z is the horizontal frame's -x (south).
    EXPECT_FLOAT_EQ(light.x, -1.0f);
    EXPECT_FLOAT_EQ(cameraPosition.z, float(-kSimEarthRadius)); // the earth's centre seen from the tree
    SimCalcRenderMatrices(&m, &cameraPosition, &light, &context, 1, &tree);
    EXPECT_DOUBLE_EQ(m.m[3][0], kSimEarthRadius - 10);
    EXPECT_FLOAT_EQ(cameraPosition.z, float(-(kSimEarthRadius - 10)));
}

} // namespace
