#include "ui/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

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
                                                   const QString& presetName)
{
    const DialogFilter f = ToDialogFilter(filter);
    return Chosen(QFileDialog::getSaveFileName(parent, title, presetName, f.text, nullptr,
                                               f.options | QFileDialog::DontConfirmOverwrite));
}

void QtUserDialogs::ShowError(QWidget* parent, const QString& title, const QString& message)
{
    QMessageBox::critical(parent, title, message);
}

bool QtUserDialogs::AskYesNo(QWidget* parent, const QString& title, const QString& question)
{
    return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}
