// The vertex the drawing tests and the raster benchmark feed the software device, with its declaration.
#pragma once

#include "platform/d3d9/D3D9.h"

namespace d3d9test {

// A clip-space position, a colour and one texture coordinate.
struct Vertex {
    float x, y, z, w;
    uint32_t color;
    float u, v;
};

const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END,
};

} // namespace d3d9test
