// A list of text lines that tells the user's changes of its selection apart
// from the program's: Click is emitted only when the user changes the
// selection, by mouse or keys; clearing, filling and selecting from code
// emit nothing. DblClick is emitted for a double click anywhere in the list,
// rows or empty space below them; EnterPressed for Enter while a line is
// selected. Lines are drawn field by field on a grid of kCellWidth-pixel
// character cells, so that their columns stand under the list's labels.
#pragma once

#include <QListWidget>

class ColumnDelegate;

class ListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kCellWidth = 8;

    explicit ListBox(QWidget* parent = nullptr);

    // Every row is this many pixels high.
    void SetItemHeight(int pixels);
    int ItemHeight() const { return itemHeight_; }

    void Clear();
    void Append(const QString& line);
    // The selected line, -1 when none is selected.
    int ItemIndex() const;
    // Selects a line (-1 or a line outside the list: none) without a Click.
    void SetItemIndex(int index);

signals:
    void Click();
    void DblClick();
    void EnterPressed();

protected:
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
};
