// CGrid::Resample and CGrid::InterpolateNoData.
//
// Resampling: every gap between two neighbouring cells along a row or a column gets a polynomial
// chosen by which of the six cells around it are valid: the blend (1 - t) P1 + t P2 of the two
// parabolas through c-1, c0, c1 and c0, c1, c2 where all four are valid (a cubic that reproduces
// quadratics exactly), parabolas, lines or a constant near masked cells and borders. A target cell
// evaluates the segments of one direction at its fraction, fits the other direction's polynomial
// through those values and evaluates it. The lines and parabolas are closed forms for the fixed
// abscissas, the same polynomials a general fit would give.
#include "grid/GridResample.h"

#include "grid/Grid.h"
#include "grid/GridConvert.h"

#include "bitmap/HeapBlock.h"
#include "foundation/core/Exception.h"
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

// Bit 5 first: the validity of six cells.
inline uint32_t Pack6(const uint8_t* v, ptrdiff_t step) {
    return uint32_t(v[0]) << 5 | uint32_t(v[step]) << 4 | uint32_t(v[2 * step]) << 3 | uint32_t(v[3 * step]) << 2 |
           uint32_t(v[4 * step]) << 1 | uint32_t(v[5 * step]);
}

struct SSegmentRecord {
    SSegment horizontal; // from cell (x - 1, y) at t = 0 to (x, y) at t = 1
    SSegment vertical;   // from cell (x, y - 1) to (x, y)
    uint8_t hasHorizontal, hasVertical;
    uint8_t verticalPattern;   // hasVertical of cells x - 3 .. x + 2 of the row, bit 5 first
    uint8_t horizontalPattern; // hasHorizontal of cells y - 3 .. y + 2 of the column, bit 5 first
};

// The segment table over a grid bordered by three cells on every side.
class CResampler {
public:
    CResampler(int32_t width, int32_t height, const uint8_t* masks, const float* values)
        : w(width), h(height), stride(width + 6), masks(masks), values(values),
          records(int64_t(width + 6) * (height + 6), HeapBlock<SSegmentRecord>::kZeroed) {
        HeapBlock<uint8_t> valid(int64_t(stride) * (h + 6), HeapBlock<uint8_t>::kZeroed);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                valid.data[Index(x, y)] = !GridIsMasked(masks[int64_t(y) * w + x]);
        float v[6];
        for (int32_t y = 0; y <= h; ++y) {
            for (int32_t x = 0; x <= w; ++x) {
                SSegmentRecord& r = Record(x, y);
                const uint8_t* row = &valid.data[Index(x - 3, y)];
                const uint32_t hv = Pack6(row, 1);
                Gather(hv, x - 3, y, 1, 0, v);
                r.hasHorizontal = GridSegmentFit(hv, v, r.horizontal);
                const uint8_t* col = &valid.data[Index(x, y - 3)];
                const uint32_t vv = Pack6(col, stride);
                Gather(vv, x, y - 3, 0, 1, v);
                r.hasVertical = GridSegmentFit(vv, v, r.vertical);
            }
        }
        for (int32_t y = 0; y <= h; ++y) {
            for (int32_t x = 0; x <= w; ++x) {
                SSegmentRecord& r = Record(x, y);
                uint32_t vp = 0, hp = 0;
                for (int32_t k = -3; k <= 2; ++k) {
                    vp = vp << 1 | Record(x + k, y).hasVertical;
                    hp = hp << 1 | Record(x, y + k).hasHorizontal;
                }
                r.verticalPattern = uint8_t(vp);
                r.horizontalPattern = uint8_t(hp);
            }
        }
    }

    int64_t Index(int32_t x, int32_t y) const { return int64_t(y + 3) * stride + (x + 3); }
    SSegmentRecord& Record(int32_t x, int32_t y) { return records.data[Index(x, y)]; }

    // Only valid cells are read.
    void Gather(uint32_t valid, int32_t x, int32_t y, int32_t dx, int32_t dy, float v[6]) const {
        for (int32_t k = 0; k < 6; ++k)
            v[k] = (valid >> (5 - k) & 1) ? values[int64_t(y + k * dy) * w + (x + k * dx)] : 0.0f;
    }

    int32_t w, h, stride;
    const uint8_t* masks;
    const float* values;
    HeapBlock<SSegmentRecord> records;
};

// One target row's positions along x: the nearest column, the record column and the fraction.
struct SAxis {
    int32_t nearest, cell;
    float t;
};

void MakeAxis(SAxis* out, int32_t count, int32_t sourceCount) {
    const double scale = double(sourceCount) / count;
    for (int32_t i = 0; i < count; ++i) {
        const double s = (i + 0.5) * scale - 0.5;
        out[i].nearest = RoundD(s);
        out[i].cell = CeilD(s);
        out[i].t = float(s + 1 - out[i].cell);
    }
}

float FitAndEvaluate(uint32_t pattern, const float v[6], float t) {
    SSegment s;
    if (!GridSegmentFit(pattern, v, s))
        throw CException(u"This code should never be executed");
    return s.At(t);
}

// Rows first: the horizontal segments of a source row evaluated at every target column, kept for
// the six rows a target row can need.
class CRowLines {
public:
    CRowLines(CResampler& r, const SAxis* xs, int32_t width) : r(r), xs(xs), width(width), lines(int64_t(width) * 6) {
        std::fill(std::begin(keys), std::end(keys), INT32_MIN);
    }
    const float* Line(int32_t row) {
        const int32_t slot = (row + 6) % 6;
        float* line = lines.data + int64_t(slot) * width;
        if (keys[slot] != row) {
            keys[slot] = row;
            for (int32_t x = 0; x < width; ++x) {
                const SSegmentRecord& rec = r.Record(xs[x].cell, row);
                line[x] = rec.hasHorizontal ? rec.horizontal.At(xs[x].t) : 0.0f;
            }
        }
        return line;
    }

private:
    CResampler& r;
    const SAxis* xs;
    int32_t width;
    HeapBlock<float> lines;
    int32_t keys[6];
};

} // namespace

void CGrid::Resample(KvGrid* targetHandle, int32_t newWidth, int32_t newHeight, bool columnsFirst, int32_t* error) {
    *error = 0;
    CGrid* target = ToGrid(targetHandle);
    target->SetSize(0, 0, false);
    // Nothing to make: an empty target.
    if (newWidth <= 0 || newHeight <= 0 || width <= 0 || height <= 0)
        return;
    const int32_t W = width, H = height;
    HeapBlock<float> converted(sampleType == kGridSampleFloat32 ? 0 : CellCount(), HeapBlock<float>::kZeroed);
    const float* values = static_cast<const float*>(samples);
    if (sampleType != kGridSampleFloat32) {
        GridConvertBlock(sampleType, kGridSampleFloat32, converted.data, samples, masks, CellCount());
        values = converted.data;
    }
    CResampler resampler(W, H, masks, values);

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
    CRowLines rowLines(resampler, xs.data, newWidth);
    HeapBlock<float> columnLine(W + 6);

    for (int32_t y = 0; y < newHeight; ++y) {
        const SAxis& ay = ys.data[y];
        float* outRow = outValues + int64_t(y) * newWidth;
        uint8_t* maskRow = outMasks + int64_t(y) * newWidth;
        const float* lines[6];
        if (columnsFirst) {
            // The vertical segments of row ay.cell at ay.t, for every source column and the border.
            for (int32_t x = -3; x <= W + 2; ++x) {
                const SSegmentRecord& rec = resampler.Record(x, ay.cell);
                columnLine.data[x + 3] = rec.hasVertical ? rec.vertical.At(ay.t) : 0.0f;
            }
        } else {
            for (int32_t k = 0; k < 6; ++k)
                lines[k] = rowLines.Line(ay.cell - 3 + k);
        }
        for (int32_t x = 0; x < newWidth; ++x) {
            const SAxis& ax = xs.data[x];
            const int64_t nearest = int64_t(ay.nearest) * W + ax.nearest;
            const uint8_t mask = masks[nearest];
            maskRow[x] = uint8_t(mask & ~kGridMaskMarked);
            if (GridIsMasked(mask)) {
                outRow[x] = values[nearest];
                continue;
            }
            const SSegmentRecord& rec = resampler.Record(ax.cell, ay.cell);
            if (columnsFirst) {
                outRow[x] = FitAndEvaluate(rec.verticalPattern, &columnLine.data[ax.cell], ax.t);
            } else {
                const float v[6] = {lines[0][x], lines[1][x], lines[2][x], lines[3][x], lines[4][x], lines[5][x]};
                outRow[x] = FitAndEvaluate(rec.horizontalPattern, v, ay.t);
            }
        }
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
