// CBmpT: the base of the software bitmaps: a top-down DIB section with an optional memory device
// context, text drawn and measured on it, blits into other device contexts, the row layout,
// loading by file extension through the image readers, saving as BMP, and integer reduction.
#pragma once

#include "korvanel/bitmap/Bitmaps.hpp"
#include "korvanel/bitmap/PixelFormats.h"

#include "foundation/core/Object.h"
#include "foundation/maths/Geometry.h"
#include "foundation/text/StrW.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>

// Pixel (i, j) is column i, row j, row 0 at the top. Double rectangles use pixel-centre
// coordinates: the whole bitmap is {-0.5, -0.5, width - 0.5, height - 0.5}.
//
// Text calls take a font that the caller owns (null: the device context's default font) and a
// COLORREF. They use the held device context, or a temporary one for the call, and leave the
// context's font and state as they found them.
//
// The base is a template over the bitmap's interface (IBmp16 or IBmp32), so that each bitmap has one
// CObject; it is instantiated for those two in Bmp.cpp and BmpDeviceContext.cpp.
template <class Interface>
class CBmpT : public Interface {
public:
    // keepsDC: hold a device context for as long as there are pixels.
    explicit CBmpT(bool keepsDC) : keepsDC(keepsDC) {}
    ~CBmpT() override;
    CBmpT(const CBmpT&) = delete;
    CBmpT& operator=(const CBmpT&) = delete;

    // A memory device context with the DIB selected; nested calls share one until the last
    // DCRelease. Raises "CBmp::DCCreate: ..." when it cannot be made.
    HDC DCCreate() override;
    void DCRelease() override;
    // srcRect of the bitmap onto dstRect of dc, stretched by dc's stretch mode when the sizes differ.
    void DrawToDC(HDC dc, const RECT& dstRect, const RECT& srcRect) override;
    // One line at (x, y); align = 3 x horizontal (left, centre, right) + vertical (top, baseline,
    // bottom); other codes are left-top.
    void TextOut(const StrW& text, int32_t x, int32_t y, HFONT font, COLORREF color, int32_t align) override;
    // Text in rect; align = 3 x horizontal + vertical (top, centre, bottom); mode 0 single line, 1 word
    // break, 2 single line with end ellipsis, 3 and 4 measure as 0 and 1 (rect receives the size).
    // keepAlpha keeps the alpha channel under the text.
    void DrawText(const StrW& text, RECT& rect, HFONT font, COLORREF color, int32_t align, int32_t mode,
                  bool keepAlpha) override;
    HDC GetDC() const override { return dc; } // null when none is held

    int32_t GetHeight() const override { return height; }
    int32_t GetWidth() const override { return width; }
    int32_t GetPitch() const override { return pitch; }
    // Pixel bytes, plus the object's own size when withObject is set.
    uint32_t GetDataSize(bool withObject) const override;
    void GetRect(RECT& out) const override { out = {0, 0, width, height}; }
    void GetRectD(SRectD& out) const override { out = {-0.5, -0.5, width - 0.5, height - 0.5}; }
    void GetSurfaceDesc(SSurfaceDesc& out) const override {
        out = {this->GetPixelFormat(), pitch, width, height, 1};
    }
    // {0, 0} for an empty text.
    void GetTextExtent(const StrW& text, HFONT font, SIZE& out) override;
    void GetTextMetrics(HFONT font, TEXTMETRICW& out) override;
    // By extension, ignoring case: ".bmp"; ".pcx", ".pcc", ".scr"; ".tga"; else 0x1001E. The picture is
    // reduced by `factor`; fileDesc (may be null) receives the file's description. After a failed
    // header read the bitmap keeps its size and pixels.
    void LoadFromFile(const StrW& fileName, int32_t factor, bool withAlpha, SSurfaceDesc* fileDesc,
                      int32_t* error) override;
    void LoadFromBmpFile(const StrW& fileName, int32_t factor, bool withAlpha, SSurfaceDesc* fileDesc,
                         int32_t* error) override;
    void LoadFromPcxFile(const StrW& fileName, int32_t factor, SSurfaceDesc* fileDesc,
                         int32_t* error) override;
    void LoadFromTgaFile(const StrW& fileName, int32_t factor, SSurfaceDesc* fileDesc,
                         int32_t* error) override;
    // Through BmpSave, without palette; compression as BmpSave numbers it.
    void SaveToBmpFile(const StrW& fileName, PixelFormat fileFormat, int32_t compression,
                       int32_t* error) override;
    // A copy reduced by `factor` into dest; keepPartial keeps a last partial column and row.
    void ScaleDown(IBmp* dest, int32_t factor, bool keepPartial) override;
    // New dimensions and fresh, uninitialised pixel memory; the same size does nothing.
    void SetSize(int32_t newWidth, int32_t newHeight) override;

    uint8_t* GetBits() const { return bits; }
    double centreX = 0, centreY = 0; // (width / 2 - 0.5, height / 2 - 0.5)
    double halfDiagonal = 0;         // distance from the centre to the corners' circle

protected:
    HBITMAP dib = nullptr; // owns the pixels; null while empty
    const bool keepsDC;
    int32_t dcLockCount = 0; // DCCreate calls not yet matched by DCRelease
    HDC dc = nullptr;        // the DIB selected; null when none is held
    int32_t height = 0;
    int32_t pitch = 0;
    uint8_t* bits = nullptr; // row 0, in the DIB; null while empty
    int32_t width = 0;
};

// The bitmap behind an IBmp: every IBmp is a CBmp16 or a CBmp32 of the engine.
template <class Interface>
CBmpT<Interface>* BmpOf(Interface* bitmap) {
    return static_cast<CBmpT<Interface>*>(bitmap);
}
