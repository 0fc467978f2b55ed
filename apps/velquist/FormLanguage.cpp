// The language dialog.
#include "FormLanguage.h"

#include "Colors.h"
#include "LangText.h"
#include "Pictures.h"
#include "Texts.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace velquist {

namespace {

// Lets the user pick one of the offered languages from a list with flags. The list's selection
// signal leads to SelectionChanged, which stores the id in selected_ and refreshes the buttons,
// while hover stores the row under the pointer in hot_. The row delegate reads both fields from
// the form when it paints. An id of 0 means no language throughout, and Run passes a choice on
// only when the dialog was accepted.
constexpr int kRowHeight = 28;
constexpr int kLanguageRole = Qt::UserRole + 1;

// The selected and the hot row get a framed rectangle with the highlight colour blended over it.
class LanguageRowDelegate : public QStyledItemDelegate {
public:
    // The form is both the parent, which deletes the delegate, and the source of the selected and
    // hot ids.
    explicit LanguageRowDelegate(FormLanguage* form) : QStyledItemDelegate(form), form_(form) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
    }

    void paint(QPainter* g, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int language = index.data(kLanguageRole).toInt();
        const bool selected = language != 0 && language == form_->selectedLanguage();
        const bool hot = language != 0 && language == form_->hotLanguage();
        if (selected || hot) {
            // Alpha blending needs MMX, which every processor of this platform has.
            const QRect r = option.rect.adjusted(1, 1, -1, -1);
            g->save();
            g->setPen(ToQColor(kClHighlight));
            g->setBrush(ToQColor(kClWindow));
            // With a one-pixel pen drawRect reaches one pixel further right and down than its
            // rectangle, so it is shrunk to keep the frame inside r.
            g->drawRect(r.adjusted(0, 0, -1, -1));
            QColor over = ToQColor(kClHighlight);
            // Of 255, 85 lays a third of the highlight colour over the row and 25 about a tenth; a
            // row both selected and hot gets the stronger tint.
            over.setAlpha(selected ? 85 : 25);
            g->fillRect(r, over);
            g->restore();
        }
        QStyleOptionViewItem plain = option;
        // Left in place, these states would make the style draw its own selection, focus and hover
        // marks over the row.
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        QStyledItemDelegate::paint(g, plain, index);
    }

private:
    FormLanguage* form_;
};

QIcon FlagIcon(int language) {
    QPixmap cell(24, 24);
    cell.fill(Qt::transparent);
    QPainter g(&cell);
    // Centres the 24 by 16 flag in the square cell, with 4 clear pixels above and below.
    g.drawPixmap(0, 4, FlagPicture(language, 24, 16));
    return QIcon(cell);
}

} // namespace

// Only the low 10 bits count, so regional variants meet: 0x0C0A and 0x040A both reduce to 0x0A and
// give 5.
int LanguageFromPrimaryLangId(uint32_t langId) {
    switch (langId & 0x3FF) {
    case 0x06: return 7;
    case 0x07: return 3;
    case 0x09: return 1;
    case 0x0A: return 5;
    case 0x0C: return 4;
    case 0x10: return 6;
    case 0x13: return 2;
    case 0x1D: return 8;
    default: return 0;
    }
}

uint32_t UserDefaultLangId(const QLocale& locale) {
    switch (locale.language()) {
    case QLocale::Danish: return 0x0406;
    case QLocale::German: return 0x0407;
    case QLocale::English: return 0x0409;
    case QLocale::Spanish: return 0x0C0A;
    case QLocale::French: return 0x040C;
    case QLocale::Italian: return 0x0410;
    case QLocale::Dutch: return 0x0413;
    case QLocale::Swedish: return 0x041D;
    // 0x7F has no case in LanguageFromPrimaryLangId, so it becomes 0 and preselects nothing.
    default: return 0x0400 | 0x7F; // a language the program does not offer
    }
}

FormLanguage::FormLanguage(IEngine& engine, uint32_t languages, int language, uint32_t userDefaultLangId)
    : engine_(engine), list_(new QListWidget), ok_(new QPushButton), cancel_(new QPushButton) {
    setWindowTitle(engine.ProgramName());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    QFont eight = font();
    eight.setPointSize(8);
    setFont(eight);
    setFixedSize(342, 322);

    list_->setIconSize(QSize(24, 24));
    list_->setMouseTracking(true);
    list_->setFocusPolicy(Qt::StrongFocus);
    list_->setItemDelegate(new LanguageRowDelegate(this));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int id = 1; id <= 8; ++id) {
        if (!engine.InLanguages(id, languages))
            continue;
        // Passing the list appends the row to it and makes the list its owner.
        auto* row = new QListWidgetItem(FlagIcon(id), engine.LanguageToStrLocal(id), list_);
        row->setData(kLanguageRole, id);
    }

    ok_->setFixedSize(100, 25);
    ok_->setDefault(true);
    cancel_->setFixedSize(100, 25);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 10, 10);
    // The list and buttons were created without a parent; the layouts place them in the dialog,
    // which then deletes them.
    layout->addWidget(list_);
    layout->addLayout(buttons);

    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* row) { doubleClick(row ? row->data(kLanguageRole).toInt() : 0); });
    connect(list_, &QListWidget::itemEntered, this,
            [this](QListWidgetItem* row) { hover(row ? row->data(kLanguageRole).toInt() : 0); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // The user's default language is selected first, then the language passed in replaces it if it
    // has a row. Both are checked with RowOf, because selectLanguage clears the selection for a
    // language without one.
    const int preselected = LanguageFromPrimaryLangId(userDefaultLangId);
    if (RowOf(preselected)) {
        selectLanguage(preselected);
        list_->setFocus();
    }
    // If neither language has a row, no selection signal comes, and this call alone gives the
    // buttons their texts and disables OK.
    SetButtonTexts();
    if (RowOf(language))
        selectLanguage(language);
}

QListWidgetItem* FormLanguage::RowOf(int language) const {
    for (int i = 0; language != 0 && i < list_->count(); ++i) {
        if (list_->item(i)->data(kLanguageRole).toInt() == language)
            return list_->item(i);
    }
    return nullptr;
}

// Does not touch selected_ itself: the list's signal runs SelectionChanged, which updates the
// field before this returns.
void FormLanguage::selectLanguage(int language) {
    QListWidgetItem* row = RowOf(language);
    if (row) {
        list_->setCurrentItem(row);
        row->setSelected(true);
    } else {
        list_->clearSelection();
    }
}

void FormLanguage::doubleClick(int language) {
    if (language != 0)
        selectLanguage(language);
    // A double click on no row still accepts an earlier selection; with none, the dialog stays
    // open.
    if (selected_ != 0)
        accept();
}

void FormLanguage::hover(int language) {
    // Pointing at the selected row marks no row as hot. The whole viewport is repainted, so the
    // row just left loses its frame too.
    hot_ = language == selected_ ? 0 : language;
    list_->viewport()->update();
}

void FormLanguage::SelectionChanged() {
    const QList<QListWidgetItem*> rows = list_->selectedItems();
    selected_ = rows.isEmpty() ? 0 : rows.first()->data(kLanguageRole).toInt();
    SetButtonTexts();
}

void FormLanguage::SetButtonTexts() {
    // The buttons speak the language being chosen, not the current one.
    ok_->setText(Pick(texts::kButtonCaptions[2], selected_));
    cancel_->setText(Pick(texts::kButtonCaptions[3], selected_));
    ok_->setEnabled(selected_ != 0);
}

bool FormLanguage::Run(IEngine& engine, uint32_t languages, int& language) {
    FormLanguage form(engine, languages, language, UserDefaultLangId());
    // On cancel the caller's language stays unchanged.
    if (form.exec() != QDialog::Accepted || form.selectedLanguage() == 0)
        return false;
    language = form.selectedLanguage();
    return true;
}

} // namespace velquist
