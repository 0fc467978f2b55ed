// The software device against Mesa's llvmpipe drawing the same textured, depth-tested, alpha-blended
// triangle batch into a 256x256 target through OpenGL ES 2.
#include "platform/d3d9/D3D9Control.h"

#include "platform/d3d9/D3D9TestSupport.h"
#include "support/GlReference.h"
#include "support/RasterScene.h"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>

using namespace d3d9test;

namespace {

constexpr int kSize = 256;

// Direct3D 9 samples pixel centres at whole coordinates, OpenGL half a pixel further on: moving the
// Direct3D vertices back by half a pixel makes both sample the same points of the scene.
std::vector<Vertex> ToDirect3D(const std::vector<rasterscene::Triangle>& triangles) {
    std::vector<Vertex> out;
    for (const auto& t : triangles)
        for (int k = 0; k < 3; ++k)
            out.push_back({t.x[k] - t.w[k] / kSize, t.y[k] + t.w[k] / kSize, t.z[k], t.w[k], t.color[k], t.u[k], t.v[k]});
    return out;
}

class RasterOracle : public DeviceFixture {};

TEST_F(RasterOracle, TexturedBlendedBatchMatchesLlvmpipe) {
    const std::vector<uint8_t> texels = rasterscene::Texture();
    const auto triangles = rasterscene::Triangles(40, 2024, 0.6f);
    const float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    for (bool bilinear : {false, true}) {
        std::vector<uint32_t> expected;
        std::string error;
        ASSERT_TRUE(glref::RenderInChild(kSize, kSize, texels, 64, bilinear, glref::SceneVertices(triangles), clear,
                                         expected, error))
            << error;

        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* depth = nullptr;
        IDirect3DTexture9* texture = nullptr;
        IDirect3DVertexDeclaration9* declaration = nullptr;
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr), D3D_OK);
        ASSERT_EQ(device->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr), D3D_OK);
        ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        for (int i = 0; i < 64 * 64; ++i) {
            const uint8_t* p = &texels[size_t(i) * 4];
            static_cast<uint32_t*>(locked.pBits)[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
        texture->UnlockRect(0);
        device->CreateVertexDeclaration(kElements, &declaration);
        device->CreateVertexShaderByName("vs_transform", &vs);
        device->CreatePixelShaderByName("ps_texture_color", &ps);
        float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetRenderTarget(0, target);
        device->SetDepthStencilSurface(depth);
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        device->SetVertexShaderConstantF(0, identity, 4);
        device->SetTexture(0, texture);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, bilinear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, bilinear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        device->SetRenderState(D3DRS_ZENABLE, 1);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF1A334D, 1.0f, 0);
        std::vector<Vertex> vertices = ToDirect3D(triangles);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(triangles.size()), vertices.data(), sizeof(Vertex)),
                  D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);

        if (const char* folder = std::getenv("KORVANEL_RASTER_IMAGES")) {
            std::string name = std::string(folder) + (bilinear ? "/ours-bilinear.png" : "/ours-point.png");
            d3d9::SaveSurfacePng(target, name.c_str());
            std::vector<uint8_t> rgba(expected.size() * 4);
            for (size_t i = 0; i < expected.size(); ++i) {
                rgba[4 * i] = uint8_t(expected[i] >> 16);
                rgba[4 * i + 1] = uint8_t(expected[i] >> 8);
                rgba[4 * i + 2] = uint8_t(expected[i]);
                rgba[4 * i + 3] = uint8_t(expected[i] >> 24);
            }
            name = std::string(folder) + (bilinear ? "/reference-bilinear.png" : "/reference-point.png");
            stbi_write_png(name.c_str(), kSize, kSize, 4, rgba.data(), kSize * 4);
        }
        D3DLOCKED_RECT pixels;
        ASSERT_EQ(target->LockRect(&pixels, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Each channel agrees within one unit (8-bit rounding of blend and filter arithmetic) except
        // on two kinds of pixels: those whose centre lies within a rounding step of an edge (both
        // snap vertices to a sub-pixel grid, not the same one), and those under several blended
        // layers, where a one-unit rounding difference of each layer can add up to two.
        int beyondOne = 0, worst = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                uint32_t a = static_cast<const uint32_t*>(pixels.pBits)[y * (pixels.Pitch / 4) + x];
                uint32_t b = expected[size_t(y) * kSize + x];
                int difference = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    difference = std::max(difference, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
                worst = std::max(worst, difference);
                beyondOne += difference > 1;
            }
        target->UnlockRect();
        const int allowedEdgePixels = kSize * kSize / 200; // 0.5 %
        EXPECT_LE(beyondOne, allowedEdgePixels) << (bilinear ? "bilinear" : "point") << ", worst difference " << worst;
        RecordProperty(bilinear ? "bilinearPixelsBeyondOne" : "pointPixelsBeyondOne", beyondOne);

        device->SetTexture(0, nullptr);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->SetRenderTarget(0, back);
        back->Release();
        device->SetDepthStencilSurface(nullptr);
        for (IUnknownD3D* object : std::initializer_list<IUnknownD3D*>{target, depth, texture, declaration, vs, ps})
            object->Release();
    }
}

} // namespace
