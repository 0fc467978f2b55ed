// CBmp16: row table, keyed copies and fills of 16-bit pixels.
#include "bitmap/Bmp16.h"

#include "foundation/core/Exception.h"
#include "foundation/core/MemMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Keeps 16-bit pixels reachable through a table of row pointers and copies and fills them mostly
// by whole rows. SetSize must rebuild that table whenever the base replaces the DIB, because the
// copies, the fills and GetScanLine all address pixels through it or the pointer set beside it.
// Bit 15 of a pixel acts as the key in keyed copies.
CBmp16::CBmp16(int32_t width, int32_t height, bool keepsDC) : CBmpT(keepsDC) {
    SetSize(width, height);
}

CBmp16::~CBmp16() { MemMgrHeapFree(rows); }

uint8_t* CBmp16::AlphaBackup(const RECT&) const { throw CException(u"CBmp16::AlphaBackup: not implemented"); }

void CBmp16::AlphaRestore(const RECT&, uint8_t*) { throw CException(u"CBmp16::AlphaRestore: not implemented"); }

uint32_t CBmp16::GetDataSize(bool withObject) const {
    return uint32_t(pitch) * uint32_t(height) + uint32_t(height + 1) * uint32_t(sizeof(uint16_t*)) +
           (withObject ? uint32_t(sizeof(*this)) : 0);
}

void CBmp16::SetSize(int32_t newWidth, int32_t newHeight) {
    // rows is tested too: a new object asked for 0 x 0 already has that size but no table yet.
    if (newWidth == width && newHeight == height && rows)
        return;
    MemMgrHeapFree(rows);
    // Cleared before the base call, which can throw; the destructor would otherwise free the table
    // a second time.
    rows = nullptr;
    CBmpT::SetSize(newWidth, newHeight);
    pixels = reinterpret_cast<uint16_t*>(bits);
    const int32_t count = std::max(height, 0) + 1;
    rows = static_cast<uint16_t**>(MemMgrHeapAllocOrThrow(size_t(count) * sizeof(uint16_t*)));
    for (int32_t j = 0; j < count; ++j)
        rows[j] = pixels ? reinterpret_cast<uint16_t*>(bits + int64_t(j) * pitch) : nullptr;
}

void CBmp16::Draw(IBmp16* destination, const RECT& dstRect, const RECT& srcRect, bool keyed) const {
    CBmp16* dest = Bmp16Of(destination);
    // The differences are taken in 64 bits so that extreme coordinates cannot overflow.
    if (int64_t(dstRect.right) - dstRect.left != int64_t(srcRect.right) - srcRect.left ||
        int64_t(dstRect.bottom) - dstRect.top != int64_t(srcRect.bottom) - srcRect.top)
        return;
    const int32_t sx0 = std::max(srcRect.left, 0), sy0 = std::max(srcRect.top, 0);
    const int32_t sx1 = std::min(srcRect.right, width), sy1 = std::min(srcRect.bottom, height);
    const int64_t dx = dstRect.left, dy = dstRect.top;
    // n and m are exclusive ends of the offsets, not counts: 10 source columns at dx = -3 give
    // skipX = 3, and offsets 3 to 9 land on columns 0 to 6.
    const int64_t n = std::min<int64_t>(int64_t(sx1) - sx0, dest->width - dx);
    const int64_t m = std::min<int64_t>(int64_t(sy1) - sy0, dest->height - dy);
    // Columns left of 0 and rows above 0 in dest are skipped.
    const int64_t skipX = std::max<int64_t>(0, -dx), skipY = std::max<int64_t>(0, -dy);
    for (int64_t k = skipY; k < m; ++k) {
        const uint16_t* in = rows[sy0 + k] + sx0;
        uint16_t* out = dest->GetScanLine(int32_t(dy + k));
        if (!keyed) {
            // Without this test a negative count would become a huge size_t. memmove allows a
            // bitmap to be drawn onto itself with overlapping rows.
            if (n > skipX)
                std::memmove(out + dx + skipX, in + skipX, size_t(n - skipX) * 2);
            continue;
        }
        for (int64_t i = skipX; i < n; ++i)
            if (!(in[i] & 0x8000))
                out[dx + i] = in[i];
    }
}

void CBmp16::FillRect(const SRectD& rect, uint16_t colour, uint32_t, uint32_t) {
    // Coordinates are brought into the bitmap's range first: CeilD of a huge value or NaN has no
    // integer.
    auto edge = [](double v, int32_t size) {
        return std::isnan(v) ? 0 : int32_t(std::ceil(std::clamp(v, -1.0, double(size) + 1)));
    };
    // The sides -0.5 and 3.5 round up to 0 and 4, which fills columns 0 to 3.
    const int32_t x0 = std::max(edge(rect.x0, width), 0), x1 = std::min(edge(rect.x1, width), width);
    const int32_t y0 = std::max(edge(rect.y0, height), 0), y1 = std::min(edge(rect.y1, height), height);
    if (x0 >= x1 || y0 >= y1)
        return;
    std::fill(rows[y0] + x0, rows[y0] + x1, colour);
    for (int32_t y = y0 + 1; y < y1; ++y)
        std::memcpy(rows[y] + x0, rows[y0] + x0, size_t(x1 - x0) * 2);
}

void CBmp16::Fill(uint16_t colour) {
    if (!pixels)
        return;
    std::fill(pixels, pixels + width, colour);
    int32_t done = 1;
    // Each pass copies the rows already filled, so the block doubles: height 5 is done with copies
    // of 1, 2 and 1 rows.
    while (done < height) {
        const int32_t block = std::min(done, height - done);
        std::memcpy(rows[done], rows[0], size_t(block) * size_t(pitch));
        done += block;
    }
}
