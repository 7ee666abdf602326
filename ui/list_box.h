// A list of text lines shown from a model, that tells the user's changes of
// its selection apart from the program's: Click is emitted only when the
// user changes the selection, by mouse or keys; resetting the rows and
// selecting from code emit nothing. DblClick is emitted for a double click
// anywhere in the list, rows or empty space below them; EnterPressed for
// Enter while a line is selected. A list may let the user select many
// lines (Shift and Ctrl with clicks and arrow keys, Ctrl+A while it has the
// focus); its handlers then work on the current line. Lines are drawn field by field on a grid
// of kCellWidth-pixel character cells, so that their columns stand under
// the list's labels.
#pragma once

#include <QListView>
#include <vector>

class ColumnDelegate;
class ListLinesModel;

class ListBox : public QListView {
    Q_OBJECT
public:
    static constexpr int kCellWidth = 8;

    explicit ListBox(QWidget* parent = nullptr);

    // The rows shown; the list does not take ownership. When the model is
    // reset (nothing is selected then) no Click is emitted.
    void SetLines(ListLinesModel* lines);

    // Every row is this many pixels high.
    void SetItemHeight(int pixels);
    int ItemHeight() const { return itemHeight_; }

    int count() const;
    QString Text(int row) const;
    QRect RowRect(int row) const;

    // The line the handlers work on: the current line when it is selected,
    // else the first selected line; -1 when none is selected.
    int ItemIndex() const;
    // Lets the user select many lines; selectAllKey: Ctrl+A selects them all
    // while the list has the focus (otherwise the key stays the window's).
    void SetMultiSelection(bool many, bool selectAllKey = true);
    // Every selected line, in list order.
    std::vector<int> SelectedRows() const;
    // Selects rows (those outside the list left out), current the current
    // one, without a Click.
    void SelectRows(const std::vector<int>& rows, int current);
    // Selects a line (-1 or a line outside the list: none) without a Click.
    void SetItemIndex(int index);

signals:
    void Click();
    void DblClick();
    void EnterPressed();

protected:
    bool event(QEvent* event) override;
    // Rows keep their place and size when their text changes, so changed
    // rows are only painted again; QListView's own handling would lay out
    // every row of the list again for each change.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Once a line is selected the user moves the selection but cannot take it
    // away (no Ctrl+click deselecting).
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    int itemHeight_ = 13;
    ColumnDelegate* delegate_ = nullptr;
    int changingFromCode_ = 0;
    bool selectAllKey_ = true;
};
