/*
 * Shows a model's lines and tells the user's selection changes from the program's through a
 * counter, changingFromCode_. Selecting from code and resetting the model raise it, and the
 * selection handler emits Click only while it is zero. SetLines has to come before selecting:
 * without a model the row getters give empty values or -1, and selecting does nothing.
 */
#include "ui/list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "ui/column_delegate.h"

#include "ui/list_lines_model.h"

namespace {

// Marks a change made by the program for as long as it lives.
class CodeChange {
public:
    // A depth rather than a flag, so that changes may nest: it is back to zero only when the
    // outermost one ends.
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
    setModel(lines);
    // setModel gives the view a new selection model, so this connection has to follow it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (changingFromCode_ == 0) emit Click();
    });
    connect(lines, &QAbstractItemModel::modelAboutToBeReset, this, [this] { ++changingFromCode_; });
    // The view connected its own reset handling inside setModel, so that runs before this slot,
    // while the count is still raised.
    connect(lines, &QAbstractItemModel::modelReset, this, [this] { --changingFromCode_; });
}

void ListBox::SetItemHeight(int pixels)
{
    itemHeight_ = pixels;
    // The delegate needs the new height before the layout asks it for row sizes.
    delegate_->SetRowHeight(pixels);
    doItemsLayout();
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
    const QModelIndex current = selectionModel()->currentIndex();
    // Ctrl with the arrow keys can leave the current line unselected: with 3 and 5 selected and 7
    // current, the answer is 3.
    if (current.isValid() && selectionModel()->isSelected(current)) return current.row();
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

void ListBox::SetMultiSelection(bool many, bool selectAllKey)
{
    selectAllKey_ = selectAllKey;
    setSelectionMode(many ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

std::vector<int> ListBox::SelectedRows() const
{
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    // The selection model does not promise list order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ListBox::SelectRows(const std::vector<int>& rows, int current)
{
    if (!selectionModel()) return;
    CodeChange change(changingFromCode_);
    QItemSelection selection;
    for (const int row : rows)
        if (row >= 0 && row < count()) selection.select(model()->index(row, 0), model()->index(row, 0));
    // NoUpdate moves the current line without touching the selection; a current outside the list
    // leaves the old one in place.
    if (current >= 0 && current < count())
        selectionModel()->setCurrentIndex(model()->index(current, 0), QItemSelectionModel::NoUpdate);
    // Replaces the old selection, even with nothing: in a list of 10 lines, rows 2, 5 and 40
    // select 2 and 5.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

bool ListBox::event(QEvent* event)
{
    // With many lines selectable, Ctrl+A selects them all while the list has
    // the focus (elsewhere the key stays the window's), and Ctrl+C is the
    // window's command, not the view's copy of a line's text.
    if (event->type() == QEvent::ShortcutOverride && selectionMode() == QAbstractItemView::ExtendedSelection) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (selectAllKey_ && key->matches(QKeySequence::SelectAll)) {
            // An accepted override comes back to the list as a plain key press, which the view
            // answers by selecting all, and the window's shortcut does not fire.
            event->accept();
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            event->ignore();
            return true;
        }
    }
    return QListView::event(event);
}

void ListBox::SetItemIndex(int index)
{
    if (!selectionModel()) return;
    CodeChange change(changingFromCode_);
    if (index < 0 || index >= count()) {
        // clearSelection keeps the current index, so that is dropped separately.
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
    // QRect's bottom is the last pixel inside, hence the 1: unscrolled rows 2 to 4 of 13 pixels
    // run from 26 to 64, a height of 39.
    viewport()->update(QRect(0, first.top(), viewport()->width(), last.bottom() - first.top() + 1));
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The view goes first, so that DblClick handlers read the selection as it leaves it.
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit DblClick();
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    // A held key emits once; its repeats go on to the view.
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
    // Qt answers Ctrl+click on the selected line of a single-selection list with Deselect.
    if (command.testFlag(QItemSelectionModel::Deselect)) return QItemSelectionModel::NoUpdate;
    // Where many lines may be selected, Ctrl+click takes a line out of the
    // selection, but not the last one.
    if (command.testFlag(QItemSelectionModel::Toggle) && selectionModel() && index.isValid() &&
        selectionModel()->isSelected(index) && selectionModel()->selectedIndexes().size() == 1)
        return QItemSelectionModel::NoUpdate;
    return command;
}
