// The small window shown while the computer is measured.
#pragma once

#include <QDialog>

class QLabel;

namespace velquist {

class FormInitializing : public QDialog {
public:
    FormInitializing(QWidget* owner, int language);

    QLabel* header() const { return header_; }
    QLabel* message() const { return message_; }

    // Creates the window, shows and paints it at once; the caller deletes it.
    static FormInitializing* ShowNow(QWidget* owner, int language);

private:
    QLabel* header_;
    QLabel* message_;
};

} // namespace velquist
