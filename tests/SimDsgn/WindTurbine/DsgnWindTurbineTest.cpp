// The wind-turbine design's parts: blades placed from the hub and rebuilt only on a change, the
// nacelle and hub replaced rather than orphaned, lookup tables, bad indices and a blade mesh that
// does not load.
#include "SimDsgn/WindTurbine/DsgnWindTurbine.h"

#include "SimDsgn/Floater/FloaterFileSupport.h"

#include "SimObj/WindTurbines/SimWindTurbine.h"

#include "foundation/core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives the design tree of turbine, nacelle, hub and blades and compares it with the simulated
// frames that mirror it. The tests start from MakeHub, which stores the turbine in the fixture and
// returns its hub; blades are added afterwards and get their simulated twins from the mesh chosen
// there. Tests that watch the modified flag clear it first, because building the design may have
// set it.
class DsgnWindTurbineTest : public DsgnObjectFileTest {
protected:
    void TearDown() override {
        // The turbine holds a pointer to the base fixture's manager, so it has to go before the
        // base tears down.
        turbine.reset();
        DsgnObjectFileTest::TearDown();
    }
    // A turbine with nacelle and hub whose blades show the test's mesh, 2 m from the axis.
    CDsgnHub* MakeHub() {
        turbine = std::make_unique<CDsgnWindTurbine>(&manager);
        // The turbine's tree keeps the nacelle and hub. The returned pointer is good only while
        // that hub stays in place.
        CDsgnHub* hub = turbine->CreateNacelle(nullptr)->CreateHub(nullptr);
        const StrW mesh = folder.W("hull.mvmesh");
        hub->SetBladeMeshFileName(&mesh);
        hub->SetBladeRadius(2);
        return hub;
    }
    // Each simulated blade's angle about the hub's x axis, from its matrix, in [0, 2 pi).
    static std::vector<double> BladeAngles(CDsgnHub* hub) {
        std::vector<double> angles;
        // The cast is unchecked: it relies on the hub having a simulated twin and on that twin
        // being a CSimHub.
        auto* simHub = static_cast<CSimHub*>(hub->CDsgnFrame::GetSimFrame());
        for (int32_t i = 0; i < simHub->blades.count; ++i) {
            const SDouble4x4& m = *simHub->blades[i]->GetMatrix();
            // Row 1 is the blade's y axis, which a turn by a about x makes (0, cos a, sin a), so
            // atan2 of its z and y gives a back.
            double angle = std::atan2(m.m[1][2], m.m[1][1]);
            // atan2 yields -pi to pi, so a blade at 4 pi / 3 reads as -2 pi / 3 and is lifted by 2
            // pi. The small tolerance keeps a rounding error just below zero near 0 instead of
            // turning it into nearly 2 pi.
            angles.push_back(angle < -1e-6 ? angle + 2 * M_PI : angle);
        }
        return angles;
    }
    std::unique_ptr<CDsgnWindTurbine> turbine;
};

TEST_F(DsgnWindTurbineTest, BladesStandAtEqualAnglesAndFollowTheirCount) {
    CDsgnHub* hub = MakeHub();
    for (int i = 0; i < 3; ++i)
        hub->AddBlade(nullptr);
    const std::vector<double> three = BladeAngles(hub);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_NEAR(three[0], 0, 1e-6);
    EXPECT_NEAR(three[1], 2 * M_PI / 3, 1e-6);
    EXPECT_NEAR(three[2], 4 * M_PI / 3, 1e-6);
    auto* simHub = static_cast<CSimHub*>(hub->CDsgnFrame::GetSimFrame());
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(hub->GetBlade(i)->CDsgnFrame::GetSimFrame(), simHub->blades[i]);
        EXPECT_TRUE(GUIDEquals(simHub->blades[i]->guid, *hub->GetBlade(i)->CDsgnFrame::GetGUID()));
    }
    // The translation sits in the matrix's last row. MakeHub sets no BladeX, so 1.25 is the value
    // a new hub starts with.
    EXPECT_NEAR(simHub->blades[1]->GetMatrix()->m[3][0], 1.25, 1e-6) << "BladeX";
    CDsgnBlade* last = hub->GetBlade(2);
    // Removing the middle blade moves the last one from index 2 to index 1 and from 4 pi / 3 to
    // pi, as two blades stand half a turn apart.
    hub->DeleteBlade(1);
    const std::vector<double> two = BladeAngles(hub);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two[0], 0, 1e-6);
    EXPECT_NEAR(two[1], M_PI, 1e-6);
    EXPECT_EQ(hub->GetBlade(1), last);
    EXPECT_EQ(hub->GetChildCount(), 2) << "the deleted blade left the tree";
}

TEST_F(DsgnWindTurbineTest, OnlyAChangeRebuildsTheBladesAndMarksTheDocument) {
    CDsgnHub* hub = MakeHub();
    hub->AddBlade(nullptr);
    auto* simHub = static_cast<CSimHub*>(hub->CDsgnFrame::GetSimFrame());
    CSimBlade* before = simHub->blades[0];
    // A separate string object with equal text, so the setter has to compare contents to see that
    // nothing changed.
    const StrW sameMesh = *hub->GetBladeMeshFileName();
    // These repeat the values already in force: the starting BladeX of 1.25, and the radius and
    // mesh from MakeHub.
    const std::function<void()> same[] = {[&] { hub->SetBladeX(1.25f); }, [&] { hub->SetBladeRadius(2); },
                                          [&] { hub->SetBladeMeshFileName(&sameMesh); }};
    for (const auto& set : same) {
        turbine->SetModified(false);
        set();
        EXPECT_FALSE(turbine->IsModified());
        EXPECT_EQ(simHub->blades[0], before);
    }
    hub->SetDirection(1);
    EXPECT_TRUE(turbine->IsModified()) << "the direction marks the document always";
    turbine->SetModified(false);
    // After a real change the new position is checked and `before` is left alone, since a rebuild
    // may have made that pointer stale.
    hub->SetBladeX(0.5f);
    EXPECT_TRUE(turbine->IsModified());
    ASSERT_EQ(simHub->blades.count, 1);
    EXPECT_NEAR(simHub->blades[0]->GetMatrix()->m[3][0], 0.5, 1e-6);
}

TEST_F(DsgnWindTurbineTest, LookupTablesKeepTheirOrderAndLeaveTheDocumentAlone) {
    // The returned hub is not needed, but the call creates the turbine and the nacelle used next.
    MakeHub();
    CDsgnNacelle* nacelle = turbine->GetNacelle();
    turbine->SetModified(false);
    const SFloat2 pairs[3] = {{3, 0.1f}, {8, 0.4f}, {12, 0.9f}};
    for (const SFloat2& pair : pairs) {
        nacelle->AddLookupPitch(&pair);
        nacelle->AddLookupPower(&pair);
        nacelle->AddLookupVRotor(&pair);
    }
    // Deleting index 1 takes out the pair at 8, so 12 moves down to index 1 and index 2 becomes
    // invalid. The other two tables get one index just past the end and one below zero.
    nacelle->DeleteLookupPitch(1);
    nacelle->DeleteLookupPower(3);
    nacelle->DeleteLookupVRotor(-1);
    EXPECT_FALSE(turbine->IsModified());
    ASSERT_EQ(nacelle->GetLookupPitchCount(), 2);
    EXPECT_EQ(nacelle->GetLookupPitch(1)->x, 12);
    EXPECT_EQ(nacelle->GetLookupPowerCount(), 3) << "an index past the end deletes nothing";
    EXPECT_EQ(nacelle->GetLookupVRotorCount(), 3);
    EXPECT_EQ(nacelle->GetLookupPitch(2), nullptr);
    EXPECT_EQ(nacelle->GetLookupPower(-1), nullptr);
}

TEST_F(DsgnWindTurbineTest, BadIndicesAndForeignBladesChangeNothing) {
    CDsgnHub* hub = MakeHub();
    hub->AddBlade(nullptr);
    CDsgnWindTurbine other(&manager);
    // A valid blade of another turbine under the same manager; only its owner tells it apart from
    // one of this hub's blades.
    CDsgnBlade* foreign = other.CreateNacelle(nullptr)->CreateHub(nullptr)->AddBlade(nullptr);
    turbine->SetModified(false);
    hub->DeleteBlade(1);
    hub->DeleteBlade(-1);
    hub->RemoveBlade(foreign);
    hub->RemoveBlade(nullptr);
    EXPECT_EQ(hub->GetBladeCount(), 1);
    EXPECT_FALSE(turbine->IsModified());
    EXPECT_EQ(hub->GetBlade(1), nullptr);
    EXPECT_EQ(hub->GetBlade(-1), nullptr);
    // The counterpart to the refused calls: RemoveBlade does work on a blade the hub owns.
    hub->RemoveBlade(hub->GetBlade(0));
    EXPECT_EQ(hub->GetBladeCount(), 0);
    CDsgnWindTurbine bare(&manager);
    bare.SetModified(false);
    bare.DestroyNacelle();
    EXPECT_FALSE(bare.IsModified());
}

TEST_F(DsgnWindTurbineTest, ASecondNacelleOrHubReplacesTheFirstWithItsSimulatedTwin) {
    CDsgnHub* hub = MakeHub();
    hub->AddBlade(nullptr);
    CDsgnNacelle* nacelle = turbine->GetNacelle();
    // From here on `hub` may be stale, so the checks go through the nacelle and the new pointer.
    CDsgnHub* second = nacelle->CreateHub(nullptr);
    EXPECT_EQ(nacelle->GetHub(), second);
    EXPECT_EQ(nacelle->GetChildCount(), 1);
    // The simulated nacelle is counted as well, because an old hub could leave the design tree and
    // still hang in the simulated one.
    EXPECT_EQ(nacelle->CDsgnFrame::GetSimFrame()->GetChildCount(), 1);
    CDsgnNacelle* again = turbine->CreateNacelle(nullptr);
    EXPECT_EQ(turbine->GetNacelle(), again);
    EXPECT_EQ(turbine->GetChildCount(), 1);
    EXPECT_EQ(turbine->DisplayFrame()->GetChildCount(), 1);
    EXPECT_EQ(turbine->DisplayFrame()->nacelle, again->CDsgnFrame::GetSimFrame());
    turbine->DestroyNacelle();
    EXPECT_EQ(turbine->GetChildCount(), 0);
    EXPECT_EQ(turbine->DisplayFrame()->GetChildCount(), 0);
}

TEST_F(DsgnWindTurbineTest, ABladeMeshThatDoesNotLoadThrowsAndLeavesTheBladesUnlinked) {
    CDsgnHub* hub = MakeHub();
    hub->AddBlade(nullptr);
    hub->AddBlade(nullptr);
    const StrW missing = folder.W("missing.mvmesh");
    // Caught by hand because the message is examined too; the failure line is reached only when
    // nothing is thrown.
    try {
        hub->SetBladeMeshFileName(&missing);
        ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
        EXPECT_NE(std::u16string(e.GetMessage()).find(u"missing.mvmesh"), std::u16string::npos)
            << "the message names the missing file";
    }
    // The failed load costs only the simulated side: both design blades remain, with null links to
    // their twins.
    EXPECT_EQ(hub->GetBladeCount(), 2);
    EXPECT_EQ(hub->GetBlade(0)->CDsgnFrame::GetSimFrame(), nullptr);
    EXPECT_EQ(hub->GetBlade(1)->CDsgnFrame::GetSimFrame(), nullptr);
    EXPECT_EQ(static_cast<CSimHub*>(hub->CDsgnFrame::GetSimFrame())->blades.count, 0) << "no half rotor";
    // Without a mesh chosen the blades are design parts only.
    const StrW none;
    hub->SetBladeMeshFileName(&none);
    hub->AddBlade(nullptr);
    EXPECT_EQ(hub->GetBladeCount(), 3);
    EXPECT_EQ(hub->GetBlade(2)->CDsgnFrame::GetSimFrame(), nullptr);
}

} // namespace
