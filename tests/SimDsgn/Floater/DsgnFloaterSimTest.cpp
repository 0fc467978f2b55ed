// The floater design built into a running scene through its exported files: the box floats half
// under water, settles there again after a lift, and DeleteSim takes it out of the scene.
#include "SimDsgn/Floater/DsgnFloater.h"

#include "SimDsgn/Floater/FloaterFixtures.h"

#include "phys/Floaters/PhysFloater.h"
#include "SimObj/Floaters/SimFloater.h"

#include "Sim/Scene/SceneSupport.h"
#include "foundation/maths/Vectors.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Takes a box from design to running simulation: ExportSim writes the files, CreateSim builds the
// sim and physics floaters from them into a scene, and DeleteSim removes them again. The first
// test follows that path through a lift, a rebuild and a failed build. The second stays with the
// files and checks that an export which fails halfway leaves the earlier pair as it was.
class DsgnFloaterSimTest : public StartedLibrary {
protected:
    // Height of the floater's origin above the sea.
    static double Height(SceneHolder& holder, CSimFloater* floater) {
        // Global positions are measured from the planet's centre, so the height is the length of
        // the vector less the sea level radius.
        return VecLength_d3(*floater->GetGlobalPosition()) - holder.scene->GetSeaLevelRadius();
    }
    TempFolder folder;
};

TEST_F(DsgnFloaterSimTest, TheBoxOfItsOwnDisplacementSettlesHalfUnderWater) {
    SceneHolder holder;
    {
        CDsgnFloater floater(holder.manager);
        FloaterBox().SetOn(floater);
        // Moments of a solid box, mass / 12 times the sum of the squares of the two other sides: 1
        // + 1 = 2 about x, 4 + 1 = 5 about y and z. The mass of 1024 equals the water displaced at
        // half depth, so the box should come to rest with its origin at sea level.
        const SFloat3 cg = {0, 0, 0}, inertia = {1024 * 2.0f / 12, 1024 * 5.0f / 12, 1024 * 5.0f / 12};
        floater.SetMassCGInertia(1024, &cg, &inertia);
        // Starting from -1 makes a call that never writes its error fail the check for 0.
        int32_t error = -1;
        const StrW path = folder.W("Temp.fdsg");
        floater.ExportSim(&path, &error);
        ASSERT_EQ(error, 0);
        const SDouble2 geo = {0.9, 0.1};
        floater.CreateSim(&path, holder.scene, &geo, 0.5f, &error);
        ASSERT_EQ(error, 0);
        ASSERT_NE(floater.SimFloater(), nullptr);
        ASSERT_EQ(holder.scene->GetFloaterCount(), 1);
        CSimFloater* sim = floater.SimFloater();

        SFrameTime frame = FrameOf(0.05f);
        holder.scene->Start(&frame);
        const SDouble3 at = *sim->GetGlobalPosition();
        // Scaling the whole vector moves the box straight up, away from the planet's centre,
        // whatever its place on the globe: a factor of 1 + 0.3 / length adds 0.3 m.
        const double lift = 1 + 0.3 / VecLength_d3(at);
        const SDouble3 lifted = {at.x * lift, at.y * lift, at.z * lift};
        sim->SetGlobalPosition(&lifted);
        EXPECT_NEAR(Height(holder, sim), 0.3, 1e-3);
        for (int i = 0; i < 400; ++i) { // 20 s
            frame.ticks += 1;
            holder.scene->Update(&frame);
        }
        EXPECT_NEAR(Height(holder, sim), 0, 0.02) << "the bottom 0.5 m under water";

        // A second build replaces the first.
        floater.CreateSim(&path, holder.scene, &geo, 0.5f, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(holder.scene->GetFloaterCount(), 1);
        floater.DeleteSim();
        EXPECT_EQ(holder.scene->GetFloaterCount(), 0);
        EXPECT_EQ(floater.SimFloater(), nullptr);
        EXPECT_EQ(floater.PhysFloater(), nullptr);

        // A missing physics file leaves nothing built.
        folder.Write("Temp.mvfltphys", "broken");
        floater.CreateSim(&path, holder.scene, &geo, 0.5f, &error);
        EXPECT_NE(error, 0);
        EXPECT_EQ(floater.SimFloater(), nullptr);
        EXPECT_EQ(floater.PhysFloater(), nullptr);
        EXPECT_EQ(holder.scene->GetFloaterCount(), 0);
        holder.scene->Stop();
    }
}

// Another design's export whose physics file cannot be put in place keeps the old pair whole.
TEST_F(DsgnFloaterSimTest, AnExportThatCannotReplaceThePhysicsFileKeepsTheOldPair) {
    // A fresh design per call, so the two exports differ in nothing but the name.
    const auto exportAs = [](const char16_t* name, const StrW& path, int32_t* error) {
        CDsgnFloater floater(nullptr);
        FloaterBox().SetOn(floater);
        const StrW text(name);
        floater.SetName(&text);
        floater.ExportSim(&path, error);
    };
    const bool asFolder[] = {false, true};
    for (const bool folderInPlace : asFolder) {
        SCOPED_TRACE(folderInPlace ? "a folder in the physics file's place" : "read-only physics file");
        // A folder for this case alone, as the blocked physics file of one case would disturb the
        // first export of the next.
        TempFolder here;
        const StrW path = here.W("Temp.fdsg");
        int32_t error = -1;
        exportAs(u"Buoy A", path, &error);
        ASSERT_EQ(error, 0);
        if (folderInPlace) {
            std::filesystem::remove(here.Path("Temp.mvfltphys"));
            here.MakeFolder("Temp.mvfltphys");
        } else {
            // The given permissions replace the old set, so no right to write remains.
            std::filesystem::permissions(here.Path("Temp.mvfltphys"), std::filesystem::perms::owner_read);
        }
        // The sim file itself could be replaced without trouble; finding it unchanged shows that
        // the export does not leave a new sim file beside an old physics file.
        const std::string oldSim = here.Read("Temp.mvflt");
        const std::string oldPhys = folderInPlace ? std::string() : here.Read("Temp.mvfltphys");
        exportAs(u"Buoy B", path, &error);
        EXPECT_NE(error, 0);
        EXPECT_EQ(here.Read("Temp.mvflt"), oldSim);
        if (!folderInPlace) {
            EXPECT_EQ(here.Read("Temp.mvfltphys"), oldPhys);
        }
        // A failed export must also clear up its temporary files; rfind with position 0 matches
        // the prefix at the start of a name only.
        for (const auto& entry : std::filesystem::directory_iterator(here.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".~kv", 0), std::string::npos)
                << "temporary file left: " << entry.path();
    }
}

} // namespace
