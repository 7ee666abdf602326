#include "document/index_follow.h"

#include <algorithm>

#include "document/edit_plan.h"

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

// The records of a section in their new order: those kept (copied by
// keep(old)) and those inserted (made by insert(k)).
template <class Record, class Out, class Keep, class Insert>
std::vector<Out> Restructured(const SectionPlan<Record>& plan, Keep keep, Insert insert)
{
    std::vector<Out> out;
    out.reserve(static_cast<std::size_t>(plan.countAfter));
    WalkSection(
        plan, [&](std::size_t k, int) { out.push_back(insert(k)); }, [](int) {},
        [&](int old, int) { out.push_back(keep(old)); });
    return out;
}

}  // namespace

void FollowEdit(ArchiveIndex& index, const EditPlan& plan)
{
    const std::int64_t cellsEnd = plan.cellsSizeChange, framesEnd = cellsEnd + plan.framesSizeChange,
                       end = framesEnd + plan.choreographySizeChange;
    index.fileHeader = plan.fileHeader;
    index.cellSection = plan.cells.header;
    index.frameSection = plan.frames.header;
    index.choreographySection = plan.choreography.header;

    // Cells: the headers, then the offsets from the first that moves.
    std::size_t firstMoved = index.cells.size();
    if (plan.cells.Restructures()) {
        index.cells = Restructured<CellContent, CellHeader>(
            plan.cells, [&](int old) { return index.cells[static_cast<std::size_t>(old)]; },
            [&](std::size_t k) { return plan.cells.inserted[k].value->header; });
        index.cellOffsets.resize(index.cells.size());
        firstMoved = 0;
    }
    for (const CellChange& c : plan.changedCells) {
        const auto slot = static_cast<std::size_t>(c.after);
        if (c.data && c.header.size != index.cells[slot].size) firstMoved = std::min(firstMoved, slot);
        index.cells[slot] = c.header;
    }
    for (std::size_t i = firstMoved; i < index.cells.size(); ++i)
        index.cellOffsets[i] = i == 0 ? kFirstCellOffset
                                      : index.cellOffsets[i - 1] + CellHeader::kSize +
                                            static_cast<std::uint64_t>(index.cells[i - 1].size);
    index.framesSectionAt = Moved(index.framesSectionAt, cellsEnd);

    if (plan.frames.Restructures())
        index.frames = Restructured<FrameRecord, FrameRecord>(
            plan.frames, [&](int old) { return index.frames[static_cast<std::size_t>(old)]; },
            [&](std::size_t k) { return *plan.frames.inserted[k].value; });
    for (const auto& c : plan.changedFrames) index.frames[static_cast<std::size_t>(c.after)] = *c.value;
    index.choreographySectionAt = Moved(index.choreographySectionAt, framesEnd);

    auto header = [](const RawRecord& r) { return DecodeChoreographyHeader(r.data()); };
    auto payload = [](const RawRecord& r) {
        return std::vector<std::uint8_t>(r.begin() + ChoreographyHeader::kSize, r.end());
    };
    if (plan.choreography.Restructures()) {
        index.payloads = Restructured<RawRecord, std::vector<std::uint8_t>>(
            plan.choreography, [&](int old) { return std::move(index.payloads[static_cast<std::size_t>(old)]); },
            [&](std::size_t k) { return payload(*plan.choreography.inserted[k].value); });
        index.choreography = Restructured<RawRecord, ChoreographyHeader>(
            plan.choreography, [&](int old) { return index.choreography[static_cast<std::size_t>(old)]; },
            [&](std::size_t k) { return header(*plan.choreography.inserted[k].value); });
    }
    for (const auto& c : plan.changedChoreography) {
        index.choreography[static_cast<std::size_t>(c.after)] = header(*c.value);
        index.payloads[static_cast<std::size_t>(c.after)] = payload(*c.value);
    }
    index.endOfRecords = Moved(index.endOfRecords, end);
}

std::vector<ExpectedBytes> RecordsToReadBack(const ArchiveIndex& followed, const EditPlan& plan)
{
    std::vector<ExpectedBytes> records;
    records.reserve(4 + plan.changedCells.size() + plan.cells.inserted.size() + plan.changedFrames.size() +
                    plan.frames.inserted.size());
    ExpectedBytes head = At(0, Encode(followed.fileHeader));
    const auto section = Encode(followed.cellSection);
    head.bytes.insert(head.bytes.end(), section.begin(), section.end());
    records.push_back(std::move(head));
    auto cell = [&](int i) {
        const auto slot = static_cast<std::size_t>(i);
        records.push_back(At(followed.cellOffsets[slot], Encode(followed.cells[slot])));
    };
    for (const CellChange& c : plan.changedCells) cell(c.after);
    for (const auto& i : plan.cells.inserted) cell(i.at);
    records.push_back(At(followed.framesSectionAt, Encode(followed.frameSection)));
    auto frame = [&](int f) {
        records.push_back(At(followed.FrameOffset(static_cast<std::size_t>(f)), Encode(followed.frames[static_cast<std::size_t>(f)])));
    };
    for (const auto& c : plan.changedFrames) frame(c.after);
    for (const auto& i : plan.frames.inserted) frame(i.at);
    records.push_back(At(followed.choreographySectionAt, Encode(followed.choreographySection)));
    if (!plan.changedChoreography.empty() || !plan.choreography.inserted.empty()) {
        const std::vector<std::uint64_t> at = ChoreographyOffsets(followed);
        auto record = [&](int r) {
            const auto slot = static_cast<std::size_t>(r);
            records.push_back(At(at[slot], Encode(followed.choreography[slot])));
        };
        for (const auto& c : plan.changedChoreography) record(c.after);
        for (const auto& i : plan.choreography.inserted) record(i.at);
    }
    std::stable_sort(records.begin(), records.end(), [](const ExpectedBytes& a, const ExpectedBytes& b) { return a.at < b.at; });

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
