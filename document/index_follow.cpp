#include "document/index_follow.h"

#include <algorithm>
#include <span>

#include "document/edit_plan.h"

namespace vkp {
namespace {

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
        firstMoved = 0;
    }
    for (const CellChange& c : plan.changedCells) {
        const auto slot = static_cast<std::size_t>(c.after);
        if (c.data && c.header.size != index.cells[slot].size) firstMoved = std::min(firstMoved, slot);
        index.cells[slot] = c.header;
    }
    // A mark that follows a cell whose size changed moves.
    index.MarkCellsFrom(firstMoved + 1);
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
    // Which records, by where they lie: a few bytes each, so that an edit
    // of a million records holds its records' bytes once (in the stretches
    // built below), not once more each in a buffer of its own.
    enum class Kind : std::uint8_t { Head, Cell, FrameSection, Frame, ChoreographySection, Choreography };
    struct Wanted {
        std::uint64_t at;
        Kind kind;
        int slot;
    };
    std::vector<Wanted> records;
    records.reserve(4 + plan.changedCells.size() + plan.cells.inserted.size() + plan.frames.inserted.size());
    records.push_back({0, Kind::Head, 0});
    const auto cell = [&](int i) { records.push_back({followed.CellOffset(static_cast<std::size_t>(i)), Kind::Cell, i}); };
    for (const CellChange& c : plan.changedCells) cell(c.after);
    for (const auto& i : plan.cells.inserted) cell(i.at);
    records.push_back({followed.framesSectionAt, Kind::FrameSection, 0});
    const auto frame = [&](int f) { records.push_back({followed.FrameOffset(static_cast<std::size_t>(f)), Kind::Frame, f}); };
    for (const auto& i : plan.frames.inserted) frame(i.at);
    records.push_back({followed.choreographySectionAt, Kind::ChoreographySection, 0});
    if (!plan.changedChoreography.empty() || !plan.choreography.inserted.empty()) {
        const std::vector<std::uint64_t> at = ChoreographyOffsets(followed);
        const auto record = [&](int r) { records.push_back({at[static_cast<std::size_t>(r)], Kind::Choreography, r}); };
        for (const auto& c : plan.changedChoreography) record(c.after);
        for (const auto& i : plan.choreography.inserted) record(i.at);
    }
    std::stable_sort(records.begin(), records.end(), [](const Wanted& a, const Wanted& b) { return a.at < b.at; });

    // Records that follow one another are read back in one read: a batch of
    // frames with their section header is one stretch of the file.
    const auto sizeOf = [](Kind kind) -> std::uint64_t {
        switch (kind) {
        case Kind::Head: return FileHeader::kSize + SectionHeader::kSize;
        case Kind::Cell: return CellHeader::kSize;
        case Kind::Frame: return FrameRecord::kSize;
        case Kind::Choreography: return ChoreographyHeader::kSize;
        default: return SectionHeader::kSize;
        }
    };
    std::vector<ExpectedBytes> stretches;
    std::vector<std::uint64_t> lengths;  // of each stretch, so each is sized once
    for (std::uint64_t end = 0; const Wanted& r : records) {
        if (lengths.empty() || end != r.at) lengths.push_back(0);
        lengths.back() += sizeOf(r.kind);
        end = r.at + sizeOf(r.kind);
    }
    stretches.reserve(lengths.size());
    const auto append = [](std::vector<std::uint8_t>& out, const auto& bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    for (const Wanted& r : records) {
        if (stretches.empty() || stretches.back().at + stretches.back().bytes.size() != r.at) {
            stretches.push_back({r.at, {}});
            stretches.back().bytes.reserve(static_cast<std::size_t>(lengths[stretches.size() - 1]));
        }
        std::vector<std::uint8_t>& out = stretches.back().bytes;
        const auto slot = static_cast<std::size_t>(r.slot);
        switch (r.kind) {
        case Kind::Head:
            append(out, Encode(followed.fileHeader));
            append(out, Encode(followed.cellSection));
            break;
        case Kind::Cell: append(out, Encode(followed.cells[slot])); break;
        case Kind::FrameSection: append(out, Encode(followed.frameSection)); break;
        case Kind::Frame: append(out, Encode(followed.frames[slot])); break;
        case Kind::ChoreographySection: append(out, Encode(followed.choreographySection)); break;
        case Kind::Choreography: append(out, Encode(followed.choreography[slot])); break;
        }
    }

    // Each run of changed frames that follow one another, made from the
    // plan's values as it is compared (a million frames are not held again).
    const ChangedFrames& changed = plan.changedFrames;
    for (std::size_t first = 0, end = 0; first < changed.size(); first = end) {
        for (end = first + 1; end < changed.size() && changed[end].after == changed[end - 1].after + 1;) ++end;
        ExpectedBytes run{followed.FrameOffset(static_cast<std::size_t>(changed[first].after)), {}};
        run.madeSize = FrameRecord::kSize * std::uint64_t{end - first};
        run.make = changed.Maker(first);
        stretches.push_back(std::move(run));
    }
    std::stable_sort(stretches.begin(), stretches.end(),
                     [](const ExpectedBytes& a, const ExpectedBytes& b) { return a.at < b.at; });
    return stretches;
}

}  // namespace vkp
