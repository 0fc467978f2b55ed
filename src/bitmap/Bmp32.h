// CBmp32: the working 32-bit bitmap (0xAARRGGBB pixels) with its row table, and compositing of one
// bitmap onto another: Draw in eight blend modes with nearest-neighbour stretching, projective
// DrawTransform, and the whole-bitmap operations.
#pragma once

#include "bitmap/Bmp.h"

#include "foundation/system/NightScreen.h"

#include "korvanel/foundation/Vectors.h"

// In Draw, DrawTransform and DrawRotated the object called is the source and the first argument the
// destination. Every rectangle and corner is clipped to the bitmaps: nothing is written outside
// their pixels whatever the arguments.
// The night scheme dims and restores a CBmp32 through its view.
class CBmp32 : public CBmpT<IBmp32>, public CBmp32View {
public:
    CBmp32(int32_t width, int32_t height, bool keepsDC);
    ~CBmp32() override;

    // Alpha bytes of rect (clipped to the bitmap) into a new library-heap array, and back (freeing it).
    uint8_t* AlphaBackup(const RECT& rect) const override;
    void AlphaRestore(const RECT& rect, uint8_t* backup) override;
    // Pixels and the row table (height + 1 pointers of this platform), plus the object when asked.
    uint32_t GetDataSize(bool withObject) const override;
    PixelFormat GetPixelFormat() const override { return pfA8R8G8B8; }
    // A zero width or height makes both 0.
    void SetSize(int32_t newWidth, int32_t newHeight) override;

    void CopyFrom(const IBmp32* src) override;
    // A copy of src whose longer side is max(a, b).
    void CopyFromScaled(const IBmp32* src, int32_t a, int32_t b) override;
    // dstRect of dest from srcRect of this bitmap (pixel-centre coordinates), stretched by nearest
    // neighbour when the sizes differ. Failures are rethrown as "CBmp32::Draw((...), ...)".
    void Draw(IBmp32* dest, const SRectD& dstRect, const SRectD& srcRect, int32_t mode,
              uint32_t param) const override;
    void DrawRotated(IBmp32* dest, const SDouble2& position, const RECT& srcRect, const SDouble2& pivot,
                     float angle, const SDouble2& scale, int32_t mode, uint32_t param) const override;
    // Resamples all of src into this bitmap at its current size (area resampling).
    void DrawScaled(const IBmp32* src) override;
    // srcRect of this bitmap onto the quadrilateral p0 (top-left) .. p3 (bottom-left) of dest.
    void DrawTransform(IBmp32* dest, const RECT& srcRect, const SDouble2& p0, const SDouble2& p1,
                       const SDouble2& p2, const SDouble2& p3, int32_t mode, uint32_t param) const override;
    void Fill(uint32_t colour) override;
    void FlipHorizontal() override;
    void FlipVertical() override;
    uint32_t* GetPixels() const override { return pixels; }
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    uint32_t* GetScanLine(int32_t row) const override { return rows[row]; }
    bool IsEqual(const IBmp32* other) const override;
    void SetAlpha(uint8_t alpha) override;
    // Pixels of key's colour get keyAlpha; all others otherAlpha.
    void SetAlphaByColorKey(uint8_t keyAlpha, uint8_t otherAlpha, uint32_t key) override;

    // Anti-aliased shapes in pixel-centre coordinates (polygons: pixel-edge coordinates, pixel i
    // covering [i, i + 1)); the colour's alpha scales everything drawn; all clipped to the bitmap.
    // width and flags are accepted and have no effect.
    void DrawCircle(const SDouble2& centre, double radius, uint32_t colour, double lineWidth,
                    int32_t flags) override;
    // False when nothing was drawn.
    bool DrawLine(const SDouble2& p0, const SDouble2& p1, uint32_t colour, double lineWidth,
                  int32_t flags) override;
    // Even-odd fill with 8 x 8 sub-samples per pixel.
    void DrawPolygon(const SDouble2* points, int32_t count, uint32_t colour) override;
    void DrawPolyline(const SDouble2* points, int32_t count, uint32_t colour, bool closed) override;
    // A filled rectangle with a border of borderWidth drawn inside its edge, anti-aliased.
    void DrawRect(const SRectD& rect, uint32_t borderColour, uint32_t fillColour,
                  double borderWidth) override;
    void SetPixelAA(double x, double y, uint32_t colour) override;

private:
    // A point at 16.16 position (x, y) spread over 2 x 2 pixels.
    void Point2x2(int64_t x, int64_t y, uint32_t colour);
    // One step of a Wu line: the pixel pair across the line at 16.16 position `at` of row or column `line`.
    void LinePair(int64_t at, int64_t line, bool vertical, uint32_t colour);
    void DrawClipped(CBmp32* dest, const SRectD& dstRect, const SRectD& srcRect, int32_t mode, uint32_t param) const;

    uint32_t* pixels = nullptr; // row 0
    uint32_t** rows = nullptr;  // height + 1 entries; library heap, owned
};

// The pair clipping of Draw: a is clipped to bounds b, its partner p cut in proportion. False when
// nothing remains.
bool ClipRectPair(SRectD& a, const SRectD& b, SRectD& p);

inline CBmp32* Bmp32Of(IBmp32* bitmap) {
    return static_cast<CBmp32*>(bitmap);
}
inline const CBmp32* Bmp32Of(const IBmp32* bitmap) {
    return static_cast<const CBmp32*>(bitmap);
}
