// The rendering device: creation over a head or an adapter group, state caches, the frame, and the
// release and restore of default-pool resources around a lost device.
#include "Q3D/Q3DDevice.h"

#include "Q3D/Q3DAdapter.h"
#include "Q3D/Q3DGUI.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DTextRenderer.h"

#include "foundation/core/Exception.h"
#include "platform/WindowServices.h"
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Defaults.h"

#include <bit>
#include <new>
#include <thread>

namespace {

// Compared with a pixel's alpha on a 0 to 255 scale, so with D3DCMP_GREATEREQUAL a pixel needs an
// alpha of about 0.78 (200 / 255) to be kept.
constexpr uint32_t kAlphaReference = 200;

// The starting value of every render state, as the device starts it but with lighting off and a
// point size of 64.
void DefaultRenderStates(uint32_t* rs) {
    d3d9::DefaultRenderStates(rs);
    rs[D3DRS_LIGHTING] = 0;
    // The state value is a 32-bit word that Direct3D reads as a float, so the bits are passed,
    // 0x42800000 for 64.0f; a plain conversion would store the integer 64.
    rs[D3DRS_POINTSIZE] = std::bit_cast<uint32_t>(64.0f);
}

StrW Description(HRESULT result) { return StrW(d3d9::ErrorDescription(result)); }

} // namespace

// Builds in dependency order: windows first, because their present parameters are needed to create
// the device, then the device and its capabilities, then the managers and renderers, and last the
// resources that a reset has to remake. A failure at any step inside the try undoes the earlier
// ones through DestroyAll.
CQ3DDevice::CQ3DDevice(SDirect3D* direct3D, CQ3D* root, CQ3DAdapterHead* head, HWND focusWindow,
                       const SDisplaySettings* settingsIn, const SWindowDesc* windowDescs, int32_t windowCount,
                       const StrW& effectCacheFolder)
    : deviceType(head->adapter->deviceType), direct3D(direct3D), settings(*settingsIn), focusWindow(focusWindow),
      root(root), head(head) {
    if (windowCount < 1 || windowCount > kQ3DMaxWindows)
        throw CException(u"CQ3DDevice::CQ3DDevice: a device takes 1 to 16 windows");
    CQ3DAdapter* adapter = head->adapter;
    // With several windows, window i takes head i of the adapter, so there must be a head for
    // each; a single window takes the head passed in instead.
    if (windowCount > 1 && adapter->heads.count < windowCount)
        throw CException(u"CQ3DDevice::CQ3DDevice: the adapter has fewer heads than windows");
    try {
        for (int32_t i = 0; i < windowCount; ++i) {
            CQ3DAdapterHead* windowHead = windowCount == 1 ? head : adapter->heads.items[i];
            auto* window = new CQ3DWindow(this, HWND(windowDescs[i].window), windowHead, &settings, i,
                                          (windowDescs[i].flags & 1) != 0);
            // Until the window is on the list DestroyAll cannot find it, so a failed Append has to
            // delete it here.
            try {
                windows.Append(window);
            } catch (...) {
                delete window;
                throw;
            }
        }
        const uint32_t ordinal = windowCount == 1 ? head->ordinal : adapter->heads.items[0]->ordinal;
        // Without this flag Direct3D 9 switches the calling thread's x87 unit to single precision,
        // which would degrade double arithmetic done there.
        uint32_t behaviour = D3DCREATE_FPU_PRESERVE;
        if (adapter->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
            behaviour |= D3DCREATE_HARDWARE_VERTEXPROCESSING;
            // A pure device is possible only with hardware vertex processing. It does not answer
            // queries for most states, which makes the caches in this class the place to learn a
            // current value.
            if (adapter->caps.DevCaps & D3DDEVCAPS_PUREDEVICE)
                behaviour |= D3DCREATE_PUREDEVICE;
        } else {
            behaviour |= D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        }
        if (windowCount > 1)
            behaviour |= D3DCREATE_ADAPTERGROUP_DEVICE;
        // Entry i describes window i, since an adapter group device reads one entry per head. As
        // before Reset and CreateAdditionalSwapChain, the back buffer size is refreshed before the
        // parameters are filled.
        D3DPRESENT_PARAMETERS parameters[kQ3DMaxWindows];
        for (int32_t i = windows.count - 1; i >= 0; --i) {
            windows.items[i]->RefreshBackBufferSize();
            windows.items[i]->FillPresentParameters(&parameters[i]);
        }
        deviceWrapper = CD3DDevice::Create(ordinal, direct3D->d3d, deviceType, focusWindow, behaviour, parameters);
        if (!deviceWrapper)
            throw std::bad_alloc();
        // Goes up here and after each successful Reset, so a changed value means that the device
        // has been created or reset since it was last read.
        ++createCount;
        const HRESULT result = deviceWrapper->device->GetDeviceCaps(&caps);
        if (D3DFailed(result))
            D3DThrow(result, StrW(u": IDirect3DDevice9::GetDeviceCaps()"));
        // The second argument is true when vertices are processed in software.
        bufferManager = new CQ3DBufferManager(deviceWrapper, !(behaviour & D3DCREATE_HARDWARE_VERTEXPROCESSING));
        textureManager = new CQ3DTextureManager(deviceWrapper, this, settings.textureReduction);
        stateManager = new CQ3DEffectStateManager(this);
        effectManager = new CQ3DEffectManager(effectCacheFolder, deviceWrapper, stateManager);
        textRenderer = new CQ3DTextRenderer(this);
        gui = new CQ3DGUI(this);
        // The GUI draws with the text renderer's atlas, so the text renderer is made before it and
        // deleted after it.
        gui->SetTextAtlas(textRenderer->Atlas());
        lineRenderer = new CQ3DLineRenderer(this);
        graphEffect = new CFXGraph(this);
        // Has to come last: it reads the capabilities and calls the managers and windows made
        // above.
        RestoreResources();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the partly built
        // device is taken down here.
        DestroyAll();
        throw;
    }
}

CQ3DDevice::~CQ3DDevice() { DestroyAll(); }

// Deletes in the reverse order of the constructor, so that the managers go while the device they
// were given still exists, and the windows go last. Serves both the destructor and a failed
// constructor: members not yet made are null and deleting them does nothing.
void CQ3DDevice::DestroyAll() noexcept {
    if (HasResources())
        ReleaseResources();
    delete graphEffect;
    graphEffect = nullptr;
    delete lineRenderer;
    lineRenderer = nullptr;
    delete gui;
    gui = nullptr;
    delete textRenderer;
    textRenderer = nullptr;
    delete effectManager;
    effectManager = nullptr;
    delete stateManager;
    stateManager = nullptr;
    delete textureManager;
    textureManager = nullptr;
    delete bufferManager;
    bufferManager = nullptr;
    delete eventQuery;
    eventQuery = nullptr;
    delete deviceWrapper;
    deviceWrapper = nullptr;
    for (int32_t i = windows.count - 1; i >= 0; --i)
        delete windows.items[i];
    windows.SetCount(0);
}

uint32_t CQ3DDevice::Ordinal() const {
    return windows.count > 1 ? head->adapter->heads.items[0]->ordinal : head->ordinal;
}

// --- Caches ---

bool CQ3DDevice::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    if (int32_t(state) < 0 || int32_t(state) >= kD3DRenderStateCount)
        return false;
    // A value equal to the cached one counts as set without a device call. This holds only while
    // every change goes through this method; a state set directly on the device would leave the
    // cache stale and later calls wrongly skipped.
    if (renderStates[state] == value)
        return true;
    if (D3DFailed(Direct3DDevice()->SetRenderState(state, value)))
        return false;
    // Stored only after the device has accepted the value, so a failed call is tried again next
    // time instead of being taken for done.
    renderStates[state] = value;
    return true;
}

bool CQ3DDevice::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) {
    if (sampler >= uint32_t(kD3DSamplerCount) || int32_t(type) < 0 || int32_t(type) >= kD3DSamplerStateCount)
        return false;
    // The cache is indexed by state type first and sampler second, the opposite of the argument
    // order; both were checked against its bounds above.
    if (samplerStates[type][sampler] == value)
        return true;
    if (D3DFailed(Direct3DDevice()->SetSamplerState(sampler, type, value)))
        return false;
    samplerStates[type][sampler] = value;
    return true;
}

// Binds a texture, or unbinds the stage when given null, skipping the device call if that pointer
// is already bound.
bool CQ3DDevice::SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
    if (stage >= uint32_t(kD3DSamplerCount))
        return false;
    if (boundTextures[stage] == texture)
        return true;
    if (D3DFailed(Direct3DDevice()->SetTexture(stage, texture)))
        return false;
    // The cache keeps its own reference to each bound texture. A cached address therefore cannot
    // be reused by a new texture, which the comparison above would mistake for the old one.
    // ReleaseResources gives these references back.
    if (texture)
        texture->AddRef();
    if (boundTextures[stage])
        boundTextures[stage]->Release();
    boundTextures[stage] = texture;
    return true;
}

void CQ3DDevice::SetFillMode(int32_t mode) {
    // Remembered even before there is a device, because ApplyDefaultStates sets the mode again
    // after creation and after each reset.
    fillMode = mode;
    if (deviceWrapper)
        SetRenderState(D3DRS_FILLMODE, uint32_t(mode));
}

void CQ3DDevice::EnableAlphaTest(uint32_t compareFunction) {
    SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    SetRenderState(D3DRS_ALPHAFUNC, compareFunction);
    SetRenderState(D3DRS_ALPHAREF, kAlphaReference);
}

void CQ3DDevice::EnableAlphaBlend(const SBlendMode& blend) {
    SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    SetRenderState(D3DRS_BLENDOP, blend.blendOp);
    SetRenderState(D3DRS_SRCBLEND, blend.srcBlend);
    SetRenderState(D3DRS_DESTBLEND, blend.destBlend);
    // The separate alpha operation and factors take effect because ApplyDefaultStates has turned
    // on D3DRS_SEPARATEALPHABLENDENABLE.
    SetRenderState(D3DRS_BLENDOPALPHA, blend.blendOpAlpha);
    SetRenderState(D3DRS_SRCBLENDALPHA, blend.srcBlendAlpha);
    SetRenderState(D3DRS_DESTBLENDALPHA, blend.destBlendAlpha);
}

// Leaves the operations and factors as they are, so enabling the same blend again costs one device
// call, the other six values being found in the cache.
void CQ3DDevice::DisableAlphaBlend() { SetRenderState(D3DRS_ALPHABLENDENABLE, 0); }

// Opens the overlay pass, with depth testing off so that overlays cover the scene whatever its
// depth. The three effects get the same window size before the GUI begins. Each call needs a
// matching EndOverlays.
void CQ3DDevice::RenderOverlays(int32_t width, int32_t height) {
    SetRenderState(D3DRS_ZENABLE, 0);
    EnableAlphaBlend(kQ3DOverlayBlend);
    gui->effect->SetWindowSize(width, height);
    lineRenderer->effect->SetWindowSize(width, height);
    graphEffect->SetWindowSize(width, height);
    gui->Begin(nullptr);
}

void CQ3DDevice::EndOverlays() {
    // The GUI is ended while blending is still on and depth still off. Depth is then switched on
    // outright, not put back to what it was before RenderOverlays.
    gui->End();
    DisableAlphaBlend();
    SetRenderState(D3DRS_ZENABLE, 1);
}

void CQ3DDevice::SetRenderTarget(CQ3DSurface* surface, CQ3DBaseTexture* texture) {
    if (surface == renderTarget)
        return;
    renderTarget = surface;
    // Direct3D 9 does not accept null for target 0, so a null surface is only recorded and the
    // device keeps its old target. The next real surface then differs from the record and is set.
    if (surface) {
        const HRESULT result = Direct3DDevice()->SetRenderTarget(0, surface->surface->Get());
        if (D3DFailed(result))
            D3DThrow(result, StrW(u": IDirect3DDevice9::SetRenderTarget(0, ...)"));
    }
    IDirect3DBaseTexture9* base = texture ? texture->GetBaseTexture() : nullptr;
    if (!base)
        return;
    // A texture must not be sampled while it is rendered to, so it is taken off every stage that
    // has it. Going through SetTexture keeps the cache and its references in step.
    for (uint32_t stage = 0; stage < uint32_t(kD3DSamplerCount); ++stage)
        if (boundTextures[stage] == base)
            SetTexture(stage, nullptr);
}

void CQ3DDevice::SetStreamSource(CQ3DVertexBuffer* buffer, uint32_t stream) {
    // A null buffer, or one with no device buffer at present, unbinds the stream with a stride of
    // 0. Streams are not cached, so each call reaches the device.
    IDirect3DVertexBuffer9* vertices = buffer && buffer->buffer ? buffer->buffer->Get() : nullptr;
    const HRESULT result =
        Direct3DDevice()->SetStreamSource(stream, vertices, 0, vertices ? buffer->elementSize : 0);
    if (D3DFailed(result))
        D3DThrow(result, StrW(u": IDirect3DDevice9::SetStreamSource(...)"));
}

void CQ3DDevice::SetIndices(CQ3DIndexBuffer* buffer) {
    const HRESULT result = Direct3DDevice()->SetIndices(buffer && buffer->buffer ? buffer->buffer->Get() : nullptr);
    if (D3DFailed(result))
        D3DThrow(result, StrW(u": IDirect3DDevice9::SetIndices(...)"));
}

CQ3DSurface* CQ3DDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE multisample, uint32_t quality) {
    CD3DSurface* surface = deviceWrapper->CreateDepthStencilSurface(width, height, format, multisample, quality);
    // Nothing else refers to the new surface until its wrapper exists, so it is deleted here if
    // the wrapper cannot be made.
    try {
        return new CQ3DSurface(surface, true);
    } catch (...) {
        delete surface;
        throw;
    }
}

CQ3DSurface* CQ3DDevice::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multisample, uint32_t quality) {
    CD3DSurface* surface = deviceWrapper->CreateRenderTarget(width, height, format, multisample, quality);
    try {
        return new CQ3DSurface(surface, true);
    } catch (...) {
        delete surface;
        throw;
    }
}

SQ3DVertexDeclaration* CQ3DDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements) {
    auto* record = new SQ3DVertexDeclaration;
    record->device = deviceWrapper;
    try {
        record->declaration = deviceWrapper->CreateVertexDeclaration(elements);
    } catch (...) {
        delete record;
        throw;
    }
    return record;
}

void CQ3DDevice::DeleteVertexDeclaration(SQ3DVertexDeclaration* declaration) {
    if (!declaration)
        return;
    delete declaration->declaration;
    delete declaration;
}

// True only if the head of every window supports the format, each tested against that window's own
// display format. With two windows on different heads, one refusal makes the answer false.
bool CQ3DDevice::IsFormatSupported(uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
    IDirect3D9* d3d = direct3D->d3d;
    for (int32_t i = windows.count - 1; i >= 0; --i) {
        const CQ3DWindow* window = windows.items[i];
        if (D3DFailed(d3d->CheckDeviceFormat(window->head->ordinal, deviceType,
                                             window->adapterFormat->GetDisplayFormat(), usage, type, format)))
            return false;
    }
    return true;
}

bool CQ3DDevice::FindDepthStencilFormat(D3DFORMAT* depthFormat, D3DFORMAT renderTargetFormat,
                                        D3DMULTISAMPLE_TYPE multisample) const {
    // Only the first window's format is asked, so the list must not be empty.
    return windows.items[0]->adapterFormat->FindDepthStencilFormat(depthFormat, renderTargetFormat, multisample);
}

// A window with an index of 0 or more borrows that chain from the device, which must have run
// InitSwapChains; a window with -1 gets an additional chain that its record owns.
SQ3DSwapChain* CQ3DDevice::CreateSwapChain(CQ3DWindow* window) {
    auto* record = new SQ3DSwapChain;
    try {
        if (window->swapChainIndex >= 0) {
            if (window->swapChainIndex >= deviceWrapper->swapChainCount ||
                !deviceWrapper->swapChains[window->swapChainIndex]->backBuffer)
                throw CException(u"CQ3DDevice::CreateSwapChain: the device has no such swap chain");
            record->chain = deviceWrapper->swapChains[window->swapChainIndex];
        } else {
            window->RefreshBackBufferSize();
            D3DPRESENT_PARAMETERS parameters;
            window->FillPresentParameters(&parameters);
            record->chain = deviceWrapper->CreateAdditionalSwapChain(&parameters);
            if (!record->chain)
                throw std::bad_alloc();
            // Set only once the additional chain exists, so the handler below deletes that chain
            // but leaves a borrowed one to the device.
            record->ownsChain = true;
        }
        record->backBuffer = new CQ3DSurface(record->chain->backBuffer, false);
    } catch (...) {
        if (record->ownsChain)
            delete record->chain;
        delete record;
        throw;
    }
    return record;
}

// --- Windows ---

CQ3DWindow* CQ3DDevice::CreateWindow(const SWindowDesc* descriptor) {
    if (windows.count >= kQ3DMaxWindows)
        throw CException(u"CQ3DDevice::CreateWindow: a device takes at most 16 windows");
    const SDisplaySettings noModeRequest = {};
    // The index -1 marks a window outside the device's own chains: CreateSwapChain makes it an
    // additional chain, and Reset leaves it out of the present parameters. It shares the first
    // window's head, so that window must exist.
    auto* window = new CQ3DWindow(this, HWND(descriptor->window), windows.items[0]->head, &noModeRequest, -1,
                                  (descriptor->flags & 1) != 0);
    try {
        windows.Append(window);
    } catch (...) {
        delete window;
        throw;
    }
    // While the device is lost no chain can be made; RestoreResources then makes it along with
    // those of the other windows.
    if (HasResources())
        window->CreateSwapChain();
    return window;
}

// Compares addresses and never reads through the argument, so a caller may pass a window that is
// no longer listed and gets null.
CQ3DWindow* CQ3DDevice::ListedWindow(const IQ3DWindow* window) const {
    for (int32_t i = 0; i < windows.count; ++i)
        if (windows.items[i] == window)
            return windows.items[i];
    return nullptr;
}

void CQ3DDevice::DeleteWindow(IQ3DWindow* deleted) {
    CQ3DWindow* window = ListedWindow(deleted);
    if (!window)
        return;
    // The swap chain goes first, while the window is still listed and whole; the window is deleted
    // only once the list has let go of it.
    if (HasResources() && window->HasSwapChain())
        window->ReleaseSwapChain();
    windows.Remove(window);
    delete window;
}

void CQ3DDevice::EndUpdate() {
    // Only the outermost call acts: with a nesting of 2 the first call leaves 1 and returns, the
    // second reaches 0 and applies the size changes. A full-screen device ignores them.
    if (--updateNesting != 0 || !settings.windowed)
        return;
    // Without resources there are no chains to resize; the new sizes are noted and the chains are
    // made when the device is restored.
    if (!HasResources()) {
        for (int32_t i = 0; i < windows.count; ++i)
            windows.items[i]->RefreshBackBufferSize();
        return;
    }
    // The first window shows the device's own chain, which only a reset can resize. The reset
    // remakes the chains of the other windows too, hence the return without visiting them one by
    // one.
    if (windows.count > 0 && windows.items[0]->IsSizeChanged()) {
        Reset();
        for (int32_t i = 0; i < windows.count; ++i)
            if (windows.items[i]->repaint)
                platform::WindowInvalidate(windows.items[i]->window, nullptr, false);
        return;
    }
    // With the first window unchanged, each resized window replaces just its own additional chain
    // and the device is not reset.
    for (int32_t i = windows.count - 1; i >= 1; --i) {
        CQ3DWindow* window = windows.items[i];
        if (!window->IsSizeChanged())
            continue;
        window->RecreateSwapChain();
        if (window->repaint)
            platform::WindowInvalidate(window->window, nullptr, false);
    }
}

// --- Resources ---

void CQ3DDevice::ApplyDefaultStates() {
    // Fills the caches without calling the device, which has gone back to its starting values
    // after creation or a reset. The SetRenderState calls below then send just the values that
    // differ from these.
    DefaultRenderStates(renderStates);
    for (int32_t sampler = 0; sampler < kD3DSamplerCount; ++sampler) {
        for (int32_t type = 0; type < kD3DSamplerStateCount; ++type)
            samplerStates[type][sampler] = d3d9::DefaultSamplerState(uint32_t(type));
    }
    // EnableAlphaBlend relies on separate alpha factors, so a device without them is refused here.
    if (!(caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND))
        throw CException(u"Separate alpha blending is not supported.");
    SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, 1);
    SetRenderState(D3DRS_FILLMODE, uint32_t(fillMode));
    SetRenderState(D3DRS_ZENABLE, 1);
}

void CQ3DDevice::RestoreResources() {
    // Set before the work starts, so that if a later step throws, the cleanup sees resources and
    // releases those already made.
    stateFlags |= kQ3DDeviceResources;
    ApplyDefaultStates();
    delete eventQuery;
    eventQuery = deviceWrapper->CreateQueryEvent(eventQuerySupported);
    // The device's chains must be ready before the windows' CreateSwapChain calls at the end,
    // which borrow from them.
    deviceWrapper->InitSwapChains();
    bufferManager->RestoreResources();
    textureManager->RestoreResources();
    effectManager->ResetAll();
    for (int32_t i = 0; i < windows.count; ++i)
        windows.items[i]->CreateSwapChain();
}

// Lets go of everything that would make a Direct3D 9 Reset fail: resources in the default pool,
// additional swap chains and references to back buffers. RestoreResources is its counterpart.
void CQ3DDevice::ReleaseResources() {
    stateFlags &= ~kQ3DDeviceResources;
    IDirect3DDevice9* device = Direct3DDevice();
    for (uint32_t stage = 0; stage < uint32_t(kD3DSamplerCount); ++stage) {
        if (boundTextures[stage]) {
            boundTextures[stage]->Release();
            boundTextures[stage] = nullptr;
        }
        // Called on the device directly and for every stage, since the device holds a reference of
        // its own besides the cache's.
        device->SetTexture(stage, nullptr);
    }
    device->SetDepthStencilSurface(nullptr);
    // Forgotten so that the first SetRenderTarget after a reset is not skipped as a repeat.
    renderTarget = nullptr;
    // The windows release their chains before the device does, because some of those chains belong
    // to the device.
    for (int32_t i = windows.count - 1; i >= 0; --i)
        if (windows.items[i]->HasSwapChain())
            windows.items[i]->ReleaseSwapChain();
    effectManager->LoseAll();
    textureManager->ReleaseResources();
    bufferManager->ReleaseResources();
    deviceWrapper->ReleaseSwapChains();
    delete eventQuery;
    eventQuery = nullptr;
    eventQuerySupported = false;
}

void CQ3DDevice::OnDeviceLost() {
    if (HasResources())
        ReleaseResources();
    stateFlags |= kQ3DDeviceLost;
}

// An operational device answers D3D_OK: a present failed for a moment and the device came back, so
// its released resources are made again through a reset.
bool CQ3DDevice::RestoreLostDevice() {
    const HRESULT result = Direct3DDevice()->TestCooperativeLevel();
    // The device cannot be reset yet; RenderFrame skips the frame and asks again at the next one.
    if (result == D3DERR_DEVICELOST)
        return false;
    if (result == D3DERR_DEVICENOTRESET || result == D3D_OK)
        return Reset();
    throw CException(StrW(u"CQ3DDevice::RestoreLostDevice: ") + Description(result));
}

bool CQ3DDevice::Reset() {
    if (HasResources())
        ReleaseResources();
    D3DPRESENT_PARAMETERS parameters[kQ3DMaxWindows];
    int32_t last = windows.count - 1;
    // Skips the windows at the end of the list that have additional chains, as Reset takes
    // parameters only for the device's own. With indices 0, 1, -1, -1, last drops from 3 to 1 and
    // entries 1 and 0 are filled.
    while (last >= 0 && windows.items[last]->swapChainIndex == -1)
        --last;
    for (int32_t i = last; i >= 0; --i) {
        windows.items[i]->RefreshBackBufferSize();
        windows.items[i]->FillPresentParameters(&parameters[i]);
    }
    const HRESULT result = Direct3DDevice()->Reset(parameters);
    // Being lost again is expected, so it is reported as false and retried at a later frame; any
    // other failure throws. Both leave the lost flag set, and resources stay released.
    if (result == D3DERR_DEVICELOST) {
        stateFlags |= kQ3DDeviceLost;
        return false;
    }
    if (D3DFailed(result)) {
        stateFlags |= kQ3DDeviceLost;
        throw CException(StrW(u"CQ3DDevice::Reset: ") + Description(result));
    }
    stateFlags &= ~kQ3DDeviceLost;
    ++createCount;
    RestoreResources();
    return true;
}

// --- Frame ---

void CQ3DDevice::RenderFrame(IQ3DWindow* const* frameWindows, int32_t count, bool wait) {
    // A lost device is restored here, at the start of a frame, and the frame is dropped if that is
    // not possible yet.
    if (IsLost() && !RestoreLostDevice())
        return;
    IDirect3DDevice9* device = Direct3DDevice();
    if (D3DFailed(device->BeginScene()))
        return;
    stateFlags |= kQ3DDeviceInScene;
    try {
        for (int32_t i = 0; i < count; ++i) {
            // Looked up again for each window, because a render callback may have deleted one that
            // comes later in the array.
            CQ3DWindow* window = ListedWindow(frameWindows[i]);
            if (!window)
                continue;
            if (textRenderer)
                textRenderer->CountRender();
            // Cleared before the visibility test, so a hidden window does not keep the mark of an
            // earlier frame and get presented below.
            window->flags &= ~kQ3DWindowRendered;
            if (!window->IsVisible())
                continue;
            if (window->renderCallback.function)
                window->renderCallback.function(window->renderCallback.context, window);
            window->flags |= kQ3DWindowRendered;
        }
    } catch (...) {
        // The scene is closed before the exception goes on; otherwise the BeginScene of the next
        // frame would fail.
        stateFlags &= ~kQ3DDeviceInScene;
        device->EndScene();
        throw;
    }
    stateFlags &= ~kQ3DDeviceInScene;
    device->EndScene();
    // In full screen one device present shows all heads at once, which is right only if the frame
    // covers every window. Otherwise each window that was rendered presents its own chain.
    if (!settings.windowed && count == windows.count) {
        PresentDevice();
    } else {
        for (int32_t i = 0; i < count; ++i) {
            CQ3DWindow* window = ListedWindow(frameWindows[i]);
            if (window && (window->flags & kQ3DWindowRendered))
                window->Present(nullptr, nullptr);
        }
    }
    if (wait)
        WaitForGpu();
}

void CQ3DDevice::PresentDevice() {
    // Only a lost device is acted on: its resources are released now, and the next RenderFrame
    // tries to restore it.
    if (Direct3DDevice()->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
        OnDeviceLost();
}

void CQ3DDevice::WaitForGpu() {
    // After a present that lost the device the query is gone, so the wait ends here.
    if (!eventQuerySupported || !eventQuery || !eventQuery->query)
        return;
    IDirect3DQuery9* query = eventQuery->query;
    // Puts a marker after the commands issued so far and polls until the GPU has passed it.
    // D3DGETDATA_FLUSH makes sure the marker is submitted, without which the loop might never end.
    // An error such as a lost device also ends the loop, as only S_FALSE continues it.
    query->Issue(D3DISSUE_END);
    int32_t reached = 0;
    while (query->GetData(&reached, 4, D3DGETDATA_FLUSH) == S_FALSE_RESULT)
        std::this_thread::yield();
}
