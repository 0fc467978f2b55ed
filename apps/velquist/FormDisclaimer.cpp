// The disclaimer window.
#include "FormDisclaimer.h"

#include "Colors.h"
#include "LangText.h"
#include "Pictures.h"
#include "Texts.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace velquist {

namespace {

// Shows a modal notice that closes by itself if nobody answers it. The constructor builds the
// whole window at fixed positions and starts the timer; Run keeps the form on the stack and blocks
// in exec until it ends. Button and timer both lead to accept and Run returns nothing, so the
// caller does not learn how the notice was closed.
constexpr int kCloseAfterMs = 10000;

QFont PointFont(const QFont& base, int points) {
    QFont f = base;
    f.setPointSize(points);
    return f;
}

} // namespace

FormDisclaimer::FormDisclaimer(int language)
    : notice_(nullptr), text_(nullptr), ok_(nullptr), timer_(new QTimer(this)) {
    setWindowTitle(QString::fromUtf8(texts::kProgramTitle));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont eight = font();
    eight.setPointSize(8);
    setFont(eight);
    setFixedSize(359, 164);

    auto* panel = new QFrame(this);
    panel->setGeometry(0, 0, 359, 127);
    // A child widget does not fill its own background by default, so the colour set below would
    // not show without this.
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, ToQColor(kClInfoBk));
    panel->setPalette(p);

    auto* picture = new QLabel(panel);
    picture->setGeometry(10, 10, 32, 32);
    picture->setPixmap(DialogPicture(2, 32)); // the information picture

    notice_ = new QLabel(Pick(texts::kDisclaimerNotice, language), panel);
    notice_->setFont(PointFont(font(), 12));
    QPalette np = notice_->palette();
    np.setColor(QPalette::WindowText, ToQColor(kClHighlight));
    notice_->setPalette(np);
    notice_->setGeometry(50, 8, 300, 22);

    text_ = new QLabel(Pick(texts::kDisclaimerText, language).replace("\r\n", "\n"), panel);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setGeometry(51, 30, 300, 90);

    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(0, 127, 359, 2);

    ok_ = new QPushButton(Pick(texts::kDisclaimerButton, language), this);
    // The bevel takes the two pixels from 127, so the bottom strip starts at 129 and the button
    // sits 5 pixels into it.
    ok_->setGeometry(254, 129 + 5, 100, 25);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    timer_->setSingleShot(true);
    timer_->setInterval(kCloseAfterMs);
    connect(timer_, &QTimer::timeout, this, &QDialog::accept);
    // The ten seconds count from construction, but the timeout is only delivered once exec runs
    // the event loop.
    timer_->start();
}

void FormDisclaimer::Run(int language) {
    FormDisclaimer form(language);
    form.exec();
}

} // namespace velquist
