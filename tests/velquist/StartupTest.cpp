// The program's start through the engine: the language choice, what the program-information object
// gives back, and the stored language.
#include "Engine.h"
#include "ProgInfoView.h"
#include "StartupBinding.h"

#include "korvanel/foundation/Languages.h"

#include "foundation/core/Application.h"
#include "foundation/core/ProgInfo.h"
#include "platform/MessageBox.h"
#include "support/RegistryFolder.h"
#include "support/StartedLibrary.h"

#include <QDate>

#include <gtest/gtest.h>

namespace velquist {
namespace {

// Starts the program through StartupInitApplication with a scripted language dialog and checks
// whether the start goes on and what it leaves behind. The three globals are the script: Choose is
// a plain function handed over by Args, so it reads its answer from them and counts its calls
// there. SetUp resets them, and a test sets its answer before it starts the program.
int32_t gChoice = 0;
bool gCancel = false;
int gAsked = 0;

void Choose(int32_t* language, bool* cancel) {
    ++gAsked;
    *language = gChoice;
    *cancel = gCancel;
}

// Answers a message box with its default button, so a message shown during a start does not wait
// for a click.
int32_t Silent(void*, const char16_t*, const char16_t*, uint32_t style) {
    return platform::MessageBoxDefaultAnswer(style);
}

class VelquistStartup : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        platform::MessageBoxSetHook(Silent, nullptr);
        ApplicationGet()->params->SetCount(0); // as started without parameters
        gChoice = 0;
        gCancel = false;
        gAsked = 0;
    }
    void TearDown() override {
        platform::MessageBoxSetHook(nullptr, nullptr);
        StartedLibrary::TearDown();
    }
    SStartArgs Args() { return VelquistStartArgs(Choose, nullptr, nullptr, 32); }
    RegistryFolder registry;
};

TEST_F(VelquistStartup, CancellingTheLanguageDialogEndsTheStart) {
    gCancel = true;
    EXPECT_FALSE(StartupInitApplication(Args()));
    EXPECT_EQ(gAsked, 1);
}

TEST_F(VelquistStartup, TheChosenLanguageIsKeptAndTheProgramKnowsItself) {
    gChoice = 2;
    ASSERT_TRUE(StartupInitApplication(Args()));
    EXPECT_EQ(gAsked, 1);
    EXPECT_EQ(GetCurrentLanguage(), 2);
    EXPECT_EQ(GetAvailableLanguages(), 3u);

    // Read back through the program's own view of the object's virtual operations.
    const auto engine = CreateKorvanelEngine();
    EXPECT_EQ(engine->ProgramName(), "Solvard 5 Velquist");
    EXPECT_EQ(ProgInfoInstance()->progGUID.data1, 0xCBEB9FD1u);
    double days = 0;
    ASSERT_TRUE(ProgInfoReleaseDate(GetProgInfo(), days));
    // The date is a count of days from 30 December 1899, and the cast drops any time of day. 26
    // August 2010 is day 40416.
    EXPECT_EQ(QDate(1899, 12, 30).addDays(static_cast<qint64>(days)), QDate(2010, 8, 26));

    engine->SetCurrentLanguage(1);
    engine->WriteLanguage();
}

TEST_F(VelquistStartup, ScreensOfEightBitsOrLessAreRefused) {
    gChoice = 1;
    SStartArgs args = Args();
    // A language is chosen and nothing is cancelled, so the refusal comes from the depth, 8 in
    // place of the 32 that Args passes.
    args.screenBitsPerPixel = 8;
    EXPECT_FALSE(StartupInitApplication(args));
}

} // namespace
} // namespace velquist
