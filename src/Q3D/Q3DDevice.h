// CQ3DDevice, the engine's rendering device: its windows and swap chains, the buffer, texture and
// effect managers, caches of render, sampler and texture state, the frame over a set of windows, and
// the release and re-creation of default-pool resources when the device is lost.
#pragma once

#include "korvanel/Q3DLayer.h"

#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DEffectStateManager.h"
#include "Q3D/Q3DEffects.h"
#include "Q3D/Q3DSurface.h"
#include "Q3D/Q3DTextures.h"
#include "Q3D/Q3DWindow.h"

#include "dxwrap/D3DWrappers.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CQ3D;
class CQ3DAdapterHead;
struct SDirect3D;
// The overlays: text renderer (its atlas bound to the GUI batch through CQ3DGUI::SetTextAtlas), GUI
// batch, line renderer and graph effect, made by the constructor.
class CQ3DTextRenderer;
class CQ3DGUI;
class CQ3DLineRenderer;
class CFXGraph;

struct SBlendMode {
    uint32_t blendOp, srcBlend, destBlend, blendOpAlpha, srcBlendAlpha, destBlendAlpha;
};
inline constexpr SBlendMode kQ3DOverlayBlend = {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                                D3DBLENDOP_ADD, D3DBLEND_ONE,      D3DBLEND_ONE};

struct SQ3DVertexDeclaration : D3DHeapRecord {
    CD3DDevice* device = nullptr;
    SD3DVertexDeclaration* declaration = nullptr; // owned
};

enum : uint32_t {
    kQ3DDeviceLost = 1u << 0,
    kQ3DDeviceResources = 1u << 1,
    kQ3DDeviceInScene = 1u << 2,
};

inline constexpr int32_t kQ3DMaxWindows = 16;

class CQ3DDevice : public IQ3DDevice {
public:
    // Throws for more than 16 windows, a head group too small for them, a failed device creation and
    // an adapter without separate alpha blending.
    CQ3DDevice(SDirect3D* direct3D, CQ3D* root, CQ3DAdapterHead* head, HWND focusWindow,
               const SDisplaySettings* settings, const SWindowDesc* windowDescs, int32_t windowCount,
               const StrW& effectCacheFolder);
    ~CQ3DDevice() override;

    CQ3DDevice* BeginUpdate() override {
        ++updateNesting;
        return this;
    }
    CQ3DWindow* CreateWindow(const SWindowDesc* descriptor) override;
    void DeleteWindow(IQ3DWindow* window) override;
    void EndUpdate() override;
    int32_t GetFillMode() const override { return fillMode; }
    CQ3DTextureManager* GetTextureManager() const override { return textureManager; }
    CQ3DWindow* GetWindow(int32_t index) const override { return windows.items[index]; }
    int32_t GetWindowCount() const override { return windows.count; }
    bool IsWindowed() const override { return settings.windowed; }
    void RenderFrame(IQ3DWindow* const* frameWindows, int32_t count, bool wait) override;
    void SetFillMode(int32_t mode) override;

    void EnableAlphaTest(uint32_t compareFunction);
    void EnableAlphaBlend(const SBlendMode& blend);
    void DisableAlphaBlend();
    void RenderOverlays(int32_t width, int32_t height);
    void EndOverlays();
    // Through the caches: a call only when the value differs, and the cache keeps only what the
    // device accepted. States, samplers and types outside the caches are refused (false).
    bool SetRenderState(D3DRENDERSTATETYPE state, uint32_t value);
    bool SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value);
    bool SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture);
    void SetRenderTarget(CQ3DSurface* surface, CQ3DBaseTexture* texture);
    void SetStreamSource(CQ3DVertexBuffer* buffer, uint32_t stream);
    void SetIndices(CQ3DIndexBuffer* buffer);
    CQ3DSurface* CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                           D3DMULTISAMPLE_TYPE multisample, uint32_t quality);
    CQ3DSurface* CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                    uint32_t quality);
    SQ3DVertexDeclaration* CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements);
    void DeleteVertexDeclaration(SQ3DVertexDeclaration* declaration);
    bool IsFormatSupported(uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format) const;
    // The first depth format the first window's adapter takes for the render-target format and
    // multisample type; false when none.
    bool FindDepthStencilFormat(D3DFORMAT* depthFormat, D3DFORMAT renderTargetFormat,
                                D3DMULTISAMPLE_TYPE multisample) const;
    SQ3DSwapChain* CreateSwapChain(CQ3DWindow* window);

    // Used by the windows: a present that found the device lost.
    void OnDeviceLost();
    bool IsLost() const { return (stateFlags & kQ3DDeviceLost) != 0; }
    bool HasResources() const { return (stateFlags & kQ3DDeviceResources) != 0; }
    IDirect3DDevice9* Direct3DDevice() const { return deviceWrapper->device; }
    uint32_t Ordinal() const;

    CQ3DBufferManager* bufferManager = nullptr; // owned
    D3DCAPS9 caps{};
    D3DDEVTYPE deviceType;
    SDirect3D* direct3D; // not owned
    CD3DDevice* deviceWrapper = nullptr; // owned
    SDisplaySettings settings;
    CQ3DEffectManager* effectManager = nullptr;          // owned
    CQ3DEffectStateManager* stateManager = nullptr;      // owned
    int32_t fillMode = D3DFILL_SOLID;
    HWND focusWindow;
    CQ3DTextRenderer* textRenderer = nullptr; // owned
    CFXGraph* graphEffect = nullptr;
    CQ3DLineRenderer* lineRenderer = nullptr;
    CQ3DGUI* gui = nullptr;
    CD3DQueryEvent* eventQuery = nullptr; // owned
    bool eventQuerySupported = false;
    CQ3DSurface* renderTarget = nullptr; // not owned
    uint32_t renderStates[kD3DRenderStateCount] = {};
    int32_t createCount = 0;
    int32_t updateNesting = 0;
    CQ3D* root; // not owned
    uint32_t samplerStates[kD3DSamplerStateCount][kD3DSamplerCount] = {};
    uint32_t stateFlags = 0;
    CQ3DTextureManager* textureManager = nullptr; // owned
    IDirect3DBaseTexture9* boundTextures[kD3DSamplerCount] = {}; // one reference each
    CPtrList<CQ3DWindow> windows; // deleted by the destructor
    CQ3DAdapterHead* head;        // not owned

private:
    // The device's own window behind a host's pointer; null for any other.
    CQ3DWindow* ListedWindow(const IQ3DWindow* window) const;
    void ApplyDefaultStates();
    void RestoreResources();
    void ReleaseResources();
    bool RestoreLostDevice();
    bool Reset();
    void PresentDevice();
    void WaitForGpu();
    void DestroyAll() noexcept;
};
