/*
 * Draws one arrow outline and derives the four directions from it by moving its points. ArrowIcon
 * paints that shape twice, coloured and grey, and Qt picks the pixmap by the button's state.
 */
#include "ui/arrow_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace {

constexpr int kSide = 16;

// The arrow pointing right, on a 16 x 16 grid: a shaft and a head whose tip
// touches the middle of the right edge.
const QPointF kRightArrow[] = {{2, 6}, {8, 6}, {8, 2}, {14, 8}, {8, 14}, {8, 10}, {2, 10}};

// Works within the 16-unit square: the tip (14, 8) goes to (2, 8) for Left, (8, 2) for Up and (8,
// 14) for Down.
QPointF Turn(QPointF p, ArrowDirection direction)
{
    switch (direction) {
    case ArrowDirection::Right: return p;
    case ArrowDirection::Left: return {kSide - p.x(), p.y()};
    case ArrowDirection::Up: return {p.y(), kSide - p.x()};
    case ArrowDirection::Down: return {p.y(), p.x()};
    }
    return p;
}

QPixmap ArrowPixmap(ArrowDirection direction, const QColor& fill, const QColor& outline)
{
    QPolygonF arrow;
    for (const QPointF& p : kRightArrow) arrow << Turn(p, direction);

    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(outline, 1.0));
    painter.setBrush(fill);
    // Half a pixel off, the one-pixel pen fills whole pixels on straight edges instead of blurring
    // over two.
    painter.drawPolygon(arrow.translated(-0.5, -0.5));
    return pixmap;
}

}  // namespace

QIcon ArrowIcon(ArrowDirection direction)
{
    QIcon icon;
    icon.addPixmap(ArrowPixmap(direction, QColor(0, 0, 255), Qt::black), QIcon::Normal);
    icon.addPixmap(ArrowPixmap(direction, QColor(192, 192, 192), QColor(128, 128, 128)), QIcon::Disabled);
    return icon;
}
