// The main window's "Edit" menu and the one way the editor writes the open
// file: RunEdit applies an edit as one step of the undo history; Undo and
// Redo cross those steps again. After each of them the lists show the file
// as it now is, the edited line is selected and the picture shows the
// selected cell.
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QUndoStack>
#include <QUndoView>
#include <QVBoxLayout>

#include "base/vkp_error.h"
#include "ui/edit_history.h"
#include "ui/list_box.h"
#include "ui/main_window.h"
#include "ui/message_text.h"
#include "ui_main_window.h"

namespace {

// "cell 6", "3 cells", "frame 2", "cell 6 and frame 2": the places an edit changes.
QString Places(const vkp::DocumentEdit& edit)
{
    QStringList parts;
    if (edit.cells.size() == 1)
        parts << QStringLiteral("cell %1").arg(edit.cells.begin()->first);
    else if (!edit.cells.empty())
        parts << vkp::Counted(edit.cells.size(), "cell", "cells");
    if (edit.frames.size() == 1)
        parts << QStringLiteral("frame %1").arg(edit.frames.begin()->first);
    else if (!edit.frames.empty())
        parts << vkp::Counted(edit.frames.size(), "frame", "frames");
    return parts.join(QStringLiteral(" and "));
}

bool EmptiesEveryCell(const vkp::DocumentEdit& edit)
{
    for (const auto& entry : edit.cells)
        if (entry.second.header.size != vkp::kEmptyCellSize || entry.second.header.width != 0) return false;
    return !edit.cells.empty() && edit.frames.empty();
}

}  // namespace

void TForm1::BuildEditMenu()
{
    auto* menu = new QMenu(tr("&Edit"), this);
    menu->setObjectName(QStringLiteral("Edit1"));
    menuBar()->insertMenu(ui_->Cells->menuAction(), menu);

    undo1_ = menu->addAction(tr("&Undo"), this, &TForm1::Undo1Click);
    undo1_->setObjectName(QStringLiteral("Undo1"));
    undo1_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo1_ = menu->addAction(tr("&Redo"), this, &TForm1::Redo1Click);
    redo1_->setObjectName(QStringLiteral("Redo1"));
    redo1_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    menu->addSeparator()->setObjectName(QStringLiteral("N3"));
    QAction* historyAction = menu->addAction(tr("Undo &History..."), this, &TForm1::UndoHistory1Click);
    historyAction->setObjectName(QStringLiteral("UndoHistory1"));

    QUndoStack* stack = history_->Stack();
    connect(stack, &QUndoStack::indexChanged, this, &TForm1::UpdateEditMenu);
    connect(stack, &QUndoStack::cleanChanged, this, &TForm1::UpdateEditMenu);
    connect(history_, &EditHistory::Trimmed, this, &TForm1::UpdateEditMenu);
    UpdateEditMenu();
}

void TForm1::UpdateEditMenu()
{
    const QUndoStack* stack = history_->Stack();
    undo1_->setEnabled(stack->canUndo());
    undo1_->setText(stack->canUndo() ? tr("&Undo %1").arg(stack->undoText()) : tr("&Undo"));
    redo1_->setEnabled(stack->canRedo());
    redo1_->setText(stack->canRedo() ? tr("&Redo %1").arg(stack->redoText()) : tr("&Redo"));
    if (historyNote_) {
        historyView_->setEmptyLabel(history_->Dropped() ? tr("<older steps dropped>") : tr("<as opened>"));
        historyNote_->setVisible(history_->Dropped());
    }
}

void TForm1::UndoHistory1Click()
{
    if (!historyDialog_) {
        historyDialog_ = new QDialog(this);
        historyDialog_->setObjectName(QStringLiteral("UndoHistory"));
        historyDialog_->setWindowTitle(tr("Undo History"));
        auto* layout = new QVBoxLayout(historyDialog_);
        historyView_ = new QUndoView(history_->Stack(), historyDialog_);
        // The view only shows the steps: a click on one would move the
        // history without writing the file. Undo and Redo walk it.
        historyView_->setFocusPolicy(Qt::NoFocus);
        historyView_->setSelectionMode(QAbstractItemView::NoSelection);
        historyView_->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(historyView_);
        historyNote_ = new QLabel(tr("Older steps were dropped to keep the history within %1 MiB of stored bytes.")
                                      .arg(history_->Budget() >> 20),
                                  historyDialog_);
        historyNote_->setObjectName(QStringLiteral("HistoryNote"));
        historyNote_->setWordWrap(true);
        layout->addWidget(historyNote_);
        historyDialog_->resize(320, 300);
        UpdateEditMenu();
    }
    historyDialog_->show();
    historyDialog_->raise();
}

void TForm1::ShowEdited(const vkp::DocumentEdit& places)
{
    if (!places.frames.empty()) {
        // As after the frame editor's OK: the first cell line and the frame's
        // line; every frame the edit changed is selected, the first one current.
        selectedFrame_ = places.frames.begin()->first;
        SelectLine(vkp::ListKind::Cells, places.cells.empty() ? 0 : places.cells.begin()->first);
        std::vector<int> frames;
        for (const auto& entry : places.frames) frames.push_back(entry.first);
        ui_->ListBox2->SelectRows(frames, selectedFrame_);
    } else if (!places.cells.empty()) {
        SelectLine(vkp::ListKind::Cells, places.cells.begin()->first);
    }
    SelectLine(vkp::ListKind::Choreography, -1);
    ShowSelectedCell();
}

void TForm1::ForgetHistory() { history_->Clear(); }

bool TForm1::RunEdit(const QString& what, const vkp::DocumentEdit& edit)
{
    warnings_.clear();
    bool done = false;
    try {
        vkp::EditStep step = vkp::EditStep::Apply(doc_, edit);
        done = true;
        if (step.Empty()) {
            ShowStatus(tr("%1: the file already held that; nothing was written.").arg(what));
            return true;
        }
        const vkp::DocumentEdit& places = step.Held();
        const QString summary = EmptiesEveryCell(edit) && edit.cells.size() == places.cells.size()
                                    ? tr("%1 emptied").arg(Places(places))
                                    : tr("%1 changed").arg(Places(places));
        const vkp::DocumentEdit shown = places;  // the step moves into the history
        history_->Add(what, std::move(step));
        ShowEdited(shown);
        ShowStatus(tr("%1: %2. Ctrl+Z undoes it.").arg(what, summary));
        return true;
    } catch (const vkp::FileChangedError& e) {
        history_->Clear();
        OfferReopen(vkp::What(e));
    } catch (const std::exception& e) {
        if (!done && !doc_.IsOpen()) history_->Clear();  // written, but not read again
        ShowError(tr("%1 could not be done on %2.\n\n%3").arg(what, DocumentName(), vkp::What(e)));
    }
    return false;
}

void TForm1::CrossHistory(bool undo)
{
    const QUndoStack* stack = history_->Stack();
    if (!(undo ? stack->canUndo() : stack->canRedo())) return;
    warnings_.clear();
    const QString what = undo ? stack->undoText() : stack->redoText();
    const QString action = undo ? tr("Undo %1").arg(what) : tr("Redo %1").arg(what);
    try {
        const vkp::DocumentEdit places = undo ? history_->Undo(doc_) : history_->Redo(doc_);
        ShowEdited(places);
        ShowStatus(undo ? tr("%1: %2 restored. Ctrl+Y redoes it.").arg(action, Places(places))
                        : tr("%1: %2 changed again. Ctrl+Z undoes it.").arg(action, Places(places)));
    } catch (const vkp::FileChangedError& e) {
        // Someone else's change is not written over, and nothing is opened
        // again on a guess: the history no longer fits the file.
        history_->Clear();
        ShowError(tr("%1 was refused and the undo history was cleared.\n\n%2.\n\nOpen the file again to go on "
                     "editing it.")
                      .arg(action, vkp::What(e)));
    } catch (const std::exception& e) {
        if (!doc_.IsOpen()) {
            history_->Clear();  // written, but it could not be read again
            ShowError(tr("%1 failed.\n\n%2").arg(action, vkp::What(e)));
        } else {
            ShowError(tr("%1 failed; the file and the history are as they were, and it can be tried again.\n\n%2")
                          .arg(action, vkp::What(e)));
        }
    }
}

void TForm1::Undo1Click() { CrossHistory(true); }

void TForm1::Redo1Click() { CrossHistory(false); }
