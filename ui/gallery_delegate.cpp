/*
 * Lays out and paints a gallery cell from what the roles of GalleryModel answer. PictureRect,
 * BoxRect and paint place the picture box through BoxOf, so they agree on where it lies. Asking
 * for the thumbnail during a paint is also what makes the model queue a missing one, so the
 * placeholder stands until the model tells of a change. The exposed region is held by pointer and
 * has to stay alive while it is set.
 */
#include "ui/gallery_delegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "ui/gallery_model.h"

namespace {

constexpr int kMargin = 4;

// Centres the square across the cell and sets it kMargin below the top: in a cell 100 wide, a side
// of 64 starts (100 - 64) / 2 = 18 from the left.
QRect BoxOf(const QRect& cellRect, int side)
{
    return {cellRect.left() + (cellRect.width() - side) / 2, cellRect.top() + kMargin, side, side};
}

QString UseText(int uses)
{
    if (uses == 0) return GalleryDelegate::tr("unused");
    return uses == 1 ? GalleryDelegate::tr("1 frame") : GalleryDelegate::tr("%1 frames").arg(uses);
}

}  // namespace

GalleryDelegate::GalleryDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The sample text sets a least width, so that a box at 1x leaves room for the position line. The
// three margins of the height are for above the box, between box and text, and below the text: at
// 1x with a font 16 high, 64 + 12 + 32 = 108.
QSize GalleryDelegate::CellSize(const QFont& font) const
{
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(QStringLiteral("00000 #00000"));
    return {std::max(BoxSide(), textWidth) + 2 * kMargin, BoxSide() + 3 * kMargin + 2 * metrics.height()};
}

QSize GalleryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return CellSize(option.font);
}

// Zooms first and shrinks afterwards: a picture of 100 x 50 at 2x becomes 200 x 100, is scaled
// back to 128 x 64 and sits 32 below the top of the box.
QRect GalleryDelegate::PictureRect(const QRect& cellRect, const QSize& picture, int zoom)
{
    const int side = kBoxSide * zoom;
    QSize shown = picture * zoom;
    if (shown.width() > side || shown.height() > side) shown = shown.scaled(side, side, Qt::KeepAspectRatio);
    const QRect box = BoxOf(cellRect, side);
    return {box.left() + (side - shown.width()) / 2, box.top() + (side - shown.height()) / 2, shown.width(),
            shown.height()};
}

QRect GalleryDelegate::BoxRect(const QRect& cellRect) const { return BoxOf(cellRect, BoxSide()); }

void GalleryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Tested before the painter is saved, so this return needs no restore.
    if (exposed_ && !exposed_->intersects(option.rect)) return;
    painter->save();
    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) painter->fillRect(option.rect, palette.highlight());
    const QRect box = BoxOf(option.rect, BoxSide());
    const auto state = static_cast<GalleryModel::CellState>(index.data(GalleryModel::StateRole).toInt());
    // The box's frame, a line of one pixel around it: four thin fills, each
    // left out where the paint does not reach (a paint of arrived pictures
    // reaches the boxes alone).
    const QRect frame = box.adjusted(-1, -1, 1, 1);
    const QColor frameColour = palette.color(QPalette::Mid);
    for (const QRect& line : {QRect(frame.left(), frame.top(), frame.width(), 1),
                              QRect(frame.left(), frame.bottom(), frame.width(), 1),
                              QRect(frame.left(), frame.top() + 1, 1, frame.height() - 2),
                              QRect(frame.right(), frame.top() + 1, 1, frame.height() - 2)})
        if (!exposed_ || exposed_->intersects(line)) painter->fillRect(line, frameColour);
    switch (state) {
    case GalleryModel::Ready:
    case GalleryModel::Pending: {
        const QImage picture = index.data(GalleryModel::ThumbnailRole).value<QImage>();
        if (picture.isNull()) {
            painter->fillRect(box, palette.color(QPalette::Midlight));  // not decoded yet
        } else {
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter->drawImage(PictureRect(option.rect, picture.size(), zoom_), picture);
        }
        break;
    }
    case GalleryModel::Empty: {
        QPen dashed(palette.color(QPalette::Mid));
        dashed.setStyle(Qt::DashLine);
        painter->setPen(dashed);
        // With a pen one pixel wide drawRect reaches one pixel past the rect's right and bottom,
        // so -3 there leaves the same two free pixels as the 2 at left and top.
        painter->drawRect(box.adjusted(2, 2, -3, -3));
        painter->setPen(palette.color(QPalette::PlaceholderText));
        painter->drawText(box, Qt::AlignCenter, tr("empty"));
        break;
    }
    case GalleryModel::Damaged: {
        painter->setPen(QPen(QColor(200, 30, 30), 2));
        painter->drawLine(box.topLeft(), box.bottomRight());
        painter->drawLine(box.topRight(), box.bottomLeft());
        painter->drawText(box, Qt::AlignCenter, tr("damaged"));
        break;
    }
    }
    const QFontMetrics metrics(option.font);
    const QRect lines(option.rect.left(), box.bottom() + 1, option.rect.width(), option.rect.bottom() - box.bottom());
    // The focus line is left out along with the text. The painter was saved above, so this way out
    // has to restore it too.
    if (exposed_ && !exposed_->intersects(lines)) {
        painter->restore();
        return;
    }
    painter->setFont(option.font);
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect line1(option.rect.left() + kMargin, box.bottom() + kMargin, option.rect.width() - 2 * kMargin,
                      metrics.height());
    const QString place = tr("%1 #%2")
                              .arg(index.data(GalleryModel::PositionRole).toInt())
                              .arg(index.data(GalleryModel::IdRole).toInt());
    painter->drawText(line1, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(place, Qt::ElideRight, line1.width()));
    const int uses = index.data(GalleryModel::UseCountRole).toInt();
    // A selected cell keeps the highlighted text colour, since the placeholder colour is meant for
    // the plain background.
    if (!selected && uses == 0) painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(line1.translated(0, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                      metrics.elidedText(UseText(uses), Qt::ElideRight, line1.width()));
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(palette.color(QPalette::Highlight), 1, Qt::DotLine));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}
