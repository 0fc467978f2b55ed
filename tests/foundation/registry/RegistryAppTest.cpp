// Registry access: key kinds, typed values and their error codes, tree operations, the user GUID
// and the open-key counter.
#include "foundation/registry/RegistryApp.h"

#include "foundation/core/Exception.h"
#include "foundation/core/MemMgr.h"
#include "foundation/registry/RegistryAccess.h"
#include "korvanel/foundation/Registry.h"
#include "support/RegistryFolder.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the registry object of a started library against a registry kept in a temporary folder.
// The fixture creates the object for the program key "Prog", and the tests write through it and
// then read back, either through the same object or with the plain key functions on the full path
// Software\Mervale\Prog. Error codes come back through an int32_t pointer, with 0 for success.
// After each test the count of open keys must be zero, so a path that forgets to close a key fails
// whichever test ran it.
constexpr int32_t kUser = kRegKindUserProgram;

// The folder member is constructed before SetUp and destroyed after TearDown, so the test registry
// is there for the whole time the library runs.
class RegistryApp : public StartedLibrary {
protected:
    // The library has to be started first, because the registry object belongs to a started
    // library and is gone after LibEnd.
    void SetUp() override {
        StartedLibrary::SetUp();
        app = RegistryAppCreate(StrW(u"Prog"));
    }
    // The count is taken before the library is ended, while it still tells what the test itself
    // left open.
    void TearDown() override {
        EXPECT_EQ(RegOpenKeyCount(), 0) << "a key was left open";
        StartedLibrary::TearDown();
    }

    // Returns copies, because the list that holds the names ends with this call. A caller that
    // passes no error pointer cannot tell a missing key from one without subkeys.
    std::vector<std::u16string> SubkeyNames(const StrW& subpath, int32_t* error = nullptr) {
        CStrWList<void> list;
        int32_t ignored = 0;
        app->GetSubkeyNames(kUser, subpath, list, error ? error : &ignored);
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < list.count; ++i)
            names.emplace_back(list.Name(i).chars);
        return names;
    }
    // The error is dropped here, so an empty result proves something only for a key known to
    // exist.
    std::vector<std::u16string> ValueNames(const StrW& subpath) {
        CStrWList<void> list;
        int32_t error = 0;
        app->GetValueNames(kUser, subpath, list, &error);
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < list.count; ++i)
            names.emplace_back(list.Name(i).chars);
        return names;
    }

    RegistryFolder folder;
    CRegistryApp* app = nullptr;
};

// Kinds 0 and 1 use the program key, under the machine and the user root. Kinds 2 and 3 lead to
// fixed machine keys and leave the program key out: "N" with kind 3 and Set\A gives
// Software\Mervale\Charts\Set\A. An empty program key or subpath drops its level together with the
// backslash.
TEST_F(RegistryApp, DecodeKeyTurnsKindAndSubpathIntoRootAndPath) {
    struct Case {
        const char16_t* programKey;
        int32_t kind;
        const char16_t* subpath;
        HKEY root;
        const char16_t* path;
    };
    const Case cases[] = {
        {u"N", 1, u"International", HKeyCurrentUser(), u"Software\\Mervale\\N\\International"},
        {u"", 0, u"", HKeyLocalMachine(), u"Software\\Mervale"},
        {u"", 1, u"Sub", HKeyCurrentUser(), u"Software\\Mervale\\Sub"},
        {u"N", 2, u"", HKeyLocalMachine(), u"Software\\Mervale\\Mervale Shared"},
        {u"N", 3, u"Set\\A", HKeyLocalMachine(), u"Software\\Mervale\\Charts\\Set\\A"},
    };
    for (const Case& c : cases) {
        // Built directly instead of through RegistryAppCreate, so each case can have its own
        // program key and the fixture's object stays the library's instance.
        CRegistryApp decoder{StrW(c.programKey)};
        HKEY root = nullptr;
        StrW path;
        decoder.DecodeKey(c.kind, StrW(c.subpath), root, path);
        EXPECT_EQ(root, c.root) << c.kind;
        EXPECT_EQ(std::u16string(path.chars), std::u16string(c.path));
    }
    HKEY root;
    StrW path;
    try {
        // Kind 4 is the first value past the known kinds; it is answered with an exception, not an
        // error code.
        app->DecodeKey(4, StrW(), root, path);
        FAIL() << "kind 4 was accepted";
    } catch (CException& e) {
        EXPECT_EQ(std::u16string(e.GetMessage()), u"CRegistryApp::DecodeKey: unknown key");
    }
}

TEST_F(RegistryApp, TypedValuesRoundTripAndKeepTheirStorageTypes) {
    // Starts at -1, so the check after the writes also shows that success stores 0 instead of
    // leaving the variable as it was.
    int32_t error = -1;
    GUID guid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    app->WriteInt(kUser, StrW(u"T"), StrW(u"i"), -5, &error);
    app->WriteBool(kUser, StrW(u"T"), StrW(u"b"), true, &error);
    app->WriteDouble(kUser, StrW(u"T"), StrW(u"d"), 2.5, &error);
    app->WriteDateTime(kUser, StrW(u"T"), StrW(u"dt"), 40179.25, &error);
    app->WriteFloat(kUser, StrW(u"T"), StrW(u"f"), 1.25f, &error);
    app->WriteGUID(kUser, StrW(u"T"), StrW(u"g"), guid, &error);
    app->WriteStr(kUser, StrW(u"T"), StrW(u"s"), StrW(u"text"), &error);
    app->WriteStr(kUser, StrW(u"T"), StrW(u"empty"), StrW(), &error);
    ASSERT_EQ(error, 0);

    EXPECT_EQ(app->ReadInt(kUser, StrW(u"T"), StrW(u"i"), &error), -5);
    EXPECT_TRUE(app->ReadBool(kUser, StrW(u"T"), StrW(u"b"), &error));
    EXPECT_EQ(app->ReadDouble(kUser, StrW(u"T"), StrW(u"d"), &error), 2.5);
    EXPECT_EQ(app->ReadDouble(kUser, StrW(u"T"), StrW(u"dt"), &error), 40179.25) << "date-times are doubles";
    EXPECT_EQ(app->ReadFloat(kUser, StrW(u"T"), StrW(u"f"), &error), 1.25f);
    GUID read;
    app->ReadGUID(kUser, StrW(u"T"), StrW(u"g"), read, &error);
    EXPECT_TRUE(GUIDEquals(read, guid));
    StrW text;
    app->ReadStr(kUser, StrW(u"T"), StrW(u"s"), text, &error);
    EXPECT_EQ(text, u"text");
    ASSERT_EQ(error, 0);

    // The storage types and sizes are part of the stored format, which existing data depends on.
    // Texts count their terminator in bytes: "text" is (4 + 1) * 2 = 10 and an empty text is 2. A
    // bool takes a whole 4-byte integer.
    struct Stored {
        const char16_t* name;
        uint32_t type;
        uint32_t size;
    };
    for (const Stored& s : {Stored{u"i", platform::kRegDWord, 4}, Stored{u"b", platform::kRegDWord, 4},
                            Stored{u"d", platform::kRegBinary, 8}, Stored{u"f", platform::kRegBinary, 4},
                            Stored{u"g", platform::kRegBinary, 16}, Stored{u"s", platform::kRegSz, 10},
                            Stored{u"empty", platform::kRegSz, 2}}) {
        // The key is opened again for each value because the query closes the key it is given;
        // otherwise the count in TearDown would not be zero.
        HKEY key = RegKeyOpenRead(HKeyCurrentUser(), StrW(u"Software\\Mervale\\Prog\\T"), &error);
        uint32_t type = 0, size = 0;
        // The null data pointer asks for type and size without fetching the value.
        ASSERT_TRUE(RegValueQuery(key, StrW(s.name), &type, nullptr, &size, &error));
        EXPECT_EQ(type, s.type) << std::string(s.name, s.name + 1);
        EXPECT_EQ(size, s.size);
    }
    EXPECT_EQ(app->GetValueSize(StrW(u"T"), StrW(u"g")), 16);
    // A missing key gives -1, which cannot be mistaken for the size of a stored value.
    EXPECT_EQ(app->GetValueSize(StrW(u"Missing"), StrW(u"g")), -1);
}

TEST_F(RegistryApp, WrongTypesAndSizesGiveTheRegistryCodes) {
    int32_t error = 0;
    app->WriteStr(kUser, StrW(u"T"), StrW(u"s"), StrW(u"12"), &error);
    app->WriteInt(kUser, StrW(u"T"), StrW(u"i"), 7, &error);
    // Twelve bytes fit neither the 16 asked for by ReadBinary nor the 8 of a double, so both reads
    // fail on size although the type is binary.
    uint8_t twelve[12] = {};
    app->WriteBinary(kUser, StrW(u"T"), StrW(u"bin12"), twelve, 12, &error);
    ASSERT_EQ(error, 0);

    EXPECT_EQ(app->ReadInt(kUser, StrW(u"T"), StrW(u"s"), &error), 0);
    EXPECT_EQ(error, 0x20000) << "an integer read from a text";
    // The old text shows that a failed read empties the output instead of leaving stale content.
    StrW text(u"old");
    app->ReadStr(kUser, StrW(u"T"), StrW(u"i"), text, &error);
    EXPECT_EQ(error, 0x20005) << "a text read from an integer";
    EXPECT_EQ(text.length, 0);
    uint8_t sixteen[16];
    EXPECT_FALSE(app->ReadBinary(kUser, StrW(u"T"), StrW(u"bin12"), sixteen, 16, &error));
    EXPECT_EQ(error, 0x20000);
    EXPECT_EQ(app->ReadDouble(kUser, StrW(u"T"), StrW(u"bin12"), &error), 0.0);
    EXPECT_EQ(error, 0x20000);
    // A missing value and a missing key give the same code, so a caller cannot tell them apart by
    // it.
    app->ReadInt(kUser, StrW(u"T"), StrW(u"none"), &error);
    EXPECT_EQ(error, 0x20002);
    app->ReadInt(kUser, StrW(u"Missing"), StrW(u"none"), &error);
    EXPECT_EQ(error, 0x20002);
    // The Def forms take no error pointer: a missing key, a wrong type and a wrong size all end in
    // the given default.
    EXPECT_EQ(app->ReadIntDef(kUser, StrW(u"Missing"), StrW(u"x"), 99), 99);
    EXPECT_EQ(app->ReadDoubleDef(kUser, StrW(u"T"), StrW(u"s"), 1.5), 1.5);
    StrW fallback;
    app->ReadStrDef(kUser, StrW(u"T"), StrW(u"i"), StrW(u"def"), fallback);
    EXPECT_EQ(fallback, u"def");
}

// Deleting a key that is absent, or a value in an absent key, already has the wanted outcome and
// gives 0. Only a missing value inside an existing key is reported, which is why the test creates
// "Here" before trying again.
TEST_F(RegistryApp, DeletionsOfMissingKeysAreNoErrorButMissingValuesAre) {
    int32_t error = -1;
    app->DeleteKey(kUser, StrW(u"Nowhere"), &error);
    EXPECT_EQ(error, 0);
    app->DeleteValue(kUser, StrW(u"Nowhere"), StrW(u"v"), &error);
    EXPECT_EQ(error, 0);
    app->CreateKey(kUser, StrW(u"Here"), &error);
    app->DeleteValue(kUser, StrW(u"Here"), StrW(u"v"), &error);
    EXPECT_EQ(error, 0x20002);
    // Created as "Here" and found as "HERE": key names are compared without regard to case.
    EXPECT_TRUE(app->KeyExists(kUser, StrW(u"HERE")));
    app->ClearKey(kUser, StrW(u"Nowhere"), &error);
    EXPECT_EQ(error, 0);
    // Listing differs from deleting and clearing: here the missing key is an error.
    SubkeyNames(StrW(u"Nowhere"), &error);
    EXPECT_EQ(error, 0x20002);
}

// The source has values at three depths and an empty key B, so a copy that skips nested levels, or
// keys without values, is noticed. The parent Dst does not exist beforehand and is made on the
// way.
TEST_F(RegistryApp, MoveKeyCarriesTheWholeTreeAndRemovesTheSource) {
    int32_t error = 0;
    app->WriteInt(kUser, StrW(u"Src"), StrW(u"top"), 1, &error);
    app->WriteStr(kUser, StrW(u"Src\\A"), StrW(u"a"), StrW(u"x"), &error);
    app->WriteDouble(kUser, StrW(u"Src\\A\\Deep"), StrW(u"d"), 3.5, &error);
    app->CreateKey(kUser, StrW(u"Src\\B"), &error);
    ASSERT_EQ(error, 0);
    app->MoveKey(kUser, StrW(u"Src"), StrW(u"Dst\\Moved"), &error);
    ASSERT_EQ(error, 0);
    EXPECT_FALSE(app->KeyExists(kUser, StrW(u"Src")));
    EXPECT_EQ(SubkeyNames(StrW(u"Dst\\Moved")), (std::vector<std::u16string>{u"A", u"B"}));
    EXPECT_EQ(app->ReadInt(kUser, StrW(u"Dst\\Moved"), StrW(u"top"), &error), 1);
    StrW text;
    app->ReadStr(kUser, StrW(u"Dst\\Moved\\A"), StrW(u"a"), text, &error);
    EXPECT_EQ(text, u"x");
    EXPECT_EQ(app->ReadDouble(kUser, StrW(u"Dst\\Moved\\A\\Deep"), StrW(u"d"), &error), 3.5);
    EXPECT_EQ(error, 0);

    // A copy into its own subtree would never end.
    app->CopyKey(kUser, StrW(u"Dst"), StrW(u"dst\\Moved\\A\\Again"), &error);
    // The target spells its first part "dst" in lower case, so the test for a path inside the
    // source has to ignore case.
    EXPECT_EQ(error, 0x20001);
    app->MoveKey(kUser, StrW(u"Dst"), StrW(u"Dst"), &error);
    EXPECT_EQ(error, 0x20001);
    // The refusals come before anything is changed: the deepest key is still in place, which
    // matters most for a move, as it ends by removing its source.
    EXPECT_TRUE(app->KeyExists(kUser, StrW(u"Dst\\Moved\\A\\Deep")));
}

// In the tree below, C and C\Way lose their values but stay as the way to Kept. C\Way\Other and
// the whole of C\Gone disappear, while Kept keeps its value and its subkey Inner.
TEST_F(RegistryApp, ClearExceptKeepsOnlyThePathToTheKeptSubtree) {
    int32_t error = 0;
    app->WriteInt(kUser, StrW(u"C"), StrW(u"topValue"), 1, &error);
    app->WriteInt(kUser, StrW(u"C\\Way"), StrW(u"wayValue"), 1, &error);
    app->WriteInt(kUser, StrW(u"C\\Way\\Kept"), StrW(u"keptValue"), 1, &error);
    app->WriteInt(kUser, StrW(u"C\\Way\\Kept\\Inner"), StrW(u"innerValue"), 1, &error);
    app->WriteInt(kUser, StrW(u"C\\Way\\Other"), StrW(u"v"), 1, &error);
    app->WriteInt(kUser, StrW(u"C\\Gone\\Deep"), StrW(u"v"), 1, &error);
    ASSERT_EQ(error, 0);
    // The kept path is relative to the cleared key, and its case differs from the stored names on
    // purpose.
    app->ClearKeyExcept(kUser, StrW(u"C"), StrW(u"WAY\\kept"), &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(SubkeyNames(StrW(u"C")), (std::vector<std::u16string>{u"Way"}));
    EXPECT_EQ(SubkeyNames(StrW(u"C\\Way")), (std::vector<std::u16string>{u"Kept"}));
    EXPECT_TRUE(ValueNames(StrW(u"C")).empty());
    EXPECT_TRUE(ValueNames(StrW(u"C\\Way")).empty());
    EXPECT_EQ(ValueNames(StrW(u"C\\Way\\Kept")), (std::vector<std::u16string>{u"keptValue"}));
    EXPECT_EQ(ValueNames(StrW(u"C\\Way\\Kept\\Inner")), (std::vector<std::u16string>{u"innerValue"}));

    // Without an exception everything below the key goes, but the key itself remains, unlike with
    // DeleteKey.
    app->ClearKey(kUser, StrW(u"C"), &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(app->KeyExists(kUser, StrW(u"C")));
    EXPECT_TRUE(SubkeyNames(StrW(u"C")).empty());
}

TEST_F(RegistryApp, RootDirGetsItsTrailingBackslash) {
    // The stale text shows that the output is emptied when no folder is stored.
    StrW dir(u"stale");
    EXPECT_FALSE(app->GetRootDir(dir));
    EXPECT_EQ(dir.length, 0);
    int32_t error = 0;
    // The folder is read from the machine's program key itself, hence the empty subpath; a value
    // under the user root would not be the one meant here.
    app->WriteStr(kRegKindMachineProgram, StrW(), StrW(u"RootDir"), StrW(u"C:\\Prog"), &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(app->GetRootDir(dir));
    EXPECT_EQ(dir, u"C:\\Prog\\");
}

TEST_F(RegistryApp, UserGUIDIsMadeOnceAndThenOnlyRead) {
    StrW path(u"Software\\Mervale\\Ids");
    KvGUID first = _GetUserGUID(reinterpret_cast<KvRegKey>(HKeyCurrentUser()), &path);
    // The hive's bytes are kept after the first call, so any write by the second one, even of the
    // same GUID, can show up as a difference.
    std::string hive = folder.Temp().Read("registry/user.hive");
    KvGUID second = _GetUserGUID(reinterpret_cast<KvRegKey>(HKeyCurrentUser()), &path);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    // The null GUID is the answer for failure, so a freshly made one must differ from it.
    EXPECT_NE(std::memcmp(&first, &kGUIDNull, sizeof first), 0);
    EXPECT_EQ(folder.Temp().Read("registry/user.hive"), hive) << "the second call wrote";
}

// Out of memory once left _GetUserGUID as an exception, which a C host cannot catch; so did a sparse
// 2 GiB hive, read whole.
TEST_F(RegistryApp, UserGUIDExportAnswersTheNullGUIDWhenMemoryRunsOut) {
    StrW path(u"Software\\Mervale\\Ids");
    // Preset to something other than null, so the null GUID at the end can only come from the
    // call.
    KvGUID guid = {1, 2, 3, {4}};
    MemMgrFailNextAllocations(1000);
    EXPECT_NO_THROW(guid = _GetUserGUID(reinterpret_cast<KvRegKey>(HKeyCurrentUser()), &path));
    // Allocation has to work again before the remaining checks and TearDown run.
    MemMgrFailNextAllocations(0);
    EXPECT_EQ(std::memcmp(&guid, &kGUIDNull, sizeof guid), 0);
}

TEST_F(RegistryApp, GetAppRegAnswersOnlyInsideTheStartedLibrary) {
    // GetAppReg hands out an opaque handle to the CObject base, so app is converted to that base
    // before the addresses are compared.
    EXPECT_EQ(reinterpret_cast<CObject*>(GetAppReg()), static_cast<CObject*>(app));
    LibEnd();
    EXPECT_EQ(GetAppReg(), nullptr);
    EXPECT_EQ(RegistryAppInstance(), nullptr);
    // Started again so that TearDown finds a running library to end.
    LibStart();
    EXPECT_EQ(GetAppReg(), nullptr) << "until the application start makes it again";
}

TEST_F(RegistryApp, OpenKeyCounterFollowsOpensAndCloses) {
    int32_t error = 0;
    HKEY a = RegKeyCreate(HKeyCurrentUser(), StrW(u"K"), &error);
    HKEY b = RegKeyOpenRead(HKeyCurrentUser(), StrW(u"K"), &error);
    EXPECT_EQ(RegOpenKeyCount(), 2);
    EXPECT_EQ(RegKeyOpenRead(HKeyCurrentUser(), StrW(u"Missing"), &error), nullptr);
    EXPECT_EQ(RegOpenKeyCount(), 2) << "a failed open counts nothing";
    RegKeyClose(a);
    // The value does not exist, and the key is closed all the same; closing b here again would
    // upset the count.
    EXPECT_EQ(RegValueGetSize(b, StrW(u"none"), &error), 0) << "the key form closes its key";
    EXPECT_EQ(error, 0x20002);
    EXPECT_EQ(RegOpenKeyCount(), 0);
}

} // namespace
