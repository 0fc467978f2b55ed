// D3DX maths helpers the engine uses.
#include "platform/d3d9/D3DX9.h"

#include "platform/d3d9/PixelCodec.h"

// Each helper returns the output pointer it was given, so calls can be nested. Matrix and plane
// inputs are read in full before the result is written, so output and input may be the same
// object.
D3DMATRIX* D3DXMatrixTranspose(D3DMATRIX* out, const D3DMATRIX* matrix) {
    D3DMATRIX t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = matrix->m[c][r];
    *out = t;
    return out;
}

D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* plane, const D3DMATRIX* m) {
    // Row vector times matrix, with the matrix used as given: nothing is inverted or renormalised.
    const float p[4] = {plane->a, plane->b, plane->c, plane->d};
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = p[0] * m->m[0][c] + p[1] * m->m[1][c] + p[2] * m->m[2][c] + p[3] * m->m[3][c];
    *out = {r[0], r[1], r[2], r[3]};
    return out;
}

uint16_t* D3DXFloat32To16Array(uint16_t* out, const float* in, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        out[i] = d3d9::FloatToHalf(in[i]);
    return out;
}
