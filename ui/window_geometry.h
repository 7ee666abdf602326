// The size, place and maximised state of the windows that grow, kept
// between runs in the view settings.
#pragma once

class QWidget;

namespace vkp {

// Restores the window's remembered size, place and maximised state under
// `key` (when there are any) and remembers them whenever the window is
// hidden (not when it is minimised).
void RememberWindowGeometry(QWidget* window, const char* key);

}  // namespace vkp
