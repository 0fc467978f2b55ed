// The software rasterizer: built-in programs that stand in for shaders, triangle, line and point
// drawing into the bound render target with depth test and blending, and surface copies.
#pragma once

#include "platform/d3d9/SoftObjects.h"
#include "platform/d3d9/SoftRasterQuad.h"

#include <algorithm>

namespace d3d9 {

// Four-component values a vertex program hands to the pixel program, interpolated perspective-correctly.
inline constexpr int32_t kVaryingCount = 12;

// What the vertex fetch found for one vertex (missing inputs are 0 with w = 1, colours default to white).
struct VertexInput {
    float position[4];
    float position1[4];
    float normal[4];
    float tangent[4];
    float binormal[4];
    float blendWeight[4];
    float blendWeightMore[9][4]; // BLENDWEIGHT 1 to 9
    float blendIndices[4];
    float texcoord[9][4]; // TEXCOORD 0 to 8
    float color[2][4];
    bool pretransformed; // POSITIONT: screen x, y, z and 1/w
};

struct VertexOutput {
    float position[4]; // clip space
    float varyings[kVaryingCount][4];
};

inline constexpr uint32_t kSamplerCount = 16;

struct DecodedTextures;
struct DecodedLevel;

// What sampling a stage needs, looked up once per primitive.
struct SamplerCache {
    IDirect3DBaseTexture9* texture = nullptr; // null without a texture
    bool cube = false;
    SoftCubeTexture* cubeTexture = nullptr; // of a cube map
    uint32_t levelCount = 0;
    const PixelStore* levels[16] = {}; // of a 2D texture
    DecodedLevel* decoded[16] = {};    // block-compressed levels, decoded as they are sampled
    float width = 0, height = 0;       // of the top level
    uint32_t minFilter = 0, magFilter = 0, mipFilter = 0;
    uint32_t addressU = 0, addressV = 0;
    uint32_t border = 0;
    float lodBias = 0;
    uint32_t maxLevel = 0; // D3DSAMP_MAXMIPLEVEL: the largest level used
    // The stage for the four-lane sampler (in the draw's DecodedTextures); null where it cannot take it.
    const quad::Texture* lanes = nullptr;
    uint16_t sameShape = 0; // bit s: stage s's lanes sample alike with these (both set, SameShape)
};

// The stages' sampling set-up of a draw; block-compressed levels are looked up in `decoded`.
void MakeSamplerCaches(const PipelineState& state, DecodedTextures& decoded, SamplerCache caches[kSamplerCount]);

// Room where a program that shades runs keeps what it works out from the draw's constants, once per
// draw and raster thread instead of once per run. `owner` tells whose bytes they are (null: empty).
struct DrawScratch {
    const void* owner = nullptr;
    alignas(32) unsigned char bytes[256];
};

struct PixelContext {
    const PipelineState* state;
    SoftDevice* device;
    DecodedTextures* decoded;
    const SamplerCache* samplers; // kSamplerCount of them
    bool counterClockwise = false; // the primitive's winding on screen (two-sided stencil)
    // Screen-space derivatives of the varyings across the pixel's 2x2 quad; null for lines and
    // points, which sample the largest level.
    const float (*ddx)[4] = nullptr;
    const float (*ddy)[4] = nullptr;
    // The pixel being shaded (its centre on screen) and the side of the primitive seen.
    int32_t x = 0, y = 0;
    bool frontFace = true;
    // What a pixel program may set besides its colour: the pixel is dropped, or its depth (0 to 1)
    // replaces the interpolated one.
    // The draw's scratch for runQuads programs; null elsewhere.
    DrawScratch* drawScratch = nullptr;
    mutable bool discarded = false;
    mutable bool depthWritten = false;
    mutable float depth = 0;
};

// A run of 2x2 pixel quads of one draw's triangles, all seen from one side (the context's), for a
// program that shades many at once (BuiltinProgram::runQuads); no two of its quads share a pixel. The
// pixels are lanes: pixel p of quad q (at x[q] + (p & 1), y[q] + (p >> 1)) is lane 4q + p of the lane
// arrays. Where `count` is odd, quad `count` is padding: its mask is 0 and its varyings are 0.
struct QuadRun {
    static constexpr uint32_t kMaxQuads = 128;
    // Quads a run takes at most for a program reading `varyings` varyings: longer runs share the
    // program's and the merge's fixed costs among more quads, until their interpolated varyings
    // (sixteen floats a quad each) crowd the tile's pixels and the textures out of the first-level
    // cache. With every thread drawing, 16 KB of them drew slower than runs of 32 quads; 8 KB drew
    // as fast, and faster on one thread.
    static constexpr uint32_t QuadsFor(uint32_t varyings) {
        constexpr uint32_t kVaryingBytes = 8192, kFewest = 32;
        const uint32_t quads = kVaryingBytes / (64 * (varyings ? varyings : 1)) / 4 * 4;
        return quads < kFewest ? kFewest : quads > kMaxQuads ? kMaxQuads : quads;
    }
    // The lanes of each component of each varying: component i of varying k at varyings[k][i][lane].
    // A component's lanes follow the one before `stride` floats on, as many as the run takes: the
    // components of a short run lie together instead of spread over the room of the longest, where
    // they fell into the same few sets of the first-level cache.
    struct Varyings {
        static constexpr uint32_t StrideFor(uint32_t quads) { return 4 * quads; }
        static constexpr uint32_t kWidest = 4 * kMaxQuads; // StrideFor(kMaxQuads)
        uint32_t stride = kWidest;
        alignas(64) float lanes[kVaryingCount * 4 * kWidest];

        template <class Float>
        struct Components {
            Float* at;
            uint32_t stride;
            Float* operator[](int i) const { return at + size_t(i) * stride; }
        };
        Components<float> operator[](int k) { return {lanes + size_t(4 * k) * stride, stride}; }
        Components<const float> operator[](int k) const { return {lanes + size_t(4 * k) * stride, stride}; }
    };
    uint32_t count = 0;
    int32_t x[kMaxQuads], y[kMaxQuads];
    uint32_t mask[kMaxQuads]; // the pixels to shade; the program clears the bits of those it discards
    Varyings varyings; // those the program reads, and leaves as they are for later passes over the quads
    // Screen-space derivatives of varying 0 across each quad, for the lookups' levels of detail.
    float ddx[kMaxQuads][4], ddy[kMaxQuads][4];
    // What the program gives each pixel in its mask: red, green, blue and alpha.
    alignas(32) float color[4][kMaxQuads * 4];
};

// A program: the built-in ones stand in for shaders, and programs registered from outside the
// platform (RegisterProgram) give effects their own shading. Vertex programs write the clip-space
// position and the varyings; pixel programs read the first `varyings` of them. The built-in vertex
// programs write v0 texture coordinate 0, v1 colour 0, v2 texture coordinate 1 and v3 the normal;
// their matrix constants c0 to c3 hold the columns of the row-vector matrix (as effects upload them).
struct BuiltinProgram {
    const char* name;
    bool vertex;
    void (*runVertex)(const VertexInput& in, const PipelineState& state, VertexOutput& out);
    void (*runPixel)(const float varyings[kVaryingCount][4], const PixelContext& context, float color[4]);
    uint32_t varyings = 4;    // how many varyings a pixel program reads (only those are interpolated)
    bool writesDepth = false; // a pixel program that may set PixelContext::depth (tested after it runs)
    // Optional, for a pixel program that does not write depth: shades the four pixels of a 2x2 quad
    // at once (pixel p at x + (p & 1), y + (p >> 1) of the context's x and y), those whose bit is set
    // in `mask`, giving each the colour runPixel gives it; clears the bit of a pixel it discards.
    // Uniform work is then done once per quad and the pixels share the processor's vector lanes: the
    // varyings come by pixel innermost, varyings[k][i][p] being component i of varying k at pixel p.
    void (*runQuad)(const float varyings[kVaryingCount][4][4], const PixelContext& context, uint32_t& mask,
                    float color[4][4]) = nullptr;
    // The pixel program's colours are never not a number. Added (one, one) to a white pixel they then
    // leave it white, so the quad path does not shade such pixels where no depth is written.
    bool colorsAreNumbers = false;
    // Optional beside runQuad: runQuad's work for every quad of a run, so that the program can take
    // two quads at once in wider vector lanes and the rasterizer calls it once per run.
    void (*runQuads)(QuadRun& run, const PixelContext& context) = nullptr;
};

// Null when no program of that kind has the name.
const BuiltinProgram* FindBuiltinProgram(const char* name, bool vertex);
// Makes a program known by its name to every device (the name is copied); false when a program of
// that kind already has the name, the name is empty, the function is missing or it reads more
// than kVaryingCount varyings.
bool RegisterProgram(const BuiltinProgram& program);

// Samples 2D texture stage `stage` at (u, v) with the stage's sampler states; white without a
// texture. The mip level follows from the derivatives of varying 0 (x and y) across the quad.
void SampleTexture(const PixelContext& context, uint32_t stage, float u, float v, float color[4]);
// The same with the derivatives given, with the level given, or with a bias added to the level.
void SampleTextureGrad(const PixelContext& context, uint32_t stage, float u, float v, const float ddx[2],
                       const float ddy[2], float color[4]);
// Four SampleTextureGrad lookups with one footprint (a quad's): lanes whose bit is set in `mask`.
void SampleTextureGradQuad(const PixelContext& context, uint32_t stage, const float u[4], const float v[4],
                           const float ddx[2], const float ddy[2], uint32_t mask, float color[4][4]);
// The same by channel: color[i][p] is channel i at pixel p. Lanes outside `mask` may be sampled too
// or left as they are.
void SampleTextureGradLanes(const PixelContext& context, uint32_t stage, const float u[4], const float v[4],
                            const float ddx[2], const float ddy[2], uint32_t mask, float color[4][4]);
// SampleTextureGradLanes of two stages at the same points, such as a texture and its normal map; where
// both sample textures of one shape alike, the level of detail and the texel positions and weights are
// worked out once.
void SampleTexturePairLanes(const PixelContext& context, uint32_t stageA, uint32_t stageB, const float u[4],
                            const float v[4], const float ddx[2], const float ddy[2], uint32_t mask,
                            float colorA[4][4], float colorB[4][4]);
// The same for two quads at once: lanes 0 to 3 are the first quad's pixels (derivatives ddx[0] and
// ddy[0]), lanes 4 to 7 the second's (ddx[1], ddy[1]); mask bits 4 to 7 are the second quad's. Each
// lane as the four-lane lookup gives it.
void SampleTextureGradLanes8(const PixelContext& context, uint32_t stage, const float u[8], const float v[8],
                             const float ddx[2][2], const float ddy[2][2], uint32_t mask, float color[4][8]);
void SampleTexturePairLanes8(const PixelContext& context, uint32_t stageA, uint32_t stageB, const float u[8],
                             const float v[8], const float ddx[2][2], const float ddy[2][2], uint32_t mask,
                             float colorA[4][8], float colorB[4][8]);
// Those lookups resolved once for many (a run of quads): the stages' lane textures and the way the
// pixel path samples them, or a null `sample` where it has none (then the functions above serve).
struct Lanes8Sampler {
    void (*sample)(const quad::Texture& texture, const float u[8], const float v[8], const float ddx[2][2],
                   const float ddy[2][2], uint32_t quads, float color[4][8]) = nullptr;
    const quad::Texture* texture = nullptr;
};
struct PairLanes8Sampler {
    void (*sample)(const quad::Texture& a, const quad::Texture& b, const float u[8], const float v[8],
                   const float ddx[2][2], const float ddy[2][2], uint32_t quads, float colorA[4][8],
                   float colorB[4][8]) = nullptr;
    const quad::Texture* a = nullptr;
    const quad::Texture* b = nullptr;
    // Four quads at once where the processor can (null elsewhere); false where it took none of them
    // (then two calls of `sample` serve).
    bool (*sample16)(const quad::Texture& a, const quad::Texture& b, const float u[16], const float v[16],
                     const float ddx[4][2], const float ddy[4][2], uint32_t quads, float colorA[2][4][8],
                     float colorB[2][4][8]) = nullptr;
};
Lanes8Sampler Lanes8SamplerOf(const PixelContext& context, uint32_t stage);
PairLanes8Sampler PairLanes8SamplerOf(const PixelContext& context, uint32_t stageA, uint32_t stageB);
// The quads (bit 0 the first, bit 1 the second) with pixels in a two-quad mask.
inline uint32_t QuadsOf(uint32_t mask) {
    return uint32_t((mask & 15u) != 0) | uint32_t((mask & 0xF0u) != 0) << 1;
}
void SampleTextureLod(const PixelContext& context, uint32_t stage, float u, float v, float lod, float color[4]);
void SampleTextureBias(const PixelContext& context, uint32_t stage, float u, float v, float bias, float color[4]);
// Projective lookup at (x / w, y / w) of a coordinate, given with its derivatives (x, y and w).
void SampleTextureProj(const PixelContext& context, uint32_t stage, const float coordinate[4], const float ddx[4],
                       const float ddy[4], float color[4]);
// Samples the cube map of the stage along a direction; white without a cube map. The level follows
// from the derivatives of varying 0 (x, y and z) or is given.
void SampleCube(const PixelContext& context, uint32_t stage, const float direction[3], float color[4]);
void SampleCubeLod(const PixelContext& context, uint32_t stage, const float direction[3], float lod, float color[4]);
// SampleTextureLod and SampleTextureGradQuad at a quad's four points (lanes whose bit is set in
// `mask`), each lane as the one-point lookup, the channels by pixel innermost: color[i][p] is
// channel i at point p, for the first `channels` of red, green, blue and alpha (the others may be
// left as they were). Clamped and non-power-of-two levels take the quick way too.
void SampleTextureLodQuad(const PixelContext& context, uint32_t stage, const float u[4], const float v[4], float lod,
                          uint32_t mask, uint32_t channels, float color[4][4]);
void SampleTextureGradQuadAddressed(const PixelContext& context, uint32_t stage, const float u[4], const float v[4],
                                    const float ddx[2], const float ddy[2], uint32_t mask, uint32_t channels,
                                    float color[4][4]);
// Whether quad programs may take their AVX2 form: the processor has it and the quad loops are not
// held to SSE2 (SetRasterPixelPath).
bool QuadProgramsMayUseAvx2();
// The same for their copies built with AVX-512 (processors that have it).
bool QuadProgramsMayUseAvx512();

struct DrawCall {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    uint32_t primitiveCount = 0;
    int32_t baseVertex = 0;
    uint32_t startVertex = 0;
    uint32_t startIndex = 0;
    bool indexed = false;
    const uint8_t* upVertices = nullptr; // DrawPrimitiveUP: stream 0 from caller memory
    uint32_t upStride = 0;
};

// Draws a draw call. Its pixels may wait, queued with the draws after it into the same targets,
// until FinishDraws.
HRESULT RasterDraw(SoftDevice& device, const DrawCall& call);
// Draws the pixels of the device's queued draws (none for null). Whatever reads or writes a target
// or a texture outside a draw, or frees one, calls it first.
void FinishDraws(SoftDevice* device);

// Runs rows(context, top, bottom) over bands of the rows [top, bottom) of rows `width` pixels wide,
// on the device's raster threads (the bands do not overlap); small areas run on the calling thread.
void RunOnRowBands(SoftDevice& device, int32_t top, int32_t bottom, int32_t width,
                   void (*rows)(const void* context, int32_t top, int32_t bottom), const void* context);
template <class Rows>
void RunOnRowBands(SoftDevice& device, int32_t top, int32_t bottom, int32_t width, const Rows& rows) {
    RunOnRowBands(
        device, top, bottom, width,
        [](const void* context, int32_t from, int32_t to) { (*static_cast<const Rows*>(context))(from, to); }, &rows);
}
void ClearDepthStencil(PixelStore& store, const RECT& rect, bool clearDepth, float z, bool clearStencil,
                       uint32_t stencil);
// Cuts `r` to its part inside `bounds`; false when nothing is left.
inline bool ClipRect(RECT& r, const RECT& bounds) {
    r.left = std::max(r.left, bounds.left);
    r.top = std::max(r.top, bounds.top);
    r.right = std::min(r.right, bounds.right);
    r.bottom = std::min(r.bottom, bounds.bottom);
    return r.left < r.right && r.top < r.bottom;
}
// Fills a rectangle of a store with a colour.
void FillStore(PixelStore& store, const RECT& rect, D3DCOLOR color);
// Clears a rectangle of the device's render target and depth surface as Clear does (its flags,
// colour, depth and stencil), after the draws queued into them and with the draws after it.
void RasterClear(SoftDevice& device, const RECT& rect, uint32_t flags, D3DCOLOR color, float z, uint32_t stencil);
// StretchPixels in bands of rows on the device's raster threads.
void StretchPixels(SoftDevice& device, const PixelStore& source, const RECT& sourceRect, PixelStore& dest,
                   const RECT& destRect, bool linear);

} // namespace d3d9
