/*
 * Keeps the reason a command is off as a dynamic property of its QAction, so the tool tip and a
 * press of the disabled shortcut tell the same text. SetCommandOn stores it, WhyOff reads it back,
 * and RefusedShortcut looks through a window's actions for it.
 */
#include "ui/command_refusal.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

#include "document/document_state.h"
#include "ui/path_text.h"

namespace {

constexpr char kWhyOff[] = "vkpWhyOff";

}  // namespace

void SetCommandOn(QAction* action, bool on, const QString& whyOff)
{
    action->setEnabled(on);
    const QString why = on ? QString() : whyOff;
    action->setProperty(kWhyOff, why);
    action->setToolTip(why);  // empty: the tool tip is the command's text again
}

QString WhyOff(const QAction* action) { return action->isEnabled() ? QString() : action->property(kWhyOff).toString(); }

QString ReadOnlyReason(const vkp::DocumentState& doc)
{
    return QObject::tr("%1 is read-only: you may not write it").arg(vkp::ToText(doc.archivePath.filename()));
}

QString RefusedShortcut(const QWidget& window, const QKeyEvent& key)
{
    const QKeySequence pressed(key.keyCombination());
    for (const QAction* action : window.findChildren<QAction*>()) {
        if (action->shortcut().isEmpty() || action->shortcut() != pressed) continue;
        const QString why = WhyOff(action);
        // A matching action without a reason does not end the search: another with the same
        // shortcut may have one.
        if (!why.isEmpty()) return why;
    }
    return {};
}
