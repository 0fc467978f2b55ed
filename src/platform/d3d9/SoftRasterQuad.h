// The pixel loop of triangles in the common case (built-in programs, 32-bit colour, 24-bit depth, no
// stencil): a 2x2 pixel quad at a time in SSE2, and in the AVX2 version, chosen at run time where the
// processor has it, two quads side by side at a time with texel gathers.
//
// Both versions do the same single-precision operations in the same order as the general per-pixel
// path, without contraction into fused multiply-adds, so that a frame is the same byte for byte
// whichever path or processor draws it. This header holds plain records only: the AVX2 version is
// compiled with other code-generation flags and must share no inline code with the rest.
#pragma once

#include <cstdint>

namespace d3d9::quad {

enum Shader : uint8_t { kShadeColor, kShadeTexture, kShadeTextureColor, kShadeConstant };

// A texture level of 0xAARRGGBB texels.
struct Level {
    const uint8_t* bytes;
    int32_t pitch, width, height;
};

// Texture stage 0 of a draw. `fast`: every level is A8R8G8B8 with wrap (power-of-two sizes) or clamp
// addressing, sampled here; otherwise `sample` samples one pixel at a level of detail.
struct Texture {
    bool fast = false;
    uint32_t levelCount = 0, maxLevel = 0;
    Level levels[16] = {};
    float width = 0, height = 0; // of the top level; 0 without a texture
    uint32_t minFilter = 0, magFilter = 0, mipFilter = 0;
    uint32_t addressU = 0, addressV = 0;
    float lodBias = 0;
    // One level, filtered alike when magnified and minified: no level of detail changes a lookup.
    bool levelFree = false;
    void (*sample)(const void* context, float u, float v, float lod, float c[4]) = nullptr;
    const void* context = nullptr;
};

struct Draw {
    Shader shader = kShadeColor;
    bool blendAlpha = false; // source alpha over inverse source alpha, added; else no blending
    bool alphaOut = true;    // A8R8G8B8 (else X8R8G8B8: alpha reads as 1 and is written as 255)
    uint8_t* color = nullptr;
    int32_t colorPitch = 0;
    uint8_t* depth = nullptr; // 24-bit depth above a stencil byte, or 16-bit depth; null without a depth test
    int32_t depthPitch = 0;
    bool depth16 = false; // D16
    uint32_t depthFunc = 0;
    bool depthWrite = false;
    float constant[4] = {};
    Texture texture;
};

// A triangle after set-up: edge functions at (minX, minY), their steps per pixel, the bounds of its
// pixels (inclusive) and its vertices' depth, 1/w, texture coordinate 0 and colour 0 (both over w).
struct Triangle {
    int64_t e0[3], ex[3], ey[3];
    int32_t minX, maxX, minY, maxY;
    double invArea;
    float z[3], invW[3];
    float uv[3][2];
    float rgba[3][4];
};

void DrawTriangleSse2(const Draw& draw, const Triangle& triangle);
void DrawTriangleAvx2(const Draw& draw, const Triangle& triangle);

// Four lookups of a `fast` texture at one level of detail, by channel: color[i][p] is channel i
// (red, green, blue, alpha) at (u[p], v[p]). For the programs that shade a pixel quad at once.
void SampleLanesSse2(const Texture& texture, const float u[4], const float v[4], float lod,
                     float color[4][4]);
void SampleLanesAvx2(const Texture& texture, const float u[4], const float v[4], float lod,
                     float color[4][4]);
// The same for two textures of one shape (levels, sizes, filters and addressing) at the same points.
void SamplePairLanesSse2(const Texture& a, const Texture& b, const float u[4], const float v[4], float lod,
                         float colorA[4][4], float colorB[4][4]);
void SamplePairLanesAvx2(const Texture& a, const Texture& b, const float u[4], const float v[4], float lod,
                         float colorA[4][4], float colorB[4][4]);

// Lookups of two quads at once, eight lanes by channel (color[i][p]): lanes 0 to 3 are the first
// quad's points, lanes 4 to 7 the second's. Each quad takes the level of detail of its own footprint,
// ddx[q] and ddy[q] being the derivatives of u and v across it, with the texture's bias. Only the
// quads whose bit is set in `quads` (bit 0 the first, bit 1 the second) are sampled: the others'
// lanes are left as they are. Each lane as SampleLanes and SamplePairLanes give it.
void SampleLanes8Sse2(const Texture& texture, const float u[8], const float v[8], const float ddx[2][2],
                      const float ddy[2][2], uint32_t quads, float color[4][8]);
void SampleLanes8Avx2(const Texture& texture, const float u[8], const float v[8], const float ddx[2][2],
                      const float ddy[2][2], uint32_t quads, float color[4][8]);
void SamplePairLanes8Sse2(const Texture& a, const Texture& b, const float u[8], const float v[8],
                          const float ddx[2][2], const float ddy[2][2], uint32_t quads, float colorA[4][8],
                          float colorB[4][8]);
void SamplePairLanes8Avx2(const Texture& a, const Texture& b, const float u[8], const float v[8],
                          const float ddx[2][2], const float ddy[2][2], uint32_t quads, float colorA[4][8],
                          float colorB[4][8]);
// SamplePairLanes8 of four quads at once (lanes 4q to 4q + 3 the quad q's, its derivatives ddx[q] and
// ddy[q]) with AVX-512, where every quad has pixels (`quads` 15) and all of them read one level with
// linear filtering; colours by eight-lane half, then channel. False, having sampled nothing, elsewhere.
bool SamplePairLanes16Avx512(const Texture& a, const Texture& b, const float u[16], const float v[16],
                             const float ddx[4][2], const float ddy[4][2], uint32_t quads, float colorA[2][4][8],
                             float colorB[2][4][8]);

} // namespace d3d9::quad
