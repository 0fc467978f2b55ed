// The registry store: typed values, names, enumeration order, handles, files shared by processes,
// damaged hives, the size cap, files that are not regular files and file permissions.
#include "platform/RegistryStore.h"

#include "platform/FileSystem.h"
#include "support/ChildWithin.h"
#include "support/RegistryFolder.h"
#include "support/WriterProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

long PeakResidentKiB() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class RegistryStore : public testing::Test {
protected:
    RegistryFolder folder;

    RegKey Create(const char16_t* path, RegKey root = RegRootCurrentUser()) {
        RegKey key = nullptr;
        EXPECT_EQ(RegCreateKey(root, path, kKeyAllAccess, &key), 0u);
        return key;
    }
    static void SetDWord(RegKey key, const char16_t* name, uint32_t value) {
        ASSERT_EQ(RegSetValue(key, name, kRegDWord, &value, 4), 0u);
    }
    static std::u16string EnumKey(RegKey key, uint32_t index) {
        char16_t name[300];
        uint32_t length = 300;
        return RegEnumKey(key, index, name, &length) == 0 ? std::u16string(name, length) : u"<none>";
    }
    static std::u16string EnumValue(RegKey key, uint32_t index) {
        char16_t name[300];
        uint32_t length = 300;
        return RegEnumValue(key, index, name, &length, nullptr, nullptr, nullptr) == 0 ? std::u16string(name, length)
                                                                                      : u"<none>";
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RegistryStore, ValuesKeepTypeAndBytesAndNamesIgnoreCase) {
    RegKey key = Create(u"Software\\Mervale\\Test");
    const char16_t text[] = u"Hello";
    ASSERT_EQ(RegSetValue(key, u"Greeting", kRegSz, text, sizeof text), 0u);
    uint8_t blob[5] = {1, 2, 0, 4, 5};
    ASSERT_EQ(RegSetValue(key, u"Blob", kRegBinary, blob, 5), 0u);
    SetDWord(key, u"Count", 42);

    RegKey again = nullptr;
    ASSERT_EQ(RegOpenKey(RegRootCurrentUser(), u"SOFTWARE\\mervale\\TEST", kKeyRead, &again), 0u);
    uint32_t type = 0, size = 0;
    ASSERT_EQ(RegQueryValue(again, u"GREETING", &type, nullptr, &size), 0u);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(size, sizeof text);
    uint8_t got[16] = {};
    size = sizeof got;
    ASSERT_EQ(RegQueryValue(again, u"blob", &type, got, &size), 0u);
    EXPECT_EQ(type, kRegBinary);
    EXPECT_EQ(std::vector<uint8_t>(got, got + size), std::vector<uint8_t>(blob, blob + 5));
    size = 2;
    EXPECT_EQ(RegQueryValue(again, u"Blob", &type, got, &size), kErrRegMoreData);
    EXPECT_EQ(size, 5u) << "a short buffer is told the size it needs";
    EXPECT_EQ(RegQueryValue(again, u"Missing", &type, nullptr, &size), kErrFileNotFound);

    // Rewriting under another case keeps one value and takes the new spelling.
    SetDWord(key, u"COUNT", 7);
    uint32_t values = 0;
    ASSERT_EQ(RegQueryInfoKey(again, nullptr, nullptr, &values, nullptr, nullptr), 0u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(EnumValue(again, 1), u"COUNT");
    RegCloseKey(key);
    RegCloseKey(again);
}

TEST_F(RegistryStore, EnumerationIsSortedWithoutRegardToCaseAndKeepsTheCreatedCase) {
    RegKey key = Create(u"Order");
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"DELTA"}) {
        RegKey child = Create(name, key);
        RegCloseKey(child);
        SetDWord(key, name, 1);
    }
    std::vector<std::u16string> keys, values;
    for (uint32_t i = 0; i < 5; ++i) {
        keys.push_back(EnumKey(key, i));
        values.push_back(EnumValue(key, i));
    }
    std::vector<std::u16string> expected = {u"Alpha", u"beta", u"DELTA", u"gamma", u"<none>"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(values, expected);
    RegCloseKey(key);
}

// Index walks keep their last position: a change between two steps, here or in another process,
// must still show at the next index.
TEST_F(RegistryStore, IndexWalksSeeChangesMadeBetweenSteps) {
    RegKey key = Create(u"Walk");
    for (const char16_t* name : {u"a", u"c", u"e"})
        RegCloseKey(Create(name, key));
    EXPECT_EQ(EnumKey(key, 0), u"a");
    EXPECT_EQ(EnumKey(key, 1), u"c");
    RegCloseKey(Create(u"b", key));
    EXPECT_EQ(EnumKey(key, 2), u"c") << "a key added here moves the later ones on";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(RegDeleteKey(key, u"a") == 0 ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(EnumKey(key, 2), u"e") << "a key removed by another process moves them back";
    std::vector<std::u16string> names;
    ASSERT_EQ(RegEnumKeyNames(key, &names), 0u);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"b", u"c", u"e"}));
    RegCloseKey(key);
}

TEST_F(RegistryStore, OneStepReadAnswersAsOpenAndQueryDo) {
    RegKey key = Create(u"Software\\Read\\Here");
    const char16_t text[] = u"Value";
    ASSERT_EQ(RegSetValue(key, u"Name", kRegSz, text, sizeof text), 0u);
    RegCloseKey(key);
    struct Case {
        const char16_t* path;
        const char16_t* name;
        uint32_t capacity;
        uint32_t error;
        uint32_t size;
    };
    for (const Case& c : std::vector<Case>{{u"Software\\read\\HERE", u"name", 64, 0, sizeof text},
                                           {u"Software\\Read\\Here", u"Name", 4, kErrRegMoreData, sizeof text},
                                           {u"Software\\Read\\Missing", u"Name", 64, kErrFileNotFound, 64},
                                           {u"Software\\Read\\Here", u"Other", 64, kErrFileNotFound, 64},
                                           {u"\\Software", u"Name", 64, kErrRegBadPath, 64}}) {
        char16_t got[32] = {};
        uint32_t type = 0, size = c.capacity;
        EXPECT_EQ(RegGetValue(RegRootCurrentUser(), c.path, c.name, &type, got, &size), c.error);
        EXPECT_EQ(size, c.size);
        if (c.error == 0) {
            EXPECT_EQ(std::u16string(got), u"Value");
        }
    }
    RegKey writeOnly = nullptr;
    ASSERT_EQ(RegOpenKey(RegRootCurrentUser(), u"Software", kKeySetValue, &writeOnly), 0u);
    uint32_t size = 0;
    EXPECT_EQ(RegGetValue(writeOnly, u"Read\\Here", u"Name", nullptr, nullptr, &size), kErrAccessDenied);
    RegCloseKey(writeOnly);
}

TEST_F(RegistryStore, PathsAndHandlesFollowTheWindowsRules) {
    RegKey key = nullptr;
    struct Case {
        const char16_t* path;
        uint32_t expected;
    };
    for (const Case& c : std::vector<Case>{{u"\\Lead", kErrRegBadPath},
                                           {u"A\\\\B", kErrRegBadPath},
                                           {u"Not\\There", kErrFileNotFound}}) {
        EXPECT_EQ(RegOpenKey(RegRootCurrentUser(), c.path, kKeyRead, &key), c.expected);
        EXPECT_EQ(key, nullptr);
    }
    EXPECT_EQ(RegCreateKey(RegRootCurrentUser(), std::u16string(256, u'k').c_str(), kKeyAllAccess, &key),
              kErrRegBadPath)
        << "key names longer than 255 units";
    std::u16string deep = u"d";
    for (int i = 0; i < 512; ++i)
        deep += u"\\d";
    EXPECT_EQ(RegCreateKey(RegRootCurrentUser(), deep.c_str(), kKeyAllAccess, &key), kErrRegBadPath)
        << "paths deeper than a hive file can hold";

    RegKey parent = Create(u"Tree\\Leaf\\");
    ASSERT_NE(parent, nullptr);
    RegKey readOnly = nullptr;
    ASSERT_EQ(RegOpenKey(RegRootCurrentUser(), u"Tree\\Leaf", kKeyRead, &readOnly), 0u);
    uint32_t one = 1;
    EXPECT_EQ(RegSetValue(readOnly, u"x", kRegDWord, &one, 4), kErrAccessDenied);
    EXPECT_EQ(RegDeleteKey(RegRootCurrentUser(), u"Tree"), kErrAccessDenied) << "a key with subkeys";
    EXPECT_EQ(RegDeleteKey(RegRootCurrentUser(), u"tree\\LEAF"), 0u);
    EXPECT_EQ(RegQueryInfoKey(readOnly, nullptr, nullptr, nullptr, nullptr, nullptr), kErrRegKeyDeleted);
    EXPECT_EQ(RegDeleteKey(RegRootCurrentUser(), u""), kErrAccessDenied) << "the root stays";
    EXPECT_EQ(RegCloseKey(readOnly), 0u);
    EXPECT_EQ(RegCloseKey(readOnly), kErrInvalidHandle);
    RegCloseKey(parent);
}

TEST_F(RegistryStore, AnotherProcessSeesWhatThisOneWrote) {
    RegKey key = Create(u"Shared");
    SetDWord(key, u"FromParent", 1);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        uint32_t value = 0, size = 4;
        bool ok = RegQueryValue(key, u"FromParent", nullptr, &value, &size) == 0 && value == 1;
        uint32_t two = 2;
        ok = ok && RegSetValue(key, u"FromChild", kRegDWord, &two, 4) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    uint32_t value = 0, size = 4;
    ASSERT_EQ(RegQueryValue(key, u"FromChild", nullptr, &value, &size), 0u);
    EXPECT_EQ(value, 2u);
    RegCloseKey(key);
}

TEST_F(RegistryStore, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kPerProcess = 1000;
    RegKey key = Create(u"Race");
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            for (uint32_t i = 0; i < kPerProcess && ok; ++i) {
                std::u16string name = p ? u"b" : u"a";
                for (char digit : std::to_string(i))
                    name += char16_t(digit);
                ok = RegSetValue(key, name.c_str(), kRegDWord, &i, 4) == 0;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    uint32_t values = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr), 0u);
    EXPECT_EQ(values, 2u * kPerProcess);
    RegCloseKey(key);
}

TEST_F(RegistryStore, DamagedHiveIsReportedAndKeptAsideNotEmptied) {
    RegKey key = Create(u"Keep");
    SetDWord(key, u"v", 5);
    RegCloseKey(key);
    std::string hive = RegStoreHiveFile(RegRootCurrentUser());
    std::string good = folder.Temp().Read("registry/user.hive");
    ASSERT_FALSE(good.empty());

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    flipped[flipped.size() - 3] ^= 0x40;
    for (const Case& c : std::vector<Case>{{"cut short", good.substr(0, good.size() - 7)},
                                           {"garbage", std::string(100, '\x5a')},
                                           {"one byte changed", flipped},
                                           {"header only", good.substr(0, 20)}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder.Path());
        std::filesystem::create_directories(folder.Path());
        { std::ofstream(hive, std::ios::binary) << c.bytes; }
        RegKey opened = nullptr;
        EXPECT_EQ(RegOpenKey(RegRootCurrentUser(), u"Keep", kKeyRead, &opened), kErrRegCorrupt);
        std::vector<std::string> entries = FolderEntries();
        ASSERT_FALSE(entries.empty());
        std::string aside;
        for (const std::string& name : entries)
            if (name.rfind("user.hive.damaged-", 0) == 0)
                aside = name;
        ASSERT_FALSE(aside.empty()) << "the damaged file is kept under another name";
        EXPECT_EQ(folder.Temp().Read("registry/" + aside), c.bytes);
        // The store goes on from an empty hive, and a new write works.
        EXPECT_EQ(RegOpenKey(RegRootCurrentUser(), u"Keep", kKeyRead, &opened), kErrFileNotFound);
        RegKey fresh = Create(u"Again");
        SetDWord(fresh, u"w", 1);
        RegCloseKey(fresh);
    }
}

// A sparse hive of 2 GiB once cost minutes and its whole size in memory before it was refused.
TEST_F(RegistryStore, HiveBeyondTheCapIsRefusedAsDamagedWithoutReadingIt) {
    RegKey key = Create(u"Keep");
    SetDWord(key, u"v", 5);
    RegCloseKey(key);
    std::string hive = RegStoreHiveFile(RegRootCurrentUser());
    ASSERT_EQ(truncate(hive.c_str(), off_t(2) << 30), 0);
    EXPECT_TRUE(InChildWithin(120, [] {
        long before = PeakResidentKiB();
        RegKey opened = nullptr;
        uint32_t error = RegOpenKey(RegRootCurrentUser(), u"Keep", kKeyRead, &opened);
        long grown = PeakResidentKiB() - before;
        std::fprintf(stderr, "error %u, peak grew by %ld KiB\n", error, grown);
        return error == kErrRegCorrupt && grown < 64 * 1024;
    }));
    std::vector<std::string> entries = FolderEntries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const std::string& name) {
        return name.rfind("user.hive.damaged-", 0) == 0;
    }));
    RegKey fresh = nullptr;
    EXPECT_EQ(RegOpenKey(RegRootCurrentUser(), u"Keep", kKeyRead, &fresh), kErrFileNotFound);
}

// Written past the cap, a hive would read back as damage and be moved aside whole.
TEST_F(RegistryStore, ChangeThatWouldOutgrowTheCapIsRefusedAndTheHiveKept) {
    RegKey key = Create(u"Big");
    std::vector<uint8_t> block(3000, 0x11);
    ASSERT_EQ(RegSetValue(key, u"first", kRegBinary, block.data(), uint32_t(block.size())), 0u);
    RegStoreSetHiveCapForTest(4096);
    EXPECT_EQ(RegSetValue(key, u"second", kRegBinary, block.data(), uint32_t(block.size())),
              kErrNoSystemResources);
    RegStoreSetHiveCapForTest(0);
    uint32_t size = 0;
    EXPECT_EQ(RegQueryValue(key, u"second", nullptr, nullptr, &size), kErrFileNotFound)
        << "the refused change is not kept in memory";
    EXPECT_EQ(RegQueryValue(key, u"first", nullptr, nullptr, &size), 0u);
    EXPECT_EQ(size, 3000u);
    std::vector<std::string> entries = FolderEntries();
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const std::string& name) {
        return name.find("damaged") != std::string::npos;
    }));
    RegCloseKey(key);
}

// A FIFO in place of the hive or of its lock file once blocked the open, and the store, forever.
TEST_F(RegistryStore, FifoInPlaceOfTheHiveOrItsLockIsRefusedAndLeftAlone) {
    for (const char* leaf : {"user.hive", "user.hive.lock"}) {
        SCOPED_TRACE(leaf);
        std::filesystem::remove_all(folder.Path());
        std::filesystem::create_directories(folder.Path());
        ASSERT_EQ(mkfifo(folder.Path(leaf).c_str(), 0600), 0);
        EXPECT_TRUE(InChildWithin(10, [] {
            RegKey key = nullptr;
            uint32_t opened = RegOpenKey(RegRootCurrentUser(), u"A", kKeyRead, &key);
            uint32_t created = RegCreateKey(RegRootCurrentUser(), u"A", kKeyAllAccess, &key);
            std::fprintf(stderr, "open %u, create %u\n", opened, created);
            return (opened == kErrAccessDenied || opened == kErrFileNotFound) && created == kErrAccessDenied;
        }));
        struct stat info;
        ASSERT_EQ(lstat(folder.Path(leaf).c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left where it was";
    }
}

TEST_F(RegistryStore, MachineHiveIsNeverWorldWritable) {
    mode_t old = umask(0);
    RegKey key = Create(u"Software", RegRootLocalMachine());
    SetDWord(key, u"x", 1);
    RegCloseKey(key);
    RegKey user = Create(u"Software");
    SetDWord(user, u"x", 1);
    RegCloseKey(user);
    umask(old);
    struct stat info;
    ASSERT_EQ(stat(folder.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0002, 0u) << "store folder";
    ASSERT_EQ(stat(folder.Path("machine.hive").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(folder.Path("user.hive").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Every cut of a valid hive file is refused as damage, never read past its end.
TEST_F(RegistryStore, EveryTruncationOfAHiveIsRefused) {
    RegKey key = Create(u"A\\B\\C");
    SetDWord(key, u"name", 3);
    const char16_t text[] = u"text";
    RegSetValue(key, u"t", kRegSz, text, sizeof text);
    RegCloseKey(key);
    std::string good = folder.Temp().Read("registry/user.hive");
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(good.data());
    ASSERT_TRUE(RegHiveParseForCheck(bytes, good.size()));
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(bytes, bytes + n); // own buffer, so that ASan sees any overread
        EXPECT_FALSE(RegHiveParseForCheck(cut.data(), cut.size())) << n;
    }
}

// A hive written by an independent writer of the documented layout (the fuzz seed) loads.
TEST_F(RegistryStore, HiveOfTheDocumentedLayoutLoads) {
    std::ifstream seed(std::filesystem::path(KORVANEL_SOURCE_DIR) / "fuzz/corpus/RegistryHive/small-hive",
                       std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(seed)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    std::filesystem::create_directories(folder.Path());
    { std::ofstream(RegStoreHiveFile(RegRootCurrentUser()), std::ios::binary) << bytes; }
    RegKey key = nullptr;
    ASSERT_EQ(RegOpenKey(RegRootCurrentUser(), u"software\\MERVALE", kKeyRead, &key), 0u);
    uint8_t data[2] = {};
    uint32_t type = 0, size = 2;
    EXPECT_EQ(RegQueryValue(key, u"B", &type, data, &size), 0u);
    EXPECT_EQ(type, kRegBinary);
    EXPECT_EQ(data[1], 2);
    RegCloseKey(key);
}

std::vector<std::string> HiveTemporaries(const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const std::string& name : names)
        if (name.find(".tmp-") != std::string::npos)
            found.push_back(name);
    return found;
}

// Whole copies of the hive left by killed writers ("user.hive.tmp-<pid>") piled up for good.
TEST_F(RegistryStore, AFirstWriteRemovesTemporariesOfDeadWritersOnly) {
    std::string hive = RegStoreHiveFile(RegRootCurrentUser());
    std::string leaf = hive.substr(hive.rfind('/') + 1);
    std::filesystem::create_directories(folder.Path());
    WriterProcess live([] { return true; }, [] { return true; });
    pid_t gone = GonePid();
    std::vector<std::string> kept = {leaf + ".tmp-" + std::to_string(live.pid), "other.hive.tmp-" + std::to_string(gone),
                                     leaf + ".tmp-" + std::to_string(gone) + "x"};
    for (const std::string& name : kept)
        std::ofstream(folder.Path(name)) << "kept";
    std::ofstream(folder.Path(leaf + ".tmp-" + std::to_string(gone))) << "left";
    RegCloseKey(Create(u"Software\\Mervale\\Test"));
    std::vector<std::string> left = HiveTemporaries(FolderEntries());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}

// A writer killed in the middle of its writes leaves no copy of the hive once the next write ran;
// it used to leave its whole copy.
TEST_F(RegistryStore, AWriterKilledWhileWritingLeavesNoTemporary) {
    std::vector<uint8_t> big(4 << 20, 0x5A);
    std::filesystem::create_directories(folder.Path());
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        RegKey key = nullptr;
        if (RegCreateKey(RegRootCurrentUser(), u"Software\\Mervale\\Test", kKeyAllAccess, &key) != 0)
            _exit(1);
        for (uint32_t i = 0;; ++i) {
            big[0] = uint8_t(i);
            if (RegSetValue(key, u"Big", kRegBinary, big.data(), uint32_t(big.size())) != 0)
                _exit(2);
        }
    }
    // Killed as soon as a copy shows in the folder (it never shows while it is written unnamed).
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end && HiveTemporaries(FolderEntries()).empty())
        std::this_thread::yield();
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed before it was killed";
    RegKey key = Create(u"Software\\Mervale\\Test");
    SetDWord(key, u"After", 1);
    RegCloseKey(key);
    EXPECT_EQ(HiveTemporaries(FolderEntries()), std::vector<std::string>{});
}

} // namespace
