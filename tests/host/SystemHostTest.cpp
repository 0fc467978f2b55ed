// A host's use of threads, the event loop, processes, version resources, sounds and system
// information through libKorvanel.so.
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Calls the system-level exports as a host would: the event loop, a child process, version data,
// sound, system information and the crash log settings. The fixture adds nothing to the common
// start and stop of the library. In the event loop test a raised exception comes back through a
// callback, and the test keeps serving the loop until the callback has stored a value in a global.
class SystemHost : public HostStartedTest {};

StrW* SystemHostText(const char16_t* text) {
    return StrWCreate(text, int32_t(std::char_traits<char16_t>::length(text)));
}

// The callback receives no data pointer, so its result goes into a global. -1 means that no call
// has come yet.
int32_t lastValue = -1;
void Remember(int32_t value) { lastValue = value; }

TEST_F(SystemHost, TheHostServesTheEventLoopOfItsMainThread) {
    StrW* name = StrWCreate(u"", 0);
    ThreadIDGetName(uint32_t(gettid()), name);
    EXPECT_EQ(std::u16string(name->chars), u"main thread");
    KvObject* debug = DbgExceptionThreadCreate(Remember);
    ASSERT_NE(debug, nullptr);
    lastValue = -1;
    DbgExceptionThreadRaise(debug, 4, 2);
    // The descriptor becomes readable when the loop has work. With 40 rounds of at most 50 ms of
    // waiting, a callback that never comes fails the test after about two seconds instead of
    // hanging it.
    pollfd waiting{EventLoopGetDescriptor(), POLLIN, 0};
    for (int round = 0; round < 40 && lastValue < 0; ++round)
        if (poll(&waiting, 1, 50) > 0)
            EventLoopRun(0);
    EXPECT_EQ(lastValue, 1);
    ObjectDelete(debug);
    StrWDelete(name);
}

TEST_F(SystemHost, ProgramsRunAndTheLibraryKnowsItsVersion) {
    StrW* file = SystemHostText(u"/bin/sh");
    // The inner quotes keep "exit 7" together as the one command for -c. Without them the shell
    // would run a bare exit, take 7 as its $0 and return 0.
    StrW* parameters = SystemHostText(u"-c \"exit 7\"");
    StrW* folder = StrWCreate(u"", 0);
    // Both outputs start at values other than the expected 7 and 0, so a call that wrote nothing
    // would fail.
    uint32_t exitCode = 0;
    int32_t error = -1;
    RunAndWait(file, parameters, folder, 1, nullptr, nullptr, 0, &exitCode, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(exitCode, 7u);

    Dl_info info{};
    // Asks the dynamic loader which file holds an exported function, so the test needs no fixed
    // library path.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&MvLibInitialize), &info), 0);
    std::string library = info.dli_fname;
    std::u16string wide(library.begin(), library.end());
    StrW* path = StrWCreate(wide.data(), int32_t(wide.size()));
    StrW* name = StrWCreate(u"", 0);
    uint8_t version[4] = {};
    VersionInfoGetProgNameAndVersion(path, name, version, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::u16string(name->chars), u"Korvanel");
    EXPECT_EQ(version[3], 5);
    for (StrW* s : {file, parameters, folder, path, name})
        StrWDelete(s);
}

TEST_F(SystemHost, SoundsAndSystemInformation) {
    StrW* missing = SystemHostText(u"/tmp/kv-no-such-sound-file.wav");
    // Starts at 0, so the code expected below must have been set by the failed load.
    int32_t error = 0;
    EXPECT_EQ(SoundCreate1(missing, &error), nullptr);
    EXPECT_EQ(error, 0x10000);
    StrWDelete(missing);
    KvObject* sound = SoundCreate();
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(SoundIsEnabled(sound));
    SoundPlay(sound); // no data: nothing
    ObjectDelete(sound);

    KvCPUInfo cpu;
    GetCPUInfo(&cpu);
    EXPECT_EQ(cpu.HasCPUID, 1);
    // CPUID returns the vendor name as 12 characters in three registers. strlen also needs a
    // terminator, so the field has to be longer than 12.
    EXPECT_EQ(std::strlen(cpu.Vendor), 12u);
    KvWindowsVersion system;
    GetWindowsVersion(&system);
    EXPECT_NE(system.Name[0], 0);
    uint32_t major = 0, minor = 0;
    char16_t letter = 0;
    EXPECT_TRUE(DXGetVersionViaDXDiag(&major, &minor, &letter));
    EXPECT_EQ(major, 9u);
}

} // namespace

namespace {

TEST_F(SystemHost, CrashLogSettingsStayInTheCrashFolder) {
    const StrW* name = GetExceptionLogFileName();
    ASSERT_NE(name, nullptr);
    // Copied, because the setter below may change the string that name points to.
    std::u16string before(name->chars);
    EXPECT_NE(before.find(u"/crash/"), std::u16string::npos);
    StrW* elsewhere = SystemHostText(u"/etc/other.errlog");
    SetExceptionLogFileName(elsewhere);
    std::u16string after(GetExceptionLogFileName()->chars);
    // The cut after the last slash compares folders with their slash. From /etc/other.errlog the
    // folder is dropped and the file name alone is taken over.
    EXPECT_EQ(after.substr(0, before.rfind(u'/') + 1), before.substr(0, before.rfind(u'/') + 1));
    EXPECT_EQ(after.substr(after.rfind(u'/') + 1), u"other.errlog");
    // Must be checked before the address is set below.
    EXPECT_EQ(GetExceptionLogMailAddress()->length, 0); // no built-in address
    StrW* address = SystemHostText(u"reports@example.org");
    SetExceptionLogMailAddress(address);
    EXPECT_EQ(std::u16string(GetExceptionLogMailAddress()->chars), u"reports@example.org");
    StrWDelete(elsewhere);
    StrWDelete(address);
}

} // namespace
