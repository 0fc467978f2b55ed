// The installed boats and the boat file header driven through their C++ interfaces over
// libKorvanel.so: a boat file written with the structured writer is installed, listed, found and
// uninstalled with its files.
#include "HostSupport.h"

#include "korvanel/KDQFile.hpp"
#include "korvanel/SimObj.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Takes one boat through its life as a host sees it: a boat file is written field by field, its
// header is loaded, and the boat is installed, found by GUID and uninstalled. The registry folder
// is pointed at a temporary folder for each test, so the lists start out empty and the machine's
// own entries are not touched. The library must be initialised after that variable is set and
// finalised before it is cleared.
class HostSimObjInterface : public testing::Test {
protected:
    void SetUp() override {
        setenv("KORVANEL_REGISTRY_DIR", (temp.root + "/registry").c_str(), 1);
        MvLibInitialize(nullptr, "Korvanel.dll");
    }
    void TearDown() override {
        MvLibFinalize();
        unsetenv("KORVANEL_REGISTRY_DIR");
    }
    // As a member it is destroyed after TearDown has run, so the folder object outlives the
    // library's use of it.
    HostTempFolder temp;
};

// Takes the stored length instead of looking for a terminator. The string must not be null.
std::u16string SimObjInterfaceHostText(const StrW* s) {
    return std::u16string(s->chars, size_t(s->length));
}

// The boat's identity: written into the file, then used to find, name and uninstall the boat.
const KvGUID kGuid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

// The header block of a boat file as the layout gives it, one crew member.
void WriteBoatFile(StrW* path) {
    int32_t error = -1;
    IKDQFileWriter* writer = KvInterfaceOf<IKDQFileWriter>(KDQFileWriterCreate(path, 0, nullptr, 0, &error));
    // An ASSERT in a helper leaves only the helper. The test goes on, and would then fail on
    // loading the file.
    ASSERT_EQ(error, 0);
    StrW* kind = HostStr("Mervale KDQ Ship");
    KvStrWList* names = StrWListCreate();
    // Left empty on purpose, so the file also carries an array with no entries.
    KvStrWList* descriptions = StrWListCreate();
    StrWListAdd(names, u"Host Boat", 9);
    EXPECT_TRUE(writer->WriteStr(u"FileHeader", kind, &error));
    EXPECT_TRUE(writer->WriteVersion(u"FileVersion", 0x01000006, &error));
    EXPECT_TRUE(writer->WriteGUID(u"GUID", &kGuid, &error));
    EXPECT_TRUE(writer->WriteVersion(u"BoatVersion", 0x01000002, &error));
    EXPECT_TRUE(writer->WriteInt32(u"ShipType", 2, &error));
    EXPECT_TRUE(writer->WriteStrArray(u"Names", KvStrWListOf(names), &error));
    EXPECT_TRUE(writer->WriteStrArray(u"Descriptions", KvStrWListOf(descriptions), &error));
    EXPECT_TRUE(writer->WriteInt32(u"RaceClass", 10, &error));
    EXPECT_TRUE(writer->WriteUInt32(u"ProductID", 31, &error));
    EXPECT_TRUE(writer->WriteInt16(u"CrewCount", 1, &error));
    EXPECT_TRUE(writer->WriteFloat(u"MassCrewMember", 81.5f, &error));
    // Finish completes the file, so it comes before the writer is deleted and before the test
    // reads the path.
    EXPECT_TRUE(writer->Finish(&error));
    ObjectDelete(reinterpret_cast<KvObject*>(writer));
    ObjectDelete(reinterpret_cast<KvObject*>(descriptions));
    ObjectDelete(reinterpret_cast<KvObject*>(names));
    StrWDelete(kind);
}

TEST_F(HostSimObjInterface, ABoatIsInstalledListedFoundAndUninstalledWithItsFiles) {
    std::filesystem::create_directories(temp.root + "/boats/host");
    StrW* path = HostStr(temp.root + "/boats/host/host.mvshp");
    WriteBoatFile(path);

    KvBoatFileHeader* headerHandle = SimBoatFileHeaderCreate();
    IBoatFileHeader* header = KvInterfaceOf<IBoatFileHeader>(headerHandle);
    int32_t error = -1;
    SimBoatLoadFileHeader(path, true, headerHandle, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(header->GetNameCount(), 1);
    EXPECT_EQ(SimObjInterfaceHostText(header->GetName(0)), u"Host Boat");
    // One past the last name answers null instead of failing.
    EXPECT_EQ(header->GetName(1), nullptr);
    // The file was written with race class 10, but the header reports 13: the number is translated
    // on loading, so a host must not expect the raw value from the file.
    EXPECT_EQ(header->GetRaceClass(), 13);
    EXPECT_EQ(header->GetShipType(), 2);
    EXPECT_EQ(header->GetProductID(), 31u);
    uint32_t version = 0;
    header->GetFileVersion(&version);
    EXPECT_EQ(version, 0x01000006u);
    ObjectDelete(reinterpret_cast<KvObject*>(headerHandle));

    IZor5InstalledBoats* boats = KvInterfaceOf<IZor5InstalledBoats>(Zor5InstalledBoatsCreate());
    ASSERT_NE(boats, nullptr);
    EXPECT_EQ(boats->GetCount(), 0);
    boats->Install(path, &error);
    ASSERT_EQ(error, 0);
    ObjectDelete(reinterpret_cast<KvObject*>(boats));

    // A new list is created after the old one is deleted, so the boat can only be found if the
    // installation was stored outside the list object.
    boats = KvInterfaceOf<IZor5InstalledBoats>(Zor5InstalledBoatsCreate());
    int32_t index = -1;
    ASSERT_TRUE(boats->Find(&kGuid, &index));
    IZor5InstalledBoat* item = boats->GetItem(index);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(SimObjInterfaceHostText(item->GetName()), u"Host Boat");
    EXPECT_EQ(SimObjInterfaceHostText(item->GetFileName()), SimObjInterfaceHostText(path));
    // The boat's version ends in 2 and the file's in 6, so taking one for the other would be
    // noticed.
    EXPECT_EQ(*item->GetBoatVersion(), 0x01000002u);
    EXPECT_EQ(boats->GetItem(boats->GetCount()), nullptr);
    StrW* fileName = StrWCreate(nullptr, 0);
    SimBoatGUIDToFileName(&kGuid, fileName, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(SimObjInterfaceHostText(fileName), SimObjInterfaceHostText(path));

    // With true the files go too. The check below expects the boat's whole folder to be gone, so a
    // boat should not share its folder with files that must stay. The same list object drops its
    // entry at once.
    boats->Uninstall(&kGuid, true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(boats->GetCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(temp.root + "/boats/host"));
    // The two failures are told apart: a GUID that is no longer installed gives 0x20002, a null
    // GUID gives 0xC.
    SimBoatGUIDToFileName(&kGuid, fileName, &error);
    EXPECT_EQ(error, 0x20002);
    SimBoatGUIDToFileName(nullptr, fileName, &error);
    EXPECT_EQ(error, 0xC);
    ObjectDelete(reinterpret_cast<KvObject*>(boats));

    // Only a boat was installed in this registry, so the scenery list must be empty and its first
    // item null.
    IZor5InstalledSceneries* sceneries = KvInterfaceOf<IZor5InstalledSceneries>(Zor5InstalledSceneriesCreate());
    ASSERT_NE(sceneries, nullptr);
    EXPECT_EQ(sceneries->GetCount(), 0);
    EXPECT_EQ(sceneries->GetItem(0), nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(sceneries));
    StrWDelete(fileName);
    StrWDelete(path);
}

} // namespace
