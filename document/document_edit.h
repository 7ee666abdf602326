// An edit of the open file as a value: any number of cells replaced by raw
// header fields and data bytes, a new value for the cells section's trailing
// word, and frames replaced whole. ApplyEdit writes all of it in one atomic
// rewrite and returns the edit that puts back what it replaced, byte for
// byte, so that applying the result restores the file as it was.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "base/vkp_format.h"

namespace vkp {

class DocumentState;

// A cell's new content: its header fields as they go into the file and
// exactly header.size bytes of data.
struct CellContent {
    CellHeader header;
    std::vector<std::uint8_t> data;

    friend bool operator==(const CellContent&, const CellContent&) = default;
};

struct DocumentEdit {
    std::map<int, CellContent> cells;            // by cell position
    std::optional<std::int32_t> cellsTrailing;   // the cells section's trailing word
    std::map<int, FrameRecord> frames;           // by frame position

    bool Empty() const { return cells.empty() && !cellsTrailing && frames.empty(); }

    // Adds other's changes; where both change the same thing, other's wins.
    // Applying a.Then(b) gives the file that applying a and then b gives.
    DocumentEdit& Then(const DocumentEdit& other);

    friend bool operator==(const DocumentEdit&, const DocumentEdit&) = default;
};

// Writes edit to the open file in one atomic rewrite: the new file is built
// beside the old one and renamed into place. Both section offsets of the
// file header move by the sum of the changes in cell size. Changes that
// match what the file already holds are left out; when nothing is left,
// nothing is written and nothing is told. On success the document reads the
// new file's index and tells its observers which cells and frames changed,
// and the result is the inverse edit (the raw bytes the rewrite replaced).
//
// Throws VkpError, leaving the file byte for byte as it was and the
// document open on it, when: no file is open; a position names no cell or
// frame; a cell's data is not exactly its size (or the size is below 1);
// an offset would leave what the file header can hold; frames are changed
// while the header's section offsets do not point where the frames and
// choreography sections lie; or a write fails. If the file was written but
// cannot be read again, the document is closed (observers hear it) and a
// VkpError says so.
DocumentEdit ApplyEdit(DocumentState& doc, const DocumentEdit& edit);

}  // namespace vkp
