/*
 * Builds the frame list's menu and carries out its commands on the selected rows. A writing
 * command takes the rows from Selected, has an edit built for them and passes it to the session.
 * RunFramesEdit then restores the selection where frames keep their numbers, while
 * RunStructureEdit selects rows worked out beforehand where they are added, removed or moved.
 * Copying and pasting exchange a placement as clipboard text. Playing and exporting only read the
 * document, and the player's export request ends in the same dialog as the menu's.
 */
#include "ui/frame_commands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QMenu>

#include "document/frame_batch.h"
#include "document/frame_list.h"
#include "document/structure_edit.h"
#include "ui/animation_export_dialog.h"
#include "ui/command_refusal.h"
#include "ui/edit_session.h"
#include "ui/frame_player.h"
#include "ui/list_box.h"
#include "ui/message_text.h"
#include "ui/path_text.h"

namespace {

// "frame 7" for one frame, "3 frames" for more.
QString Frames(const std::vector<int>& frames)
{
    return frames.size() == 1 ? QStringLiteral("frame %1").arg(frames.front())
                              : vkp::Counted(frames.size(), "frame", "frames");
}

}  // namespace

FrameCommands::FrameCommands(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, ListBox& frames,
                             CellPictures& pictures, QObject* parent, ListBox* cells)
    : QObject(parent),
      doc_(doc),
      dialogs_(dialogs),
      session_(session),
      frames_(frames),
      pictures_(pictures),
      cells_(cells),
      menu_(new QMenu(tr("Frames"), frames.window()))
{
    menu_->setObjectName(QStringLiteral("Frames"));
    Add("CopyOffsets1", tr("&Copy Offsets"), &FrameCommands::CopyOffsets, Writes::No, QKeySequence(Qt::CTRL | Qt::Key_C));
    Add("PasteOffsets1", tr("&Paste Offsets"), &FrameCommands::PasteOffsets, Writes::Yes,
        QKeySequence(Qt::CTRL | Qt::Key_V));
    Add("PasteCellAndOffsets1", tr("Paste Cell &and Offsets"), &FrameCommands::PasteCellAndOffsets, Writes::Yes,
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    menu_->addSeparator()->setObjectName(QStringLiteral("N4"));
    Add("CentreSelected1", tr("C&entre Selected"), &FrameCommands::CentreSelected, Writes::Yes);
    Add("ShiftSelected1", tr("&Shift Selected..."), &FrameCommands::ShiftSelected, Writes::Yes);
    menu_->addSeparator()->setObjectName(QStringLiteral("N5"));
    Add("PlaySelected1", tr("P&lay Selected"), &FrameCommands::PlaySelected, Writes::No,
        QKeySequence(Qt::CTRL | Qt::Key_P));
    Add("ExportAnimation1", tr("E&xport Animation..."), &FrameCommands::ExportAnimation, Writes::No);
    menu_->addSeparator()->setObjectName(QStringLiteral("N6"));
    Add("SelectFramesUsingCell1", tr("Select &Frames Using This Cell"), &FrameCommands::SelectFramesUsingCell,
        Writes::No);
    menu_->addSeparator()->setObjectName(QStringLiteral("FrameStructureSeparator"));
    Add("NewFrame1", tr("&New Frame"), &FrameCommands::NewFrame, Writes::Yes);
    Add("DuplicateFrames1", tr("&Duplicate"), &FrameCommands::DuplicateFrames, Writes::Yes,
        QKeySequence(Qt::CTRL | Qt::Key_D));
    Add("DeleteFrames1", tr("Dele&te"), &FrameCommands::DeleteFrames, Writes::Yes, QKeySequence(Qt::Key_Delete));
    Add("MoveFramesUp1", tr("Move &Up"), &FrameCommands::MoveUp, Writes::Yes, QKeySequence(Qt::ALT | Qt::Key_Up));
    Add("MoveFramesDown1", tr("Move Do&wn"), &FrameCommands::MoveDown, Writes::Yes,
        QKeySequence(Qt::ALT | Qt::Key_Down));
    // The frame editor turns the list's window off while it is shown.
    frames_.installEventFilter(this);
    // A document opened before this object was made sends no news, so the first state is worked
    // out here.
    doc_.AddObserver(*this);
    UpdateActions();
}

FrameCommands::~FrameCommands() { doc_.RemoveObserver(*this); }

QAction* FrameCommands::Add(const char* name, const QString& text, void (FrameCommands::*slot)(), Writes writes,
                            const QKeySequence& keys)
{
    QAction* action = menu_->addAction(text, this, slot);
    action->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
        // Widget context, with the action added to the list, makes the keys work while the list
        // has the focus. Ctrl+C or Delete in a text field elsewhere keeps its own meaning.
        action->setShortcutContext(Qt::WidgetShortcut);
        frames_.addAction(action);
    }
    // UpdateActions gives all of these the same state, which is why the structure commands may ask
    // the first one alone whether writing is possible.
    if (writes == Writes::Yes) edits_.push_back(action);
    return action;
}

void FrameCommands::OnDocumentOpened(const vkp::DocumentState&) { UpdateActions(); }

void FrameCommands::OnDocumentClosed(const vkp::DocumentState&) { UpdateActions(); }

bool FrameCommands::eventFilter(QObject* watched, QEvent* event)
{
    // Disabling a parent changes the list's enabled state too, and Qt reports that with the same
    // event.
    if (watched == &frames_ && event->type() == QEvent::EnabledChange) UpdateActions();
    return QObject::eventFilter(watched, event);
}

void FrameCommands::UpdateActions()
{
    const bool on = doc_.IsOpen() && frames_.isEnabled();
    const bool writable = on && !doc_.IsReadOnly();
    menu_->setEnabled(on);
    // This loop also turns the writing actions on, so it must come before the one that sets them
    // by writable. In the other order a read-only document would end up with its editing commands
    // enabled.
    for (QAction* action : menu_->actions())
        if (!action->isSeparator()) action->setEnabled(on);
    const QString why = on ? ReadOnlyReason(doc_) : QString();
    for (QAction* action : edits_) SetCommandOn(action, writable, why);
}

// Returns the selected rows, or none with a message when there is nothing to work on. nothingDone
// ends that message, so callers only need to return on an empty result. A closed document counts
// as no selection, whatever rows the list still shows.
std::vector<int> FrameCommands::Selected(const QString& nothingDone)
{
    std::vector<int> frames = frames_.SelectedRows();
    if (!doc_.IsOpen()) frames.clear();
    if (frames.empty()) session_.Say(tr("No frame is selected; %1.").arg(nothingDone));
    return frames;
}

bool FrameCommands::RunFramesEdit(const QString& what, const vkp::DocumentEdit& edit)
{
    // Rows and current row are read before Run, because running the edit changes them. Putting
    // them back is right only for edits that leave every frame at its number; others belong in
    // RunStructureEdit. A run that returns false leaves the list as it is.
    const std::vector<int> selected = frames_.SelectedRows();
    const int current = frames_.ItemIndex();
    if (!session_.Run(what, edit)) return false;
    // The session's news select the frames it changed; the user's selection stays.
    frames_.SelectRows(selected, current);
    return true;
}

void FrameCommands::CopyOffsets()
{
    // Copies the current frame alone, even when several are selected. The index is checked against
    // both ends before it is used on the frames.
    const int f = frames_.ItemIndex();
    if (!doc_.IsOpen() || f < 0 || f >= doc_.index.FrameCount()) {
        session_.Say(tr("No frame is selected; nothing was copied."));
        return;
    }
    const vkp::FrameRecord& frame = doc_.index.frames[static_cast<std::size_t>(f)];
    // The text written here is the form that PasteFrames reads back with ParsePlacementText.
    QApplication::clipboard()->setText(
        QString::fromStdString(vkp::PlacementText(vkp::FramePlacement{frame.cell, frame.x, frame.y})));
    session_.Say(
        tr("Copied frame %1's cell and offsets: cell %2, X %3, Y %4.").arg(f).arg(frame.cell).arg(frame.x).arg(frame.y));
}

void FrameCommands::PasteOffsets() { PasteFrames(false); }

void FrameCommands::PasteCellAndOffsets() { PasteFrames(true); }

void FrameCommands::PasteFrames(bool withCell)
{
    session_.Guard([&] {
        const std::vector<int> frames = Selected(tr("nothing was pasted"));
        if (frames.empty()) return;
        // The clipboard may hold anything, so text that does not parse ends the command before an
        // edit is built. Without withCell the cell number is still required in the text but is not
        // used.
        const auto placement = vkp::ParsePlacementText(QApplication::clipboard()->text().toStdString());
        if (!placement) {
            session_.Say(tr("The clipboard holds no offsets (a text \"CELL X Y\"); nothing was pasted."));
            return;
        }
        if (withCell)
            RunFramesEdit(tr("Paste Cell and Offsets (cell %1, X %2, Y %3) onto %4")
                              .arg(placement->cell)
                              .arg(placement->x)
                              .arg(placement->y)
                              .arg(Frames(frames)),
                          vkp::PastePlacementEdit(doc_, frames, *placement));
        else
            RunFramesEdit(
                tr("Paste Offsets (X %1, Y %2) onto %3").arg(placement->x).arg(placement->y).arg(Frames(frames)),
                vkp::PasteOffsetsEdit(doc_, frames, placement->x, placement->y));
    });
}

void FrameCommands::CentreSelected()
{
    session_.Guard([&] {
        const std::vector<int> frames = Selected(tr("nothing was centred"));
        if (frames.empty()) return;
        const vkp::CentreEdit centre = vkp::CentreFramesEdit(doc_, frames);
        // The note about frames without a cell follows only if the edit was run, so it adds to
        // that message and does not stand after a failure.
        if (RunFramesEdit(tr("Centre %1").arg(Frames(frames)), centre.edit) && centre.withoutCell > 0)
            session_.SayMore(centre.withoutCell == 1
                                 ? tr("1 frame names no cell and was left alone.")
                                 : tr("%1 frames name no cell and were left alone.").arg(centre.withoutCell));
    });
}

void FrameCommands::ShiftSelected()
{
    session_.Guard([&] {
        const std::vector<int> frames = Selected(tr("nothing was shifted"));
        if (frames.empty()) return;
        // Asked only once there are frames to shift; a dismissed dialog gives no value and ends
        // the command.
        const auto shift = dialogs_.AskShift(frames_.window(), tr("Shift %1").arg(Frames(frames)));
        if (!shift) return;
        RunFramesEdit(tr("Shift %1 by DX %2, DY %3").arg(Frames(frames)).arg(shift->dx).arg(shift->dy),
                      vkp::ShiftFramesEdit(doc_, frames, shift->dx, shift->dy));
    });
}

void FrameCommands::PlaySelected()
{
    const std::vector<int> frames = Selected(tr("nothing to play"));
    if (frames.empty()) return;
    // The player is made on first use and kept, so its signal is connected once. Connecting on
    // each call would open several export dialogs for one request. The lambda asks the player for
    // its frames, speed and zoom when the request comes, not when playing began.
    if (!player_) {
        player_ = new FramePlayer(doc_, pictures_, frames_.window());
        connect(player_, &FramePlayer::ExportRequested, this,
                [this] { ExportFrames(player_->Frames(), player_->Fps(), player_->Zoom(), player_); });
    }
    player_->Play(frames);
    session_.Say(tr("Playing %1.").arg(Frames(frames)));
}

void FrameCommands::RunStructureEdit(const QString& what, const vkp::DocumentEdit& edit, const std::vector<int>& rows,
                                     int current)
{
    // rows and current are positions as they will be after the edit, so callers must work them out
    // in advance. If the run returns false they fit nothing, and the selection stays.
    if (session_.Run(what, edit)) frames_.SelectRows(rows, current);
}

void FrameCommands::NewFrame()
{
    session_.Guard([&] {
        // Unlike its neighbours this command needs no selected frame, so it does not go through
        // Selected and checks for an open document itself.
        if (!doc_.IsOpen() || !edits_.front()->isEnabled()) return;
        // After the current frame (at the end when none is selected), like
        // the frame before it, showing the current cell at 0, 0.
        const int current = frames_.ItemIndex();
        // With frame 4 current the new one becomes 5; with none current and 10 frames it becomes
        // 10, the end.
        const int at = current < 0 ? doc_.index.FrameCount() : current + 1;
        // Cell 0 is used when there is no cell list, or when it has no current row and gives a
        // negative index.
        const int cell = cells_ ? std::max(cells_->ItemIndex(), 0) : 0;
        RunStructureEdit(tr("New Frame (cell %1)").arg(cell), vkp::InsertFrameEdit(doc_, at, cell, 0, 0), {at}, at);
    });
}

void FrameCommands::DuplicateFrames()
{
    session_.Guard([&] {
        if (!edits_.front()->isEnabled()) return;
        const std::vector<int> frames = Selected(tr("nothing was duplicated"));
        if (frames.empty()) return;
        // The copies follow the last selected frame, and are selected.
        std::vector<int> copies;
        // Selected frames 2 and 5 get their copies at 6 and 7. This relies on the rows being in
        // ascending order, so that back() is the last one.
        for (std::size_t k = 0; k < frames.size(); ++k) copies.push_back(frames.back() + 1 + static_cast<int>(k));
        RunStructureEdit(tr("Duplicate %1").arg(Frames(frames)), vkp::DuplicateFramesEdit(doc_, frames),
                         copies, copies.front());
    });
}

void FrameCommands::DeleteFrames()
{
    session_.Guard([&] {
        if (!edits_.front()->isEnabled()) return;
        const std::vector<int> frames = Selected(tr("nothing was deleted"));
        if (frames.empty()) return;
        // No question: Ctrl+Z brings them back. The line that takes the
        // first one's place is selected.
        const int next = std::min(frames.front(), doc_.index.FrameCount() - static_cast<int>(frames.size()) - 1);
        RunStructureEdit(tr("Delete %1").arg(Frames(frames)), vkp::RemoveFramesEdit(doc_, frames),
                         next < 0 ? std::vector<int>{} : std::vector<int>{next}, next);
    });
}

void FrameCommands::MoveUp() { MoveByOne(true); }

void FrameCommands::MoveDown() { MoveByOne(false); }

void FrameCommands::MoveByOne(bool up)
{
    session_.Guard([&] {
        if (!edits_.front()->isEnabled()) return;
        const std::vector<int> frames = Selected(tr("nothing was moved"));
        if (frames.empty()) return;
        const vkp::DocumentEdit edit = vkp::MoveFramesByOneEdit(doc_, frames, up);
        // An empty edit means that no frame can move further that way; it is reported and not run.
        if (edit.Empty()) {
            session_.Say(up ? tr("The selected frames are at the top already; nothing was moved.")
                            : tr("The selected frames are at the bottom already; nothing was moved."));
            return;
        }
        const int current = frames_.ItemIndex();
        // Worked out before the edit runs, from the old rows and count. The result pairs with
        // frames by index, so moved[k] is where frames[k] goes.
        const std::vector<int> moved = vkp::PositionsMovedByOne(frames, doc_.index.FrameCount(), up);
        // Keeps the current row on its frame: with 3 and 6 selected and 6 current, k is 1 and
        // moved[1] becomes current. If the current row is not among the selected ones, k equals
        // the size and the first moved row is taken.
        const auto k = static_cast<std::size_t>(std::find(frames.begin(), frames.end(), current) - frames.begin());
        RunStructureEdit(up ? tr("Move %1 Up").arg(Frames(frames)) : tr("Move %1 Down").arg(Frames(frames)),
                         edit, moved, k < moved.size() ? moved[k] : moved.front());
    });
}

void FrameCommands::ExportAnimation()
{
    const std::vector<int> frames = Selected(tr("nothing was exported"));
    if (frames.empty()) return;
    // No player supplies a speed and zoom here, so the dialog starts from 10 frames a second at
    // zoom 1.
    ExportFrames(frames, 10, 1, frames_.window());
}

void FrameCommands::ExportFrames(const std::vector<int>& frames, int fps, int zoom, QWidget* parent)
{
    // The player's request comes here without passing through Selected, so the document and the
    // frames are checked again.
    if (!doc_.IsOpen() || frames.empty()) return;
    auto* dialog = new AnimationExportDialog(doc_, dialogs_, parent);
    // open() returns at once and the dialog outlives this call, so it frees itself on closing and
    // its result is picked up in the accepted handler. That handler stays silent if no file was
    // written.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetFrames(frames, fps, zoom);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const auto& written = dialog->Written();
        if (written.empty()) return;
        session_.Say(written.size() == 1
                         ? tr("Exported %1 to %2.").arg(Frames(dialog->Frames()), vkp::ToText(written.front()))
                         : tr("Exported %1 to %2 files, the first %3.")
                               .arg(Frames(dialog->Frames()))
                               .arg(written.size())
                               .arg(vkp::ToText(written.front())));
    });
    dialog->open();
}

void FrameCommands::SelectFramesUsingCell()
{
    const int current = frames_.ItemIndex();
    if (!doc_.IsOpen() || current < 0 || current >= doc_.index.FrameCount()) {
        session_.Say(tr("No frame is selected; no cell to look for."));
        return;
    }
    const std::int32_t cell = doc_.index.frames[static_cast<std::size_t>(current)].cell;
    std::vector<int> using_;
    for (int f = 0; f < doc_.index.FrameCount(); ++f)
        if (doc_.index.frames[static_cast<std::size_t>(f)].cell == cell) using_.push_back(f);
    // The current frame matches its own cell, so the list is never empty, and a size of one means
    // that frame alone. It also stays the current row, so the command can be repeated from the
    // same place.
    frames_.SelectRows(using_, current);
    session_.Say(using_.size() == 1 ? tr("Only frame %1 uses cell %2.").arg(current).arg(cell)
                                    : tr("%1 frames use cell %2.").arg(using_.size()).arg(cell));
}
