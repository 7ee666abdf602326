// The index of a VKP file: copies of every header and record, read from the
// start of the file in sequence, and where each section was found.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "document/io_ops.h"
#include "base/vkp_format.h"

namespace vkp {

struct ArchiveIndex {
    FileHeader fileHeader;
    SectionHeader cellSection;
    SectionHeader frameSection;
    SectionHeader choreographySection;
    std::vector<CellHeader> cells;                        // by position
    std::vector<FrameRecord> frames;                      // by position
    std::vector<ChoreographyHeader> choreography;         // by position
    std::vector<std::vector<std::uint8_t>> payloads;      // raw payload words of each choreography record

    // Where the walk found things. Cells lie one after another from
    // kFirstCellOffset, so where each lies follows from the sizes of those
    // before it: only the offset of every kCellsPerMark-th cell is kept
    // (cellMarks[k] that of cell k * kCellsPerMark), and CellOffset adds the
    // rest.
    static constexpr std::size_t kCellsPerMark = 32;
    std::vector<std::uint64_t> cellMarks;
    std::uint64_t framesSectionAt = 0;        // frames SectionHeader as walked
    std::uint64_t choreographySectionAt = 0;  // choreography SectionHeader as walked
    std::uint64_t endOfRecords = 0;           // just past the last choreography record

    // The offset of cell i's CellHeader; its data follows 20 bytes on.
    std::uint64_t CellOffset(std::size_t i) const
    {
        std::uint64_t at = cellMarks[i / kCellsPerMark];
        for (std::size_t j = i - i % kCellsPerMark; j < i; ++j)
            at += CellHeader::kSize + static_cast<std::uint64_t>(cells[j].size);
        return at;
    }
    // Sets the marks of every cell from cell `from` on from the cells'
    // sizes (after cells were changed, inserted or removed there).
    void MarkCellsFrom(std::size_t from);

    // Where frame f's record lies (or would lie, for f one past the last).
    std::uint64_t FrameOffset(std::size_t f) const
    {
        return framesSectionAt + SectionHeader::kSize + FrameRecord::kSize * std::uint64_t{f};
    }

    // Counts of the records actually held (a negative count reads as none).
    int CellCount() const { return static_cast<int>(cells.size()); }
    int FrameCount() const { return static_cast<int>(frames.size()); }
    int ChoreographyCount() const { return static_cast<int>(choreography.size()); }

    friend bool operator==(const ArchiveIndex&, const ArchiveIndex&) = default;

    // The data bytes of cell i, exactly its size bytes.
    std::span<const std::uint8_t> CellData(std::span<const std::uint8_t> file, int i) const;
};

// Reads the index of a whole file held in memory. Refuses a damaged file
// with a VkpError naming the byte offset: a header, a cell's data or a
// choreography payload that runs past the end of the file, or a cell whose
// size is below 1. Everything else is read as it stands. Bytes after the last
// choreography record are never looked at.
ArchiveIndex ParseIndex(std::span<const std::uint8_t> file);

// The same walk over the first length bytes of an open file, read with
// positioned reads: where records lie far apart, the headers and records
// only, each with a read of at most a few hundred bytes, while the data of
// every cell is passed over unread; where they lie close together, the file
// read through in large pieces, by another thread a few pieces ahead of the
// walk where more than one may work (WorkerThreads), so io's Pread must be
// safe to call from another thread. Besides the refusals of ParseIndex,
// throws VkpError when a read fails or the file turns out shorter than length.
ArchiveIndex ReadIndex(IoOps& io, int fd, std::uint64_t length);

// The same walks keeping no records, for a look at a file of any size in
// little memory: each cell goes to visit (its position, the offset of its
// header, the header) as the walk passes it; the result holds the file and
// section headers and where the walk found the sections, but no cells,
// frames or choreography records. The refusals are those of ParseIndex and
// ReadIndex; cells visited before a refusal were visited.
using CellVisitor = std::function<void(int position, std::uint64_t headerAt, const CellHeader& cell)>;
ArchiveIndex ParseSections(std::span<const std::uint8_t> file, const CellVisitor& visit);
ArchiveIndex ReadSections(IoOps& io, int fd, std::uint64_t length, const CellVisitor& visit);

}  // namespace vkp
