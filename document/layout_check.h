// The layout check of a VKP file: everything that ties its counts, sizes,
// offsets and line tables together, reported as a list of problems rather
// than refused at the first one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/io_ops.h"

namespace vkp {

struct LayoutProblem {
    std::string message;  // a sentence naming the cell or section it is about
    std::uint64_t offset; // where in the file the problem lies

    // The problem as one line: the message and " (at byte offset N)".
    std::string Text() const;
};

// Checks a whole file held in memory, in file order:
// - a file the index walk refuses (a header, cell or payload that runs past
//   the end, a cell size below 1): that one problem, nothing after it;
// - the file header's frames and choreography offsets against where the
//   walk found those sections;
// - for every cell that is not empty, its line table: L entries (L is the
//   width of a column-major cell, the height of a row-major one, and must
//   be at least 1) that fit in the cell's data, entry 0 equal to 4 x L,
//   entries not decreasing and lying inside the cell's lines;
// - for a cell whose line table is sound, every line whose packets yield
//   another number of pixels than the cell's line length.
// An empty list means the file is sound.
std::vector<LayoutProblem> CheckLayout(std::span<const std::uint8_t> file);

// The same check of the first length bytes of an open file, read as the
// walk passes them: it holds no more of the file than its largest cell and
// a window of 1 MiB, whatever the file's size. A read that fails ends the
// check with that one problem, as a refusal of the walk does.
std::vector<LayoutProblem> CheckLayout(IoOps& io, int fd, std::uint64_t length);

}  // namespace vkp
