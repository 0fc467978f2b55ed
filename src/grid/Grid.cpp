// CGrid and CFloatGrid: cells, masks, calibration and the operations that copy, draw and combine them.
#include "grid/Grid.h"

#include "grid/GridColorTable.h"
#include "grid/GridConvert.h"
#include "grid/GridFile.h"
#include "grid/MvGridFile.h"

#include "bitmap/Bmp32.h"
#include "bitmap/HeapBlock.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/NullArgs.h"

#include <algorithm>
#include <cstring>

// Keeps a raster as two parallel blocks, the samples and one mask byte per cell, with cell (x, y)
// at y * width + x in both. SetSize replaces the blocks and drops the calibration with them, so
// loading and copying size the grid first, then fill the cells and set the calibration last.
// Drawing, subtracting and the zero search work on float32 values, while GridConvertBlock moves
// samples between types and leaves no-data and unknown cells alone. Methods with an error slot
// report bad input there; the plain setters ignore it.
CGeodeticCalibration* GridCalibrationOf(KvGeodeticCalibration* handle) {
    return HandleObjectOf<CGeodeticCalibration>(handle);
}
// A handle is the address of the CObject base, so the pointer is cast to that base first;
// reinterpreting it directly would miss any offset between the two.
KvGeodeticCalibration* GridCalibrationHandle(CGeodeticCalibration* calibration) {
    return reinterpret_cast<KvGeodeticCalibration*>(static_cast<CObject*>(calibration));
}
CBmp32* GridBmp32Of(KvBmp32* handle) { return HandleObjectOf<CBmp32>(handle); }

// Right and bottom are exclusive and may equal the raster's size. An empty rectangle with left ==
// right passes too, so callers that copy cells test the area themselves.
bool GridRectInside(const SGridRect& r, int32_t width, int32_t height) {
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= width &&
           r.bottom <= height;
}

int32_t GridCalibrateFromEdges(CGeodeticCalibration* from, CGeodeticCalibration* to, const SRectD& edges, int32_t w,
                               int32_t h) {
    int32_t error = 0;
    const SDouble2 src[3] = {{edges.x0, edges.y0}, {edges.x1, edges.y0}, {edges.x1, edges.y1}};
    // Whole pixel coordinates are cell centres, so the outer edges lie half a cell further out:
    // for w = 100 they run from -0.5 to 99.5. The corners are top left, top right and bottom
    // right.
    const SDouble2 dst[3] = {{-0.5, -0.5}, {w - 0.5, -0.5}, {w - 0.5, h - 0.5}};
    SDouble2 proj[3];
    switch (from->GetPointCount()) {
    // Two points take the opposite corners, 0 and 2; proj[1] stays unset and unused.
    case 2:
        from->PixelToProj(&proj[0], &src[0]);
        from->PixelToProj(&proj[2], &src[2]);
        to->SetCalibration2(&dst[0], &dst[2], &proj[0], &proj[2], w, h, from->GetGeodeticRef(), &error);
        return error;
    case 3:
        for (int i = 0; i < 3; ++i)
            from->PixelToProj(&proj[i], &src[i]);
        try {
            to->SetCalibration3(&dst[0], &dst[1], &dst[2], &proj[0], &proj[1], &proj[2], w, h,
                                from->GetGeodeticRef(), &error);
        } catch (const CException&) {
            // Corners that pass the checks but give no usable triangle.
            error = kErrCalTooClose;
        }
        return error;
    default:
        throw CException(u"unknown case");
    }
}

int32_t GridCalibrateRect(CGeodeticCalibration* from, CGeodeticCalibration* to, const SGridRect& r) {
    // Turns exclusive cell bounds into outer edges: left 10 and right 20 cover cells 10 to 19, so
    // the edges are 9.5 and 19.5 and the new width is 10.
    return GridCalibrateFromEdges(from, to, {r.left - 0.5, r.top - 0.5, r.right - 0.5, r.bottom - 0.5},
                                  r.right - r.left, r.bottom - r.top);
}

// GridSampleSize gives 0 for an unknown type, so the initialisers can run before the body rejects
// it.
CGrid::CGrid(int32_t type) : sampleType(type), sampleSize(GridSampleSize(type)) {
    if (type < 1 || type > 8)
        throw CException(u"Unknown datatype");
}

CGrid::~CGrid() {
    MemMgrHeapFree(samples);
    MemMgrHeapFree(masks);
}

// A call with the current size returns at once and keeps samples, masks and calibration, whatever
// clear says. Otherwise the old content is lost, negative sizes become 0 and an empty grid has
// null blocks. With clear false the caller has to fill both blocks.
void CGrid::SetSize(int32_t newWidth, int32_t newHeight, bool clear) {
    if (newWidth == width && newHeight == height)
        return;
    MemMgrHeapFree(samples);
    MemMgrHeapFree(masks);
    samples = nullptr;
    masks = nullptr;
    // Called while samples is null, so that a pointer cached by a derived class, such as
    // CFloatGrid's values, does not outlive the freed block when the grid ends up empty or an
    // allocation below throws.
    SamplesChanged();
    calibration.Reset();
    width = std::max(newWidth, 0);
    height = std::max(newHeight, 0);
    const int64_t cells = CellCount();
    modified = true;
    if (cells <= 0)
        return;
    samples = MemMgrHeapAllocOrThrow(size_t(cells) * size_t(sampleSize));
    masks = static_cast<uint8_t*>(MemMgrHeapAllocOrThrow(size_t(cells)));
    if (clear) {
        std::memset(samples, 0, size_t(cells) * size_t(sampleSize));
        std::memset(masks, 0, size_t(cells));
    }
    SamplesChanged();
}

void CGrid::CopyRegionTo(IGrid* targetHandle, const SGridRect* rect, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    CGrid* target = ToGrid(targetHandle);
    if (!target) {
        *error = kErrorInvalidParameter;
        return;
    }
    const SGridRect r = rect ? *rect : SGridRect{0, 0, width, height};
    const int32_t w = std::max(r.right - r.left, 0), h = std::max(r.bottom - r.top, 0);
    // An area of zero skips the bounds test, since no cell will be read.
    if (int64_t(w) * h > 0 && !GridRectInside(r, width, height)) {
        *error = kErrorFileFormat;
        return;
    }
    const int64_t cells = int64_t(w) * h;
    // The region is gathered in work blocks before the target is resized, because SetSize may free
    // the target's blocks and the target can be this same grid. SetData then converts if the
    // target has another sample type.
    HeapBlock<uint8_t> workSamples(cells * sampleSize);
    HeapBlock<uint8_t> workMasks(cells);
    for (int32_t y = 0; y < h && cells > 0; ++y) {
        const int64_t from = int64_t(r.top + y) * width + r.left;
        std::memcpy(workSamples.data + int64_t(y) * w * sampleSize,
                    static_cast<uint8_t*>(samples) + from * sampleSize, size_t(w) * sampleSize);
        std::memcpy(workMasks.data + int64_t(y) * w, masks + from, size_t(w));
    }
    target->SetSize(w, h, false);
    if (cells > 0)
        target->SetData(workSamples.data, workMasks.data, sampleType, sampleSize, nullptr);
    if (calibration.GetStatus() != 0) {
        // A target that already had this size went through SetSize with its old calibration
        // intact, so it is dropped here when this grid has none to pass on.
        target->calibration.Reset();
        return;
    }
    const SGridRect region{r.left, r.top, r.left + w, r.top + h};
    *error = GridCalibrateRect(&calibration, &target->calibration, region);
}

void CGrid::DrawToBmp(KvBmp32* bitmap, int32_t offset, IGridColorTable* tableHandle, bool interpolate,
                      int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    CBmp32* bmp = GridBmp32Of(bitmap);
    auto* table = HandleObjectOf<CGridColorTable>(tableHandle);
    if (!bmp || !table) {
        *error = kErrorInvalidParameter;
        return;
    }
    bmp->SetSize(width, height);
    const int64_t cells = CellCount();
    if (cells <= 0)
        return;
    uint32_t* pixels = bmp->GetPixels();
    const float* values = static_cast<const float*>(samples);
    if (sampleType != kGridSampleFloat32) {
        // The bitmap's pixels serve as the float32 view; masked cells are never read from it.
        GridConvertBlock(sampleType, kGridSampleFloat32, pixels, samples, masks, cells);
        values = reinterpret_cast<const float*>(pixels);
    }
    // The offset is taken off before the lookup: with offset 100, a cell of 150 gets the colour of
    // 50.
    const float shift = float(offset);
    for (int64_t i = 0; i < cells; ++i) {
        // The value is copied out before the pixel is written, as both may occupy the same four
        // bytes. GetColor looks at the mask first, so whatever an unconverted cell holds has no
        // effect on its colour.
        float v;
        std::memcpy(&v, values + i, sizeof v);
        pixels[i] = table->GetColor(v - shift, masks[i], interpolate);
    }
}

namespace {

// A float32 view of a grid's samples: the grid's own block, or a zeroed copy with the valid
// cells converted.
class FloatView {
public:
    // For a float32 grid the copy is empty and writes through data change the grid itself. For
    // other types the user of the view must convert results back, and no-data and unknown cells
    // read as 0. The view must not be used after the grid is resized.
    explicit FloatView(CGrid& grid)
        : copy(grid.GetSampleType() == kGridSampleFloat32 ? 0 : grid.CellCount(), HeapBlock<float>::kZeroed) {
        if (grid.GetSampleType() == kGridSampleFloat32) {
            data = static_cast<float*>(grid.Samples());
        } else {
            data = copy.data;
            GridConvertBlock(grid.GetSampleType(), kGridSampleFloat32, data, grid.Samples(), grid.Masks(),
                             grid.CellCount());
        }
    }
    float* data;

private:
    HeapBlock<float> copy;
};

struct SZeroSegment {
    int32_t row, x1, x2;
};

// A stack of segments that grows by the library's list rule.
class SegmentStack {
public:
    explicit SegmentStack(int32_t initial) { Reserve(std::max(initial, 1)); }
    ~SegmentStack() { MemMgrHeapFree(items); }
    // Growth is by 4, then 16, then a quarter: a capacity of 8 goes to 12, 28, 44, 60, 76 and 95.
    void Push(const SZeroSegment& s) {
        if (count == capacity)
            Reserve(capacity + (capacity < 9 ? 4 : capacity < 65 ? 16 : capacity / 4));
        items[count++] = s;
    }
    bool Pop(SZeroSegment& s) {
        if (count == 0)
            return false;
        s = items[--count];
        return true;
    }

private:
    void Reserve(int32_t n) {
        items = static_cast<SZeroSegment*>(MemMgrHeapReallocOrThrow(items, size_t(n) * sizeof(SZeroSegment)));
        capacity = n;
    }
    SZeroSegment* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

} // namespace

// A fill by horizontal runs from the top left cell. Each popped segment is searched for runs of
// passing cells, and each run becomes a search range in the rows above and below. A rim of zeros
// next to other values stays valid: in the one-row grid 0 0 0 5 the first two cells are marked,
// while the third passes but keeps its mask.
void CGrid::MarkOuterZeroAsNoData() {
    if (width <= 0 || height <= 0)
        return;
    FloatView view(*this);
    const float* v = view.data;
    HeapBlock<uint8_t> visited(CellCount(), HeapBlock<uint8_t>::kZeroed);
    const int32_t w = width, h = height;
    auto zeroAt = [&](int32_t x, int32_t y) { return x < 0 || y < 0 || x >= w || y >= h || v[int64_t(y) * w + x] == 0.0f; };
    // Visits and tests a cell: passes when it is unmasked and exactly zero; marked no data when its
    // four neighbours are zero too.
    auto visit = [&](int32_t x, int32_t y) {
        const int64_t i = int64_t(y) * w + x;
        // Set before the tests, so a failing cell is not tested again either. This is what ends
        // the fill: a run is also pushed back towards the row it came from, where the visited
        // cells are no longer fresh.
        visited.data[i] = 1;
        if (GridIsMasked(masks[i]) || v[i] != 0.0f)
            return false;
        // Neighbours are judged by their samples and not by their masks, so cells marked earlier
        // still count as zero and the visiting order does not change the result.
        if (zeroAt(x - 1, y) && zeroAt(x + 1, y) && zeroAt(x, y - 1) && zeroAt(x, y + 1))
            masks[i] |= kGridMaskNoData;
        return true;
    };
    auto fresh = [&](int32_t x, int32_t y) { return !visited.data[int64_t(y) * w + x]; };

    // The result is ignored: column 0 belongs to the first segment even when the corner cell
    // itself does not pass.
    visit(0, 0);
    int32_t xr = 0;
    for (int32_t x = 1; x < w && fresh(x, 0) && visit(x, 0); ++x)
        xr = x;
    SegmentStack stack(h);
    if (h > 1)
        stack.Push({1, 0, xr});
    SZeroSegment s;
    while (stack.Pop(s)) {
        if (s.x1 >= w)
            continue;
        int32_t x = s.x1;
        while (x <= s.x2) {
            while (x <= s.x2 && !(fresh(x, s.row) && visit(x, s.row)))
                ++x;
            if (x > s.x2)
                break;
            int32_t left = x, right = x;
            // Only a run that starts at the segment's first column can reach further left. For a
            // later start the cell before it has already been visited by this search or an earlier
            // one.
            if (x == s.x1 && x > 0)
                while (left > 0 && fresh(left - 1, s.row) && visit(left - 1, s.row))
                    --left;
            while (right + 1 < w && fresh(right + 1, s.row) && visit(right + 1, s.row))
                ++right;
            if (s.row > 0)
                stack.Push({s.row - 1, left, right});
            if (s.row < h - 1)
                stack.Push({s.row + 1, left, right});
            // Column right + 1 was tested or lies beyond the border, so after a run from 3 to 6
            // the search resumes at 8.
            x = right + 2;
        }
    }
}

KvGeodeticCalibration* CGrid::GetCalibration() { return GridCalibrationHandle(&calibration); }

void CGrid::LoadFromGridFile(IGridFile* fileHandle, const SGridRect* rect, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    auto* file = HandleObjectOf<CGridFile>(fileHandle);
    if (!file) {
        *error = kErrorInvalidParameter;
        return;
    }
    const SGridRect r = rect ? *rect : SGridRect{0, 0, file->GetCols(), file->GetRows()};
    if (!GridRectInside(r, file->GetCols(), file->GetRows())) {
        *error = kErrorFileFormat;
        return;
    }
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    SetSize(w, h, false);
    if (CellCount() > 0) {
        if (file->sampleType == sampleType) {
            file->ReadData(samples, masks, rect, error);
        } else {
            // The file's samples arrive in the file's own type and are converted afterwards, once
            // the masks are known. At least one byte per cell is taken because a file of type 0
            // has a sample size of 0.
            HeapBlock<uint8_t> work(CellCount() * std::max(file->sampleSize, 1), HeapBlock<uint8_t>::kZeroed);
            file->ReadData(work.data, masks, rect, error);
            if (*error == 0 && file->sampleType >= 1 && file->sampleType <= 8)
                GridConvertBlock(file->sampleType, sampleType, samples, work.data, masks, CellCount());
        }
        // After a failed read the calibration step is skipped, but the grid already has its new
        // size.
        if (*error != 0)
            return;
    }
    CGeodeticCalibration fileCalibration;
    fileCalibration.Assign(&file->calibration);
    // A calibration made for exactly this size is taken as it is; for a part of the file a new one
    // is derived from the region's corners.
    if (fileCalibration.GetWidth() == w && fileCalibration.GetHeight() == h)
        calibration.Assign(&fileCalibration);
    else
        *error = GridCalibrateRect(&fileCalibration, &calibration, r);
    if (*error == 0)
        modified = true;
}

void CGrid::SaveToFile(const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = calibration.GetStatus();
    // A grid is written only when its calibration has status 0; any other status becomes the error
    // and the writer is not called.
    if (*error != 0)
        return;
    SaveGridFile(*fileName, name, description, width, height, &calibration, samples, masks, sampleType, error);
}

void CGrid::SetCalibration(KvGeodeticCalibration* handle) {
    if (CGeodeticCalibration* other = GridCalibrationOf(handle))
        SetCalibrationFrom(other);
}

// An equal calibration leaves the modified flag as it was; the name and description setters follow
// the same rule.
void CGrid::SetCalibrationFrom(CGeodeticCalibration* other) {
    if (calibration.IsEqual(other))
        return;
    calibration.Assign(other);
    modified = true;
}

void CGrid::SetDescription(const StrW* text) {
    if (!text || description.Equals(*text))
        return;
    description = *text;
    modified = true;
}

void CGrid::SetName(const StrW* text) {
    if (!text || name.Equals(*text))
        return;
    name = *text;
    modified = true;
}

void CGrid::SetValueAndMask(int32_t x, int32_t y, float value, uint8_t mask) {
    if (HasCell(x, y))
        SetValueAndMaskByIndex(y * width + x, value, mask);
}

void CGrid::SetValueAndMaskByIndex(int32_t index, float value, uint8_t mask) {
    if (!HasIndex(index))
        return;
    // The derived class stores the sample only, so the mask and the modified flag are set here.
    SetValueByIndex(index, value);
    masks[index] = mask;
    modified = true;
}

// Both source blocks are packed to the rectangle, not to the whole grid: row y starts at y * w
// there and at (top + y) * width + left here. The unnamed size argument is not used, as the sample
// size follows from the type.
void CGrid::SetData(const void* source, const uint8_t* sourceMasks, int32_t sourceType, int32_t,
                    const SGridRect* rect) {
    const SGridRect r = rect ? *rect : SGridRect{0, 0, width, height};
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (AnyNull(source, sourceMasks) || w <= 0 || h <= 0 || !GridRectInside(r, width, height))
        return;
    const int64_t cells = int64_t(w) * h;
    const uint8_t* from = static_cast<const uint8_t*>(source);
    const uint8_t* fromMasks = sourceMasks;
    // Conversion skips no-data and unknown cells, so the zeroed block gives them a sample of 0
    // instead of leftover memory. With equal types both work blocks stay empty and the source is
    // copied directly.
    HeapBlock<uint8_t> work(sourceType == sampleType ? 0 : cells * sampleSize, HeapBlock<uint8_t>::kZeroed);
    HeapBlock<uint8_t> workMasks(sourceType == sampleType ? 0 : cells);
    if (sourceType != sampleType) {
        if (sourceType < 1 || sourceType > 8)
            return;
        std::memcpy(workMasks.data, sourceMasks, size_t(cells));
        GridConvertBlock(sourceType, sampleType, work.data, source, workMasks.data, cells);
        from = work.data;
        fromMasks = workMasks.data;
    }
    for (int32_t y = 0; y < h; ++y) {
        const int64_t to = int64_t(r.top + y) * width + r.left;
        std::memcpy(static_cast<uint8_t*>(samples) + to * sampleSize, from + int64_t(y) * w * sampleSize,
                    size_t(w) * sampleSize);
        std::memcpy(masks + to, fromMasks + int64_t(y) * w, size_t(w));
    }
}

void CGrid::Subtract(IGrid* otherHandle) {
    CGrid* other = ToGrid(otherHandle);
    if (!other || other->width != width || other->height != height)
        return;
    const int64_t cells = CellCount();
    if (cells <= 0)
        return;
    FloatView mine(*this);
    FloatView theirs(*other);
    for (int64_t i = 0; i < cells; ++i) {
        // A cell without flags takes over the other grid's mask, reduced to a single flag: no data
        // wins over unknown, and unknown over marked. A cell that already has a flag keeps its own
        // mask.
        if (masks[i] == 0) {
            const uint8_t m = other->masks[i];
            masks[i] = (m & kGridMaskNoData) ? 1 : (m & kGridMaskUnknown) ? 2 : (m & kGridMaskMarked) ? 4 : 0;
        }
        mine.data[i] -= theirs.data[i];
    }
    // Runs after the masks are merged, so cells that have just become no data or unknown keep
    // their old samples. Integer types saturate: in a uint8 grid 5 - 9 is stored as 0.
    if (sampleType != kGridSampleFloat32)
        GridConvertBlock(kGridSampleFloat32, sampleType, samples, mine.data, masks, cells);
}

void CSampleGrid::SetValueByIndex(int32_t index, float value) {
    if (!HasIndex(index))
        return;
    // A cleared mask stands in for the cell's own, so the sample is written even where the cell is
    // masked. The stored mask does not change.
    const uint8_t clear = 0;
    GridConvertBlock(kGridSampleFloat32, GetSampleType(), static_cast<uint8_t*>(Samples()) + int64_t(index) * SampleSize(),
                     &value, &clear, 1);
}

float CSampleGrid::GetValue(int32_t x, int32_t y) {
    if (!HasCell(x, y))
        return kGridNoDataValue;
    // With the cleared mask a masked cell also answers its stored sample; GetMask tells whether
    // that value counts.
    const uint8_t clear = 0;
    float value = 0;
    const int64_t index = int64_t(y) * GetWidth() + x;
    GridConvertBlock(GetSampleType(), kGridSampleFloat32, &value, static_cast<uint8_t*>(Samples()) + index * SampleSize(),
                     &clear, 1);
    return value;
}
