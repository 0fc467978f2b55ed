// Triangles whose corners lie far outside the target: the pixels they cover are counted exactly, in
// wide integers, and must be the pixels drawn.
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/SoftRaster.h"

#include "platform/d3d9/D3D9TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace d3d9test;

namespace {

// Odd, so that the viewport's middle (where lines between opposite far corners pass) falls between
// pixel centres.
constexpr uint32_t kSize = 255;

using Int = __int128;
using Unsigned = unsigned __int128;

// A 256-bit magnitude.
struct Magnitude {
    Unsigned high, low;
};

Magnitude Multiply(Unsigned a, Unsigned b) {
    const Unsigned mask = ~uint64_t(0);
    const Unsigned a0 = a & mask, a1 = a >> 64, b0 = b & mask, b1 = b >> 64;
    const Unsigned p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const Unsigned middle = (p00 >> 64) + (p01 & mask) + (p10 & mask);
    return {p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64), (middle << 64) | (p00 & mask)};
}

// The sign of a * b - c * d, exactly (each factor below 2^126 in size).
int SignOfDifference(Int a, Int b, Int c, Int d) {
    const int left = (a > 0) - (a < 0) == 0 || (b > 0) - (b < 0) == 0 ? 0 : ((a < 0) == (b < 0) ? 1 : -1);
    const int right = (c > 0) - (c < 0) == 0 || (d > 0) - (d < 0) == 0 ? 0 : ((c < 0) == (d < 0) ? 1 : -1);
    if (left != right)
        return left > right ? 1 : -1;
    if (left == 0)
        return 0;
    auto size = [](Int v) { return v < 0 ? Unsigned(-v) : Unsigned(v); };
    const Magnitude p = Multiply(size(a), size(b)), q = Multiply(size(c), size(d));
    const int bigger = p.high != q.high ? (p.high > q.high ? 1 : -1) : p.low != q.low ? (p.low > q.low ? 1 : -1) : 0;
    return left * bigger;
}

// A point on screen in 1/65536 pixel.
struct Point {
    Int x, y;
};
constexpr Int kUnit = 65536;

// The screen position of a clip-space corner with w = 1: (x + 1) * kSize / 2 across, (1 - y) * kSize / 2
// down, exactly.
Point OnScreen(float x, float y) {
    auto scaled = [](float v) {
        const long double times = std::ldexp(static_cast<long double>(v), 15) * kSize;
        EXPECT_EQ(times, std::floor(times)) << v << " is off the grid of 1/32768";
        return Int(times);
    };
    const Int middle = Int(kSize) * (kUnit / 2);
    return {middle + scaled(x), middle - scaled(y)};
}

// Which side of the line from a to b the point p lies on.
int Side(const Point& a, const Point& b, const Point& p) { return SignOfDifference(b.x - a.x, p.y - a.y, b.y - a.y, p.x - a.x); }

// The pixels whose centres (at whole coordinates) the triangle covers; -1 where an edge passes within
// 1/64 pixel of a centre, where the rasterizer's snapping of clipped corners could decide either way.
int64_t ExactCoverage(const Point corner[3]) {
    constexpr Int kMargin = kUnit / 64;
    int64_t covered = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const Point centre{Int(x) * kUnit, Int(y) * kUnit};
            int inside = 0;
            for (int e = 0; e < 3; ++e) {
                const Point &a = corner[e], &b = corner[(e + 1) % 3];
                const int side = Side(a, b, centre);
                for (const Point& near : {Point{centre.x - kMargin, centre.y}, Point{centre.x + kMargin, centre.y},
                                          Point{centre.x, centre.y - kMargin}, Point{centre.x, centre.y + kMargin}})
                    if (Side(a, b, near) != side)
                        return -1;
                inside += side;
            }
            covered += inside == 3 || inside == -3;
        }
    return covered;
}

class RasterFarVertices : public DeviceFixture {};

struct FarCase {
    const char* name;
    float corner[3][2]; // clip x and y, w = 1
};

// The far corners lie in directions of small slopes from the near ones, and the near ones where those
// slopes keep every edge clear of the pixel centres. Lines between two far corners pass the
// target's middle.
const FarCase kCases[] = {
    {"one corner at 2^40", {{-1.25f, -1.21875f}, {-1.125f, 1.953125f}, {0x1p40f, 0x3p37f}}},
    {"one corner at -3 * 2^43 below", {{-1.5f, 1.251953125f}, {1.375f, 1.126953125f}, {-0x1p43f, -0x3p43f}}},
    {"an edge between two corners at 2^40", {{-1.25f, 1.375f}, {-0x1p43f, -0x3p40f}, {0x1p43f, 0x3p40f}}},
    {"an edge between two corners at 1e30", {{1.125f, -1.5f}, {0x1p100f, 0x1p99f}, {-0x1p100f, -0x1p99f}}},
};

TEST_F(RasterFarVertices, CoverExactlyThePixelsOfTheTriangle) {
    IDirect3DSurface9 *target = nullptr, *back = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr),
              D3D_OK);
    device->GetRenderTarget(0, &back);
    device->SetRenderTarget(0, target);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(kElements, &declaration), D3D_OK);
    ASSERT_EQ(device->CreateVertexShaderByName("vs_transform", &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShaderByName("ps_color", &ps), D3D_OK);
    device->SetVertexDeclaration(declaration);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetVertexShaderConstantF(0, identity, 4);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    for (const FarCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Point corners[3];
        std::vector<Vertex> v;
        for (int k = 0; k < 3; ++k) {
            corners[k] = OnScreen(c.corner[k][0], c.corner[k][1]);
            v.push_back({c.corner[k][0], c.corner[k][1], 0.5f, 1.0f, 0xFFFFFFFF, 0, 0});
        }
        const int64_t expected = ExactCoverage(corners);
        ASSERT_GT(expected, 0) << "the case passes too near a pixel centre or misses the target";
        ASSERT_LT(expected, int64_t(kSize) * kSize);
        for (uint32_t threads : {1u, 8u}) {
            d3d9::SetRasterThreadCount(threads);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v.data(), sizeof(Vertex)), D3D_OK);
            ASSERT_EQ(device->EndScene(), D3D_OK);
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(target->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            int64_t drawn = 0;
            for (uint32_t y = 0; y < kSize; ++y)
                for (uint32_t x = 0; x < kSize; ++x)
                    drawn += static_cast<const uint32_t*>(locked.pBits)[y * uint32_t(locked.Pitch / 4) + x] != 0;
            target->UnlockRect();
            EXPECT_EQ(drawn, expected) << threads << " threads";
        }
    }
    d3d9::SetRasterThreadCount(0);
    device->SetRenderTarget(0, back);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    D3DRelease(back);
    D3DRelease(target);
    D3DRelease(ps);
    D3DRelease(vs);
    D3DRelease(declaration);
}

} // namespace
