// What render windows ask of the host's windowing system. A C++ host implements IQ3DWindowHost
// (a plain interface, not an engine object) and installs it with Q3DSetWindowHost before it makes a
// device; presented frames reach it through ShowFrame.
#pragma once

#include "korvanel/Q3DLayer.h"
#include "korvanel/bitmap/GdiRecords.h"

#include <cstdint>

// A window of the host; the layer only carries it.
struct D3DWindowTag;
using HWND = D3DWindowTag*;

// One paint cycle: the rectangle to paint and whether its background must be erased first.
struct SWindowPaint {
    RECT rect;
    bool erase;
};

// Every call comes on the thread that drives the window's device.
class IQ3DWindowHost {
public:
    virtual ~IQ3DWindowHost() = default;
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
inline void Q3DSetWindowHost(IQ3DWindowHost* host) {
    Q3DSetWindowHost(reinterpret_cast<KvQ3DWindowHost*>(host));
}
