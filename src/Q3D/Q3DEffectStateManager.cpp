// The effect state manager over the device's caches.
#include "Q3D/Q3DEffectStateManager.h"

#include "Q3D/Q3DDevice.h"

namespace {

// Passes the state changes that D3DX makes while running an effect's passes on to the device.
// Render states, sampler states and textures go through the caches in CQ3DDevice, where a value
// equal to the cached one costs no Direct3D call. Shaders and their constants go straight to the
// Direct3D device. The forwarding methods return D3D_OK whatever the device answered, while the
// fixed-function ones do nothing but fail.
constexpr HRESULT kNoInterface = int32_t(0x80004002u);

} // namespace

HRESULT CQ3DEffectStateManager::QueryInterface(const D3DGUID& iid, void** object) {
    if (!object)
        return D3DERR_INVALIDCALL;
    // Only an exact match of the interface id is answered; otherwise the output is nulled, so the
    // caller is not left with an old pointer.
    if (!(iid == IID_ID3DXEffectStateManager)) {
        *object = nullptr;
        return kNoInterface;
    }
    *object = static_cast<ID3DXEffectStateManager*>(this);
    // COM expects a returned interface to carry a reference; here the call changes nothing, since
    // the count is constant.
    AddRef();
    return D3D_OK;
}

// An effect that sets fixed-function state gets an error from these methods, and the device is
// left untouched.
HRESULT CQ3DEffectStateManager::SetTransform(int32_t, const D3DMATRIX*) { return D3DERR_INVALIDCALL; }
HRESULT CQ3DEffectStateManager::SetMaterial(const void*) { return D3DERR_INVALIDCALL; }
HRESULT CQ3DEffectStateManager::SetLight(uint32_t, const void*) { return D3DERR_INVALIDCALL; }
HRESULT CQ3DEffectStateManager::LightEnable(uint32_t, int32_t) { return D3DERR_INVALIDCALL; }
HRESULT CQ3DEffectStateManager::SetTextureStageState(uint32_t, int32_t, uint32_t) { return D3DERR_INVALIDCALL; }
HRESULT CQ3DEffectStateManager::SetNPatchMode(float) { return D3DERR_INVALIDCALL; }
HRESULT CQ3DEffectStateManager::SetFVF(uint32_t) { return D3DERR_INVALIDCALL; }

// States outside the caches are not sent: the caches are the device's view of its state.
HRESULT CQ3DEffectStateManager::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    device->SetRenderState(state, value);
    return D3D_OK;
}

HRESULT CQ3DEffectStateManager::SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
    device->SetTexture(stage, texture);
    return D3D_OK;
}

HRESULT CQ3DEffectStateManager::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) {
    device->SetSamplerState(sampler, type, value);
    return D3D_OK;
}

// No cache stands in front of shaders, so each call reaches Direct3D even when the shader is
// already set.
HRESULT CQ3DEffectStateManager::SetVertexShader(IDirect3DVertexShader9* shader) {
    device->Direct3DDevice()->SetVertexShader(shader);
    return D3D_OK;
}

// count4 counts registers of four values: start 4 with count4 3 reads 12 floats and fills c4 to
// c6.
HRESULT CQ3DEffectStateManager::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count4) {
    device->Direct3DDevice()->SetVertexShaderConstantF(start, data, count4);
    return D3D_OK;
}

HRESULT CQ3DEffectStateManager::SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count4) {
    device->Direct3DDevice()->SetVertexShaderConstantI(start, data, count4);
    return D3D_OK;
}

// Boolean registers hold one value each, so count 3 reads three integers, not twelve.
HRESULT CQ3DEffectStateManager::SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) {
    device->Direct3DDevice()->SetVertexShaderConstantB(start, data, count);
    return D3D_OK;
}

HRESULT CQ3DEffectStateManager::SetPixelShader(IDirect3DPixelShader9* shader) {
    device->Direct3DDevice()->SetPixelShader(shader);
    return D3D_OK;
}

HRESULT CQ3DEffectStateManager::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count4) {
    device->Direct3DDevice()->SetPixelShaderConstantF(start, data, count4);
    return D3D_OK;
}

HRESULT CQ3DEffectStateManager::SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count4) {
    device->Direct3DDevice()->SetPixelShaderConstantI(start, data, count4);
    return D3D_OK;
}

HRESULT CQ3DEffectStateManager::SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) {
    device->Direct3DDevice()->SetPixelShaderConstantB(start, data, count);
    return D3D_OK;
}
