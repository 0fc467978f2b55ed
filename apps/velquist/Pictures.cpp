// Drawing the program's pictures.
#include "Pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace velquist {

namespace {

// Paints the program's pictures with QPainter at whatever size the caller asks for, placing shapes
// mostly by fractions of width and height. Each public function starts from Blank, because a new
// QPixmap has undefined contents and the area around a disc has to stay transparent. Where a
// picture is chosen by number, an out-of-range number returns that transparent pixmap at full
// size, before a painter is opened. No state is kept between calls, but Qt needs its application
// object to exist before a pixmap is made.
QPixmap Blank(int width, int height) {
    QPixmap p(width, height);
    p.fill(Qt::transparent);
    return p;
}

// Each band starts at an exact third and is one pixel longer than a third, so the next band covers
// the overlap and rounding leaves no gap. With w = 16 the vertical bands start at 0, 5.33 and
// 10.67, and the last one is clipped at the edge.
void Stripes(QPainter& g, int w, int h, const QColor (&colors)[3], bool vertical) {
    for (int i = 0; i < 3; ++i) {
        if (vertical)
            g.fillRect(QRectF(w * i / 3.0, 0, w / 3.0 + 1, h), colors[i]);
        else
            g.fillRect(QRectF(0, h * i / 3.0, w, h / 3.0 + 1), colors[i]);
    }
}

// Both arms are a fifth of the height thick, so they match at any aspect ratio. At 20 by 15, t is
// 3: the upright covers x 6 to 9, left of centre, and the bar y 6 to 9.
void NordicCross(QPainter& g, int w, int h, const QColor& field, const QColor& cross) {
    g.fillRect(0, 0, w, h, field);
    const double t = h / 5.0;
    g.fillRect(QRectF(w * 0.3, 0, t, h), cross);
    g.fillRect(QRectF(0, (h - t) / 2, w, t), cross);
}

void Mark(QPainter& g, int kind, double s) {
    QPen pen(Qt::white, s * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    g.setPen(pen);
    if (kind == 0) {
        g.drawPolyline(QPolygonF({QPointF(s * 0.28, s * 0.52), QPointF(s * 0.44, s * 0.68), QPointF(s * 0.72, s * 0.34)}));
    } else if (kind == 1) {
        g.drawLine(QPointF(s * 0.33, s * 0.33), QPointF(s * 0.67, s * 0.67));
        g.drawLine(QPointF(s * 0.67, s * 0.33), QPointF(s * 0.33, s * 0.67));
    } else {
        g.drawLine(QPointF(s * 0.5, s * 0.26), QPointF(s * 0.5, s * 0.56));
        // A single point shows as a dot here because the pen is wide and has round caps.
        g.drawPoint(QPointF(s * 0.5, s * 0.74));
    }
}

} // namespace

QPixmap ResultPicture(int kind, int size) {
    static const QColor kFill[3] = {QColor(0x2E, 0xA0, 0x43), QColor(0xD0, 0x2B, 0x2B), QColor(0xE8, 0xB0, 0x10)};
    QPixmap p = Blank(size, size);
    // This also guards the kFill index below.
    if (kind < 0 || kind > 2)
        return p;
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(kFill[kind].darker(130));
    g.setBrush(kFill[kind]);
    // The half-pixel inset keeps the one-pixel outline inside the pixmap: at size 16 its centre
    // line runs from 0.5 to 15.5.
    g.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    Mark(g, kind, size);
    return p;
}

QPixmap FlagPicture(int language, int w, int h) {
    QPixmap p = Blank(w, h);
    if (language < 1 || language > 8)
        return p;
    QPainter g(&p);
    switch (language) {
    case 1: // St George's cross
        g.fillRect(0, 0, w, h, Qt::white);
        g.fillRect(QRectF(w / 2.0 - h / 10.0, 0, h / 5.0, h), QColor(0xCE, 0x11, 0x24));
        g.fillRect(QRectF(0, h * 0.4, w, h / 5.0), QColor(0xCE, 0x11, 0x24));
        break;
    case 2: Stripes(g, w, h, {QColor(0xAE, 0x1C, 0x28), Qt::white, QColor(0x21, 0x46, 0x8B)}, false); break;
    case 3: Stripes(g, w, h, {Qt::black, QColor(0xDD, 0x00, 0x00), QColor(0xFF, 0xCE, 0x00)}, false); break;
    case 4: Stripes(g, w, h, {QColor(0x00, 0x23, 0x95), Qt::white, QColor(0xED, 0x29, 0x39)}, true); break;
    case 5:
        g.fillRect(0, 0, w, h, QColor(0xAA, 0x15, 0x1B));
        g.fillRect(QRectF(0, h / 4.0, w, h / 2.0), QColor(0xF1, 0xBF, 0x00));
        break;
    case 6: Stripes(g, w, h, {QColor(0x00, 0x92, 0x46), Qt::white, QColor(0xCE, 0x2B, 0x37)}, true); break;
    case 7: NordicCross(g, w, h, QColor(0xC8, 0x10, 0x2E), Qt::white); break;
    case 8: NordicCross(g, w, h, QColor(0x00, 0x6A, 0xA7), QColor(0xFE, 0xCC, 0x00)); break;
    }
    // The translucent frame goes on last, so a flag with white edges still stands out from a white
    // background.
    g.setPen(QColor(0, 0, 0, 90));
    g.setBrush(Qt::NoBrush);
    g.drawRect(0, 0, w - 1, h - 1);
    return p;
}

QPixmap ProgramPicture(int size) {
    QPixmap p = Blank(size, size);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0x1F, 0x5F, 0x9F));
    g.drawEllipse(QRectF(1, 1, s - 2, s - 2));
    QPainterPath sail;
    sail.moveTo(s * 0.48, s * 0.16);
    sail.lineTo(s * 0.48, s * 0.66);
    sail.lineTo(s * 0.22, s * 0.66);
    sail.closeSubpath();
    // A second moveTo starts a separate subpath, so one drawPath fills both sails and leaves the
    // gap between 0.48 and 0.54 open.
    sail.moveTo(s * 0.54, s * 0.24);
    sail.lineTo(s * 0.76, s * 0.66);
    sail.lineTo(s * 0.54, s * 0.66);
    sail.closeSubpath();
    g.setBrush(Qt::white);
    g.drawPath(sail);
    QPainterPath hull;
    hull.moveTo(s * 0.2, s * 0.71);
    hull.lineTo(s * 0.8, s * 0.71);
    hull.lineTo(s * 0.68, s * 0.8);
    hull.lineTo(s * 0.3, s * 0.8);
    hull.closeSubpath();
    g.drawPath(hull);
    return p;
}

QPixmap DialogPicture(int type, int size) {
    static const QColor kFill[4] = {QColor(0xE8, 0xB0, 0x10), QColor(0xD0, 0x2B, 0x2B), QColor(0x1F, 0x6F, 0xC8),
                                    QColor(0x1F, 0x6F, 0xC8)};
    // Same order as kFill; types 2 and 3 share a colour, so only the sign tells them apart.
    static const char* kSign[4] = {"!", "x", "i", "?"};
    QPixmap p = Blank(size, size);
    if (type < 0 || type > 3)
        return p;
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(kFill[type]);
    g.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    QFont font = g.font();
    font.setBold(true);
    // Multiplying first keeps the integer division useful: size 32 gives 21, whereas 2 / 3 alone
    // would be 0.
    font.setPixelSize(size * 2 / 3);
    g.setFont(font);
    g.setPen(Qt::white);
    g.drawText(QRect(0, 0, size, size), Qt::AlignCenter, kSign[type]);
    return p;
}

} // namespace velquist
