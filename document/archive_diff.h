// What differs between two VKP files, record by record, as lines a person
// reads: the file header's words, each section header, each cell (its
// header words, and for two pictures of one size the rectangle of the
// pixels that differ), each frame (old words -> new words), each
// choreography record, the records only one file has, and the bytes after
// the last record. Records are compared by position, as the files hold
// them (a cell's id is its position, and frames name cells by position, so
// records that moved differ in their words anyway).
//
//   header: frames-offset 1064 -> 1080
//   cell 3: pixels differ in x 2..5 y 0..1 of 24x24
//   cell 4: size 24x24 -> 30x24
//   frame 7: id 7 words 0 0 0 0 0 cell 3 x 10 y 4 trailing 0 -> id 7 words 0 0 0 0 0 cell 3 x 12 y 4 trailing 0
//   frame 9: only in new.vkp: id 9 words 0 0 0 0 0 cell 1 x 0 y 0 trailing 0
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/archive_index.h"

namespace vkp {

// One of the files compared: its name as the lines give it ("only in
// NAME"), its bytes, and their index (ParseIndex).
struct DiffSide {
    std::string name;
    std::span<const std::uint8_t> bytes;
    const ArchiveIndex& index;
};

// The lines that say how b differs from a, in file order; none exactly when
// the two files are the same byte for byte. Cells whose data differ are
// unpacked (on every core); a cell that cannot be unpacked is said to
// differ in its data, with the reason.
std::vector<std::string> DiffArchives(const DiffSide& a, const DiffSide& b);

}  // namespace vkp
