// The wind-turbine design built into a running scene through its exported files, built again over
// the first, and taken out by DeleteSim; a broken file builds nothing.
#include "SimDsgn/WindTurbine/DsgnWindTurbine.h"

#include "phys/WindTurbines/PhysWindTurbine.h"
#include "SimObj/WindTurbines/SimWindTurbine.h"

#include "Sim/Scene/SceneSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Exports a wind-turbine design to files, builds simulated objects from them and checks what the
// scene, the design and the folder hold afterwards. The path handed over ends in .wdsg, while the
// exported data lies beside it in Temp.mvwnd and Temp.mvwndphys; CreateSim takes the same path, so
// ExportSim has to run first. Error variables start at -1, so a call that reports nothing fails
// the check for 0.
class DsgnWindTurbineSimTest : public StartedLibrary {
protected:
    TempFolder folder;
};

TEST_F(DsgnWindTurbineSimTest, TheTurbineRunsInTheSceneUntilDeleteSim) {
    SceneHolder holder;
    {
        // The inner block ends the turbine's life before that of the holder, whose manager it was
        // built with.
        CDsgnWindTurbine turbine(holder.manager);
        CDsgnNacelle* nacelle = turbine.CreateNacelle(nullptr);
        const SFloat2 rotor[2] = {{0, 0}, {20, 2}};
        nacelle->AddLookupVRotor(&rotor[0]);
        nacelle->AddLookupVRotor(&rotor[1]);
        nacelle->CreateHub(nullptr);
        int32_t error = -1;
        const StrW path = folder.W("Temp.wdsg");
        turbine.ExportSim(&path, &error);
        ASSERT_EQ(error, 0);
        const SDouble2 geo = {0.9, 0.1};
        // Counted before anything is simulated, so this is the level a complete removal must
        // return to.
        const int32_t before = holder.scene->GetDrvFrameCount();
        turbine.CreateSim(&path, holder.scene, &geo, 0, &error);
        ASSERT_EQ(error, 0);
        ASSERT_NE(turbine.SimTurbine(), nullptr);
        ASSERT_NE(turbine.SimTurbine()->nacelle, nullptr);
        EXPECT_NE(turbine.SimTurbine()->nacelle->hub, nullptr);
        EXPECT_EQ(turbine.SimTurbine()->GetGeoPosition()->x, 0.9);
        EXPECT_GT(holder.scene->GetDrvFrameCount(), before);
        SFrameTime frame = FrameOf(0.05f);
        holder.scene->Start(&frame);
        for (int i = 0; i < 20; ++i) {
            frame.ticks += 1;
            holder.scene->Update(&frame);
        }
        EXPECT_EQ(turbine.PhysTurbine()->scene, holder.scene);
        EXPECT_EQ(turbine.SimTurbine()->nacelle->hub->GetParent(), turbine.SimTurbine()->nacelle);

        // No DeleteSim comes between the two builds. Frames left over from the first would keep
        // the count above `before` after the single DeleteSim below.
        turbine.CreateSim(&path, holder.scene, &geo, 0, &error);
        ASSERT_EQ(error, 0);
        const int32_t built = holder.scene->GetDrvFrameCount();
        turbine.DeleteSim();
        EXPECT_EQ(holder.scene->GetDrvFrameCount(), before);
        EXPECT_LT(holder.scene->GetDrvFrameCount(), built);
        EXPECT_EQ(turbine.SimTurbine(), nullptr);

        // Only the physics file is spoilt; Temp.mvwnd stays as exported. Both turbines must still
        // end up null, not just the physical one.
        folder.Write("Temp.mvwndphys", "broken");
        turbine.CreateSim(&path, holder.scene, &geo, 0, &error);
        EXPECT_NE(error, 0);
        EXPECT_EQ(turbine.SimTurbine(), nullptr);
        EXPECT_EQ(turbine.PhysTurbine(), nullptr);
        holder.scene->Stop();
    }
}

// Another design's export whose physics file cannot be put in place keeps the old pair whole.
TEST_F(DsgnWindTurbineSimTest, AnExportThatCannotReplaceThePhysicsFileKeepsTheOldPair) {
    SceneHolder holder;
    const auto exportAs = [&holder](const char16_t* name, const StrW& path, int32_t* error) {
        CDsgnWindTurbine turbine(holder.manager);
        const StrW text(name);
        turbine.SetName(&text);
        turbine.ExportSim(&path, error);
    };
    const StrW path = folder.W("Temp.wdsg");
    int32_t error = -1;
    exportAs(u"Turbine A", path, &error);
    ASSERT_EQ(error, 0);
    std::filesystem::permissions(folder.Path("Temp.mvwndphys"), std::filesystem::perms::owner_read);
    // Read before the second export, as the reference for its result. The designs differ in name,
    // so a replaced file can be told from the old one.
    const std::string oldSim = folder.Read("Temp.mvwnd"), oldPhys = folder.Read("Temp.mvwndphys");
    exportAs(u"Turbine B", path, &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(folder.Read("Temp.mvwnd"), oldSim);
    EXPECT_EQ(folder.Read("Temp.mvwndphys"), oldPhys);
    // With position 0, rfind matches only at the start of a name, which makes this a prefix test.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".~kv", 0), std::string::npos)
            << "temporary file left: " << entry.path();
}

} // namespace
