// Lit, textured, bump-mapped triangles per second: 1000 instances of a sphere of about 1000
// triangles at 1280x720 through CFXMesh::RenderInstanced, and the same triangles on llvmpipe with
// the shading model as GLSL. LP_NUM_THREADS sets the thread count of both (default: all).
#include "fx/FXLighting.h"

#include "Q3D/MeshBuilder.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DTextures.h"
#include "Q3D/Q3DWindow.h"
#include "Sim/Frame/SimLinks.h"
#include "foundation/core/LibInit.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Control.h"
#include "support/FakeWindows.h"
#include "support/GlReference.h"
#include "support/EffectScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Draws the same grid of 1000 bump-mapped spheres through two renderers and reports triangles per
// second. MakeSphere, Place and Projection supply the geometry and the matrices to both, so the
// workloads stay alike. The device benchmark uploads one sphere and one record per instance and
// draws them in a window callback that RenderFrame triggers. The llvmpipe benchmark transforms
// every vertex of every instance during set-up and then draws one large batch with the lighting in
// GLSL. Material, light and fog values appear once as C++ arguments and once as shader literals,
// and must be changed together.
constexpr int kWidth = 1280, kHeight = 720;
constexpr int kColumns = 40, kRows = 25; // 1000 instances

// Diffuse textures and bump maps.
struct BenchManager : EffectManager {
    BenchManager() : EffectManager(3) {}
};

// 14 floats, 56 bytes, without padding. The buffer is filled by a raw copy and read with this size
// as its stride, so the order of the fields has to agree with the mesh's bump declaration.
struct BumpVertex {
    float position[3], normal[3], uv[2], tangent[3], binormal[3];
};

struct Sphere {
    std::vector<BumpVertex> vertices;
    std::vector<uint16_t> indices;
};

// Takes positions and indices from the mesh builder and derives the rest of each vertex from its
// position alone. This relies on the sphere having radius 1 and being centred on the origin.
Sphere MakeSphere() {
    CQ3DMeshBuilder builder;
    // The angles run from -pi/2 to pi/2 and from -pi to pi, which closes the sphere.
    builder.BuildSphere(1, -1.5707963f, 1.5707963f, -3.1415927f, 3.1415927f, 22, false, true);
    // The builder delivers six floats per vertex, of which the first three, the position, are used
    // below.
    std::vector<float> data(size_t(builder.GetVertexCount()) * 6);
    Sphere s;
    s.indices.resize(size_t(builder.GetFaceCount()) * 3);
    double bounds[6];
    builder.GetMeshData(data.data(), s.indices.data(), bounds);
    for (int32_t i = 0; i < builder.GetVertexCount(); ++i) {
        const float* p = &data[size_t(i) * 6];
        BumpVertex v{};
        // On a unit sphere the position is also the unit normal. Another radius would need a
        // division here.
        for (int k = 0; k < 3; ++k)
            v.position[k] = v.normal[k] = p[k];
        // A flat projection along x: y and z from -1 to 1 map to 0 to 1, with v running downward.
        // The point (1, 0, 0) gets (0.5, 0.5).
        v.uv[0] = 0.5f + 0.5f * p[1];
        v.uv[1] = 0.5f - 0.5f * p[2];
        // The distance from the z axis. The tangent is (-y, x, 0) divided by it. At the poles it
        // is zero, so (1, 0, 0) is used there instead of dividing.
        const float r = std::sqrt(p[0] * p[0] + p[1] * p[1]);
        v.tangent[0] = r > 1e-4f ? -p[1] / r : 1;
        v.tangent[1] = r > 1e-4f ? p[0] / r : 0;
        // The cross product of normal and tangent, shortened because the tangent's z is 0. For (1,
        // 0, 0) the tangent is (0, 1, 0) and the binormal (0, 0, 1).
        v.binormal[0] = -p[2] * v.tangent[1];
        v.binormal[1] = p[2] * v.tangent[0];
        v.binormal[2] = p[0] * v.tangent[1] - p[1] * v.tangent[0];
        s.vertices.push_back(v);
    }
    return s;
}

// Instance placement in camera space (x right, y up, z ahead) with object x toward the camera.
void Place(int i, double m[4][4]) {
    // The size is written out because m is a pointer here, and sizeof(m) would give the size of
    // that pointer.
    std::memset(m, 0, sizeof(double) * 16);
    // Points are row vectors, so each row is the image of one object axis. In instance 0 the point
    // (1, 0, 0) lands at (-19.5, -12, 23), one unit nearer than the centre.
    m[0][2] = -1;
    m[1][0] = -1;
    m[2][1] = 1;
    // Columns run from -19.5 to 19.5 and rows from -12 to 12; instance 999 is column 39, row 24.
    // Centres are 1 apart and the spheres are 2 wide, so neighbours overlap.
    m[3][0] = -19.5 + (i % kColumns);
    m[3][1] = -12 + (i / kColumns);
    m[3][2] = 24;
    m[3][3] = 1;
}

SDouble4x4 Projection() { return PerspectiveLH(1.0 / std::tan(0.5), double(kWidth) / kHeight, 1, 100); }

void ThreadsFromEnvironment() {
    // atoi gives 0 for text that is not a number, so such text, 0 and negative values all become
    // one thread. Without the variable the setting is left alone.
    if (const char* threads = std::getenv("LP_NUM_THREADS"))
        d3d9::SetRasterThreadCount(uint32_t(std::max(1, std::atoi(threads))));
}

// What the render callback needs, handed over as an untyped pointer. It lives in the benchmark's
// scope, so the callback has to be cleared before that scope ends.
struct Context {
    CQ3DDevice* device;
    CFXMesh* mesh;
    SFXMaterial* material;
    IDirect3DVertexBuffer9 *vertices, *instances;
    IDirect3DIndexBuffer9* indices;
    int32_t vertexCount, triangles;
};

void BM_LitMesh_Device(benchmark::State& state) {
    LibStart();
    d3d9::ResetSystemDesc();
    ThreadsFromEnvironment();
    const Sphere sphere = MakeSphere();
    {
        // This scope closes before LibEnd, so the strings and windows are released while the
        // library is still running.
        FakeWindows windows;
        StrW text, key, folder;
        auto* root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND handle = windows.Add(kWidth, kHeight);
        SWindowDesc desc = {handle, 0};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        CQ3DDevice* device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), handle, &settings, &desc, 1,
                                                &folder);
        BenchManager manager;
        manager.device = device;
        IDirect3DDevice9* d = device->Direct3DDevice();
        {
            // The inner scope destroys the mesh before DeleteDevice takes away the device it was
            // drawn with.
            CFXMesh mesh(&manager, 4);
            CQ3DTexture* texture = UploadRasterSceneTexture(device);
            SFXMaterial material;
            material.ambient = {0.4f, 0.5f, 0.6f};
            material.diffuse = {0.8f, 0.6f, 0.4f, 1};
            material.glossiness = 0.3f;
            material.heightFactor = 0.7f;
            material.specular = {0.5f, 0.4f, 0.3f};
            material.specularLevel = 0.6f;
            material.textureFlags = 3;
            // One texture serves as both colour and bump map, as the two samplers do in the GLSL
            // version.
            material.diffuseTexture = material.bumpTexture = texture;
            // The three buffers start as null and are filled in by the Create calls below.
            Context c{device, &mesh, &material, nullptr, nullptr, nullptr, int32_t(sphere.vertices.size()),
                      int32_t(sphere.indices.size() / 3)};
            const uint32_t vb = uint32_t(sphere.vertices.size() * sizeof(BumpVertex));
            // Indices are 16-bit, 2 bytes each, matching D3DFMT_INDEX16.
            const uint32_t ib = uint32_t(sphere.indices.size() * 2);
            d->CreateVertexBuffer(vb, 0, 0, D3DPOOL_MANAGED, &c.vertices, nullptr);
            d->CreateIndexBuffer(ib, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &c.indices, nullptr);
            void* p = nullptr;
            c.vertices->Lock(0, vb, &p, 0);
            std::memcpy(p, sphere.vertices.data(), vb);
            c.vertices->Unlock();
            c.indices->Lock(0, ib, &p, 0);
            std::memcpy(p, sphere.indices.data(), ib);
            c.indices->Unlock();
            std::vector<float> records;
            // Builds one record of 25 floats per instance: 12 for the matrix and 13 for light,
            // camera and colour values. That is the 100-byte stride given to stream 1.
            for (int i = 0; i < kColumns * kRows; ++i) {
                double m[4][4];
                Place(i, m);
                // Stores the matrix column by column. The fourth column is 0, 0, 0, 1 for every
                // instance and is left out.
                for (int col = 0; col < 3; ++col)
                    for (int r = 0; r < 4; ++r)
                        records.push_back(float(m[r][col]));
                // The camera's position in object space, found by undoing Place for the camera
                // space origin. Instance 0 has the translation (-19.5, -12, 24), which gives (24,
                // -19.5, 12).
                const float camera[3] = {float(m[3][2]), float(m[3][0]), float(-m[3][1])};
                // The first two triples are the directions L and U of the GLSL shader with their
                // signs reversed; 0.2, 0.1, 0.05 is the lower ambient colour there.
                records.insert(records.end(), {-0.6f, -0.3f, -0.5f, 0, 0, -1, camera[0], camera[1], camera[2], 0.2f,
                                               0.1f, 0.05f, 0});
            }
            d->CreateVertexBuffer(uint32_t(records.size() * 4), 0, 0, D3DPOOL_MANAGED, &c.instances, nullptr);
            c.instances->Lock(0, uint32_t(records.size() * 4), &p, 0);
            std::memcpy(p, records.data(), records.size() * 4);
            c.instances->Unlock();
            // Set once before the loop, since these values hold for each frame. Light, ambient and
            // fog colours and the fog distance 200 recur in the fragment shader.
            mesh.SetFrameParams(Projection(), {0.9f, 0.8f, 0.7f}, {0.3f, 0.4f, 0.5f}, {1, 1, 1}, 200,
                                {0.5f, 0.6f, 0.7f}, nullptr, {}, {}, 0, 0);
            CQ3DWindow* window = device->GetWindow(0);
            // The lambda captures nothing, so it converts to a plain function pointer; its data
            // arrives through the context argument.
            window->renderCallback = {[](void* context, IQ3DWindow* target) {
                                          auto* c = static_cast<Context*>(context);
                                          auto* w = static_cast<CQ3DWindow*>(target);
                                          IDirect3DDevice9* d = c->device->Direct3DDevice();
                                          c->device->SetRenderTarget(w->swapChain->backBuffer, nullptr);
                                          d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
                                          d->SetVertexDeclaration(c->mesh->bumpInstancedDeclaration->declaration->declaration);
                                          d->SetStreamSource(0, c->vertices, 0, sizeof(BumpVertex));
                                          d->SetStreamSource(1, c->instances, 0, 100);
                                          d->SetIndices(c->indices);
                                          // In Direct3D 9 bit 30 marks indexed data with the
                                          // instance count in the low bits, and bit 31 marks
                                          // per-instance data. Stream 0 is repeated 1000 times and
                                          // stream 1 advances by one record per instance.
                                          d->SetStreamSourceFreq(0, (1u << 30) | uint32_t(kColumns * kRows));
                                          d->SetStreamSourceFreq(1, (2u << 30) | 1);
                                          c->mesh->RenderInstanced(*c->material, 0, 0, c->vertexCount, 0, c->triangles);
                                          // The frequencies are device state and outlast the draw,
                                          // so they go back to 1 or a later ordinary draw would
                                          // still be instanced.
                                          d->SetStreamSourceFreq(0, 1);
                                          d->SetStreamSourceFreq(1, 1);
                                      },
                                      &c};
            IQ3DWindow* frameWindow = window;
            for (auto _ : state)
                device->RenderFrame(&frameWindow, 1, true);
            // The callback holds the address of c, and the device still has the buffers bound, so
            // both links are cut before the buffers are released and c goes out of scope.
            window->renderCallback = {nullptr, nullptr};
            d->SetStreamSource(0, nullptr, 0, 0);
            d->SetStreamSource(1, nullptr, 0, 0);
            d->SetIndices(nullptr);
            c.vertices->Release();
            c.instances->Release();
            c.indices->Release();
            device->GetTextureManager()->ReleaseTexture(texture);
            // Each iteration is one frame of 1000 instances, hence the product of columns and
            // rows.
            state.counters["triangles/s"] = benchmark::Counter(
                double(state.iterations()) * c.triangles * kColumns * kRows, benchmark::Counter::kIsRate);
        }
        root->DeleteDevice(device);
        ObjectDestroy(root);
    }
    LibEnd();
}

// The same instances on llvmpipe: clip positions from the processor, lighting per pixel in GLSL.
void BM_LitMesh_Llvmpipe(benchmark::State& state) {
    glref::Renderer renderer;
    std::string error;
    if (!renderer.Open(kWidth, kHeight, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const Sphere sphere = MakeSphere();
    const SDouble4x4 projection = Projection();
    glref::Scene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    scene.textureSize = 64;
    scene.levels = {rasterscene::Texture()};
    // 0x2601 is OpenGL's LINEAR filter.
    scene.minFilter = scene.magFilter = 0x2601;
    scene.samplers = 2;
    // aColor carries the object position, which doubles as the normal on the unit sphere. The
    // tangent frame is rebuilt from it as in MakeSphere, with its own fallback near the poles.
    scene.vertexSource =
        "attribute vec4 aPos; attribute vec4 aColor; attribute vec2 aUv;\n"
        "varying vec3 vN; varying vec3 vP; varying vec3 vT; varying vec3 vB; varying vec2 vUv;\n"
        "void main() {\n"
        "  vec3 n = aColor.xyz;\n"
        "  vec3 t = abs(n.z) > 0.9999 ? vec3(1.0, 0.0, 0.0) : normalize(vec3(-n.y, n.x, 0.0));\n"
        "  vN = n; vP = n; vT = t; vB = cross(n, t); vUv = aUv; gl_Position = aPos;\n}\n";
    // Repeats the device's material as literals. The exponent 10 equals 100 * 0.3 * 0.3 + 1 for
    // glossiness 0.3, the formula the terrain benchmark's shader spells out. View direction and
    // fog use one camera at (24, 0, 0) for all instances, whereas the device's records carry one
    // each.
    scene.fragmentSource =
        "precision highp float;\nuniform sampler2D uTex0; uniform sampler2D uTex1;\n"
        "varying vec3 vN; varying vec3 vP; varying vec3 vT; varying vec3 vB; varying vec2 vUv;\n"
        "void main() {\n"
        "  vec3 n = normalize(vN);\n"
        "  vec3 c = 2.0 * texture2D(uTex1, vUv).rgb - 1.0; c.xy *= 0.7;\n"
        "  n = normalize(normalize(vT) * c.x + normalize(vB) * c.y + n * c.z);\n"
        "  vec3 L = normalize(vec3(0.6, 0.3, 0.5)); vec3 U = vec3(0.0, 0.0, 1.0);\n"
        "  vec3 cam = vec3(24.0, 0.0, 0.0); vec3 V = normalize(cam - vP); vec3 H = normalize(L + V);\n"
        "  float h = (1.0 + dot(n, U)) / 2.0; vec4 T = texture2D(uTex0, vUv);\n"
        "  vec3 ambient = vec3(0.4, 0.5, 0.6) * (h * vec3(0.3, 0.4, 0.5) + (1.0 - h) * vec3(0.2, 0.1, 0.05));\n"
        "  vec3 rgb = T.rgb * vec3(0.8, 0.6, 0.4) * (ambient + max(dot(n, L), 0.0) * vec3(0.9, 0.8, 0.7))\n"
        "      + vec3(0.5, 0.4, 0.3) * 0.6 * pow(max(dot(n, H), 0.0), 10.0);\n"
        "  float f = min(1.0, length(cam - vP) / 200.0);\n"
        "  gl_FragColor = vec4(mix(rgb, vec3(0.5, 0.6, 0.7), f), T.a);\n}\n";
    glref::Batch batch;
    for (int i = 0; i < kColumns * kRows; ++i) {
        double m[4][4];
        Place(i, m);
        // Expands the indices into a plain triangle list, so a vertex shared by several triangles
        // is transformed and stored once per use.
        for (uint16_t index : sphere.indices) {
            const BumpVertex& v = sphere.vertices[index];
            double camera[4], clip[4];
            // Multiplies row vector by matrix, with the position's fourth component taken as 1, so
            // row 3 is simply added.
            for (int col = 0; col < 4; ++col)
                camera[col] = v.position[0] * m[0][col] + v.position[1] * m[1][col] + v.position[2] * m[2][col] + m[3][col];
            for (int col = 0; col < 4; ++col)
                clip[col] = camera[0] * projection.m[0][col] + camera[1] * projection.m[1][col] +
                            camera[2] * projection.m[2][col] + camera[3] * projection.m[3][col];
            // Direct3D's clip depth runs from 0 to w and OpenGL's from -w to w. 2z - w maps one to
            // the other: 0 becomes -w and w stays w.
            batch.vertices.push_back({{float(clip[0]), float(clip[1]), float(2 * clip[2] - clip[3]), float(clip[3])},
                                      {v.position[0], v.position[1], v.position[2], 1},
                                      {v.uv[0], v.uv[1]}});
        }
    }
    scene.batches.push_back(std::move(batch));
    for (auto _ : state)
        renderer.DrawScene(scene);
    state.counters["triangles/s"] = benchmark::Counter(
        double(state.iterations()) * double(sphere.indices.size() / 3) * kColumns * kRows, benchmark::Counter::kIsRate);
}

// Rates use wall-clock time because drawing is spread over worker threads, whose work the main
// thread's processor time would not show.
BENCHMARK(BM_LitMesh_Device)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LitMesh_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
