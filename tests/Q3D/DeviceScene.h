// A small scene for the rendering device's tests and benchmark: a sphere and a cylinder of the mesh
// builder and a blended quad, coloured from their normals, textured by a PNG file, drawn from static
// buffers through an effect of the layer's language; and the same clip-space triangles for llvmpipe.
#pragma once

#include "Q3D/MeshBuilder.h"
#include "Q3D/Q3DDevice.h"

#include "support/GlReference.h"

#include <stb/stb_image_write.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace devicescene {

// The vertices are copied into the buffers byte for byte, so the field order and the 24-byte size
// must match the offsets 0, 12 and 16 in kSceneElements.
struct SceneVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

inline const D3DVERTEXELEMENT9 kSceneElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END,
};

// The Scene class finds the parameters and both techniques by these names, so a rename must be
// made there too. Each technique has one pass, the only one Render runs.
inline const char kEffect[] = R"(
float4x4 WorldViewProj;
texture DiffuseMap;
technique Opaque {
    pass P0 {
        VertexShader = vs_transform;
        PixelShader = ps_texture_color;
        VertexConstant[0] = WorldViewProj;
        Texture[0] = DiffuseMap;
        Sampler[0].AddressU = Mirror;
        Sampler[0].AddressV = Mirror;
        Sampler[0].MinFilter = Point;
        Sampler[0].MagFilter = Point;
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = True;
        AlphaBlendEnable = False;
    }
}
technique Blended {
    pass P0 {
        VertexShader = vs_transform;
        PixelShader = ps_texture_color;
        VertexConstant[0] = WorldViewProj;
        Texture[0] = DiffuseMap;
        CullMode = None;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}
)";

// A 64 x 64 opaque texture whose neighbouring texels differ by at most one unit per channel.
inline std::vector<uint8_t> TextureRgba() {
    std::vector<uint8_t> rgba = rasterscene::Texture();
    // Alpha is the fourth byte of each texel, so the loop starts at 3.
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return rgba;
}

// The last argument is the row stride in bytes. The size is fixed at 64 x 64 and must agree with
// what TextureRgba returns. False means the file could not be written.
inline bool WriteTexturePng(const std::string& path) {
    const std::vector<uint8_t> rgba = TextureRgba();
    return stbi_write_png(path.c_str(), 64, 64, 4, rgba.data(), 64 * 4) != 0;
}

// Vectors are rows and multiply from the left, so a is applied first and then b: world comes
// before view-projection.
inline D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out.m[r][c] += a.m[r][k] * b.m[k][c];
    return out;
}

inline D3DMATRIX Translation(float x, float y, float z) {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    // With row vectors the translation sits in the last row.
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// A quarter turn about x: the cylinder's axis stands upright.
inline D3DMATRIX UprightX() {
    // A row vector (x, y, z) becomes (x, -z, y), so the z axis ends up along -y.
    D3DMATRIX m{};
    m.m[0][0] = 1;
    m.m[1][2] = 1;
    m.m[2][1] = -1;
    m.m[3][3] = 1;
    return m;
}

// Left-handed perspective, depth 0 at the near plane and w at the far one.
inline D3DMATRIX Projection(float aspect) {
    // The vertical field of view is 0.8 radians, giving f = 2.365, and q = 20 / 19. At z = 1 the
    // depth is q - q = 0; at z = 20 it is 19q = 20, which equals w.
    const float f = 1.0f / std::tan(0.4f), zn = 1.0f, zf = 20.0f, q = zf / (zf - zn);
    D3DMATRIX m{};
    m.m[0][0] = f / aspect;
    m.m[1][1] = f;
    m.m[2][2] = q;
    m.m[2][3] = 1;
    m.m[3][2] = -q * zn;
    return m;
}

// Direct3D samples pixel centres half a pixel before OpenGL: moving clip x back and y up by half a
// pixel makes both sample the same points.
inline D3DMATRIX HalfPixel(int width, int height) {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    // The last row is multiplied by w, so the shift stays the same after the perspective divide,
    // whatever the depth. Clip space is 2 units wide, so 1 / width is half a pixel: 1/800 for 800
    // pixels. The matrix must therefore come after the projection.
    m.m[3][0] = -1.0f / float(width);
    m.m[3][1] = 1.0f / float(height);
    return m;
}

struct Mesh {
    std::vector<SceneVertex> vertices;
    std::vector<uint16_t> indices;
    D3DMATRIX world;
    bool blended = false;
};

// Maps -1 to 0 and 1 to 255; 0 gives 127.5, rounded to 128. Components must stay within -1 to 1,
// or a channel spills into its neighbours. The packing is alpha, red, green, blue from the top
// byte down, as D3DCOLOR has it.
inline uint32_t NormalColour(const float n[3], uint32_t alpha) {
    auto channel = [](float v) { return uint32_t(std::lround((0.5f + 0.5f * v) * 255.0f)); };
    return alpha << 24 | channel(n[0]) << 16 | channel(n[1]) << 8 | channel(n[2]);
}

inline Mesh FromBuilder(const CQ3DMeshBuilder& builder, const D3DMATRIX& world) {
    Mesh mesh;
    mesh.world = world;
    // The builder writes six floats per vertex, the position and then the normal, and three 16-bit
    // indices per face. Both arrays must have their full size before GetMeshData fills them.
    std::vector<float> data(size_t(builder.GetVertexCount()) * 6);
    mesh.indices.resize(size_t(builder.GetFaceCount()) * 3);
    double bounds[6];
    builder.GetMeshData(data.data(), mesh.indices.data(), bounds);
    for (int32_t i = 0; i < builder.GetVertexCount(); ++i) {
        const float* p = &data[size_t(i) * 6];
        // Texture coordinates come from the normal's x and y and stay within 0.05 to 0.95 for unit
        // normals, clear of the texture's edges. The y term is negated because v runs downwards.
        mesh.vertices.push_back({p[0], p[1], p[2], NormalColour(p + 3, 255), 0.5f + 0.45f * p[3],
                                 0.5f - 0.45f * p[4]});
    }
    return mesh;
}

inline std::vector<Mesh> Meshes() {
    std::vector<Mesh> meshes;
    CQ3DMeshBuilder sphere;
    sphere.BuildSphere(1.0f, -1.5707963f, 1.5707963f, 0.0f, 6.2831853f, 16, true, false);
    meshes.push_back(FromBuilder(sphere, Translation(-1.1f, 0.35f, 6.0f)));
    CQ3DMeshBuilder cylinder;
    cylinder.BuildCylinder(-1.0f, 1.0f, 0.7f, 0.7f, 0.5f, 0.5f, 20, 2, true, true, 0);
    meshes.push_back(FromBuilder(cylinder, Multiply(UprightX(), Translation(1.2f, -0.3f, 6.5f))));
    Mesh quad;
    quad.world = Translation(0.0f, 0.0f, 4.5f);
    // The quad stands at depth 4.5, in front of the sphere and the cylinder, and blends with what
    // is already drawn, so it must stay last in the list.
    quad.blended = true;
    const float n[3] = {0.3f, -0.6f, -0.7f};
    // The normal serves only to pick a colour: red 166, green 51 and blue 38, with alpha 144 of
    // 255, about 56 per cent.
    const uint32_t colour = NormalColour(n, 0x90);
    quad.vertices = {{-1.4f, 0.9f, 0, colour, 0, 0},
                     {1.4f, 0.9f, 0, colour, 1, 0},
                     {1.4f, -0.9f, 0, colour, 1, 1},
                     {-1.4f, -0.9f, 0, colour, 0, 1}};
    quad.indices = {0, 1, 2, 0, 2, 3};
    meshes.push_back(quad);
    return meshes;
}

// The triangles llvmpipe draws: each mesh's vertices through world x view-projection, in index order.
inline std::vector<glref::Vertex> GlVertices(const std::vector<Mesh>& meshes, const D3DMATRIX& viewProjection,
                                             int repeat = 1) {
    std::vector<glref::Vertex> out;
    for (int r = 0; r < repeat; ++r)
        for (const Mesh& mesh : meshes) {
            // The plain view-projection is used here, without the half-pixel shift that the
            // device's matrix has.
            const D3DMATRIX m = Multiply(mesh.world, viewProjection);
            for (uint16_t index : mesh.indices) {
                const SceneVertex& v = mesh.vertices[index];
                float clip[4];
                for (int c = 0; c < 4; ++c)
                    clip[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + m.m[3][c];
                const uint32_t k = v.color;
                // Direct3D's clip depth runs from 0 to w and OpenGL's from -w to w, so z becomes
                // 2z - w: 0 maps to -w and w to w. The packed colour is split into red, green,
                // blue and alpha from 0 to 1.
                out.push_back({{clip[0], clip[1], 2 * clip[2] - clip[3], clip[3]},
                               {float((k >> 16) & 255) / 255, float((k >> 8) & 255) / 255, float(k & 255) / 255,
                                float(k >> 24) / 255},
                               {v.u, v.v}});
            }
        }
    return out;
}

// The scene on a device: static buffers, the texture, the effect and a depth surface that follows
// the window's swap chain (made in its create callback, dropped in its release callback).
class Scene {
public:
    // The scene keeps the device pointer for its whole life and uses it in the destructor, so the
    // device must outlive it. The buffers are filled once here; Render only draws from them.
    Scene(CQ3DDevice* device, const StrW& texturePath, int width, int height, int repeat = 1)
        : device(device), repeat(repeat), meshes(Meshes()) {
        viewProjection = Projection(float(width) / float(height));
        devicePass = Multiply(viewProjection, HalfPixel(width, height));
        for (const Mesh& mesh : meshes) {
            CQ3DVertexBuffer* vb =
                device->bufferManager->CreateVertexBuffer(uint32_t(mesh.vertices.size()), sizeof(SceneVertex), false);
            void* bytes = vb->buffer->Lock(0, 0, 0);
            std::memcpy(bytes, mesh.vertices.data(), mesh.vertices.size() * sizeof(SceneVertex));
            vb->buffer->Unlock();
            CQ3DIndexBuffer* ib =
                device->bufferManager->CreateIndexBuffer(uint32_t(mesh.indices.size()), D3DFMT_INDEX16, false);
            bytes = ib->buffer->Lock(0, 0, 0);
            // Two bytes per index, matching D3DFMT_INDEX16.
            std::memcpy(bytes, mesh.indices.data(), mesh.indices.size() * 2);
            ib->buffer->Unlock();
            vertexBuffers.push_back(vb);
            indexBuffers.push_back(ib);
        }
        texture = device->GetTextureManager()->LoadTexture(texturePath, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic, false);
        // The length leaves out the string's terminating zero.
        effect = device->effectManager->CreateEffectFromBytes(kEffect, sizeof kEffect - 1);
        worldViewProj = effect->effect->GetParameterByName(StrW(u"WorldViewProj"));
        // The texture is bound to the effect once; Render sets only the matrix and the technique.
        Q3DEffectSetTexture(texture, effect->effect->GetParameterByName(StrW(u"DiffuseMap")), effect);
        declaration = device->CreateVertexDeclaration(kSceneElements);
    }
    ~Scene() {
        // Detaching comes first, so the window holds no callback into a scene whose resources are
        // being released.
        Detach();
        device->DeleteVertexDeclaration(declaration);
        device->effectManager->DeleteEffect(effect);
        device->GetTextureManager()->ReleaseTexture(texture);
        for (CQ3DBuffer* buffer : vertexBuffers)
            device->bufferManager->ReleaseBuffer(buffer);
        for (CQ3DBuffer* buffer : indexBuffers)
            device->bufferManager->ReleaseBuffer(buffer);
    }

    // Draws into the window at every frame; the depth surface follows its swap chain.
    void Attach(CQ3DWindow* target) {
        // The window stores this object's address, so the scene must not move while attached.
        window = target;
        window->renderCallback = {&Scene::RenderCallback, this};
        window->createCallbacks.Append({&Scene::CreateCallback, this});
        window->releaseCallbacks.Append({&Scene::ReleaseCallback, this});
        // A window that already has its swap chain made it before the callback was added, so the
        // depth surface is created by hand here.
        if (window->HasSwapChain())
            CreateCallback(this, window);
    }
    void Detach() {
        if (!window)
            return;
        window->renderCallback = {nullptr, nullptr};
        // The removals name the same function and context pairs that Attach appended.
        window->RemoveCallback2({&Scene::CreateCallback, this});
        window->RemoveCallback({&Scene::ReleaseCallback, this});
        window = nullptr;
    }

    std::vector<glref::Vertex> GlTriangles() const { return GlVertices(meshes, viewProjection, repeat); }

    static void RenderCallback(void* context, IQ3DWindow* window) {
        static_cast<Scene*>(context)->Render(static_cast<CQ3DWindow*>(window));
    }
    static void CreateCallback(void* context, IQ3DWindow* window) {
        auto* scene = static_cast<Scene*>(context);
        // The depth surface takes the window's current size and no multisampling, since Direct3D 9
        // needs it to be at least as large as the render target and to match its sampling.
        scene->depth = scene->device->CreateDepthStencilSurface(uint32_t(window->GetWidth()),
                                                                uint32_t(window->GetHeight()), D3DFMT_D16,
                                                                D3DMULTISAMPLE_NONE, 0);
        ++scene->creates;
    }
    static void ReleaseCallback(void* context, IQ3DWindow*) {
        auto* scene = static_cast<Scene*>(context);
        delete scene->depth;
        // Cleared so that a second release deletes nothing; the next create callback fills it
        // again.
        scene->depth = nullptr;
        ++scene->releases;
    }

    // Needs a live swap chain and depth surface, so it may run only between a create callback and
    // the matching release.
    void Render(CQ3DWindow* target) {
        ++renders;
        IDirect3DDevice9* d3d = device->Direct3DDevice();
        device->SetRenderTarget(target->swapChain->backBuffer, nullptr);
        d3d->SetDepthStencilSurface(depth->surface->Get());
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF1A334D, 1.0f, 0);
        d3d->SetVertexDeclaration(declaration->declaration->declaration);
        ID3DXEffect* fx = effect->effect->Get();
        // The whole scene is drawn repeat times in a frame, as GlVertices repeats its triangles,
        // so both renderers get the same load.
        for (int r = 0; r < repeat; ++r)
            for (size_t i = 0; i < meshes.size(); ++i) {
                const D3DMATRIX m = Multiply(meshes[i].world, devicePass);
                // The matrix and the technique are set before the pass begins, because D3DX
                // applies parameters in BeginPass and needs an extra CommitChanges for later
                // changes.
                fx->SetMatrix(worldViewProj, &m);
                fx->SetTechnique(meshes[i].blended ? "Blended" : "Opaque");
                uint32_t passes = 0;
                fx->Begin(&passes, 0);
                fx->BeginPass(0);
                device->SetStreamSource(vertexBuffers[i], 0);
                device->SetIndices(indexBuffers[i]);
                // The counts are the mesh's vertices and its triangles, three indices to each.
                d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(meshes[i].vertices.size()), 0,
                                          uint32_t(meshes[i].indices.size() / 3));
                fx->EndPass();
                fx->End();
            }
    }

    CQ3DDevice* device;
    int repeat;
    std::vector<Mesh> meshes;
    D3DMATRIX viewProjection, devicePass;
    std::vector<CQ3DVertexBuffer*> vertexBuffers;
    std::vector<CQ3DIndexBuffer*> indexBuffers;
    CQ3DTexture* texture = nullptr;
    SEffectEntry* effect = nullptr;
    D3DXHANDLE worldViewProj = nullptr;
    SQ3DVertexDeclaration* declaration = nullptr;
    CQ3DSurface* depth = nullptr;
    CQ3DWindow* window = nullptr;
    // Counts of the frames drawn and of the swap chain callbacks run, the direct call in Attach
    // included.
    int renders = 0, creates = 0, releases = 0;
};

} // namespace devicescene
