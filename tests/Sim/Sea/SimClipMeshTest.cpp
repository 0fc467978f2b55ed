// Clip meshes: the first level's positions and 16-bit indices, a missing file's error, and a level
// too large for 16-bit indices refused instead of truncated.
#include "Sim/Sea/SimClipMesh.h"

#include "Q3D/Q3DBuffers.h"
#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/MeshFixtures.h"
#include "Sim/Sea/SeaFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using meshtest::Level;
using meshtest::Material;

class SimClipMesh : public seatest::SeaDeviceTest {
protected:
    // Writes a mesh of one level made of separate triangles. The loop can leave up to two vertices
    // over: with 65536 it ends at vertex 65534, and the extra triangle brings in 65535. With 65537
    // the last index is 65536, which 16 bits would turn into 0.
    StrW WriteMesh(const char* name, int32_t vertexCount) {
        std::vector<uint32_t> indices;
        for (int32_t i = 0; i + 2 < vertexCount; i += 3)
            indices.insert(indices.end(), {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2)});
        // the last vertex in use, so that a truncated index would point elsewhere
        indices.insert(indices.end(), {0, 1, uint32_t(vertexCount - 1)});
        CPtrList<CSimMeshLOD> levels;
        CPtrList<CSimMeshMaterial> materials;
        levels.ownsItems = true;
        materials.ownsItems = true;
        levels.Append(Level(vertexCount, indices, {{0, 0, int32_t(indices.size())}}));
        materials.Append(Material());
        // Starts at a failure value, so the 0 checked below must have been written by the call.
        int32_t error = -1;
        MeshFileWriteMESH(folder.W(name), StrW(u"clip"), levels, materials, &error);
        EXPECT_EQ(error, 0);
        return folder.W(name);
    }
    TempFolder folder;
};

TEST_F(SimClipMesh, FirstLevelBecomesPositionsAndShortIndices) {
    MakeDevice();
    // The largest count that 16-bit indices can address: 0 to 65535.
    const StrW path = WriteMesh("small.mesh", 65536);
    int32_t error = -1;
    SMeshBuffers mesh(path, device, nullptr, &error);
    EXPECT_EQ(error, 0);
    ASSERT_NE(mesh.vertexBuffer, nullptr);
    ASSERT_NE(mesh.indexBuffer, nullptr);
    EXPECT_EQ(mesh.vertexCount, 65536);
    // Three 4-byte floats: only the position of each vertex is kept.
    EXPECT_EQ(mesh.vertexBuffer->elementSize, 12u);
    const auto* indices = static_cast<const uint16_t*>(mesh.indexBuffer->buffer->Lock(0, 0, D3DLOCK_READONLY));
    EXPECT_EQ(indices[mesh.indexCount - 1], 65535);
    mesh.indexBuffer->buffer->Unlock();
    const auto* positions = static_cast<const SFloat3*>(mesh.vertexBuffer->buffer->Lock(0, 0, D3DLOCK_READONLY));
    EXPECT_EQ(positions[65535].x, 65535.0f);
    EXPECT_EQ(positions[10].y, float(10 % 7));
    mesh.vertexBuffer->buffer->Unlock();
}

TEST_F(SimClipMesh, TooManyVerticesOrNoFileLeaveNoBuffers) {
    MakeDevice();
    struct Case {
        StrW path;
        // Here -1 stands for any nonzero code, for the case whose exact error is not fixed.
        int32_t error;
    };
    // No clip.obj is ever written, yet the extension error is expected: the name is judged before
    // a missing file matters.
    const Case cases[] = {{WriteMesh("large.mesh", 65537), kErrorClipMeshTooLarge},
                          {folder.W("missing.mesh"), -1},
                          {folder.W("clip.obj"), kErrorMeshExtension}};
    for (const Case& c : cases) {
        // Starts at 0, the success value, so the constructor itself must report the failure.
        int32_t error = 0;
        SMeshBuffers mesh(c.path, device, nullptr, &error);
        if (c.error == -1)
            EXPECT_NE(error, 0);
        else
            EXPECT_EQ(error, c.error);
        // A refused mesh is left wholly empty, with no buffer and no count from a partial load.
        EXPECT_EQ(mesh.vertexBuffer, nullptr);
        EXPECT_EQ(mesh.indexBuffer, nullptr);
        EXPECT_EQ(mesh.vertexCount, 0);
    }
}

} // namespace
