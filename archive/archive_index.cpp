/*
 * Turns the bytes of a VKP file into an ArchiveIndex in one forward pass: file header, cells,
 * frames, choreography records. ParseIndex drives a Walker whose position moves past each piece as
 * it is taken, so the order of the calls is the order of the file. A piece that would cross the
 * end of the file raises VkpError and no index is returned. Cell data is stepped over and only its
 * place noted, for CellData to find later in the same bytes, whereas choreography payloads are
 * copied into the index.
 */
#include "archive/archive_index.h"

#include <algorithm>
#include <string>

#include "archive/vkp_error.h"

namespace vkp {
namespace {

class Walker {
public:
    explicit Walker(std::span<const std::uint8_t> file) : file_(file) {}

    std::uint64_t Position() const { return pos_; }
    std::uint64_t Remaining() const { return file_.size() - pos_; }

    // Returns the next n bytes, or refuses the file naming what was cut.
    // The description is built only when the file is refused.
    template <class Describe>
    const std::uint8_t* Take(std::uint64_t n, Describe&& what)
    {
        // Compared with what is left, not as pos_ + n, which could wrap for a huge n. Since pos_
        // never passes the file size, Remaining() cannot underflow.
        if (n > Remaining())
            throw VkpError("The file is damaged: " + std::string(what()) + " runs past the end of the file (the file is " +
                               std::to_string(file_.size()) + " bytes long)",
                           pos_);
        const std::uint8_t* p = file_.data() + pos_;
        pos_ += n;
        return p;
    }

private:
    std::span<const std::uint8_t> file_;
    std::uint64_t pos_ = 0;
};

// The count comes from the file, so it is capped by the records that could still fit: a count of
// 2,000,000,000 with 4200 bytes left and 21-byte records reserves 200.
std::size_t RecordsToReserve(std::int32_t count, std::uint64_t remaining, std::uint64_t recordSize)
{
    if (count <= 0) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(count), remaining / recordSize));
}

}  // namespace

std::span<const std::uint8_t> ArchiveIndex::CellData(std::span<const std::uint8_t> file, int i) const
{
    // at() throws for an i out of range, a negative one included, before the unchecked cells[]
    // below is reached; ParseIndex fills both vectors in step.
    const std::uint64_t at = cellOffsets.at(static_cast<std::size_t>(i)) + CellHeader::kSize;
    return file.subspan(at, static_cast<std::size_t>(cells[static_cast<std::size_t>(i)].size));
}

ArchiveIndex ParseIndex(std::span<const std::uint8_t> file)
{
    ArchiveIndex index;
    Walker w(file);

    index.fileHeader = DecodeFileHeader(w.Take(FileHeader::kSize, [] { return "the file header"; }));
    index.cellSection = DecodeSectionHeader(w.Take(SectionHeader::kSize, [] { return "the cells section header"; }));

    const std::int32_t cellCount = index.cellSection.count;
    // The + 1 is the least data a cell may have, so the smallest cell takes 21 bytes.
    index.cells.reserve(RecordsToReserve(cellCount, w.Remaining(), CellHeader::kSize + 1));
    index.cellOffsets.reserve(index.cells.capacity());
    for (std::int32_t i = 0; i < cellCount; ++i) {
        const std::uint64_t at = w.Position();
        const auto name = [i] { return "cell " + std::to_string(i); };
        const CellHeader cell = DecodeCellHeader(w.Take(CellHeader::kSize, [&] { return "the header of " + name(); }));
        // Tested before the cast to unsigned, where -1 would become a huge length. The reported
        // offset, at + 4, is that of the size field, just after the id.
        if (cell.size < 1)
            throw VkpError("The file is damaged: " + name() + " has a data size of " + std::to_string(cell.size) +
                               ", below 1",
                           at + 4);
        w.Take(static_cast<std::uint64_t>(cell.size),
               [&] { return "the data of " + name() + " (" + std::to_string(cell.size) + " bytes)"; });
        index.cells.push_back(cell);
        index.cellOffsets.push_back(at);
    }

    // Found by walking the cells; the header's framesOffset is not consulted.
    index.framesSectionAt = w.Position();
    index.frameSection = DecodeSectionHeader(w.Take(SectionHeader::kSize, [] { return "the frames section header"; }));
    const std::int32_t frameCount = index.frameSection.count;
    index.frames.reserve(RecordsToReserve(frameCount, w.Remaining(), FrameRecord::kSize));
    for (std::int32_t i = 0; i < frameCount; ++i)
        index.frames.push_back(
            DecodeFrameRecord(w.Take(FrameRecord::kSize, [i] { return "frame record " + std::to_string(i); })));

    index.choreographySectionAt = w.Position();
    index.choreographySection =
        DecodeSectionHeader(w.Take(SectionHeader::kSize, [] { return "the choreography section header"; }));
    const std::int32_t choreographyCount = index.choreographySection.count;
    const std::size_t reserve = RecordsToReserve(choreographyCount, w.Remaining(), ChoreographyHeader::kSize);
    index.choreography.reserve(reserve);
    index.payloads.reserve(reserve);
    for (std::int32_t i = 0; i < choreographyCount; ++i) {
        const auto name = [i] { return "choreography record " + std::to_string(i); };
        const ChoreographyHeader header = DecodeChoreographyHeader(
            w.Take(ChoreographyHeader::kSize, [&] { return "the header of " + name(); }));
        // A size of 40 gives 40 / 4 - 7 = 3 words, so 12 bytes; a size below 32 gives none.
        const std::uint64_t payloadBytes = std::uint64_t(ChoreographyPayloadWords(header.size)) * 4;
        const std::uint8_t* payload = w.Take(payloadBytes, [&] { return "the payload of " + name(); });
        index.choreography.push_back(header);
        index.payloads.emplace_back(payload, payload + payloadBytes);
    }
    index.endOfRecords = w.Position();
    return index;
}

}  // namespace vkp
