#include "ui/list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/column_delegate.h"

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

ListBox::ListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    delegate_ = new ColumnDelegate(kCellWidth, itemHeight_, this);
    setItemDelegate(delegate_);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (changingFromCode_ == 0) emit Click();
    });
}

void ListBox::SetItemHeight(int pixels)
{
    itemHeight_ = pixels;
    delegate_->SetRowHeight(pixels);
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

void ListBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ItemIndex() >= 0 &&
        !event->isAutoRepeat()) {
        emit EnterPressed();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    return command.testFlag(QItemSelectionModel::Deselect) ? QItemSelectionModel::NoUpdate : command;
}
