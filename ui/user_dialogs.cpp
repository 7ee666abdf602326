#include "ui/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/shift_dialog.h"

namespace {

// A filter in the dialogs' own form, and the options that show it.
struct DialogFilter {
    QString text;
    QFileDialog::Options options;
};

// "Description|patterns" becomes "Description (patterns)" shown as
// "Description" alone, which holds the patterns a user should see.
DialogFilter ToDialogFilter(const QString& filter)
{
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0) return {filter, {}};
    return {filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')'),
            QFileDialog::HideNameFilterDetails};
}

std::optional<QString> Chosen(const QString& path)
{
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<QString> QtUserDialogs::OpenFileName(QWidget* parent, const QString& title, const QString& filter)
{
    const DialogFilter f = ToDialogFilter(filter);
    return Chosen(QFileDialog::getOpenFileName(parent, title, QString(), f.text, nullptr, f.options));
}

std::optional<QString> QtUserDialogs::SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                                   const QString& presetName, QString* selectedFilter)
{
    // Each filter in the dialogs' own form; the chosen one is mapped back.
    const QStringList filters = filter.split(QStringLiteral(";;"));
    QStringList texts;
    QFileDialog::Options options = QFileDialog::DontConfirmOverwrite;
    for (const QString& one : filters) {
        const DialogFilter f = ToDialogFilter(one);
        texts << f.text;
        options |= f.options;
    }
    const qsizetype preset = selectedFilter ? filters.indexOf(*selectedFilter) : -1;
    QString chosenText = preset >= 0 ? texts.at(preset) : QString();
    const QString path = QFileDialog::getSaveFileName(parent, title, presetName, texts.join(QStringLiteral(";;")),
                                                      &chosenText, options);
    const qsizetype chosen = texts.indexOf(chosenText);
    if (selectedFilter && chosen >= 0) *selectedFilter = filters.at(chosen);
    return Chosen(path);
}

bool QtUserDialogs::AskYesNo(QWidget* parent, const QString& title, const QString& question)
{
    return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void QtUserDialogs::ShowError(QWidget* parent, const QString& title, const QString& message)
{
    QMessageBox::critical(parent, title, message);
}


std::optional<UserDialogs::Shift> QtUserDialogs::AskShift(QWidget* parent, const QString& title)
{
    ShiftDialog dialog(parent);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return Shift{dialog.Dx(), dialog.Dy()};
}

bool QtUserDialogs::AskToProceed(QWidget* parent, const QString& title, const QString& question,
                                 const QString& proceed)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Cancel, parent);
    QPushButton* go = box.addButton(proceed, QMessageBox::AcceptRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == go;
}
