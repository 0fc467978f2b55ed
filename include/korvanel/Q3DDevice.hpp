// The rendering device, its render windows and its texture manager as C++ hosts reach them: the
// device comes from IQ3D::CreateDevice and goes back through IQ3D::DeleteDevice; windows and textures
// belong to the device.
#pragma once

#include "korvanel/Q3DLayer.hpp"

enum D3DRESOURCETYPE : int32_t;

class IQ3DWindow;

// A view's callback: create and release callbacks run when the window's swap chain is made and
// released (a lost device, a size change), the render callback inside every frame that draws it.
struct SWindowCallback {
    void (*function)(void* context, IQ3DWindow* window);
    void* context;
};

// A texture of any kind (plain, cube or volume).
class IQ3DBaseTexture : public CObject {
public:
    // Makes or releases the Direct3D texture; the device calls them around a lost device.
    virtual void Create() = 0;
    virtual void Release() = 0;
    // Empty for textures not loaded from a file.
    virtual const StrW* GetFileName() const = 0;
    virtual D3DFORMAT GetFormat() const = 0;
    virtual D3DFORMAT GetRequestedFormat() const = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual D3DRESOURCETYPE ResourceType() const = 0;
};

// Textures of one device; kind 0 managed, 1 dynamic, 2 render target; flag 1 asks for a mip chain,
// 2 lets the user's texture reduction apply.
class IQ3DTextureManager : public CObject {
public:
    // Null when the device cannot use the format for the kind; an unreadable file throws.
    virtual IQ3DBaseTexture* CreateCubeTexture(uint32_t edge, D3DFORMAT format, uint32_t flags, int32_t kind) = 0;
    virtual IQ3DBaseTexture* LoadCubeTexture(const StrW& fileName, D3DFORMAT format, uint32_t flags, int32_t kind,
                                             bool shared) = 0;
    virtual IQ3DBaseTexture* CreateTexture(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t flags,
                                           int32_t kind) = 0;
    virtual IQ3DBaseTexture* LoadTexture(const StrW& fileName, D3DFORMAT format, uint32_t flags, int32_t kind,
                                         bool shared) = 0;
    virtual IQ3DBaseTexture* CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, D3DFORMAT format,
                                                 uint32_t flags, int32_t kind) = 0;
    virtual IQ3DBaseTexture* LoadVolumeTexture(const StrW& fileName, D3DFORMAT format, uint32_t flags, int32_t kind,
                                               bool shared) = 0;
    // Null is ignored; a shared texture goes at its last release.
    virtual void ReleaseTexture(IQ3DBaseTexture* texture) = 0;
};

// One host window the device draws into. The host's window procedure forwards paint and size
// messages to OnPaint and OnSize.
class IQ3DWindow : public CObject {
public:
    // Through the device's text renderer, in the next overlay pass.
    virtual void DrawText(int32_t x, int32_t y, uint32_t colour, const StrW* text) = 0;
    virtual IQ3DAdapterHead* GetAdapterHead() const = 0;
    // 0x00RRGGBB
    virtual uint32_t GetBackgroundColor() const = 0;
    // -1 for a window with a swap chain of its own.
    virtual int32_t GetSwapChainIndex() const = 0;
    // The back buffer's size, at least 1 x 1.
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetBackgroundColor(uint32_t colour) = 0;
    virtual intptr_t OnPaint(uintptr_t wParam, intptr_t lParam) = 0;
    virtual intptr_t OnSize(uintptr_t sizeType, intptr_t lParam) = 0;

    // Removes the first equal release callback and, when the window has its swap chain, calls it.
    virtual void RemoveCallback(const SWindowCallback& callback) = 0;
    // Removes the first equal create callback.
    virtual void RemoveCallback2(const SWindowCallback& callback) = 0;
    // The create callback runs at once when the window already has its swap chain.
    virtual void AddCreateCallback(const SWindowCallback& callback) = 0;
    virtual void AddReleaseCallback(const SWindowCallback& callback) = 0;
    // A null function draws nothing but the background.
    virtual void SetRenderCallback(const SWindowCallback& callback) = 0;
};

// The device over one adapter head or a head group, with one window per head and more made by
// CreateWindow.
class IQ3DDevice : public CObject {
public:
    // BeginUpdate and EndUpdate bracket changes to windowed sizes; the last EndUpdate resets the
    // device when a back buffer must change size.
    virtual IQ3DDevice* BeginUpdate() = 0;
    // An additional window with a swap chain of its own; more than 16 windows throw.
    virtual IQ3DWindow* CreateWindow(const SWindowDesc* descriptor) = 0;
    // A window not of this device is ignored.
    virtual void DeleteWindow(IQ3DWindow* window) = 0;
    virtual void EndUpdate() = 0;
    // D3DFILL_POINT 1, WIREFRAME 2, SOLID 3.
    virtual int32_t GetFillMode() const = 0;
    virtual IQ3DTextureManager* GetTextureManager() const = 0;
    // Index 0 to GetWindowCount() - 1.
    virtual IQ3DWindow* GetWindow(int32_t index) const = 0;
    virtual int32_t GetWindowCount() const = 0;
    virtual bool IsWindowed() const = 0;
    // One frame: restores a lost device first, draws every visible window through its render
    // callback, presents them and, with `wait`, waits for the drawing to finish.
    virtual void RenderFrame(IQ3DWindow* const* windows, int32_t count, bool wait) = 0;
    virtual void SetFillMode(int32_t mode) = 0;
};
