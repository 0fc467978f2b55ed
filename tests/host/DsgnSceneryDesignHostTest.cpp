// The scenery design driven through its C++ interfaces over libKorvanel.so: a design on a manager
// without a window, terrain filled, objects and trees added, ground asked and a tree picked.
#include "HostSupport.h"

#include "korvanel/DsgnScenery.hpp"
#include "korvanel/foundation/StringLists.hpp"
#include "korvanel/bitmap/Bitmaps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A 24-bit BMP of width x 32 pixels, grey by column.
void WriteIconSheet(const std::string& path, int32_t width) {
    const int32_t height = 32, row = (width * 3 + 3) & ~3;
    std::vector<uint8_t> b = {'B', 'M'};
    auto put32 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    auto put16 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    put32(uint32_t(54 + row * height));
    put32(0);
    put32(54);
    put32(40);
    put32(uint32_t(width));
    put32(uint32_t(height));
    put16(1);
    put16(24);
    put32(0);
    put32(uint32_t(row * height));
    put32(0), put32(0), put32(0), put32(0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            b.insert(b.end(), {uint8_t(x), uint8_t(x), uint8_t(x)});
        b.resize(b.size() + size_t(row - width * 3));
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class HostDsgnSceneryDesign : public HostStartedTest {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        HostStartedTest::SetUp();
        manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(manager, nullptr);
        WriteIconSheet(folder.root + "/icons.bmp", 320);
    }
    void TearDown() override {
        ObjectDelete(reinterpret_cast<KvObject*>(manager));
        HostStartedTest::TearDown();
    }
    KvDsgnScenery* Create(const std::string& sheet) {
        StrW* work = HostStr(folder.root);
        StrW* icons = HostStr(folder.root + "/" + sheet);
        StrW* marker = HostStr(folder.root + "/marker.mesh");
        KvDsgnScenery* made = DsgnSceneryCreate(manager, work, icons, marker);
        StrWDelete(marker);
        StrWDelete(icons);
        StrWDelete(work);
        return made;
    }
    HostTempFolder folder;
    KvSimManager* manager = nullptr;
};

TEST_F(HostDsgnSceneryDesign, TerrainObjectsTreesGroundAndPicking) {
    KvDsgnScenery* handle = Create("icons.bmp");
    ASSERT_NE(handle, nullptr);
    IDsgnScenery* design = KvInterfaceOf<IDsgnScenery>(handle);
    // It is a scenery too: the handle converts to the base interface at the same address.
    EXPECT_EQ(static_cast<ISimBaseScenery*>(design), KvInterfaceOf<ISimBaseScenery>(handle));
    const SDouble3 origin = {0.9, 0.1, 0};
    design->SetOrigin(&origin);

    // A square of 200 m rising to the east: height 0.1 x.
    const IOVertexStruct vertices[4] = {{{-100, -100, -10}, {0, 0, 1}, {0, 0}, -1},
                                        {{100, -100, 10}, {0, 0, 1}, {1, 0}, -1},
                                        {{100, 100, 10}, {0, 0, 1}, {1, 1}, -1},
                                        {{-100, 100, -10}, {0, 0, 1}, {0, 1}, -1}};
    const IOFaceStruct triangles[2] = {{0, 1, 2}, {0, 2, 3}};
    KvStrWList* names = StrWListCreate();
    int32_t error = -1;
    design->GetTerrainMesh()->AddGeometry(vertices, 4, triangles, 2, KvStrWListOf(names), &error);
    EXPECT_EQ(error, 0);

    // Ground 30 m east of the origin: 3 m up the slope, plus the curvature of the earth.
    const SDouble4x4* horToGlb = design->GetMatrixHorToGlb();
    auto global = [&](double x, double y, double z) {
        SDouble3 g;
        for (int c = 0; c < 3; ++c)
            (&g.x)[c] = x * horToGlb->m[0][c] + y * horToGlb->m[1][c] + z * horToGlb->m[2][c] + horToGlb->m[3][c];
        return g;
    };
    const SDouble3 east = global(30, 0, 50);
    float height = 0;
    ASSERT_TRUE(design->GetGroundHeight(&east, &height));
    EXPECT_NEAR(height, 3 + 900 / (2 * 6371007.181), 1e-3);
    SFloat3 normal{};
    EXPECT_TRUE(design->GetGroundHeightAndNormal(&east, &height, &normal));
    const SDouble3 far = global(500, 0, 0);
    EXPECT_FALSE(design->GetGroundHeight(&far, &height));

    // Objects and groups; a static object without a file stays unloaded.
    StrW* house = HostStr("house.mvobj");
    const SDouble3 at = {0.9, 0.1, 4};
    IDsgnSceneryObject* object = design->AddObjectStatic(&at, house, nullptr, &error);
    EXPECT_EQ(error, 0);
    auto* placed = static_cast<IDsgnSceneryObjectStatic*>(object);
    placed->SetRotation(0, 0, 1);
    EXPECT_EQ(placed->GetRz(), 1.0f);
    EXPECT_EQ(object->GetSimFrame(), nullptr);
    EXPECT_EQ(design->GetObjectCount(), 1);
    design->GetRootFolder()->CreateFolder(*house)->AddObject(object);
    EXPECT_EQ(object->GetFolder()->GetParent(), design->GetRootFolder());
    StrWDelete(house);

    // A tree at the origin standing on the slope; a ray from the west through its crossed quads hits it.
    const SDouble3 treeAt = global(0, 0, 0);
    const SFloat3 up = {0, 0, 1};
    IDsgnTree* tree = design->AddTree(&treeAt, 2, 6, &up, 0, 1, -1);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(design->GetSingleTreeGroup()->GetTreeCount(), 1);

    KvQ3DPickedFaceArray* faces = Q3DPickedFaceArrayCreate();
    // The array's handle is its CObject, the class's only base.
    auto* array = reinterpret_cast<CQ3DPickedFaceArray*>(faces);
    const SSimPickRay across = {{-20, 0.5, 3}, {1, 0, 0}, {0, 1000, 1}, false};
    design->PickTrees(&across, 8, array);
    ASSERT_EQ(Q3DPickedFaceArrayGetCount(faces), 1);
    EXPECT_EQ(Q3DPickedFaceArrayGetFace(faces, 0)->object, static_cast<void*>(tree));
    EXPECT_NEAR(Q3DPickedFaceArrayGetFace(faces, 0)->distance, 20, 1e-3);
    const SSimPickRay between = {{0.5, 0.5, 20}, {0, 0, -1}, {0, 1000, 1}, false};
    Q3DPickedFaceArrayClear(faces);
    design->PickTrees(&between, 8, array);
    EXPECT_EQ(Q3DPickedFaceArrayGetCount(faces), 0);
    ObjectDelete(reinterpret_cast<KvObject*>(faces));
    ObjectDelete(reinterpret_cast<KvObject*>(names));
    IDsgnSceneryChartIcons* icons = design->GetChartIcons();
    EXPECT_EQ(icons->GetIconCount(), 10);
    EXPECT_EQ(icons->GetIcon(10), nullptr);
    KvBmp32* bitmap = Bmp32Create(1, 1, false);
    icons->GetIcon(2)->DrawToBmp(KvInterfaceOf<IBmp32>(bitmap));
    EXPECT_EQ(KvInterfaceOf<IBmp32>(bitmap)->GetWidth(), 32);
    EXPECT_EQ(KvInterfaceOf<IBmp32>(bitmap)->GetScanLine(0)[5] & 0xFFu, 69u); // column 64 + 5
    ObjectDelete(reinterpret_cast<KvObject*>(bitmap));
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}

TEST_F(HostDsgnSceneryDesign, ASheetTooSmallIsRefused) {
    WriteIconSheet(folder.root + "/narrow.bmp", 319);
    EXPECT_EQ(Create("narrow.bmp"), nullptr);
    EXPECT_EQ(DsgnSceneryCreate(nullptr, nullptr, nullptr, nullptr), nullptr);
}

} // namespace
