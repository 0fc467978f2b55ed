// Resampling reproduces quadratics and honours masks; no-data filling reproduces quadratic
// surfaces and keeps away from the border.
#include "GridTestSupport.h"

#include "grid/GridResample.h"

#include <cmath>
#include <random>

namespace {

// c[i][j] x^i y^j, i and j up to 2.
struct Quadratic {
    double c[3][3];
    double operator()(double x, double y) const {
        double sum = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                sum += c[i][j] * std::pow(x, i) * std::pow(y, j);
        return sum;
    }
    // The largest term magnitude over a w x h raster, which sets the float32 rounding.
    double Scale(int w, int h) const {
        // Sampled positions lie between -0.5 and w - 0.5, so w + 1 bounds their magnitude. For
        // 3x^2 - xy + 2y^2 on a 3 x 3 raster the sum is 48 + 16 + 32 = 96, and the tolerance used
        // below becomes 1.92e-4.
        double sum = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                sum += std::abs(c[i][j]) * std::pow(w + 1.0, i) * std::pow(h + 1.0, j);
        return sum;
    }
};

// Both orders of the two passes must give the surface itself, whether the raster grows or shrinks,
// since a parabola through three points reproduces a quadratic along each row and column.
TEST_F(GridTest, ResampleReproducesBiquadraticSurfacesByBothOrders) {
    std::mt19937 random(11);
    // Sources have at least three cells each way, the fewest that determine a parabola. Targets
    // may be as small as one cell.
    std::uniform_int_distribution<int> sourceSize(3, 40), targetSize(1, 90);
    std::uniform_real_distribution<double> coefficient(-3, 3);
    for (int trial = 0; trial < 40; ++trial) {
        Quadratic q{};
        for (auto& row : q.c)
            for (double& v : row)
                v = coefficient(random);
        if (trial == 0)
            q = Quadratic{{{0, 0, 2}, {0, -1, 0}, {3, 0, 0}}}; // 3x^2 - xy + 2y^2
        const int W = sourceSize(random), H = sourceSize(random), w = targetSize(random), h = targetSize(random);
        GridPtr grid = MakeGrid(W, H, q);
        // Float32 rounding of the samples, the segment coefficients and the nested evaluation.
        const double tolerance = 2e-6 * q.Scale(W, H);
        for (bool columnsFirst : {false, true}) {
            // The target starts empty, so Resample has to give it its size.
            GridPtr target = MakeGrid(0, 0);
            int32_t error = 0;
            grid->Resample(target.get(), w, h, columnsFirst, &error);
            ASSERT_EQ(target->GetWidth(), w);
            ASSERT_EQ(target->GetHeight(), h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Centre of the target cell in source pixels. With W = 4 and w = 8, x = 3
                    // gives 3.5 * 4 / 8 - 0.5 = 1.25, and x = 0 gives -0.25, outside the first
                    // centre, where the fit extrapolates.
                    const double sx = (x + 0.5) * W / w - 0.5, sy = (y + 0.5) * H / h - 0.5;
                    ASSERT_NEAR(target->GetValue(x, y), q(sx, sy), tolerance)
                        << W << "x" << H << " -> " << w << "x" << h << " at " << x << "," << y << " order "
                        << columnsFirst;
                }
        }
    }
}

// The sampler written out cell by cell from the segment rules, for grids with masks.
float ReferenceSample(CFloatGrid& g, double sx, double sy, bool columnsFirst, uint8_t& mask) {
    const int W = g.GetWidth(), H = g.GetHeight();
    // Bits 1 and 2 of the mask make a cell invalid. Bit 4 alone leaves it valid, and cells outside
    // the raster count as invalid.
    auto valid = [&](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H && !(g.GetMask(x, y) & 3); };
    // Fits the six cells from three before (x, y) to two after it, along a row or a column. The
    // first cell ends up in the highest of the six bits, the order GridSegmentFit expects. Invalid
    // cells get a 0 as filler, and their clear bit keeps it out of the fit.
    auto segment = [&](int x, int y, int dx, int dy, SSegment& out) {
        uint32_t bits = 0;
        float v[6];
        for (int k = 0; k < 6; ++k) {
            const int cx = x + (k - 3) * dx, cy = y + (k - 3) * dy;
            bits = bits << 1 | uint32_t(valid(cx, cy));
            v[k] = valid(cx, cy) ? g.GetValue(cx, cy) : 0;
        }
        return GridSegmentFit(bits, v, out);
    };
    // The nearest cell decides the mask, and a tie goes to the higher index: sx = 1.5 gives 2.
    // Positions lie strictly between -0.5 and W - 0.5, so the nearest cell is inside the raster.
    const int nx = int(std::floor(sx + 0.5)), ny = int(std::floor(sy + 0.5));
    mask = uint8_t(g.GetMask(nx, ny) & ~4);
    // Next to an invalid cell nothing is interpolated: its stored value is passed on unchanged
    // along with its mask.
    if (g.GetMask(nx, ny) & 3)
        return g.GetValue(nx, ny);
    // The segment runs from cell x0 - 1 at t = 0 to cell x0 at t = 1. For sx = 1.25, x0 is 2 and
    // tx is 0.25. On a whole position such as sx = 2, tx is 1, exactly on x0.
    const int x0 = int(std::ceil(sx)), y0 = int(std::ceil(sy));
    const float tx = float(sx + 1 - x0), ty = float(sy + 1 - y0);
    uint32_t pattern = 0;
    float v[6];
    for (int k = 0; k < 6; ++k) {
        SSegment s;
        // First pass: six parallel lines around the position, columns or rows, each evaluated at
        // the same t. A line without a fit leaves a clear bit for the second pass. With masked
        // cells the two orders can give different values, so the order has to match that of the
        // call under test.
        const bool has = columnsFirst ? segment(x0 - 3 + k, y0, 0, 1, s) : segment(x0, y0 - 3 + k, 1, 0, s);
        pattern = pattern << 1 | uint32_t(has);
        v[k] = has ? s.At(columnsFirst ? ty : tx) : 0;
    }
    SSegment fit;
    // This fit must exist: the nearest cell is valid and is one of the two middle cells of its
    // line, and that line is one of the two middle ones here.
    EXPECT_TRUE(GridSegmentFit(pattern, v, fit));
    return fit.At(columnsFirst ? tx : ty);
}

// Unlike the quadratic test, this one goes down to sources of one cell and puts holes at random,
// which brings in the constant and linear fits too.
TEST_F(GridTest, ResampleWithMasksFollowsTheSegmentRulesCellByCell) {
    std::mt19937 random(21);
    std::uniform_int_distribution<int> sourceSize(1, 25), targetSize(1, 60);
    std::uniform_real_distribution<float> value(-100, 100);
    for (int trial = 0; trial < 60; ++trial) {
        const int W = sourceSize(random), H = sourceSize(random), w = targetSize(random), h = targetSize(random);
        // Every fourth trial has no masked cells; the others mask up to 39 percent.
        const int density = trial % 4 == 0 ? 0 : int(random() % 40);
        GridPtr grid = MakeGrid(W, H, [&](int, int) { return value(random); });
        // Masks run from 1 to 7, so a cell with only the marked flag 4 occurs as well and must
        // still count as valid.
        for (int i = 0; i < W * H; ++i)
            if (int(random() % 100) < density)
                grid->SetValueAndMaskByIndex(i, value(random), uint8_t(1 + random() % 7));
        for (bool columnsFirst : {false, true}) {
            GridPtr target = MakeGrid(0, 0);
            int32_t error = 0;
            grid->Resample(target.get(), w, h, columnsFirst, &error);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t mask = 0;
                    // The ratio W / w is formed before the multiplication. Near a tie the last bit
                    // of the position decides which cell is nearest, and the mask is compared
                    // exactly.
                    const float want = ReferenceSample(*grid, (x + 0.5) * (double(W) / w) - 0.5, (y + 0.5) * (double(H) / h) - 0.5,
                                                       columnsFirst, mask);
                    ASSERT_EQ(target->GetMask(x, y), mask);
                    // Values up to 100 through two fits of extrapolating parabolas: float rounding.
                    ASSERT_NEAR(target->GetValue(x, y), want, 2e-3f + 1e-5f * std::abs(want))
                        << W << "x" << H << " -> " << w << "x" << h << " at " << x << "," << y << " order "
                        << columnsFirst;
                }
        }
    }
}

TEST_F(GridTest, ResampleRampExtrapolatesAtTheEdges) {
    GridPtr ramp = MakeGrid(4, 1, [](int x, int) { return x; });
    // With a single row, the pass along columns finds one valid cell in each and gives a constant,
    // so both orders come down to the same line along x.
    for (bool columnsFirst : {false, true}) {
        GridPtr target = MakeGrid(0, 0);
        int32_t error = 0;
        ramp->Resample(target.get(), 8, 1, columnsFirst, &error);
        for (int x = 0; x < 8; ++x)
            EXPECT_NEAR(target->GetValue(x, 0), (x + 0.5) * 0.5 - 0.5, 1e-6) << x;
        EXPECT_NEAR(target->GetValue(0, 0), -0.25, 1e-6);
    }
}

TEST_F(GridTest, ResampleHonoursMasks) {
    GridPtr grid = MakeGrid(4, 1);
    // The values 77 and 88 under the masks are far from the valid 0 and 10, so a fit that took
    // them in would show.
    grid->SetValueAndMask(0, 0, 77, 1);
    grid->SetValueAndMask(1, 0, 0, 0);
    grid->SetValueAndMask(2, 0, 10, 0);
    grid->SetValueAndMask(3, 0, 88, 5);
    for (bool columnsFirst : {false, true}) {
        GridPtr target = MakeGrid(0, 0);
        int32_t error = 0;
        grid->Resample(target.get(), 8, 1, columnsFirst, &error);
        EXPECT_NEAR(target->GetValue(3, 0), 2.5, 1e-6); // sx = 1.25: the line through the two
        EXPECT_EQ(target->GetMask(0, 0), 1);
        EXPECT_EQ(target->GetValue(0, 0), 77);
        EXPECT_EQ(target->GetMask(7, 0), 1); // 5 without its marked flag
        EXPECT_EQ(target->GetValue(7, 0), 88);
    }
    // A lone valid cell gives its value to every sample nearest to it.
    GridPtr lone = MakeGrid(3, 3);
    // Only the middle cell is valid, as flag 4 does not exclude it. At nine cells from three,
    // targets 3 to 5 map to 0.67, 1 and 1.33, all nearest to source cell 1.
    for (int i = 0; i < 9; ++i)
        lone->SetValueAndMaskByIndex(i, float(i), i == 4 ? 4 : 2);
    GridPtr target = MakeGrid(0, 0);
    int32_t error = 0;
    lone->Resample(target.get(), 9, 9, true, &error);
    for (int y = 3; y < 6; ++y)
        for (int x = 3; x < 6; ++x) {
            EXPECT_EQ(target->GetValue(x, y), 4);
            EXPECT_EQ(target->GetMask(x, y), 0);
        }
}

TEST_F(GridTest, ResampleCalibratesTheTargetFromTheSourceCorners) {
    // Reference points at cell centres, not at the corners.
    GridPtr grid = MakeGrid(6, 4, [](int x, int y) { return x * y; });
    const GeodeticRef ref = MercatorRef();
    // One pixel is 10 units each way, with y falling down the rows. The outer corners are
    // therefore (995, 5005) and (1055, 4965), and the target of 12 x 8 must keep them with pixels
    // of 5 units.
    const SDouble2 p0{0, 0}, p1{5, 0}, p2{5, 3}, q0{1000, 5000}, q1{1050, 5000}, q2{1050, 4970};
    CGeodeticCalibration c;
    int32_t error = 0;
    c.SetCalibration3(&p0, &p1, &p2, &q0, &q1, &q2, 6, 4, &ref, &error);
    ASSERT_EQ(error, 0);
    grid->SetCalibrationFrom(&c);
    GridPtr target = MakeGrid(0, 0);
    grid->Resample(target.get(), 12, 8, false, &error);
    ASSERT_EQ(error, 0);
    // The outer corners in pixels, first of the source and then of the target. The cell centres of
    // the two rasters do not coincide, so only the corners can be compared.
    const SDouble2 corners[2][2] = {{{-0.5, -0.5}, {5.5, 3.5}}, {{-0.5, -0.5}, {11.5, 7.5}}};
    for (int k = 0; k < 2; ++k) {
        SDouble2 a, b;
        grid->Calibration()->PixelToProj(&a, &corners[0][k]);
        target->Calibration()->PixelToProj(&b, &corners[1][k]);
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y, b.y, 1e-6);
    }
    // The same size takes the calibration over; no size gives an empty target.
    grid->Resample(target.get(), 6, 4, false, &error);
    EXPECT_TRUE(target->Calibration()->IsEqual(grid->Calibration()));
    // At equal size each target centre falls on a source centre, so the samples come through
    // unchanged: 5 * 3 = 15.
    EXPECT_EQ(target->GetValue(5, 3), 15);
    // One zero dimension is enough to empty the target, including its sample storage from the call
    // before. Negative sizes do the same.
    grid->Resample(target.get(), 0, 5, false, &error);
    EXPECT_EQ(target->GetWidth(), 0);
    EXPECT_EQ(target->Samples(), nullptr);
    grid->Resample(target.get(), -3, -4, true, &error);
    EXPECT_EQ(target->GetWidth(), 0);
}

TEST_F(GridTest, ResampleIntoItself) {
    GridPtr grid = MakeGrid(4, 1, [](int x, int) { return x; });
    CalibrateCorners(*grid, MercatorRef());
    int32_t error = -1;
    // Source and target are one object, so the old samples and calibration must stay readable
    // until the result is complete. The values expected are those of a separate target.
    grid->Resample(grid.get(), 8, 1, false, &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(grid->GetWidth(), 8);
    EXPECT_NEAR(grid->GetValue(0, 0), -0.25f, 1e-6);
    EXPECT_EQ(grid->Calibration()->GetStatus(), 0);
}

TEST_F(GridTest, ResampleIntoAnotherSampleType) {
    GridPtr grid = MakeGrid(4, 4, [](int x, int y) { return 100 * x + y; });
    TypedGrid target(kGridSampleInt16);
    int32_t error = 0;
    grid->Resample(&target, 8, 8, false, &error);
    // The plane at source (0.25, 0.25) and (3.25, 3.25), rounded to int16.
    EXPECT_EQ(target.GetValue(1, 1), 25);
    EXPECT_EQ(target.GetValue(7, 7), 328);
}

TEST_F(GridTest, InterpolateNoDataFillsQuadraticSurfacesExactly) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coefficient(-2, 2);
    const int W = 40, H = 35;
    for (int trial = 0; trial < 5; ++trial) {
        double a = coefficient(random), b = coefficient(random), c = coefficient(random), d = coefficient(random),
               e = coefficient(random), f = coefficient(random);
        if (trial == 0)
            a = 3, b = -1, c = 2, d = e = f = 0;
        auto surface = [&](double x, double y) { return a * x * x + b * x * y + c * y * y + d * x + e * y + f; };
        GridPtr grid = MakeGrid(W, H, surface);
        // Holes at least two cells apart, anywhere, and a block of the border's own.
        std::vector<std::pair<int, int>> holes;
        for (int i = 0; i < 120; ++i) {
            const int x = int(random() % W), y = int(random() % H);
            bool near = false;
            // A hole is skipped when it lies within one cell of an earlier one in both directions,
            // diagonals included, so each hole has valid cells all around it.
            for (auto [hx, hy] : holes)
                near |= std::abs(hx - x) < 2 && std::abs(hy - y) < 2;
            if (near)
                continue;
            holes.push_back({x, y});
            // The value -999 is far off the surface nearby, so a fill that read another hole as
            // data would miss the tolerance.
            grid->SetValueAndMask(x, y, -999, 1);
        }
        grid->InterpolateNoData();
        // Scaled by the largest quadratic terms: 1e-5 * (4800 + 4200) = 0.09.
        const double tolerance = 1e-5 * (3 * W * W + 3 * W * H);
        for (auto [x, y] : holes) {
            // A hole is filled only with at least five cells on every side, here x from 5 to 34
            // and y from 5 to 29. Nearer the border both its value and its mask must stay as they
            // were.
            const bool inside = x >= 5 && y >= 5 && x <= W - 6 && y <= H - 6;
            if (inside) {
                EXPECT_EQ(grid->GetMask(x, y), 0);
                EXPECT_NEAR(grid->GetValue(x, y), surface(x, y), tolerance) << x << "," << y;
            } else {
                EXPECT_EQ(grid->GetMask(x, y), 1);
                EXPECT_EQ(grid->GetValue(x, y), -999);
            }
        }
    }
}

TEST_F(GridTest, InterpolateNoDataOnAPlane) {
    GridPtr grid = MakeGrid(20, 20, [](int x, int y) { return x + y; });
    // Filling clears the no-data bit only, so the marked flag 4 is still there afterwards. The
    // second hole has two cells to its left, too few to be filled.
    grid->SetValueAndMask(10, 10, 0, 1 | 4);
    grid->SetValueAndMask(2, 10, 0, 1);
    grid->InterpolateNoData();
    EXPECT_NEAR(grid->GetValue(10, 10), 20, 1e-5);
    EXPECT_EQ(grid->GetMask(10, 10), 4);
    EXPECT_EQ(grid->GetMask(2, 10), 1);
    EXPECT_EQ(grid->GetValue(2, 10), 0);
}

TEST_F(GridTest, InterpolateNoDataFromTheDiagonalsAlone) {
    GridPtr grid = MakeGrid(20, 20, [](int x, int y) { return 2 * x - y; });
    grid->SetValueAndMask(10, 10, 0, 1);
    // The masks reach five cells, as far as the border rule above. Row and column then have valid
    // cells on one side of the hole only, while both diagonals stay complete and must give 2 * 10
    // - 10 = 10.
    for (int k = 1; k <= 5; ++k) {
        grid->SetValueAndMask(10 + k, 10, 0, 2); // row: valid only to the left
        grid->SetValueAndMask(10, 10 + k, 0, 2); // column: valid only above
    }
    grid->InterpolateNoData();
    EXPECT_EQ(grid->GetMask(10, 10), 0);
    EXPECT_NEAR(grid->GetValue(10, 10), 10, 1e-5);
}

TEST(GridSegment, TableChoosesByValidity) {
    const float v[6] = {1, 4, 9, 16, 25, 36}; // (t + 3)^2 at t = -2 .. 3: c0 at t = 0
    // The highest bit stands for v[0] at t = -2 and the lowest for v[5] at t = 3, so the middle
    // bits 001100 are c0 at t = 0 and c1 at t = 1.
    auto at = [&](uint32_t bits, float t) {
        SSegment s;
        EXPECT_TRUE(GridSegmentFit(bits, v, s));
        return s.At(t);
    };
    SSegment none;
    // Four valid cells are not enough when both c0 and c1 are missing: there is no fit without one
    // of the two.
    EXPECT_FALSE(GridSegmentFit(0b110011, v, none));
    EXPECT_FLOAT_EQ(at(0b000100, 0.5f), 16);           // constant c1
    EXPECT_FLOAT_EQ(at(0b000110, 0.5f), 16 - 9 * 0.5f); // line through c1, c2
    EXPECT_FLOAT_EQ(at(0b000111, 0.5f), 12.25f);         // parabolas reproduce the square
    EXPECT_FLOAT_EQ(at(0b001000, 0.5f), 9);             // constant c0
    EXPECT_FLOAT_EQ(at(0b001100, 0.5f), 12.5f);         // line through c0, c1
    EXPECT_FLOAT_EQ(at(0b001110, 0.5f), 12.25f);
    // Extrapolation from the left: 4 at t = -1 and 9 at t = 0 rise by 5 per step, giving 11.5 at t
    // = 0.5, where the square itself is 12.25.
    EXPECT_FLOAT_EQ(at(0b011000, 0.5f), 11.5f);         // line through c-1, c0
    EXPECT_FLOAT_EQ(at(0b011100, 0.5f), 12.25f);
    EXPECT_FLOAT_EQ(at(0b111000, 0.5f), 12.25f);
    EXPECT_FLOAT_EQ(at(0b011110, 0.5f), 12.25f);         // the blend of two parabolas
}

} // namespace
