// A scenery tile drawn through the scenery's own passes (terrain with two detail materials, 200
// trees) against llvmpipe running the terrain and tree models as GLSL.
#include "Sim/Scenery/SimScenery.h"
#include "Sim/Scenery/SimSceneryMaterial.h"
#include "Sim/Scenery/SimSceneryTile.h"
#include "Sim/Scenery/SimTree.h"

#include "Q3D/OverlayFixture.h"
#include "Q3D/Q3DTextures.h"
#include "Sim/support/SimDoubles.h"
#include "fx/FXScenery.h"
#include "support/GlReference.h"
#include "support/TerrainReference.h"
#include "support/RasterScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Draws one scenery tile through the scenery's render passes and compares it, pixel by pixel, with
// a GLSL rendering of the same geometry. The fixture makes one opaque texture that serves as
// diffuse map, normal map and tree atlas, and keeps its texels for the reference. The test fills
// the tile's buffers and trees by hand, sets up camera, light and fog, renders a frame, then
// rebuilds the triangles for the reference shaders. Geometry formulas and material numbers are
// repeated in the shader text, so both places have to change together.
constexpr int kSceneryPictureSize = 256;
// Cells along each side of the tile, 25 x 25 vertices in all. It has to be even, because the
// detail layers split the columns into two equal halves.
constexpr int kGrid = 24;

using terrainref::F;
using terrainref::V3;

// The left factor is applied first: tile to camera times projection takes a tile point to clip
// space.
SDouble4x4 SceneryPictureTimes(const SDouble4x4& a, const SDouble4x4& b) {
    SDouble4x4 out;
    MatrixMultiply_d4x4(a, b, out);
    return out;
}

float Height(float x, float y) { return 0.5f * std::sin(0.7f * x) * std::cos(0.5f * y); }
// The slopes of Height negated, with z = 1, so the vector is not unit length. The vertex shader of
// the reference repeats the same formula.
SFloat3 Normal(float x, float y) {
    return {-0.35f * std::cos(0.7f * x) * std::cos(0.5f * y), 0.25f * std::sin(0.7f * x) * std::sin(0.5f * y), 1};
}
// Ranges from 0.1 to 0.9, so neither layer's share ever vanishes. It is repeated in the
// reference's vertex shader.
float Weight(float x, float y) { return 0.5f + 0.4f * std::sin(0.3f * x + 0.2f * y); }

// Copied into the vertex buffer as raw bytes, so the order and size of the fields are part of the
// format: eight floats, 32 bytes.
struct DetailVertex {
    float p[3], n[3], factor, w;
};

class SceneryPictureOracle : public OverlayFixture {
protected:
    void SetUp() override {
        OverlayFixture::SetUp();
        Make(kSceneryPictureSize, kSceneryPictureSize);
        manager.device = device;
        rgba = rasterscene::Texture();
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255; // opaque: the trees' cut-out keeps every texel
        texture = device->GetTextureManager()->CreateTexture(64, 64, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
        int32_t pitch = 0;
        auto* bits = static_cast<uint8_t*>(texture->LockRect(nullptr, &pitch));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // The source is RGBA, while A8R8G8B8 lies in memory as blue, green, red, alpha, so
                // red and blue change places. Rows advance by the locked pitch, which may be
                // larger than 64 * 4.
                const uint8_t* from = &rgba[size_t(y * 64 + x) * 4];
                uint8_t* to = bits + y * pitch + x * 4;
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = from[3];
            }
        texture->UnlockRect();
    }
    // Runs while the device still exists, since the texture is released through it. The scenery is
    // detached and deleted before the trees effect its scene points to, and the texture goes last
    // because the materials refer to it. The scenery is null if the test stopped early.
    void BeforeDeviceEnd() override {
        if (scenery) {
            scenery->treesTexture = nullptr; // the test's
            scenery->SetScene(nullptr);
            delete scenery;
        }
        delete trees;
        device->GetTextureManager()->ReleaseTexture(texture);
    }
    CQ3DTexture* texture = nullptr;
    std::vector<uint8_t> rgba;
    FakeManager manager;
    FakeScene scene;
    FakeCamera camera;
    CFXTrees* trees = nullptr;
    CSimScenery* scenery = nullptr;
};

TEST_F(SceneryPictureOracle, ATileWithTwoDetailMaterialsAndTwoHundredTrees) {
    trees = new CFXTrees(device, 4);
    scene.treesEffect = trees;
    scene.anisotropy = 4;
    scenery = new CSimScenery(&manager);
    // Materials whose textures the test holds (no manager: they release nothing).
    auto* base = new CSimSceneryBaseMaterial(StrW(u"base"), 0.4f, 0.5f, StrW(u"n"), StrW(u"d"));
    // The numbers come back in the fragment shader: 4 is the size of one texture repeat, 0.2 sets
    // the highlight's exponent and 0.3 its strength. Sand uses 2.5, 0.6 and 0.7 in the same way.
    auto* grass = new CSimSceneryDetailMaterial1D(StrW(u"grass"), 4, 0, 0.2f, 0.3f, StrW(u"d"), StrW(u"n"));
    auto* sand = new CSimSceneryDetailMaterial1D(StrW(u"sand"), 2.5f, 0, 0.6f, 0.7f, StrW(u"d"), StrW(u"n"));
    for (auto* m : {static_cast<CSimSceneryMaterial*>(base), static_cast<CSimSceneryMaterial*>(grass),
                    static_cast<CSimSceneryMaterial*>(sand)})
        scenery->materials.Append(m);
    // The textures are assigned directly and LoadTextures is not called, so the short paths given
    // above are never opened by this test.
    base->diffuseTexture = base->normalTexture = texture;
    grass->diffuseTexture = grass->normalTexture = texture;
    sand->diffuseTexture = sand->normalTexture = texture;
    scenery->treesTexture = texture;
    scenery->SetScene(&scene);
    CSimSceneryTile* tile = scenery->tiles.items[0];

    // Terrain: the base layer over every triangle, grass on the columns left of the middle, sand right.
    std::vector<STerrainVertex> vertices;
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            // x runs from -8 to 8 and y from 2 to 26, so column 12 lies at x = 0, where grass
            // meets sand.
            const float x = -8 + 16.0f * float(i) / kGrid, y = 2 + 24.0f * float(j) / kGrid;
            const SFloat3 n = Normal(x, y);
            vertices.push_back({x, y, Height(x, y), n.x, n.y, n.z, x / 16 + 0.5f, y / 24, 1, Weight(x, y)});
        }
    std::vector<uint16_t> indices, detailIndices;
    std::vector<DetailVertex> detail;
    std::vector<int> sideOfTriangle;
    for (int side = 0; side < 2; ++side) {
        // Each side has its own 13 x 25 = 325 detail vertices, so the middle column is stored
        // twice, once per material.
        const int first = side * kGrid / 2, columns = kGrid / 2;
        const int firstIndex = int(detailIndices.size()), firstVertex = int(detail.size());
        for (int j = 0; j <= kGrid; ++j)
            for (int i = first; i <= first + columns; ++i) {
                const STerrainVertex& v = vertices[size_t(j * (kGrid + 1) + i)];
                detail.push_back({{v.x, v.y, v.z}, {v.nx, v.ny, v.nz}, 1, v.baseWeight});
            }
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < columns; ++i) {
                // v counts from the start of this side's vertices, g from the start of the whole
                // grid. The detail indices therefore need the range's first vertex added when
                // drawn, while the base indices do not.
                const uint16_t v = uint16_t(j * (columns + 1) + i), g = uint16_t(j * (kGrid + 1) + first + i);
                for (uint16_t k : {v, uint16_t(v + 1), uint16_t(v + columns + 1), uint16_t(v + columns + 1),
                                   uint16_t(v + 1), uint16_t(v + columns + 2)})
                    detailIndices.push_back(k);
                // Cells are split along the same diagonal as in the detail layer, so both layers
                // lie on the same surface.
                for (uint16_t k : {g, uint16_t(g + 1), uint16_t(g + kGrid + 1), uint16_t(g + kGrid + 1),
                                   uint16_t(g + 1), uint16_t(g + kGrid + 2)})
                    indices.push_back(k);
                // One entry per triangle, two per cell, in step with indices; the reference looks
                // it up with k / 3.
                sideOfTriangle.push_back(side);
                sideOfTriangle.push_back(side);
            }
        // Index count, first index, vertex count, first vertex, material. Each side has 24 * 12 *
        // 6 = 1728 indices, so sand starts at index 1728 and vertex 325.
        tile->detailRanges.Add({int32_t(detailIndices.size()) - firstIndex, firstIndex,
                                int32_t(detail.size()) - firstVertex, firstVertex, side == 0 ? grass : sand});
    }
    CQ3DBufferManager* buffers = device->bufferManager;
    // The flag has to match the buffer's real type, because static_cast does not check it.
    auto upload = [](CQ3DBuffer* b, const void* data, size_t bytes, bool vertex) {
        void* to = vertex ? static_cast<CQ3DVertexBuffer*>(b)->buffer->Lock(0, 0, 0)
                          : static_cast<CQ3DIndexBuffer*>(b)->buffer->Lock(0, 0, 0);
        std::memcpy(to, data, bytes);
        if (vertex)
            static_cast<CQ3DVertexBuffer*>(b)->buffer->Unlock();
        else
            static_cast<CQ3DIndexBuffer*>(b)->buffer->Unlock();
    };
    tile->vertexCount = int32_t(vertices.size());
    tile->indexCount = int32_t(indices.size());
    tile->vertexBuffer = buffers->CreateVertexBuffer(uint32_t(vertices.size()), sizeof(STerrainVertex), false);
    upload(tile->vertexBuffer, vertices.data(), vertices.size() * sizeof(STerrainVertex), true);
    tile->indexBuffer = buffers->CreateIndexBuffer(uint32_t(indices.size()), D3DFMT_INDEX16, false);
    upload(tile->indexBuffer, indices.data(), indices.size() * 2, false);
    tile->detailVertexBuffer = buffers->CreateVertexBuffer(uint32_t(detail.size()), sizeof(DetailVertex), false);
    upload(tile->detailVertexBuffer, detail.data(), detail.size() * sizeof(DetailVertex), true);
    tile->detailIndexBuffer = buffers->CreateIndexBuffer(uint32_t(detailIndices.size()), D3DFMT_INDEX16, false);
    upload(tile->detailIndexBuffer, detailIndices.data(), detailIndices.size() * 2, false);

    // 200 trees standing on the ground, turned, from two atlas cells, without a highlight.
    for (int k = 0; k < 200; ++k) {
        // Twenty trees across and ten rows deep, with x from -6 to 6 and y from 6 to 20, well
        // inside the terrain.
        const float x = -6 + 12.0f * float(k % 20) / 19, y = 6 + 14.0f * float(k / 20) / 9;
        const float turn = 0.5f + 0.37f * float(k), c = std::cos(turn) * 0.6f, s = std::sin(turn) * 0.6f;
        // Heights go from 0.8 to 1.1 in seven steps. The foot is sunk 0.05 into the ground.
        const float h = 0.8f + 0.05f * float(k % 7), z = Height(x, y) - 0.05f;
        CSimTree t{};
        t.position = {x, y, z + h / 2};
        t.radius = h;
        t.size = h;
        // Rows of a 3 x 4 matrix: a turn scaled by 0.6 across, the height h upwards, and the
        // foot's position in the last column.
        const float rows[3][4] = {{c, -s, 0, x}, {s, c, 0, y}, {0, 0, h, z}};
        std::memcpy(t.matrix, rows, sizeof(rows));
        // The atlas offsets are stored as the raw bits of floats, and the reference reads them
        // back the same way.
        const float cellU = k % 2 ? 0.25f : 0.5f, cellV = 0.25f;
        std::memcpy(&t.values[0], &cellU, 4);
        std::memcpy(&t.values[1], &cellV, 4);
        tile->trees.Add(t);
    }

    // The camera 6 m above the tile origin looking north and 0.6 rad down. Camera space: x depth,
    // y across (the projection's x), z up (its y).
    const SDouble4x4 tileToCamera = terrainref::LookingNorthAndDown(6, 0.6);
    SDouble4x4 cameraMatrix;
    // glbToHor followed by tileToCamera leads from global to camera space; the camera is given the
    // inverse, its own placement in global space.
    MatrixInvert_d4x4(SceneryPictureTimes(tile->glbToHor, tileToCamera), cameraMatrix);
    camera.SetMatrix(cameraMatrix);
    CQ3DCamera& view = camera.device;
    view.nearDistance = 1;
    view.farDistance = 1000;
    view.fieldOfView = 0.8f;
    view.viewportWidth = view.viewportHeight = kSceneryPictureSize;
    view.UpdateProjection();
    const SDouble4x4 projection = view.projection;
    // Direct3D 9 puts pixel centres at whole coordinates and OpenGL at halves, so the device's
    // projection is shifted by half a pixel and the reference keeps the plain one. A later
    // UpdateProjection would lose the shift.
    view.projection = SceneryPictureTimes(projection, terrainref::HalfPixelShift(kSceneryPictureSize));

    const SFloat3 cameraPosition = {0, 0, 6}, fromLight = {-0.4f, 0.5f, -0.75f};
    const SFloat3 diffuse = {0.9f, 0.85f, 0.8f}, sky = {0.3f, 0.35f, 0.4f}, specular = {1, 1, 1}, fog = {0.6f, 0.65f, 0.7f};
    const float fogMax = 80, factor = 30;
    SViewDrawContext context{};
    context.camera = &camera;
    SFloat3 globalLight;
    // The scenery receives the light direction in global space, while the reference shades in tile
    // space and uses fromLight unrotated.
    VecRotate_f3_d4x4(fromLight, tile->MatrixHorToGlb, globalLight);
    context.lightDirection = globalLight;
    CFXScenery* terrain = scenery->terrainEffect->GetFX();
    ASSERT_NE(terrain, nullptr);
    IDirect3DDevice9* d = device->Direct3DDevice();
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(d->CreateDepthStencilSurface(kSceneryPictureSize, kSceneryPictureSize, D3DFMT_D24X8,
                                           D3DMULTISAMPLE_NONE, 0, true, &depth, nullptr),
              D3D_OK);
    const std::vector<uint32_t> pixels = Frame(0xFF000000, [&] {
        // Bound inside the frame and cleared to the far value, so that trees and terrain hide each
        // other by depth. It is unbound again before the surface is released below.
        d->SetDepthStencilSurface(depth);
        d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        // The effects receive their frame values before the passes that use them. Both get the
        // same colours and fog, which the reference also uses.
        terrain->SetFrameParams(view.projection, factor, diffuse, sky, specular, fogMax, fog, nullptr, {}, {}, 0, 0);
        trees->SetFrameParams(diffuse, sky, specular, fogMax, fog);
        scenery->RenderTerrain(&context, 3);
        scenery->RenderTrees(&context);
        d->SetDepthStencilSurface(nullptr);
    });
    depth->Release();

    // The reference: aPos.x 0 terrain (aPos.y the detail side), 1 tree.
    const SDouble4x4 toClip = SceneryPictureTimes(tileToCamera, projection);
    // The position travels in aColor because aPos holds the kind. The last step maps Direct3D's
    // clip depth of 0 to w onto OpenGL's -w to w: z = 0 becomes -w and z = w stays w.
    std::ostringstream vs;
    vs << "attribute vec4 aPos; attribute vec4 aColor; attribute vec2 aUv;\n"
          "varying vec3 vP; varying vec3 vN; varying vec2 vUv; varying float vW; varying vec2 vKind;\n"
          "void main() {\n  vec3 p = aColor.xyz;\n  vec4 q = vec4(p, 1.0);\n  vec4 clip = "
       << terrainref::TimesGlsl("q", toClip) << ";\n  gl_Position = vec4(clip.x, clip.y, 2.0 * clip.z - clip.w, clip.w);\n"
          "  vP = p; vUv = aUv; vKind = aPos.xy;\n"
          "  vN = vec3(-0.35 * cos(0.7 * p.x) * cos(0.5 * p.y), 0.25 * sin(0.7 * p.x) * sin(0.5 * p.y), 1.0);\n"
          "  vW = 0.5 + 0.4 * sin(0.3 * p.x + 0.2 * p.y);\n}\n";
    // Trees take a flat sky plus diffuse light; terrain is lit per pixel from a normal built
    // around vN. The highlight's exponent is 100 * g * g + 1, so 0.4 gives 17. fade is 1 up to a
    // distance of 30 and 0.5 at 60. Base and fog are clamped before the detail is added, as in two
    // successive passes, and the detail brings no fog colour of its own, so fog is counted once.
    std::ostringstream fs;
    fs << "precision highp float;\nuniform sampler2D uTex0;\n"
          "varying vec3 vP; varying vec3 vN; varying vec2 vUv; varying float vW; varying vec2 vKind;\n"
          "vec3 shade(vec2 uv, float level, float g) {\n"
          "  vec4 t = texture2D(uTex0, uv); vec3 c = 2.0 * t.rgb - 1.0;\n"
          "  vec3 n = normalize(vec3(c.x, c.y, 0.0) + normalize(vN) * c.z);\n"
          "  vec3 L = normalize(-" << V3(fromLight) << ");\n"
          "  vec3 V = normalize(" << V3(cameraPosition) << " - vP); vec3 H = normalize(L + V);\n"
          "  float h = (1.0 + n.z) * 0.5;\n"
          "  float s = pow(max(dot(n, H), 0.0), 100.0 * g * g + 1.0);\n"
          "  return t.rgb * (" << V3(sky) << " * h + " << V3(diffuse) << " * max(dot(n, L), 0.0)) + "
       << V3(specular) << " * level * t.a * s;\n}\n"
          "void main() {\n"
          "  float dist = length(" << V3(cameraPosition) << " - vP);\n"
          "  float f = min(1.0, dist / " << F(fogMax) << ");\n"
          "  if (vKind.x > 0.5) {\n"
          "    vec4 T = texture2D(uTex0, vUv);\n"
          "    vec3 rgb = T.rgb * (" << V3(sky) << " + " << V3(diffuse) << ");\n"
          "    gl_FragColor = vec4(mix(rgb, " << V3(fog) << ", f), 1.0);\n    return;\n  }\n"
          "  float fade = clamp(" << F(factor) << " / dist, 0.0, 1.0);\n"
          "  vec3 b = shade(vUv, 0.5, 0.4) * (1.0 - fade * (1.0 - vW));\n"
          "  vec3 d = vKind.y < 0.5 ? shade(vP.xy / 4.0, 0.3, 0.2) : shade(vP.xy / 2.5, 0.7, 0.6);\n"
          "  d *= vW * fade;\n"
          "  gl_FragColor = vec4(clamp(b * (1.0 - f) + " << V3(fog) << " * f, 0.0, 1.0) + d * (1.0 - f), 1.0);\n}\n";
    glref::Batch ground, forest;
    // The reference draws plain triangle lists, so the shared vertices are written out once per
    // index.
    for (size_t k = 0; k < indices.size(); ++k) {
        const STerrainVertex& v = vertices[indices[k]];
        ground.vertices.push_back({{0, float(sideOfTriangle[k / 3]), 0, 1}, {v.x, v.y, v.z, 1}, {v.u, v.v}});
    }
    for (int32_t k = 0; k < tile->trees.count; ++k) {
        const CSimTree& t = tile->trees[k];
        float cell[2];
        std::memcpy(cell, t.values, 8);
        for (uint16_t i : kUnitTreeIndices) {
            const STreeCorner& c = kUnitTreeCorners[i];
            float q[3];
            // The tree's own matrix places the unit corner, so the reference uses the same data
            // the scenery draws from.
            for (int r = 0; r < 3; ++r)
                q[r] = t.matrix[r][0] * c.x + t.matrix[r][1] * c.y + t.matrix[r][2] * c.z + t.matrix[r][3];
            forest.vertices.push_back({{1, 0, 0, 1}, {q[0], q[1], q[2], 1}, {c.u + cell[0], c.v + cell[1]}});
        }
    }
    // One texture level and plain linear filtering; the batches keep the order of the passes,
    // ground before trees.
    glref::Scene reference;
    reference.width = reference.height = kSceneryPictureSize;
    reference.textureSize = 64;
    reference.levels = {rgba};
    reference.minFilter = reference.magFilter = 0x2601; // LINEAR
    reference.vertexSource = vs.str();
    reference.fragmentSource = fs.str();
    reference.samplers = 1;
    reference.batches = {ground, forest};
    std::vector<uint32_t> expected;
    std::string error;
    ASSERT_TRUE(glref::RenderSceneInChild(reference, expected, error)) << error;
    // With this environment variable set to a folder, both pictures are saved before the
    // comparison, so they exist even when it fails.
    if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES")) {
        SavePng(std::string(folder) + "/scenery_tile.png", pixels, kSceneryPictureSize, kSceneryPictureSize);
        SavePng(std::string(folder) + "/scenery_tile_llvmpipe.png", expected, kSceneryPictureSize,
                kSceneryPictureSize);
    }
    int differing = 0, worst = 0, lit = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        int diff = 0;
        // Compares red, green and blue; alpha is left out.
        for (int shift : {16, 8, 0})
            diff = std::max(diff, std::abs(int((pixels[i] >> shift) & 255) - int((expected[i] >> shift) & 255)));
        worst = std::max(worst, diff);
        differing += diff > 2;
        lit += (expected[i] & 0xFFFFFF) != 0;
    }
    std::printf("scenery tile: %d of %zu pixels differ by more than 2, worst %d\n", differing, pixels.size(), worst);
    // More than half of the reference must be other than black, so two empty pictures cannot pass
    // as equal.
    EXPECT_GT(lit, kSceneryPictureSize * kSceneryPictureSize / 2);
    // Of 65536 pixels, at most 327 may differ by more than 2 in a channel.
    EXPECT_LE(differing, int(pixels.size() / 200)) << "worst difference " << worst;
}

} // namespace
