// Fonts: faces found through fontconfig and opened by FreeType, sized as GDI sizes them, with
// their text metrics and a cache of rendered glyphs.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"

#include "platform/CodePage.h"

#include <fontconfig/fontconfig.h>
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <utility>

namespace {

// Pixels per em above this are clamped: one glyph image at this size is already 16 MB.
constexpr int64_t kMaxPixelsPerEm = 4096;
// GDI's cell height for a font asked with height 0.
constexpr int64_t kDefaultCellHeight = 16;
// Rendered glyphs kept per font before the cache starts again, and the coverage bytes they may
// hold: at the largest size one glyph is megabytes, so a count alone bounds nothing.
constexpr size_t kMaxCachedGlyphs = 4096;
// Two images of 4096 by 4096 pixels, 16 MB each, fill this exactly; one more byte of coverage
// starts the cache again.
constexpr size_t kMaxCachedBytes = size_t(32) << 20;

// The FreeType library and fontconfig's configuration, made on first use and kept for the
// process, as the system's own font tables are. Opening and closing faces share the library.
class FontLibrary {
public:
    // The library is built once, on the first call. If FreeType or fontconfig fails then, the
    // failure is kept: Open returns null from then on and does not try again.
    static FontLibrary& Get() {
        static FontLibrary library;
        return library;
    }

    // Turns the LOGFONTW into a fontconfig pattern, takes the best match and opens its file. Null
    // when the library is not up, nothing matches or FreeType refuses the file. The caller owns
    // the face and gives it back through Close.
    FT_Face Open(const LOGFONTW& logFont) {
        std::lock_guard<std::mutex> guard(lock);
        if (!ft || !config)
            return nullptr;
        FcPattern* pattern = FcPatternCreate();
        const std::string face = platform::Utf16ToUtf8(logFont.lfFaceName);
        // Families rank in the order they are added, so the requested name goes before the
        // fallback. With an empty name the fallback is the only family asked for.
        if (!face.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Fallback(logFont)));
        // Weight 0 or below means no preference and becomes 400; 5000 becomes 1000.
        const int32_t weight = logFont.lfWeight > 0 ? std::clamp(logFont.lfWeight, 1, 1000) : 400;
        FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
        FcPatternAddInteger(pattern, FC_SLANT, logFont.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // FcFontMatch expects a pattern that has been through both substitutions, the
        // configuration's rules first and the defaults for what is still unset after them.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        FT_Face opened = nullptr;
        // Points into match and is not a copy, so match may be destroyed only after FT_New_Face
        // has used the path.
        FcChar8* file = nullptr;
        int index = 0;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (FT_New_Face(ft, reinterpret_cast<const char*>(file), index, &opened) != 0)
                opened = nullptr;
        }
        if (match)
            FcPatternDestroy(match);
        return opened;
    }

    // Takes the same lock as Open, because FT_Done_Face changes the library's list of open faces.
    void Close(FT_Face face) {
        std::lock_guard<std::mutex> guard(lock);
        FT_Done_Face(face);
    }

private:
    FontLibrary() {
        if (FT_Init_FreeType(&ft) != 0)
            ft = nullptr;
        config = FcInitLoadConfigAndFonts();
    }

    // The low two bits of lfPitchAndFamily hold the pitch and the high four the family. A fixed
    // pitch wins over the family, so a fixed-pitch FF_ROMAN request still gets the monospaced
    // face.
    static const char* Fallback(const LOGFONTW& logFont) {
        const uint8_t family = logFont.lfPitchAndFamily & 0xF0;
        if ((logFont.lfPitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN)
            return "Liberation Mono";
        return family == FF_ROMAN ? "Liberation Serif" : "Liberation Sans";
    }

    std::mutex lock;
    FT_Library ft = nullptr;
    FcConfig* config = nullptr;
};

// The small allowance keeps floating-point noise from adding a row: 12.0000000001 gives 12, not
// 13.
int32_t Ceil(double v) { return int32_t(std::ceil(v - 1e-9)); }
int32_t Round(double v) { return int32_t(std::lround(v)); }

// Sizes the face as GDI sizes a font of this description and fills its metrics.
void SizeFont(GdiFontObject& font) {
    const LOGFONTW& lf = font.logFont;
    FT_Face face = font.face;
    // Each of these tables may be absent from a face and its pointer null, so every use below has
    // a substitute value.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    const double upem = face->units_per_EM ? face->units_per_EM : 2048;
    const double winAscent = os2 ? os2->usWinAscent : face->ascender;
    // FreeType's descender is negative below the baseline while usWinDescent is positive, hence
    // the sign change.
    const double winDescent = os2 ? os2->usWinDescent : -face->descender;
    const double cellPerEm = std::max(winAscent + winDescent, 1.0) / upem;

    const int64_t cellHeight = lf.lfHeight > 0 ? lf.lfHeight : kDefaultCellHeight;
    // A positive height is the whole cell, a negative one the em itself. With 2000 units per em
    // and ascent plus descent of 2400, cellPerEm is 1.2: height 24 gives 20 pixels per em, height
    // -24 gives 24. Widening before the negation keeps the lowest int32_t from overflowing.
    int64_t ppem = lf.lfHeight < 0 ? -int64_t(lf.lfHeight) : std::llround(cellHeight / cellPerEm);
    // Noted before the clamp, since a clamped font cannot fill the cell asked for and must take
    // its metrics from the size it really gets.
    const bool clamped = ppem < 1 || ppem > kMaxPixelsPerEm;
    ppem = std::clamp<int64_t>(ppem, 1, kMaxPixelsPerEm);
    int64_t xppem = ppem;
    // lfWidth asks for an average character width, which sets the horizontal size alone. Width 10
    // with an average of 1000 in 2000 units per em gives 20 pixels. The sign is ignored.
    if (lf.lfWidth != 0 && os2 && os2->xAvgCharWidth > 0)
        xppem = std::clamp<int64_t>(std::llround(std::abs(int64_t(lf.lfWidth)) * upem / os2->xAvgCharWidth), 1,
                                    kMaxPixelsPerEm);
    FT_Set_Pixel_Sizes(face, FT_UInt(xppem), FT_UInt(ppem));
    const double scale = double(ppem) / upem, xscale = double(xppem) / upem;

    TEXTMETRICW& tm = font.metrics;
    if (lf.lfHeight >= 0 && !clamped) {
        // A cell height is split between ascent and descent as asked, not taken from the whole
        // pixels per em that the glyphs are rendered at: rounding up both parts of the rounded
        // size made cells up to 2 pixels taller than asked.
        const double cellScale = double(cellHeight) / std::max(winAscent + winDescent, 1.0);
        tm.tmAscent = Round(winAscent * cellScale);
        tm.tmDescent = Round(winDescent * cellScale);
    } else {
        // An em height, or a clamped size, takes the metrics from the rendered size, rounded up so
        // that a partly covered row still counts. At 20 pixels per em and 2000 units, an ascent of
        // 1900 and a descent of 500 give 19 and 5.
        tm.tmAscent = Ceil(winAscent * scale);
        tm.tmDescent = Ceil(winDescent * scale);
    }
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // The part of the cell beyond the em: a height of 24 at 20 pixels per em leaves 4.
    tm.tmInternalLeading = std::max<int32_t>(tm.tmHeight - int32_t(ppem), 0);
    // The hhea line gap less what the Windows cell already adds over the hhea one. A gap of 200
    // with cells of 2400 and 2300 leaves 100 units; a negative rest becomes 0 below.
    const double lineGap = hhea ? hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender)) : 0;
    tm.tmExternalLeading = std::max(Round(lineGap * scale), 0);
    tm.tmAveCharWidth = os2 ? Round(os2->xAvgCharWidth * xscale) : Round(face->max_advance_width * xscale / 2);
    tm.tmMaxCharWidth = Ceil(face->max_advance_width * xscale);
    tm.tmWeight = os2 ? os2->usWeightClass : (lf.lfWeight > 0 ? lf.lfWeight : 400);
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = char16_t(os2 ? os2->usFirstCharIndex : 0x20);
    tm.tmLastChar = char16_t(os2 ? os2->usLastCharIndex : 0xFFFC);
    // The default and break characters exist only from version 2 of the OS/2 table on.
    tm.tmDefaultChar = char16_t(os2 && os2->version >= 2 ? os2->usDefaultChar : 0);
    tm.tmBreakChar = char16_t(os2 && os2->version >= 2 ? os2->usBreakChar : 0x20);
    tm.tmItalic = lf.lfItalic;
    tm.tmUnderlined = lf.lfUnderline;
    tm.tmStruckOut = lf.lfStrikeOut;
    const bool fixed = FT_IS_FIXED_WIDTH(face);
    uint8_t family = lf.lfPitchAndFamily & 0xF0;
    if (!family)
        family = fixed ? FF_MODERN : FF_SWISS;
    // Despite its name, TMPF_FIXED_PITCH is set for variable-pitch fonts, so a fixed face leaves
    // it clear.
    tm.tmPitchAndFamily = uint8_t((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE | family);
    tm.tmCharSet = lf.lfCharSet;

    font.underlineHeight = std::max(1, Round((post ? post->underlineThickness : upem / 20) * scale));
    font.underlineTop = std::max(1, Round((post ? -post->underlinePosition : upem / 10) * scale));
    // Keeps the underline inside the descent so it stays in the cell: with a descent of 5 and a
    // thickness of 1, the top is at most 4. A line thicker than the descent starts at 0.
    font.underlineTop = std::clamp(font.underlineTop, 0, std::max(tm.tmDescent - font.underlineHeight, 0));
    font.strikeHeight = std::max(1, Round((os2 ? os2->yStrikeoutSize : upem / 20) * scale));
    font.strikeTop = std::max(1, Round((os2 ? os2->yStrikeoutPosition : upem / 4) * scale));
}

// Made once with height 0, so with the default cell height, and kept for the process. Stays null
// if no face could be opened the first time.
HFONT DefaultFont() {
    static HFONT font = [] {
        LOGFONTW lf{};
        lf.lfWeight = 400;
        return CreateFontIndirectW(lf);
    }();
    return font;
}

} // namespace

HFONT CreateFontIndirectW(const LOGFONTW& logFont) {
    auto* font = new (std::nothrow) GdiFontObject;
    if (!font)
        return nullptr;
    font->logFont = logFont;
    // Ends the face name inside the array even when the caller filled all of it.
    font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    font->face = FontLibrary::Get().Open(font->logFont);
    if (!font->face) {
        delete font;
        return nullptr;
    }
    // Must come before the shaper is made, because HarfBuzz takes its scale from the face's size
    // at creation.
    SizeFont(*font);
    font->monochrome = logFont.lfQuality == NONANTIALIASED_QUALITY;
    font->shaper = hb_ft_font_create_referenced(font->face);
    // The same hinting target as RenderGlyph uses, so that shaped advances belong to the glyphs
    // drawn.
    hb_ft_font_set_load_flags(font->shaper, FT_LOAD_DEFAULT | (font->monochrome ? FT_LOAD_TARGET_MONO : 0));
    return font;
}

// Refuses null, a font still selected somewhere and the shared default font.
bool DeleteFont(HFONT font) {
    if (!font || font->selectCount > 0 || font == DefaultFont())
        return false;
    // The shaper holds its own reference to the face. Dropping it first leaves the last one to
    // Close, so the face is really freed under the library's lock.
    hb_font_destroy(font->shaper);
    FontLibrary::Get().Close(font->face);
    delete font;
    return true;
}

GdiFontObject* GdiCurrentFont(HDC dc) { return dc && dc->font ? dc->font : DefaultFont(); }

bool GetTextMetricsW(HDC dc, TEXTMETRICW& out) {
    GdiFontObject* font = dc ? GdiCurrentFont(dc) : nullptr;
    if (!font)
        return false;
    out = font->metrics;
    return true;
}

namespace {

// The coverage of a glyph as FreeType renders it; empty when it cannot.
GdiGlyphImage RenderGlyph(const GdiFontObject& font, uint32_t glyph) {
    GdiGlyphImage image;
    FT_Face face = font.face;
    const FT_Int32 load = FT_LOAD_DEFAULT | (font.monochrome ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, glyph, load) != 0 ||
        FT_Render_Glyph(face->glyph, font.monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return image;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // Colour and other bitmap formats are not converted; such a glyph gets an empty image.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        return image;
    image.left = face->glyph->bitmap_left;
    image.top = face->glyph->bitmap_top;
    image.width = int32_t(bitmap.width);
    image.height = int32_t(bitmap.rows);
    image.coverage.resize(size_t(image.width) * size_t(image.height));
    // Source rows may be padded, and monochrome ones pack eight pixels to a byte, so the source
    // steps by pitch and the output by width.
    const int32_t pitch = std::abs(bitmap.pitch);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = bitmap.buffer + size_t(y) * size_t(pitch);
        uint8_t* out = image.coverage.data() + size_t(y) * size_t(image.width);
        // Monochrome pixels run from the high bit down: x = 10 is bit 5 of byte 1. A set bit
        // becomes 255, so both modes leave the same kind of coverage.
        for (int32_t x = 0; x < image.width; ++x)
            out[x] = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x];
    }
    return image;
}

} // namespace

// The reference holds until a later call for this font empties the cache; adding other glyphs does
// not move it.
const GdiGlyphImage& GdiGlyph(GdiFontObject& font, uint32_t glyph) {
    auto found = font.glyphs.find(glyph);
    if (found != font.glyphs.end())
        return found->second;
    // A glyph that cannot be rendered is cached as an empty image too, so it is not tried again at
    // each use.
    GdiGlyphImage image = RenderGlyph(font, glyph);
    // The whole cache is dropped before the new image goes in, with no ordering by age. With 30 MB
    // held, a 4 MB image leaves just its own 4 MB.
    if (font.glyphs.size() >= kMaxCachedGlyphs || font.cachedBytes + image.coverage.size() > kMaxCachedBytes) {
        font.glyphs.clear();
        font.cachedBytes = 0;
    }
    // Counted before the move below, which takes the coverage out of image.
    font.cachedBytes += image.coverage.size();
    return font.glyphs.emplace(glyph, std::move(image)).first->second;
}
