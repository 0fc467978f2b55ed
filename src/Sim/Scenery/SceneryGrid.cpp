// Grid location and the two direction sweeps.
#include "Sim/Scenery/SceneryGrid.h"

#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounding to the nearest, ties to even, as the default floating-point mode does.
int32_t RoundEven(float v) { return int32_t(std::nearbyint(v)); }

// Rounds first and limits afterwards, so lo and hi have to be whole numbers that T can hold. For a
// byte, 203.6 gives 204, 300 gives 255 and -3 gives 0; NaN comes out as lo.
template <class T>
T RoundClamped(float v, float lo, float hi) {
    const float r = std::nearbyint(v);
    // NaN and values beyond the type would make the conversion undefined.
    if (!(r >= lo))
        return T(lo);
    return T(std::min(r, hi));
}

// The walk order and the weights of the three upstream neighbours of a direction.
struct SSweep {
    // True where the walk starts at the highest row or column index and counts down.
    bool rowsDown, columnsDown;
    float wUp, wDiag, wRow;
    float step;
};

// Gives the weights for blending three neighbours, which add up to 1. At angle 0 the row behind
// has it all (1, 0, 0); at 45 degrees the diagonal gets about 0.547 and the other two 0.226 each.
// The divisor t equals c + sn - c x sn, which stays above 0.9 for any angle, so the division
// cannot fail.
SSweep SweepFor(const SceneryGrid* grid, float angle) {
    constexpr float kHalfPi = 1.5707964f;
    SSweep s{};
    // The two tests stand for the signs of cosine and sine, which holds only for an angle between
    // -pi and pi. An angle of 4, for instance, would walk the columns the wrong way.
    s.rowsDown = angle < -kHalfPi || angle >= kHalfPi;
    s.columnsDown = angle < 0;
    const float c = std::fabs(std::cos(angle));
    const float sn = std::fabs(std::sin(angle));
    const float t = c * (1 - sn) + c * sn + (1 - c) * sn;
    s.wUp = c * (1 - sn) / t;
    s.wDiag = c * sn / t;
    s.wRow = (1 - c) * sn / t;
    s.step = std::sqrt(1 / std::max(c, sn)) * grid->cellSize;
    return s;
}

// Visits every cell in walk order with the cell indices of its upstream neighbours (-1 outside).
template <class Visit>
void Walk(const SceneryGrid* grid, const SSweep& s, Visit visit) {
    const int32_t rows = grid->rows, columns = grid->columns;
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t r = s.rowsDown ? rows - 1 - i : i;
        const int32_t rUp = s.rowsDown ? r + 1 : r - 1;
        for (int32_t j = 0; j < columns; ++j) {
            const int32_t c = s.columnsDown ? columns - 1 - j : j;
            const int32_t cPrev = s.columnsDown ? c + 1 : c - 1;
            // Each neighbour named here was visited earlier, so a visitor may read the results it
            // stored for them. With 4 columns, rows up and columns down, the walk begins 3, 2, 1,
            // 0, 7, 6; cell 6 gets up 2, prev 7 and diag 3.
            const int32_t up = i > 0 ? rUp * columns + c : -1;
            const int32_t prev = j > 0 ? r * columns + cPrev : -1;
            const int32_t diag = i > 0 && j > 0 ? rUp * columns + cPrev : -1;
            visit(r * columns + c, up, prev, diag, i == 0 && j == 0);
        }
    }
}

// An empty grid gives 0, which matches Walk making no visits for it.
int32_t CellCount(const SceneryGrid* grid) {
    if (grid->rows <= 0 || grid->columns <= 0)
        return 0;
    return grid->rows * grid->columns;
}

} // namespace

void SceneryGridLocatePoint(const SceneryGrid* grid, const SFloat3* point, const SDouble4x4* pointToGrid,
                            SSceneryGridCell* out) {
    SFloat3 g;
    VecTransform_f3_d4x4(*point, *pointToGrid, g);
    // The last row and column are left out so that a located cell has a neighbour on each side to
    // blend with. NaN fails the comparisons and counts as outside.
    const bool inside = g.x >= 0 && g.x < float(grid->rows - 1) && g.y >= 0 && g.y < float(grid->columns - 1);
    if (!inside) {
        out->index = -1;
        return;
    }
    // Rounding g - 0.5 picks the cell below: with 4 columns, (2.3, 1.75) gives cell 2, 1, index 9
    // and fractions 0.3 and 0.75. Ties go to even, so an exact 1 becomes cell 0 with fraction 1,
    // and fractions run from 0 to 1 inclusive.
    const int32_t cx = RoundEven(g.x - 0.5f);
    const int32_t cy = RoundEven(g.y - 0.5f);
    out->rowFraction = g.x - float(cx);
    out->columnFraction = g.y - float(cy);
    out->index = cx * grid->columns + cy;
    out->columns = grid->columns;
}

void SceneryGridSweepFactors(const SceneryGrid* grid, CHeapBuffer<uint8_t>* out, float angle, float recoveryLength,
                             float fullDepth, float shallowLimit, float waterLevel) {
    const int32_t count = CellCount(grid);
    CHeapBuffer<float> values(count);
    const SSweep s = SweepFor(grid, angle);
    const float ca = std::cos(angle), sa = std::sin(angle);
    const float recovery = s.step / recoveryLength;
    Walk(grid, s, [&](int32_t cell, int32_t up, int32_t prev, int32_t diag, bool first) {
        auto at = [&](int32_t k) { return k < 0 ? 1.0f : values.data[k]; };
        // The limit is what reaches the cell from upstream plus a gain per step; outside the grid
        // counts as open water. Behind land, with a step of 10 and a recovery length of 500, it
        // climbs by 0.02 per cell.
        const float l = first ? 1.0f : s.wUp * at(up) + s.wDiag * at(diag) + s.wRow * at(prev) + recovery;
        const SSceneryGridPoint& g = grid->cells.data[cell];
        const float d = waterLevel - g.height;
        if (d <= 0) {
            values.data[cell] = 0;
            return;
        }
        float r = 1.0f;
        if (d < fullDepth) {
            // Where the ground falls away along the sweep, exposure shrinks with depth; where it
            // rises, it grows to as much as 1.25. At half of fullDepth the two give 0.5 and 1.125.
            // The 1.25 becomes 255 after the scaling by 204, the top of a byte.
            r = g.nx * ca + g.ny * sa > 0 ? d / fullDepth : 1.25f - 0.25f * d / fullDepth;
            if (d < shallowLimit) {
                // t is 1 on level ground and 0 from a slope of 30 degrees on, so the fade towards
                // the shore acts on flat shallows and leaves steep ones alone.
                const float t = std::max(0.0f, g.nz - 0.8660254f) * 7.4641008f;
                r *= 1 + t * (d / shallowLimit - 1);
            }
        }
        values.data[cell] = std::min(r, l);
    });
    out->SetSize(count);
    for (int32_t k = 0; k < count; ++k)
        out->data[k] = RoundClamped<uint8_t>(values.data[k] * 204, 0, 255);
}

void SceneryGridSweepRecords(const SceneryGrid* grid, CHeapBuffer<SSceneryShelterCell>* out, float angle,
                             float lowerLimit, float upperLimit, float level) {
    struct SRecord {
        float r0, r1, r2, r3;
    };
    const int32_t count = CellCount(grid);
    CHeapBuffer<SRecord> records(count);
    const SSweep s = SweepFor(grid, angle);
    Walk(grid, s, [&](int32_t cell, int32_t up, int32_t prev, int32_t diag, bool first) {
        auto at = [&](int32_t k) { return k < 0 ? SRecord{0, 0, 0, 0} : records.data[k]; };
        float a = 0, b = 0, c = 0.1f;
        if (!first) {
            const SRecord u = at(up), d = at(diag), p = at(prev);
            // a is a line running on from the last crest, changing by lowerLimit per unit of
            // length; b is the distance since that crest. c loses 0.4 over a length of upperLimit,
            // so from 0.5 on land it reaches its floor of 0.1 there.
            a = s.wUp * u.r0 + s.wDiag * d.r0 + s.wRow * p.r0 + lowerLimit * s.step;
            b = s.wUp * u.r1 + s.wDiag * d.r1 + s.wRow * p.r1 + s.step;
            c = s.wUp * u.r3 + s.wDiag * d.r3 + s.wRow * p.r3 - 0.4f * s.step / upperLimit;
        }
        float e = grid->cells.data[cell].height - level;
        SRecord r{};
        if (e >= 0) {
            r.r3 = 0.5f;
        } else {
            r.r3 = c < 0.1f ? 0.1f : c;
            e = 0;
        }
        const float a1 = a < 0 ? 0.0f : a;
        if (e >= a1) {
            r.r0 = e;
            r.r1 = 0;
            r.r2 = 1.0f;
        } else {
            r.r0 = a1;
            r.r1 = b;
            // With a negative lowerLimit this is the share of the shadow already passed. Behind a
            // crest of 10, at -0.1 and a step of 10, the next cell has a1 9 and b 10, so 10 / (10
            // + 90) = 0.1.
            r.r2 = std::min(1.0f, b / (b - a1 / lowerLimit));
        }
        records.data[cell] = r;
    });
    out->SetSize(count);
    for (int32_t k = 0; k < count; ++k) {
        const SRecord& r = records.data[k];
        out->data[k] = {RoundClamped<int16_t>(r.r0 * 7.2816667f, -32768, 32767),
                        RoundClamped<uint8_t>(std::sqrt(r.r2) * 255, 0, 255),
                        RoundClamped<uint8_t>((r.r3 - 0.1f) * 637.5f, 0, 255)};
    }
}
