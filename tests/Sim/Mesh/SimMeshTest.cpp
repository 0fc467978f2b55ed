// The run-time mesh on a device: vertex layouts, index sizes, level offsets in the shared buffers,
// the device's limits, level selection and the texture match of materials.
#include "Sim/Mesh/SimMesh.h"

#include "MeshFixtures.h"

using namespace meshtest;

namespace {

// The tests build level and material lists, turn them into a mesh with Make, read back the shared
// buffers and fields, and release the mesh through the manager. Neither list owns what it carries:
// the items go to CreateMesh and a test then releases only the mesh. Tests that loop append to the
// same lists on each pass and index them from 0, so they rely on CreateMesh leaving both lists
// empty. TearDown clears the lists before the base class takes the device fixtures down.
class SimMeshTest : public MeshDeviceTest {
protected:
    void SetUp() override {
        MeshDeviceTest::SetUp();
        levels.ownsItems = false;
        materials.ownsItems = false;
    }
    void TearDown() override {
        levels.Clear();
        materials.Clear();
        MeshDeviceTest::TearDown();
    }
    CSimMesh* Make(int32_t type = 0, bool blended = false) {
        return meshManager->CreateMesh(levels, materials, type, blended);
    }
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> materials;
};

// Bytes of the uploaded vertex k of the mesh.
std::vector<uint8_t> UploadedVertex(CSimMesh* mesh, int32_t k) {
    // Vertex k occupies the bytes from k * stride up to (k + 1) * stride; with a stride of 56,
    // vertex 1 is bytes 56 to 111. They are copied out because the locked pointer must not be used
    // after Unlock.
    const uint32_t stride = mesh->vertexBuffer->elementSize;
    auto* data = static_cast<uint8_t*>(mesh->vertexBuffer->buffer->Lock(0, 0, 0));
    std::vector<uint8_t> bytes(data + size_t(k) * stride, data + size_t(k + 1) * stride);
    mesh->vertexBuffer->buffer->Unlock();
    return bytes;
}

TEST_F(SimMeshTest, StrideFollowsBumpMapsAndBlendData) {
    MakeDevice();
    WriteDds(folder.Path("bump.dds"), D3DFMT_A8R8G8B8);
    // The plain vertex takes 32 bytes, blend data adds 20 and bump mapping adds 24, so both
    // together give 32 + 20 + 24 = 76. Blend data comes before the tangent, which moves the
    // tangent from byte 32 to byte 52.
    const struct {
        bool bump, blended;
        uint32_t stride;
        size_t tangentAt; // 0: not uploaded
    } cases[] = {{false, false, 32, 0}, {true, false, 56, 32}, {false, true, 52, 0}, {true, true, 76, 52}};
    for (const auto& c : cases) {
        levels.Append(Level(3, {0, 1, 2}, {{0, 0, 3}}));
        levels.Append(Level(3, {0, 1, 2}, {{1, 0, 3}}));
        // Distinct values make the tangent recognisable in the raw bytes; checking the first and
        // last component covers both ends of its 12 bytes.
        levels[0]->vertices[1].tangent = {7, 8, 9};
        materials.Append(Material());
        // The bump texture is named by the second material only: one anywhere switches every level.
        materials.Append(c.bump ? Material(StrW(), folder.W("bump.dds")) : Material());
        CSimMesh* mesh = Make(0, c.blended);
        EXPECT_EQ(mesh->materials[1]->bumpTexture != nullptr, c.bump);
        EXPECT_EQ(mesh->vertexBuffer->elementSize, c.stride) << c.bump << c.blended;
        EXPECT_EQ(MeshVertexStride(mesh->vertexFormat), int32_t(c.stride));
        const std::vector<uint8_t> v = UploadedVertex(mesh, 1);
        // The fixture's vertex k has x = k, so reading 1 here also shows that vertex 1 starts
        // exactly one stride into the buffer.
        float x;
        std::memcpy(&x, v.data(), 4);
        EXPECT_EQ(x, 1.0f);
        if (c.tangentAt) {
            float t[3];
            std::memcpy(t, v.data() + c.tangentAt, 12);
            EXPECT_EQ(t[0], 7.0f);
            EXPECT_EQ(t[2], 9.0f);
        }
        // The blend block starts at byte 32 and its first weight lies 4 bytes in, hence 36, with
        // or without a tangent behind it.
        if (c.blended) {
            float weight;
            std::memcpy(&weight, v.data() + 36, 4);
            EXPECT_EQ(weight, 1.0f);
        }
        meshManager->ReleaseMesh(mesh);
    }
}

TEST_F(SimMeshTest, IndexSizeFollowsTheTotalVertexCount) {
    MakeDevice();
    // The two totals lie on either side of the switch. The largest index stored is total - 6, at
    // most 65530, which would fit 16 bits in both cases, so it is the vertex count of all levels
    // together that decides the size.
    for (int32_t total : {65535, 65536}) {
        levels.Append(Level(total - 5, {0, 1, uint32_t(total - 6)}, {{0, 0, 3}}));
        levels.Append(Level(5, {4, 3, 2}, {{0, 0, 3}}));
        materials.Append(Material());
        CSimMesh* mesh = Make();
        EXPECT_EQ(mesh->indexBuffer->format, total <= 65535 ? D3DFMT_INDEX16 : D3DFMT_INDEX32) << total;
        EXPECT_EQ(mesh->indexBuffer->elementSize, total <= 65535 ? 2u : 4u) << total;
        // Indices stay level-relative; the second level's first index is 4 in either size.
        auto* data = static_cast<uint8_t*>(mesh->indexBuffer->buffer->Lock(0, 0, 0));
        // The buffer holds 0, 1, total - 6, 4, 3, 2. Element 3 is the first index of the second
        // level and element 2 the last of the first, so both sides of the seam are read at the
        // width under test.
        const uint32_t second = total <= 65535 ? reinterpret_cast<uint16_t*>(data)[3] : reinterpret_cast<uint32_t*>(data)[3];
        const uint32_t third = total <= 65535 ? reinterpret_cast<uint16_t*>(data)[2] : reinterpret_cast<uint32_t*>(data)[2];
        mesh->indexBuffer->buffer->Unlock();
        EXPECT_EQ(second, 4u);
        EXPECT_EQ(third, uint32_t(total - 6));
        // Drawing adds the base vertex to the level-relative indices: index 4 of the second level
        // means vertex total - 5 + 4 = total - 1, the last one in the buffer.
        EXPECT_EQ(mesh->GetLOD(1)->baseVertex, total - 5);
        meshManager->ReleaseMesh(mesh);
    }
}

TEST_F(SimMeshTest, LevelsShareTheBuffersAtTheirOffsets) {
    MakeDevice();
    levels.Append(Level(10, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {{0, 0, 6}, {0, 6, 3}}));
    levels.Append(Level(4, {0, 1, 2, 1, 2, 3, 2, 3, 0, 3, 0, 1}, {{0, 0, 12}}));
    materials.Append(Material());
    CSimMesh* mesh = Make();
    EXPECT_EQ(mesh->GetLOD(0)->baseVertex, 0);
    EXPECT_EQ(mesh->GetLOD(1)->baseVertex, 10);
    EXPECT_EQ(mesh->GetLOD(0)->subsets[0].indexOffset, 0);
    EXPECT_EQ(mesh->GetLOD(0)->subsets[1].indexOffset, 6);
    // The subset starts at index 0 of its own level; the 9 indices of level 0 before it make that
    // 9 in the shared buffer. The totals below follow the same way: 10 + 4 vertices and 9 + 12
    // indices.
    EXPECT_EQ(mesh->GetLOD(1)->subsets[0].indexOffset, 9);
    EXPECT_EQ(mesh->vertexBuffer->count, 14u);
    EXPECT_EQ(mesh->indexBuffer->count, 21u);
    // Bounds of level 0 only: x from 0 to 9.
    EXPECT_EQ(mesh->boxMax.x, 9.0f);
    EXPECT_EQ(mesh->sphereCentre.x, 4.5f);
    EXPECT_FALSE(mesh->tooLarge);
    meshManager->ReleaseMesh(mesh);
}

TEST_F(SimMeshTest, HighestBlendIndexOnlyForBlendedMeshes) {
    MakeDevice();
    for (bool blended : {true, false}) {
        // Both passes use the same vertices with blend indices up to 3, so only the blended flag
        // can make the result differ.
        levels.Append(Level(8, {0, 1, 2}, {{0, 0, 3}}, 256, {0, 1, 2, 3}));
        materials.Append(Material());
        CSimMesh* mesh = Make(0, blended);
        EXPECT_EQ(mesh->highestBlendIndex, blended ? 3 : 0);
        meshManager->ReleaseMesh(mesh);
    }
}

TEST_F(SimMeshTest, MeshesBeyondTheDeviceLimitsGetNoBuffers) {
    // 100 primitives and vertex index 200 at most.
    MakeDevice(100, 200);
    // The device's own overlay batches hold buffers of their own.
    const int32_t deviceBuffers = device->bufferManager->buffers.count;
    // In the last row the highest possible vertex index is 100, well below 200, so it is the
    // primitive limit, applied to the vertex count as well, that rejects the mesh.
    const struct {
        const char* what;
        int32_t vertices, triangles;
        bool tooLarge;
    } cases[] = {{"at the limits", 100, 100, false},
                 {"one triangle too many", 3, 101, true},
                 {"more vertices than primitives", 101, 1, true}};
    for (const auto& c : cases) {
        // Only the counts matter here, so every index is 0, which is valid for any vertex count.
        std::vector<uint32_t> indices(size_t(c.triangles) * 3, 0);
        levels.Append(Level(c.vertices, indices, {{0, 0, 3 * c.triangles}}));
        materials.Append(Material());
        CSimMesh* mesh = Make();
        // An oversized mesh is still returned as an object: the flag reports it, its buffers and
        // draw queue stay null, and it has to be released like any other.
        EXPECT_EQ(mesh->tooLarge, c.tooLarge) << c.what;
        EXPECT_EQ(mesh->vertexBuffer == nullptr, c.tooLarge) << c.what;
        EXPECT_EQ(mesh->drawQueue == nullptr, c.tooLarge) << c.what;
        if (c.tooLarge) {
            EXPECT_EQ(mesh->sphereRadius, 0.0f) << c.what;
        }
        meshManager->ReleaseMesh(mesh);
    }
    EXPECT_EQ(device->bufferManager->buffers.count, deviceBuffers) << "released with their meshes";
}

TEST_F(SimMeshTest, LevelSelection) {
    MakeDevice();
    levels.Append(Level(3, {0, 1, 2}, {{0, 0, 3}}, 256));
    levels.Append(Level(3, {0, 1, 2}, {{0, 0, 3}}, 128));
    levels.Append(Level(3, {0, 1, 2}, {{0, 0, 3}}, 64));
    materials.Append(Material());
    CSimMesh* mesh = Make();
    // A level is chosen once the size reaches the number given to the next coarser level: 64 and
    // up gives level 1, 128 and up level 0, and anything below 64 the last level. The 256 of level
    // 0 does not affect these results.
    const std::pair<float, int32_t> cases[] = {{50, 2}, {64, 1}, {100, 1}, {128, 0}, {1000, 0}, {0, 2}};
    for (auto [size, level] : cases)
        EXPECT_EQ(mesh->SelectLOD(size), level) << size;
    meshManager->ReleaseMesh(mesh);
}

TEST_F(SimMeshTest, TexturesMatchByStampBelowEachFolder) {
    // This material is never handed to a mesh, so the test deletes it itself.
    CSimMeshMaterial* none = Material();
    // No texture: true without looking at any file.
    EXPECT_TRUE(none->TexturesMatch(StrW(u"/no/such/folder/"), StrW(u"/nor/this/")));
    delete none;
    folder.MakeFolder("a/sub");
    folder.MakeFolder("b/sub");
    folder.Write("a/sub/t.png", "texture");
    // The -p option keeps the modification time, so the copy agrees with the original in size and
    // time. A plain copy would carry the time of copying.
    ASSERT_EQ(std::system(("cp -p " + folder.Path("a/sub/t.png") + " " + folder.Path("b/sub/t.png")).c_str()), 0);
    // The texture lies below a/, and its remaining path, sub/t.png, is what gets compared below
    // b/.
    CSimMeshMaterial* m = Material(folder.W("a/sub/t.png"));
    EXPECT_TRUE(m->TexturesMatch(folder.W("a/"), folder.W("b/")));
    folder.Write("b/sub/t.png", "texturf"); // same size, new time
    // The time is set explicitly because two writes in quick succession can end up with the same
    // file time.
    std::filesystem::last_write_time(folder.Path("b/sub/t.png"),
                                     std::filesystem::last_write_time(folder.Path("a/sub/t.png")) + std::chrono::seconds(5));
    EXPECT_FALSE(m->TexturesMatch(folder.W("a/"), folder.W("b/")));
    delete m;
}

} // namespace
