// The collapsible panel.
#include "PanelEx.h"

#include "Colors.h"
#include "MessageForm.h"

#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

namespace velquist {

PanelEx::PanelEx(QWidget* parent) : QFrame(parent), strip_(new QWidget(this)) {
    headerFont_ = font();
    headerFont_.setBold(true);
    strip_->setGeometry(0, 0, width(), 0);
    strip_->hide();
    strip_->setMouseTracking(true);
    strip_->installEventFilter(this);
    showError = [](const QString& text) {
        MessageDialogShow(std::nullopt, text, kMtError, 1u << kMbOK, 0, -1, -1, 1);
    };
}

bool PanelEx::HeaderActive() const {
    // A panel that fills its parent cannot give up its height.
    return headerVisible_ && !fillsParent_;
}

void PanelEx::resizeEvent(QResizeEvent* event) {
    strip_->resize(width(), strip_->height());
    QFrame::resizeEvent(event);
}

QRect PanelEx::collapseRect() const {
    return QRect(contentsRect().right() + 1 - collapseSize_ - collapseMargin_,
                 (strip_->height() - collapseSize_) / 2, collapseSize_, collapseSize_);
}

void PanelEx::setCollapsed(bool value) {
    if (value && !headerVisible_) {
        // Collapsing to a header that is not there would hide the panel altogether.
        showError("Collapsing only works when the header is visible");
        return;
    }
    if (value == collapsed_)
        return;
    collapsed_ = value;
    if (value) {
        expandedHeight_ = height();
        resize(width(), strip_->height());
    } else if (expandedHeight_ >= 0) {
        resize(width(), expandedHeight_);
    }
    if (onCollapsed)
        onCollapsed();
    strip_->update();
}

void PanelEx::setHeaderVisible(bool value) {
    if (value == headerVisible_)
        return;
    if (!value && collapsed_)
        setCollapsed(false);
    headerVisible_ = value;
    strip_->setGeometry(0, 0, width(), value ? headerHeight_ : 0);
    strip_->setVisible(value);
    update();
}

void PanelEx::setHeaderHeight(int value) {
    if (value == strip_->height())
        return;
    headerHeight_ = value;
    if (headerVisible_)
        strip_->resize(width(), value);
    strip_->update();
}

void PanelEx::setCollapseMargin(int value) { collapseMargin_ = value; strip_->update(); }
void PanelEx::setCollapseSize(int value) { collapseSize_ = value; strip_->update(); }
void PanelEx::setCollapseVisible(bool value) { collapseVisible_ = value; strip_->update(); }
void PanelEx::setHeaderFont(const QFont& f) { headerFont_ = f; strip_->update(); }
void PanelEx::setHeaderImage(const QPixmap& image) { headerImage_ = image; strip_->update(); }
void PanelEx::setHeaderMargin(int value) { headerMargin_ = value; strip_->update(); }
void PanelEx::setCaption(const QString& text) { caption_ = text; update(); strip_->update(); }

void PanelEx::showEvent(QShowEvent* event) {
    if (expandedHeight_ < 0)
        expandedHeight_ = height();
    QFrame::showEvent(event);
}

bool PanelEx::eventFilter(QObject* watched, QEvent* event) {
    if (watched != strip_)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        return false;
    case QEvent::MouseMove:
        if (HeaderActive()) {
            hot_ = collapseRect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
            strip_->update();
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (HeaderActive()) {
            const bool toggle = hot_;
            hot_ = false;
            if (toggle)
                setCollapsed(!collapsed_);
            strip_->update();
        }
        return false;
    case QEvent::Paint:
        PaintStrip();
        return true;
    default:
        return false;
    }
}

void PanelEx::PaintStrip() {
    QPainter g(strip_);
    int left = 0;
    if (!headerImage_.isNull()) {
        g.drawPixmap(0, (strip_->height() - headerImage_.height()) / 2, headerImage_);
        left = headerImage_.width();
    }
    if (collapseVisible_) {
        const QRect r = collapseRect();
        const QColor pen = hot_ ? ToQColor(kClHighlight) : ToQColor(kClBtnShadow);
        const QColor brush = hot_ ? ToQColor(Blend(kClHighlight, kClBtnFace, 0.2f)) : ToQColor(kClBtnFace);
        g.setPen(pen);
        g.setBrush(brush);
        g.drawRect(r.adjusted(0, 0, -1, -1));
        const int mx = r.center().x(), my = r.center().y();
        QPolygon triangle;
        if (collapsed_)
            triangle << QPoint(mx - 2, my - 1) << QPoint(mx + 2, my - 1) << QPoint(mx, my + 1);
        else
            triangle << QPoint(mx - 2, my + 1) << QPoint(mx + 2, my + 1) << QPoint(mx, my - 1);
        g.setBrush(pen);
        g.drawPolygon(triangle);
    }
    g.setFont(headerFont_);
    g.setPen(ToQColor(kClHighlight));
    const int right = strip_->width() - (collapseVisible_ ? collapseSize_ + 2 * collapseMargin_ : 0);
    const QRect textRect(left + headerMargin_, 0, std::max(0, right - left - headerMargin_), strip_->height());
    g.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(headerFont_).elidedText(caption_, Qt::ElideRight, textRect.width()));
}

void PanelEx::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (headerVisible_ || caption_.isEmpty())
        return;
    QPainter g(this);
    g.drawText(contentsRect(), Qt::AlignCenter | Qt::TextExpandTabs, caption_);
}

} // namespace velquist
