// The records of a VKP file as stable text, one line per record, for
// reading by eye and for `git diff` (as a textconv): the file header, each
// section header, each cell (its header words and a hash of its data), each
// frame (all ten words), each choreography record (its header words and a
// hash of its payload), and the bytes after the last record (their count
// and hash). A change to one record changes its own line and no other,
// apart from the header's offsets when a section moves.
//
//   header preserved 000102030405060708090a0b0c0d0e0f1011121314151617 frames-offset 1064 choreography-offset 1116
//   cells leading 0 count 2 trailing 0
//   cell 0 id 0 size 989 width 24 height 24 flags 0 data xxh3:4fd1b2f8a3e6c907
//   frames leading 0 count 1 trailing 0
//   frame 0 id 0 words 0 0 0 0 0 cell 1 x -12 y 4 trailing 0
//   choreography leading 0 count 1 trailing 0
//   choreography 0 id 0 size 48 words 0 0 0 0 0 columns 2 payload 5 words xxh3:0b5c3d2e1f4a6978
//   after-records 0 bytes
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/vkp_format.h"
#include "document/io_ops.h"

namespace vkp {

// The XXH3 64-bit hash of bytes as "xxh3:" and 16 lower-case hex digits.
std::string HashText(std::span<const std::uint8_t> bytes);

// The words of each record as its dump line shows them, after the line's
// first words ("frame 3 "): "id 3 words 0 0 0 0 0 cell 1 x -12 y 4 trailing 0".
std::string FrameWords(const FrameRecord& frame);
std::string SectionWords(const SectionHeader& section);      // "leading 0 count 2 trailing 0"
std::string ChoreographyWords(const ChoreographyHeader& header);  // "id 0 size 48 words 0 0 0 0 0 columns 2"
std::string PreservedHex(const FileHeader& header);          // the 24 bytes, 48 hex digits

using DumpLineSink = std::function<void(const std::string& line)>;

// Walks the first length bytes of the open file fd (read from path) from its start, in
// order, reading it once in large pieces (never holding it whole), and
// gives each line of its dump to line as the walk reaches it. Refuses the
// files that ParseIndex refuses, with the same VkpError (a record that runs
// past the end, a cell whose size is below 1), after the lines of the
// records before it; throws VkpError as well when a read fails or the file
// turns out shorter than length (those name path).
void DumpRecords(IoOps& io, int fd, std::uint64_t length, const std::filesystem::path& path,
                 const DumpLineSink& line);

}  // namespace vkp
