// The text line each record shows in its list. The columns line up under
// the list headings when every value fits its field; wider values widen the
// line, and hexadecimal fields show all 32 bits unsigned.
#pragma once

#include <string>

#include "base/vkp_format.h"

namespace vkp {

std::string FormatCellLine(const CellHeader& cell);
std::string FormatFrameLine(const FrameRecord& frame);
std::string FormatChoreographyLine(const ChoreographyHeader& record);

}  // namespace vkp
