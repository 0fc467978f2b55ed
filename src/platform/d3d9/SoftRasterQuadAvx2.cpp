// The triangle quad loop for processors with AVX2 (texel gathers); compiled with -mavx2 and called
// only where the processor has it.
#include "platform/d3d9/SoftRasterQuad.inl"

namespace d3d9::quad {

// The loop's body comes from the included .inl, which the SSE2 unit also builds its version from,
// so a change made there reaches both and must keep their frames identical byte for byte.
void DrawTriangleAvx2(const Draw& draw, const Triangle& triangle) {
    DrawTriangleQuads(draw, triangle);
}

// All four lanes share the one `lod`, so points that need different levels can't go in the same
// call.
void SampleLanesAvx2(const Texture& texture, const float u[4], const float v[4], float lod,
                     float color[4][4]) {
    SampleLanes(texture, u, v, lod, color);
}

void SamplePairLanesAvx2(const Texture& a, const Texture& b, const float u[4], const float v[4], float lod,
                         float colorA[4][4], float colorB[4][4]) {
    SamplePairLanes(a, b, u, v, lod, colorA, colorB);
}

// Takes derivatives instead of a level, as the two quads may need different ones; with `quads` 2,
// only lanes 4 to 7 of each channel are written.
void SampleLanes8Avx2(const Texture& texture, const float u[8], const float v[8], const float ddx[2][2],
                      const float ddy[2][2], uint32_t quads, float color[4][8]) {
    SampleLanes8(texture, u, v, ddx, ddy, quads, color);
}

void SamplePairLanes8Avx2(const Texture& a, const Texture& b, const float u[8], const float v[8],
                          const float ddx[2][2], const float ddy[2][2], uint32_t quads, float colorA[4][8],
                          float colorB[4][8]) {
    SamplePairLanes8(a, b, u, v, ddx, ddy, quads, colorA, colorB);
}

} // namespace d3d9::quad
