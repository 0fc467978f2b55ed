// The design tools: batch limits and flushes, the marker mesh, ignored calls, and a frame of every
// kind of geometry against llvmpipe drawing the same clip-space lines and triangles.
#include "Q3D/Q3DDesignTools.h"

#include "OverlayFixture.h"

#include "Q3D/MeshBuilder.h"
#include "foundation/maths/Matrix.h"
#include "support/GlReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Side in pixels of the frame compared with llvmpipe. The half-pixel shift and the tolerances of
// that test are derived from it.
constexpr int kSize = 256;

SDouble4x4 Identity() {
    SDouble4x4 m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    return m;
}

// Points are row vectors, so the translation sits in the last row and not in the last column.
SDouble4x4 Translation(double x, double y, double z) {
    SDouble4x4 m = Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// A rotation about z by `angle` radians, then a translation (row vectors).
SDouble4x4 Turned(double angle, double x, double y, double z) {
    SDouble4x4 m = Translation(x, y, z);
    // The first row is where the x axis goes: at 0.3 radians (1, 0, 0) becomes about (0.955,
    // 0.296, 0). The rows stay of unit length, so lengths survive the turn.
    m.m[0][0] = std::cos(angle);
    m.m[0][1] = std::sin(angle);
    m.m[1][0] = -std::sin(angle);
    m.m[1][1] = std::cos(angle);
    return m;
}

// Pass `translate` as false for directions, which must turn with the matrix but not move. There is
// no divide by w, so the matrix has to be affine.
std::array<double, 3> Apply(const SDouble4x4& m, double x, double y, double z, bool translate = true) {
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[size_t(c)] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + (translate ? m.m[3][c] : 0);
    return out;
}

// Holds one set of design tools on the overlay fixture's device. The tests read the tools' batches
// directly: their counts, and their write pointers while the batches are locked.
class Q3DDesignTools : public OverlayFixture {
protected:
    void BeforeDeviceEnd() override { tools.reset(); }
    void MakeTools(int32_t size = 64) {
        // Make comes first because the tools' constructor takes the fixture's device.
        Make(size, size);
        tools.reset(new CQ3DDesignTools(device));
    }
    struct Deleter {
        // The tools are released through ObjectDestroy, not a plain delete, so the smart pointer
        // needs a deleter of its own.
        void operator()(CQ3DDesignTools* t) const { ObjectDestroy(t); }
    };
    std::unique_ptr<CQ3DDesignTools, Deleter> tools;
};

// The counts fit a closed triangle mesh: 364 faces have 364 * 3 / 2 = 546 edges, and 184 - 546 +
// 364 = 2. The other tests rely on both numbers.
TEST_F(Q3DDesignTools, TheMarkerIsTheBuildersUnitSphere) {
    MakeTools();
    EXPECT_EQ(tools->markerVertexCount, 184);
    EXPECT_EQ(tools->markerFaceCount, 364);
    for (int32_t i = 0; i < tools->markerVertexCount; ++i) {
        // Positions are packed, three floats to a vertex with nothing between them.
        const float* p = tools->markerPositions + 3 * i;
        ASSERT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0, 1e-5);
    }
}

// Solids and wireframes are drawn with DrawIndexedPrimitive and lines with DrawPrimitive, so the
// log tells which batch was flushed. Taking the log also empties it, so each count covers the
// calls since the take before.
TEST_F(Q3DDesignTools, BatchesFlushWhenFull) {
    MakeTools();
    Frame(0xFF000000, [&] {
        tools->BeginDraw();
        d3d9::CallLogEnable(true);
        const SDouble4x4 m = Identity();
        // Sixty markers make 21840 triangles and 11040 vertices. One more would still fit the
        // 16384 vertices, so it is the triangle side that is full and forces the flush.
        for (int i = 0; i < 60; ++i)
            tools->DrawMarker({0, 0, 0}, m, 0.1f, 0xFFFFFFFF);
        EXPECT_EQ(tools->solid.triangles, 60 * 364);
        EXPECT_EQ(tools->solid.vertices, 60 * 184);
        EXPECT_EQ(Count(d3d9::CallLogTake(), "IDirect3DDevice9::DrawIndexedPrimitive"), 0);
        tools->DrawMarker({0, 0, 0}, m, 0.1f, 0xFFFFFFFF);
        EXPECT_EQ(Count(d3d9::CallLogTake(), "IDirect3DDevice9::DrawIndexedPrimitive"), 1) << "the 61st marker";
        // The flush comes before the new marker is added, so the batch then holds that marker
        // alone.
        EXPECT_EQ(tools->solid.triangles, 364);

        // Exactly a full line batch, which must not be drawn yet: the flush waits for the line
        // that no longer fits.
        for (int i = 0; i < kQ3DDesignLines; ++i)
            tools->AddLine({0, 0, 0}, {0.5f, 0.5f, 0}, 0xFFFFFFFF);
        EXPECT_EQ(Count(d3d9::CallLogTake(), "IDirect3DDevice9::DrawPrimitive"), 0);
        tools->AddLine({0, 0, 0}, {0.5f, 0.5f, 0}, 0xFFFFFFFF);
        EXPECT_EQ(Count(d3d9::CallLogTake(), "IDirect3DDevice9::DrawPrimitive"), 1) << "the 4097th line";
        EXPECT_EQ(tools->lineCount, 1);

        // The quad has two sides with a colour each, and so four vertices and two triangles per
        // side. It joins the marker left in the solid batch.
        tools->DrawQuad(m, {0, 0, 0}, {1, 1}, {1, 0, 0}, {0, 1, 0}, 0xFFFF0000, 0xFF0000FF);
        EXPECT_EQ(tools->solid.vertices, 184 + 8);
        EXPECT_EQ(tools->solid.triangles, 364 + 4);
        tools->DrawMarker2({0, 0, 0}, m, 0.1f, 0xFFFFFFFF);
        EXPECT_EQ(tools->wireframe.triangles, 364);
        // What is left is one line, the solid batch and the wireframe batch: one plain draw and
        // two indexed ones.
        tools->EndDraw();
        const std::vector<std::string> log = d3d9::CallLogTake();
        EXPECT_EQ(Count(log, "IDirect3DDevice9::DrawIndexedPrimitive"), 2);
        EXPECT_EQ(Count(log, "IDirect3DDevice9::DrawPrimitive"), 1);
    });
    EXPECT_EQ(device->GetFillMode(), D3DFILL_SOLID) << "the fill mode comes back after the wireframe batch";
}

// The marker has its own fast path: it must write exactly what the general triangle path writes for
// the same sphere under the composed matrix, behind geometry already in the batch, with either width.
TEST_F(Q3DDesignTools, AMarkerWritesWhatTheTrianglePathWrites) {
    MakeTools();
    for (bool wide : {true, false}) {
        // A setting outside the tools object, so it outlasts the frame and is put back to true at
        // the end of the test.
        Q3DDesignSetWideMarkers(wide);
        Frame(0xFF000000, [&] {
            tools->BeginDraw();
            const SDouble4x4 m = Turned(0.7, 1.25, -3.5, 40.125);
            const SFloat3 at = {0.3f, -0.2f, 0.9f};
            const float size = 0.37f;
            // Builds the matrix that scales the unit sphere by `size`, moves it to `at` and then
            // applies `m`: a point p goes to (size * p + at) * m. The first three rows are
            // therefore scaled, and the last is `at` taken through `m`.
            SDouble4x4 composed = m;
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 3; ++r)
                    composed.m[r][c] = double(size) * m.m[r][c];
                composed.m[3][c] = double(at.x) * m.m[0][c] + double(at.y) * m.m[1][c] +
                                   double(at.z) * m.m[2][c] + m.m[3][c];
            }
            const int32_t n = tools->markerVertexCount, faces = tools->markerFaceCount;
            for (auto [wire, color] : {std::pair{false, 0xFF336699u}, std::pair{true, 0x80FFFFFFu}}) {
                SQ3DDesignBatch& batch = wire ? tools->wireframe : tools->solid;
                const auto* unit = reinterpret_cast<const SFloat3*>(tools->markerPositions);
                // A triangle goes in ahead of the marker so that the marker starts at vertex 3.
                // With an empty batch, indices that forgot to add the start would still look
                // right.
                const SFloat3 corner[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
                const int32_t leadFace[3] = {0, 1, 2};
                if (wire)
                    tools->AddTriangles2(Identity(), corner, 3, leadFace, 3, 0xFF000000);
                else
                    tools->AddTriangles(Identity(), corner, 3, 12, 0, leadFace, 3, 0xFF000000);
                const int32_t lead = batch.vertices, leadTriangles = batch.triangles;
                ASSERT_EQ(lead, 3);
                if (wire)
                    tools->DrawMarker2(at, m, size, color);
                else
                    tools->DrawMarker(at, m, size, color);
                // The marker's vertices may not be written until the finish, so the batch must not
                // be read before it.
                tools->Finish();
                // Copies the fast path's output, skipping the leading triangle: n vertices and
                // three indices for each face.
                std::vector<SColorVertex> fast(batch.vertexWrite + lead, batch.vertexWrite + lead + n);
                std::vector<uint16_t> fastIndex(batch.indexWrite + 3 * leadTriangles,
                                                batch.indexWrite + 3 * (leadTriangles + faces));
                // The general path appends the same sphere to the same batch, right behind the
                // marker.
                if (wire)
                    tools->AddTriangles2(composed, unit, n, tools->markerFaces, 3 * faces, color);
                else
                    tools->AddTriangles(composed, unit, n, 12, 0, tools->markerFaces, 3 * faces, color);
                // 3 + 2 * 184 = 371 vertices. A flush in between would have started the batch
                // again and made the two ranges below meaningless.
                ASSERT_EQ(batch.vertices, lead + 2 * n);
                // The bytes are compared, not the values within a tolerance, so a different
                // rounding in the fast path fails too.
                for (int32_t i = 0; i < n; ++i)
                    ASSERT_EQ(
                        std::memcmp(&fast[size_t(i)], batch.vertexWrite + lead + n + i, sizeof(SColorVertex)),
                        0)
                        << "vertex " << i << (wire ? " (wireframe)" : " (solid)");
                // The second copy starts n vertices later, so each of its indices is larger by
                // exactly 184.
                for (int32_t i = 0; i < 3 * faces; ++i)
                    ASSERT_EQ(fastIndex[size_t(i)] + n, batch.indexWrite[3 * (leadTriangles + faces) + i])
                        << i;
                EXPECT_EQ(fastIndex.front(), tools->markerFaces[0] + lead);
            }
            tools->EndDraw();
        });
    }
    // Restores the setting for the tests that follow in the same process.
    Q3DDesignSetWideMarkers(true);
}

// What a finish leaves in the three batches.
struct Batches {
    // Copies, because the write pointers go back to null at EndDraw. Build one after Finish, when
    // the contents are complete, and before EndDraw.
    std::vector<SColorVertex> lines, solid, wire;
    std::vector<uint16_t> solidIndex, wireIndex;

    explicit Batches(CQ3DDesignTools& t)
        : lines(t.lineWrite, t.lineWrite + 2 * t.lineCount),
          solid(t.solid.vertexWrite, t.solid.vertexWrite + t.solid.vertices),
          wire(t.wireframe.vertexWrite, t.wireframe.vertexWrite + t.wireframe.vertices),
          solidIndex(t.solid.indexWrite, t.solid.indexWrite + 3 * t.solid.triangles),
          wireIndex(t.wireframe.indexWrite, t.wireframe.indexWrite + 3 * t.wireframe.triangles) {}
};

// The sizes are compared first, since memcmp reads as many bytes from `b` as `a` holds.
template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Axes and markers are made by worker threads at the finish, a list of jobs at a time: whatever the
// thread count, and whether the workers or the caller write the batches, the batches hold what the
// caller's thread alone writes, and the in-view forms (odd) write what the plain forms write with the
// product matrix. 230 jobs before the markers and 120 after
// overflow the job list once.
TEST_F(Q3DDesignTools, WorkersFillTheBatchesAsTheCallerAloneDoes) {
    // The tools are not made here as in the other tests: the worker count is set before each set
    // of tools is built.
    Make(64, 64);
    const SDouble4x4 view = Turned(0.3, 2, -1, 30);
    // Draws one fixed scene and returns what the batches held at the finish. Nothing in it depends
    // on the worker settings, so two results may differ only through the path that filled them.
    auto draw = [&](CQ3DDesignTools& t, bool inView) {
        std::unique_ptr<Batches> out;
        Frame(0xFF000000, [&] {
            t.BeginDraw();
            t.SetView(view);
            // The first 230 turns add an axes job each, and the last 40 add axes and two markers,
            // 350 jobs in all. They make 810 lines and 40 * 364 = 14560 triangles in each marker
            // batch, below the limits, so no flush removes anything before the copy.
            for (int i = 0; i < 270; ++i) {
                const SDouble4x4 global = Turned(0.01 * i, 0.5 * i, -0.25 * i, 5 + 0.125 * i);
                SDouble4x4 product;
                // The plain forms get global * view ready made, the object's matrix first as row
                // vectors need. The in-view forms get `global` and must reach the same bytes
                // through SetView.
                MatrixMultiplyAffine_d4x4(global, view, product);
                const float size = 0.05f + 0.01f * float(i);
                const SFloat3 at = {0.1f * float(i), 0, -0.2f};
                // A different colour for every turn shows up jobs that land in each other's
                // places. The largest product, 269 * 9973 = 2682737, stays below 2^24 and so
                // leaves the alpha byte alone.
                const uint32_t color = 0xFF000000u | uint32_t(i * 9973);
                if (inView)
                    t.DrawAxesInView(global, size);
                else
                    t.DrawAxes(product, size);
                if (i < 230)
                    continue;
                if (inView) {
                    t.DrawMarkerInView(at, global, size, color);
                    t.DrawMarker2InView(at, global, 2 * size, ~color);
                } else {
                    t.DrawMarker(at, product, size, color);
                    t.DrawMarker2(at, product, 2 * size, ~color);
                }
            }
            // The jobs must be complete before the batches are copied.
            t.Finish();
            out = std::make_unique<Batches>(t);
            t.EndDraw();
        });
        return out;
    };
    struct Deleter {
        void operator()(CQ3DDesignTools* t) const { ObjectDestroy(t); }
    };
    // With no workers the calling thread does all the work, which gives the reference for every
    // other setting.
    Q3DDesignSetFillWorkers(0);
    std::unique_ptr<CQ3DDesignTools, Deleter> alone(new CQ3DDesignTools(device));
    const std::unique_ptr<Batches> expected = draw(*alone, false);
    // Two vertices for each of three lines in 270 axes, and 184 vertices for each of 40 markers.
    // These make sure that the reference is whole, as comparing two short results would prove
    // little.
    ASSERT_EQ(expected->lines.size(), 2u * 3 * 270);
    ASSERT_EQ(expected->solid.size(), 40u * 184);
    for (int32_t workers : {1, 3, 7}) {
        Q3DDesignSetFillWorkers(workers);
        std::unique_ptr<CQ3DDesignTools, Deleter> t(new CQ3DDesignTools(device));
        // Bit 0 of the form picks the in-view calls and bit 1 lets the workers write the batches,
        // so the four values cover every pairing.
        for (int form = 0; form < 4; ++form) {
            const bool inView = form & 1;
            Q3DDesignSetWorkersWriteBatches(form & 2);
            // The second pass reuses the same tools, so anything left over from the first frame's
            // jobs would show.
            for (int pass = 0; pass < 2; ++pass) {
                const std::unique_ptr<Batches> got = draw(*t, inView);
                EXPECT_TRUE(SameBytes(got->lines, expected->lines)) << workers << " workers, form " << form;
                EXPECT_TRUE(SameBytes(got->solid, expected->solid)) << workers << " workers, form " << form;
                EXPECT_TRUE(SameBytes(got->wire, expected->wire)) << workers << " workers, form " << form;
                EXPECT_TRUE(SameBytes(got->solidIndex, expected->solidIndex))
                    << workers << " workers, form " << form;
                EXPECT_TRUE(SameBytes(got->wireIndex, expected->wireIndex))
                    << workers << " workers, form " << form;
            }
        }
    }
    // Both settings live outside the tools and would otherwise carry over into later tests.
    Q3DDesignSetFillWorkers(0);
    Q3DDesignSetWorkersWriteBatches(false);
}

// Axes that do not fit the line batch whole split as three lines would: two before the flush, the
// third after it.
TEST_F(Q3DDesignTools, AxesAcrossAFullLineBatchSplitAsLines) {
    MakeTools();
    Frame(0xFF000000, [&] {
        tools->BeginDraw();
        // 1364 axes make 4092 lines, and the two single lines bring that to 4094 of 4096. The next
        // axes find room for two of their three lines.
        for (int i = 0; i < 1364; ++i)
            tools->DrawAxes(Translation(0.001 * i, 0, 0), 0.5f);
        tools->AddLine({0, 0, 0}, {0.5f, 0.5f, 0}, 0xFFFFFFFF);
        tools->AddLine({0, 0, 0}, {0.5f, 0.5f, 0}, 0xFFFFFFFF);
        ASSERT_EQ(tools->lineCount, kQ3DDesignLines - 2);
        d3d9::CallLogEnable(true);
        tools->DrawAxes(Translation(1, 2, 3), 0.25f);
        EXPECT_EQ(Count(d3d9::CallLogTake(), "IDirect3DDevice9::DrawPrimitive"), 1);
        ASSERT_EQ(tools->lineCount, 1);
        tools->Finish();
        // The line left after the flush is the z axis, drawn last: blue, from (1, 2, 3) to (1, 2,
        // 3.25).
        const SColorVertex z[2] = {tools->lineWrite[0], tools->lineWrite[1]};
        EXPECT_EQ(z[0].color, 0xFF0000FFu);
        EXPECT_EQ(z[0].x, 1.0f);
        EXPECT_EQ(z[1].z, 3.25f);
        tools->EndDraw();
    });
}

// A refused call must leave the batch counts as they were, so that one bad call cannot spoil the
// geometry around it.
TEST_F(Q3DDesignTools, CallsOutsideTheLimitsAreIgnored) {
    MakeTools();
    Frame(0xFF000000, [&] {
        tools->BeginDraw();
        const SDouble4x4 m = Identity();
        const SFloat3 positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const int32_t two[2] = {0, 1};
        tools->AddTriangles(m, positions, 3, 12, 0, two, 2, 0xFFFFFFFF);
        EXPECT_EQ(tools->solid.vertices, 0) << "an index count of 2";
        // An index past the vertices would make the device refuse the batch's draw.
        const int32_t outside[3] = {0, 1, 3};
        tools->AddTriangles(m, positions, 3, 12, 0, outside, 3, 0xFFFFFFFF);
        tools->AddTriangles2(m, positions, 3, outside, 3, 0xFFFFFFFF);
        // A negative index has to be refused as well as one that is too large, so a test against
        // the upper bound alone is not enough.
        const int32_t negative[3] = {0, -1, 2};
        tools->AddTriangles(m, positions, 3, 12, 0, negative, 3, 0xFFFFFFFF);
        EXPECT_EQ(tools->solid.vertices, 0);
        EXPECT_EQ(tools->wireframe.vertices, 0);
        // One vertex more than a whole batch can hold. The three indices are valid, so the vertex
        // count is the only reason to refuse.
        std::vector<SFloat3> many(kQ3DDesignVertices + 1, SFloat3{0, 0, 0});
        const int32_t one[3] = {0, 1, 2};
        tools->AddTriangles(m, many.data(), int32_t(many.size()), 12, 0, one, 3, 0xFFFFFFFF);
        EXPECT_EQ(tools->solid.vertices, 0) << "more than 16384 vertices";
        d3d9::CallLogEnable(true);
        // Ending with empty batches must issue no draw, yet still unlock the buffers, which the
        // null write pointers show.
        tools->EndDraw();
        const std::vector<std::string> log = d3d9::CallLogTake();
        EXPECT_EQ(Count(log, "IDirect3DDevice9::DrawIndexedPrimitive") + Count(log, "IDirect3DDevice9::DrawPrimitive"), 0);
        EXPECT_EQ(tools->lineWrite, nullptr) << "left unlocked";
        EXPECT_EQ(tools->solid.vertexWrite, nullptr);
        EXPECT_EQ(tools->wireframe.indexWrite, nullptr);
    });
}

TEST_F(Q3DDesignTools, ALostDeviceDropsWhatIsAdded) {
    MakeTools();
    // The device is lost after the tools are built, so they have to let go of buffers they already
    // had. The draw calls that follow run outside Frame and must do nothing.
    device->OnDeviceLost();
    tools->BeginDraw();
    tools->DrawAxes(Identity(), 1);
    tools->DrawMarker({0, 0, 0}, Identity(), 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(tools->lineCount, 0);
    EXPECT_EQ(tools->solid.triangles, 0);
    tools->EndDraw();
    // The same tools are used again without being rebuilt, so they must recover by themselves once
    // the device is back.
    Frame(0xFF000000, [&] {
        tools->BeginDraw();
        tools->DrawMarker({0, 0, 0}, Identity(), 0.5f, 0xFFFFFFFF);
        EXPECT_EQ(tools->solid.triangles, 364) << "the reset brought the buffers back";
        tools->EndDraw();
    });
}

// --- A frame against llvmpipe ---

// Row-vector perspective: 60 degree field of view, near 1, far 50, Direct3D depth.
SDouble4x4 Projection() {
    // f is 1 / tan(30 degrees), about 1.732, and w becomes the point's z. Depth runs from 0 at the
    // near plane to w at the far one: z = 1 gives 50/49 - 50/49 = 0, and z = 50 gives 2500/49 -
    // 50/49 = 50, equal to w.
    const double f = 1 / std::tan(M_PI / 6), n = 1, far = 50;
    SDouble4x4 p{};
    p.m[0][0] = f;
    p.m[1][1] = f;
    p.m[2][2] = far / (far - n);
    p.m[2][3] = 1;
    p.m[3][2] = -n * far / (far - n);
    return p;
}

// Collects the expected geometry as clip-space vertices, worked out in double without the design
// tools. Solids, lines and wireframe edges are kept apart so that they can be drawn in the
// device's batch order.
struct Q3DDesignToolsReference {
    glref::Batch triangles, lines, wires;

    // Takes a camera-space point to OpenGL clip space. Direct3D depth runs from 0 to w and
    // OpenGL's from -w to w, hence 2z - w: the near plane's 0 with w = 1 becomes -1. The ARGB
    // colour is split into red, green, blue and alpha from 0 to 1.
    static glref::Vertex Clip(const std::array<double, 3>& p, uint32_t color) {
        const SDouble4x4 m = Projection();
        double c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = p[0] * m.m[0][k] + p[1] * m.m[1][k] + p[2] * m.m[2][k] + m.m[3][k];
        return {{float(c[0]), float(c[1]), float(2 * c[2] - c[3]), float(c[3])},
                {float((color >> 16) & 255) / 255, float((color >> 8) & 255) / 255, float(color & 255) / 255,
                 float(color >> 24) / 255},
                {0, 0}};
    }
    void Line(const std::array<double, 3>& a, const std::array<double, 3>& b, uint32_t color) {
        lines.vertices.push_back(Clip(a, color));
        lines.vertices.push_back(Clip(b, color));
    }
    // Solid triangles that face the camera (clockwise on screen: negative area in clip x, y over w),
    // as the device's counter-clockwise culling keeps them.
    void Triangle(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c,
                  uint32_t color) {
        if (!FacesCamera(a, b, c))
            return;
        const glref::Vertex v[3] = {Clip(a, color), Clip(b, color), Clip(c, color)};
        triangles.vertices.insert(triangles.vertices.end(), v, v + 3);
    }
    static bool FacesCamera(const std::array<double, 3>& a, const std::array<double, 3>& b,
                            const std::array<double, 3>& c) {
        // The sign of the area counts only after the divide by w, which has to be positive, so
        // triangles must lie in front of the camera. One seen edge-on has zero area and is
        // dropped. The colour plays no part here.
        const glref::Vertex v[3] = {Clip(a, 0), Clip(b, 0), Clip(c, 0)};
        auto x = [&](int k) { return double(v[k].position[0]) / v[k].position[3]; };
        auto y = [&](int k) { return double(v[k].position[1]) / v[k].position[3]; };
        return (x(1) - x(0)) * (y(2) - y(0)) - (x(2) - x(0)) * (y(1) - y(0)) < 0;
    }
    // The wireframe batch: the edges of the triangles that face the camera.
    void Wire(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c,
              uint32_t color) {
        if (!FacesCamera(a, b, c))
            return;
        // An edge shared by two visible triangles goes in twice, which changes nothing with the
        // opaque colours used here.
        for (const auto& [from, to] : {std::pair(a, b), std::pair(b, c), std::pair(c, a)}) {
            wires.vertices.push_back(Clip(from, color));
            wires.vertices.push_back(Clip(to, color));
        }
    }
};

// The same fixture under another name, so that the comparison with llvmpipe can be selected or
// left out by its suite name.
class Q3DDesignToolsOracle : public Q3DDesignTools {};

// Draws one frame through the design tools, rebuilds the same geometry in `ref` with separate
// arithmetic, has llvmpipe render that and compares the two images pixel by pixel. A change to any
// draw call in the frame needs its counterpart in the reference.
TEST_F(Q3DDesignToolsOracle, AFrameMatchesLlvmpipe) {
    MakeTools(kSize);
    Q3DDesignToolsReference ref;
    // ALWAYS: the device has no depth buffer here.
    ref.triangles.depthFunc = ref.lines.depthFunc = ref.wires.depthFunc = 0x0207;
    // Lines and wires are stored as pairs of vertices, two for each segment.
    ref.lines.primitive = ref.wires.primitive = 0x0001;

    CQ3DMeshBuilder sphere;
    // The sphere is built again here and not read from the tools, so a fault in their own marker
    // mesh would show up as a difference.
    sphere.BuildSphere(1.0f, float(-M_PI / 2), float(M_PI / 2), 0, 6.2831855f, 12, false, true);
    auto marker = [&](const SFloat3& at, const SDouble4x4& m, float size, uint32_t color, bool wire) {
        for (int32_t f = 0; f < sphere.faces.count; ++f) {
            std::array<double, 3> p[3];
            for (int k = 0; k < 3; ++k) {
                const float* q = sphere.vertices.data[sphere.faces.data[f].v[k]].position;
                p[k] = Apply(m, at.x + size * q[0], at.y + size * q[1], at.z + size * q[2]);
            }
            wire ? ref.Wire(p[0], p[1], p[2], color) : ref.Triangle(p[0], p[1], p[2], color);
        }
    };
    // Mesh vertices whose normals and tangent frames are drawn.
    struct MeshVertex {
        float pos[3], normal[3], tex[2];
        uint8_t indices[4];
        float weights[4], tangent[3], binormal[3];
    };
    // The tools receive these vertices as a plain address, so the layout must hold without
    // padding: 12 + 12 + 8 + 4 + 16 + 12 + 12 = 76 bytes.
    static_assert(sizeof(MeshVertex) == 76);
    MeshVertex mesh[3] = {};
    for (int i = 0; i < 3; ++i) {
        mesh[i].pos[0] = -0.6f + 0.6f * float(i);
        mesh[i].pos[1] = -1.2f;
        // The normals turn from -z towards +x by 0, 0.4 and 0.8 radians, so the three lines point
        // in visibly different directions.
        const double a = 0.4 * i;
        mesh[i].normal[0] = float(std::sin(a));
        mesh[i].normal[2] = float(-std::cos(a));
        mesh[i].tangent[0] = 1;
        mesh[i].binormal[1] = 1;
    }
    const SFloat3 tetra[4] = {{0, 0, 0}, {0.8f, 0, 0}, {0, 0.8f, 0}, {0, 0, 0.8f}};
    const int32_t tetraFaces[12] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};

    // The depths of 6, 7 and 5 keep all the geometry between the near and far planes with a
    // positive w, which the facing test needs and which avoids any clipping.
    const SDouble4x4 place = Turned(0.3, 0, 0, 6);
    const SDouble4x4 left = Turned(-0.5, -2.2, 0.8, 7);
    const SDouble4x4 right = Translation(1.8, -1.0, 5);
    const std::vector<uint32_t> pixels = Frame(0xFF202830, [&] {
        // Direct3D samples pixel centres half a pixel before OpenGL: clip x moves back and y up by
        // half a pixel on the device's side, so that both sample the same points.
        SDouble4x4 p = Projection();
        // Clip space spans 2w across 256 pixels, so half a pixel is w / 256. The fourth column
        // produces w, and a share of it added to the x and y columns moves every point by the same
        // distance on screen, whatever its depth.
        for (int c = 0; c < 4; ++c) {
            p.m[c][0] -= p.m[c][3] / kSize;
            p.m[c][1] += p.m[c][3] / kSize;
        }
        D3DMATRIX projection;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                projection.m[r][c] = float(p.m[r][c]);
        // The matrices given to the draw calls already lead to camera space, so the effect needs
        // the projection and nothing else.
        tools->effect->Effect()->SetMatrix(tools->effect->matrixObjToPrj, &projection);
        // As the overlays' effects leave it: the design tools cull back faces themselves.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        tools->BeginDraw();
        tools->DrawAxes(place, 1.5f);
        tools->DrawCross(left, {0.5f, 0, 0}, 0xFFFFFF00, 0.4f);
        // The two quads have their axes the other way round, so they turn opposite sides to the
        // camera: this one shows its second colour and the next one its first.
        tools->DrawQuad(place, {0, 1.2f, 0.5f}, {1.6f, 0.8f}, {1, 0, 0}, {0, 1, 0}, 0xFFFF8000, 0xFF8000FF);
        tools->DrawQuad(left, {0, -1, 0}, {1.0f, 1.0f}, {0, 1, 0}, {1, 0, 0}, 0xFFFF8000, 0xFF8000FF);
        tools->DrawMarker({-1.5f, 1.5f, 0}, place, 0.35f, 0xFF30C030);
        tools->DrawMarker({0.2f, 0.2f, 0}, right, 0.5f, 0xFFC03030);
        tools->DrawMarker2({1.4f, 1.4f, 0}, place, 0.4f, 0xFF60A0FF);
        tools->AddTriangles2(left, tetra, 4, tetraFaces, 12, 0xFFFFFFFF);
        tools->DrawNormals(place, mesh, 3, 0.5f);
        tools->DrawTangentFrames(right, mesh, 1, 0.3f);
        tools->EndDraw();
    });

    // The same geometry, transformed here in double.
    const std::array<double, 3> origin = Apply(place, 0, 0, 0);
    ref.Line(origin, Apply(place, 1.5, 0, 0), 0xFFFF0000);
    ref.Line(origin, Apply(place, 0, 1.5, 0), 0xFF00FF00);
    ref.Line(origin, Apply(place, 0, 0, 1.5), 0xFF0000FF);
    const std::array<double, 3> centre = Apply(left, 0.5, 0, 0);
    // The cross reaches 0.4 to both sides of its centre along each of the matrix's own axes. The
    // offsets are directions and so leave out the translation.
    for (int k = 0; k < 3; ++k) {
        double axis[3] = {0, 0, 0};
        axis[k] = 0.4;
        const std::array<double, 3> d = Apply(left, axis[0], axis[1], axis[2], false);
        ref.Line({centre[0] - d[0], centre[1] - d[1], centre[2] - d[2]},
                 {centre[0] + d[0], centre[1] + d[1], centre[2] + d[2]}, 0xFFFFFF00);
    }
    auto quad = [&](const SDouble4x4& m, std::array<double, 3> c, double w, double h, std::array<double, 3> u,
                    std::array<double, 3> v) {
        std::array<double, 3> corner[4];
        // The corners go round the quad. The first call, 1.6 by 0.8 about (0, 1.2, 0.5), starts at
        // (0.8, 0.8), then (0.8, 1.6), (-0.8, 1.6) and (-0.8, 0.8), before the matrix is applied.
        const double su[4] = {1, 1, -1, -1}, sv[4] = {-1, 1, 1, -1};
        for (int k = 0; k < 4; ++k)
            corner[k] = Apply(m, c[0] + su[k] * u[0] * w / 2 + sv[k] * v[0] * h / 2,
                              c[1] + su[k] * u[1] * w / 2 + sv[k] * v[1] * h / 2,
                              c[2] + su[k] * u[2] * w / 2 + sv[k] * v[2] * h / 2);
        ref.Triangle(corner[0], corner[1], corner[2], 0xFFFF8000);
        ref.Triangle(corner[0], corner[2], corner[3], 0xFFFF8000);
        // The back uses the same corners in reverse order, so the facing test keeps one side of
        // the quad and drops the other.
        ref.Triangle(corner[0], corner[2], corner[1], 0xFF8000FF);
        ref.Triangle(corner[0], corner[3], corner[2], 0xFF8000FF);
    };
    quad(place, {0, 1.2, 0.5}, 1.6, 0.8, {1, 0, 0}, {0, 1, 0});
    quad(left, {0, -1, 0}, 1.0, 1.0, {0, 1, 0}, {1, 0, 0});
    marker({-1.5f, 1.5f, 0}, place, 0.35f, 0xFF30C030, false);
    marker({0.2f, 0.2f, 0}, right, 0.5f, 0xFFC03030, false);
    marker({1.4f, 1.4f, 0}, place, 0.4f, 0xFF60A0FF, true);
    for (int f = 0; f < 4; ++f) {
        auto at = [&](int k) {
            const SFloat3& t = tetra[tetraFaces[3 * f + k]];
            return Apply(left, t.x, t.y, t.z);
        };
        ref.Wire(at(0), at(1), at(2), 0xFFFFFFFF);
    }
    // The direction is transformed and then scaled, not normalized again. The matrices used here
    // only turn and move, so the line keeps the asked length.
    auto vertexLine = [&](const SDouble4x4& m, const MeshVertex& v, const float* d, double length, uint32_t color) {
        const std::array<double, 3> s = Apply(m, v.pos[0], v.pos[1], v.pos[2]);
        const std::array<double, 3> r = Apply(m, d[0], d[1], d[2], false);
        ref.Line(s, {s[0] + r[0] * length, s[1] + r[1] * length, s[2] + r[2] * length}, color);
    };
    for (const MeshVertex& v : mesh)
        vertexLine(place, v, v.normal, 0.5, 0xFF0000FF);
    // The tangent frames were asked for one vertex, so they appear at mesh[0] alone: tangent red,
    // binormal green, normal blue.
    vertexLine(right, mesh[0], mesh[0].tangent, 0.3, 0xFFFF0000);
    vertexLine(right, mesh[0], mesh[0].binormal, 0.3, 0xFF00FF00);
    vertexLine(right, mesh[0], mesh[0].normal, 0.3, 0xFF0000FF);

    // The device draws the lines first, then the solid and the wireframe triangles.
    glref::Scene scene;
    // The size and the clear colour repeat those of the device's frame, or every background pixel
    // would count as a difference.
    scene.width = scene.height = kSize;
    scene.clear[0] = 0x20 / 255.0f;
    scene.clear[1] = 0x28 / 255.0f;
    scene.clear[2] = 0x30 / 255.0f;
    // The geometry carries no texture, so the scene gets a single white texel.
    scene.textureSize = 1;
    scene.levels = {{255, 255, 255, 255}};
    // Nothing is rejected by depth, so where batches overlap the later one wins and this order is
    // part of the result.
    scene.batches = {ref.lines, ref.triangles, ref.wires};

    std::vector<uint32_t> expected;
    std::string error;
    ASSERT_TRUE(glref::RenderSceneInChild(scene, expected, error)) << error;
    // The loop below indexes both images with one counter, so a different size has to stop the
    // test here.
    ASSERT_EQ(pixels.size(), expected.size());
    // Set this variable to a directory to keep both images. They are saved before the comparison,
    // so a failing run leaves them too.
    if (const char* images = std::getenv("KORVANEL_Q3D_IMAGES")) {
        SavePng(std::string(images) + "/design-tools.png", pixels, kSize, kSize);
        SavePng(std::string(images) + "/design-tools-llvmpipe.png", expected, kSize, kSize);
    }
    // `beyondOne` counts the pixels with a channel off by more than 1, of which 65536 / 200 = 327
    // are allowed. `worst` goes into the message alone, and `background` counts the pixels the
    // device left at the clear colour.
    int beyondOne = 0, worst = 0, background = 0;
    std::vector<uint32_t> differences(expected.size(), 0xFF000000);
    for (size_t i = 0; i < expected.size(); ++i) {
        int difference = 0;
        // Shifts 0, 8 and 16 cover blue, green and red. Alpha is left out.
        for (int shift = 0; shift < 24; shift += 8)
            difference = std::max(difference, std::abs(int((pixels[i] >> shift) & 255) - int((expected[i] >> shift) & 255)));
        worst = std::max(worst, difference);
        beyondOne += difference > 1;
        background += (pixels[i] & 0xFFFFFF) == 0x202830;
        if (difference > 1)
            differences[i] = 0xFFFFFFFF;

    }
    if (const char* images = std::getenv("KORVANEL_Q3D_IMAGES"))
        SavePng(std::string(images) + "/design-tools-differences.png", differences, kSize, kSize);
    // Pixels whose centre lies within a rounding step of an edge may fall either way in the two
    // rasterizers' sub-pixel grids.
    EXPECT_LE(beyondOne, kSize * kSize / 200) << "worst difference " << worst;
    // Two frames without geometry would agree perfectly. The bound of 62259 background pixels
    // means that the device must have covered at least 3278 of the 65536.
    EXPECT_LT(background, kSize * kSize * 95 / 100) << "the frame shows the geometry";
    // Stores the count in the test report, so that a slow drift towards the limit can be seen
    // while the test still passes.
    RecordProperty("pixelsBeyondOne", beyondOne);
}

} // namespace
