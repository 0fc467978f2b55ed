// Scenery drawing through recording effects on the software device: tree batches, tile layers, map
// polylines and the white map start; and picking of trees and terrain.
#include "Sim/Scenery/SimScenery.h"
#include "Sim/Scenery/SimSceneryMap.h"
#include "Sim/Scenery/SimSceneryMaterial.h"
#include "Sim/Scenery/SimSceneryTile.h"
#include "Sim/Scenery/SimTree.h"

#include "Q3D/Picking.h"
#include "Q3D/Q3DSurface.h"
#include "Sim/Mesh/MeshFixtures.h"
#include "Sim/Scenery/SceneryFakes.h"
#include "foundation/maths/Matrix.h"
#include "platform/d3d9/D3D9Raw.h"
#include "support/SceneryTileBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs the scenery's draw and pick calls against a single tile and checks what they leave behind:
// entries in the effect log, render states, vertices, pixels or picked faces. SetUp builds the
// device, the scenery and a camera over the tile; a test then fills the tile or a map and makes
// its calls. Log lists are compared whole, so an extra draw fails just as a missing one does. The
// effect links are a member, so they are installed before SetUp creates the scenery and still
// exist when TearDown deletes it.
class SceneryDraw : public meshtest::MeshDeviceTest {
protected:
    void SetUp() override {
        MeshDeviceTest::SetUp();
        MakeDevice();
        scenery = new CSimScenery(&manager);
        scenery->SetScene(&scene);
        tile = scenery->tiles.items[0];
        // The camera 10 m above the tile origin, its axes along the tile's.
        SDouble4x4 cameraMatrix;
        MatrixMultiply_d4x4(Translation(0, 0, 10), tile->MatrixHorToGlb, cameraMatrix);
        camera.SetMatrix(cameraMatrix);
        context.camera = &camera;
        context.lightDirection = {0, 0, -1};
        // Effects created while the scenery is set up log their creation too; clearing here leaves
        // the tests with draw entries alone.
        links.log.entries.clear();
    }
    void TearDown() override {
        // The scene is detached while scenery and device are both alive, and the base class takes
        // its turn last.
        scenery->SetScene(nullptr);
        delete scenery;
        MeshDeviceTest::TearDown();
    }
    // The matrix puts the foot half a unit below the position, so a tree at z = 0.5 stands on z =
    // 0. The default minPixels of 0 keeps a tree from being skipped for its size.
    static CSimTree Tree(float x, float y, float z, float minPixels = 0) {
        CSimTree t{};
        t.position = {x, y, z};
        t.radius = 1;
        t.size = 2;
        t.minPixelSize = minPixels;
        const float m[3][4] = {{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z - 0.5f}};
        std::memcpy(t.matrix, m, sizeof(m));
        t.values[2] = 0xFF00FF00u;
        return t;
    }
    // Matches on the prefix "trees ", which leaves out the "begin trees" entries.
    std::vector<std::string> TreeDraws() const {
        std::vector<std::string> out;
        for (const auto& e : links.log.entries)
            if (e.rfind("trees ", 0) == 0)
                out.push_back(e);
        return out;
    }

    sceneryfake::EffectLinks links;
    FakeScene scene;
    FakeCamera camera;
    SViewDrawContext context{};
    CSimScenery* scenery = nullptr;
    CSimSceneryTile* tile = nullptr;
};

// 50 x 50 trees make 2500, hence 1000 + 1000 + 500; drawing the tree behind the camera as well
// would turn the last batch into 501.
TEST_F(SceneryDraw, VisibleTreesAreDrawnInBatchesOfAThousand) {
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 50; ++j)
            tile->trees.Add(Tree(100 + 8.0f * float(i), (float(j) - 25) * 1.5f, 10));
    tile->trees.Add(Tree(-50, 0, 10)); // behind the camera
    scenery->RenderTrees(&context);
    EXPECT_EQ(TreeDraws(), (std::vector<std::string>{"trees 1000", "trees 1000", "trees 500"}));
    // A null write position and a cleared flag show that the last, partly filled batch was closed
    // as well.
    EXPECT_EQ(scenery->treeBatch->writePosition, nullptr);
    EXPECT_FALSE(scenery->treeBatch->batching);
    EXPECT_EQ(device->renderStates[D3DRS_CULLMODE], uint32_t(D3DCULL_CCW));
}

// The first and third trees are drawn: 1 000 000 pixels exceed 999999 and about 8 exceed 5, while
// the same 8 fall short of 999999 and of 50.
TEST_F(SceneryDraw, TreesSmallerThanTheirMinimumPixelSizeAreSkippedUnlessTheyReachTheCamera) {
    tile->trees.Add(Tree(0.5f, 0, 10, 999999)); // the sphere reaches the camera plane: 1 000 000 pixels
    tile->trees.Add(Tree(100, 0, 10, 999999));  // far and small
    tile->trees.Add(Tree(100, 0, 10, 5));       // 2 m at 99 m: about 8 pixels
    tile->trees.Add(Tree(100, 0, 10, 50));
    scenery->RenderTrees(&context);
    EXPECT_EQ(TreeDraws(), (std::vector<std::string>{"trees 2"}));
}

TEST_F(SceneryDraw, ARayThroughTheTrunkHitsOneTriangleOfEachQuad) {
    tile->trees.Add(Tree(0, 0, 0.5f)); // the unit tree from z = 0 to 1
    CQ3DPickedFaceArray faces;
    // The ray runs diagonally at height 0.25 and meets the trunk axis at (0, 0, 0.25) after about
    // 7.07 m.
    SSimPickRay ray{{-5, -5, 0.25}, {0.70710678, 0.70710678, 0}, {0, 1000, 1}, false};
    scenery->PickTrees(&ray, 8, &faces);
    ASSERT_EQ(faces.GetCount(), 2);
    // The sum accepts faces 1 and 3 in either order.
    EXPECT_EQ(faces.GetFace(0)->face + faces.GetFace(1)->face, 1 + 3);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(faces.GetFace(k)->object, &tile->trees[0]);
        EXPECT_NEAR(faces.GetFace(k)->point[2], 0.25f, 1e-5);
        EXPECT_NEAR(faces.GetFace(k)->point[0], 0, 1e-5);
    }
}

// Four cells a side give 5 x 5 = 25 vertices and 4 x 4 x 2 = 32 triangles.
TEST_F(SceneryDraw, TerrainDrawsItsBaseLayerAndDetailOnlyOutsideTheDistancePass) {
    scenerybuild::FillTile(tile, scenerybuild::RandomTerrain(3, 4, 100), device);
    scenery->RenderTerrain(&context, 3);
    EXPECT_EQ(links.log.entries, (std::vector<std::string>{"base 25 32"}));
    // One range is logged as "detail 1". That entry comes after the second base entry, so pass 0
    // drew the base layer alone.
    tile->detailRanges.Add({6, 0, 3, 0, nullptr});
    links.log.entries.clear();
    scenery->RenderTerrain(&context, 0);
    scenery->RenderTerrain(&context, 3);
    EXPECT_EQ(links.log.entries, (std::vector<std::string>{"base 25 32", "base 25 32", "detail 1"}));
    EXPECT_EQ(device->renderStates[D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(device->renderStates[D3DRS_BLENDOPALPHA], uint32_t(D3DBLENDOP_MAX));
}

TEST_F(SceneryDraw, AVerticalRayPicksTheTerrainTriangleUnderIt) {
    const scenerybuild::Terrain terrain = scenerybuild::RandomTerrain(5, 6, 60);
    scenerybuild::FillTile(tile, terrain);
    double expected;
    // The expected height has no value unless the search succeeds, so a failure has to end the
    // test here.
    ASSERT_TRUE(scenerybuild::BruteForceHeight(terrain, 17.3, 41.9, &expected));
    CQ3DPickedFaceArray faces;
    SSimPickRay ray{{17.3, 41.9, 500}, {0, 0, -1}, {0, 10000, 1}, false};
    scenery->PickTerrain(&ray, 2, &faces);
    ASSERT_EQ(faces.GetCount(), 1);
    EXPECT_EQ(faces.GetFace(0)->object, tile);
    // The kind is the number handed to PickTerrain.
    EXPECT_EQ(faces.GetFace(0)->kind, 2);
    EXPECT_NEAR(faces.GetFace(0)->point[2], expected, 1e-3);
}

// A line of 3 points has 2 segments. 2047 whole lines fill the first batch with 4094, and the
// other 953 give 1906. A single line of 5000 points has 4999 segments and is split, 4096 + 903.
TEST_F(SceneryDraw, PolylinesAreDrawnInBatchesOfAtMost4096Segments) {
    CSimSceneryMap map(scenery, &manager, 64, 64);
    for (int k = 0; k < 3000; ++k) {
        auto* line = new SSceneryPolyline;
        for (int p = 0; p < 3; ++p)
            line->points.Add({double(k), double(p), 0});
        map.polylines.Append(line);
    }
    map.DrawLines();
    EXPECT_EQ(links.log.entries, (std::vector<std::string>{"lines 4094", "lines 1906"}));
    links.log.entries.clear();
    map.polylines.SetCount(0);
    auto* longLine = new SSceneryPolyline;
    for (int p = 0; p < 5000; ++p)
        longLine->points.Add({double(p), 0, 0});
    map.polylines.Append(longLine);
    map.DrawLines();
    EXPECT_EQ(links.log.entries, (std::vector<std::string>{"lines 4096", "lines 903"}));
}

TEST_F(SceneryDraw, ALineValueIsCopiedBitForBitAsTheVertexColour) {
    CSimSceneryMap map(scenery, &manager, 64, 64);
    auto* line = new SSceneryPolyline;
    line->points.Add({1, 2, 0});
    line->points.Add({3, 4, 0});
    const uint32_t colour = 0xFFC00001u; // a NaN pattern: opaque red-ish
    std::memcpy(&line->value, &colour, 4);
    map.polylines.Append(line);
    map.DrawLines();
    // Reads back the vertices that DrawLines left in the map's buffer; the colours are compared as
    // integers because a NaN never equals itself as a float.
    const auto* v = static_cast<const SMapLineVertex*>(map.lineBuffer->buffer->Lock(0, 0, D3DLOCK_READONLY));
    EXPECT_EQ(v[0].colour, colour);
    EXPECT_EQ(v[0].x, 3.0f); // the last point first
    EXPECT_EQ(v[1].colour, colour);
    map.lineBuffer->buffer->Unlock();
}

TEST_F(SceneryDraw, BeginRenderAloneGivesAWhiteMap) {
    CSimSceneryMap map(scenery, &manager, 32, 16);
    map.CreateRenderTarget();
    map.BeginRender();
    scenery->RenderMap(&map); // an empty tile draws nothing
    d3d9::PixelStore* pixels = d3d9::RawOf(map.renderTarget->surface->Get())->RawPixels(0);
    ASSERT_EQ(pixels->width, 32u);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, pixels->At(x, y), 4);
            // The mask drops the top byte, so alpha is not checked.
            ASSERT_EQ(pixel & 0xFFFFFF, 0xFFFFFFu) << x << ", " << y;
        }
    EXPECT_TRUE(links.log.entries.empty());
}

} // namespace
