// CBmp32: row table, Draw with pair clipping and nearest-neighbour stretching, projective
// DrawTransform, and the whole-bitmap operations.
#include "bitmap/Bmp32.h"

#include "bitmap/BmpBlendTables.h"
#include "bitmap/HeapBlock.h"
#include "bitmap/ImageScale.h"
#include "foundation/core/Exception.h"
#include "foundation/core/MemMgr.h"
#include "foundation/maths/Angles.h"
#include "foundation/maths/Numeric.h"
#include "foundation/text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Combines n source pixels into n destination pixels by the mode; codes outside 0-7 do nothing.
void BlendRow(int32_t mode, uint32_t* dst, const uint32_t* src, int32_t n, uint32_t param) {
    // param matters to three modes: bmBlendAlphaFactor takes its low byte, and the two colorize
    // modes take all of it.
    switch (mode) {
    // memmove, because source and destination rows overlap when a bitmap is drawn onto itself.
    case bmBlendCopy: std::memmove(dst, src, size_t(n) * 4); break;
    case bmBlendMask: BmpBlend.rowMask(dst, src, n); break;
    case bmBlendAlpha: BmpBlend.rowAlpha(dst, src, n); break;
    case bmBlendMaxAlpha: BmpBlend.rowMaxAlpha(dst, src, n); break;
    case bmBlendAlphaFactor: BmpBlend.rowAlphaFactor(dst, src, n, param & 0xFF); break;
    case bmBlendDisabled: BmpBlend.rowDisabled(dst, src, n); break;
    case bmBlendColorize: BmpBlend.rowColorize(dst, src, n, param); break;
    case bmBlendColorizeMask: BmpBlend.rowColorizeMask(dst, src, n, param); break;
    default: break;
    }
}

// NaN and infinity have no integer value, so DrawClipped asks this before it rounds coordinates to
// pixels.
bool Finite(const SRectD& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// One side of the pair clipping: a0 below b0 is moved to it and the partner's side moved by the
// same fraction of its extent.
bool ClipSide(double& a0, double& a1, double b0, bool low, double& p0, double& p1) {
    const bool beyond = low ? a0 < b0 : a1 > b0;
    // An empty or reversed interval that does not cross the bound also passes here, so the caller
    // must test for one itself.
    if (!beyond)
        return true;
    // Keeps the division below from meeting a zero or negative extent.
    if (a0 >= a1)
        return false;
    // t is the share of the interval that is cut off. With a from 0 to 10, b0 = 2 and p from 100
    // to 200, t is 0.2 and p0 moves to 120.
    const double t = (low ? b0 - a0 : a1 - b0) / (a1 - a0);
    // The whole interval lies beyond the bound, so nothing is left to draw.
    if (t >= 1)
        return false;
    const double extent = p1 - p0;
    if (low) {
        a0 = b0;
        p0 += t * extent;
    } else {
        a1 = b0;
        p1 -= t * extent;
    }
    return true;
}

StrW Decimals(double value) { return FloatToStrDecimals(0, 16, 0, value); }

} // namespace

// Cuts a to b one side at a time and moves the matching side of p along, so the scale between a
// and p is kept. On false the clipping stopped at the first side that left nothing, and a and p
// may already be partly changed.
bool ClipRectPair(SRectD& a, const SRectD& b, SRectD& p) {
    return ClipSide(a.x0, a.x1, b.x0, true, p.x0, p.x1) && ClipSide(a.y0, a.y1, b.y0, true, p.y0, p.y1) &&
           ClipSide(a.x0, a.x1, b.x1, false, p.x0, p.x1) && ClipSide(a.y0, a.y1, b.y1, false, p.y0, p.y1);
}

CBmp32::CBmp32(int32_t width, int32_t height, bool keepsDC) : CBmpT(keepsDC) {
    SetSize(width, height);
}

// Only the row table is freed here; the pixels belong to the base, which deletes the DIB.
CBmp32::~CBmp32() { MemMgrHeapFree(rows); }

uint32_t CBmp32::GetDataSize(bool withObject) const {
    // The row table holds height + 1 addresses of this platform's size.
    return uint32_t(pitch) * uint32_t(height) + uint32_t(height + 1) * uint32_t(sizeof(uint32_t*)) +
           (withObject ? uint32_t(sizeof(*this)) : 0);
}

void CBmp32::SetSize(int32_t newWidth, int32_t newHeight) {
    // Negative sizes are taken as empty too: no caller can mean them.
    if (newWidth <= 0 || newHeight <= 0)
        newWidth = newHeight = 0;
    if (newWidth != width || newHeight != height) {
        MemMgrHeapFree(rows);
        rows = nullptr;
        CBmpT::SetSize(newWidth, newHeight);
        pixels = reinterpret_cast<uint32_t*>(bits);
    }
    // Tested apart from the size, so that a table is also built when the size is unchanged but no
    // table exists yet.
    if (!rows) {
        rows = static_cast<uint32_t**>(MemMgrHeapAllocOrThrow(size_t(height + 1) * sizeof(uint32_t*)));
        // A 32-bit row needs no padding, so the pitch is 4 * width and rows can be stepped in
        // pixels. The operations that treat the pixels as one block rely on this too. The extra
        // last entry is the address just past the last row.
        for (int32_t j = 0; j <= height; ++j)
            rows[j] = pixels ? pixels + int64_t(j) * width : nullptr;
    }
}

// Returns one alpha byte for each pixel of rect inside the bitmap, row by row, in a block from the
// library heap. AlphaRestore works out the same clipping again to index the block, so it needs the
// same rect and an unchanged bitmap size.
uint8_t* CBmp32::AlphaBackup(const RECT& rect) const {
    RECT r;
    const RECT all = {0, 0, width, height};
    RectIntersect(rect, all, r);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // At least one byte is requested, so an empty area still yields a block to hand back.
    auto* backup = static_cast<uint8_t*>(MemMgrHeapAllocOrThrow(size_t(std::max(w * h, 1))));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            backup[y * w + x] = uint8_t(rows[r.top + y][r.left + x] >> 24);
    return backup;
}

// Puts the saved alpha back and leaves the colours drawn in the meantime. It frees backup, so each
// block can be restored only once.
void CBmp32::AlphaRestore(const RECT& rect, uint8_t* backup) {
    RECT r;
    const RECT all = {0, 0, width, height};
    RectIntersect(rect, all, r);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& p = rows[r.top + y][r.left + x];
            // A pixel 0x00123456 with a saved byte of 0x80 becomes 0x80123456.
            p = (p & 0x00FFFFFFu) | (uint32_t(backup[y * w + x]) << 24);
        }
    MemMgrHeapFree(backup);
}

void CBmp32::CopyFrom(const IBmp32* source) {
    const CBmp32* src = Bmp32Of(source);
    SetSize(src->width, src->height);
    // Equal widths mean equal pitches, so one copy covers all rows.
    if (pixels)
        std::memcpy(pixels, src->pixels, size_t(pitch) * size_t(height));
}

// Resizes this bitmap so that its longer side matches the larger of a and b, with the source's
// proportions, and fills it through Draw.
void CBmp32::CopyFromScaled(const IBmp32* source, int32_t a, int32_t b) {
    const CBmp32* src = Bmp32Of(source);
    const int32_t longer = std::max(src->width, src->height);
    if (longer <= 0) {
        SetSize(0, 0);
        return;
    }
    const double scale = double(std::max(a, b)) / longer;
    // A source of 200 x 100 with a = 50 and b = 80 has scale 0.4 and gives 80 x 40. A side that
    // rounds to 0, as with 1000 x 1 scaled to 100, leaves the bitmap empty.
    SetSize(RoundD(src->width * scale), RoundD(src->height * scale));
    SRectD mine, theirs;
    GetRectD(mine);
    src->GetRectD(theirs);
    src->Draw(this, mine, theirs, bmBlendCopy, 0);
}

void CBmp32::Draw(IBmp32* destination, const SRectD& dstRect, const SRectD& srcRect, int32_t mode,
                  uint32_t param) const {
    CBmp32* dest = Bmp32Of(destination);
    try {
        DrawClipped(dest, dstRect, srcRect, mode, param);
        // The return stays inside the try, so the code after the handlers runs only when an
        // exception was caught. Exceptions of other types pass through unchanged.
        return;
    } catch (const CException&) {
    } catch (const std::bad_alloc&) {
    }
    // Any failure inside the drawing comes back as one text naming every argument.
    StrW text = StrW(u"CBmp32::Draw((") + IntToStr(width) + u"x" + IntToStr(height) + u"), (" +
                IntToStr(dest->width) + u"x" + IntToStr(dest->height) + u"), (" + Decimals(dstRect.x0) + u", " +
                Decimals(dstRect.y0) + u", " + Decimals(dstRect.x1) + u", " + Decimals(dstRect.y1) + u"), (" +
                Decimals(srcRect.x0) + u", " + Decimals(srcRect.y0) + u", " + Decimals(srcRect.x1) + u", " +
                Decimals(srcRect.y1) + u"), " + IntToStr(mode) + u", $" + UIntToStr(param, 16) + u")";
    throw CException(text);
}

// Clips both rectangles in floating point, rounds them to whole pixels, then blends row by row,
// either one to one or stretched. An unknown mode or a rectangle with NaN or infinity draws
// nothing.
void CBmp32::DrawClipped(CBmp32* dest, const SRectD& dstRect, const SRectD& srcRect, int32_t mode,
                         uint32_t param) const {
    if (mode < bmBlendCopy || mode > bmBlendColorizeMask || !Finite(dstRect) || !Finite(srcRect))
        return;
    SRectD src = srcRect, dst = dstRect, srcBounds, dstBounds;
    GetRectD(srcBounds);
    dest->GetRectD(dstBounds);
    // First the source is cut to this bitmap and dst follows, then dst is cut to dest and src
    // follows. Both steps are needed because either rectangle may stick out of its own bitmap.
    if (!ClipRectPair(src, srcBounds, dst) || !ClipRectPair(dst, dstBounds, src))
        return;
    if (!(src.x0 < src.x1 && src.y0 < src.y1) || !Finite(src) || !Finite(dst))
        return;
    // Adding 0.5 turns pixel-centre edges into column numbers with an exclusive end: -0.5 and 9.5
    // become 0 and 10.
    const int32_t sl = RoundD(src.x0 + 0.5), st = RoundD(src.y0 + 0.5);
    const int32_t sr = RoundD(src.x1 + 0.5), sb = RoundD(src.y1 + 0.5);
    const int32_t dl = std::max(RoundD(dst.x0 + 0.5), 0), dt = std::max(RoundD(dst.y0 + 0.5), 0);
    const int32_t dr = std::min(RoundD(dst.x1 + 0.5), dest->width), db = std::min(RoundD(dst.y1 + 0.5), dest->height);
    const int32_t dW = dr - dl, dH = db - dt;
    if (dW <= 0 || dH <= 0)
        return;
    // Equal sizes after rounding need no sampling, so whole source rows go to BlendRow directly.
    if (dW == sr - sl && dH == sb - st) {
        for (int32_t k = 0; k < dH; ++k)
            BlendRow(mode, dest->rows[dt + k] + dl, rows[st + k] + sl, dW, param);
        return;
    }
    // Nearest neighbour in 64-bit steps: one source pixel is dW² units across and dH² down.
    const int64_t unitX = int64_t(dW) * dW, unitY = int64_t(dH) * dH;
    // One destination column advances extent / dW source pixels, which is extent * dW in these
    // units. Stretching 3 columns to 6 gives unitX = 36 and stepX = 18, so the positions 0, 18,
    // 36, 54, 72 and 90 read columns 0, 0, 1, 1, 2 and 2.
    const int64_t stepX = RoundDToI64((src.x1 - src.x0) * dW), stepY = RoundDToI64((src.y1 - src.y0) * dH);
    const int64_t startX = FloorDToI64(double(unitX) * (src.x0 + 0.5));
    int64_t posY = FloorDToI64(double(unitY) * (src.y0 + 0.5));
    // Every row samples the same columns: their indices are stepped once. The step's rounding may
    // reach one past the last pixel, so sampling is held inside the bitmap.
    HeapBlock<uint32_t> gathered(dW), columns(dW);
    int64_t posX = startX;
    for (int32_t i = 0; i < dW; ++i, posX += stepX)
        columns.data[i] = uint32_t(std::clamp<int64_t>(posX / unitX, 0, width - 1));
    for (int32_t y = dt; y < db; ++y, posY += stepY) {
        const uint32_t* row = rows[std::clamp<int64_t>(posY / unitY, 0, height - 1)];
        // BlendRow wants its source pixels side by side, so the samples of the row are collected
        // first.
        for (int32_t i = 0; i < dW; ++i)
            gathered.data[i] = row[columns.data[i]];
        BlendRow(mode, dest->rows[y] + dl, gathered.data, dW, param);
    }
}

// Scales the corners of srcRect about pivot, rotates them and moves them so that pivot lands on
// position. The corners run top-left, top-right, bottom-right, bottom-left, which is the order
// DrawTransform takes as p0 to p3.
void CBmp32::DrawRotated(IBmp32* dest, const SDouble2& position, const RECT& srcRect, const SDouble2& pivot,
                         float angle, const SDouble2& scale, int32_t mode, uint32_t param) const {
    float s, c;
    SinCosF(angle, s, c);
    const double xs[4] = {double(srcRect.left), double(srcRect.right), double(srcRect.right), double(srcRect.left)};
    const double ys[4] = {double(srcRect.top), double(srcRect.top), double(srcRect.bottom), double(srcRect.bottom)};
    SDouble2 corners[4];
    for (int i = 0; i < 4; ++i) {
        const double x = scale.x * (xs[i] - pivot.x), y = scale.y * (ys[i] - pivot.y);
        // Rows grow downwards, so a quarter turn with s = 1 and c = 0 sends (1, 0) to (0, 1),
        // which is clockwise on the screen.
        corners[i] = {c * x - s * y + position.x, s * x + c * y + position.y};
    }
    DrawTransform(dest, srcRect, corners[0], corners[1], corners[2], corners[3], mode, param);
}

// Fills this bitmap at its present size from the whole source. Unlike CopyFromScaled it does not
// resize, so the proportions follow this bitmap.
void CBmp32::DrawScaled(const IBmp32* source) {
    const CBmp32* src = Bmp32Of(source);
    ImageScaleArea(pixels, width, height, src->pixels, src->width, src->height);
}

namespace {

// Row-vector 3 x 3 matrices: (x, y, w) = (u, v, 1) x m.
struct M3 {
    // Row 2 holds the translation and column 2 the perspective terms.
    double m[3][3];
};

// With row vectors the left factor acts first: the product applies a, then b.
M3 Multiply(const M3& a, const M3& b) {
    M3 r = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Adjugate over determinant; the identity when the determinant is below 1e-6 in size.
M3 Inverse(const M3& a) {
    const auto& m = a.m;
    M3 adj;
    adj.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    adj.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    adj.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    adj.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    adj.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    adj.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    adj.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    adj.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    adj.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double det = m[0][0] * adj.m[0][0] + m[0][1] * adj.m[1][0] + m[0][2] * adj.m[2][0];
    // Written as a negated comparison so that a NaN determinant gives the identity too.
    if (!(std::fabs(det) >= 1e-6))
        return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (auto& row : adj.m)
        for (double& v : row)
            v /= det;
    return adj;
}

// The unit square onto the quadrilateral p0 (0, 0), p1 (1, 0), p2 (1, 1), p3 (0, 1).
M3 SquareToQuad(const SDouble2& p0, const SDouble2& p1, const SDouble2& p2, const SDouble2& p3) {
    const double sx = p0.x - p1.x + p2.x - p3.x, sy = p0.y - p1.y + p2.y - p3.y;
    // The corners form a parallelogram, so the map is affine and its last column stays 0, 0, 1.
    if (sx == 0 && sy == 0)
        return {{{p1.x - p0.x, p1.y - p0.y, 0}, {p2.x - p1.x, p2.y - p1.y, 0}, {p0.x, p0.y, 1}}};
    // den is 0 when p1, p2 and p3 lie on one line. The zero matrix returned then has determinant
    // 0, for which Inverse gives the identity.
    const double den = (p1.x - p2.x) * (p3.y - p2.y) - (p3.x - p2.x) * (p1.y - p2.y);
    if (den == 0)
        return {};
    // g and h bend the map so that (1, 1) lands on p2. For (0, 0), (4, 0), (2, 2), (0, 2), sx is
    // -2, sy is 0 and den is -4, so g = 0 and h = 1; (1, 1) then gives (4, 4, 2), which is the
    // point (2, 2).
    const double g = ((p3.y - p2.y) * sx - (p3.x - p2.x) * sy) / den;
    const double h = ((p1.x - p2.x) * sy - (p1.y - p2.y) * sx) / den;
    return {{{p1.x - p0.x + g * p1.x, p1.y - p0.y + g * p1.y, g},
             {p3.x - p0.x + h * p3.x, p3.y - p0.y + h * p3.y, h},
             {p0.x, p0.y, 1}}};
}

// Stepping values beyond this are no picture at all; they would also overflow the 64-bit steps.
constexpr double kStepLimit = 1099511627776.0; // 2^40

} // namespace

// Draws srcRect onto the quadrilateral p0 to p3 by walking the destination pixels and mapping each
// one back into the source. Pixels that map outside srcRect or outside this bitmap are left as
// they are. Neighbouring hits are gathered into runs, so that BlendRow works on several pixels at
// once.
void CBmp32::DrawTransform(IBmp32* destination, const RECT& srcRect, const SDouble2& p0, const SDouble2& p1,
                           const SDouble2& p2, const SDouble2& p3, int32_t mode, uint32_t param) const {
    CBmp32* dest = Bmp32Of(destination);
    if (mode == bmBlendMaxAlpha)
        throw CException(u"CBmp32::DrawTransform: bmBlendMaxAlpha not implemented");
    if (mode == bmBlendDisabled)
        throw CException(u"CBmp32::DrawTransform: bmBlendDisabled not implemented");
    if (mode < bmBlendCopy || mode > bmBlendColorizeMask)
        return;
    const SRectD s = {srcRect.left - 0.5, srcRect.top - 0.5, srcRect.right - 0.5, srcRect.bottom - 0.5};
    SRectD bounds, overlap;
    GetRectD(bounds);
    // Only the yes or no is used: the map below needs the unclipped rectangle, because p0 to p3
    // belong to its corners.
    if (!RectIntersect_d(s, bounds, overlap))
        return;
    for (const SDouble2* p : {&p0, &p1, &p2, &p3})
        if (!std::isfinite(p->x) || !std::isfinite(p->y))
            return;
    // Destination box, inside dest.
    const double minX = std::max(std::floor(std::min({p0.x, p1.x, p2.x, p3.x})), 0.0);
    const double minY = std::max(std::floor(std::min({p0.y, p1.y, p2.y, p3.y})), 0.0);
    const double maxX = std::min(std::ceil(std::max({p0.x, p1.x, p2.x, p3.x})), double(dest->width - 1));
    const double maxY = std::min(std::ceil(std::max({p0.y, p1.y, p2.y, p3.y})), double(dest->height - 1));
    if (minX > maxX || minY > maxY)
        return;
    // The box was cut to dest while still in doubles, so these conversions cannot overflow however
    // far out the corners lie.
    const int32_t xmin = int32_t(minX), ymin = int32_t(minY), xmax = int32_t(maxX), ymax = int32_t(maxY);

    const double sw = s.x1 - s.x0, sh = s.y1 - s.y0;
    // Sends the edges s.x0 and s.x1 to 0 and 1, and the same for y.
    const M3 toUnit = {{{1 / sw, 0, 0}, {0, 1 / sh, 0}, {-s.x0 / sw, -s.y0 / sh, 1}}};
    // The product leads from source to unit square to quadrilateral; its inverse leads from a
    // destination pixel to a source position.
    M3 m = Inverse(Multiply(toUnit, SquareToQuad(p0, p1, p2, p3)));
    for (auto& row : m.m)
        for (double& v : row) {
            // Fixed point with 10 fraction bits. u, v and w are scaled alike, so the quotients u /
            // w and v / w keep their value.
            v *= 1024;
            // The negated comparison also refuses NaN.
            if (!(std::fabs(v) < kStepLimit))
                return;
        }
    const int64_t dU = RoundDToI64(m.m[0][0]), dV = RoundDToI64(m.m[0][1]), dW = RoundDToI64(m.m[0][2]);
    // Sampled pixels are gathered into runs and blended a run at a time.
    HeapBlock<uint32_t> run(int64_t(xmax) - xmin + 1);
    // srcRect cut to this bitmap: the test against these limits keeps the reads through source
    // inside the pixels.
    const int64_t left = std::max<int64_t>(srcRect.left, 0), right = std::min<int64_t>(srcRect.right, width);
    const int64_t top = std::max<int64_t>(srcRect.top, 0), bottom = std::min<int64_t>(srcRect.bottom, height);
    // Strips of destination columns keep the source pixels that neighbouring rows read in the cache.
    constexpr int32_t kStripWidth = 256;
    uint32_t* const* const source = rows;
    uint32_t* const gathered = run.data;
    for (int32_t strip = xmin; strip <= xmax; strip += kStripWidth) {
        const int32_t last = int32_t(std::min<int64_t>(int64_t(strip) + kStripWidth - 1, xmax));
        for (int32_t y = ymin; y <= ymax; ++y) {
            // The row's start is rounded at xmin and stepped exactly from there, strip or not.
            int64_t u = RoundDToI64(xmin * m.m[0][0] + y * m.m[1][0] + m.m[2][0]);
            int64_t v = RoundDToI64(xmin * m.m[0][1] + y * m.m[1][1] + m.m[2][1]);
            int64_t w = RoundDToI64(xmin * m.m[0][2] + y * m.m[1][2] + m.m[2][2]);
            // Within 32 bits over the whole row (true for any picture-sized map) the divisions take
            // the faster 32-bit form; the quotients are the same.
            const int64_t steps = int64_t(xmax) - xmin;
            auto fits = [&](int64_t start, int64_t step) {
                // The values change linearly along the row, so checking both ends covers every
                // column between. Leaving out INT32_MIN itself also avoids its division by -1,
                // which has no 32-bit result.
                const int64_t end = start + step * steps;
                return start > INT32_MIN && start < INT32_MAX && end > INT32_MIN && end < INT32_MAX;
            };
            const bool narrow = fits(u, dU) && fits(v, dV) && fits(w, dW);
            const bool affine = dW == 0 && w == 1024;
            const int64_t skipped = int64_t(strip) - xmin;
            u += skipped * dU;
            v += skipped * dV;
            w += skipped * dW;
            uint32_t* out = dest->rows[y];
            int32_t runStart = strip, runLength = 0;
            // Takes the division as a parameter, so the kind is chosen once for the row and not
            // tested at each pixel.
            auto walk = [&](auto divide) {
                for (int32_t x = strip; x <= last; ++x, u += dU, v += dV, w += dW) {
                    bool inside = false;
                    // With w = 0 the pixel has no source position, and dividing would fail; it
                    // counts as a miss.
                    if (w != 0) {
                        const int64_t su = divide(u, w), sv = divide(v, w);
                        if (su >= left && su < right && sv >= top && sv < bottom) {
                            if (runLength == 0)
                                runStart = x;
                            gathered[runLength++] = source[sv][su];
                            inside = true;
                        }
                    }
                    // A miss ends the run: what was gathered is blended at its start column, and
                    // the next hit begins a new run.
                    if (!inside && runLength) {
                        BlendRow(mode, out + runStart, gathered, runLength, param);
                        runLength = 0;
                    }
                }
            };
            // An affine map keeps w at 1.0 (1024) along the row: a division by a constant, which
            // the compiler turns into shifts with the same truncation toward zero.
            if (affine)
                walk([](int64_t a, int64_t) { return a / 1024; });
            else if (narrow)
                walk([](int64_t a, int64_t b) { return int64_t(int32_t(a) / int32_t(b)); });
            else
                walk([](int64_t a, int64_t b) { return a / b; });
            // The loop blends only on a miss, so a run that reaches the strip's last column is
            // still pending here.
            if (runLength)
                BlendRow(mode, out + runStart, gathered, runLength, param);
        }
    }
}

void CBmp32::Fill(uint32_t colour) {
    if (!pixels)
        return;
    for (int32_t i = 0; i < width; ++i)
        pixels[i] = colour;
    // Row 0 copied into blocks that double in size.
    int32_t done = 1;
    while (done < height) {
        // block is at most done, so the copy reads only rows that are already filled.
        const int32_t block = std::min(done, height - done);
        std::memcpy(rows[done], rows[0], size_t(block) * size_t(pitch));
        done += block;
    }
}

void CBmp32::FlipHorizontal() {
    // An empty bitmap needs no test: SetSize makes both sides 0 when either is, so the loop does
    // not run.
    for (int32_t j = 0; j < height; ++j)
        std::reverse(rows[j], rows[j] + width);
}

void CBmp32::FlipVertical() {
    if (!pixels)
        return;
    HeapBlock<uint32_t> row(width);
    // Rows are swapped in pairs from the outside in. With height 5, rows 0 and 4 and rows 1 and 3
    // trade places and row 2 stays.
    for (int32_t j = 0; j < height / 2; ++j) {
        std::memcpy(row.data, rows[j], size_t(pitch));
        std::memcpy(rows[j], rows[height - 1 - j], size_t(pitch));
        std::memcpy(rows[height - 1 - j], row.data, size_t(pitch));
    }
}

bool CBmp32::IsEqual(const IBmp32* otherBitmap) const {
    const CBmp32* other = Bmp32Of(otherBitmap);
    if (width != other->width || height != other->height)
        return false;
    // Alpha bytes are compared as well as colours. Two empty bitmaps are equal.
    return !pixels || std::memcmp(pixels, other->pixels, size_t(pitch) * size_t(height)) == 0;
}

void CBmp32::SetAlpha(uint8_t alpha) {
    // An empty bitmap gives 0, so its null pixel pointer is not touched.
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

void CBmp32::SetAlphaByColorKey(uint8_t keyAlpha, uint8_t otherAlpha, uint32_t key) {
    const size_t count = size_t(width) * size_t(height);
    // The key's top byte is dropped so that a key given with alpha still matches: 0xFF00FF00
    // matches the pixel 0x8000FF00, which becomes 0x0000FF00 when keyAlpha is 0.
    key &= 0x00FFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t colour = pixels[i] & 0x00FFFFFFu;
        pixels[i] = colour | (uint32_t(colour == key ? keyAlpha : otherAlpha) << 24);
    }
}
