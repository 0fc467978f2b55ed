// The elevation model: sample edits, selections and their flood fill, no-data filling, statistics,
// the smooth height function, box resampling, region copies, meshes, drawing and the two files.
#include "grid/DEM.h"

#include "grid/ElevationFile.h"
#include "grid/Grid.h"
#include "grid/GridConvert.h"
#include "grid/GridFile.h"
#include "grid/MvGridFile.h"

#include "bitmap/Bmp32.h"
#include "bitmap/HeapBlock.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/containers/ItemArray.h"
#include "foundation/core/MemMgr.h"
#include "foundation/core/NullArgs.h"
#include "foundation/maths/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Only the no-data flag decides; a sample flagged unknown still counts as valid and its height is
// used.
bool Valid(const SDEMSample& s) { return (s.flags & kDEMNoData) == 0; }

// The cubic of one direction for the n heights h[0], h[step], ...: four coefficients per sample.
void Coefficients(const SDEMSample* h, int64_t step, int32_t n, SDEMInterpolation* out, int64_t outStep, int slot) {
    auto at = [&](int32_t i) { return h[i * step].height; };
    auto store = [&](int32_t i, float a, float b, float c, float d) {
        // The slot picks the half of the record: 0 for the curve along a row, 4 for the one along
        // a column. Coefficients go from the cubic term down to the constant.
        float* c4 = out[i * outStep].c + slot;
        c4[0] = a, c4[1] = b, c4[2] = c, c4[3] = d;
    };
    auto parabola = [&](float x0, float y0, float x1, float y1, float x2, float y2, float* a, float* b, float* c) {
        *a = *b = *c = 0;
        ParabolaThroughPointsF(x0, y0, x1, y1, x2, y2, *a, *b, *c);
    };
    if (n == 1) {
        store(0, 0, 0, 0, at(0));
        return;
    }
    if (n == 2) {
        const float slope = at(1) - at(0);
        store(0, 0, 0, slope, at(0));
        store(1, 0, 0, slope, at(1));
        return;
    }
    float a, b, c;
    // The first interval has no sample before it, so it takes the single parabola through the
    // first three samples, with no cubic term.
    parabola(0, at(0), 1, at(1), 2, at(2), &a, &b, &c);
    store(0, 0, a, b, c);
    for (int32_t i = 1; i <= n - 3; ++i) {
        float a1, b1, c1, a2, b2, c2;
        parabola(-1, at(i - 1), 0, at(i), 1, at(i + 1), &a1, &b1, &c1);
        parabola(0, at(i), 1, at(i + 1), 2, at(i + 2), &a2, &b2, &c2);
        // Between samples i and i + 1 the curve is (1 - t) * p1 + t * p2, where p1 passes through
        // i - 1 to i + 1 and p2 through i to i + 2. Multiplied out, this gives the four
        // coefficients. At t = 0 it equals p1 and at t = 1 it equals p2, so it meets both samples.
        store(i, a2 - a1, a1 + b2 - b1, b1 + c2 - c1, c1);
    }
    // The last interval has no sample after it and uses the last three samples alone.
    parabola(-1, at(n - 3), 0, at(n - 2), 1, at(n - 1), &a, &b, &c);
    store(n - 2, 0, a, b, c);
    // The same three samples again, with the origin moved to the last one, so that its record also
    // has its own height as constant term.
    parabola(-2, at(n - 3), -1, at(n - 2), 0, at(n - 1), &a, &b, &c);
    store(n - 1, 0, a, b, c);
}

// A stretch of a row, both ends included, that the flood fill still has to search. Its samples lie
// directly above or below a matched run but are not yet tested themselves.
struct SSpan {
    int32_t row, left, right;
};

} // namespace

CDEM::~CDEM() { MemMgrHeapFree(samples); }

void CDEM::SetSize(int32_t newWidth, int32_t newHeight, bool clear) {
    if (newWidth <= 0 || newHeight <= 0)
        newWidth = newHeight = 0;
    // The old samples and calibration stay in this case, so a caller that wants new content must
    // write every sample itself.
    if (newWidth == width && newHeight == height)
        return;
    const int64_t n = int64_t(newWidth) * newHeight;
    // The new block is taken before the old one is freed, so a failed allocation that throws
    // leaves the model as it was.
    SDEMSample* block = n > 0 ? static_cast<SDEMSample*>(MemMgrHeapAllocOrThrow(size_t(n) * sizeof(SDEMSample)))
                              : nullptr;
    // Zeroed either way, so that no sample is ever read undefined.
    (void)clear;
    if (block)
        std::memset(static_cast<void*>(block), 0, size_t(n) * sizeof(SDEMSample));
    MemMgrHeapFree(samples);
    samples = block;
    calibration.Reset();
    width = newWidth;
    height = newHeight;
    count = int32_t(n);
    modified = true;
}

void CDEM::Create(int32_t w, int32_t h) { SetSize(w, h, true); }

void CDEM::AddHeight(float delta, bool selectedOnly) {
    for (int32_t i = count - 1; i >= 0; --i) {
        SDEMSample& s = samples[i];
        // With selectedOnly both bits are tested at once: a sample passes only if it is selected
        // and not no-data.
        if (selectedOnly ? (s.flags & (kDEMSelected | kDEMNoData)) != kDEMSelected : !Valid(s))
            continue;
        const float changed = s.height + delta;
        // A delta too small for the float32 height changes nothing and does not mark the model:
        // 1e8 + 1 is still 1e8.
        if (changed != s.height) {
            s.height = changed;
            modified = true;
        }
    }
}

void CDEM::Assign(IDEM* sourceHandle, bool withTexts) {
    CDEM* source = ToDEM(sourceHandle);
    if (!source || source == this)
        return;
    SetSize(source->width, source->height, false);
    if (count > 0)
        std::memcpy(static_cast<void*>(samples), source->samples, size_t(count) * sizeof(SDEMSample));
    // This has to follow SetSize, which clears the calibration when the size changes.
    calibration.Assign(&source->calibration);
    if (withTexts) {
        name = source->name;
        description = source->description;
    }
    modified = true;
}

void CDEM::CalcInterpolation(SDEMInterpolation* coefficients) {
    if (!coefficients)
        return;
    // Rows fill the first four coefficients of each record and columns the last four, so both
    // passes are needed before the records can be used.
    for (int32_t y = 0; y < height; ++y)
        Coefficients(samples + int64_t(y) * width, 1, width, coefficients + int64_t(y) * width, 1, 0);
    for (int32_t x = 0; x < width; ++x)
        Coefficients(samples + x, width, height, coefficients + x, width, 4);
}

float CDEM::GetInterpolatedHeight(const SDouble2* point, const SDEMInterpolation* coefficients) {
    if (AnyNull(point, coefficients))
        return std::numeric_limits<float>::quiet_NaN();
    const double x = point->x, y = point->y;
    // Written as a negated test so that a NaN coordinate is refused too, before it is converted to
    // an integer.
    if (!(x >= 0 && y >= 0 && x <= width - 1 && y <= height - 1))
        return std::numeric_limits<float>::quiet_NaN();
    // A point on the last column or row is allowed: with width 5, x = 4 gives ix = 4 and fx = 0,
    // which reads the last record at its start.
    const int32_t ix = int32_t(x), iy = int32_t(y);
    const float fx = float(x - ix), fy = float(y - iy);
    const float* c = coefficients[int64_t(iy) * width + ix].c;
    const float X = ((c[0] * fx + c[1]) * fx + c[2]) * fx + c[3];
    const float Y = ((c[4] * fy + c[5]) * fy + c[6]) * fy + c[7];
    // Both curves start at the sample's height: their rises add.
    return X + Y - (c[3] + c[7]) / 2;
}

void CDEM::CreateMesh(IDEMMesh* mesh, bool wgs84, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!mesh) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = calibration.GetStatus();
    if (*error != 0)
        return;
    // Every sample becomes a vertex, so a single no-data sample refuses the mesh, and this is
    // checked before the mesh is touched.
    for (int32_t i = 0; i < count; ++i)
        if (!Valid(samples[i])) {
            *error = kErrorMeshHasNoData;
            return;
        }
    mesh->SetFaceCount(std::max(0, (2 * height - 2) * (width - 1)), false);
    mesh->SetVertexCount(count, false);
    SDEMMeshVertex* vertices = mesh->GetVertices();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const SDouble2 pixel{double(x), double(y)};
            SDouble2 geo;
            if (wgs84)
                calibration.PixelToWGS84(&geo, &pixel);
            else
                calibration.PixelToGeo(&geo, &pixel);
            // Vertices lie in sample order, so the faces below can use sample indices as vertex
            // indices.
            SDEMMeshVertex& v = vertices[int64_t(y) * width + x];
            v.x = geo.x;
            v.y = geo.y;
            v.z = samples[int64_t(y) * width + x].height;
        }
    SDEMMeshFace* faces = mesh->GetFaces();
    int64_t f = 0;
    for (int32_t y = 0; y + 1 < height; ++y)
        for (int32_t x = 0; x + 1 < width; ++x) {
            // The corners of a cell are a and b on the upper row, d and e below them. Both
            // triangles share the diagonal b to d and turn the same way round. With width 3 the
            // first cell gives (0, 1, 3) and (3, 1, 4).
            const int32_t a = y * width + x, b = a + 1, d = a + width, e = d + 1;
            faces[f].v[0] = a, faces[f].v[1] = b, faces[f].v[2] = d;
            ++f;
            faces[f].v[0] = d, faces[f].v[1] = b, faces[f].v[2] = e;
            ++f;
        }
}

void CDEM::CopyRegionTo(IDEM* targetHandle, const SGridRect* rect, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    CDEM* target = ToDEM(targetHandle);
    if (!target) {
        *error = kErrorInvalidParameter;
        return;
    }
    const SGridRect whole{0, 0, width, height};
    if (!rect)
        rect = &whole;
    // An empty or reversed rectangle becomes size 0, skips the bounds check and leaves the target
    // empty.
    const int32_t w = std::max(0, rect->right - rect->left), h = std::max(0, rect->bottom - rect->top);
    if (w > 0 && h > 0 && !GridRectInside(*rect, width, height)) {
        *error = kErrorFileFormat;
        return;
    }
    // Resizing the target here would free the very samples that are to be copied, so the model
    // stays whole.
    if (target == this)
        return;
    target->SetSize(w, h, false);
    // The bound is the target's own height, not h: for w = 0 and h = 5 SetSize has made both sides
    // 0 and no row may be copied.
    for (int32_t row = 0; row < target->height; ++row)
        std::memcpy(static_cast<void*>(target->samples + int64_t(row) * w),
                    samples + int64_t(rect->top + row) * width + rect->left, size_t(w) * sizeof(SDEMSample));
    // An uncalibrated source is not an error. The reset is needed because a target that already
    // had this size has kept its old calibration.
    if (calibration.GetStatus() != 0) {
        target->calibration.Reset();
        return;
    }
    *error = GridCalibrateRect(&calibration, &target->calibration, *rect);
}

void CDEM::DrawToBmp(KvBmp32* bitmap, int32_t offset, IDEMColorTable* table, bool interpolate, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    CBmp32* bmp = GridBmp32Of(bitmap);
    if (!bmp || !HandleObjectOf<IDEMColorTable>(table)) {
        *error = kErrorInvalidParameter;
        return;
    }
    bmp->SetSize(width, height);
    // Fetched only after SetSize, which may replace the pixel block.
    uint32_t* pixels = bmp->GetPixels();
    for (int32_t i = 0; i < count; ++i) {
        // No-data takes precedence over unknown when both flags are set. The offset is subtracted
        // from the height before the lookup: height 120 with offset 100 is coloured as 20.
        const SDEMSample& s = samples[i];
        pixels[i] = (s.flags & kDEMNoData)    ? table->GetNoDataColor()
                    : (s.flags & kDEMUnknown) ? table->GetUnknownColor()
                                              : table->GetColor(s.height - float(offset), interpolate);
    }
}

void CDEM::FillNoData() {
    // The inverse of the distance to a diagonal neighbour, 1 / sqrt(2); side neighbours are at
    // distance 1 and weigh 1.
    constexpr float kCorner = 0.70710677f;
    // Remembers what was filled, so that the flags can be cleared after the scan and the result
    // does not depend on its direction. One call therefore closes a gap by one ring: the centre of
    // a 3 by 3 hole waits for the next call.
    HeapBlock<int32_t> filled(count);
    int32_t filledCount = 0;
    for (int32_t i = count - 1; i >= 0; --i) {
        if (Valid(samples[i]))
            continue;
        const int32_t x = i % width, y = i / width;
        float sum = 0, weight = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t nx = x + dx, ny = y + dy;
                if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                    continue;
                const SDEMSample& n = samples[int64_t(ny) * width + nx];
                // A sample filled in this pass keeps its flag until the end, so it feeds no other.
                if (!Valid(n))
                    continue;
                const float w = dx != 0 && dy != 0 ? kCorner : 1.0f;
                sum += n.height * w;
                weight += w;
            }
        if (weight > 0) {
            // A side neighbour of 10 and a corner neighbour of 20 give (10 + 14.14) / 1.707, about
            // 14.14.
            samples[i].height = sum / weight;
            filled.data[filledCount++] = i;
        }
    }
    for (int32_t k = 0; k < filledCount; ++k)
        samples[filled.data[k]].flags &= uint8_t(~kDEMNoData);
    if (filledCount > 0)
        modified = true;
}

KvGeodeticCalibration* CDEM::GetCalibration() { return GridCalibrationHandle(&calibration); }

// The pointer leads into the model's own block: it dies when SetSize replaces the block, and
// writing through it does not set the modified flag.
SDEMSample* CDEM::GetSample(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    return &samples[int64_t(y) * width + x];
}

void CDEM::GetStatistics(SDEMStatistics* s) {
    if (!s)
        return;
    *s = SDEMStatistics{count, 0, 0, 0, 0};
    // The first valid sample sets both extremes, so their initial zeros never take part. Without a
    // valid sample they stay 0.
    bool any = false;
    for (int32_t i = count - 1; i >= 0; --i) {
        const SDEMSample& sample = samples[i];
        if (!Valid(sample)) {
            ++s->noDataCount;
            continue;
        }
        if (sample.height == 0.0f)
            ++s->zeroCount;
        s->minimum = any ? std::min(s->minimum, sample.height) : sample.height;
        s->maximum = any ? std::max(s->maximum, sample.height) : sample.height;
        any = true;
    }
}

void CDEM::LoadFromGridFile(IGridFile* fileHandle, const SGridRect* rect, int32_t* error) {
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
    const int64_t w = r.right - r.left, h = r.bottom - r.top, n = w * h;
    // Zeroed because a sample type outside 1 to 8 is not converted below and would otherwise leave
    // the heights undefined.
    HeapBlock<float> heights(n, HeapBlock<float>::kZeroed);
    HeapBlock<uint8_t> masks(n);
    if (file->sampleType == kGridSampleFloat32) {
        file->ReadData(heights.data, masks.data, rect, error);
    } else {
        HeapBlock<uint8_t> raw(n * std::max(file->sampleSize, 1));
        file->ReadData(raw.data, masks.data, rect, error);
        if (*error == 0 && file->sampleType >= 1 && file->sampleType <= 8)
            GridConvertBlock(file->sampleType, kGridSampleFloat32, heights.data, raw.data, masks.data, n);
    }
    if (*error != 0)
        return;
    // The model is touched only from here on; a failed read returns earlier and leaves it
    // unchanged.
    SetSize(int32_t(w), int32_t(h), false);
    // The flags are replaced as a whole, so an earlier selection is lost even if the size stays
    // the same.
    for (int64_t i = 0; i < int64_t(count); ++i)
        samples[i] = SDEMSample{heights.data[i], uint8_t(masks.data[i] & (kDEMNoData | kDEMUnknown))};
    CGeodeticCalibration fileCalibration;
    fileCalibration.Assign(&file->calibration);
    // A calibration of exactly the loaded size is taken as it is; otherwise the part for the
    // rectangle is derived from it.
    if (fileCalibration.GetWidth() == w && fileCalibration.GetHeight() == h)
        calibration.Assign(&fileCalibration);
    else if (count > 0)
        *error = GridCalibrateRect(&fileCalibration, &calibration, r);
    // Needed although SetSize sets the flag too, since it returns early for an unchanged size.
    modified = true;
}

void CDEM::Resample(IDEM* targetHandle, int32_t w, int32_t h, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    CDEM* target = ToDEM(targetHandle);
    if (!target) {
        *error = kErrorInvalidParameter;
        return;
    }
    if (target == this)
        return;
    target->SetSize(w, h, false);
    if (target->count == 0 || count == 0)
        return;
    // Source samples per target sample in each direction. Every target sample is the area-weighted
    // mean of the source box it covers. The work is split: the source rows of a target row are
    // first summed per column, then those sums are combined across.
    const double sx = double(width) / w, sy = double(height) / h;
    HeapBlock<float> valueRow(width), noDataRow(width);
    float* values = valueRow.data;
    float* noData = noDataRow.data;
    // The part of source cell [i, i + 1) inside [from, to).
    auto overlap = [](int32_t i, double from, double to) { return std::min(i + 1.0, to) - std::max(double(i), from); };
    for (int32_t r = 0; r < h; ++r) {
        std::fill(values, values + width, 0.0f);
        std::fill(noData, noData + width, 0.0f);
        const double top = r * sy, bottom = (r + 1) * sy;
        float rowFractions = 0;
        for (int32_t j = int32_t(top); j < height && j < bottom; ++j) {
            const float f = float(overlap(j, top, bottom));
            if (f <= 0)
                continue;
            // The height of the box actually covered, summed from the same rounded parts that
            // weight the samples.
            rowFractions += f;
            const SDEMSample* row = samples + int64_t(j) * width;
            for (int32_t x = 0; x < width; ++x) {
                if (Valid(row[x]))
                    values[x] += row[x].height * f;
                else
                    noData[x] += f;
            }
        }
        for (int32_t c = 0; c < w; ++c) {
            const double left = c * sx, right = (c + 1) * sx;
            float S = 0, N = 0;
            for (int32_t i = int32_t(left); i < width && i < right; ++i) {
                const float f = float(overlap(i, left, right));
                if (f <= 0)
                    continue;
                S += values[i] * f;
                N += noData[i] * f;
            }
            // The whole area of the box, valid or not; N is its no-data part and S the sum of
            // valid heights times area.
            const float A = float(sx) * rowFractions;
            SDEMSample& out = target->samples[int64_t(r) * w + c];
            // Up to half the area may be no-data; the mean is then taken over the valid rest.
            // Heights 10, 20, 30 reduced to two samples have boxes 1.5 wide, and the first gives
            // (10 + 20 * 0.5) / 1.5 = 13.33. If the 20 is no-data, N = 0.5 is not above 0.75 and
            // the result is 10 / 1.
            if (N > A / 2) {
                out.flags = kDEMNoData;
            } else {
                out.flags = 0;
                out.height = S / (A - N);
            }
        }
    }
    // Integer pixel coordinates are sample centres, so the model's outer edges lie half a sample
    // beyond them, from -0.5 to width - 0.5. Those edges are kept and only the sample count
    // changes.
    if (calibration.GetStatus() != 0) {
        target->calibration.Reset();
        return;
    }
    *error = GridCalibrateFromEdges(&calibration, &target->calibration,
                                    {-0.5, -0.5, width - 0.5, height - 0.5}, w, h);
}

void CDEM::SaveToGridFile(const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = calibration.GetStatus();
    // Without a usable calibration nothing is written, and its status is what the caller gets.
    if (*error != 0)
        return;
    HeapBlock<float> heights(count);
    HeapBlock<uint8_t> masks(count);
    for (int32_t i = 0; i < count; ++i) {
        heights.data[i] = samples[i].height;
        // The selection is a state of the editing session and is masked out of the file's masks.
        masks.data[i] = uint8_t(samples[i].flags & (kDEMNoData | kDEMUnknown));
    }
    SaveGridFile(*fileName, name, description, width, height, &calibration, heights.data, masks.data,
                 kGridSampleFloat32, error);
}

void CDEM::SaveToFile(const StrW* fileName, bool horizontal, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = calibration.GetStatus();
    if (*error != 0)
        return;
    SaveElevationFile(&calibration, *fileName, horizontal, name, description, samples, error);
}

// Takes in no-data samples too, unlike SelectRange. Selecting never sets the modified flag.
void CDEM::SelectAll(bool select) {
    for (int32_t i = count - 1; i >= 0; --i)
        samples[i].flags = select ? uint8_t(samples[i].flags | kDEMSelected) : uint8_t(samples[i].flags & ~kDEMSelected);
}

void CDEM::SelectRange(bool select, float minimum, float maximum) {
    for (int32_t i = count - 1; i >= 0; --i) {
        SDEMSample& s = samples[i];
        // Both limits are included, and a NaN height fails the comparison, so it keeps its
        // selection state.
        if (Valid(s) && minimum <= s.height && s.height <= maximum)
            s.flags = select ? uint8_t(s.flags | kDEMSelected) : uint8_t(s.flags & ~kDEMSelected);
    }
}

void CDEM::SelectFlood(bool select, int32_t x, int32_t y, float tolerance) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    // The selection flag cannot tell where the fill has been, as samples may be selected
    // beforehand or are being deselected, so visits are recorded apart.
    HeapBlock<uint8_t> visitedBlock(count, HeapBlock<uint8_t>::kZeroed);
    uint8_t* visited = visitedBlock.data;
    const SDEMSample seed = samples[int64_t(y) * width + x];
    const bool seedValid = Valid(seed);
    // The tolerance is measured from the seed and not from neighbour to neighbour, so a long
    // gentle slope ends the fill once it leaves this band.
    const float low = seed.height - tolerance, high = seed.height + tolerance;
    auto mark = [&](int64_t i) {
        samples[i].flags = select ? uint8_t(samples[i].flags | kDEMSelected) : uint8_t(samples[i].flags & ~kDEMSelected);
    };
    // True only on the first visit to a matching sample, which it also marks. False means either
    // no match or already visited; the loops below treat both as the end of a run.
    auto visit = [&](int32_t cx, int32_t cy) {
        const int64_t i = int64_t(cy) * width + cx;
        if (visited[i])
            return false;
        visited[i] = 1;
        const SDEMSample& s = samples[i];
        // A no-data seed spreads over connected no-data samples and ignores their heights.
        const bool matches = seedValid ? Valid(s) && low <= s.height && s.height <= high : !Valid(s);
        if (matches)
            mark(i);
        return matches;
    };
    CItemArray<SSpan> stack;
    // Both neighbouring rows are queued, including the one the run was reached from, because a run
    // can extend past the span that led to it and open samples there. Diagonal neighbours are not
    // joined.
    auto pushAround = [&](int32_t row, int32_t left, int32_t right) {
        if (row > 0)
            stack.Add({row - 1, left, right});
        if (row < height - 1)
            stack.Add({row + 1, left, right});
    };
    // The seed is marked without a test, so it is included whatever the tolerance.
    visited[int64_t(y) * width + x] = 1;
    mark(int64_t(y) * width + x);
    int32_t xl = x, xr = x;
    while (xl > 0 && visit(xl - 1, y))
        --xl;
    while (xr < width - 1 && visit(xr + 1, y))
        ++xr;
    pushAround(y, xl, xr);
    while (stack.count > 0) {
        const SSpan span = stack.data[--stack.count];
        for (int32_t cx = span.left; cx <= span.right;) {
            if (!visit(cx, span.row)) {
                ++cx;
                continue;
            }
            int32_t left = cx, right = cx;
            // Only a run at the span's start can reach further left. For any later one the sample
            // to its left has just been visited.
            if (cx == span.left)
                while (left > 0 && visit(left - 1, span.row))
                    --left;
            while (right < width - 1 && visit(right + 1, span.row))
                ++right;
            pushAround(span.row, left, right);
            // The sample at right + 1 has been visited and ended the run, or lies outside the row.
            // After a run from 4 to 6 the search goes on at 8.
            cx = right + 2;
        }
    }
}

void CDEM::SetCalibration(KvGeodeticCalibration* handle) {
    CGeodeticCalibration* other = GridCalibrationOf(handle);
    // An equal calibration is not an edit and leaves the modified flag alone.
    if (!other || calibration.IsEqual(other))
        return;
    calibration.Assign(other);
    modified = true;
}

void CDEM::SetSample(int32_t x, int32_t y, float h, bool noData, bool unknown) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    SetSampleByIndex(y * width + x, h, noData, unknown);
}

void CDEM::SetSampleByIndex(int32_t index, float h, bool noData, bool unknown) {
    if (index < 0 || index >= count)
        return;
    SDEMSample& s = samples[index];
    s.height = h;
    // Replaces the two data flags and keeps the sample's selection.
    s.flags = uint8_t((s.flags & ~(kDEMNoData | kDEMUnknown)) | (noData ? kDEMNoData : 0) | (unknown ? kDEMUnknown : 0));
    modified = true;
}

void CDEM::SetAll(float h, bool noData, bool selectedOnly) {
    bool changed = false;
    for (int32_t i = count - 1; i >= 0; --i) {
        SDEMSample& s = samples[i];
        if (selectedOnly && !(s.flags & kDEMSelected))
            continue;
        if (noData) {
            // The old height stays stored beneath the flag; in the other branch the unknown flag
            // is kept.
            s.flags |= kDEMNoData;
        } else {
            s.height = h;
            s.flags &= uint8_t(~kDEMNoData);
        }
        changed = true;
    }
    // A call on the whole model counts as an edit even without samples; one on the selection
    // counts only if something was selected.
    if (!selectedOnly || changed)
        modified = true;
}

void CDEM::SetDescription(const StrW* text) {
    // The caller may hold the pointer that GetDescription returned, so the model's own string is
    // recognised before any comparison or assignment.
    if (!text || text == &description || description.Equals(*text))
        return;
    description = *text;
    modified = true;
}

void CDEM::SetName(const StrW* text) {
    // Equal text returns here, so setting the same name again does not mark the model as modified.
    if (!text || text == &name || name.Equals(*text))
        return;
    name = *text;
    modified = true;
}
