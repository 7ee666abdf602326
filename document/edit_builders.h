// The builders of the editor's three edits, and the calls that apply them:
// each is one DocumentEdit applied at once (see ApplyEdit): the file is rewritten whole or not at all, the document's
// index follows the edit and its observers hear what changed. Each returns the edit that
// undoes it. Each is refused on a read-only document ("PATH is read-only")
// and on a file that another program changed since it was read
// (FileChangedError, also when it changes while being copied).
#pragma once

#include <cstdint>

#include "document/document_edit.h"
#include "document/document_state.h"

namespace vkp {

struct PackedCell;

// A packed cell as the content of a cell record: its header with the given
// id and flags, and its data bytes.
CellContent CellContentOf(const PackedCell& packed, std::int32_t id, std::int32_t flags);

// The edit that puts replacement in place of cell i (0 <= i < count) with
// id i and cell i's flags; the cells section's trailing word stays. Refuses
// a replacement packed for the other line order.
DocumentEdit ReplaceCellEdit(const DocumentState& doc, int i, const PackedCell& replacement);

// The edit that empties cell i (size 1, width 0, height and flags kept,
// id i) and moves the cells section's trailing word by the change in size.
DocumentEdit EmptyCellEdit(const DocumentState& doc, int i);

// The edit that gives frame f the cell, x and y, every other field kept.
DocumentEdit SetFrameEdit(const DocumentState& doc, int f, std::int32_t cell, std::int32_t x, std::int32_t y);

// Change Image: applies ReplaceCellEdit.
DocumentEdit ReplaceCell(DocumentState& doc, int i, const PackedCell& replacement);

// Remove Image: applies EmptyCellEdit.
DocumentEdit EmptyCell(DocumentState& doc, int i);

// The frame editor's OK: applies SetFrameEdit. Refuses a file whose section
// offsets do not point where the frames and choreography sections really are.
DocumentEdit RewriteFrames(DocumentState& doc, int f, std::int32_t cell, std::int32_t x, std::int32_t y);

}  // namespace vkp
