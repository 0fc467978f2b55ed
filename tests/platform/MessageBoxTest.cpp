// Message boxes: the host's hook, and the standard-error form with its default answers.
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform;

TEST(MessageBox, DefaultAnswerIsTheDefaultButton) {
    struct Case {
        uint32_t style;
        int32_t answer;
    };
    const Case cases[] = {
        {kMessageBoxOk | kMessageBoxIconStop, kAnswerOk},
        {kMessageBoxOkCancel, kAnswerOk},
        {kMessageBoxOkCancel | kMessageBoxDefaultButton2, kAnswerCancel},
        {kMessageBoxYesNo | kMessageBoxIconQuestion, kAnswerYes},
        {kMessageBoxYesNo | kMessageBoxDefaultButton2, kAnswerNo},
        {kMessageBoxYesNoCancel | kMessageBoxDefaultButton3, kAnswerCancel},
        {kMessageBoxAbortRetryIgnore | kMessageBoxDefaultButton2, kAnswerRetry},
        {kMessageBoxRetryCancel, kAnswerRetry},
        {0xF, kAnswerOk}, // an unknown button set answers as a plain box
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxDefaultAnswer(c.style), c.answer) << std::hex << c.style;
}

TEST(MessageBox, WithoutHookWritesToStandardError) {
    testing::internal::CaptureStderr();
    int32_t answer =
        MessageBoxShow(u"Zeitüberschreitung", u"Exception", kMessageBoxYesNo | kMessageBoxDefaultButton2);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, kAnswerNo);
    EXPECT_EQ(written, "Exception: Zeit\xC3\xBC"
                       "berschreitung\n");
}

struct Shown {
    std::u16string text, caption;
    uint32_t style = 0;
    int calls = 0;
};

int32_t Hook(void* context, const char16_t* text, const char16_t* caption, uint32_t style) {
    Shown& shown = *static_cast<Shown*>(context);
    shown = {text, caption, style, shown.calls + 1};
    return kAnswerIgnore;
}

TEST(MessageBox, HookReceivesTheBoxAndAnswers) {
    Shown shown;
    MessageBoxSetHook(Hook, &shown);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxShow(u"text", u"caption", kMessageBoxAbortRetryIgnore), kAnswerIgnore);
    MessageBoxSetHook(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(shown.calls, 1);
    EXPECT_EQ(shown.text, u"text");
    EXPECT_EQ(shown.caption, u"caption");
    EXPECT_EQ(shown.style, kMessageBoxAbortRetryIgnore);
}

} // namespace
