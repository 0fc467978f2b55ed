// The installed boats and sceneries over a registry in a temporary folder: filling from the register,
// the test boat, entries that are left out, installing twice, uninstalling with and without files.
#include "Sim/Installed/Zor5InstalledBoats.h"
#include "Sim/Installed/Zor5InstalledSceneries.h"
#include "Sim/Scenery/SceneryFileHeader.h"
#include "SimObj/BoatFile/BoatFileHeader.h"

#include "foundation/io/Files.h"
#include "foundation/registry/RegistryAccess.h"
#include "kdqfile/KDQFileWriter.h"
#include "korvanel/SimObj.h"
#include "support/RegistryFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Boats and sceneries are written as small KDQ files in a temporary folder, installed through a
// list object, and then looked at from two sides. The list that did the installing shows the state
// in memory, while a newly built list fills itself in its constructor and so shows what the
// registry holds. WriteBoat and WriteScenery make the files, Register puts entries in place
// without Install, and Registered asks the registry directly. Calls report through an int32_t
// error, where 0 means success.
const KvGUID kBoatA = {0xA0A0A0A0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
const KvGUID kBoatB = {0xB0B0B0B0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// The test framework builds a new fixture object for each test, so no registry entry or file
// carries over from one test to the next.
class InstalledListsTest : public StartedLibrary {
protected:
    // A boat file with the given GUID and name; `links` (paths below the file's folder) become file
    // links after the header, as a boat's meshes and sounds would.
    StrW WriteBoat(const std::string& name, const KvGUID& guid, const char16_t* boatName,
                   const std::vector<std::string>& links = {}) {
        const StrW path = files.W(name);
        CBoatFileHeader header;
        header.guid = guid;
        header.Names.Add(StrW(boatName), nullptr);
        header.crewMasses.Add(75.0f);
        header.ProductID = 7;
        header.RaceClass = 13;
        header.BoatVersion = 0x01020000;
        int32_t error = 0;
        CKDQFileWriter writer(&path, 0, nullptr, 0, &error);
        const StrW kind(kBoatFileKind);
        EXPECT_TRUE(writer.WriteStr(u"FileHeader", &kind, &error));
        EXPECT_TRUE(writer.WriteVersion(u"FileVersion", kBoatFileVersion, &error));
        SimBoatWriteHeader(&writer, &header, &error);
        EXPECT_EQ(error, 0);
        // The links are only recorded in the boat file. A test that needs the linked files to
        // exist creates them itself.
        for (const std::string& link : links) {
            const StrW target = files.W(link);
            EXPECT_TRUE(writer.WriteFileLink(u"FileName", &target, &error)) << link;
        }
        // The path is handed back only after Finish, so that callers install a completed file.
        EXPECT_TRUE(writer.Finish(&error));
        return path;
    }

    StrW WriteScenery(const std::string& name, const KvGUID& guid) {
        const StrW path = files.W(name);
        CSceneryFileHeader header;
        header.guid = guid;
        header.Name = StrW(u"Bay");
        header.Version = 0x01000003;
        // The two start positions differ in name, coordinates and angle, so a mixed-up index shows
        // in whichever value is compared.
        const SDouble2 a = {0.9, 0.1}, b = {0.91, 0.11};
        const StrW harbour(u"Harbour"), outside(u"Outside");
        header.AddBoatStartPosition(&harbour, &a, 1.5f);
        header.AddBoatStartPosition(&outside, &b, -0.5f);
        int32_t error = 0;
        CKDQFileWriter writer(&path, 0, nullptr, 0, &error);
        const StrW kind(kSceneryFileKind);
        EXPECT_TRUE(writer.WriteStr(u"FileHeader", &kind, &error));
        EXPECT_TRUE(writer.WriteVersion(u"FileVersion", kSceneryFileVersion, &error));
        SceneryFileHeaderWrite(&writer, &header, &error);
        EXPECT_TRUE(writer.Finish(&error));
        return path;
    }

    // A subkey of the boats' key with a "FileName" value, as another program may have left it.
    static void Register(const StrW& subkey, const StrW& fileName) {
        int32_t error = 0;
        HKEY key = RegKeyCreate(HKeyLocalMachine(), StrW(kInstalledBoatsKey) + u"\\" + subkey, &error);
        // ASSERT_TRUE leaves only this helper when it fails; the calling test goes on.
        ASSERT_TRUE(RegValueWriteStrOpen(key, StrW(u"FileName"), fileName, &error)) << error;
    }

    // Any lookup error counts as not registered. The lookup also succeeds for a boat whose file
    // has been deleted, so this tells whether the entry exists, not whether the boat can be
    // loaded.
    static bool Registered(const KvGUID& guid) {
        StrW fileName;
        int32_t error = 0;
        SimBoatGUIDToFileName(guid, &fileName, &error);
        return error == 0;
    }

    RegistryFolder registry;
    TempFolder files;
};

TEST_F(InstalledListsTest, AMissingOrEmptyKeyGivesEmptyLists) {
    CZor5InstalledBoats boats;
    CZor5InstalledSceneries sceneries;
    EXPECT_EQ(boats.GetCount(), 0);
    EXPECT_EQ(sceneries.GetCount(), 0);
    int32_t error = 0;
    // Creates the key without any subkeys. The lists above met a missing key; the next one meets a
    // key that exists but is empty.
    RegKeyClose(RegKeyCreate(HKeyLocalMachine(), StrW(kInstalledBoatsKey), &error));
    EXPECT_EQ(CZor5InstalledBoats().GetCount(), 0);
    // 5 is neither a real index nor the answer for a miss, so reading -1 afterwards proves that
    // Find writes the index even when it returns false.
    int32_t index = 5;
    EXPECT_FALSE(boats.Find(&kBoatA, &index));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(boats.GetItem(0), nullptr);
}

TEST_F(InstalledListsTest, TheTestBoatIsListedWithoutItsFileAndStrayEntriesAreLeftOut) {
    // Three entries go in and one comes out. The test boat is recognised by its GUID although its
    // path never existed, the second subkey is no GUID although its file is good, and the third is
    // a proper GUID whose file is removed.
    Register(GUIDToStr(kTestBoatGUID), files.W("nowhere/never.mvshp"));
    Register(StrW(u"NotAGuid"), WriteBoat("stray.mvshp", kBoatB, u"Stray"));
    const StrW gone = WriteBoat("gone.mvshp", kBoatA, u"Gone");
    Register(GUIDToStr(kBoatA), gone);
    std::filesystem::remove(files.Path("gone.mvshp"));
    CZor5InstalledBoats boats;
    ASSERT_EQ(boats.GetCount(), 1);
    CZor5InstalledBoat* item = boats.items[0];
    EXPECT_TRUE(item->GetName()->EqualsChars(u"Test Boat"));
    EXPECT_TRUE(GUIDEquals(*item->GetGUID(), kTestBoatGUID));
    // There is no file at the registered path, so the name, the crew masses, the product ID and
    // the version cannot have been read from one.
    ASSERT_EQ(item->crewMasses.count, 2);
    EXPECT_EQ(item->crewMasses[0], 70.0f);
    EXPECT_EQ(item->crewMasses[1], 80.0f);
    EXPECT_EQ(item->productID, 29u);
    EXPECT_EQ(*item->GetBoatVersion(), 0x01000000u);
    // The deleted boat keeps its entry until it is uninstalled.
    EXPECT_TRUE(Registered(kBoatA));
}

TEST_F(InstalledListsTest, InstallingTwiceListsBothAndFindAnswersTheLaterOne) {
    const StrW path = WriteBoat("a.mvshp", kBoatA, u"Alpha");
    CZor5InstalledBoats boats;
    // Starting at -1 makes the check for 0 prove that Install sets the error on success too.
    int32_t error = -1;
    boats.Install(&path, &error);
    ASSERT_EQ(error, 0);
    boats.Install(&path, &error);
    ASSERT_EQ(error, 0);
    // Install appends without looking for the GUID, so the list holds indices 0 and 1 for the same
    // boat and Find gives 1. In the registry the GUID has a single entry, which is why the fresh
    // list below counts one.
    ASSERT_EQ(boats.GetCount(), 2);
    int32_t index = -1;
    EXPECT_TRUE(boats.Find(&kBoatA, &index));
    EXPECT_EQ(index, 1);
    IZor5InstalledBoat* item = boats.GetItem(1);
    EXPECT_TRUE(item->GetName()->EqualsChars(u"Alpha"));
    EXPECT_TRUE(item->GetFileName()->Equals(path));
    EXPECT_EQ(item->GetRaceClass(), 13);
    EXPECT_EQ(*item->GetBoatVersion(), 0x01020000u);
    // A fresh list reads the one registry entry.
    CZor5InstalledBoats fresh;
    ASSERT_EQ(fresh.GetCount(), 1);
    EXPECT_EQ(fresh.items[0]->crewMasses[0], 75.0f);
    EXPECT_EQ(fresh.items[0]->productID, 7u);
    StrW fileName;
    SimBoatGUIDToFileName(kBoatA, &fileName, &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(fileName.Equals(path));
}

TEST_F(InstalledListsTest, InstallingAFileThatDoesNotReadChangesNothing) {
    files.Write("bad.mvshp", "not a boat");
    const StrW path = files.W("bad.mvshp");
    CZor5InstalledBoats boats;
    int32_t error = 0;
    boats.Install(&path, &error);
    // The failure has to leave both sides alone: the list that tried the install and the registry,
    // which the temporary list reads.
    EXPECT_NE(error, 0);
    EXPECT_EQ(boats.GetCount(), 0);
    EXPECT_EQ(CZor5InstalledBoats().GetCount(), 0);
}

TEST_F(InstalledListsTest, UninstallRemovesTheKeyAndEveryItemOfTheGUID) {
    const StrW a = WriteBoat("a.mvshp", kBoatA, u"Alpha"), b = WriteBoat("b.mvshp", kBoatB, u"Bravo");
    CZor5InstalledBoats boats;
    int32_t error = -1;
    boats.Install(&a, &error);
    boats.Install(&b, &error);
    boats.Install(&a, &error);
    const KvGUID absent = {1, 2, 3, {4}};
    // An unknown GUID is not an error, and asking for file deletion as well changes nothing: all
    // three items stay.
    boats.Uninstall(&absent, true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(boats.GetCount(), 3);
    // The list is Alpha, Bravo, Alpha, so the items at 0 and 2 both have to go. With false for the
    // files, only the key and the items are removed.
    boats.Uninstall(&kBoatA, false, &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(boats.GetCount(), 1);
    EXPECT_TRUE(boats.GetItem(0)->GetName()->EqualsChars(u"Bravo"));
    EXPECT_FALSE(Registered(kBoatA));
    EXPECT_TRUE(files.Exists("a.mvshp"));
    EXPECT_EQ(CZor5InstalledBoats().GetCount(), 1);
}

TEST_F(InstalledListsTest, DeletingFilesKeepsWhatLiesOutsideTheBoatsFolderAndOtherFiles) {
    // boat/shared is a link to a folder beside the boat's: the file links reach it by its name inside.
    files.MakeFolder("boat/3DObjects");
    files.MakeFolder("other");
    // As text, boat/shared/common.wav lies below the boat's folder, but it resolves to
    // other/common.wav. Comparing path texts alone would delete a file that lies elsewhere.
    std::filesystem::create_directory_symlink(files.Path("other"), files.Path("boat/shared"));
    files.Write("boat/3DObjects/deck.mvmesh", "deck");
    files.Write("other/common.wav", "horn");
    files.Write("boat/readme.txt", "stays");
    // This file is not among the links written below, yet it is expected to go with the boat whose
    // name it shares.
    files.Write("boat/a.mvshpphys", "physics");
    const StrW path = WriteBoat("boat/a.mvshp", kBoatA, u"Alpha", {"boat/3DObjects/deck.mvmesh", "boat/shared/common.wav"});
    CZor5InstalledBoats boats;
    int32_t error = -1;
    boats.Install(&path, &error);
    ASSERT_EQ(error, 0);
    boats.Uninstall(&kBoatA, true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(boats.GetCount(), 0);
    EXPECT_FALSE(files.Exists("boat/a.mvshp"));
    EXPECT_FALSE(files.Exists("boat/a.mvshpphys"));
    EXPECT_FALSE(files.Exists("boat/3DObjects/deck.mvmesh"));
    // The linked mesh was the only file in this subfolder, so the emptied folder goes too.
    // readme.txt is not linked, stays, and thereby keeps the boat's own folder.
    EXPECT_FALSE(files.Exists("boat/3DObjects"));
    EXPECT_TRUE(files.Exists("other/common.wav"));
    EXPECT_TRUE(files.Exists("boat/readme.txt"));
    // Once nothing else is left, the folder goes with the boat.
    std::filesystem::remove(files.Path("boat/readme.txt"));
    // Removing a symbolic link deletes the link and leaves the folder it points to.
    std::filesystem::remove(files.Path("boat/shared"));
    const StrW again = WriteBoat("boat/a.mvshp", kBoatA, u"Alpha");
    boats.Install(&again, &error);
    boats.Uninstall(&kBoatA, true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(files.Exists("boat"));
}

TEST_F(InstalledListsTest, AFileThatCannotBeDeletedReachesTheCallerAfterTheEntryIsGone) {
    files.MakeFolder("boat");
    const StrW path = WriteBoat("boat/a.mvshp", kBoatA, u"Alpha");
    CZor5InstalledBoats boats;
    int32_t error = -1;
    boats.Install(&path, &error);
    // Held open without delete sharing, the boat file cannot be deleted.
    files::FileHandle held = files::FileCreate(&path, platform::kGenericRead, platform::kShareRead, platform::kOpenExisting, 0,
                                 &error);
    ASSERT_EQ(error, 0);
    boats.Uninstall(&kBoatA, true, &error);
    // Passing nullptr for the error keeps the code from Uninstall for the check below. The handle
    // has to be closed before the temporary folder is cleared away.
    files::FileClose(held, nullptr);
    EXPECT_EQ(error, 0x1000a);
    // The item and the registry entry are gone although the call reports an error, so a caller
    // must not take an error to mean that the boat is still installed.
    EXPECT_EQ(boats.GetCount(), 0);
    EXPECT_FALSE(Registered(kBoatA));
    EXPECT_TRUE(files.Exists("boat/a.mvshp"));
}

TEST_F(InstalledListsTest, SceneriesAreListedWithTheirStartPositionsAndKeepTheirFiles) {
    const KvGUID guid = {0x5C5C5C5C, 1, 2, {3}};
    const StrW path = WriteScenery("bay.mvscn", guid);
    CZor5InstalledSceneries sceneries;
    int32_t error = -1;
    sceneries.Install(&path, &error);
    ASSERT_EQ(error, 0);
    // A second list is used so that the values below come through the registry and the file, not
    // from the item that Install added.
    CZor5InstalledSceneries fresh;
    ASSERT_EQ(fresh.GetCount(), 1);
    IZor5InstalledScenery* item = fresh.GetItem(0);
    EXPECT_TRUE(item->GetName()->EqualsChars(u"Bay"));
    EXPECT_EQ(*item->GetVersion(), 0x01000003u);
    ASSERT_EQ(item->GetStartPositionCount(), 2);
    StrW name;
    SDouble2 position{};
    float rz = 0;
    item->GetStartPosition(1, &name, &position, &rz);
    EXPECT_TRUE(name.EqualsChars(u"Outside"));
    EXPECT_EQ(position.y, 0.11);
    EXPECT_EQ(rz, -0.5f);
    // Index 2 is one past the last of the two positions; the name still reads Outside after the
    // call.
    item->GetStartPosition(2, &name, &position, &rz);
    EXPECT_TRUE(name.EqualsChars(u"Outside"));
    StrW fileName;
    SimSceneryGUIDToFileName(guid, &fileName, &error);
    EXPECT_TRUE(fileName.Equals(path));
    // File deletion is asked for here, but unlike a boat's file the scenery file stays on disk.
    // Only the item and the registry entry go.
    fresh.Uninstall(&guid, true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(fresh.GetCount(), 0);
    EXPECT_TRUE(files.Exists("bay.mvscn"));
    EXPECT_EQ(CZor5InstalledSceneries().GetCount(), 0);
    SimSceneryGUIDToFileName(guid, &fileName, &error);
    EXPECT_EQ(error, 0x20002);
}

} // namespace
