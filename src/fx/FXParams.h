// Parameter setting shared by the world effects: every setter does nothing through an empty handle,
// results are ignored, and a draw is one pass of the current technique.
#pragma once

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DFX.h"
#include "Q3D/Q3DTextures.h"
#include "foundation/maths/Matrix.h"

#include <cstdint>

inline void FXSetValue(ID3DXEffect* effect, D3DXHANDLE parameter, const void* data, uint32_t bytes) {
    if (parameter)
        effect->SetValue(parameter, data, bytes);
}
inline void FXSetFloat(ID3DXEffect* effect, D3DXHANDLE parameter, float value) {
    FXSetValue(effect, parameter, &value, 4);
}
inline void FXSetInt(ID3DXEffect* effect, D3DXHANDLE parameter, int32_t value) {
    if (parameter)
        effect->SetInt(parameter, value);
}
inline void FXSetBool(ID3DXEffect* effect, D3DXHANDLE parameter, bool value) {
    if (parameter)
        effect->SetBool(parameter, value ? 1 : 0);
}
inline void FXSetVector3(ID3DXEffect* effect, D3DXHANDLE parameter, const SFloat3& value) {
    FXSetValue(effect, parameter, &value, 12);
}
// The matrix converted to floats unchanged.
inline void FXSetMatrix(ID3DXEffect* effect, D3DXHANDLE parameter, const SDouble4x4& matrix) {
    if (!parameter)
        return;
    SFloat4x4 m;
    MatrixToFloat_d4x4(matrix, m);
    effect->SetValue(parameter, &m, sizeof m);
}
// Object to camera, then the kept camera projection.
inline void FXSetObjToPrj(ID3DXEffect* effect, D3DXHANDLE parameter, const SDouble4x4& objToCamera,
                          const SDouble4x4& projection) {
    SDouble4x4 product;
    MatrixMultiply_d4x4(objToCamera, projection, product);
    FXSetMatrix(effect, parameter, product);
}
inline void FXSetTexture(ID3DXEffect* effect, D3DXHANDLE parameter, CQ3DTexture* texture) {
    if (parameter)
        effect->SetTexture(parameter, texture ? texture->GetBaseTexture() : nullptr);
}
inline void FXUseTechnique(ID3DXEffect* effect, D3DXHANDLE technique) {
    if (technique)
        effect->SetTechnique(technique);
}
inline void FXBindDeclaration(CQ3DDevice* device, SQ3DVertexDeclaration* declaration) {
    if (declaration)
        device->Direct3DDevice()->SetVertexDeclaration(declaration->declaration->declaration);
}
// One pass: an indexed triangle list from minimum index 0.
inline void FXDrawPass(CQ3DDevice* device, ID3DXEffect* effect, int32_t baseVertex, int32_t vertexCount,
                       int32_t startIndex, int32_t triangles, int32_t minIndex = 0) {
    uint32_t passes = 0;
    effect->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    effect->BeginPass(0);
    device->Direct3DDevice()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, uint32_t(minIndex),
                                                   uint32_t(vertexCount), uint32_t(startIndex),
                                                   uint32_t(triangles));
    effect->EndPass();
    effect->End();
}
// A 1x1 A8R8G8B8 texture holding `texel`; null when the manager cannot make one.
CQ3DTexture* FXMakeTexel(CQ3DDevice* device, uint32_t texel);
