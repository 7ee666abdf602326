/*
 * Carries out a DocumentEdit as one atomic rewrite of the file. ApplyEdit takes the writer's lock,
 * has PlanEdit work out what really changes, and PatchesOf turns that plan into replacements at
 * byte offsets of the old file, which are merged with the old content into a new file that then
 * takes its place. After that the index is brought forward by the same plan, checked against the
 * new file and handed back to the document, and EditNews tells the observers. Patches, moves and
 * inverse are all derived from the index as it was before the edit, so they must be ready before
 * the index is moved on.
 */
#include "document/document_edit.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "base/vkp_error.h"
#include "document/atomic_file.h"
#include "document/document_state.h"
#include "document/file_lock.h"
#include "document/edit_plan.h"
#include "document/index_follow.h"
#include "document/patched_copy.h"

namespace vkp {
namespace {

// The file the rewrite replaces: for a document opened through a symbolic
// link, the file the link points to, so the link stays and leads to the new
// content.
std::filesystem::path RewriteTarget(const DocumentState& doc)
{
    // Renaming onto the link itself would replace the link with a plain file. The error codes keep
    // a failed lookup from throwing; a link that cannot be resolved falls back to the path as
    // opened.
    std::error_code ec;
    if (std::filesystem::is_symlink(doc.archivePath, ec)) {
        std::filesystem::path resolved = std::filesystem::canonical(doc.archivePath, ec);
        if (!ec) return resolved;
    }
    return doc.archivePath;
}

template <std::size_t N>
void Append(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

template <std::size_t N>
Patch PatchOf(std::uint64_t at, std::uint64_t length, const std::array<std::uint8_t, N>& bytes,
              std::span<const std::uint8_t> tail = {})
{
    // Stands for length old bytes at offset at giving way to bytes followed by tail; a length of 0
    // makes it an insertion. The tail is a view, so the data behind it must stay alive until the
    // patches are written.
    return Patch{at, length, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), tail};
}

// Patches in file order; one that starts where the last ends is joined to
// it, so a batch of records is one stretch of new bytes.
class PatchList {
public:
    // Patches must be added in file order, since only the last one is looked at for joining.
    void Add(Patch p)
    {
        if (!patches_.empty()) {
            Patch& last = patches_.back();
            // A tail is written after its patch's bytes, so a patch that has one cannot take more
            // bytes behind it, and a patch whose bytes are made while writing has none to extend.
            // Otherwise 32 bytes replaced at 100 and 32 at 132 become 64 replaced at 100. An
            // insertion at 132 joins too, adding new bytes but no old length.
            if (last.tail.empty() && last.madeSize == 0 && p.madeSize == 0 && last.at + last.length == p.at) {
                last.length += p.length;
                last.bytes.insert(last.bytes.end(), p.bytes.begin(), p.bytes.end());
                last.tail = p.tail;
                return;
            }
        }
        patches_.push_back(std::move(p));
    }
    std::vector<Patch> Take() { return std::move(patches_); }

private:
    std::vector<Patch> patches_;
};

std::span<const std::uint8_t> Bytes(const std::vector<std::uint8_t>& v) { return v; }

// Works from offsets of the old file throughout, so index must not follow the plan yet. The
// sections are taken in the order they lie in the file, which is what PatchList needs.
std::vector<Patch> PatchesOf(const ArchiveIndex& index, const EditPlan& plan)
{
    PatchList patches;
    // The file header and the cells section header lie side by side at the start, so a change to
    // either writes both as one patch.
    if (plan.fileHeaderChanges || plan.cells.headerChanges) {
        Patch head{0, kFirstCellOffset, {}};
        head.bytes.reserve(kFirstCellOffset);
        Append(head.bytes, Encode(plan.fileHeader));
        Append(head.bytes, Encode(plan.cells.header));
        patches.Add(std::move(head));
    }

    // Cells.
    auto cellAt = [&](int i) {
        // The position just past the last cell is valid here: a cell appended at the end goes in
        // where the frames section starts.
        return i < index.CellCount() ? index.CellOffset(static_cast<std::size_t>(i)) : index.framesSectionAt;
    };
    auto cellLength = [&](int i) {
        return CellHeader::kSize + static_cast<std::uint64_t>(index.cells[static_cast<std::size_t>(i)].size);
    };
    auto changedCell = [&](const CellChange& c) {
        // With new data the whole old record gives way, and the new one may have another size.
        // Without it just the header's bytes are replaced and the data in the file stays
        // untouched.
        const std::uint64_t at = cellAt(c.before);
        if (c.data)
            patches.Add(PatchOf(at, cellLength(c.before), Encode(c.header), Bytes(*c.data)));
        else
            patches.Add(PatchOf(at, CellHeader::kSize, Encode(c.header)));
    };
    if (plan.cells.Restructures()) {
        // The walk goes through inserted, removed and kept cells in file order, and next steps
        // through changedCells alongside it. This works because changed cells are kept cells
        // listed in ascending order of their old position; one out of order would hold up all that
        // follow.
        std::size_t next = 0;
        WalkSection(
            plan.cells,
            [&](std::size_t k, int before) {
                const CellContent& cell = *plan.cells.inserted[k].value;
                patches.Add(PatchOf(cellAt(before), 0, Encode(cell.header), Bytes(cell.data)));
            },
            [&](int old) { patches.Add(Patch{cellAt(old), cellLength(old), {}}); },
            [&](int old, int) {
                if (next < plan.changedCells.size() && plan.changedCells[next].before == old)
                    changedCell(plan.changedCells[next++]);
            });
    } else {
        for (const CellChange& c : plan.changedCells) changedCell(c);
    }

    // Frames.
    if (plan.frames.headerChanges) patches.Add(PatchOf(index.framesSectionAt, SectionHeader::kSize, Encode(plan.frames.header)));
    auto frameAt = [&](int f) { return index.FrameOffset(static_cast<std::size_t>(f)); };
    if (plan.frames.Restructures()) {
        // The same stepping as for the cells: a changed frame is written when the walk reaches it
        // among the kept ones, which keeps the patches in file order.
        std::size_t next = 0;
        WalkSection(
            plan.frames,
            [&](std::size_t k, int before) {
                patches.Add(PatchOf(frameAt(before), 0, Encode(*plan.frames.inserted[k].value)));
            },
            [&](int old) { patches.Add(Patch{frameAt(old), FrameRecord::kSize, {}}); },
            [&](int old, int) {
                if (next < plan.changedFrames.size() && plan.changedFrames[next].before == old)
                    patches.Add(PatchOf(frameAt(old), FrameRecord::kSize, Encode(*plan.changedFrames[next++].value)));
            });
    } else {
        // Each run of frames that follow one another is one patch, its
        // records encoded as they are written.
        const ChangedFrames& changed = plan.changedFrames;
        // Changed frames at 4, 5, 6 and 9 give two patches, one of three records at frame 4 and
        // one of a single record at frame 9.
        for (std::size_t first = 0, end = 0; first < changed.size(); first = end) {
            for (end = first + 1; end < changed.size() && changed[end].before == changed[end - 1].before + 1;) ++end;
            const std::uint64_t length = FrameRecord::kSize * std::uint64_t{end - first};
            Patch run{frameAt(changed[first].before), length, {}};
            // The run's bytes are not held here but produced when the patch is written, so a
            // change to very many frames needs no second copy of them. The plan has to outlive the
            // patches for this; ApplyEdit keeps it until its end.
            run.madeSize = length;
            run.make = changed.Maker(first);
            patches.Add(std::move(run));
        }
    }

    // Choreography.
    if (plan.choreography.headerChanges)
        patches.Add(PatchOf(index.choreographySectionAt, SectionHeader::kSize, Encode(plan.choreography.header)));
    if (plan.choreography.Restructures() || !plan.changedChoreography.empty()) {
        // These records vary in length, so their offsets come from a table with one entry more
        // than there are records. The extra entry gives the last record its length and an appended
        // record its place.
        const std::vector<std::uint64_t> at = ChoreographyOffsets(index);
        auto length = [&](int r) { return at[static_cast<std::size_t>(r) + 1] - at[static_cast<std::size_t>(r)]; };
        for (const auto& c : plan.changedChoreography)
            patches.Add(Patch{at[static_cast<std::size_t>(c.before)], length(c.before), *c.value});
        if (plan.choreography.Restructures())
            WalkSection(
                plan.choreography,
                [&](std::size_t k, int before) {
                    patches.Add(Patch{at[static_cast<std::size_t>(before)], 0, *plan.choreography.inserted[k].value});
                },
                [&](int old) { patches.Add(Patch{at[static_cast<std::size_t>(old)], length(old), {}}); },
                [](int, int) {});
    }
    return patches.Take();
}

// Whether a section's change is one run of records taken out and put back
// elsewhere, unchanged: told to observers as a move. Returns the run's
// first and last position before and the first position after.
template <class Record, class Same>
std::optional<std::array<int, 3>> MoveOf(const SectionPlan<Record>& plan, Same same)
{
    // Both the removed and the inserted positions must be unbroken runs of the same length, with
    // equal records in the same order. Records 2 and 3 removed and put back at 5 and 6 give {2, 3,
    // 5}. Anything else gives no value and is told as removals and insertions.
    const std::size_t n = plan.removed.size();
    if (n == 0 || n != plan.inserted.size()) return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
        if (plan.removed[k] != plan.removed[0] + static_cast<int>(k)) return std::nullopt;
        if (plan.inserted[k].at != plan.inserted[0].at + static_cast<int>(k)) return std::nullopt;
        if (!same(plan.removed[k], *plan.inserted[k].value)) return std::nullopt;
    }
    return std::array<int, 3>{plan.removed.front(), plan.removed.back(), plan.inserted.front().at};
}

// Calls report(first, last) for each run of consecutive positions.
template <class Positions, class Position, class Report>
void ForEachRun(const Positions& positions, Position position, Report report)
{
    // Positions must be ascending. 3, 4 and 7 are reported as (3, 4) and (7, 7); an empty list
    // reports nothing.
    auto it = positions.begin();
    while (it != positions.end()) {
        const int first = position(*it);
        int last = first;
        for (++it; it != positions.end() && position(*it) == last + 1; ++it) last = position(*it);
        report(first, last);
    }
}

}  // namespace

void RequireFramesWhereTheHeaderSays(const DocumentState& doc)
{
    // The comparison is made in 64 bits, so an offset word that has wrapped around does not match
    // the place the walk found and is refused.
    const ArchiveIndex& index = doc.index;
    const std::int64_t framesOffset = index.fileHeader.framesOffset;
    const std::int64_t choreographyOffset = index.fileHeader.choreographyOffset;
    if (framesOffset != static_cast<std::int64_t>(index.framesSectionAt) ||
        choreographyOffset != static_cast<std::int64_t>(index.choreographySectionAt))
        throw VkpError(doc.archivePath,
                       "Cannot write the frames of " + doc.archivePath.string() +
                           ": its header places the frames section at byte " + std::to_string(framesOffset) +
                           " and the choreography section at byte " + std::to_string(choreographyOffset) +
                           ", but they lie at bytes " + std::to_string(index.framesSectionAt) + " and " +
                           std::to_string(index.choreographySectionAt) + "; nothing was changed");
}

std::int32_t MovedWord(std::int32_t value, std::int64_t d)
{
    // Adding as unsigned makes the wrap well defined, where signed overflow would not be.
    // 2147483640 moved by 16 becomes -2147483640, and moving that by -16 gives 2147483640 again.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(d));
}

DocumentEdit& DocumentEdit::Then(const DocumentEdit& other)
{
    // Checked before anything is merged, so this edit is unchanged when it throws. An edit that
    // merely sets a section's count word counts as restructuring here and is refused as well.
    if (Restructures() || other.Restructures())
        throw std::logic_error("DocumentEdit::Then joins only edits that insert and remove nothing");
    for (const auto& [i, cell] : other.cells) cells.Set(i, cell);
    if (other.cellsTrailing) cellsTrailing = other.cellsTrailing;
    for (const auto& [f, frame] : other.frames) frames.Set(f, frame);
    for (const auto& [i, id] : other.cellIds) cellIds.Set(i, id);
    return *this;
}

// Tells the observers what an applied plan changed (the document's index
// already follows it).
class EditNews {
public:
    // Worked out before the index follows the edit and used after it, because recognising a move
    // needs the old records, which are gone from the index by the time observers are told.
    struct Moves {
        std::optional<std::array<int, 3>> cells, frames, choreography;
    };

    static Moves Find(const ArchiveIndex& index, const EditPlan& plan)
    {
        Moves m;
        m.cells = MoveOf(plan.cells, [&](int old, const CellContent& cell) {
            // A cell that got a new id on the way still counts as moved, so the new id is put into
            // the old header before the two are compared. When the plan does not hold the cell's
            // old data the bytes cannot be compared, and the change is told as a removal and an
            // insertion.
            const auto data = plan.oldCellData.find(old);
            CellHeader was = index.cells[static_cast<std::size_t>(old)];
            was.id = cell.header.id;
            return data != plan.oldCellData.end() && was == cell.header && data->second == cell.data;
        });
        m.frames = MoveOf(plan.frames, [&](int old, const FrameRecord& frame) {
            return index.frames[static_cast<std::size_t>(old)] == frame;
        });
        m.choreography = MoveOf(plan.choreography, [&](int old, const RawRecord& record) {
            return ChoreographyRecordBytes(index, static_cast<std::size_t>(old)) == record;
        });
        return m;
    }

    static void Tell(const DocumentState& doc, const EditPlan& plan, const Moves& moves)
    {
        // For cells and frames, removals, insertions and moves are told before replacements,
        // because a replacement is named by its position after the edit, which holds for an
        // observer once it has followed the restructuring.
        Restructured(doc, Section::Cells, plan.cells, moves.cells);
        ForEachRun(plan.changedCells, [](const CellChange& c) { return c.after; }, [&doc](int first, int last) {
            doc.NotifyObservers([&](DocumentObserver& o) { o.OnCellsChanged(doc, first, last); });
        });
        Restructured(doc, Section::Frames, plan.frames, moves.frames);
        ForEachRun(plan.changedFrames, [](const auto& c) { return c.after; }, [&doc](int first, int last) {
            doc.NotifyObservers([&](DocumentObserver& o) { o.OnFramesChanged(doc, first, last); });
        });
        // A choreography record replaced is told as taken out and put back.
        ForEachRun(plan.changedChoreography, [](const auto& c) { return c.after; }, [&doc](int first, int last) {
            doc.NotifyObservers([&](DocumentObserver& o) {
                o.OnRecordsRemoved(doc, Section::Choreography, first, last);
                o.OnRecordsInserted(doc, Section::Choreography, first, last);
            });
        });
        Restructured(doc, Section::Choreography, plan.choreography, moves.choreography);
    }

private:
    template <class Record>
    static void Restructured(const DocumentState& doc, Section section, const SectionPlan<Record>& plan,
                             const std::optional<std::array<int, 3>>& move)
    {
        // A move takes the place of both the removals and the insertions, so observers can carry
        // over what they hold for those records.
        if (move) {
            doc.NotifyObservers([&](DocumentObserver& o) { o.OnRecordsMoved(doc, section, (*move)[0], (*move)[1], (*move)[2]); });
            return;
        }
        // Removals are told from the last run to the first, so that the positions of runs still to
        // come stay valid. With 2, 3 and 7 removed, observers hear 7 first and then 2 to 3.
        // Insertions go the other way: they are named by final positions, and each run is right
        // once the earlier ones are in place.
        std::vector<std::pair<int, int>> runs;
        ForEachRun(plan.removed, [](int r) { return r; }, [&runs](int first, int last) { runs.emplace_back(first, last); });
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            doc.NotifyObservers([&](DocumentObserver& o) { o.OnRecordsRemoved(doc, section, run->first, run->second); });
        ForEachRun(plan.inserted, [](const auto& i) { return i.at; }, [&](int first, int last) {
            doc.NotifyObservers([&](DocumentObserver& o) { o.OnRecordsInserted(doc, section, first, last); });
        });
    }
};

DocumentEdit ApplyEdit(DocumentState& doc, const DocumentEdit& edit, const ApplyOptions& options)
{
    doc.RequireWritable();
    // Held until the new file is in place and read back: another writer
    // waits, then finds the file changed.
    const FileLock lock = doc.LockForWriting();

    // What really changes, what it replaces and the new headers, worked out
    // once; the patches view the new bytes in edit, not copied.
    EditPlan plan = PlanEdit(doc, edit, options.inverse, options.knownCellData);
    // Leaves before any file is created: an edit that matches the present content costs no
    // rewrite, tells nobody and returns an empty inverse.
    if (plan.Empty()) return {};
    std::vector<Patch> patches = PatchesOf(doc.index, plan);
    // Must come before the index is moved out of the document below, as must the inverse, since
    // both read the old records from it.
    const EditNews::Moves moves = EditNews::Find(doc.index, plan);
    DocumentEdit inverse = options.inverse ? InverseOf(doc.index, plan) : DocumentEdit{};

    // Besides confirming that the file is still the one indexed, this keeps its status: the block
    // size guides the copying and Commit gets the whole of it.
    const struct stat original = doc.RequireUnchanged();
    // Lives until the new file is read back: it holds the new file's lock.
    AtomicFileWriter writer(doc.Io(), RewriteTarget(doc), doc.Warnings());
    WritePatched(writer, {doc.Io(), doc.FileDescriptor(), doc.FileSize(), doc.archivePath.string()}, patches,
                 static_cast<std::uint64_t>(original.st_blksize));
    // Swapping with an empty vector releases the memory, which clear() is not bound to do.
    std::vector<Patch>().swap(patches);  // written: their bytes are not held through the read back
    // What was copied is the file indexed only if it did not change meanwhile.
    doc.RequireUnchanged();
    // Done ahead of Commit, so the new file has its attributes by the time it appears under the
    // old name.
    writer.KeepAttributesOf(doc.FileDescriptor());
    writer.Commit(original);

    // The index follows the edit; the new file is only checked, not walked.
    const std::uint64_t newSize = static_cast<std::uint64_t>(static_cast<std::int64_t>(doc.FileSize()) + plan.SizeChange());
    // The new content is in place from here on, so a failure can no longer be answered by leaving
    // the old file as it was. The error is therefore reworded to say that the change was written,
    // keeping the path and offset of the original.
    try {
        // The document has no usable index from this move until AdoptRewrite hands the followed
        // one back, so nothing in between may look at doc.index.
        ArchiveIndex followed = std::move(doc.index_);
        FollowEdit(followed, plan);
        // Taken from the index after it has followed the edit, because the changed records are
        // read back at their offsets in the new file.
        const std::vector<ExpectedBytes> readBack = RecordsToReadBack(followed, plan);
        doc.AdoptRewrite(std::move(followed), newSize, readBack);
    } catch (const VkpError& e) {
        throw VkpError(e.path(), "The change was written, but reading the file again failed: " + e.sentence(),
                       e.offset());
    }
    // Comes after the document has taken over the new file, so observers that look at it while
    // being told see the new records at the positions named.
    EditNews::Tell(doc, plan, moves);
    return inverse;
}

}  // namespace vkp
