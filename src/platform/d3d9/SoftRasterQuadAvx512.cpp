// The quad programs' lookups of four quads at once with AVX-512; compiled with -mavx512f and called
// only where the processor has it.
#include "platform/d3d9/SoftRasterQuad.inl"

namespace d3d9::quad {

bool SamplePairLanes16Avx512(const Texture& a, const Texture& b, const float u[16], const float v[16],
                             const float ddx[4][2], const float ddy[4][2], uint32_t quads, float colorA[2][4][8],
                             float colorB[2][4][8]) {
    return SamplePairLanes16(a, b, u, v, ddx, ddy, quads, colorA, colorB);
}

} // namespace d3d9::quad
