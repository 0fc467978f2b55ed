// The OBJ reader against assimp: the loaded triangles, turned back into the file's axes, have the area,
// signed volume and area-weighted centroid of the polygons that assimp's command-line tool exports.
#include "modelio/ObjReader.h"

#include "modelio/ModelTestSupport.h"
#include "support/RunTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

// Checks the OBJ reader against assimp by measures of the whole mesh, so the order and sharing of
// vertices do not have to agree. One set of sums is fed from the PLY file that assimp exports, the
// other from the triangles of the loaded frame, and the parameterized test compares the two for
// each model. The fields are running sums: the centroid is only meaningful after division by the
// area, which needs at least one triangle of non-zero area. A separate test compares plain counts
// for one model.
struct Measures {
    double area = 0, volume = 0;
    Vec centroid{0, 0, 0};
    int32_t triangles = 0;

    void Add(const Vec& a, const Vec& b, const Vec& c) {
        const Vec u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const Vec v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const Vec n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // Half the length of the cross product is the area: corners (0,0,0), (1,0,0), (0,1,0) give
        // n = (0,0,1) and s = 0.5.
        const double s = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        area += s;
        // Signed volume of the tetrahedron between the triangle and the origin. Swapping two
        // corners flips its sign, so this sum notices a wrong winding, which area and centroid
        // cannot.
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0;
        // The mean of the corners counts in proportion to the triangle's area, so splitting a flat
        // polygon differently does not move the result.
        for (int i = 0; i < 3; ++i)
            centroid[i] += s * (a[i] + b[i] + c[i]) / 3.0;
        ++triangles;
    }
    Vec Centroid() const { return {centroid[0] / area, centroid[1] / area, centroid[2] / area}; }
};

// The polygons of an ASCII PLY file, each as a fan from its first corner.
bool MeasurePly(const std::string& path, Measures& out) {
    std::ifstream in(path);
    std::string line;
    int64_t vertices = 0, faces = 0;
    int properties = 0;
    std::string element;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "element") {
            // The element name is kept for the property lines that follow, so that only those of
            // the vertex element are counted.
            words >> element;
            (element == "vertex" ? words >> vertices : words >> faces);
        } else if (word == "property" && element == "vertex") {
            ++properties;
        } else if (word == "end_header") {
            break;
        }
    }
    std::vector<Vec> points;
    for (int64_t i = 0; i < vertices && std::getline(in, line); ++i) {
        std::istringstream values(line);
        Vec p{};
        // Just the leading three numbers are taken as the position; further values on the line are
        // ignored.
        values >> p[0] >> p[1] >> p[2];
        points.push_back(p);
    }
    for (int64_t i = 0; i < faces && std::getline(in, line); ++i) {
        std::istringstream values(line);
        int n = 0;
        values >> n;
        std::vector<size_t> corners(size_t(n > 0 ? n : 0));
        for (size_t& c : corners)
            values >> c;
        // A line "4 0 1 2 3" gives the triangles (0,1,2) and (0,2,3); fewer than three corners
        // give none. A corner beyond the points read makes at() throw.
        for (size_t k = 2; k < corners.size(); ++k)
            out.Add(points.at(corners[0]), points.at(corners[k - 1]), points.at(corners[k]));
    }
    return vertices > 0 && properties >= 3;
}

// The loaded triangles with y and z exchanged back and their winding restored.
Measures MeasureVisual(CSimDsgnMeshVisual* visual) {
    Measures m;
    CSimDsgnMeshLOD* level = visual->GetLOD(0);
    auto at = [&](uint32_t i) {
        const SFloat3 p = level->GetVertices()[i].position;
        // The reader exchanges y and z, so exchanging them once more gives the file's axes.
        return Vec{p.x, p.z, p.y};
    };
    for (int32_t f = 0; f < level->GetFaceCount(); ++f) {
        const SDsgnMeshFace& face = level->GetFaces()[f];
        // The reader stores each triangle reversed, so corners are taken as 0, 2, 1. In stored
        // order the volume would come out with the opposite sign.
        m.Add(at(face.index[0]), at(face.index[2]), at(face.index[1]));
    }
    return m;
}

class ObjReaderOracle : public StartedLibrary, public testing::WithParamInterface<const char*> {};
class ObjReaderSpiderOracle : public StartedLibrary {};

TEST_P(ObjReaderOracle, TrianglesMeasureAsAssimpsPolygons) {
    const std::string model = std::string(KORVANEL_ASSIMP_MODELS) + "/OBJ/" + GetParam();
    TempFolder temp;
    std::string output;
    const int status = RunTool("assimp export '" + model + "' '" + temp.Path("out.ply") + "' 2>&1", "", output);
    ASSERT_EQ(status, 0) << output;
    Measures expected;
    ASSERT_TRUE(MeasurePly(temp.Path("out.ply"), expected));

    FramePtr frame = NewFrame();
    // Starts non-zero, so that a zero afterwards shows that the load itself reported success.
    int32_t error = -1;
    SimFrameLoadOBJ(frame.get(), StrW(model.c_str(), int32_t(model.size()), 65001), true, &error);
    ASSERT_EQ(error, 0);
    const Measures actual = MeasureVisual(DesignVisual(frame.get()));
    // The tolerance is relative for large models and absolute for small ones: an area of 600
    // allows 0.06, an area of 0.5 allows 0.0001.
    const double scale = std::max(1.0, expected.area);
    EXPECT_NEAR(actual.area, expected.area, 1e-4 * scale);
    EXPECT_NEAR(actual.volume, expected.volume, 1e-4 * std::max(1.0, std::fabs(expected.volume)));
    const Vec a = actual.Centroid(), e = expected.Centroid();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], e[i], 1e-4 * std::max(1.0, std::fabs(e[i]))) << i;
}

INSTANTIATE_TEST_SUITE_P(Models, ObjReaderOracle,
                         testing::Values("box.obj", "spider.obj", "WusonOBJ.obj", "cube_usemtl.obj",
                                         "box_without_lineending.obj", "box_longline.obj", "multiple_spaces.obj"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // GoogleTest wants letters, digits and underscores in these names, so
                             // the extension is cut: "spider.obj" becomes "spider".
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(ObjReaderSpiderOracle, CountsMatchAssimpsRawImport) {
    const std::string model = std::string(KORVANEL_ASSIMP_MODELS) + "/OBJ/spider.obj";
    std::string info;
    ASSERT_EQ(RunTool("assimp info '" + model + "' --raw 2>&1", "", info), 0);
    // The match includes the run of spaces, so it depends on the exact column layout that assimp
    // prints.
    EXPECT_NE(info.find("Faces:              1368"), std::string::npos) << info;
    FramePtr frame = NewFrame();
    int32_t error = -1;
    SimFrameLoadOBJ(frame.get(), StrW(model.c_str(), int32_t(model.size()), 65001), true, &error);
    ASSERT_EQ(error, 0);
    CSimDsgnMeshVisual* v = DesignVisual(frame.get());
    EXPECT_EQ(v->GetLOD(0)->GetFaceCount(), 1368);
    EXPECT_EQ(v->GetLOD(0)->GetVertexCount(), 974);
    EXPECT_EQ(v->GetMaterialCount(), 6);
}

} // namespace
