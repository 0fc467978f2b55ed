// The crash log: records written by crashing child processes, trimming, the report file and the
// restart.
#include "foundation/system/CrashLog.h"

#include "foundation/core/Exception.h"
#include "foundation/system/DbgExceptionThread.h"
#include "foundation/system/Threads.h"
#include "platform/HardwareFaults.h"
#include "platform/ThreadStack.h"
#include "support/Faults.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/WriterProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::u16string FromUtf16File(const std::string& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    return text;
}

std::string CrashLogNarrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

const std::string kRecordStart = "// " + std::string(77, '*') + "\r\n";
const std::vector<std::string> kSections = {"\r\nException:\r\n", "\r\nCPU:\r\n",     "\r\nMemory:\r\n",
                                            "\r\nOperatingSystem:\r\n", "\r\nModules:", "\r\nRegisters:\r\n",
                                            "\r\nStack:\r\n",    "\r\nStackdump:\r\n", "\r\nDirect3D:\r\n"};
// The software adapter is always there: its block closes every record.
const std::string kRecordEnd = "      VolumeTextureFormats:\r\n";

// The records of a log, newest first.
std::vector<std::string> Records(const std::string& log) {
    std::vector<std::string> records;
    for (size_t at = log.find(kRecordStart); at != std::string::npos;) {
        size_t next = log.find(kRecordStart, at + 1);
        records.push_back(log.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return records;
}

bool Complete(const std::string& record) {
    size_t at = 0;
    for (const std::string& section : kSections) {
        at = record.find(section, at);
        if (at == std::string::npos)
            return false;
    }
    at = record.find("\r\nGraphicsAdapter:\r\n", at);
    if (at == std::string::npos || record.find(kRecordEnd, at) == std::string::npos)
        return false;
    return record.size() >= 2 && record.compare(record.size() - 2, 2, "\r\n") == 0;
}

std::string Value(const std::string& record, const std::string& key) {
    size_t at = record.find("  " + key);
    if (at == std::string::npos)
        return "";
    at = record.find("= ", at) + 2;
    return record.substr(at, record.find("\r\n", at) - at);
}

// Each test gets a crash folder of its own under a temporary TMPDIR.
class CrashLogTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        CrashLogPrepareFolder();
        folder = CrashLogFolder();
        ASSERT_FALSE(folder.empty());
        logPath = folder + "/" + LogLeaf();
        temp.Write("restart.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + temp.Path("restarted.tmp") + "\"\nmv \"" +
                                     temp.Path("restarted.tmp") + "\" \"" + temp.Path("restarted") + "\"\n");
        chmod(temp.Path("restart.sh").c_str(), 0700);
        CrashLogSetRestartProgram(temp.Path("restart.sh").c_str());
    }
    void TearDown() override {
        CrashLogSetSizeLimit(0x60000);
        FileTest::TearDown();
    }
    static std::string LogLeaf() {
        std::string name = ToUtf8(*sys::GetExceptionLogFileName());
        return name.substr(name.find_last_of('/') + 1);
    }
    // Runs `crash` in a child process with the crash report installed; waits for its end.
    template <typename Crash> void InChild(Crash crash) {
        pid_t child = StartChild(crash);
        ASSERT_GE(child, 0);
        int status = 0;
        waitpid(child, &status, 0);
    }
    template <typename Crash> static pid_t StartChild(Crash crash) {
        pid_t child = fork();
        if (child == 0) {
            // After the record the fault ends the child the plain way, without the address
            // checker's report of it.
            platform::HardwareFaultsRemove();
            for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP})
                std::signal(signal, SIG_DFL);
            platform::HardwareFaultsInstall();
            UnhandledExceptionReactionInstall(true, nullptr, nullptr);
            crash();
            _exit(0);
        }
        return child;
    }
    std::string Log() {
        return CrashLogNarrow(FromUtf16File(temp.Read(logPath.substr(temp.Path().size() + 1))));
    }
    ScopedEnv tmpDir{"TMPDIR", temp.Path()};
    std::string folder, logPath;
};

TEST(CrashLogQuote, MessagesAreQuotedAndControlCharactersNumbered) {
    struct Case {
        const char16_t* message;
        const char16_t* quoted;
    } cases[] = {
        {u"", u""},
        {u"Debug error", u"'Debug error'"},
        {u"it's", u"'it''s'"},
        {u"one\r\ntwo", u"'one'#13#10'two'"},
        {u"\u00e9t\u00e9", u"#233't'#233"},
    };
    for (const Case& c : cases) {
        char16_t out[64];
        ExceptionMessageQuote(c.message, out, 64);
        EXPECT_EQ(std::u16string(out), std::u16string(c.quoted));
    }
}

TEST_F(CrashLogTest, ARecordGoesInFrontOfTheOlderOnesAndTheProgramRestarts) {
    std::string older = kRecordStart + "Mervale Exception Log\r\nan older record\r\n";
    std::string bytes = "\xFF\xFE";
    for (char c : older)
        bytes += std::string{c, '\0'};
    temp.Write(logPath.substr(temp.Path().size() + 1), bytes);
    // Report names already taken: the report takes the next free one.
    for (const char* taken : {"rtl.tmp", "rtl (1).tmp"})
        temp.Write((folder + taken).substr(temp.Path().size() + 1), "");
    InChild([] {
        CDbgExceptionThread* thread = sys::DbgExceptionThreadCreate(nullptr);
        thread->RaiseDebugError(kDbgRequestAccessViolation, kDbgPlaceThread);
        while (!thread->IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        delete thread; // the failure is shown here, on the creating thread
    });
    std::string log = Log();
    std::vector<std::string> records = Records(log);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(Complete(records[0])) << records[0].substr(0, 2000);
    EXPECT_EQ(Value(records[0], "Exception"), "Access violation");
    EXPECT_EQ(Value(records[0], "Thread"), "CExceptionDebugThread");
    EXPECT_EQ(Value(records[0], "CtxSize"), std::to_string(sizeof(platform::ProcessorContext)));
    EXPECT_NE(Value(records[0], "AdapterCount"), "0"); // the 3D layer's software adapter at least
    EXPECT_NE(records[0].find("\r\n    a = X8R8G8B8\r\n      Windowed = 1\r\n"), std::string::npos);
    EXPECT_EQ(records[1], older);
    // The restart got two arguments: "-exception" and a report file in the crash folder.
    for (int i = 0; i < 200 && !temp.Exists("restarted"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string arguments = temp.Read("restarted");
    EXPECT_EQ(arguments, "-exception\n" + folder + "rtl (2).tmp\n");
    struct stat info;
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(CrashLogTest, TheLogIsTrimmedToItsLimitAndAnOversizedRecordKeepsTheOldLogAside) {
    // An old log of 800,000 code units after its mark.
    std::string bytes = "\xFF\xFE";
    bytes.reserve(1600002);
    for (int i = 0; i < 800000; ++i)
        bytes += std::string{char('a' + i % 26), '\0'};
    std::string leaf = logPath.substr(temp.Path().size() + 1);
    temp.Write(leaf, bytes);
    InChild([] { ExceptionHandlerInstance()->AddRecord(StrW(u"CTest"), StrW(u"first")),
                 ExceptionHandlerInstance()->ShowException(platform::CurrentThreadId()); });
    std::u16string log = FromUtf16File(temp.Read(leaf));
    ASSERT_EQ(log.size(), 0x60000u);
    size_t older = CrashLogNarrow(log).find("abcdefghijklmnopqrstuvwxyz");
    ASSERT_NE(older, std::string::npos);
    EXPECT_TRUE(Complete(CrashLogNarrow(log.substr(0, older))));
    EXPECT_EQ(log[older - 1], u'\n');
    EXPECT_FALSE(temp.Exists(leaf.substr(0, leaf.find('/')) + "/Tmp.errlog"));

    // A record larger than the limit by itself: the log holds only it, the old log is kept aside.
    CrashLogSetSizeLimit(100);
    InChild([] { ExceptionHandlerInstance()->AddRecord(StrW(u"CTest"), StrW(u"second")),
                 ExceptionHandlerInstance()->ShowException(platform::CurrentThreadId()); });
    std::vector<std::string> records = Records(Log());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Value(records[0], "Message"), "'second'");
    EXPECT_TRUE(Complete(records[0]));
    std::string aside = folder + "Tmp.errlog";
    EXPECT_EQ(FromUtf16File(temp.Read(aside.substr(temp.Path().size() + 1))).size(), 0x60000u);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
std::string callbackLog;
void Before() { std::FILE* f = std::fopen(callbackLog.c_str(), "a"); std::fputs("before ", f); std::fclose(f); }
void After() { std::FILE* f = std::fopen(callbackLog.c_str(), "a"); std::fputs("after ", f); std::fclose(f); }

TEST_F(CrashLogTest, OnlyTheFirstReportOfAProcessIsWrittenBetweenTheCallbacks) {
    callbackLog = temp.Path("callbacks");
    InChild([] {
        UnhandledExceptionReactionInstall(true, Before, After);
        for (const char16_t* message : {u"first", u"second"}) {
            ExceptionHandlerInstance()->AddRecord(StrW(u"CTest"), StrW(message));
            ExceptionHandlerInstance()->ShowException(platform::CurrentThreadId());
        }
    });
    EXPECT_EQ(temp.Read("callbacks"), "before after ");
    std::vector<std::string> records = Records(Log());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Value(records[0], "Message"), "'first'");
}

// 255 characters that each quote as "#233" fill the Exception section's buffer: it is cut at 1023.
TEST_F(CrashLogTest, ALongQuotedMessageIsCutWithItsSection) {
    InChild([] { ExceptionHandlerInstance()->AddRecord(StrW(u"CTest"), StrW(std::u16string(255, u'\u00e9').c_str())),
                 ExceptionHandlerInstance()->ShowException(platform::CurrentThreadId()); });
    std::string log = Log();
    size_t start = log.find("\r\nException:"), end = log.find("\r\nCPU:");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(end - start, 1023u);
    EXPECT_EQ(Records(log).size(), 1u);
}

TEST_F(CrashLogTest, ADamagedOldLogIsKeptAsideUnchanged) {
    std::string leaf = logPath.substr(temp.Path().size() + 1);
    temp.Write(leaf, "no byte-order mark");
    InChild([] { ExceptionHandlerInstance()->AddRecord(StrW(u"CTest"), StrW(u"x")),
                 ExceptionHandlerInstance()->ShowException(platform::CurrentThreadId()); });
    EXPECT_EQ(temp.Read((folder + "Tmp.errlog").substr(temp.Path().size() + 1)), "no byte-order mark");
    EXPECT_EQ(Records(Log()).size(), 1u);
}

void Recurse(int depth) {
    volatile char pad[512];
    pad[0] = char(depth);
    Recurse(depth + 1);
    pad[1] = pad[0];
}
#pragma GCC diagnostic pop

// A worker whose run divides by zero on a library thread (whose traps are on).
class DividingThread : public CThread {
public:
    DividingThread() : CThread(ThreadManagerGet()->MainQueue(), StrW(u"divider")) {}
    void Execute(int32_t*) override {
        volatile double zero = 0.0;
        volatile double quotient = 1.0 / zero;
        (void)quotient;
    }
};

// The graphics sections shortened to their frame: the full ones are checked above, and a hundred of
// them would only slow the run.
bool ShortGraphics(CCrashSink& sink) {
    sink.PutAscii("\r\nDirect3D:\r\n  Version = 9\r\n  AdapterCount = 1\r\n\r\nGraphicsAdapter:\r\n");
    sink.PutAscii(kRecordEnd.c_str());
    return !sink.Failed();
}

TEST_F(CrashLogTest, HundredCrashesInTurnLeaveHundredCompleteRecords) {
    CrashLogSetSizeLimit(int64_t(1) << 40); // keep them all
    CrashLogSetRestartProgram("/bin/true");
    CrashLogSetGraphicsWriter(ShortGraphics);
    CrashLogCacheModuleFacts();
    // Each crash starts and ends a process; under the sanitizers, five rounds of the four kinds show
    // the same and take a fifth of the time, and the optimized build runs all hundred.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kCrashes = 20;
#else
    constexpr int kCrashes = 100;
#endif
    const char* const kinds[] = {"Access violation", "Floating point divide by zero", "Stack overflow", "CTest"};
    for (int i = 0; i < kCrashes; ++i)
        InChild([i] {
            switch (i % 4) {
            case 0:
                faults::WriteAt(0x10);
                break;
            case 1: {
                DividingThread thread;
                thread.Resume();
                while (!thread.IsFinished())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                thread.TerminateAndWait(0xFFFFFFFFu);
                break;
            }
            case 2:
                Recurse(0);
                break;
            default:
                ExceptionHandlerInstance()->AddRecord(StrW(u"CTest"), StrW(u"through the handler"));
                ExceptionHandlerInstance()->ShowException(platform::CurrentThreadId());
                std::abort();
            }
        });
    CrashLogSetGraphicsWriter(nullptr);
    std::vector<std::string> records = Records(Log());
    ASSERT_EQ(records.size(), size_t(kCrashes));
    for (int k = 0; k < kCrashes; ++k) {
        EXPECT_TRUE(Complete(records[size_t(k)])) << k;
        EXPECT_EQ(Value(records[size_t(k)], "Exception"), kinds[(kCrashes - 1 - k) % 4]) << k;
    }
}

// Where the blocking graphics writer tells which processes write the crash record.
std::string writersFile;

// Names the log writer (its parent) and itself, then never returns.
bool BlockingGraphics(CCrashSink&) {
    {
        std::ofstream out(writersFile + ".part");
        out << getppid() << ' ' << getpid() << '\n';
    }
    std::rename((writersFile + ".part").c_str(), writersFile.c_str());
    for (;;)
        pause();
}

std::vector<std::string> NewLogTemporaries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".new-") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

// A crash writer killed in the middle of its record left "<log>.new-<pid>" behind for good.
TEST_F(CrashLogTest, ACrashWriterKilledWhileWritingLeavesNoTemporary) {
    writersFile = temp.Path("writers");
    CrashLogSetRestartProgram("/bin/true");
    CrashLogSetGraphicsWriter(BlockingGraphics);
    pid_t crashing = StartChild([] { faults::WriteAt(0x10); });
    ASSERT_GT(crashing, 0);
    pid_t writer = 0, graphics = 0;
    for (int i = 0; i < 2000 && !(std::ifstream(writersFile) >> writer >> graphics); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CrashLogSetGraphicsWriter(nullptr);
    ASSERT_GT(writer, 0);
    kill(writer, SIGKILL);
    kill(graphics, SIGKILL);
    waitpid(crashing, nullptr, 0);
    EXPECT_EQ(NewLogTemporaries(folder), std::vector<std::string>{});
}

// Temporaries of killed crash writers used to stay in the crash folder for ever.
TEST_F(CrashLogTest, TheStartRemovesTemporariesOfDeadCrashWritersOnly) {
    WriterProcess live([] { return true; }, [] { return true; });
    pid_t gone = GonePid();
    std::string leaf = LogLeaf();
    std::vector<std::string> kept = {leaf + ".new-" + std::to_string(live.pid), leaf + ".new-x" + std::to_string(gone),
                                     "notes.txt"};
    for (const std::string& name : kept)
        std::ofstream(folder + "/" + name) << "kept";
    std::ofstream(folder + "/" + leaf + ".new-" + std::to_string(gone)) << "left";
    std::ofstream(folder + "/other.errlog.new-" + std::to_string(gone)) << "left";
    CrashLogPrepareFolder();
    std::vector<std::string> left = NewLogTemporaries(folder);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{kept[0], kept[1]}));
    EXPECT_TRUE(std::filesystem::exists(folder + "/notes.txt"));
}

} // namespace
