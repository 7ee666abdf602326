// Edits that change the structure of the open file: cells and frames
// inserted, removed and moved, and a new empty file. Frames name cells by
// position, so every edit that moves cells renumbers the frames that name
// them; a cell whose position changes gets its new position as id; frame
// ids and the words the editor does not interpret are never renumbered.
// Each builds a DocumentEdit and writes nothing (apply it with ApplyEdit).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/vkp_error.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "image/picture_file.h"

namespace vkp {

// Removing cells that frames still name, with no cell named for them
// instead: the frames are listed, ascending.
class CellsInUseError : public VkpError {
public:
    CellsInUseError(const std::filesystem::path& path, const std::string& sentence, std::vector<int> frames)
        : VkpError(path, sentence), frames_(std::move(frames))
    {
    }
    const std::vector<int>& Frames() const { return frames_; }

private:
    std::vector<int> frames_;
};

// Inserts cells at positions at, at+1, ... (0 <= at <= count: at count they
// are appended). Each keeps its header but for the id, which becomes its
// position. Cells after them move up, frames naming position at or above
// it name the cell k places further (saturating at the int32 bound), and
// the cells section's trailing word moves by the section's change in size.
DocumentEdit InsertCellsEdit(const DocumentState& doc, int at, std::vector<CellContent> cells);

// A picture packed as a new cell: row lines, or column lines when
// columnMajor (flags 1). Errors name path.
CellContent NewCellContent(const Picture& picture, bool columnMajor, const std::filesystem::path& path);

// The picture file at path, read as Change Image reads it (ReadPictureFile,
// which says what it throws), packed as a new cell. note receives what its
// colours call for saying.
CellContent ReadNewCell(IoOps& io, const std::filesystem::path& path, const PictureReadOptions& options,
                        bool columnMajor, ColourNote* note = nullptr);

// Removes the cells at positions (any order; each named once). Frames
// naming a removed cell are refused with CellsInUseError, unless retarget
// names a cell (by its position before the change, not itself removed)
// they should name instead; every frame naming a cell above a removed
// position names it by its new position (frames naming no cell keep naming
// none; negative numbers stay).
DocumentEdit RemoveCellsEdit(const DocumentState& doc, std::span<const int> positions,
                             std::optional<int> retarget = std::nullopt);

// As RemoveCellsEdit, but the frames that name a removed cell are removed
// too (never refused for them).
DocumentEdit RemoveCellsAndTheirFramesEdit(const DocumentState& doc, std::span<const int> positions);

// Moves cell from to position to (both of 0..count-1): the cells between
// shift by one, and frames naming any cell whose position changed follow it.
DocumentEdit MoveCellEdit(const DocumentState& doc, int from, int to);

// Moving the records at positions (any order; each named once) one place
// up (towards 0) or down: each run of consecutive positions swaps places
// with the record just before (after) it; a run already at the start (end)
// of the section stays. The positions of those records after the move, in
// the order given.
std::vector<int> PositionsMovedByOne(std::span<const int> positions, int count, bool up);

// Moves the cells at positions one place up or down, as PositionsMovedByOne
// says; frames naming a cell whose position changed follow it.
DocumentEdit MoveCellsByOneEdit(const DocumentState& doc, std::span<const int> positions, bool up);

// Inserts a frame at position at (0 <= at <= count) naming cell at x, y: a
// copy of frame like (by default the frame before at, or frame 0 when at
// is 0) with its cell, x and y set; in a file without frames every other
// word is 0 and its id is its position.
DocumentEdit InsertFrameEdit(const DocumentState& doc, int at, std::int32_t cell, std::int32_t x, std::int32_t y,
                             std::optional<int> like = std::nullopt);

// Removes the frames at positions (any order; each named once).
DocumentEdit RemoveFramesEdit(const DocumentState& doc, std::span<const int> positions);

// Moves frame from to position to (both of 0..count-1), unchanged.
DocumentEdit MoveFrameEdit(const DocumentState& doc, int from, int to);

// Moves the frames at positions one place up or down, unchanged, as
// PositionsMovedByOne says.
DocumentEdit MoveFramesByOneEdit(const DocumentState& doc, std::span<const int> positions, bool up);

// Inserts copies of the frames at positions (any order; each named once),
// all ten words each, in list order right after the last of them.
DocumentEdit DuplicateFramesEdit(const DocumentState& doc, std::span<const int> positions);

// The bytes of a file with no records: the 32-byte file header (24 zero
// bytes and the offsets of the frames and choreography sections) and three
// empty section headers.
std::vector<std::uint8_t> EmptyArchiveBytes();

// Writes EmptyArchiveBytes to a new file at path, flushed to disk. Refuses
// (VkpError naming it) when anything exists at path already, and leaves
// nothing behind when writing fails.
void CreateEmptyArchive(IoOps& io, const std::filesystem::path& path);

}  // namespace vkp
