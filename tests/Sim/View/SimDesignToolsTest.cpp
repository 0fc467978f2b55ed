// The design tools over engine frames: which frames, visuals and masses draw, with which sizes and
// colours, the plane's axes, the triangle limit, creation with and without a device, and a frame of
// axes, a cross, collision spheres and a plane against llvmpipe drawing the same geometry moved by
// matrices computed here.
#include "Sim/View/SimDesignTools.h"

#include "Q3D/OverlayFixture.h"
#include "Sim/support/SimDoubles.h"

#include "Q3D/MeshBuilder.h"
#include "Q3D/Q3DDesignTools.h"
#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/Phys/SimMass.h"
#include "Sim/Scene/SimManager.h"
#include "foundation/maths/Matrix.h"
#include "platform/dsound/DSoundTypes.h"
#include "support/EffectScene.h"
#include "support/GlReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kSimDesignToolsSize = 256;
using Vec = std::array<double, 3>;

// Row vectors: a rotation by `yaw` about z, then by `pitch` about the new y (nose down for positive
// pitch), then the translation.
SDouble4x4 SimDesignToolsPlacement(double yaw, double pitch, const Vec& at) {
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    SDouble4x4 m{};
    const Vec x = {cy * cp, sy * cp, -sp}, y = {-sy, cy, 0}, z = {cy * sp, sy * sp, cp};
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = x[size_t(c)];
        m.m[1][c] = y[size_t(c)];
        m.m[2][c] = z[size_t(c)];
        m.m[3][c] = at[size_t(c)];
    }
    m.m[3][3] = 1;
    return m;
}

// The inverse of a rotation and translation: the transposed rotation and the turned-back offset.
SDouble4x4 RigidInverse(const SDouble4x4& m) {
    SDouble4x4 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = m.m[c][r];
    for (int c = 0; c < 3; ++c)
        out.m[3][c] = -(m.m[3][0] * m.m[c][0] + m.m[3][1] * m.m[c][1] + m.m[3][2] * m.m[c][2]);
    out.m[3][3] = 1;
    return out;
}

Vec Apply(const SDouble4x4& m, double x, double y, double z, bool translate = true) {
    Vec out{};
    for (int c = 0; c < 3; ++c)
        out[size_t(c)] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + (translate ? m.m[3][c] : 0);
    return out;
}

double Distance(const SColorVertex& a, const SColorVertex& b) {
    return std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y) + double(a.z - b.z) * (a.z - b.z));
}

class SimDesignToolsTest : public OverlayFixture {
protected:
    void SetUp() override {
        OverlayFixture::SetUp();
        Make(kSimDesignToolsSize, kSimDesignToolsSize);
        manager.device = device;
        // Two workers make the matrices here, so that the aids' tests see the threaded path too.
        Q3DDesignSetFillWorkers(2);
        tools = CSimDesignTools::Create(&manager);
        Q3DDesignSetFillWorkers(0);
        ASSERT_NE(tools, nullptr);
        ASSERT_EQ(tools->deviceTools->poolWorkers, 2u);
        camera.device.viewportWidth = kSimDesignToolsSize;
        camera.device.viewportHeight = kSimDesignToolsSize;
        camera.device.fieldOfView = 1.0f;
        camera.device.nearDistance = 1.0f;
        camera.device.farDistance = 100.0f;
        camera.device.UpdateProjection();
        root = new CSimGlobalFrame(TestGuid(1), TestGuid(2), &manager, 0, 0);
    }
    void BeforeDeviceEnd() override {
        delete root;
        delete tools;
        root = nullptr;
        tools = nullptr;
    }

    // A child of the root placed by `local`.
    CSimFrame* Child(CSimFrame* parent, const SDouble4x4& local, uint32_t id) {
        auto* frame = new CSimFrame(TestGuid(id), &manager, 0);
        frame->SetMatrix(&local);
        parent->AddChild(frame);
        return frame;
    }
    // The camera placed by `local` in the root's coordinates.
    void PlaceCamera(const SDouble4x4& local) {
        SDouble4x4 global;
        MatrixMultiplyAffine_d4x4(local, *root->GetGlobalMatrix(), global);
        camera.SetMatrix(global);
    }
    // BeginDraw, the body, EndDraw inside a rendered frame (the flushes draw in the device's scene).
    void Pass(const std::function<void()>& body) {
        Frame(0xFF000000, [&] {
            tools->BeginDraw(&camera);
            body();
            tools->EndDraw();
        });
    }
    // The line batch between BeginDraw and EndDraw: pairs of camera-space points.
    std::vector<SColorVertex> Lines() const {
        CQ3DDesignTools* t = tools->deviceTools;
        t->Finish();
        return {t->lineWrite, t->lineWrite + 2 * t->lineCount};
    }
    std::vector<SColorVertex> Solid() const {
        tools->deviceTools->Finish();
        const SQ3DDesignBatch& b = tools->deviceTools->solid;
        return {b.vertexWrite, b.vertexWrite + b.vertices};
    }

    EffectManager manager;
    CSimDesignTools* tools = nullptr;
    CSimGlobalFrame* root = nullptr;
    FakeCamera camera;
};

// Axes at least three quarters of the bounding radius long; hidden frames draw nothing themselves
// but their children are still visited, each tested by itself.
TEST_F(SimDesignToolsTest, AxesFollowTheBoundsAndVisibilityDownTheTree) {
    CSimFrame* parent = Child(root, SimDesignToolsPlacement(0, 0, {0, 0, 0}), 3);
    auto* bounds = new PointsVisual();
    bounds->boundsRadius = 2;
    parent->AddVisual(bounds);
    CSimFrame* hidden = Child(parent, SimDesignToolsPlacement(0, 0, {5, 0, 0}), 4);
    Child(hidden, SimDesignToolsPlacement(0, 0, {0, 5, 0}), 5);
    hidden->SetVisible(false);
    root->SetVisible(false);
    PlaceCamera(SimDesignToolsPlacement(0, 0, {-10, 0, 0}));
    struct Case {
        float length;
        double parentAxis, grandchildAxis;
    };
    const Case cases[] = {{0, 1.5, 0}, {1, 1.5, 1}, {3, 3, 3}};
    for (const Case& c : cases) {
        std::vector<SColorVertex> lines;
        Pass([&] {
            tools->DrawFrameAxes(root, true, c.length);
            lines = Lines();
        });
        // The parent, then (through its hidden child) the grandchild; red, green, blue each.
        ASSERT_EQ(lines.size(), 12u) << "length " << c.length;
        const uint32_t colours[3] = {0xffff0000, 0xff00ff00, 0xff0000ff};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(lines[size_t(2 * k)].color, colours[k]);
            EXPECT_NEAR(Distance(lines[size_t(2 * k)], lines[size_t(2 * k + 1)]), c.parentAxis, 1e-5)
                << "length " << c.length;
            EXPECT_NEAR(Distance(lines[size_t(6 + 2 * k)], lines[size_t(7 + 2 * k)]), c.grandchildAxis, 1e-5)
                << "length " << c.length;
        }
        // Camera coordinates: the parent's origin 10 m ahead, the grandchild 5 m further and 5 m aside.
        EXPECT_NEAR(lines[0].x, 10, 1e-4);
        EXPECT_NEAR(lines[6].x, 15, 1e-4);
        EXPECT_NEAR(lines[6].y, 5, 1e-4);
    }
}

// A frame's camera matrix is reused within a pass only while neither the frame nor the view moved:
// moving the frame between two draws, or the camera between two passes, moves what is drawn.
TEST_F(SimDesignToolsTest, AidsFollowAFrameOrCameraMovedBetweenDraws) {
    CSimFrame* frame = Child(root, SimDesignToolsPlacement(0, 0, {0, 0, 0}), 3);
    PlaceCamera(SimDesignToolsPlacement(0, 0, {-10, 0, 0}));
    std::vector<SColorVertex> first, second, third;
    Pass([&] {
        tools->DrawFrameAxes(frame, false, 1);
        first = Lines();
        const SDouble4x4 moved = SimDesignToolsPlacement(0, 0, {0, 3, 0});
        frame->SetMatrix(&moved);
        tools->DrawFrameAxes(frame, false, 1);
        second = Lines();
    });
    PlaceCamera(SimDesignToolsPlacement(0, 0, {-20, 0, 0}));
    Pass([&] {
        tools->DrawFrameAxes(frame, false, 1);
        third = Lines();
    });
    ASSERT_EQ(first.size(), 6u);
    ASSERT_EQ(second.size(), 12u);
    ASSERT_EQ(third.size(), 6u);
    EXPECT_NEAR(first[0].x, 10, 1e-4);
    EXPECT_NEAR(first[0].y, 0, 1e-4);
    EXPECT_NEAR(second[6].x, 10, 1e-4);
    EXPECT_NEAR(second[6].y, 3, 1e-4);
    EXPECT_NEAR(third[0].x, 20, 1e-4);
    EXPECT_NEAR(third[0].y, 3, 1e-4);
}

// A point of 1000 kg is a sphere of water of radius 0.6204, 1 kg one of 0.0620; a size above 0
// fixes every radius. The selected point is green, the others red; a mass without frame or on a
// hidden frame draws nothing.
TEST_F(SimDesignToolsTest, MassPointsAreSpheresOfWaterOfTheirMass) {
    EXPECT_NEAR(SimDesignMassRadius(1000), 0.6204, 5e-5);
    EXPECT_NEAR(SimDesignMassRadius(1), 0.0620, 5e-5);
    CSimFrame* frame = Child(root, SimDesignToolsPlacement(0, 0, {0, 0, 0}), 3);
    PlaceCamera(SimDesignToolsPlacement(0, 0, {-10, 0, 0}));
    CSimMass mass(frame);
    mass.AddPointMass(1000, {0, 0, 0});
    mass.AddPointMass(1, {0, 2, 0});
    mass.SetSelectedIndex(1);
    const int32_t perSphere = tools->deviceTools->markerVertexCount;
    struct Case {
        float size;
        double radius[2];
    };
    for (const Case& c : {Case{0, {0.6204, 0.0620}}, Case{0.1f, {0.1, 0.1}}}) {
        std::vector<SColorVertex> solid;
        Pass([&] {
            tools->DrawMassPoints(&mass, c.size);
            solid = Solid();
        });
        ASSERT_EQ(solid.size(), size_t(2 * perSphere));
        // From the last point to the first: the selected 1 kg point, then the 1000 kg one.
        const SColorVertex centres[2] = {{10, 2, 0, 0}, {10, 0, 0, 0}};
        for (int sphere = 0; sphere < 2; ++sphere) {
            double far = 0;
            for (int32_t i = 0; i < perSphere; ++i)
                far = std::max(far, Distance(solid[size_t(sphere * perSphere + i)], centres[sphere]));
            EXPECT_NEAR(far, c.radius[1 - sphere], 5e-5) << "size " << c.size;
        }
        EXPECT_EQ(solid.front().color, 0xff00ff00u);
        EXPECT_EQ(solid.back().color, 0xffff0000u);
    }
    CSimMass loose(frame);
    loose.AddPointMass(1, {0, 0, 0});
    loose.frame = nullptr;
    frame->SetVisible(false);
    Pass([&] {
        tools->DrawMassPoints(&loose, 0);
        tools->DrawMassPoints(&mass, 0);
        EXPECT_TRUE(Solid().empty());
    });
}

// The rectangle's axes for a plane's normal, with A x B = n, through DrawPlane with identity
// matrices: corner 0 is centre + A w/2 - B h/2.
TEST_F(SimDesignToolsTest, PlanesSpanTheirAxesAroundTheNormal) {
    struct Case {
        SFloat3 normal, a, b;
    };
    const Case cases[] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                          {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                          {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};
    SDouble4x4 identity = SimDesignToolsPlacement(0, 0, {0, 0, 0});
    camera.SetMatrix(identity);
    for (const Case& c : cases) {
        SFloat3 a, b;
        SimDesignPlaneAxes(c.normal, a, b);
        EXPECT_NEAR(a.x, c.a.x, 1e-6);
        EXPECT_NEAR(a.y, c.a.y, 1e-6);
        EXPECT_NEAR(a.z, c.a.z, 1e-6);
        EXPECT_NEAR(b.x, c.b.x, 1e-6);
        EXPECT_NEAR(b.y, c.b.y, 1e-6);
        EXPECT_NEAR(b.z, c.b.z, 1e-6);
        const float size[2] = {2, 4};
        std::vector<SColorVertex> solid;
        Pass([&] {
            tools->DrawPlane(&identity, {1, 1, 1}, c.normal, size, 0xff112233, 0xff445566);
            solid = Solid();
        });
        ASSERT_EQ(solid.size(), 8u);
        EXPECT_NEAR(solid[0].x, 1 + c.a.x - 2 * c.b.x, 1e-6);
        EXPECT_NEAR(solid[0].y, 1 + c.a.y - 2 * c.b.y, 1e-6);
        EXPECT_NEAR(solid[0].z, 1 + c.a.z - 2 * c.b.z, 1e-6);
        EXPECT_EQ(solid[0].color, 0xff112233u);
        EXPECT_EQ(solid[4].color, 0xff445566u);
    }
}

// Visual aids test the visual's own flag, not the frame's; normals are one blue line of 0.05 m per
// vertex, tangent frames red, green and blue lines.
TEST_F(SimDesignToolsTest, VisualAidsFollowTheVisualsFlag) {
    CSimFrame* frame = Child(root, SimDesignToolsPlacement(0, 0, {0, 0, 0}), 3);
    frame->SetVisible(false);
    PlaceCamera(SimDesignToolsPlacement(0, 0, {-10, 0, 0}));
    auto* bounds = new PointsVisual();
    bounds->boundsRadius = 0.5f;
    frame->AddVisual(bounds);
    auto* mesh = new CSimDsgnMeshVisual(&manager);
    frame->AddVisual(mesh);
    SMeshVertex vertices[2] = {};
    for (int i = 0; i < 2; ++i) {
        vertices[i].position = {0, float(i), 0};
        vertices[i].normal = {0, 0, 1};
        vertices[i].tangent = {1, 0, 0};
        vertices[i].binormal = {0, 1, 0};
    }
    mesh->AddLOD()->SetGeometry(vertices, 2, nullptr, 0);
    const int32_t sphere = tools->deviceTools->markerVertexCount;
    for (bool visible : {true, false}) {
        bounds->SetVisible(visible);
        mesh->SetVisible(visible);
        std::vector<SColorVertex> normals, frames;
        int32_t wire = -1;
        Pass([&] {
            tools->DrawFrameVisualBounds(root, true);
            wire = tools->deviceTools->wireframe.vertices;
            tools->DrawDsgnMeshNormals(mesh, 0);
            normals = Lines();
            tools->DrawDsgnMeshTangentFrames(mesh, 0);
            frames = Lines();
        });
        // Both visuals have bounds: the mesh's from its vertices, the other's as set.
        EXPECT_EQ(wire, visible ? 2 * sphere : 0);
        if (!visible) {
            EXPECT_TRUE(frames.empty());
            continue;
        }
        ASSERT_EQ(normals.size(), 4u);
        ASSERT_EQ(frames.size(), 4u + 12u);
        EXPECT_EQ(normals[2].color, 0xff0000ffu);
        EXPECT_NEAR(normals[3].z - normals[2].z, 0.05, 1e-6);
        EXPECT_NEAR(normals[2].y, 1, 1e-5);
        const uint32_t colours[3] = {0xffff0000, 0xff00ff00, 0xff0000ff};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(frames[size_t(4 + 2 * k)].color, colours[k]);
            EXPECT_NEAR(Distance(frames[size_t(4 + 2 * k)], frames[size_t(5 + 2 * k)]), 0.05, 1e-6);
        }
    }
}

TEST_F(SimDesignToolsTest, TriangleListsAboveTheVertexLimitAreDropped) {
    CSimFrame* frame = Child(root, SimDesignToolsPlacement(0, 0, {0, 0, 0}), 3);
    PlaceCamera(SimDesignToolsPlacement(0, 0, {-10, 0, 0}));
    std::vector<SFloat3> vertices(16385, SFloat3{0, 0, 0});
    const int32_t indices[3] = {0, 1, 2};
    for (int32_t count : {16384, 16385}) {
        Pass([&] {
            tools->DrawTriangles(frame, vertices.data(), count, 12, 0, indices, 3, 0xffffffff);
            EXPECT_EQ(tools->deviceTools->solid.vertices, count == 16384 ? 16384 : 0) << count;
        });
    }
}

TEST_F(SimDesignToolsTest, OnlyAManagerWithADeviceHasThem) {
    EffectManager none;
    EXPECT_EQ(CSimDesignTools::Create(&none), nullptr);
    EXPECT_EQ(SimDesignToolsCreate(reinterpret_cast<KvSimManager*>(static_cast<CObject*>(&none))), nullptr);
    d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
    CSimManagerImpl bare(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    d3d9::FaultClear();
    EXPECT_EQ(bare.GetDesignTools(), nullptr);
    KvSimDesignTools* made = SimDesignToolsCreate(reinterpret_cast<KvSimManager*>(static_cast<CObject*>(&manager)));
    ASSERT_NE(made, nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(made));
}

// --- A frame against llvmpipe ---

struct SimDesignToolsReference {
    glref::Batch lines, triangles;
    SDouble4x4 projection{};

    glref::Vertex Clip(const Vec& p, uint32_t color) const {
        double c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = p[0] * projection.m[0][k] + p[1] * projection.m[1][k] + p[2] * projection.m[2][k] +
                   projection.m[3][k];
        return {{float(c[0]), float(c[1]), float(2 * c[2] - c[3]), float(c[3])},
                {float((color >> 16) & 255) / 255, float((color >> 8) & 255) / 255, float(color & 255) / 255,
                 float(color >> 24) / 255},
                {0, 0}};
    }
    void Line(const Vec& a, const Vec& b, uint32_t color) {
        lines.vertices.push_back(Clip(a, color));
        lines.vertices.push_back(Clip(b, color));
    }
    // Only triangles that face the camera (clockwise on screen), as the effect culls the others.
    void Triangle(const Vec& a, const Vec& b, const Vec& c, uint32_t color) {
        const glref::Vertex v[3] = {Clip(a, color), Clip(b, color), Clip(c, color)};
        auto x = [&](int k) { return double(v[k].position[0]) / v[k].position[3]; };
        auto y = [&](int k) { return double(v[k].position[1]) / v[k].position[3]; };
        if ((x(1) - x(0)) * (y(2) - y(0)) - (x(2) - x(0)) * (y(1) - y(0)) < 0)
            triangles.vertices.insert(triangles.vertices.end(), v, v + 3);
    }
};

// Channels within one unit, or the pixel's colour found in the other picture within one pixel: a
// line or edge may land one pixel over in either rasterizer's sub-pixel grid.
int UnexplainedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, std::vector<uint32_t>& marks) {
    auto close = [](uint32_t p, uint32_t q) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)) > 1)
                return false;
        return true;
    };
    auto near = [&](const std::vector<uint32_t>& in, int x, int y, uint32_t colour) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u >= 0 && v >= 0 && u < kSimDesignToolsSize && v < kSimDesignToolsSize &&
                    close(in[size_t(v * kSimDesignToolsSize + u)], colour))
                    return true;
            }
        return false;
    };
    int count = 0;
    marks.assign(a.size(), 0xff000000);
    for (int y = 0; y < kSimDesignToolsSize; ++y)
        for (int x = 0; x < kSimDesignToolsSize; ++x) {
            const size_t i = size_t(y * kSimDesignToolsSize + x);
            if (close(a[i], b[i]))
                continue;
            if (near(b, x, y, a[i]) && near(a, x, y, b[i]))
                continue;
            marks[i] = 0xffffffff;
            ++count;
        }
    return count;
}

class SimDesignToolsOracle : public SimDesignToolsTest {};

TEST_F(SimDesignToolsOracle, AxesCrossesSpheresAndAPlaneMatchLlvmpipe) {
    // The tree and the camera, placed in the root's coordinates.
    const SDouble4x4 placeA = SimDesignToolsPlacement(0.4, 0, {0, 1.5, 0});
    const SDouble4x4 placeB = SimDesignToolsPlacement(-0.3, 0, {1, -1.5, -0.5});
    const SDouble4x4 placeC = SimDesignToolsPlacement(0.2, 0, {0.5, 0.5, 0});
    const SDouble4x4 placeCamera = SimDesignToolsPlacement(0.1, 0.4, {-4.5, 0.2, 2.0});
    CSimFrame* a = Child(root, placeA, 3);
    CSimFrame* b = Child(root, placeB, 4);
    CSimFrame* c = Child(b, placeC, 5);
    b->SetVisible(false);
    a->GetCollision()->AddSphere({0, 0, 0}, 0.3f);
    a->GetCollision()->AddSphere({1, 0, 0.2f}, 0.4f);
    PlaceCamera(placeCamera);
    // Direct3D samples pixel centres half a pixel before OpenGL: the device's projection moves clip x
    // back and y up by half a pixel, so that both sample the same points.
    const SDouble4x4 projection = camera.device.projection;
    for (int r = 0; r < 4; ++r) {
        camera.device.projection.m[r][0] -= camera.device.projection.m[r][3] / kSimDesignToolsSize;
        camera.device.projection.m[r][1] += camera.device.projection.m[r][3] / kSimDesignToolsSize;
    }
    const float planeSize[2] = {2.0f, 1.5f};
    const std::vector<uint32_t> pixels = Frame(0xFF202830, [&] {
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        tools->BeginDraw(&camera);
        tools->DrawFrameAxes(root, true, 1.0f);
        tools->DrawCross(a, {0.5f, 0, 0.6f}, 0.4f, 0xFFFFFF00);
        tools->DrawCollisionSpheres(a, 1);
        tools->DrawFramePlane(c, {0, 0, -0.5f}, {0, 0, 1}, planeSize, 0xFFFF8000, 0xFF8000FF);
        tools->DrawFramePlane(b, {0, 0, 0}, {0, 0, 1}, planeSize, 0xFFFF8000, 0xFF8000FF); // hidden
        tools->EndDraw();
    });

    // The same geometry in camera coordinates through matrices made here: frame to root, then root
    // to camera (the camera's placement inverted).
    SimDesignToolsReference ref;
    ref.projection = {};
    {
        // Camera x ahead, y and z across: the device camera's perspective for a square viewport.
        const double f = 1 / std::tan(0.5), n = 1, d = 100, q = d / (d - n);
        ref.projection.m[1][0] = f;
        ref.projection.m[2][1] = f;
        ref.projection.m[0][2] = q;
        ref.projection.m[0][3] = 1;
        ref.projection.m[3][2] = -q * n;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(ref.projection.m[r][k], projection.m[r][k], 1e-9) << r << k;
    }
    ref.lines.primitive = 0x0001;
    ref.lines.depthFunc = ref.triangles.depthFunc = 0x0207; // ALWAYS: no depth buffer here
    const SDouble4x4 toCamera = RigidInverse(placeCamera);
    SDouble4x4 aToCamera, cToRoot, cToCamera;
    MatrixMultiplyAffine_d4x4(placeA, toCamera, aToCamera);
    MatrixMultiplyAffine_d4x4(placeC, placeB, cToRoot);
    MatrixMultiplyAffine_d4x4(cToRoot, toCamera, cToCamera);
    auto axes = [&](const SDouble4x4& m, double length) {
        const Vec o = Apply(m, 0, 0, 0);
        ref.Line(o, Apply(m, length, 0, 0), 0xFFFF0000);
        ref.Line(o, Apply(m, 0, length, 0), 0xFF00FF00);
        ref.Line(o, Apply(m, 0, 0, length), 0xFF0000FF);
    };
    // Children from the last: c (b is hidden), then a, then the root.
    axes(cToCamera, 1.0);
    axes(aToCamera, 1.0);
    axes(toCamera, 1.0);
    const Vec crossAt = Apply(aToCamera, 0.5, 0, 0.6);
    for (int k = 0; k < 3; ++k) {
        double axis[3] = {0, 0, 0};
        axis[k] = 0.4;
        const Vec s = Apply(aToCamera, axis[0], axis[1], axis[2], false);
        ref.Line({crossAt[0] - s[0], crossAt[1] - s[1], crossAt[2] - s[2]},
                 {crossAt[0] + s[0], crossAt[1] + s[1], crossAt[2] + s[2]}, 0xFFFFFF00);
    }
    CQ3DMeshBuilder sphere;
    sphere.BuildSphere(1.0f, float(-M_PI / 2), float(M_PI / 2), 0, 6.2831855f, 12, false, true);
    auto marker = [&](const Vec& at, double radius, uint32_t colour) {
        for (int32_t face = 0; face < sphere.faces.count; ++face) {
            Vec p[3];
            for (int k = 0; k < 3; ++k) {
                const float* v = sphere.vertices.data[sphere.faces.data[face].v[k]].position;
                p[k] = Apply(aToCamera, at[0] + radius * v[0], at[1] + radius * v[1], at[2] + radius * v[2]);
            }
            ref.Triangle(p[0], p[1], p[2], colour);
        }
    };
    marker({1, 0, 0.2}, 0.4, 0xffff00ff); // selected: drawn first (from the last index)
    marker({0, 0, 0}, 0.3, 0xff00ffff);
    // The plane through (0, 0, -0.5) of c with normal z: A = x, B = y.
    Vec corner[4];
    const double su[4] = {1, 1, -1, -1}, sv[4] = {-1, 1, 1, -1};
    for (int k = 0; k < 4; ++k)
        corner[k] = Apply(cToCamera, su[k] * 1.0, sv[k] * 0.75, -0.5);
    ref.Triangle(corner[0], corner[1], corner[2], 0xFFFF8000);
    ref.Triangle(corner[0], corner[2], corner[3], 0xFFFF8000);
    ref.Triangle(corner[0], corner[2], corner[1], 0xFF8000FF);
    ref.Triangle(corner[0], corner[3], corner[2], 0xFF8000FF);

    glref::Scene scene;
    scene.width = scene.height = kSimDesignToolsSize;
    scene.clear[0] = 0x20 / 255.0f;
    scene.clear[1] = 0x28 / 255.0f;
    scene.clear[2] = 0x30 / 255.0f;
    scene.textureSize = 1;
    scene.levels = {{255, 255, 255, 255}};
    scene.batches = {ref.lines, ref.triangles}; // the device draws the lines first
    std::vector<uint32_t> expected;
    std::string error;
    ASSERT_TRUE(glref::RenderSceneInChild(scene, expected, error)) << error;
    ASSERT_EQ(pixels.size(), expected.size());
    std::vector<uint32_t> marks;
    const int unexplained = UnexplainedPixels(pixels, expected, marks);
    if (const char* images = std::getenv("KORVANEL_Q3D_IMAGES")) {
        SavePng(std::string(images) + "/sim-design-tools.png", pixels, kSimDesignToolsSize,
                kSimDesignToolsSize);
        SavePng(std::string(images) + "/sim-design-tools-llvmpipe.png", expected, kSimDesignToolsSize,
                kSimDesignToolsSize);
        SavePng(std::string(images) + "/sim-design-tools-differences.png", marks, kSimDesignToolsSize,
                kSimDesignToolsSize);
    }
    EXPECT_EQ(unexplained, 0);
    int background = 0;
    for (uint32_t p : pixels)
        background += (p & 0xFFFFFF) == 0x202830;
    EXPECT_LT(background, kSimDesignToolsSize * kSimDesignToolsSize * 97 / 100)
        << "the frame shows the geometry";
    EXPECT_GT(background, kSimDesignToolsSize * kSimDesignToolsSize / 2)
        << "the camera sees the tree from outside";
}

} // namespace
