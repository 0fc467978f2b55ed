// Arbitrary text laid out and drawn by the GDI layer on a small DIB: measured, formatted in a
// rectangle with any flags, and drawn at a point with any alignment. Besides the sanitizers, the
// harness checks that clipped output stays in its rectangle and that row padding stays untouched.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

// fontconfig keeps blocks of its configuration unreachable for the process's life.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Coordinate() {
        const uint8_t kind = Byte();
        const int8_t small = int8_t(Byte());
        switch (kind & 7) {
        case 0: return INT32_MIN + (small & 3);
        case 1: return INT32_MAX - (small & 3);
        case 2: return int32_t(small) * 1000;
        default: return small;
        }
    }
    size_t Left() const { return size - at; }
    const uint8_t* Rest() const { return data + at; }

private:
    const uint8_t* data;
    size_t size, at = 0;
};

// Characters that make layout interesting: line ends, spaces, ampersands, Hebrew and Arabic, marks,
// direction controls, halves of surrogate pairs and a character outside the basic plane.
const char16_t kAlphabet[] = {
    u'a', u'W', u'i', u' ', u' ', u'\r', u'\n', u'\t', u'&', u'.', u'1', u'\u00E9', u'\u05D0', u'\u05E9', u'\u05DD',
    u'\u0627', u'\u0644', u'\u0645', u'\u0301', u'\u05B8', u'\u200E', u'\u200F', u'\u202E', u'\u202C', u'\u200D',
    u'\uFEFF', 0xD83D, 0xDE00, 0xD800, 0xDFFF, u'\u0000', u'\u4E2D',
};

std::vector<char16_t> Text(Input& in, bool fromAlphabet) {
    std::vector<char16_t> text;
    const size_t limit = 400;
    if (fromAlphabet) {
        while (in.Left() && text.size() < limit)
            text.push_back(kAlphabet[in.Byte() % (sizeof kAlphabet / sizeof kAlphabet[0])]);
    } else {
        const uint8_t* rest = in.Rest();
        for (size_t i = 0; i + 1 < in.Left() && text.size() < limit; i += 2)
            text.push_back(char16_t(rest[i] | rest[i + 1] << 8));
    }
    return text;
}

const char16_t* const kFaces[] = {u"", u"Arial", u"Times New Roman", u"Courier New", u"Tahoma"};

LOGFONTW FontOf(uint8_t height, uint8_t style) {
    LOGFONTW lf{};
    lf.lfHeight = int32_t(int8_t(height)) % 48;
    lf.lfWeight = (style & 1) ? 700 : 400;
    lf.lfItalic = style >> 1 & 1;
    lf.lfUnderline = style >> 2 & 1;
    lf.lfStrikeOut = style >> 2 & 1;
    lf.lfQuality = (style & 8) ? NONANTIALIASED_QUALITY : ANTIALIASED_QUALITY;
    const char16_t* face = kFaces[(style >> 4) % (sizeof kFaces / sizeof kFaces[0])];
    for (int i = 0; face[i]; ++i)
        lf.lfFaceName[i] = face[i];
    lf.lfPitchAndFamily = (style & 0x80) ? FIXED_PITCH : FF_ROMAN;
    return lf;
}

// A finding: the process stops where the sanitizers would.
void Check(bool holds) {
    if (!holds)
        std::abort();
}

// Pixels outside clip must equal those of before; row padding must stay zero.
void CheckUntouched(const GdiBitmapObject& bitmap, const std::vector<uint8_t>& before, const RECT& clip) {
    const int32_t bytes = bitmap.bitsPerPixel / 8;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        const uint8_t* row = bitmap.bits + size_t(y) * size_t(bitmap.pitch);
        const uint8_t* old = before.data() + size_t(y) * size_t(bitmap.pitch);
        for (int32_t b = bitmap.width * bytes; b < bitmap.pitch; ++b)
            Check(row[b] == 0);
        const bool rowInside = y >= clip.top && y < clip.bottom;
        for (int32_t x = 0; x < bitmap.width; ++x)
            if (!rowInside || x < clip.left || x >= clip.right)
                Check(std::memcmp(row + x * bytes, old + x * bytes, size_t(bytes)) == 0);
    }
}

std::vector<uint8_t> Snapshot(const GdiBitmapObject& bitmap) {
    return std::vector<uint8_t>(bitmap.bits, bitmap.bits + size_t(bitmap.pitch) * size_t(bitmap.height));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // fontconfig's configuration and the default font are made once, before any input runs, so
    // that the per-input leak check does not count them.
    HDC dc = CreateCompatibleDC(nullptr);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, tm);
    HFONT font = CreateFontIndirectW(FontOf(12, 0));
    if (font)
        DeleteFont(font);
    DeleteDC(dc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    static const uint16_t kDepths[] = {16, 24, 32};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = 1 + in.Byte() % 48;
    info.biHeight = -(1 + in.Byte() % 40);
    info.biPlanes = 1;
    info.biBitCount = kDepths[in.Byte() % 3];
    info.biCompression = BI_RGB;
    RECT rect;
    rect.left = in.Coordinate();
    rect.top = in.Coordinate();
    rect.right = in.Coordinate();
    rect.bottom = in.Coordinate();
    const uint32_t format = uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8;
    const uint8_t align = in.Byte(), options = in.Byte();
    const int32_t x = in.Coordinate(), y = in.Coordinate();
    const uint8_t height = in.Byte(), style = in.Byte(), mode = in.Byte();
    const std::vector<char16_t> text = Text(in, mode & 1);
    const int32_t length = int32_t(text.size());

    uint8_t* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(info, &bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectW(FontOf(height, style));
    if (!bitmap || !dc || !font)
        std::abort();
    SelectBitmap(dc, bitmap);
    SelectFont(dc, font);
    // Pixels start from the input so that blending meets every value.
    for (size_t i = 0; size && i < size_t(bitmap->pitch) * size_t(bitmap->height); ++i)
        if (int32_t(i % size_t(bitmap->pitch)) < bitmap->width * bitmap->bitsPerPixel / 8)
            bits[i] = data[i % size];
    SetTextAlign(dc, align & 0x1F);
    SetBkMode(dc, (mode & 2) ? OPAQUE : TRANSPARENT);
    SetTextColor(dc, 0x00FFFFFF & (uint32_t(height) * 0x010101u ^ uint32_t(style) << 8));
    SetBkColor(dc, 0x00123456u ^ uint32_t(mode) << 16);

    TEXTMETRICW tm;
    Check(GetTextMetricsW(dc, tm));
    SIZE extent;
    Check(GetTextExtentPoint32W(dc, text.data(), length, extent));
    Check(extent.cx >= 0 && extent.cy == tm.tmHeight);

    // Measuring draws nothing and only moves the right and bottom edges.
    std::vector<uint8_t> before = Snapshot(*bitmap);
    RECT measured = rect;
    const int32_t measuredHeight = DrawTextW(dc, text.data(), length, measured, format | DT_CALCRECT);
    Check(measuredHeight >= 0);
    Check(measured.left == rect.left && measured.top == rect.top);
    Check(measured.right >= rect.left && measured.bottom >= rect.top);
    CheckUntouched(*bitmap, before, RECT{0, 0, 0, 0});

    RECT drawn = rect;
    DrawTextW(dc, text.data(), length, drawn, format & ~DT_CALCRECT);
    CheckUntouched(*bitmap, before, (format & DT_NOCLIP) ? RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX} : rect);

    before = Snapshot(*bitmap);
    const uint32_t eto = options & (ETO_OPAQUE | ETO_CLIPPED);
    Check(ExtTextOutW(dc, x, y, eto, &rect, text.data(), length));
    CheckUntouched(*bitmap, before,
                   (eto & ETO_CLIPPED) ? rect : RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});

    SelectFont(dc, nullptr);
    SelectBitmap(dc, nullptr);
    DeleteDC(dc);
    DeleteFont(font);
    DeleteBitmap(bitmap);
    return 0;
}
