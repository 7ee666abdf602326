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

// A header word that follows the cells (both section offsets, and the cells
// section's trailing word that Remove Image moves) moved by d as a 32-bit
// word, wrapping around. The walk, not the offsets, finds the sections, so
// a file whose offsets were junk keeps working; and on a file past 2 GiB
// whose offsets had already wrapped this gives the true values back.
std::int32_t MovedWord(std::int32_t value, std::int64_t d);

// Frames are written where the header says they are; anywhere else they
// would overwrite other records. Throws VkpError, naming both offsets, when
// the header's section offsets do not point where the walk found the frames
// and choreography sections (ApplyEdit refuses to write frames then).
void RequireFramesWhereTheHeaderSays(const DocumentState& doc);

// Writes edit to the open file in one atomic rewrite: the new file is built
// beside the old one and renamed into place. Where the file system can
// share blocks between files, the unchanged start of the file (all of it
// for an edit that changes no cell's size) is shared, not copied, and only
// the changed bytes are written; elsewhere it is copied. Both section
// offsets of the file header move by the sum of the changes in cell size.
// Changes that match what the file already holds are left out; when nothing
// is left, nothing is written and nothing is told. On success the
// document's index follows the edit (FollowEdit) and the new file is
// checked by its length and the changed records read back; the observers
// hear which cells and frames changed, and the result is the inverse edit
// (the raw bytes the rewrite replaced).
//
// The offsets move as 32-bit words, wrapping around; the new file keeps the
// old one's permissions, owner and group where it may, and what it could
// not keep goes to the document's warning sink.
//
// Throws VkpError, leaving the file byte for byte as it was and the
// document open on it, when: no file is open or it is read-only; a
// position names no cell or frame; a cell's data is not exactly its size (or
// the size is below 1); frames are changed while the header's section
// offsets do not point where the frames and choreography sections lie; or a
// write fails. Throws FileChangedError when another program changed the
// file since it was read (checked before the old bytes are read, before
// writing and before the new file is put in place). If the file was
// written but cannot be read again or does not hold what was written, the
// document is closed (observers hear it) and a VkpError says so.
DocumentEdit ApplyEdit(DocumentState& doc, const DocumentEdit& edit);

}  // namespace vkp
