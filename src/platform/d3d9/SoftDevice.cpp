// The software rendering device: swap chains, resource creation, states, scenes and lost-device rules.
#include "platform/d3d9/SoftObjects.h"

#include "platform/d3d9/D3D9Defaults.h"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/d3d9/PixelCodec.h"
#include "platform/d3d9/SoftObserver.h"
#include "platform/d3d9/SoftRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace d3d9 {
namespace {

template <typename T>
HRESULT HandOut(T* object, T** out) {
    *out = object;
    return D3D_OK;
}

// A surface whose memory could not be had is out of memory, never one without pixels.
HRESULT HandOutSurface(SoftSurface* made, IDirect3DSurface9** out) {
    if (made->store.bytes.empty()) {
        made->Release();
        return E_OUTOFMEMORY_RESULT;
    }
    return HandOut<IDirect3DSurface9>(made, out);
}

bool IsLockableDepth(D3DFORMAT f) {
    return f == D3DFMT_D16_LOCKABLE || f == D3DFMT_D32F_LOCKABLE || f == D3DFMT_D32_LOCKABLE ||
           f == D3DFMT_S8_LOCKABLE;
}

} // namespace

SoftDevice::SoftDevice(SoftRoot* rootIn, uint32_t adapterIn, uint32_t behavior, const D3DCAPS9& capsIn,
                       const AdapterDesc& adapterDescIn)
    : root(rootIn), adapter(adapterIn), behaviorFlags(behavior), caps(capsIn), adapterDesc(adapterDescIn) {
    root->AddRef();
    SetDefaultStates();
}

SoftDevice::~SoftDevice() {
    FinishDraws(this);
    ReleaseBindings();
    DestroyImplicitChains();
    // Resources the caller still holds outlive the device; they lose their tie to it.
    std::vector<ResourceLink*> orphans;
    orphans.swap(live);
    for (ResourceLink* link : orphans)
        link->Orphan();
    root->Release();
}

void SoftDevice::Unregister(ResourceLink* link) {
    auto at = std::find(live.begin(), live.end(), link);
    if (at != live.end())
        live.erase(at);
}

void SoftDevice::SetDefaultStates() {
    auto& rs = state.renderStates;
    DefaultRenderStates(rs.data());
    rs[D3DRS_ZENABLE] = !implicitChains.empty() && implicitChains[0]->params.EnableAutoDepthStencil ? 1 : 0;
    for (auto& sampler : state.samplerStates)
        for (uint32_t type = 0; type < sampler.size(); ++type)
            sampler[type] = DefaultSamplerState(type);
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1;
    state.transforms.clear();
    for (int32_t t : {2, 3, 256}) // view, projection, world
        state.transforms[t] = identity;
    if (!implicitChains.empty()) {
        const D3DPRESENT_PARAMETERS& p = implicitChains[0]->params;
        state.viewport = {0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
        state.scissor = {0, 0, int32_t(p.BackBufferWidth), int32_t(p.BackBufferHeight)};
    }
}

void SoftDevice::BindSurface(SoftSurface*& slot, SoftSurface* surface) {
    // Device-owned surfaces share the device's count: binding them must not keep the device alive.
    if (surface && !surface->deviceOwned)
        surface->AddRef();
    if (slot && !slot->deviceOwned)
        slot->Release();
    slot = surface;
}

void SoftDevice::ReleaseBindings() {
    BindSurface(renderTarget, nullptr);
    BindSurface(depthStencil, nullptr);
    for (auto& texture : state.textures)
        D3DRelease(texture);
    for (auto& stream : state.streams) {
        D3DRelease(stream.buffer);
        stream = StreamBinding{};
    }
    D3DRelease(state.indices);
    D3DRelease(state.declaration);
    D3DRelease(state.vertexShader);
    D3DRelease(state.pixelShader);
}

HRESULT SoftDevice::BuildImplicitChains(const D3DPRESENT_PARAMETERS* parameters, uint32_t count) {
    if (count == 0)
        return D3DERR_INVALIDCALL;
    const HeadDesc* head = root->HeadOf(adapter);
    for (uint32_t i = 0; i < count; ++i) {
        D3DPRESENT_PARAMETERS p = parameters[i];
        const HeadDesc* thisHead = root->HeadOf(adapter + i);
        if (!thisHead)
            thisHead = head;
        if (p.Windowed && p.BackBufferFormat == D3DFMT_UNKNOWN)
            p.BackBufferFormat = thisHead->desktopMode.Format;
        if (p.BackBufferWidth == 0)
            p.BackBufferWidth = p.Windowed ? uint32_t(thisHead->monitorRect.right - thisHead->monitorRect.left) : 0;
        if (p.BackBufferHeight == 0)
            p.BackBufferHeight = p.Windowed ? uint32_t(thisHead->monitorRect.bottom - thisHead->monitorRect.top) : 0;
        if (p.BackBufferCount == 0)
            p.BackBufferCount = 1;
        D3DFORMAT display = p.Windowed ? thisHead->desktopMode.Format
                                       : (p.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : p.BackBufferFormat);
        // Back buffers and the depth surface are render targets: no larger than the adapter draws.
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > caps.MaxTextureWidth ||
            p.BackBufferHeight > caps.MaxTextureHeight || p.BackBufferCount > 3 || p.SwapEffect < 1 ||
            p.SwapEffect > 3)
            return D3DERR_INVALIDCALL;
        if (D3DFailed(root->CheckDeviceType(adapter + i, caps.DeviceType, display, p.BackBufferFormat, p.Windowed)))
            return D3DERR_NOTAVAILABLE;
        if (p.EnableAutoDepthStencil && !SoftRoot::Contains(adapterDesc.depthFormats, p.AutoDepthStencilFormat))
            return D3DERR_INVALIDCALL;
        uint32_t levels = SoftRoot::QualityLevels(adapterDesc, p.MultiSampleType);
        if (levels == 0 || p.MultiSampleQuality >= levels)
            return D3DERR_INVALIDCALL;
        if (p.MultiSampleType != D3DMULTISAMPLE_NONE && p.SwapEffect != D3DSWAPEFFECT_DISCARD)
            return D3DERR_INVALIDCALL;
        if (!p.Windowed) {
            bool modeFound = false;
            for (const D3DDISPLAYMODE& m : thisHead->modes)
                modeFound = modeFound || (m.Width == p.BackBufferWidth && m.Height == p.BackBufferHeight &&
                                          m.Format == display);
            if (!modeFound)
                return D3DERR_INVALIDCALL;
        }
        const_cast<D3DPRESENT_PARAMETERS*>(parameters)[i] = p; // the runtime writes back what it chose
        implicitChains.push_back(new SoftSwapChain(this, p, true));
    }
    SoftSwapChain* first = implicitChains[0];
    BindSurface(renderTarget, first->backBuffers[0]);
    BindSurface(depthStencil, first->autoDepth);
    return D3D_OK;
}

void SoftDevice::DestroyImplicitChains() {
    for (auto at = implicitChains.rbegin(); at != implicitChains.rend(); ++at)
        delete *at;
    implicitChains.clear();
}

HRESULT SoftDevice::Initialize(const D3DPRESENT_PARAMETERS* parameters, uint32_t count) {
    headCount = count;
    HRESULT hr = BuildImplicitChains(parameters, count);
    if (D3DFailed(hr)) {
        ReleaseBindings();
        DestroyImplicitChains();
        return hr;
    }
    SetDefaultStates();
    return D3D_OK;
}

bool SoftDevice::FormatAllowed(uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return SoftRoot::Contains(adapterDesc.depthFormats, format);
    if (usage & D3DUSAGE_RENDERTARGET)
        return SoftRoot::Contains(adapterDesc.renderTargetFormats, format);
    (void)type;
    return SoftRoot::Contains(adapterDesc.textureFormats, format) || SoftRoot::Contains(adapterDesc.renderTargetFormats, format);
}

// --- Cooperative level, reset and present ---

HRESULT SoftDevice::TestCooperativeLevel() {
    D3D9_HOOK("IDirect3DDevice9::TestCooperativeLevel");
    switch (lost) {
    case LostState::Lost: return D3DERR_DEVICELOST;
    case LostState::NotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
    }
}

HRESULT SoftDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
    D3D9_HOOK("IDirect3DDevice9::Reset");
    FinishDraws(this);
    if (!parameters)
        return D3DERR_INVALIDCALL;
    if (lost == LostState::Lost)
        return D3DERR_DEVICELOST;
    // The device's own bindings (render target, depth surface, stage textures, streams, indices) go
    // first: they are never the caller's references. Then every default-pool resource and every
    // reference to the implicit surfaces must be gone, else the device waits for another reset.
    ReleaseBindings();
    bool held = false;
    for (ResourceLink* link : live)
        held = held || link->pool == D3DPOOL_DEFAULT;
    for (SoftSwapChain* chain : implicitChains)
        held = held || chain->HasBorrowedSurfaces();
    if (held) {
        lost = LostState::NotReset;
        return D3DERR_INVALIDCALL;
    }
    DestroyImplicitChains();
    HRESULT hr = BuildImplicitChains(parameters, headCount);
    if (D3DFailed(hr)) {
        // The device stays unusable until a reset succeeds.
        DestroyImplicitChains();
        lost = LostState::NotReset;
        return hr;
    }
    SetDefaultStates();
    inScene = false;
    lost = LostState::Operational;
    return D3D_OK;
}

HRESULT SoftDevice::Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) {
    D3D9_HOOK("IDirect3DDevice9::Present");
    FinishDraws(this);
    if (lost != LostState::Operational)
        return D3DERR_DEVICELOST;
    if (inScene)
        return D3DERR_INVALIDCALL;
    for (SoftSwapChain* chain : implicitChains) {
        HRESULT hr = chain->Present(source, dest, window, dirty, 0);
        if (D3DFailed(hr))
            return hr;
    }
    return D3D_OK;
}

uint32_t SoftDevice::GetAvailableTextureMem() { return adapterDesc.textureMemoryMB * 1024u * 1024u; }

HRESULT SoftDevice::EvictManagedResources() { return D3D_OK; }

HRESULT SoftDevice::GetDirect3D(IDirect3D9** direct3D) {
    if (!direct3D)
        return D3DERR_INVALIDCALL;
    root->AddRef();
    return HandOut<IDirect3D9>(root, direct3D);
}

HRESULT SoftDevice::GetDeviceCaps(D3DCAPS9* out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = caps;
    return D3D_OK;
}

HRESULT SoftDevice::GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) {
    if (!mode || swapChain >= implicitChains.size())
        return D3DERR_INVALIDCALL;
    const D3DPRESENT_PARAMETERS& p = implicitChains[swapChain]->params;
    if (p.Windowed)
        return root->GetAdapterDisplayMode(adapter + swapChain, mode);
    *mode = {p.BackBufferWidth, p.BackBufferHeight, p.FullScreen_RefreshRateInHz,
             p.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : p.BackBufferFormat};
    return D3D_OK;
}

HRESULT SoftDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
    if (!parameters)
        return D3DERR_INVALIDCALL;
    *parameters = {adapter, caps.DeviceType, focusWindow, behaviorFlags};
    return D3D_OK;
}

HRESULT SoftDevice::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* p, IDirect3DSwapChain9** chain) {
    D3D9_HOOK("IDirect3DDevice9::CreateAdditionalSwapChain");
    if (!p || !chain || !p->Windowed)
        return D3DERR_INVALIDCALL;
    *chain = nullptr;
    const HeadDesc* head = root->HeadOf(adapter);
    if (p->BackBufferFormat == D3DFMT_UNKNOWN)
        p->BackBufferFormat = head->desktopMode.Format;
    if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0 || p->BackBufferWidth > caps.MaxTextureWidth ||
        p->BackBufferHeight > caps.MaxTextureHeight || p->BackBufferCount > 3 ||
        D3DFailed(root->CheckDeviceType(adapter, caps.DeviceType, head->desktopMode.Format, p->BackBufferFormat, 1)))
        return D3DERR_INVALIDCALL;
    if (p->BackBufferCount == 0)
        p->BackBufferCount = 1;
    return HandOut<IDirect3DSwapChain9>(new SoftSwapChain(this, *p, false), chain);
}

const std::vector<uint32_t>* SoftDevice::RawFrame(uint32_t chain, uint32_t* width, uint32_t* height,
                                                  uint32_t* presents) {
    if (chain >= implicitChains.size())
        return ID3D9Raw::RawFrame(chain, width, height, presents);
    return implicitChains[chain]->RawFrame(0, width, height, presents);
}

HRESULT SoftDevice::GetSwapChain(uint32_t index, IDirect3DSwapChain9** chain) {
    D3D9_HOOK("IDirect3DDevice9::GetSwapChain");
    if (!chain || index >= implicitChains.size())
        return D3DERR_INVALIDCALL;
    implicitChains[index]->AddRef();
    return HandOut<IDirect3DSwapChain9>(implicitChains[index], chain);
}

HRESULT SoftDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) {
    D3D9_HOOK("IDirect3DDevice9::GetBackBuffer");
    if (!surface || swapChain >= implicitChains.size())
        return D3DERR_INVALIDCALL;
    return implicitChains[swapChain]->GetBackBuffer(index, type, surface);
}

// --- Creation ---

HRESULT SoftDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, void**) {
    D3D9_HOOK("IDirect3DDevice9::CreateTexture");
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
        uint32_t(pool) > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_SCRATCH ? FormatBytes(format) == 0 : !FormatAllowed(usage, D3DRTYPE_TEXTURE, format))
        return D3DERR_INVALIDCALL;
    return HandOut<IDirect3DTexture9>(new SoftTexture(this, width, height, levels, usage, format, pool), texture);
}

HRESULT SoftDevice::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                        uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DVolumeTexture9** texture, void**) {
    D3D9_HOOK("IDirect3DDevice9::CreateVolumeTexture");
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || depth == 0 || std::max({width, height, depth}) > caps.MaxVolumeExtent ||
        uint32_t(pool) > D3DPOOL_SCRATCH || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_SCRATCH ? FormatBytes(format) == 0 : !FormatAllowed(usage, D3DRTYPE_VOLUMETEXTURE, format))
        return D3DERR_INVALIDCALL;
    return HandOut<IDirect3DVolumeTexture9>(
        new SoftVolumeTexture(this, width, height, depth, levels, usage, format, pool), texture);
}

HRESULT SoftDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** texture, void**) {
    D3D9_HOOK("IDirect3DDevice9::CreateCubeTexture");
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (edge == 0 || edge > caps.MaxTextureWidth || uint32_t(pool) > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_SCRATCH ? FormatBytes(format) == 0 : !FormatAllowed(usage, D3DRTYPE_CUBETEXTURE, format))
        return D3DERR_INVALIDCALL;
    return HandOut<IDirect3DCubeTexture9>(new SoftCubeTexture(this, edge, levels, usage, format, pool), texture);
}

HRESULT SoftDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, void**) {
    D3D9_HOOK("IDirect3DDevice9::CreateVertexBuffer");
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || uint32_t(pool) > D3DPOOL_SYSTEMMEM || ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    return HandOut<IDirect3DVertexBuffer9>(new SoftVertexBuffer(this, length, usage, fvf, pool), buffer);
}

HRESULT SoftDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, void**) {
    D3D9_HOOK("IDirect3DDevice9::CreateIndexBuffer");
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) || uint32_t(pool) > D3DPOOL_SYSTEMMEM ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    return HandOut<IDirect3DIndexBuffer9>(new SoftIndexBuffer(this, length, usage, format, pool), buffer);
}

HRESULT SoftDevice::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t lockable,
                                       IDirect3DSurface9** surface, void**) {
    D3D9_HOOK("IDirect3DDevice9::CreateRenderTarget");
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    uint32_t levels = SoftRoot::QualityLevels(adapterDesc, multiSample);
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
        !FormatAllowed(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, format) || levels == 0 || quality >= levels ||
        (lockable && multiSample != D3DMULTISAMPLE_NONE))
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample, quality,
                      width, height};
    return HandOutSurface(new SoftSurface(this, d, lockable != 0, true), surface);
}

HRESULT SoftDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t,
                                              IDirect3DSurface9** surface, void**) {
    D3D9_HOOK("IDirect3DDevice9::CreateDepthStencilSurface");
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    uint32_t levels = SoftRoot::QualityLevels(adapterDesc, multiSample);
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
        !FormatAllowed(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format) || levels == 0 || quality >= levels)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample, quality,
                      width, height};
    return HandOutSurface(new SoftSurface(this, d, IsLockableDepth(format), true), surface);
}

HRESULT SoftDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, void**) {
    D3D9_HOOK("IDirect3DDevice9::CreateOffscreenPlainSurface");
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || pool == D3DPOOL_MANAGED || uint32_t(pool) > D3DPOOL_SCRATCH ||
        FormatBytes(format) == 0 || IsDepthFormat(format) ||
        (pool != D3DPOOL_SCRATCH && !FormatAllowed(0, D3DRTYPE_SURFACE, format)))
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    return HandOutSurface(new SoftSurface(this, d, true, true), surface);
}

HRESULT SoftDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) {
    D3D9_HOOK("IDirect3DDevice9::CreateVertexDeclaration");
    if (!elements || !declaration)
        return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    for (int32_t i = 0;; ++i) {
        if (i >= MAXD3DDECLLENGTH)
            return D3DERR_INVALIDCALL;
        list.push_back(elements[i]);
        if (elements[i].Stream == 0xFF)
            break;
        if (elements[i].Stream >= 16 || elements[i].Type >= D3DDECLTYPE_UNUSED)
            return D3DERR_INVALIDCALL;
    }
    return HandOut<IDirect3DVertexDeclaration9>(new SoftDeclaration(list), declaration);
}

HRESULT SoftDevice::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
    D3D9_HOOK("IDirect3DDevice9::CreateQuery");
    if (type != D3DQUERYTYPE_EVENT)
        return D3DERR_NOTAVAILABLE;
    if (!query) // asks whether the type is supported
        return D3D_OK;
    return HandOut<IDirect3DQuery9>(new SoftQuery(this, type), query);
}

HRESULT SoftDevice::CreateVertexShaderByName(const char* program, IDirect3DVertexShader9** shader) {
    const BuiltinProgram* found = FindBuiltinProgram(program, true);
    if (!found || !shader)
        return D3DERR_INVALIDCALL;
    return HandOut<IDirect3DVertexShader9>(new SoftVertexShader(found), shader);
}

HRESULT SoftDevice::CreatePixelShaderByName(const char* program, IDirect3DPixelShader9** shader) {
    const BuiltinProgram* found = FindBuiltinProgram(program, false);
    if (!found || !shader)
        return D3DERR_INVALIDCALL;
    return HandOut<IDirect3DPixelShader9>(new SoftPixelShader(found), shader);
}

// --- Surface operations ---

HRESULT SoftDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, uint32_t filter) {
    D3D9_HOOK("IDirect3DDevice9::StretchRect");
    FinishDraws(this);
    auto* s = SoftOf<SoftSurface>(source);
    auto* d = SoftOf<SoftSurface>(dest);
    if (!s || !d || s == d || s->desc.Pool != D3DPOOL_DEFAULT || d->desc.Pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    // Colour copies are allowed inside a scene (a view copies its scene target onto the back buffer
    // from the window's render callback); depth-stencil copies are not.
    if (inScene && ((s->desc.Usage | d->desc.Usage) & D3DUSAGE_DEPTHSTENCIL))
        return D3DERR_INVALIDCALL;
    RECT sr = sourceRect ? *sourceRect : s->store.Bounds();
    RECT dr = destRect ? *destRect : d->store.Bounds();
    if (!s->store.Holds(sr) || !d->store.Holds(dr))
        return D3DERR_INVALIDCALL;
    if (!CanConvert(s->desc.Format) || !CanConvert(d->desc.Format))
        return D3DERR_INVALIDCALL;
    if (RasterObserved())
        ObserveCopy(s, sr, d, dr, filter == D3DTEXF_LINEAR);
    StretchPixels(*this, s->store, sr, d->store, dr, filter == D3DTEXF_LINEAR);
    return D3D_OK;
}

HRESULT SoftDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    D3D9_HOOK("IDirect3DDevice9::ColorFill");
    FinishDraws(this);
    auto* s = SoftOf<SoftSurface>(surface);
    if (!s || s->desc.Pool != D3DPOOL_DEFAULT || !CanConvert(s->desc.Format) || (s->desc.Usage & D3DUSAGE_DEPTHSTENCIL))
        return D3DERR_INVALIDCALL;
    RECT r = rect ? *rect : s->store.Bounds();
    if (!ClipRect(r, s->store.Bounds()))
        return D3D_OK;
    if (RasterObserved())
        ObserveFill(s, r, color);
    FillStore(s->store, r, color);
    return D3D_OK;
}

HRESULT SoftDevice::SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) {
    D3D9_HOOK("IDirect3DDevice9::SetRenderTarget");
    FinishDraws(this);
    auto* s = SoftOf<SoftSurface>(surface);
    if (CallLogWantsArguments()) // the index, then the target's size and format
        CallLogArguments(std::to_string(index) + ", " +
                         (s ? std::to_string(s->desc.Width) + "x" + std::to_string(s->desc.Height) + ", " +
                                  std::to_string(uint32_t(s->desc.Format))
                            : std::string("null")));
    if (index >= caps.NumSimultaneousRTs || (index == 0 && !s) || (surface && !s) ||
        (s && !(s->desc.Usage & D3DUSAGE_RENDERTARGET)))
        return D3DERR_INVALIDCALL;
    BindSurface(renderTarget, s);
    // Setting a render target resets the viewport to its whole size.
    state.viewport = {0, 0, s->desc.Width, s->desc.Height, 0.0f, 1.0f};
    state.scissor = {0, 0, int32_t(s->desc.Width), int32_t(s->desc.Height)};
    return D3D_OK;
}

HRESULT SoftDevice::GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) {
    if (!surface || index != 0)
        return D3DERR_INVALIDCALL;
    *surface = renderTarget;
    if (!renderTarget)
        return D3DERR_NOTFOUND;
    renderTarget->AddRef();
    return D3D_OK;
}

HRESULT SoftDevice::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    D3D9_HOOK("IDirect3DDevice9::SetDepthStencilSurface");
    FinishDraws(this);
    auto* s = SoftOf<SoftSurface>(surface);
    if ((surface && !s) || (s && !(s->desc.Usage & D3DUSAGE_DEPTHSTENCIL)))
        return D3DERR_INVALIDCALL;
    BindSurface(depthStencil, s);
    return D3D_OK;
}

HRESULT SoftDevice::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = depthStencil;
    if (!depthStencil)
        return D3DERR_NOTFOUND;
    depthStencil->AddRef();
    return D3D_OK;
}

// --- Scenes and clearing ---

HRESULT SoftDevice::BeginScene() {
    D3D9_HOOK("IDirect3DDevice9::BeginScene");
    if (inScene)
        return D3DERR_INVALIDCALL;
    inScene = true;
    return D3D_OK;
}

HRESULT SoftDevice::EndScene() {
    D3D9_HOOK("IDirect3DDevice9::EndScene");
    if (!inScene)
        return D3DERR_INVALIDCALL;
    inScene = false;
    FinishDraws(this); // a scene's pixels are all drawn by its end
    return D3D_OK;
}

HRESULT SoftDevice::Clear(uint32_t count, const RECT* rects, uint32_t flags, D3DCOLOR color, float z,
                          uint32_t stencil) {
    D3D9_HOOK("IDirect3DDevice9::Clear");
    if ((count > 0) != (rects != nullptr) || !flags)
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil)
        return D3DERR_INVALIDCALL;
    if (z < 0 || z > 1)
        return D3DERR_INVALIDCALL;
    const D3DVIEWPORT9& v = state.viewport;
    RECT area = {int32_t(v.X), int32_t(v.Y), int32_t(v.X + v.Width), int32_t(v.Y + v.Height)};
    if (state.renderStates[D3DRS_SCISSORTESTENABLE] && !ClipRect(area, state.scissor))
        return D3D_OK;
    std::vector<RECT> targets;
    if (count == 0)
        targets.push_back(area);
    for (uint32_t i = 0; i < count; ++i) {
        RECT r = rects[i];
        if (ClipRect(r, area))
            targets.push_back(r);
    }
    // Each rectangle is cleared tile by tile with the draws into the targets.
    for (RECT r : targets) {
        if (RasterObserved())
            ObserveClear(*this, r, flags, color, z);
        RasterClear(*this, r, flags, color, z, stencil);
    }
    return D3D_OK;
}

// --- States ---

HRESULT SoftDevice::SetTransform(int32_t which, const D3DMATRIX* matrix) {
    D3D9_HOOK("IDirect3DDevice9::SetTransform");
    if (!matrix)
        return D3DERR_INVALIDCALL;
    state.transforms[which] = *matrix;
    return D3D_OK;
}

HRESULT SoftDevice::GetTransform(int32_t which, D3DMATRIX* matrix) {
    if (!matrix)
        return D3DERR_INVALIDCALL;
    auto at = state.transforms.find(which);
    if (at == state.transforms.end()) {
        *matrix = D3DMATRIX{};
        for (int i = 0; i < 4; ++i)
            matrix->m[i][i] = 1;
    } else {
        *matrix = at->second;
    }
    return D3D_OK;
}

HRESULT SoftDevice::SetViewport(const D3DVIEWPORT9* viewport) {
    D3D9_HOOK("IDirect3DDevice9::SetViewport");
    if (!viewport || !renderTarget || viewport->Width == 0 || viewport->Height == 0 ||
        uint64_t(viewport->X) + viewport->Width > renderTarget->desc.Width ||
        uint64_t(viewport->Y) + viewport->Height > renderTarget->desc.Height || !(viewport->MinZ >= 0) ||
        !(viewport->MaxZ <= 1) || viewport->MinZ > viewport->MaxZ)
        return D3DERR_INVALIDCALL;
    state.viewport = *viewport;
    return D3D_OK;
}

HRESULT SoftDevice::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = state.viewport;
    return D3D_OK;
}

HRESULT SoftDevice::SetClipPlane(uint32_t index, const float* plane) {
    D3D9_HOOK("IDirect3DDevice9::SetClipPlane");
    if (!plane || index >= caps.MaxUserClipPlanes)
        return D3DERR_INVALIDCALL;
    for (int i = 0; i < 4; ++i)
        state.clipPlanes[index][i] = plane[i];
    return D3D_OK;
}

HRESULT SoftDevice::SetRenderState(D3DRENDERSTATETYPE which, uint32_t value) {
    D3D9_HOOK("IDirect3DDevice9::SetRenderState");
    if (CallLogWantsArguments())
        CallLogArguments(std::to_string(int32_t(which)) + ", " + std::to_string(value));
    if (int32_t(which) <= 0 || int32_t(which) >= kD3DRenderStateCount)
        return D3DERR_INVALIDCALL;
    state.renderStates[which] = value;
    return D3D_OK;
}

HRESULT SoftDevice::GetRenderState(D3DRENDERSTATETYPE which, uint32_t* value) {
    if (!value || int32_t(which) <= 0 || int32_t(which) >= kD3DRenderStateCount)
        return D3DERR_INVALIDCALL;
    *value = state.renderStates[which];
    return D3D_OK;
}

HRESULT SoftDevice::SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
    D3D9_HOOK("IDirect3DDevice9::SetTexture");
    if (stage >= kD3DSamplerCount)
        return D3DERR_INVALIDCALL;
    if (texture && !SoftOf<SoftTexture>(texture) && !SoftOf<SoftCubeTexture>(texture) &&
        !SoftOf<SoftVolumeTexture>(texture))
        return D3DERR_INVALIDCALL; // another device's texture
    if (texture)
        texture->AddRef();
    D3DRelease(state.textures[stage]);
    state.textures[stage] = texture;
    return D3D_OK;
}

HRESULT SoftDevice::GetTexture(uint32_t stage, IDirect3DBaseTexture9** texture) {
    if (!texture || stage >= kD3DSamplerCount)
        return D3DERR_INVALIDCALL;
    *texture = state.textures[stage];
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT SoftDevice::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) {
    D3D9_HOOK("IDirect3DDevice9::SetSamplerState");
    if (sampler >= kD3DSamplerCount || int32_t(type) <= 0 || int32_t(type) >= kD3DSamplerStateCount)
        return D3DERR_INVALIDCALL;
    state.samplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT SoftDevice::GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value) {
    if (!value || sampler >= kD3DSamplerCount || int32_t(type) <= 0 || int32_t(type) >= kD3DSamplerStateCount)
        return D3DERR_INVALIDCALL;
    *value = state.samplerStates[sampler][type];
    return D3D_OK;
}

HRESULT SoftDevice::SetScissorRect(const RECT* rect) {
    if (!rect)
        return D3DERR_INVALIDCALL;
    state.scissor = *rect;
    return D3D_OK;
}

HRESULT SoftDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    D3D9_HOOK("IDirect3DDevice9::SetVertexDeclaration");
    auto* own = SoftOf<SoftDeclaration>(declaration);
    if (declaration && !own)
        return D3DERR_INVALIDCALL;
    if (CallLogWantsArguments()) // the element count, without the end marker
        CallLogArguments(std::to_string(own ? own->elements.size() - 1 : 0));
    if (own)
        own->AddRef();
    D3DRelease(state.declaration);
    state.declaration = own;
    state.fvf = 0;
    return D3D_OK;
}

HRESULT SoftDevice::SetFVF(uint32_t fvf) {
    D3D9_HOOK("IDirect3DDevice9::SetFVF");
    D3DRelease(state.declaration);
    state.fvf = fvf;
    return D3D_OK;
}

HRESULT SoftDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
    D3D9_HOOK("IDirect3DDevice9::SetVertexShader");
    auto* own = SoftOf<SoftVertexShader>(shader);
    if (shader && !own)
        return D3DERR_INVALIDCALL;
    if (own)
        own->AddRef();
    D3DRelease(state.vertexShader);
    state.vertexShader = own;
    return D3D_OK;
}

HRESULT SoftDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
    D3D9_HOOK("IDirect3DDevice9::SetPixelShader");
    auto* own = SoftOf<SoftPixelShader>(shader);
    if (shader && !own)
        return D3DERR_INVALIDCALL;
    if (own)
        own->AddRef();
    D3DRelease(state.pixelShader);
    state.pixelShader = own;
    return D3D_OK;
}

namespace {

template <typename T, size_t N>
HRESULT StoreConstants(std::vector<std::array<T, N>>& table, uint32_t start, const T* data, uint32_t count) {
    if (!data || uint64_t(start) + count > table.size())
        return D3DERR_INVALIDCALL;
    for (uint32_t i = 0; i < count; ++i)
        for (size_t k = 0; k < N; ++k)
            table[start + i][k] = data[i * N + k];
    return D3D_OK;
}

template <typename T, size_t N, size_t M>
HRESULT StoreConstants(std::array<std::array<T, N>, M>& table, uint32_t start, const T* data, uint32_t count) {
    if (!data || uint64_t(start) + count > M)
        return D3DERR_INVALIDCALL;
    for (uint32_t i = 0; i < count; ++i)
        for (size_t k = 0; k < N; ++k)
            table[start + i][k] = data[i * N + k];
    return D3D_OK;
}

HRESULT StoreBools(std::array<int32_t, 16>& table, uint32_t start, const int32_t* data, uint32_t count) {
    if (!data || uint64_t(start) + count > table.size())
        return D3DERR_INVALIDCALL;
    for (uint32_t i = 0; i < count; ++i)
        table[start + i] = data[i] != 0;
    return D3D_OK;
}

} // namespace

HRESULT SoftDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    return StoreConstants(state.vsConstF, start, data, count);
}
HRESULT SoftDevice::SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) {
    return StoreConstants(state.vsConstI, start, data, count);
}
HRESULT SoftDevice::SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) {
    return StoreBools(state.vsConstB, start, data, count);
}
HRESULT SoftDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    return StoreConstants(state.psConstF, start, data, count);
}
HRESULT SoftDevice::SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) {
    return StoreConstants(state.psConstI, start, data, count);
}
HRESULT SoftDevice::SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) {
    return StoreBools(state.psConstB, start, data, count);
}

HRESULT SoftDevice::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                                    uint32_t stride) {
    D3D9_HOOK("IDirect3DDevice9::SetStreamSource");
    if (stream >= 16 || stride > caps.MaxStreamStride)
        return D3DERR_INVALIDCALL;
    auto* own = SoftOf<SoftVertexBuffer>(buffer);
    if (buffer && !own)
        return D3DERR_INVALIDCALL;
    if (own)
        own->AddRef();
    D3DRelease(state.streams[stream].buffer);
    state.streams[stream].buffer = own;
    state.streams[stream].offset = offset;
    state.streams[stream].stride = stride;
    return D3D_OK;
}

HRESULT SoftDevice::SetStreamSourceFreq(uint32_t stream, uint32_t setting) {
    D3D9_HOOK("IDirect3DDevice9::SetStreamSourceFreq");
    if (CallLogWantsArguments())
        CallLogArguments(std::to_string(stream) + ", " + std::to_string(setting >> 30) + ", " +
                         std::to_string(setting & 0x3FFFFFFF));
    if (stream >= 16)
        return D3DERR_INVALIDCALL;
    state.streams[stream].frequency = setting;
    return D3D_OK;
}

HRESULT SoftDevice::SetIndices(IDirect3DIndexBuffer9* indices) {
    D3D9_HOOK("IDirect3DDevice9::SetIndices");
    auto* own = SoftOf<SoftIndexBuffer>(indices);
    if (indices && !own)
        return D3DERR_INVALIDCALL;
    if (own)
        own->AddRef();
    D3DRelease(state.indices);
    state.indices = own;
    return D3D_OK;
}

// --- Drawing ---

HRESULT SoftDevice::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) {
    D3D9_HOOK("IDirect3DDevice9::DrawPrimitive");
    return Draw(type, primitiveCount, 0, startVertex, nullptr, 0, 0, false);
}

HRESULT SoftDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t, uint32_t,
                                         uint32_t startIndex, uint32_t primitiveCount) {
    D3D9_HOOK("IDirect3DDevice9::DrawIndexedPrimitive");
    if (CallLogWantsArguments())
        CallLogArguments(std::to_string(baseVertex) + ", " + std::to_string(startIndex) + ", " +
                         std::to_string(primitiveCount));
    if (!state.indices)
        return D3DERR_INVALIDCALL;
    return Draw(type, primitiveCount, baseVertex, 0, nullptr, 0, startIndex, true);
}

HRESULT SoftDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) {
    D3D9_HOOK("IDirect3DDevice9::DrawPrimitiveUP");
    if (!vertices || stride == 0)
        return D3DERR_INVALIDCALL;
    HRESULT hr = Draw(type, primitiveCount, 0, 0, static_cast<const uint8_t*>(vertices), stride, 0, false);
    // Drawing from user memory unbinds stream 0, as the runtime does.
    D3DRelease(state.streams[0].buffer);
    state.streams[0] = StreamBinding{};
    return hr;
}

HRESULT SoftDevice::Draw(D3DPRIMITIVETYPE type, uint32_t primitiveCount, int32_t baseVertex, uint32_t startVertex,
                         const uint8_t* upVertices, uint32_t upStride, uint32_t startIndex, bool indexed) {
    if (!inScene || primitiveCount == 0 || primitiveCount > caps.MaxPrimitiveCount || !renderTarget)
        return D3DERR_INVALIDCALL;
    if (!state.declaration && state.fvf == 0)
        return D3DERR_INVALIDCALL;
    if (lost != LostState::Operational)
        return D3D_OK; // drawing on a lost device does nothing and reports no error
    DrawCall call;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.baseVertex = baseVertex;
    call.startVertex = startVertex;
    call.startIndex = startIndex;
    call.indexed = indexed;
    call.upVertices = upVertices;
    call.upStride = upStride;
    return RasterDraw(*this, call);
}

} // namespace d3d9
