// Arbitrary text through the GDI layer's script calls as the 3D text renderer drives them: items,
// shaping with a glyph limit that doubles, placing, glyph extents and single glyphs drawn on a small
// DIB. Besides the sanitizers, the harness checks the items' order and the cluster map's range.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiScript.h"

#include <cstdlib>
#include <vector>

// fontconfig keeps blocks of its configuration unreachable for the process's life.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

// Line ends, spaces, Latin, Hebrew, Arabic, Han, Thai, marks, direction controls, halves of
// surrogate pairs and a character outside the basic plane.
const char16_t kAlphabet[] = {
    u'a',      u'W',      u' ',      u'\t',     u'1',      u',',      u'\u00E9', u'\u05D0',
    u'\u05E9', u'\u0627', u'\u0644', u'\u0301', u'\u05B8', u'\u200E', u'\u200F', u'\u202E',
    u'\u202C', u'\u200D', u'\u4E2D', u'\u0E2A', u'\u0E31', 0xD83D,    0xDE00,    0xD800,
    0xDFFF,    u'\u0000', u'\u0416', u'(',      u')',      u'\uFEFF',
};

void Check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    HFONT font = CreateFontIndirectW(LOGFONTW{});
    if (font)
        DeleteFont(font);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int32_t height = -int32_t(1 + data[0] % 40);
    const bool raw = data[1] & 1;
    std::vector<char16_t> text;
    for (size_t i = 2; i < size && text.size() < 300; i += raw ? 2 : 1)
        text.push_back(raw ? char16_t(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0))
                           : kAlphabet[data[i] % (sizeof kAlphabet / sizeof kAlphabet[0])]);
    const int32_t count = int32_t(text.size());
    if (count == 0)
        return 0;

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = 24;
    info.biHeight = -24;
    info.biPlanes = 1;
    info.biBitCount = 32;
    uint8_t* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(info, &bits);
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfQuality = ANTIALIASED_QUALITY;
    HFONT font = CreateFontIndirectW(lf);
    if (!bitmap || !dc || !font)
        std::abort();
    SelectBitmap(dc, bitmap);
    SelectFont(dc, font);

    // At least two items are asked for, as the call requires.
    std::vector<SCRIPT_ITEM> items(size_t(count) + 2);
    int32_t itemCount = 0;
    Check(ScriptItemize(text.data(), count, count + 1, nullptr, nullptr, items.data(), &itemCount) == USP_OK);
    Check(itemCount >= 1 && items[size_t(itemCount)].iCharPos == count && items[0].iCharPos == 0);
    SCRIPT_CACHE cache = nullptr;
    for (int32_t item = 0; item < itemCount; ++item) {
        const int32_t start = items[size_t(item)].iCharPos, length = items[size_t(item) + 1].iCharPos - start;
        Check(length > 0);
        SCRIPT_ANALYSIS analysis = items[size_t(item)].a;
        std::vector<uint16_t> glyphs(4), clusters(static_cast<size_t>(length));
        std::vector<SCRIPT_VISATTR> attributes(4);
        int32_t glyphCount = 0;
        HRESULT result;
        HDC shapeDC = nullptr;
        for (;;) {
            result = ScriptShape(shapeDC, &cache, text.data() + start, length, int32_t(glyphs.size()),
                                 &analysis, glyphs.data(), clusters.data(), attributes.data(), &glyphCount);
            if (result == USP_E_PENDING && !shapeDC) {
                shapeDC = dc;
            } else if (result == USP_E_OUTOFMEMORY) {
                glyphs.resize(glyphs.size() * 2);
                attributes.resize(glyphs.size());
            } else {
                break;
            }
        }
        if (result == USP_E_SCRIPT_NOT_IN_FONT)
            continue;
        Check(result == USP_OK && glyphCount > 0 && glyphCount <= int32_t(glyphs.size()));
        for (uint16_t c : clusters)
            Check(c < glyphCount);
        std::vector<int32_t> advances(static_cast<size_t>(glyphCount));
        std::vector<GOFFSET> offsets(static_cast<size_t>(glyphCount));
        Check(ScriptPlace(nullptr, &cache, glyphs.data(), glyphCount, attributes.data(), &analysis,
                          advances.data(), offsets.data(), nullptr) == USP_OK);
        for (int32_t g = 0; g < glyphCount; ++g) {
            ABC abc{};
            Check(ScriptGetGlyphABCWidth(nullptr, &cache, glyphs[size_t(g)], &abc) == USP_OK);
            const int32_t zero = 0;
            Check(ScriptTextOut(dc, &cache, -abc.abcA, 0, 0, nullptr, &analysis, nullptr, 0,
                                &glyphs[size_t(g)], 1, &zero, nullptr, &offsets[size_t(g)]) == USP_OK);
        }
    }
    ScriptFreeCache(&cache);
    SelectFont(dc, nullptr);
    SelectBitmap(dc, nullptr);
    DeleteDC(dc);
    DeleteFont(font);
    DeleteBitmap(bitmap);
    return 0;
}
