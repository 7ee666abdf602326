// Draws one cell of the gallery: its picture at the zoom (1x, 2x or 4x,
// nearest neighbour; a picture larger than the box is scaled down to fit
// it), a placeholder until the picture is ready, a mark on an empty or
// damaged cell, and under it the cell's position, id and use count.
#pragma once

#include <QStyledItemDelegate>

class GalleryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The side of the picture box at 1x; it grows with the zoom.
    static constexpr int kBoxSide = 64;

    explicit GalleryDelegate(QObject* parent = nullptr);

    void SetZoom(int zoom) { zoom_ = zoom; }
    int Zoom() const { return zoom_; }
    int BoxSide() const { return kBoxSide * zoom_; }

    // The whole space of one cell: the box, its margins and two text lines.
    QSize CellSize(const QFont& font) const;
    // Where in a cell's rect the picture of that size is drawn.
    static QRect PictureRect(const QRect& cellRect, const QSize& picture, int zoom);
    // The picture box of a cell's rect at the zoom set.
    QRect BoxRect(const QRect& cellRect) const;

    // The part of the view a paint under way draws (null: all of it): what
    // of a cell lies outside it is not drawn, so that a paint of arrived
    // pictures alone does not lay out the cells' text again.
    void SetExposed(const QRegion* exposed) { exposed_ = exposed; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int zoom_ = 1;
    const QRegion* exposed_ = nullptr;
};
