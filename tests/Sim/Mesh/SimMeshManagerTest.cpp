// The mesh cache and the mesh visual: sharing by file stamp and folder, references, refused files,
// blend-frame checks, render lists, the draw paths, picking and the export.
#include "Sim/Mesh/SimMeshManager.h"
#include "Sim/Mesh/SimMeshVisual.h"

#include "MeshFixtures.h"

#include "Q3D/Picking.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "foundation/core/Exception.h"
#include "korvanel/SimMesh.h"
#include "support/ThrownMessage.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace meshtest;

namespace {

// Writes a structured mesh: one level of `n` vertices and the triangles, blend index i % 6 per vertex
// when blendIndices is set, and one material with the texture (empty for none).
void WriteMesh(const StrW& path, int32_t n, const std::vector<uint32_t>& indices, int32_t type = 0,
               std::vector<uint8_t> blendIndices = {}, const StrW& texture = StrW()) {
    // One subset spans the whole index list, so with type 0 a drawn mesh makes exactly one draw
    // call. The blendIndices list goes to Level as given and may be shorter than n: the
    // blend-frame tests pass 5 and 4 entries for 6 vertices.
    Loaded mesh;
    mesh.levels.Append(Level(n, indices, {{0, 0, int32_t(indices.size())}}, 256, blendIndices));
    mesh.materials.Append(Material(texture));
    int32_t error = -1;
    MeshFileWriteMVMESH(path, StrW(u"m"), mesh.levels, mesh.materials, type, &error);
    // A fatal assertion in a helper returns from the helper only, so after a failed write the
    // calling test goes on and fails later on the absent file.
    ASSERT_EQ(error, 0);
}

// The quotes keep the shell from splitting a path at its spaces. The path itself must not contain
// a single quote.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

class SimMeshManagerTest : public MeshDeviceTest {};

TEST_F(SimMeshManagerTest, OneMeshPerFileCountedByItsUsers) {
    MakeDevice();
    WriteMesh(folder.W("a.mvmesh"), 3, {0, 1, 2});
    int32_t error = -1;
    CSimMesh* first = meshManager->GetMesh(folder.W("a.mvmesh"), false, &error);
    ASSERT_NE(first, nullptr);
    // Another spelling of the same path, and a blended request, find the cached mesh.
    std::string upper = folder.Path("A.MVMESH");
    CSimMesh* second = meshManager->GetMesh(folder.W("A.MVMESH"), true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->referenceCount, 2);
    // The mesh keeps the format of the request that loaded it: the second request asked for blend
    // data but was given the mesh already cached without it.
    EXPECT_EQ(first->vertexFormat & kMeshBlendData, 0u);
    // Every successful GetMesh needs its own ReleaseMesh, even when the pointers are equal. The
    // first release takes the count from 2 to 1 and leaves the mesh cached; the second removes it.
    meshManager->ReleaseMesh(first);
    EXPECT_EQ(meshManager->meshes.count, 1);
    meshManager->ReleaseMesh(second);
    EXPECT_EQ(meshManager->meshes.count, 0);
    // Meshes made from data are never found for a file.
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> materials;
    levels.Append(Level(3, {0, 1, 2}, {{0, 0, 3}}));
    materials.Append(Material());
    // The cache is empty here, so the made mesh is the only one the file request could wrongly
    // match. The count of 2 then shows that made meshes are listed beside loaded ones.
    CSimMesh* made = meshManager->CreateMesh(levels, materials, 0, false);
    CSimMesh* loaded = meshManager->GetMesh(folder.W("a.mvmesh"), false, &error);
    EXPECT_NE(loaded, made);
    EXPECT_EQ(meshManager->meshes.count, 2);
    meshManager->ReleaseMesh(loaded);
    meshManager->ReleaseMesh(made);
    levels.Clear();
    materials.Clear();
}

TEST_F(SimMeshManagerTest, RefusedFilesLeaveTheCacheAsItWas) {
    MakeDevice();
    folder.Write("m.obj", SmallMesh());
    Loaded empty;
    int32_t error = -1;
    // Writing a mesh without levels or materials succeeds; it is the load that refuses it, with
    // 0x1001F.
    MeshFileWriteMVMESH(folder.W("none.mvmesh"), StrW(u"none"), empty.levels, empty.materials, 0, &error);
    ASSERT_EQ(error, 0);
    // The text written whole to m.obj is cut here to its first 40 characters. The two files are
    // refused with different codes, so the table tells a refused file type from broken content.
    folder.Write("bad.mesh", SmallMesh().substr(0, 40));
    const std::pair<const char*, int32_t> cases[] = {
        {"m.obj", 0x1001E}, {"none.mvmesh", 0x1001F}, {"absent.mesh", 0x10000}, {"bad.mesh", 0x10006}};
    for (auto [name, code] : cases) {
        EXPECT_EQ(meshManager->GetMesh(folder.W(name), false, &error), nullptr) << name;
        EXPECT_EQ(error, code) << name;
        EXPECT_EQ(meshManager->meshes.count, 0) << name;
    }
}

TEST_F(SimMeshManagerTest, CopiesInOtherFoldersShareOnlyWithTheSameTextures) {
    MakeDevice();
    folder.MakeFolder("a");
    WriteDds(folder.Path("a/t.dds"), D3DFMT_A8R8G8B8);
    WriteMesh(folder.W("a/m.mvmesh"), 3, {0, 1, 2}, 0, {}, folder.W("a/t.dds"));
    // Age both so that a plain copy gets another time.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(3);
    for (const char* f : {"a/m.mvmesh", "a/t.dds"})
        std::filesystem::last_write_time(folder.Path(f), past);
    // This needs a shell with cp. The option -p keeps the modification time, while a plain copy
    // gets the current one. A failed copy ends the lambda but not the test.
    const auto copy = [&](const std::string& options, const std::string& from, const std::string& to) {
        ASSERT_EQ(std::system(("cp " + options + " " + Quote(folder.Path(from)) + " " + Quote(folder.Path(to))).c_str()),
                  0);
    };
    for (const char* f : {"b", "c"}) {
        folder.MakeFolder(f);
        copy("-p", "a/m.mvmesh", std::string(f) + "/m.mvmesh");
    }
    copy("-p", "a/t.dds", "b/t.dds");
    // The bytes equal those of a/t.dds and only the time differs, by about three hours. That alone
    // must keep c from sharing the mesh of a.
    copy("", "a/t.dds", "c/t.dds");
    int32_t error = -1;
    CSimMesh* a = meshManager->GetMesh(folder.W("a/m.mvmesh"), false, &error);
    CSimMesh* b = meshManager->GetMesh(folder.W("b/m.mvmesh"), false, &error);
    CSimMesh* c = meshManager->GetMesh(folder.W("c/m.mvmesh"), false, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(b, a);
    EXPECT_NE(c, a);
    // The two references are those of a and b; c has a mesh of its own.
    EXPECT_EQ(a->referenceCount, 2);
    // A cached mesh whose own texture has gone cannot be compared: the request throws.
    std::filesystem::remove(folder.Path("a/t.dds"));
    folder.MakeFolder("d");
    copy("-p", "a/m.mvmesh", "d/m.mvmesh");
    copy("-p", "b/t.dds", "d/t.dds");
    // The copy in d has the size and time of a/m.mvmesh, so it is a candidate for sharing.
    // Deciding that takes the stamp of a/t.dds, which was just removed, although the texture in d
    // is present.
    const std::u16string thrown =
        ThrownMessage([&] { meshManager->GetMesh(folder.W("d/m.mvmesh"), false, &error); });
    EXPECT_NE(thrown.find(u"MvSimMesh(145)"), std::u16string::npos);
    EXPECT_NE(thrown.find(u"t.dds"), std::u16string::npos) << "the message names the missing file";
    // Here a and b are the same pointer, released twice for its two references. The empty cache
    // afterwards shows that the request that threw left neither a mesh nor a reference behind.
    meshManager->ReleaseMesh(a);
    meshManager->ReleaseMesh(b);
    meshManager->ReleaseMesh(c);
    EXPECT_EQ(meshManager->meshes.count, 0);
}

TEST_F(SimMeshManagerTest, AChangedFileLoadsAnewExceptWithinAStampBatch) {
    MakeDevice();
    const StrW path = folder.W("a.mvmesh");
    int n = 3;
    // Each rewrite has more vertices, so its size and stamp differ whatever the clock's resolution.
    const auto rewrite = [&] {
        std::vector<uint32_t> indices;
        for (int i = 0; i < n; ++i)
            indices.push_back(uint32_t(i));
        WriteMesh(path, n, indices);
        n += 3;
    };
    rewrite();
    int32_t error = -1;
    CSimMesh* first = meshManager->GetMesh(path, false, &error);
    rewrite();
    CSimMesh* changed = meshManager->GetMesh(path, false, &error);
    EXPECT_NE(changed, first) << "outside a batch the new file is loaded";
    CSimMesh* inBatch = nullptr;
    CSimMesh* late = nullptr;
    {
        // Batches may nest. Both close at the end of this block, and the requests inside it run
        // with the two open.
        CSimMeshStampBatch outer(meshManager);
        CSimMeshStampBatch inner(meshManager);
        // This first request in the batch fixes the stamp of the 6-vertex file. The rewrite below
        // makes 9 vertices, which the batch must not notice.
        inBatch = meshManager->GetMesh(path, false, &error);
        EXPECT_EQ(inBatch, changed);
        rewrite();
        EXPECT_EQ(meshManager->GetMesh(path, false, &error), changed) << "the batch keeps the first stamp";
        // A file that was missing is looked for again.
        const StrW later = folder.W("later.mvmesh");
        // Only stamps of files that were found are kept. Had the failure been remembered too, the
        // request after the write would still return null.
        EXPECT_EQ(meshManager->GetMesh(later, false, &error), nullptr);
        WriteMesh(later, 3, {0, 1, 2});
        late = meshManager->GetMesh(later, false, &error);
        EXPECT_NE(late, nullptr);
    }
    CSimMesh* after = meshManager->GetMesh(path, false, &error);
    EXPECT_EQ(error, 0);
    EXPECT_NE(after, changed) << "the closed batch forgets its stamps";
    // The mesh in changed has three references: from its own load, from inBatch and from the
    // request inside EXPECT_EQ. The list therefore names it three times, twice as changed and once
    // as inBatch.
    for (CSimMesh* mesh : {first, changed, inBatch, changed, late, after})
        meshManager->ReleaseMesh(mesh);
    EXPECT_EQ(meshManager->meshes.count, 0);
}

// ---- mesh visuals

class SimMeshVisualTest : public MeshDeviceTest {
protected:
    void TearDown() override {
        // Deleting the frame deletes its visuals, and they release their meshes. This has to
        // happen before the base fixture is torn down.
        delete frame;
        frame = nullptr;
        queues.Clear();
        MeshDeviceTest::TearDown();
    }
    // A visual of the file on a global frame; the frame deletes it.
    CSimMeshVisual* Show(const StrW& file, int32_t* error, int32_t blendCount = 0) {
        if (!frame)
            frame = new CSimGlobalFrame(TestGuid(1), TestGuid(2), &manager, 0, 0);
        // All blend frames are the same global frame, since these tests depend on the number of
        // frames and not on their positions.
        std::vector<CSimFrame*> bones(size_t(blendCount), frame);
        auto* visual = new CSimMeshVisual(&manager, file, blendCount, bones.data(), error);
        // The visual is added even when its constructor reported an error, so the frame owns
        // failed visuals too and tests can render them.
        frame->AddVisual(visual);
        visual->scene = &scene;
        return visual;
    }
    // With a queue list the visual adds an instance to its mesh's queue; with null it draws at
    // once. The default opacity of 0.5 does not keep a visual out of the queue, as DrawPaths
    // shows.
    void Render(CSimMeshVisual* visual, bool withQueues, float opacity = 0.5f) {
        context.camera = &camera;
        const SDrawRecord record = {0, opacity, 10, 10, visual};
        visual->Render(&context, &record, 3, 1, withQueues ? &queues : nullptr);
    }

    CSimGlobalFrame* frame = nullptr;
    FakeCamera camera;
    SViewDrawContext context = {};
    CPtrList<CSimMeshDrawQueue> queues;
};

TEST_F(SimMeshVisualTest, VisualsShareTheirMesh) {
    MakeDevice();
    WriteMesh(folder.W("m.mvmesh"), 3, {0, 1, 2});
    int32_t error = -1;
    auto* one = new CSimMeshVisual(&manager, folder.W("m.mvmesh"), 0, nullptr, &error);
    auto* two = new CSimMeshVisual(&manager, folder.W("m.mvmesh"), 0, nullptr, &error);
    EXPECT_EQ(one->GetMesh(), two->GetMesh());
    EXPECT_EQ(one->GetMesh()->referenceCount, 2);
    EXPECT_TRUE(one->GetFileName()->Equals(folder.W("m.mvmesh")));
    delete one;
    EXPECT_EQ(meshManager->meshes.count, 1);
    delete two;
    EXPECT_EQ(meshManager->meshes.count, 0);
}

TEST_F(SimMeshVisualTest, BlendFramesMustCoverTheBlendIndices) {
    MakeDevice();
    // The digit in the file name is the highest blend index in the file. A visual needs more
    // frames than that index and at most 30: b4 with 4 frames fails because index 4 needs a fifth.
    WriteMesh(folder.W("b5.mvmesh"), 6, {0, 1, 2}, 0, {0, 1, 2, 3, 4, 5});
    WriteMesh(folder.W("b4.mvmesh"), 6, {0, 1, 2}, 0, {0, 1, 2, 3, 4});
    WriteMesh(folder.W("b3.mvmesh"), 6, {0, 1, 2}, 0, {0, 1, 2, 3});
    const struct {
        const char* what;
        const char* file;
        int32_t frames;
        int32_t error;
    } cases[] = {
        {"index 5 with 4 frames", "b5.mvmesh", 4, 1},
        // Index 4 selects a fifth frame that does not exist.
        {"index 4 with 4 frames", "b4.mvmesh", 4, 1},
        {"index 3 with 4 frames", "b3.mvmesh", 4, 0},
        {"31 frames", "b3.mvmesh", 31, 1},
        {"30 frames", "b3.mvmesh", 30, 0},
        // The mesh is cached with blend data now: a rigid visual of it fails too.
        {"no frames for blend indices", "b3.mvmesh", 0, 1},
    };
    MakeEffects();
    for (const auto& c : cases) {
        int32_t error = -1;
        // Visuals stay on the frame until TearDown, so the mesh of b3 remains cached from its
        // first successful case. The last case relies on this and must come after it.
        CSimMeshVisual* visual = Show(folder.W(c.file), &error, c.frames);
        EXPECT_EQ(error, c.error) << c.what;
        // Visuals that reported an error are rendered as well: they must accept the call and draw
        // nothing.
        const auto log = Logged([&] { Render(visual, false); });
        EXPECT_EQ(Only(log, "IDirect3DDevice9::DrawIndexedPrimitive").size(), c.error == 0 ? 1u : 0u)
            << c.what << ": only the visuals that were made draw";
        SFloat3 centre;
        float radius = -1, extent = -1;
        visual->CalcBounds(centre, radius, extent);
        EXPECT_EQ(radius > 0, c.error == 0) << c.what;
    }
}

TEST_F(SimMeshVisualTest, TransparencyChoosesTheRenderList) {
    MakeDevice();
    // Types 0 to 2 set the bit 1 << type, so type 2 gives 4. Type -1 sets none of the three bits.
    const std::pair<int32_t, uint32_t> cases[] = {{0, 1}, {1, 2}, {2, 4}, {-1, 0}};
    for (auto [type, bits] : cases) {
        // Each type gets its own file, so no mesh is shared between cases. The added 1 avoids a
        // minus sign: type -1 becomes t0.mvmesh.
        const StrW file = folder.W("t" + std::to_string(type + 1) + ".mvmesh");
        WriteMesh(file, 3, {0, 1, 2}, type);
        int32_t error = -1;
        CSimMeshVisual* visual = Show(file, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(visual->renderFlags & 7u, bits) << type;
    }
}

TEST_F(SimMeshVisualTest, DrawPaths) {
    MakeDevice();
    WriteMesh(folder.W("m.mvmesh"), 3, {0, 1, 2});
    int32_t error = -1;
    CSimMeshVisual* a = Show(folder.W("m.mvmesh"), &error);
    CSimMeshVisual* b = Show(folder.W("m.mvmesh"), &error);
    MakeEffects();
    const auto queued = Logged([&] {
        Render(a, true);
        Render(b, true);
    });
    EXPECT_TRUE(Only(queued, "IDirect3DDevice9::DrawIndexedPrimitive").empty()) << "queued, not drawn";
    ASSERT_EQ(queues.count, 1) << "the shared queue is listed once";
    EXPECT_EQ(queues[0], a->GetMesh()->drawQueue);
    EXPECT_TRUE(queues[0]->HoldsInstances());
    EXPECT_EQ(queues[0]->instanceLists[0]->count, 2);
    // Drawn at once with the record's opacity: material alpha 1 times 0.25.
    const auto direct = Logged([&] { Render(a, false, 0.25f); });
    EXPECT_EQ(Only(direct, "IDirect3DDevice9::DrawIndexedPrimitive").size(), 1u);
    float diffuse[4] = {};
    meshEffect->Effect()->GetValue(meshEffect->matDiffuseColor, diffuse, 16);
    EXPECT_EQ(diffuse[3], 0.25f);
}

TEST_F(SimMeshVisualTest, VisualsThatCannotDrawHaveNoBounds) {
    MakeDevice(10);
    // The 33 indices make 11 triangles, one more than the device's limit of 10. They may all be 0
    // because the mesh is never drawn.
    WriteMesh(folder.W("big.mvmesh"), 40, std::vector<uint32_t>(33, 0));
    int32_t error = -1;
    CSimMeshVisual* big = Show(folder.W("big.mvmesh"), &error);
    EXPECT_EQ(error, 0) << "too large is no error";
    EXPECT_TRUE(big->GetMesh()->tooLarge);
    CSimMeshVisual* missing = Show(folder.W("absent.mvmesh"), &error);
    EXPECT_EQ(error, 0x10000); // the file stamp's "file could not be found"
    MakeEffects();
    for (CSimMeshVisual* visual : {big, missing}) {
        const auto log = Logged([&] {
            Render(visual, true);
            Render(visual, false);
        });
        EXPECT_TRUE(Only(log, "IDirect3DDevice9::DrawIndexedPrimitive").empty());
        // The nonzero start values prove that CalcBounds writes zeros itself instead of leaving
        // its outputs alone.
        SFloat3 centre = {1, 1, 1};
        float radius = 1, extent = 1;
        visual->CalcBounds(centre, radius, extent);
        EXPECT_EQ(radius, 0.0f);
        EXPECT_EQ(extent, 0.0f);
        EXPECT_EQ(centre.x, 0.0f);
    }
    EXPECT_EQ(queues.count, 0);
}

TEST_F(SimMeshVisualTest, PickingFindsTheTriangleAndItsVertex) {
    MakeDevice();
    Loaded mesh;
    mesh.levels.Append(Level(3, {0, 1, 2}, {{0, 0, 3}}));
    mesh.levels[0]->vertices[0] = Vertex(0, 0, 0);
    mesh.levels[0]->vertices[1] = Vertex(1, 0, 0);
    mesh.levels[0]->vertices[2] = Vertex(0, 1, 0);
    uint8_t blend[4] = {1, 1, 1, 1};
    // The first vertex is written with blend index 1, but the visual below is made without blend
    // frames. The vertex picked from it must read index 0 and weight 0.
    MeshVertexSetBlendIndices(mesh.levels[0]->vertices[0], blend);
    mesh.materials.Append(Material());
    int32_t error = -1;
    MeshFileWriteMVMESH(folder.W("p.mvmesh"), StrW(u"p"), mesh.levels, mesh.materials, 0, &error);
    ASSERT_EQ(error, 0);
    CSimMeshVisual* visual = Show(folder.W("p.mvmesh"), &error);
    ASSERT_EQ(error, 0);
    // The ray starts at z = 5 and points down the z axis at the triangle in the plane z = 0, so it
    // hits at t = 5 with u = v = 0.25.
    const SSimPickRay ray = {{0.25, 0.25, 5}, {0, 0, -1}, {0, 100, 1}, false};
    CQ3DPickedFaceArray faces;
    visual->Pick(&ray, 7, 0, &faces);
    ASSERT_EQ(faces.GetCount(), 1);
    const SPickedFace* hit = faces.GetFace(0);
    EXPECT_EQ(hit->object, visual);
    EXPECT_EQ(hit->kind, 7);
    EXPECT_EQ(hit->face, 0);
    EXPECT_NEAR(hit->t, 5, 1e-5);
    SPickedFace atFirst = *hit;
    // Zero barycentric coordinates select the triangle's first vertex exactly, so the values can
    // be compared without a tolerance.
    atFirst.u = atFirst.v = 0;
    SMeshVertex v;
    visual->GetPickedVertex(&v, &atFirst);
    EXPECT_EQ(v.position.x, 0.0f);
    EXPECT_EQ(v.normal.z, 1.0f);
    uint8_t picked[4];
    MeshVertexGetBlendIndices(v, picked);
    EXPECT_EQ(picked[0], 0);
    EXPECT_EQ(MeshVertexWeights(v)[0], 0.0f);
    // At the real hit the corners weigh 0.5, 0.25 and 0.25. Only the second has x = 1 and only the
    // third has y = 1, so both coordinates come to 0.25.
    visual->GetPickedVertex(&v, hit);
    EXPECT_NEAR(v.position.x, 0.25f, 1e-5);
    EXPECT_NEAR(v.position.y, 0.25f, 1e-5);
    faces.Clear();
}

TEST_F(SimMeshVisualTest, ExportReturnsTheVisualWithItsError) {
    MakeDevice();
    int32_t error = -1;
    const StrW missing = folder.W("absent.mesh");
    // The manager is converted to CObject first because a handle stands for the CObject address.
    // The static_cast adjusts the pointer if that base lies at an offset; a reinterpret_cast alone
    // would not.
    KvSimMeshVisual* handle =
        SimMeshVisualCreate(reinterpret_cast<KvSimManager*>(static_cast<CObject*>(&manager)), &missing, &error);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(error, 0x10000); // the file stamp's "file could not be found"
    // A failed load still returns a handle, and the caller has to destroy it.
    ObjectDestroy(reinterpret_cast<CObject*>(handle));
}

} // namespace
