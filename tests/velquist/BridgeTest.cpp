// Exceptions that reach the event loop go to the engine's handler, which shows them through the
// library's message hook; the engine's message styles map onto the program's dialog.
#include "EngineMessages.h"
#include "ExceptionBridge.h"
#include "FakeEngine.h"
#include "MessageForm.h"

#include "korvanel/foundation/Desktop.h"

#include "foundation/core/Exception.h"

#include "support/StartedLibrary.h"

#include <QEvent>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velquist {
namespace {

struct Shown {
    std::u16string text, caption;
    int count = 0;
};

int32_t Capture(void* context, const char16_t* text, const char16_t* caption, uint32_t) {
    auto* shown = static_cast<Shown*>(context);
    shown->text = text;
    shown->caption = caption;
    ++shown->count;
    return 1;
}

class Thrower : public QObject {
public:
    std::function<void()> raise;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            raise();
        return QObject::event(e);
    }
};

struct Odd {};

class VelquistBridge : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        test::EnsureApplication();
        MessageBoxSetHook(Capture, &shown);
    }
    void TearDown() override {
        MessageBoxSetHook(nullptr, nullptr);
        StartedLibrary::TearDown();
    }
    Shown shown;
};

TEST_F(VelquistBridge, ExceptionsFromEventHandlersAreRecordedAndShownByTheEngine) {
    ExceptionBridge bridge;
    Thrower target;
    target.raise = [] { throw std::runtime_error("table broke"); };
    QEvent event(QEvent::User);
    QApplication::sendEvent(&target, &event); // the exception ends in the bridge, not here
    EXPECT_EQ(shown.count, 1);
    EXPECT_NE(QString::fromStdU16String(shown.text).indexOf("table broke"), -1)
        << QString::fromStdU16String(shown.text).toStdString();

    // An object of no exception class is recorded by its type with an empty message.
    target.raise = [] { throw Odd(); };
    QApplication::sendEvent(&target, &event);
    EXPECT_EQ(shown.count, 2);

    // The engine's own exception keeps its message on the way through the program.
    target.raise = [] { throw CException(u"Q3DCreate: unknown case 7"); };
    QApplication::sendEvent(&target, &event);
    EXPECT_EQ(shown.count, 3);
    EXPECT_EQ(shown.text, u"Q3DCreate: unknown case 7");
}

TEST(VelquistEngineMessages, StylesBecomeDialogTypesAndButtons) {
    struct Case {
        uint32_t style;
        int type;
        uint32_t buttons;
    } cases[] = {
        {0x00, kMtCustom, 1u << kMbOK},
        {0x10, kMtError, 1u << kMbOK},
        {0x21, kMtConfirmation, 1u << kMbOK | 1u << kMbCancel},
        {0x32, kMtWarning, 1u << kMbAbort | 1u << kMbRetry | 1u << kMbIgnore},
        {0x44, kMtInformation, 1u << kMbYes | 1u << kMbNo},
        {0x13, kMtError, 1u << kMbYes | 1u << kMbNo | 1u << kMbCancel},
        {0x05, kMtCustom, 1u << kMbRetry | 1u << kMbCancel},
        {0x0F, kMtCustom, 1u << kMbOK},
    };
    for (const Case& c : cases) {
        int type = -1;
        uint32_t buttons = 0;
        MessageStyleToDialog(c.style, type, buttons);
        EXPECT_EQ(type, c.type) << std::hex << c.style;
        EXPECT_EQ(buttons, c.buttons) << std::hex << c.style;
    }
    // The dialog answers with the Windows button ids the engine expects.
    const int ids[] = {6, 7, 1, 2, 3, 4, 5};
    for (int b = kMbYes; b <= kMbIgnore; ++b)
        EXPECT_EQ(ButtonResult(b), ids[b]);
}

} // namespace
} // namespace velquist
