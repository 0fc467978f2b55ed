// The windows on Qt's offscreen platform: language dialog, disclaimer, message dialog, panel and the
// main window with its place, table, legend, verdict and language switch.
#include "Colors.h"
#include "FakeEngine.h"
#include "FormDisclaimer.h"
#include "FormLanguage.h"
#include "FormMain.h"
#include "MessageForm.h"
#include "LangText.h"
#include "PanelEx.h"
#include "Texts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace velquist {
namespace {

using test::FakeEngine;
using test::FakeHost;

// Drives the windows as a user would, through clicks, hovers, timers and language switches, and
// checks texts, geometry and results. The fixture makes sure an application object exists before a
// test creates its first widget, which Qt requires. Fake engine and host objects supply the
// languages and the measured computer; the main window measures while it is constructed, so a test
// prepares them first. Fonts, tooltips, the list of top-level widgets and the button width cache
// belong to the whole process, so the tests clear, restore or compare them around their own steps.
class VelquistWindows : public testing::Test {
protected:
    void SetUp() override { test::EnsureApplication(); }
};

TEST_F(VelquistWindows, LanguageDialogPreselectsFromTheUserLanguageAndSpeaksTheSelectedOne) {
    FakeEngine engine;
    // The second argument is a bit mask with language n at bit n - 1: 3 offers languages 1 and 2,
    // and 0xFF below offers eight. The last is a Windows language id, here Dutch, which preselects
    // language 2.
    FormLanguage dutch(engine, 3, 0, 0x0413);
    EXPECT_EQ(dutch.list()->count(), 2);
    EXPECT_EQ(dutch.selectedLanguage(), 2);
    EXPECT_EQ(dutch.okButton()->text(), "OK");
    EXPECT_EQ(dutch.cancelButton()->text(), "Annuleren");
    dutch.selectLanguage(1);
    EXPECT_EQ(dutch.selectedLanguage(), 1);
    EXPECT_EQ(dutch.cancelButton()->text(), "Cancel");

    // German is not offered: nothing chosen, OK disabled, and a double click beside the rows does nothing.
    FormLanguage german(engine, 3, 0, 0x0407);
    EXPECT_EQ(german.selectedLanguage(), 0);
    EXPECT_FALSE(german.okButton()->isEnabled());
    german.doubleClick(0);
    EXPECT_EQ(german.result(), 0);
    // A double click on a row selects and accepts in one step, although nothing was selected
    // before and OK was disabled.
    german.doubleClick(2);
    EXPECT_EQ(german.result(), QDialog::Accepted);
    EXPECT_EQ(german.selectedLanguage(), 2);

    // All eight offered: the German row speaks German; the hot row is never the selected one.
    FormLanguage all(engine, 0xFF, 0, 0x0407);
    EXPECT_EQ(all.list()->count(), 8);
    // Rows count from 0 and languages from 1, so with eight offered row 2 is language 3.
    EXPECT_EQ(all.list()->item(2)->text(), "Deutsch");
    EXPECT_EQ(all.cancelButton()->text(), "Abbrechen");
    all.hover(3);
    EXPECT_EQ(all.hotLanguage(), 0);
    all.hover(5);
    EXPECT_EQ(all.hotLanguage(), 5);
}

// The primary language is the low ten bits of the id, so regional variants share a result: 0x0813
// & 0x3FF is 0x13, the same as for 0x0413, and gives 2. Languages outside the eight, and an id of
// 0, give 0.
TEST(VelquistLanguage, PrimaryLanguageIds) {
    struct Case {
        uint32_t langId;
        int language;
    } cases[] = {{0x0406, 7}, {0x0407, 3}, {0x0809, 1}, {0x0C0A, 5}, {0x080C, 4}, {0x0410, 6},
                 {0x0813, 2}, {0x041D, 8}, {0x0419, 0}, {0x0000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(LanguageFromPrimaryLangId(c.langId), c.language) << std::hex << c.langId;
    EXPECT_EQ(LanguageFromPrimaryLangId(UserDefaultLangId(QLocale(QLocale::Dutch, QLocale::Belgium))), 2);
    EXPECT_EQ(LanguageFromPrimaryLangId(UserDefaultLangId(QLocale(QLocale::Russian))), 0);
}

TEST_F(VelquistWindows, DisclaimerClosesItselfAfterTenSeconds) {
    FormDisclaimer form(2);
    EXPECT_EQ(form.notice()->text(), "Opmerking");
    EXPECT_TRUE(form.text()->text().startsWith("Dit programma geeft slechts een indicatie"));
    EXPECT_TRUE(form.closeTimer()->isActive());
    EXPECT_TRUE(form.closeTimer()->isSingleShot());
    // Must be read before start(0) below, which replaces the interval.
    EXPECT_EQ(form.closeTimer()->interval(), 10000);
    form.show();
    form.closeTimer()->start(0); // the same timer, without the ten seconds' wait
    QElapsedTimer waited;
    waited.start();
    // The timer fires only while events are processed; the five-second limit turns a timer that
    // never fires into a failed test instead of a hang.
    while (form.isVisible() && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(VelquistWindows, MessageDialogButtonsAndTheirCache) {
    // The cache is shared by the dialogs, so widths left by an earlier test would spoil the checks
    // below.
    MessageForm::ClearButtonWidthCache();
    MessageForm ok(std::nullopt, "Collapsing only works when the header is visible", kMtError, 1u << kMbOK, 0, -1,
                   -1, 1);
    EXPECT_EQ(ok.defaultButton(), kMbOK);
    EXPECT_EQ(ok.cancelButton(), kMbOK);
    // Without a title of its own the dialog takes one from its type; the custom type at the end
    // has none and stays empty.
    EXPECT_EQ(ok.windowTitle(), "Error");
    // Closing the dialog counts as its cancel button. OK fills that role when it is the sole
    // button, so the result is 1 and not QDialog's rejected value 0.
    ok.reject();
    EXPECT_EQ(ok.result(), 1);

    const int measured = MessageForm::CachedButtonWidth(1, kMbOK);
    EXPECT_GT(measured, 8);
    EXPECT_EQ(MessageForm::CachedButtonWidth(2, kMbOK), 0);
    // Captions are measured once per language: a bigger font later does not change the cached width.
    const QFont before = QApplication::font();
    QFont big = before;
    big.setPointSize(before.pointSize() * 3);
    QApplication::setFont(big, "QMessageBox");
    MessageForm again(std::nullopt, "x", kMtError, 1u << kMbOK, 0, -1, -1, 1);
    MessageForm dutch(std::nullopt, "x", kMtError, 1u << kMbOK, 0, -1, -1, 2);
    EXPECT_EQ(MessageForm::CachedButtonWidth(1, kMbOK), measured);
    // Dutch is measured here for the first time, under the tripled font, so its width is larger
    // than the English one kept from before.
    EXPECT_GT(MessageForm::CachedButtonWidth(2, kMbOK), measured);
    // The application font outlives the test and would change the sizes in later ones.
    QApplication::setFont(before, "QMessageBox");

    // Yes, no and cancel: yes is the default, cancel the escape; order yes, no, cancel.
    MessageForm ync(QString("Q"), "Sure?", kMtConfirmation, 1u << kMbYes | 1u << kMbNo | 1u << kMbCancel, 0, 10,
                    20, 2);
    EXPECT_EQ(ync.windowTitle(), "Q");
    EXPECT_EQ(ync.defaultButton(), kMbYes);
    EXPECT_EQ(ync.cancelButton(), kMbCancel);
    EXPECT_EQ(ync.button(kMbNo)->text(), "&Nee");
    EXPECT_LT(ync.button(kMbYes)->x(), ync.button(kMbNo)->x());
    EXPECT_LT(ync.button(kMbNo)->x(), ync.button(kMbCancel)->x());
    EXPECT_EQ(ync.pos(), QPoint(10, 20));

    MessageForm retry(std::nullopt, "x", kMtCustom, 1u << kMbRetry | 1u << kMbIgnore, 0, -1, -1, 1);
    EXPECT_EQ(retry.defaultButton(), kMbRetry);
    // Neither Retry nor Ignore serves as the escape button, so there is none and -1 is returned.
    EXPECT_EQ(retry.cancelButton(), -1);
    EXPECT_EQ(retry.windowTitle(), "");
}

TEST_F(VelquistWindows, PanelCollapsesOnlyToAVisibleHeader) {
    PanelEx panel;
    QString error;
    int collapsedEvents = 0;
    panel.showError = [&](const QString& text) { error = text; };
    // Runs for an expansion as well as a collapse, hence the count of 2 further down.
    panel.onCollapsed = [&] { ++collapsedEvents; };
    panel.resize(200, 150);
    panel.show();

    panel.setCollapsed(true);
    EXPECT_EQ(error, "Collapsing only works when the header is visible");
    EXPECT_FALSE(panel.collapsed());
    EXPECT_EQ(panel.height(), 150);

    panel.setHeaderVisible(true);
    panel.setCollapsed(true);
    EXPECT_EQ(panel.height(), 20);
    EXPECT_EQ(collapsedEvents, 1);
    panel.setHeaderVisible(false); // expands first
    EXPECT_FALSE(panel.collapsed());
    // The panel remembers its 150 pixels across the collapse to 20.
    EXPECT_EQ(panel.height(), 150);
    EXPECT_EQ(collapsedEvents, 2);

    panel.setHeaderVisible(true);
    const QRect button = panel.collapseRect();
    // An 11-pixel square, 5 pixels from the right edge and centred in the 20-pixel header: x is
    // 184, and y is 9 / 2 = 4 in whole numbers.
    EXPECT_EQ(button, QRect(200 - 11 - 5, (20 - 11) / 2, 11, 11));

    // The mouse: over the button it is hot, a release there toggles; elsewhere nothing happens.
    auto mouse = [&](QEvent::Type type, QPoint at) {
        // The position is local to the header strip, and the global one is derived from it. On a
        // release the left button is no longer among those held.
        QMouseEvent e(type, at, panel.headerStrip()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel.headerStrip(), &e);
    };
    mouse(QEvent::MouseMove, QPoint(5, 5));
    EXPECT_FALSE(panel.collapseHot());
    mouse(QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_FALSE(panel.collapsed());
    mouse(QEvent::MouseMove, button.center());
    EXPECT_TRUE(panel.collapseHot());
    mouse(QEvent::MouseButtonRelease, button.center());
    EXPECT_TRUE(panel.collapsed());
    EXPECT_FALSE(panel.collapseHot());

    // A panel that fills its parent keeps its height whatever the mouse does.
    panel.setCollapsed(false);
    panel.setFillsParent(true);
    mouse(QEvent::MouseMove, button.center());
    mouse(QEvent::MouseButtonRelease, button.center());
    EXPECT_FALSE(panel.collapsed());
}

TEST_F(VelquistWindows, ColourBlend) {
    // t is the share of a, worked out per channel as a * t + b * (1 - t) and rounded: 255 * 0.25 =
    // 63.75 becomes 64, which is 0x40. At 0 the result is b, at 1 it is a.
    struct Case {
        uint32_t a, b;
        float t;
        uint32_t expected;
    } cases[] = {
        {0x0000FF, 0xFF0000, 0.0f, 0xFF0000}, {0x0000FF, 0xFF0000, 1.0f, 0x0000FF},
        {0x0000FF, 0x000000, 0.2f, 0x000033}, {0xFFFFFF, 0x000000, 0.25f, 0x404040},
        {0x102030, 0x302010, 0.5f, 0x202020},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Blend(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b << " " << c.t;
    // A named system colour is looked up in the palette before mixing; with a share of 1 it comes
    // out unchanged.
    EXPECT_EQ(Blend(kClHighlight, 0, 1.0f), FromQColor(QApplication::palette().color(QPalette::Highlight)));
}

TEST_F(VelquistWindows, MainWindowShowsTheCheckAndSwitchesLanguage) {
    FakeEngine engine;
    FakeHost host;
    test::MakeStrongComputer(engine, host);
    engine.adapters.push_back(SAdapterFacts{"Second card", 2, 2, {64u << 20}});
    host.memory = 536870912; // minimum only: a warning
    FormMainOptions options;
    options.showDisclaimer = false;
    options.versionLine = "Solvard 5 Velquist 5.0.0 - 26-8-2010";
    FormMain window(engine, host, options);
    window.show();

    EXPECT_EQ(window.state().evaluation.verdict, kVerdictWarning);
    ASSERT_NE(window.verdictImage(), nullptr);
    EXPECT_EQ(window.verdictImage()->objectName(), "ImageCheckWarning");
    EXPECT_EQ(window.verdictLabel()->text(),
              "Your system meets the minimum system requirements but may not perform optimally.");
    QTreeWidget* table = window.table();
    // Five system rows and three for each of the two adapters, so the second card starts at row 8.
    ASSERT_EQ(table->topLevelItemCount(), 11);
    EXPECT_EQ(table->headerItem()->text(1), "Your system");
    EXPECT_EQ(table->topLevelItem(8)->text(1), "Second card");
    EXPECT_TRUE(table->topLevelItem(0)->font(0).bold());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == "Solvard 5 Velquist" && w != &window)
            << "the initializing window is gone";

    // Pictures of the window for a person to look at; nothing compares them.
    const QString shots = QDir::temp().absoluteFilePath("velquist-shots");
    QDir().mkpath(shots);
    EXPECT_TRUE(window.grab().save(shots + "/main-en.png"));

    // Even rows on light grey, odd rows on the window colour.
    const QImage view = table->viewport()->grab().toImage();
    const QRect row0 = table->visualItemRect(table->topLevelItem(0));
    const QRect row1 = table->visualItemRect(table->topLevelItem(1));
    // Four pixels from the right end of the first column, where the background shows instead of
    // the cell's text.
    const int x = table->columnWidth(0) - 4;
    EXPECT_EQ(view.pixelColor(x, row0.top() + 3), QColor(250, 250, 250));
    EXPECT_EQ(view.pixelColor(x, row1.top() + 3), ToQColor(kClWindow));

    window.switchLanguage(2);
    EXPECT_EQ(engine.language, 2);
    // The switch stores the choice at once: one write for one switch.
    EXPECT_EQ(engine.writes, 1);
    EXPECT_EQ(table->headerItem()->text(3), "Aanbevolen");
    EXPECT_EQ(table->topLevelItem(1)->text(0), "Geheugen");
    EXPECT_EQ(table->topLevelItem(8)->text(1), "Second card");
    EXPECT_EQ(window.exitButton()->text(), "&Afsluiten");
    EXPECT_EQ(window.verdictLabel()->text(),
              "Uw systeem voldoet aan de minimum systeemeisen, maar geeft mogelijk geen optimale prestaties.");
    EXPECT_TRUE(window.grab().save(shots + "/main-nl.png"));

    window.exitButton()->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(VelquistWindows, MainWindowOpensCentredOnTheScreen) {
    FakeEngine engine;
    FakeHost host;
    test::MakeStrongComputer(engine, host);
    FormMainOptions options;
    options.showDisclaimer = false;
    FormMain window(engine, host, options);
    window.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // On a smaller screen the window could not be centred whole, so the check would say nothing.
    ASSERT_GT(screen.width(), window.width()) << "the test needs a screen larger than the window";
    // One pixel is allowed because QRect::center rounds the middle of an even width to a whole
    // pixel.
    EXPECT_NEAR(window.geometry().center().x(), screen.center().x(), 1);
    EXPECT_NEAR(window.geometry().center().y(), screen.center().y(), 1);
}

// Each legend text whole, ending before the next image, in both languages.
TEST_F(VelquistWindows, LegendLabelsShowTheirWholeText) {
    FakeEngine engine;
    FakeHost host;
    test::MakeStrongComputer(engine, host);
    FormMainOptions options;
    options.showDisclaimer = false;
    FormMain window(engine, host, options);
    window.show();
    const LangText* texts[3] = {&texts::kLegendAccepted, &texts::kLegendRejected, &texts::kLegendWarning};
    for (int language : {1, 2}) {
        window.switchLanguage(language);
        for (int i = 0; i < 3; ++i) {
            QLabel* label = window.legendLabel(i);
            const QString whole = Pick(*texts[i], language);
            EXPECT_EQ(label->text(), whole);
            EXPECT_TRUE(label->toolTip().isEmpty()) << "a tooltip only for a cut text";
            EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(whole)) << whole.toStdString();
            EXPECT_GE(label->x(), window.legendImage(i)->geometry().right()) << whole.toStdString();
            // A label is bounded by the next image; the last one has none and is bounded by the
            // row's width.
            if (i < 2)
                EXPECT_LT(label->geometry().right(), window.legendImage(i + 1)->x()) << whole.toStdString();
            else
                EXPECT_LE(label->geometry().right(), label->parentWidget()->width()) << whole.toStdString();
        }
        EXPECT_EQ(window.legendImage(0)->x(), 2);
    }
}

TEST_F(VelquistWindows, LegendMovesPastLongTextsAndCutsWhatDoesNotFit) {
    // Declared before its children so that it is destroyed after them: they leave the parent
    // first. The other way round, row would delete labels and images that live on the stack.
    QWidget row;
    QLabel images[3], labels[3];
    QLabel* imagePointers[3];
    QLabel* labelPointers[3];
    for (int i = 0; i < 3; ++i) {
        images[i].setParent(&row);
        images[i].resize(16, 16);
        labels[i].setParent(&row);
        imagePointers[i] = &images[i];
        labelPointers[i] = &labels[i];
    }
    const QString texts[3] = {"short", QString(60, 'W'), "the last text, too long for what the row has left"};
    // Room for the second image at 200, its label 20 further on and the long text, plus 60 pixels.
    // The third image moves into those last 60, where its label, another 20 on, has too little
    // left for its text.
    const int rowWidth = 200 + 20 + QFontMetrics(labels[1].font()).horizontalAdvance(texts[1]) + 60;
    PlaceLegend(imagePointers, labelPointers, texts, rowWidth);
    EXPECT_EQ(images[0].x(), 2);
    EXPECT_EQ(labels[0].x(), 20);
    EXPECT_EQ(images[1].x(), 200) << "a short text leaves the next image in its place";
    EXPECT_EQ(labels[1].text(), texts[1]);
    EXPECT_GT(images[2].x(), labels[1].geometry().right()) << "a long text moves the next image on";
    EXPECT_EQ(labels[2].x(), images[2].x() + 20);
    EXPECT_TRUE(labels[2].text().endsWith(QChar(0x2026))) << labels[2].text().toStdString();
    EXPECT_EQ(labels[2].toolTip(), texts[2]) << "the whole text on hover";
    // QRect::right is the last pixel inside, so a row of this width ends at rowWidth - 1.
    EXPECT_LE(labels[2].geometry().right(), rowWidth - 1);
}

// A table cell cut with an ellipsis shows its whole text under the pointer; one that fits shows none.
TEST_F(VelquistWindows, CutTableCellsShowTheirWholeTextOnHover) {
    FakeEngine engine;
    FakeHost host;
    test::MakeStrongComputer(engine, host);
    FormMainOptions options;
    options.showDisclaimer = false;
    FormMain window(engine, host, options);
    window.show();
    QTreeWidget* table = window.table();
    QTreeWidgetItem* processor = table->topLevelItem(0);
    const QString minimum = processor->text(2);
    ASSERT_FALSE(minimum.isEmpty());
    // Half the text's width forces the cut whatever font is in use.
    table->setColumnWidth(2, QFontMetrics(table->font()).horizontalAdvance(minimum) / 2);
    auto hover = [&](int column) {
        // A hidden tip goes away on a short timer.
        QToolTip::hideText();
        QElapsedTimer waited;
        waited.start();
        while (QToolTip::isVisible() && waited.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Worked out per call, since the test changes the column width between calls.
        const QPoint at = table->visualRect(table->model()->index(0, column)).center();
        QHelpEvent event(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
        // Item views handle tooltip events on their viewport, not on the outer widget.
        QApplication::sendEvent(table->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hover(2), minimum);
    EXPECT_EQ(hover(0), QString()) << "\"" << processor->text(0).toStdString() << "\" fits its column";
    table->setColumnWidth(2, QFontMetrics(table->font()).horizontalAdvance(minimum) + 60);
    EXPECT_EQ(hover(2), QString()) << "a widened column shows the text whole";
}

TEST_F(VelquistWindows, MeasurementFailureLeavesTheCreationAndFreesTheInitializingWindow) {
    FakeEngine engine;
    FakeHost host;
    engine.onList = [] { throw std::runtime_error("no device"); };
    FormMainOptions options;
    options.showDisclaimer = false;
    // Other tests may have left widgets behind, so the later count is compared with this one and
    // not with 0.
    const int before = QApplication::topLevelWidgets().size();
    EXPECT_THROW(FormMain(engine, host, options), std::runtime_error);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

} // namespace
} // namespace velquist
