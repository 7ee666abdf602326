/*
 * Compares an edit with the open file's index to get a plan, and turns a plan back into the edit
 * that undoes it. PlanEdit takes cells, frames and choreography in turn: PlanSection checks the
 * removals and insertions, RequireKept refuses cells and frames both changed and removed, and
 * KeptPositions gives the cells and frames that change their new places. The size changes gathered
 * on the way then move the file header's offsets. The plan points into the edit's records, so the
 * edit must outlive it. InverseOf needs a plan made with withOldData.
 */
#include "document/edit_plan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base/vkp_error.h"
#include "document/document_state.h"

namespace vkp {
namespace {

// Maps positions of records that stay, taken in ascending order, across a
// list of gaps (positions that only one side has, ascending): rank j of the
// records that stay is position j + #{gaps g_k with g_k - k <= j}, because
// g_k - k never decreases.
class StepThrough {
public:
    explicit StepThrough(std::span<const int> gaps) : gaps_(gaps) {}
    // Ranks must not fall from call to call, for next_ only moves forward. With gaps 2 and 3, rank
    // 1 stays at 1, while rank 2 passes both gaps (2 - 0 <= 2 and 3 - 1 <= 2) and lands on 4.
    int Position(int rank)
    {
        while (next_ < gaps_.size() && gaps_[next_] - static_cast<int>(next_) <= rank) ++next_;
        return rank + static_cast<int>(next_);
    }
    // How many gaps lie before position (positions ascending across calls).
    int GapsBefore(int position)
    {
        while (counted_ < gaps_.size() && gaps_[counted_] < position) ++counted_;
        return static_cast<int>(counted_);
    }

private:
    std::span<const int> gaps_;
    std::size_t next_ = 0;
    std::size_t counted_ = 0;
};

// Maps positions before the edit of records that stay, ascending, to
// positions after it.
class KeptPositions {
public:
    KeptPositions(std::span<const int> removed, std::span<const int> inserted) : removed_(removed), inserted_(inserted) {}
    // Takes off the removed positions below before to get the rank among kept records, then steps
    // that rank over the insertions. With 1 removed and 0 inserted, 0 goes to 1, and 2 has rank 1
    // and goes to 2. A removed position must not be passed: it would get the next kept record's
    // place.
    int After(int before) { return inserted_.Position(before - removed_.GapsBefore(before)); }

private:
    StepThrough removed_;
    StepThrough inserted_;
};

template <class Record>
std::vector<int> InsertedPositions(const std::vector<InsertedRecord<Record>>& inserted)
{
    std::vector<int> at;
    at.reserve(inserted.size());
    for (const auto& r : inserted) at.push_back(r.at);
    return at;
}

std::string Noun(const char* one, int n) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

[[noreturn]] void NoRecord(const DocumentState& doc, const char* kind, int at, int count, const char* plural)
{
    throw VkpError(doc.archivePath, "There is no " + std::string(kind) + " " + std::to_string(at) + " in " +
                                        doc.archivePath.string() + " (it has " + std::to_string(count) + " " +
                                        plural + ")");
}

// Checks a section's removals and insertions and fills its plan; returns
// false when removals and insertions name the same positions (then they
// are replacements, and the plan's lists stay empty).
template <class Record>
bool PlanSection(const DocumentState& doc, const SectionChange<Record>& change, const SectionHeader& old, int count,
                 const char* kind, const char* plural, SectionPlan<Record>& plan)
{
    plan.countBefore = count;
    for (std::size_t k = 0; k < change.removed.size(); ++k) {
        const int at = change.removed[k];
        if (at < 0 || at >= count) NoRecord(doc, kind, at, count, plural);
        // An equal neighbour is refused too, so no position is removed twice; the binary searches
        // and stepping cursors depend on this strict order.
        if (k > 0 && change.removed[k - 1] >= at)
            throw VkpError(doc.archivePath, "The " + std::string(plural) + " to remove from " +
                                                doc.archivePath.string() + " are not in ascending order; nothing was changed");
    }
    plan.countAfter = count - static_cast<int>(change.removed.size()) + static_cast<int>(change.inserted.size());
    // Insertions are named by position after the edit, so the limit is countAfter. Three records
    // with one removed and two inserted make 4, so position 3 is allowed and 4 refused. Testing
    // the first and last entries is enough because the entries ascend.
    if (!change.inserted.empty() && (change.inserted.front().first < 0 || change.inserted.back().first >= plan.countAfter))
        throw VkpError(doc.archivePath, "Cannot insert " + std::string(kind) + " " +
                                            std::to_string(change.inserted.front().first < 0
                                                               ? change.inserted.front().first
                                                               : change.inserted.back().first) +
                                            " into " + doc.archivePath.string() + ": it would have " +
                                            Noun(kind, plan.countAfter) + "; nothing was changed");
    plan.header = old;
    // A count given by the edit wins even when no record moves. Without one, the old count word
    // stays unless the section restructures, which sets it to countAfter below.
    if (change.count) plan.header.count = *change.count;
    const bool same = change.removed.size() == change.inserted.size() &&
                      std::equal(change.removed.begin(), change.removed.end(), change.inserted.begin(),
                                 [](int r, const auto& i) { return r == i.first; });
    // Two empty lists count as the same too, so a result of false means that no record of the
    // section shifts.
    if (same) return false;
    plan.removed = change.removed;
    plan.inserted.reserve(change.inserted.size());
    for (const auto& [at, record] : change.inserted) plan.inserted.push_back({at, &record});
    if (!change.count) plan.header.count = plan.countAfter;
    return true;
}

// Searches removed by halving, so it may run only after PlanSection has checked the order. It gets
// the edit's own removals, not the plan's, so a cell replaced by a removal and an insertion cannot
// also be in edit.cells or edit.cellIds.
template <class Record>
void RequireKept(const DocumentState& doc, const PositionMap<Record>& changes, const std::vector<int>& removed,
                 const char* kind)
{
    for (const auto& entry : changes)
        if (std::binary_search(removed.begin(), removed.end(), entry.first))
            throw VkpError(doc.archivePath, "The " + std::string(kind) + " " + std::to_string(entry.first) + " of " +
                                                doc.archivePath.string() +
                                                " is both changed and removed by one edit; nothing was changed");
}

// The test for a size below 1 comes first, so a negative size is not converted to a huge unsigned
// one. Later sums take the header's size for the data's length, relying on this check.
void RequireCellSize(const DocumentState& doc, int at, const CellContent& cell)
{
    if (cell.header.size < 1 || cell.data.size() != static_cast<std::size_t>(cell.header.size))
        throw VkpError(doc.archivePath, "The new content of cell " + std::to_string(at) + " of " +
                                            doc.archivePath.string() + " holds " + std::to_string(cell.data.size()) +
                                            " bytes but its size says " + std::to_string(cell.header.size) +
                                            "; nothing was changed");
}

// The length is tested first because decoding reads a whole header from the record. The payload is
// counted in words of 4 bytes, so 3 words require kSize + 12 bytes.
void RequireChoreographyRecord(const DocumentState& doc, int at, const RawRecord& record)
{
    const bool whole = record.size() >= ChoreographyHeader::kSize &&
                       record.size() == ChoreographyHeader::kSize +
                                            4 * static_cast<std::size_t>(ChoreographyPayloadWords(
                                                    DecodeChoreographyHeader(record.data()).size));
    if (!whole)
        throw VkpError(doc.archivePath, "The new choreography record " + std::to_string(at) + " of " +
                                            doc.archivePath.string() + " holds " + std::to_string(record.size()) +
                                            " bytes, which is not a header and the payload its size gives; "
                                            "nothing was changed");
}

std::uint64_t RecordSize(const CellContent& c) { return CellHeader::kSize + c.data.size(); }
std::uint64_t RecordSize(const FrameRecord&) { return FrameRecord::kSize; }
std::uint64_t RecordSize(const RawRecord& r) { return r.size(); }

// Signed, since a section can shrink: removing a record of 100 bytes and inserting one of 40 gives
// -60. oldSize takes a position before the edit.
template <class Record, class OldSize>
std::int64_t SizeChangeOf(const SectionPlan<Record>& plan, OldSize oldSize)
{
    std::int64_t d = 0;
    for (const int r : plan.removed) d -= static_cast<std::int64_t>(oldSize(r));
    for (const auto& i : plan.inserted) d += static_cast<std::int64_t>(RecordSize(*i.value));
    return d;
}

}  // namespace

// The reverse of KeptPositions::After, but without state, so calls may come in any order. The
// insertions below after are taken off to get the rank; after must not itself be an inserted
// position.
int PositionBefore(int after, std::span<const int> removed, std::span<const int> inserted)
{
    const int rank = after - static_cast<int>(std::lower_bound(inserted.begin(), inserted.end(), after) - inserted.begin());
    // The rank-th position not removed.
    int lo = rank, hi = rank + static_cast<int>(removed.size());
    // Finds the smallest position with more than rank kept records up to and including it. With 1
    // removed and 0 inserted, after 2 has rank 1: mid 1 has one kept record up to it, which is not
    // enough, so lo becomes 2.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int kept = mid + 1 - static_cast<int>(std::upper_bound(removed.begin(), removed.end(), mid) - removed.begin());
        if (kept > rank) hi = mid; else lo = mid + 1;
    }
    return lo;
}

// The header flags count too, so an edit that alters only a count or the trailing word still has
// something to write.
bool EditPlan::Empty() const
{
    return !fileHeaderChanges && !cells.headerChanges && !frames.headerChanges && !choreography.headerChanges &&
           changedCells.empty() && !cells.Restructures() && changedFrames.empty() && !frames.Restructures() &&
           changedChoreography.empty() && !choreography.Restructures();
}

// Choreography changes count as well, though no frame alters; an edit of cells alone does not.
bool EditPlan::WritesFrames() const
{
    return !changedFrames.empty() || frames.Restructures() || !changedChoreography.empty() ||
           choreography.Restructures();
}

// Record r fills the bytes from entry r up to entry r + 1. An empty section still gives one entry,
// the end of its section header.
std::vector<std::uint64_t> ChoreographyOffsets(const ArchiveIndex& index)
{
    std::vector<std::uint64_t> at;
    at.reserve(index.choreography.size() + 1);
    std::uint64_t pos = index.choreographySectionAt + SectionHeader::kSize;
    for (std::size_t r = 0; r < index.choreography.size(); ++r) {
        at.push_back(pos);
        pos += ChoreographyHeader::kSize + index.payloads[r].size();
    }
    at.push_back(pos);
    return at;
}

RawRecord ChoreographyRecordBytes(const ArchiveIndex& index, std::size_t r)
{
    const auto head = Encode(index.choreography[r]);
    const std::vector<std::uint8_t>& payload = index.payloads[r];
    RawRecord bytes(head.size() + payload.size());
    std::copy(head.begin(), head.end(), bytes.begin());
    std::copy(payload.begin(), payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return bytes;
}

// known may be null. Cells found in it are not read again, and their bytes are moved out before
// the frames and choreography are checked, so the caller may lose them even when the edit is
// refused.
EditPlan PlanEdit(const DocumentState& doc, const DocumentEdit& edit, bool withOldData,
                  PositionMap<std::vector<std::uint8_t>>* known)
{
    const ArchiveIndex& index = doc.index;
    EditPlan plan;

    // Cells: replacements (and insertions at the positions removed) first
    // checked, then compared with the file.
    for (const auto& [i, cell] : edit.cells) {
        doc.RequireCell(i);
        RequireCellSize(doc, i, cell);
    }
    for (const auto& [i, id] : edit.cellIds) doc.RequireCell(i);
    for (const auto& [i, cell] : edit.cellRecords.inserted) RequireCellSize(doc, i, cell);
    const bool cellsMove =
        PlanSection(doc, edit.cellRecords, index.cellSection, index.CellCount(), "cell", "cells", plan.cells);
    RequireKept(doc, edit.cells, edit.cellRecords.removed, "cell");
    RequireKept(doc, edit.cellIds, edit.cellRecords.removed, "cell");

    // Every cell that may change, in order: replaced, or with a new id.
    PositionMap<const CellContent*> replacing;
    replacing.reserve(edit.cells.size() + (cellsMove ? 0 : edit.cellRecords.inserted.size()));
    for (const auto& [i, cell] : edit.cells) replacing.emplace(i, &cell);
    // Insertions at the removed positions join the replacements. None can clash with edit.cells,
    // for RequireKept has refused that.
    if (!cellsMove)
        for (const auto& [i, cell] : edit.cellRecords.inserted) replacing.emplace(i, &cell);
    std::vector<CellChange> candidates;
    candidates.reserve(replacing.size() + edit.cellIds.size());
    {
        auto r = replacing.begin();
        auto id = edit.cellIds.begin();
        // Merges two ascending lists so that a cell in both gives one candidate: replacements of 2
        // and 5 with new ids for 5 and 7 give 2, 5, 7. KeptPositions needs this order later.
        while (r != replacing.end() || id != edit.cellIds.end()) {
            const int i = r == replacing.end() ? id->first
                          : id == edit.cellIds.end() ? r->first
                                                     : std::min(r->first, id->first);
            const CellHeader& old = index.cells[static_cast<std::size_t>(i)];
            CellChange c{i, i, old, nullptr};
            if (r != replacing.end() && r->first == i) {
                c.header = r->second->header;
                c.data = &r->second->data;
                ++r;
            }
            // Comes after the replacement's header is taken, so an id from cellIds wins over the
            // replacement's own.
            if (id != edit.cellIds.end() && id->first == i) c.header.id = (id++)->second;
            candidates.push_back(c);
        }
    }

    // The old data: of every replaced or removed cell for an inverse, else
    // only of replaced cells whose header is as it was.
    std::vector<int> toRead;
    auto needsData = [&](int i) { return !known || !known->contains(i); };
    // A header that differs already proves the change, so the old bytes are needed only when it
    // matches or an inverse must restore them.
    for (const CellChange& c : candidates)
        if (c.data && (withOldData || c.header == index.cells[static_cast<std::size_t>(c.before)]) && needsData(c.before))
            toRead.push_back(c.before);
    // RequireKept has kept removed cells out of the candidates, so no position is listed twice;
    // the two runs only need sorting together.
    if (withOldData && cellsMove)
        for (const int i : plan.cells.removed)
            if (needsData(i)) toRead.push_back(i);
    std::sort(toRead.begin(), toRead.end());
    {
        std::vector<std::vector<std::uint8_t>> read = doc.ReadCellsData(toRead);
        plan.oldCellData.reserve(toRead.size());
        for (std::size_t k = 0; k < toRead.size(); ++k) plan.oldCellData.emplace(toRead[k], std::move(read[k]));
        // For an inverse, all of known is taken over, even cells the edit leaves alone; otherwise
        // only replaced cells. needsData kept known cells out of toRead, so no entry clashes.
        if (known)
            for (auto& [i, data] : *known)
                if (withOldData || replacing.contains(i)) plan.oldCellData.emplace(i, std::move(data));
    }

    const std::vector<int> cellsInserted = InsertedPositions(plan.cells.inserted);
    KeptPositions cellsAfter(plan.cells.removed, cellsInserted);
    for (CellChange& c : candidates) {
        const auto slot = static_cast<std::size_t>(c.before);
        const CellHeader& old = index.cells[slot];
        if (c.data && c.header == old) {
            // The entry must exist: a replaced cell with an unchanged header was either read above
            // or taken from known. Equal bytes make the replacement no change, and the next test
            // drops the cell.
            if (*c.data == plan.oldCellData.find(c.before)->second) c.data = nullptr;
        }
        if (!c.data && c.header == old) continue;
        // A size going from 100 to 140 adds 40. A new id alone leaves the length as it was.
        if (c.data) plan.cellsSizeChange += std::int64_t{c.header.size} - std::int64_t{old.size};
        c.after = cellsAfter.After(c.before);
        plan.changedCells.push_back(c);
    }
    plan.cellsSizeChange +=
        SizeChangeOf(plan.cells, [&](int r) { return CellHeader::kSize + std::uint64_t(index.cells[std::size_t(r)].size); });

    // Frames.
    for (const auto& [f, frame] : edit.frames) doc.RequireFrame(f);
    const bool framesMove [[maybe_unused]] =
        PlanSection(doc, edit.frameRecords, index.frameSection, index.FrameCount(), "frame", "frames", plan.frames);
    RequireKept(doc, edit.frames, edit.frameRecords.removed, "frame");
    {
        const std::vector<int> framesInserted = InsertedPositions(plan.frames.inserted);
        KeptPositions framesAfter(plan.frames.removed, framesInserted);
        // Calls must come with f ascending, as framesAfter requires. The stored address is that of
        // the edit's entry, so it outlives the merged list built below.
        auto consider = [&](int f, const FrameRecord& frame) {
            if (index.frames[static_cast<std::size_t>(f)] == frame) return;
            plan.changedFrames.push_back({f, framesAfter.After(f), &frame});
        };
        const bool allChange = std::none_of(edit.frames.begin(), edit.frames.end(), [&index](const auto& e) {
            return index.frames[static_cast<std::size_t>(e.first)] == e.second;
        });
        // Referring to the edit's list works only when no entry has to be dropped or shifted,
        // since that form reports one position as both before and after. An empty list qualifies
        // too.
        if (edit.frameRecords.inserted.empty() && !plan.frames.Restructures() && allChange) {
            plan.changedFrames.Refer(edit.frames);
        } else if (framesMove || edit.frameRecords.inserted.empty()) {
            plan.changedFrames.reserve(edit.frames.size());
            for (const auto& [f, frame] : edit.frames) consider(f, frame);
        } else {
            // Here the insertions are replacements at the removed positions, and have to be merged
            // with edit.frames into one ascending list.
            PositionMap<const FrameRecord*> all;
            all.reserve(edit.frames.size() + edit.frameRecords.inserted.size());
            for (const auto& [f, frame] : edit.frames) all.emplace(f, &frame);
            for (const auto& [f, frame] : edit.frameRecords.inserted) all.emplace(f, &frame);
            plan.changedFrames.reserve(all.size());
            for (const auto& [f, frame] : all) consider(f, *frame);
        }
    }
    plan.framesSizeChange = SizeChangeOf(plan.frames, [](int) { return FrameRecord::kSize; });

    // Choreography, as raw records.
    for (const auto& [r, record] : edit.choreographyRecords.inserted) RequireChoreographyRecord(doc, r, record);
    const bool choreographyMoves = PlanSection(doc, edit.choreographyRecords, index.choreographySection,
                                               index.ChoreographyCount(), "choreography record",
                                               "choreography records", plan.choreography);
    // Without moves the insertions are replacements, so before and after are the same position,
    // and records equal byte for byte are left out.
    if (!choreographyMoves)
        for (const auto& [r, record] : edit.choreographyRecords.inserted)
            if (ChoreographyRecordBytes(index, static_cast<std::size_t>(r)) != record) {
                plan.changedChoreography.push_back({r, r, &record});
                plan.choreographySizeChange +=
                    static_cast<std::int64_t>(record.size()) -
                    static_cast<std::int64_t>(ChoreographyHeader::kSize + index.payloads[static_cast<std::size_t>(r)].size());
            }
    plan.choreographySizeChange += SizeChangeOf(plan.choreography, [&](int r) {
        return ChoreographyHeader::kSize + index.payloads[static_cast<std::size_t>(r)].size();
    });

    // The headers, computed once.
    plan.fileHeader = index.fileHeader;
    // Frames follow the cells and choreography follows the frames, so cells growing by 40 with no
    // frame added or removed move both offsets by 40. The choreography's own change moves neither.
    plan.fileHeader.framesOffset = MovedWord(index.fileHeader.framesOffset, plan.cellsSizeChange);
    plan.fileHeader.choreographyOffset =
        MovedWord(index.fileHeader.choreographyOffset, plan.cellsSizeChange + plan.framesSizeChange);
    // Must precede the header comparison below, or a change of the trailing word alone would be
    // missed.
    if (edit.cellsTrailing) plan.cells.header.trailing = *edit.cellsTrailing;
    plan.fileHeaderChanges = !(plan.fileHeader == index.fileHeader);
    plan.cells.headerChanges = !(plan.cells.header == index.cellSection);
    plan.frames.headerChanges = !(plan.frames.header == index.frameSection);
    plan.choreography.headerChanges = !(plan.choreography.header == index.choreographySection);
    // Asked last, since only the finished changes tell whether frames or choreography are written.
    if (plan.WritesFrames()) RequireFramesWhereTheHeaderSays(doc);
    return plan;
}

// The inverse applies to the edited file, so changed records are keyed by their positions after
// the edit, while removed ones return at their old positions. Old cell data is moved out of plan,
// so one plan can give only one inverse.
DocumentEdit InverseOf(const ArchiveIndex& index, EditPlan& plan)
{
    DocumentEdit inverse;
    auto takeOldData = [&plan](int i) { return std::move(plan.oldCellData.find(i)->second); };
    for (const CellChange& c : plan.changedCells) {
        const CellHeader& old = index.cells[static_cast<std::size_t>(c.before)];
        // An entry without data differs from the old header only in its id, so restoring the id is
        // enough.
        if (c.data)
            inverse.cells.emplace(c.after, CellContent{old, takeOldData(c.before)});
        else
            inverse.cellIds.emplace(c.after, old.id);
    }
    if (plan.cells.header.trailing != index.cellSection.trailing) inverse.cellsTrailing = index.cellSection.trailing;
    for (const auto& i : plan.cells.inserted) inverse.cellRecords.removed.push_back(i.at);
    for (const int r : plan.cells.removed)
        inverse.cellRecords.inserted.emplace(r, CellContent{index.cells[static_cast<std::size_t>(r)], takeOldData(r)});
    // Given explicitly, because PlanSection would otherwise write the number of records held,
    // which may not be the old count word.
    if (plan.cells.header.count != index.cellSection.count) inverse.cellRecords.count = index.cellSection.count;

    inverse.frames.reserve(plan.changedFrames.size());
    for (const auto& c : plan.changedFrames) inverse.frames.emplace(c.after, index.frames[static_cast<std::size_t>(c.before)]);
    for (const auto& i : plan.frames.inserted) inverse.frameRecords.removed.push_back(i.at);
    for (const int r : plan.frames.removed) inverse.frameRecords.inserted.emplace(r, index.frames[static_cast<std::size_t>(r)]);
    if (plan.frames.header.count != index.frameSection.count) inverse.frameRecords.count = index.frameSection.count;

    // A changed choreography record goes back as a removal and an insertion
    // at its own position.
    for (const auto& c : plan.changedChoreography) {
        inverse.choreographyRecords.removed.push_back(c.after);
        inverse.choreographyRecords.inserted.emplace(c.after, ChoreographyRecordBytes(index, static_cast<std::size_t>(c.before)));
    }
    // PlanEdit lists changed choreography records only when none moves, so these insertions and
    // the changes above never mix, and the removals stay strictly ascending.
    for (const auto& i : plan.choreography.inserted) inverse.choreographyRecords.removed.push_back(i.at);
    for (const int r : plan.choreography.removed)
        inverse.choreographyRecords.inserted.emplace(r, ChoreographyRecordBytes(index, static_cast<std::size_t>(r)));
    if (plan.choreography.header.count != index.choreographySection.count)
        inverse.choreographyRecords.count = index.choreographySection.count;
    return inverse;
}

// Byte 0 of the maker is the start of change first, which must exist. It captures plain pointers,
// so the list must not grow while the maker is in use.
ByteMaker ChangedFrames::Maker(std::size_t first) const
{
    // Where the records lie, which stays put as long as the plan and the edit do.
    const Change* const listed = edit_ ? nullptr : listed_.data() + first;
    const std::pair<int, FrameRecord>* const entries =
        edit_ ? &*(edit_->begin() + static_cast<std::ptrdiff_t>(first)) : nullptr;
    return [listed, entries](std::uint64_t from, std::span<std::uint8_t> out) {
        for (std::size_t done = 0; done < out.size();) {
            const std::uint64_t at = from + done;
            // from may fall inside a record: at kSize + 3, k is 1 and skip is 3, so the first copy
            // takes the rest of that record and later rounds start at record bounds.
            const auto k = static_cast<std::size_t>(at / FrameRecord::kSize);
            const auto record = Encode(listed ? *listed[k].value : entries[k].second);
            const std::size_t skip = static_cast<std::size_t>(at % FrameRecord::kSize);
            const std::size_t n = std::min(record.size() - skip, out.size() - done);
            std::memcpy(out.data() + done, record.data() + skip, n);
            done += n;
        }
    };
}

}  // namespace vkp
