// The undo history of the open document: a QUndoStack of
// DocumentEditCommand. Undo and Redo write the file first (one atomic
// rewrite each, see EditStep::Cross) and move the stack only once that
// succeeded, so a failed step stays where it was and can be tried again.
// The history keeps only what the edits replaced; past its budget of
// stored bytes the oldest steps are dropped.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/edit_step.h"

class QUndoStack;

class EditHistory : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint64_t kDefaultBudget = std::uint64_t{256} << 20;  // 256 MiB

    explicit EditHistory(QObject* parent = nullptr);

    QUndoStack* Stack() const { return stack_; }

    // Adds a step that was just done, dropping the oldest steps while the
    // history holds more than its budget (the newest step always stays).
    void Add(const QString& what, vkp::EditStep step);

    // Undoes (or redoes) the step next to the stack's place: writes the
    // file, then moves the stack. Returns the places the step changed.
    // Throws what EditStep::Cross throws, leaving file and history as they
    // were. Nothing to undo (redo): returns an empty edit.
    vkp::DocumentEdit Undo(vkp::DocumentState& doc);
    vkp::DocumentEdit Redo(vkp::DocumentState& doc);

    // Forgets every step (a file was opened, closed or changed behind the
    // editor's back).
    void Clear();

    // True once steps were dropped to keep within the budget (until Clear).
    bool Dropped() const { return dropped_; }
    std::uint64_t StoredBytes() const;
    void SetBudget(std::uint64_t bytes) { budget_ = bytes; }
    std::uint64_t Budget() const { return budget_; }

signals:
    // Steps were dropped or the history was cleared.
    void Trimmed();

private:
    vkp::DocumentEdit Cross(vkp::DocumentState& doc, int command, bool undo);
    void Trim();

    QUndoStack* stack_;
    std::uint64_t budget_ = kDefaultBudget;
    bool dropped_ = false;
};
