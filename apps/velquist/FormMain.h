// The main window: its creation runs the check; it shows the result table and the verdict and
// switches between English and Dutch.
#pragma once

#include "Engine.h"
#include "ResultTable.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace velquist {

class PanelEx;

// Places the legend's three image and label pairs on a row `rowWidth` pixels wide: images at x 2,
// 200 and 400 with their labels 18 or 20 pixels further on, each label as wide as its text. A text
// that runs past the next image moves the following pairs to the right; one that still does not fit
// the row is cut with an ellipsis and shown whole in its tooltip.
void PlaceLegend(QLabel* const images[3], QLabel* const labels[3], const QString texts[3], int rowWidth);

struct FormMainOptions {
    bool showDisclaimer = true;
    QString homePage = QStringLiteral("https://www.mervale.example/"); // the maker's web address
    QString versionLine;                                               // left of the exit button
};

class FormMain : public QWidget {
public:
    // Shows the disclaimer and the initializing window, measures, evaluates and fills the table.
    // Exceptions of the measurement leave the constructor; the initializing window is gone then.
    FormMain(IEngine& engine, IHostSystem& host, const FormMainOptions& options = {});

    const TCheckState& state() const { return state_; }
    const std::vector<TNodeData>& rows() const { return rows_; }
    QTreeWidget* table() const { return table_; }
    QLabel* verdictLabel() const { return verdict_; }
    // The verdict image that is shown (accepted, warning or rejected); null before the check.
    QLabel* verdictImage() const;
    QPushButton* exitButton() const { return exit_; }
    // The legend's labels (accepted, rejected, warning) and images.
    QLabel* legendLabel(int i) const { return legend_[i]; }
    QLabel* legendImage(int i) const { return legendImages_[i]; }

    // The language labels' click: set, store, re-text.
    void switchLanguage(int language);

private:
    void BuildLayout();
    void SetTexts();
    void FillTable();

    IEngine& engine_;
    FormMainOptions options_;
    TCheckState state_;
    std::vector<TNodeData> rows_;
    QTreeWidget* table_ = nullptr;
    QLabel* verdict_ = nullptr;
    QLabel* verdictImages_[3] = {};
    QLabel* legend_[3] = {};
    QLabel* legendImages_[3] = {};
    QLabel* copyright_ = nullptr;
    QPushButton* exit_ = nullptr;
    PanelEx* tablePanel_ = nullptr;
};

} // namespace velquist
