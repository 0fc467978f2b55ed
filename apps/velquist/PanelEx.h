// A panel with an optional header strip (picture, caption, collapse button) that can collapse to it.
#pragma once

#include <QFrame>
#include <QPixmap>

#include <functional>

namespace velquist {

class PanelEx : public QFrame {
public:
    explicit PanelEx(QWidget* parent = nullptr);

    bool collapsed() const { return collapsed_; }
    // Collapsing while the header is hidden shows an error dialog and changes nothing.
    void setCollapsed(bool value);
    int collapseMargin() const { return collapseMargin_; }
    void setCollapseMargin(int value);
    int collapseSize() const { return collapseSize_; }
    void setCollapseSize(int value);
    bool collapseVisible() const { return collapseVisible_; }
    void setCollapseVisible(bool value);
    bool headerVisible() const { return headerVisible_; }
    void setHeaderVisible(bool value);
    const QFont& headerFont() const { return headerFont_; }
    void setHeaderFont(const QFont& font);
    int headerHeight() const { return headerHeight_; }
    void setHeaderHeight(int value);
    const QPixmap& headerImage() const { return headerImage_; }
    void setHeaderImage(const QPixmap& image);
    int headerMargin() const { return headerMargin_; }
    void setHeaderMargin(int value);
    const QString& caption() const { return caption_; }
    void setCaption(const QString& text);
    // A panel that fills its parent keeps its header inactive (no hot button, no collapsing by mouse).
    void setFillsParent(bool value) { fillsParent_ = value; }
    // The header text is drawn in the highlight colour.
    // Raised after `collapsed` changed.
    std::function<void()> onCollapsed;
    // Shows the collapse guard's message; the message dialog by default.
    std::function<void(const QString&)> showError;

    QWidget* headerStrip() const { return strip_; }
    bool collapseHot() const { return hot_; }
    QRect collapseRect() const;
    int expandedHeight() const { return expandedHeight_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool HeaderActive() const;
    void PaintStrip();

    QWidget* strip_;
    bool collapsed_ = false;
    int collapseMargin_ = 5;
    int collapseSize_ = 11;
    bool collapseVisible_ = true;
    bool headerVisible_ = false;
    QFont headerFont_;
    int headerHeight_ = 20;
    QPixmap headerImage_;
    int headerMargin_ = 5;
    QString caption_;
    int expandedHeight_ = -1;
    bool hot_ = false;
    bool fillsParent_ = false;
};

} // namespace velquist
