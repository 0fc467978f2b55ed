// The initializing window.
#include "FormInitializing.h"

#include "Colors.h"
#include "LangText.h"
#include "Pictures.h"
#include "Texts.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>

namespace velquist {

// Builds a small notice window and shows it without a modal loop, so the caller can start long
// work while it stays on screen. The constructor lays out a picture and two lines of text in the
// given language; ShowNow creates the window, forces it to paint and returns it.
FormInitializing::FormInitializing(QWidget* owner, int language) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8(texts::kProgramTitle));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint);
    QFont eight = font();
    eight.setPointSize(8);
    setFont(eight);
    setFixedSize(284, 68);

    auto* panel = new QFrame(this);
    panel->setGeometry(0, 0, 284, 68);
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, ToQColor(kClWindow));
    panel->setPalette(p);

    auto* picture = new QLabel(panel);
    picture->setGeometry(5, 10, 48, 48);
    picture->setPixmap(ProgramPicture(48));

    header_ = new QLabel(Pick(texts::kInitHeader, language), panel);
    QFont big = font();
    big.setPointSize(12);
    header_->setFont(big);
    QPalette hp = header_->palette();
    hp.setColor(QPalette::WindowText, ToQColor(kClHighlight));
    header_->setPalette(hp);
    header_->setGeometry(60, 13, 220, 22);

    message_ = new QLabel(Pick(texts::kInitMessage, language), panel);
    message_->setGeometry(60, 37, 220, 18);
}

FormInitializing* FormInitializing::ShowNow(QWidget* owner, int language) {
    auto* form = new FormInitializing(owner, language);
    form->show();
    // show alone leaves the painting to the event loop, which will not run during the measurement;
    // repaint draws at once. The event pass after it handles what the window system has pending
    // but holds back clicks and keys, so the user cannot trigger anything in between.
    form->repaint();
    // Painted now: the measurement that follows lets no events through.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return form;
}

} // namespace velquist
