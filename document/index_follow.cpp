#include "document/index_follow.h"

namespace vkp {
namespace {

template <std::size_t N>
ExpectedBytes At(std::uint64_t at, const std::array<std::uint8_t, N>& bytes)
{
    return {at, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// Moves an offset by d (the edit keeps every offset inside the new file).
std::uint64_t Moved(std::uint64_t offset, std::int64_t d)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + d);
}

}  // namespace

std::int64_t SizeChange(const ArchiveIndex& index, const DocumentEdit& change)
{
    std::int64_t d = 0;
    for (const auto& [i, cell] : change.cells)
        d += std::int64_t{cell.header.size} - std::int64_t{index.cells[static_cast<std::size_t>(i)].size};
    return d;
}

ArchiveIndex FollowEdit(const ArchiveIndex& index, const DocumentEdit& change)
{
    ArchiveIndex followed = index;
    const std::int64_t d = SizeChange(index, change);
    followed.fileHeader.framesOffset = MovedWord(index.fileHeader.framesOffset, d);
    followed.fileHeader.choreographyOffset = MovedWord(index.fileHeader.choreographyOffset, d);
    if (change.cellsTrailing) followed.cellSection.trailing = *change.cellsTrailing;

    // Each cell after a resized one moves by the sum of the changes before it.
    std::int64_t shift = 0;
    auto next = change.cells.begin();
    const std::size_t from = next == change.cells.end() ? index.cells.size() : static_cast<std::size_t>(next->first);
    for (std::size_t i = from; i < index.cells.size(); ++i) {
        followed.cellOffsets[i] = Moved(index.cellOffsets[i], shift);
        if (next != change.cells.end() && static_cast<std::size_t>(next->first) == i) {
            shift += std::int64_t{next->second.header.size} - std::int64_t{index.cells[i].size};
            followed.cells[i] = next->second.header;
            ++next;
        }
    }
    followed.framesSectionAt = Moved(index.framesSectionAt, d);
    followed.choreographySectionAt = Moved(index.choreographySectionAt, d);
    followed.endOfRecords = Moved(index.endOfRecords, d);
    for (const auto& [f, frame] : change.frames) followed.frames[static_cast<std::size_t>(f)] = frame;
    return followed;
}

std::vector<ExpectedBytes> RecordsToReadBack(const ArchiveIndex& followed, const DocumentEdit& change)
{
    std::vector<ExpectedBytes> records;
    records.reserve(4 + change.cells.size() + change.frames.size());
    ExpectedBytes head = At(0, Encode(followed.fileHeader));
    const auto section = Encode(followed.cellSection);
    head.bytes.insert(head.bytes.end(), section.begin(), section.end());
    records.push_back(std::move(head));
    for (const auto& [i, cell] : change.cells) {
        const auto slot = static_cast<std::size_t>(i);
        records.push_back(At(followed.cellOffsets[slot], Encode(followed.cells[slot])));
    }
    records.push_back(At(followed.framesSectionAt, Encode(followed.frameSection)));
    for (const auto& [f, frame] : change.frames)
        records.push_back(At(followed.framesSectionAt + SectionHeader::kSize +
                                 FrameRecord::kSize * static_cast<std::uint64_t>(f),
                             Encode(frame)));
    records.push_back(At(followed.choreographySectionAt, Encode(followed.choreographySection)));

    // Records that follow one another are read back in one read: a batch of
    // frames with their section header is one stretch of the file.
    std::vector<ExpectedBytes> stretches;
    stretches.reserve(records.size());
    for (ExpectedBytes& r : records) {
        if (!stretches.empty() && stretches.back().at + stretches.back().bytes.size() == r.at)
            stretches.back().bytes.insert(stretches.back().bytes.end(), r.bytes.begin(), r.bytes.end());
        else
            stretches.push_back(std::move(r));
    }
    return stretches;
}

}  // namespace vkp
