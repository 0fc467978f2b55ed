// Starting programs and documents, waiting for them, pipes and the special folders.
#include "foundation/system/Shell.h"

#include "foundation/core/ErrorCodes.h"
#include "platform/Processes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Starts real child processes and judges the calls by the exit codes, error codes and files that
// come back. W turns UTF-8 text into the library's string, and RunShell builds a quoted `sh -c`
// command line for RunAndWait. Document tests put FakeOpener's script first in PATH and poll for
// the file it writes, because those calls do not wait for the opener. Environment variables and
// the working folder belong to the whole process, so tests that change them save the old values
// first and put them back.
StrW W(const std::string& text) {
    return StrW(text.c_str(), int32_t(text.size()), 65001);
}

// Runs `sh -c script sh arguments...` through RunAndWait.
void RunShell(const std::string& script, const std::vector<std::string>& arguments, uint32_t* exitCode,
              int32_t* error, RunAndWaitCallback callback = nullptr, uintptr_t context = 0) {
    // The extra "sh" becomes $0 of the script, so the arguments start at $1.
    std::string parameters = "-c " + platform::QuoteParameter(script) + " sh";
    for (const std::string& argument : arguments)
        parameters += " " + platform::QuoteParameter(argument);
    sys::RunAndWait(W("/bin/sh"), W(parameters), StrW(), kShowNormal, nullptr, callback, context, exitCode, error);
}

using ShellTest = FileTest;

TEST_F(ShellTest, RunAndWaitReturnsTheExitCode) {
    // 255 is the largest exit status a POSIX process can hand to its parent.
    for (uint32_t code : {0u, 3u, 255u}) {
        // Start values that differ from the expected ones, so an output that is never written
        // fails the test.
        uint32_t exitCode = 12345;
        int32_t error = -1;
        RunShell("exit " + std::to_string(code), {}, &exitCode, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(exitCode, code);
    }
}

TEST_F(ShellTest, ArgumentsReachTheChildUnchanged) {
    // Each entry stresses the quoting in its own way: a space, quotes with a semicolon, an empty
    // argument, a trailing backslash, shell expansions and non-ASCII bytes.
    const std::vector<std::string> arguments = {"two words", "say \"hi\"; rm -rf /tmp/x", "", "a\\b\\",
                                                "$HOME `id` * |", "\xc3\xa9\xc3\xa9n"};
    std::string out = temp.Path("args");
    std::vector<std::string> all = {out};
    all.insert(all.end(), arguments.begin(), arguments.end());
    uint32_t exitCode = 1;
    int32_t error = -1;
    // The first argument names the output file and is shifted away. The others are written with a
    // closing NUL, the one byte no argument can contain.
    RunShell("f=$1; shift; for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$f\"", all, &exitCode, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(exitCode, 0u);
    std::string written = temp.Read("args");
    std::vector<std::string> received;
    // Splits at the NULs; an empty argument has its NUL right at `start` and so yields an empty
    // string instead of vanishing.
    for (size_t start = 0; start < written.size();) {
        size_t end = written.find('\0', start);
        received.push_back(written.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(received, arguments);
}

TEST_F(ShellTest, TheFolderArgumentIsTheChildsWorkingFolder) {
    uint32_t exitCode = 1;
    int32_t error = -1;
    // The relative name makes both the place of the file and its content depend on the working
    // folder.
    sys::RunAndWait(W("/bin/sh"), W("-c \"pwd > here\""), temp.W(), kShowNormal, nullptr, nullptr, 0, &exitCode,
                    &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(temp.Read("here"), temp.Path() + "\n");
}

TEST_F(ShellTest, CancellingStopsTheWaitingButNotTheProgram) {
    std::string marker = temp.Path("done");
    uint32_t exitCode = 0;
    int32_t error = 0;
    int calls = 0;
    // Asks to cancel on the first call; the counter shows that the callback is not called again
    // afterwards.
    auto cancel = [](uintptr_t context, bool* flag) {
        ++*reinterpret_cast<int*>(context);
        *flag = true;
    };
    RunShell("sleep 0.3; touch \"$1\"", {marker}, &exitCode, &error, cancel, uintptr_t(&calls));
    EXPECT_EQ(error, kErrorCancelled);
    EXPECT_EQ(calls, 1);
    // The wait ended before the program did, so there is no real exit code yet.
    EXPECT_EQ(exitCode, platform::kStillActive);
    EXPECT_FALSE(temp.Exists("done"));
    // The script touches the marker after 0.3 s; up to 2 s of polling shows that it ran on to its
    // end.
    for (int i = 0; i < 100 && !temp.Exists("done"); ++i)
        usleep(20000);
    EXPECT_TRUE(temp.Exists("done")) << "the program was stopped";
}

TEST_F(ShellTest, FailuresGiveTheShellsCodesAndADefinedExitCode) {
    uint32_t exitCode = 777;
    int32_t error = 0;
    sys::RunAndWait(temp.W("missing"), StrW(), StrW(), kShowNormal, nullptr, nullptr, 0, &exitCode, &error);
    EXPECT_EQ(error, kErrorFileNotFound);
    // The 777 from above is overwritten with 0 although no program ran.
    EXPECT_EQ(exitCode, 0u);
    // /bin/true exists, so the failure comes from the verb and not from the file.
    EXPECT_FALSE(sys::ShlExecuteFile(nullptr, StrW(u"print"), W("/bin/true"), StrW(), StrW(), 1, &error));
    EXPECT_EQ(error, 0x10015); // no association for the verb
    EXPECT_FALSE(sys::ShlExecuteDocument(nullptr, temp.W("missing.txt"), true, &error));
    EXPECT_EQ(error, kErrorFileNotFound);
}

// A stand-in for xdg-open first in PATH, that writes down what it was given.
class FakeOpener {
public:
    explicit FakeOpener(const TempFolder& temp) : log(temp.Path("opened")) {
        temp.MakeFolder("bin");
        std::string script = temp.Path("bin/xdg-open");
        // Prints one line per argument, so a path split at its space would show as two lines.
        // Writing to ".tmp" and renaming keeps a polling test from reading a half-written file.
        temp.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + log + ".tmp\"; mv \"" + log + ".tmp\" \"" +
                                       log + "\"\n");
        chmod(script.c_str(), 0700);
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        // The old PATH stays behind the fake folder, because the script itself needs `mv`.
        setenv("PATH", (temp.Path("bin") + ":" + savedPath).c_str(), 1);
    }
    ~FakeOpener() { setenv("PATH", savedPath.c_str(), 1); }
    std::string log;

private:
    std::string savedPath;
};

TEST_F(ShellTest, DocumentsGoToTheDesktopsOpenerAsOneArgument) {
    FakeOpener opener(temp);
    temp.Write("a doc; x.txt", "text");
    int32_t error = -1;
    // Both the document call and the default verb of a file that is no program hand it over.
    ASSERT_TRUE(sys::ShlExecuteDocument(nullptr, temp.W("a doc; x.txt"), false, &error)) << error;
    for (int i = 0; i < 200 && !temp.Exists("opened"); ++i)
        usleep(10000);
    EXPECT_EQ(temp.Read("opened"), temp.Path("a doc; x.txt") + "\n");
    // Without this the second wait would be satisfied at once by the first call's file.
    std::remove(opener.log.c_str());
    ASSERT_TRUE(sys::ShlExecuteFile(nullptr, StrW(), temp.W("a doc; x.txt"), StrW(), StrW(), 1, &error));
    for (int i = 0; i < 200 && !temp.Exists("opened"); ++i)
        usleep(10000);
    EXPECT_EQ(temp.Read("opened"), temp.Path("a doc; x.txt") + "\n");
}

// A document named "--manual" once reached xdg-open as its option.
TEST_F(ShellTest, DocumentNamedLikeAnOptionGoesToTheOpenerAsAnAbsolutePath) {
    FakeOpener opener(temp);
    temp.Write("--manual", "text");
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path(""));
    // Taken after the change of folder, so any symbolic link in the temporary path is already
    // resolved as the call will see it.
    std::string expected = (std::filesystem::current_path() / "--manual").string() + "\n";
    int32_t error = -1;
    bool handed = sys::ShlExecuteDocument(nullptr, StrW(u"--manual"), false, &error);
    // Restored before the assertion, because a failing ASSERT leaves the test at once and later
    // tests would run in the temporary folder.
    std::filesystem::current_path(saved);
    ASSERT_TRUE(handed) << error;
    for (int i = 0; i < 200 && !temp.Exists("opened"); ++i)
        usleep(10000);
    EXPECT_EQ(temp.Read("opened"), expected);
}

TEST_F(ShellTest, APipeCarriesBytesFromItsWriteEndToItsReadEnd) {
    platform::FileHandle readEnd, writeEnd;
    int32_t error = -1;
    ASSERT_TRUE(sys::PipeCreate(&readEnd, &writeEnd, nullptr, 0, &error));
    uint32_t done = 0;
    EXPECT_EQ(platform::FileWrite(writeEnd, "hello", 5, &done), 0u);
    // A zero-byte read consumes nothing; it only shows that the write end refuses reading.
    EXPECT_EQ(platform::FileRead(writeEnd, nullptr, 0, &done), platform::kErrAccessDenied);
    char buffer[5] = {};
    // The five bytes are already in the pipe, so this read does not block.
    EXPECT_EQ(platform::FileRead(readEnd, buffer, 5, &done), 0u);
    EXPECT_EQ(std::string(buffer, done), "hello");
    platform::FileClose(readEnd);
    platform::FileClose(writeEnd);
}

TEST_F(ShellTest, SpecialFoldersAreTheDesktopsFolders) {
    std::string home = temp.Path("home");
    temp.MakeFolder("home/Documents");
    temp.MakeFolder("home/Pics");
    temp.MakeFolder("home/.config");
    // Only the pictures folder has an entry, with $HOME to be expanded; Documents has to be found
    // without one.
    temp.Write("home/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Pics\"\n");
    const char* oldHome = std::getenv("HOME");
    // Copied right away, since the pointer from getenv may no longer be valid after setenv.
    std::string savedHome = oldHome ? oldHome : "";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    std::string savedConfig = oldConfig ? oldConfig : "";
    setenv("HOME", home.c_str(), 1);
    // With this variable unset, the configuration folder has to come from HOME, not from the
    // user's own session.
    unsetenv("XDG_CONFIG_HOME");
    struct Case {
        int32_t id;
        bool found;
        std::string path;
    } cases[] = {
        {0x0005, true, home + "/Documents\\"}, {0x0027, true, home + "/Pics\\"}, {0x0028, true, home + "\\"},
        {0x001A, true, home + "/.config\\"},   {0x0000, false, ""},               {0x7FFF, false, ""},
    };
    for (const Case& c : cases) {
        // The old text shows that a failed lookup empties the path instead of leaving it alone.
        StrW path(u"old");
        EXPECT_EQ(sys::ShlGetSpecialFolderPath(c.id, path), c.found) << c.id;
        EXPECT_EQ(ToUtf8(path), c.path) << c.id;
    }
    setenv("HOME", savedHome.c_str(), 1);
    if (!savedConfig.empty())
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

} // namespace
