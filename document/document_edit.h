// An edit of the open file as a value: cells replaced by raw header fields
// and data bytes, a new value for the cells section's trailing word, frames
// replaced whole, and records of each of the three sections inserted and
// removed (a move is a removal and an insertion of the same record).
// ApplyEdit writes all of it in one atomic rewrite and returns the edit that
// puts back what it replaced, byte for byte, so that applying the result
// restores the file as it was.
//
// Positions: what happens to a record that stays (replaced, new id) names it
// by its position before the edit, as do removals; an inserted record is
// named by its position after the edit. Records that stay keep their order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/vkp_format.h"
#include "document/position_map.h"

namespace vkp {

class DocumentState;

// A cell's new content: its header fields as they go into the file and
// exactly header.size bytes of data.
struct CellContent {
    CellHeader header;
    std::vector<std::uint8_t> data;

    friend bool operator==(const CellContent&, const CellContent&) = default;
};

// One section's records inserted and removed.
template <class Record>
struct SectionChange {
    std::vector<int> removed;          // positions before the edit, ascending
    PositionMap<Record> inserted;      // positions after the edit
    std::optional<std::int32_t> count;  // the section's count word; by default
                                        // the number of records after the edit
                                        // when any is inserted or removed

    bool Empty() const { return removed.empty() && inserted.empty() && !count; }
    bool Restructures() const { return !removed.empty() || !inserted.empty(); }

    friend bool operator==(const SectionChange&, const SectionChange&) = default;
};

// A choreography record as it lies in the file: its 32-byte header and its
// payload words.
using RawRecord = std::vector<std::uint8_t>;

struct DocumentEdit {
    PositionMap<CellContent> cells;              // cells that stay, replaced
    std::optional<std::int32_t> cellsTrailing;   // the cells section's trailing word
    PositionMap<FrameRecord> frames;             // frames that stay, replaced
    PositionMap<std::int32_t> cellIds;           // new ids of cells that stay
    SectionChange<CellContent> cellRecords;
    SectionChange<FrameRecord> frameRecords;
    SectionChange<RawRecord> choreographyRecords;

    bool Empty() const
    {
        return cells.empty() && !cellsTrailing && frames.empty() && cellIds.empty() && cellRecords.Empty() &&
               frameRecords.Empty() && choreographyRecords.Empty();
    }
    // True when records are inserted or removed (or a count word is set).
    bool Restructures() const { return !cellRecords.Empty() || !frameRecords.Empty() || !choreographyRecords.Empty(); }

    // Adds other's changes; where both change the same thing, other's wins.
    // Applying a.Then(b) gives the file that applying a and then b gives.
    // Only for edits that insert and remove nothing (throws
    // std::logic_error otherwise).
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

// How ApplyEdit is asked to work.
struct ApplyOptions {
    // Whether to build the inverse edit. A caller that will not keep it
    // (a one-shot command) saves reading and holding the replaced bytes.
    bool inverse = true;
    // The data of cells at positions the edit replaces or removes, already
    // read from the file (an undo reads them for its fingerprint); those are
    // not read again (their bytes are moved out). Cells not named here are
    // read from the file.
    PositionMap<std::vector<std::uint8_t>>* knownCellData = nullptr;
};

// Writes edit to the open file in one atomic rewrite: the new file is built
// beside the old one and renamed into place. Where the file system can
// share blocks between files, the unchanged start of the file (all of it
// for an edit that changes no record's size) is shared, not copied, and only
// the changed bytes are written; elsewhere it is copied. Both section
// offsets of the file header move by the change in size of the sections
// before them (as 32-bit words, wrapping around), and each section's count
// word follows its records when records are inserted or removed.
// Changes that match what the file already holds are left out (a removal
// and an insertion at the same positions count as replacements); when
// nothing is left, nothing is written and nothing is told. On success the
// document's index follows the edit and the new file is checked by its
// length and the changed records read back; the observers hear which
// records changed, were removed and were inserted, and the result is the
// inverse edit (the raw bytes the rewrite replaced), or an empty edit when
// options.inverse is false.
//
// The new file keeps the old one's permissions, owner and group where it
// may, and what it could not keep goes to the document's warning sink.
//
// Throws VkpError, leaving the file byte for byte as it was and the
// document open on it, when: no file is open or it is read-only; a
// position names no record (removals and changes name records before the
// edit, insertions places after it; a record that is removed cannot also
// be changed); a cell's data is not exactly its size (or the size is below
// 1); a choreography record is not exactly its header and the payload its
// size gives; frame or choreography records are changed, inserted or
// removed while the header's section offsets do not point where the frames
// and choreography sections lie; or a write fails. Throws FileChangedError
// when another program changed the file since it was read (checked before
// the old bytes are read, before writing and before the new file is put in
// place). If the file was written but cannot be read again or does not hold
// what was written, the document is closed (observers hear it) and a
// VkpError says so.
DocumentEdit ApplyEdit(DocumentState& doc, const DocumentEdit& edit, const ApplyOptions& options = {});

}  // namespace vkp
