// CBmp16: the 16-bit software bitmap (A1R5G5B5 words) with its row table, keyed copies and fills.
#pragma once

#include "bitmap/Bmp.h"

class CBmp16 : public CBmpT<IBmp16> {
public:
    CBmp16(int32_t width, int32_t height, bool keepsDC);
    ~CBmp16() override;

    // Throw "not implemented": 16-bit bitmaps keep no alpha around text.
    uint8_t* AlphaBackup(const RECT& rect) const override;
    void AlphaRestore(const RECT& rect, uint8_t* backup) override;
    // Pixels and the row table (height + 1 pointers of this platform), plus the object when asked.
    uint32_t GetDataSize(bool withObject) const override;
    PixelFormat GetPixelFormat() const override { return pfA1R5G5B5; }
    void SetSize(int32_t newWidth, int32_t newHeight) override;

    // srcRect to dest at dstRect's top-left, clipped to both bitmaps; only when the two rectangles
    // have equal sizes. keyed: source pixels with bit 15 set are not written.
    void Draw(IBmp16* dest, const RECT& dstRect, const RECT& srcRect, bool keyed) const override;
    // Accepted and ignored: 16-bit bitmaps do not blend.
    void DrawBlended(IBmp16*, const SRectD&, const SRectD&, int32_t, uint32_t) const override {}
    bool DrawBlendedChecked(IBmp16*, const SRectD&, const SRectD&, int32_t, uint32_t) const override {
        return false;
    }
    // Pixels x from CeilD(x0) to CeilD(x1) - 1 and likewise y, clipped to the bitmap.
    void FillRect(const SRectD& rect, uint16_t colour, uint32_t reserved1, uint32_t reserved2) override;
    void Fill(uint16_t colour) override;
    uint16_t* GetPixels() const override { return pixels; }
    // row may be the height: the address one row past the last.
    uint16_t* GetScanLine(int32_t row) const override { return rows[row]; }

private:
    uint16_t* pixels = nullptr; // row 0
    uint16_t** rows = nullptr;  // height + 1 entries; library heap, owned
};

inline CBmp16* Bmp16Of(IBmp16* bitmap) {
    return static_cast<CBmp16*>(bitmap);
}
