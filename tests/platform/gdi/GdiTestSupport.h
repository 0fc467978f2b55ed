// Shared set-up of the GDI layer's tests: device contexts over fresh DIB sections, fonts, and the
// pixels that a drawing call changed.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace gditest {

// A memory device context over a top-down DIB whose pixels all start as `fill` (0xAARRGGBB).
class Canvas {
public:
    Canvas(int32_t width, int32_t height, uint16_t bitsPerPixel = 32, uint32_t fill = 0xFF123456) {
        BITMAPINFOHEADER info{};
        info.biSize = sizeof info;
        info.biWidth = width;
        info.biHeight = -height;
        info.biPlanes = 1;
        info.biBitCount = bitsPerPixel;
        info.biCompression = BI_RGB;
        bitmap = CreateDIBSection(info, &bits);
        dc = CreateCompatibleDC(nullptr);
        EXPECT_TRUE(bitmap && dc);
        if (!bitmap || !dc)
            return;
        EXPECT_TRUE(SelectBitmap(dc, bitmap));
        Fill(fill);
    }
    ~Canvas() {
        if (dc)
            DeleteDC(dc);
        if (bitmap)
            DeleteBitmap(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void Fill(uint32_t argb) {
        for (int32_t y = 0; y < bitmap->height; ++y)
            for (int32_t x = 0; x < bitmap->width; ++x)
                GdiWritePixel(*bitmap, x, y, argb);
    }
    uint32_t At(int32_t x, int32_t y) const { return GdiReadPixel(*bitmap, x, y); }
    void Set(int32_t x, int32_t y, uint32_t argb) { GdiWritePixel(*bitmap, x, y, argb); }
    int32_t Width() const { return bitmap->width; }
    int32_t Height() const { return bitmap->height; }
    // Every byte of the DIB, row padding included.
    std::vector<uint8_t> Bytes() const {
        return std::vector<uint8_t>(bits, bits + size_t(bitmap->pitch) * size_t(bitmap->height));
    }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    uint8_t* bits = nullptr;
};

// A font made from a description and deleted with the test.
class Font {
public:
    explicit Font(const LOGFONTW& logFont) : handle(CreateFontIndirectW(logFont)) {}
    ~Font() {
        if (handle)
            DeleteFont(handle);
    }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    HFONT handle;
};

inline LOGFONTW Describe(const std::u16string& face, int32_t height, int32_t weight = 400, uint8_t pitchAndFamily = 0) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = pitchAndFamily;
    for (size_t i = 0; i < face.size() && i + 1 < size_t(LF_FACESIZE); ++i)
        lf.lfFaceName[i] = face[i];
    return lf;
}

// The bounding box of the pixels that differ from `other` (same size); empty (0, 0, 0, 0) when none.
inline RECT Changed(const Canvas& canvas, const Canvas& other) {
    RECT box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < canvas.Height(); ++y)
        for (int32_t x = 0; x < canvas.Width(); ++x)
            if (canvas.At(x, y) != other.At(x, y)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box.left == INT32_MAX ? RECT{0, 0, 0, 0} : box;
}

// The bounding box of the pixels that are not `background`.
inline RECT Ink(const Canvas& canvas, uint32_t background) {
    RECT box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < canvas.Height(); ++y)
        for (int32_t x = 0; x < canvas.Width(); ++x)
            if (canvas.At(x, y) != background) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box.left == INT32_MAX ? RECT{0, 0, 0, 0} : box;
}

inline bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

inline void ExpectSameRect(const RECT& actual, const RECT& expected) {
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

// The first pixel where two canvases differ, as text for a failure message; empty when equal.
inline std::string FirstDifference(const Canvas& a, const Canvas& b) {
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            if (a.At(x, y) != b.At(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %08X vs %08X", x, y, a.At(x, y), b.At(x, y));
                return text;
            }
    return {};
}

inline SIZE Extent(HDC dc, const std::u16string& text) {
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, text.data(), int32_t(text.size()), size));
    return size;
}

inline TEXTMETRICW Metrics(HDC dc) {
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc, tm));
    return tm;
}

} // namespace gditest
