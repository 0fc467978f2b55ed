// What the 3D layer asks of the host's windows: rectangles, visibility, style and position,
// invalidation and painting, and the image a window shows. The host installs an IWindowHost; the
// platform keeps each window's shown image (presented frames land there) and hands it to the host.
#pragma once

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <vector>

namespace platform {

inline constexpr uint32_t kWindowStyleMinimize = 0x20000000; // WS_MINIMIZE
inline constexpr uint32_t kWindowStylePopup = 0x80000000;    // WS_POPUP
inline constexpr uint32_t kWindowStyleSysMenu = 0x00080000;  // WS_SYSMENU
inline constexpr uint32_t kWindowPosShow = 0x0040;           // SWP_SHOWWINDOW
inline HWND const kWindowNoTopMost = reinterpret_cast<HWND>(intptr_t(-2)); // HWND_NOTOPMOST

// One paint cycle: the rectangle to paint and whether its background must be erased first.
struct SWindowPaint {
    RECT rect;
    bool erase;
};

// Implemented by the host (a plain interface, no engine object). Every call comes on the thread that
// drives the window's device.
class IWindowHost {
public:
    virtual ~IWindowHost() = default;
    // Client area in client coordinates (left and top 0); false for an unknown window.
    virtual bool GetClientRect(HWND window, RECT* rect) = 0;
    // The window's rectangle in desktop coordinates.
    virtual bool GetScreenRect(HWND window, RECT* rect) = 0;
    virtual bool IsVisible(HWND window) = 0;
    virtual uint32_t GetStyle(HWND window) = 0;
    virtual void SetStyle(HWND window, uint32_t style) = 0;
    virtual void SetPosition(HWND window, HWND insertAfter, const RECT& screenRect, uint32_t flags) = 0;
    // A null rectangle means the whole client area.
    virtual void Invalidate(HWND window, const RECT* rect, bool erase) = 0;
    virtual void Validate(HWND window, const RECT* rect) = 0;
    // The pending update rectangle; false when nothing waits.
    virtual bool GetUpdateRect(HWND window, RECT* rect) = 0;
    // Starts a paint cycle and validates the update region, as the system's BeginPaint does.
    virtual bool BeginPaint(HWND window, SWindowPaint* paint) = 0;
    virtual void EndPaint(HWND window, const SWindowPaint& paint) = 0;
    // The window's shown image changed: 0xAARRGGBB pixels, rows top first, the client area's size.
    virtual void ShowFrame(HWND window, const uint32_t* pixels, uint32_t width, uint32_t height) = 0;
};

// Null removes the host: windows are then unknown, empty and hidden.
void WindowHostSet(IWindowHost* host) noexcept;
IWindowHost* WindowHostGet() noexcept;

bool WindowGetClientRect(HWND window, RECT* rect);
bool WindowGetScreenRect(HWND window, RECT* rect);
bool WindowIsVisible(HWND window);
uint32_t WindowGetStyle(HWND window);
void WindowSetStyle(HWND window, uint32_t style);
void WindowSetPosition(HWND window, HWND insertAfter, const RECT& screenRect, uint32_t flags);
void WindowInvalidate(HWND window, const RECT* rect, bool erase);
void WindowValidate(HWND window, const RECT* rect);
bool WindowGetUpdateRect(HWND window, RECT* rect);
bool WindowBeginPaint(HWND window, SWindowPaint* paint);
void WindowEndPaint(HWND window, const SWindowPaint& paint);

// The image a window shows, kept at its client size (content stays at the top left when the size
// changes). Filling and presenting change it and hand it to the host.
struct SShownImage {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB
};
// Fills a rectangle of the shown image (clipped to it) with 0x00RRGGBB made opaque.
void WindowFillRect(HWND window, const RECT& rect, uint32_t colour);
// Brings the shown image to the client size and lets `draw` change it; then shows it. False when the
// window has no client area.
bool WindowUpdateShownImage(HWND window, void (*draw)(void* context, SShownImage& image), void* context);
// A copy of the shown image; empty when the window never showed one.
SShownImage WindowShownImage(HWND window);
// Forgets the shown images (tests start clean).
void WindowShownImagesClear();

} // namespace platform
