// The text line each record shows in its list. The columns line up under
// the list headings when every value fits its field; wider values widen the
// line, and hexadecimal fields show all 32 bits unsigned.
#pragma once

#include <string>

#include "base/vkp_format.h"
#include "document/archive_index.h"

namespace vkp {

std::string FormatCellLine(const CellHeader& cell);
std::string FormatFrameLine(const FrameRecord& frame);
std::string FormatChoreographyLine(const ChoreographyHeader& record);

// The three lists of records, each formatted a line at a time on demand.
enum class ListKind { Cells, Frames, Choreography };

int LineCount(const ArchiveIndex& index, ListKind list);
// The line of record row (0 <= row < LineCount).
std::string ListLine(const ArchiveIndex& index, ListKind list, int row);

}  // namespace vkp
