// A render window: one host window bound to a device, with its head and format, back-buffer size,
// background colour, the swap chain it presents through, the callbacks of the views drawing into it,
// and its answers to paint and size messages.
#pragma once

#include "korvanel/Q3DDevice.hpp"
#include "korvanel/Q3DLayer.h"

#include "Q3D/Q3DAdapter.h"
#include "Q3D/Q3DSurface.h"

#include "dxwrap/D3DWrappers.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CQ3DDevice;
class CQ3DWindow;

// A growable array of callbacks; other subsystems append to it directly.
struct SWindowCallbackArray {
    int32_t capacity = 0;
    int32_t count = 0;
    SWindowCallback* items = nullptr; // library heap

    ~SWindowCallbackArray();
    void Append(const SWindowCallback& callback);
    // Index of the first equal pair, -1 when absent.
    int32_t IndexOf(const SWindowCallback& callback) const;
    void Delete(int32_t index);
};

// The swap chain a window presents through, with its back buffer.
struct SQ3DSwapChain : D3DHeapRecord {
    bool ownsChain = false;
    CQ3DSurface* backBuffer = nullptr; // owned; does not own the surface
    SD3DSwapChain* chain = nullptr;    // owned when ownsChain
};

enum : uint32_t {
    kQ3DWindowHasSwapChain = 1u << 2,
    kQ3DWindowWindowed = 1u << 3,
    kQ3DWindowRendered = 1u << 31,
};

class CQ3DWindow : public IQ3DWindow {
public:
    // Throws when the head has no format for the window.
    CQ3DWindow(CQ3DDevice* device, HWND window, CQ3DAdapterHead* head, const SDisplaySettings* modeRequest,
               int32_t swapChainIndex, bool repaint);
    // The device has released the swap chain before.
    ~CQ3DWindow() override;

    // Through the device's text renderer in its default font, into the open GUI batch.
    void DrawText(int32_t x, int32_t y, uint32_t colour, const StrW* text) override;
    CQ3DAdapterHead* GetAdapterHead() const override { return head; }
    uint32_t GetBackgroundColor() const override { return backgroundColour; }
    int32_t GetSwapChainIndex() const override { return swapChainIndex; }
    int32_t GetHeight() const override { return backBufferHeight; }
    int32_t GetWidth() const override { return backBufferWidth; }
    bool IsVisible() const override;
    // The brush keeps the colour it was made with.
    void SetBackgroundColor(uint32_t colour) override { backgroundColour = colour; }
    intptr_t OnPaint(uintptr_t wParam, intptr_t lParam) override;
    intptr_t OnSize(uintptr_t sizeType, intptr_t lParam) override;

    void CreateSwapChain();
    void ReleaseSwapChain();
    void RecreateSwapChain();
    // The back-buffer size from the client rectangle (windowed) or the display size; at least 1 x 1.
    void RefreshBackBufferSize();
    void FillPresentParameters(D3DPRESENT_PARAMETERS* parameters) const;
    void Present(const RECT* dest, const RECT* source);
    bool IsSizeChanged() const;
    void RemoveCallback(const SWindowCallback& callback) override;
    void RemoveCallback2(const SWindowCallback& callback) override;
    void AddCreateCallback(const SWindowCallback& callback) override;
    void AddReleaseCallback(const SWindowCallback& callback) override { releaseCallbacks.Append(callback); }
    void SetRenderCallback(const SWindowCallback& callback) override { renderCallback = callback; }
    bool HasSwapChain() const { return (flags & kQ3DWindowHasSwapChain) != 0; }
    bool IsWindowed() const { return (flags & kQ3DWindowWindowed) != 0; }

    CQ3DAdapterFormat* adapterFormat = nullptr; // not owned
    CQ3DAdapterHead* head;                      // not owned
    int32_t displayHeight = 0, displayWidth = 0;
    uint32_t brushColour;          // the background brush's colour (0x00RRGGBB)
    uint32_t backgroundColour = 0; // 0x00RRGGBB
    int32_t swapChainIndex;
    SWindowCallbackArray createCallbacks;
    SWindowCallbackArray releaseCallbacks;
    SWindowCallback renderCallback = {nullptr, nullptr};
    int32_t backBufferHeight = 1;
    bool repaint;
    int32_t backBufferWidth = 1;
    CQ3DDevice* device; // not owned
    uint32_t flags = 0;
    SQ3DSwapChain* swapChain = nullptr; // owned
    int32_t swapChainCreateCount = 0;
    HWND window;

private:
    void ClientSize(int32_t* width, int32_t* height) const;
};
