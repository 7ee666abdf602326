#include "ui/list_box.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

// Rows of a fixed height, whatever the font's line height.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    explicit FixedHeightDelegate(ListBox* list) : QStyledItemDelegate(list), list_(*list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(list_.ItemHeight());
        return size;
    }

private:
    const ListBox& list_;
};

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

ListBox::ListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this));
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (changingFromCode_ == 0) emit Click();
    });
}

void ListBox::SetItemHeight(int pixels)
{
    itemHeight_ = pixels;
    doItemsLayout();
}

void ListBox::Clear()
{
    CodeChange change(changingFromCode_);
    clear();
}

void ListBox::Append(const QString& line)
{
    CodeChange change(changingFromCode_);
    addItem(line);
}

int ListBox::ItemIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.front());
}

void ListBox::SetItemIndex(int index)
{
    CodeChange change(changingFromCode_);
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentRow(-1);
        return;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit DblClick();
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    return command.testFlag(QItemSelectionModel::Deselect) ? QItemSelectionModel::NoUpdate : command;
}
