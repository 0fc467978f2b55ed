// The multilingual message dialog: type picture, word-wrapped message and a row of buttons laid out
// from the dialog font's average character size.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

class QPushButton;

namespace velquist {

enum MsgDlgType : int { kMtWarning = 0, kMtError = 1, kMtInformation = 2, kMtConfirmation = 3, kMtCustom = 4 };

// Button numbers: the set is a mask with bit (number) set.
enum MsgDlgButton : int {
    kMbYes = 0, kMbNo, kMbOK, kMbCancel, kMbAbort, kMbRetry, kMbIgnore, kMbAll, kMbNoToAll, kMbYesToAll, kMbHelp
};

// The result of each button (help: 0).
int ButtonResult(int button);

class MessageForm : public QDialog {
public:
    // Builds and places the dialog in `language`; x or y negative centres it on the screen.
    MessageForm(const std::optional<QString>& caption, const QString& message, int type, uint32_t buttons,
                int helpContext, int x, int y, int language);

    QPushButton* button(int number) const { return buttons_[number]; }
    int defaultButton() const { return default_; } // -1 none
    int cancelButton() const { return cancel_; }   // -1 none

    // The cached caption width of a button in a language; 0 until measured.
    static int CachedButtonWidth(int language, int button);
    static void ClearButtonWidthCache();

    // Escape and the close box: the cancel button's result; nothing without a cancel button.
    void reject() override;

private:
    QPushButton* buttons_[11] = {};
    int default_ = -1;
    int cancel_ = -1;
};

// Shows the dialog modally and answers the pressed button's result; Escape and the close box answer
// the cancel button's result and do nothing in a dialog without one.
int MessageDialogShow(const std::optional<QString>& caption, const QString& message, int type, uint32_t buttons,
                      int helpContext, int x, int y, int language);

} // namespace velquist
