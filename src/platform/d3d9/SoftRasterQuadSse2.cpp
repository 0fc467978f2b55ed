// The triangle quad loop for every x86-64 processor (SSE2).
#include "platform/d3d9/SoftRasterQuad.inl"

namespace d3d9::quad {

void DrawTriangleSse2(const Draw& draw, const Triangle& triangle) {
    DrawTriangleQuads(draw, triangle);
}

} // namespace d3d9::quad
