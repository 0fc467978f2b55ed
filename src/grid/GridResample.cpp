// CGrid::Resample and CGrid::InterpolateNoData.
//
// Resampling: every gap between two neighbouring cells along a row or a column gets a polynomial
// chosen by which of the six cells around it are valid: the blend (1 - t) P1 + t P2 of the two
// parabolas through c-1, c0, c1 and c0, c1, c2 where all four are valid (a cubic that reproduces
// quadratics exactly), parabolas, lines or a constant near masked cells and borders. A target cell
// evaluates the segments of one direction at its fraction, fits the other direction's polynomial
// through those values and evaluates it. The lines and parabolas are closed forms for the fixed
// abscissas, the same polynomials a general fit would give.
//
// Segments are made as target rows need them, not kept in a table for every source cell (two
// segments and their flags take 36 bytes a cell, 580 MB for a 4000 x 4000 grid). Where the four
// cells of a gap are all valid the cubic's value is a fixed combination of them, computed once per
// target row or column; the general fit serves borders and masked neighbourhoods.
#include "grid/GridResample.h"

#include "grid/Grid.h"
#include "grid/GridConvert.h"

#include "bitmap/HeapBlock.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/NullArgs.h"
#include "foundation/maths/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum : uint32_t { kCm2 = 32, kCm1 = 16, kC0 = 8, kC1 = 4, kC2 = 2, kC3 = 1 };

// Parabola through (s - 1, y0), (s, y1), (s + 1, y2) as a t^2 + b t + c.
inline SSegment Parabola(float s, float y0, float y1, float y2) {
    const float a = (y0 + y2) * 0.5f - y1;
    const float h = (y2 - y0) * 0.5f;
    return {0, a, h - 2 * a * s, y1 - h * s + a * s * s};
}

} // namespace

bool GridSegmentFit(uint32_t valid, const float v[6], SSegment& out) {
    const float cm2 = v[0], cm1 = v[1], c0 = v[2], c1 = v[3], c2 = v[4], c3 = v[5];
    if (!(valid & kC0)) {
        if (!(valid & kC1))
            return false;
        if (!(valid & kC2))
            out = {0, 0, 0, c1};
        else if (!(valid & kC3))
            out = {0, 0, c2 - c1, 2 * c1 - c2};
        else
            out = Parabola(2, c1, c2, c3);
        return true;
    }
    if (!(valid & kCm1)) {
        if (!(valid & kC1))
            out = {0, 0, 0, c0};
        else if (!(valid & kC2))
            out = {0, 0, c1 - c0, c0};
        else
            out = Parabola(1, c0, c1, c2);
        return true;
    }
    if (!(valid & kC1)) {
        if (valid & kCm2)
            out = Parabola(-1, cm2, cm1, c0);
        else
            out = {0, 0, c0 - cm1, c0};
        return true;
    }
    const SSegment p1 = Parabola(0, cm1, c0, c1);
    if (!(valid & kC2)) {
        out = p1;
        return true;
    }
    const SSegment p2 = Parabola(1, c0, c1, c2);
    out = {p2.b - p1.b, p1.b + p2.c - p1.c, p1.c + p2.d - p1.d, p1.d};
    return true;
}

namespace {

// The source as the resampler sees it: values, masks and which rows hold no masked cell.
struct SSource {
    int32_t w, h;
    const uint8_t* masks;
    const float* values;
    const uint8_t* rowClean;

    bool Valid(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < w && y < h && !GridIsMasked(masks[int64_t(y) * w + x]);
    }
    // The segment of the gap before cell (x, y) along (dx, dy), from the six cells around it.
    bool Segment(int32_t x, int32_t y, int32_t dx, int32_t dy, SSegment& out) const {
        uint32_t bits = 0;
        float v[6];
        for (int32_t k = 0; k < 6; ++k) {
            const int32_t cx = x + (k - 3) * dx, cy = y + (k - 3) * dy;
            const bool ok = Valid(cx, cy);
            bits = bits << 1 | uint32_t(ok);
            v[k] = ok ? values[int64_t(cy) * w + cx] : 0.0f;
        }
        return GridSegmentFit(bits, v, out);
    }
    // Rows first - 2 to first + 1 exist and hold no masked cell.
    bool BandClean(int32_t first) const {
        return first >= 2 && first <= h - 2 && rowClean[first - 2] && rowClean[first - 1] && rowClean[first] &&
               rowClean[first + 1];
    }
};

// Where all four cells c-1 .. c2 are valid the segment is the blend of two parabolas; its value at t
// is a fixed combination of the four values, computed once per target row or column.
struct SCubicWeights {
    float w[4];
    float Apply(const float* v) const { return w[0] * v[0] + w[1] * v[1] + w[2] * v[2] + w[3] * v[3]; }
};

SCubicWeights CubicWeights(float t) {
    const float u = 1 - t;
    return {{-0.5f * t * u * u, u * (1 - t * t) + 0.5f * t * (t - 1) * (t - 2), 0.5f * u * t * (t + 1) + t * t * (2 - t),
             0.5f * t * t * (t - 1)}};
}

// A target position along one axis: the nearest source cell, the cell after the gap and the
// fraction t in (0, 1].
struct SAxis {
    int32_t nearest, cell;
    float t;
    SCubicWeights weights;
};

void MakeAxis(SAxis* out, int32_t count, int32_t sourceCount) {
    const double scale = double(sourceCount) / count;
    for (int32_t i = 0; i < count; ++i) {
        const double s = (i + 0.5) * scale - 0.5;
        out[i].nearest = RoundD(s);
        out[i].cell = CeilD(s);
        out[i].t = float(s + 1 - out[i].cell);
        out[i].weights = CubicWeights(out[i].t);
    }
}

// The target positions [first, end) whose cell after the gap lies in 2 .. sourceCount - 2, so that
// all four cells c-1 .. c2 exist; cells grow with the position.
struct SInterior {
    int32_t first, end;
};

SInterior InteriorOf(const SAxis* axis, int32_t count, int32_t sourceCount) {
    int32_t first = 0;
    while (first < count && axis[first].cell < 2)
        ++first;
    int32_t end = first;
    while (end < count && axis[end].cell <= sourceCount - 2)
        ++end;
    return {first, end};
}

float FitAndEvaluate(uint32_t pattern, const float v[6], float t) {
    SSegment s;
    if (!GridSegmentFit(pattern, v, s))
        throw CException(u"This code should never be executed");
    return s.At(t);
}

// Rows first: a source row's horizontal segments evaluated at every target column, with their
// has flags; the six rows a target row needs are kept, each computed once while it is needed.
class CRowLines {
public:
    CRowLines(const SSource& src, const SAxis* xs, int32_t width, const SInterior& interior)
        : src(src), xs(xs), width(width), interior(interior), values(int64_t(width) * 6), has(int64_t(width) * 6) {
        std::fill(std::begin(keys), std::end(keys), INT32_MIN);
    }
    struct SLine {
        const float* values;
        const uint8_t* has;
    };
    SLine Get(int32_t row) {
        const int32_t slot = ((row % 6) + 6) % 6;
        float* v = values.data + int64_t(slot) * width;
        uint8_t* f = has.data + int64_t(slot) * width;
        if (keys[slot] != row) {
            keys[slot] = row;
            Compute(row, v, f);
        }
        return {v, f};
    }

private:
    void Compute(int32_t r, float* v, uint8_t* f) {
        if (r < 0 || r >= src.h) {
            std::fill(v, v + width, 0.0f);
            std::fill(f, f + width, uint8_t(0));
            return;
        }
        const float* row = src.values + int64_t(r) * src.w;
        const uint8_t* masks = src.masks + int64_t(r) * src.w;
        const bool clean = src.rowClean[r];
        if (clean) {
            for (int32_t x = interior.first; x < interior.end; ++x) {
                v[x] = xs[x].weights.Apply(row + xs[x].cell - 2);
                f[x] = 1;
            }
        }
        int32_t memoCell = INT32_MIN;
        SSegment memo{};
        bool memoHas = false;
        for (int32_t x = 0; x < width; ++x) {
            if (clean && x == interior.first && interior.end > x)
                x = interior.end;
            if (x >= width)
                break;
            const int32_t c = xs[x].cell;
            if (c >= 2 && c <= src.w - 2 && ((masks[c - 2] | masks[c - 1] | masks[c] | masks[c + 1]) & 3) == 0) {
                v[x] = xs[x].weights.Apply(row + c - 2);
                f[x] = 1;
                continue;
            }
            if (c != memoCell) {
                memoCell = c;
                memoHas = src.Segment(c, r, 1, 0, memo);
            }
            f[x] = memoHas;
            v[x] = memoHas ? memo.At(xs[x].t) : 0.0f;
        }
    }

    const SSource& src;
    const SAxis* xs;
    int32_t width;
    SInterior interior;
    HeapBlock<float> values;
    HeapBlock<uint8_t> has;
    int32_t keys[6];
};

// One target row by rows first.
void RowsFirstRow(const SSource& src, CRowLines& lines, const SAxis* xs, int32_t width, const SAxis& ay, float* out,
                  uint8_t* outMasks) {
    CRowLines::SLine l[6];
    for (int32_t k = 0; k < 6; ++k)
        l[k] = lines.Get(ay.cell - 3 + k);
    const SCubicWeights& wy = ay.weights;
    if (src.BandClean(ay.cell)) {
        for (int32_t x = 0; x < width; ++x)
            out[x] = wy.w[0] * l[1].values[x] + wy.w[1] * l[2].values[x] + wy.w[2] * l[3].values[x] +
                     wy.w[3] * l[4].values[x];
        std::memset(outMasks, 0, size_t(width));
        return;
    }
    const uint8_t* nearestRow = src.masks + int64_t(ay.nearest) * src.w;
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t mask = nearestRow[xs[x].nearest];
        outMasks[x] = uint8_t(mask & ~kGridMaskMarked);
        if (GridIsMasked(mask)) {
            out[x] = src.values[int64_t(ay.nearest) * src.w + xs[x].nearest];
            continue;
        }
        if (l[1].has[x] & l[2].has[x] & l[3].has[x] & l[4].has[x]) {
            out[x] = wy.w[0] * l[1].values[x] + wy.w[1] * l[2].values[x] + wy.w[2] * l[3].values[x] +
                     wy.w[3] * l[4].values[x];
            continue;
        }
        uint32_t pattern = 0;
        float v[6];
        for (int32_t k = 0; k < 6; ++k) {
            pattern = pattern << 1 | l[k].has[x];
            v[k] = l[k].values[x];
        }
        out[x] = FitAndEvaluate(pattern, v, ay.t);
    }
}

// One target row by columns first: the vertical segments of the source row after the gap at
// every source column (three border columns either side), then a horizontal fit per target cell.
void ColumnsFirstRow(const SSource& src, float* column, uint8_t* columnHas, const SAxis* xs, int32_t width,
                     const SInterior& interior, const SAxis& ay, float* out, uint8_t* outMasks) {
    const int32_t W = src.w, y0 = ay.cell;
    const SCubicWeights& wy = ay.weights;
    float* vv = column + 3;
    uint8_t* hv = columnHas + 3;
    const bool band = src.BandClean(y0);
    if (y0 >= 2 && y0 <= src.h - 2) {
        const float* r0 = src.values + int64_t(y0 - 2) * W;
        const float *r1 = r0 + W, *r2 = r1 + W, *r3 = r2 + W;
        for (int32_t x = 0; x < W; ++x)
            vv[x] = wy.w[0] * r0[x] + wy.w[1] * r1[x] + wy.w[2] * r2[x] + wy.w[3] * r3[x];
        if (band) {
            std::memset(hv, 1, size_t(W));
        } else {
            const uint8_t* m0 = src.masks + int64_t(y0 - 2) * W;
            const uint8_t *m1 = m0 + W, *m2 = m1 + W, *m3 = m2 + W;
            for (int32_t x = 0; x < W; ++x)
                hv[x] = ((m0[x] | m1[x] | m2[x] | m3[x]) & 3) == 0;
        }
    } else {
        std::memset(hv, 0, size_t(W));
    }
    if (!band) {
        SSegment s;
        for (int32_t x = 0; x < W; ++x) {
            if (hv[x])
                continue;
            hv[x] = src.Segment(x, y0, 0, 1, s);
            vv[x] = hv[x] ? s.At(ay.t) : 0.0f;
        }
    }
    const uint8_t* nearestRow = src.masks + int64_t(ay.nearest) * W;
    if (band) {
        for (int32_t x = interior.first; x < interior.end; ++x)
            out[x] = xs[x].weights.Apply(vv + xs[x].cell - 2);
        std::memset(outMasks + interior.first, 0, size_t(interior.end - interior.first));
    }
    for (int32_t x = 0; x < width; ++x) {
        if (band && x == interior.first && interior.end > x)
            x = interior.end;
        if (x >= width)
            break;
        const int32_t c = xs[x].cell;
        const uint8_t mask = nearestRow[xs[x].nearest];
        outMasks[x] = uint8_t(mask & ~kGridMaskMarked);
        if (GridIsMasked(mask)) {
            out[x] = src.values[int64_t(ay.nearest) * W + xs[x].nearest];
            continue;
        }
        if (hv[c - 2] & hv[c - 1] & hv[c] & hv[c + 1]) {
            out[x] = xs[x].weights.Apply(vv + c - 2);
            continue;
        }
        uint32_t pattern = 0;
        for (int32_t k = 0; k < 6; ++k)
            pattern = pattern << 1 | hv[c - 3 + k];
        out[x] = FitAndEvaluate(pattern, vv + c - 3, xs[x].t);
    }
}

} // namespace

void CGrid::Resample(IGrid* targetHandle, int32_t newWidth, int32_t newHeight, bool columnsFirst, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    CGrid* target = ToGrid(targetHandle);
    if (!target) {
        *error = kErrorInvalidParameter;
        return;
    }
    if (target == this) {
        // Into itself: through a float grid, whose cells and calibration are then taken over.
        CFloatGrid result;
        Resample(&result, newWidth, newHeight, columnsFirst, error);
        SetSize(result.width, result.height, false);
        if (result.CellCount() > 0)
            SetData(result.samples, result.masks, kGridSampleFloat32, 4, nullptr);
        calibration.Assign(&result.calibration);
        modified = true;
        return;
    }
    // A target of the new size keeps its blocks (every cell is written again); any other is emptied
    // before the work begins.
    if (target->width != newWidth || target->height != newHeight || newWidth <= 0 || newHeight <= 0)
        target->SetSize(0, 0, false);
    target->calibration.Reset();
    target->modified = true;
    // Nothing to make: an empty target.
    if (newWidth <= 0 || newHeight <= 0 || width <= 0 || height <= 0) {
        target->SetSize(0, 0, false);
        return;
    }
    const int32_t W = width, H = height;
    HeapBlock<float> converted(sampleType == kGridSampleFloat32 ? 0 : CellCount(), HeapBlock<float>::kZeroed);
    const float* values = static_cast<const float*>(samples);
    if (sampleType != kGridSampleFloat32) {
        GridConvertBlock(sampleType, kGridSampleFloat32, converted.data, samples, masks, CellCount());
        values = converted.data;
    }
    HeapBlock<uint8_t> rowClean(H);
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* m = masks + int64_t(y) * W;
        uint8_t any = 0;
        for (int32_t x = 0; x < W; ++x)
            any |= m[x];
        rowClean.data[y] = (any & 3) == 0;
    }
    const SSource src{W, H, masks, values, rowClean.data};

    target->SetSize(newWidth, newHeight, false);
    const int64_t cells = int64_t(newWidth) * newHeight;
    const bool direct = target->sampleType == kGridSampleFloat32;
    HeapBlock<float> workValues(direct ? 0 : cells);
    HeapBlock<uint8_t> workMasks(direct ? 0 : cells);
    float* outValues = direct ? static_cast<float*>(target->samples) : workValues.data;
    uint8_t* outMasks = direct ? target->masks : workMasks.data;

    HeapBlock<SAxis> xs(newWidth), ys(newHeight);
    MakeAxis(xs.data, newWidth, W);
    MakeAxis(ys.data, newHeight, H);
    // Columns first: one row of vertical values and flags over the source columns and the border;
    // rows first: the six source rows' lines.
    HeapBlock<float> column(columnsFirst ? W + 6 : 0, HeapBlock<float>::kZeroed);
    HeapBlock<uint8_t> columnHas(columnsFirst ? W + 6 : 0, HeapBlock<uint8_t>::kZeroed);
    const SInterior interior = InteriorOf(xs.data, newWidth, W);
    CRowLines rowLines(src, xs.data, columnsFirst ? 1 : newWidth, interior);
    for (int32_t y = 0; y < newHeight; ++y) {
        float* outRow = outValues + int64_t(y) * newWidth;
        uint8_t* maskRow = outMasks + int64_t(y) * newWidth;
        if (columnsFirst)
            ColumnsFirstRow(src, column.data, columnHas.data, xs.data, newWidth, interior, ys.data[y], outRow,
                            maskRow);
        else
            RowsFirstRow(src, rowLines, xs.data, newWidth, ys.data[y], outRow, maskRow);
    }
    if (!direct)
        target->SetData(workValues.data, workMasks.data, kGridSampleFloat32, 4, nullptr);

    if (newWidth == W && newHeight == H) {
        target->SetCalibrationFrom(&calibration);
        return;
    }
    // The target spans this grid's outer edges, whichever points calibrated this grid.
    if (calibration.GetStatus() != 0) {
        *error = calibration.GetStatus();
        return;
    }
    *error = GridCalibrateFromEdges(&calibration, &target->calibration, {-0.5, -0.5, W - 0.5, H - 0.5}, newWidth,
                                    newHeight);
}

namespace {

// The value at 0 of the parabola through three points (Lagrange form).
inline float ParabolaAtZero(float p0, float y0, float p1, float y1, float p2, float y2) {
    return y0 * (p1 * p2) / ((p0 - p1) * (p0 - p2)) + y1 * (p0 * p2) / ((p1 - p0) * (p1 - p2)) +
           y2 * (p0 * p1) / ((p2 - p0) * (p2 - p1));
}

} // namespace

// Cells closer than this to the border are never filled; it is also the reach along each line.
constexpr int32_t kFillReach = 5;

void CGrid::InterpolateNoData() {
    const int32_t w = width, h = height;
    if (w < 2 * kFillReach + 1 || h < 2 * kFillReach + 1)
        return;
    HeapBlock<float> converted(sampleType == kGridSampleFloat32 ? 0 : CellCount(), HeapBlock<float>::kZeroed);
    float* values = static_cast<float*>(samples);
    if (sampleType != kGridSampleFloat32) {
        GridConvertBlock(sampleType, kGridSampleFloat32, converted.data, samples, masks, CellCount());
        values = converted.data;
    }
    // Row, column, diagonal and the other diagonal; the negative side is -k times the step.
    static constexpr int32_t kSteps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
    const uint8_t zero = 0;
    for (int32_t y = kFillReach; y <= h - 1 - kFillReach; ++y) {
        for (int32_t x = kFillReach; x <= w - 1 - kFillReach; ++x) {
            const int64_t here = int64_t(y) * w + x;
            if (!(masks[here] & kGridMaskNoData))
                continue;
            float sum = 0;
            int32_t estimates = 0;
            for (const auto& step : kSteps) {
                const int64_t offset = int64_t(step[1]) * w + step[0];
                // Nearest and next valid neighbour on each side: positions and values.
                float pos[2][2], val[2][2];
                int32_t found[2] = {0, 0};
                for (int32_t side = 0; side < 2; ++side) {
                    const int64_t dir = side == 0 ? -offset : offset;
                    for (int32_t k = 1; k <= kFillReach && found[side] < 2; ++k) {
                        const int64_t i = here + dir * k;
                        if (GridIsMasked(masks[i]))
                            continue;
                        pos[side][found[side]] = float(side == 0 ? -k : k);
                        val[side][found[side]] = values[i];
                        ++found[side];
                    }
                }
                if (found[0] == 0 || found[1] == 0)
                    continue;
                const float pL1 = pos[0][0], yL1 = val[0][0], pR1 = pos[1][0], yR1 = val[1][0];
                float e;
                if (found[0] == 1 && found[1] == 1) {
                    e = yL1 + (0 - pL1) * (yR1 - yL1) / (pR1 - pL1);
                } else if (found[1] == 1) {
                    e = ParabolaAtZero(pos[0][1], val[0][1], pL1, yL1, pR1, yR1);
                } else if (found[0] == 1) {
                    e = ParabolaAtZero(pL1, yL1, pR1, yR1, pos[1][1], val[1][1]);
                } else {
                    const float s = -pL1 / (pR1 - pL1);
                    e = (1 - s) * ParabolaAtZero(pos[0][1], val[0][1], pL1, yL1, pR1, yR1) +
                        s * ParabolaAtZero(pL1, yL1, pR1, yR1, pos[1][1], val[1][1]);
                }
                sum += e;
                ++estimates;
            }
            if (estimates == 0)
                continue;
            const float estimate = sum / float(estimates);
            values[here] = estimate;
            if (sampleType != kGridSampleFloat32)
                kGridConvert[kGridSampleFloat32][sampleType](static_cast<uint8_t*>(samples) + here * sampleSize,
                                                             &estimate, &zero, 1, 4);
            masks[here] &= uint8_t(~kGridMaskNoData);
        }
    }
}
