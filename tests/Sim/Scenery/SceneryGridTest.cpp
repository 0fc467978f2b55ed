// The height grid: locating points and both sweeps against a plain reference written out here.
#include "Sim/Scenery/SceneryGrid.h"

#include "foundation/maths/Matrix.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Tests the height grid's point lookup and its two directional sweeps. Make builds a small grid
// and TearDown deletes it. The lookup is checked against worked cases, the sweeps against
// Reference, which recomputes them in double: its constructor picks walking directions and weights
// from the angle, Walk visits upstream cells first, and Factors or Records combines those finished
// cells before rounding to the stored integers. The last two tests check chosen cells and the
// output buffer directly.
class SceneryGridTest : public StartedLibrary {
protected:
    // rows x columns cells, unit cells, the point's x selecting the row.
    void Make(int32_t rows, int32_t columns, float cellSize = 1) {
        // Call once per test: a second call would drop the first grid without deleting it.
        grid = new SceneryGrid;
        grid->rows = rows;
        grid->columns = columns;
        grid->cellSize = cellSize;
        grid->cells.SetSize(rows * columns);
        grid->cells.Fill({0, 0, 0, 1});
        MatrixIdentity_d4x4(grid->pointToGrid);
    }
    void TearDown() override {
        delete grid;
        StartedLibrary::TearDown();
    }
    SceneryGrid* grid = nullptr;
};

TEST_F(SceneryGridTest, LocatePointRoundsHalfCellsToEvenAndKeepsTheUpperBoundOut) {
    Make(5, 4);
    // The cell is the coordinate less 0.5, rounded half to even; the fraction is the coordinate
    // less that cell. (2.25, 1.75) rounds 1.75 to row 2 and 1.25 to column 1, so with 4 columns
    // the index is 2 * 4 + 1 = 9.
    struct Case {
        float x, y;
        float fx, fy;
        int32_t cell;
    } cases[] = {
        {0, 0, 0, 0, 0},          // origin: fractions 0, cell 0
        {1, 0, 1, 0, 0},          // 0.5 rounds to 0: fraction 1 in x
        {2, 0, 0, 0, 8},          // 1.5 rounds to 2
        {3, 0, 1, 0, 8},          // 2.5 rounds to 2
        {2.25f, 1.75f, 0.25f, 0.75f, 9},
        {3.99f, 2.99f, 0.99f, 0.99f, 14},
    };
    for (const Case& c : cases) {
        SSceneryGridCell out{-7, -7, -7, -7};
        const SFloat3 p = {c.x, c.y, 0};
        SceneryGridLocatePoint(grid, &p, &grid->pointToGrid, &out);
        EXPECT_EQ(out.index, c.cell) << c.x << ", " << c.y;
        EXPECT_NEAR(out.rowFraction, c.fx, 1e-6) << c.x;
        EXPECT_NEAR(out.columnFraction, c.fy, 1e-6) << c.y;
        EXPECT_EQ(out.columns, 4);
    }
    // With 5 rows and 4 columns, x = 4 and y = 3 are already outside. A miss writes the index
    // alone.
    for (const SFloat3& p : {SFloat3{4, 0, 0}, SFloat3{0, 3, 0}, SFloat3{-0.001f, 1, 0}, SFloat3{1, -0.001f, 0}}) {
        SSceneryGridCell out{-7, -7, 5, -7};
        SceneryGridLocatePoint(grid, &p, &grid->pointToGrid, &out);
        EXPECT_EQ(out.index, -1) << p.x << ", " << p.y;
        EXPECT_EQ(out.rowFraction, -7); // left as it was
        EXPECT_EQ(out.columns, -7);
    }
    // The caller's matrix carries the point into the grid: here a scale of 2 tile units per cell.
    SDouble4x4 scale;
    MatrixIdentity_d4x4(scale);
    scale.m[0][0] = scale.m[1][1] = 0.5;
    SSceneryGridCell out{};
    const SFloat3 p = {6, 2, 0};
    // (6, 2) becomes (3, 1): 2.5 rounds to row 2 and 0.5 to column 0, both with fraction 1. The
    // grid's own matrix is still the identity and would put x = 6 outside, so this shows that the
    // argument is used.
    SceneryGridLocatePoint(grid, &p, &scale, &out);
    EXPECT_EQ(out.index, 2 * 4 + 0);
    EXPECT_NEAR(out.rowFraction, 1, 1e-6);
    EXPECT_NEAR(out.columnFraction, 1, 1e-6);
}

// The plain reference: the cells in walk order for the angle's quadrant, each from its three
// upstream neighbours, in double. The quadrant goes by the angle alone (pi/2 as the float
// 1.5707964): on the axes cos or sin of the float angle has the other sign.
struct Reference {
    const SceneryGrid& g;
    float angle;
    bool rowsDown, columnsDown;
    // wUp belongs to the neighbour one row upstream, wRow to the one a column upstream in the same
    // row, wDiag to the one across both. step is the distance added per cell.
    double wUp, wDiag, wRow, step;

    Reference(const SceneryGrid& grid, float a) : g(grid), angle(a) {
        const float c0 = std::cos(a), s0 = std::sin(a);
        // The comparisons are uneven on purpose of the boundary: at -1.5707964f rowsDown stays
        // false although the cosine is slightly negative, while at +1.5707964f it is true.
        rowsDown = a < -1.5707964f || a >= 1.5707964f;
        columnsDown = a < 0;
        const double c = std::fabs(double(c0)), s = std::fabs(double(s0));
        // Dividing by t makes the weights sum to 1. At angle 0 wUp is 1 and step is one cell; at
        // pi/4 the weights are about 0.23, 0.55 and 0.23 and step is about 1.19 cells.
        const double t = c * (1 - s) + c * s + (1 - c) * s;
        wUp = c * (1 - s) / t;
        wDiag = c * s / t;
        wRow = (1 - c) * s / t;
        step = std::sqrt(1 / std::max(c, s)) * g.cellSize;
    }
    // Neighbour upstream of (r, c) along rows (dr) and columns (dc); -1 outside.
    int32_t Up(int32_t r, int32_t c, int dr, int dc) const {
        // dr and dc are switches, not offsets; the direction comes from rowsDown and columnsDown
        // and must stay opposite to the order in Walk.
        const int32_t rr = r + (dr ? (rowsDown ? 1 : -1) : 0), cc = c + (dc ? (columnsDown ? 1 : -1) : 0);
        return rr < 0 || rr >= g.rows || cc < 0 || cc >= g.columns ? -1 : rr * g.columns + cc;
    }
    // Starts at the upstream corner, which the flag marks, so the neighbours Up returns are
    // computed before they are read. Another order would mix in zeros from the fresh vector.
    template <class F>
    void Walk(F f) const {
        for (int32_t i = 0; i < g.rows; ++i)
            for (int32_t j = 0; j < g.columns; ++j)
                f(rowsDown ? g.rows - 1 - i : i, columnsDown ? g.columns - 1 - j : j, i == 0 && j == 0);
    }

    std::vector<uint8_t> Factors(double recovery, double full, double shallow, double level) const {
        std::vector<double> v(size_t(g.rows * g.columns));
        Walk([&](int32_t r, int32_t c, bool first) {
            auto at = [&](int32_t k) { return k < 0 ? 1.0 : v[size_t(k)]; };
            // Outside the grid counts as 1.0. The limit regains step / recovery per cell: about
            // 0.083 at angle 0 with cells of 25 and a recovery of 300.
            const double l = first ? 1.0
                                   : wUp * at(Up(r, c, 1, 0)) + wDiag * at(Up(r, c, 1, 1)) + wRow * at(Up(r, c, 0, 1)) +
                                         step / recovery;
            const SSceneryGridPoint& p = g.cells[r * g.columns + c];
            const double d = level - p.height;
            double out = 0;
            if (d > 0) {
                double q = 1;
                if (d < full) {
                    // The normal's direction along the angle picks the branch. With full 8 and
                    // depth 2 the factor is 0.25 or 1.1875; both branches meet at 1 when the depth
                    // reaches full.
                    q = p.nx * std::cos(angle) + p.ny * std::sin(angle) > 0 ? d / full : 1.25 - 0.25 * d / full;
                    // 7.4641008 is 1 / (1 - 0.8660254), so the effect grows from nothing at a 30
                    // degree slope to its whole on flat ground, where depth 2 with shallow 4
                    // halves the factor.
                    if (d < shallow)
                        q *= 1 + std::max(0.0, p.nz - 0.8660254) * 7.4641008 * (d / shallow - 1);
                }
                out = std::min(q, l);
            }
            v[size_t(r * g.columns + c)] = out;
        });
        std::vector<uint8_t> bytes;
        // The factor stays within 1.25, and 1.25 * 204 = 255 just fits the byte.
        for (double x : v)
            bytes.push_back(uint8_t(std::nearbyint(x * 204)));
        return bytes;
    }

    std::vector<SSceneryShelterCell> Records(double lower, double upper, double level) const {
        struct R {
            double r0, r1, r2, r3;
        };
        std::vector<R> v(size_t(g.rows * g.columns));
        Walk([&](int32_t r, int32_t c, bool first) {
            auto at = [&](int32_t k) { return k < 0 ? R{0, 0, 0, 0} : v[size_t(k)]; };
            const R u = at(Up(r, c, 1, 0)), d = at(Up(r, c, 1, 1)), p = at(Up(r, c, 0, 1));
            double a = wUp * u.r0 + wDiag * d.r0 + wRow * p.r0 + lower * step;
            double b = wUp * u.r1 + wDiag * d.r1 + wRow * p.r1 + step;
            // r3 loses 0.4 over a distance of upper, so from 0.5 on dry ground it falls to its
            // floor of 0.1 in that distance.
            double cc = wUp * u.r3 + wDiag * d.r3 + wRow * p.r3 - 0.4 * step / upper;
            if (first)
                a = 0, b = 0, cc = 0.1;
            double e = g.cells[r * g.columns + c].height - level;
            R out{};
            if (e >= 0) {
                out.r3 = 0.5;
            } else {
                out.r3 = std::max(cc, 0.1);
                e = 0;
            }
            // r0 sinks along the slope lower, which must be negative to keep the divisor below
            // positive. A height of 2 with lower -0.1, 5 units on, gives a1 = 1.5 and b = 5, so r2
            // = 5 / (5 + 15) = 0.25.
            const double a1 = std::max(a, 0.0);
            if (e >= a1)
                out.r0 = e, out.r1 = 0, out.r2 = 1;
            else
                out.r0 = a1, out.r1 = b, out.r2 = std::min(1.0, b / (b - a1 / lower));
            v[size_t(r * g.columns + c)] = out;
        });
        std::vector<SSceneryShelterCell> cells;
        for (const R& x : v)
            cells.push_back({int16_t(std::nearbyint(x.r0 * 7.2816667)), uint8_t(std::nearbyint(std::sqrt(x.r2) * 255)),
                             uint8_t(std::nearbyint((x.r3 - 0.1) * 637.5))});
        return cells;
    }
};

// Angles in each quadrant, on the axes, on the quadrant boundaries and pi/2 as the float 1.5707964.
const float kAngles[] = {0.3f, 1.2f, 2.0f, 3.0f, -0.4f, -1.3f, -2.2f, -3.1f, 0.0f, 1.5707964f, -1.5707964f,
                         3.1415927f, -3.1415927f, 0.7853982f};

// Random heights around the level with random normals, some cells dry.
void RandomCells(SceneryGrid* grid, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int32_t k = 0; k < grid->cells.count; ++k) {
        const float nx = unit(random) - 0.5f, ny = unit(random) - 0.5f;
        const float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
        // Heights run from -12 to 2, so against level 0 the depths fall on both sides of 4 and 8,
        // and nz, at least about 0.71, falls on both sides of 0.8660254.
        grid->cells.data[k] = {-12 + 14 * unit(random), nx, ny, nz};
    }
}

TEST_F(SceneryGridTest, FactorSweepEqualsThePlainReferenceInEveryQuadrant) {
    Make(7, 9, 25);
    RandomCells(grid, 11);
    for (float a : kAngles) {
        CHeapBuffer<uint8_t> out;
        SceneryGridSweepFactors(grid, &out, a, 300, 8, 4, 0);
        const std::vector<uint8_t> expected = Reference(*grid, a).Factors(300, 8, 4, 0);
        ASSERT_EQ(out.count, 63);
        // One unit of slack allows float and double results to round to neighbouring integers.
        for (int32_t k = 0; k < out.count; ++k)
            ASSERT_NEAR(out.data[k], expected[size_t(k)], 1) << "angle " << a << " cell " << k;
    }
}

TEST_F(SceneryGridTest, RecordSweepEqualsThePlainReferenceInEveryQuadrant) {
    Make(6, 5, 40);
    RandomCells(grid, 12);
    for (float a : kAngles) {
        CHeapBuffer<SSceneryShelterCell> out;
        SceneryGridSweepRecords(grid, &out, a, -0.1f, 500.0f, 0);
        const std::vector<SSceneryShelterCell> expected = Reference(*grid, a).Records(-0.1, 500.0, 0);
        ASSERT_EQ(out.count, 30);
        for (int32_t k = 0; k < out.count; ++k) {
            ASSERT_NEAR(out.data[k].depth, expected[size_t(k)].depth, 1) << "angle " << a << " cell " << k;
            ASSERT_NEAR(out.data[k].ratio, expected[size_t(k)].ratio, 1) << "angle " << a << " cell " << k;
            ASSERT_NEAR(out.data[k].shelter, expected[size_t(k)].shelter, 1) << "angle " << a << " cell " << k;
        }
    }
}

TEST_F(SceneryGridTest, DryCellsGiveNoExposureAndDeepOpenWaterFullExposure) {
    Make(4, 4, 10);
    grid->cells.Fill({-50, 0, 0, 1});
    grid->cells.data[5] = {1, 0, 0, 1}; // above the water
    CHeapBuffer<uint8_t> out;
    SceneryGridSweepFactors(grid, &out, 0.5f, 100, 10, 5, 0);
    EXPECT_EQ(out.data[5], 0);
    EXPECT_EQ(out.data[0], 204); // upwind of the dry cell, deep and open
    EXPECT_EQ(out.data[3], 204);
    // Cell 10 has the dry cell as its diagonal neighbour, whose weight is about 0.45. By the
    // reference's formula its factor is about 0.63, or 129 as a byte.
    EXPECT_LT(out.data[10], 204); // downwind: recovering from the dry cell
}

TEST_F(SceneryGridTest, TheOutputIsReallocatedOnlyWhenTheCellCountChanges) {
    Make(3, 3);
    CHeapBuffer<uint8_t> out(9);
    uint8_t* block = out.data;
    SceneryGridSweepFactors(grid, &out, 0.2f, 10, 1, 1, 5);
    EXPECT_EQ(out.data, block);
    CHeapBuffer<uint8_t> other(4);
    SceneryGridSweepFactors(grid, &other, 0.2f, 10, 1, 1, 5);
    EXPECT_EQ(other.count, 9);
}

} // namespace
