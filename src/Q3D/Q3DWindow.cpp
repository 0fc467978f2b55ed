// Render windows: swap chains, present parameters, callbacks, paint and size messages.
#include "Q3D/Q3DWindow.h"

#include "Q3D/Q3DAdapter.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextRenderer.h"

#include "foundation/core/MemMgr.h"
#include "foundation/core/Exception.h"
#include "platform/WindowServices.h"

#include <cstring>

namespace {

constexpr uint32_t kPresentDoNotWait = 1; // D3DPRESENT_DONOTWAIT
// Size types as WM_SIZE reports them; the value between them, 1, means minimised.
constexpr uintptr_t kSizeRestored = 0, kSizeMaximized = 2;

} // namespace

// --- Callback arrays ---

SWindowCallbackArray::~SWindowCallbackArray() { MemMgrHeapFree(items); }

// When the array is full the pairs move to a larger block, so a pointer into items does not
// survive an append. Capacity runs 0, 4, 8, 12, 28, 44, 60, 76, then grows by a quarter: 76
// becomes 95.
void SWindowCallbackArray::Append(const SWindowCallback& callback) {
    if (count == capacity) {
        const int32_t grown = capacity > 64 ? capacity + capacity / 4 : capacity > 8 ? capacity + 16 : capacity + 4;
        auto* larger = static_cast<SWindowCallback*>(MemMgrHeapAllocOrThrow(size_t(grown) * sizeof(SWindowCallback)));
        if (count > 0)
            std::memcpy(larger, items, size_t(count) * sizeof(SWindowCallback));
        MemMgrHeapFree(items);
        items = larger;
        capacity = grown;
    }
    items[count++] = callback;
}

// Both function and context must match, so one function registered for two views counts as two
// callbacks.
int32_t SWindowCallbackArray::IndexOf(const SWindowCallback& callback) const {
    for (int32_t i = 0; i < count; ++i)
        if (items[i].function == callback.function && items[i].context == callback.context)
            return i;
    return -1;
}

// Closes the gap and keeps the order: with count 5 and index 1, three entries move down. The index
// must lie within 0 to count - 1, since nothing checks it here.
void SWindowCallbackArray::Delete(int32_t index) {
    std::memmove(items + index, items + index + 1, size_t(count - index - 1) * sizeof(SWindowCallback));
    --count;
}

// --- Window ---

CQ3DWindow::CQ3DWindow(CQ3DDevice* device, HWND window, CQ3DAdapterHead* head, const SDisplaySettings* modeRequest,
                       int32_t swapChainIndex, bool repaint)
    : head(head), brushColour(0), swapChainIndex(swapChainIndex), repaint(repaint), device(device), window(window) {
    // The flag must be set before the back-buffer size is computed below, because ClientSize
    // chooses between client rectangle and display size by it. The mode request is read only in
    // the full-screen branch.
    if (device->settings.windowed) {
        flags |= kQ3DWindowWindowed;
        D3DDISPLAYMODE mode{};
        IDirect3D9* d3d = head->adapter->direct3D->d3d;
        const HRESULT result = d3d->GetAdapterDisplayMode(head->ordinal, &mode);
        if (D3DFailed(result))
            D3DThrow(result, StrW(u": IDirect3D9::GetAdapterDisplayMode()"));
        displayWidth = int32_t(mode.Width);
        displayHeight = int32_t(mode.Height);
        adapterFormat = head->GetWindowedFormat();
    } else {
        platform::WindowSetStyle(window, platform::kWindowStylePopup | platform::kWindowStyleSysMenu);
        SDisplayMode mode = {uint32_t(modeRequest->fullscreenWidth), uint32_t(modeRequest->fullscreenHeight),
                             modeRequest->fullscreenFormat};
        // The request is overwritten with the mode found, and the display size and format below
        // come from that result.
        head->FindClosestMode(&mode);
        displayWidth = int32_t(mode.width);
        displayHeight = int32_t(mode.height);
        adapterFormat = head->FindFormat(D3DFORMAT(mode.format));
    }
    if (!adapterFormat)
        throw CException(u"CQ3DWindow::CQ3DWindow: the adapter head has no format for the window");
    RefreshBackBufferSize();
}

CQ3DWindow::~CQ3DWindow() = default;

void CQ3DWindow::DrawText(int32_t x, int32_t y, uint32_t colour, const StrW* text) {
    if (!text)
        return;
    CQ3DFont* font = device->textRenderer->defaultFont;
    font->DrawLayout(x, y, colour, font->GetLayout(*text));
}

bool CQ3DWindow::IsVisible() const {
    // Tested separately because a minimised window can still carry the visible style.
    if (platform::WindowGetStyle(window) & platform::kWindowStyleMinimize)
        return false;
    return platform::WindowIsVisible(window);
}

void CQ3DWindow::ClientSize(int32_t* width, int32_t* height) const {
    if (IsWindowed()) {
        RECT client;
        platform::WindowGetClientRect(window, &client);
        *width = client.right - client.left;
        *height = client.bottom - client.top;
    } else {
        *width = displayWidth;
        *height = displayHeight;
    }
    // A back buffer needs a pixel: a window shrunk to nothing keeps one.
    if (*width < 1)
        *width = 1;
    if (*height < 1)
        *height = 1;
}

void CQ3DWindow::RefreshBackBufferSize() { ClientSize(&backBufferWidth, &backBufferHeight); }

// Compares sizes after the clamp to one pixel: a client area of 0 x 0 counts as 1 x 1 and so
// matches a 1 x 1 back buffer.
bool CQ3DWindow::IsSizeChanged() const {
    int32_t width, height;
    ClientSize(&width, &height);
    return width != backBufferWidth || height != backBufferHeight;
}

void CQ3DWindow::FillPresentParameters(D3DPRESENT_PARAMETERS* p) const {
    std::memset(p, 0, sizeof *p);
    const bool windowed = IsWindowed();
    const bool vsync = device->settings.vsync;
    p->BackBufferWidth = uint32_t(backBufferWidth);
    p->BackBufferHeight = uint32_t(backBufferHeight);
    p->BackBufferFormat = adapterFormat->GetBackBufferFormat();
    // The copy swap effect allows only one back buffer, so a windowed chain always has 1; full
    // screen with vsync gets 2.
    p->BackBufferCount = windowed || !vsync ? 1 : 2;
    p->MultiSampleType = D3DMULTISAMPLE_NONE;
    p->MultiSampleQuality = 0;
    // Copy is what lets Present take source and destination rectangles, which OnPaint uses for the
    // update area. Full screen presents with null rectangles here and can discard.
    p->SwapEffect = windowed ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD;
    p->hDeviceWindow = window;
    p->Windowed = windowed ? 1 : 0;
    p->PresentationInterval = vsync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
}

void CQ3DWindow::CreateSwapChain() {
    swapChain = device->CreateSwapChain(this);
    // Set before the create callbacks run, so HasSwapChain is already true inside them.
    flags |= kQ3DWindowHasSwapChain;
    ++swapChainCreateCount;
    device->deviceWrapper->ColorFill(swapChain->chain->backBuffer, backgroundColour);
    // Full screen shows the freshly filled background at once, then places the window over the
    // head's monitor.
    if (!IsWindowed()) {
        Present(nullptr, nullptr);
        platform::WindowSetPosition(window, platform::kWindowNoTopMost, head->GetMonitorRect(),
                                    platform::kWindowPosShow);
    }
    for (int32_t i = 0; i < createCallbacks.count; ++i)
        createCallbacks.items[i].function(createCallbacks.items[i].context, this);
}

void CQ3DWindow::ReleaseSwapChain() {
    // Cleared before the callbacks, so a callback that removes itself through RemoveCallback is
    // not called a second time. The chain itself is still there while they run, giving views the
    // chance to drop what depends on it.
    flags &= ~kQ3DWindowHasSwapChain;
    // Runs in reverse order of registration; walking down also means that a callback deleting its
    // own entry makes the loop skip none of the others.
    for (int32_t i = releaseCallbacks.count - 1; i >= 0; --i)
        releaseCallbacks.items[i].function(releaseCallbacks.items[i].context, this);
    if (!swapChain)
        return;
    // The surface wrapper goes before the chain whose back buffer it refers to.
    delete swapChain->backBuffer;
    if (swapChain->ownsChain)
        delete swapChain->chain;
    delete swapChain;
    swapChain = nullptr;
}

// Without a chain only the stored size is refreshed; no chain is made and no callback runs.
void CQ3DWindow::RecreateSwapChain() {
    if (HasSwapChain()) {
        ReleaseSwapChain();
        CreateSwapChain();
    } else {
        RefreshBackBufferSize();
    }
}

// Takes the destination first, whereas Direct3D takes the source first.
void CQ3DWindow::Present(const RECT* dest, const RECT* source) {
    if (!swapChain || !swapChain->chain || !swapChain->chain->chain)
        return;
    IDirect3DSwapChain9* chain = swapChain->chain->chain;
    HRESULT result = chain->Present(source, dest, nullptr, nullptr, kPresentDoNotWait);
    // The first attempt does not wait. If the device is still busy, the second blocks and shows
    // the whole back buffer, which includes the area asked for. Its result replaces the first, so
    // a device lost in either attempt reaches the device.
    if (result == D3DERR_WASSTILLDRAWING)
        result = chain->Present(nullptr, nullptr, nullptr, nullptr, 0);
    if (result == D3DERR_DEVICELOST)
        device->OnDeviceLost();
}

intptr_t CQ3DWindow::OnPaint(uintptr_t, intptr_t) {
    if (!IsWindowed()) {
        platform::WindowValidate(window, nullptr);
        return 0;
    }
    if (!HasSwapChain()) {
        platform::SWindowPaint paint;
        if (platform::WindowBeginPaint(window, &paint)) {
            if (paint.erase)
                platform::WindowFillRect(window, paint.rect, brushColour);
            platform::WindowEndPaint(window, paint);
        }
        return 0;
    }
    // With an unchanged size, back buffer and client pixels match one to one, so just the update
    // rectangle is copied, after a new frame if repaint is set. With a changed size the whole old
    // buffer is stretched over the client area.
    if (!IsSizeChanged()) {
        if (repaint) {
            IQ3DWindow* self = this;
            device->RenderFrame(&self, 1, false);
        }
        RECT update;
        if (platform::WindowGetUpdateRect(window, &update))
            Present(&update, &update);
    } else {
        Present(nullptr, nullptr);
    }
    // This path never calls WindowBeginPaint, so the update region must be cleared by hand or
    // paint messages would keep coming. It comes last because WindowGetUpdateRect above still
    // needs the region.
    platform::WindowValidate(window, nullptr);
    return 0;
}

intptr_t CQ3DWindow::OnSize(uintptr_t sizeType, intptr_t) {
    // Minimising is ignored. Other size changes are passed to the device as an empty update;
    // nothing is resized here directly.
    if (IsWindowed() && (sizeType == kSizeRestored || sizeType == kSizeMaximized))
        device->BeginUpdate()->EndUpdate();
    return 0;
}

// Removes a release callback and, while a chain exists, calls it once so that its owner lets go as
// it would on a release. An unregistered pair is not called.
void CQ3DWindow::RemoveCallback(const SWindowCallback& callback) {
    const int32_t index = releaseCallbacks.IndexOf(callback);
    if (index < 0)
        return;
    releaseCallbacks.Delete(index);
    if (HasSwapChain())
        callback.function(callback.context, this);
}

// A view added after the chain was made is called at once, so it does not miss the creation.
void CQ3DWindow::AddCreateCallback(const SWindowCallback& callback) {
    createCallbacks.Append(callback);
    if (HasSwapChain())
        callback.function(callback.context, this);
}

// The create-side counterpart: it only unregisters and never calls the callback.
void CQ3DWindow::RemoveCallback2(const SWindowCallback& callback) {
    const int32_t index = createCallbacks.IndexOf(callback);
    if (index >= 0)
        createCallbacks.Delete(index);
}
