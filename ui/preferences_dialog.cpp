/*
 * Builds a form of two text boxes filled from the current program and arguments, and reads them
 * back on request. The form has no copy of the settings besides the text in its boxes: Program can
 * be asked once the dialog is accepted, and after Cancel the caller simply doesn't ask. Browse
 * writes into the program box alone, so a file picked there is still subject to OK or Cancel.
 */
#include "ui/preferences_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

PreferencesDialog::PreferencesDialog(const vkp::ExternalProgram& current, QWidget* parent)
    : QDialog(parent), program_(new QLineEdit(current.program, this)), arguments_(new QLineEdit(current.arguments, this))
{
    setWindowTitle(tr("Preferences"));
    program_->setObjectName(QStringLiteral("ProgramBox"));
    arguments_->setObjectName(QStringLiteral("ArgumentsBox"));
    program_->setPlaceholderText(tr("The desktop's program for PNG pictures"));
    // A placeholder shows only while the box is empty and is not part of its text, so Program
    // still gives empty arguments then.
    arguments_->setPlaceholderText(QString::fromLatin1(vkp::kPictureArgument));
    program_->setMinimumWidth(320);

    auto* browse = new QPushButton(tr("&Browse..."), this);
    browse->setObjectName(QStringLiteral("BrowseButton"));
    connect(browse, &QPushButton::clicked, this, &PreferencesDialog::Browse);
    auto* programRow = new QHBoxLayout;
    programRow->addWidget(program_);
    programRow->addWidget(browse);

    auto* layout = new QFormLayout(this);
    auto* heading = new QLabel(tr("Edit Externally opens each cell's picture in this program:"), this);
    layout->addRow(heading);
    layout->addRow(tr("&Program:"), programRow);
    layout->addRow(tr("&Arguments:"), arguments_);
    auto* note = new QLabel(tr("%1 stands for the picture file; without it the file comes last. "
                               "Leave the program empty for the desktop's own.")
                                .arg(QString::fromLatin1(vkp::kPictureArgument)),
                            this);
    note->setWordWrap(true);
    layout->addRow(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    program_->setFocus();
}

vkp::ExternalProgram PreferencesDialog::Program() const
{
    // Trimming makes a box of nothing but blanks count as empty, which for the program means the
    // desktop's own.
    return {program_->text().trimmed(), arguments_->text().trimmed()};
}

void PreferencesDialog::Browse()
{
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Program"), program_->text());
    // Cancelling the file dialog gives an empty string; the program already in the box then stays.
    if (!chosen.isEmpty()) program_->setText(chosen);
}
