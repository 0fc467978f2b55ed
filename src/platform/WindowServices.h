// What the 3D layer asks of the host's windows: rectangles, visibility, style and position,
// invalidation and painting, and the image a window shows. The host installs an IWindowHost; the
// platform keeps each window's shown image (presented frames land there) and hands it to the host.
#pragma once

#include "korvanel/WindowHost.hpp"

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <vector>

namespace platform {

inline constexpr uint32_t kWindowStyleMinimize = 0x20000000; // WS_MINIMIZE
inline constexpr uint32_t kWindowStylePopup = 0x80000000;    // WS_POPUP
inline constexpr uint32_t kWindowStyleSysMenu = 0x00080000;  // WS_SYSMENU
inline constexpr uint32_t kWindowPosShow = 0x0040;           // SWP_SHOWWINDOW
inline HWND const kWindowNoTopMost = reinterpret_cast<HWND>(intptr_t(-2)); // HWND_NOTOPMOST

using SWindowPaint = ::SWindowPaint;
using IWindowHost = ::IQ3DWindowHost;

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
