// The simulated scenery: a new scenery's values, attaching and detaching, object loading order and
// failures, ground heights against a brute-force scan, and the ground query of the physics.
#include "Sim/Scenery/SimScenery.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Mesh/MeshFixtures.h"
#include "Sim/Scenery/SceneryFakes.h"
#include "Sim/Scenery/SimSceneryObject.h"
#include "Sim/Scenery/SimSceneryTile.h"

#include "korvanel/SimScenery.h"
#include "support/SceneryTileBuilder.h"
#include "support/ThrownMessage.h"
#include "support/Utf8.h"
#include "Q3D/DeviceScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using scenerybuild::BruteForceHeight;
using scenerybuild::FillTile;
using scenerybuild::RandomTerrain;

// These cases need no scene or device: they build a scenery on a FakeManager and read its members
// directly. Where the scenery is a local, the manager is declared before it and so outlives it.
class SimSceneryValues : public StartedLibrary {};

TEST_F(SimSceneryValues, ANewSceneryIsOpenWaterWithTheInitialValues) {
    FakeManager manager;
    // The static_cast comes first so that the pointer is adjusted to the CObject base;
    // reinterpret_cast alone would keep the address of the whole FakeManager.
    KvSimScenery* handle = SimSceneryCreate(reinterpret_cast<KvSimManager*>(static_cast<CObject*>(&manager)));
    ASSERT_NE(handle, nullptr);
    ISimBaseScenery* s = KvInterfaceOf<ISimBaseScenery>(handle);
    const SDouble3 point = {kSimEarthRadius - 5, 0, 0};
    // The marker value 123 shows that a query finding no ground leaves the caller's height
    // untouched instead of writing a default.
    float height = 123;
    EXPECT_FALSE(s->GetGroundHeight(&point, &height));
    EXPECT_EQ(height, 123);
    EXPECT_EQ(s->GetHeightGrid(), nullptr);
    EXPECT_EQ(s->GetBoatStartPositionCount(), 0);
    EXPECT_EQ(s->GetProductID(), 29);
    EXPECT_EQ(s->GetDefaultHeight(), -1000.0f);
    EXPECT_EQ(s->GetSalinity(), 0.035f);
    EXPECT_EQ(s->GetWaterColor()->x, 0.17f);
    EXPECT_EQ(s->GetWaterColor()->z, 0.27f);
    EXPECT_EQ(s->GetWaterLuminanceColor()->y, 0.54f);
    EXPECT_EQ(s->GetWaterLuminanceDepth(), 20.0f);
    EXPECT_EQ(s->GetWaterTransparencyDepth(), 10.0f);
    EXPECT_EQ(s->GetVersion(), 0u);
    EXPECT_EQ(s->GetName()->length, 0);
    // The horizontal frame at latitude 0, longitude 0: north is global z, east is -y, up is x.
    SDouble4x4 expected = {{{0, 0, 1, 0}, {0, -1, 0, 0}, {1, 0, 0, 0}, {kSimEarthRadius, 0, 0, 1}}};
    ExpectNearMatrix(*s->GetMatrixHorToGlb(), expected, 1e-9);
    auto* scenery = static_cast<CSimScenery*>(s);
    // A new scenery already holds one tile, placed by the same frame as the scenery itself. Other
    // tests rely on this when they fill items[0] without adding a tile.
    ASSERT_EQ(scenery->tiles.count, 1);
    ExpectNearMatrix(scenery->tiles.items[0]->MatrixHorToGlb, expected, 1e-9);
    EXPECT_EQ(scenery->tiles.items[0]->originHeight, 0.0f);
    delete s;
}

TEST_F(SimSceneryValues, AnExhaustedHeapGivesNoScenery) {
    FakeManager manager;
    // An out-of-memory reaction that gives up (the library's own throws).
    MemMgrSetOutOfMemoryCallback([](void*, size_t) { return false; }, nullptr);
    // The setting covers one allocation only, so it is armed again before the second create call.
    // Both calls must answer null instead of letting an exception out.
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(SimSceneryCreate(reinterpret_cast<KvSimManager*>(static_cast<CObject*>(&manager))), nullptr);
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(SimSceneryFileHeaderCreate(), nullptr);
}

TEST_F(SimSceneryValues, BoatStartPositionsAreAddedSetAndRemovedInOrder) {
    FakeManager manager;
    CSimScenery scenery(&manager);
    const StrW a(u"Harbour"), b(u"Buoy");
    const SDouble2 pa = {0.9, 0.1}, pb = {0.8, 0.2};
    scenery.AddBoatStartPosition(&a, &pa, 1.5f);
    scenery.AddBoatStartPosition(&b, &pb, -1.0f);
    // Overwrites entry 1, so both entries are now called Harbour and only their numbers tell them
    // apart. Removing entry 0 must leave the one with x = 0.8 and rotation 2.0; the removed one
    // had 0.9 and 1.5.
    scenery.SetBoatStartPosition(&a, &pb, 2.0f, 1);
    scenery.RemoveBoatStartPosition(0);
    ASSERT_EQ(scenery.GetBoatStartPositionCount(), 1);
    StrW name;
    SDouble2 p;
    float rz;
    scenery.GetBoatStartPosition(0, &name, &p, &rz);
    EXPECT_TRUE(name.EqualsChars(u"Harbour"));
    EXPECT_EQ(p.x, 0.8);
    EXPECT_EQ(rz, 2.0f);
}

TEST_F(SimSceneryValues, ANewOriginMovesTheSceneryFrameButNotTheTiles) {
    FakeManager manager;
    CSimScenery scenery(&manager);
    // A copy, not a reference, so that the comparison at the end would notice a tile matrix
    // changed by SetOrigin.
    const SDouble4x4 before = scenery.tiles.items[0]->MatrixHorToGlb;
    const SDouble3 origin = {0.9, 0.1, 5};
    scenery.SetOrigin(&origin);
    SDouble3 global;
    SimGeoToGlobal3(&global, &origin);
    // Row 3 of the matrix holds the translation, so the frame's origin must be the global position
    // of the new geographic origin.
    EXPECT_NEAR(scenery.MatrixHorToGlb.m[3][0], global.x, 1e-6);
    SDouble4x4 product;
    // glbToHor is stored separately from MatrixHorToGlb. Their product is the identity only if
    // SetOrigin renews both.
    MatrixMultiply_d4x4(scenery.MatrixHorToGlb, scenery.glbToHor, product);
    SDouble4x4 identity;
    MatrixIdentity_d4x4(identity);
    ExpectNearMatrix(product, identity, 1e-9);
    EXPECT_TRUE(MatrixIsEqual_d4x4(scenery.tiles.items[0]->MatrixHorToGlb, before));
}

// Attaching and detaching with a software device and recording effects.
class SimSceneryAttach : public meshtest::MeshDeviceTest {
protected:
    void SetUp() override {
        MeshDeviceTest::SetUp();
        MakeDevice();
        // The value comes back as the 4 in the log entry "create terrain 4", which shows that the
        // scenery passes the scene's anisotropy on to the terrain effect.
        scene.anisotropy = 4;
    }
    sceneryfake::EffectLinks links;
    FakeScene scene;
};

TEST_F(SimSceneryAttach, SetSceneAttachesOnceAndNoneDetaches) {
    CSimScenery scenery(&manager);
    scenery.SetScene(&scene);
    EXPECT_EQ(links.log.entries, (std::vector<std::string>{"create terrain 4", "create map"}));
    ASSERT_NE(scenery.treeBatch, nullptr);
    scenery.SetScene(&scene); // the same scene: nothing
    EXPECT_EQ(links.log.entries.size(), 2u);
    scenery.SetScene(nullptr);
    // The log is never cleared, so the whole history is compared. The effects go in the reverse
    // order of their creation: map first, then terrain.
    EXPECT_EQ(links.log.entries, (std::vector<std::string>{"create terrain 4", "create map", "delete map",
                                                           "delete terrain"}));
    EXPECT_EQ(scenery.treeBatch, nullptr);
    scenery.SetScene(nullptr); // detached already: nothing
    EXPECT_EQ(links.log.entries.size(), 4u);
}

// Loads and unloads are recorded; the load answers the given code.
class ScriptedObject : public CSimSceneryObject {
public:
    // The log is held by reference and shared by the objects of a test, so their calls land in one
    // list in the order they happen. It must outlive the objects.
    ScriptedObject(CSimBaseScenery* s, const char16_t* name, int32_t code, CallLog& calls)
        : CSimSceneryObject(s, StrW(name), kGUIDNull, 1), error(code), log(calls) {}
    void Load(int32_t* e) override {
        log.Add("load " + ToUtf8(Name));
        *e = error;
    }
    void Unload() override { log.Add("unload " + ToUtf8(Name)); }
    int32_t error;
    CallLog& log;
};

TEST_F(SimSceneryAttach, AFailingObjectStopsTheLoadsAndTheSceneryStillDetaches) {
    // Allocated on the heap so that the test decides when it is deleted, which is after the failed
    // attach has been undone by a detach.
    auto* scenery = new CSimScenery(&manager);
    CallLog calls;
    scenery->objects.Append(new ScriptedObject(scenery, u"first.mvobj", 0, calls));
    scenery->objects.Append(new ScriptedObject(scenery, u"second.mvobj", 2, calls));
    scenery->objects.Append(new ScriptedObject(scenery, u"", 0, calls)); // skipped: no name
    scenery->objects.Append(new ScriptedObject(scenery, u"last.mvobj", 0, calls));
    // The load error leaves SetScene as an exception whose text names the object, and
    // ThrownMessage hands that text back.
    const std::u16string message = ThrownMessage([&] { scenery->SetScene(&scene); });
    EXPECT_NE(message.find(u"Loading of object second.mvobj failed"), std::u16string::npos) << ToUtf8(message.c_str());
    // Objects load from the end of the list to the start: last.mvobj succeeds, the nameless one is
    // passed over, second.mvobj answers 2 and ends the loop, so first.mvobj is never loaded.
    EXPECT_EQ(calls.entries, (std::vector<std::string>{"load last.mvobj", "load second.mvobj"}));
    // As the scene's destructor does: detach, then delete.
    scenery->SetScene(nullptr);
    // Two loads plus four unloads make six entries. The detach also runs backwards but does not
    // look at what was loaded: first.mvobj is unloaded although its load was never reached. An
    // Unload must therefore cope with an object that was not loaded.
    EXPECT_EQ(calls.entries.size(), 6u);
    EXPECT_EQ(calls.entries[2], "unload last.mvobj");
    EXPECT_EQ(calls.entries[5], "unload first.mvobj");
    delete scenery;
}

TEST_F(SimSceneryAttach, ATreesTextureIsLoadedOnceAndAnEmptyNameReleasesIt) {
    const std::string path = folder.Path("trees.png");
    ASSERT_TRUE(devicescene::WriteTexturePng(path));
    CSimScenery scenery(&manager);
    // The path is UTF-8, and 65001 is the Windows code page number for it.
    const StrW name(path.c_str(), int32_t(path.size()), 65001), none;
    scenery.SetTreesTexture(&name);
    ASSERT_NE(scenery.treesTexture, nullptr);
    // Counted after the first load, as the baseline: setting the same name again must add no
    // entry, and the empty name must take exactly one away.
    const int32_t shared = device->GetTextureManager()->shared.count;
    scenery.SetTreesTexture(&name);
    EXPECT_EQ(device->GetTextureManager()->shared.count, shared);
    scenery.SetTreesTexture(&none);
    EXPECT_EQ(scenery.treesTexture, nullptr);
    EXPECT_EQ(device->GetTextureManager()->shared.count, shared - 1);
}

// Ground heights.
class SimSceneryGround : public StartedLibrary {};

TEST_F(SimSceneryGround, QuadtreeHeightsEqualABruteForceScanOnRandomTerrains) {
    FakeManager manager;
    for (uint32_t seed : {1u, 2u, 3u}) {
        CSimScenery scenery(&manager);
        CSimSceneryTile* tile = scenery.tiles.items[0];
        const float size = 800;
        const scenerybuild::Terrain terrain = RandomTerrain(seed, 24, size);
        // The last argument varies with the seed (5, 8 and 11), so the three terrains are not all
        // built with the same setting.
        FillTile(tile, terrain, nullptr, int32_t(2 + seed * 3));
        std::mt19937 random(seed);
        // Reaches 10 m beyond the terrain on each side, so that misses are tested as well as hits.
        std::uniform_real_distribution<float> coordinate(-10, size + 10);
        int32_t inside = 0;
        for (int k = 0; k < 10000; ++k) {
            // Some points straight on the bounds, edges and centre lines of the grid.
            float x = coordinate(random), y = coordinate(random);
            if (k % 10 == 0)
                x = std::round(x / 100) * 100;
            double expected;
            float h = 0;
            const bool brute = BruteForceHeight(terrain, x, y, &expected);
            // The tile answers only within its bounds, edges included, so a hit of the scan counts
            // only if the point lies there too.
            const bool inBounds = x >= tile->bounds.minX && x <= tile->bounds.maxX && y >= tile->bounds.minY &&
                                  y <= tile->bounds.maxY;
            const bool found = tile->GetGroundHeight({x, y, 0}, &h);
            ASSERT_EQ(found, brute && inBounds) << "seed " << seed << " at " << x << ", " << y;
            if (!found)
                continue;
            ++inside;
            // The query measures from the curved earth, while the terrain is given over the tile's
            // flat plane. The term is about -r²/(2R), and subtracting it raises the result: 800 m
            // from the origin by about 0.05 m, some 500 times the tolerance.
            const double r2 = double(x) * x + double(y) * y;
            const double curvature = std::sqrt(kSimEarthRadius * kSimEarthRadius - r2) - kSimEarthRadius;
            ASSERT_NEAR(h, expected - curvature, 1e-4) << "seed " << seed << " at " << x << ", " << y;
        }
        // Guards against a loop that passes because nearly every point misses. About (800/820)² =
        // 95 % of the points should fall inside.
        EXPECT_GT(inside, 9000);
    }
}

TEST_F(SimSceneryGround, GlobalQueriesGoThroughTheTileFrame) {
    FakeManager manager;
    CSimScenery scenery(&manager);
    const scenerybuild::Terrain terrain = RandomTerrain(7, 4, 100);
    FillTile(scenery.tiles.items[0], terrain);
    // Tile frame (x north, y east, z up) at latitude 0, longitude 0: global x = R + z, y = -east, z = north.
    const float x = 40, y = 60;
    double expected;
    ASSERT_TRUE(BruteForceHeight(terrain, x, y, &expected));
    // The point with height 0 in the tile frame: north 40 becomes global z, east 60 becomes global
    // y = -60. Unequal x and y make swapped axes show up.
    const SDouble3 global = {kSimEarthRadius, -double(y), double(x)};
    float h;
    ASSERT_TRUE(scenery.GetGroundHeight(&global, &h));
    // The curvature adds 5200 / (2R), about 0.0004 m, which is still above the tolerance, so
    // leaving it out would fail here.
    EXPECT_NEAR(h, expected + (x * x + y * y) / (2 * kSimEarthRadius), 1e-4);
}

TEST_F(SimSceneryGround, TheGroundQueryFillsDepthSideAndContact) {
    FakeManager manager;
    CSimScenery scenery(&manager);
    // A level square at height -10 m.
    scenerybuild::Terrain flat;
    for (float x : {0.0f, 100.0f})
        for (float y : {0.0f, 100.0f})
            flat.vertices.push_back({x, y, -10, 0, 0, 1, 0, 0, 0, 1});
    // The loops give vertices 0 (0,0), 1 (0,100), 2 (100,0) and 3 (100,100). The two triangles
    // share the diagonal from 0 to 3.
    flat.indices = {0, 2, 3, 0, 3, 1};
    FillTile(scenery.tiles.items[0], flat);
    // Reference vector 3 m shorter than the earth radius: the ground is 3 m higher for the caller.
    const SDouble3 reference = {kSimEarthRadius - 3, 0, 0};
    SSceneryGroundPoint records[3] = {};
    records[0].point = {kSimEarthRadius, 0, 0};
    records[0].height = -5; // ground -10 + 3 = -7 lies 2 m below
    // North 50, east 50, in the middle of the square. The ground at about -7 lies 2 m above the
    // height -9, so depth is positive and side is 1.
    records[1].point = {kSimEarthRadius, -50, 50};
    records[1].height = -9;
    records[2].point = {kSimEarthRadius, 500, 500}; // no ground
    // A marker that tells records the query has written from those it has not: a count of 0 must
    // leave it, a count of 3 must reset it to 0.
    for (auto& r : records)
        r.contact = 7;
    SceneryGetGroundHeights(&scenery, records, 0, &reference);
    EXPECT_EQ(records[0].contact, 7);
    SceneryGetGroundHeights(&scenery, records, 3, &reference);
    // Depth is ground minus the record's height: -7 - (-5) = -2. It is negative while the point is
    // above the ground, and side carries the same sign.
    EXPECT_NEAR(records[0].ground, -7, 1e-4);
    EXPECT_NEAR(records[0].depth, -2, 1e-4);
    EXPECT_EQ(records[0].side, -1);
    EXPECT_GT(records[1].depth, 0);
    EXPECT_EQ(records[1].side, 1);
    // Without ground the record is still filled, with a huge negative ground and depth, so it
    // reads as a point far above the ground.
    EXPECT_EQ(records[2].ground, -1.0e12f);
    EXPECT_EQ(records[2].depth, -1.0e12f);
    EXPECT_EQ(records[2].side, -1);
    for (auto& r : records)
        EXPECT_EQ(r.contact, 0);
}

} // namespace
