/*
 * Paints the lines of an item view on a grid of character cells, in two passes: the style draws
 * the item without its text, then each run found by Runs is drawn against its right edge. The size
 * hint reserves the same grid, so painting and measuring agree only while both use TextMargin and
 * the same cell width.
 */
#include "ui/column_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

ColumnDelegate::ColumnDelegate(int cellWidth, int rowHeight, QObject* parent)
    : QStyledItemDelegate(parent), cellWidth_(cellWidth), rowHeight_(rowHeight)
{
}

std::vector<ColumnDelegate::Run> ColumnDelegate::Runs(const QString& line, int cellWidth)
{
    std::vector<Run> runs;
    qsizetype start = -1;
    // Goes one step past the last character and counts that place as a space, so a run reaching
    // the end of the line is closed too. With cells 8 pixels wide, "  5 -80" gives "5" ending at
    // 24 and "-80" ending at 56.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool space = i == line.size() || line.at(i) == QLatin1Char(' ');
        if (!space && start < 0) start = i;
        if (space && start >= 0) {
            runs.push_back({line.mid(start, i - start), static_cast<int>(i) * cellWidth});
            start = -1;
        }
    }
    return runs;
}

int ColumnDelegate::TextMargin(const QWidget* widget) const
{
    // The margin the item views leave before a line's text.
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

void ColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString line = item.text;
    // Cleared so that the style draws no text of its own under the runs; line keeps the copy.
    item.text.clear();
    const QWidget* widget = item.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);  // background, selection, focus

    const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (item.state & QStyle::State_Active) ? QPalette::Normal
                                                                               : QPalette::Inactive;
    const QPalette::ColorRole role = item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(group, role));
    painter->setClipRect(item.rect);
    const int left = item.rect.left() + TextMargin(widget);
    for (const Run& run : Runs(line, cellWidth_)) {
        // One cell wider than the run, to the left, which leaves room for glyphs wider than a
        // cell; the right edge stays put.
        const int width = static_cast<int>(run.text.size() + 1) * cellWidth_;
        painter->drawText(QRect(left + run.right - width, item.rect.top(), width, item.rect.height()),
                          Qt::AlignRight | Qt::AlignVCenter, run.text);
    }
    painter->restore();
}

QSize ColumnDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString line = index.data(Qt::DisplayRole).toString();
    return {2 * TextMargin(option.widget) + static_cast<int>(line.size()) * cellWidth_, rowHeight_};
}
