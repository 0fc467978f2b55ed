// The mesh builder: cylinder and sphere counts, caps, orientation, normals and the mesh data.
#include "Q3D/MeshBuilder.h"

#include "support/StartedLibrary.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

class MeshBuilder : public StartedLibrary {};

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Every band normal points away from the z axis (not exactly radially: the triangles of a
// four-sided tube are not symmetric about a vertex), and has no z component on a straight tube.
void ExpectOutwardFromAxis(const CQ3DMeshBuilder& b, int32_t first, int32_t count) {
    for (int32_t i = first; i < first + count; ++i) {
        const SMeshBuilderVertex& v = b.vertices.data[i];
        const float radial[3] = {v.position[0], v.position[1], 0};
        EXPECT_GT(Dot(v.normal, radial), 0.9f * std::hypot(radial[0], radial[1])) << "vertex " << i;
        EXPECT_NEAR(v.normal[2], 0.0f, 1e-6f) << "vertex " << i;
    }
}

TEST_F(MeshBuilder, CylinderCountsCapsAndNormals) {
    CQ3DMeshBuilder b;
    b.BuildCylinder(0, 1, 1, 1, 1, 1, 4, 1, false, false, 0);
    EXPECT_EQ(b.GetVertexCount(), 8);
    EXPECT_EQ(b.GetFaceCount(), 8);
    ExpectOutwardFromAxis(b, 0, 8);
    EXPECT_EQ(b.curves.count, 0);

    b.BuildCylinder(0, 1, 1, 1, 1, 1, 4, 1, true, true, 0);
    ASSERT_EQ(b.GetVertexCount(), 8 + 5 + 5);
    EXPECT_EQ(b.GetFaceCount(), 8 + 4 + 4);
    ExpectOutwardFromAxis(b, 0, 8);
    // The caps have their own vertices, facing out of the ends: start (z = 0) down, end up.
    for (int32_t i = 8; i < 18; ++i) {
        const SMeshBuilderVertex& v = b.vertices.data[i];
        EXPECT_FLOAT_EQ(v.normal[2], i < 13 ? -1.0f : 1.0f) << "vertex " << i;
    }
    EXPECT_NEAR(b.vertices.data[8].position[0], 0.0f, 1e-6f) << "the start cap's centre comes first";

    // A cone: rings of shrinking radius; several rings along the tube.
    b.BuildCylinder(0, 2, 1, 2, 0.5f, 1, 12, 3, false, false, 0);
    EXPECT_EQ(b.GetVertexCount(), 48);
    EXPECT_EQ(b.GetFaceCount(), 72);

    b.BuildCylinder(0, 1, 1, 1, 1, 1, 4, 0, true, true, 0);
    EXPECT_EQ(b.GetFaceCount(), 0);
    b.BuildCylinder(0, 1, 1, 1, 1, 1, 4, -1, true, true, 0);
    EXPECT_EQ(b.GetFaceCount(), 0);
    EXPECT_EQ(b.GetVertexCount(), 0);

    EXPECT_EQ(ThrownMessage([&] { b.BuildCylinder(0, 1, 1, 1, 1, 1, 0, 2, false, false, 0); }),
              u"CQ3DMeshBuilderCurve.PrepareForMeshing: The curve does not contain any nodes.");
}

TEST_F(MeshBuilder, ClosedSphereIsWatertightWithOutwardNormals) {
    CQ3DMeshBuilder b;
    b.BuildSphere(2, -kPi / 2, kPi / 2, -kPi, kPi, 12, false, true);
    EXPECT_EQ(b.GetVertexCount(), 184);
    EXPECT_EQ(b.GetFaceCount(), 364);
    // Closed and single-sided: Euler's V - E + F = 2 with E = 3F / 2.
    EXPECT_EQ(b.GetVertexCount() - b.GetFaceCount() / 2, 2);
    for (int32_t i = 0; i < b.GetVertexCount(); ++i) {
        const SMeshBuilderVertex& v = b.vertices.data[i];
        EXPECT_NEAR(std::sqrt(Dot(v.position, v.position)), 2.0f, 1e-5f) << "vertex " << i;
        EXPECT_GT(Dot(v.normal, v.position), 1.9f) << "vertex " << i;
    }
    // Single-node poles.
    EXPECT_EQ(b.vertices.data[b.GetVertexCount() - 1].position[2], -2.0f);

    b.BuildSphere(2, -kPi / 2, kPi / 2, -kPi, kPi, 16, false, true);
    EXPECT_EQ(b.GetVertexCount() - b.GetFaceCount() / 2, 2);

    // Front faces only: the normals point inwards.
    b.BuildSphere(1, -kPi / 2, kPi / 2, -kPi, kPi, 8, true, false);
    for (int32_t i = 0; i < b.GetVertexCount(); ++i)
        EXPECT_LT(Dot(b.vertices.data[i].normal, b.vertices.data[i].position), -0.9f) << "vertex " << i;
}

TEST_F(MeshBuilder, SegmentsAndBothSides) {
    CQ3DMeshBuilder b;
    // Rings at latitudes -0.2 and 0.2 over a quarter turn: round(cos(0.2) x (pi/2) / 0.4) = 4 segments,
    // open rings of 5 nodes reaching both longitude ends.
    b.BuildSphere(1, -0.2f, 0.2f, 0, kPi / 2, 1, true, false);
    EXPECT_EQ(b.GetVertexCount(), 10);
    EXPECT_EQ(b.GetFaceCount(), 8);
    int32_t atStart = 0, atEnd = 0;
    for (int32_t i = 0; i < 10; ++i) {
        const float* p = b.vertices.data[i].position;
        atStart += std::fabs(p[1]) < 1e-6f;
        atEnd += std::fabs(p[0]) < 1e-6f;
    }
    EXPECT_EQ(atStart, 2);
    EXPECT_EQ(atEnd, 2);

    b.BuildSphere(1, -0.2f, 0.2f, 0, kPi / 2, 1, true, true);
    ASSERT_EQ(b.GetVertexCount(), 20);
    ASSERT_EQ(b.GetFaceCount(), 16);
    for (int32_t f = 0; f < 8; ++f) {
        const SMeshBuilderFace& front = b.faces.data[f];
        const SMeshBuilderFace& back = b.faces.data[f + 8];
        // The reversed copy (first, third, second) on duplicate vertices at the same places, with
        // the opposite normals.
        const int order[3] = {0, 2, 1};
        for (int k = 0; k < 3; ++k) {
            const SMeshBuilderVertex& a = b.vertices.data[front.v[order[k]]];
            const SMeshBuilderVertex& c = b.vertices.data[back.v[k]];
            EXPECT_GE(back.v[k], 10);
            EXPECT_EQ(Dot(a.position, a.position), Dot(c.position, a.position));
            EXPECT_NEAR(Dot(a.normal, c.normal), -1.0f, 1e-6f);
        }
    }

    b.BuildSphere(1, -0.2f, 0.2f, 0, kPi / 2, 1, false, false);
    EXPECT_EQ(b.GetFaceCount(), 0);
}

TEST_F(MeshBuilder, MeshDataLastFaceFirst) {
    CQ3DMeshBuilder b;
    double bounds[6] = {1, 1, 1, 1, 1, 1};
    b.GetMeshData(nullptr, nullptr, bounds);
    for (double d : bounds)
        EXPECT_EQ(d, 0.0);

    b.BuildCylinder(-1, 3, 2, 1, 2, 1, 4, 1, false, false, 0);
    std::vector<float> vertices(size_t(b.GetVertexCount()) * 6);
    std::vector<uint16_t> indices(size_t(b.GetFaceCount()) * 3);
    b.GetMeshData(vertices.data(), indices.data(), bounds);
    const int32_t last = b.GetFaceCount() - 1;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(indices[size_t(k)], b.faces.data[last].v[k]);
        EXPECT_EQ(indices[size_t(last) * 3 + size_t(k)], b.faces.data[0].v[k]);
    }
    EXPECT_EQ(vertices[6 * 2 + 4], b.vertices.data[2].normal[1]);
    const double expected[6] = {-2, -1, -1, 2, 1, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(bounds[i], expected[i], 1e-6) << i;
}

} // namespace
