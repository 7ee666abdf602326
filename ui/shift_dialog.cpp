/*
 * Asks for two whole numbers in a pair of alike spin boxes, both starting at 0. The caller runs
 * the dialog and reads Dx and Dy while it still exists.
 */
#include "ui/shift_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <limits>

namespace {

QSpinBox* NumberBox(const char* name, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // A spin box by itself holds 0 to 99, which would shut out moves to the left and up.
    box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    box->setValue(0);
    box->setAccelerated(true);
    return box;
}

}  // namespace

ShiftDialog::ShiftDialog(QWidget* parent)
    : QDialog(parent), dx_(NumberBox("DxBox", this)), dy_(NumberBox("DyBox", this))
{
    auto* layout = new QFormLayout(this);
    layout->addRow(new QLabel(tr("Move every selected frame by (X grows to the right, Y downwards):"), this));
    layout->addRow(tr("D&X:"), dx_);
    layout->addRow(tr("D&Y:"), dy_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    dx_->setFocus();
    // With the 0 selected, the first digit typed replaces it instead of joining it.
    dx_->selectAll();
}

std::int32_t ShiftDialog::Dx() const { return dx_->value(); }
std::int32_t ShiftDialog::Dy() const { return dy_->value(); }
