// Scenery materials' textures and the scenery objects' loading through their file loaders.
#include "Sim/Scenery/SimScenery.h"
#include "Sim/Scenery/SimSceneryMaterial.h"
#include "Sim/Scenery/SimSceneryObject.h"

#include "Q3D/DeviceScene.h"
#include "foundation/text/TextHelpers.h"
#include "Sim/Mesh/MeshFixtures.h"
#include "support/ThrownMessage.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

namespace {

// Checks how scenery materials share textures and how scenery objects load, move and unload
// through replaceable loaders. The material tests write two PNG files, load them through a
// device's texture manager and compare its count of shared textures before and after. The object
// tests replace the entries of the global loader table with a fake that logs its calls, so they
// can assert the order of steps and the error codes; the table has to be emptied again after each
// test. Paths reach the library through this UTF-8 conversion (code page 65001).
StrW SceneryObjectsAndMaterialsWide(const std::string& text) {
    return StrW(text.c_str(), int32_t(text.size()), 65001);
}

class SceneryMaterials : public meshtest::MeshDeviceTest {
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs without its two
    // files.
    void SetUp() override {
        MeshDeviceTest::SetUp();
        MakeDevice();
        for (const char* name : {"a.png", "b.png"})
            ASSERT_TRUE(devicescene::WriteTexturePng(folder.Path(name)));
    }
    // Tests compare this with a value taken at their start, so textures the device already holds
    // do not matter.
    int32_t Shared() const { return device->GetTextureManager()->shared.count; }
};

TEST_F(SceneryMaterials, FlagsFollowThePathsAndOnlyNonEmptyPathsLoad) {
    const StrW a = SceneryObjectsAndMaterialsWide(folder.Path("a.png")),
               b = SceneryObjectsAndMaterialsWide(folder.Path("b.png")), none;
    const int32_t before = Shared();
    // The base material takes its normal path before its diffuse path, while the detail materials
    // take the diffuse path first. Here none is the normal path and a the diffuse one.
    CSimSceneryBaseMaterial diffuseOnly(StrW(u"base"), 0.5f, 0.2f, none, a);
    CSimSceneryBaseMaterial bare(StrW(u"bare"), 0.5f, 0.2f, none, none);
    CSimSceneryDetailMaterial1D detail(StrW(u"grass"), 2, 64, 0.3f, 0.1f, a, b);
    EXPECT_EQ(diffuseOnly.flags, kSceneryMaterialDiffuse);
    EXPECT_EQ(bare.flags, 0);
    EXPECT_EQ(detail.flags, kSceneryMaterialDiffuse | kSceneryMaterialNormal);
    for (CSimSceneryMaterial* m : {static_cast<CSimSceneryMaterial*>(&diffuseOnly), static_cast<CSimSceneryMaterial*>(&bare),
                                   static_cast<CSimSceneryMaterial*>(&detail)}) {
        // The constructors take no manager, so it has to be set before the textures are loaded.
        m->manager = &manager;
        m->LoadTextures();
    }
    EXPECT_EQ(diffuseOnly.normalTexture, nullptr);
    ASSERT_NE(diffuseOnly.diffuseTexture, nullptr);
    EXPECT_EQ(bare.diffuseTexture, nullptr);
    EXPECT_EQ(detail.diffuseTexture, diffuseOnly.diffuseTexture); // shared by file
    EXPECT_NE(detail.normalTexture, nullptr);
    // Three non-empty paths name two files, so the count rises by 2, not 3.
    EXPECT_EQ(Shared(), before + 2);
    detail.ReleaseTextures();
    EXPECT_EQ(detail.diffuseTexture, nullptr);
    EXPECT_EQ(Shared(), before + 1); // a is still held by the base material
}

TEST_F(SceneryMaterials, AThreeAxisMaterialWithRepeatedPathsHoldsOneTextureAndFreesItOnce) {
    const StrW a = SceneryObjectsAndMaterialsWide(folder.Path("a.png")),
               b = SceneryObjectsAndMaterialsWide(folder.Path("b.png")), none;
    const int32_t before = Shared();
    {
        // The first three paths are the diffuse textures of the three axes, the last three the
        // normal ones. Axes 0 and 1 share a, so two textures are added.
        CSimSceneryDetailMaterial3D rock(StrW(u"rock"), 4, 32, {0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, a, a, b, none,
                                         none, none);
        EXPECT_EQ(rock.flags[0], kSceneryMaterialDiffuse);
        rock.manager = &manager;
        rock.LoadTextures();
        EXPECT_EQ(rock.diffuseTextures[0], rock.diffuseTextures[1]);
        EXPECT_NE(rock.diffuseTextures[2], rock.diffuseTextures[0]);
        EXPECT_EQ(Shared(), before + 2);
    } // the destructor releases
    EXPECT_EQ(Shared(), before);
    // Never given a manager: nothing to release, nothing touched.
    CSimSceneryDetailMaterial3D unused(StrW(u"u"), 4, 32, {}, {}, a, a, a, a, a, a);
}

// Loaders that read nothing: each step answers the code it is given and counts what it made and deleted.
class FakeFloaterLoader : public CSceneryFloaterLoader {
public:
    // A frame is returned even when an error is set, so the caller has something to clean up on
    // failure. made counts floaters and physics together, whereas deleted counts physics alone.
    CSimFrame* LoadFloater(CSimManager* manager, const GUID& guid, const StrW& name, int32_t, int32_t* error) override {
        log.Add("floater " + ToUtf8(PathGetFileName(name)));
        *error = floaterError;
        ++made;
        return new CSimFrame(guid, manager, 0);
    }
    CObject* LoadPhysics(CSimFrame*, const StrW& name, int32_t* error) override {
        log.Add("physics " + ToUtf8(PathGetFileName(name)));
        *error = physicsError;
        ++made;
        return new CSimFrame(kGUIDNull, nullptr, 0);
    }
    // The heading is cut to a whole number for the log, so tests can match short texts such as
    // "place 45".
    void PlaceInScene(CObject*, CSimScene*, const SDouble2&, float heading, float) override {
        log.Add("place " + std::to_string(int(heading)));
    }
    void PlaceOnWater(CObject*, const SDouble3&, float heading) override { log.Add("water " + std::to_string(int(heading))); }
    void RemoveFromScene(CObject*, CSimFrame*) override { log.Add("remove"); }
    void DeletePhysics(CObject* physics) override {
        ++deleted;
        delete physics;
    }
    CallLog log;
    int32_t floaterError = 0, physicsError = 0;
    int made = 0, deleted = 0;
};

class SceneryObjects : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        // The table is emptied after the library has started, then given the fake floater loader
        // alone; the static and wind-turbine entries stay unset.
        SceneryObjectLoaders() = {}; // the library's own readers stand aside
        SceneryObjectLoaders().floater = &loader;
        scenery = new CSimScenery(&manager);
        scenery->scene = &scene; // as attached, without the render resources
    }
    void TearDown() override {
        // The scene was assigned directly, not through SetScene, so it is taken away the same way
        // before the delete. The scenery goes while the table still points at the fake loader.
        scenery->scene = nullptr;
        delete scenery;
        SceneryObjectLoaders() = {};
        StartedLibrary::TearDown();
    }
    CSimSceneryObjectFloating* Floating(const char16_t* name) {
        auto* object = new CSimSceneryObjectFloating(scenery, StrW(name), kGUIDNull, 0, 2.0f, {0.9, 0.1});
        // The object stays in the scenery's list, so tests use the returned pointer without
        // deleting it.
        scenery->objects.Append(object);
        return object;
    }
    FakeManager manager;
    FakeScene scene;
    FakeFloaterLoader loader;
    CSimScenery* scenery = nullptr;
};

TEST_F(SceneryObjects, ExtensionsAreComparedWithoutCaseAndAWrongKindGives0x1001E) {
    int32_t error = -1;
    CSimSceneryObjectFloating* upper = Floating(u"Buoy.MVFLT");
    upper->Load(&error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(upper->loadedFrame, upper->floater);
    // The physics name is the floater's name with its extension replaced by a lower-case one,
    // whatever case the original had. Placing comes last, after both reads.
    EXPECT_EQ(loader.log.entries, (std::vector<std::string>{"floater Buoy.MVFLT", "physics Buoy.mvfltphys", "place 0"}));
    Floating(u"Buoy.mvobj")->Load(&error);
    EXPECT_EQ(error, kSceneryObjectWrongKind);
    // Still 2 from the first object: the wrong extension is refused before the loader is called.
    EXPECT_EQ(loader.made, 2);
    // Static and wind-turbine objects whose readers are not set yet, and a wrong kind.
    CSimSceneryObjectStatic tree(scenery, StrW(u"house.mvobj"), kGUIDNull, {0, 0, 0});
    tree.Load(&error);
    EXPECT_EQ(error, kSceneryObjectWrongKind);
    CSimSceneryObjectStatic other(scenery, StrW(u"house.txt"), kGUIDNull, {0, 0, 0});
    other.Load(&error);
    EXPECT_EQ(error, kSceneryObjectWrongKind);
    CSimSceneryObjectWindTurbine turbine(scenery, StrW(u"mill.mvwnd"), kGUIDNull, {0, 0, 0});
    turbine.Load(&error);
    EXPECT_EQ(error, kSceneryObjectWrongKind);
    EXPECT_TRUE(scene.rootFrames.empty());
    upper->Unload();
}

TEST_F(SceneryObjects, AMissingPhysicsFileLeavesNothingAndUnloadTwiceDoesNothing) {
    loader.physicsError = 0x10000;
    CSimSceneryObjectFloating* buoy = Floating(u"buoy.mvflt");
    int32_t error = 0;
    buoy->Load(&error);
    EXPECT_EQ(error, 0x10000);
    EXPECT_EQ(loader.made, 2);
    // Both parts were made before the error was seen. The physics goes back through DeletePhysics;
    // the floater's frame has no counter here, so loadedFrame being null is what is checked for
    // it.
    EXPECT_EQ(loader.deleted, 1);
    EXPECT_EQ(buoy->loadedFrame, nullptr);
    EXPECT_EQ(buoy->physics, nullptr);
    buoy->Unload();
    buoy->Unload();
    EXPECT_EQ(loader.log.entries.size(), 2u); // no removal: nothing was placed
}

TEST_F(SceneryObjects, AnchorModeReloadsOnlyOnChangeAndAFailedReloadThrows) {
    CSimSceneryObjectFloating* buoy = Floating(u"buoy.mvflt");
    int32_t error = 0;
    buoy->Load(&error);
    // The mode is already 0, so the loader is not called and made stays at 2.
    buoy->SetAnchorMode(0); // unchanged
    EXPECT_EQ(loader.made, 2);
    // On a loaded object a new heading takes effect at once through PlaceOnWater, without a
    // reload.
    buoy->SetHeading(90);
    EXPECT_TRUE(loader.log.Has("water 90"));
    // Set after the first load, so that one succeeds and the reload fails. SetAnchorMode removes
    // the old object first, then throws with the object's name; the object ends up unloaded but
    // keeps the new mode.
    loader.floaterError = 0x10014;
    const std::u16string message = ThrownMessage([&] { buoy->SetAnchorMode(2); });
    EXPECT_NE(message.find(u"Loading of object buoy.mvflt failed"), std::u16string::npos);
    EXPECT_EQ(buoy->loadedFrame, nullptr);
    EXPECT_EQ(buoy->AnchorMode, 2);
    EXPECT_TRUE(loader.log.Has("remove"));
}

TEST_F(SceneryObjects, AHeadingSetWhileNotLoadedIsUsedByTheNextLoad) {
    CSimSceneryObjectFloating* buoy = Floating(u"buoy.mvflt");
    // Without a loaded object nothing is placed; the heading is kept and passed to PlaceInScene by
    // the next Load.
    buoy->SetHeading(45);
    EXPECT_FALSE(loader.log.Has("water 45"));
    int32_t error = 0;
    buoy->Load(&error);
    EXPECT_TRUE(loader.log.Has("place 45"));
    buoy->Unload();
}

} // namespace
