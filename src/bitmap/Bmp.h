// CBmp: the base of the software bitmaps: top-down pixel rows on the library heap, the row layout,
// loading by file extension through the image readers, saving as BMP, and integer reduction.
#pragma once

#include "korvanel/bitmap/PixelFormats.h"

#include "foundation/core/Object.h"
#include "foundation/maths/Geometry.h"
#include "foundation/text/StrW.h"

#include <cstdint>

// Pixel (i, j) is column i, row j, row 0 at the top. Double rectangles use pixel-centre
// coordinates: the whole bitmap is {-0.5, -0.5, width - 0.5, height - 0.5}.
class CBmp : public CObject {
public:
    explicit CBmp(bool keepsDC) : keepsDC(keepsDC) {}
    ~CBmp() override;
    CBmp(const CBmp&) = delete;
    CBmp& operator=(const CBmp&) = delete;

    virtual int32_t GetHeight() const { return height; }
    virtual int32_t GetWidth() const { return width; }
    virtual int32_t GetPitch() const { return pitch; }
    // Pixel bytes, plus the object's own size when withObject is set.
    virtual uint32_t GetDataSize(bool withObject) const;
    virtual PixelFormat GetPixelFormat() const = 0;
    virtual void GetRect(RECT& out) const { out = {0, 0, width, height}; }
    virtual void GetRectD(SRectD& out) const { out = {-0.5, -0.5, width - 0.5, height - 0.5}; }
    virtual void GetSurfaceDesc(SSurfaceDesc& out) const { out = {GetPixelFormat(), pitch, width, height, 1}; }
    // By extension, ignoring case: ".bmp"; ".pcx", ".pcc", ".scr"; ".tga"; else 0x1001E. The picture is
    // reduced by `factor`; fileDesc (may be null) receives the file's description. After a failed
    // header read the bitmap keeps its size and pixels.
    virtual void LoadFromFile(const StrW& fileName, int32_t factor, bool withAlpha, SSurfaceDesc* fileDesc,
                              int32_t* error);
    virtual void LoadFromBmpFile(const StrW& fileName, int32_t factor, bool withAlpha, SSurfaceDesc* fileDesc,
                                 int32_t* error);
    virtual void LoadFromPcxFile(const StrW& fileName, int32_t factor, SSurfaceDesc* fileDesc, int32_t* error);
    virtual void LoadFromTgaFile(const StrW& fileName, int32_t factor, SSurfaceDesc* fileDesc, int32_t* error);
    // Through BmpSave, without palette; compression as BmpSave numbers it.
    virtual void SaveToBmpFile(const StrW& fileName, PixelFormat fileFormat, int32_t compression, int32_t* error);
    // A copy reduced by `factor` into dest; keepPartial keeps a last partial column and row.
    virtual void ScaleDown(CBmp* dest, int32_t factor, bool keepPartial);
    // New dimensions and fresh, uninitialised pixel memory; the same size does nothing.
    virtual void SetSize(int32_t newWidth, int32_t newHeight);

    uint8_t* GetBits() const { return bits; }
    double centreX = 0, centreY = 0; // (width / 2 - 0.5, height / 2 - 0.5)
    double halfDiagonal = 0;         // distance from the centre to the corners' circle

protected:
    const bool keepsDC; // kept for the interface; this platform has no device contexts
    int32_t height = 0;
    int32_t pitch = 0;
    uint8_t* bits = nullptr; // row 0; library heap, owned; null while empty
    int32_t width = 0;
};
