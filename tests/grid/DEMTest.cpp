// Elevation models and their colour table: sizes, statistics, no-data filling, selections, box
// resampling, the smooth height function, meshes, region copies, files, and host input outside the
// model.
#include "GridFileTestSupport.h"

#include "grid/DEM.h"
#include "grid/DEMColorTable.h"

#include "bitmap/Bmp32.h"

#include <random>

namespace {

// Tests elevation models made through the library's create call and held by an owning pointer that
// deletes them through their interface. A typical test sets samples by position or index, runs one
// operation and compares heights and flags with values worked out by hand. Operations that need a
// place on earth, such as meshes and the elevation file, must be preceded by Calibrate, and smooth
// heights need CalcInterpolation after the last change of a sample. HostMesh stands in for the
// caller's mesh, which the model sizes and fills. The colour table is tested alone and then
// through drawing.
struct DEMDeleter {
    void operator()(IDEM* dem) const { delete dem; }
};
using DEMPtr = std::unique_ptr<CDEM, DEMDeleter>;

DEMPtr MakeDEM(int32_t w, int32_t h) { return DEMPtr(ToDEM(KvInterfaceOf<IDEM>(DEMCreateWH(w, h)))); }

// Pixel edges at projected x 1000 + 10 px and y 5000 - 10 py on Mercator.
void Calibrate(CDEM& dem) {
    // Pixel centres have whole coordinates, so the outline runs from -0.5 to w - 0.5. For a 3 x 2
    // model the corners are (1000, 5000) and (1030, 4980), and the centre of pixel (0, 0) is
    // (1005, 4995).
    const int32_t w = dem.GetWidth(), h = dem.GetHeight();
    const SDouble2 p0{-0.5, -0.5}, p1{w - 0.5, h - 0.5}, q0{1000, 5000}, q1{1000 + 10.0 * w, 5000 - 10.0 * h};
    const GeodeticRef ref = MercatorRef();
    CGeodeticCalibration c;
    int32_t error = -1;
    c.SetCalibration2(&p0, &p1, &q0, &q1, w, h, &ref, &error);
    // A failed ASSERT returns from this helper but not from the calling test, which would go on
    // with a model that got no calibration.
    ASSERT_EQ(error, 0);
    dem.SetCalibration(GridCalibrationHandle(&c));
}

// Both arrays live in vectors, so a pointer from GetVertices or GetFaces holds until the matching
// count is set again; the counts have to come first.
struct HostMesh : IDEMMesh {
    std::vector<SDEMMeshVertex> vertices;
    std::vector<SDEMMeshFace> faces;
    // Indices start at -1, which is no vertex, so a face the model forgets to write cannot pass
    // for a valid one.
    void SetFaceCount(int32_t n, bool) override { faces.assign(size_t(n), SDEMMeshFace{{-1, -1, -1}, 0}); }
    void SetVertexCount(int32_t n, bool) override { vertices.assign(size_t(n), SDEMMeshVertex{}); }
    SDEMMeshVertex* GetVertices() override { return vertices.data(); }
    int32_t GetFaceCount() override { return int32_t(faces.size()); }
    SDEMMeshFace* GetFaces() override { return faces.data(); }
};

class DEM : public GridTest {};

TEST_F(DEM, NewModelsAndTheirStatistics) {
    DEMPtr dem = MakeDEM(3, 2);
    ASSERT_EQ(dem->GetSampleCount(), 6);
    EXPECT_FALSE(dem->IsModified());
    SDEMStatistics s{};
    dem->GetStatistics(&s);
    EXPECT_EQ(s.count, 6);
    EXPECT_EQ(s.noDataCount, 0);
    EXPECT_EQ(s.zeroCount, 6);
    EXPECT_EQ(s.minimum, 0.0f);
    EXPECT_EQ(s.maximum, 0.0f);
    dem->SetSample(0, 0, 5, false, false);
    dem->SetSample(1, 0, -2, false, false);
    dem->SetSample(2, 1, -50, true, false);
    // The no-data height -50 must stay out of the minimum, which is -2. Of six samples two are
    // non-zero and one has no data, leaving three zeros; the second call replaces the earlier
    // counts instead of adding to them.
    dem->GetStatistics(&s);
    EXPECT_EQ(s.noDataCount, 1);
    EXPECT_EQ(s.zeroCount, 3);
    EXPECT_EQ(s.minimum, -2.0f);
    EXPECT_EQ(s.maximum, 5.0f);
    // One bad dimension empties the whole model: 0 x 3 also reports height 0, so width and height
    // never disagree about being empty.
    for (auto [w, h] : {std::pair{0, 3}, std::pair{-1, 4}, std::pair{2, -5}}) {
        DEMPtr empty = MakeDEM(w, h);
        EXPECT_EQ(empty->GetWidth(), 0);
        EXPECT_EQ(empty->GetHeight(), 0);
        EXPECT_EQ(empty->GetSampleCount(), 0);
    }
}

TEST_F(DEM, PositionsOutsideTheModelDoNothing) {
    DEMPtr dem = MakeDEM(3, 2);
    EXPECT_EQ(dem->GetSample(3, 0), nullptr);
    EXPECT_EQ(dem->GetSample(0, -1), nullptr);
    dem->SetSample(-1, 0, 7, false, false);
    // Six samples have indices 0 to 5, so 6 is the first one past the end.
    dem->SetSampleByIndex(6, 7, false, false);
    dem->SelectFlood(true, 5, 5, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dem->Samples()[i].height, 0.0f);
    SDEMInterpolation c[6];
    dem->CalcInterpolation(c);
    // Heights exist between the first and last sample centres, here x from 0 to 2. Half a pixel
    // further is still inside the outline but has no samples on both sides, hence NaN.
    const SDouble2 outside{2.5, 0}, negative{-0.1, 0};
    EXPECT_TRUE(std::isnan(dem->GetInterpolatedHeight(&outside, c)));
    EXPECT_TRUE(std::isnan(dem->GetInterpolatedHeight(&negative, c)));
}

TEST_F(DEM, FillNoDataGrowsOneRingPerCall) {
    DEMPtr dem = MakeDEM(5, 5);
    dem->SetAll(0, true, false);
    dem->SetSample(2, 2, 8, false, false);
    dem->FillNoData();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // The ring includes diagonal neighbours: one valid sample grows to 3 x 3. A fill that
            // read samples set earlier in the same call would spread further than this.
            const bool inner = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
            EXPECT_EQ(dem->GetSample(x, y)->flags & kDEMNoData, inner ? 0 : kDEMNoData) << x << "," << y;
            if (inner) {
                EXPECT_EQ(dem->GetSample(x, y)->height, 8.0f);
            }
        }
    // The second ring reaches distance 2 from the centre, which covers the whole 5 x 5 model.
    dem->FillNoData();
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(dem->Samples()[i].flags & kDEMNoData, 0);
}

TEST_F(DEM, SelectFloodFollowsFourNeighbours) {
    // No data in an L of (0,0), (1,0), (1,1); (2,2) touches it only at a corner.
    DEMPtr dem = MakeDEM(4, 3);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{2, 2}})
        dem->SetSample(x, y, 0, true, false);
    // The seed has no data, so the flood gathers connected no-data samples and heights play no
    // part.
    dem->SelectFlood(true, 1, 1, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool inL = (y == 0 && x <= 1) || (x == 1 && y == 1);
            EXPECT_EQ(dem->GetSample(x, y)->flags & kDEMSelected, inL ? kDEMSelected : 0) << x << "," << y;
        }
    // From a valid seed: heights within the tolerance, through valid samples only.
    dem->SelectAll(false);
    dem->SetSample(3, 0, 0.5f, false, false);
    dem->SetSample(3, 1, 2.0f, false, false);
    // From height 0 at (2, 0) the flood takes (3, 0), whose 0.5 equals the tolerance, and (2, 1).
    // The 2.0 at (3, 1) is too high and (2, 2) has no data, so the zero at (3, 2) behind them
    // stays unreached.
    dem->SelectFlood(true, 2, 0, 0.5f);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool reached = (x == 2 && y <= 1) || (x == 3 && y == 0);
            EXPECT_EQ(dem->GetSample(x, y)->flags & kDEMSelected, reached ? kDEMSelected : 0) << x << "," << y;
        }
}

TEST_F(DEM, ResampleAveragesBlocksUnlessMostlyNoData) {
    DEMPtr dem = MakeDEM(4, 4);
    for (int i = 0; i < 16; ++i)
        dem->SetSampleByIndex(i, float(i), false, false);
    // Block (0, 0): two no-data samples keep the mean of the others; block (1, 1): three make none.
    dem->SetSample(0, 0, 0, true, false);
    dem->SetSample(1, 0, 0, true, false);
    for (auto [x, y] : {std::pair{2, 2}, std::pair{3, 2}, std::pair{2, 3}})
        dem->SetSample(x, y, 0, true, false);
    Calibrate(*dem);
    // Starts empty, since Resample gives the target its size and calibration.
    DEMPtr target = MakeDEM(0, 0);
    int32_t error = -1;
    dem->Resample(target.get(), 2, 2, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(target->GetSample(0, 0)->flags, 0);
    EXPECT_FLOAT_EQ(target->GetSample(0, 0)->height, (4 + 5) / 2.0f);
    EXPECT_FLOAT_EQ(target->GetSample(1, 0)->height, (2 + 3 + 6 + 7) / 4.0f);
    // Of samples 10, 11, 14 and 15 just the last is valid. One in four is too few, while the two
    // in four of block (0, 0) still gave a mean.
    EXPECT_EQ(target->GetSample(1, 1)->flags, kDEMNoData);
    // The outer corner of the 2 x 2 result is the outer corner of the 4 x 4 source, 1000 + 4 * 10
    // and 5000 - 4 * 10: the pixels grow and the outline stays.
    const SDouble2 corner{1.5, 1.5};
    SDouble2 a, b;
    target->Calibration()->PixelToProj(&a, &corner);
    EXPECT_NEAR(a.x, 1040, 1e-9);
    EXPECT_NEAR(a.y, 4960, 1e-9);
    (void)b;
}

TEST_F(DEM, InterpolatedHeightsKeepSamplesAndPlanes) {
    const int W = 7, H = 5;
    DEMPtr dem = MakeDEM(W, H);
    std::vector<SDEMInterpolation> c(W * H);
    // A fixed seed repeats the same positions on each run, so a failure can be reproduced.
    std::mt19937 random(4);
    std::uniform_real_distribution<double> u(0, 1);
    // Planes come back exactly between samples; every sample at its own position.
    for (auto [a, b, k] : {std::tuple{1.0f, 0.0f, 0.0f}, std::tuple{0.0f, 1.0f, 3.0f}, std::tuple{2.0f, -3.0f, 10.0f}}) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                dem->SetSample(x, y, a * x + b * y + k, false, false);
        dem->CalcInterpolation(c.data());
        for (int i = 0; i < 200; ++i) {
            const SDouble2 p{u(random) * (W - 1), u(random) * (H - 1)};
            // Heights are floats of up to 22 here, where neighbouring values lie about 2e-6 apart,
            // so the tolerance leaves room for roughly ten such steps.
            EXPECT_NEAR(dem->GetInterpolatedHeight(&p, c.data()), a * p.x + b * p.y + k, 2e-5) << p.x << "," << p.y;
        }
    }
    for (int i = 0; i < W * H; ++i)
        dem->SetSampleByIndex(i, float(std::sin(i * 1.7) * 100), false, false);
    // The coefficients in c still describe the last plane and must be computed again after the
    // heights change.
    dem->CalcInterpolation(c.data());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const SDouble2 p{double(x), double(y)};
            // Exact equality, also in the last column and row, where no further sample follows to
            // interpolate towards.
            EXPECT_EQ(dem->GetInterpolatedHeight(&p, c.data()), dem->GetSample(x, y)->height) << x << "," << y;
        }
}

TEST_F(DEM, MeshesOfCalibratedModelsWithoutGaps) {
    DEMPtr dem = MakeDEM(3, 2);
    HostMesh mesh;
    int32_t error = 0;
    dem->CreateMesh(&mesh, false, &error);
    EXPECT_EQ(error, 0x90028);
    Calibrate(*dem);
    dem->SetSample(2, 1, 9, false, false);
    dem->CreateMesh(&mesh, true, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(mesh.vertices.size(), 6u);
    ASSERT_EQ(mesh.faces.size(), 4u);
    // Vertices are numbered row by row, so (x, y) is y * 3 + x. Each cell splits along the
    // diagonal from its top right to its bottom left corner, and both triangles turn the same way;
    // swapping two indices would flip a face.
    const int expected[4][3] = {{0, 1, 3}, {3, 1, 4}, {1, 2, 4}, {4, 2, 5}};
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh.faces[f].v[k], expected[f][k]);
    EXPECT_EQ(mesh.vertices[5].z, 9.0);
    SDouble2 geo;
    const SDouble2 pixel{2, 1};
    dem->Calibration()->PixelToWGS84(&geo, &pixel);
    EXPECT_EQ(mesh.vertices[5].x, geo.x);
    EXPECT_EQ(mesh.vertices[5].y, geo.y);
    dem->SetSample(0, 1, 0, true, false);
    // A single gap must be found before the mesh is sized, so that a refused call leaves the
    // host's mesh as it was.
    HostMesh untouched;
    dem->CreateMesh(&untouched, false, &error);
    EXPECT_EQ(error, kErrorMeshHasNoData);
    EXPECT_TRUE(untouched.vertices.empty());
}

TEST_F(DEM, RegionCopiesAndFilesReadBack) {
    DEMPtr dem = MakeDEM(5, 4);
    for (int i = 0; i < 20; ++i)
        dem->SetSampleByIndex(i, float(i) - 3.5f, i == 7, i == 8);
    Calibrate(*dem);
    DEMPtr part = MakeDEM(0, 0);
    int32_t error = -1;
    // Right and bottom are exclusive: columns 1 to 3 and rows 1 and 2, giving 3 x 2. Sample (1, 0)
    // of the copy is (2, 1) of the source, index 7, the one without data.
    const SGridRect rect{1, 1, 4, 3};
    dem->CopyRegionTo(part.get(), &rect, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(part->GetWidth(), 3);
    EXPECT_EQ(part->GetSample(1, 0)->height, dem->GetSample(2, 1)->height);
    EXPECT_EQ(part->GetSample(1, 0)->flags, kDEMNoData);
    // A rectangle whose right edge lies left of its left edge yields an empty model, whereas one
    // reaching past the five columns is an error.
    const SGridRect backwards{3, 1, 1, 3}, outside{3, 1, 6, 3};
    dem->CopyRegionTo(part.get(), &backwards, &error);
    EXPECT_EQ(part->GetWidth(), 0);
    dem->CopyRegionTo(part.get(), &outside, &error);
    EXPECT_EQ(error, kErrorFileFormat);

    for (const char* name : {"m.mvgrid", "m.kdq"}) {
        SCOPED_TRACE(name);
        const StrW path = temp.W(name);
        if (std::string(name).ends_with(".kdq")) {
            // The elevation file takes Mercator corners as positions: a fresh, geographic calibration.
            GeodeticRef ref = MercatorRef();
            CGeodeticCalibration c;
            const SDouble2 p0{-0.5, -0.5}, p1{4.5, 3.5}, q0{500000, 6800000}, q1{505000, 6796000};
            c.SetCalibration2(&p0, &p1, &q0, &q1, 5, 4, &ref, &error);
            dem->SetCalibration(GridCalibrationHandle(&c));
            dem->SaveToFile(&path, false, &error);
        } else {
            dem->SaveToGridFile(&path, &error);
        }
        ASSERT_EQ(error, 0);
        GridFilePtr file = OpenGridFileAt(path, 0, &error);
        ASSERT_EQ(error, 0);
        DEMPtr back = MakeDEM(0, 0);
        back->LoadFromGridFile(file.get(), nullptr, &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(back->GetSampleCount(), 20);
        for (int i = 0; i < 20; ++i) {
            // The elevation file keeps only the no-data flag.
            const int kept = std::string(name).ends_with(".kdq") ? kDEMNoData : kDEMNoData | kDEMUnknown;
            EXPECT_EQ(back->Samples()[i].flags, dem->Samples()[i].flags & kept) << i;
            // The height under a no-data flag is not promised to survive, so sample 7 is compared
            // by its flags alone. The other heights are multiples of 0.5, which the elevation file
            // stores without rounding.
            if (i != 7) {
                EXPECT_EQ(back->Samples()[i].height, dem->Samples()[i].height) << i;
            }
        }
    }
    DEMPtr uncalibrated = MakeDEM(2, 2);
    const StrW path = temp.W("u.kdq");
    uncalibrated->SaveToFile(&path, false, &error);
    EXPECT_EQ(error, 0x90028);
    EXPECT_FALSE(temp.Exists("u.kdq"));
}

TEST_F(DEM, ColourTableInterpolatesAndTheRampAccumulates) {
    CDEMColorTable table;
    EXPECT_EQ(table.GetColor(3, false), table.GetNoDataColor());
    table.AddEntry(0xFF000000, 0.0f);
    table.AddEntry(0xFFFFFFFF, 10.0f);
    // Halfway between 0 and 255 is 127.5, rounded up to 0x80; a quarter is 63.75, giving 0x40.
    // Values beyond the ends take the colour of the nearest entry.
    const std::pair<float, uint32_t> cases[] = {
        {5.0f, 0xFF808080}, {-3.0f, 0xFF000000}, {12.0f, 0xFFFFFFFF}, {10.0f, 0xFFFFFFFF}, {2.5f, 0xFF404040}};
    for (auto [value, colour] : cases)
        EXPECT_EQ(table.GetColor(value, false), colour) << value;
    CDEMColorTable half;
    half.AddEntry(0x80102030, 0.0f);
    half.AddEntry(0xFF102030, 1.0f);
    EXPECT_EQ(half.GetColor(-1, true), 0x80102030u);
    // Blending the alphas 0x80 and 0xFF would give about 0xC0; the expected result is opaque,
    // while the value below the table keeps its entry's alpha.
    EXPECT_EQ(half.GetColor(0.5f, true), 0xFF102030u);

    CDEMColorTable ramp;
    ramp.SetDefaultRamp(-100, 1000);
    EXPECT_EQ(ramp.GetEntryCount(), 14);
    // The table is not cleared between calls: repeating the same range keeps 14 entries instead of
    // doubling them.
    ramp.SetDefaultRamp(-100, 1000);
    EXPECT_EQ(ramp.GetEntryCount(), 14);
    ramp.SetDefaultRamp(-200, 1000);
    EXPECT_EQ(ramp.GetEntryCount(), 18);
    CDEMColorTable zero;
    zero.SetDefaultRamp(0, 0);
    ASSERT_EQ(zero.GetEntryCount(), 1);
    EXPECT_EQ(zero.GetEntry(0)->colour, 0xFF0000FFu);

    DEMPtr dem = MakeDEM(2, 1);
    dem->SetSample(0, 0, 15, false, false);
    dem->SetSample(1, 0, 0, false, true);
    CBmp32 bmp(1, 1, false);
    int32_t error = -1;
    // The 10 is taken off the height before the lookup: 15 - 10 = 5 gives the middle grey, where
    // 15 itself would be white. The bitmap starts as 1 x 1 and must be resized to the model. The
    // cast goes through CObject because a handle stands for that base, whose address may differ
    // from that of the CBmp32.
    dem->DrawToBmp(reinterpret_cast<KvBmp32*>(static_cast<CObject*>(&bmp)), 10, &table, false, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(bmp.GetPixels()[0], 0xFF808080u);
    EXPECT_EQ(bmp.GetPixels()[1], table.GetUnknownColor());
}

} // namespace
