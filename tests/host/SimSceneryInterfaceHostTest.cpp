// The simulated scenery and the scenery file header driven through their C++ interfaces over
// libKorvanel.so.
#include "HostSupport.h"

#include "korvanel/KDQFile.hpp"
#include "korvanel/SimScenery.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives a scenery with no ground data through its setters and getters, then writes a scenery
// header file and loads it back. The second test goes through the disk: the structured writer
// stores named values, the loader fills a header object, and the getters must return what was
// written. The strings the tests create stay theirs to delete, while those returned by the GetName
// calls are just read.
class HostSimSceneryInterface : public HostStartedTest {};

// Copies by the stored length instead of looking for a terminator, so the result would keep an
// embedded zero and no longer depends on the library's string.
std::u16string SimSceneryInterfaceHostText(const StrW* s) {
    return std::u16string(s->chars, size_t(s->length));
}

TEST_F(HostSimSceneryInterface, OpenWaterAnswersThroughTheInterface) {
    ISimBaseScenery* scenery = KvInterfaceOf<ISimBaseScenery>(SimSceneryCreate(nullptr));
    ASSERT_NE(scenery, nullptr);
    EXPECT_EQ(scenery->GetProductID(), 29);
    EXPECT_EQ(scenery->GetDefaultHeight(), -1000.0f);
    EXPECT_EQ(scenery->GetHeightGrid(), nullptr);
    const SDouble3 point = {6371000.0, 0, 0};
    float height = 0;
    // With no height grid there is no ground to report, so the answer is false and height is not
    // looked at afterwards.
    EXPECT_FALSE(scenery->GetGroundHeight(&point, &height));
    StrW* name = HostStr("Bay");
    const SDouble2 position = {0.9, 0.1};
    scenery->AddBoatStartPosition(name, &position, 1.5f);
    scenery->SetName(name);
    scenery->SetSalinity(0.01f);
    const SFloat3 colour = {0.1f, 0.2f, 0.3f};
    scenery->SetWaterColor(&colour);
    EXPECT_EQ(SimSceneryInterfaceHostText(scenery->GetName()), u"Bay");
    EXPECT_EQ(scenery->GetSalinity(), 0.01f);
    EXPECT_EQ(scenery->GetWaterColor()->y, 0.2f);
    ASSERT_EQ(scenery->GetBoatStartPositionCount(), 1);
    // An empty string made by the caller serves as the output: GetBoatStartPosition puts the name
    // into it, and the test deletes it.
    StrW* out = StrWCreate(nullptr, 0);
    SDouble2 p{};
    float rz = 0;
    scenery->GetBoatStartPosition(0, out, &p, &rz);
    EXPECT_EQ(SimSceneryInterfaceHostText(out), u"Bay");
    EXPECT_EQ(rz, 1.5f);
    const SDouble3 origin = {0, 0, 100};
    scenery->SetOrigin(&origin);
    // The origin is latitude, longitude and height. At 0, 0 the global x axis points straight up,
    // so the translation row's x is the earth radius plus the height: 6371007.181 + 100 =
    // 6371107.181.
    EXPECT_NEAR(scenery->GetMatrixHorToGlb()->m[3][0], 6371107.181, 1e-6);
    StrWDelete(out);
    StrWDelete(name);
    ObjectDelete(reinterpret_cast<KvObject*>(scenery));
}

TEST_F(HostSimSceneryInterface, AHeaderWrittenByTheStructuredWriterLoadsThroughTheExport) {
    HostTempFolder folder;
    StrW* path = HostStr(folder.root + "/s.scn");
    // Starts at -1, so the 0 checked after the call shows that the writer's creation reported
    // success.
    int32_t error = -1;
    IKDQFileWriter* writer = KvInterfaceOf<IKDQFileWriter>(KDQFileWriterCreate(path, 0, nullptr, 0, &error));
    ASSERT_EQ(error, 0);
    StrW* kind = HostStr("Mervale KDQ Scn");
    StrW* name = HostStr("Bay");
    const KvGUID guid = {7, 8, 9, {1, 2, 3, 4, 5, 6, 7, 8}};
    const SDouble3 origin = {0.5, 0.25, 3};
    const SDouble2 position = {0.51, 0.26};
    ASSERT_TRUE(writer->WriteStr(u"FileHeader", kind, &error));
    ASSERT_TRUE(writer->WriteVersion(u"FileVersion", 0x01000002, &error));
    ASSERT_TRUE(writer->WriteStr(u"Name", name, &error));
    ASSERT_TRUE(writer->WriteGUID(u"GUID", &guid, &error));
    ASSERT_TRUE(writer->WriteGeo3(u"Origin", &origin, &error));
    ASSERT_TRUE(writer->WriteVersion(u"Version", 0x01020304, &error));
    ASSERT_TRUE(writer->WriteUInt32(u"ProductID", 44, &error));
    // The count is followed by one group of Position, Rz and Name. Keep the number of groups equal
    // to the count when adding start positions. This second Name belongs to the start position,
    // the earlier one to the scenery.
    ASSERT_TRUE(writer->WriteInt32(u"BoatStartPositionCount", 1, &error));
    ASSERT_TRUE(writer->WriteGeo2(u"Position", &position, &error));
    ASSERT_TRUE(writer->WriteFloat(u"Rz", 0.5f, &error));
    ASSERT_TRUE(writer->WriteStr(u"Name", name, &error));
    // The file is finished and the writer deleted before the loader opens the same path.
    ASSERT_TRUE(writer->Finish(&error));
    ObjectDelete(reinterpret_cast<KvObject*>(writer));

    KvSceneryFileHeader* handle = SimSceneryFileHeaderCreate();
    ISceneryFileHeader* header = KvInterfaceOf<ISceneryFileHeader>(handle);
    // The loader fills the object behind handle. header is the interface of that same object, so
    // the getters below see the loaded values without another lookup.
    SimSceneryLoadFileHeader(path, true, handle, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(SimSceneryInterfaceHostText(header->GetName()), u"Bay");
    EXPECT_EQ(header->GetGUID()->data1, 7u);
    EXPECT_EQ(header->GetOrigin()->z, 3.0);
    EXPECT_EQ(header->GetProductID(), 44u);
    uint32_t version = 0;
    header->GetVersion(&version);
    // The scenery version and the file version were written with different values, so a mix-up of
    // the two getters would show.
    EXPECT_EQ(version, 0x01020304u);
    header->GetFileVersion(&version);
    EXPECT_EQ(version, 0x01000002u);
    ASSERT_EQ(header->GetBoatStartPositionCount(), 1);
    header->SetProductID(5);
    EXPECT_EQ(header->GetProductID(), 5u);
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    StrWDelete(name);
    StrWDelete(kind);
    StrWDelete(path);
}

} // namespace
