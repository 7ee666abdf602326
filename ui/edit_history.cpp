#include "ui/edit_history.h"

#include <QUndoStack>
#include <memory>
#include <utility>
#include <vector>

#include "ui/document_edit_command.h"

namespace {

// The places an edit changes, without its content.
vkp::DocumentEdit WithoutContent(const vkp::DocumentEdit& edit)
{
    vkp::DocumentEdit places;
    for (const auto& entry : edit.cells) places.cells.emplace(entry.first, vkp::CellContent{});
    places.cellsTrailing = edit.cellsTrailing;
    for (const auto& entry : edit.frames) places.frames.emplace(entry.first, vkp::FrameRecord{});
    // Which records it inserts and removes, without them.
    places.cellRecords.removed = edit.cellRecords.removed;
    for (const auto& entry : edit.cellRecords.inserted) places.cellRecords.inserted.emplace(entry.first, vkp::CellContent{});
    places.frameRecords.removed = edit.frameRecords.removed;
    for (const auto& entry : edit.frameRecords.inserted) places.frameRecords.inserted.emplace(entry.first, vkp::FrameRecord{});
    places.choreographyRecords.removed = edit.choreographyRecords.removed;
    for (const auto& entry : edit.choreographyRecords.inserted)
        places.choreographyRecords.inserted.emplace(entry.first, vkp::RawRecord{});
    return places;
}

const DocumentEditCommand* CommandAt(const QUndoStack* stack, int k)
{
    return static_cast<const DocumentEditCommand*>(stack->command(k));
}

}  // namespace

EditHistory::EditHistory(QObject* parent) : QObject(parent), stack_(new QUndoStack(this)) {}

void EditHistory::Add(const QString& what, vkp::EditStep step)
{
    // The stack runs redo() of the new command, which writes nothing: the
    // edit is already in the file.
    stack_->push(new DocumentEditCommand(what, std::make_shared<vkp::EditStep>(std::move(step))));
    Trim();
}

vkp::DocumentEdit EditHistory::Undo(vkp::DocumentState& doc)
{
    if (!stack_->canUndo()) return {};
    return Cross(doc, stack_->index() - 1, true);
}

vkp::DocumentEdit EditHistory::Redo(vkp::DocumentState& doc)
{
    if (!stack_->canRedo()) return {};
    return Cross(doc, stack_->index(), false);
}

vkp::DocumentEdit EditHistory::Cross(vkp::DocumentState& doc, int command, bool undo)
{
    vkp::EditStep& step = *CommandAt(stack_, command)->Step();
    step.Cross(doc);  // throws, and then nothing moved
    if (undo)
        stack_->undo();
    else
        stack_->redo();
    return WithoutContent(step.Held());
}

void EditHistory::Clear()
{
    stack_->clear();
    dropped_ = false;
    emit Trimmed();
}

std::uint64_t EditHistory::StoredBytes() const
{
    std::uint64_t total = 0;
    for (int k = 0; k < stack_->count(); ++k) total += CommandAt(stack_, k)->Step()->StoredBytes();
    return total;
}

void EditHistory::Trim()
{
    if (StoredBytes() <= budget_ || stack_->count() < 2) return;
    // A QUndoStack cannot let go of its oldest commands, so the history is
    // built again from the newest steps that fit. Trim runs right after a
    // push, when no step waits to be redone.
    std::vector<std::pair<QString, std::shared_ptr<vkp::EditStep>>> kept;
    std::uint64_t total = 0;
    for (int k = stack_->count() - 1; k >= 0; --k) {
        const DocumentEditCommand* command = CommandAt(stack_, k);
        total += command->Step()->StoredBytes();
        if (total > budget_ && !kept.empty()) break;
        kept.emplace_back(command->text(), command->Step());
    }
    stack_->clear();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) stack_->push(new DocumentEditCommand(it->first, it->second));
    dropped_ = true;
    emit Trimmed();
}
