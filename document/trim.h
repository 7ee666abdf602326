// Trim: the border lines of cells that hold only the background index cut
// off, and the frames that use each trimmed cell moved by what was cut at
// its left and top, so that every frame draws the sprite where it was. All
// of it is one DocumentEdit: one rewrite, one undo step.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/indexed_image.h"
#include "document/document_edit.h"
#include "document/document_state.h"

namespace vkp {

// The lines at each side of a picture that hold only the background index.
struct BackgroundMargins {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool allBackground = false;  // every pixel is background: nothing is left

    bool None() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    friend bool operator==(const BackgroundMargins&, const BackgroundMargins&) = default;
};

// The margins of picture (top row first) made only of background.
BackgroundMargins MarginsOf(const IndexedImage& picture, std::uint8_t background);

// Why a named cell was left as it is, byte for byte.
enum class TrimLeft {
    Tight,           // no border line is made only of background
    AllBackground,   // every pixel is background: trimming would leave nothing
    Empty,           // the cell holds no picture
};

struct CellTrim {
    int cell = 0;  // position
    std::int32_t oldWidth = 0;
    std::int32_t oldHeight = 0;
    BackgroundMargins margins;
    int framesMoved = 0;  // frames that use the cell and change
};

struct TrimPlan {
    DocumentEdit edit;                            // every trimmed cell and moved frame
    std::vector<CellTrim> trimmed;                // in the order first named
    std::vector<std::pair<int, TrimLeft>> left;   // cells left as they are, in the order first named
    int framesMoved = 0;
};

// Works out the trim of the cells at positions (each named once; a cell
// named again counts once), writing nothing. A trimmed cell is packed as
// Change Image packs a picture (its flags kept, id = position, the cells
// section's trailing word left as it is); the frames that use it move by the
// margins cut at its left and top, held at the signed 32-bit limits. Throws
// VkpError for a position that names no cell or a cell that cannot be read
// or unpacked, and FileChangedError when the file changed meanwhile.
TrimPlan PlanTrim(const DocumentState& doc, std::span<const int> positions, std::uint8_t background = 0);

// Why plan left the cell it names first as it is, and how many more it
// left: "cell 4 is left as it is: it holds only the background index 0 (2
// more of the cells named are left as they are too)"; empty when it left
// none.
std::string TrimLeftNote(const TrimPlan& plan, std::uint8_t background = 0);

}  // namespace vkp
