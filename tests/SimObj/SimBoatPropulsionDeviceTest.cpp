// The propulsion parts on their own frames: a design's engine and propeller show their meshes, the
// exported boat file carries them with names and matrices, and the loaded boat hangs them, and the
// engine sound, on the engine and the propeller.
#include "SimObj/BoatFile/BoatDesignSource.h"
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/Parts/SimFittings.h"
#include "SimObj/SimBoat.h"

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatSource.h"
#include "SimDsgn/Boat/DsgnPropulsion.h"

#include "Sim/Mesh/MeshFixtures.h"
#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/SimMeshVisual.h"
#include "Sim/Scene/SimStep.h"
#include "foundation/maths/Angles.h"
#include "foundation/text/TextHelpers.h"
#include "support/KDQTextForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace meshtest;

namespace {

// Follows an engine and a propeller from design to file to loaded boat. ExportDesign builds the
// design, checks its simulated frames and saves propulsion.mvshp; both tests call it first and
// then work from that file. One test reads the file's text form and compares mesh counts, the
// other loads a boat and compares names, matrices, visuals and sound before turning the propeller
// by one step. The positions kept in the fixture serve both as the design's input and as the
// expected result.
std::string PropulsionFramesAscii(const StrW& text) { return std::string(text.chars, text.chars + text.length); }

// ExportDesign returns void because the fatal assertions in it leave by a plain return. That ends
// just the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
class SimBoatPropulsionFramesTest : public MeshDeviceTest {
protected:
    // A design whose engine and propeller stand apart from the unit, each with a mesh of its own,
    // exported to propulsion.mvshp.
    void ExportDesign() {
        MakeDevice();
        Loaded mesh;
        mesh.levels.Append(Level(3, {0, 1, 2}, {{0, 0, 3}}));
        mesh.materials.Append(Material());
        int32_t error = -1;
        // Both files get the same geometry under different names; the file name is what later
        // tells the engine's visual from the propeller's.
        for (const char* name : {"block", "blade"}) {
            MeshFileWriteMVMESH(folder.W(std::string(name) + ".mvmesh"), StrW(u"mesh"), mesh.levels, mesh.materials, 0,
                                &error);
            ASSERT_EQ(error, 0);
        }
        // The design is local to this helper, so it is gone by the time a test loads the file.
        CDsgnBoat design(&manager, StrW());
        CDsgnSimpleScrewUnit* unit = design.CreateSimpleScrewUnit(nullptr);
        CDsgnSimpleEngine* engine = unit->GetEngine();
        CDsgnSimpleScrew* screw = engine->GetScrew();
        const StrW unitName(u"Drive"), engineName(u"Engine"), screwName(u"Propeller");
        unit->SetName(&unitName);
        engine->SetName(&engineName);
        screw->SetName(&screwName);
        engine->SetPos0(&enginePos);
        screw->SetPos0(&screwPos);
        // Only the path is set, and no wave is written here; the load test compares the file name
        // and does not play the sound.
        const StrW sound = folder.W("engine.wav");
        engine->SetSndEngine(&sound);
        const StrW block = folder.W("block.mvmesh"), blade = folder.W("blade.mvmesh");
        ASSERT_NE(engine->AddMesh(&block, &block, &error), nullptr);
        ASSERT_NE(screw->AddMesh(&blade, &blade, &error), nullptr);

        // The design view shows each mesh on its own part.
        auto* simUnit = static_cast<CSimSimpleScrewUnit*>(unit->GetSimFrame());
        // Compares addresses: the design parts must share the very frames nested in the unit, not
        // hold copies, or changes to a part would not show in the view.
        ASSERT_EQ(engine->GetSimFrame(), simUnit->engine);
        ASSERT_EQ(screw->GetSimFrame(), simUnit->engine->screw);
        EXPECT_EQ(simUnit->GetVisualCount(), 0);
        EXPECT_EQ(simUnit->engine->GetVisualCount(), 1);
        EXPECT_EQ(simUnit->engine->screw->GetVisualCount(), 1);
        EXPECT_TRUE(simUnit->engine->screw->name.EqualsChars(u"Propeller"));
        // Row 3 of the matrix holds the translation, so column 1 is the y offset, here 0.375.
        EXPECT_EQ(simUnit->engine->screw->matrix.m[3][1], double(screwPos.y));

        CDsgnBoatSource source(&design);
        SimBoatSave(folder.W("propulsion.mvshp"), &source, &error);
        ASSERT_EQ(error, 0);
    }

    // The values are sums of powers of two, exact in float and double, so the tests can compare
    // with EXPECT_EQ. The two positions differ, which exposes an engine and propeller that were
    // swapped.
    const SFloat3 enginePos = {0.25f, 0, -0.5f}, screwPos = {-0.125f, 0.375f, -0.75f};
};

TEST_F(SimBoatPropulsionFramesTest, TheExportWritesTheEnginesAndPropellersMeshes) {
    ASSERT_NO_FATAL_FAILURE(ExportDesign());
    const std::vector<std::string> lines = KDQTextFormLines(folder, "propulsion.mvshp");
    std::vector<std::string> counts; // the mesh counts of unit, engine and propeller, in file order
    bool inUnit = false;
    for (const std::string& line : lines) {
        // Once set, the flag stays set: counts ahead of the unit are skipped, while those of
        // everything after its opening line are collected.
        inUnit = inUnit || line.find(": CSimSimpleScrewUnit {") != std::string::npos;
        if (inUnit && line.find("MeshCount:") != std::string::npos)
            counts.push_back(line.substr(line.find("MeshCount:")));
    }
    const std::vector<std::string> expected = {"MeshCount: int32 = 0;", "MeshCount: int32 = 1;",
                                               "MeshCount: int32 = 1;"};
    // Has to come before the resize, which would otherwise pad a short list with empty strings.
    // The resize then drops the counts of parts that follow the propeller.
    ASSERT_GE(counts.size(), 3u);
    counts.resize(3);
    EXPECT_EQ(counts, expected);
}

TEST_F(SimBoatPropulsionFramesTest, TheLoadedEngineAndPropellerCarryTheirNamesMatricesMeshesAndSound) {
    ASSERT_NO_FATAL_FAILURE(ExportDesign());
    CSimBoat boat(&manager, StrW(), StrW(), nullptr, RECT{});
    int32_t error = -1;
    SimBoatLoad(folder.W("propulsion.mvshp"), &boat, &error);
    ASSERT_EQ(error, 0);
    CSimSimpleScrewUnit* unit = boat.simpleScrewUnit;
    ASSERT_NE(unit, nullptr);
    CSimSimpleEngine* engine = unit->engine;
    CSimSimpleScrew* screw = engine->screw;
    EXPECT_TRUE(unit->name.EqualsChars(u"Drive"));
    EXPECT_TRUE(engine->name.EqualsChars(u"Engine"));
    EXPECT_TRUE(screw->name.EqualsChars(u"Propeller"));
    EXPECT_FALSE(GUIDEquals(engine->guid, unit->guid)) << "the engine is a frame of its own";

    // The engine's own sound takes the wave, not the boat's looped sound.
    ASSERT_NE(engine->sound, nullptr);
    EXPECT_EQ(PropulsionFramesAscii(PathGetFileName(engine->sound->fileName)), "engine.wav");
    ASSERT_NE(boat.loopedSound, nullptr);
    // An empty name shows that the engine's wave did not also end up in the boat's looped sound.
    EXPECT_EQ(boat.loopedSound->fileName.length, 0);

    // One row per frame with its expected translation, visual count and mesh file. The unit's file
    // is empty because it has no visual to compare.
    const struct {
        CSimFrame* frame;
        SFloat3 pos;
        int32_t meshes;
        const char* file;
    } parts[] = {{unit, {0, 0, 0}, 0, ""}, {engine, enginePos, 1, "block.mvmesh"}, {screw, screwPos, 1, "blade.mvmesh"}};
    for (const auto& p : parts) {
        // Adds the frame's name to failure messages, as the three rows share the same assertions.
        SCOPED_TRACE(PropulsionFramesAscii(p.frame->name));
        EXPECT_EQ(p.frame->matrix.m[3][0], double(p.pos.x));
        EXPECT_EQ(p.frame->matrix.m[3][1], double(p.pos.y));
        EXPECT_EQ(p.frame->matrix.m[3][2], double(p.pos.z));
        EXPECT_EQ(p.frame->GetVisualCount(), p.meshes);
        // A wrong count has already been reported without stopping the test, so this skip keeps
        // items[0] from being read from an empty list.
        if (p.meshes == 0 || p.frame->GetVisualCount() != p.meshes)
            continue;
        auto* visual = dynamic_cast<CSimMeshVisual*>(p.frame->visuals.items[0]);
        ASSERT_NE(visual, nullptr);
        EXPECT_EQ(PropulsionFramesAscii(PathGetFileName(visual->fileName)), p.file);
    }

    // The blades turn with the propeller's frame, about its axle, where the file put it.
    SSimStep step = {};
    // The two step values must agree: 1 / 0.02 = 50. At a rotation speed of 10 the step turns the
    // propeller by 10 * 0.02 = 0.2 radians.
    step.dt = 0.02f;
    step.dtInverse = 50;
    screw->bladeCount = 0;
    screw->rotationSpeed = 10;
    screw->Update(&step);
    const SDouble4x4& turned = *screw->GetEffectiveMatrix();
    // A turn about the x axis puts the cosine, about 0.980, at [1][1] and the sine, about 0.199,
    // at [1][2]. The sine is taken without its sign, so the test leaves the direction of rotation
    // open.
    EXPECT_NEAR(turned.m[1][1], std::cos(0.2), 1e-6);
    EXPECT_NEAR(std::fabs(turned.m[1][2]), std::sin(0.2), 1e-6);
    // The turn must leave the translation alone; a rotation about the parent's origin would have
    // moved this offset away from 0.375.
    EXPECT_EQ(turned.m[3][1], double(screwPos.y));
}

} // namespace
