// DIB sections, memory device contexts and their drawing state.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"

#include <cstdlib>
#include <new>

HBITMAP CreateDIBSection(const BITMAPINFOHEADER& info, uint8_t** bits) {
    *bits = nullptr;
    const int32_t bpp = info.biBitCount;
    // Only top-down bitmaps pass. INT32_MIN is refused because its negation does not fit the
    // 32-bit height stored below.
    if (info.biSize < 40 || info.biPlanes != 1 || info.biCompression != BI_RGB || info.biWidth <= 0 ||
        info.biHeight >= 0 || info.biHeight == INT32_MIN || (bpp != 16 && bpp != 24 && bpp != 32))
        return nullptr;
    const int64_t width = info.biWidth, height = -int64_t(info.biHeight);
    // Rounds the row up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, which take 12
    // bytes.
    const int64_t pitch = (width * bpp + 31) / 32 * 4;
    // Divided, not multiplied: the widest row times the tallest bitmap overflows 64 bits.
    if (pitch > INT32_MAX / height)
        return nullptr;
    auto* bitmap = new (std::nothrow) GdiBitmapObject;
    if (!bitmap)
        return nullptr;
    // The check above keeps the product within INT32_MAX, so this size and the casts below lose
    // nothing. The bitmap owns the memory until DeleteBitmap frees it, which also ends the life of
    // the caller's bits pointer.
    bitmap->bits = static_cast<uint8_t*>(std::calloc(size_t(pitch * height), 1));
    if (!bitmap->bits) {
        delete bitmap;
        return nullptr;
    }
    bitmap->width = int32_t(width);
    bitmap->height = int32_t(height);
    bitmap->pitch = int32_t(pitch);
    bitmap->bitsPerPixel = bpp;
    *bits = bitmap->bits;
    return bitmap;
}

bool DeleteBitmap(HBITMAP bitmap) {
    if (!bitmap || bitmap->selectedInto)
        return false;
    std::free(bitmap->bits);
    delete bitmap;
    return true;
}

HDC CreateCompatibleDC(HDC) { return new (std::nothrow) GdiDeviceContext; }

// Deselecting first clears the bitmap's link to this context and lowers the font's count;
// otherwise neither could be deleted afterwards. Both objects stay alive and remain the caller's
// to delete.
bool DeleteDC(HDC dc) {
    if (!dc)
        return false;
    SelectBitmap(dc, nullptr);
    SelectFont(dc, nullptr);
    delete dc;
    return true;
}

bool SelectBitmap(HDC dc, HBITMAP bitmap, HBITMAP* previous) {
    if (!dc || (bitmap && bitmap->selectedInto && bitmap->selectedInto != dc))
        return false;
    if (previous)
        *previous = dc->bitmap;
    // The old link is cleared before the new one is set, so selecting the same bitmap again still
    // leaves it marked as selected.
    if (dc->bitmap)
        dc->bitmap->selectedInto = nullptr;
    dc->bitmap = bitmap;
    if (bitmap)
        bitmap->selectedInto = dc;
    return true;
}

// Unlike a bitmap, a font may be selected into several contexts at once, so it keeps a count
// instead of an owner.
HFONT SelectFont(HDC dc, HFONT font) {
    if (!dc)
        return nullptr;
    HFONT previous = dc->font;
    if (previous)
        --previous->selectCount;
    dc->font = font;
    if (font)
        ++font->selectCount;
    return previous;
}

uint32_t SetTextAlign(HDC dc, uint32_t align) {
    if (!dc)
        return GDI_ERROR;
    const uint32_t previous = dc->textAlign;
    dc->textAlign = align;
    return previous;
}

uint32_t GetTextAlign(HDC dc) { return dc ? dc->textAlign : GDI_ERROR; }

namespace {

// Shared by both colour setters through the member pointer. Masking stores 0xFF123456 as 0x123456,
// so a colour set here cannot be mistaken for CLR_INVALID when it is returned later.
COLORREF ReplaceColour(HDC dc, COLORREF GdiDeviceContext::*field, COLORREF colour) {
    if (!dc)
        return CLR_INVALID;
    const COLORREF previous = dc->*field;
    dc->*field = colour & 0xFFFFFF;
    return previous;
}

} // namespace

COLORREF SetTextColor(HDC dc, COLORREF colour) { return ReplaceColour(dc, &GdiDeviceContext::textColour, colour); }

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    return ReplaceColour(dc, &GdiDeviceContext::backgroundColour, colour);
}

int32_t SetBkMode(HDC dc, int32_t mode) {
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    const int32_t previous = dc->backgroundMode;
    dc->backgroundMode = mode;
    return previous;
}

int32_t SetStretchBltMode(HDC dc, int32_t mode) {
    // The range test relies on the stretch modes being consecutive numbers from BLACKONWHITE to
    // HALFTONE. A refused mode leaves the current one in place.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    const int32_t previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

int32_t GetStretchBltMode(HDC dc) { return dc ? dc->stretchMode : 0; }
