// The triangle quad loop for processors with AVX2 (texel gathers); compiled with -mavx2 and called
// only where the processor has it.
#include "platform/d3d9/SoftRasterQuad.inl"

namespace d3d9::quad {

void DrawTriangleAvx2(const Draw& draw, const Triangle& triangle) {
    DrawTriangleQuads(draw, triangle);
}

void SampleLanesAvx2(const Texture& texture, const float u[4], const float v[4], float lod, float color[4][4]) {
    SampleLanes(texture, u, v, lod, color);
}

} // namespace d3d9::quad
