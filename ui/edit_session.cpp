/*
 * Carries edits through to the file and the undo history, and tells the rest of the program about
 * them by signals. Run applies a new edit and Cross walks a step already in the history; on
 * success both emit Edited with the changed places and then a status line, and both turn
 * exceptions into signals. Guard does the latter for other work. Warnings from the document gather
 * in a list that Say appends to its message and empties. The session also observes the document,
 * and forgets the history whenever one is opened or closed.
 */
#include "ui/edit_session.h"

#include <QFileInfo>
#include <QUndoStack>
#include <exception>
#include <utility>

#include "base/vkp_error.h"
#include "document/edit_step.h"
#include "ui/edit_history.h"
#include "ui/message_text.h"
#include "ui/path_text.h"

namespace {

// "cell 6", "3 cells", "frame 2", "cell 6 and frame 2": the places an edit changes.
QString PlacesText(const vkp::DocumentEdit& edit)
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
    // Empty when the edit changes no cell or frame in place; StepName relies on this to leave the
    // command's name alone.
    return parts.join(QStringLiteral(" and "));
}

// "2 cells inserted, 5 frames renumbered": what an edit that adds, removes
// or moves records does.
template <class Change>
void AddRecordsText(QStringList& parts, const Change& change, const char* one, const char* many)
{
    const std::size_t removed = change.removed.size(), inserted = change.inserted.size();
    // Equal counts are told as a move: two cells out and two in read "2 cells moved", while one
    // out and two in read "2 cells inserted, 1 cell removed".
    if (removed > 0 && removed == inserted)
        parts << vkp::Counted(removed, one, many) + QStringLiteral(" moved");
    else {
        if (inserted > 0) parts << vkp::Counted(inserted, one, many) + QStringLiteral(" inserted");
        if (removed > 0) parts << vkp::Counted(removed, one, many) + QStringLiteral(" removed");
    }
}

QString RecordsText(const vkp::DocumentEdit& edit)
{
    QStringList parts;
    AddRecordsText(parts, edit.cellRecords, "cell", "cells");
    AddRecordsText(parts, edit.frameRecords, "frame", "frames");
    AddRecordsText(parts, edit.choreographyRecords, "choreography record", "choreography records");
    if (!edit.frames.empty()) parts << vkp::Counted(edit.frames.size(), "frame", "frames") + QStringLiteral(" renumbered");
    return parts.join(QStringLiteral(", "));
}

// The history's name of a step: a command's name that names no cell or
// frame is followed by the places the step changed ("Change Image of cell
// 12"); one that names them ("Move frame 7", "Centre 3 frames") stays.
QString StepName(const QString& what, const vkp::DocumentEdit& places)
{
    if (what.contains(QStringLiteral("cell"), Qt::CaseInsensitive) ||
        what.contains(QStringLiteral("frame"), Qt::CaseInsensitive))
        return what;
    const QString where = PlacesText(places);
    return where.isEmpty() ? what : QObject::tr("%1 of %2").arg(what, where);
}

}  // namespace

EditSession::EditSession(vkp::DocumentState& doc, QObject* parent)
    : QObject(parent), doc_(doc), history_(new EditHistory(this))
{
    doc_.AddObserver(*this);
    doc_.SetWarningSink([this](const std::string& warning) { Warn(vkp::What(warning)); });
}

EditSession::~EditSession()
{
    // The sink captures this session and the observer list refers to it, so both ties are cut
    // here; the document has to outlive the session.
    doc_.SetWarningSink({});
    doc_.RemoveObserver(*this);
}

QString EditSession::DocumentName() const { return QFileInfo(vkp::ToText(doc_.archivePath)).fileName(); }

// The steps belong to the document that was open before, so none may be crossed on the new one.
void EditSession::OnDocumentOpened(const vkp::DocumentState&) { history_->Clear(); }

void EditSession::OnDocumentClosed(const vkp::DocumentState&) { history_->Clear(); }

void EditSession::Warn(const QString& warning)
{
    warnings_ << tr("Warning: %1.").arg(warning);
    // Shown at once, together with the earlier ones, since the work may end without a Say; the
    // list is kept for the Say that may follow.
    emit Status(warnings_.join(QLatin1Char(' ')));
}

void EditSession::Say(const QString& message)
{
    QStringList parts{message};
    parts << warnings_;
    warnings_.clear();
    status_ = parts.join(QLatin1Char(' '));
    emit Status(status_);
}

// Earlier warnings are already part of status_ and Say has emptied the list, so they are not told
// twice.
void EditSession::SayMore(const QString& more) { Say(status_ + QLatin1Char(' ') + more); }

void EditSession::Guard(const std::function<void()>& body)
{
    // Drops warnings left by work that ended without a Say, which would otherwise be told with
    // this one.
    warnings_.clear();
    try {
        body();
    } catch (const vkp::FileChangedError& e) {
        emit ReopenOffered(vkp::What(e));
    } catch (const std::exception& e) {
        emit Failed(vkp::What(e));
    }
}

bool EditSession::Run(const QString& what, const vkp::DocumentEdit& edit, const QString& summary)
{
    warnings_.clear();
    // Tells a failure inside Apply from one after it; only the former, with the document left
    // closed, costs the history.
    bool done = false;
    try {
        vkp::EditStep step = vkp::EditStep::Apply(doc_, edit);
        done = true;
        // An edit that changes nothing counts as success but adds no step, so Undo never crosses
        // an empty one from here.
        if (step.Empty()) {
            Say(tr("%1: the file already held that; nothing was written.").arg(what));
            return true;
        }
        const vkp::DocumentEdit places = step.Held();  // the step moves into the history
        // Recorded before Edited goes out, so a slot that reads the history already finds the step
        // there.
        history_->Add(StepName(what, places), std::move(step));
        emit Edited(places);
        if (edit.Restructures())
            Say(tr("%1: %2. Ctrl+Z undoes it.").arg(what, RecordsText(edit)));
        else
            Say(tr("%1: %2 %3. Ctrl+Z undoes it.")
                    .arg(what, PlacesText(places), summary.isEmpty() ? tr("changed") : summary));
        return true;
    } catch (const vkp::FileChangedError& e) {
        // Cleared before the offer goes out: the steps no longer fit the file, whether or not it
        // is opened again.
        history_->Clear();
        emit ReopenOffered(vkp::What(e));
    } catch (const std::exception& e) {
        if (!done && !doc_.IsOpen()) history_->Clear();  // written, but not read again
        emit Failed(tr("%1 could not be done on %2.\n\n%3").arg(what, DocumentName(), vkp::What(e)));
    }
    return false;
}

void EditSession::Undo() { Cross(true); }

void EditSession::Redo() { Cross(false); }

void EditSession::Cross(bool undo)
{
    const QUndoStack* stack = history_->Stack();
    if (!(undo ? stack->canUndo() : stack->canRedo())) return;
    warnings_.clear();
    // Read before the crossing: once the stack has moved, undoText names the next older step.
    const QString what = undo ? stack->undoText() : stack->redoText();
    const QString action = undo ? tr("Undo %1").arg(what) : tr("Redo %1").arg(what);
    try {
        const vkp::DocumentEdit places = undo ? history_->Undo(doc_) : history_->Redo(doc_);
        emit Edited(places);
        if (places.Restructures())
            Say(undo ? tr("%1: the records are as they were. Ctrl+Y redoes it.").arg(action)
                     : tr("%1: done again. Ctrl+Z undoes it.").arg(action));
        else
            Say(undo ? tr("%1: %2 restored. Ctrl+Y redoes it.").arg(action, PlacesText(places))
                     : tr("%1: %2 changed again. Ctrl+Z undoes it.").arg(action, PlacesText(places)));
    } catch (const vkp::FileChangedError& e) {
        // Someone else's change is not written over, and nothing is opened
        // again on a guess: the history no longer fits the file.
        history_->Clear();
        emit Failed(tr("%1 was refused and the undo history was cleared.\n\n%2.\n\nOpen the file again to go on "
                       "editing it.")
                        .arg(action, vkp::What(e)));
    } catch (const std::exception& e) {
        if (!doc_.IsOpen()) {
            history_->Clear();  // written, but it could not be read again
            emit Failed(tr("%1 failed.\n\n%2").arg(action, vkp::What(e)));
        } else {
            // When the crossing itself throws, the stack has not moved, so the same step is still
            // next and another try takes it up.
            emit Failed(tr("%1 failed; the file and the history are as they were, and it can be tried again.\n\n%2")
                            .arg(action, vkp::What(e)));
        }
    }
}
