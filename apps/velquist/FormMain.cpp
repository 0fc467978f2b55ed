// The main window.
#include "FormMain.h"

#include "Colors.h"
#include "FormDisclaimer.h"
#include "FormInitializing.h"
#include "LangText.h"
#include "Measure.h"
#include "PanelEx.h"
#include "Pictures.h"
#include "Texts.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace velquist {

namespace {

// Measures the computer and shows the result: a verdict, language and home page links, a table of
// measured, minimum and recommended values, and a legend. The constructor creates the widgets,
// then measures and evaluates while a notice is on screen, keeping the findings in state_.
// SetTexts writes what depends on the language and rebuilds the table from state_, so changing the
// language needs no new measurement. BuildLayout has to run first, because SetTexts and FillTable
// write to the widgets it creates.
constexpr int kWidth = 784, kHeight = 464;
constexpr int kTopHeight = 58, kInfoHeight = 16, kBottomHeight = 35, kLegendHeight = 20, kBorder = 5;

QFont Sized(const QFont& base, double points, bool bold = false) {
    QFont f = base;
    f.setPointSizeF(points);
    // Bold is set either way, so a bold base font comes back regular unless bold is asked for.
    f.setBold(bold);
    return f;
}

// The system colour is resolved here once and stored as a fixed value; a later change of the
// application palette does not reach it.
void SetBackground(QWidget* w, uint32_t color) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ToQColor(color));
    w->setPalette(p);
}

void SetTextColor(QWidget* w, uint32_t color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, ToQColor(color));
    w->setPalette(p);
}

// Even rows on light grey, a button-face line 2 pixels above each row's bottom edge.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 24);
    }

    void paint(QPainter* g, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Rows count from 0, so the first one is grey. The fill must come before the item and the
        // line, which are painted over it.
        g->fillRect(option.rect, index.row() % 2 == 0 ? QColor(250, 250, 250) : ToQColor(kClWindow));
        QStyleOptionViewItem plain = option;
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        QStyledItemDelegate::paint(g, plain, index);
        g->save();
        g->setPen(ToQColor(kClBtnFace));
        // bottom() is the last pixel line inside the rectangle: a 24-pixel row starting at 0 has
        // bottom 23, and its line lies at 21.
        const int y = option.rect.bottom() - 2;
        g->drawLine(option.rect.left(), y, option.rect.right(), y);
        g->restore();
    }

    // A cell whose text is cut with an ellipsis shows it whole under the pointer; others show none.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // Other help requests, and tips asked for outside the cells, keep Qt's own handling.
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem cell = option;
        // The option passed in lacks the cell's text and icon. Both are needed here: the text to
        // measure it, the icon so that its width is left out of the text's room.
        initStyleOption(&cell, index);
        const QStyle* style = view->style();
        // The same room the style's item drawing leaves the text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view).width() - 2 * margin;
        // Shortening the text as the view does and comparing it with the original tells whether
        // anything was cut. A cell shown whole hides a tip still open from its neighbour.
        if (!cell.text.isEmpty() && cell.fontMetrics.elidedText(cell.text, cell.textElideMode, room) != cell.text)
            QToolTip::showText(event->globalPos(), cell.text, view->viewport(), option.rect);
        else
            QToolTip::hideText();
        return true;
    }
};

// A label that reacts like a link: underlined with a hand cursor under the pointer.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, QWidget* parent, std::function<void()> click)
        : QLabel(text, parent), click_(std::move(click)) {}

protected:
    void enterEvent(QEnterEvent*) override { Underline(true); }
    void leaveEvent(QEvent*) override { Underline(false); }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (click_)
            click_();
    }

private:
    // Works on a copy of the current font, so a size or weight set after construction survives the
    // pointer passing over.
    void Underline(bool on) {
        QFont f = font();
        f.setUnderline(on);
        setFont(f);
        setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    std::function<void()> click_;
};

QIcon ResultIcon(int kind) { return QIcon(ResultPicture(kind, 16)); }

// The screen's centre for a window of `size`; the primary screen when the window has none yet.
QPoint ScreenCentred(const QWidget* window, QSize size) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all the window keeps its position.
    if (screen == nullptr)
        return window->pos();
    const QRect area = screen->geometry();
    // On a 1920 by 1080 screen at (0, 0) the centre is (959, 539), so a 784 by 464 window goes to
    // (567, 307).
    return area.center() - QPoint(size.width() / 2, size.height() / 2);
}

} // namespace

void PlaceLegend(QLabel* const images[3], QLabel* const labels[3], const QString texts[3], int rowWidth) {
    static constexpr int kImageX[3] = {2, 200, 400}, kLabelX[3] = {20, 220, 420};
    constexpr int kGap = 6; // pixels between a label's text and the next image
    // How far the remaining entries have moved right of their usual places. It never shrinks along
    // the row, so an entry pushed aside pushes the following ones as well.
    int shift = 0;
    for (int i = 0; i < 3; ++i) {
        QLabel* label = labels[i];
        images[i]->move(kImageX[i] + shift, images[i]->y());
        const int x = kLabelX[i] + shift;
        const QFontMetrics metrics(label->font());
        // One pixel to spare: the advance is rounded, the glyphs' ink may not be.
        const int wanted = metrics.horizontalAdvance(texts[i]) + 1;
        // A label that would start beyond the row's end gets no room rather than a negative width.
        const int room = std::max(0, rowWidth - x);
        const bool cut = wanted > room;
        label->setText(cut ? metrics.elidedText(texts[i], Qt::ElideRight, room) : texts[i]);
        // The whole text moves to the tool tip when it is cut; the empty string removes a tip left
        // by the previous language.
        label->setToolTip(cut ? texts[i] : QString());
        label->setGeometry(x, label->y(), std::min(wanted, room), label->height());
        // Uses the width just set. A first label 190 pixels wide ends at 210, and with the gap the
        // next image must start at 216, not 200, so the shift becomes 16. At 100 pixels the result
        // is negative and the shift stays 0.
        if (i < 2)
            shift = std::max(shift, x + label->width() + kGap - kImageX[i + 1]);
    }
}

FormMain::FormMain(IEngine& engine, IHostSystem& host, const FormMainOptions& options)
    : engine_(engine), options_(options) {
    BuildLayout();
    // The notice is modal, so the measurement does not start until it has closed.
    if (options_.showDisclaimer)
        FormDisclaimer::Run(engine_.CurrentLanguage());
    {
        // The pointer deletes the window at the end of this block, also when a step of the
        // measurement throws.
        const std::unique_ptr<FormInitializing> init(FormInitializing::ShowNow(this, engine_.CurrentLanguage()));
        state_.measured = MeasureComputer(engine_, host);
        FillMinimum(state_.minimum);
        FillRecommended(state_.recommended);
        // Compares the three parts filled in above, so it has to follow them, and the table and
        // verdict need its result.
        state_.evaluation = Evaluate(state_.measured, state_.minimum, state_.recommended);
        FillTable();
    }
    SetTexts();
}

void FormMain::BuildLayout() {
    setFont(Sized(font(), 8));
    setFixedSize(kWidth, kHeight);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    auto* top = new QWidget(this);
    top->setGeometry(0, 0, kWidth, kTopHeight);
    SetBackground(top, kClWindow);
    auto* picture = new QLabel(top);
    picture->setGeometry(5, 5, 48, 48);
    picture->setPixmap(ProgramPicture(48));
    // The three pictures lie on the same spot, and SetTexts shows one of them. Their order here is
    // the order of the verdict numbers: accepted, warning, rejected.
    const char* verdictNames[3] = {"ImageCheckAccepted", "ImageCheckWarning", "ImageCheckRejected"};
    const int verdictKinds[3] = {kImageAccepted, kImageWarning, kImageRejected};
    for (int i = 0; i < 3; ++i) {
        verdictImages_[i] = new QLabel(top);
        verdictImages_[i]->setObjectName(verdictNames[i]);
        verdictImages_[i]->setGeometry(28, 30, 25, 25);
        verdictImages_[i]->setPixmap(ResultPicture(verdictKinds[i], 25));
        verdictImages_[i]->hide();
    }
    verdict_ = new QLabel(top);
    verdict_->setObjectName("LabelSystemCheck");
    verdict_->setFont(Sized(font(), 11));
    verdict_->setGeometry(58, 19, kWidth - 68, 22);

    auto* info = new QWidget(this);
    info->setGeometry(0, kTopHeight, kWidth, kInfoHeight);
    SetBackground(info, kClInfoBk);
    const QFont linkFont = Sized(font(), 7, true);
    int x = 5;
    const std::pair<int, const char*> languages[2] = {{2, "Nederlands"}, {1, "English"}};
    for (const auto& [id, name] : languages) {
        auto* flag = new QLabel(info);
        flag->setGeometry(x, 2, 18, 12);
        flag->setPixmap(FlagPicture(id, 18, 12));
        // The id is copied into the function because the label keeps calling it long after the
        // loop has ended.
        auto* label = new LinkLabel(name, info, [this, id = id] { switchLanguage(id); });
        label->setObjectName(id == 2 ? "LabelLangDutch" : "LabelLangEnglish");
        label->setFont(linkFont);
        SetTextColor(label, kClHighlight);
        label->setGeometry(x + 22, 0, 70, kInfoHeight);
        // Entries are 100 pixels apart: flags at 5 and 105, their texts at 27 and 127.
        x += 100;
    }
    // Shows only the host part of the address, while a click opens the whole of it.
    auto* home = new LinkLabel(QUrl(options_.homePage).host(), info,
                               [this] { QDesktopServices::openUrl(QUrl(options_.homePage)); });
    home->setObjectName("LabelHomepage");
    home->setFont(linkFont);
    SetTextColor(home, kClHighlight);
    home->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    home->setGeometry(kWidth - 305, 0, 300, kInfoHeight);

    // The strips above end at 74, so the table area starts at 79 and is 464 - 35 - 79 - 5 = 345
    // pixels high.
    const int areaTop = kTopHeight + kInfoHeight + kBorder;
    const int areaHeight = kHeight - kBottomHeight - areaTop - kBorder;
    tablePanel_ = new PanelEx(this);
    tablePanel_->setFillsParent(true);
    tablePanel_->setFrameShape(QFrame::Box);
    tablePanel_->setLineWidth(1);
    SetBackground(tablePanel_, kClWindow);
    tablePanel_->setGeometry(kBorder, areaTop, kWidth - 2 * kBorder, areaHeight);
    const int innerWidth = tablePanel_->width() - 2;

    table_ = new QTreeWidget(tablePanel_);
    table_->setObjectName("Listview");
    table_->setGeometry(1, 1, innerWidth, areaHeight - 2 - kLegendHeight);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setColumnCount(4);
    table_->setRootIsDecorated(false);
    table_->setIndentation(0);
    // Holds because RowDelegate gives each row the same height of 24; the view may then measure
    // one row and reuse the result.
    table_->setUniformRowHeights(true);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setIconSize(QSize(16, 16));
    table_->setItemDelegate(new RowDelegate(table_));
    table_->header()->setSectionsMovable(false);
    table_->header()->setStretchLastSection(false);
    table_->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    // The measured column takes what the three fixed ones leave.
    table_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->header()->setSectionResizeMode(2, QHeaderView::Interactive);
    table_->header()->setSectionResizeMode(3, QHeaderView::Interactive);
    table_->header()->setMinimumSectionSize(65);
    // The second width gives way to the stretch mode: with an inner width of 772 that column gets
    // 772 - 175 - 179 - 179 = 239 pixels, less any scroll bar.
    const int widths[4] = {175, 324, 179, 179};
    for (int c = 0; c < 4; ++c)
        table_->setColumnWidth(c, widths[c]);

    auto* legend = new QWidget(tablePanel_);
    legend->setGeometry(1, areaHeight - 1 - kLegendHeight, innerWidth, kLegendHeight);
    auto* line = new QWidget(legend);
    line->setGeometry(0, 0, innerWidth, 1);
    SetBackground(line, kClHighlight);
    // Here rejected comes before warning, unlike in the verdict arrays. The order has to match
    // legendTexts in SetTexts, or pictures and words would no longer belong together.
    const int kinds[3] = {kImageAccepted, kImageRejected, kImageWarning};
    const char* labelNames[3] = {"LabelAcceptedIcon", "LabelRejectedIcon", "LabelWarningIcon"};
    for (int i = 0; i < 3; ++i) {
        legendImages_[i] = new QLabel(legend);
        // Only the vertical place and height count here; PlaceLegend keeps them and sets the
        // horizontal place, and the width of the label.
        legendImages_[i]->setGeometry(0, 2, 16, 16);
        legendImages_[i]->setPixmap(ResultPicture(kinds[i], 16));
        legend_[i] = new QLabel(legend);
        legend_[i]->setObjectName(labelNames[i]);
        legend_[i]->setGeometry(0, 1, 0, kLegendHeight - 1); // placed with its text
    }

    auto* bottom = new QWidget(this);
    bottom->setGeometry(0, kHeight - kBottomHeight, kWidth, kBottomHeight);
    copyright_ = new QLabel(options_.versionLine, bottom);
    copyright_->setObjectName("LabelCopyright");
    copyright_->setFont(Sized(font(), 7, true));
    SetTextColor(copyright_, kClBtnShadow);
    copyright_->setGeometry(kBorder, 0, 400, kBottomHeight);
    exit_ = new QPushButton(bottom);
    exit_->setObjectName("ButtonExit");
    exit_->setGeometry(kWidth - 150 - kBorder, 5, 150, 25);
    connect(exit_, &QPushButton::clicked, this, &QWidget::close);

    // Without a position of its own a window opens where the window system puts it, at (0, 0) when
    // nothing manages the desktop.
    move(ScreenCentred(this, size()));
}

// Asks isHidden, the widget's own state, instead of isVisible, which is false for every child
// until the window itself is shown.
QLabel* FormMain::verdictImage() const {
    for (QLabel* image : verdictImages_) {
        if (!image->isHidden())
            return image;
    }
    return nullptr;
}

// The order matters: WriteLanguage stores the engine's current language and SetTexts reads it, so
// it has to be set first.
void FormMain::switchLanguage(int language) {
    engine_.SetCurrentLanguage(language);
    engine_.WriteLanguage();
    SetTexts();
}

void FormMain::SetTexts() {
    const int language = engine_.CurrentLanguage();
    setWindowTitle(QString::fromUtf8(texts::kProgramTitle));
    table_->setHeaderLabels({QString(), Pick(texts::kColumnYourSystem, language), Pick(texts::kColumnMinimum, language),
                             Pick(texts::kColumnRecommended, language)});
    const QString legendTexts[3] = {Pick(texts::kLegendAccepted, language), Pick(texts::kLegendRejected, language),
                                    Pick(texts::kLegendWarning, language)};
    PlaceLegend(legendImages_, legend_, legendTexts, legend_[0]->parentWidget()->width());
    exit_->setText(Pick(texts::kExit, language));
    static constexpr const LangText* kVerdicts[3] = {&texts::kVerdictAccepted, &texts::kVerdictWarning,
                                                     &texts::kVerdictRejected};
    // The verdict indexes kVerdicts and picks the picture below, so it must be 0, 1 or 2; a
    // further verdict would need an entry in both arrays.
    const int verdict = state_.evaluation.verdict;
    verdict_->setText(Pick(*kVerdicts[verdict], language));
    // The sentence stays on one line: a smaller size where this system's font runs wider.
    QFont verdictFont = Sized(font(), 11);
    // Each pass takes off half a point, at most six from 11 down to 8, where the text stays even
    // if it is still too wide. Starting from 11 each time lets a shorter sentence regain the full
    // size after a language change.
    while (verdictFont.pointSizeF() > 8 &&
           QFontMetrics(verdictFont).horizontalAdvance(verdict_->text()) > verdict_->width())
        verdictFont.setPointSizeF(verdictFont.pointSizeF() - 0.5);
    verdict_->setFont(verdictFont);
    for (int i = 0; i < 3; ++i)
        verdictImages_[i]->setVisible(i == verdict);
    // The row texts depend on the language too, so they are built again.
    FillTable();
}

void FormMain::FillTable() {
    rows_ = BuildResultRows(state_, engine_, engine_.CurrentLanguage());
    // Holds back painting while the rows are replaced, so the table does not flicker through its
    // empty state.
    table_->setUpdatesEnabled(false);
    // Deletes the old rows but keeps the header labels that SetTexts has set.
    table_->clear();
    QFont bold = table_->font();
    bold.setBold(true);
    for (const TNodeData& row : rows_) {
        // The table given as parent appends the row and owns it.
        auto* item = new QTreeWidgetItem(table_);
        for (int c = 0; c < 4; ++c) {
            item->setText(c, row.col[c].text);
            if (row.col[c].image != kImageNone)
                item->setIcon(c, ResultIcon(row.col[c].image));
        }
        // Only the first column, which has no header text, is bold.
        item->setFont(0, bold);
    }
    table_->setUpdatesEnabled(true);
}

} // namespace velquist
