// Loaded and saved VRML files against Coin, an independent VRML 97 reader: triangle counts, world
// bounding boxes, areas and signed volumes; and view3dscene's converter reading what the writer made.
#include "modelio/VRMLFrames.h"

#include "modelio/VRMLReader.h"

#include "modelio/oracle/CoinTriangles.h"
#include "support/RunTool.h"
#include "VRMLTestSupport.h"
#include "VRMLWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Both readers compute in single precision; 1e-5 of a measure's own size holds for float sums
// over a few thousand triangles.
constexpr double kRelative = 1e-5;

const std::string kModels = KORVANEL_VRML_MODELS;

// A failed read is recorded with EXPECT because ASSERT needs a function returning void. The
// measures of whatever was read are still returned, so the caller's comparisons usually fail as
// well.
MeshMeasures CoinMeasures(const std::string& path) {
    std::vector<CoinTriangle> tris;
    EXPECT_TRUE(CoinTriangles(path, tris)) << path;
    return Measure(tris);
}

// Coin's measures are in VRML axes: the box crosses over (x, z, y); the volume keeps its sign since
// the engine turns every triangle when it mirrors the axes.
void ExpectSameMeshes(const MeshMeasures& engine, const MeshMeasures& coin, const std::string& what) {
    EXPECT_EQ(engine.triangles, coin.triangles) << what;
    // Engine axis c is compared with Coin axis swap[c]: engine y (1) with Coin z (2), and engine z
    // with Coin y. No axis changes sign, so a low corner is still compared with a low corner.
    const int swap[3] = {0, 2, 1};
    // The longest side of Coin's box scales the tolerance on all three axes. A flat mesh of 10 by
    // 0 by 2 is thus allowed 1e-4 on its zero side too, where a tolerance from that side alone
    // would demand exact equality.
    double extent = 0;
    for (int c = 0; c < 3; ++c)
        extent = std::max(extent, coin.hi[c] - coin.lo[c]);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(engine.lo[c], coin.lo[swap[c]], kRelative * extent) << what << " axis " << c;
        EXPECT_NEAR(engine.hi[c], coin.hi[swap[c]], kRelative * extent) << what << " axis " << c;
    }
    EXPECT_NEAR(engine.area, coin.area, kRelative * coin.area) << what;
    // An open or flat mesh can have a volume near zero left over from large terms that cancel, so
    // the tolerance has a floor taken from area and extent. With volume 0, area 100 and extent 10
    // the floor is 1, which allows 1e-5.
    EXPECT_NEAR(engine.volume, coin.volume, kRelative * std::max(std::fabs(coin.volume), coin.area * extent * 1e-3))
        << what;
}

class VRMLCoinOracle : public VRMLTest {
protected:
    // Loads into a fresh frame and measures its triangles in world space. With keep set the frame
    // passes to the caller, who must delete it; otherwise it is deleted here. A load error is
    // recorded but does not stop the measuring.
    MeshMeasures LoadAndMeasure(const StrW& path, CSimFrame** keep = nullptr) {
        CSimFrame* frame = new CSimFrame(GUID{}, nullptr, 0);
        // Starting at -1 makes the check below fail if the loader never writes its result.
        int32_t error = -1;
        SimFrameLoadVRML(frame, path, &error);
        EXPECT_EQ(error, 0) << Utf8Of(path);
        MeshMeasures m = Measure(WorldTriangles(frame));
        if (keep)
            *keep = frame;
        else
            delete frame;
        return m;
    }
    // 65001 is the Windows code page number of UTF-8, and the length is given in bytes, not
    // characters.
    static StrW W(const std::string& path) { return StrW(path.c_str(), int32_t(path.size()), 65001); }
};

} // namespace

TEST_F(VRMLCoinOracle, SampleFilesLoadToCoinsTriangles) {
    struct Case {
        const char* file;
        // The count is also fixed here, so a changed sample file, or both readers losing the same
        // triangles, does not go unnoticed.
        size_t triangles;
    } cases[] = {{"Wuson.wrl", 3732}, {"MotionCaptureROM.WRL", 2000}};
    for (const Case& c : cases) {
        std::string path = kModels + "/" + c.file;
        MeshMeasures coin = CoinMeasures(path);
        EXPECT_EQ(coin.triangles, c.triangles) << c.file;
        ExpectSameMeshes(LoadAndMeasure(W(path)), coin, c.file);
    }
}

TEST_F(VRMLCoinOracle, TransformFieldsTogetherAgreeWithCoin) {
    temp.Write("t.wrl", "#VRML V2.0 utf8\n"
                        "Transform { translation 1 -2 0.5 rotation 0.3 0.2 1 0.8 children [\n"
                        " Transform { center 1 0.5 -2 rotation 0.2 1 0.3 1.1 scale 2 0.5 3\n"
                        "   scaleOrientation 1 0.4 -0.2 0.7 translation 4 -1 2 children [\n"
                        "   Shape { geometry Box { size 1 2 3 } }\n"
                        "   Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 1, 2 3 4] }\n"
                        "     coordIndex [0 1 2 3 -1 1 4 2 -1] } }\n"
                        "   Transform { scale 1 1 -1 children Shape { geometry Cylinder { radius 0.5 } } }\n"
                        " ] } ] }\n");
    MeshMeasures coin = CoinMeasures(temp.Path("t.wrl"));
    MeshMeasures engine = LoadAndMeasure(temp.W("t.wrl"));
    // Coin cuts the primitives into other segment counts: compare the face set alone by area, and the
    // whole by its box, whose corners only the box reaches.
    EXPECT_GT(engine.triangles, 0u);
    for (int c = 0; c < 3; ++c) {
        const int s[3] = {0, 2, 1};
        EXPECT_NEAR(engine.lo[c], coin.lo[s[c]], 1e-4) << c;
        EXPECT_NEAR(engine.hi[c], coin.hi[s[c]], 1e-4) << c;
    }
    // The polygon 0 1 2 3 is not flat, so its area depends on the diagonal it is cut along. Before
    // the transforms, cutting from 0 to 2 gives about 1.366 and from 1 to 3 about 1.414. Equal
    // areas therefore also show that both readers cut it the same way.
    temp.Write("f.wrl", "#VRML V2.0 utf8\n"
                        "Transform { translation 1 -2 0.5 rotation 0.3 0.2 1 0.8 children [\n"
                        " Transform { center 1 0.5 -2 rotation 0.2 1 0.3 1.1 scale 2 0.5 3\n"
                        "   scaleOrientation 1 0.4 -0.2 0.7 translation 4 -1 2 children [\n"
                        "   Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 1, 2 3 4] }\n"
                        "     coordIndex [0 1 2 3 -1 1 4 2 -1] } }\n"
                        " ] } ] }\n");
    ExpectSameMeshes(LoadAndMeasure(temp.W("f.wrl")), CoinMeasures(temp.Path("f.wrl")), "face set");
}

TEST_F(VRMLCoinOracle, SavedFilesReadInCoinAndTheOtherConverter) {
    for (const char* file : {"Wuson.wrl", "MotionCaptureROM.WRL"}) {
        CSimFrame* frame = nullptr;
        MeshMeasures loaded = LoadAndMeasure(W(kModels + "/" + file), &frame);
        int32_t error = -1;
        SimFrameSaveVRML(frame, temp.W("saved.wrl"), StrW(u"oracle"), &error);
        // The frame is deleted before the assertion, which would leave the test at once on failure
        // and leak it.
        delete frame;
        ASSERT_EQ(error, 0) << file;
        ExpectSameMeshes(loaded, CoinMeasures(temp.Path("saved.wrl")), std::string("saved ") + file);
        // Our own reader agrees with itself on the saved copy.
        ExpectSameMeshes(LoadAndMeasure(temp.W("saved.wrl")), CoinMeasures(temp.Path("saved.wrl")),
                         std::string("reloaded ") + file);
        std::string errors;
        // The order of the redirections matters. The messages first join the captured output, then
        // the converted scene alone is thrown away. The other way round both would be lost, and
        // the check for empty errors would mean nothing.
        int status = RunTool(std::string(KORVANEL_TOVRMLX3D) + " '" + temp.Path("saved.wrl") + "' 2>&1 >/dev/null",
                             "", errors);
        EXPECT_EQ(status, 0) << file;
        EXPECT_EQ(errors, "") << file;
    }
}

TEST_F(VRMLCoinOracle, TheOtherConvertersCopiesLoadToTheSameMeshes) {
    for (const char* file : {"Wuson.wrl", "MotionCaptureROM.WRL"}) {
        std::string copy;
        // Here the converted scene is the wanted output, so only the messages are dropped.
        int status = RunTool(std::string(KORVANEL_TOVRMLX3D) + " '" + kModels + "/" + file + "' 2>/dev/null", "",
                             copy);
        ASSERT_EQ(status, 0) << file;
        temp.Write("copy.wrl", copy);
        int32_t error = -1;
        // The file is first opened with the reader itself, so that a failure can show the reader's
        // own error text; LoadAndMeasure reports only the code.
        CVRMLReader reader(temp.W("copy.wrl"), &error);
        EXPECT_EQ(error, 0) << file << ": " << Utf8Of(reader.lastErrorText);
        MeshMeasures original = LoadAndMeasure(W(kModels + "/" + file));
        MeshMeasures again = LoadAndMeasure(temp.W("copy.wrl"));
        EXPECT_EQ(again.triangles, original.triangles) << file;
        double extent = 0;
        for (int c = 0; c < 3; ++c)
            extent = std::max(extent, original.hi[c] - original.lo[c]);
        // Both sides are engine meshes, so each axis is compared with itself, without the swap
        // used for Coin.
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(again.lo[c], original.lo[c], kRelative * extent) << file << " axis " << c;
            EXPECT_NEAR(again.hi[c], original.hi[c], kRelative * extent) << file << " axis " << c;
        }
        EXPECT_NEAR(again.area, original.area, kRelative * original.area) << file;
        // There is no floor from the area here. A sample added to this list needs a volume well
        // away from zero, or the tolerance shrinks to almost nothing.
        EXPECT_NEAR(again.volume, original.volume, kRelative * std::fabs(original.volume)) << file;
    }
}
