#include "ui/list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/column_delegate.h"

#include "ui/list_lines_model.h"

namespace {

// Marks a change made by the program for as long as it lives.
class CodeChange {
public:
    explicit CodeChange(int& depth) : depth_(depth) { ++depth_; }
    ~CodeChange() { --depth_; }
    CodeChange(const CodeChange&) = delete;
    CodeChange& operator=(const CodeChange&) = delete;

private:
    int& depth_;
};

}  // namespace

ListBox::ListBox(QWidget* parent) : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    delegate_ = new ColumnDelegate(kCellWidth, itemHeight_, this);
    setItemDelegate(delegate_);
}

void ListBox::SetLines(ListLinesModel* lines)
{
    CodeChange change(changingFromCode_);
    lines_ = lines;
    setModel(lines);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (changingFromCode_ == 0) emit Click();
    });
}

void ListBox::SetItemHeight(int pixels)
{
    itemHeight_ = pixels;
    delegate_->SetRowHeight(pixels);
    doItemsLayout();
}

void ListBox::ResetRows()
{
    if (!lines_) return;
    CodeChange change(changingFromCode_);
    lines_->ResetRows();
}

void ListBox::RowsChanged(int first, int last)
{
    if (!lines_) return;
    CodeChange change(changingFromCode_);
    lines_->RowsChanged(first, last);
}

int ListBox::count() const { return model() ? model()->rowCount() : 0; }

QString ListBox::Text(int row) const
{
    return model() ? model()->index(row, 0).data(Qt::DisplayRole).toString() : QString();
}

QRect ListBox::RowRect(int row) const { return model() ? visualRect(model()->index(row, 0)) : QRect(); }

int ListBox::ItemIndex() const
{
    if (!selectionModel()) return -1;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
}

void ListBox::SetItemIndex(int index)
{
    if (!selectionModel()) return;
    CodeChange change(changingFromCode_);
    if (index < 0 || index >= count()) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    selectionModel()->setCurrentIndex(model()->index(index, 0), QItemSelectionModel::ClearAndSelect);
}

void ListBox::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent().isValid()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (!isVisible()) return;  // painted whole when shown
    // The rows between lie between the first and the last one, a row a line.
    const QRect first = visualRect(topLeft);
    const QRect last = visualRect(bottomRight);
    viewport()->update(QRect(0, first.top(), viewport()->width(), last.bottom() - first.top() + 1));
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit DblClick();
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ItemIndex() >= 0 &&
        !event->isAutoRepeat()) {
        emit EnterPressed();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    return command.testFlag(QItemSelectionModel::Deselect) ? QItemSelectionModel::NoUpdate : command;
}
