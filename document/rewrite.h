// Edits written to the VKP file at once. Each builds the complete new file
// beside the old one and renames it into place: on any failure the file
// stays byte for byte as it was, the document stays open on it, and a
// VkpError says what failed. Each is refused on a read-only document
// ("PATH is read-only") and on a file that another program changed since it
// was read (FileChangedError, also when it changes while being copied).
// The new file keeps the old one's permissions, owner and group where it
// may; what it could not keep goes to the document's warning sink.
#pragma once

#include <cstdint>

#include "document/document_state.h"
#include "document/document_view.h"

namespace vkp {

struct PackedCell;

// Change Image: puts replacement in place of cell i (0 <= i < count), moves
// both section offsets by the change in size (as 32-bit words, wrapping), and reads the index again into
// freshly emptied lists with no selection restored (the caller selects i).
void ReplaceCell(DocumentState& doc, int i, const PackedCell& replacement, DocumentView& view);

// Remove Image: makes cell i empty (size 1, width 0, height and flags kept),
// moves both offsets and the cells section's trailing word by the change in
// size (wrapping), and reloads the index with ReloadIndex (the caller selects i).
void EmptyCell(DocumentState& doc, int i, DocumentView& view);

// The frame editor's OK: writes frame f back with the given cell, x and y and
// reloads the index with ReloadIndex. Refuses a file whose section offsets do
// not point where the frames and choreography sections really are.
void RewriteFrames(DocumentState& doc, int f, std::int32_t cell, std::int32_t x, std::int32_t y,
                   DocumentView& view);

}  // namespace vkp
