// Mesh bounds, the material-value conversion and the surface wrapper's ownership.
#include "Q3D/MeshBounds.h"
#include "Q3D/Q3DSurface.h"

#include "platform/d3d9/D3D9.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the bounds computed from interleaved vertex data, a small clamped square-root conversion,
// and who releases a surface wrapper. Vertices lays out each position in a full vertex of
// kMeshVertexFloats floats for the bounds test. The filler of 99 lies outside every test position,
// so reading with a wrong stride or offset would show in the box or radius.
std::vector<float> Vertices(std::initializer_list<std::array<float, 3>> positions) {
    std::vector<float> v;
    for (const auto& p : positions) {
        v.insert(v.end(), p.begin(), p.end());
        v.resize(v.size() + kMeshVertexFloats - 3, 99.0f); // normals and the rest are not positions
    }
    return v;
}

TEST(MeshBounds, BoxCentreAndRadius) {
    SMeshBounds none = MeshCalcBounds(nullptr, 0);
    for (float f : none.box)
        EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(none.radius, 0.0f);

    std::vector<float> one = Vertices({{{3, -2, 5}}});
    // The box holds the minimum x, y, z and then the maximum, so index 4 is the largest y.
    SMeshBounds b = MeshCalcBounds(one.data(), 1);
    EXPECT_EQ(b.box[0], 3.0f);
    EXPECT_EQ(b.box[4], -2.0f);
    EXPECT_EQ(b.centre[2], 5.0f);
    EXPECT_EQ(b.radius, 0.0f);

    std::vector<float> two = Vertices({{{0, 0, 0}}, {{2, 0, 0}}});
    b = MeshCalcBounds(two.data(), 2);
    EXPECT_EQ(b.centre[0], 1.0f);
    EXPECT_EQ(b.radius, 1.0f);

    // The radius is the farthest vertex from the box centre, not the half-diagonal.
    std::vector<float> three = Vertices({{{0, 0, 0}}, {{4, 0, 0}}, {{2, 2, 0}}, {{0, -2, 0}}});
    // The box spans x 0 to 4 and y -2 to 2, so its centre is (2, 0, 0). Three vertices lie 2 away;
    // (0, -2, 0) lies sqrt(4 + 4) = 2.828 away and sets the radius.
    b = MeshCalcBounds(three.data(), 4);
    EXPECT_EQ(b.box[1], -2.0f);
    EXPECT_EQ(b.box[4], 2.0f);
    EXPECT_EQ(b.centre[1], 0.0f);
    EXPECT_NEAR(b.radius, 2.828427f, 1e-5f);
}

TEST(MeshBounds, SqrtOfExcessOverOne) {
    // The values follow sqrt((x - 1) / 100), with 0 for x up to 1: 26 gives sqrt(0.25) = 0.5.
    const float cases[][2] = {{-5, 0}, {0.5f, 0}, {1, 0}, {101, 1}, {26, 0.5f}, {401, 2}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(SqrtOfExcessOverOneF(c[0]), c[1]) << c[0];
}

class Q3DSurfaceTest : public StartedLibrary {};

TEST_F(Q3DSurfaceTest, OnlyAnOwningSurfaceReleasesItsWrapper) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 16;
    p.BackBufferHeight = 16;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), D3D_OK);
    // The count is now 2: one reference for the wrapper to release and one that keeps the target
    // alive for the checks.
    target->AddRef();

    CQ3DSurface* borrowed = new CQ3DSurface(new CD3DSurface(nullptr, target), false);
    EXPECT_EQ(borrowed->format, D3DFMT_R5G6B5);
    // Saved before the delete, since the borrowing surface leaves the wrapper for the test to
    // free.
    CD3DSurface* wrapper = borrowed->surface;
    delete borrowed;
    EXPECT_EQ(target->AddRef(), 3u) << "a borrowed wrapper stays";
    target->Release();
    delete wrapper; // releases one reference

    // Back to 2 after the first wrapper's release; the owning surface drops one, and the final
    // Release must reach 0.
    target->AddRef();
    delete new CQ3DSurface(new CD3DSurface(nullptr, target), true);
    EXPECT_EQ(target->Release(), 0u) << "the owning surface released its wrapper's reference";
    device->Release();
    d3d->Release();
}

} // namespace
