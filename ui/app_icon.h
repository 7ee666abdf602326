// The editor's icon, drawn in code: a little sheet of coloured cells. The
// window icon and the icons installed for the desktop come from one drawing.
#pragma once

#include <QIcon>
#include <QImage>

namespace vkp {

// The icon for windows, at the small sizes a title bar and task bar use.
QIcon AppIcon();

// The icon drawn side x side pixels (side at least 4): four coloured cells
// in a black frame, the frame and the gaps between the cells growing with
// the size.
QImage AppIconImage(int side);

}  // namespace vkp
