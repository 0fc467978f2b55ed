// The boat on a software device: its label texture, and a saved boat's meshes and horn read back.
#include "SimObj/BoatFile/BoatDesignSource.h"
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/BoatFile/BoatFileHeader.h"
#include "SimObj/SimBoat.h"

#include "SimDsgn/Boat/DsgnBoat.h"

#include "Q3D/Q3DTextures.h"
#include "Sim/Mesh/MeshFixtures.h"
#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/SimMeshVisual.h"
#include "foundation/text/TextHelpers.h"
#include "support/SilentWave.h"

#include <gtest/gtest.h>

using namespace meshtest;

namespace {

// Runs boats against the device that MakeDevice sets up, since label textures and mesh visuals
// need one. The first test compares a boat's label texture with its computed layout and counts the
// manager's textures around the boat's deletion. The other two write a mesh file, point a design
// at it, save the design as a boat file and load that into a fresh boat. Each stage needs the file
// of the one before, so the error code is asserted in between.
class SimBoatDeviceTest : public MeshDeviceTest {};

TEST_F(SimBoatDeviceTest, TheLabelTextureHoldsTheLaidOutImagesAndGoesWithTheBoat) {
    MakeDevice();
    auto* boat = new CSimBoat(&manager, StrW(u"NED"), StrW(u"059"), nullptr, RECT{});
    ASSERT_NE(boat->labelTexture, nullptr);
    EXPECT_EQ(int32_t(boat->labelTexture->GetRequestedWidth()), boat->labelLayout.width);
    EXPECT_EQ(int32_t(boat->labelTexture->GetRequestedHeight()), boat->labelLayout.height);
    EXPECT_EQ(boat->labelTexture->GetRequestedFormat(), D3DFMT_A8R8G8B8);
    // Counted while the boat's texture still exists, so deleting the boat must lower the number by
    // exactly one; a texture left behind would keep it unchanged.
    const int32_t texturesBefore = device->GetTextureManager()->unshared.count;
    delete boat;
    EXPECT_EQ(device->GetTextureManager()->unshared.count, texturesBefore - 1);
    // With both texts empty there is nothing to lay out, so the pointer stays null and users of
    // labelTexture have to allow for that.
    CSimBoat bare(&manager, StrW(), StrW(), nullptr, RECT{});
    EXPECT_EQ(bare.labelTexture, nullptr);
}

// A design whose simulated frame carries one mesh visual and whose parts are all absent.
class MeshDesign : public IBoatDesignSource {
public:
    // The mesh visual reports its result through error, which the caller has to check before using
    // the design. The visual is handed to the frame and not deleted here.
    MeshDesign(CSimManager* manager, const StrW& hornFile, const StrW& meshFile, int32_t* error)
        : horn(hornFile), frame(GUID{}, manager, 0) {
        auto* visual = new CSimMeshVisual(manager, meshFile, 0, nullptr, error);
        visual->SetName(StrW(u"deck"));
        frame.AddVisual(visual);
        frame.collision.SetMaterial(1);
    }
    void FillHeader(CBoatFileHeader& header) override { header.Names.Add(StrW(u"Meshed"), nullptr); }
    // The getters hand out addresses of the design's own members, so the design has to outlive the
    // save that reads them.
    const StrW* GetHornFileName() override { return &horn; }
    const StrW* GetName() override { return &name; }
    const GUID* GetGUID() override { return &guid; }
    const SDouble4x4* GetMatrix0() override { return &matrix; }
    CSimFrame* GetSimFrame() override { return &frame; }
// Each use expands to an override that returns null, which is how this design tells the saver that
// a part is absent.
#define NO_PART(getter) \
    CDsgnFrame* getter() override { return nullptr; }
    NO_PART(GetAnchor) NO_PART(GetSimpleScrewUnit) NO_PART(GetRudderCrossbar) NO_PART(GetMast)
    NO_PART(GetWaterBallast) NO_PART(GetJib) NO_PART(GetGennakerPole) NO_PART(GetGennaker) NO_PART(GetAirPTSensor)
    NO_PART(GetCompass) NO_PART(GetEchoSounder) NO_PART(GetGPS) NO_PART(GetLog) NO_PART(GetWindsensor)
    NO_PART(GetTraveler) NO_PART(GetRail) NO_PART(GetSelfTackingJibCar) NO_PART(GetDualBackstay)
    NO_PART(GetForesheetP) NO_PART(GetForesheetS) NO_PART(GetSelfTackingJibSheet) NO_PART(GetGennakerSheetP)
    NO_PART(GetGennakerSheetS) NO_PART(GetMainsheet) NO_PART(GetSpinnakerSheetP) NO_PART(GetSpinnakerSheetS)
    NO_PART(GetJibStay) NO_PART(GetBackstay)
#undef NO_PART
    int32_t GetHullCount() override { return 0; }
    // A count of zero goes with the null that GetHull returns for any index.
    int32_t GetCrewGroupCount() override { return 0; }
    int32_t GetCylinderCount() override { return 0; }
    int32_t GetRopeCount() override { return 0; }
    CDsgnFrame* GetHull(int32_t) override { return nullptr; }

    StrW horn, name{u"Meshed boat"};
    GUID guid = {1, 2, 3, {4}};
    SDouble4x4 matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    CSimFrame frame;
};

TEST_F(SimBoatDeviceTest, ASavedBoatsMeshesAndHornReadBack) {
    MakeDevice();
    folder.Write("horn.wav", SilentWave());
    Loaded mesh;
    mesh.levels.Append(Level(3, {0, 1, 2}, {{0, 0, 3}}));
    mesh.materials.Append(Material());
    // Starts at -1 so that a zero afterwards shows the writer really stored its result.
    int32_t error = -1;
    MeshFileWriteMVMESH(folder.W("deck.mvmesh"), StrW(u"deck"), mesh.levels, mesh.materials, 0, &error);
    ASSERT_EQ(error, 0);
    MeshDesign design(&manager, folder.W("horn.wav"), folder.W("deck.mvmesh"), &error);
    ASSERT_EQ(error, 0);
    SimBoatSave(folder.W("meshed.mvshp"), &design, &error);
    ASSERT_EQ(error, 0);
    CSimBoat boat(&manager, StrW(), StrW(), nullptr, RECT{});
    SimBoatLoad(folder.W("meshed.mvshp"), &boat, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(boat.GetVisualCount(), 1);
    // The list holds base pointers; the cast gives null for another kind of visual. The count
    // asserted before it keeps index 0 in range.
    auto* visual = dynamic_cast<CSimMeshVisual*>(boat.visuals.items[0]);
    ASSERT_NE(visual, nullptr);
    EXPECT_TRUE(visual->name.EqualsChars(u"deck"));
    // Just the last path component is compared, because the folder differs from run to run.
    EXPECT_TRUE(PathGetFileName(visual->fileName).EqualsChars(u"deck.mvmesh"));
    EXPECT_NE(visual->GetMesh(), nullptr);
    // The mesh's first level stands in the extents: its vertices reach x = 2.
    boat.CalcExtents();
    // Without a loaded mesh the extents would keep their large negative start value, so 2 also
    // proves that the vertices arrived.
    EXPECT_EQ(boat.foremostPoint.x, 2);
}

TEST_F(SimBoatDeviceTest, TheSpinnakerPolesMeshesReadBackOntoItsGybeFrame) {
    MakeDevice();
    Loaded mesh;
    mesh.levels.Append(Level(3, {0, 1, 2}, {{0, 0, 3}}));
    mesh.materials.Append(Material());
    int32_t error = -1;
    MeshFileWriteMVMESH(folder.W("fitting.mvmesh"), StrW(u"fitting"), mesh.levels, mesh.materials, 0, &error);
    ASSERT_EQ(error, 0);
    {
        // The inner block destroys the source and then the design before loading starts, so what
        // the boat shows later can come from the file alone.
        CDsgnBoat design(&manager, StrW());
        IDsgnSpinnakerPole* pole = design.CreateMast(nullptr)->CreateSpinnakerPole(nullptr, nullptr);
        const StrW file = folder.W("fitting.mvmesh");
        ASSERT_NE(pole->AddMesh(&file, &file, &error), nullptr);
        CDsgnBoatSource source(&design);
        SimBoatSave(folder.W("pole.mvshp"), &source, &error);
        ASSERT_EQ(error, 0);
    }
    CSimBoat boat(&manager, StrW(), StrW(), nullptr, RECT{});
    SimBoatLoad(folder.W("pole.mvshp"), &boat, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(boat.mast, nullptr);
    CSimSpinnakerPole* pole = boat.mast->spinnakerPole;
    ASSERT_NE(pole, nullptr);
    // The design adds the mesh to the pole itself, yet after loading it sits one frame lower, so
    // code looking for the fittings must go to gybeFrame.
    EXPECT_EQ(pole->GetVisualCount(), 0);
    ASSERT_EQ(pole->gybeFrame->GetVisualCount(), 1) << "the pole's fittings turn with its gybe frame";
    EXPECT_NE(dynamic_cast<CSimMeshVisual*>(pole->gybeFrame->visuals.items[0]), nullptr);
}

} // namespace
