// A host program's use of the registry and INI exports through the shared library.
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Each test runs against a registry and files in its own temporary folder, with the library
// started by MvLibInitialize but no application started. One test follows an INI file from
// creation to the bytes on disk and back, the other checks the user GUID and the registry object.
class HostRegistryAndIni : public testing::Test {
protected:
    void SetUp() override {
        setenv("KORVANEL_REGISTRY_DIR", (root + "/registry").c_str(), 1);
        MvLibInitialize(nullptr, "Korvanel.dll");
    }
    void TearDown() override {
        MvLibFinalize();
        unsetenv("KORVANEL_REGISTRY_DIR");
    }
    HostTempFolder temp;
    // It is initialised from temp, so temp has to stay declared above it.
    const std::string root = temp.root;
};

TEST_F(HostRegistryAndIni, IniFileMadeByTheHostIsWrittenWhenDeleted) {
    StrW* name = HostStr(root + "/host.ini");
    StrW* header = HostStr("Demo");
    KvMervaleIniFile* file = MervaleIniFileCreate(name, header);
    ASSERT_NE(file, nullptr);
    // The file is looked at only after this delete, which is the step that must have put its
    // contents on disk.
    ObjectDelete(reinterpret_cast<KvObject*>(file));
    std::ifstream in(root + "/host.ini", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes are the UTF-16 little-endian mark FF FE and then "[" as 5B 00. The explicit length
    // 4 matters: without it the string would end at the zero byte and hold three.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE[\0", 4));

    KvMervaleIniFile* opened = MervaleIniFileOpen(name, true);
    ASSERT_NE(opened, nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(opened));
    StrWDelete(name);
    StrWDelete(header);
}

TEST_F(HostRegistryAndIni, UserGUIDStaysAndTheRegistryObjectWaitsForTheApplication) {
    // The fixture does not call InitApplication, and until that has run there is no registry
    // object to hand out.
    EXPECT_EQ(GetAppReg(), nullptr);
    StrW* path = HostStr("Software\\Mervale\\Host");
    KvGUID first = _GetUserGUID(KV_HKEY_CURRENT_USER, path);
    KvGUID second = _GetUserGUID(KV_HKEY_CURRENT_USER, path);
    // Equal results from two calls mean the GUID is kept under the path; the zero check rules out
    // two equal but empty answers.
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    KvGUID zero = {};
    EXPECT_NE(std::memcmp(&first, &zero, sizeof first), 0);
    StrWDelete(path);
}

} // namespace
