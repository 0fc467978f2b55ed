// Grid sets: tile placement on the first tile's cells, merged windows, the banded overview, the set
// file in either structured-data form, and the sea flood fill written as new files.
#include "grid/Gridset.h"

#include "grid/Grid.h"
#include "grid/GridConvert.h"
#include "grid/MvGridFile.h"

#include "bitmap/HeapBlock.h"
#include "foundation/containers/StrWList.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"
#include "foundation/io/Stream.h"
#include "foundation/maths/Numeric.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"
#include "geodesy/GeodeticRef.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The first value of a set file. ReadFromFile compares it before it reads anything else and stops
// with 0x10020 on a difference, so a changed text would shut out set files saved before.
constexpr char16_t kFileId[] = u"Mervale Gridset";
constexpr uint32_t kFileVersion = 0x01000000;
constexpr char16_t kFloodDescription[] = u"Created by Mervale Gridset floodfiller";
// Tiles must fall on whole cells of the first tile within this much of a cell (the float32 0.001).
constexpr double kCellTolerance = double(0.001f);

// Rectangles are half-open, so tiles that only touch do not intersect: 0..10 and 10..20 give left
// = right = 10 and false. On false *out is left as it was; out may be null when only the answer
// matters.
bool Intersect(const SGridRect& a, const SGridRect& b, SGridRect* out) {
    const SGridRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return false;
    if (out)
        *out = r;
    return true;
}

// Grows the bounds and never shrinks them. Starting from {0, 0, 0, 0} is right only because the
// first tile has its corner at the origin; AddFile and RemoveFile both keep it there.
void Include(SGridRect* bounds, const SGridRect& r) {
    bounds->left = std::min(bounds->left, r.left);
    bounds->top = std::min(bounds->top, r.top);
    bounds->right = std::max(bounds->right, r.right);
    bounds->bottom = std::max(bounds->bottom, r.bottom);
}

// Parameters are compared exactly, without a tolerance. The count n taken from a also holds for b,
// because the projections were found equal first.
bool SameReference(const GeodeticRef& a, const GeodeticRef& b) {
    if (a.projection != b.projection || !GeodeticDatumIsEqualParams(a.datum, b.datum))
        return false;
    double pa[4], pb[4];
    const int32_t n = GeodeticRefProjectionParams(a, pa);
    GeodeticRefProjectionParams(b, pb);
    for (int32_t i = 0; i < n; ++i)
        if (pa[i] != pb[i])
            return false;
    return true;
}

// Accepts a value just above or just below a whole number: 5.0004 passes by f, 4.9995 by 1 - f =
// 0.0005, and 5.01 fails both. The absolute value lets negative positions, left of or above the
// first tile, follow the same rule.
bool NearWhole(double v) {
    const double f = FracD(std::fabs(v));
    return f <= kCellTolerance || 1 - f <= kCellTolerance;
}

bool SameNameAnyCase(const StrW& a, const StrW& b) { return a.length == b.length && a.ToUpper().Equals(b.ToUpper()); }

// The set file's reader: "StatsWritten" may be missing, and the values after it must still read.
class CGridsetFileReader : public CKDQFileReader {
public:
    using CKDQFileReader::CKDQFileReader;
    // On a miss the reading position goes back to where the value was looked for.
    bool ReadOptionalBool(const char16_t* name, uint8_t* value, int32_t* error) {
        // The reader's place is held in the cursor and, when there is a body stream, in that
        // stream's position too. Both are saved before the attempt, since ReadBool may move them
        // even when it fails.
        const char16_t* savedCursor = cursor;
        const int64_t savedPosition = body ? body->GetPosition() : 0;
        if (ReadBool(name, value, error))
            return true;
        cursor = savedCursor;
        if (body) {
            // A separate slot, so that the seek cannot overwrite the error of the miss, which the
            // caller still gets and has to clear.
            int32_t seekError = 0;
            body->Seek(savedPosition, 0, &seekError);
        }
        return false;
    }
};

struct GridsetReaderDeleter {
    void operator()(CGridsetFileReader* r) const { delete r; }
};
struct GridsetWriterDeleter {
    void operator()(CKDQFileWriter* w) const { delete w; }
};

} // namespace

// One region of the flood fill with its fill mask (1 fillable, 2 filled, 4 visited).
struct SFloodRegion {
    // In set pixels, like the tile rectangles, so a region may span several tiles.
    SGridRect rect;
    int32_t w, h;
    uint8_t* fill; // w * h bytes on the library heap, null when the region has no cells
};

namespace {

// Columns first to last, both included, still to be probed on a row next to a run that has been
// filled.
struct SFillSpan {
    int32_t row, first, last;
};

// The span fill of one seed over a region's fill mask: four-neighbour runs of fillable cells.
void FillFromSeed(uint8_t* fill, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    auto visit = [&](int32_t x, int32_t y) {
        uint8_t& cell = fill[int64_t(y) * w + x];
        if (cell & 4)
            return false;
        cell |= 4;
        if (cell & 1) {
            // The assignment drops bits 1 and 4. A fillable cell goes 1, 5, 2 and returns true; a
            // second visit makes it 6 and returns false, because bit 1 is gone. Filled cells
            // therefore hold 2 or 6 and must be tested with & 2, not compared with 2.
            cell = 2;
            return true;
        }
        return false;
    };
    CItemArray<SFillSpan> stack;
    stack.SetCapacity(std::max(h, 1));
    auto pushAround = [&](int32_t y, int32_t xl, int32_t xr) {
        if (y > 0)
            stack.Add({y - 1, xl, xr});
        if (y < h - 1)
            stack.Add({y + 1, xl, xr});
    };
    // The result is not used: a seed on a cell that is not fillable stays unfilled, but its
    // neighbours are still probed and the fill can start from them.
    visit(sx, sy);
    int32_t xl = sx, xr = sx;
    while (xl > 0 && visit(xl - 1, sy))
        --xl;
    while (xr < w - 1 && visit(xr + 1, sy))
        ++xr;
    pushAround(sy, xl, xr);
    while (stack.count > 0) {
        // Taken by value, because pushAround reuses the freed slot and may make the stack grow.
        const SFillSpan span = stack.data[--stack.count];
        int32_t x = span.first;
        while (x < w && x <= span.last) {
            if (!visit(x, span.row)) {
                ++x;
                continue;
            }
            int32_t left = x, right = x;
            // Only a run at the start of the span can reach further left. For a later x the cell
            // to its left has just been probed and refused.
            if (x == span.first && x > 0)
                while (left > 0 && visit(left - 1, span.row))
                    --left;
            while (right < w - 1 && visit(right + 1, span.row))
                ++right;
            // The row the span came from is pushed again as well: the run may reach beyond the
            // span at either end, and the fill can flow back from there. Cells already visited
            // simply return false.
            pushAround(span.row, left, right);
            // Cell right + 1 has ended the run, so it need not be probed again. With a span of
            // 3..8 and a run of 1..5, cell 6 was refused and the search goes on at 7.
            x = right + 2;
        }
    }
}

} // namespace

// Leaves rect empty; AddFile sets it once the calibration checks have passed.
CGridsetFile::CGridsetFile(CGridset* owner, const StrW& fileName, int32_t* error) : set(owner) {
    *error = 0;
    file = ObjectCreate<CGridFile>(fileName, 2, error);
}

CGridsetFile::~CGridsetFile() { delete file; }

CGridset::~CGridset() {
    for (int32_t i = 0; i < tiles.count; ++i)
        delete tiles.data[i];
}

// Opens the file, checks that it fits the cells of the first tile and only then changes the bounds
// and the list. Every error return comes before that, so a refused file leaves the set as it was,
// and the unique_ptr frees the tile.
void CGridset::AddFile(const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    for (int32_t i = tiles.count - 1; i >= 0; --i)
        if (SameNameAnyCase(tiles.data[i]->file->fileName, *fileName)) {
            *error = kErrorListDuplicate;
            return;
        }
    std::unique_ptr<CGridsetFile> tile(ObjectCreate<CGridsetFile>(this, *fileName, error));
    if (*error != 0)
        return;
    CGridFile* file = tile->file;
    // Also refused for the first tile: a tile's place is a plain rectangle in set pixels, and two
    // opposite corners are enough to find it only while no grid is turned.
    if (file->calibration.GetAngle() != 0.0) {
        *error = kErrorRotatedGrid;
        return;
    }
    const int32_t w = file->cols, h = file->rows;
    if (tiles.count == 0) {
        tile->rect = {0, 0, w, h};
    } else {
        CGridFile* first = tiles.data[0]->file;
        // The corners go from this file's projected coordinates straight into the first tile's
        // calibration, which makes sense only when both use the same reference.
        if (!SameReference(*first->calibration.GetGeodeticRef(), *file->calibration.GetGeodeticRef())) {
            *error = kErrorDatumMismatch;
            return;
        }
        // Two opposite corners are carried through projected coordinates into the first tile's
        // pixels. For a tile of 100 by 50 cells, corners at (200.0004, 0) and (300.0002, 50) give
        // the rectangle {200, 0, 300, 50}.
        const SDouble2 corners[2] = {{0, 0}, {double(w), double(h)}};
        SDouble2 at[2];
        for (int k = 0; k < 2; ++k) {
            SDouble2 proj;
            file->calibration.PixelToProj(&proj, &corners[k]);
            first->calibration.ProjToPixel(&at[k], &proj);
        }
        for (const double v : {at[0].x, at[0].y, at[1].x, at[1].y})
            if (!NearWhole(v)) {
                *error = kErrorCalibrationMismatch;
                return;
            }
        const int32_t x0 = RoundEvenD(at[0].x), y0 = RoundEvenD(at[0].y);
        // Whole-cell corners alone do not prove equal cells. A tile 100 cells wide whose cells are
        // twice as large spans 200 cells of the first tile and is refused here, as is a mirrored
        // one, whose span is negative.
        if (RoundEvenD(at[1].x) - x0 != w || RoundEvenD(at[1].y) - y0 != h) {
            *error = kErrorCalibrationMismatch;
            return;
        }
        tile->rect = {x0, y0, x0 + w, y0 + h};
    }
    Include(&bounds, tile->rect);
    tiles.Add(tile.release());
}

// Needed after a removal because Include cannot shrink. It relies on tile 0 standing at the
// origin, so RemoveFile moves the rectangles before calling it.
void CGridset::RebuildBounds() {
    bounds = {0, 0, 0, 0};
    for (int32_t i = 0; i < tiles.count; ++i)
        Include(&bounds, tiles.data[i]->rect);
}

void CGridset::RemoveFile(int32_t index) {
    if (index < 0 || index >= tiles.count)
        return;
    // Tile 0 defines the set's pixel origin and its calibration serves the geographic conversions.
    // When it goes, tile 1 takes over and the rest move with it: tiles at (200, 0) and (300, 50)
    // come to (0, 0) and (100, 50). Set pixel coordinates that a caller kept from before are then
    // out of date.
    if (index == 0 && tiles.count > 1) {
        const int32_t dx = tiles.data[1]->rect.left - tiles.data[0]->rect.left;
        const int32_t dy = tiles.data[1]->rect.top - tiles.data[0]->rect.top;
        for (int32_t i = 1; i < tiles.count; ++i) {
            SGridRect& r = tiles.data[i]->rect;
            r = {r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
        }
    }
    delete tiles.data[index];
    std::memmove(tiles.data + index, tiles.data + index + 1, size_t(tiles.count - index - 1) * sizeof(CGridsetFile*));
    --tiles.count;
    RebuildBounds();
}

IGridsetFile* CGridset::GetFile(int32_t index) {
    return index >= 0 && index < tiles.count ? tiles.data[index] : nullptr;
}

// The division drops the remainder: bounds 1005 wide with divisor 10 give 100, and CreateOverview
// gets back 1005 / 100 = 10 cells per block, leaving the last 5 columns out. A zero divisor gives
// an empty size.
void CGridset::GetOverviewSize(int32_t* width, int32_t* height, int32_t divisor) {
    if (AnyNull(width, height))
        return;
    if (divisor == 0) {
        *width = *height = 0;
        return;
    }
    *width = (bounds.right - bounds.left) / divisor;
    *height = (bounds.bottom - bounds.top) / divisor;
}

// Corner 1 must map to the upper left and corner 2 to the lower right in pixels; they are not
// sorted, and swapped corners give an empty rectangle and false. Edges are rounded outwards, so
// 10.2..20.1 becomes 10..21. When tiles exist, rect is filled in even if the result is false.
bool CGridset::GeoRectToPixelRect(SGridsetPixelRect* pixelRect, const SDouble2* corner1, const SDouble2* corner2) {
    if (AnyNull(pixelRect, corner1, corner2))
        return false;
    pixelRect->valid = false;
    // Without tiles there is no calibration to place the corners with.
    if (tiles.count == 0) {
        pixelRect->rect = {0, 0, 0, 0};
        return false;
    }
    CGeodeticCalibration& calibration = tiles.data[0]->file->calibration;
    SDouble2 p1, p2;
    calibration.GeoToPixel(&p1, corner1);
    calibration.GeoToPixel(&p2, corner2);
    // Keeps far-off positions within the int32 range before they are rounded to whole cells.
    auto bounded = [](double v) { return std::clamp(v, -2.0e9, 2.0e9); };
    pixelRect->rect = {FloorD(bounded(p1.x)), FloorD(bounded(p1.y)), CeilD(bounded(p2.x)), CeilD(bounded(p2.y))};
    if (!Intersect(pixelRect->rect, bounds, nullptr))
        return false;
    // Lying within the bounds is not enough, as they may enclose gaps between tiles; at least one
    // tile must really be touched.
    for (int32_t i = tiles.count - 1; i >= 0; --i)
        if (Intersect(pixelRect->rect, tiles.data[i]->rect, nullptr)) {
            pixelRect->valid = true;
            break;
        }
    return pixelRect->valid;
}

// Merges the tiles under the window, widened by border cells on each side, into the grid. Tiles
// are stored from last to first, so where they overlap the one added earlier is stored last. An
// invalid rectangle returns before the grid is touched; after a read error the grid keeps the
// tiles stored so far.
bool CGridset::GetGrid(IGrid* gridHandle, const SGridsetPixelRect* pixelRect, int32_t border) {
    CGrid* grid = ToGrid(gridHandle);
    if (!grid || !pixelRect || !pixelRect->valid)
        return false;
    const SGridRect& p = pixelRect->rect;
    const SGridRect R{p.left - border, p.top - border, p.right + border, p.bottom + border};
    grid->Create(R.right - R.left, R.bottom - R.top);
    // One set of working blocks for every tile, sized for the largest piece.
    int64_t largest = 0, largestBytes = 0;
    for (int32_t i = 0; i < tiles.count; ++i) {
        SGridRect I;
        if (Intersect(tiles.data[i]->rect, R, &I)) {
            const int64_t n = int64_t(I.right - I.left) * (I.bottom - I.top);
            largest = std::max(largest, n);
            // Kept apart from the cell count because the tiles may differ in sample size: the
            // piece with the most bytes need not be the one with the most cells.
            largestBytes = std::max(largestBytes, n * std::max(tiles.data[i]->file->sampleSize, 1));
        }
    }
    const int32_t type = grid->GetSampleType(), size = grid->SampleSize();
    HeapBlock<uint8_t> samples(largestBytes), masks(largest), converted(largest * size);
    for (int32_t i = tiles.count - 1; i >= 0; --i) {
        const CGridsetFile* tile = tiles.data[i];
        SGridRect I;
        if (!Intersect(tile->rect, R, &I))
            continue;
        CGridFile* file = tile->file;
        // The same piece in two coordinate systems. For a window 150..250 and a tile at 200..300
        // the piece is 200..250, which is 0..50 in the file and, without a border, 50..100 in the
        // grid.
        const SGridRect inFile{I.left - tile->rect.left, I.top - tile->rect.top, I.right - tile->rect.left,
                               I.bottom - tile->rect.top};
        const int64_t n = int64_t(I.right - I.left) * (I.bottom - I.top);
        int32_t error = 0;
        file->ReadData(samples.data, masks.data, &inFile, &error);
        if (error != 0)
            return false;
        const SGridRect inGrid{I.left - R.left, I.top - R.top, I.right - R.left, I.bottom - R.top};
        // Equal types need no conversion, and types outside 1 to 8 must not reach
        // GridConvertBlock, so both go to SetData as they were read.
        if (file->sampleType == type || file->sampleType < 1 || file->sampleType > 8) {
            grid->SetData(samples.data, masks.data, file->sampleType, file->sampleSize, &inGrid);
            continue;
        }
        // Converted here into the grid's type (masked cells 0), so that the grid stores them as
        // they are.
        std::memset(converted.data, 0, size_t(n * size));
        GridConvertBlock(file->sampleType, type, converted.data, samples.data, masks.data, n);
        grid->SetData(converted.data, masks.data, type, size, &inGrid);
    }
    return true;
}

// Averages square blocks of e by e set cells into one overview cell each. The block size comes
// from the width alone, so width and height should come from the same divisor, as GetOverviewSize
// gives them. A width above that of the bounds makes e zero: nothing is read and each cell counts
// as one without valid data.
void CGridset::CreateOverview(IGrid* gridHandle, int32_t width, int32_t height, SGridsetStatistics* statistics) {
    CGrid* grid = ToGrid(gridHandle);
    if (!grid || width <= 0 || height <= 0)
        return;
    SGridsetStatistics ignored;
    if (!statistics)
        statistics = &ignored;
    grid->Create(width, height);
    *statistics = SGridsetStatistics{};
    const int32_t W = bounds.right - bounds.left, H = bounds.bottom - bounds.top;
    const int32_t e = W / width;
    // Bands of at most about 50 mega-cells of float32 work.
    int32_t d = 1;
    // With W = H = 20000, seven bands of 2857 rows still give 54, and eight of 2500 give 47, so d
    // becomes 8. The band count is more than a memory limit: blocks start afresh at each band's
    // first row, so another d can change the overview.
    while ((int64_t(H / d) * W) / 1024 / 1024 > 50)
        ++d;
    const int32_t type = grid->GetSampleType(), size = grid->SampleSize();
    HeapBlock<uint8_t> samples(int64_t(width) * height * size, HeapBlock<uint8_t>::kZeroed);
    HeapBlock<uint8_t> masks(int64_t(width) * height, HeapBlock<uint8_t>::kZeroed);
    const uint8_t clean = 0;
    int32_t setRow = bounds.top, overviewRow = 0;
    // The rows of a band are read in strips of whole overview rows (about 4 mega-cells each, one
    // working grid for all), which gives the cells a whole band grid would: only the tiles' samples
    // decide them. Strips stay below the row where a block would run past its band.
    CFloatGrid strip;
    // For W = 20000 and e = 10 this is 4194304 / 200000 = 20 overview rows. The inner maximum
    // prevents a division by zero when e is zero, the outer one keeps the loop moving when a
    // single row exceeds the limit.
    const int32_t stripRows = std::max<int32_t>(1, int32_t((int64_t(4) << 20) / std::max<int64_t>(int64_t(e) * W, 1)));
    for (int32_t band = 0; band < d; ++band) {
        // S counts the set rows of the band and O its overview rows; the last band takes both
        // remainders. H = 1005 in two bands gives 502 and 503.
        const int32_t S = H / d + (band == d - 1 ? H - d * (H / d) : 0);
        const int32_t O = height / d + (band == d - 1 ? height - d * (height / d) : 0);
        for (int32_t k0 = 0; k0 < O;) {
            // A block that runs past its band ends the overview where it stands.
            if (e > 0 && int64_t(k0) * e + e - 1 >= S)
                return;
            int32_t k1 = std::min(O, k0 + stripRows);
            // Limits k1 to blocks that lie wholly in the band: S = 2505 and e = 10 give 2495 / 10
            // + 1 = 250, leaving the last 5 rows out. The check above ensures S >= e here.
            if (e > 0)
                k1 = std::min<int32_t>(k1, int32_t((int64_t(S) - e) / e + 1));
            if (e > 0) {
                // GetGrid stores only where tiles lie, so a strip of unchanged size is cleared
                // first; otherwise gaps between tiles could show the previous strip's cells.
                if (strip.GetWidth() == W && strip.GetHeight() == (k1 - k0) * e && strip.CellCount() > 0) {
                    std::memset(strip.Values(), 0, size_t(strip.CellCount()) * 4);
                    std::memset(strip.Masks(), 0, size_t(strip.CellCount()));
                }
                const SGridsetPixelRect rect{{bounds.left, setRow + k0 * e, bounds.right, setRow + k1 * e}, true};
                GetGrid(&strip, &rect, 0);
            }
            const float* values = strip.Values();
            const uint8_t* workMasks = strip.Masks();
            for (int32_t k = k0; k < k1; ++k)
                for (int32_t c = 0; c < width; ++c) {
                    // Summed in float32, column by column. Swapping the loops changes the order of
                    // rounding and may change the last digits of the average.
                    float sum = 0;
                    int32_t valid = 0, noData = 0, unknown = 0;
                    for (int32_t x = c * e; x < c * e + e; ++x)
                        for (int32_t y = (k - k0) * e; y < (k - k0) * e + e; ++y) {
                            const int64_t i = int64_t(y) * W + x;
                            // A cell with both mask bits set counts as no-data only.
                            if (workMasks[i] & kGridMaskNoData)
                                ++noData;
                            else if (workMasks[i] & kGridMaskUnknown)
                                ++unknown;
                            else {
                                sum += values[i];
                                ++valid;
                            }
                        }
                    const int64_t cell = int64_t(overviewRow + k) * width + c;
                    if (valid > 0) {
                        const float average = sum / float(valid);
                        kGridConvert[kGridSampleFloat32][type](samples.data + cell * size, &average, &clean, 1, 4);
                        // The negated comparisons are also true when either side is NaN, so a NaN
                        // limit is replaced by the first average.
                        if (!(average < statistics->HeightMax))
                            statistics->HeightMax = average;
                        if (!(statistics->HeightMin < average))
                            statistics->HeightMin = average;
                    } else {
                        // Counts overview cells that have no valid cell beneath them, not cells
                        // whose height is 0.
                        ++statistics->ZeroCount;
                    }
                    // A mask needs a strict majority over each of the other two counts. With 2
                    // no-data, 1 unknown and 1 valid cell the result is masked, though its sample
                    // still holds the average; with 2 no-data and 2 valid it stays unmasked.
                    if (noData > unknown && noData > valid) {
                        masks.data[cell] = kGridMaskNoData;
                        ++statistics->NoDataCount;
                    } else if (unknown > noData && unknown > valid) {
                        masks.data[cell] = kGridMaskUnknown;
                        ++statistics->UnknownCount;
                    }
                    ++statistics->Count;
                }
            k0 = k1;
        }
        // Moves on by the band's full height, including rows that filled no whole block, so each
        // band starts at its own first row.
        setRow += S;
        overviewRow += O;
    }
    grid->SetData(samples.data, masks.data, type, size, nullptr);
}

// Takes a point counted from the upper left of the bounds. With tiles left of the first one
// bounds.left is negative: x = 50 and bounds.left = -200 give -150.
void CGridset::BoundsPointToPixel(const SDouble2* point, SDouble2* result) {
    if (AnyNull(point, result))
        return;
    *result = {point->x + bounds.left, point->y + bounds.top};
}

void CGridset::BoundsRectToPixel(const SGridRect* rect, SGridRect* result) {
    if (AnyNull(rect, result))
        return;
    *result = {rect->left + bounds.left, rect->top + bounds.top, rect->right + bounds.left,
               rect->bottom + bounds.top};
}

// GetDescription hands out a pointer to this very member, so a caller may pass it back; the
// comparison avoids assigning the string to itself. Null leaves the text unchanged. SetName works
// the same way.
void CGridset::SetDescription(const StrW* text) {
    if (text && text != &description)
        description = *text;
}

void CGridset::SetName(const StrW* text) {
    if (text && text != &name)
        name = *text;
}

// The order of values here must match ReadFromFile. Without statistics the flag is written as 0
// and the six values are left out. Each && chain stops at the first failed write and so keeps that
// error.
void CGridset::SaveToFile(const StrW* fileName, const SGridsetStatistics* statistics, bool text, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    std::unique_ptr<CKDQFileWriter, GridsetWriterDeleter> writer(
        ObjectCreate<CKDQFileWriter>(fileName, text ? 2 : 0, nullptr, 0, error));
    if (*error != 0)
        return;
    CKDQFileWriter* w = writer.get();
    const StrW id(kFileId);
    bool ok = w->WriteStr(u"FileID", &id, error) && w->WriteVersion(u"FileVersion", kFileVersion, error) &&
              w->WriteStr(u"Name", &name, error) && w->WriteStr(u"Description", &description, error) &&
              w->WriteBool(u"StatsWritten", statistics ? 1 : 0, error);
    if (ok && statistics)
        ok = w->WriteInt32(u"Count", statistics->Count, error) &&
             w->WriteInt32(u"NoDataCount", statistics->NoDataCount, error) &&
             w->WriteInt32(u"UnknownCount", statistics->UnknownCount, error) &&
             w->WriteInt32(u"ZeroCount", statistics->ZeroCount, error) &&
             w->WriteFloat(u"HeightMin", statistics->HeightMin, error) &&
             w->WriteFloat(u"HeightMax", statistics->HeightMax, error);
    if (ok) {
        CStrWList<void> files;
        // Tile order matters: on reading, the first link becomes the tile whose cells define the
        // set's origin.
        for (int32_t i = 0; i < tiles.count; ++i)
            files.Add(tiles.data[i]->file->fileName, nullptr);
        ok = w->WriteFileLinkArray(u"Files", &files, error);
    }
    if (!ok) {
        w->Discard();
        return;
    }
    w->Finish(error);
}

// Adds to the set and does not empty it first. Name and description are taken over before the
// tiles, so a later failure leaves them changed and the tiles added so far in place. error is
// written directly and must not be null.
void CGridset::ReadFromFile(const StrW& fileName, SGridsetStatistics* statistics, int32_t* error) {
    *error = 0;
    std::unique_ptr<CGridsetFileReader, GridsetReaderDeleter> reader(
        ObjectCreate<CGridsetFileReader>(&fileName, false, nullptr, 0, error));
    if (*error != 0)
        return;
    CGridsetFileReader* r = reader.get();
    StrW id, setName, setDescription;
    uint32_t version = 0;
    if (!r->ReadStr(u"FileID", &id, error))
        return;
    if (!id.Equals(StrW(kFileId))) {
        *error = 0x10020;
        return;
    }
    if (!r->ReadVersion(u"FileVersion", &version, error) || !r->ReadStr(u"Name", &setName, error) ||
        !r->ReadStr(u"Description", &setDescription, error))
        return;
    SetName(&setName);
    SetDescription(&setDescription);
    uint8_t statsWritten = 0;
    // A failed read of the flag counts as no statistics; the error has to be cleared, or the tile
    // loop below would not run.
    if (!r->ReadOptionalBool(u"StatsWritten", &statsWritten, error)) {
        *error = 0;
        statsWritten = 0;
    }
    if (statsWritten) {
        // Read into a local, so the caller never gets half a set of values. They are read even
        // when statistics is null, to bring the reader on to the file links.
        SGridsetStatistics s{};
        if (!r->ReadInt32(u"Count", &s.Count, error) || !r->ReadInt32(u"NoDataCount", &s.NoDataCount, error) ||
            !r->ReadInt32(u"UnknownCount", &s.UnknownCount, error) ||
            !r->ReadInt32(u"ZeroCount", &s.ZeroCount, error) || !r->ReadFloat(u"HeightMin", &s.HeightMin, error) ||
            !r->ReadFloat(u"HeightMax", &s.HeightMax, error))
            return;
        if (statistics)
            *statistics = s;
    }
    CStrWList<void> files;
    if (!r->ReadFileLinkArray(u"Files", &files, error))
        return;
    // AddFile clears *error on entry, so the loop must stop at the first failure or the next tile
    // would wipe it out.
    for (int32_t i = 0; i < files.count && *error == 0; ++i)
        AddFile(files.items[i].name, error);
}

// Only the seeds are geographic; the regions are already in set pixels and are passed on
// unchanged. Tile 0's calibration serves for the conversion because its pixels are the set's
// pixels. Without regions or seeds it returns with no error and writes nothing.
void CGridset::FloodFillGeo(const StrW* folder, const StrW* fileName, const SGridRect* regions, int32_t regionCount,
                            const SDouble2* seeds, int32_t seedCount, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (AnyNull(folder, fileName) || (regionCount > 0 && !regions) || (seedCount > 0 && !seeds)) {
        *error = kErrorInvalidParameter;
        return;
    }
    if (regionCount <= 0 || seedCount <= 0)
        return;
    // Without tiles there is no calibration to place the seeds with.
    if (tiles.count == 0) {
        *error = 0x90028; // "The calibration hasn't been initialized"
        return;
    }
    HeapBlock<SDouble2> pixels(seedCount);
    for (int32_t i = 0; i < seedCount; ++i)
        tiles.data[0]->file->calibration.GeoToPixel(&pixels.data[i], &seeds[i]);
    FloodFill(folder, fileName, regions, regionCount, pixels.data, seedCount, error);
}

StrW CGridset::WriteFilledTile(int32_t i, const StrW& fileName, const StrW& tileName, const SFloodRegion* regions,
                               int32_t regionCount, int32_t* error) {
    const CGridsetFile* tile = tiles.data[i];
    CGridFile* file = tile->file;
    const int64_t n = int64_t(file->cols) * file->rows;
    // Every tile is written as float32, whatever its own type.
    HeapBlock<float> values(n, HeapBlock<float>::kZeroed);
    HeapBlock<uint8_t> masks(n);
    if (file->sampleType == kGridSampleFloat32) {
        file->ReadData(values.data, masks.data, nullptr, error);
    } else {
        HeapBlock<uint8_t> raw(n * std::max(file->sampleSize, 1));
        file->ReadData(raw.data, masks.data, nullptr, error);
        // For a type outside 1 to 8 the values stay at the zeros they were created with, while the
        // masks are still those read.
        if (*error == 0 && file->sampleType >= 1 && file->sampleType <= 8)
            GridConvertBlock(file->sampleType, kGridSampleFloat32, values.data, raw.data, masks.data, n);
    }
    if (*error != 0)
        return StrW();
    const int32_t w = file->cols;
    // Regions are applied from last to first, so the first one decides where they overlap. A cell
    // filled in region 1 but not in region 0 becomes no-data and is then turned into unknown.
    for (int32_t r = regionCount - 1; r >= 0; --r) {
        const SFloodRegion& region = regions[r];
        SGridRect I;
        if (!region.fill || !Intersect(region.rect, tile->rect, &I))
            continue;
        for (int32_t y = I.top; y < I.bottom; ++y)
            for (int32_t x = I.left; x < I.right; ++x) {
                uint8_t& m = masks.data[int64_t(y - tile->rect.top) * w + (x - tile->rect.left)];
                const uint8_t f = region.fill[int64_t(y - region.rect.top) * region.w + (x - region.rect.left)];
                // Inside a region only cells the fill reached end as no-data; no-data cells it did
                // not reach become unknown. Other mask bits and the heights themselves stay as
                // they are, and cells outside the regions are not changed.
                if (f & 2)
                    m = uint8_t((m & ~kGridMaskUnknown) | kGridMaskNoData);
                else if (m & kGridMaskNoData)
                    m = uint8_t((m & ~kGridMaskNoData) | kGridMaskUnknown);
            }
    }
    SaveGridFile(fileName, tileName, StrW(kFloodDescription), file->cols, file->rows, &file->calibration, values.data,
                 masks.data, kGridSampleFloat32, error);
    return *error == 0 ? fileName : StrW();
}

// Builds one fill mask per region from the merged tiles, fills it from the seeds, writes a changed
// copy of each tile and joins the copies into a new set file. Seeds and regions are in set pixels.
// An error stops the run and leaves copies already written on disk.
void CGridset::FloodFill(const StrW* folder, const StrW* baseName, const SGridRect* regionRects, int32_t regionCount,
                         const SDouble2* seeds, int32_t seedCount, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (AnyNull(folder, baseName) || (regionCount > 0 && !regionRects) || (seedCount > 0 && !seeds)) {
        *error = kErrorInvalidParameter;
        return;
    }
    if (regionCount <= 0 || seedCount <= 0)
        return;
    const StrW F = PathAddBackslash(*folder);
    // The output must not replace the set's own tiles, which stay as they are.
    for (int32_t i = 0; i < tiles.count; ++i)
        for (int32_t t = 0; t < tiles.count; ++t)
            if (SameNameAnyCase(F + *baseName + IntToStr(i + 1) + u".mvgrid", tiles.data[t]->file->fileName)) {
                *error = kErrorFileExists;
                return;
            }
    // Zeroed so that a fill pointer not yet allocated is null when Release runs early.
    HeapBlock<SFloodRegion> regions(regionCount, HeapBlock<SFloodRegion>::kZeroed);
    // Frees the masks on every way out, exceptions included. It is declared after regions and so
    // is destroyed first, while the array it walks still exists.
    struct Release {
        SFloodRegion* r;
        int32_t n;
        ~Release() {
            for (int32_t i = 0; i < n; ++i)
                MemMgrHeapFree(r[i].fill);
        }
    } release{regions.data, regionCount};
    for (int32_t k = 0; k < regionCount; ++k) {
        SFloodRegion& region = regions.data[k];
        region.rect = regionRects[k];
        region.w = region.rect.right - region.rect.left;
        region.h = region.rect.bottom - region.rect.top;
        if (region.w <= 0 || region.h <= 0)
            continue;
        const int64_t n = int64_t(region.w) * region.h;
        region.fill = static_cast<uint8_t*>(MemMgrHeapAllocOrThrow(size_t(n)));
        std::memset(region.fill, 0, size_t(n));
        {
            // The inner block releases the float grid before the fill starts and before the next
            // region is loaded.
            CFloatGrid work;
            const SGridsetPixelRect rect{region.rect, true};
            GetGrid(&work, &rect, 0);
            const float* values = work.Values();
            const uint8_t* masks = work.Masks();
            // Fillable means unmasked and exactly zero in height; a cell of 0.01 stops the fill.
            for (int64_t i = 0; i < n; ++i)
                if (!(masks[i] & (kGridMaskNoData | kGridMaskUnknown)) && values[i] == 0.0f)
                    region.fill[i] = 1;
        }
        for (int32_t s = 0; s < seedCount; ++s) {
            const double x = seeds[s].x, y = seeds[s].y;
            // Written as a negation so that a NaN seed is skipped too. The right and bottom edges
            // do not belong to the region.
            if (!(x >= region.rect.left && y >= region.rect.top && x < region.rect.right && y < region.rect.bottom))
                continue;
            const int32_t sx = int32_t(std::trunc(x)) - region.rect.left, sy = int32_t(std::trunc(y)) - region.rect.top;
            // Truncation goes towards zero, so in a region -10..0 a seed at -0.5 gives sx = 10,
            // one past the last column; this check drops it.
            if (sx < region.w && sy < region.h)
                FillFromSeed(region.fill, region.w, region.h, sx, sy);
        }
    }
    CStrWList<void> written;
    for (int32_t i = 0; i < tiles.count; ++i) {
        // Numbered from 1, exactly as in the name check above; the two must change together.
        const StrW tileName = *baseName + IntToStr(i + 1);
        const StrW file = WriteFilledTile(i, F + tileName + u".mvgrid", tileName, regions.data, regionCount, error);
        if (*error != 0)
            return;
        written.Add(file, nullptr);
    }
    // The written files are opened again through AddFile in the same order, so the first copy is
    // the reference tile again. The set file comes last and is written only when every copy could
    // be added.
    CGridset result;
    result.SetName(baseName);
    const StrW description(kFloodDescription);
    result.SetDescription(&description);
    for (int32_t i = 0; i < written.count; ++i) {
        result.AddFile(written.items[i].name, error);
        if (*error != 0)
            return;
    }
    const StrW setFile = F + *baseName + u".mvgridset";
    result.SaveToFile(&setFile, nullptr, false, error);
}
