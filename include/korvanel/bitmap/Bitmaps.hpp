// Software bitmaps as C++ hosts reach them: KvInterfaceOf<IBmp32> of a Bmp32Create handle,
// KvInterfaceOf<IBmp16> of a Bmp16Create handle; ObjectDelete frees them. Only the engine implements
// these classes: a bitmap a host passes in must come from the engine.
//
// Pixel (i, j) is column i, row j, row 0 at the top. Integer rectangles (RECT) have right and bottom
// exclusive; double rectangles (SRectD) use pixel-centre coordinates, the whole bitmap being
// {-0.5, -0.5, width - 0.5, height - 0.5}. Failures raise the library's exception.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/bitmap/Bitmaps.h"
#include "korvanel/bitmap/GdiRecords.h"
#include "korvanel/bitmap/PixelFormats.h"
#include "korvanel/foundation/Geometry.h"
#include "korvanel/foundation/Strings.h"
#include "korvanel/foundation/Vectors.h"

// Blend modes of IBmp32's Draw, DrawRotated and DrawTransform.
enum BlendMode : int32_t {
    bmBlendCopy = 0,
    bmBlendMask = 1,
    bmBlendAlpha = 2,
    bmBlendMaxAlpha = 3,
    bmBlendAlphaFactor = 4, // param: opacity 0-255 in its low byte
    bmBlendDisabled = 5,
    bmBlendColorize = 6,     // param: colour 0xAARRGGBB
    bmBlendColorizeMask = 7, // param: colour 0xAARRGGBB
};

// What every software bitmap does. Text calls take a font that the caller owns (null: the device
// context's default font) and leave the device context as they found it.
class IBmp : public CObject {
public:
    // The alpha channel of rect (clipped) kept aside in a new array around GDI text, and put back
    // (freeing the array).
    virtual uint8_t* AlphaBackup(const RECT& rect) const = 0;
    virtual void AlphaRestore(const RECT& rect, uint8_t* backup) = 0;
    // A memory device context with the pixels selected; nested calls share one until the last
    // DCRelease.
    virtual HDC DCCreate() = 0;
    virtual void DCRelease() = 0;
    // srcRect of the bitmap onto dstRect of dc, stretched when the sizes differ.
    virtual void DrawToDC(HDC dc, const RECT& dstRect, const RECT& srcRect) = 0;
    // align = 3 x horizontal (left, centre, right) + vertical (top, baseline, bottom).
    virtual void TextOut(const StrW& text, int32_t x, int32_t y, HFONT font, COLORREF color,
                         int32_t align) = 0;
    // align = 3 x horizontal + vertical (top, centre, bottom); mode 0 single line, 1 word break,
    // 2 single line with end ellipsis, 3 and 4 measure as 0 and 1 (rect receives the size).
    virtual void DrawText(const StrW& text, RECT& rect, HFONT font, COLORREF color, int32_t align,
                          int32_t mode, bool keepAlpha) = 0;
    // Null when none is held.
    virtual HDC GetDC() const = 0;
    virtual int32_t GetHeight() const = 0;
    // Pixel bytes and row table, plus the object's own size when withObject is set.
    virtual uint32_t GetDataSize(bool withObject) const = 0;
    // Bytes from one row to the next.
    virtual int32_t GetPitch() const = 0;
    virtual PixelFormat GetPixelFormat() const = 0;
    virtual void GetRect(RECT& out) const = 0;
    virtual void GetRectD(SRectD& out) const = 0;
    virtual void GetSurfaceDesc(SSurfaceDesc& out) const = 0;
    virtual void GetTextExtent(const StrW& text, HFONT font, SIZE& out) = 0;
    virtual void GetTextMetrics(HFONT font, TEXTMETRICW& out) = 0;
    virtual int32_t GetWidth() const = 0;
    // By extension, ignoring case: ".bmp"; ".pcx", ".pcc", ".scr"; ".tga"; else 0x1001E. The picture is
    // reduced by `factor`; fileDesc (may be null) receives the file's description.
    virtual void LoadFromFile(const StrW& fileName, int32_t factor, bool withAlpha, SSurfaceDesc* fileDesc,
                              int32_t* error) = 0;
    virtual void LoadFromBmpFile(const StrW& fileName, int32_t factor, bool withAlpha, SSurfaceDesc* fileDesc,
                                 int32_t* error) = 0;
    virtual void LoadFromPcxFile(const StrW& fileName, int32_t factor, SSurfaceDesc* fileDesc,
                                 int32_t* error) = 0;
    virtual void LoadFromTgaFile(const StrW& fileName, int32_t factor, SSurfaceDesc* fileDesc,
                                 int32_t* error) = 0;
    // As BmpSave, without palette.
    virtual void SaveToBmpFile(const StrW& fileName, PixelFormat fileFormat, int32_t compression,
                               int32_t* error) = 0;
    // A copy reduced by `factor` into dest; keepPartial keeps a last partial column and row.
    virtual void ScaleDown(IBmp* dest, int32_t factor, bool keepPartial) = 0;
    // New dimensions and fresh, uninitialised pixels; the same size does nothing.
    virtual void SetSize(int32_t width, int32_t height) = 0;
};

// A1R5G5B5 words. No alpha around text (AlphaBackup and AlphaRestore throw) and no blending.
class IBmp16 : public IBmp {
public:
    // srcRect to dest at dstRect's top-left, only when the two rectangles have equal sizes. keyed:
    // source pixels with bit 15 set are not written.
    virtual void Draw(IBmp16* dest, const RECT& dstRect, const RECT& srcRect, bool keyed) const = 0;
    // Accepted and ignored.
    virtual void DrawBlended(IBmp16* dest, const SRectD& dstRect, const SRectD& srcRect, int32_t mode,
                             uint32_t param) const = 0;
    // Does nothing and answers false.
    virtual bool DrawBlendedChecked(IBmp16* dest, const SRectD& dstRect, const SRectD& srcRect, int32_t mode,
                                    uint32_t param) const = 0;
    // The two reserved values are ignored.
    virtual void FillRect(const SRectD& rect, uint16_t colour, uint32_t reserved1, uint32_t reserved2) = 0;
    virtual void Fill(uint16_t colour) = 0;
    virtual uint16_t* GetPixels() const = 0;
    // row may be the height: the address one row past the last.
    virtual uint16_t* GetScanLine(int32_t row) const = 0;
};

// 0xAARRGGBB pixels. In Draw, DrawRotated and DrawTransform the object called is the source and the
// first argument the destination; everything is clipped to the bitmaps.
class IBmp32 : public IBmp {
public:
    virtual void CopyFrom(const IBmp32* src) = 0;
    // A copy of src whose longer side is max(a, b).
    virtual void CopyFromScaled(const IBmp32* src, int32_t a, int32_t b) = 0;
    // Stretched by nearest neighbour when the sizes differ.
    virtual void Draw(IBmp32* dest, const SRectD& dstRect, const SRectD& srcRect, int32_t mode,
                      uint32_t param) const = 0;
    // Anti-aliased; the colour's alpha scales everything drawn. lineWidth and flags have no effect.
    virtual void DrawCircle(const SDouble2& centre, double radius, uint32_t colour, double lineWidth,
                            int32_t flags) = 0;
    // False when nothing was drawn.
    virtual bool DrawLine(const SDouble2& p0, const SDouble2& p1, uint32_t colour, double lineWidth,
                          int32_t flags) = 0;
    // Even-odd fill; pixel-edge coordinates (pixel i covers [i, i + 1)).
    virtual void DrawPolygon(const SDouble2* points, int32_t count, uint32_t colour) = 0;
    virtual void DrawPolyline(const SDouble2* points, int32_t count, uint32_t colour, bool closed) = 0;
    // A filled rectangle with a border of borderWidth inside its edge.
    virtual void DrawRect(const SRectD& rect, uint32_t borderColour, uint32_t fillColour,
                          double borderWidth) = 0;
    virtual void DrawRotated(IBmp32* dest, const SDouble2& position, const RECT& srcRect,
                             const SDouble2& pivot, float angle, const SDouble2& scale, int32_t mode,
                             uint32_t param) const = 0;
    // Resamples all of src into this bitmap at its current size.
    virtual void DrawScaled(const IBmp32* src) = 0;
    // srcRect onto the quadrilateral p0 (top-left) .. p3 (bottom-left) of dest.
    virtual void DrawTransform(IBmp32* dest, const RECT& srcRect, const SDouble2& p0, const SDouble2& p1,
                               const SDouble2& p2, const SDouble2& p3, int32_t mode,
                               uint32_t param) const = 0;
    virtual void Fill(uint32_t colour) = 0;
    virtual void FlipHorizontal() = 0;
    virtual void FlipVertical() = 0;
    virtual uint32_t* GetPixels() const = 0;
    virtual uint32_t* GetScanLine(int32_t row) const = 0;
    // Different sizes are unequal without comparing pixels.
    virtual bool IsEqual(const IBmp32* other) const = 0;
    virtual void SetAlpha(uint8_t alpha) = 0;
    // Pixels of key's colour get keyAlpha; all others otherAlpha.
    virtual void SetAlphaByColorKey(uint8_t keyAlpha, uint8_t otherAlpha, uint32_t key) = 0;
    virtual void SetPixelAA(double x, double y, uint32_t colour) = 0;
};
