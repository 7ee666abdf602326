// Trim Selected, one of the cell commands: the background border of the
// selected cells cut off and the frames that use them moved so that every
// sprite stays where it was, as vkptool trim does it: one rewrite of the
// file, one undo step.
#include <QAction>

#include "document/trim.h"
#include "ui/cell_commands.h"
#include "ui/edit_session.h"
#include "ui/list_box.h"
#include "ui/message_text.h"

void CellCommands::TrimSelected()
{
    session_.Guard([this] {
        if (!trimSelected_->isEnabled()) return;
        const std::vector<int> cells = cells_.SelectedRows();
        if (cells.empty()) return;
        const vkp::TrimPlan plan = vkp::PlanTrim(doc_, cells);
        // "Cell 4 is left as it is: ...", the sentence vkptool trim gives.
        QString left = vkp::What(vkp::TrimLeftNote(plan));
        if (!left.isEmpty()) left = left.at(0).toUpper() + left.mid(1) + QLatin1Char('.');
        if (plan.edit.Empty()) {
            session_.Say(tr("Trim Selected: nothing was trimmed. %1").arg(left));
            return;
        }
        if (!session_.Run(tr("Trim Selected"), plan.edit)) return;
        if (plan.framesMoved > 0)
            session_.SayMore(tr("%1 to keep the sprites where they were.")
                                 .arg(plan.framesMoved == 1 ? tr("1 frame was moved")
                                                            : tr("%1 frames were moved").arg(plan.framesMoved)));
        if (!left.isEmpty()) session_.SayMore(left);
    });
}
