// The message dialog's layout and its button-width cache.
#include "MessageForm.h"

#include "LangText.h"
#include "Pictures.h"
#include "Texts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace velquist {

namespace {

// One width per language and button, kept for the program's life: measuring is slow on old systems
// and captions never change within a language.
int gButtonWidths[8][11] = {};

constexpr int kResults[11] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};
constexpr int kOrder[11] = {kMbYes, kMbYesToAll, kMbNo, kMbNoToAll, kMbOK, kMbAbort,
                            kMbRetry, kMbIgnore, kMbAll, kMbCancel, kMbHelp};

int MulDiv(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }

bool Has(uint32_t set, int button) { return (set >> button) & 1u; }

int LanguageIndex(int language) { return language >= 1 && language <= 8 ? language - 1 : 0; }

} // namespace

int ButtonResult(int button) { return button >= 0 && button < 11 ? kResults[button] : 0; }

int MessageForm::CachedButtonWidth(int language, int button) {
    return gButtonWidths[LanguageIndex(language)][button];
}

void MessageForm::ClearButtonWidthCache() {
    for (auto& row : gButtonWidths)
        for (int& w : row)
            w = 0;
}

MessageForm::MessageForm(const std::optional<QString>& caption, const QString& message, int type,
                         uint32_t buttonSet, int helpContext, int x, int y, int language) {
    setFont(QApplication::font("QMessageBox"));
    const QFontMetrics fm(font());
    const int cx = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
    const int cy = fm.height();
    const int hMargin = MulDiv(8, cx, 4), vMargin = MulDiv(8, cy, 8);
    const int hSpacing = MulDiv(10, cx, 4), vSpacing = MulDiv(10, cy, 8);
    const int buttonHeight = MulDiv(14, cy, 8), buttonSpacing = MulDiv(4, cx, 4);
    int buttonWidth = MulDiv(50, cx, 4);

    const int li = LanguageIndex(language);
    int count = 0;
    for (int b = 0; b < 11; ++b) {
        if (!Has(buttonSet, b))
            continue;
        ++count;
        int& cached = gButtonWidths[li][b];
        if (cached == 0)
            cached = fm.horizontalAdvance(Pick(texts::kButtonCaptions[b], language).remove('&')) + 8;
        buttonWidth = std::max(buttonWidth, cached);
    }

    const QScreen* screen = QApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect textRect = fm.boundingRect(QRect(0, 0, screenRect.width() / 2, 0),
                                           Qt::TextWordWrap | Qt::TextExpandTabs, message);
    const bool hasPicture = type >= kMtWarning && type <= kMtConfirmation;
    int iconTextWidth = textRect.width(), iconTextHeight = textRect.height();
    if (hasPicture) {
        iconTextWidth += hSpacing + 32;
        iconTextHeight = std::max(iconTextHeight, 32);
    }
    const int groupWidth = count > 0 ? count * buttonWidth + (count - 1) * buttonSpacing : 0;
    const int clientWidth = std::max(iconTextWidth, groupWidth) + 2 * hMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vSpacing + 2 * vMargin;
    setFixedSize(clientWidth, clientHeight);

    if (caption)
        setWindowTitle(*caption);
    else if (hasPicture)
        setWindowTitle(Pick(texts::kDialogCaptions[type], language));

    int textLeft = hMargin;
    if (hasPicture) {
        auto* picture = new QLabel(this);
        picture->setObjectName("Image");
        picture->setGeometry(hMargin, vMargin, 32, 32);
        picture->setPixmap(DialogPicture(type, 32));
        textLeft += 32 + hSpacing;
    }
    auto* text = new QLabel(message, this);
    text->setObjectName("Message");
    text->setWordWrap(true);
    text->setGeometry(textLeft, vMargin, textRect.width(), textRect.height());
    if (layoutDirection() == Qt::RightToLeft)
        text->move(clientWidth - textLeft - textRect.width(), vMargin);

    if (Has(buttonSet, kMbOK))
        default_ = kMbOK;
    else if (Has(buttonSet, kMbYes))
        default_ = kMbYes;
    else if (Has(buttonSet, kMbRetry))
        default_ = kMbRetry;
    if (Has(buttonSet, kMbCancel))
        cancel_ = kMbCancel;
    else if (Has(buttonSet, kMbNo))
        cancel_ = kMbNo;
    else if (Has(buttonSet, kMbOK))
        cancel_ = kMbOK;

    int bx = (clientWidth - groupWidth) / 2;
    const int by = vMargin + iconTextHeight + vSpacing;
    for (int b : kOrder) {
        if (!Has(buttonSet, b))
            continue;
        auto* button = new QPushButton(Pick(texts::kButtonCaptions[b], language), this);
        button->setGeometry(bx, by, buttonWidth, buttonHeight);
        button->setDefault(b == default_);
        button->setAutoDefault(false);
        if (b == kMbHelp) {
            button->setToolTip(QString::number(helpContext)); // no help system to open here
        } else {
            connect(button, &QPushButton::clicked, this, [this, b] { done(ButtonResult(b)); });
        }
        buttons_[b] = button;
        bx += buttonWidth + buttonSpacing;
    }
    if (default_ >= 0)
        buttons_[default_]->setFocus();

    if (x >= 0 && y >= 0)
        move(x, y);
    else
        move(screenRect.center() - QPoint(clientWidth / 2, clientHeight / 2));
}

void MessageForm::reject() {
    if (cancel_ >= 0)
        done(ButtonResult(cancel_));
}

int MessageDialogShow(const std::optional<QString>& caption, const QString& message, int type, uint32_t buttons,
                      int helpContext, int x, int y, int language) {
    MessageForm form(caption, message, type, buttons, helpContext, x, y, language);
    return form.exec();
}

} // namespace velquist
