// Frames' offsets as text, both ways: the list that vkptool set-frames reads
// (one "INDEX CELL X Y" line per frame, "=" keeping a value), the same lines
// printed for every frame, and the "CELL X Y" text of the editor's
// clipboard.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/vkp_format.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/frame_batch.h"

namespace vkp {

// One line of a frame list: frame index's new values (empty: "=", kept),
// from line `line` (counting from 1).
struct FrameListEntry {
    int line = 0;
    FrameChange change;
};

// Reads a frame list. Lines that are blank or whose first character after
// leading spaces and tabs is '#' are skipped; every other line is INDEX
// CELL X Y separated by spaces or tabs, each a decimal signed 32-bit
// number, CELL, X and Y each also "=". A line may end in "\r". Throws
// VkpError naming listName and the line for a line that does not read so.
std::vector<FrameListEntry> ParseFrameList(std::string_view text, const std::string& listName);
// The same reading, each entry given to visit in turn and none kept: a list
// of a million lines is checked, or applied, without holding its entries.
void ForEachFrameListEntry(std::string_view text, const std::string& listName,
                           const std::function<void(const FrameListEntry&)>& visit);
// A text read piece by piece: fills as much of the buffer as it has, and
// gives how many bytes it put there (none at the end).
using FrameListPieces = std::function<std::size_t(std::span<char>)>;
// The same reading of a text that comes in pieces, whose lines may be split
// between pieces: only the line being read is held.
void ForEachFrameListEntry(const FrameListPieces& read, const std::string& listName,
                           const std::function<void(const FrameListEntry&)>& visit);

// The edit that applies the list to the open document, as the frame
// editor's OK applied to each listed frame. Throws VkpError naming listName
// and the line for an INDEX that names no frame and for an INDEX listed a
// second time.
DocumentEdit FrameListEdit(const DocumentState& doc, const std::vector<FrameListEntry>& entries,
                           const std::string& listName);
// The same for the list's text, read as ParseFrameList reads it.
DocumentEdit FrameListEdit(const DocumentState& doc, std::string_view text, const std::string& listName);
// The same for a text read in pieces, from its start at each call of open
// (once, and again only to name the line that first listed a frame listed
// twice), which holds `entries` entries (the room the edit takes at once).
DocumentEdit FrameListEdit(const DocumentState& doc, const std::function<FrameListPieces()>& open,
                           std::size_t entries, const std::string& listName);

// "INDEX CELL X Y": the line of a frame list that gives frame index its
// current values.
std::string FrameListLine(int index, const FrameRecord& frame);

// "CELL X Y", and back: three decimal signed 32-bit numbers separated by
// spaces or tabs, white space around them allowed; anything else gives
// nothing.
std::string PlacementText(const FramePlacement& placement);
std::optional<FramePlacement> ParsePlacementText(std::string_view text);

}  // namespace vkp
