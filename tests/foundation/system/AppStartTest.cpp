// InitApplication's cases, and the crash report shown by a restarted program.
#include "foundation/system/AppStart.h"

#include "korvanel/foundation/Errors.h"
#include "korvanel/foundation/Languages.h"

#include "foundation/core/Application.h"
#include "foundation/core/Exception.h"
#include "foundation/core/ProgInfo.h"
#include "foundation/registry/RegistryApp.h"
#include "foundation/system/CrashLog.h"
#include "foundation/system/CrashReport.h"
#include "platform/DesktopSession.h"
#include "platform/MessageBox.h"
#include "support/RegistryFolder.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs program starts through InitApplication with message boxes, window activation and screen
// depth replaced by hooks, so that nothing appears on the desktop. Each test sets the command
// line, calls Init and then looks at the result, the recorded boxes, the program information and
// the registry. Several tests end and restart the library between starts, because a start leaves
// state behind. The later fixture adds a temporary crash folder and hand-built report files, which
// are shown either through the -exception switch or by calling ExceptionReportShow directly.
const GUID kGuid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
// Language n is bit n - 1 of the mask: English is 1 and Dutch is 2, so both together give binary
// 11.
constexpr uint32_t kEnglishDutch = 0x3;

// Takes the place of the message box: it records what would have been shown and answers from a
// queue. With answers {Yes, Ok} the first box gets Yes, the second Ok and a third the default for
// its style.
struct Boxes {
    std::vector<std::u16string> texts, captions;
    std::vector<uint32_t> styles;
    std::vector<int32_t> answers; // given in turn; the default answer when they run out
    // Static because the hook is a plain function pointer; the Boxes object travels in the
    // context.
    static int32_t Show(void* context, const char16_t* text, const char16_t* caption, uint32_t style) {
        auto* self = static_cast<Boxes*>(context);
        self->texts.push_back(text);
        self->captions.push_back(caption);
        self->styles.push_back(style);
        if (self->answers.empty())
            return platform::MessageBoxDefaultAnswer(style);
        int32_t answer = self->answers.front();
        self->answers.erase(self->answers.begin());
        return answer;
    }
};

// Kept outside the fixture because the language callback receives no context pointer. SetUp resets
// all three, or one test's choice would carry over into the next.
int32_t choice = 0;
bool cancelChoice = false;
int choiceCalls = 0;
void Choose(int32_t* language, bool* cancel) {
    ++choiceCalls;
    *language = choice;
    *cancel = cancelChoice;
}

class AppStartTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        platform::MessageBoxSetHook(Boxes::Show, &boxes);
        choice = 0;
        cancelChoice = false;
        choiceCalls = 0;
    }
    // The hooks and the screen depth outlast the fixture object. They are put back here so that no
    // later test calls into the destroyed boxes or starts with 8 bits per pixel.
    void TearDown() override {
        platform::MessageBoxSetHook(nullptr, nullptr);
        platform::ActivateWindowSetHook(nullptr, nullptr);
        platform::ScreenSetBitsPerPixel(32);
        StartedLibrary::TearDown();
    }
    // The command line the program was started with, its path left out.
    void Params(const std::vector<std::u16string>& params) {
        CStrWList<void>& list = *ApplicationGet()->params;
        // Emptying the list first removes the parameters of the previous case, and those the test
        // runner itself was started with.
        list.SetCount(0);
        for (const std::u16string& p : params)
            list.Add(p.data(), int32_t(p.size()), nullptr);
    }
    // Fills in the arguments that the tests do not vary. The day is joined with month 2 of 2026,
    // so 1 is a valid date and 31 is not.
    bool Init(uint32_t languages, int32_t defaultLanguage, const char16_t* key, uint32_t flags,
              LanguageChoiceCallback choose = nullptr, StartupCheckCallback check = nullptr, int32_t day = 1) {
        return sys::InitApplication(languages, defaultLanguage, &kGuid, StrW(key), day, 2, 2026, 0, 0, 0, choose,
                                    check, nullptr, nullptr, StrW(u"TMainForm"), flags);
    }
    std::u16string StoredLanguage() {
        StrW value;
        RegistryAppInstance()->ReadStrDef(1, StrW(u"International"), StrW(u"Language"), StrW(u"<none>"), value);
        return value.chars;
    }
    RegistryFolder registry;
    Boxes boxes;
};

// The last case gives -exception without a path: the start still ends, and there is no report to
// show.
TEST_F(AppStartTest, StartSwitchesEndTheStart) {
    for (const char16_t* first : {u"-V", u"-d", u"-exception"}) {
        Params({first});
        EXPECT_FALSE(Init(kEnglishDutch, 1, u"Test", kInitFolderOfExecutable)) << (char)first[1];
        // No program information exists yet, so the switches are handled before that part of the
        // start.
        EXPECT_EQ(ProgInfoInstance(), nullptr);
    }
    EXPECT_TRUE(boxes.texts.empty());
}

// A known code on the command line holds for this start alone and is not stored, even when its
// language is not on offer. An unknown code counts as no switch at all, so the default is used and
// written back. The callback is asked only when there is neither a usable code nor a default.
TEST_F(AppStartTest, LanguageFromCommandLineRegistryDefaultOrChoice) {
    struct Case {
        std::vector<std::u16string> params;
        int32_t defaultLanguage;
        int32_t choice;
        int32_t expected;
        const char16_t* stored; // after the start; "<none>" when nothing was written
        int choiceCalls;
    } cases[] = {
        {{u"-lang", u"nl"}, 1, 0, 2, u"<none>", 0},
        {{u"-lang", u"de"}, 1, 0, 1, u"<none>", 0},     // not available: the default
        {{u"-lang", u"de"}, 0, 2, 2, u"<none>", 1},     // no default: the callback decides
        {{u"-lang", u"xx"}, 2, 0, 2, u"Dutch", 0},      // unknown code: default, written back
        {{u"-lang"}, 1, 0, 1, u"English", 0},           // "-lang" last: ignored
    };
    for (const Case& c : cases) {
        Params(c.params);
        choice = c.choice;
        choiceCalls = 0;
        ASSERT_TRUE(Init(kEnglishDutch, c.defaultLanguage, u"Test", kInitFolderOfExecutable, Choose));
        EXPECT_EQ(GetCurrentLanguage(), c.expected);
        EXPECT_EQ(StoredLanguage(), std::u16string(c.stored));
        EXPECT_EQ(choiceCalls, c.choiceCalls);
        // The stored language would decide the next case if it stayed. It must go before LibEnd,
        // as the registry object no longer exists after that.
        RegistryAppInstance()->DeleteValue(1, StrW(u"International"), StrW(u"Language"), nullptr);
        LibEnd();
        LibStart();
    }
}

// With a single bit in the mask there is nothing to choose: the switch for Dutch is ignored, and
// no language is stored.
TEST_F(AppStartTest, OneLanguageIsTakenAsItIsWithoutTheRegistry) {
    Params({u"-lang", u"nl"});
    ASSERT_TRUE(Init(0x1, 1, u"Test", kInitFolderOfExecutable));
    EXPECT_EQ(GetCurrentLanguage(), 1);
    EXPECT_EQ(StoredLanguage(), u"<none>");
}

TEST_F(AppStartTest, TheProgramFolderComesFromTheExecutableOrTheRegistry) {
    Params({});
    ASSERT_TRUE(Init(0x1, 1, u"Test", kInitFolderOfExecutable));
    std::string exe = ToUtf8(*ApplicationGet()->modulePath);
    // The folder keeps its last slash: /a/b/tests gives /a/b/.
    EXPECT_EQ(ToUtf8(ProgInfoInstance()->rootDir), exe.substr(0, exe.find_last_of('/') + 1));
    EXPECT_EQ(ToUtf8(ProgInfoInstance()->progName), "Korvanel Tests");
    // One byte for each part of the version: 0x05020001 is 5.2.0.1.
    EXPECT_EQ(ProgInfoInstance()->version, 0x05020001u);
    LibEnd();
    LibStart();
    // RootDir naming a file: the second message and false.
    registry.Temp().Write("file", "x");
    // The restarted library has no registry object until one is created. It must use the same key,
    // "Test", as the start that is to read the value.
    RegistryAppCreate(StrW(u"Test"))->WriteStr(0, StrW(), StrW(u"RootDir"), registry.Temp().W("file"), nullptr);
    LibEnd();
    LibStart();
    // Without kInitFolderOfExecutable the folder comes from RootDir in the registry.
    EXPECT_FALSE(Init(0x1, 1, u"Test", 0));
    ASSERT_EQ(boxes.texts.size(), 1u);
    // Only the fixed opening, 35 characters with its final space, is compared.
    EXPECT_EQ(boxes.texts[0].substr(0, 35), u"Could not find the program folder. ");
}

// The first start holds the instance for as long as the library runs, so a second call in the same
// process meets it as another program would. The refused start brings forward the window of the
// class that Init passes, and does so once.
TEST_F(AppStartTest, ASecondInstanceOfTheSameMajorVersionIsRefused) {
    Params({});
    std::vector<std::u16string> activated;
    platform::ActivateWindowSetHook(
        [](void* context, const char16_t* windowClass) {
            static_cast<std::vector<std::u16string>*>(context)->push_back(windowClass);
            return true;
        },
        &activated);
    ASSERT_TRUE(Init(0x1, 1, u"Test", kInitFolderOfExecutable | kInitSingleInstance));
    EXPECT_FALSE(Init(0x1, 1, u"Test", kInitFolderOfExecutable | kInitSingleInstance));
    EXPECT_EQ(activated, std::vector<std::u16string>{u"TMainForm"});
}

TEST_F(AppStartTest, TheStartupCheckAndTheColourDepthCanRefuse) {
    Params({});
    // Both flags must be set for the start to go on. The callback leaves the second alone, which
    // therefore has to come in as false.
    EXPECT_FALSE(Init(0x1, 1, u"Test", kInitFolderOfExecutable, nullptr,
                      [](bool* first, bool*) { *first = true; }));
    EXPECT_TRUE(Init(0x1, 1, u"Test", kInitFolderOfExecutable, nullptr, [](bool* first, bool* second) {
        *first = *second = true;
    }));
    // 16 bits per pixel are enough, 8 are not.
    platform::ScreenSetBitsPerPixel(16);
    EXPECT_TRUE(Init(0x1, 1, u"Test", kInitFolderOfExecutable | kInitCheckColorDepth));
    platform::ScreenSetBitsPerPixel(8);
    EXPECT_FALSE(Init(0x1, 1, u"Test", kInitFolderOfExecutable | kInitCheckColorDepth));
    // One box in all: the colour depth explains itself to the user, while the refusal by the
    // startup check above is silent.
    ASSERT_EQ(boxes.captions.size(), 1u);
    EXPECT_EQ(boxes.captions[0], u"Korvanel Tests 5");
    // The 31st of February is a mistake of the calling program, so it gives an exception instead
    // of false.
    EXPECT_THROW(Init(0x1, 1, u"Test", kInitFolderOfExecutable, nullptr, nullptr, 31), CException);
}

TEST_F(AppStartTest, CancellingTheLanguageChoiceEndsTheStart) {
    Params({});
    cancelChoice = true;
    EXPECT_FALSE(Init(kEnglishDutch, 0, u"", kInitFolderOfExecutable, Choose));
    // One call shows that the start got as far as the question and ended because of the answer.
    EXPECT_EQ(choiceCalls, 1);
}

// A report file as the crash log writes it.
std::string ReportBytes(int32_t language, const std::u16string& type, const std::u16string& message,
                        const std::string& log, const std::u16string& mail, uint8_t flag) {
    std::string out;
    // Writes the lowest byte first, so 2 becomes 02 00 00 00 whatever the machine's own byte order
    // is.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char(v >> (8 * i));
    };
    // A text is its number of UTF-16 units followed by two bytes for each, low byte first, with no
    // terminator: "x" is 01 00 00 00 78 00.
    auto str = [&](const std::u16string& s) {
        u32(uint32_t(s.size()));
        for (char16_t c : s)
            out += std::string{char(c & 0xFF), char(c >> 8)};
    };
    // The fields have no tags and are known by their position alone, so this order has to match
    // the reader's.
    u32(uint32_t(language));
    str(type);
    str(message);
    // Each byte of the path becomes one character, which is right for ASCII paths only.
    str(std::u16string(log.begin(), log.end()));
    str(mail);
    out += char(flag);
    return out;
}

// Points TMPDIR at its own folder, so crash files land there. The member temp must be declared
// before tmpDir, whose initialiser uses its path; in the reverse order of destruction the variable
// is restored before the folder goes.
class ReportShowTest : public AppStartTest {
protected:
    void SetUp() override {
        AppStartTest::SetUp();
        CrashLogPrepareFolder();
        folder = CrashLogFolder();
    }
    std::string Put(const std::string& name, const std::string& bytes) {
        std::string path = folder + name;
        // Write takes a path relative to the temporary folder, so that folder's path and the slash
        // after it are cut off. This relies on the crash folder lying inside it.
        temp.Write(path.substr(temp.Path().size() + 1), bytes);
        return path;
    }
    TempFolder temp;
    ScopedEnv tmpDir{"TMPDIR", temp.Path()};
    std::string folder;
};

// The report carries language 2, so the text is Dutch although the start's default is English. The
// start returns false after showing it: the restarted program exists only for the report.
TEST_F(ReportShowTest, TheReportIsShownInItsLanguageAndDeleted) {
    std::string log = Put("Prog.errlog", "\xFF\xFE");
    std::string report = Put("rtl.tmp", ReportBytes(2, u"CException", u"Debug error", log, u"", 1));
    Params({u"-exception", std::u16string(report.begin(), report.end())});
    EXPECT_FALSE(Init(kEnglishDutch, 1, u"Test", kInitFolderOfExecutable));
    ASSERT_EQ(boxes.texts.size(), 1u); // no address: only the OK box
    EXPECT_EQ(boxes.texts[0], u"Er is een fout opgetreden in Korvanel Tests 5.2.0.1. Het foutrapport is opgeslagen in " +
                                  std::u16string(log.begin(), log.end()) + u".");
    EXPECT_EQ(boxes.captions[0], u"Korvanel Tests 5");
    EXPECT_EQ(boxes.styles[0], platform::kMessageBoxIconStop | platform::kMessageBoxOk);
    struct stat info;
    EXPECT_NE(stat(report.c_str(), &info), 0) << "the report is deleted";
}

// The first file is well formed but lies outside the crash folder. The other two are in the right
// place with wrong contents. None of them may be shown or deleted, since the path comes from the
// command line and could name any file.
TEST_F(ReportShowTest, PathsOutsideTheCrashFolderAndDamagedReportsAreLeftAlone) {
    std::string outside = temp.Path("rtl.tmp");
    temp.Write("rtl.tmp", ReportBytes(1, u"CException", u"x", "", u"", 1));
    // The reader must end exactly at the flag byte; five bytes too many make the report damaged.
    std::string damaged = Put("rtl (1).tmp", ReportBytes(1, u"CException", u"x", "", u"", 1) + "extra");
    // Twelve bytes hold the language, the length 10 of "CException" and just two of its
    // characters, so the stated length runs past the end.
    std::string cut = Put("rtl (2).tmp", ReportBytes(1, u"CException", u"x", "", u"", 1).substr(0, 12));
    for (const std::string& path : {outside, damaged, cut}) {
        ExceptionReportShow(StrW(path.c_str(), -1, 65001), StrW(u"P"), 0x01000000);
        struct stat info;
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    }
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(ReportShowTest, ConsentOpensAMailWithTheLogAttached) {
    // A stand-in for xdg-email that writes down its arguments.
    temp.MakeFolder("bin");
    // Writes one argument per line to mail.tmp and then renames it, so the waiting loop below
    // never finds a half-written file.
    temp.Write("bin/xdg-email", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + temp.Path("mail.tmp") + "\"; mv \"" +
                                    temp.Path("mail.tmp") + "\" \"" + temp.Path("mail") + "\"\n");
    chmod(temp.Path("bin/xdg-email").c_str(), 0700);
    ScopedEnv path("PATH", temp.Path("bin") + ":" + std::getenv("PATH"));
    std::string log = Put("Prog.errlog", "\xFF\xFE");
    std::string report = Put("rtl.tmp", ReportBytes(1, u"CException", u"Debug error", log, u"crash@example.org", 1));
    // Yes agrees to the mail, and Ok answers the second box.
    boxes.answers = {platform::kAnswerYes, platform::kAnswerOk};
    ExceptionReportShow(StrW(report.c_str(), -1, 65001), StrW(u"Prog"), 0x05010203);
    path.Restore();
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.styles[0], platform::kMessageBoxIconStop | platform::kMessageBoxYesNo);
    // The mail program may still be running when the call returns, so the test waits for its file,
    // at most 200 times 10 ms, or two seconds.
    for (int i = 0; i < 200 && !temp.Exists("mail"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string mail = temp.Read("mail");
    // Each argument has its own line, so an option and its value are found as neighbours.
    EXPECT_NE(mail.find("--subject\nError report: Prog 5.1.2.3 - CException\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("--attach\n" + log + "\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("crash@example.org\n"), std::string::npos) << mail;
}

TEST_F(ReportShowTest, WithoutAMailProgramTheErrorIsShownAfterTheTwoQuestions) {
    temp.MakeFolder("empty");
    // The path holds nothing but an empty folder, so even an installed mail program cannot be
    // found.
    ScopedEnv path("PATH", temp.Path("empty"));
    std::string log = Put("Prog.errlog", "\xFF\xFE");
    std::string report = Put("rtl.tmp", ReportBytes(1, u"CException", u"x", log, u"crash@example.org", 1));
    boxes.answers = {platform::kAnswerYes, platform::kAnswerOk};
    ExceptionReportShow(StrW(report.c_str(), -1, 65001), StrW(u"Prog"), 0x05010203);
    path.Restore();
    // Both questions are asked before the program is looked for. The third box reports the failure
    // and gets its default answer, as the queue is empty by then.
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_EQ(boxes.texts[2], std::u16string(ErrorToStr(0x10016)));
    EXPECT_EQ(boxes.styles[2], platform::kMessageBoxOk);
}

} // namespace
