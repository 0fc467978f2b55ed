// The mesh of a height grid: index lists one- and two-sided, masked cells and the compaction,
// texture coordinates, sample types, an uncalibrated grid, and the vertices beside PROJ's
// topocentric coordinates.
#include "GridTestSupport.h"

#include "grid/GridMesh.h"

#include "Sim/Mesh/MeshFile.h"

#include "support/RunTool.h"

#include <sstream>
#include <sys/stat.h>

namespace {

// Radians per degree. The geographic points in these tests are in radians, with latitude in x and
// longitude in y.
constexpr double kRad = 3.14159265358979323846 / 180;

// Cells of 1/1200 degree from (52 N, 5 E) southwards and eastwards, on an equidistant cylindrical
// projection of WGS 84.
void CalibrateGeographic(CGrid& grid) {
    GeodeticRef ref;
    GeodeticRefInitEquidistantCylindrical(&ref, 0, 0, GeodeticsWGS84Datum());
    const int32_t w = grid.GetWidth(), h = grid.GetHeight();
    // g0 and g1 are the outer corners of the raster, not cell centres. A grid of 3 x 2 cells ends
    // at latitude 52 - 2/1200 and longitude 5 + 3/1200.
    const SDouble2 g0{52.0 * kRad, 5.0 * kRad}, g1{(52.0 - h / 1200.0) * kRad, (5.0 + w / 1200.0) * kRad};
    SDouble2 q0, q1;
    GeoToEquidistantCylindrical(&q0, &g0, &ref);
    GeoToEquidistantCylindrical(&q1, &g1, &ref);
    // Whole pixel numbers are cell centres, so the outer corners lie half a pixel outside the
    // first and last cells. The centre of cell (0, 0) is thus half a cell south and east of 52 N,
    // 5 E.
    const SDouble2 p0{-0.5, -0.5}, p1{w - 0.5, h - 0.5};
    CGeodeticCalibration c;
    int32_t error = -1;
    c.SetCalibration2(&p0, &p1, &q0, &q1, w, h, &ref, &error);
    // A failed ASSERT returns from this helper only. The calling test then goes on with a grid
    // that never received the calibration.
    ASSERT_EQ(error, 0);
    grid.SetCalibrationFrom(&c);
}

std::vector<int32_t> Indices(const SGridMesh& mesh) {
    return std::vector<int32_t>(mesh.indices.data, mesh.indices.data + mesh.indices.count);
}

class GridMesh : public GridTest {};

// Vertices are numbered row by row, here 0 1 2 above 3 4 5. Each square of four neighbouring cells
// is split along the diagonal from its top right to its bottom left, so the first square gives (0,
// 1, 3) and (4, 3, 1).
TEST_F(GridMesh, ThreeByTwoGivesFourTrianglesPerSide) {
    GridPtr grid = MakeGrid(3, 2, [](int x, int y) { return x + 10 * y; });
    CalibrateGeographic(*grid);
    const SFloat3 front{0.25f, 0.5f, 0.75f}, back{1, 0, 0};
    const SDouble2 origin{52.0 * kRad, 5.0 * kRad};
    SGridMesh one;
    int32_t error = -1;
    ASSERT_TRUE(BuildGridMesh(grid.get(), false, &front, &back, &origin, &one, &error));
    ASSERT_EQ(error, 0);
    EXPECT_EQ(one.vertices.count, 6);
    EXPECT_EQ(Indices(one), (std::vector<int32_t>{0, 1, 3, 4, 3, 1, 1, 2, 4, 5, 4, 2}));
    ASSERT_EQ(one.ranges.count, 1);
    EXPECT_EQ(one.ranges.data[0].IndexCount, 12);
    ASSERT_EQ(one.materialCount, 1);
    EXPECT_EQ(std::u16string(one.materials[0].name), u"Front");
    EXPECT_EQ(one.materials[0].diffuse.y, 0.5f);
    EXPECT_EQ(one.materials[0].diffuse.w, 1.0f);
    // Texture coordinates run from exactly 0 at the first cell to exactly 1 at the last one, so
    // they span the cell centres and not the outer edges.
    EXPECT_EQ(one.vertices.data[0].u, 0.0f);
    EXPECT_EQ(one.vertices.data[5].u, 1.0f);
    EXPECT_EQ(one.vertices.data[5].v, 1.0f);
    // The sample itself is the third coordinate: cell (2, 1) holds 2 + 10 * 1 = 12.
    EXPECT_EQ(one.vertices.data[5].position.z, 12.0f);
    EXPECT_EQ(one.vertices.data[5].extra[1], 1.0f);
    // The first coordinate points north. The origin is the raster's outer corner, so the first
    // vertex lies half a cell south of it: 0.5 / 1200 degree is about 7.27e-6 radian, or some 46.5
    // m.
    EXPECT_NEAR(one.vertices.data[0].position.x, -0.5 / 1200 * kRad * 6.39e6, 1.0);

    SGridMesh two;
    ASSERT_TRUE(BuildGridMesh(grid.get(), true, &front, &back, &origin, &two, &error));
    // The back side uses the same vertex numbers and swaps the last two indices of each front
    // triangle, so (0, 1, 3) becomes (0, 3, 1) and its winding is reversed.
    EXPECT_EQ(Indices(two), (std::vector<int32_t>{0, 1, 3, 4, 3, 1, 1, 2, 4, 5, 4, 2, 0, 3, 1, 4, 1, 3, 1, 4, 2, 5,
                                                  2, 4}));
    ASSERT_EQ(two.ranges.count, 2);
    EXPECT_EQ(two.ranges.data[1].MaterialIndex, 1);
    // Both sides share one index list: the back range starts right after the 12 front indices.
    EXPECT_EQ(two.ranges.data[1].IndexOffset, 12);
    EXPECT_EQ(two.ranges.data[1].IndexCount, 12);
    EXPECT_EQ(std::u16string(two.materials[1].name), u"Back");
    EXPECT_EQ(two.materials[1].diffuse.x, 1.0f);
}

TEST_F(GridMesh, MaskedCellsDropTrianglesAndVertices) {
    GridPtr grid = MakeGrid(3, 2, [](int x, int y) { return x + 10 * y; });
    // Cell (1, 0) is vertex 1, which three of the four triangles use. Only (5, 4, 2) survives.
    grid->SetValueAndMask(1, 0, 1, kGridMaskNoData);
    CalibrateGeographic(*grid);
    const SFloat3 colour{1, 1, 1};
    const SDouble2 origin{52.0 * kRad, 5.0 * kRad};
    SGridMesh mesh;
    int32_t error = -1;
    ASSERT_TRUE(BuildGridMesh(grid.get(), false, &colour, &colour, &origin, &mesh, &error));
    // Dropping the unused vertices renumbers the rest: 2, 4 and 5 become 0, 1 and 2, so triangle
    // (5, 4, 2) is now (2, 1, 0).
    EXPECT_EQ(Indices(mesh), (std::vector<int32_t>{2, 1, 0}));
    ASSERT_EQ(mesh.vertices.count, 3);
    // The kept vertices are cells (2, 0), (1, 1) and (2, 1), in their old order.
    EXPECT_EQ(mesh.vertices.data[0].position.z, 2.0f);
    EXPECT_EQ(mesh.vertices.data[1].position.z, 11.0f);
    EXPECT_EQ(mesh.vertices.data[2].position.z, 12.0f);
}

// The same heights are stored as float and as int16. They are whole numbers from -14 to 9, which
// both types hold exactly, so the two meshes can be compared without a tolerance.
TEST_F(GridMesh, SampleTypesAndCalibrationStatus) {
    GridPtr floats = MakeGrid(4, 3, [](int x, int y) { return x * 3 - y * 7; });
    TypedGrid shorts(kGridSampleInt16);
    shorts.Create(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            shorts.SetValueByIndex(y * 4 + x, float(x * 3 - y * 7));
    const SFloat3 colour{1, 1, 1};
    const SDouble2 origin{52.0 * kRad, 5.0 * kRad};
    SGridMesh none;
    // The error starts at 0 here, so the code expected below must have been written by the failing
    // call.
    int32_t error = 0;
    EXPECT_FALSE(BuildGridMesh(floats.get(), false, &colour, &colour, &origin, &none, &error));
    EXPECT_EQ(error, 0x90028);
    EXPECT_EQ(none.vertices.count, 0);
    CalibrateGeographic(*floats);
    CalibrateGeographic(shorts);
    SGridMesh a, b;
    ASSERT_TRUE(BuildGridMesh(floats.get(), false, &colour, &colour, &origin, &a, &error));
    ASSERT_TRUE(BuildGridMesh(&shorts, false, &colour, &colour, &origin, &b, &error));
    ASSERT_EQ(a.vertices.count, b.vertices.count);
    // A comparison of raw bytes takes in every member of the vertex, including extra.
    EXPECT_EQ(std::memcmp(a.vertices.data, b.vertices.data, size_t(a.vertices.count) * sizeof(SMeshVertex)), 0);
    EXPECT_EQ(Indices(a), Indices(b));
}

// BuildGridMesh and SaveGridToMVMESH get the same grid, colours and origin, so the mesh in memory
// is the reference for what the file must hold.
TEST_F(GridMesh, TheSavedFileReadsBackAsTheMeshBuilt) {
    GridPtr grid = MakeGrid(3, 2, [](int x, int y) { return x + 10 * y; });
    const StrW hill(u"Hill");
    grid->SetName(&hill);
    CalibrateGeographic(*grid);
    const SFloat3 front{0.25f, 0.5f, 0.75f}, back{1, 0, 0};
    const SDouble2 origin{52.0 * kRad, 5.0 * kRad};
    SGridMesh built;
    int32_t error = -1;
    ASSERT_TRUE(BuildGridMesh(grid.get(), true, &front, &back, &origin, &built, &error));
    SaveGridToMVMESH(grid.get(), temp.W("hill.mvmesh"), true, &front, &back, &origin, &error);
    ASSERT_EQ(error, 0);

    StrW name;
    CPtrList<CSimMeshLOD> levels;
    levels.ownsItems = true;
    CPtrList<CSimMeshMaterial> materials;
    materials.ownsItems = true;
    int32_t transparency = -1;
    MeshFileReadMVMESH(temp.W("hill.mvmesh"), &name, levels, materials, &transparency, &error);
    ASSERT_EQ(error, 0);
    // The mesh takes its name from the grid, not from the file name, which is in lower case.
    EXPECT_EQ(name, StrW(u"Hill"));
    EXPECT_EQ(transparency, 0);
    ASSERT_EQ(levels.count, 1);
    CSimMeshLOD* level = levels[0];
    EXPECT_EQ(level->sizeInPixels, 1024);
    ASSERT_EQ(level->vertices.count, built.vertices.count);
    EXPECT_EQ(std::memcmp(level->vertices.data, built.vertices.data, sizeof(SMeshVertex) * size_t(built.vertices.count)),
              0);
    ASSERT_EQ(level->indices.count, built.indices.count);
    for (int32_t i = 0; i < built.indices.count; ++i)
        EXPECT_EQ(int32_t(level->indices.data[i]), built.indices.data[i]) << i;
    ASSERT_EQ(level->subsets.count, 2);
    // The subset refers to its material by position in the list, so the order Front, Back checked
    // below matters as much as the names.
    EXPECT_EQ(level->subsets.data[1].materialIndex, 1u);
    EXPECT_EQ(level->subsets.data[1].indexOffset, 12);
    EXPECT_EQ(level->subsets.data[1].indexCount, 12);
    ASSERT_EQ(materials.count, 2);
    EXPECT_EQ(materials[0]->name, StrW(u"Front"));
    EXPECT_EQ(materials[1]->name, StrW(u"Back"));
    EXPECT_EQ(materials[0]->diffuse.z, 0.75f);
    EXPECT_EQ(materials[1]->diffuse.x, 1.0f);
    EXPECT_EQ(materials[1]->diffuse.w, 1.0f);
    EXPECT_EQ(materials[0]->specular.x, 1.0f);
    EXPECT_EQ(materials[0]->glossiness, 0.0f);
    EXPECT_EQ(materials[0]->diffuseFile.length, 0);
}

TEST_F(GridMesh, AnUncalibratedGridWritesNothing) {
    GridPtr grid = MakeGrid(3, 2, [](int x, int y) { return x + y; });
    const SFloat3 colour{1, 1, 1};
    const SDouble2 origin{0, 0};
    int32_t error = 0;
    SaveGridToMVMESH(grid.get(), temp.W("none.mvmesh"), false, &colour, &colour, &origin, &error);
    EXPECT_EQ(error, 0x90028);
    struct stat info;
    // stat fails when there is no such file: the error must come before an output file is left
    // behind.
    EXPECT_NE(stat(temp.Path("none.mvmesh").c_str(), &info), 0);
}

// PROJ's cartesian then topocentric coordinates at the origin, east and north, against the
// vertices' second and first coordinates (the frame's axes are north, east, up): within 1 mm, about
// what float32 holds at the grid's kilometre.
class GridMeshOracle : public GridTest {};

TEST_F(GridMeshOracle, VerticesAreProjsTopocentricCoordinates) {
    const int W = 12, H = 9;
    GridPtr grid = MakeGrid(W, H, [](int x, int y) { return x * y; });
    CalibrateGeographic(*grid);
    // The origin lies inside the raster, which spans 9/1200 degree of latitude and 12/1200 of
    // longitude, so coordinates of both signs occur. The cct command below repeats these numbers
    // as text and must be changed together with them.
    const SDouble2 origin{51.997 * kRad, 5.004 * kRad};
    const SFloat3 colour{1, 1, 1};
    SGridMesh mesh;
    int32_t error = -1;
    ASSERT_TRUE(BuildGridMesh(grid.get(), false, &colour, &colour, &origin, &mesh, &error));
    ASSERT_EQ(mesh.vertices.count, W * H);
    std::ostringstream input;
    // Seventeen significant digits carry a double through text unchanged, so the input adds no
    // rounding of its own.
    input.precision(17);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const SDouble2 pixel{double(x), double(y)};
            SDouble2 geo;
            grid->Calibration()->PixelToWGS84(&geo, &pixel);
            // PROJ takes longitude before latitude, the reverse of SDouble2. The height is given
            // as 0 because a sample must not move its vertex sideways: cell (11, 8), with height
            // 88 and some 450 m south of the origin, would otherwise shift by about 6 mm, well
            // over the tolerance.
            input << geo.y / kRad << " " << geo.x / kRad << " 0 0\n";
        }
    std::string output;
    const int status = RunTool("cct -d 6 +proj=pipeline +step +proj=cart +ellps=WGS84 +step +proj=topocentric "
                               "+ellps=WGS84 +lon_0=5.004 +lat_0=51.997 +h_0=0",
                               input.str(), output);
    ASSERT_EQ(status, 0) << "cct is needed (proj-bin)";
    std::istringstream in(output);
    for (int i = 0; i < W * H; ++i) {
        // All four columns have to be read to reach the next point, though only east and north are
        // compared.
        double east = 0, north = 0, up = 0, t = 0;
        in >> east >> north >> up >> t;
        ASSERT_FALSE(in.fail()) << output;
        EXPECT_NEAR(mesh.vertices.data[i].position.x, north, 1e-3) << i;
        EXPECT_NEAR(mesh.vertices.data[i].position.y, east, 1e-3) << i;
    }
}

} // namespace
