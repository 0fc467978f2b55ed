// The scenery design's terrain and vegetation interfaces as a host compiles them: the records' layout
// is that of the design file, and the interfaces are abstract engine objects.
#include "korvanel/DsgnScenery.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace {

TEST(HostDsgnSceneryInterface, TheTerrainRecordsKeepTheDesignFilesLayout) {
    EXPECT_EQ(sizeof(IOVertexStruct), 48u);
    EXPECT_EQ(offsetof(IOVertexStruct, Normal), 24u);
    EXPECT_EQ(offsetof(IOVertexStruct, BaseTex), 36u);
    EXPECT_EQ(offsetof(IOVertexStruct, Material), 44u);
    EXPECT_EQ(sizeof(IOFaceStruct), 12u);
    EXPECT_EQ(offsetof(IOFaceStruct, I2), 8u);
}

TEST(HostDsgnSceneryInterface, EveryInterfaceIsAnAbstractObject) {
    EXPECT_TRUE((std::is_abstract_v<IDsgnSceneryMesh> && std::is_base_of_v<CObject, IDsgnSceneryMesh>));
    EXPECT_TRUE((std::is_abstract_v<IDsgnSceneryBaseMaterial> && std::is_base_of_v<CObject, IDsgnSceneryBaseMaterial>));
    EXPECT_TRUE(
        (std::is_abstract_v<IDsgnSceneryDetailMaterial> && std::is_base_of_v<CObject, IDsgnSceneryDetailMaterial>));
    EXPECT_TRUE((std::is_abstract_v<IDsgnTree> && std::is_base_of_v<CObject, IDsgnTree>));
    EXPECT_TRUE((std::is_abstract_v<IDsgnTreeGroup> && std::is_base_of_v<CObject, IDsgnTreeGroup>));
}

} // namespace
