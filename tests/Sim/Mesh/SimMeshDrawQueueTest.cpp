// Mesh drawing and instancing, read from the device's call log: the draw queue's chunks of 1000 and
// single-instance path, the subset order, the two-pass cut-out draw, and meshes too large to draw.
#include "Sim/Mesh/SimMesh.h"

#include "MeshFixtures.h"

#include <string>
#include <vector>

using namespace meshtest;

namespace {

const char* const kSimMeshDrawQueueDraw = "IDirect3DDevice9::DrawIndexedPrimitive";

class SimMeshDrawQueueTest : public MeshDeviceTest {
protected:
    void TearDown() override {
        if (mesh)
            meshManager->ReleaseMesh(mesh);
        mesh = nullptr;
        MeshDeviceTest::TearDown();
    }

    // Two levels of two subsets each (materials 0 and 1): level 0 of 4 vertices and 4 triangles,
    // level 1 of 6 vertices and 2 triangles, so level 1 starts at vertex 4 and index 12.
    void MakeMesh(int32_t type = 0, uint32_t maxPrimitives = 0, bool bump = false, bool blended = false) {
        if (!device) {
            MakeDevice(maxPrimitives);
            MakeEffects();
        }
        if (mesh)
            meshManager->ReleaseMesh(mesh);
        CPtrList<CSimMeshLOD> levels;
        CPtrList<CSimMeshMaterial> materials;
        levels.Append(Level(4, {0, 1, 2, 0, 2, 3, 1, 2, 3, 0, 1, 3}, {{0, 0, 6}, {1, 6, 6}}));
        levels.Append(Level(6, {0, 1, 2, 3, 4, 5}, {{1, 0, 3}, {0, 3, 3}}));
        if (bump)
            WriteDds(folder.Path("bump.dds"), D3DFMT_A8R8G8B8);
        materials.Append(Material());
        materials.Append(bump ? Material(StrW(), folder.W("bump.dds")) : Material());
        mesh = meshManager->CreateMesh(levels, materials, type, blended);
    }

    // A matrix whose entries all differ, with the fourth column (0, 0, 0, 1).
    static SDouble4x4 Matrix(double seed) {
        SDouble4x4 m{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                m.m[r][c] = seed + 0.25 * r - 0.125 * c;
        m.m[3][3] = 1;
        return m;
    }

    void Add(int32_t level, double seed) {
        const float s = float(seed);
        mesh->drawQueue->AddInstance(level, Matrix(seed), {s, 0, -1}, {0, 0, -1}, {s, s, s}, {0.1f, 0.2f, 0.3f}, s);
    }

    // Steps 3 and 4 of a view's instanced pass.
    void RenderQueue() {
        IDirect3DDevice9* d = device->Direct3DDevice();
        d->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
        mesh->drawQueue->Render(meshEffect);
        d->SetStreamSourceFreq(0, 1);
        d->SetStreamSourceFreq(1, 1);
    }

    CSimMesh* mesh = nullptr;
};

// The draws, frequencies and instance-buffer locks of the call log, in order.
std::vector<std::string> Drawing(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind(kSimMeshDrawQueueDraw, 0) == 0 ||
            line.rfind("IDirect3DDevice9::SetStreamSourceFreq", 0) == 0 ||
            line.rfind("IDirect3DVertexBuffer9::Lock", 0) == 0)
            out.push_back(line.substr(line.find("::") + 2));
    return out;
}

TEST_F(SimMeshDrawQueueTest, LevelsDrawInOrderInChunksOf1000WithTheLastSubsetFirst) {
    MakeMesh();
    Add(0, 7);
    for (int i = 0; i < 2500; ++i)
        Add(1, i);
    const std::vector<std::string> log = Drawing(Logged([&] { RenderQueue(); }));
    // Frequency arguments: stream, kind (1 indexed data, 2 instance data), count. Draw arguments:
    // base vertex, start index, triangles. Lock arguments: offset, bytes, flags (0x2000 discard).
    std::vector<std::string> expected = {
        "SetStreamSourceFreq(1, 2, 1)",
        // One instance of level 0: single draws, then stream 1 back to instance data.
        "SetStreamSourceFreq(0, 0, 1)", "SetStreamSourceFreq(1, 0, 1)", "DrawIndexedPrimitive(0, 6, 2)",
        "DrawIndexedPrimitive(0, 0, 2)", "SetStreamSourceFreq(1, 2, 1)"};
    for (int chunk : {1000, 1000, 500}) {
        expected.push_back("SetStreamSourceFreq(0, 1, " + std::to_string(chunk) + ")");
        expected.push_back("Lock(0, " + std::to_string(chunk * 100) + ", 8192)");
        expected.push_back("DrawIndexedPrimitive(4, 15, 1)");
        expected.push_back("DrawIndexedPrimitive(4, 12, 1)");
    }
    expected.insert(expected.end(), {"SetStreamSourceFreq(0, 0, 1)", "SetStreamSourceFreq(1, 0, 1)"});
    EXPECT_EQ(log, expected);
    // The buffer holds the last chunk: its first record is instance 2000.
    auto* records = static_cast<const SMeshInstance*>(mesh->drawQueue->instanceBuffer->buffer->Lock(0, 100, 0));
    EXPECT_EQ(records[0].emissiveFactor, 2000.0f);
    EXPECT_EQ(records[0].columns[1].y, 2000.0f + 0.25f - 0.125f); // M[1][1]
    EXPECT_EQ(records[0].columns[2].w, 2000.0f + 0.75f - 0.25f);  // M[3][2]
    mesh->drawQueue->instanceBuffer->buffer->Unlock();
}

TEST_F(SimMeshDrawQueueTest, OneInstanceDrawsWithTheQueuedMatrix) {
    MakeMesh();
    Add(1, 3.5);
    RenderQueue();
    // The camera projection is the identity, so the effect's object-to-projection matrix is the
    // object matrix rebuilt from the record's columns.
    float m[16] = {};
    meshEffect->Effect()->GetValue(meshEffect->matrixObjToPrj, m, sizeof m);
    const SDouble4x4 queued = Matrix(3.5);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m[4 * r + c], float(queued.m[r][c])) << r << ", " << c;
    float camera[3] = {};
    meshEffect->Effect()->GetValue(meshEffect->cameraPos, camera, sizeof camera);
    EXPECT_EQ(camera[2], 3.5f);
    float diffuse[4] = {};
    meshEffect->Effect()->GetValue(meshEffect->matDiffuseColor, diffuse, sizeof diffuse);
    EXPECT_EQ(diffuse[3], 1.0f) << "instances draw opaque";
}

TEST_F(SimMeshDrawQueueTest, ANewPassStartsEmpty) {
    MakeMesh();
    CSimMeshDrawQueue* queue = mesh->drawQueue;
    ASSERT_EQ(queue->instanceLists.count, 2);
    EXPECT_FALSE(queue->HoldsInstances());
    Add(0, 1);
    Add(0, 2);
    EXPECT_TRUE(queue->HoldsInstances());
    RenderQueue();
    EXPECT_FALSE(queue->HoldsInstances());
    EXPECT_EQ(queue->instanceLists[0]->count, 0);
    EXPECT_GE(queue->instanceLists[0]->capacity, 2) << "the lists keep their capacity";
    const auto log = Logged([&] { RenderQueue(); });
    EXPECT_TRUE(Only(log, kSimMeshDrawQueueDraw).empty());
}

// Cut-out meshes draw each subset twice (opaque texels, then the blended rest) only when opaque;
// instances always count as opaque.
TEST_F(SimMeshDrawQueueTest, CutOutSubsetsDrawTwiceOnlyAboveOpacity0998) {
    const struct {
        int32_t type;
        float opacity; // negative: queued instances
        size_t draws;  // level 0 has two subsets
    } cases[] = {{1, 1.0f, 4}, {1, 0.999f, 4}, {1, 0.998f, 2}, {1, 0.5f, 2}, {0, 1.0f, 2}, {2, 1.0f, 2},
                 {1, -1, 4},   {0, -1, 2}};
    for (const auto& c : cases) {
        MakeMesh(c.type);
        const auto log = Logged([&] {
            if (c.opacity < 0) {
                Add(0, 1);
                Add(0, 2);
                RenderQueue();
            } else {
                mesh->Draw(meshEffect, 0, Matrix(1), {0, 0, -1}, {0, 0, -1}, {1, 1, 1}, {0, 0, 0}, 0, c.opacity);
            }
        });
        EXPECT_EQ(Only(log, kSimMeshDrawQueueDraw).size(), c.draws)
            << "type " << c.type << " opacity " << c.opacity;
    }
}

TEST_F(SimMeshDrawQueueTest, SkinnedDrawsTakeTheLastSubsetFirst) {
    MakeMesh();
    const SDouble4x4 blend[2] = {Matrix(1), Matrix(2)};
    const auto log = Logged([&] {
        mesh->DrawBlended(blendedEffect, 1, Matrix(1), 2, blend, {0, 0, -1}, {0, 0, -1}, {1, 1, 1}, {0, 0, 0}, 0, 1);
    });
    const std::vector<std::string> expected = {std::string(kSimMeshDrawQueueDraw) + "(4, 15, 1)",
                                               std::string(kSimMeshDrawQueueDraw) + "(4, 12, 1)"};
    EXPECT_EQ(Only(log, kSimMeshDrawQueueDraw), expected);
}

// The rigid layouts read a tangent frame at byte 32; a mesh with blend data keeps its blend indices
// there, so drawn rigidly it binds the plain layout (flat bump maps) rather than reading them as tangents.
TEST_F(SimMeshDrawQueueTest, LayoutsFollowTheTangentFrameAndBlendData) {
    const struct {
        bool bump, blended;
        const char* single; // elements of the declarations bound
        const char* queued;
    } cases[] = {{false, false, "3", "11"}, {true, false, "5", "13"}, {true, true, "3", "11"}, {false, true, "3", "11"}};
    for (const auto& c : cases) {
        MakeMesh(0, 0, c.bump, c.blended);
        const auto single = Only(Logged([&] {
            mesh->Draw(meshEffect, 0, Matrix(1), {0, 0, -1}, {0, 0, -1}, {1, 1, 1}, {0, 0, 0}, 0, 1);
        }), "IDirect3DDevice9::SetVertexDeclaration");
        Add(0, 1);
        Add(0, 2);
        const auto queued = Only(Logged([&] { RenderQueue(); }), "IDirect3DDevice9::SetVertexDeclaration");
        ASSERT_EQ(single.size(), 1u);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(single[0], std::string("IDirect3DDevice9::SetVertexDeclaration(") + c.single + ")")
            << c.bump << c.blended;
        EXPECT_EQ(queued[0], std::string("IDirect3DDevice9::SetVertexDeclaration(") + c.queued + ")")
            << c.bump << c.blended;
    }
    // Skinned draws read the blended layout (the last mesh: blend data, no bump maps).
    const SDouble4x4 blend[1] = {Matrix(1)};
    const auto skinned = Only(Logged([&] {
        mesh->DrawBlended(blendedEffect, 0, Matrix(1), 1, blend, {0, 0, -1}, {0, 0, -1}, {1, 1, 1}, {0, 0, 0}, 0, 1);
    }), "IDirect3DDevice9::SetVertexDeclaration");
    EXPECT_EQ(skinned, std::vector<std::string>{"IDirect3DDevice9::SetVertexDeclaration(5)"});
}

TEST_F(SimMeshDrawQueueTest, AMeshTooLargeForTheDeviceNeverDraws) {
    MakeMesh(0, 5); // 5 primitives at most; the mesh has 6
    ASSERT_TRUE(mesh->tooLarge);
    EXPECT_EQ(mesh->drawQueue, nullptr);
    const SDouble4x4 blend[1] = {Matrix(1)};
    const auto log = Logged([&] {
        mesh->Draw(meshEffect, 0, Matrix(1), {0, 0, -1}, {0, 0, -1}, {1, 1, 1}, {0, 0, 0}, 0, 1);
        mesh->DrawBlended(blendedEffect, 0, Matrix(1), 1, blend, {0, 0, -1}, {0, 0, -1}, {1, 1, 1}, {0, 0, 0}, 0, 1);
    });
    EXPECT_TRUE(log.empty());
}

} // namespace
