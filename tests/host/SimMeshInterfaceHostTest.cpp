// A mesh visual driven through its C++ interface over libKorvanel.so.
#include "HostSupport.h"

#include "korvanel/Sim.hpp"
#include "korvanel/SimMesh.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Creates a mesh visual with no manager and checks that it is still a usable object. Creation
// reports 0xc yet returns a handle, which keeps the file name, has no mesh and answers zero for
// its counts and bounds. Name and LOD mode can still be set and read back.
class HostSimMeshInterface : public HostStartedTest {};

TEST_F(HostSimMeshInterface, AVisualWithoutManagerAnswersThroughTheInterface) {
    StrW* file = HostStr("boat/hull.mvmesh");
    // Starts at a value other than the expected one, so the check proves that the call wrote it.
    int32_t error = -1;
    KvSimMeshVisual* handle = SimMeshVisualCreate(nullptr, file, &error);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(error, 0xc);
    ISimMeshVisual* visual = KvInterfaceOf<ISimMeshVisual>(handle);
    ASSERT_NE(visual->GetFileName(), nullptr);
    EXPECT_EQ(std::u16string(visual->GetFileName()->chars, size_t(visual->GetFileName()->length)), u"boat/hull.mvmesh");
    EXPECT_EQ(visual->GetMesh(), nullptr);
    EXPECT_EQ(visual->GetLODCount(), 0);
    EXPECT_EQ(visual->GetFaceCount(0), 0);
    EXPECT_EQ(visual->GetFrame(), nullptr);
    // Filled with ones first, so a radius of 0 shows that the call stored an empty bound.
    SFloat3 centre = {1, 1, 1};
    float radius = 1, extent = 1;
    visual->CalcBounds(centre, radius, extent);
    EXPECT_EQ(radius, 0.0f);
    EXPECT_EQ(visual->GetBoundingSphereRadius(), 0.0f);
    StrW* name = HostStr("hull");
    visual->SetName(*name);
    EXPECT_EQ(std::u16string(visual->GetName()->chars, size_t(visual->GetName()->length)), u"hull");
    visual->SetLODMode(2);
    EXPECT_EQ(visual->GetLODMode(), 2);
    StrWDelete(name);
    StrWDelete(file);
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}

} // namespace
