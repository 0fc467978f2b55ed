// The scenery design's placed objects: heights and offsets, rotations, a floater set on the water, the
// wind turbine's physics switch, and the folder tree.
#include "SimDsgn/Scenery/DsgnSceneryDesignFixture.h"

#include "support/Utf8.h"

#include <cmath>

namespace {

using namespace dsgnscenerydesign;

// Loaders that read nothing: they make plain frames and say what they were asked.
class RecordingFloaterLoader : public CSceneryFloaterLoader {
public:
    // Logs the anchor mode it was asked for, so a test can tell a reload with a new mode from a
    // mere move. The frame is empty and needs no file.
    CSimFrame* LoadFloater(CSimManager* manager, const GUID& guid, const StrW&, int32_t mode, int32_t* error) override {
        log.Add("floater " + std::to_string(mode));
        *error = 0;
        return new CSimFrame(guid, manager, 0);
    }
    CObject* LoadPhysics(CSimFrame*, const StrW&, int32_t* error) override {
        *error = 0;
        // A plain frame is enough as the physics object: it is not null, so the floater counts as
        // having physics, and DeletePhysics can delete it through the base class.
        return new CSimFrame(kGUIDNull, nullptr, 0);
    }
    void PlaceInScene(CObject*, CSimScene*, const SDouble2&, float, float) override { log.Add("place"); }
    void PlaceOnWater(CObject*, const SDouble3& global, float heading) override {
        // The heading is logged in whole hundredths, so 1.5 becomes "water 150" and the text does
        // not depend on how a float is printed.
        log.Add("water " + std::to_string(int(std::lround(heading * 100))));
        lastGlobal = global;
    }
    void RemoveFromScene(CObject*, CSimFrame*) override { log.Add("remove"); }
    void DeletePhysics(CObject* physics) override { delete physics; }
    CallLog log;
    SDouble3 lastGlobal{};
};

// As the library's: placing trades nothing yet puts the turbine among the root frames, removing takes
// it out when placed.
class RecordingTurbineLoader : public CSceneryWindTurbineLoader {
public:
    CSimGlobalFrame* LoadWindTurbine(CSimManager* manager, const GUID& guid, const SDouble3& position, const StrW&,
                                     int32_t* error) override {
        *error = 0;
        // The turbine is remembered because PlaceInScene is handed only the physics object and the
        // scene, and needs the frame to add.
        turbine = new CSimGlobalFrame(guid, guid, manager, 0, 0);
        turbine->SetGeoPosition(&position);
        return turbine;
    }
    CObject* LoadPhysics(CSimGlobalFrame*, const StrW&, int32_t* error) override {
        *error = 0;
        return new CSimFrame(kGUIDNull, nullptr, 0);
    }
    void PlaceInScene(CObject*, CSimScene* scene) override {
        // Placing puts the frame into the scene itself. The scene is remembered for the removal,
        // and the counter shows how often physics was really switched on.
        scene->AddFrame(turbine);
        placedIn = scene;
        ++places;
    }
    void RemoveFromScene(CObject*, CSimGlobalFrame* frame) override {
        // Without a placement there is nothing to take out, so a turbine that stands in the scene
        // without physics is not removed by this call.
        if (!placedIn)
            return;
        placedIn->RemoveFrame(frame);
        placedIn = nullptr;
    }
    void DeletePhysics(CObject* physics) override { delete physics; }
    CSimGlobalFrame* turbine = nullptr;
    CSimScene* placedIn = nullptr;
    int places = 0;
};

class DsgnSceneryObjects : public DsgnSceneryDesignTest {};

// SetHeightOffset subtracts the offset stored before and does not add the new one; SetOrigin adds
// the stored offset to the height it is given. From 10, an offset of 2 leaves 10 because the old
// offset was 0, and setting the origin to 10 then gives 12.
TEST_F(DsgnSceneryObjects, TheHeightOffsetIsTakenOutAtOnceAndAddedByTheNextOrigin) {
    const SDouble3 origin = {0.9, 0.1, 10};
    // The static object is made first and the turbine second, so they are objects 0 and 1 in the
    // checks after the loop.
    for (bool turbine : {false, true}) {
        SCOPED_TRACE(turbine);
        IDsgnSceneryObject* object = turbine
                                         ? scenery->AddObjectWindTurbine(&origin, &noFile, nullptr, nullptr)
                                         : scenery->AddObjectStatic(&origin, &noFile, nullptr, nullptr);
        auto origin3 = [&] {
            return turbine ? As<IDsgnSceneryObjectWindTurbine>(object)->GetOrigin()
                           : As<IDsgnSceneryObjectStatic>(object)->GetOrigin();
        };
        auto offset = [&](float value) {
            turbine ? As<IDsgnSceneryObjectWindTurbine>(object)->SetHeightOffset(value)
                    : As<IDsgnSceneryObjectStatic>(object)->SetHeightOffset(value);
        };
        EXPECT_EQ(origin3().z, 10.0);
        offset(2);
        EXPECT_EQ(origin3().z, 10.0);
        if (turbine)
            As<IDsgnSceneryObjectWindTurbine>(object)->SetOrigin(origin);
        else
            As<IDsgnSceneryObjectStatic>(object)->SetOrigin(origin);
        EXPECT_EQ(origin3().z, 12.0);
        // Setting 2 once more takes the stored 2 out again, so the design's origin drops from 12
        // to 10. The simulated object is not moved by this: it keeps the 12 it got from SetOrigin,
        // which is what the checks after the loop read.
        offset(2);
        EXPECT_EQ(origin3().z, 10.0);
    }
    // The simulated object is placed where the design says.
    EXPECT_EQ(As<CDsgnSceneryObjectStatic>(scenery->GetObject(0))->staticObject->position.z, 12.0);
    EXPECT_EQ(As<CDsgnSceneryObjectWindTurbine>(scenery->GetObject(1))->turbineObject->position.z, 12.0);
    // Floating objects and wind turbines start in group 0, static objects in group 1.
    EXPECT_EQ(scenery->GetObject(0)->GetGroupIndex(), 1);
    EXPECT_EQ(scenery->GetObject(1)->GetGroupIndex(), 0);
    EXPECT_EQ(scenery->AddObjectFloating(&nowhere2, &noFile, nullptr, 0, nullptr)->GetGroupIndex(), 0);
}

TEST_F(DsgnSceneryObjects, ARotationOrHeadingEqualToTheStoredOneDoesNotRebuild) {
    WriteFrameTree("house.mvobj");
    const StrW house = Path("house.mvobj");
    // The scene is attached first, so adding the object loads its frame at once and there is a
    // matrix to compare.
    scenery->SetScene(&scene);
    int32_t error = -1;
    auto* object = As<CDsgnSceneryObjectStatic>(scenery->AddObjectStatic(&nowhere, &house, nullptr, &error));
    ASSERT_EQ(error, 0);
    object->SetRotation(0.1f, 0.2f, 0.3f);
    CSimFrame* frame = object->Frame();
    ASSERT_NE(frame, nullptr);
    // The frame must carry the stored matrix bit for bit, not one worked out separately from the
    // angles.
    EXPECT_EQ(std::memcmp(frame->GetMatrix(), &object->staticObject->Matrix, sizeof(SDouble4x4)), 0);
    // A mark in the stored matrix shows whether it is built again.
    object->staticObject->Matrix.m[3][3] = 7;
    object->SetRotation(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(object->staticObject->Matrix.m[3][3], 7.0);
    // One changed angle is enough. The rebuild writes the whole matrix, so the mark of 7 gives way
    // to the usual 1 in the corner.
    object->SetRotation(0.1f, 0.2f, 0.4f);
    EXPECT_EQ(object->staticObject->Matrix.m[3][3], 1.0);
    // For the angles 0.2 and 0.4 this entry is about 0.98007 * 0.38942 = 0.3817. The first angle,
    // 0.1, has no part in it.
    EXPECT_NEAR(object->staticObject->Matrix.m[0][1], std::cos(0.2) * std::sin(0.4), 1e-7);

    const SDouble3 origin = {0, 0, 0};
    auto* turbine =
        As<CDsgnSceneryObjectWindTurbine>(scenery->AddObjectWindTurbine(&origin, &noFile, nullptr, nullptr));
    // The turbine has a single angle, and its matrix follows the same rule: the same heading keeps
    // the mark, a different one builds the matrix again.
    turbine->SetRz(0.5f);
    turbine->turbineObject->Matrix.m[3][3] = 7;
    turbine->SetRz(0.5f);
    EXPECT_EQ(turbine->turbineObject->Matrix.m[3][3], 7.0);
    turbine->SetRz(0.25f);
    EXPECT_NEAR(turbine->turbineObject->Matrix.m[0][1], std::sin(0.25), 1e-7);
}

TEST_F(DsgnSceneryObjects, AFloaterMovedOrTurnedIsSetOnTheWaterThere) {
    RecordingFloaterLoader loader;
    // The loader has to be registered before the scene is attached, since attaching is what loads
    // the floater. It is a local object, so the scenery is detached again at the end of the test
    // while the loader still exists.
    SceneryObjectLoaders().floater = &loader;
    const StrW buoy(u"buoy.mvflt");
    const SDouble2 origin = {0.5, 0.25};
    // Not loaded: the origin and anchor mode are only stored.
    auto* floating = As<IDsgnSceneryObjectFloating>(scenery->AddObjectFloating(&origin, &buoy, nullptr, 0, nullptr));
    // Without a scene no loader call may follow from these setters, so the log stays empty. The
    // anchor mode is kept all the same and reaches the loader as "floater 2" once the scene is
    // set.
    const SDouble2 moved = {0.51, 0.26};
    floating->SetOrigin(moved);
    floating->SetHasAnchor(2);
    EXPECT_TRUE(loader.log.entries.empty());

    scenery->SetScene(&scene);
    EXPECT_TRUE(loader.log.Has("floater 2"));
    // Now that the floater is loaded, a new origin goes straight to the water placement, with the
    // heading still 0.
    floating->SetOrigin(origin);
    EXPECT_TRUE(loader.log.Has("water 0"));
    SDouble3 expected;
    // The loader receives a global position, so the origin in geographic coordinates is converted
    // here in order to compare.
    SimGeoToGlobal2(&expected, &origin.x);
    EXPECT_NEAR(loader.lastGlobal.x, expected.x, 1e-6);
    EXPECT_NEAR(loader.lastGlobal.z, expected.z, 1e-6);
    // Turning uses the same placement call as moving, with the new heading of 1.5, and leaves the
    // stored origin as it was.
    floating->SetRz(1.5f);
    EXPECT_TRUE(loader.log.Has("water 150"));
    EXPECT_EQ(floating->GetOrigin().x, 0.5);
    // A new anchor mode reloads the floater.
    floating->SetHasAnchor(1);
    EXPECT_TRUE(loader.log.Has("floater 1"));
    EXPECT_EQ(floating->GetHasAnchor(), 1);
    scenery->SetScene(nullptr);
}

// The turbine must stand in the scene with or without physics. While physics is on, the loader's
// placement puts it there; while it is off, the scenery keeps the bare frame there itself. Each
// switch therefore has to hand the frame over without losing it or leaving it in twice.
TEST_F(DsgnSceneryObjects, TheTurbineStaysInTheSceneOnceWhateverThePhysicsSwitchSays) {
    RecordingTurbineLoader loader;
    SceneryObjectLoaders().windTurbine = &loader;
    const StrW mill(u"mill.mvwnd");
    scenery->SetScene(&scene);
    auto* turbine =
        As<IDsgnSceneryObjectWindTurbine>(scenery->AddObjectWindTurbine(&nowhere, &mill, nullptr, nullptr));
    ASSERT_NE(loader.turbine, nullptr);
    EXPECT_TRUE(InScene(loader.turbine));
    // A second enable must not place the turbine again, or the count would reach 2.
    turbine->EnablePhysics(); // on already
    EXPECT_EQ(loader.places, 1);
    turbine->DisablePhysics();
    turbine->DisablePhysics();
    EXPECT_TRUE(InScene(loader.turbine));
    // The loader has given up its placement, yet the frame is still in the scene, so it is now
    // there without the loader. The second disable changes nothing.
    EXPECT_EQ(loader.placedIn, nullptr);
    turbine->EnablePhysics();
    EXPECT_TRUE(InScene(loader.turbine));
    EXPECT_EQ(loader.places, 2);
    // Off when the scenery detaches: the bare turbine leaves the scene too.
    turbine->DisablePhysics();
    // The loader has nothing placed at this point and would ignore a removal, so the scenery has
    // to take the bare frame out itself for the root frames to end up empty.
    scenery->SetScene(nullptr);
    EXPECT_TRUE(scene.rootFrames.empty());
    EXPECT_EQ(turbine->GetSimFrame(), nullptr);
}

// The tree is root, a, b, with one object in each folder to begin with. An object or folder has at
// most one parent, so adding it elsewhere moves it, and every step below is checked from both the
// parent's and the child's side where that applies.
TEST_F(DsgnSceneryObjects, FoldersMoveObjectsAndFoldersAndDeleteWithTheirContents) {
    CDsgnSceneryObjectFolder* root = scenery->rootFolder;
    CDsgnSceneryObjectFolder* a = root->CreateFolder(StrW(u"a"));
    CDsgnSceneryObjectFolder* b = a->CreateFolder(StrW(u"b"));
    IDsgnSceneryObject* o1 = scenery->AddObjectStatic(&nowhere, &noFile, nullptr, nullptr);
    IDsgnSceneryObject* o2 = scenery->AddObjectStatic(&nowhere, &noFile, nullptr, nullptr);
    IDsgnSceneryObject* o3 = scenery->AddObjectStatic(&nowhere, &noFile, nullptr, nullptr);
    a->AddObject(o1);
    b->AddObject(o2);
    root->AddObject(o3);
    b->AddObject(o1); // moves
    b->AddObject(o1); // there already
    EXPECT_EQ(a->GetObjectCount(), 0);
    // Folder b holds o2 and o1. Adding o1 a second time did not enter it twice.
    ASSERT_EQ(b->GetObjectCount(), 2);
    EXPECT_EQ(o1->GetFolder(), b);

    // A folder under itself or its own child is refused; so are foreign items and bad indices.
    b->AddFolder(a);
    a->AddFolder(a);
    // Accepting either call would have closed the tree into a ring. Both parents are unchanged, so
    // the refusal happens before the folder is taken from its old place.
    EXPECT_EQ(a->GetParent(), root);
    EXPECT_EQ(b->GetParent(), a);
    CDsgnScenery other(&manager, StrW(), Path("icons.png"), StrW());
    IDsgnSceneryObject* foreign = other.AddObjectStatic(&nowhere, &noFile, nullptr, nullptr);
    // The removals ask for the contents to go too, so accepting a foreign item would show as an
    // object lost from the other scenery. Its own root folder is refused in the same way.
    root->RemoveObject(foreign, true);
    root->RemoveFolder(other.rootFolder, true);
    root->RemoveObjectAt(5, true);
    root->RemoveFolderAt(-1, true);
    root->AddObject(nullptr);
    root->AddFolder(nullptr);
    // The root holds one object and one folder, so index 1 is the first one past the end for both.
    EXPECT_EQ(root->GetObject(1), nullptr);
    EXPECT_EQ(root->GetFolder(1), nullptr);
    EXPECT_EQ(scenery->GetObjectCount(), 3);
    EXPECT_EQ(other.GetObjectCount(), 1);

    // Taken out without its contents: alive, without a parent, and it can be added again.
    root->RemoveFolderAt(0, false);
    // The folder stays usable through the pointer the test holds, and its sub-folder and objects
    // go with it, so putting it back restores the whole branch.
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(root->GetFolderCount(), 0);
    root->AddFolder(a);
    EXPECT_EQ(a->GetParent(), root);
    // A deleted object leaves its folder.
    scenery->RemoveObject(o3);
    EXPECT_EQ(root->GetObjectCount(), 0);

    // With its contents: the objects of every sub-folder go from the scenery.
    root->RemoveFolder(a, true);
    // The objects o1 and o2 lie in b, one level below the removed folder, so the count reaches 0
    // only if the removal goes down through the sub-folders. After it, none of the pointers to a,
    // b or their objects may be used.
    EXPECT_EQ(root->GetFolderCount(), 0);
    EXPECT_EQ(scenery->GetObjectCount(), 0);
    (void)o2;
}

} // namespace
