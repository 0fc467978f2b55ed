// The wave field's device buffers: made for each detail level with the grid's indices, and holding
// the prepared vertices.
#include "Sim/Sea/SimWaveField.h"

#include "Q3D/Q3DBuffers.h"
#include "Sim/Sea/SeaFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives one wave field grid on a real device and reads its buffers back through read-only locks.
// Attaching the device makes no vertex buffer yet; SetDetail does, and a second SetDetail leaves
// buffers of the new size. Step and Prepare then fill the vertices, which must match the grid's
// own array byte for byte.
class SimWaveFieldDevice : public seatest::SeaDeviceTest {};

TEST_F(SimWaveFieldDevice, BuffersHoldTheIndicesAndThePreparedVertices) {
    MakeDevice();
    CSimWaveEngineImpl engine(nullptr, nullptr);
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    const SWaveSettings one = seatest::Manual({{1.0f, 12, 0.3f, true}});
    engine.SetConditions(geo, &one, calm, 25);
    engine.GetTrain(0)->weight = 1;
    CSimWaveFieldGrid grid(&engine);
    grid.AttachDevice(device);
    EXPECT_EQ(grid.vertexBuffer, nullptr);
    grid.SetDetail(0);
    ASSERT_NE(grid.vertexBuffer, nullptr);
    EXPECT_EQ(grid.vertexBuffer->count, 820u);
    EXPECT_EQ(grid.vertexBuffer->elementSize, 44u);
    grid.SetDetail(21);
    // 188 x 334 + 188 is 62980 vertices, still below the 65536 that a 16-bit index can address.
    EXPECT_EQ(grid.vertexBuffer->count, 188u * 334u + 188u);
    EXPECT_EQ(grid.indexBuffer->count, uint32_t(grid.indices.count));
    const auto* indices = static_cast<const uint16_t*>(grid.indexBuffer->buffer->Lock(0, 0, D3DLOCK_READONLY));
    EXPECT_EQ(std::memcmp(indices, grid.indices.data, size_t(grid.indices.count) * 2), 0);
    grid.indexBuffer->buffer->Unlock();

    // a camera straight above the sea: the whole circle, written into the buffer
    const SDouble4x4 hor = seatest::HorizontalFrame(geo[0], geo[1], 30);
    SWaveFieldCamera camera{};
    camera.position = {hor.m[3][0], hor.m[3][1], hor.m[3][2]};
    const double sx[4] = {-1, 1, 1, -1}, sy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            // Half a unit east and north for each unit down, so the far corners lie 500 m below
            // the camera and 250 m to each side. From 30 m up, the far plane is well under the
            // sea.
            const double d = sx[i] * 0.5 * hor.m[1][k] + sy[i] * 0.5 * hor.m[0][k] - hor.m[2][k];
            (&camera.farCorners[i].x)[k] = (&camera.position.x)[k] + 500 * d;
            (&camera.nearCorners[i].x)[k] = (&camera.position.x)[k] + 0.4 * d;
        }
    camera.xAxis = {hor.m[1][0], hor.m[1][1], hor.m[1][2]};
    camera.viewportFactor = 1000;
    camera.farDistance = 2000;
    grid.Step(camera.position);
    SWaveFieldWindow window{};
    grid.Prepare(camera, 0, 0, &window);
    ASSERT_TRUE(window.visible);
    EXPECT_TRUE(window.fullCircle);
    const auto* vertices = static_cast<const SWaveFieldVertex*>(grid.vertexBuffer->buffer->Lock(0, 0, D3DLOCK_READONLY));
    EXPECT_EQ(std::memcmp(vertices, grid.vertices.data, size_t(grid.VertexCount()) * sizeof(SWaveFieldVertex)), 0);
    grid.vertexBuffer->buffer->Unlock();
    // Two flat arrays would also compare equal, so at least one sample must have a height other
    // than zero.
    bool waves = false;
    for (int32_t i = 0; i < grid.sampleCount; ++i)
        waves |= grid.vertices[i].height != 0;
    EXPECT_TRUE(waves);
}

} // namespace
