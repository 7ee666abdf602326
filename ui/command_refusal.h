// Commands that are off say why: in their tool tip, and in the status bar
// when their shortcut is pressed.
#pragma once

#include <QString>

class QAction;
class QKeyEvent;
class QWidget;

namespace vkp {
class DocumentState;
}

// Turns the command on, or off with whyOff as the reason a user is told
// (no reason: the command is simply off).
void SetCommandOn(QAction* action, bool on, const QString& whyOff = {});

// Why the command is off; empty when it is on or no reason is told.
QString WhyOff(const QAction* action);

// Why the commands that write are off: the file may not be written.
QString ReadOnlyReason(const vkp::DocumentState& doc);

// The reason of the command in `window` whose shortcut the key would have
// pressed, were the command on; empty when there is none.
QString RefusedShortcut(const QWidget& window, const QKeyEvent& key);
