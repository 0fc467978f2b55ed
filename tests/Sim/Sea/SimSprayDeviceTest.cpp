// The spray's device buffers: sized with the capacity, indices copied once, and the particles'
// vertices written into the dynamic buffer when the spray is drawn.
#include "Sim/Sea/SimSpray.h"

#include "Q3D/Q3DBuffers.h"
#include "Sim/Sea/SeaFixtures.h"
#include "fx/FXSky.h"

#include "foundation/maths/Matrix.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each test here needs a device, because AttachDevice creates the buffers on one. The device
// belongs to the fixture and outlives the spray, which is a local of the test.
class SimSprayDevice : public seatest::SeaDeviceTest {};

TEST_F(SimSprayDevice, BuffersFollowTheCapacityAndTakeTheDrawnVertices) {
    MakeDevice();
    CSimWaveEngineImpl engine(nullptr, nullptr);
    CSimSprayImpl spray(nullptr, &engine, 3);
    spray.sprayToGlobal = seatest::HorizontalFrame(0.9, 0.1);
    // The inverse is set by hand because the spray hangs on no scene frame here. Render below gets
    // this matrix as its view, so the two must belong together.
    MatrixInvert_d4x4(spray.sprayToGlobal, spray.globalToSpray);
    spray.AttachDevice(device);
    ASSERT_NE(spray.vertexBuffer, nullptr);
    EXPECT_EQ(spray.vertexBuffer->count, 4000u);
    spray.SetCapacity(20000);
    // The 20000 asked for are cut to 16000 particles. At four vertices each that makes 64000,
    // which 16-bit indices can still address; 80000 would not fit. Nine indices each make 144000.
    EXPECT_EQ(spray.vertexBuffer->count, 64000u);
    EXPECT_EQ(spray.vertexBuffer->elementSize, 24u);
    EXPECT_EQ(spray.indexBuffer->count, 144000u);
    const auto* indices = static_cast<const uint16_t*>(spray.indexBuffer->buffer->Lock(0, 0, D3DLOCK_READONLY));
    // The last particle's tip: 4 * 15999 + 3 = 63999.
    EXPECT_EQ(indices[143999], 63999);
    // Index 9 opens the second particle's pyramid, whose first vertex is 4 * 1.
    EXPECT_EQ(indices[9], 4);
    spray.indexBuffer->buffer->Unlock();

    CFXSpray effect(device, 0);
    SDouble4x4 identity;
    MatrixIdentity_d4x4(identity);
    effect.SetFrameParams(identity, {1, 1, 1}, {1, 1, 1}, 1000, {0.5f, 0.5f, 0.5f});
    const float corners[3][2] = {{0.1f, 0}, {-0.05f, 0.08f}, {-0.05f, -0.08f}};
    // nothing out: nothing drawn, the buffer untouched
    const SDouble3 camera = {spray.sprayToGlobal.m[3][0], spray.sprayToGlobal.m[3][1], spray.sprayToGlobal.m[3][2]};
    spray.Render(&effect, spray.globalToSpray, camera, nullptr);
    spray.EmitParticle({1, 2, 3}, {0, 0, 0.2f}, 3, {0, 0, 1}, 0.2f, corners, true);
    spray.EmitParticle({-1, 0, 2}, {0, 0, 0.2f}, 3, {0, 0, 1}, 0.2f, corners, true);
    spray.Render(&effect, spray.globalToSpray, camera, nullptr);
    const auto* written = static_cast<const SSprayVertex*>(spray.vertexBuffer->buffer->Lock(0, 0, D3DLOCK_READONLY));
    // Two particles out make eight vertices; the rest of the buffer is not compared.
    EXPECT_EQ(std::memcmp(written, spray.vertices.data, 8 * sizeof(SSprayVertex)), 0);
    // The particle emitted last is written first. At age 0 it has half its size, so x is -1 + 0.5
    // * 0.1 = -0.95.
    EXPECT_FLOAT_EQ(written[0].x, -1 + 0.5f * 0.1f);
    spray.vertexBuffer->buffer->Unlock();

    // With no capacity the spray holds no buffers at all, not empty ones.
    spray.SetCapacity(0);
    EXPECT_EQ(spray.vertexBuffer, nullptr);
    EXPECT_EQ(spray.indexBuffer, nullptr);
}

} // namespace
