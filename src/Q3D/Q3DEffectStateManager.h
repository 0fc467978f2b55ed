// The state manager every effect of a device runs its passes through: render states, sampler
// states and textures go through the device's caches; fixed-function states are refused.
#pragma once

#include "foundation/core/MemMgr.h"
#include "platform/d3d9/D3DX9.h"

// Declares the object that D3DX effects call, in place of the Direct3D device, to apply the states
// of a pass. CQ3DEffectManager sets the same instance on the effects it creates, so they share one
// device's caches. It keeps nothing but the device pointer, and D3DX's reference calls do not
// affect its lifetime.
class CQ3DDevice;

class CQ3DEffectStateManager : public ID3DXEffectStateManager {
public:
    explicit CQ3DEffectStateManager(CQ3DDevice* device) : device(device) {}
    virtual ~CQ3DEffectStateManager() = default;
    // Effects hold this object's address, so a copy would not take its place in them.
    CQ3DEffectStateManager(const CQ3DEffectStateManager&) = delete;
    CQ3DEffectStateManager& operator=(const CQ3DEffectStateManager&) = delete;

    // The pair must stay matched: a block from the MemMgr heap has to go back to that heap.
    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }

    HRESULT QueryInterface(const D3DGUID& iid, void** object) override;
    // No reference counting: the device owns the manager.
    uint32_t AddRef() override { return 1; }
    // A constant result means a release by D3DX never destroys the manager, so it must outlive the
    // effects that point to it.
    uint32_t Release() override { return 1; }
    HRESULT SetTransform(int32_t state, const D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const void* material) override;
    HRESULT SetLight(uint32_t index, const void* light) override;
    HRESULT LightEnable(uint32_t index, int32_t enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTextureStageState(uint32_t stage, int32_t type, uint32_t value) override;
    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) override;
    HRESULT SetNPatchMode(float segments) override;
    HRESULT SetFVF(uint32_t fvf) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count4) override;
    HRESULT SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count4) override;
    HRESULT SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count4) override;
    HRESULT SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count4) override;
    HRESULT SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;

    // The forwarding methods use it without a null test, so it must be valid whenever an effect
    // runs a pass.
    CQ3DDevice* device; // not owned
};
