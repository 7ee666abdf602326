// Frames that follow their cell's picture. Frames place a cell's top-left
// corner, so a cell that gets a picture of another size, or loses a border,
// would be drawn shifted; moving the frames that use it by the right amount
// keeps the sprite where it was. The moves go into the same DocumentEdit as
// the pictures, so both are one rewrite and one undo step.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_edit.h"
#include "document/document_state.h"

namespace vkp {

// A move of every frame that uses a cell.
struct CellShift {
    int cell = 0;  // position
    std::int32_t dx = 0;
    std::int32_t dy = 0;
};

// Adds to edit every frame whose cell is one of the shifted cells, its X and
// Y moved by that cell's shift (held at the signed 32-bit limits) and its
// other fields as edit or the file has them. Frames whose cell number names
// no shifted cell are not touched; a cell shifted twice takes the later
// shift. Returns how many frames change.
int MoveFramesOfCells(const DocumentState& doc, std::span<const CellShift> shifts, DocumentEdit& edit);

// Which point of the sprite stays in place when its cell gets a picture of
// another size.
enum class Anchor {
    None,          // the frames stay: the picture's top-left corner takes the old one's place
    TopLeft,       // the same point, said for the frames: they move by (0, 0)
    Centre,
    BottomCentre,
};

// "none", "top-left", "centre", "bottom-centre" (also "center" and
// "bottom-center"); nothing for any other text.
std::optional<Anchor> ParseAnchor(std::string_view text);
std::string_view AnchorName(Anchor anchor);

// The move of the frames of a w1 x h1 cell that gets a w2 x h2 picture:
// (0, 0) for None and TopLeft, (floor((w1-w2)/2), floor((h1-h2)/2)) for
// Centre, (floor((w1-w2)/2), h1-h2) for BottomCentre, each held at the
// signed 32-bit limits.
CellShift AnchorShift(Anchor anchor, int cell, std::int32_t w1, std::int32_t h1, std::int32_t w2, std::int32_t h2);

// The shifts for every cell that edit gives a picture of another size than
// it has in the file: an empty cell, before or after, moves nothing.
std::vector<CellShift> AnchorShifts(const DocumentState& doc, Anchor anchor, const DocumentEdit& edit);

// AnchorShifts of edit, its frame moves added to edit (MoveFramesOfCells).
// Returns how many frames change.
int AnchorFrames(const DocumentState& doc, Anchor anchor, DocumentEdit& edit);

// "3 frames were moved to keep the sprite's bottom centre where it was.";
// empty when no frame moved.
std::string FramesMovedNote(int frames, Anchor anchor);

}  // namespace vkp
