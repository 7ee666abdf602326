// Changes to many frames at once, each built as one DocumentEdit so that
// applying it is one atomic rewrite (and one undo step). Frames whose
// values would not change are left out of the edit; when none changes the
// edit is empty.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/vkp_format.h"
#include "document/document_edit.h"
#include "document/document_state.h"

namespace vkp {

// A frame's cell and offsets.
struct FramePlacement {
    std::int32_t cell = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const FramePlacement&, const FramePlacement&) = default;
};

// New values for one frame; a field left empty keeps the frame's value.
struct FrameChange {
    int frame = 0;
    std::optional<std::int32_t> cell;
    std::optional<std::int32_t> x;
    std::optional<std::int32_t> y;
};

// The frame editor's Guess Both for a cell: the cell stands centred above
// the origin, X = -(width / 2) and Y = -height (width / 2 rounded towards
// zero), held at the signed 32-bit limits.
std::int32_t GuessX(const CellHeader& cell);
std::int32_t GuessY(const CellHeader& cell);

// The edit that applies every change, each as the frame editor's OK on that
// frame would. Throws VkpError when a change names no frame of the open
// document. A frame named twice takes the later change.
DocumentEdit FrameChangesEdit(const DocumentState& doc, std::span<const FrameChange> changes);
// Adds one change to edit as FrameChangesEdit does (edit built in order of
// frames costs no more than appending).
void PutFrameChange(DocumentEdit& edit, const DocumentState& doc, const FrameChange& change);

// Paste Offsets: X and Y of every listed frame.
DocumentEdit PasteOffsetsEdit(const DocumentState& doc, std::span<const int> frames, std::int32_t x, std::int32_t y);
// Paste Cell and Offsets: cell, X and Y of every listed frame.
DocumentEdit PastePlacementEdit(const DocumentState& doc, std::span<const int> frames, const FramePlacement& placement);

// Centre Selected: Guess Both for every listed frame with its own cell's
// width and height. Frames whose cell number names no cell of the document
// are left alone and counted in withoutCell.
struct CentreEdit {
    DocumentEdit edit;
    int withoutCell = 0;
};
CentreEdit CentreFramesEdit(const DocumentState& doc, std::span<const int> frames);

// Shift Selected: dx and dy added to X and Y of every listed frame, held at
// the signed 32-bit limits.
DocumentEdit ShiftFramesEdit(const DocumentState& doc, std::span<const int> frames, std::int32_t dx, std::int32_t dy);

}  // namespace vkp
