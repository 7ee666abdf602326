// The editor's window icon, drawn in code: a little sheet of coloured cells.
#pragma once

#include <QIcon>

namespace vkp {

QIcon AppIcon();

}  // namespace vkp
