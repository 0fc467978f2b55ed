// Text on top of a window's frame: lines shaped by the GDI layer's script calls, glyphs rendered once
// into a shared A8 atlas texture, shaped strings cached per font and trimmed by how recently they
// were used (counted in window renders), and quads for the GUI batch.
#pragma once

#include "dxwrap/D3DWrappers.h"
#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/MemMgr.h"
#include "foundation/text/StrW.h"
#include "platform/gdi/GdiScript.h"

#include <cstdint>

class CBmp32;
class CQ3DDevice;
class CQ3DFont;
class CQ3DTexture;
class CQ3DTextRenderer;

struct SGlyphPlacement {
    SCRIPT_ANALYSIS analysis; // of the glyph's run
    int32_t x, y;             // glyph origin from the text's top left; y is the top of the line
    uint16_t glyph;           // glyph index in the font
    uint16_t reserved;        // 0
};

struct SGlyphEntry {
    float leftU, topV, rightU, bottomV; // the glyph's cell in the atlas
    int16_t a, b, c;                    // ABC widths of the cell, widened by one pixel on each side
};

// A block on the library heap that only grows.
template <class T>
struct SQ3DWorkBuffer {
    int32_t capacity = 0;
    T* data = nullptr;

    SQ3DWorkBuffer() = default;
    SQ3DWorkBuffer(const SQ3DWorkBuffer&) = delete;
    SQ3DWorkBuffer& operator=(const SQ3DWorkBuffer&) = delete;
    ~SQ3DWorkBuffer() { MemMgrHeapFree(data); }
    // At least n elements; keep: the first capacity elements survive, else the contents are undefined.
    void Reserve(int32_t n, bool keep);
};

class CQ3DTextLayout : public D3DHeapRecord {
public:
    CQ3DTextLayout* older = nullptr; // in the font's use list; null at the oldest end
    int32_t width = 0, height = 0;   // pixel size of the shaped text
    CItemArray<SGlyphPlacement> placements;
    CQ3DTextLayout* newer = nullptr; // null at the newest end
    StrW text;
    uint64_t lastUse = 0; // the renderer's use stamp when last asked for; all ones: to be deleted
};

// Made and deleted by the renderer only (GetFont, ReleaseFont).
class CQ3DFont : public D3DHeapRecord {
public:
    CQ3DFont() = default;
    ~CQ3DFont();
    CQ3DFont(const CQ3DFont&) = delete;
    CQ3DFont& operator=(const CQ3DFont&) = delete;

    // Valid until a later GetLayout of this font trims it.
    CQ3DTextLayout* GetLayout(const StrW& text);
    // One quad per glyph into the device's GUI batch; x and y are the text's top left in window
    // pixels. Outside an open batch (between RenderOverlays and EndOverlays) nothing is drawn.
    void DrawLayout(int32_t x, int32_t y, uint32_t colour, const CQ3DTextLayout* layout);
    int32_t LayoutCount() const { return layouts.count; }

    int32_t ascent = 0;
    int32_t layoutLimit = 4; // cached layouts above which old ones are trimmed
    int32_t descent = 0;
    CQ3DTextLayout emptyLayout; // returned for empty text, never cached
    int32_t externalLeading = 0;
    HFONT handle = nullptr; // owned
    CQ3DTextRenderer* owner = nullptr;
    StrW faceName;
    uint16_t glyphTable[65536]; // glyph index -> entry number; 0xFFFF when not in the atlas
    int32_t height = 0;
    int32_t internalLeading = 0, maxCharWidth = 0;
    int32_t requestedHeight = 0; // the LOGFONT height it was made with
    int32_t overhang = 0;
    int32_t referenceCount = 0;
    SCRIPT_CACHE scriptCache = nullptr;
    uint8_t style[2] = {0, 0};        // weight and italic flags; always regular
    int32_t rowX = -1, rowY = -1;     // the font's current atlas row; -1 when none
    CPtrList<CQ3DTextLayout> layouts; // sorted by text (code units), not owning
    CQ3DTextLayout* oldest = nullptr;
    CQ3DTextLayout* newest = nullptr;

private:
    void Trim();
    void Unlink(CQ3DTextLayout* layout);
    void LinkNewest(CQ3DTextLayout* layout);
    void Measure(CQ3DTextLayout* layout);
};

// One per device; single thread, the one that renders the device's windows.
class CQ3DTextRenderer : public D3DHeapRecord {
public:
    // Raises what the atlas, the scratch bitmap or the default font raise.
    explicit CQ3DTextRenderer(CQ3DDevice* device);
    ~CQ3DTextRenderer();
    CQ3DTextRenderer(const CQ3DTextRenderer&) = delete;
    CQ3DTextRenderer& operator=(const CQ3DTextRenderer&) = delete;

    // A font of that LOGFONT height with one more reference.
    CQ3DFont* GetFont(int32_t height);
    // One reference less; the font is deleted at none.
    void ReleaseFont(CQ3DFont* font);
    CQ3DTexture* Atlas() const { return atlas; }
    // Counted by the device once per window and frame.
    void CountRender() { ++useStamp; }

    // Shapes one line of text at line top y into the layout's placements.
    void ShapeLine(CQ3DFont* font, const char16_t* chars, int32_t count, int32_t y, CQ3DTextLayout* layout);
    // The glyph's atlas entry, rendered now and stored in the font's glyph table.
    uint16_t RenderGlyph(CQ3DFont* font, uint16_t glyph, const SCRIPT_ANALYSIS& analysis);

    struct SGlyphRecord {
        int32_t advance;
        GOFFSET offset;
        uint16_t glyph;
        SCRIPT_VISATTR attributes;
        SCRIPT_ANALYSIS analysis;
    };

    SQ3DWorkBuffer<int32_t> advances;
    SQ3DWorkBuffer<SGlyphRecord> glyphRecords;
    SQ3DWorkBuffer<uint16_t> glyphIndices;
    SQ3DWorkBuffer<GOFFSET> glyphOffsets;
    SQ3DWorkBuffer<SCRIPT_ITEM> items;
    SQ3DWorkBuffer<uint16_t> clusters;
    SQ3DWorkBuffer<SCRIPT_VISATTR> visualAttributes;
    CQ3DFont* defaultFont = nullptr;
    int32_t resetCount = 0;
    CItemArray<SGlyphEntry> glyphEntries;
    int32_t nextFreeRow = 0;      // y pixel where the next atlas row starts
    CPtrList<CQ3DFont> fonts;     // not owning
    CBmp32* scratch = nullptr;    // owned
    CQ3DTexture* atlas = nullptr; // through the texture manager
    uint64_t useStamp = 0;
    uint64_t lastResetStamp = 0; // 0: no reset since a font was last obtained or released
    CQ3DDevice* device;          // not owned

private:
    uint16_t AddGlyph(CQ3DFont* font, const ABC& abc, int32_t h);
    // Clears the atlas, or grows it when it overflowed again within four renders of each window (or
    // when a cell of w by h would not fit it at all), up to the device's largest texture. Raises
    // CException when the cell does not fit even that.
    void ResetAtlas(int32_t w, int32_t h);
    void GrowAtlas();
    void NextAtlasSize(uint32_t* width, uint32_t* height) const;
    bool CanGrowAtlas() const;
    void DeleteFont(CQ3DFont* font);
};
