// Design meshes on a device: tangent frames and the vertex-cache reorder through D3DX, the rebuild of
// the run-time mesh with its blend frames, drawing, and texture files.
#include "Sim/Mesh/SimDsgnMesh.h"

#include "DsgnMeshFixtures.h"

#include "Sim/Frame/SimAnimation.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "support/ThrownMessage.h"

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <tuple>

using namespace dsgntest;
using namespace meshtest;

namespace {

// Only() matches this as a prefix, so it finds the draw calls even where the log adds their
// arguments after the name.
const char* const kDraw = "IDirect3DDevice9::DrawIndexedPrimitive";

// Gives each test a device, both mesh effects and a place for its visuals. A visual on `frame` is
// deleted with the frame, while one kept in `loose` has no frame and is deleted by itself.
class DsgnMeshDeviceTest : public MeshDeviceTest {
protected:
    void SetUp() override {
        MeshDeviceTest::SetUp();
        MakeDevice();
        MakeEffects();
    }
    void TearDown() override {
        // Faults are cleared first, so that one left over from a test that stopped early cannot
        // hit the clean-up calls below or the next test.
        d3d9::FaultClear();
        // Visuals hold run-time meshes of the mesh manager, so frame and loose visual go before
        // the base class deletes the effects, the manager and the device.
        delete frame; // deletes its visuals
        frame = nullptr;
        delete loose;
        loose = nullptr;
        queues.Clear();
        MeshDeviceTest::TearDown();
    }
    // A visual of the test's manager on a global frame (which deletes it) in the fake scene.
    CSimDsgnMeshVisual* Shown() {
        // The frame is made once per test, and later calls hang further visuals on the same one.
        if (!frame)
            frame = new CSimGlobalFrame(TestGuid(1), TestGuid(2), &manager, 0, 0);
        auto* visual = new CSimDsgnMeshVisual(&manager);
        frame->AddVisual(visual);
        // Set after AddVisual, because joining the frame clears the visual's scene.
        visual->scene = &scene;
        return visual;
    }
    // Without queues the visual gets a null list and has to draw at once; with them a rigid mesh
    // may put itself in `queues` instead.
    void Render(CSimDsgnMeshVisual* visual, bool withQueues) {
        context.camera = &camera;
        const SDrawRecord record = {0, 1, 10, 10, visual};
        visual->Render(&context, &record, 3, 1, withQueues ? &queues : nullptr);
    }

    CSimGlobalFrame* frame = nullptr;
    CSimDsgnMeshVisual* loose = nullptr;
    FakeCamera camera;
    SViewDrawContext context = {};
    CPtrList<CSimMeshDrawQueue> queues;
};

TEST_F(DsgnMeshDeviceTest, TangentFramesPutTheUDirectionInTheBinormal) {
    loose = new CSimDsgnMeshVisual(&manager);
    CSimDsgnMeshLOD* level = loose->AddLOD();
    // u runs along y, v along x.
    Fill(level, {V(0, 0, 0, 0, 0), V(0, 1, 0, 1, 0), V(1, 1, 0, 1, 1), V(1, 0, 0, 0, 1)}, {F(0, 1, 2), F(0, 2, 3, 1)});
    // Clears the marks that filling the level left, so that NeedsRebuild below can only come from
    // CalcTangentFrames.
    ClearMarks(*loose);
    level->CalcTangentFrames();
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(level->GetVertices()[i].binormal.y, 1.0f, 1e-6f) << i;
        EXPECT_NEAR(level->GetVertices()[i].tangent.x, 1.0f, 1e-6f) << i;
    }
    // The faces pass through a D3DX mesh and must come back with their own materials, in the same
    // order.
    EXPECT_EQ(Materials(level), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(loose->NeedsRebuild());

    // A mesh that cannot be made leaves the level as it was.
    const std::vector<SMeshVertex> kept(level->GetVertices(), level->GetVertices() + 4);
    // The successful run left 1 in binormal.y. Zeroing it makes any write by the failing run
    // visible.
    level->GetVertices()[0].binormal = {0, 0, 0};
    d3d9::FaultSet("D3DXCreateMesh", E_OUTOFMEMORY_RESULT);
    EXPECT_NE(ThrownMessage([&] { level->CalcTangentFrames(); }), u"(no exception)");
    EXPECT_EQ(level->GetVertices()[0].binormal.y, 0.0f);
}

// Misses of a first-in first-out cache of 16 vertices, per triangle.
double Acmr(const SDsgnMeshFace* faces, int32_t count) {
    std::deque<uint32_t> cache;
    int32_t misses = 0;
    for (int32_t f = 0; f < count; ++f)
        for (uint32_t v : faces[f].index)
            if (std::find(cache.begin(), cache.end(), v) == cache.end()) {
                // A hit changes nothing in the queue, as in a first-in first-out cache; only a
                // miss adds a vertex and may push out the oldest.
                ++misses;
                cache.push_back(v);
                if (cache.size() > 16)
                    cache.pop_front();
            }
    // The result lies between 0 and 3. Two triangles that share an edge miss 4 times, which gives
    // 2.0. The count must be above zero.
    return double(misses) / count;
}

// A shuffled n x n grid of shared vertices; faces left of the middle use material 1, the others 0.
void ShuffledGrid(CSimDsgnMeshLOD* level, uint32_t n, uint32_t seed) {
    // n counts cells, so there are (n + 1) * (n + 1) vertices and 2 * n * n faces: 961 and 1800
    // for n = 30.
    std::vector<SMeshVertex> vertices;
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x)
            vertices.push_back(V(float(x), float(y), 0, float(x) / float(n), float(y) / float(n)));
    std::vector<SDsgnMeshFace> faces;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            // Corners of one cell, a row being n + 1 vertices long. For n = 30, x = 2, y = 1: a =
            // 33, b = 34, c = 64, d = 65. Both triangles share the diagonal from a to d.
            const uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            const int32_t material = x < n / 2 ? 1 : 0;
            faces.push_back(F(a, b, d, material));
            faces.push_back(F(a, d, c, material));
        }
    // A fixed seed repeats the same order on each run, but std::shuffle may give another order
    // with another standard library, so tests should not count on particular faces.
    std::mt19937 random(seed);
    std::shuffle(faces.begin(), faces.end(), random);
    Fill(level, vertices, faces);
}

// The faces as triangles of positions with their materials, in a canonical order.
std::multiset<std::tuple<float, float, float, float, float, float, int32_t>> Triangles(CSimDsgnMeshLOD* level) {
    // Positions instead of indices make the result independent of vertex numbering and face order.
    // A lost or doubled triangle still shows, and so does a changed corner order within a face.
    std::multiset<std::tuple<float, float, float, float, float, float, int32_t>> out;
    for (int32_t f = 0; f < level->GetFaceCount(); ++f) {
        const SDsgnMeshFace& face = level->GetFaces()[f];
        const SFloat3& a = level->GetVertices()[face.index[0]].position;
        const SFloat3& b = level->GetVertices()[face.index[1]].position;
        const SFloat3& c = level->GetVertices()[face.index[2]].position;
        // The third corner is packed into one number: (2, 1) becomes 102. This stays unique for
        // whole coordinates with x below 100, which the grids here keep. z is left out, being 0
        // throughout.
        out.insert({a.x, a.y, b.x, b.y, c.x + 100 * c.y, 0, face.material});
    }
    return out;
}

TEST_F(DsgnMeshDeviceTest, VertexCacheStepKeepsTrianglesAndGroupsThemByMaterial) {
    loose = new CSimDsgnMeshVisual(&manager);
    CSimDsgnMeshLOD* level = loose->AddLOD();
    ShuffledGrid(level, 30, 3);
    const auto before = Triangles(level);
    const double shuffled = Acmr(level->GetFaces(), level->GetFaceCount());
    ClearMarks(*loose);
    level->Optimize(0x40, nullptr);
    EXPECT_EQ(Triangles(level), before);
    // The reorder may renumber vertices but not split, merge or drop them, even along the border
    // between the two materials.
    EXPECT_EQ(level->GetVertexCount(), 31 * 31);
    const std::vector<int32_t> materials = Materials(level);
    EXPECT_TRUE(std::is_sorted(materials.begin(), materials.end()));
    EXPECT_EQ(level->flags, kDsgnLODSorted);
    EXPECT_TRUE(loose->NeedsRebuild());
    const double ordered = Acmr(level->GetFaces(), level->GetFaceCount());
    // Each of the 961 vertices must miss at least once, so 961 / 1800, about 0.53, is the lowest
    // possible value. A shuffled grid comes near 3, because 16 cached vertices seldom include a
    // face's corners.
    EXPECT_LT(ordered, 0.8) << "shuffled " << shuffled;
    // The vertices follow the faces' first use.
    EXPECT_EQ(level->GetFaces()[0].index[0], 0u);
}

TEST_F(DsgnMeshDeviceTest, AFailedReorderThrowsAndLeavesTheLevel) {
    loose = new CSimDsgnMeshVisual(&manager);
    CSimDsgnMeshLOD* level = loose->AddLOD();
    ShuffledGrid(level, 4, 1);
    const std::vector<SDsgnMeshFace> kept(level->GetFaces(), level->GetFaces() + level->GetFaceCount());
    // The second mesh, the one the reorder makes, cannot be made.
    d3d9::FaultSet("D3DXCreateMesh", E_OUTOFMEMORY_RESULT, 1, 1);
    const std::u16string message = ThrownMessage([&] { level->OptimizeVertexCache(); });
    EXPECT_EQ(message.rfind(u"CSimDsgnMeshLOD::OptimizeVertexCache: ", 0), 0u) << std::string(message.begin(), message.end());
    // The prefix alone has 38 characters, so a length above 40 shows that text follows it.
    EXPECT_GT(message.size(), 40u) << "with the error's description";
    EXPECT_EQ(0, std::memcmp(kept.data(), level->GetFaces(), kept.size() * sizeof(SDsgnMeshFace)));
    // The sorted flag must not be set when the reorder fails.
    EXPECT_EQ(level->flags, 0);
}

TEST_F(DsgnMeshDeviceTest, WithoutADeviceTheDeviceStepsThrow) {
    CSimDsgnMeshVisual visual(nullptr);
    CSimDsgnMeshLOD* level = visual.AddLOD();
    Fill(level, Square(), {F(0, 1, 2)});
    EXPECT_NE(ThrownMessage([&] { level->OptimizeVertexCache(); }), u"(no exception)");
    EXPECT_NE(ThrownMessage([&] { level->CalcTangentFrames(); }), u"(no exception)");
    // Unlike the two steps above, Render without a manager does not throw; it just makes no mesh.
    visual.Render(&context, nullptr, 3, 1, nullptr);
    EXPECT_EQ(visual.GetMesh(), nullptr);
}

// ---- rebuilding and drawing

TEST_F(DsgnMeshDeviceTest, BlendIndicesNeedAFrameEach) {
    const char16_t* const kMessage = u"CSimDsgnMeshVisual::UpdateSimMesh: the maximum blend index in a vertex is "
                                     u"greater then the amount of blend frames.";
    // With blend frames present, the highest index must be below their number, and at most 30
    // frames are accepted. With none, the indices are not checked.
    const struct {
        const char* what;
        int32_t frames;
        uint8_t highest;
        bool throws;
    } cases[] = {
        {"index 2, one frame", 1, 2, true},
        // Index 1 would select a second frame that does not exist.
        {"index 1, one frame", 1, 1, true},
        {"index 0, one frame", 1, 0, false},
        {"index 29, 30 frames", 30, 29, false},
        {"31 frames", 31, 0, true},
        {"no frames: drawn rigid", 0, 3, false},
    };
    for (const auto& c : cases) {
        CSimDsgnMeshVisual* visual = Shown();
        Fill(visual->AddLOD(), Square(), {F(0, 1, 2)});
        SMeshVertex* v = visual->GetLOD(0)->GetVertices();
        const uint8_t indices[4] = {c.highest, 0, 0, 0};
        MeshVertexSetBlendIndices(v[2], indices);
        for (int32_t k = 0; k < c.frames; ++k)
            visual->blendFrames.Add(frame);
        const std::u16string message = ThrownMessage([&] { visual->UpdateSimMesh(); });
        EXPECT_EQ(message != u"(no exception)", c.throws) << c.what;
        // A failed update leaves the visual marked, so the next one tries again.
        EXPECT_EQ(visual->NeedsRebuild(), c.throws) << c.what;
        // For 31 frames the test asks only for some exception, not for this message.
        if (c.throws && c.frames <= 30) {
            EXPECT_EQ(message, kMessage) << c.what;
        }
        EXPECT_NE(visual->GetMesh(), nullptr) << c.what << ": the new mesh stays";
        // Taken off the frame before the delete, or the frame would delete the visual again in
        // TearDown.
        frame->RemoveVisual(visual);
        delete visual;
    }
    EXPECT_EQ(meshManager->meshes.count, 0);
}

TEST_F(DsgnMeshDeviceTest, RendersRebuildOnlyAfterAChange) {
    CSimDsgnMeshVisual* visual = Shown();
    Render(visual, false);
    EXPECT_EQ(visual->GetMesh(), nullptr) << "no levels, no mesh";
    visual->AddMaterial();
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2), F(0, 2, 3)});
    Render(visual, false);
    CSimMesh* first = visual->GetMesh();
    ASSERT_NE(first, nullptr);
    Render(visual, false);
    EXPECT_EQ(visual->GetMesh(), first);
    EXPECT_EQ(meshManager->meshes.count, 1);
    visual->GetMaterial(0)->SetGlossiness(5);
    Render(visual, false);
    EXPECT_EQ(meshManager->meshes.count, 1) << "the old mesh went at its last reference";
    // The run-time material takes its values at the rebuild, so the new glossiness shows that one
    // took place.
    EXPECT_EQ(visual->GetMesh()->GetMaterial(0)->glossiness, 5.0f);
}

TEST_F(DsgnMeshDeviceTest, RigidMeshesQueueWhenAQueueListIsGiven) {
    CSimDsgnMeshVisual* visual = Shown();
    visual->AddMaterial();
    visual->AddMaterial();
    // Materials 0, 1, 0: drawn in the stored order, three ranges.
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2, 0), F(0, 2, 3, 1), F(1, 2, 3, 0)});
    const auto draws = Only(Logged([&] { Render(visual, false); }), kDraw);
    EXPECT_EQ(draws.size(), 3u);
    // Material 0 occurs in two runs with material 1 between them. The runs are not merged, so each
    // needs its own subset and draw call.
    EXPECT_EQ(visual->GetMesh()->GetLOD(0)->subsets.count, 3);
    EXPECT_TRUE(Only(Logged([&] { Render(visual, true); }), kDraw).empty());
    ASSERT_EQ(queues.count, 1);
    EXPECT_EQ(queues[0], visual->GetMesh()->drawQueue);
    EXPECT_TRUE(queues[0]->HoldsInstances());
    // Draws the instance that the visual's Render only queued.
    queues[0]->Render(meshEffect);
}

// A blended mesh rebuilt before its visual hung on a frame used to draw with an unbound frame set.
TEST_F(DsgnMeshDeviceTest, BlendedMeshesDrawAtOnceEvenWithAQueueList) {
    // Shown() is not used here, because UpdateSimMesh has to run while the visual has no frame
    // yet.
    frame = new CSimGlobalFrame(TestGuid(1), TestGuid(2), &manager, 0, 0);
    auto* visual = new CSimDsgnMeshVisual(&manager);
    visual->AddMaterial();
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2), F(0, 2, 3)});
    visual->blendFrames.Add(frame);
    visual->blendFrames.Add(frame);
    visual->UpdateSimMesh();
    frame->AddVisual(visual);
    visual->scene = &scene; // the frame's scene change cleared it
    EXPECT_FALSE(Only(Logged([&] { Render(visual, true); }), kDraw).empty());
    EXPECT_EQ(queues.count, 0);
    // Joining the frame after the rebuild must still give the blend frame set its owner.
    EXPECT_EQ(visual->blendFrameSet->owner, frame);
    EXPECT_TRUE(visual->GetMesh()->vertexFormat & kMeshBlendData);
}

TEST_F(DsgnMeshDeviceTest, MissingTexturesDrawUntexturedAndStillSave) {
    WriteDds(folder.Path("wood.dds"), D3DFMT_A8R8G8B8);
    folder.MakeFolder("folder.dds");
    CSimDsgnMeshVisual* visual = Shown();
    // Two ways to fail: a path where nothing exists, and a folder whose name ends like a texture
    // file.
    const StrW present = folder.W("wood.dds"), missing = folder.W("gone.dds"), directory = folder.W("folder.dds");
    visual->AddMaterial()->SetTextureDiffuseFileName(missing);
    visual->GetMaterial(0)->SetTextureBumpFileName(directory);
    visual->AddMaterial()->SetTextureDiffuseFileName(present);
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2, 0), F(0, 2, 3, 1)});
    Render(visual, false);
    CSimMesh* mesh = visual->GetMesh();
    // The run-time material drops a name it cannot load, while the design material keeps it for
    // saving.
    EXPECT_EQ(mesh->GetMaterial(0)->diffuseFile.length, 0);
    EXPECT_EQ(mesh->GetMaterial(0)->bumpFile.length, 0);
    EXPECT_EQ(mesh->GetMaterial(0)->diffuseTexture, nullptr);
    EXPECT_NE(mesh->GetMaterial(1)->diffuseTexture, nullptr);
    // Reloading lets go of the texture and takes it again.
    visual->GetMaterial(1)->ReloadTextures();
    EXPECT_NE(mesh->GetMaterial(1)->diffuseTexture, nullptr);
    CPtrList<CSimMeshMaterial> saved;
    saved.ownsItems = true;
    // Passing false here keeps the file name although the file is missing, so saving does not lose
    // the reference.
    visual->BuildSimMaterials(saved, false);
    EXPECT_TRUE(saved[0]->diffuseFile.Equals(missing));
}

} // namespace
