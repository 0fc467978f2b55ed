// The window services of the host and the images windows show.
#include "platform/WindowServices.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace platform {
namespace {

std::atomic<IWindowHost*> windowHost{nullptr};
std::mutex shownMutex;
std::map<HWND, SShownImage>& ShownImages() {
    static std::map<HWND, SShownImage> images;
    return images;
}

void Resize(SShownImage& image, uint32_t width, uint32_t height) {
    if (image.width == width && image.height == height)
        return;
    std::vector<uint32_t> pixels(size_t(width) * height, 0xFF000000u);
    const uint32_t w = std::min(width, image.width), h = std::min(height, image.height);
    for (uint32_t y = 0; y < h; ++y)
        std::copy_n(image.pixels.begin() + ptrdiff_t(size_t(y) * image.width), w,
                    pixels.begin() + ptrdiff_t(size_t(y) * width));
    image.pixels.swap(pixels);
    image.width = width;
    image.height = height;
}

} // namespace

void WindowHostSet(IWindowHost* host) noexcept { windowHost.store(host); }
IWindowHost* WindowHostGet() noexcept { return windowHost.load(); }

bool WindowGetClientRect(HWND window, RECT* rect) {
    *rect = {0, 0, 0, 0};
    IWindowHost* host = WindowHostGet();
    if (!host || !host->GetClientRect(window, rect)) {
        *rect = {0, 0, 0, 0};
        return false;
    }
    return true;
}

bool WindowGetScreenRect(HWND window, RECT* rect) {
    *rect = {0, 0, 0, 0};
    IWindowHost* host = WindowHostGet();
    if (!host || !host->GetScreenRect(window, rect)) {
        *rect = {0, 0, 0, 0};
        return false;
    }
    return true;
}

bool WindowIsVisible(HWND window) {
    IWindowHost* host = WindowHostGet();
    return host && host->IsVisible(window);
}

uint32_t WindowGetStyle(HWND window) {
    IWindowHost* host = WindowHostGet();
    return host ? host->GetStyle(window) : 0;
}

void WindowSetStyle(HWND window, uint32_t style) {
    if (IWindowHost* host = WindowHostGet())
        host->SetStyle(window, style);
}

void WindowSetPosition(HWND window, HWND insertAfter, const RECT& screenRect, uint32_t flags) {
    if (IWindowHost* host = WindowHostGet())
        host->SetPosition(window, insertAfter, screenRect, flags);
}

void WindowInvalidate(HWND window, const RECT* rect, bool erase) {
    if (IWindowHost* host = WindowHostGet())
        host->Invalidate(window, rect, erase);
}

void WindowValidate(HWND window, const RECT* rect) {
    if (IWindowHost* host = WindowHostGet())
        host->Validate(window, rect);
}

bool WindowGetUpdateRect(HWND window, RECT* rect) {
    *rect = {0, 0, 0, 0};
    IWindowHost* host = WindowHostGet();
    return host && host->GetUpdateRect(window, rect) && rect->left < rect->right && rect->top < rect->bottom;
}

bool WindowBeginPaint(HWND window, SWindowPaint* paint) {
    *paint = {{0, 0, 0, 0}, false};
    IWindowHost* host = WindowHostGet();
    return host && host->BeginPaint(window, paint);
}

void WindowEndPaint(HWND window, const SWindowPaint& paint) {
    if (IWindowHost* host = WindowHostGet())
        host->EndPaint(window, paint);
}

bool WindowUpdateShownImage(HWND window, void (*draw)(void* context, SShownImage& image), void* context) {
    RECT client;
    if (!window || !WindowGetClientRect(window, &client) || client.right <= client.left ||
        client.bottom <= client.top)
        return false;
    // The host sees a copy made under the lock and is called outside it; the copy's storage is kept
    // from call to call so that a present of a steady size allocates nothing.
    thread_local std::vector<uint32_t> shown;
    IWindowHost* host = WindowHostGet();
    uint32_t width, height;
    {
        std::lock_guard<std::mutex> lock(shownMutex);
        SShownImage& image = ShownImages()[window];
        Resize(image, uint32_t(client.right - client.left), uint32_t(client.bottom - client.top));
        draw(context, image);
        width = image.width;
        height = image.height;
        if (host)
            shown.assign(image.pixels.begin(), image.pixels.end());
    }
    if (host)
        host->ShowFrame(window, shown.data(), width, height);
    return true;
}

void WindowFillRect(HWND window, const RECT& rect, uint32_t colour) {
    struct Fill {
        RECT rect;
        uint32_t colour;
    } fill{rect, colour | 0xFF000000u};
    WindowUpdateShownImage(
        window,
        [](void* context, SShownImage& image) {
            const Fill& f = *static_cast<const Fill*>(context);
            const int32_t left = std::max<int32_t>(f.rect.left, 0), top = std::max<int32_t>(f.rect.top, 0);
            const int32_t right = std::min<int32_t>(f.rect.right, int32_t(image.width));
            const int32_t bottom = std::min<int32_t>(f.rect.bottom, int32_t(image.height));
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t x = left; x < right; ++x)
                    image.pixels[size_t(y) * image.width + size_t(x)] = f.colour;
        },
        &fill);
}

SShownImage WindowShownImage(HWND window) {
    std::lock_guard<std::mutex> lock(shownMutex);
    auto at = ShownImages().find(window);
    return at == ShownImages().end() ? SShownImage() : at->second;
}

void WindowShownImagesClear() {
    std::lock_guard<std::mutex> lock(shownMutex);
    ShownImages().clear();
}

} // namespace platform
