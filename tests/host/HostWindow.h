// The host tests' one window: visible, 64 x 48, counting the frames shown in it and keeping the last.
#pragma once

#include "korvanel/WindowHost.hpp"

#include <cstdint>
#include <vector>

class OneWindowHost : public IQ3DWindowHost {
public:
    static HWND Handle() { return reinterpret_cast<HWND>(intptr_t(0x51)); }
    bool GetClientRect(HWND window, RECT* rect) override {
        *rect = {0, 0, 64, 48};
        return window == Handle();
    }
    bool GetScreenRect(HWND window, RECT* rect) override {
        *rect = {100, 100, 164, 148};
        return window == Handle();
    }
    bool IsVisible(HWND window) override { return window == Handle(); }
    uint32_t GetStyle(HWND) override { return 0; }
    void SetStyle(HWND, uint32_t) override {}
    void SetPosition(HWND, HWND, const RECT&, uint32_t) override {}
    void Invalidate(HWND, const RECT*, bool) override {}
    void Validate(HWND, const RECT*) override {}
    bool GetUpdateRect(HWND, RECT*) override { return false; }
    bool BeginPaint(HWND, SWindowPaint*) override { return false; }
    void EndPaint(HWND, const SWindowPaint&) override {}
    void ShowFrame(HWND window, const uint32_t* pixels, uint32_t width, uint32_t height) override {
        if (window != Handle())
            return;
        ++frames;
        shown.assign(pixels, pixels + size_t(width) * height);
        shownWidth = width;
    }

    int frames = 0;
    std::vector<uint32_t> shown;
    uint32_t shownWidth = 0;
};
