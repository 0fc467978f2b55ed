// Shared pieces of the floater and wind-turbine design file tests: a started library with a device,
// its mesh manager, a mesh file in a temporary folder and GUIDs counted from 1.
#pragma once

#include "SimDsgn/DsgnTestSupport.h"

#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/MeshFixtures.h"
#include "support/KDQTextForm.h"

#include <gtest/gtest.h>

class DsgnObjectFileTest : public meshtest::MeshDeviceTest {
protected:
    void SetUp() override {
        meshtest::MeshDeviceTest::SetUp();
        MakeDevice();
        meshtest::Loaded mesh;
        mesh.levels.Append(meshtest::Level(3, {0, 1, 2}, {{0, 0, 3}}));
        mesh.materials.Append(meshtest::Material());
        int32_t error = -1;
        MeshFileWriteMVMESH(folder.W("hull.mvmesh"), StrW(u"hull"), mesh.levels, mesh.materials, 0, &error);
        ASSERT_EQ(error, 0);
    }

    // The lines with the first that holds `from` changed, written as a text-form file.
    void WriteEdited(const std::string& name, std::vector<std::string> lines, const std::string& from,
                     const std::string& to) const {
        EXPECT_TRUE(KDQReplaceInLines(lines, from, to)) << from;
        KDQWriteTextForm(folder, name, lines);
    }

    DsgnCountingGuids guids;
};
