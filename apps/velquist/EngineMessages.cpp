// Showing the engine's messages.
#include "EngineMessages.h"

#include "MessageForm.h"

#include "korvanel/foundation/Desktop.h"
#include "korvanel/foundation/Languages.h"

#include <QApplication>
#include <QThread>

namespace velquist {

// Shows the engine's messages in the program's own dialog. Once the hook is installed, MessageHook
// copies each text into a Qt string and has the dialog run on the application's thread, after the
// style word has been split into a dialog type and a button set. The user's answer travels back as
// the hook's return value.
void MessageStyleToDialog(uint32_t style, int& type, uint32_t& buttons) {
    static constexpr uint32_t kSets[6] = {
        1u << kMbOK,
        1u << kMbOK | 1u << kMbCancel,
        1u << kMbAbort | 1u << kMbRetry | 1u << kMbIgnore,
        1u << kMbYes | 1u << kMbNo | 1u << kMbCancel,
        1u << kMbYes | 1u << kMbNo,
        1u << kMbRetry | 1u << kMbCancel,
    };
    const uint32_t kind = style & 0x0F;
    // Button sets above 5 fall back to OK alone. Style 0x24 has set 4, Yes and No, and icon 0x20,
    // a confirmation.
    buttons = kind < 6 ? kSets[kind] : kSets[0];
    switch (style & 0xF0) {
    case 0x10: type = kMtError; break;
    case 0x20: type = kMtConfirmation; break;
    case 0x30: type = kMtWarning; break;
    case 0x40: type = kMtInformation; break;
    default: type = kMtCustom; break;
    }
}

namespace {

int32_t ShowOnMainThread(const QString& text, const QString& caption, uint32_t style) {
    int type = kMtCustom;
    uint32_t buttons = 0;
    MessageStyleToDialog(style, type, buttons);
    return MessageDialogShow(caption, text, type, buttons, 0, -1, -1, GetCurrentLanguage());
}

int32_t MessageHook(void*, const char16_t* text, const char16_t* caption, uint32_t style) {
    const QString t = QString::fromUtf16(text ? text : u"");
    const QString c = QString::fromUtf16(caption ? caption : u"");
    QApplication* app = qApp;
    // Without an application object no dialog can open, so the hook answers 1 at once.
    if (app == nullptr)
        return 1;
    if (QThread::currentThread() == app->thread())
        return ShowOnMainThread(t, c, style);
    int32_t answer = 1;
    // Blocking keeps this frame alive until the dialog closes, which the captured references need.
    // On the application's own thread it would deadlock, hence the direct call above.
    QMetaObject::invokeMethod(app, [&] { answer = ShowOnMainThread(t, c, style); }, Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace

void InstallEngineMessageHook() { MessageBoxSetHook(MessageHook, nullptr); }

void RemoveEngineMessageHook() { MessageBoxSetHook(nullptr, nullptr); }

} // namespace velquist
