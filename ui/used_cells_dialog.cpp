/*
 * Shows the question with a cell number box and three buttons, and records which button was
 * pressed in answer_. That starts as Cancel and is changed only by the two accepting buttons, so
 * Escape or closing the window needs no code of its own. CheckCell keeps the retarget button off
 * while the number names a removed cell.
 */
#include "ui/used_cells_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

UsedCellsDialog::UsedCellsDialog(const QString& question, int count, std::vector<int> removed, int suggested,
                                 QWidget* parent)
    : QDialog(parent), removed_(std::move(removed))
{
    // CheckCell looks cells up by binary search, which needs them in order.
    std::sort(removed_.begin(), removed_.end());
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(question, this);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("&Cell for those frames:"), this);
    cell_ = new QSpinBox(this);
    cell_->setObjectName(QStringLiteral("Cell"));
    // Positions count from 0: 5 cells give 0 to 4. The inner max keeps the range valid for a count
    // of 0.
    cell_->setRange(0, std::max(count - 1, 0));
    cell_->setValue(std::max(suggested, 0));
    label->setBuddy(cell_);
    row->addWidget(label);
    row->addWidget(cell_);
    row->addStretch();
    layout->addLayout(row);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("Note"));
    layout->addWidget(note_);

    auto* buttons = new QDialogButtonBox(this);
    retarget_ = buttons->addButton(tr("&Use That Cell"), QDialogButtonBox::AcceptRole);
    retarget_->setObjectName(QStringLiteral("UseCell"));
    QPushButton* remove = buttons->addButton(tr("&Remove the Frames Too"), QDialogButtonBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("RemoveFrames"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("Cancel"));
    // Enter pressed at once changes nothing in the file.
    cancel->setDefault(true);
    layout->addWidget(buttons);

    connect(retarget_, &QPushButton::clicked, this, [this] {
        answer_ = {UserDialogs::UsedCells::Choice::Retarget, cell_->value()};
        accept();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // No cell takes the frames, so the position is -1.
        answer_ = {UserDialogs::UsedCells::Choice::RemoveFrames, -1};
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the first value is set, so that value is checked by the direct call below.
    // When no cell is left that call is skipped, as it would turn the retarget button on again for
    // a number not in removed_.
    connect(cell_, &QSpinBox::valueChanged, this, &UsedCellsDialog::CheckCell);

    if (suggested < 0) {
        // Every cell goes: no cell is left to name.
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(cell_)}) w->setEnabled(false);
        retarget_->setEnabled(false);
        note_->setText(tr("No cell is left for them."));
    } else {
        CheckCell();
    }
}

void UsedCellsDialog::CheckCell()
{
    const bool removed = std::binary_search(removed_.begin(), removed_.end(), cell_->value());
    retarget_->setEnabled(!removed);
    note_->setText(removed ? tr("Cell %1 is removed too.").arg(cell_->value()) : QString());
}
