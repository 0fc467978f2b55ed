// The software device against Mesa's llvmpipe drawing the same textured, depth-tested, alpha-blended
// triangle batch into a 256x256 target through OpenGL ES 2.
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/SoftRaster.h"

#include "platform/d3d9/D3D9TestSupport.h"
#include "support/GlReference.h"
#include "support/RasterScene.h"
#include "support/XrgbPng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <cstdlib>
#include <initializer_list>
#include <string>

using namespace d3d9test;

namespace {

// Draws fixed scenes with the Direct3D 9 device and with an OpenGL ES reference, then counts the
// pixels whose channels differ by more than a small tolerance. The first test translates one
// triangle batch by hand. The others take a glref::Scene from a builder function, and DrawOnDevice
// turns its OpenGL filters, depth range, offsets and texture data into Direct3D calls. The
// reference is rendered first, and its pixels are compared by index, so both images must have the
// same size and row order. One device serves several draws in a row, so states and bindings carry
// over unless they are set or undone here.
constexpr int kRasterOracleSize = 256;

// Direct3D 9 samples pixel centres at whole coordinates, OpenGL half a pixel further on: moving the
// Direct3D vertices back by half a pixel makes both sample the same points of the scene.
std::vector<Vertex> ToDirect3D(const std::vector<rasterscene::Triangle>& triangles) {
    std::vector<Vertex> out;
    // Clip space is 2 units wide over 256 pixels, so half a pixel is 1/256 after the divide by w.
    // Multiplying by w beforehand lets the shift survive that divide: at w = 2 a corner moves by
    // 2/256. Clip y points up while rows run down, so moving back means subtracting in x and
    // adding in y.
    for (const auto& t : triangles)
        for (int k = 0; k < 3; ++k)
            out.push_back({t.x[k] - t.w[k] / kRasterOracleSize, t.y[k] + t.w[k] / kRasterOracleSize, t.z[k],
                           t.w[k], t.color[k], t.u[k], t.v[k]});
    return out;
}

class RasterOracle : public DeviceFixture {};

// Runs the whole comparison twice, with point and then bilinear filtering. Each pass creates its
// own target, depth buffer, texture and shaders and releases them at the end, so the passes share
// nothing but the device and its states.
TEST_F(RasterOracle, TexturedBlendedBatchMatchesLlvmpipe) {
    const std::vector<uint8_t> texels = rasterscene::Texture();
    const auto triangles = rasterscene::Triangles(40, 2024, 0.6f);
    const float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    for (bool bilinear : {false, true}) {
        std::vector<uint32_t> expected;
        std::string error;
        // The reference is rendered before the pass creates any Direct3D object, so the early
        // return of a failed assertion leaves none of them behind.
        ASSERT_TRUE(glref::RenderInChild(kRasterOracleSize, kRasterOracleSize, texels, 64, bilinear,
                                         glref::SceneVertices(triangles), clear, expected, error))
            << error;

        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* depth = nullptr;
        IDirect3DTexture9* texture = nullptr;
        IDirect3DVertexDeclaration9* declaration = nullptr;
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(kRasterOracleSize, kRasterOracleSize, D3DFMT_A8R8G8B8,
                                             D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr),
                  D3D_OK);
        ASSERT_EQ(device->CreateDepthStencilSurface(kRasterOracleSize, kRasterOracleSize, D3DFMT_D16,
                                                    D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr),
                  D3D_OK);
        // With a single level there is no mip chain to choose from, which leaves the min and mag
        // filters as the only difference between the passes.
        ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        for (int i = 0; i < 64 * 64; ++i) {
            // The texels are bytes in the order red, green, blue, alpha, while A8R8G8B8 is a
            // 32-bit word with alpha on top. The bytes 10, 20, 30, 255 become 0xFF0A141E.
            const uint8_t* p = &texels[size_t(i) * 4];
            static_cast<uint32_t*>(locked.pBits)[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
        texture->UnlockRect(0);
        device->CreateVertexDeclaration(kElements, &declaration);
        device->CreateVertexShaderByName("vs_transform", &vs);
        device->CreatePixelShaderByName("ps_texture_color", &ps);
        // The vertices are already in clip space, so the matrix in constants 0 to 3 is the
        // identity.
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
        // The colour must be the byte form of the floats in `clear`, which the reference gets: 0.1
        // * 255 = 25.5 rounds to 26 (0x1A), 0.2 gives 51 (0x33) and 0.3 gives 77 (0x4D). Changing
        // one without the other makes every uncovered pixel differ.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF1A334D, 1.0f, 0);
        std::vector<Vertex> vertices = ToDirect3D(triangles);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(triangles.size()), vertices.data(), sizeof(Vertex)),
                  D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);

        // Both images are written before the comparison, so a failing run leaves them to look at.
        // Without the environment variable nothing is written.
        if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES")) {
            std::string name = std::string(folder) + (bilinear ? "/ours-bilinear.png" : "/ours-point.png");
            d3d9::SaveSurfacePng(target, name.c_str());
            std::vector<uint8_t> rgba(expected.size() * 4);
            // The PNG writer takes bytes in the order red, green, blue, alpha, so each 0xAARRGGBB
            // word is taken apart: 0xFF1A334D becomes 1A 33 4D FF.
            for (size_t i = 0; i < expected.size(); ++i) {
                rgba[4 * i] = uint8_t(expected[i] >> 16);
                rgba[4 * i + 1] = uint8_t(expected[i] >> 8);
                rgba[4 * i + 2] = uint8_t(expected[i]);
                rgba[4 * i + 3] = uint8_t(expected[i] >> 24);
            }
            name = std::string(folder) + (bilinear ? "/reference-bilinear.png" : "/reference-point.png");
            stbi_write_png(name.c_str(), kRasterOracleSize, kRasterOracleSize, 4, rgba.data(),
                           kRasterOracleSize * 4);
        }
        D3DLOCKED_RECT pixels;
        ASSERT_EQ(target->LockRect(&pixels, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Each channel agrees within one unit (8-bit rounding of blend and filter arithmetic) except
        // on two kinds of pixels: those whose centre lies within a rounding step of an edge (both
        // snap vertices to a sub-pixel grid, not the same one), and those under several blended
        // layers, where a one-unit rounding difference of each layer can add up to two.
        int beyondOne = 0, worst = 0;
        for (int y = 0; y < kRasterOracleSize; ++y)
            for (int x = 0; x < kRasterOracleSize; ++x) {
                // Pitch counts bytes and may include padding, so rows are stepped by Pitch / 4
                // words here, while the reference rows lie back to back.
                uint32_t a = static_cast<const uint32_t*>(pixels.pBits)[y * (pixels.Pitch / 4) + x];
                uint32_t b = expected[size_t(y) * kRasterOracleSize + x];
                int difference = 0;
                // Takes the largest difference over the four channels, alpha included, so a pixel
                // counts once however many of its channels are off.
                for (int shift = 0; shift < 32; shift += 8)
                    difference = std::max(difference, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
                worst = std::max(worst, difference);
                beyondOne += difference > 1;
            }
        target->UnlockRect();
        // 65536 / 200 allows 327 pixels. The bound is on how many pixels differ, not by how much;
        // the worst difference is only reported in the message.
        const int allowedEdgePixels = kRasterOracleSize * kRasterOracleSize / 200; // 0.5 %
        EXPECT_LE(beyondOne, allowedEdgePixels) << (bilinear ? "bilinear" : "point") << ", worst difference " << worst;
        RecordProperty(bilinear ? "bilinearPixelsBeyondOne" : "pointPixelsBeyondOne", beyondOne);

        // Everything is unbound before it is released, so that the device no longer holds this
        // pass's objects when the next pass or the fixture's teardown begins.
        device->SetTexture(0, nullptr);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        IDirect3DSurface9* back = nullptr;
        // GetBackBuffer hands out a reference of its own, which is why `back` is released once it
        // is the render target again.
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->SetRenderTarget(0, back);
        back->Release();
        device->SetDepthStencilSurface(nullptr);
        for (IUnknownD3D* object : std::initializer_list<IUnknownD3D*>{target, depth, texture, declaration, vs, ps})
            object->Release();
    }
}

// --- Scenes at 640x480 that cross the near and far planes, drawn by both renderers ---

namespace scenes {

// The scene builders copy these into the scene for the reference, and the device target uses them
// directly. The two images are compared index by index, so the sizes must stay the same on both
// sides.
constexpr int kWidth = 640, kHeight = 480;

// An OpenGL minification filter holds two choices in one value: the filter within a level and the
// one between levels. This function reads the first and MipFilterOf the second, so 0x2701 gives
// linear within a level and point between levels. It also serves the magnification filter. Values
// not listed become linear.
uint32_t MinFilterOf(unsigned gl) {
    return gl == 0x2600 || gl == 0x2700 || gl == 0x2702 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
}
// A filter that names no mip behaviour, such as 0x2601, gives D3DTEXF_NONE, so only the top level
// is sampled even if the texture has more.
uint32_t MipFilterOf(unsigned gl) {
    return gl == 0x2700 || gl == 0x2701 ? D3DTEXF_POINT : gl == 0x2702 || gl == 0x2703 ? D3DTEXF_LINEAR : D3DTEXF_NONE;
}
// Any value other than the two tested becomes wrap.
uint32_t AddressOf(unsigned gl) {
    return gl == 0x8370 ? D3DTADDRESS_MIRROR : gl == 0x812F ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
}

// The scene's vertices for the device: depth back from -w..w to 0..w, colours to bytes, and half a
// pixel moved so that both renderers sample the same points.
std::vector<Vertex> DeviceVertices(const std::vector<glref::Vertex>& in) {
    // The clamp matters because the bytes are shifted together into one word: a value above 255
    // would spill into the neighbouring channel. 0.6 becomes 153.
    auto byte = [](float f) { return uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
    std::vector<Vertex> out;
    for (const glref::Vertex& v : in) {
        const float w = v.position[3];
        // The shift is w / 640 across and w / 480 down, half a pixel of each axis scaled by w. For
        // depth, z = -w becomes 0 and z = w stays w: at w = 2, z = 0 becomes 1, half the range.
        // Points beyond a plane stay beyond it, so both renderers clip the same parts.
        out.push_back({v.position[0] - w / kWidth, v.position[1] + w / kHeight, (v.position[2] + w) / 2, w,
                       byte(v.color[3]) << 24 | byte(v.color[0]) << 16 | byte(v.color[1]) << 8 | byte(v.color[2]),
                       v.uv[0], v.uv[1]});
    }
    return out;
}

// A cube lookup along (u, v, 1) of texture coordinate 0, times colour 0, registered as an effect
// outside the platform would.
void CubeAlongUv(const float v[d3d9::kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    // While u and v stay within -1 to 1, the third component is the largest, so the lookup falls
    // on the +z face. CubeLevels relies on this by keeping its coordinates to 0.85 at most.
    const float direction[3] = {v[0][0], v[0][1], 1};
    d3d9::SampleCube(context, 0, direction, c);
    for (int i = 0; i < 4; ++i)
        c[i] *= v[1][i];
}

std::vector<uint32_t> DrawCubeOnDevice(IDirect3DDevice9* device, const glref::Scene& scene) {
    // The static makes registration happen once per process, although the test draws each scene
    // several times. The 2 matches the two varyings the program reads, the coordinates in v[0] and
    // the colour in v[1].
    static const bool registered =
        d3d9::RegisterProgram(d3d9::BuiltinProgram{"oracle_cube_along_uv", false, nullptr, CubeAlongUv, 2});
    EXPECT_TRUE(registered);
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    std::vector<uint32_t> pixels;
    const uint32_t levels = uint32_t(scene.levels.size());
    device->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr);
    device->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr);
    EXPECT_EQ(device->CreateCubeTexture(uint32_t(scene.textureSize), levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr),
              D3D_OK);
    // Returns an empty image, which the caller's size check against the reference then reports.
    if (!target || !depth || !cube)
        return pixels;
    for (uint32_t level = 0; level < levels; ++level) {
        const int size = std::max(1, scene.textureSize >> level);
        for (uint32_t face = 0; face < 6; ++face) {
            D3DLOCKED_RECT locked;
            cube->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr, 0);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    // A level holds its six faces one after another, each with tightly packed
                    // rows. With size 4, face 4, row 1 and column 2, the texel is (4 * 4 + 1) * 4
                    // + 2 = 70, at byte 280. The face number is used directly as the Direct3D
                    // face, so the data must be in the order +x, -x, +y, -y, +z, -z.
                    const uint8_t* p = &scene.levels[level][((size_t(face) * size + size_t(y)) * size + size_t(x)) * 4];
                    static_cast<uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x] =
                        uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                }
            cube->UnlockRect(D3DCUBEMAP_FACES(face), level);
        }
    }
    device->CreateVertexDeclaration(kElements, &declaration);
    device->CreateVertexShaderByName("vs_transform", &vs);
    EXPECT_EQ(device->CreatePixelShaderByName("oracle_cube_along_uv", &ps), D3D_OK);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetRenderTarget(0, target);
    device->SetDepthStencilSurface(depth);
    device->SetVertexDeclaration(declaration);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexShaderConstantF(0, identity, 4);
    device->SetTexture(0, cube);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, MinFilterOf(scene.minFilter));
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, MinFilterOf(scene.magFilter));
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, MipFilterOf(scene.minFilter));
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Set explicitly because the device keeps its render states between draws, and another draw on
    // it may have left blending on.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    auto byte = [](float f) { return uint32_t(std::lround(f * 255)); };
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                  byte(scene.clear[3]) << 24 | byte(scene.clear[0]) << 16 | byte(scene.clear[1]) << 8 | byte(scene.clear[2]),
                  1.0f, 0);
    device->BeginScene();
    for (const glref::Batch& batch : scene.batches) {
        const std::vector<Vertex> vertices = DeviceVertices(batch.vertices);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(vertices.size() / 3), vertices.data(), sizeof(Vertex)),
                  D3D_OK);
    }
    device->EndScene();
    D3DLOCKED_RECT locked;
    // Copies row by row so that any padding within the pitch is dropped, leaving exactly kWidth *
    // kHeight words with the top row first.
    if (target->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(static_cast<const uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x]);
        target->UnlockRect();
    }
    device->SetTexture(0, nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->SetRenderTarget(0, back);
    back->Release();
    device->SetDepthStencilSurface(nullptr);
    // The shaders and the declaration can still be null here, since the early return above covers
    // only the target, the depth buffer and the cube.
    for (IUnknownD3D* object : std::initializer_list<IUnknownD3D*>{target, depth, cube, declaration, vs, ps})
        if (object)
            object->Release();
    return pixels;
}

// A program pair with twelve varyings, eight samplers, discard and written depth, in GLSL for the
// reference and in C++ registered from outside the platform, computing the same.
float Scale(int k) { return 1.0f / float(k + 1); }
// Together with Scale this gives each varying its own coordinates: for k = 3 the uv is multiplied
// by 0.25 and moved by 0.15. A varying that arrives in the wrong slot or is interpolated wrongly
// therefore samples another place and changes the image.
float Offset(int k) { return 0.05f * float(k); }

// The position is copied unchanged, so this program needs no matrix constants. Any change here
// must be repeated in TwelveVertexGlsl, which states the same arithmetic for the reference.
void TwelveVertex(const d3d9::VertexInput& in, const d3d9::PipelineState&, d3d9::VertexOutput& out) {
    std::memcpy(out.position, in.position, sizeof out.position);
    for (int k = 0; k < 12; ++k) {
        out.varyings[k][0] = in.texcoord[0][0] * Scale(k) + Offset(k);
        out.varyings[k][1] = in.texcoord[0][1] * Scale(k) + Offset(k);
        // The index k % 4 puts red in varying 8, green in 9, blue in 10 and alpha in 11, which are
        // the four that TwelvePixel reads for tint, depth and discard.
        out.varyings[k][2] = in.color[0][k % 4];
        out.varyings[k][3] = 1;
    }
}

void TwelvePixel(const float v[d3d9::kVaryingCount][4], const d3d9::PixelContext& context, float c[4]) {
    // Varying 11 carries the vertex alpha, so pixels with an interpolated alpha above 0.8 are
    // dropped. The return leaves colour and depth unwritten.
    if (v[11][2] > 0.8f) {
        context.discarded = true;
        return;
    }
    c[0] = c[1] = c[2] = c[3] = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        float t[4];
        // texture2D in the GLSL version finds its derivatives implicitly. Here they must be
        // passed, and each sampler needs those of its own varying because every varying scales the
        // uv differently.
        const float dx[2] = {context.ddx[k][0], context.ddx[k][1]}, dy[2] = {context.ddy[k][0], context.ddy[k][1]};
        d3d9::SampleTextureGrad(context, k, v[k][0], v[k][1], dx, dy, t);
        for (int i = 0; i < 4; ++i)
            c[i] += t[i];
    }
    for (int i = 0; i < 3; ++i)
        c[i] = c[i] * 0.125f * 0.7f + v[8 + i][2] * 0.3f;
    // Alpha was summed over eight textures as well and is replaced here, since the loop above
    // scales only the three colour channels.
    c[3] = 1;
    // The depth is the mean of red and green: 0.8 and 0.4 give 0.6. It already lies in 0 to 1, the
    // range of a written depth in both interfaces, so it needs none of the conversion that
    // DeviceVertices does. The flag has to be set along with the value.
    context.depth = std::clamp(v[8][2] * 0.5f + v[9][2] * 0.5f, 0.0f, 1.0f);
    context.depthWritten = true;
}

std::string TwelveVertexGlsl() {
    std::string out = "attribute vec4 aPos; attribute vec4 aColor; attribute vec2 aUv;\n";
    for (int k = 0; k < 12; ++k)
        out += "varying vec4 v" + std::to_string(k) + ";\n";
    out += "void main() {\n  gl_Position = aPos;\n";
    // std::to_string prints a float with six decimals, so 1 becomes 1.000000. GLSL ES needs that
    // form, as it does not convert integer literals to float. A third arrives as 0.333333, which
    // is far closer than the comparison can tell.
    for (int k = 0; k < 12; ++k)
        out += "  v" + std::to_string(k) + " = vec4(aUv * " + std::to_string(Scale(k)) + " + " + std::to_string(Offset(k)) +
               ", aColor[" + std::to_string(k % 4) + "], 1.0);\n";
    return out + "}\n";
}

std::string TwelvePixelGlsl() {
    // Writing depth from a fragment shader is an extension in OpenGL ES 2, and its directive must
    // come before any other code. Fragment shaders there have no default float precision either,
    // so the precision line is required.
    std::string out = "#extension GL_EXT_frag_depth : enable\nprecision highp float;\n";
    for (int k = 0; k < 8; ++k)
        out += "uniform sampler2D uTex" + std::to_string(k) + ";\n";
    for (int k = 0; k < 12; ++k)
        out += "varying vec4 v" + std::to_string(k) + ";\n";
    out += "void main() {\n  if (v11.z > 0.8) discard;\n  vec4 c = vec4(0.0);\n";
    for (int k = 0; k < 8; ++k)
        out += "  c += texture2D(uTex" + std::to_string(k) + ", v" + std::to_string(k) + ".xy);\n";
    out += "  c.rgb = c.rgb * 0.125 * 0.7 + vec3(v8.z, v9.z, v10.z) * 0.3;\n  c.a = 1.0;\n"
           "  gl_FragColor = c;\n  gl_FragDepthEXT = clamp(v8.z * 0.5 + v9.z * 0.5, 0.0, 1.0);\n}\n";
    return out;
}

// Draws the scene on the device and returns its pixels (0xAARRGGBB, top row first).
std::vector<uint32_t> DrawOnDevice(IDirect3DDevice9* device, const glref::Scene& scene) {
    // Cube scenes need another texture type and pixel program, so they take a path of their own.
    // What follows handles 2D textures, compressed or not, and the twelve-varying program.
    if (scene.cube)
        return DrawCubeOnDevice(device, scene);
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    std::vector<uint32_t> pixels;
    EXPECT_EQ(device->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr), D3D_OK);
    EXPECT_EQ(device->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr), D3D_OK);
    // Compressed scenes carry one level in scene.compressed and leave scene.levels empty, so the
    // count cannot come from the vector. For the same reason the upload loop over scene.levels
    // does nothing for them.
    const uint32_t levels = scene.compressedFormat ? 1 : uint32_t(scene.levels.size());
    const D3DFORMAT format = scene.compressedFormat == 0x83F1   ? D3DFMT_DXT1
                             : scene.compressedFormat == 0x83F3 ? D3DFMT_DXT5
                                                                : D3DFMT_A8R8G8B8;
    EXPECT_EQ(device->CreateTexture(uint32_t(scene.textureSize), uint32_t(scene.textureSize), levels, 0, format,
                                    D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    if (!target || !depth || !texture)
        return pixels;
    if (scene.compressedFormat) {
        // Rows of blocks, as the file gives them.
        const size_t rowBytes = scene.compressed.size() / size_t(scene.textureSize / 4);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        // For block formats a row is a row of 4x4 blocks, and the pitch is the distance between
        // such rows. A 64-texel DXT1 texture has 16 rows of 128 bytes, a DXT5 one 16 rows of 256.
        for (int row = 0; row < scene.textureSize / 4; ++row)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch, &scene.compressed[size_t(row) * rowBytes],
                        rowBytes);
        texture->UnlockRect(0);
    }
    for (uint32_t level = 0; level < uint32_t(scene.levels.size()); ++level) {
        D3DLOCKED_RECT locked;
        texture->LockRect(level, &locked, nullptr, 0);
        const int size = std::max(1, scene.textureSize >> level);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint8_t* p = &scene.levels[level][(size_t(y) * size + x) * 4];
                static_cast<uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x] =
                    uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        texture->UnlockRect(level);
    }
    device->CreateVertexDeclaration(kElements, &declaration);
    // A scene that brings GLSL source is drawn with the C++ pair that computes the same. The
    // source is not read here, so another scene with different GLSL would need a pair of its own.
    const bool custom = !scene.vertexSource.empty();
    if (custom) {
        // Both programs are registered under one name, the first for the vertex stage and the
        // second for the pixel stage. The static keeps this to once per process.
        static const bool registered =
            d3d9::RegisterProgram(d3d9::BuiltinProgram{"oracle_twelve", true, TwelveVertex, nullptr}) &&
            d3d9::RegisterProgram(d3d9::BuiltinProgram{"oracle_twelve", false, nullptr, TwelvePixel, 12, true});
        EXPECT_TRUE(registered);
    }
    device->CreateVertexShaderByName(custom ? "oracle_twelve" : "vs_transform", &vs);
    device->CreatePixelShaderByName(custom ? "oracle_twelve" : "ps_texture_color", &ps);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetRenderTarget(0, target);
    device->SetDepthStencilSurface(depth);
    device->SetVertexDeclaration(declaration);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexShaderConstantF(0, identity, 4);
    // At least one stage is set up even if the scene names no sampler count. All stages share the
    // one texture, so the eight lookups of the twelve-varying program differ by their coordinates
    // alone.
    const uint32_t stages = uint32_t(std::max(1, scene.samplers));
    for (uint32_t stage = 0; stage < stages; ++stage) {
        device->SetTexture(stage, texture);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSU, AddressOf(scene.wrap));
        device->SetSamplerState(stage, D3DSAMP_ADDRESSV, AddressOf(scene.wrap));
        device->SetSamplerState(stage, D3DSAMP_MINFILTER, MinFilterOf(scene.minFilter));
        device->SetSamplerState(stage, D3DSAMP_MAGFILTER, MinFilterOf(scene.magFilter));
        device->SetSamplerState(stage, D3DSAMP_MIPFILTER, MipFilterOf(scene.minFilter));
    }
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    auto byte = [](float f) { return uint32_t(std::lround(f * 255)); };
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                  byte(scene.clear[3]) << 24 | byte(scene.clear[0]) << 16 | byte(scene.clear[1]) << 8 | byte(scene.clear[2]),
                  1.0f, 0);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    for (const glref::Batch& batch : scene.batches) {
        const bool lines = batch.primitive == 0x0001;
        // Blending, depth comparison and bias are set anew for each batch, so a batch never
        // inherits them from the one before.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, batch.blend);
        device->SetRenderState(D3DRS_ZFUNC, batch.depthFunc == 0x0201 ? D3DCMP_LESS : D3DCMP_LESSEQUAL);
        // Polygon offset units are steps of the 16-bit depth buffer.
        const float bias = batch.offsetUnits / 65535.0f, slope = batch.offsetFactor;
        // SetRenderState takes a 32-bit integer, and Direct3D reads the bits of these two states
        // as a float. An offset of -16 units is -16 / 65535, about -0.000244, which a plain
        // conversion to an integer would turn into 0.
        uint32_t bits;
        std::memcpy(&bits, &bias, 4);
        device->SetRenderState(D3DRS_DEPTHBIAS, bits);
        std::memcpy(&bits, &slope, 4);
        device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, bits);
        const std::vector<Vertex> vertices = DeviceVertices(batch.vertices);
        const uint32_t count = uint32_t(vertices.size() / (lines ? 2 : 3));
        EXPECT_EQ(device->DrawPrimitiveUP(lines ? D3DPT_LINELIST : D3DPT_TRIANGLELIST, count, vertices.data(), sizeof(Vertex)),
                  D3D_OK);
    }
    EXPECT_EQ(device->EndScene(), D3D_OK);
    D3DLOCKED_RECT locked;
    if (target->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(static_cast<const uint32_t*>(locked.pBits)[y * (locked.Pitch / 4) + x]);
        target->UnlockRect();
    }
    // The bias would stay on the device and shift the depth of whatever is drawn next, including
    // cube scenes, whose path does not set it.
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
    for (uint32_t stage = 0; stage < stages; ++stage)
        device->SetTexture(stage, nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->SetRenderTarget(0, back);
    back->Release();
    device->SetDepthStencilSurface(nullptr);
    for (IUnknownD3D* object : std::initializer_list<IUnknownD3D*>{target, depth, texture, declaration, vs, ps})
        if (object)
            object->Release();
    return pixels;
}

void SavePng(const std::string& path, const std::vector<uint32_t>& argb) {
    WriteXrgbPng(path, argb, kWidth, kHeight);
}

// Pixels whose channels differ by more than two units.
int PixelsBeyondTwo(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int count = 0;
    // Walks the length of `a` and indexes `b` alongside, so both must have the same size; the test
    // asserts this before calling. Alpha counts like the colours, and a pixel adds one at most.
    for (size_t i = 0; i < a.size(); ++i) {
        int difference = 0;
        for (int shift = 0; shift < 32; shift += 8)
            difference = std::max(difference, std::abs(int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255)));
        count += difference > 2;
    }
    return count;
}

glref::Vertex V(float x, float y, float z, float w, float u, float v, const float color[4]) {
    return {{x, y, z, w}, {color[0], color[1], color[2], color[3]}, {u, v}};
}

// A random point in clip space seen from a camera: depth (OpenGL's -w..w) from before the near
// plane to beyond the far one.
glref::Vertex RandomVertex(std::mt19937& random, float zFrom, float zTo, float alpha, float cx = 0, float cy = 0,
                          float extent = 1.2f) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // w lies between 0.5 and 3.5, always positive. The corners of one triangle get different
    // values, so interpolation has to be perspective correct to match.
    const float w = 0.5f + 3 * unit(random);
    const float z = zFrom + (zTo - zFrom) * unit(random); // in units of w
    // Colours are rounded to whole 255ths because the reference gets them as floats and the device
    // as bytes. Any finer value would already differ before drawing starts.
    const float color[4] = {std::round(unit(random) * 255) / 255, std::round(unit(random) * 255) / 255,
                            std::round(unit(random) * 255) / 255, alpha};
    // The positions are chosen as they appear after the divide and multiplied by w here, so cx, cy
    // and extent are in screen terms whatever w is. The texture coordinates run from -1 to 2,
    // which brings the addressing mode into play.
    return V((cx + (unit(random) * 2 - 1) * extent) * w, (cy + (unit(random) * 2 - 1) * extent) * w, z * w, w,
             unit(random) * 3 - 1,
             unit(random) * 3 - 1, color);
}

glref::Scene SmoothTextureScene() {
    glref::Scene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    scene.textureSize = 64;
    scene.levels = {rasterscene::Texture(64)};
    scene.minFilter = scene.magFilter = 0x2601; // LINEAR
    scene.wrap = 0x8370;                        // MIRRORED_REPEAT: the texture's edges join smoothly
    scene.clear[0] = 0.1f;
    scene.clear[1] = 0.2f;
    scene.clear[2] = 0.3f;
    return scene;
}

// Intersecting, blended triangles of which many cross the near plane (and some the far one).
glref::Scene TrianglesThroughThePlanes() {
    glref::Scene scene = SmoothTextureScene();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    glref::Batch batch;
    batch.blend = true;
    for (int i = 0; i < 2000; ++i) {
        // One alpha serves all three corners, so opacity is constant across a triangle while its
        // colours vary. It is rounded to a 255th for the same reason as the colours.
        const float alpha = std::round((0.3f + 0.7f * unit(random)) * 255) / 255;
        // Each triangle gets a centre within 1.2 of the middle, and its corners lie within 0.4 of
        // that centre. This keeps 2000 triangles small and spread out, some of them over the
        // screen's edges. Their depths from -1.6 w to 1.2 w reach past both planes, at -w and w.
        const float cx = unit(random) * 2.4f - 1.2f, cy = unit(random) * 2.4f - 1.2f;
        for (int k = 0; k < 3; ++k)
            batch.vertices.push_back(RandomVertex(random, -1.6f, 1.2f, alpha, cx, cy, 0.4f));
    }
    scene.batches.push_back(batch);
    return scene;
}

// Lines from before the near plane to beyond the far one.
glref::Scene LinesThroughThePlanes() {
    glref::Scene scene = SmoothTextureScene();
    std::mt19937 random(11);
    glref::Batch batch;
    batch.primitive = 0x0001;
    for (int i = 0; i < 400; ++i) {
        // The first end lies in the nearer half of the depth range or before it, the second in the
        // farther half or beyond it. Each pair of vertices is one line, so they must be pushed
        // together.
        batch.vertices.push_back(RandomVertex(random, -2.0f, 0.0f, 1.0f));
        batch.vertices.push_back(RandomVertex(random, 0.0f, 2.0f, 1.0f));
    }
    scene.batches.push_back(batch);
    return scene;
}

// A receding plane and a smaller quad lying in it, drawn second with a strict depth test: only the
// depth bias lifts it in front.
glref::Scene DecalOnAPlane() {
    glref::Scene scene = SmoothTextureScene();
    const float grey[4] = {0.6f, 0.6f, 0.6f, 1}, red[4] = {1, 0.2f, 0.2f, 1};
    // Points on the plane y = -1 in eye space, projected with a 90 degree field of view, near 0.5,
    // far 20 (OpenGL's depth).
    auto project = [](float x, float z, float u, float v, const float* color) {
        const float n = 0.5f, f = 20, eyeY = -1;
        const float w = z;
        // Maps the near distance to -w and the far one to w. At z = 0.5 it gives 0.526 - 1.026 =
        // -0.5, and at z = 20 it gives 21.026 - 1.026 = 20. The 0.75 applied to x below is the
        // screen's 480 / 640.
        const float depth = (f + n) / (f - n) * z - 2 * f * n / (f - n);
        return V(x * 0.75f, eyeY, depth, w, u, v, color);
    };
    auto quad = [&](glref::Batch& batch, float x0, float x1, float z0, float z1, const float* color) {
        glref::Vertex a = project(x0, z0, 0, 0, color), b = project(x1, z0, 1, 0, color);
        glref::Vertex c = project(x1, z1, 1, 1, color), d = project(x0, z1, 0, 1, color);
        for (const glref::Vertex& v : {a, b, c, a, c, d})
            batch.vertices.push_back(v);
    };
    glref::Batch plane, decal;
    quad(plane, -6, 6, 1, 15, grey);
    // The decal spans -1.5 to 2 across and 2 to 9 in depth, well within the plane's -6 to 6 and 1
    // to 15, so the plane lies behind it everywhere.
    quad(decal, -1.5f, 2, 2, 9, red);
    decal.depthFunc = 0x0201; // LESS
    decal.offsetFactor = -1;
    decal.offsetUnits = -16;
    // The order matters: the plane has to fill the depth buffer before the decal is tested against
    // it.
    scene.batches = {plane, decal};
    return scene;
}

// A checker of 8-texel squares with its box-filtered mip chain.
std::vector<std::vector<uint8_t>> CheckerLevels(int size) {
    std::vector<std::vector<uint8_t>> levels(1, std::vector<uint8_t>(size_t(size) * size * 4));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &levels[0][(size_t(y) * size + x) * 4];
            // Light where exactly one of the two square indices is odd: texel (8, 0) is light,
            // while (0, 0) and (8, 8) are dark.
            const bool light = ((x / 8) ^ (y / 8)) & 1;
            p[0] = light ? 230 : 30;
            p[1] = light ? 200 : 60;
            p[2] = light ? 90 : 140;
            p[3] = 255;
        }
    // The size must be a power of two, so that each level is exactly half the one above and the
    // four texels read always exist. A size of 256 gives nine levels, down to a single texel.
    for (int s = size / 2; s >= 1; s /= 2) {
        // This reference into `levels` may dangle after the push_back at the end of the loop body,
        // so it is taken afresh in each round and must not be used after that call.
        const std::vector<uint8_t>& up = levels.back();
        std::vector<uint8_t> down(size_t(s) * s * 4);
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x)
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int k = 0; k < 4; ++k)
                        sum += up[((size_t(2 * y + k / 2) * (2 * s)) + size_t(2 * x + k % 2)) * 4 + size_t(c)];
                    // Adding 2 rounds to nearest. At 32 texels across, a square is one texel; the
                    // next level averages two light and two dark ones, (230 + 230 + 30 + 30 + 2) /
                    // 4 = 130 for red, and stays that flat colour from there down.
                    down[(size_t(y) * s + x) * 4 + size_t(c)] = uint8_t((sum + 2) / 4);
                }
        levels.push_back(std::move(down));
    }
    return levels;
}

// A ground plane from before the near plane to beyond the far one: the far plane cuts it below the
// horizon and the mip levels change all the way up.
glref::Scene GroundPlane(unsigned minFilter) {
    glref::Scene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    scene.textureSize = 256;
    scene.levels = CheckerLevels(256);
    scene.minFilter = minFilter;
    scene.magFilter = 0x2601;
    scene.clear[0] = 0.5f;
    scene.clear[1] = 0.6f;
    scene.clear[2] = 0.8f;
    const float white[4] = {1, 1, 1, 1};
    auto project = [](float x, float z, float u, float v, const float* color) {
        const float n = 1, f = 60, eyeY = -1.5f;
        return V(x * 0.75f, eyeY, (f + n) / (f - n) * z - 2 * f * n / (f - n), z, u, v, color);
    };
    glref::Batch plane;
    // The near plane is at 1 and the far one at 60, so a quad from 0.2 to 400 is cut by both. At
    // 0.25 repeats per unit the texture repeats every 4 units, and u runs from -50 to 50.
    const float x0 = -200, x1 = 200, z0 = 0.2f, z1 = 400, repeat = 0.25f;
    glref::Vertex a = project(x0, z0, x0 * repeat, z0 * repeat, white), b = project(x1, z0, x1 * repeat, z0 * repeat, white);
    glref::Vertex c = project(x1, z1, x1 * repeat, z1 * repeat, white), d = project(x0, z1, x0 * repeat, z1 * repeat, white);
    plane.vertices = {a, b, c, a, c, d};
    scene.batches = {plane};
    return scene;
}

// A 64x64 block-compressed texture of random blocks (DXT1 blocks of both kinds, with and without
// their transparent texel) magnified onto a tilted plane.
glref::Scene CompressedTexture(unsigned format) {
    glref::Scene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    scene.textureSize = 64;
    scene.compressedFormat = format;
    // A block covers 4x4 texels and takes 8 bytes in DXT1 and 16 in DXT5. A 64-texel side is 16
    // blocks, hence the 16 * 16 blocks filled below.
    const size_t blockBytes = format == 0x83F1 ? 8 : 16;
    // The seed is the format value, so each format has its own blocks and they are the same in
    // every run.
    std::mt19937 random(format);
    scene.compressed.resize(16 * 16 * blockBytes);
    for (uint8_t& byte : scene.compressed)
        byte = uint8_t(random());
    scene.minFilter = scene.magFilter = 0x2601;
    scene.wrap = 0x812F; // CLAMP_TO_EDGE
    const float white[4] = {1, 1, 1, 1};
    glref::Batch quad;
    // The right-hand corners have w = 2 and the left-hand ones w = 1, with x and y multiplied to
    // match. On screen it remains a near-rectangle, but the texture is foreshortened towards the
    // right.
    glref::Vertex a = V(-0.9f, 0.9f, 0.2f, 1, 0, 0, white), b = V(0.9f * 2, 0.8f * 2, 0.5f, 2, 1, 0, white);
    glref::Vertex c = V(0.9f * 2, -0.9f * 2, 0.5f, 2, 1, 1, white), d = V(-0.8f, -0.9f, 0.2f, 1, 0, 1, white);
    quad.vertices = {a, b, c, a, c, d};
    scene.batches = {quad};
    return scene;
}

// Quads small on screen that look up a cube map's +z face across its whole width, so that lower
// levels are sampled; each level is tinted apart, and the faces are smooth gradients.
glref::Scene CubeLevels() {
    glref::Scene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    scene.cube = true;
    scene.textureSize = 256;
    scene.minFilter = 0x2703;
    scene.magFilter = 0x2601;
    for (int size = 256, level = 0; size >= 1; size /= 2, ++level) {
        std::vector<uint8_t> faces(size_t(6) * size * size * 4);
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    uint8_t* p = &faces[((size_t(face) * size + size_t(y)) * size + size_t(x)) * 4];
                    // Red and green depend on the position relative to the size, so they agree
                    // between levels: the middle gives 40 + 75 = 115 at size 256 and at size 4.
                    // Blue alone tells the level, in steps of 25, so a level chosen wrongly shows
                    // up well beyond two units. Its largest value, 20 + 25 * 8 + 5 * 5 = 245,
                    // still fits a byte.
                    p[0] = uint8_t(40 + 150 * x / size);
                    p[1] = uint8_t(40 + 150 * y / size);
                    p[2] = uint8_t(20 + 25 * level + 5 * face);
                    p[3] = 255;
                }
        scene.levels.push_back(std::move(faces));
    }
    const float white[4] = {1, 1, 1, 1};
    // The lookups stay off the face's edges, where the reference filters across to the next face
    // (seamless cube maps) and Direct3D 9 clamps to the face.
    const float e = 0.85f;
    glref::Batch quads;
    // Quads of 256, 128, 64 and 32 pixels across, from level 0 to level 3.
    float left = -0.95f;
    for (float pixels : {256.0f, 128.0f, 64.0f, 32.0f}) {
        // Clip space is 2 wide, hence the factor 2. Coordinates from -0.85 to 0.85 cover 217.6 of
        // the face's 256 texels. Across 128 pixels that is 1.7 texels a pixel, or about level
        // 0.77, and each halving of the quad adds one level.
        const float w = 2 * pixels / kWidth, h = 2 * pixels / kHeight;
        glref::Vertex a = V(left, 0.5f, 0.5f, 1, -e, -e, white), b = V(left + w, 0.5f, 0.5f, 1, e, -e, white);
        glref::Vertex c = V(left + w, 0.5f - h, 0.5f, 1, e, e, white), d = V(left, 0.5f - h, 0.5f, 1, -e, e, white);
        for (const glref::Vertex& v : {a, b, c, a, c, d})
            quads.vertices.push_back(v);
        left += w + 0.1f;
    }
    // A quad slanted in depth, so that the level changes across it.
    const float far = 4;
    // The right-hand corners are four times as far away, so the texel density rises towards them.
    // Its depth of 0 against the 0.5 of the other quads puts it in front where it overlaps the
    // lower part of the first.
    glref::Vertex a = V(-0.9f, -0.2f, 0, 1, -e, -e, white), b = V(0.9f * far, -0.2f * far, 0, far, e, -e, white);
    glref::Vertex c = V(0.9f * far, -0.9f * far, 0, far, e, e, white), d = V(-0.9f, -0.9f, 0, 1, -e, e, white);
    for (const glref::Vertex& v : {a, b, c, a, c, d})
        quads.vertices.push_back(v);
    scene.batches = {quads};
    return scene;
}

// Two intersecting quads drawn by the twelve-varying program: colours per vertex steer the discard
// (alpha), the written depth (red and green) and the tint.
glref::Scene TwelveVaryings() {
    glref::Scene scene = SmoothTextureScene();
    scene.vertexSource = TwelveVertexGlsl();
    scene.fragmentSource = TwelvePixelGlsl();
    scene.samplers = 8;
    auto color = [](int r, int g, int b, int a) {
        return std::array<float, 4>{float(r) / 255, float(g) / 255, float(b) / 255, float(a) / 255};
    };
    auto vertex = [](float x, float y, float w, float u, float v, const std::array<float, 4>& c) {
        return V(x * w, y * w, 0.5f * w, w, u, v, c.data());
    };
    // Discard starts above 0.8 * 255 = 204. Only c1 and c5 have a higher alpha, and each triangle
    // has corners on both sides of the limit, so its edge runs through the triangles.
    const auto c0 = color(20, 200, 90, 40), c1 = color(230, 30, 160, 255), c2 = color(120, 120, 10, 120),
               c3 = color(60, 250, 240, 200), c4 = color(250, 10, 20, 90), c5 = color(5, 100, 200, 230);
    glref::Batch quads;
    // Nine vertices: a quad as two triangles, then a single triangle across it. Their own depth is
    // 0.5 w throughout, so the depth written by the pixel program decides which is in front.
    for (const glref::Vertex& v : {vertex(-0.9f, 0.8f, 1, -1, -1, c0), vertex(0.6f, 0.9f, 2, 2, -1, c1),
                                   vertex(0.5f, -0.8f, 1.5f, 2, 2, c2), vertex(-0.9f, 0.8f, 1, -1, -1, c0),
                                   vertex(0.5f, -0.8f, 1.5f, 2, 2, c2), vertex(-0.8f, -0.9f, 1, -1, 2, c3),
                                   vertex(-0.3f, 0.95f, 1, 0, 0, c4), vertex(0.95f, 0.2f, 3, 3, 0, c5),
                                   vertex(-0.5f, -0.95f, 1, 0, 3, c1)})
        quads.vertices.push_back(v);
    scene.batches = {quads};
    return scene;
}

glref::Scene Dxt1() { return CompressedTexture(0x83F1); }
glref::Scene Dxt5() { return CompressedTexture(0x83F3); }

glref::Scene GroundTrilinear() { return GroundPlane(0x2703); }      // LINEAR_MIPMAP_LINEAR
glref::Scene GroundNearestLevel() { return GroundPlane(0x2701); }   // LINEAR_MIPMAP_NEAREST

// The scene is held as a function, so it is built when its test runs and not when the test list is
// set up. The name becomes part of the test's name and of the image files, so it must be unique
// and use only letters, digits and underscores.
struct Case {
    const char* name;
    glref::Scene (*make)();
};

class SceneOracle : public DeviceFixture, public testing::WithParamInterface<Case> {};

TEST_P(SceneOracle, MatchesLlvmpipe) {
    const glref::Scene scene = GetParam().make();
    std::vector<uint32_t> expected;
    std::string error;
    ASSERT_TRUE(glref::RenderSceneInChild(scene, expected, error)) << error;
    // Drawn by one thread and by eight, the frames are the same byte for byte.
    d3d9::SetRasterThreadCount(1);
    // The four draws use the same device one after another, which works because DrawOnDevice sets
    // the states it depends on and unbinds its objects before returning.
    const std::vector<uint32_t> ours = DrawOnDevice(device, scene);
    d3d9::SetRasterThreadCount(8);
    const std::vector<uint32_t> threaded = DrawOnDevice(device, scene);
    d3d9::SetRasterThreadCount(0);
    // And the same whichever pixel loop draws it.
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kSse2);
    const std::vector<uint32_t> sse2 = DrawOnDevice(device, scene);
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kGeneral);
    const std::vector<uint32_t> general = DrawOnDevice(device, scene);
    // Thread count and pixel path are global settings, so both are put back before the first
    // assertion that could leave the test early.
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
    // This has to come before the comparisons. A draw that could not create its objects returns an
    // empty image, and empty images would compare equal to each other; PixelsBeyondTwo also needs
    // equal lengths.
    ASSERT_EQ(ours.size(), expected.size());
    EXPECT_TRUE(ours == threaded) << "the frame depends on the number of threads";
    EXPECT_TRUE(ours == sse2) << "the SSE2 quad loop draws another frame";
    EXPECT_TRUE(ours == general) << "the general pixel loop draws another frame";
    if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES")) {
        SavePng(std::string(folder) + "/" + GetParam().name + "-ours.png", ours);
        SavePng(std::string(folder) + "/" + GetParam().name + "-reference.png", expected);
    }
    // Only the single-threaded image is held against the reference, since the others must equal it
    // exactly. Up to 307 of the 307200 pixels may differ by more than two units.
    const int beyond = PixelsBeyondTwo(ours, expected);
    RecordProperty("pixelsBeyondTwo", beyond);
    EXPECT_LE(beyond, kWidth * kHeight / 1000) << "pixels differing by more than two units";
}

// A new scene needs a builder function and a Case here. The last argument names each test after
// its case, so a failure shows the scene and not an index.
INSTANTIATE_TEST_SUITE_P(Planes, SceneOracle,
                         testing::Values(Case{"triangles", TrianglesThroughThePlanes}, Case{"lines", LinesThroughThePlanes},
                                         Case{"decal", DecalOnAPlane}, Case{"ground_trilinear", GroundTrilinear},
                                         Case{"ground_nearest_level", GroundNearestLevel}, Case{"dxt1", Dxt1},
                                         Case{"dxt5", Dxt5}, Case{"cube_levels", CubeLevels},
                                         Case{"twelve_varyings", TwelveVaryings}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace scenes

} // namespace
