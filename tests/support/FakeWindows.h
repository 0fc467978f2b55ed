// A window host for tests: windows are records with a client size, a screen position, a style, an
// update region (one rectangle) and counters of what the engine asked of them.
#pragma once

#include "platform/WindowServices.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

class FakeWindows : public platform::IWindowHost {
public:
    struct Window {
        RECT screen{0, 0, 0, 0};
        int32_t clientWidth = 0, clientHeight = 0;
        bool visible = true;
        uint32_t style = 0;
        bool hasUpdate = false;
        RECT update{0, 0, 0, 0};
        bool erase = false;
        int32_t invalidations = 0, paints = 0, framesShown = 0;
        std::vector<RECT> positions;
    };

    FakeWindows() {
        platform::WindowShownImagesClear();
        platform::WindowHostSet(this);
    }
    ~FakeWindows() override {
        platform::WindowHostSet(nullptr);
        platform::WindowShownImagesClear();
    }
    FakeWindows(const FakeWindows&) = delete;
    FakeWindows& operator=(const FakeWindows&) = delete;

    // A new visible window of that client size at (left, top) of the desktop.
    HWND Add(int32_t width, int32_t height, int32_t left = 0, int32_t top = 0) {
        HWND handle = reinterpret_cast<HWND>(uintptr_t(0x1000 + 0x10 * windows.size()));
        Window& w = windows[handle];
        w.clientWidth = width;
        w.clientHeight = height;
        w.screen = {left, top, left + width, top + height};
        return handle;
    }
    Window& operator[](HWND handle) { return windows[handle]; }
    void Resize(HWND handle, int32_t width, int32_t height) {
        Window& w = windows[handle];
        w.clientWidth = width;
        w.clientHeight = height;
        w.screen.right = w.screen.left + width;
        w.screen.bottom = w.screen.top + height;
    }

    bool GetClientRect(HWND window, RECT* rect) override {
        auto at = windows.find(window);
        if (at == windows.end())
            return false;
        *rect = {0, 0, at->second.clientWidth, at->second.clientHeight};
        return true;
    }
    bool GetScreenRect(HWND window, RECT* rect) override {
        auto at = windows.find(window);
        if (at == windows.end())
            return false;
        *rect = at->second.screen;
        return true;
    }
    bool IsVisible(HWND window) override {
        auto at = windows.find(window);
        return at != windows.end() && at->second.visible;
    }
    uint32_t GetStyle(HWND window) override {
        auto at = windows.find(window);
        return at == windows.end() ? 0 : at->second.style;
    }
    void SetStyle(HWND window, uint32_t style) override { windows[window].style = style; }
    void SetPosition(HWND window, HWND, const RECT& rect, uint32_t) override {
        Window& w = windows[window];
        w.positions.push_back(rect);
        w.screen = rect;
        w.clientWidth = rect.right - rect.left;
        w.clientHeight = rect.bottom - rect.top;
    }
    void Invalidate(HWND window, const RECT* rect, bool erase) override {
        Window& w = windows[window];
        ++w.invalidations;
        RECT r = rect ? *rect : RECT{0, 0, w.clientWidth, w.clientHeight};
        if (w.hasUpdate)
            r = {std::min(r.left, w.update.left), std::min(r.top, w.update.top), std::max(r.right, w.update.right),
                 std::max(r.bottom, w.update.bottom)};
        w.update = r;
        w.hasUpdate = true;
        w.erase = w.erase || erase;
    }
    void Validate(HWND window, const RECT*) override {
        Window& w = windows[window];
        w.hasUpdate = false;
        w.erase = false;
    }
    bool GetUpdateRect(HWND window, RECT* rect) override {
        Window& w = windows[window];
        if (!w.hasUpdate)
            return false;
        *rect = w.update;
        return true;
    }
    bool BeginPaint(HWND window, platform::SWindowPaint* paint) override {
        Window& w = windows[window];
        ++w.paints;
        paint->rect = w.hasUpdate ? w.update : RECT{0, 0, 0, 0};
        paint->erase = w.erase;
        w.hasUpdate = false;
        w.erase = false;
        return true;
    }
    void EndPaint(HWND, const platform::SWindowPaint&) override {}
    void ShowFrame(HWND window, const uint32_t*, uint32_t, uint32_t) override { ++windows[window].framesShown; }

    std::map<HWND, Window> windows;
};
