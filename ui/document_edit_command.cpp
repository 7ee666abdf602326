/*
 * Shares the step's ownership, so a rebuilt stack can take it over.
 */
#include "ui/document_edit_command.h"

#include <utility>

DocumentEditCommand::DocumentEditCommand(const QString& what, std::shared_ptr<vkp::EditStep> step)
    : QUndoCommand(what), step_(std::move(step))
{
}
