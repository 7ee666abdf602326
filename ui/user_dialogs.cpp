/*
 * Answers each request of the interface with a modal Qt dialog built for that one call, and turns
 * what the user did into a plain value. Nothing is kept between calls. File dialogs first have
 * their filters rewritten by ToDialogFilters, and their empty path for a cancel becomes nullopt
 * through Chosen. Message boxes with buttons of their own are judged by comparing the clicked
 * button with the pointers addButton gave.
 */
#include "ui/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "ui/preferences_dialog.h"
#include "ui/shift_dialog.h"
#include "ui/used_cells_dialog.h"

namespace {

// Filters in the dialogs' own form, and the options that show them.
struct DialogFilters {
    // One text for each filter, in the same order, so a position here is also the position in the
    // caller's list; SaveFileName relies on it.
    QStringList texts;
    // Options hold for the whole dialog: a single filter with a bar hides the patterns of the
    // others in the list too.
    QFileDialog::Options options;
};

// Filters separated by ";;", each "Description (patterns)" or
// "Description|patterns"; the latter becomes "Description (patterns)" shown
// as "Description" alone, which holds the patterns a user should see.
DialogFilters ToDialogFilters(const QStringList& filters)
{
    DialogFilters result;
    for (const QString& filter : filters) {
        const qsizetype bar = filter.indexOf(QLatin1Char('|'));
        if (bar < 0) {
            result.texts << filter;
            continue;
        }
        // "Bitmaps (*.bmp)|*bmp" has its bar at 15 and becomes "Bitmaps (*.bmp) (*bmp)". Qt
        // matches by the last brackets and, with the details hidden, shows "Bitmaps (*.bmp)".
        result.texts << filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
        result.options |= QFileDialog::HideNameFilterDetails;
    }
    return result;
}

QStringList SplitFilters(const QString& filter) { return filter.split(QStringLiteral(";;")); }

std::optional<QString> Chosen(const QString& path)
{
    // Qt's file dialogs report a cancel as an empty path.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<QString> QtUserDialogs::OpenFileName(QWidget* parent, const QString& title, const QString& filter)
{
    const DialogFilters f = ToDialogFilters(SplitFilters(filter));
    return Chosen(QFileDialog::getOpenFileName(parent, title, QString(), f.texts.join(QStringLiteral(";;")), nullptr,
                                               f.options));
}

std::optional<QString> QtUserDialogs::SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                                   const QString& presetName, QString* selectedFilter)
{
    // Each filter in the dialogs' own form; the chosen one is mapped back.
    const QStringList filters = SplitFilters(filter);
    const DialogFilters f = ToDialogFilters(filters);
    const QStringList& texts = f.texts;
    const QFileDialog::Options options = f.options | QFileDialog::DontConfirmOverwrite;
    // The caller names a filter in its own form, which may differ from the text shown, so it is
    // looked up by position. A name not in the list gives -1 and leaves the first choice to the
    // dialog.
    const qsizetype preset = selectedFilter ? filters.indexOf(*selectedFilter) : -1;
    QString chosenText = preset >= 0 ? texts.at(preset) : QString();
    const QString path = QFileDialog::getSaveFileName(parent, title, presetName, texts.join(QStringLiteral(";;")),
                                                      &chosenText, options);
    // The way back: the text left chosen gives the position of the caller's own filter. If no text
    // matches, selectedFilter keeps what it held.
    const qsizetype chosen = texts.indexOf(chosenText);
    if (selectedFilter && chosen >= 0) *selectedFilter = filters.at(chosen);
    return Chosen(path);
}

std::optional<QString> QtUserDialogs::ChooseFileName(QWidget* parent, const QString& title, const QString& filter,
                                                     const QString& presetName, const QString& acceptLabel)
{
    const DialogFilters f = ToDialogFilters(SplitFilters(filter));
    QFileDialog dialog(parent, title);
    // A name that is typed need not exist; nothing is overwritten.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Options are set before the filters and the label, as Qt asks for them ahead of a dialog's
    // other properties.
    dialog.setOptions(f.options | QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(f.texts);
    dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    if (!presetName.isEmpty()) dialog.selectFile(presetName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return Chosen(dialog.selectedFiles().front());
}

bool QtUserDialogs::AskYesNo(QWidget* parent, const QString& title, const QString& question)
{
    // No is the default button, and any result other than Yes counts as No.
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
    // Enter cancels unless the user moves to the named button first.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    // The result of exec says nothing useful for a button added with its own text, so the button
    // itself is compared. Cancel and closing the box both come out false.
    return box.clickedButton() == go;
}

QStringList QtUserDialogs::OpenFileNames(QWidget* parent, const QString& title, const QString& filter)
{
    const DialogFilters f = ToDialogFilters(SplitFilters(filter));
    return QFileDialog::getOpenFileNames(parent, title, QString(), f.texts.join(QStringLiteral(";;")), nullptr,
                                         f.options);
}

UserDialogs::UsedCells QtUserDialogs::AskUsedCells(QWidget* parent, const QString& title, const QString& question,
                                                   int count, const std::vector<int>& removed, int suggested)
{
    UsedCellsDialog dialog(question, count, removed, suggested, parent);
    dialog.setWindowTitle(title);
    // The result of exec is not needed: Answer holds Cancel unless one of the two other buttons
    // was pressed.
    dialog.exec();
    return dialog.Answer();
}

vkp::KeepOrMap QtUserDialogs::AskKeepOrMap(QWidget* parent, const QString& title, const QString& question)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Cancel, parent);
    QPushButton* keep = box.addButton(QObject::tr("Keep Indices"), QMessageBox::AcceptRole);
    QPushButton* map = box.addButton(QObject::tr("Map by Colour"), QMessageBox::AcceptRole);
    // Enter maps by colour, while Escape or closing the box counts as its Cancel button and
    // reaches the last return.
    box.setDefaultButton(map);
    box.exec();
    if (box.clickedButton() == keep) return vkp::KeepOrMap::KeepIndices;
    if (box.clickedButton() == map) return vkp::KeepOrMap::MapByColour;
    return vkp::KeepOrMap::Cancel;
}

std::optional<vkp::Anchor> QtUserDialogs::AskAnchor(QWidget* parent, const QString& title, const QString& question)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Cancel, parent);
    // Each button is paired with its anchor as it is added. A braced list is evaluated in order,
    // so the buttons are added as listed and answers[0], the default, is Bottom Centre.
    const std::pair<QPushButton*, vkp::Anchor> answers[] = {
        {box.addButton(QObject::tr("Bottom Centre"), QMessageBox::AcceptRole), vkp::Anchor::BottomCentre},
        {box.addButton(QObject::tr("Top-Left"), QMessageBox::AcceptRole), vkp::Anchor::TopLeft},
        {box.addButton(QObject::tr("Centre"), QMessageBox::AcceptRole), vkp::Anchor::Centre},
        {box.addButton(QObject::tr("Don't Move Frames"), QMessageBox::AcceptRole), vkp::Anchor::None},
    };
    box.setDefaultButton(answers[0].first);
    box.exec();
    for (const auto& [button, anchor] : answers)
        if (box.clickedButton() == button) return anchor;
    // Cancel is not among the pairs, so it ends here. This differs from Anchor::None, which is an
    // answer: go on without moving frames.
    return std::nullopt;
}

int QtUserDialogs::AskChoice(QWidget* parent, const QString& title, const QString& question,
                             const QStringList& answers)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    QList<QPushButton*> buttons;
    for (const QString& answer : answers) buttons << box.addButton(answer, QMessageBox::AcceptRole);
    // Escape closes the box with no answer.
    QPushButton* later = box.addButton(QMessageBox::Cancel);
    // A message box ignores Escape and its close button when it has several buttons and none it
    // can take as the escape one. The hidden Cancel serves as that button without being offered as
    // an answer.
    later->hide();
    box.setEscapeButton(later);
    if (!buttons.isEmpty()) box.setDefaultButton(buttons.front());
    box.exec();
    // The place in buttons is the place in answers: for "Apply Over" and "Stop Watching" the
    // second gives 1. The hidden button was never put in the list, so indexOf gives -1 for it.
    return static_cast<int>(buttons.indexOf(static_cast<QPushButton*>(box.clickedButton())));
}

std::optional<vkp::ExternalProgram> QtUserDialogs::AskExternalProgram(QWidget* parent,
                                                                     const vkp::ExternalProgram& current)
{
    PreferencesDialog dialog(current, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Read while the dialog still exists, as the text lives in its boxes.
    return dialog.Program();
}
