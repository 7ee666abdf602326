// The faces the windows are drawn with. The forms were laid out for a
// proportional sans face and a fixed-pitch face whose characters are 8
// pixels wide; these pick the nearest faces present and fall back to any
// face of the same kind.
#pragma once

#include <QFont>

namespace vkp {

struct FontStyle {
    bool bold = false;
    bool italic = false;
};

// The proportional face at a height in pixels.
QFont SansFont(int pixelSize, FontStyle style = {});

// A fixed-pitch face at a height in pixels (smaller if need be) whose
// characters advance at most cellWidth pixels, with no letter spacing: the
// lists place their fields on the cell grid themselves (ColumnDelegate).
QFont ColumnFont(int pixelSize, int cellWidth = 8);

}  // namespace vkp
