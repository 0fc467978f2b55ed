// The scenery design as a document: its fresh state, what creating it refuses, the start markers,
// group and folder removal, indices out of range, ground queries, tree picking and attaching with a
// failing object.
#include "SimDsgn/Scenery/DsgnSceneryDesignFixture.h"

#include "SimDsgn/Scenery/DsgnSceneryChartIcons.h"

#include "korvanel/DsgnScenery.h"

#include "Q3D/Picking.h"
#include "foundation/containers/StrWList.h"
#include "foundation/core/Exception.h"
#include "foundation/maths/Vectors.h"
#include "platform/MessageBox.h"
#include "support/Utf8.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using namespace dsgnscenerydesign;

// A null name becomes the text <null>, so a missing name shows up as a readable mismatch in an
// EXPECT_EQ instead of a dereferenced null pointer.
std::u16string DesignText(const StrW* s) { return s ? std::u16string(s->chars, size_t(s->length)) : u"<null>"; }

class DsgnSceneryDocument : public DsgnSceneryDesignTest {};

// Pins the state that the later tests start from or clear away first: two object groups, one tree
// folder, no tree groups and a single-tree group that exists from the start.
TEST_F(DsgnSceneryDocument, AFreshDesignHasItsGroupsFoldersRootAndIcons) {
    CDsgnScenery& d = *scenery;
    ASSERT_EQ(d.GetObjectGroupCount(), 2);
    EXPECT_EQ(DesignText(d.GetObjectGroupName(0)), u"Floating objects");
    EXPECT_EQ(DesignText(d.GetObjectGroupName(1)), u"Static objects");
    ASSERT_EQ(d.GetTreeFolderCount(), 1);
    EXPECT_EQ(DesignText(d.GetTreeFolderName(0)), u"Vegetation");
    EXPECT_EQ(d.GetTreeGroupCount(), 0);
    EXPECT_EQ(DesignText(d.GetSingleTreeGroup()->GetName()), u"Single vegetation");
    EXPECT_EQ(DesignText(d.GetRootFolder()->GetName()), u"Root");
    EXPECT_EQ(d.GetObjectCount(), 0);
    EXPECT_EQ(d.GetDefaultHeight(), -1000.0f);

    IDsgnSceneryChartIcons* icons = d.GetChartIcons();
    const char16_t* names[] = {u"Buoy pillar - Green",      u"Buoy pillar - Red",
                               u"Buoy pillar - Yellow",     u"Buoy spar cross - Yellow",
                               u"Match goal clockwise",     u"Match goal counter clockwise",
                               u"Match goal start/finish",  u"Fixed beacon",
                               u"Harbour",                  u"Lighthouse"};
    ASSERT_EQ(icons->GetIconCount(), 10);
    // The icons lie side by side, 32 pixels each, and the right edge is inclusive: icon 9 runs
    // from 288 to 319, which is why a sheet needs at least 320 pixels across.
    for (int32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(DesignText(icons->GetIcon(k)->GetName()), names[k]);
        EXPECT_EQ(icons->GetIcon(k)->GetRect()[0], 32 * k);
        EXPECT_EQ(icons->GetIcon(k)->GetRect()[2], 32 * k + 31);
    }
    EXPECT_EQ(icons->GetIcon(-1), nullptr);
    EXPECT_EQ(icons->GetIcon(10), nullptr);

    // -1 is the single-vegetation group; 0 is the first tree group, absent until one is made.
    const SDouble3 at = {6371000, 0, 0};
    const SFloat3 up = {0, 0, 1};
    IDsgnTree* single = d.AddTree(&at, 1, 2, &up, 0, 3, -1);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->GetGroup(), d.GetSingleTreeGroup());
    // Asking for a tree group that does not exist gives null rather than falling back to the
    // single-tree group. The same call succeeds below once the first group has been added.
    EXPECT_EQ(d.AddTree(&at, 1, 2, &up, 0, 3, 0), nullptr);
    const StrW forestName(u"forest");
    IDsgnTreeGroup* forest = d.AddTreeGroup(&forestName);
    IDsgnTree* grouped = d.AddTree(&at, 1, 2, &up, 0, 3, 0);
    ASSERT_NE(grouped, nullptr);
    EXPECT_EQ(grouped->GetGroup(), forest);
    EXPECT_EQ(grouped->GetTextureIndex(), 3);
    // Still one tree: neither the refused tree nor the grouped one ended up among the single
    // trees.
    EXPECT_EQ(d.GetSingleTreeGroup()->GetTreeCount(), 1);
}

// What the message hook was shown.
std::u16string gDesignShownText;
// The hook is a plain function pointer registered without a context, so the text goes into a
// global. It is copied there, which lets the test search it after the call has returned.
int32_t RecordDesignMessage(void*, const char16_t* text, const char16_t*, uint32_t) {
    gDesignShownText = text;
    return 1;
}

// Each refusal must both return null and show a message that names its reason. The last case is
// the smallest sheet that is accepted.
TEST_F(DsgnSceneryDocument, CreateAnswersNullWithTheReasonForWhatItCannotBuild) {
    // One pixel short in width, then one short in height, then the exact minimum of ten 32-pixel
    // icons: 320 x 32. Together they pin both limits from either side.
    ASSERT_TRUE(dsgnscenerytest::WriteRgbaPng(folder.Path("narrow.png"), 319, 32, SheetPixels(319, 32)));
    ASSERT_TRUE(dsgnscenerytest::WriteRgbaPng(folder.Path("low.png"), 320, 31, SheetPixels(320, 31)));
    ASSERT_TRUE(dsgnscenerytest::WriteRgbaPng(folder.Path("least.png"), 320, 32, SheetPixels(320, 32)));
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the loop below reads it.
    std::ofstream(folder.Path("broken.png")) << "not a picture";
    // The handle must hold the address of the CObject part. The static_cast adjusts the pointer to
    // that base if needed; a direct reinterpret_cast from the manager would not.
    auto* simManager = reinterpret_cast<KvSimManager*>(static_cast<CObject*>(&manager));
    const struct {
        const char* sheet;
        bool withManager;
        const char16_t* reason; // null: made
    } cases[] = {
        {"icons.png", false, u"simulation manager"},
        {"missing.png", true, u"cannot be read"},
        {"broken.png", true, u"cannot be read"},
        {"narrow.png", true, u"319 x 32"},
        {"low.png", true, u"320 x 31"},
        {"least.png", true, nullptr},
    };
    platform::MessageBoxSetHook(RecordDesignMessage, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        // Cleared for each case, because two neighbouring cases expect the same reason and a
        // leftover text would let the second one pass without a message.
        gDesignShownText.clear();
        const StrW sheet = Path(c.sheet), empty;
        KvDsgnScenery* made = DsgnSceneryCreate(c.withManager ? simManager : nullptr, &empty, &sheet, &empty);
        if (!c.reason) {
            ASSERT_NE(made, nullptr);
            // Finding the last icon shows that the minimum sheet holds the full set, not just that
            // creation returned something.
            EXPECT_NE(KvInterfaceOf<IDsgnScenery>(made)->GetChartIcons()->GetIcon(9), nullptr);
            // The caller owns what the create function returns, and it is deleted through the same
            // kind of handle.
            ObjectDelete(reinterpret_cast<KvObject*>(made));
            continue;
        }
        EXPECT_EQ(made, nullptr);
        EXPECT_NE(gDesignShownText.find(c.reason), std::u16string::npos) << ToUtf8(gDesignShownText.c_str());
    }
    platform::MessageBoxSetHook(nullptr, nullptr);
}

// The markers list runs parallel to the start positions: marker k belongs to position k, even when
// it has no frame. The test removes, moves, attaches and detaches in turn and checks after each
// step that this pairing holds.
TEST_F(DsgnSceneryDocument, MarkersStayAlignedWithTheStartPositionsAndFollowTheScene) {
    // The first start position finds no marker mesh; the other two do.
    const StrW name(u"start");
    const SDouble2 at = {0.9, 0.1};
    scenery->AddBoatStartPosition(&name, &at, 0.1f);
    WriteMarkerMesh();
    scenery->AddBoatStartPosition(&name, &at, 0.2f);
    scenery->AddBoatStartPosition(&name, &at, 0.3f);
    // The position without a mesh still takes an entry, with a null frame. Leaving it out would
    // shift the later markers against their positions.
    ASSERT_EQ(scenery->markers.count, 3);
    EXPECT_EQ(scenery->markers[0]->frame, nullptr);
    ASSERT_NE(scenery->markers[2]->frame, nullptr);
    EXPECT_TRUE(scene.rootFrames.empty()); // not attached yet

    // Removes the position with heading 0.2, so the one with 0.3 moves from index 2 to index 1.
    scenery->RemoveBoatStartPosition(1);
    ASSERT_EQ(scenery->GetBoatStartPositionCount(), 2);
    ASSERT_EQ(scenery->markers.count, 2);
    EXPECT_EQ(scenery->markers[0]->frame, nullptr);
    CSimGlobalFrame* third = scenery->markers[1]->frame;
    ASSERT_NE(third, nullptr);
    // The heading tells which marker survived: sin(0.3) is about 0.296, while the removed one
    // would give sin(0.2), about 0.199.
    EXPECT_NEAR(third->GetMatrix()->m[0][1], std::sin(0.3), 1e-7);
    // A tolerance of 0 asks for the exact value, which works because 0.5 has an exact float
    // representation.
    EXPECT_NEAR(third->GetVisual(0)->alpha, 0.5f, 0);

    scenery->SetScene(&scene);
    // The marker without a frame adds nothing to the scene, so no null pointer may appear in this
    // list.
    EXPECT_EQ(scene.rootFrames, std::vector<CSimFrame*>{third});
    // Added while attached: in the scene at once; moved with its start position.
    scenery->AddBoatStartPosition(&name, &at, 0.4f);
    // The list held two entries, one without a frame and one with heading 0.3, so the new marker
    // is at index 2.
    CSimGlobalFrame* fourth = scenery->markers[2]->frame;
    EXPECT_TRUE(InScene(fourth));
    const SDouble2 moved = {0.91, 0.11};
    scenery->SetBoatStartPosition(&name, &moved, 0.7f, 1);
    // Read through the pointer taken before the move: the existing frame was turned in place, not
    // replaced by a new one.
    EXPECT_NEAR(third->GetMatrix()->m[0][1], std::sin(0.7), 1e-7);
    // The position without a marker can go; the others keep their indices.
    scenery->RemoveBoatStartPosition(0);
    EXPECT_EQ(scenery->markers[0]->frame, third);
    EXPECT_EQ(scenery->markers[1]->frame, fourth);
    scenery->RemoveBoatStartPosition(1);
    EXPECT_EQ(scene.rootFrames, std::vector<CSimFrame*>{third});

    // Detaching takes the frame out of the scene but keeps the marker entry, so attaching again
    // below can put it back.
    scenery->SetScene(nullptr);
    EXPECT_TRUE(scene.rootFrames.empty());
    EXPECT_EQ(scenery->markers.count, 1);
    // Deleted while attached: its frames leave the scene first.
    scenery->SetScene(&scene);
    EXPECT_EQ(scene.rootFrames.size(), 1u);
    scenery.reset();
    EXPECT_TRUE(scene.rootFrames.empty());
}

// Groups or folders A, B, C with members in 0, 1 and 2, one removed.
struct DesignRemovalCase {
    // The index to remove, the index that each of the three members must have afterwards, and the
    // names that must remain in order.
    int32_t removed;
    std::vector<int32_t> after;
    std::vector<std::u16string> names;
};
// The expected rule: an index at or above the removed one drops by one, but not below 0. Removing
// 1 turns 0, 1, 2 into 0, 0, 1, so the member of B goes to A and the member of C follows its
// group. Removing 0 leaves the member of A on B, the new first entry.
const DesignRemovalCase kDesignRemovals[] = {
    {1, {0, 0, 1}, {u"A", u"C"}},
    {2, {0, 1, 1}, {u"A", u"B"}},
    {0, {0, 0, 1}, {u"B", u"C"}},
    {3, {0, 1, 2}, {u"A", u"B", u"C"}}, // out of range: nothing
};

// Deleting a group does not delete its objects. They are moved to a neighbouring group, and the
// pointers collected here stay usable for the checks.
TEST_F(DsgnSceneryDocument, DeletingAnObjectGroupKeepsEveryObjectOnAValidGroup) {
    for (const DesignRemovalCase& c : kDesignRemovals) {
        SCOPED_TRACE(c.removed);
        CDsgnScenery d(&manager, StrW(), Path("icons.png"), StrW());
        // A new design brings its own groups. They have to go first so that A, B and C get the
        // indices 0, 1 and 2 that the table assumes.
        while (d.GetObjectGroupCount() > 0)
            d.DeleteObjectGroup(0);
        std::vector<IDsgnSceneryObject*> objects;
        for (const char16_t* name : {u"A", u"B", u"C"}) {
            const StrW group(name);
            d.AddObjectGroup(&group);
            objects.push_back(d.AddObjectStatic(&nowhere, &noFile, nullptr, nullptr));
            // The object was just pushed, so the size less one is its own position: object k goes
            // into group k.
            objects.back()->SetGroupIndex(int32_t(objects.size()) - 1);
        }
        d.DeleteObjectGroup(c.removed);
        ASSERT_EQ(d.GetObjectGroupCount(), int32_t(c.names.size()));
        for (size_t k = 0; k < c.names.size(); ++k)
            EXPECT_EQ(DesignText(d.GetObjectGroupName(int32_t(k))), c.names[k]);
        for (size_t k = 0; k < objects.size(); ++k)
            EXPECT_EQ(objects[k]->GetGroupIndex(), c.after[k]) << "object " << k;
    }
}

// The folder index is held by tree groups, by the trees in them and by single trees. All three
// must follow the same removal table, or trees would show up under the wrong folder.
TEST_F(DsgnSceneryDocument, DeletingATreeFolderMovesGroupsTreesAndSingleTreesAlike) {
    const SDouble3 at = {6371000, 0, 0};
    const SFloat3 up = {0, 0, 1};
    for (const DesignRemovalCase& c : kDesignRemovals) {
        SCOPED_TRACE(c.removed);
        CDsgnScenery d(&manager, StrW(), Path("icons.png"), StrW());
        // Removes the folder that a new design starts with, so that A becomes folder 0.
        d.DeleteTreeFolder(0);
        ASSERT_EQ(d.GetTreeFolderCount(), 0);
        std::vector<IDsgnTreeGroup*> groups;
        std::vector<IDsgnTree*> singles;
        for (const char16_t* name : {u"A", u"B", u"C"}) {
            const StrW folderName(name);
            d.AddTreeFolder(&folderName);
            // Taken before the push, so it is the index both of the folder just added and of the
            // group added next.
            const int32_t index = int32_t(groups.size());
            groups.push_back(d.AddTreeGroup(&folderName));
            d.AddTree(&at, 1, 2, &up, 0, 0, index);
            // Set after the tree was added, so the check on the group's tree below also proves
            // that a folder change reaches trees already in the group.
            groups.back()->SetFolderIndex(index);
            singles.push_back(d.AddTree(&at, 1, 2, &up, 0, 0, -1));
            // Single trees share one group, so each one gets its folder by itself.
            singles.back()->SetFolderIndex(index);
        }
        d.DeleteTreeFolder(c.removed);
        ASSERT_EQ(d.GetTreeFolderCount(), int32_t(c.names.size()));
        for (size_t k = 0; k < c.names.size(); ++k)
            EXPECT_EQ(DesignText(d.GetTreeFolderName(int32_t(k))), c.names[k]);
        for (size_t k = 0; k < groups.size(); ++k) {
            EXPECT_EQ(groups[k]->GetFolderIndex(), c.after[k]) << "group " << k;
            EXPECT_EQ(groups[k]->GetTree(0)->GetFolderIndex(), c.after[k]) << "tree of group " << k;
            EXPECT_EQ(singles[k]->GetFolderIndex(), c.after[k]) << "single tree " << k;
        }
    }
}

// Bad indices must leave the lists as they were and give null from the getters. The second half
// checks the same for items that belong to another scenery.
TEST_F(DsgnSceneryDocument, IndexedOperationsOutsideTheListsDoNothing) {
    CDsgnScenery& d = *scenery;
    const StrW name(u"x");
    const SDouble2 at = {0, 0};
    d.AddBoatStartPosition(&name, &at, 0);
    d.AddObjectStatic(&nowhere, &noFile, nullptr, nullptr);
    d.AddTreeGroup(&name);
    // One value below the range, one just past the two object groups, and one far outside. The
    // other lists hold one entry each, so 2 is outside them as well.
    for (int32_t bad : {-1, 2, 1000}) {
        SCOPED_TRACE(bad);
        d.ChangeObjectGroupName(bad, &name);
        d.ChangeTreeFolderName(bad, &name);
        d.DeleteObject(bad);
        d.DeleteObjectGroup(bad);
        d.DeleteTreeFolder(bad);
        d.DeleteTreeGroup(bad);
        d.RemoveBoatStartPosition(bad);
        d.SetBoatStartPosition(&name, &at, 0, bad);
        EXPECT_EQ(d.GetObject(bad), nullptr);
        EXPECT_EQ(d.GetObjectGroupName(bad), nullptr);
        EXPECT_EQ(d.GetTreeGroup(bad), nullptr);
        EXPECT_EQ(d.GetTreeFolderName(bad), nullptr);
    }
    EXPECT_EQ(d.GetObjectCount(), 1);
    EXPECT_EQ(d.GetObjectGroupCount(), 2);
    // The counts alone would not show a rename that hit the wrong entry, so the last group's name
    // is checked too.
    EXPECT_EQ(DesignText(d.GetObjectGroupName(1)), u"Static objects");
    EXPECT_EQ(d.GetTreeFolderCount(), 1);
    EXPECT_EQ(d.GetTreeGroupCount(), 1);
    EXPECT_EQ(d.GetBoatStartPositionCount(), 1);
    EXPECT_EQ(d.markers.count, 1);
    // Items of another scenery are not this one's.
    CDsgnScenery other(&manager, StrW(), Path("icons.png"), StrW());
    // Removal goes by membership, not by type: a valid object from elsewhere must not take out one
    // of this scenery's own.
    d.RemoveObject(other.AddObjectStatic(&nowhere, &noFile, nullptr, nullptr));
    d.RemoveTreeGroup(other.AddTreeGroup(&name));
    d.RemoveObject(nullptr);
    EXPECT_EQ(d.GetObjectCount(), 1);
    EXPECT_EQ(d.GetTreeGroupCount(), 1);
    // The same calls with the scenery's own items do remove them, which shows that the calls above
    // were refused and are not simply without effect.
    d.RemoveObject(d.GetObject(0));
    d.RemoveTreeGroup(d.GetTreeGroup(0));
    EXPECT_EQ(d.GetObjectCount(), 0);
    EXPECT_EQ(d.GetTreeGroupCount(), 0);
}

// Covers three kinds of object with two missing arguments each. A refused object must leave no
// trace, neither in the object list nor in the root folder.
TEST_F(DsgnSceneryDocument, AnObjectWithoutAnOriginOrAFileIsNotAdded) {
    const StrW file(u"mark.mvobj");
    const struct {
        const char* name;
        // One common signature lets the table hold calls whose origin types and argument counts
        // differ.
        std::function<IDsgnSceneryObject*(CDsgnScenery&, int32_t*)> add;
    } cases[] = {
        {"floating, no origin",
         [&](CDsgnScenery& d, int32_t* e) { return d.AddObjectFloating(nullptr, &file, nullptr, 0, e); }},
        {"floating, no file",
         [&](CDsgnScenery& d, int32_t* e) { return d.AddObjectFloating(&nowhere2, nullptr, nullptr, 0, e); }},
        {"static, no origin",
         [&](CDsgnScenery& d, int32_t* e) { return d.AddObjectStatic(nullptr, &file, nullptr, e); }},
        {"static, no file",
         [&](CDsgnScenery& d, int32_t* e) { return d.AddObjectStatic(&nowhere, nullptr, nullptr, e); }},
        {"turbine, no origin",
         [&](CDsgnScenery& d, int32_t* e) { return d.AddObjectWindTurbine(nullptr, &file, nullptr, e); }},
        {"turbine, no file",
         [&](CDsgnScenery& d, int32_t* e) { return d.AddObjectWindTurbine(&nowhere, nullptr, nullptr, e); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value other than the expected one, so the check below proves that the call
        // wrote the error.
        int32_t error = -1;
        EXPECT_EQ(c.add(*scenery, &error), nullptr);
        EXPECT_EQ(error, 0xc);
        EXPECT_EQ(c.add(*scenery, nullptr), nullptr) << "without an error slot";
        EXPECT_EQ(scenery->GetObjectCount(), 0);
        EXPECT_EQ(scenery->GetRootFolder()->GetObjectCount(), 0);
    }
}

TEST_F(DsgnSceneryDocument, WithoutTerrainUnderThePointThereIsNoGroundAndTheDefaultHeight) {
    const SDouble3 point = {6371010, 0, 0};
    // A recognisable value, to tell an untouched output from a written one.
    float height = 7;
    EXPECT_FALSE(scenery->GetGroundHeight(&point, &height));
    // This query leaves the height alone when there is no ground. The one with the normal behaves
    // differently: it also returns false, but fills in the default height and an upright normal.
    EXPECT_EQ(height, 7.0f);
    SFloat3 normal = {9, 9, 9};
    scenery->SetDefaultHeight(-5);
    EXPECT_FALSE(scenery->GetGroundHeightAndNormal(&point, &height, &normal));
    EXPECT_EQ(height, -5.0f);
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_EQ(normal.y, 0.0f);
    EXPECT_EQ(normal.z, 1.0f);
}

TEST_F(DsgnSceneryDocument, ARayBetweenATreesQuadsMissesAndOneThroughAQuadHits) {
    // A tree 2 m wide and 4 m high at the scenery's origin, standing up: its quads are the planes x = 0
    // and y = 0 of the horizontal frame.
    SDouble3 globalPosition;
    // Trees are placed by global position, while the rays below are given in the horizontal frame,
    // so its origin is converted first.
    VecTransform_d3_d4x4({0, 0, 0}, *scenery->GetMatrixHorToGlb(), globalPosition);
    const SFloat3 up = {0, 0, 1};
    IDsgnTree* tree = scenery->AddTree(&globalPosition, 2, 4, &up, 0, 0, -1);
    // The quads reach 1 m to either side and from 0 to 4 m up. The second ray meets x = 0 after 10
    // m at y = 0.5 and z = 2, inside the quad; the fourth crosses the same plane at y = 1.5,
    // outside it. Each hitting ray runs parallel to the other quad, so exactly one face is
    // expected.
    const struct {
        SDouble3 origin, direction;
        bool hits;
    } rays[] = {
        {{0.5, 0.5, 10}, {0, 0, -1}, false},  // through the sphere, parallel to both quads
        {{-10, 0.5, 2}, {1, 0, 0}, true},     // through the quad across x
        {{0.3, -10, 3}, {0, 1, 0}, true},     // through the quad across y
        {{-10, 1.5, 2}, {1, 0, 0}, false},    // beside the quad, still in the sphere
    };
    for (const auto& r : rays) {
        SCOPED_TRACE(r.origin.x);
        // The scale of 2 keeps the parameter and the distance apart: both hits have t = 10 but a
        // distance of 20.
        SSimPickRay ray = {r.origin, r.direction, {0, 1000, 2}, false};
        CQ3DPickedFaceArray faces;
        scenery->PickTrees(&ray, 8, &faces);
        ASSERT_EQ(faces.GetCount(), r.hits ? 1 : 0);
        if (!r.hits)
            continue;
        const SPickedFace* hit = faces.GetFace(0);
        // Compared as the concrete tree rather than through the interface pointer, since the two
        // may have different addresses.
        EXPECT_EQ(hit->object, static_cast<CDsgnTree*>(tree));
        EXPECT_EQ(hit->kind, 8);
        EXPECT_NEAR(hit->t, 10, 1e-4);
        EXPECT_NEAR(hit->distance, 20, 1e-4); // t times the ray's scale
    }
}

// An attach that fails part way is not rolled back. What loaded before the failure stays in the
// scene until the design is detached, and detaching must cope with objects that never got a frame.
TEST_F(DsgnSceneryDocument, AnObjectThatFailsToLoadStopsTheAttachAndDetachingUnloadsOnlyWhatLoaded) {
    WriteFrameTree("house.mvobj");
    WriteFrameTree("shed.mvobj");
    WriteMarkerMesh();
    const StrW name(u"start");
    const SDouble2 at = {0.9, 0.1};
    scenery->AddBoatStartPosition(&name, &at, 0);
    const StrW house = Path("house.mvobj"), gone = Path("gone.mvobj"), shed = Path("shed.mvobj");
    const SDouble3 origin = {0.9, 0.1, 3};
    int32_t error = -1;
    IDsgnSceneryObject* first = scenery->AddObjectStatic(&origin, &house, nullptr, &error);
    scenery->AddObjectStatic(&origin, &gone, nullptr, &error);
    IDsgnSceneryObject* last = scenery->AddObjectStatic(&origin, &shed, nullptr, &error);
    EXPECT_EQ(error, 0); // not attached: nothing loads

    // The objects load from the last: the shed loads, the missing file stops the loop.
    std::u16string message;
    try {
        scenery->SetScene(&scene);
    } catch (const CException& e) {
        message = e.GetMessage();
    }
    const std::u16string tail = u"Loading of object " + DesignText(&gone) + u" failed)";
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(message.rfind(u"MvDsgnScenery(138): ", 0), 0u) << ToUtf8(message.c_str());
    // Without this check a shorter message would make the unsigned subtraction below wrap around,
    // and substr would throw.
    ASSERT_GE(message.size(), tail.size()) << ToUtf8(message.c_str());
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << ToUtf8(message.c_str());
    ASSERT_NE(last->GetSimFrame(), nullptr);
    EXPECT_EQ(first->GetSimFrame(), nullptr);
    // Only the shed is there, although the marker mesh exists: the failure came before the markers
    // were added to the scene.
    EXPECT_EQ(scene.rootFrames, std::vector<CSimFrame*>{static_cast<CSimFrame*>(last->GetSimFrame())});

    scenery->SetScene(nullptr);
    EXPECT_TRUE(scene.rootFrames.empty());
    EXPECT_EQ(last->GetSimFrame(), nullptr);

    // Added while attached: loaded at once, or in the list with its error.
    scenery->DeleteObject(1);
    scenery->SetScene(&scene);
    EXPECT_EQ(scene.rootFrames.size(), 3u); // two objects and the marker
    // While attached, a failed load is reported through the error slot instead of an exception.
    // The object is still returned and stays in the list without a frame, making three with the
    // house and the shed.
    IDsgnSceneryObject* added = scenery->AddObjectStatic(&origin, &gone, nullptr, &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(added->GetSimFrame(), nullptr);
    EXPECT_EQ(scenery->GetObjectCount(), 3);
    scenery->SetScene(nullptr);
    EXPECT_TRUE(scene.rootFrames.empty());
}

// The expected order is the detail materials from the last to the first, then the base material,
// then the objects from the last to the first.
TEST_F(DsgnSceneryDocument, DependenciesListMaterialsThenObjectsFromTheLast) {
    CDsgnSceneryMesh* mesh = scenery->terrainMesh;
    for (const char16_t* path : {u"grass.png", u"sand.png"}) {
        CDsgnSceneryDetailMaterial* material = mesh->AddDetailMaterial();
        ASSERT_NE(material, nullptr);
        material->SetTextureDiffPathZ(StrW(path));
    }
    mesh->GetBaseMaterial()->SetTextureDiffPath(StrW(u"base.png"));
    const StrW buoy(u"buoy.mvflt"), house(u"house.mvmesh"), mill(u"mill.mvwnd");
    scenery->AddObjectFloating(&nowhere2, &buoy, nullptr, 0, nullptr);
    scenery->AddObjectStatic(&nowhere, &house, nullptr, nullptr);
    scenery->AddObjectWindTurbine(&nowhere, &mill, nullptr, nullptr);
    CStrWList<void> list;
    scenery->GetDependencies(&list);
    std::vector<std::u16string> got;
    for (int32_t k = 0; k < list.count; ++k)
        got.push_back(DesignText(&list.Name(k)));
    // The materials may add the textures they packed after their sources; the objects come last.
    auto at = [&](const std::u16string& path) { return std::find(got.begin(), got.end(), path) - got.begin(); };
    EXPECT_LT(at(u"sand.png"), at(u"grass.png"));
    EXPECT_LT(at(u"grass.png"), at(u"base.png"));
    // The floating object and the wind turbine each bring a second path with phys added to the
    // end, directly after their own. The static object brings only its own, which makes five
    // entries for three objects.
    const std::vector<std::u16string> objects = {u"mill.mvwnd", u"mill.mvwndphys", u"house.mvmesh", u"buoy.mvflt",
                                                 u"buoy.mvfltphys"};
    // Five object entries and at least three textures. It must stop the test here, since stepping
    // back five from the end of a shorter list would be invalid.
    ASSERT_GE(got.size(), objects.size() + 3);
    EXPECT_EQ(std::vector<std::u16string>(got.end() - 5, got.end()), objects);
    // The first object sits at size less five, so the base texture has to come before that index.
    EXPECT_LT(at(u"base.png"), std::ptrdiff_t(got.size() - 5));
}

} // namespace
