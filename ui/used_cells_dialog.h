// The question Delete Cells asks when frames still use a cell it would
// remove: name another cell for those frames (a number, not one of the
// removed cells), remove the frames too, or cancel.
#pragma once

#include <QDialog>
#include <vector>

#include "ui/user_dialogs.h"

class QLabel;
class QPushButton;
class QSpinBox;

class UsedCellsDialog : public QDialog {
    Q_OBJECT
public:
    // count: the cells of the file; removed: those the command removes;
    // suggested: the cell offered first (-1 when every cell goes, and no
    // other cell can be named).
    UsedCellsDialog(const QString& question, int count, std::vector<int> removed, int suggested,
                    QWidget* parent = nullptr);

    // The button pressed (Cancel when the dialog was closed).
    UserDialogs::UsedCells Answer() const { return answer_; }

private:
    // The cell named may take the frames unless it is removed too.
    void CheckCell();

    std::vector<int> removed_;
    QSpinBox* cell_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* retarget_ = nullptr;
    UserDialogs::UsedCells answer_;
};
