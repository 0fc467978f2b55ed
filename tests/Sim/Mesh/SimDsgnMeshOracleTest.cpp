// Design meshes beside assimp's command-line tool (assimp-utils) on meshes written as OBJ files: the
// vertex weld, tangents, tangent frames and the vertex-cache order.
#include "Sim/Mesh/SimDsgnMesh.h"

#include "DsgnMeshFixtures.h"

#include "support/RunTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>

using namespace dsgntest;
using namespace meshtest;

namespace {

// Degrees: tangents of both programs agree to this on a gentle, seamless height field; the sums
// differ only in whether each face's tangent is projected before or after it is added.
constexpr double kTangentToleranceDeg = 0.1;

// Each test writes its mesh with WriteObj into the fixture's folder, runs assimp on that file, and
// holds what the tool prints or writes against the result of the level's own method.
class DsgnMeshOracle : public MeshDeviceTest {
protected:
    void SetUp() override {
        MeshDeviceTest::SetUp();
        MakeDevice();
    }
    // assimp's output; the test fails when the tool is missing.
    std::string Assimp(const std::string& arguments) {
        std::string output;
        // The redirection folds the tool's error stream into the captured text, so a failure
        // message shows why it failed. The check below is a non-fatal EXPECT because a function
        // that returns a value cannot use ASSERT; callers stop later, when the text lacks what
        // they look for.
        const int status = RunTool("assimp " + arguments + " 2>&1", "", output);
        EXPECT_EQ(status, 0) << "assimp " << arguments << "\n" << output;
        return output;
    }
};

std::string Num(double v) {
    char text[40];
    // Nine significant digits keep any two different floats apart in the text, so vertices that
    // differ stay different in the file; 0.6f is written as 0.600000024.
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Each vertex as v, vt and vn lines; faces "f a/a/a b/b/b c/c/c".
void WriteObj(const std::string& path, const SMeshVertex* vertices, int32_t vertexCount, const SDsgnMeshFace* faces,
              int32_t faceCount) {
    // The stream closes when the function returns, so the file is complete before a caller starts
    // assimp on it.
    std::ofstream out(path);
    for (int32_t i = 0; i < vertexCount; ++i) {
        const SMeshVertex& v = vertices[i];
        out << "v " << Num(v.position.x) << ' ' << Num(v.position.y) << ' ' << Num(v.position.z) << '\n';
        out << "vt " << Num(v.u) << ' ' << Num(v.v) << '\n';
        out << "vn " << Num(v.normal.x) << ' ' << Num(v.normal.y) << ' ' << Num(v.normal.z) << '\n';
    }
    for (int32_t f = 0; f < faceCount; ++f) {
        out << 'f';
        // OBJ numbers start at 1, and one number serves position, texture coordinate and normal
        // because each vertex wrote one of each. Face (0, 1, 2) becomes "f 1/1/1 2/2/2 3/3/3".
        for (uint32_t index : faces[f].index)
            out << ' ' << index + 1 << '/' << index + 1 << '/' << index + 1;
        out << '\n';
    }
}

// A height field of n x n cells; texture coordinates run with x and y.
void HeightField(CSimDsgnMeshLOD* level, int32_t n) {
    std::vector<SMeshVertex> vertices;
    // Row by row, so point (x, y) is vertex y * (n + 1) + x, which the faces below count on. The
    // slope stays within 0.09 along x and 0.075 along y, the gentle field that the tangent
    // tolerance assumes.
    for (int32_t y = 0; y <= n; ++y)
        for (int32_t x = 0; x <= n; ++x)
            vertices.push_back(V(float(x), float(y), float(0.3 * std::sin(0.3 * x) * std::cos(0.25 * y)),
                                 float(x) / float(n), float(y) / float(n)));
    std::vector<SDsgnMeshFace> faces;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            // The four corners of a cell: with n = 20, cell (2, 1) has a = 23, b = 24, c = 44 and
            // d = 45. Both triangles share the diagonal a-d and wind the same way.
            const uint32_t a = uint32_t(y * (n + 1) + x), b = a + 1, c = a + uint32_t(n) + 1, d = c + 1;
            faces.push_back(F(a, b, d));
            faces.push_back(F(a, d, c));
        }
    Fill(level, vertices, faces);
    // Runs before a caller computes tangents or writes the file, so both programs start from the
    // same normals.
    level->CalcNormals();
}

// The rows of one array of an assimp text dump.
std::vector<SFloat3> DumpArray(const std::string& dump, const std::string& tag) {
    std::vector<SFloat3> out;
    // The opening bracket keeps "Tangents" from matching inside "Bitangents", and the space
    // rejects longer names. A missing array comes back empty, which the size check in
    // CompareTangents turns into a failure.
    const size_t start = dump.find("<" + tag + " ");
    if (start == std::string::npos)
        return out;
    std::istringstream rows(dump.substr(dump.find('>', start) + 1, dump.find("</" + tag + ">", start)));
    SFloat3 v;
    // Three numbers make a row. Reading ends at the first text that is not a number, and an
    // incomplete row is dropped.
    while (rows >> v.x >> v.y >> v.z)
        out.push_back(v);
    return out;
}

// The vectors need not have unit length, since the dot product is divided by both lengths; for the
// same reason neither may be zero.
double AngleDeg(const SFloat3& a, const SFloat3& b) {
    const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    const double la = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
    const double lb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
    // Rounding can push the cosine of two parallel vectors just past 1, where acos gives NaN; the
    // clamp keeps it in range.
    return std::acos(std::clamp(dot / (la * lb), -1.0, 1.0)) * 180 / M_PI;
}

SFloat3 Negated(const SFloat3& v) { return {-v.x, -v.y, -v.z}; }

// Corner k of face f of the de-indexed dump is vertex faces[f].index[k] of the level.
void CompareTangents(CSimDsgnMeshLOD* level, const std::vector<SFloat3>& theirs,
                     const std::function<void(const SMeshVertex&, const SFloat3&, int32_t)>& check) {
    // A fatal failure here leaves this helper only, not the calling test, but it is still
    // recorded. The 20 x 20 field has 800 faces, so 2400 rows are expected.
    ASSERT_EQ(theirs.size(), size_t(level->GetFaceCount()) * 3);
    for (int32_t f = 0; f < level->GetFaceCount(); ++f)
        for (int32_t k = 0; k < 3; ++k)
            check(level->GetVertices()[level->GetFaces()[f].index[k]], theirs[size_t(3 * f + k)], 3 * f + k);
}

TEST_F(DsgnMeshOracle, WeldFindsAsManyVerticesAsJoiningIdenticalVertices) {
    // A de-indexed grid with a texture seam down the middle and a crease of normals along y = 3.
    constexpr int32_t n = 8;
    std::vector<SMeshVertex> corners;
    std::vector<SDsgnMeshFace> faces;
    // 64 cells with two triangles each give 128 faces and 384 corners, none of them shared, so any
    // sharing in the result comes from the weld.
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            for (int32_t half = 0; half < 2; ++half) {
                static const int32_t kCorners[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
                const uint32_t first = uint32_t(corners.size());
                for (const auto& c : kCorners[half]) {
                    const int32_t px = x + c[0], py = y + c[1];
                    // Cells right of the middle add 1 to u, so on the line x = 4 the left cells
                    // write 0.25 and the right ones 1.25. Sixteenths are exact in a float, so
                    // corners of neighbouring cells agree bit for bit elsewhere.
                    SMeshVertex v = V(float(px), float(py), 0, float(px) / 16 + (x < n / 2 ? 0 : 1), float(py) / 16);
                    // The test is on the cell's row, not on the corner's py: points on the line y
                    // = 3 get the tilted normal from the cells below and keep the other from the
                    // cells above.
                    if (y < 3)
                        v.normal = {0, 0.6f, 0.8f};
                    corners.push_back(v);
                }
                faces.push_back(F(first, first + 1, first + 2));
            }
    const std::string path = folder.Path("weld.obj");
    WriteObj(path, corners.data(), int32_t(corners.size()), faces.data(), int32_t(faces.size()));
    CSimDsgnMeshVisual visual(nullptr);
    CSimDsgnMeshLOD* level = visual.AddLOD();
    Fill(level, corners, faces);
    level->WeldVertices();
    // -jiv makes assimp join identical vertices, its counterpart of WeldVertices. The file was
    // written from the raw corners, so both sides weld the same input.
    const std::string info = Assimp("info '" + path + "' -jiv");
    std::smatch match;
    // The first capture is the vertex count of the mesh row and the second its face count; the
    // number between them is not compared. The match must be fatal, as the captures are read next.
    ASSERT_TRUE(std::regex_search(info, match, std::regex(R"(\[(\d+) / \d+ / (\d+) \|)"))) << info;
    EXPECT_EQ(level->GetVertexCount(), std::stoi(match[1].str()));
    EXPECT_EQ(std::stoi(match[2].str()), n * n * 2);
    // The seam doubles one column and the crease one row, so 10 x 10 = 100 vertices are expected
    // instead of the 81 grid points.
    EXPECT_GT(level->GetVertexCount(), (n + 1) * (n + 1)) << "the seam and the crease keep vertices apart";
}

TEST_F(DsgnMeshOracle, TangentsAgreeWithAssimpsTangentSpace) {
    CSimDsgnMeshVisual visual(nullptr);
    CSimDsgnMeshLOD* level = visual.AddLOD();
    HeightField(level, 20);
    level->CalcTangents();
    const std::string path = folder.Path("field.obj");
    // The file carries positions, texture coordinates and normals but no tangents, so assimp has
    // to derive its own.
    WriteObj(path, level->GetVertices(), level->GetVertexCount(), level->GetFaces(), level->GetFaceCount());
    // -cts computes the tangent space. Without -jiv the corners stay apart in face order, which
    // CompareTangents needs to pair them with the level's faces.
    Assimp("dump '" + path + "' '" + folder.Path("field.xml") + "' -cts");
    std::ifstream in(folder.Path("field.xml"));
    const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<SFloat3> tangents = DumpArray(dump, "Tangents");
    const std::vector<SFloat3> bitangents = DumpArray(dump, "Bitangents");
    double worstTangent = 0, worstBinormal = 0;
    CompareTangents(level, tangents, [&](const SMeshVertex& ours, const SFloat3& theirs, int32_t) {
        worstTangent = std::max(worstTangent, AngleDeg(ours.tangent, theirs));
    });
    CompareTangents(level, bitangents, [&](const SMeshVertex& ours, const SFloat3& theirs, int32_t) {
        // Only the line of the binormal is compared, not its sign: 179.95 degrees apart counts as
        // 0.05. The tangent above gets no such freedom.
        worstBinormal = std::max(worstBinormal, std::min(AngleDeg(ours.binormal, theirs),
                                                         AngleDeg(ours.binormal, Negated(theirs))));
    });
    EXPECT_LT(worstTangent, kTangentToleranceDeg);
    EXPECT_LT(worstBinormal, kTangentToleranceDeg);
}

TEST_F(DsgnMeshOracle, TangentFramesPutAssimpsTangentInTheBinormal) {
    CSimDsgnMeshVisual visual(&manager);
    CSimDsgnMeshLOD* level = visual.AddLOD();
    HeightField(level, 20);
    level->CalcTangentFrames();
    const std::string path = folder.Path("frames.obj");
    WriteObj(path, level->GetVertices(), level->GetVertexCount(), level->GetFaces(), level->GetFaceCount());
    Assimp("dump '" + path + "' '" + folder.Path("frames.xml") + "' -cts");
    std::ifstream in(folder.Path("frames.xml"));
    const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double worst = 0;
    // CalcTangentFrames leaves the direction of u in the binormal, where CalcTangents puts it in
    // the tangent, so the same assimp array is held against the other field. The sign counts here.
    CompareTangents(level, DumpArray(dump, "Tangents"), [&](const SMeshVertex& ours, const SFloat3& theirs, int32_t) {
        worst = std::max(worst, AngleDeg(ours.binormal, theirs));
    });
    EXPECT_LT(worst, kTangentToleranceDeg);
}

// Misses of a first-in first-out cache of 16 vertices, per triangle.
double SimDsgnMeshOracleAcmr(const std::vector<uint32_t>& indices) {
    // A hit does not move its entry, so age alone decides what leaves. A triangle that shares a
    // cached edge with the one before costs one miss instead of three. The list must hold at least
    // one triangle, or the division has no meaning.
    std::deque<uint32_t> cache;
    size_t misses = 0;
    for (uint32_t v : indices)
        if (std::find(cache.begin(), cache.end(), v) == cache.end()) {
            ++misses;
            cache.push_back(v);
            if (cache.size() > 16)
                cache.pop_front();
        }
    return double(misses) / double(indices.size() / 3);
}

TEST_F(DsgnMeshOracle, VertexCacheOrderIsNoWorseThanAssimpsCacheLocality) {
    constexpr uint32_t n = 60;
    std::vector<SMeshVertex> vertices;
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x)
            vertices.push_back(V(float(x), float(y), 0, float(x) / 64, float(y) / 64));
    std::vector<SDsgnMeshFace> faces;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            faces.push_back(F(a, b, d));
            faces.push_back(F(a, d, c));
        }
    // The fixed seed repeats the same shuffle on each run. Both programs get this one shuffled
    // list, so neither profits from the row order in which the grid was built.
    std::mt19937 random(11);
    std::shuffle(faces.begin(), faces.end(), random);
    const std::string path = folder.Path("grid.obj"), optimized = folder.Path("optimized.obj");
    WriteObj(path, vertices.data(), int32_t(vertices.size()), faces.data(), int32_t(faces.size()));
    // The vertices are joined as well as reordered: with separate corners no index would repeat
    // and the cache could never hit.
    Assimp("export '" + path + "' '" + optimized + "' -jiv -icl");
    std::ifstream in(optimized);
    std::vector<uint32_t> theirs;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("f ", 0) == 0) {
            // Of a corner such as "12/12/12" the number before the first slash is kept. The flat
            // grid has one vertex per position, so that number identifies the vertex; counting
            // from 1 does not matter to a cache that only compares for equality.
            std::istringstream corners(line.substr(2));
            for (std::string corner; corners >> corner;)
                theirs.push_back(uint32_t(std::stoul(corner.substr(0, corner.find('/')))));
        }
    // 3600 cells give 7200 triangles and 21600 indices; a lost face or a polygon would make the
    // two ratios incomparable.
    ASSERT_EQ(theirs.size(), size_t(6 * n * n));

    CSimDsgnMeshVisual visual(&manager);
    CSimDsgnMeshLOD* level = visual.AddLOD();
    Fill(level, vertices, faces);
    level->OptimizeVertexCache();
    std::vector<uint32_t> ours(size_t(3 * level->GetFaceCount()));
    level->GetIndices32(ours.data());
    const double oursAcmr = SimDsgnMeshOracleAcmr(ours), theirsAcmr = SimDsgnMeshOracleAcmr(theirs);
    EXPECT_LE(oursAcmr, theirsAcmr) << "assimp " << theirsAcmr;
    RecordProperty("acmr", std::to_string(oursAcmr) + " (assimp " + std::to_string(theirsAcmr) + ")");
    std::printf("ACMR of a 16-entry FIFO: %.4f, assimp %.4f\n", oursAcmr, theirsAcmr);
}

} // namespace
