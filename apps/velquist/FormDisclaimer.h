// The notice shown before the check: it closes by its button, its close box or after 10 seconds.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace velquist {

class FormDisclaimer : public QDialog {
public:
    explicit FormDisclaimer(int language);

    QLabel* notice() const { return notice_; }
    QLabel* text() const { return text_; }
    QPushButton* okButton() const { return ok_; }
    QTimer* closeTimer() const { return timer_; }

    // Shows the notice modally without an owner window; returns when it closed.
    static void Run(int language);

private:
    QLabel* notice_;
    QLabel* text_;
    QPushButton* ok_;
    QTimer* timer_;
};

} // namespace velquist
