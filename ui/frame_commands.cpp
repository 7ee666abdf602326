// The main window's "Frames" commands, on the lines selected in the frames
// list: Copy Offsets, Paste Offsets, Paste Cell and Offsets, Centre
// Selected, Shift Selected and Play Selected. Every change is one edit
// through RunEdit (one rewrite, one step to undo) that leaves the selection
// as it was. Their keys work while the frames list has the focus, so that
// no key changes frames the user cannot see.
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "document/frame_batch.h"
#include "document/frame_list.h"
#include "ui/frame_player.h"
#include "ui/list_box.h"
#include "ui/main_window.h"
#include "ui/message_text.h"
#include "ui_main_window.h"

namespace {

QString Frames(std::size_t n) { return vkp::Counted(n, "frame", "frames"); }

}  // namespace

void TForm1::BuildFramesMenu()
{
    framesMenu_ = new QMenu(tr("Frames"), this);
    framesMenu_->setObjectName(QStringLiteral("Frames"));
    menuBar()->addMenu(framesMenu_);
    auto add = [this](const char* name, const QString& text, void (TForm1::*slot)(), const QKeySequence& keys = {}) {
        QAction* action = framesMenu_->addAction(text, this, slot);
        action->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutContext(Qt::WidgetShortcut);
            ui_->ListBox2->addAction(action);
        }
    };
    add("CopyOffsets1", tr("&Copy Offsets"), &TForm1::CopyOffsets1Click, QKeySequence(Qt::CTRL | Qt::Key_C));
    add("PasteOffsets1", tr("&Paste Offsets"), &TForm1::PasteOffsets1Click, QKeySequence(Qt::CTRL | Qt::Key_V));
    add("PasteCellAndOffsets1", tr("Paste Cell &and Offsets"), &TForm1::PasteCellAndOffsets1Click,
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    framesMenu_->addSeparator()->setObjectName(QStringLiteral("N4"));
    add("CentreSelected1", tr("C&entre Selected"), &TForm1::CentreSelected1Click);
    add("ShiftSelected1", tr("&Shift Selected..."), &TForm1::ShiftSelected1Click);
    framesMenu_->addSeparator()->setObjectName(QStringLiteral("N5"));
    add("PlaySelected1", tr("P&lay Selected"), &TForm1::PlaySelected1Click, QKeySequence(Qt::CTRL | Qt::Key_P));
    UpdateFrameCommands();
}

void TForm1::UpdateFrameCommands()
{
    if (!framesMenu_) return;
    const bool on = doc_.IsOpen() && isEnabled();
    const bool writable = on && !doc_.IsReadOnly();
    framesMenu_->setEnabled(on);
    for (QAction* action : framesMenu_->actions()) {
        const QString name = action->objectName();
        const bool edits = name.startsWith(QLatin1String("Paste")) || name == QLatin1String("CentreSelected1") ||
                           name == QLatin1String("ShiftSelected1");
        action->setEnabled(edits ? writable : on);
    }
}

void TForm1::changeEvent(QEvent* event)
{
    // The frame editor turns this window off while it is shown.
    if (event->type() == QEvent::EnabledChange) UpdateFrameCommands();
    QMainWindow::changeEvent(event);
}

std::vector<int> TForm1::SelectedFrames() const { return ui_->ListBox2->SelectedRows(); }

bool TForm1::RunFramesEdit(const QString& what, const vkp::DocumentEdit& edit)
{
    const std::vector<int> selected = SelectedFrames();
    const int current = ui_->ListBox2->ItemIndex();
    if (!RunEdit(what, edit)) return false;
    // RunEdit selects the frames it changed; the user's selection stays.
    ui_->ListBox2->SelectRows(selected, current);
    selectedFrame_ = current;
    return true;
}

void TForm1::CopyOffsets1Click()
{
    const int f = ui_->ListBox2->ItemIndex();
    if (!doc_.IsOpen() || f < 0 || f >= doc_.index.FrameCount()) {
        statusBar()->showMessage(tr("No frame is selected; nothing was copied."));
        return;
    }
    const vkp::FrameRecord& frame = doc_.index.frames[static_cast<std::size_t>(f)];
    QApplication::clipboard()->setText(
        QString::fromStdString(vkp::PlacementText(vkp::FramePlacement{frame.cell, frame.x, frame.y})));
    statusBar()->showMessage(
        tr("Copied frame %1's cell and offsets: cell %2, X %3, Y %4.").arg(f).arg(frame.cell).arg(frame.x).arg(frame.y));
}

void TForm1::PasteOffsets1Click() { PasteFrames(false); }
void TForm1::PasteCellAndOffsets1Click() { PasteFrames(true); }

void TForm1::PasteFrames(bool withCell)
{
    Guarded([&] {
        const std::vector<int> frames = SelectedFrames();
        if (!doc_.IsOpen() || frames.empty()) {
            statusBar()->showMessage(tr("No frame is selected; nothing was pasted."));
            return;
        }
        const auto placement = vkp::ParsePlacementText(QApplication::clipboard()->text().toStdString());
        if (!placement) {
            statusBar()->showMessage(tr("The clipboard holds no offsets (a text \"CELL X Y\"); nothing was pasted."));
            return;
        }
        if (withCell)
            RunFramesEdit(tr("Paste Cell and Offsets (cell %1, X %2, Y %3) onto %4")
                              .arg(placement->cell)
                              .arg(placement->x)
                              .arg(placement->y)
                              .arg(Frames(frames.size())),
                          vkp::PastePlacementEdit(doc_, frames, *placement));
        else
            RunFramesEdit(
                tr("Paste Offsets (X %1, Y %2) onto %3").arg(placement->x).arg(placement->y).arg(Frames(frames.size())),
                vkp::PasteOffsetsEdit(doc_, frames, placement->x, placement->y));
    });
}

void TForm1::CentreSelected1Click()
{
    Guarded([&] {
        const std::vector<int> frames = SelectedFrames();
        if (!doc_.IsOpen() || frames.empty()) {
            statusBar()->showMessage(tr("No frame is selected; nothing was centred."));
            return;
        }
        const vkp::CentreEdit centre = vkp::CentreFramesEdit(doc_, frames);
        if (RunFramesEdit(tr("Centre %1").arg(Frames(frames.size())), centre.edit) && centre.withoutCell > 0)
            AppendStatus(
                (centre.withoutCell == 1 ? tr("1 frame names no cell and was left alone.")
                                         : tr("%1 frames name no cell and were left alone.").arg(centre.withoutCell)));
    });
}

void TForm1::ShiftSelected1Click()
{
    Guarded([&] {
        const std::vector<int> frames = SelectedFrames();
        if (!doc_.IsOpen() || frames.empty()) {
            statusBar()->showMessage(tr("No frame is selected; nothing was shifted."));
            return;
        }
        const auto shift = dialogs_.AskShift(this, tr("Shift %1").arg(Frames(frames.size())));
        if (!shift) return;
        RunFramesEdit(tr("Shift %1 by DX %2, DY %3").arg(Frames(frames.size())).arg(shift->dx).arg(shift->dy),
                      vkp::ShiftFramesEdit(doc_, frames, shift->dx, shift->dy));
    });
}

void TForm1::PlaySelected1Click()
{
    const std::vector<int> frames = SelectedFrames();
    if (!doc_.IsOpen() || frames.empty()) {
        statusBar()->showMessage(tr("No frame is selected; nothing to play."));
        return;
    }
    if (!player_) player_ = new FramePlayer(doc_, this);
    player_->Play(frames);
    statusBar()->showMessage(tr("Playing %1.").arg(Frames(frames.size())));
}
