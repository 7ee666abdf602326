// One edit of the open file in the undo history: its name ("Change Image",
// "Remove Image", "Edit Frame", a batch's name) and the step that crosses it
// in either direction. Crossing writes the file and may fail, which a
// QUndoCommand cannot report, so the history crosses the step itself
// (EditHistory) and only then lets the stack move; undo() and redo() keep
// nothing but the stack's place.
#pragma once

#include <QString>
#include <QUndoCommand>
#include <memory>

#include "document/edit_step.h"

class DocumentEditCommand : public QUndoCommand {
public:
    DocumentEditCommand(const QString& what, std::shared_ptr<vkp::EditStep> step);

    void undo() override {}
    void redo() override {}

    const std::shared_ptr<vkp::EditStep>& Step() const { return step_; }

private:
    std::shared_ptr<vkp::EditStep> step_;
};
