// The program's registry object driven through IRegistryApp, as a C++ host calls it after the
// application start.
#include "HostSupport.h"

#include "korvanel/foundation/RegistryApp.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The fixture starts the library and then the application, takes the registry object from
// GetAppReg, and the tests write, read, move and decode keys through it. A value is addressed by
// kind, subkey and name, and most calls report through an error number, where 0 is success. Inputs
// are records laid over string literals, while texts to be filled come from StrWCreate.
StrW RegistryAppInterfaceHostArg(const char16_t* text) {
    return StrW{int32_t(std::char_traits<char16_t>::length(text)), const_cast<char16_t*>(text)};
}

std::u16string RegistryAppInterfaceHostText(const StrW& s) {
    return std::u16string(s.chars, size_t(s.length));
}

class HostRegistryAppInterface : public testing::Test {
protected:
    void SetUp() override {
        // The order matters: the registry folder first, then the library, then the application,
        // and only after that does GetAppReg return an object.
        setenv("KORVANEL_REGISTRY_DIR", (temp.root + "/registry").c_str(), 1);
        MvLibInitialize(nullptr, "Korvanel.dll");
        static const unsigned char kGuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        // These records point at literals, which last for the whole program; the characters must
        // only be read, as the const was cast away.
        const StrW key = RegistryAppInterfaceHostArg(u"HostTest"),
                   windowClass = RegistryAppInterfaceHostArg(u"THostForm");
        // The HostTest key given here is the last part of the program's own path, as the DecodeKey
        // check below shows.
        ASSERT_TRUE(InitApplication(0x1, 1, kGuid, &key, 1, 2, 2026, 0, 0, 0, nullptr, nullptr, nullptr,
                                    nullptr, &windowClass, 0x10));
        reg = KvInterfaceOf<IRegistryApp>(GetAppReg());
        ASSERT_NE(reg, nullptr);
    }
    void TearDown() override {
        MvLibFinalize();
        unsetenv("KORVANEL_REGISTRY_DIR");
    }
    HostTempFolder temp;
    IRegistryApp* reg = nullptr;
};

TEST_F(HostRegistryAppInterface, ValuesWrittenByKindReadBack) {
    EXPECT_TRUE(reg->HasProgramKey());
    const StrW sub = RegistryAppInterfaceHostArg(u"Boat");
    // Starting at -1 means that a 0 afterwards was set by the call.
    int32_t e = -1;
    reg->WriteInt(kRegKindUserProgram, sub, RegistryAppInterfaceHostArg(u"Crew"), -3, &e);
    EXPECT_EQ(e, 0);
    reg->WriteStr(kRegKindUserProgram, sub, RegistryAppInterfaceHostArg(u"Name"),
                  RegistryAppInterfaceHostArg(u"Zeeslang"), &e);
    const KvGUID id = {0xfeedface, 5, 6, {7, 8, 9, 10, 11, 12, 13, 14}};
    reg->WriteGUID(kRegKindShared, sub, RegistryAppInterfaceHostArg(u"Id"), id, &e);
    reg->WriteDouble(kRegKindUserProgram, sub, RegistryAppInterfaceHostArg(u"Length"), 12.75, &e);

    EXPECT_EQ(reg->ReadInt(kRegKindUserProgram, sub, RegistryAppInterfaceHostArg(u"Crew"), &e), -3);
    EXPECT_EQ(e, 0);
    // 12.75 has an exact binary form, so comparing for equality is enough.
    EXPECT_EQ(reg->ReadDoubleDef(kRegKindUserProgram, sub, RegistryAppInterfaceHostArg(u"Length"), 0), 12.75);
    // Mast was not written, so the default comes back.
    EXPECT_EQ(reg->ReadIntDef(kRegKindUserProgram, sub, RegistryAppInterfaceHostArg(u"Mast"), 99), 99);
    StrW* text = StrWCreate(nullptr, 0);
    reg->ReadStr(kRegKindUserProgram, sub, RegistryAppInterfaceHostArg(u"Name"), *text, &e);
    EXPECT_EQ(RegistryAppInterfaceHostText(*text), u"Zeeslang");
    KvGUID readId = {};
    reg->ReadGUID(kRegKindShared, sub, RegistryAppInterfaceHostArg(u"Id"), readId, &e);
    EXPECT_EQ(std::memcmp(&readId, &id, sizeof id), 0);
    // The same value is not under another kind.
    reg->ReadStr(kRegKindShared, sub, RegistryAppInterfaceHostArg(u"Name"), *text, &e);
    EXPECT_NE(e, 0);
    // text still held Zeeslang from the earlier read; a failed read empties it, so no stale value
    // is left behind.
    EXPECT_EQ(text->length, 0);
    // The size is in bytes and includes the terminator: 9 characters of 2 bytes give 18. No kind
    // is passed, yet the value written under the user's program key is found.
    EXPECT_EQ(reg->GetValueSize(sub, RegistryAppInterfaceHostArg(u"Name")), int32_t(sizeof(u"Zeeslang")));
    StrWDelete(text);
}

TEST_F(HostRegistryAppInterface, KeysAreListedMovedAndDecoded) {
    int32_t e = -1;
    // Old is not created separately; making Old\b brings it into being. b is made before a, so the
    // a, b order of the listing below is not the order of creation.
    reg->CreateKey(kRegKindUserProgram, RegistryAppInterfaceHostArg(u"Old\\b"), &e);
    reg->CreateKey(kRegKindUserProgram, RegistryAppInterfaceHostArg(u"Old\\a"), &e);
    reg->MoveKey(kRegKindUserProgram, RegistryAppInterfaceHostArg(u"Old"),
                 RegistryAppInterfaceHostArg(u"New"), &e);
    EXPECT_EQ(e, 0);
    EXPECT_FALSE(reg->KeyExists(kRegKindUserProgram, RegistryAppInterfaceHostArg(u"Old")));
    KvStrWList* names = StrWListCreate();
    reg->GetSubkeyNames(kRegKindUserProgram, RegistryAppInterfaceHostArg(u"New"), *KvStrWListOf(names), &e);
    ASSERT_EQ(StrWListGetCount(names), 2);
    EXPECT_EQ(RegistryAppInterfaceHostText(*StrWListGetStr(names, 0)), u"a");
    EXPECT_EQ(RegistryAppInterfaceHostText(*StrWListGetStr(names, 1)), u"b");
    ObjectDelete(reinterpret_cast<KvObject*>(names));

    KvRegKey root = nullptr;
    StrW* path = StrWCreate(nullptr, 0);
    // root and path are both outputs: the kind picks the hive and the front of the path, and the
    // given subkey is put at the end.
    reg->DecodeKey(kRegKindMachineProgram, RegistryAppInterfaceHostArg(u"Sub"), root, *path);
    EXPECT_EQ(root, KV_HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RegistryAppInterfaceHostText(*path), u"Software\\Mervale\\HostTest\\Sub");
    // DecodeKey has no error argument, so a kind outside the known ones is reported by an
    // exception.
    EXPECT_ANY_THROW(reg->DecodeKey(4, RegistryAppInterfaceHostArg(u""), root, *path));
    StrWDelete(path);
}

} // namespace
