// Draws list lines made of right-aligned fixed-width fields on a grid of
// character cells: every run of characters without a space is drawn in the
// face's own spacing and ends where the cell of its last character ends.
// Values therefore stand under each other and under their column labels,
// and a value such as "-80" is never pulled apart, whatever the advance of
// the fixed-pitch face found. Rows have one fixed height.
#pragma once

#include <QStyledItemDelegate>
#include <vector>

class ColumnDelegate : public QStyledItemDelegate {
public:
    ColumnDelegate(int cellWidth, int rowHeight, QObject* parent);

    void SetRowHeight(int pixels) { rowHeight_ = pixels; }
    int RowHeight() const { return rowHeight_; }
    int CellWidth() const { return cellWidth_; }

    // A run of a line: its text and where it ends, in pixels from the start
    // of the line's grid.
    struct Run {
        QString text;
        int right = 0;
        bool operator==(const Run&) const = default;
    };
    static std::vector<Run> Runs(const QString& line, int cellWidth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int TextMargin(const QWidget* widget) const;

    int cellWidth_;
    int rowHeight_;
};
