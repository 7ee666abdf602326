/*
 * Builds the menu actions that add, insert, delete and move cells, and carries each one out on the
 * cells list's lines. A command runs inside the session's Guard, checks that the actions are on,
 * collects its cells or pictures and any answers, and only then hands one finished edit to
 * session_.Run. When Run reports failure the command stops there; otherwise it sets the list's new
 * selection and emits Reselected. The actions share one on or off state, which follows the
 * document being opened, closed or read-only.
 */
#include "ui/cell_structure_commands.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <algorithm>

#include "base/vkp_error.h"
#include "document/structure_edit.h"
#include "image/picture_file.h"
#include "ui/command_refusal.h"
#include "ui/edit_session.h"
#include "ui/list_box.h"
#include "ui/message_text.h"
#include "ui/path_text.h"
#include "ui/picture_texts.h"

namespace {

const QString kPicturesFilter = vkp::kPictureFilter + QStringLiteral(";;All Files (*)");

QString Cells(std::size_t n) { return vkp::Counted(n, "cell", "cells"); }

// "frame 4", "frames 1, 2 and 9", a long list cut short.
QString FramesText(const std::vector<int>& frames)
{
    constexpr std::size_t kNamed = 10;
    // A list that is cut names one fewer, so the rest is at least two: 10 frames are all named,
    // while 11 give nine names "and 2 more".
    const std::size_t named = frames.size() > kNamed ? kNamed - 1 : frames.size();
    QString s = frames.size() == 1 ? QStringLiteral("frame ") : QStringLiteral("frames ");
    for (std::size_t k = 0; k < named; ++k) {
        // In a cut list k + 1 never reaches the full size, so " and " comes only from the line
        // that adds the rest.
        if (k > 0) s += k + 1 == frames.size() ? QStringLiteral(" and ") : QStringLiteral(", ");
        s += QString::number(frames[k]);
    }
    if (named < frames.size()) s += QStringLiteral(" and %1 more").arg(frames.size() - named);
    return s;
}

// The cell offered for the frames of removed cells: the nearest one kept
// before the first removed cell, else the first one kept after it; -1 when
// every cell goes.
int SuggestedCell(const std::vector<int>& removed, int count)
{
    // Sorted because the search needs it and because front() must be the lowest removed cell. The
    // list must not be empty.
    std::vector<int> sorted = removed;
    std::sort(sorted.begin(), sorted.end());
    auto kept = [&](int c) { return !std::binary_search(sorted.begin(), sorted.end(), c); };
    // Removing 3 and 4 offers 2. Removing 0 and 1 of four cells finds nothing below, so the second
    // loop offers 2.
    for (int c = sorted.front() - 1; c >= 0; --c)
        if (kept(c)) return c;
    for (int c = sorted.front() + 1; c < count; ++c)
        if (kept(c)) return c;
    return -1;
}

}  // namespace

CellStructureCommands::CellStructureCommands(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session,
                                             ListBox& cells, QObject* parent)
    : QObject(parent), doc_(doc), dialogs_(dialogs), session_(session), cells_(cells)
{
    // The order of these calls is the order in the menu, as AddTo walks actions_.
    Add("AddCells1", tr("A&dd Cells..."), &CellStructureCommands::AddCells);
    Add("InsertCellBefore1", tr("I&nsert Cell Before..."), &CellStructureCommands::InsertCellBefore);
    Add("DeleteCells1", tr("De&lete Cells"), &CellStructureCommands::DeleteCells, QKeySequence(Qt::Key_Delete));
    Add("MoveCellsUp1", tr("Move &Up"), &CellStructureCommands::MoveUp, QKeySequence(Qt::ALT | Qt::Key_Up));
    Add("MoveCellsDown1", tr("Move Do&wn"), &CellStructureCommands::MoveDown, QKeySequence(Qt::ALT | Qt::Key_Down));
    doc_.AddObserver(*this);
    // The document may be open already, in which case no notification would come to set the
    // actions.
    UpdateActions();
}

CellStructureCommands::~CellStructureCommands() { doc_.RemoveObserver(*this); }

QAction* CellStructureCommands::Add(const char* name, const QString& text, void (CellStructureCommands::*slot)(),
                                    const QKeySequence& keys)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
    if (!keys.isEmpty()) {
        // The keys work on the cells list only: the frames list has its own.
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        // A shortcut of widget context fires only for a focused widget that holds the action, so
        // being in the menu would not be enough for the list.
        cells_.addAction(action);
    }
    actions_.push_back(action);
    return action;
}

void CellStructureCommands::AddTo(QMenu* menu) const
{
    menu->addSeparator()->setObjectName(QStringLiteral("CellStructureSeparator"));
    for (QAction* action : actions_) menu->addAction(action);
}

void CellStructureCommands::OnDocumentOpened(const vkp::DocumentState&) { UpdateActions(); }

void CellStructureCommands::OnDocumentClosed(const vkp::DocumentState&) { UpdateActions(); }

void CellStructureCommands::UpdateActions()
{
    const bool open = doc_.IsOpen();
    const QString why = open ? ReadOnlyReason(doc_) : QString();
    // The actions are switched together, which is why the commands can test actions_.front() on
    // behalf of them all.
    for (QAction* action : actions_) SetCommandOn(action, open && !doc_.IsReadOnly(), why);
}

QWidget* CellStructureCommands::DialogParent() const { return cells_.window(); }

std::vector<int> CellStructureCommands::Selected(const QString& nothingDone)
{
    std::vector<int> cells = cells_.SelectedRows();
    // Without an open document the selection counts as empty, so callers need only test for an
    // empty result.
    if (!doc_.IsOpen()) cells.clear();
    if (cells.empty()) session_.Say(tr("No cell is selected; %1.").arg(nothingDone));
    return cells;
}

void CellStructureCommands::AddCells()
{
    session_.Guard([this] {
        // The slots are public and can be called without the action, so its state is checked here
        // as well.
        if (!actions_.front()->isEnabled()) return;
        const QStringList paths = dialogs_.OpenFileNames(DialogParent(), tr("Add Cells From..."), kPicturesFilter);
        if (paths.isEmpty()) return;
        // The position one past the last cell appends: with 8 cells, 0 to 7, the first new one
        // becomes 8.
        InsertPictures(tr("Add Cells"), doc_.index.CellCount(), paths);
    });
}

void CellStructureCommands::InsertCellBefore()
{
    session_.Guard([this] {
        if (!actions_.front()->isEnabled()) return;
        // The current line decides the place, whatever else is selected.
        const int at = cells_.ItemIndex();
        if (at < 0) {
            session_.Say(tr("No cell is selected; nothing was inserted."));
            return;
        }
        const auto path = dialogs_.OpenFileName(DialogParent(), tr("Insert Cell Before %1 From...").arg(at),
                                                kPicturesFilter);
        if (!path) return;
        InsertPictures(tr("Insert Cell Before %1").arg(at), at, {*path});
    });
}

std::optional<std::vector<vkp::CellContent>> CellStructureCommands::ReadPictures(const QStringList& paths,
                                                                                 QStringList& notes)
{
    vkp::PictureReadOptions options;
    std::vector<vkp::CellContent> cells;
    // The loop does not advance by itself: a picture that needs its colours mapped is read a
    // second time at the same k. If the second of three is truecolour and the user agrees, the
    // first stays as read, and the second and third are read with mapping on.
    for (qsizetype k = 0; k < paths.size();) {
        const QString& path = paths[k];
        try {
            vkp::ColourNote note;
            cells.push_back(vkp::ReadNewCell(doc_.Io(), vkp::ToPath(path), options, false, &note));
            const QString said = QString::fromStdString(vkp::DescribeColourNote(note));
            if (!said.isEmpty()) notes << QFileInfo(path).fileName() + QStringLiteral(": ") + said;
            ++k;
        } catch (const vkp::TruecolourPictureError& e) {
            // Asked once: the pictures after it are read the same way.
            if (options.mapColours ||
                !dialogs_.AskYesNo(DialogParent(), DialogParent()->windowTitle(),
                                   tr("%1\n\nMap each pixel to the nearest colour of the built-in palette?")
                                       .arg(vkp::What(e))))
                return std::nullopt;
            options.mapColours = true;
        } catch (const vkp::FileChangedError&) {
            // Passed on to the Guard around the command instead of being told as a picture that
            // could not be read.
            throw;
        } catch (const vkp::VkpError& e) {
            // One unreadable picture gives up the whole batch. The cells read so far are only in
            // the local list, so the document has not been touched.
            session_.Fail(tr("Could not add %1 to %2 as a cell; nothing was changed.\n\n%3")
                              .arg(QFileInfo(path).fileName(), session_.DocumentName(), vkp::What(e)));
            return std::nullopt;
        }
    }
    return cells;
}

void CellStructureCommands::InsertPictures(const QString& what, int at, const QStringList& paths)
{
    QStringList notes;
    auto cells = ReadPictures(paths, notes);
    if (!cells) return;
    // Counted now, because the cells are moved into the edit on the next line.
    const int k = static_cast<int>(cells->size());
    if (!session_.Run(what, vkp::InsertCellsEdit(doc_, at, std::move(*cells)))) return;
    std::vector<int> made;
    // Three pictures inserted at 5 are selected as 5, 6 and 7, with 5 as the current line.
    for (int n = 0; n < k; ++n) made.push_back(at + n);
    cells_.SelectRows(made, at);
    emit Reselected();
    // Told only after the edit has run, so the notes on colours are about cells that were really
    // added.
    if (!notes.isEmpty()) session_.SayMore(notes.join(QLatin1Char(' ')));
}

std::optional<vkp::DocumentEdit> CellStructureCommands::RemovalOf(const std::vector<int>& cells)
{
    try {
        // Tried first without naming another cell; the exception is how frames that use the cells
        // come to light, and it carries their numbers for the question.
        return vkp::RemoveCellsEdit(doc_, cells);
    } catch (const vkp::CellsInUseError& e) {
        const int count = doc_.index.CellCount();
        // The count, the cells and the suggestion all use the numbering from before the removal.
        const UserDialogs::UsedCells answer = dialogs_.AskUsedCells(
            DialogParent(), DialogParent()->windowTitle(),
            tr("%1 of %2 %3 the cells to be deleted.\n\nName another cell for them, or remove those frames too?")
                .arg(FramesText(e.Frames()), session_.DocumentName(), e.Frames().size() == 1 ? tr("uses") : tr("use")),
            count, cells, SuggestedCell(cells, count));
        switch (answer.choice) {
        case UserDialogs::UsedCells::Choice::Retarget:
            return vkp::RemoveCellsEdit(doc_, cells, answer.cell);
        case UserDialogs::UsedCells::Choice::RemoveFrames:
            return vkp::RemoveCellsAndTheirFramesEdit(doc_, cells);
        case UserDialogs::UsedCells::Choice::Cancel:
            break;
        }
        session_.Say(tr("Delete Cells cancelled; nothing was changed."));
        return std::nullopt;
    }
}

void CellStructureCommands::DeleteCells()
{
    session_.Guard([this] {
        if (!actions_.front()->isEnabled()) return;
        const std::vector<int> cells = Selected(tr("nothing was deleted"));
        if (cells.empty()) return;
        const auto edit = RemovalOf(cells);
        if (!edit) return;
        const int first = cells.front();
        if (!session_.Run(tr("Delete %1").arg(Cells(cells.size())), *edit)) return;
        // The line that took the first deleted one's place, or the last.
        const int next = std::min(first, cells_.count() - 1);
        cells_.SetItemIndex(next);
        emit Reselected();
    });
}

void CellStructureCommands::MoveUp() { MoveByOne(true); }

void CellStructureCommands::MoveDown() { MoveByOne(false); }

void CellStructureCommands::MoveByOne(bool up)
{
    session_.Guard([&] {
        if (!actions_.front()->isEnabled()) return;
        const std::vector<int> cells = Selected(tr("nothing was moved"));
        if (cells.empty()) return;
        // Noted before the edit runs, as a position in the old order.
        const int current = cells_.ItemIndex();
        const vkp::DocumentEdit edit = vkp::MoveCellsByOneEdit(doc_, cells, up);
        // An empty edit means that no cell can go further, so the session is told and no rewrite
        // is made.
        if (edit.Empty()) {
            session_.Say(up ? tr("The selected cells are at the top already; nothing was moved.")
                            : tr("The selected cells are at the bottom already; nothing was moved."));
            return;
        }
        const int count = doc_.index.CellCount();
        if (!session_.Run(up ? tr("Move %1 Up").arg(Cells(cells.size())) : tr("Move %1 Down").arg(Cells(cells.size())),
                          edit))
            return;
        // The selection moves with the cells, the current line among them.
        const std::vector<int> moved = vkp::PositionsMovedByOne(cells, count, up);
        // The current line's place among the selected cells finds its new position in moved.
        // Moving 4 and 5 up with 5 current gives k = 1, and moved[1] is 4.
        const auto k = static_cast<std::size_t>(std::find(cells.begin(), cells.end(), current) - cells.begin());
        // If the current line was not selected, k equals the number of cells, and the first moved
        // cell becomes current.
        cells_.SelectRows(moved, k < moved.size() ? moved[k] : moved.front());
        emit Reselected();
    });
}
