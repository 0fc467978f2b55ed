// The rasterizer's own rules: watertight coverage with the top-left rule, depth test, blending,
// culling, texture sampling and clipping at the near plane.
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/SoftRaster.h"

#include "platform/d3d9/D3D9TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace d3d9test;

namespace {

class Raster : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ASSERT_EQ(device->CreateVertexDeclaration(kElements, &declaration), D3D_OK);
        device->SetVertexDeclaration(declaration);
        // Identity matrix: clip coordinates come straight from the vertices.
        float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetVertexShaderConstantF(0, identity, 4);
        ASSERT_EQ(device->CreateVertexShaderByName("vs_transform", &vs), D3D_OK);
        device->SetVertexShader(vs);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    void TearDown() override {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        device->SetTexture(0, nullptr);
        D3DRelease(vs);
        D3DRelease(ps);
        D3DRelease(declaration);
        DeviceFixture::TearDown();
    }
    // A target of `format` with a D24S8 depth surface, bound in place of the back buffer and the device's
    // own depth surface until ReleaseOwnTarget puts those back.
    struct OwnTarget {
        IDirect3DSurface9 *target = nullptr, *depth = nullptr, *autoDepth = nullptr;
    };
    OwnTarget BindOwnTarget(uint32_t width, uint32_t height, D3DFORMAT format) {
        OwnTarget own;
        EXPECT_EQ(device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, 1, &own.target, nullptr),
                  D3D_OK);
        EXPECT_EQ(device->CreateDepthStencilSurface(width, height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 1, &own.depth,
                                                    nullptr),
                  D3D_OK);
        device->GetDepthStencilSurface(&own.autoDepth);
        device->SetRenderTarget(0, own.target);
        device->SetDepthStencilSurface(own.depth);
        return own;
    }
    void ReleaseOwnTarget(OwnTarget& own) {
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->SetRenderTarget(0, back);
        back->Release();
        device->SetDepthStencilSurface(own.autoDepth);
        D3DRelease(own.autoDepth);
        D3DRelease(own.target);
        D3DRelease(own.depth);
    }
    void UsePixelProgram(const char* name) {
        D3DRelease(ps);
        ASSERT_EQ(device->CreatePixelShaderByName(name, &ps), D3D_OK);
        device->SetPixelShader(ps);
    }
    void Draw(D3DPRIMITIVETYPE type, const std::vector<Vertex>& v, uint32_t primitives) {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(type, primitives, v.data(), sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }
    std::vector<uint32_t> Frame() {
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const uint32_t* pixels = nullptr;
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(d3d9::PresentedFrame(device, 0, &pixels, &w, &h));
        return std::vector<uint32_t>(pixels, pixels + size_t(w) * h);
    }
    // The pixels of a 32-bit render target, row after row; empty if it cannot be read.
    static std::vector<uint32_t> TargetPixels(IDirect3DSurface9* target, uint32_t width, uint32_t height) {
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(target->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        if (!locked.pBits)
            return {};
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                pixels.push_back(static_cast<const uint32_t*>(locked.pBits)[y * uint32_t(locked.Pitch / 4) + x]);
        target->UnlockRect();
        return pixels;
    }
    // Clip coordinates of a pixel position (w = 1).
    static Vertex At(float px, float py, float z, uint32_t color, float u = 0, float v = 0) {
        return Vertex{px / 32.0f - 1.0f, 1.0f - py / 24.0f, z, 1.0f, color, u, v};
    }

    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
};

// A jittered grid of triangles covering the whole target, drawn with additive blending: a gap or a
// pixel drawn twice shows as a value other than one step.
TEST_F(Raster, SharedEdgesCoverEachPixelExactlyOnce) {
    UsePixelProgram("ps_color");
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-2.3f, 2.3f);
    const int columns = 8, rows = 6;
    float gx[columns + 1][rows + 1], gy[columns + 1][rows + 1];
    for (int i = 0; i <= columns; ++i)
        for (int j = 0; j <= rows; ++j) {
            bool edgeX = i == 0 || i == columns, edgeY = j == 0 || j == rows;
            // Outer vertices lie beyond the target so that the grid covers it whole; inner ones
            // include exact pixel centres and half-way points.
            gx[i][j] = edgeX ? (i == 0 ? -5.0f : 69.0f) : i * 8.0f + (j % 3 == 0 ? 0.0f : jitter(random));
            gy[i][j] = edgeY ? (j == 0 ? -5.0f : 53.0f) : j * 8.0f + (i % 2 == 0 ? 0.5f : jitter(random));
        }
    std::vector<Vertex> v;
    const uint32_t one = 0xFF010101;
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) {
            Vertex a = At(gx[i][j], gy[i][j], 0.5f, one), b = At(gx[i + 1][j], gy[i + 1][j], 0.5f, one);
            Vertex c = At(gx[i][j + 1], gy[i][j + 1], 0.5f, one), d = At(gx[i + 1][j + 1], gy[i + 1][j + 1], 0.5f, one);
            v.insert(v.end(), {a, b, d, a, d, c});
        }
    Draw(D3DPT_TRIANGLELIST, v, uint32_t(v.size() / 3));
    std::vector<uint32_t> frame = Frame();
    int wrong = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        if ((frame[i] & 0xFFFFFF) != 0x010101 && wrong++ < 5)
            ADD_FAILURE() << "pixel " << i % 64 << "," << i / 64 << " = " << std::hex << frame[i];
    EXPECT_EQ(wrong, 0);
}

TEST_F(Raster, TopLeftRuleOnAnAxisAlignedSquare) {
    UsePixelProgram("ps_color");
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    // Corners on pixel centres 10..20: the left and top edges are in, the right and bottom out.
    std::vector<Vertex> v = {At(10, 10, 0, 0xFFFFFFFF), At(20, 10, 0, 0xFFFFFFFF), At(10, 20, 0, 0xFFFFFFFF),
                             At(20, 20, 0, 0xFFFFFFFF)};
    Draw(D3DPT_TRIANGLESTRIP, v, 2);
    std::vector<uint32_t> frame = Frame();
    int covered = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
            covered += frame[size_t(y) * 64 + x] != 0;
            EXPECT_EQ(frame[size_t(y) * 64 + x] != 0, inside) << x << "," << y;
        }
    EXPECT_EQ(covered, 100);
}

TEST_F(Raster, DepthTestKeepsTheNearerTriangleInEitherOrder) {
    UsePixelProgram("ps_color");
    for (bool nearFirst : {true, false}) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
        std::vector<Vertex> nearer = {At(0, 0, 0.25f, 0xFFFF0000), At(64, 0, 0.25f, 0xFFFF0000), At(0, 48, 0.25f, 0xFFFF0000)};
        std::vector<Vertex> farther = {At(0, 0, 0.75f, 0xFF00FF00), At(64, 0, 0.75f, 0xFF00FF00), At(0, 48, 0.75f, 0xFF00FF00)};
        Draw(D3DPT_TRIANGLELIST, nearFirst ? nearer : farther, 1);
        Draw(D3DPT_TRIANGLELIST, nearFirst ? farther : nearer, 1);
        EXPECT_EQ(Frame()[5 * 64 + 5], 0xFFFF0000u) << (nearFirst ? "near first" : "far first");
    }
    // Without depth writes the later triangle wins.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    Draw(D3DPT_TRIANGLELIST, {At(0, 0, 0.25f, 0xFFFF0000), At(64, 0, 0.25f, 0xFFFF0000), At(0, 48, 0.25f, 0xFFFF0000)}, 1);
    Draw(D3DPT_TRIANGLELIST, {At(0, 0, 0.75f, 0xFF00FF00), At(64, 0, 0.75f, 0xFF00FF00), At(0, 48, 0.75f, 0xFF00FF00)}, 1);
    EXPECT_EQ(Frame()[5 * 64 + 5], 0xFF00FF00u);
}

// A left-half triangle marks the stencil without drawing colour; a full-screen draw then colours
// only where the mark is, and counts its pixels up where it passes.
TEST_F(Raster, StencilMasksAndCounts) {
    UsePixelProgram("ps_color");
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, 3); // REPLACE
    device->SetRenderState(D3DRS_STENCILREF, 5);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    Draw(D3DPT_TRIANGLELIST, {At(0, 0, 0, ~0u), At(32, 0, 0, ~0u), At(0, 48, 0, ~0u)}, 1);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILPASS, 4); // INCRSAT
    std::vector<Vertex> screen = {At(0, 0, 0, 0xFFFF0000), At(64, 0, 0, 0xFFFF0000), At(0, 48, 0, 0xFFFF0000),
                                  At(64, 48, 0, 0xFFFF0000)};
    Draw(D3DPT_TRIANGLESTRIP, screen, 2);
    std::vector<uint32_t> frame = Frame();
    EXPECT_EQ(frame[2 * 64 + 2], 0xFFFF0000u) << "marked";
    EXPECT_EQ(frame[40 * 64 + 60], 0u) << "not marked";
    // The marked pixels now hold 6: a second pass with reference 5 draws nothing.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    Draw(D3DPT_TRIANGLESTRIP, screen, 2);
    EXPECT_EQ(Frame()[2 * 64 + 2], 0u);
    device->SetRenderState(D3DRS_STENCILENABLE, 0);
}

TEST_F(Raster, AlphaBlendingAndCulling) {
    UsePixelProgram("ps_color");
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Clockwise on screen (kept with CCW culling), then the same triangle wound the other way (culled).
    std::vector<Vertex> clockwise = {At(0, 0, 0, 0x80FF0000), At(64, 0, 0, 0x80FF0000), At(0, 48, 0, 0x80FF0000)};
    std::vector<Vertex> counter = {clockwise[0], clockwise[2], clockwise[1]};
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    Draw(D3DPT_TRIANGLELIST, counter, 1);
    EXPECT_EQ(Frame()[5 * 64 + 5], 0xFF0000FFu) << "culled";
    Draw(D3DPT_TRIANGLELIST, clockwise, 1);
    uint32_t p = Frame()[5 * 64 + 5];
    // 0x80 / 255 of red over blue: 128 red, 127 blue.
    EXPECT_EQ((p >> 16) & 255, 128u);
    EXPECT_EQ(p & 255, 127u);
}

// The general pixel loop's blending: the common factor pairs give what the factor tables give,
// and the operation and the separate alpha states are still honoured.
TEST_F(Raster, BlendingInTheGeneralLoop) {
    struct Case {
        uint32_t source, dest, op;
        bool separate;
        uint32_t rgb; // expected over the background 0x402010 with the source 0x40 over 0x804020
    };
    const Case cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, false, 0xC06030},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, true, 0xC06030},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, true, 0x502814},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, true, 0x402010},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_REVSUBTRACT, false, 0x100804},
    };
    UsePixelProgram("ps_color");
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kGeneral);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    const uint32_t color = 0x40804020;
    const std::vector<Vertex> square = {At(0, 0, 0, color), At(64, 0, 0, color), At(0, 48, 0, color),
                                        At(64, 0, 0, color), At(64, 48, 0, color), At(0, 48, 0, color)};
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80402010, 1, 0);
        device->SetRenderState(D3DRS_SRCBLEND, c.source);
        device->SetRenderState(D3DRS_DESTBLEND, c.dest);
        device->SetRenderState(D3DRS_BLENDOP, c.op);
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.separate);
        device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
        Draw(D3DPT_TRIANGLELIST, square, 2);
        EXPECT_EQ(Frame()[10 * 64 + 20] & 0xFFFFFF, c.rgb) << c.source << " " << c.dest << " " << c.op;
    }
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
}

// Wireframe triangles are culled by their winding like solid ones: a counter-clockwise triangle
// drew its edges before.
TEST_F(Raster, WireframeTrianglesAreCulledByTheirWinding) {
    UsePixelProgram("ps_color");
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    const uint32_t red = 0xFFFF0000;
    std::vector<Vertex> clockwise = {At(8, 8, 0, red), At(56, 8, 0, red), At(8, 40, 0, red)};
    std::vector<Vertex> counter = {clockwise[0], clockwise[2], clockwise[1]};
    auto edgePixels = [&](const std::vector<Vertex>& triangle) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        Draw(D3DPT_TRIANGLELIST, triangle, 1);
        const std::vector<uint32_t> frame = Frame();
        return std::count(frame.begin(), frame.end(), red);
    };
    EXPECT_EQ(edgePixels(counter), 0) << "culled";
    const auto kept = edgePixels(clockwise);
    EXPECT_GT(kept, 48 + 32);
    EXPECT_LT(kept, 48 * 4) << "edges only, not the inside";
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_EQ(edgePixels(counter), kept);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

TEST_F(Raster, TexturesArePointOrBilinearSampled) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    static_cast<uint32_t*>(locked.pBits)[0] = 0xFF000000;
    static_cast<uint32_t*>(locked.pBits)[1] = 0xFFC8C8C8;
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    UsePixelProgram("ps_texture");
    device->SetRenderState(D3DRS_ZENABLE, 0);
    // u runs from 0 at x = 0 to 1 at x = 64: pixel x samples u = x / 64.
    std::vector<Vertex> quad = {At(0, 0, 0, ~0u, 0, 0), At(64, 0, 0, ~0u, 1, 0), At(0, 48, 0, ~0u, 0, 1),
                                At(64, 48, 0, ~0u, 1, 1)};
    Draw(D3DPT_TRIANGLESTRIP, quad, 2);
    std::vector<uint32_t> point = Frame();
    EXPECT_EQ(point[31] & 255, 0u);
    EXPECT_EQ(point[32] & 255, 200u);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    Draw(D3DPT_TRIANGLESTRIP, quad, 2);
    std::vector<uint32_t> linear = Frame();
    // u = 24/64 lies 0.25 of the way from texel 0's centre (0.25) to texel 1's (0.75).
    EXPECT_NEAR(double(linear[24] & 255), 200 * 0.25, 1);
    EXPECT_EQ(linear[8] & 255, 0u) << "clamped below the first centre";
    device->SetTexture(0, nullptr);
    texture->Release();
}

// A triangle reaching in front of the near plane is cut there: its tip (z < 0) is not drawn.
TEST_F(Raster, NearPlaneClipping) {
    UsePixelProgram("ps_color");
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    std::vector<Vertex> v = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                             {0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                             {0.0f, 0.5f, -0.5f, 1, 0xFFFFFFFF, 0, 0}};
    Draw(D3DPT_TRIANGLELIST, v, 1);
    std::vector<uint32_t> frame = Frame();
    // The cut lies half way up, at y = 0 (row 24); uncut, the tip would reach row 12.
    EXPECT_NE(frame[size_t(30) * 64 + 32], 0u) << "the part beyond the near plane is drawn";
    EXPECT_EQ(frame[size_t(16) * 64 + 32], 0u) << "the tip is cut off";
}

// Triangles, lines and points are cut at z = 0 and z = w, unless D3DRS_CLIPPING is off; then
// only the depth buffer's range limits them (here no depth test).
TEST_F(Raster, NearAndFarPlanesCutEveryPrimitiveUnlessClippingIsOff) {
    UsePixelProgram("ps_color");
    device->SetRenderState(D3DRS_ZENABLE, 0);
    struct Case {
        const char* what;
        D3DPRIMITIVETYPE type;
        std::vector<Vertex> vertices;
        int insideX, insideY, outsideX, outsideY; // a pixel on the kept part, one on the cut part
    };
    const float nearZ = -0.5f, farZ = 1.5f;
    const Case cases[] = {
        {"triangle beyond far", D3DPT_TRIANGLELIST, {At(8, 40, 0.5f, ~0u), At(56, 40, 0.5f, ~0u), At(32, 8, farZ, ~0u)}, 32, 36, 32, 14},
        {"triangle before near", D3DPT_TRIANGLELIST, {At(8, 40, 0.5f, ~0u), At(56, 40, 0.5f, ~0u), At(32, 8, nearZ, ~0u)}, 32, 36, 32, 14},
        {"line beyond far", D3DPT_LINELIST, {At(4, 20.2f, 0.5f, ~0u), At(60, 20.2f, farZ, ~0u)}, 10, 20, 50, 20},
        {"line before near", D3DPT_LINELIST, {At(4, 20.2f, nearZ, ~0u), At(60, 20.2f, 0.5f, ~0u)}, 50, 20, 10, 20},
        {"point beyond far", D3DPT_POINTLIST, {At(20.2f, 20.2f, 0.5f, ~0u), At(40.2f, 20.2f, farZ, ~0u)}, 20, 20, 40, 20},
        {"point before near", D3DPT_POINTLIST, {At(20.2f, 20.2f, 0.5f, ~0u), At(40.2f, 20.2f, nearZ, ~0u)}, 20, 20, 40, 20},
    };
    for (const Case& c : cases)
        for (bool clipping : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (clipping ? ", clipping" : ", no clipping"));
            device->SetRenderState(D3DRS_CLIPPING, clipping);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
            const uint32_t primitives = uint32_t(c.type == D3DPT_TRIANGLELIST ? 1 : c.type == D3DPT_LINELIST ? 1 : 2);
            Draw(c.type, c.vertices, primitives);
            std::vector<uint32_t> frame = Frame();
            EXPECT_EQ(frame[size_t(c.insideY) * 64 + c.insideX], ~0u) << "kept part";
            EXPECT_EQ(frame[size_t(c.outsideY) * 64 + c.outsideX], clipping ? 0u : ~0u) << "part beyond the plane";
        }
    device->SetRenderState(D3DRS_CLIPPING, 1);
}

// A quad lying in a plane drawn again with a strict depth test shows only where the bias lifts it:
// a constant bias lifts all of it, a slope-scaled one too since the plane is tilted in depth.
TEST_F(Raster, DepthBiasLiftsCoplanarGeometry) {
    UsePixelProgram("ps_color");
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr), D3D_OK);
    device->SetDepthStencilSurface(depth);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    auto quad = [&](uint32_t color) {
        return std::vector<Vertex>{At(0, 0, 0.2f, color), At(64, 0, 0.2f, color), At(0, 48, 0.8f, color), At(64, 48, 0.8f, color)};
    };
    auto bits = [](float f) { uint32_t b; std::memcpy(&b, &f, 4); return b; };
    struct Case {
        float bias, slope;
        bool shown;
    } cases[] = {{0, 0, false}, {-0.001f, 0, true}, {0, -1, true}, {0.001f, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("bias " + std::to_string(c.bias) + ", slope " + std::to_string(c.slope));
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
        device->SetRenderState(D3DRS_DEPTHBIAS, 0);
        device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
        Draw(D3DPT_TRIANGLESTRIP, quad(0xFF0000FF), 2);
        device->SetRenderState(D3DRS_DEPTHBIAS, bits(c.bias));
        device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, bits(c.slope));
        Draw(D3DPT_TRIANGLESTRIP, quad(0xFFFF0000), 2);
        std::vector<uint32_t> frame = Frame();
        for (int y : {2, 24, 45})
            EXPECT_EQ(frame[size_t(y) * 64 + 30], c.shown ? 0xFFFF0000u : 0xFF0000FFu) << "row " << y;
    }
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
    device->SetDepthStencilSurface(nullptr);
    depth->Release();
}

// Each depth function against a stored plane at 0.5, with the same plane and triangles nearer and farther whose
// slanted edges leave quads partly covered: a 24-bit buffer (tested a quad at a time) passes exactly
// the pixels that a float buffer (tested pixel by pixel) passes.
TEST_F(Raster, DepthFunctionsPassTheSamePixelsOnEveryDepthFormat) {
    UsePixelProgram("ps_color");
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kGeneral);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    auto frameWith = [&](D3DFORMAT format, uint32_t func) {
        IDirect3DSurface9* depth = nullptr;
        EXPECT_EQ(device->CreateDepthStencilSurface(64, 48, format, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr), D3D_OK);
        device->SetDepthStencilSurface(depth);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        Draw(D3DPT_TRIANGLESTRIP, {At(0, 0, 0.5f, 0), At(64, 0, 0.5f, 0), At(0, 48, 0.5f, 0), At(64, 48, 0.5f, 0)}, 2);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
        device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        device->SetRenderState(D3DRS_ZFUNC, func);
        // The level plane has the stored plane's very depths; the others are slanted triangles.
        Draw(D3DPT_TRIANGLESTRIP,
             {At(0, 0, 0.5f, 0xFF00FF00), At(64, 0, 0.5f, 0xFF00FF00), At(0, 48, 0.5f, 0xFF00FF00), At(64, 48, 0.5f, 0xFF00FF00)}, 2);
        const std::pair<float, uint32_t> bands[] = {{0.25f, 0xFFFF0000}, {0.75f, 0xFF0000FF}};
        for (int i = 0; i < 2; ++i) {
            const float x = 1.5f + 31.0f * float(i);
            Draw(D3DPT_TRIANGLELIST,
                 {At(x, 1.3f, bands[i].first, bands[i].second), At(x + 27.7f, 7.1f, bands[i].first, bands[i].second),
                  At(x + 3.2f, 46.6f, bands[i].first, bands[i].second)},
                 1);
        }
        std::vector<uint32_t> frame = Frame();
        device->SetDepthStencilSurface(nullptr);
        depth->Release();
        return frame;
    };
    for (uint32_t func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func) {
        SCOPED_TRACE("function " + std::to_string(func));
        const std::vector<uint32_t> reference = frameWith(D3DFMT_D32F_LOCKABLE, func);
        // Every band's expected fate shows in the float buffer's frame.
        const bool nearer = func == D3DCMP_LESS || func == D3DCMP_LESSEQUAL || func == D3DCMP_NOTEQUAL || func == D3DCMP_ALWAYS;
        const bool level = func == D3DCMP_EQUAL || func == D3DCMP_LESSEQUAL || func == D3DCMP_GREATEREQUAL || func == D3DCMP_ALWAYS;
        const bool farther = func == D3DCMP_GREATER || func == D3DCMP_GREATEREQUAL || func == D3DCMP_NOTEQUAL || func == D3DCMP_ALWAYS;
        EXPECT_EQ(std::count(reference.begin(), reference.end(), 0xFFFF0000u) > 0, nearer);
        EXPECT_EQ(std::count(reference.begin(), reference.end(), 0xFF00FF00u) > 0, level);
        EXPECT_EQ(std::count(reference.begin(), reference.end(), 0xFF0000FFu) > 0, farther);
        for (D3DFORMAT format : {D3DFMT_D24S8, D3DFMT_D24X8})
            EXPECT_EQ(frameWith(format, func), reference) << "format " << format;
    }
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
}

// A user clip plane keeps what lies on its positive side: here x >= 0 in clip space, the right half.
TEST_F(Raster, UserClipPlanesCut) {
    UsePixelProgram("ps_color");
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    const float plane[4] = {1, 0, 0, 0};
    ASSERT_EQ(device->SetClipPlane(0, plane), D3D_OK);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    std::vector<Vertex> screen = {At(0, 0, 0, ~0u), At(64, 0, 0, ~0u), At(0, 48, 0, ~0u), At(64, 48, 0, ~0u)};
    Draw(D3DPT_TRIANGLESTRIP, screen, 2);
    std::vector<uint32_t> frame = Frame();
    EXPECT_EQ(frame[20 * 64 + 31], 0u) << "left of the plane";
    EXPECT_EQ(frame[20 * 64 + 32], ~0u) << "on and right of it";
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    Draw(D3DPT_TRIANGLESTRIP, screen, 2);
    EXPECT_EQ(Frame()[20 * 64 + 31], ~0u) << "disabled";
}

TEST_F(Raster, DrawingOutsideAScene) {
    UsePixelProgram("ps_color");
    std::vector<Vertex> v(3, At(0, 0, 0, 0));
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v.data(), sizeof(Vertex)), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL) << "present inside a scene";
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Indices beyond the vertex buffer are refused, not read.
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    device->CreateVertexBuffer(3 * sizeof(Vertex), 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
    device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    void* data = nullptr;
    ib->Lock(0, 0, &data, 0);
    static_cast<uint16_t*>(data)[2] = 7;
    ib->Unlock();
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    device->SetIndices(ib);
    device->BeginScene();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 2, 1), D3DERR_INVALIDCALL) << "past the indices";
    device->EndScene();
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

} // namespace

namespace {

// Stream 0 holds one triangle, stream 1 one colour per instance; additive blending counts the
// instances drawn.
class Instancing : public DeviceFixture {};

// Draws `instances` instances with `colours` per-instance colours (instance k adds 1 << (8 k));
// returns the draw's result and the pixel at (5, 5).
std::pair<HRESULT, uint32_t> DrawInstances(IDirect3DDevice9* device, uint32_t instances, uint32_t colours) {
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}, D3DDECL_END};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    device->CreateVertexDeclaration(elements, &declaration);
    IDirect3DVertexBuffer9* positions = nullptr;
    IDirect3DVertexBuffer9* colors = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    device->CreateVertexBuffer(3 * 16, 0, 0, D3DPOOL_MANAGED, &positions, nullptr);
    device->CreateVertexBuffer(colours * 4, 0, 0, D3DPOOL_MANAGED, &colors, nullptr);
    device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr);
    void* data = nullptr;
    positions->Lock(0, 0, &data, 0);
    const float triangle[12] = {-1, 1, 0.5f, 1, 3, 1, 0.5f, 1, -1, -3, 0.5f, 1};
    std::memcpy(data, triangle, sizeof triangle);
    positions->Unlock();
    colors->Lock(0, 0, &data, 0);
    for (uint32_t k = 0; k < colours; ++k) {
        const uint32_t colour = 0xFF000000u | (1u << (8 * (2 - k % 3)));
        std::memcpy(static_cast<uint8_t*>(data) + 4 * k, &colour, 4);
    }
    colors->Unlock();
    indices->Lock(0, 0, &data, 0);
    const uint16_t order[3] = {0, 1, 2};
    std::memcpy(data, order, sizeof order);
    indices->Unlock();
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    device->CreateVertexShaderByName("vs_transform", &vs);
    device->CreatePixelShaderByName("ps_color", &ps);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetVertexShaderConstantF(0, identity, 4);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, positions, 0, 16);
    device->SetStreamSource(1, colors, 0, 4);
    device->SetIndices(indices);
    device->SetStreamSourceFreq(0, (1u << 30) | instances); // indexed data
    device->SetStreamSourceFreq(1, (2u << 30) | 1);         // instance data, one element per instance
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    device->BeginScene();
    const HRESULT result = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    const uint32_t* frame = nullptr;
    uint32_t w = 0, h = 0;
    uint32_t pixel = 0;
    if (d3d9::PresentedFrame(device, 0, &frame, &w, &h))
        pixel = frame[5 * w + 5] & 0xFFFFFF;
    device->SetStreamSourceFreq(0, 1);
    device->SetStreamSourceFreq(1, 1);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetIndices(nullptr);
    for (IUnknownD3D* object : std::initializer_list<IUnknownD3D*>{declaration, positions, colors, indices, vs, ps})
        object->Release();
    return {result, pixel};
}

TEST_F(Instancing, DrawsRepeatWithPerInstanceData) {
    const auto [result, pixel] = DrawInstances(device, 3, 3);
    EXPECT_EQ(result, D3D_OK);
    EXPECT_EQ(pixel, 0x010101u) << "each instance added its own colour";
}

// Instances are transformed a group at a time: one whose data lies past its buffer stops the draw,
// and the instances before it are drawn.
TEST_F(Instancing, AnInstanceWithoutDataEndsTheDrawAfterTheOnesBefore) {
    const auto [result, pixel] = DrawInstances(device, 5, 2);
    EXPECT_EQ(result, D3DERR_INVALIDCALL);
    EXPECT_EQ(pixel, 0x010100u);
}

} // namespace

namespace {

class CubeMaps : public DeviceFixture {};

// Each face carries its index in red; the +X face is blue in its top half. Texture coordinate 0
// holds the direction looked along.
TEST_F(CubeMaps, DirectionsPickTheirFaceAndPlace) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    for (uint32_t face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x] =
                    0xFF000000u | (face * 40u) << 16 | (face == 0 && y < 2 ? 0xFFu : 0u);
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    struct V {
        float x, y, z, w;
        float direction[3];
    };
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    device->CreateVertexDeclaration(elements, &declaration);
    device->CreateVertexShaderByName("vs_transform", &vs);
    ASSERT_EQ(device->CreatePixelShaderByName("ps_cube_color", &ps), D3D_OK);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetVertexShaderConstantF(0, identity, 4);
    device->SetVertexDeclaration(declaration);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetTexture(0, cube);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct Case {
        float direction[3];
        uint32_t expected;
    };
    const Case cases[] = {
        {{1, 0.5f, 0}, 0xFF0000FF},   // +X, above the middle: the blue top half
        {{1, -0.5f, 0}, 0xFF000000},  // +X, below
        {{-1, 0.2f, 0.1f}, 0xFF280000}, {{0.1f, 1, 0}, 0xFF500000}, {{0, -1, 0.3f}, 0xFF780000},
        {{0.2f, 0, 1}, 0xFFA00000},   {{0, 0.1f, -1}, 0xFFC80000},
    };
    for (const Case& c : cases) {
        const V strip[4] = {{-1, 1, 0.5f, 1, {c.direction[0], c.direction[1], c.direction[2]}},
                            {1, 1, 0.5f, 1, {c.direction[0], c.direction[1], c.direction[2]}},
                            {-1, -1, 0.5f, 1, {c.direction[0], c.direction[1], c.direction[2]}},
                            {1, -1, 0.5f, 1, {c.direction[0], c.direction[1], c.direction[2]}}};
        device->BeginScene();
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(V)), D3D_OK);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        const uint32_t* frame = nullptr;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(d3d9::PresentedFrame(device, 0, &frame, &w, &h));
        EXPECT_EQ(frame[10 * w + 10], c.expected) << c.direction[0] << "," << c.direction[1] << "," << c.direction[2];
    }
    device->SetTexture(0, nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    for (IUnknownD3D* object : std::initializer_list<IUnknownD3D*>{cube, declaration, vs, ps})
        object->Release();
}

} // namespace

namespace {

// Programs as an effect outside the platform would register them: twelve varyings, discard, a
// written depth and the face side.
void OutsideVertex(const d3d9::VertexInput& in, const d3d9::PipelineState&, d3d9::VertexOutput& out) {
    std::memcpy(out.position, in.position, sizeof out.position);
    for (int k = 0; k < d3d9::kVaryingCount; ++k) {
        out.varyings[k][0] = in.texcoord[0][0] * float(k + 1);
        out.varyings[k][1] = in.color[0][k % 3];
        out.varyings[k][2] = 0;
        out.varyings[k][3] = 1;
    }
}

void OutsidePixel(const float v[d3d9::kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    if (v[0][0] < 0.5f) {
        context.discarded = true;
        return;
    }
    c[0] = v[11][0] / 12;
    c[1] = context.frontFace ? 1.0f : 0.0f;
    c[2] = v[8][1];
    c[3] = 1;
    context.depth = 0.25f;
    context.depthWritten = true;
}

} // namespace

TEST_F(Raster, RegisteredProgramsDrawWithTwelveVaryingsDiscardAndWrittenDepth) {
    d3d9::BuiltinProgram vertex{"outside_vertex", true, OutsideVertex, nullptr};
    d3d9::BuiltinProgram pixel{"outside_pixel", false, nullptr, OutsidePixel, 12, true};
    // Registration is once per name and kind, and refuses what it cannot run.
    static const bool registered = d3d9::RegisterProgram(vertex) && d3d9::RegisterProgram(pixel);
    ASSERT_TRUE(registered);
    EXPECT_FALSE(d3d9::RegisterProgram(pixel)) << "a second program of the same name";
    EXPECT_FALSE(d3d9::RegisterProgram(d3d9::BuiltinProgram{"ps_color", false, nullptr, OutsidePixel}));
    EXPECT_FALSE(d3d9::RegisterProgram(d3d9::BuiltinProgram{"outside_wide", false, nullptr, OutsidePixel, 13}));
    EXPECT_FALSE(d3d9::RegisterProgram(d3d9::BuiltinProgram{"outside_empty", false, nullptr, nullptr}));

    IDirect3DVertexShader9* outsideVs = nullptr;
    ASSERT_EQ(device->CreateVertexShaderByName("outside_vertex", &outsideVs), D3D_OK);
    UsePixelProgram("outside_pixel");
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr), D3D_OK);
    device->SetDepthStencilSurface(depth);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
    device->SetVertexShader(outsideVs);
    const uint32_t blue = 0xFF0000FF;
    Draw(D3DPT_TRIANGLESTRIP, {At(0, 0, 0.9f, blue, 0), At(64, 0, 0.9f, blue, 1), At(0, 48, 0.9f, blue, 0), At(64, 48, 0.9f, blue, 1)}, 2);
    std::vector<uint32_t> frame = Frame();
    EXPECT_EQ(frame[20 * 64 + 10], 0u) << "discarded";
    const uint32_t kept = frame[20 * 64 + 50];
    EXPECT_NEAR(double((kept >> 16) & 255), (50.0 / 64) * 255, 3) << "varying 11, interpolated";
    EXPECT_EQ((kept >> 8) & 255, 255u) << "front face";
    EXPECT_EQ(kept & 255, 255u) << "varying 8 carries colour 0's blue";
    // The written depth (0.25) is what the buffer keeps: a quad at 0.5 passes only where nothing
    // was drawn.
    device->SetVertexShader(vs);
    UsePixelProgram("ps_color");
    Draw(D3DPT_TRIANGLESTRIP, {At(0, 0, 0.5f, ~0u), At(64, 0, 0.5f, ~0u), At(0, 48, 0.5f, ~0u), At(64, 48, 0.5f, ~0u)}, 2);
    frame = Frame();
    EXPECT_EQ(frame[20 * 64 + 10], ~0u);
    EXPECT_EQ(frame[20 * 64 + 50], kept);
    device->SetDepthStencilSurface(nullptr);
    depth->Release();
    outsideVs->Release();
}

namespace {

// Pixel programs that choose the level themselves: mode 0 level 2 by number, 1 a bias of +3 on
// the derived level, 2 a projective lookup at (u, v) / 2 with the derived level.
template <int mode>
void LevelChoosingPixel(const float v[d3d9::kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    if (mode == 0) {
        d3d9::SampleTextureLod(context, 0, v[0][0], v[0][1], 2, c);
    } else if (mode == 1) {
        d3d9::SampleTextureBias(context, 0, v[0][0], v[0][1], 3, c);
    } else {
        const float q[4] = {v[0][0], v[0][1], 0, 2};
        const float dx[4] = {context.ddx[0][0], context.ddx[0][1], 0, 0}, dy[4] = {context.ddy[0][0], context.ddy[0][1], 0, 0};
        d3d9::SampleTextureProj(context, 0, q, dx, dy, c);
    }
}

} // namespace

// A 64x64 texture whose levels are told apart by their blue (level × 40) and whose top level has
// a red ramp across: drawn one texel per pixel, level 0 is chosen unless the program says otherwise.
TEST_F(Raster, ProgramsSampleAtAGivenLevelWithABiasAndProjectively) {
    static const bool registered =
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"level_by_number", false, nullptr, LevelChoosingPixel<0>, 1}) &&
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"level_with_bias", false, nullptr, LevelChoosingPixel<1>, 1}) &&
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"level_projective", false, nullptr, LevelChoosingPixel<2>, 1});
    ASSERT_TRUE(registered);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
        D3DLOCKED_RECT locked;
        texture->LockRect(level, &locked, nullptr, 0);
        const uint32_t size = 64u >> level;
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                static_cast<uint32_t*>(locked.pBits)[y * uint32_t(locked.Pitch / 4) + x] =
                    0xFF000000u | (level == 0 ? x * 4 : 0) << 16 | level * 40;
        texture->UnlockRect(level);
    }
    device->SetTexture(0, texture);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    // One texel per pixel: u = x / 64, v = y / 64.
    const std::vector<Vertex> quad = {At(0, 0, 0, ~0u, 0, 0), At(64, 0, 0, ~0u, 1, 0), At(0, 48, 0, ~0u, 0, 0.75f),
                                      At(64, 48, 0, ~0u, 1, 0.75f)};
    struct Case {
        const char* program;
        uint32_t blue, red; // at pixel (40, 20)
    } cases[] = {{"ps_texture", 0, 160}, {"level_by_number", 80, 0}, {"level_with_bias", 120, 0}, {"level_projective", 0, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        UsePixelProgram(c.program);
        Draw(D3DPT_TRIANGLESTRIP, quad, 2);
        const uint32_t pixel = Frame()[20 * 64 + 40];
        EXPECT_EQ(pixel & 255, c.blue) << "level";
        EXPECT_EQ((pixel >> 16) & 255, c.red) << "place on the top level";
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

namespace {

// Random perspective triangles (some reaching through the near plane), with colours, texture
// coordinates beyond 0 to 1 and alpha below one.
std::vector<Vertex> RandomTriangles(uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1), place(-1.3f, 1.3f), uv(-2, 3);
    std::vector<Vertex> out;
    for (int i = 0; i < 3 * count; ++i) {
        const float w = 0.3f + 2 * unit(random);
        out.push_back({place(random) * w, place(random) * w, (unit(random) * 1.1f - 0.05f) * w, w,
                       uint32_t(random()) | 0x40000000u, uv(random), uv(random)});
    }
    return out;
}

} // namespace

namespace {

// Programs that count their runs, and those on a thread other than gCaller.
std::thread::id gCaller;
std::atomic<uint32_t> gProbeRuns{0}, gProbeRunsElsewhere{0};

void NoteThread() {
    gProbeRuns.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() != gCaller)
        gProbeRunsElsewhere.fetch_add(1, std::memory_order_relaxed);
}

void ThreadProbeVertex(const d3d9::VertexInput& in, const d3d9::PipelineState&, d3d9::VertexOutput& out) {
    NoteThread();
    std::memcpy(out.position, in.position, sizeof out.position);
    std::memcpy(out.varyings[1], in.color[0], sizeof out.varyings[1]);
}

void ThreadProbePixel(const float v[d3d9::kVaryingCount][4], const d3d9::PixelContext&, float c[4]) {
    NoteThread();
    std::memcpy(c, v[1], 4 * sizeof(float));
}

bool ThreadProbesRegistered() {
    static const bool registered =
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"thread_probe_vertex", true, ThreadProbeVertex, nullptr}) &&
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"thread_probe_pixel", false, nullptr, ThreadProbePixel, 2});
    return registered;
}

} // namespace

// A frame (the draw's bounds) under 8192 pixels is drawn on the calling thread alone, its vertices
// and set-up too, however many triangles it has and raster threads there are; on a crowded machine
// so is one of a few hundred pixels square.
TEST_F(Raster, SmallFramesAreDrawnOnTheCallingThread) {
    ASSERT_TRUE(ThreadProbesRegistered());
    IDirect3DVertexShader9* probeVs = nullptr;
    ASSERT_EQ(device->CreateVertexShaderByName("thread_probe_vertex", &probeVs), D3D_OK);
    device->SetVertexShader(probeVs);
    UsePixelProgram("thread_probe_pixel");
    // Enough triangles for the set-up to be shared out in tasks where the frame is large.
    const std::vector<Vertex> triangles = RandomTriangles(5, 1500);
    struct Case {
        uint32_t width, height;
        RECT scissor; // empty: none
        int32_t busy; // threads of other programs (negative: as the system tells)
    };
    const Case cases[] = {{64, 64, {}, -1}, {640, 480, {300, 200, 390, 290}, -1}, {320, 240, {}, 64}};
    gCaller = std::this_thread::get_id();
    d3d9::SetRasterThreadCount(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " busy " << c.busy);
        d3d9::SetRasterProcessorsBusyElsewhere(c.busy);
        OwnTarget own = BindOwnTarget(c.width, c.height, D3DFMT_A8R8G8B8);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissor.right > c.scissor.left);
        device->SetScissorRect(&c.scissor);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
        gProbeRuns = 0;
        gProbeRunsElsewhere = 0;
        Draw(D3DPT_TRIANGLELIST, triangles, uint32_t(triangles.size() / 3));
        EXPECT_GT(gProbeRuns.load(), 3 * 1500u) << "every vertex and some pixels";
        EXPECT_EQ(gProbeRunsElsewhere.load(), 0u);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
        ReleaseOwnTarget(own);
    }
    d3d9::SetRasterProcessorsBusyElsewhere(-1);
    d3d9::SetRasterThreadCount(0);
    device->SetVertexShader(vs);
    probeVs->Release();
}

// On a crowded machine the raster threads sleep between jobs instead of spinning, and every task
// of every job is still drawn before the draw returns: the bytes of a free machine, byte for byte.
TEST_F(Raster, ACrowdedMachineDrawsTheSameBytes) {
    ASSERT_TRUE(ThreadProbesRegistered());
    IDirect3DVertexShader9* probeVs = nullptr;
    ASSERT_EQ(device->CreateVertexShaderByName("thread_probe_vertex", &probeVs), D3D_OK);
    device->SetVertexShader(probeVs);
    UsePixelProgram("thread_probe_pixel");
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // A frame just over what a crowded machine draws on the calling thread alone, and enough
    // triangles for the set-up to be shared out in tasks.
    constexpr int kSide = 384;
    const std::vector<Vertex> triangles = RandomTriangles(9, 600);
    OwnTarget own = BindOwnTarget(kSide, kSide, D3DFMT_A8R8G8B8);
    gCaller = std::this_thread::get_id();
    d3d9::SetRasterThreadCount(8);
    std::vector<uint32_t> frames[2];
    for (int busy : {0, 64}) {
        d3d9::SetRasterProcessorsBusyElsewhere(busy);
        // Several draws in a row, as the threads' waits between jobs are what differ.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1, 0);
        gProbeRuns = 0;
        for (int draw = 0; draw < 3; ++draw)
            Draw(D3DPT_TRIANGLELIST, triangles, uint32_t(triangles.size() / 3));
        EXPECT_GT(gProbeRuns.load(), 3 * 3 * 600u);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(own.target->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                frames[busy ? 1 : 0].push_back(static_cast<const uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x]);
        own.target->UnlockRect();
    }
    d3d9::SetRasterProcessorsBusyElsewhere(-1);
    d3d9::SetRasterThreadCount(0);
    EXPECT_TRUE(frames[0] == frames[1]) << "the frame depends on how busy the machine is";
    ReleaseOwnTarget(own);
    device->SetVertexShader(vs);
    probeVs->Release();
}

namespace {

// A registered program with both functions: the texel at texture coordinate 0 times colour 0, its
// pixels discarded where the texel's green is low.
void ProbePixel(const float v[d3d9::kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    float texel[4];
    d3d9::SampleTextureGrad(context, 0, v[0][0], v[0][1], context.ddx[0], context.ddy[0], texel);
    if (texel[1] < 0.2f) {
        context.discarded = true;
        return;
    }
    for (int i = 0; i < 4; ++i)
        c[i] = texel[i] * v[1][i];
}

void ProbeQuad(const float v[d3d9::kVaryingCount][4][4], const d3d9::PixelContext& context, uint32_t& mask,
               float c[4][4]) {
    float texels[4][4];
    d3d9::SampleTextureGradQuad(context, 0, v[0][0], v[0][1], context.ddx[0], context.ddy[0], mask, texels);
    for (int p = 0; p < 4; ++p) {
        if (texels[p][1] < 0.2f)
            mask &= ~(1u << p);
        for (int i = 0; i < 4; ++i)
            c[p][i] = texels[p][i] * v[1][i][p];
    }
}

// ProbeQuad over a run of quads, as a program shading runs gets them.
void ProbeRun(d3d9::QuadRun& run, const d3d9::PixelContext& context) {
    for (uint32_t q = 0; q < run.count; ++q) {
        float v[d3d9::kVaryingCount][4][4];
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 4; ++i)
                std::memcpy(v[k][i], &run.varyings[k][i][4 * q], sizeof v[k][i]);
        const float ddx[2] = {run.ddx[q][0], run.ddx[q][1]}, ddy[2] = {run.ddy[q][0], run.ddy[q][1]};
        float texels[4][4];
        d3d9::SampleTextureGradQuad(context, 0, v[0][0], v[0][1], ddx, ddy, run.mask[q], texels);
        for (int p = 0; p < 4; ++p) {
            if (texels[p][1] < 0.2f)
                run.mask[q] &= ~(1u << p);
            for (int i = 0; i < 4; ++i)
                run.color[i][4 * q + p] = texels[p][i] * v[1][i][p];
        }
    }
}

} // namespace

namespace {

// Long thin triangles in every direction through a target, whose rows each cross an edge or two.
std::vector<Vertex> Slivers(uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-1.2f, 1.2f), thin(0.002f, 0.05f), uv(-2, 3);
    std::vector<Vertex> out;
    for (int i = 0; i < count; ++i) {
        const float x0 = place(random), y0 = place(random), x1 = place(random), y1 = place(random);
        const float t = thin(random);
        const float corners[3][2] = {{x0, y0}, {x1, y1}, {x1 + t * (y1 - y0), y1 - t * (x1 - x0)}};
        for (const auto& c : corners)
            out.push_back({c[0], c[1], 0.3f + 0.4f * std::fabs(c[0]), 1.0f, uint32_t(random()) | 0x40000000u,
                           uv(random), uv(random)});
    }
    return out;
}

// RandomTriangles followed by Slivers.
std::vector<Vertex> TrianglesAndSlivers(uint32_t seed, int count, uint32_t sliverSeed, int slivers) {
    std::vector<Vertex> out = RandomTriangles(seed, count);
    const std::vector<Vertex> thin = Slivers(sliverSeed, slivers);
    out.insert(out.end(), thin.begin(), thin.end());
    return out;
}

} // namespace

// Triangles over many tiles, large ones and slivers, with odd bounds: the quad loops' runs of fully
// covered quads and their edges draw the bytes of the general loop, for textures whose level no
// footprint changes (one level, or no mip filter with one filter both ways), for other shaders, and
// for colours out of range (not a number, -0, beyond 1) held and converted alike.
TEST_F(Raster, QuadRunsAcrossTilesDrawTheSameBytes) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* program;
        uint32_t levels, minFilter, magFilter, mipFilter, zFunc;
        bool blend;
        float constant[4] = {0.2f, 0.9f, 0.4f, 0.7f};
    } cases[] = {
        {"ps_texture_color", 1, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_LESSEQUAL, true},
        {"ps_texture", 0, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, D3DCMP_GREATER, false},
        {"ps_texture_color", 0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_LESS, true},
        {"ps_color", 1, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, D3DCMP_LESSEQUAL, false},
        {"ps_constant", 1, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, D3DCMP_ALWAYS, true},
        {"ps_constant", 1, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, D3DCMP_ALWAYS, true, {1.5f, kNan, -0.0f, 0.6f}},
        {"ps_constant", 1, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, D3DCMP_ALWAYS, false, {-2.0f, kNan, 1.5f, kNan}},
        {"ps_constant", 1, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, D3DCMP_ALWAYS, true, {0.3f, 0.2f, 0.9f, kNan}},
    };
    constexpr uint32_t kW = 203, kH = 141;
    std::vector<Vertex> triangles = TrianglesAndSlivers(7, 40, 11, 60);
    OwnTarget own = BindOwnTarget(kW, kH, D3DFMT_A8R8G8B8);
    IDirect3DSurface9* const target = own.target;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " levels " + std::to_string(c.levels) + " mip " + std::to_string(c.mipFilter));
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(32, 32, c.levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        std::mt19937 random(c.levels + c.zFunc);
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
            D3DLOCKED_RECT locked;
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            texture->LockRect(level, &locked, nullptr, 0);
            for (uint32_t y = 0; y < desc.Height; ++y)
                for (uint32_t x = 0; x < desc.Width; ++x)
                    static_cast<uint32_t*>(locked.pBits)[y * uint32_t(locked.Pitch / 4) + x] = uint32_t(random());
            texture->UnlockRect(level);
        }
        device->SetTexture(0, texture);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, c.minFilter);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.magFilter);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter);
        device->SetPixelShaderConstantF(0, c.constant, 1);
        device->SetRenderState(D3DRS_ZFUNC, c.zFunc);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        UsePixelProgram(c.program);
        std::vector<std::vector<uint32_t>> frames;
        for (d3d9::RasterPixelPath path :
             {d3d9::RasterPixelPath::kBest, d3d9::RasterPixelPath::kSse2, d3d9::RasterPixelPath::kGeneral}) {
            d3d9::SetRasterPixelPath(path);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80336699, 0.5f, 0);
            Draw(D3DPT_TRIANGLELIST, triangles, uint32_t(triangles.size() / 3));
            frames.push_back(TargetPixels(target, kW, kH));
        }
        d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
        EXPECT_TRUE(frames[0] == frames[2]) << "the quad loop differs from the general loop";
        EXPECT_TRUE(frames[1] == frames[2]) << "the SSE2 quad loop differs from the general loop";
        int drawn = 0;
        for (uint32_t p : frames[2])
            drawn += p != 0x80336699;
        EXPECT_GT(drawn, int(kW * kH) / 4) << "too little drawn to compare";
        device->SetTexture(0, nullptr);
        texture->Release();
    }
    ReleaseOwnTarget(own);
}

namespace {

// A registered program with colours beyond 0 to 1 from its texture coordinate and colour; the second
// kind is not a number in green where u > 1.
template <bool kNan>
float WideChannel(float u, float v, const float color[4], int i) {
    switch (i) {
    case 0: return u * 3 - 1;
    case 1: return kNan && u > 1 ? std::numeric_limits<float>::quiet_NaN() : color[1] * 2 - 0.5f;
    case 2: return v - 1;
    default: return color[3] * 1.5f;
    }
}

template <bool kNan>
void WidePixel(const float v[d3d9::kVaryingCount][4], const d3d9::PixelContext&, float c[4]) {
    for (int i = 0; i < 4; ++i)
        c[i] = WideChannel<kNan>(v[0][0], v[0][1], v[1], i);
}

template <bool kNan>
void WideQuad(const float v[d3d9::kVaryingCount][4][4], const d3d9::PixelContext&, uint32_t&, float c[4][4]) {
    for (int p = 0; p < 4; ++p) {
        const float color[4] = {v[1][0][p], v[1][1][p], v[1][2][p], v[1][3][p]};
        for (int i = 0; i < 4; ++i)
            c[p][i] = WideChannel<kNan>(v[0][0][p], v[0][1][p], color, i);
    }
}

template <bool kNan>
void WideRun(d3d9::QuadRun& run, const d3d9::PixelContext&) {
    for (uint32_t lane = 0; lane < 4 * run.count; ++lane) {
        const float color[4] = {run.varyings[1][0][lane], run.varyings[1][1][lane], run.varyings[1][2][lane],
                                run.varyings[1][3][lane]};
        for (int i = 0; i < 4; ++i)
            run.color[i][lane] = WideChannel<kNan>(run.varyings[0][0][lane], run.varyings[0][1][lane], color, i);
    }
}

} // namespace

// Registered quad programs over many tiles, large triangles and slivers: their coverage, varyings,
// depth and colour writes (opaque, added and weighed by source alpha, colours out of range and not a
// number) and the white pixels that adding leaves out draw the bytes of the general loop.
TEST_F(Raster, QuadProgramsAcrossTilesDrawTheSameBytes) {
    static const bool registered =
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"wide_numbers", false, nullptr, WidePixel<false>, 2, false,
                                                   WideQuad<false>, true}) &&
        d3d9::RegisterProgram(
            d3d9::BuiltinProgram{"wide_nan", false, nullptr, WidePixel<true>, 2, false, WideQuad<true>}) &&
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"wide_numbers_runs", false, nullptr, WidePixel<false>, 2, false,
                                                   WideQuad<false>, true, WideRun<false>}) &&
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"wide_nan_runs", false, nullptr, WidePixel<true>, 2, false,
                                                   WideQuad<true>, false, WideRun<true>}) &&
        // Reading every varying: shorter runs, their lanes laid closer together.
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"wide_nan_runs_all", false, nullptr, WidePixel<true>,
                                                   uint32_t(d3d9::kVaryingCount), false, WideQuad<true>, false, WideRun<true>});
    ASSERT_TRUE(registered);
    enum Blend { kOpaque, kAdd, kAlpha };
    struct Case {
        const char* program;
        Blend blend;
        bool depthWrite;
        D3DFORMAT target;
    } cases[] = {
        {"wide_numbers", kAdd, false, D3DFMT_A8R8G8B8},  // white pixels left out
        {"wide_numbers", kAdd, false, D3DFMT_X8R8G8B8},
        {"wide_nan", kAdd, true, D3DFMT_A8R8G8B8},
        {"wide_nan", kAlpha, true, D3DFMT_X8R8G8B8},
        {"wide_numbers", kAlpha, false, D3DFMT_A8R8G8B8},
        {"wide_numbers", kOpaque, true, D3DFMT_X8R8G8B8},
        {"wide_nan", kOpaque, false, D3DFMT_A8R8G8B8},
        // Shaded a run of quads at a time.
        {"wide_numbers_runs", kAdd, false, D3DFMT_A8R8G8B8},
        {"wide_nan_runs", kAlpha, true, D3DFMT_X8R8G8B8},
        {"wide_nan_runs", kOpaque, false, D3DFMT_A8R8G8B8},
        {"wide_nan_runs_all", kAlpha, true, D3DFMT_A8R8G8B8},
    };
    constexpr uint32_t kW = 203, kH = 141;
    std::vector<Vertex> triangles = TrianglesAndSlivers(5, 40, 13, 60);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(kW, kH, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr), D3D_OK);
    IDirect3DSurface9* autoDepth = nullptr;
    device->GetDepthStencilSurface(&autoDepth);
    device->SetDepthStencilSurface(depth);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " blend " + std::to_string(int(c.blend)) + " depth write " +
                     std::to_string(c.depthWrite));
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(kW, kH, c.target, D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr), D3D_OK);
        device->SetRenderTarget(0, target);
        device->SetRenderState(D3DRS_ZWRITEENABLE, c.depthWrite);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend != kOpaque);
        device->SetRenderState(D3DRS_SRCBLEND, c.blend == kAdd ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, c.blend == kAdd ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
        UsePixelProgram(c.program);
        std::vector<std::vector<uint32_t>> frames;
        for (d3d9::RasterPixelPath path :
             {d3d9::RasterPixelPath::kBest, d3d9::RasterPixelPath::kSse2, d3d9::RasterPixelPath::kGeneral}) {
            d3d9::SetRasterPixelPath(path);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xC0A08070, 0.8f, 0);
            Draw(D3DPT_TRIANGLELIST, triangles, uint32_t(triangles.size() / 3));
            frames.push_back(TargetPixels(target, kW, kH));
        }
        d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
        const std::vector<uint32_t>& general = frames[2];
        int differing[2] = {}, drawn = 0, white = 0;
        for (size_t i = 0; i < general.size(); ++i) {
            for (int path = 0; path < 2; ++path)
                differing[path] += frames[size_t(path)][i] != general[i];
            drawn += (general[i] & 0xFFFFFF) != 0xA08070;
            white += (general[i] & 0xFFFFFF) == 0xFFFFFF;
        }
        EXPECT_EQ(differing[0], 0) << "the quad programs' loop differs from the general loop";
        EXPECT_EQ(differing[1], 0) << "the quad programs' loop held to SSE2 differs from the general loop";
        EXPECT_GT(drawn, int(kW * kH) / 4) << "too little drawn to compare";
        if (c.blend == kAdd) {
            EXPECT_GT(white, int(kW * kH) / 20) << "too few white pixels for the quad loop to leave out";
        }
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->SetRenderTarget(0, back);
        back->Release();
        target->Release();
    }
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device->SetDepthStencilSurface(autoDepth);
    D3DRelease(autoDepth);
    depth->Release();
}

namespace {

// The side a triangle is seen from, in green (front) and blue (counter-clockwise on screen), beside
// its texture coordinate in red.
void SidePixel(const float v[d3d9::kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    c[0] = v[0][0];
    c[1] = context.frontFace ? 1.0f : 0.0f;
    c[2] = context.counterClockwise ? 1.0f : 0.0f;
    c[3] = 1;
}

void SideQuad(const float v[d3d9::kVaryingCount][4][4], const d3d9::PixelContext& context, uint32_t&, float c[4][4]) {
    for (int p = 0; p < 4; ++p) {
        const float pixel[d3d9::kVaryingCount][4] = {{v[0][0][p]}};
        SidePixel(pixel, context, c[p]);
    }
}

void SideRun(d3d9::QuadRun& run, const d3d9::PixelContext& context) {
    for (uint32_t lane = 0; lane < 4 * run.count; ++lane) {
        run.color[0][lane] = run.varyings[0][0][lane];
        run.color[1][lane] = context.frontFace ? 1.0f : 0.0f;
        run.color[2][lane] = context.counterClockwise ? 1.0f : 0.0f;
        run.color[3][lane] = 1;
    }
}

} // namespace

// Small triangles side by side share runs of quads; those seen from the other side go into runs of
// their own, so that a program shading a run sees each triangle's side.
TEST_F(Raster, RunsOfSmallTrianglesShowEachItsOwnSide) {
    static const bool registered = d3d9::RegisterProgram(
        d3d9::BuiltinProgram{"side_runs", false, nullptr, SidePixel, 1, false, SideQuad, true, SideRun});
    ASSERT_TRUE(registered);
    constexpr uint32_t kW = 150, kH = 100;
    constexpr int kColumns = 25, kRows = 16;
    std::mt19937 random(3);
    std::vector<Vertex> cells;
    auto corner = [&](int i, int j) {
        return Vertex{-1 + 2.0f * float(i) / kColumns, -1 + 2.0f * float(j) / kRows, 0.5f, 1, ~0u,
                      float(i * 7 + j) / 200, 0};
    };
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i)
            for (std::array<Vertex, 3> t : {std::array{corner(i, j), corner(i + 1, j), corner(i, j + 1)},
                                            std::array{corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)}}) {
                if (random() % 2)
                    std::swap(t[1], t[2]);
                cells.insert(cells.end(), t.begin(), t.end());
            }
    OwnTarget own = BindOwnTarget(kW, kH, D3DFMT_X8R8G8B8);
    UsePixelProgram("side_runs");
    device->SetRenderState(D3DRS_ZENABLE, 0);
    std::vector<std::vector<uint32_t>> frames;
    for (d3d9::RasterPixelPath path : {d3d9::RasterPixelPath::kBest, d3d9::RasterPixelPath::kGeneral}) {
        d3d9::SetRasterPixelPath(path);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        Draw(D3DPT_TRIANGLELIST, cells, uint32_t(cells.size() / 3));
        frames.push_back(TargetPixels(own.target, kW, kH));
    }
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    int front = 0, back = 0;
    for (uint32_t p : frames[1]) {
        front += (p & 0xFF00) == 0xFF00;
        back += (p & 0xFF00) == 0;
    }
    EXPECT_GT(front, int(kW * kH) / 4);
    EXPECT_GT(back, int(kW * kH) / 4);
    EXPECT_TRUE(frames[0] == frames[1]) << "the runs differ from the general loop";
    ReleaseOwnTarget(own);
}

// Layers drawn without depth writes over a depth buffer that earlier triangles wrote, as a terrain's
// detail passes over its base: the quads they lose to the stored depths (wholly, in part, along a
// block's mixed depths, at tile, target and scissor edges) are left out by the quad loops exactly as
// the general loop leaves out their pixels, for LESS, LESSEQUAL and EQUAL, quads shaded one at a time,
// in runs, or pixel by pixel.
TEST_F(Raster, LayersWithoutDepthWritesDrawTheSameBytesBehindWrittenDepth) {
    static const bool registered =
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"layer_quads", false, nullptr, WidePixel<false>, 2, false,
                                                   WideQuad<false>, true}) &&
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"layer_runs", false, nullptr, WidePixel<false>, 2, false,
                                                   WideQuad<false>, true, WideRun<false>}) &&
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"layer_pixels", false, nullptr, WidePixel<true>, 2});
    ASSERT_TRUE(registered);
    struct Case {
        const char* program;
        uint32_t zFunc;
        float lift; // added to the layer's depth in clip space (times w)
        bool scissor;
        bool shows; // whether a good part of the layer passes
    } cases[] = {
        {"layer_runs", D3DCMP_LESSEQUAL, 0, false, true}, // the same triangles again: the nearest pass
        {"layer_runs", D3DCMP_EQUAL, 0, true, true},
        {"layer_runs", D3DCMP_LESS, 0, false, false}, // nothing passes
        {"layer_runs", D3DCMP_LESS, -0.02f, true, true}, // a little nearer: partly hidden
        {"layer_quads", D3DCMP_LESSEQUAL, 0.01f, false, false}, // a little farther: nearly all hidden
        {"layer_quads", D3DCMP_LESS, -0.3f, true, true},
        {"layer_pixels", D3DCMP_LESSEQUAL, -0.05f, false, true},
        {"layer_pixels", D3DCMP_EQUAL, 0, true, true},
    };
    constexpr uint32_t kW = 203, kH = 141;
    std::vector<Vertex> hills = TrianglesAndSlivers(17, 60, 19, 40);
    OwnTarget own = BindOwnTarget(kW, kH, D3DFMT_X8R8G8B8);
    IDirect3DSurface9* const target = own.target;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " func " + std::to_string(c.zFunc) + " lift " + std::to_string(c.lift) +
                     (c.scissor ? " scissor" : ""));
        std::vector<Vertex> layer = hills;
        for (Vertex& v : layer)
            v.z += c.lift * v.w;
        // The hills with depth writes, over the whole target.
        auto drawHills = [&] {
            device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 0.9f, 0);
            device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
            UsePixelProgram("ps_color");
            Draw(D3DPT_TRIANGLELIST, hills, uint32_t(hills.size() / 3));
        };
        const RECT scissor{5, 3, 190, 133};
        std::vector<std::vector<uint32_t>> frames;
        for (d3d9::RasterPixelPath path :
             {d3d9::RasterPixelPath::kBest, d3d9::RasterPixelPath::kSse2, d3d9::RasterPixelPath::kGeneral}) {
            d3d9::SetRasterPixelPath(path);
            drawHills(); // part of the target keeps the cleared depth
            device->SetScissorRect(&scissor);
            device->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissor);
            device->SetRenderState(D3DRS_ZFUNC, c.zFunc);
            device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            UsePixelProgram(c.program);
            Draw(D3DPT_TRIANGLELIST, layer, uint32_t(layer.size() / 3));
            frames.push_back(TargetPixels(target, kW, kH));
        }
        d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
        // Against the base alone: how many pixels the layer changed.
        drawHills();
        const std::vector<uint32_t> base = TargetPixels(target, kW, kH);
        int differing[2] = {}, layered = 0, covered = 0;
        for (size_t i = 0; i < base.size(); ++i) {
            for (int path = 0; path < 2; ++path)
                differing[path] += frames[size_t(path)][i] != frames[2][i];
            layered += frames[2][i] != base[i];
            covered += base[i] != 0xFF204060;
        }
        EXPECT_EQ(differing[0], 0) << "the quad loop differs from the general loop";
        EXPECT_EQ(differing[1], 0) << "the SSE2 quad loop differs from the general loop";
        EXPECT_GT(covered, int(kW * kH) / 2) << "too little drawn to hide anything";
        if (c.zFunc == D3DCMP_LESS && c.lift == 0) {
            EXPECT_EQ(layered, 0) << "a layer at the written depths passed LESS";
        }
        if (c.shows) {
            EXPECT_GT(layered, int(kW * kH) / 20) << "too little of the layer drawn to compare";
        }
    }
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    ReleaseOwnTarget(own);
}

namespace {

// A grid of two triangles a cell over the target and a little beyond, its depth and texture
// coordinates varying across it: no two of its triangles share a pixel.
std::vector<Vertex> Grid(int columns, int rows) {
    auto corner = [&](int i, int j) {
        const float x = -1.1f + 2.2f * float(i) / float(columns), y = -1.1f + 2.2f * float(j) / float(rows);
        const float z = 0.4f + 0.2f * std::sin(3 * x) * std::cos(2 * y);
        return Vertex{x, y, z, 1, 0xFF000000u | uint32_t(i * 37 % 256) << 16 | uint32_t(j * 53 % 256) << 8 | 0x40u,
                      0.2f + 0.5f * float(i) / float(columns), 3 * float(j) / float(rows)};
    };
    std::vector<Vertex> out;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            for (auto [a, b] : {std::pair{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}})
                out.push_back(corner(i + a, j + b));
    return out;
}

// WideRun's colours with the pixels where u > 0.6 discarded, and the same pixel by pixel.
void WidePixelDiscarding(const float v[d3d9::kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    WidePixel<false>(v, context, c);
    context.discarded = v[0][0] > 0.6f;
}

void WideQuadDiscarding(const float v[d3d9::kVaryingCount][4][4], const d3d9::PixelContext& context,
                        uint32_t& mask, float c[4][4]) {
    WideQuad<false>(v, context, mask, c);
    for (int p = 0; p < 4; ++p)
        if (v[0][0][p] > 0.6f)
            mask &= ~(1u << p);
}

void WideRunDiscarding(d3d9::QuadRun& run, const d3d9::PixelContext& context) {
    WideRun<false>(run, context);
    for (uint32_t lane = 0; lane < 4 * run.count; ++lane)
        if (run.varyings[0][0][lane] > 0.6f)
            run.mask[lane / 4] &= ~(1u << (lane % 4));
}

} // namespace

// Layers added over one mesh in one scene without depth writes, as a terrain's detail passes are
// drawn: later layers over the same triangles take what the first one covered, and draw the bytes of
// the general loop. Also where a layer's triangles differ in part of the target, where a draw between
// the layers writes depths, where the mesh's triangles overlap, and inside a scissor rectangle; and
// where the mesh's own first pass, which writes the depths, gives the layers their coverage, with
// pixels it discards.
TEST_F(Raster, LayersOverOneMeshDrawTheSameBytesAsTheGeneralLoop) {
    static const bool registered =
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"mesh_layer_runs", false, nullptr, WidePixel<false>, 2, false,
                                                   WideQuad<false>, true, WideRun<false>}) &&
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"mesh_base_discards", false, nullptr, WidePixelDiscarding, 2,
                                                   false, WideQuadDiscarding, true, WideRunDiscarding});
    ASSERT_TRUE(registered);
    enum Between { kNothing, kMovedVertex, kDepthWrite };
    struct Case {
        const char* name;
        bool grid; // else overlapping triangles
        uint32_t zFunc;
        Between between; // what the second layer brings
        bool scissor;
        bool alpha = false;              // weighed by source alpha, else added
        const char* base = "ps_color";   // the program of the mesh's first pass
        uint32_t baseFunc = D3DCMP_LESSEQUAL;
        // The layers' colours alike but for one corner of the third, and the fourth the third again:
        // varyings interpolated for one layer stand for the next one's where they are the same.
        bool sameColors = false;
    } cases[] = {
        {"grid", true, D3DCMP_LESSEQUAL, kNothing, false},
        {"grid, equal, scissor", true, D3DCMP_EQUAL, kNothing, true},
        {"grid, a vertex moved", true, D3DCMP_LESSEQUAL, kMovedVertex, false},
        {"grid, depths written between", true, D3DCMP_LESSEQUAL, kDepthWrite, false},
        {"grid, weighed by alpha", true, D3DCMP_LESSEQUAL, kNothing, false, true},
        {"overlapping", false, D3DCMP_LESSEQUAL, kNothing, false},
        {"overlapping, weighed by alpha", false, D3DCMP_LESSEQUAL, kNothing, false, true},
        {"grid, first pass in runs", true, D3DCMP_LESSEQUAL, kNothing, false, false, "mesh_layer_runs"},
        {"grid, first pass discarding", true, D3DCMP_LESSEQUAL, kMovedVertex, false, true, "mesh_base_discards"},
        {"grid, first pass less", true, D3DCMP_LESS, kNothing, false, false, "mesh_layer_runs", D3DCMP_LESS},
        {"overlapping, first pass in runs", false, D3DCMP_LESSEQUAL, kNothing, false, true, "mesh_layer_runs"},
        {"overlapping, first pass discarding", false, D3DCMP_GREATEREQUAL, kNothing, false, false,
         "mesh_base_discards", D3DCMP_GREATEREQUAL},
        {"grid, colours alike", true, D3DCMP_LESSEQUAL, kNothing, false, true, "mesh_layer_runs", D3DCMP_LESSEQUAL,
         true},
    };
    constexpr uint32_t kW = 203, kH = 141;
    OwnTarget own = BindOwnTarget(kW, kH, D3DFMT_X8R8G8B8);
    IDirect3DSurface9* const target = own.target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The overlapping mesh: the grid with a band of its cells again (every pixel of the band passes
        // twice), then random triangles and slivers.
        std::vector<Vertex> mesh = Grid(23, 17);
        if (!c.grid) {
            mesh.insert(mesh.end(), mesh.begin() + 6 * 23 * 5, mesh.begin() + 6 * 23 * 8);
            const std::vector<Vertex> more = TrianglesAndSlivers(17, 60, 19, 40);
            mesh.insert(mesh.end(), more.begin(), more.end());
        }
        // Four layers over the mesh's positions, each with its own colours and texture coordinates.
        std::vector<std::vector<Vertex>> layers(4, mesh);
        for (size_t l = 0; l < layers.size(); ++l)
            for (Vertex& v : layers[l]) {
                v.u += 0.15f * float(l);
                v.color = (v.color ^ uint32_t(c.sameColors ? 0 : l) * 0x00302010u) & 0x00FFFFFFu;
                v.color |= (0x40u + (c.sameColors ? 0 : 0x20u * uint32_t(l))) << 24; // weighs under 1 where alpha does
            }
        if (c.sameColors) {
            const Vertex changed = mesh[6 * (5 * 23 + 7)];
            for (Vertex& v : layers[2])
                if (v.x == changed.x && v.y == changed.y)
                    v.color ^= 0x00406080u;
            layers[3] = layers[2];
        }
        if (c.between == kMovedVertex) { // a corner of a cell in the second row, where nothing turns white
            const Vertex moved = mesh[6 * (2 * 23 + 11)];
            for (Vertex& v : layers[1])
                if (v.x == moved.x && v.y == moved.y)
                    v.x += 0.05f;
        }
        const std::vector<Vertex> nearer = {{-0.3f, -0.5f, 0.1f, 1, 0xFF00FF00u, 0, 0},
                                            {0.6f, -0.2f, 0.1f, 1, 0xFF00FF00u, 0, 0},
                                            {0.1f, 0.7f, 0.1f, 1, 0xFF00FF00u, 0, 0}};
        const RECT scissor{5, 3, 190, 133};
        std::vector<std::vector<uint32_t>> frames;
        for (d3d9::RasterPixelPath path :
             {d3d9::RasterPixelPath::kBest, d3d9::RasterPixelPath::kSse2, d3d9::RasterPixelPath::kGeneral}) {
            d3d9::SetRasterPixelPath(path);
            device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
            const float clearZ = c.baseFunc == D3DCMP_GREATEREQUAL ? 0.1f : 0.9f;
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, clearZ, 0);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            auto base = [&](const std::vector<Vertex>& v, const char* program) {
                device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
                device->SetRenderState(D3DRS_ZFUNC, c.baseFunc);
                device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
                UsePixelProgram(program);
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(v.size() / 3), v.data(), sizeof(Vertex));
            };
            base(mesh, c.base);
            for (size_t l = 0; l < layers.size(); ++l) {
                if (l == 1 && c.between == kDepthWrite)
                    base(nearer, "mesh_layer_runs");
                device->SetScissorRect(&scissor);
                device->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissor);
                device->SetRenderState(D3DRS_ZFUNC, c.zFunc);
                device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
                device->SetRenderState(D3DRS_SRCBLEND, c.alpha ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
                device->SetRenderState(D3DRS_DESTBLEND, c.alpha ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
                UsePixelProgram("mesh_layer_runs");
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(layers[l].size() / 3), layers[l].data(),
                                        sizeof(Vertex));
            }
            ASSERT_EQ(device->EndScene(), D3D_OK);
            frames.push_back(TargetPixels(target, kW, kH));
        }
        d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
        int differing[2] = {}, white = 0, layered = 0;
        for (size_t i = 0; i < frames[2].size(); ++i) {
            for (int path = 0; path < 2; ++path)
                differing[path] += frames[size_t(path)][i] != frames[2][i];
            white += frames[2][i] == 0xFFFFFFFFu;
            layered += frames[2][i] != 0xFF204060u;
        }
        EXPECT_EQ(differing[0], 0) << "the layers differ from the general loop's";
        EXPECT_EQ(differing[1], 0) << "the SSE2 layers differ from the general loop's";
        EXPECT_GT(layered, int(kW * kH) / 2) << "too little drawn to compare";
        if (!c.alpha) {
            EXPECT_GT(white, 0) << "no pixel turned white, which later layers leave out";
            EXPECT_LT(white, layered / 2) << "too many pixels white to compare";
        }
    }
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    ReleaseOwnTarget(own);
}

// The quad loops (AVX2 and SSE2) of the built-in programs and the quad functions of registered ones
// (with discards) draw the bytes of the general per-pixel loop: textures they sample themselves
// (wrap, clamp, every mip filter) and ones they hand back (mirror, not a power of two), blending,
// depth functions, both 32-bit formats.
TEST_F(Raster, PixelLoopsDrawTheSameBytes) {
    static const bool registered =
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"probe_quad", false, nullptr, ProbePixel, 2, false, ProbeQuad}) &&
        d3d9::RegisterProgram(
            d3d9::BuiltinProgram{"probe_runs", false, nullptr, ProbePixel, 2, false, ProbeQuad, false, ProbeRun});
    ASSERT_TRUE(registered);
    struct Case {
        const char* program;
        uint32_t width, address, minFilter, mipFilter, zFunc;
        bool blend;
        D3DFORMAT target, depth;
        // Separate alpha factors (source, destination); 0 for none.
        uint32_t alphaSource = 0, alphaDest = 0;
    } cases[] = {
        {"ps_texture_color", 64, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_LESSEQUAL, true, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"ps_texture_color", 64, D3DTADDRESS_CLAMP, D3DTEXF_POINT, D3DTEXF_POINT, D3DCMP_GREATER, false, D3DFMT_X8R8G8B8, D3DFMT_D16},
        {"ps_texture", 64, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_NONE, D3DCMP_NOTEQUAL, true, D3DFMT_X8R8G8B8, D3DFMT_D24X8},
        {"ps_texture_color", 64, D3DTADDRESS_MIRROR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_LESS, true, D3DFMT_A8R8G8B8, D3DFMT_D16},
        {"ps_texture_color", 48, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_POINT, D3DCMP_ALWAYS, true, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"ps_color", 64, D3DTADDRESS_WRAP, D3DTEXF_POINT, D3DTEXF_NONE, D3DCMP_LESS, true, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"ps_constant", 64, D3DTADDRESS_WRAP, D3DTEXF_POINT, D3DTEXF_NONE, D3DCMP_GREATEREQUAL, false, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"ps_texture_color", 64, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_LESSEQUAL, true, D3DFMT_X8R8G8B8, D3DFMT_D24S8, D3DBLEND_ONE, D3DBLEND_ONE},
        {"ps_texture_color", 64, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_LESSEQUAL, true, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {"ps_texture_color", 64, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_LESSEQUAL, true, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DBLEND_ONE, D3DBLEND_ONE},
        {"probe_quad", 64, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_LESSEQUAL, true, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"probe_quad", 64, D3DTADDRESS_CLAMP, D3DTEXF_POINT, D3DTEXF_POINT, D3DCMP_GREATER, false, D3DFMT_X8R8G8B8, D3DFMT_D16},
        {"probe_quad", 64, D3DTADDRESS_MIRROR, D3DTEXF_LINEAR, D3DTEXF_NONE, D3DCMP_ALWAYS, true, D3DFMT_X8R8G8B8, D3DFMT_D24X8},
        {"probe_quad", 48, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_LESS, false, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"probe_runs", 64, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_LESSEQUAL, true, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"probe_runs", 48, D3DTADDRESS_CLAMP, D3DTEXF_POINT, D3DTEXF_POINT, D3DCMP_GREATER, false, D3DFMT_X8R8G8B8, D3DFMT_D16},
        {"probe_runs", 64, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_LESS, true, D3DFMT_A8R8G8B8, D3DFMT_D24X8},
        {"probe_runs", 64, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_NONE, D3DCMP_GREATEREQUAL, false, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"probe_runs", 64, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_NOTEQUAL, true, D3DFMT_X8R8G8B8, D3DFMT_D24S8},
        {"probe_runs", 64, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DCMP_GREATER, true, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
    };
    const std::vector<Vertex> triangles = RandomTriangles(29, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " address " + std::to_string(c.address) + " width " + std::to_string(c.width));
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(c.width, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        std::mt19937 random(c.width);
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
            D3DLOCKED_RECT locked;
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            texture->LockRect(level, &locked, nullptr, 0);
            for (uint32_t y = 0; y < desc.Height; ++y)
                for (uint32_t x = 0; x < desc.Width; ++x)
                    static_cast<uint32_t*>(locked.pBits)[y * uint32_t(locked.Pitch / 4) + x] = uint32_t(random());
            texture->UnlockRect(level);
        }
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(64, 48, c.target, D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr), D3D_OK);
        IDirect3DSurface9* depth = nullptr;
        ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, c.depth, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr), D3D_OK);
        IDirect3DSurface9* autoDepth = nullptr;
        device->GetDepthStencilSurface(&autoDepth);
        device->SetRenderTarget(0, target);
        device->SetDepthStencilSurface(depth);
        device->SetTexture(0, texture);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, c.address);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, c.minFilter);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter);
        const float constant[4] = {0.2f, 0.9f, 0.4f, 0.7f};
        device->SetPixelShaderConstantF(0, constant, 1);
        device->SetRenderState(D3DRS_ZFUNC, c.zFunc);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.alphaSource != 0);
        if (c.alphaSource) {
            device->SetRenderState(D3DRS_SRCBLENDALPHA, c.alphaSource);
            device->SetRenderState(D3DRS_DESTBLENDALPHA, c.alphaDest);
        }
        UsePixelProgram(c.program);
        std::vector<std::vector<uint32_t>> frames;
        for (d3d9::RasterPixelPath path :
             {d3d9::RasterPixelPath::kBest, d3d9::RasterPixelPath::kSse2, d3d9::RasterPixelPath::kGeneral}) {
            d3d9::SetRasterPixelPath(path);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80336699, 0.5f, 0);
            Draw(D3DPT_TRIANGLELIST, triangles, uint32_t(triangles.size() / 3));
            D3DLOCKED_RECT locked;
            ASSERT_EQ(target->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            std::vector<uint32_t> frame;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    frame.push_back(static_cast<const uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x]);
            target->UnlockRect();
            frames.push_back(frame);
        }
        d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
        EXPECT_TRUE(frames[0] == frames[2]) << "the quad loop differs from the general loop";
        EXPECT_TRUE(frames[1] == frames[2]) << "the SSE2 quad loop differs from the general loop";
        int drawn = 0;
        for (uint32_t p : frames[2])
            drawn += (p & 0xFFFFFF) != 0x336699;
        EXPECT_GT(drawn, 64 * 48 / 4) << "too little drawn to compare";
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->SetRenderTarget(0, back);
        back->Release();
        device->SetDepthStencilSurface(autoDepth);
        D3DRelease(autoDepth);
        device->SetTexture(0, nullptr);
        texture->Release();
        target->Release();
        depth->Release();
    }
}

// More small blended triangles than one batch holds, some through the near plane and some culled,
// over several tiles: set up in chunks on eight threads they draw the bytes of one thread, and a
// partial clear in bands clears the same pixels.
TEST_F(Raster, ManyTrianglesDrawTheSameBytesOnOneThreadAndOnEight) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1), place(-1.1f, 1.1f), corner(-0.06f, 0.06f);
    std::vector<Vertex> triangles;
    for (int i = 0; i < 50000; ++i) {
        const float cx = place(random), cy = place(random), z = unit(random) * 1.1f - 0.05f;
        for (int k = 0; k < 3; ++k) {
            const float w = 0.5f + unit(random);
            triangles.push_back({(cx + corner(random)) * w, (cy + corner(random)) * w, z * w, w,
                                 uint32_t(random()) | 0x40000000u, 0, 0});
        }
    }
    OwnTarget own = BindOwnTarget(400, 300, D3DFMT_A8R8G8B8);
    IDirect3DSurface9* const target = own.target;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    UsePixelProgram("ps_color");
    std::vector<std::vector<uint32_t>> frames;
    for (uint32_t threads : {1u, 8u}) {
        d3d9::SetRasterThreadCount(threads);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0);
        Draw(D3DPT_TRIANGLELIST, triangles, uint32_t(triangles.size() / 3));
        const RECT band = {10, 30, 390, 270};
        device->Clear(1, &band, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(target->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> frame;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                frame.push_back(static_cast<const uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x]);
        target->UnlockRect();
        frames.push_back(frame);
    }
    d3d9::SetRasterThreadCount(0);
    EXPECT_TRUE(frames[0] == frames[1]) << "the frame depends on the number of threads";
    int drawn = 0, cleared = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const uint32_t p = frames[0][size_t(y) * 400 + size_t(x)];
            const bool inBand = x >= 10 && x < 390 && y >= 30 && y < 270;
            drawn += !inBand && p != 0xFF336699;
            cleared += inBand && p == 0xFF102030;
        }
    EXPECT_GT(drawn, (400 * 300 - 380 * 240) / 2) << "too little drawn to compare";
    EXPECT_EQ(cleared, 380 * 240);
    ReleaseOwnTarget(own);
}

// A texture of `size` x `size` texels of `colour`, or of random colours from `seed` where it is 0.
IDirect3DTexture9* FilledTexture(IDirect3DDevice9* device, uint32_t size, uint32_t colour, uint32_t seed) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    if (!texture)
        return nullptr;
    std::mt19937 random(seed);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            static_cast<uint32_t*>(locked.pBits)[y * uint32_t(locked.Pitch / 4) + x] =
                colour ? colour : uint32_t(random()) | 0xFF000000u;
    texture->UnlockRect(0);
    return texture;
}

// Draws and clears into one target follow one another without a wait: each draw draws with the
// states it was given, a texture written between two of them is sampled as it was at each draw,
// and one freed right after its draw is sampled before it goes. Drawn within one scene or a scene each, on one thread or
// on eight, the bytes are the same.
TEST_F(Raster, DrawsInOneSceneKeepTheirOwnStatesAndTextures) {
    const std::vector<Vertex> triangles = RandomTriangles(11, 400); // draw i takes 25 + 5 i from 25 i on
    OwnTarget own = BindOwnTarget(400, 300, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* pattern = nullptr;
    const D3DVIEWPORT9 whole = {0, 0, 400, 300, 0, 1}, corner = {0, 0, 64, 64, 0, 1};
    auto drawAll = [&](bool sceneEach) -> std::vector<uint32_t> {
        pattern = FilledTexture(device, 8, 0, 5);
        device->SetViewport(&whole);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        for (int i = 0; i < 12; ++i) {
            const D3DVIEWPORT9 part = {uint32_t(i % 4) * 30, uint32_t(i % 3) * 40, 300, 220, 0, 1};
            device->SetViewport(i % 2 ? &part : &whole);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, i % 3 != 0);
            device->SetRenderState(D3DRS_SRCBLEND, i % 3 == 1 ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, i % 3 == 1 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
            device->SetRenderState(D3DRS_ZWRITEENABLE, i % 4 != 3);
            device->SetRenderState(D3DRS_CULLMODE, i % 5 == 2 ? D3DCULL_CCW : D3DCULL_NONE);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, i % 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
            device->SetTexture(0, pattern);
            UsePixelProgram(i % 3 == 2 ? "ps_color" : "ps_texture_color");
            if (i == 4) { // a clear between draws, of part of the colours and depths
                const RECT band = {50, 60, 330, 140};
                EXPECT_EQ(device->Clear(1, &band, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF605040, 0.5f, 0), D3D_OK);
            }
            if (i == 6) { // new texels for the draws from here on
                D3DLOCKED_RECT locked;
                EXPECT_EQ(pattern->LockRect(0, &locked, nullptr, 0), D3D_OK);
                for (int t = 0; t < 8; ++t)
                    static_cast<uint32_t*>(locked.pBits)[t * (locked.Pitch / 4) + t] = 0xFFFFFFFFu;
                pattern->UnlockRect(0);
            }
            const size_t from = size_t(i) * 75;
            EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 25 + uint32_t(i) * 5, triangles.data() + from,
                                              sizeof(Vertex)),
                      D3D_OK);
            if (sceneEach) {
                EXPECT_EQ(device->EndScene(), D3D_OK);
                EXPECT_EQ(device->BeginScene(), D3D_OK);
            }
        }
        // Last, a texture of its own over the corner, freed before the scene ends.
        IDirect3DTexture9* once = FilledTexture(device, 4, 0xFF11EE22u, 0);
        device->SetViewport(&corner);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetTexture(0, once);
        UsePixelProgram("ps_texture");
        const std::vector<Vertex> quad = {{-1, 1, 0, 1, ~0u, 0, 0}, {1, 1, 0, 1, ~0u, 1, 0}, {-1, -1, 0, 1, ~0u, 0, 1},
                                          {1, -1, 0, 1, ~0u, 1, 1}};
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(Vertex)), D3D_OK);
        device->SetTexture(0, nullptr);
        EXPECT_EQ(once->Release(), 0u);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        device->SetRenderState(D3DRS_ZENABLE, 1);
        EXPECT_EQ(pattern->Release(), 0u);
        return TargetPixels(own.target, 400, 300);
    };
    std::vector<std::vector<uint32_t>> frames;
    for (uint32_t threads : {1u, 8u}) {
        d3d9::SetRasterThreadCount(threads);
        frames.push_back(drawAll(false));
        frames.push_back(drawAll(true));
    }
    d3d9::SetRasterThreadCount(0);
    ASSERT_EQ(frames[0].size(), size_t(400 * 300));
    for (size_t k = 1; k < frames.size(); ++k)
        EXPECT_TRUE(frames[k] == frames[0]) << "frame " << k << " differs from the first";
    EXPECT_EQ(frames[0][size_t(10) * 400 + 10], 0xFF11EE22u) << "the freed texture's colour";
    int drawn = 0;
    for (size_t i = 0; i < frames[0].size(); ++i)
        drawn += frames[0][i] != 0xFF204060u;
    EXPECT_GT(drawn, 400 * 300 / 2) << "too little drawn to compare";
    ReleaseOwnTarget(own);
}

// A target drawn into and then sampled as a texture gives the sampling draw the pixels drawn into
// it, also when it is drawn into again before the scene ends.
TEST_F(Raster, ATargetSampledRightAfterItIsDrawnIntoShowsItsPixels) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    OwnTarget own = BindOwnTarget(64, 48, D3DFMT_A8R8G8B8);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    const std::vector<Vertex> quad = {{-1, 1, 0, 1, ~0u, 0, 0}, {1, 1, 0, 1, ~0u, 1, 0}, {-1, -1, 0, 1, ~0u, 0, 1},
                                      {1, -1, 0, 1, ~0u, 1, 1}};
    const uint32_t colours[2] = {0xFFE01010u, 0xFF10E010u};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    for (uint32_t half = 0; half < 2; ++half) {
        std::vector<Vertex> flat = quad;
        for (Vertex& v : flat)
            v.color = colours[half];
        device->SetRenderTarget(0, level);
        device->SetTexture(0, nullptr);
        UsePixelProgram("ps_color");
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, flat.data(), sizeof(Vertex));
        device->SetRenderTarget(0, own.target);
        const D3DVIEWPORT9 side = {half * 32, 0, 32, 48, 0, 1};
        device->SetViewport(&side);
        device->SetTexture(0, texture);
        UsePixelProgram("ps_texture");
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(Vertex));
    }
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<uint32_t> pixels = TargetPixels(own.target, 64, 48);
    ASSERT_EQ(pixels.size(), size_t(64 * 48));
    EXPECT_EQ(pixels[size_t(20) * 64 + 10], colours[0]);
    EXPECT_EQ(pixels[size_t(20) * 64 + 50], colours[1]);
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    ReleaseOwnTarget(own);
    level->Release();
    texture->Release();
}

// A jittered grid of 40 x 40 cells, its vertices shared by up to six triangles, some of them through
// the near or the far plane, with blended colours (so that order shows): 1681 vertices, more than
// one task's worth.
struct GridMesh {
    static constexpr int kCells = 40;
    std::vector<Vertex> vertices;
    static uint16_t At(int i, int j) { return uint16_t(j * (kCells + 1) + i); }
};

GridMesh MakeGridMesh() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f), unit(0, 1);
    GridMesh mesh;
    for (int j = 0; j <= GridMesh::kCells; ++j)
        for (int i = 0; i <= GridMesh::kCells; ++i) {
            const float x = -1.05f + 2.1f * (float(i) + (i % GridMesh::kCells ? jitter(random) : 0)) / GridMesh::kCells;
            const float y = -1.05f + 2.1f * (float(j) + (j % GridMesh::kCells ? jitter(random) : 0)) / GridMesh::kCells;
            const float z = 0.5f + 0.8f * std::sin(3.0f * x) * std::cos(2.0f * y), w = 0.8f + 0.4f * unit(random);
            mesh.vertices.push_back({x * w, y * w, z * w, w, uint32_t(random()) | 0x60000000u, 0, 0});
        }
    return mesh;
}

// The grid's indices for each primitive type: cells as triangle pairs, rows as strips joined by
// degenerate triangles, a fan around a corner over the far edges, cell edges as lines, a strip as a
// line strip, and every vertex as a point.
std::vector<uint16_t> GridIndices(D3DPRIMITIVETYPE type, uint32_t& primitives) {
    constexpr int n = GridMesh::kCells;
    std::vector<uint16_t> list;
    auto strip = [&] {
        for (int j = 0; j < n; ++j) {
            if (j > 0)
                list.insert(list.end(), {list.back(), GridMesh::At(0, j)});
            for (int i = 0; i <= n; ++i)
                list.insert(list.end(), {GridMesh::At(i, j), GridMesh::At(i, j + 1)});
        }
    };
    switch (type) {
    case D3DPT_TRIANGLELIST:
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                list.insert(list.end(), {GridMesh::At(i, j), GridMesh::At(i + 1, j), GridMesh::At(i, j + 1),
                                         GridMesh::At(i, j + 1), GridMesh::At(i + 1, j), GridMesh::At(i + 1, j + 1)});
        primitives = uint32_t(list.size() / 3);
        break;
    case D3DPT_TRIANGLESTRIP: strip(); primitives = uint32_t(list.size() - 2); break;
    case D3DPT_LINESTRIP: strip(); primitives = uint32_t(list.size() - 1); break;
    case D3DPT_TRIANGLEFAN:
        list.push_back(GridMesh::At(0, 0));
        for (int j = 0; j <= n; ++j)
            list.push_back(GridMesh::At(n, j));
        for (int i = n - 1; i >= 0; --i)
            list.push_back(GridMesh::At(i, n));
        primitives = uint32_t(list.size() - 2);
        break;
    case D3DPT_LINELIST:
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i < n; ++i)
                list.insert(list.end(), {GridMesh::At(i, j), GridMesh::At(i + 1, j)});
        primitives = uint32_t(list.size() / 2);
        break;
    default:
        for (int k = 0; k < (n + 1) * (n + 1); ++k)
            list.push_back(uint16_t(k));
        primitives = uint32_t(list.size());
        break;
    }
    return list;
}

template <class Buffer, class T>
void Upload(Buffer* buffer, const std::vector<T>& data) {
    void* to = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &to, 0), D3D_OK);
    std::memcpy(to, data.data(), data.size() * sizeof(T));
    buffer->Unlock();
}

// A mesh's vertices are transformed by the tasks that set up its primitives, whichever reaches one
// first: every primitive type (and wireframe) draws the same bytes on one thread and on eight, and
// the same as the vertices given one by one, so that none is read before it is transformed.
TEST_F(Raster, SharedVerticesDrawLikeTheirCopiesOnOneThreadAndOnEight) {
    const GridMesh mesh = MakeGridMesh();
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(320, 240, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(uint32_t(mesh.vertices.size() * sizeof(Vertex)), 0, 0, D3DPOOL_MANAGED, &vb,
                                         nullptr),
              D3D_OK);
    Upload(vb, mesh.vertices);
    device->SetRenderTarget(0, target);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    UsePixelProgram("ps_color");
    struct Case {
        D3DPRIMITIVETYPE type;
        uint32_t fill;
    };
    for (const Case c : {Case{D3DPT_TRIANGLELIST, D3DFILL_SOLID}, Case{D3DPT_TRIANGLESTRIP, D3DFILL_SOLID},
                         Case{D3DPT_TRIANGLEFAN, D3DFILL_SOLID}, Case{D3DPT_LINELIST, D3DFILL_SOLID},
                         Case{D3DPT_LINESTRIP, D3DFILL_SOLID}, Case{D3DPT_POINTLIST, D3DFILL_SOLID},
                         Case{D3DPT_TRIANGLELIST, D3DFILL_WIREFRAME}}) {
        SCOPED_TRACE(testing::Message() << "primitive type " << int(c.type) << ", fill " << c.fill);
        uint32_t primitives = 0;
        const std::vector<uint16_t> indices = GridIndices(c.type, primitives);
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(uint32_t(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                                            nullptr),
                  D3D_OK);
        Upload(ib, indices);
        std::vector<Vertex> copies;
        for (uint16_t index : indices)
            copies.push_back(mesh.vertices[index]);
        device->SetRenderState(D3DRS_FILLMODE, c.fill);
        std::vector<std::vector<uint32_t>> frames;
        for (const uint32_t threads : {1u, 8u, 0u}) {
            d3d9::SetRasterThreadCount(threads ? threads : 8);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            if (threads) {
                device->SetStreamSource(0, vb, 0, sizeof(Vertex));
                device->SetIndices(ib);
                EXPECT_EQ(device->DrawIndexedPrimitive(c.type, 0, 0, uint32_t(mesh.vertices.size()), 0, primitives),
                          D3D_OK);
            } else {
                EXPECT_EQ(device->DrawPrimitiveUP(c.type, primitives, copies.data(), sizeof(Vertex)), D3D_OK);
            }
            ASSERT_EQ(device->EndScene(), D3D_OK);
            frames.push_back(TargetPixels(target, 320, 240));
        }
        d3d9::SetRasterThreadCount(0);
        EXPECT_TRUE(frames[0] == frames[1]) << "the frame depends on the number of threads";
        EXPECT_TRUE(frames[0] == frames[2]) << "shared vertices draw otherwise than their copies";
        EXPECT_GT(std::count_if(frames[0].begin(), frames[0].end(), [](uint32_t p) { return p != 0xFF203040; }), 1000);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        ib->Release();
    }
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->SetRenderTarget(0, back);
    back->Release();
    vb->Release();
    target->Release();
}

// Instances of a mesh too large for one task are drawn one after the other, each transforming its
// vertices anew: three instances, instance k adding its own colour, draw what three draws of one
// instance each draw, on one thread and on eight; without data for the third, the first two are drawn
// and the draw fails.
TEST_F(Raster, InstancesOfALargeMeshTakeTheirOwnData) {
    const GridMesh mesh = MakeGridMesh();
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}, D3DDECL_END};
    IDirect3DVertexDeclaration9* instanced = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &instanced), D3D_OK);
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DVertexBuffer9* colors = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    uint32_t primitives = 0;
    const std::vector<uint16_t> indices = GridIndices(D3DPT_TRIANGLELIST, primitives);
    device->CreateVertexBuffer(uint32_t(mesh.vertices.size() * sizeof(Vertex)), 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
    device->CreateVertexBuffer(12, 0, 0, D3DPOOL_MANAGED, &colors, nullptr);
    device->CreateIndexBuffer(uint32_t(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    ASSERT_TRUE(vb && colors && ib);
    Upload(vb, mesh.vertices);
    Upload(ib, indices);
    Upload(colors, std::vector<uint32_t>{0xFF000001u, 0xFF000100u, 0xFF010000u});
    device->SetVertexDeclaration(instanced);
    device->SetIndices(ib);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    UsePixelProgram("ps_color");
    // Draws `instances` instances from colour `first` on; the draw's result and the frame.
    auto draw = [&](uint32_t instances, uint32_t first, bool clear) {
        if (clear)
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        device->SetStreamSource(1, colors, 4 * first, 4);
        device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | instances);
        device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
        device->BeginScene();
        const HRESULT result =
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(mesh.vertices.size()), 0, primitives);
        device->EndScene();
        return result;
    };
    for (const uint32_t threads : {1u, 8u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        d3d9::SetRasterThreadCount(threads);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(draw(1, k, k == 0), D3D_OK);
        const std::vector<uint32_t> separate = Frame();
        EXPECT_EQ(draw(3, 0, true), D3D_OK);
        const std::vector<uint32_t> together = Frame();
        EXPECT_TRUE(together == separate) << "an instance drew with another's data";
        EXPECT_GT(std::count(together.begin(), together.end(), 0xFF010101u), 64 * 48 / 2);
        // The colour buffer from its second colour on holds two instances' data.
        for (uint32_t k = 1; k < 3; ++k)
            EXPECT_EQ(draw(1, k, k == 1), D3D_OK);
        const std::vector<uint32_t> two = Frame();
        EXPECT_EQ(draw(3, 1, true), D3DERR_INVALIDCALL);
        EXPECT_TRUE(Frame() == two) << "the instances before the one without data are drawn";
    }
    d3d9::SetRasterThreadCount(0);
    device->SetStreamSourceFreq(0, 1);
    device->SetStreamSourceFreq(1, 1);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetVertexDeclaration(declaration);
    instanced->Release();
    vb->Release();
    colors->Release();
    ib->Release();
}

// --- The raster observer ---

namespace {

struct Observed {
    d3d9::RasterEvent event;
    std::vector<float> vertices;
};

void Keep(void* context, const d3d9::RasterEvent& e) {
    Observed& o = static_cast<std::vector<Observed>*>(context)->emplace_back();
    o.event = e;
    if (e.vertices)
        o.vertices.assign(e.vertices, e.vertices + size_t(e.triangles) * 3 * 4 * (1 + e.varyings));
}

// What a replay needs: the clear with its target and colour, the triangle back in clip space (depth
// from -w to w) with its colour varying, and a triangle through the near plane as the clipped
// pieces actually drawn, none of them beyond the plane.
TEST_F(Raster, TheObserverSeesClearsAndTheDrawnTrianglesInClipSpace) {
    UsePixelProgram("ps_color");
    std::vector<Observed> seen;
    d3d9::SetRasterObserver(Keep, &seen);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1, 0);
    const std::vector<Vertex> inside = {{-1.0f, -1.0f, 0.5f, 2, 0xFFFF0000, 0, 0},
                                        {1.0f, -1.0f, 1.0f, 2, 0xFFFF0000, 0, 0},
                                        {0.0f, 0.5f, 0.75f, 1, 0xFFFF0000, 0, 0}};
    Draw(D3DPT_TRIANGLELIST, inside, 1);
    const std::vector<Vertex> crossing = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                          {0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                          {0.0f, 0.5f, -0.5f, 1, 0xFFFFFFFF, 0, 0}};
    Draw(D3DPT_TRIANGLELIST, crossing, 1);
    d3d9::SetRasterObserver(nullptr, nullptr);
    Draw(D3DPT_TRIANGLELIST, inside, 1);
    ASSERT_EQ(seen.size(), 3u) << "nothing is seen once the observer is gone";

    const d3d9::RasterEvent& clear = seen[0].event;
    EXPECT_EQ(clear.kind, d3d9::RasterEvent::kClear);
    EXPECT_EQ(clear.clearColor, 0xFF102030u);
    EXPECT_EQ(clear.targetWidth, 64u);
    EXPECT_EQ(clear.targetHeight, 48u);
    EXPECT_NE(clear.depth, nullptr);
    EXPECT_EQ(clear.rect[2], 64);
    EXPECT_EQ(clear.rect[3], 48);

    const Observed& first = seen[1];
    EXPECT_EQ(first.event.kind, d3d9::RasterEvent::kDraw);
    EXPECT_EQ(first.event.target, clear.target);
    EXPECT_EQ(first.event.depth, clear.depth);
    EXPECT_TRUE(first.event.depthTest);
    ASSERT_EQ(first.event.triangles, 1u);
    ASSERT_GE(first.event.varyings, 2u);
    const size_t stride = 4 * (1 + size_t(first.event.varyings));
    for (size_t k = 0; k < 3; ++k) {
        const float* v = &first.vertices[k * stride];
        const Vertex& in = inside[k];
        const float expected[4] = {in.x, in.y, 2 * in.z - in.w, in.w};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(v[i], expected[i], 1e-5f) << "vertex " << k << " component " << i;
        EXPECT_NEAR(v[4 + 4 + 0], 1.0f, 1e-5f) << "varying 1 holds the red of the colour";
        EXPECT_NEAR(v[4 + 4 + 1], 0.0f, 1e-5f);
    }

    const Observed& cut = seen[2];
    EXPECT_EQ(cut.event.triangles, 2u) << "the part in front of the near plane is a quadrilateral";
    const size_t cutStride = 4 * (1 + size_t(cut.event.varyings));
    for (size_t k = 0; k < 3 * size_t(cut.event.triangles); ++k)
        EXPECT_GE(cut.vertices[k * cutStride + 2], -cut.vertices[k * cutStride + 3] - 1e-6f) << "vertex " << k;
}

} // namespace
