/*
 * Gives each iconKind a QIcon whose engine draws the shape with QPainter on request, in the
 * application palette's ButtonText colour read at that moment. Pixmap requests paint onto a
 * transparent pixmap of the asked size, so every size and mode goes through one drawing routine,
 * which maps a 24-unit grid onto the largest centred square.
 */
#include "themed_icons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace zepral {
namespace {

class vectorIconEngine : public QIconEngine {
  public:
    explicit vectorIconEngine(iconKind kind) : kind_(kind) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Only Disabled gets its own group; Normal, Active and Selected all draw in the Active
        // colour.
        const auto group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        const QColor colour = QGuiApplication::palette().color(group, QPalette::ButtonText);
        draw(*painter, QRectF(rect), colour);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // size is in device pixels; draw at that resolution.
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        p.end();
        // The ratio is set after drawing, so the pixmap's logical size is its pixel size over
        // scale: 48 pixels at scale 2 lay out as 24.
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    // Vector icons exist at every size, though none is listed.
    bool isNull() override { return false; }

    QIconEngine* clone() const override { return new vectorIconEngine(kind_); }
    QString key() const override { return QStringLiteral("zepral-vector"); }

  private:
    // Each shape is laid out on a 24 by 24 grid, centred in the rectangle.
    void draw(QPainter& p, const QRectF& rect, const QColor& colour) const {
        // For a 40 by 30 rectangle at the origin, side is 30, the grid starts at (5, 0) and one
        // unit is 1.25 pixels.
        const qreal side = std::min(rect.width(), rect.height());
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
        p.scale(side / 24.0, side / 24.0);
        // The pen width is in grid units and scales with the grid: 2.0 draws 2.5 pixels wide at
        // side 30.
        QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        switch (kind_) {
        case iconKind::radio:
            p.drawEllipse(QPointF(12, 12), 8, 8);
            break;
        case iconKind::search:
            p.drawEllipse(QPointF(10, 10), 6, 6);
            pen.setWidthF(2.6);
            p.setPen(pen);
            p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
            break;
        case iconKind::confirm: {
            QPainterPath tick;
            tick.moveTo(4.5, 12.5);
            tick.lineTo(9.5, 17.5);
            tick.lineTo(19.5, 6.5);
            p.drawPath(tick);
            break;
        }
        case iconKind::cancel:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case iconKind::information:
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            // The dot and the stem are filled without an outline.
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QPointF(12, 7.5), 1.4, 1.4);
            p.drawRoundedRect(QRectF(10.8, 10.2, 2.4, 7.8), 1.0, 1.0);
            break;
        }
        // Restoring undoes the translation, scale, pen and brush, so the caller's painter is left
        // as it came.
        p.restore();
    }

    iconKind kind_;
};

} // namespace

QIcon themedIcon(iconKind kind) {
    return QIcon(new vectorIconEngine(kind));
}

} // namespace zepral
