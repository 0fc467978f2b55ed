// Floater and wind-turbine designs through libKorvanel.so as a host sees them: a floater given a box
// hull reports its displaced mass and heave stiffness, is saved and its header read back alone; a
// turbine with three blades likewise.
#include "HostSupport.h"

#include "korvanel/DsgnFloater.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The manager lives from before each test body until after it, and the tests delete the designs
// they create before they end, so on a passing run no design outlives the manager it was made
// with.
class HostDsgnFloater : public HostStartedTest {
protected:
    void SetUp() override {
        HostStartedTest::SetUp();
        manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        ObjectDelete(reinterpret_cast<KvObject*>(manager));
        HostStartedTest::TearDown();
    }
    // StrW carries its length beside its characters, so the copy goes by that count and looks for
    // no terminator; the result compares directly with a char16_t literal.
    static std::u16string Text(const StrW& text) { return std::u16string(text.chars, size_t(text.length)); }

    KvSimManager* manager = nullptr;
    HostTempFolder temp;
};

TEST_F(HostDsgnFloater, AFloaterWithABoxHullIsSavedAndItsHeaderReadAlone) {
    KvDsgnFloater* handle = DsgnFloaterCreate(manager);
    ASSERT_NE(handle, nullptr);
    IDsgnFloater* floater = KvInterfaceOf<IDsgnFloater>(handle);
    StrW* name = HostStr("Buoy");
    floater->SetName(name);
    // 2 x 1 x 1 m about the origin, the water at its middle.
    const SFloat3 v[8] = {{-1, -0.5f, -0.5f}, {1, -0.5f, -0.5f}, {1, 0.5f, -0.5f}, {-1, 0.5f, -0.5f},
                          {-1, -0.5f, 0.5f},  {1, -0.5f, 0.5f},  {1, 0.5f, 0.5f},  {-1, 0.5f, 0.5f}};
    // Twelve triangles, two to a side, each wound counterclockwise seen from outside: 0, 2, 1 on
    // the bottom has its normal along -z, and 4, 5, 6 on the top along +z.
    const uint32_t faces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 3, 0, 4, 3, 4, 7};
    floater->SetCalcMesh(v, 8, faces, 36);
    // The immersed half is 2 x 1 x 0.5 = 1 cubic metre, so the mass in kg equals the water's
    // density, 1024.
    EXPECT_NEAR(floater->GetMassCalc(), 1024, 1e-2);
    // Heave stiffness is density times gravity times waterplane area: the box cuts the surface in
    // 2 x 1 = 2 square metres, which gives about 20084 N/m.
    EXPECT_NEAR(floater->GetHydroKz(), 1024 * 9.80665 * 2, 0.5);
    EXPECT_NEAR(floater->GetWaterline()->xMax - floater->GetWaterline()->xMin, 2, 1e-5);

    StrW* file = HostStr(temp.root + "/buoy.fdsg");
    int32_t error = -1;
    // The flags of saving and loading mean different things: true asks the save for text, while
    // true tells a load to refuse text. Saved with false, this file passes the strict reads below.
    DsgnFloaterSave1_0_0_0(file, handle, false, &error);
    ASSERT_EQ(error, 0);
    KvDsgnFloaterFileHeader* headerHandle = DsgnFloaterFileHeaderCreate();
    IDsgnFloaterFileHeader* header = KvInterfaceOf<IDsgnFloaterFileHeader>(headerHandle);
    DsgnFloaterLoadFileHeader(file, true, headerHandle, &error);
    ASSERT_EQ(error, 0);
    uint32_t version = 0;
    header->GetFileVersion(&version);
    EXPECT_EQ(version, 0x01000000u);
    EXPECT_EQ(StrWListGetCount(reinterpret_cast<KvStrWList*>(header->GetNames())), 9);
    EXPECT_EQ(Text(*floater->GetName()), u"Buoy");

    KvDsgnFloater* loaded = DsgnFloaterCreate(manager);
    DsgnFloaterLoad(file, true, loaded, &error);
    ASSERT_EQ(error, 0);
    EXPECT_NEAR(KvInterfaceOf<IDsgnFloater>(loaded)->GetMassCalc(), 1024, 1e-2);
    KvDsgnWindTurbine* turbine = DsgnWindTurbineCreate(manager);
    // With false the load does not insist on the binary form, so the refusal comes from the kind
    // of design in the file.
    DsgnWindTurbineLoad(file, false, turbine, &error);
    EXPECT_EQ(error, 0x10020) << "a floater file is no turbine file";
    ObjectDelete(reinterpret_cast<KvObject*>(turbine));

    ObjectDelete(reinterpret_cast<KvObject*>(loaded));
    ObjectDelete(reinterpret_cast<KvObject*>(headerHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    StrWDelete(file);
    StrWDelete(name);
}

TEST_F(HostDsgnFloater, ATurbineWithThreeBladesIsSavedAndItsHeaderReadAlone) {
    KvDsgnWindTurbine* handle = DsgnWindTurbineCreate(manager);
    ASSERT_NE(handle, nullptr);
    IDsgnWindTurbine* turbine = KvInterfaceOf<IDsgnWindTurbine>(handle);
    StrW* name = HostStr("Mill");
    turbine->SetName(name);
    IDsgnHub* hub = turbine->CreateNacelle(nullptr)->CreateHub(nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(hub->AddBlade(nullptr), nullptr);
    EXPECT_EQ(hub->GetBladeCount(), 3);
    // Blades count from 0, so 3 is one past the last: reading it answers null, and deleting an
    // index out of range leaves the three in place.
    EXPECT_EQ(hub->GetBlade(3), nullptr);
    hub->DeleteBlade(7);
    EXPECT_EQ(hub->GetBladeCount(), 3);

    StrW* file = HostStr(temp.root + "/mill.wdsg");
    int32_t error = -1;
    DsgnWindTurbineSave1_0_0_0(file, handle, true, &error);
    ASSERT_EQ(error, 0);
    KvDsgnWindTurbineFileHeader* headerHandle = DsgnWindTurbineFileHeaderCreate();
    IDsgnWindTurbineFileHeader* header = KvInterfaceOf<IDsgnWindTurbineFileHeader>(headerHandle);
    DsgnWindTurbineLoadFileHeader(file, false, headerHandle, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(StrWListGetCount(reinterpret_cast<KvStrWList*>(header->GetNames())), 9);
    // The slot still holds 0 from the read before, so a non-zero value must have been written by
    // this call.
    DsgnWindTurbineLoadFileHeader(file, true, headerHandle, &error);
    EXPECT_NE(error, 0) << "the text form refused on request";

    KvDsgnWindTurbine* loaded = DsgnWindTurbineCreate(manager);
    DsgnWindTurbineLoad(file, false, loaded, &error);
    ASSERT_EQ(error, 0);
    IDsgnNacelle* nacelle = KvInterfaceOf<IDsgnWindTurbine>(loaded)->GetNacelle();
    ASSERT_NE(nacelle, nullptr);
    ASSERT_NE(nacelle->GetHub(), nullptr);
    EXPECT_EQ(nacelle->GetHub()->GetBladeCount(), 3);

    ObjectDelete(reinterpret_cast<KvObject*>(loaded));
    ObjectDelete(reinterpret_cast<KvObject*>(headerHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    StrWDelete(file);
    StrWDelete(name);
}

} // namespace
