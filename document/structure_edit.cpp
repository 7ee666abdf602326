/*
 * Turns a request to insert, remove, move or copy records into a DocumentEdit, working from the
 * index of the open document. Positions are checked first; then the records to take out are listed
 * by their old positions, and those to put in are keyed by the positions they will have
 * afterwards. Cells that merely shift get a new id, and frames whose cell number changes get a
 * changed record, both keyed by old position. A move is therefore a removal plus an insertion. The
 * last two functions stand apart: they lay out a file without records and write it to a new path.
 */
#include "document/structure_edit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/saturating.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/cell_files.h"
#include "document/edit_builders.h"
#include "document/unique_fd.h"

namespace vkp {
namespace {

// Sorting puts equal positions side by side, so comparing neighbours finds repeats: 5, 2, 5
// becomes 2, 5, 5 and is refused at the third entry. Callers depend on the strictly ascending
// result for their binary searches and for finding runs.
std::vector<int> Sorted(const DocumentState& doc, std::span<const int> positions, bool cells)
{
    std::vector<int> sorted(positions.begin(), positions.end());
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        cells ? doc.RequireCell(sorted[k]) : doc.RequireFrame(sorted[k]);
        if (k > 0 && sorted[k] == sorted[k - 1])
            throw VkpError(doc.archivePath, std::string(cells ? "Cell " : "Frame ") + std::to_string(sorted[k]) +
                                                " is named twice; nothing was changed");
    }
    return sorted;
}

// The upper bound is inclusive because at names a gap, not a record: with 4 records, 4 means after
// the last one.
void RequirePlace(const DocumentState& doc, int at, int count, const char* plural)
{
    doc.RequireOpen();
    if (at < 0 || at > count)
        throw VkpError(doc.archivePath, "Cannot insert at position " + std::to_string(at) + " of " +
                                            doc.archivePath.string() + ": it has " + std::to_string(count) + " " +
                                            plural + ", so a new one goes at 0 to " + std::to_string(count));
}

// Gives every cell that stays and whose position changes its new position
// as id: after(old) is its new position.
template <class After>
void RenumberCells(const DocumentState& doc, DocumentEdit& edit, int first, int last, After after)
{
    // Both ends are inclusive, and a first above last does nothing, which callers use for empty
    // gaps.
    for (int i = first; i <= last; ++i) {
        const int now = after(i);
        // A cell that stays in place keeps its stored id even if that differs from its position. A
        // shifted cell that already carries the right id needs no entry.
        if (now != i && doc.index.cells[static_cast<std::size_t>(i)].id != now) edit.cellIds.emplace(i, now);
    }
}

// Points every frame at the cell cellAfter(cell) gives, where that differs.
template <class CellAfter>
void RenumberFrames(const DocumentState& doc, DocumentEdit& edit, CellAfter cellAfter)
{
    const auto& frames = doc.index.frames;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const std::int32_t now = cellAfter(frames[f].cell);
        if (now == frames[f].cell) continue;
        // The whole record is copied so that its other words survive; the key is the frame's
        // position before the edit.
        FrameRecord changed = frames[f];
        changed.cell = now;
        edit.frames.emplace(static_cast<int>(f), changed);
    }
}

std::string FrameList(const std::vector<int>& frames)
{
    // A long list is cut short: the error keeps every frame for the caller.
    constexpr std::size_t kNamed = 10;
    // Ten frames are all named, but eleven give nine names "and 2 more", so the text never ends in
    // "and 1 more".
    const std::size_t named = frames.size() > kNamed ? kNamed - 1 : frames.size();
    std::string s;
    for (std::size_t k = 0; k < named; ++k) {
        if (k > 0) s += k + 1 == frames.size() ? " and " : ", ";
        s += std::to_string(frames[k]);
    }
    if (named < frames.size()) s += " and " + std::to_string(frames.size() - named) + " more";
    return s;
}

// Widened before adding, so a size near the int32 bound cannot overflow.
std::int64_t RecordBytes(const CellHeader& h) { return std::int64_t{CellHeader::kSize} + h.size; }

}  // namespace

DocumentEdit InsertCellsEdit(const DocumentState& doc, int at, std::vector<CellContent> cells)
{
    const int count = doc.index.CellCount();
    RequirePlace(doc, at, count, "cells");
    const int k = static_cast<int>(cells.size());
    DocumentEdit edit;
    if (k == 0) return edit;
    std::int64_t grown = 0;
    for (int n = 0; n < k; ++n) {
        CellContent& cell = cells[static_cast<std::size_t>(n)];
        // The ids given here are final positions: three cells inserted at 2 become 2, 3 and 4.
        cell.header.id = at + n;
        // Taken before the cell is moved from on the next line.
        grown += RecordBytes(cell.header);
        edit.cellRecords.inserted.emplace(at + n, std::move(cell));
    }
    edit.cellsTrailing = MovedWord(doc.index.cellSection.trailing, grown);
    // The range is empty when appending, as no cell then lies at or after at.
    RenumberCells(doc, edit, at, count - 1, [k](int i) { return i + k; });
    // Inserting 2 cells at 3 turns a frame's cell 3 into 5 and leaves 2 alone. Negative numbers
    // are below at and so stay too.
    RenumberFrames(doc, edit, [at, k](std::int32_t c) { return c >= at ? SaturatingAdd(c, k) : c; });
    return edit;
}

CellContent NewCellContent(const Picture& picture, bool columnMajor, const std::filesystem::path& path)
{
    const std::int32_t flags = columnMajor ? kColumnMajorFlag : 0;
    try {
        // The id 0 is provisional; InsertCellsEdit replaces it with the cell's position.
        return CellContentOf(PackCell(picture, 0, flags), 0, flags);
    } catch (const VkpError& e) {
        // Rethrown to put the picture's path in front of the reason, while keeping the offset the
        // first error carried.
        throw VkpError(path, path.string() + " cannot be used: " + e.sentence(), e.offset());
    }
}

namespace {

// What becomes of the frames that name a removed cell.
enum class Users { Refused, Retargeted, Removed };

// Shared by both kinds of removal, which differ in policy. The checks that can refuse the request
// come before the edit is built.
DocumentEdit RemoveCells(const DocumentState& doc, std::span<const int> positions, std::optional<int> retarget,
                         Users policy)
{
    doc.RequireOpen();
    const std::vector<int> removed = Sorted(doc, positions, true);
    auto isRemoved = [&](std::int32_t c) { return std::binary_search(removed.begin(), removed.end(), c); };
    // Counts the removed cells before c, which is how far c moves down. With 2 and 5 removed, cell
    // 4 becomes 3 and cell 7 becomes 5; a negative number has none before it and stays.
    auto below = [&](std::int32_t c) {
        return static_cast<std::int32_t>(std::lower_bound(removed.begin(), removed.end(), c) - removed.begin());
    };
    if (retarget) {
        doc.RequireCell(*retarget);
        if (isRemoved(*retarget))
            throw VkpError(doc.archivePath, "Cell " + std::to_string(*retarget) + " of " + doc.archivePath.string() +
                                                " cannot take the frames of the removed cells: it is removed too; "
                                                "nothing was changed");
    }
    // Collected in file order, so the list is ascending, as both the error and the frame removal
    // need.
    std::vector<int> users;
    for (std::size_t f = 0; f < doc.index.frames.size(); ++f)
        if (isRemoved(doc.index.frames[f].cell)) users.push_back(static_cast<int>(f));
    if (!users.empty() && policy == Users::Refused)
        throw CellsInUseError(doc.archivePath,
                              "Cannot remove the cells of " + doc.archivePath.string() + ": frame" +
                                  (users.size() == 1 ? " " : "s ") + FrameList(users) +
                                  (users.size() == 1 ? " uses" : " use") + " them; nothing was changed",
                              users);

    DocumentEdit edit;
    edit.cellRecords.removed = removed;
    std::int64_t shrunk = 0;
    for (const int i : removed) shrunk += RecordBytes(doc.index.cells[static_cast<std::size_t>(i)]);
    edit.cellsTrailing = MovedWord(doc.index.cellSection.trailing, -shrunk);
    // Handles the gap after each removed cell with one fixed shift. With 2 and 5 removed out of 8,
    // cells 3 to 4 shift by 1 and cells 6 to 7 by 2; neighbouring removals leave an empty gap.
    for (std::size_t k = 0; k < removed.size(); ++k) {
        const int last = k + 1 < removed.size() ? removed[k + 1] - 1 : doc.index.CellCount() - 1;
        const int shift = static_cast<int>(k) + 1;
        RenumberCells(doc, edit, removed[k] + 1, last, [shift](int i) { return i - shift; });
    }
    // retarget is a position before the change, so it is lowered too: with 2 and 5 removed, cell 6
    // is named as 4. Without retarget the 0 reaches no result: either no frame names a removed
    // cell, or those frames are dropped below.
    const std::int32_t target = retarget ? *retarget - below(*retarget) : 0;
    RenumberFrames(doc, edit, [&](std::int32_t c) { return isRemoved(c) ? target : c - below(c); });
    if (policy == Users::Removed) {
        // RenumberFrames may have entered these frames as changed; a frame must not be both
        // changed and removed.
        for (const int f : users) edit.frames.erase(f);
        edit.frameRecords.removed = users;
    }
    return edit;
}

}  // namespace

CellContent ReadNewCell(IoOps& io, const std::filesystem::path& path, const PictureReadOptions& options,
                        bool columnMajor, ColourNote* note)
{
    const PictureFileRead read = ReadPictureFile(io, path, options);
    // Set before packing, so the caller has the note even if packing then throws.
    if (note) *note = read.picture.note;
    return NewCellContent(read.picture, columnMajor, path);
}

DocumentEdit RemoveCellsEdit(const DocumentState& doc, std::span<const int> positions, std::optional<int> retarget)
{
    return RemoveCells(doc, positions, retarget, retarget ? Users::Retargeted : Users::Refused);
}

DocumentEdit RemoveCellsAndTheirFramesEdit(const DocumentState& doc, std::span<const int> positions)
{
    return RemoveCells(doc, positions, std::nullopt, Users::Removed);
}

DocumentEdit MoveCellEdit(const DocumentState& doc, int from, int to)
{
    doc.RequireCell(from);
    doc.RequireCell(to);
    DocumentEdit edit;
    if (from == to) return edit;
    // The data is read now because the cell is put back as a new record with its own content.
    CellContent moved{doc.index.cells[static_cast<std::size_t>(from)], doc.ReadCellData(from)};
    moved.header.id = to;
    edit.cellRecords.removed = {from};
    edit.cellRecords.inserted.emplace(to, std::move(moved));
    // Moving cell 1 to 4 brings 2, 3 and 4 down to 1, 2 and 3; moving 4 to 1 pushes 1, 2 and 3 up.
    // The section keeps its size, so its trailing word is left alone.
    const int step = from < to ? -1 : 1;
    RenumberCells(doc, edit, std::min(from, to), std::max(from, to), [=](int i) { return i == from ? to : i + step; });
    edit.cellIds.erase(from);  // the moved cell is removed and inserted, with its id
    RenumberFrames(doc, edit, [=](std::int32_t c) {
        if (c == from) return to;
        return c >= std::min(from, to) && c <= std::max(from, to) ? c + step : c;
    });
    return edit;
}

namespace {

// The records next to the runs of sorted positions that a move by one
// place displaces: each goes to its run's other end. (from, to) pairs,
// from ascending.
std::vector<std::pair<int, int>> Displaced(const std::vector<int>& sorted, int count, bool up)
{
    std::vector<std::pair<int, int>> out;
    // Moving the neighbour over the run gives the same order as moving the run, with one record
    // taken out per run. For 2, 3 and 6 of 8 records, up gives (1, 3) and (5, 6), down gives (4,
    // 2) and (7, 6).
    for (std::size_t k = 0; k < sorted.size();) {
        std::size_t e = k;
        while (e + 1 < sorted.size() && sorted[e + 1] == sorted[e] + 1) ++e;
        const int first = sorted[k], last = sorted[e];
        if (up && first > 0) out.emplace_back(first - 1, last);
        if (!up && last + 1 < count) out.emplace_back(last + 1, first);
        k = e + 1;
    }
    return out;
}

// Where each of the count records is after the move by one place.
std::vector<int> PlacesAfterMove(const std::vector<int>& sorted, int count, bool up)
{
    std::vector<int> after(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) after[static_cast<std::size_t>(i)] = i;
    for (const auto& [from, to] : Displaced(sorted, count, up)) {
        after[static_cast<std::size_t>(from)] = to;
        const int step = up ? -1 : 1;
        // The bounds leave out from, whose place is already set. For the pair (1, 3) going up, i
        // runs over 2 and 3, which become 1 and 2.
        for (int i = std::min(from, to) + (up ? 1 : 0); i <= std::max(from, to) - (up ? 0 : 1); ++i)
            after[static_cast<std::size_t>(i)] = i + step;
    }
    return after;
}

}  // namespace

std::vector<int> PositionsMovedByOne(std::span<const int> positions, int count, bool up)
{
    std::vector<int> sorted(positions.begin(), positions.end());
    std::sort(sorted.begin(), sorted.end());
    // Repeats are dropped here rather than refused, since a repeated position would start a second
    // run; the result still has an entry for each one given.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const std::vector<int> after = PlacesAfterMove(sorted, count, up);
    std::vector<int> out;
    for (const int p : positions) out.push_back(p >= 0 && p < count ? after[static_cast<std::size_t>(p)] : p);
    return out;
}

DocumentEdit MoveCellsByOneEdit(const DocumentState& doc, std::span<const int> positions, bool up)
{
    doc.RequireOpen();
    const std::vector<int> sorted = Sorted(doc, positions, true);
    const int count = doc.index.CellCount();
    const std::vector<int> after = PlacesAfterMove(sorted, count, up);
    DocumentEdit edit;
    // Only the displaced neighbours are read and reinserted; the chosen cells stay as stored and
    // at most get a new id.
    for (const auto& [from, to] : Displaced(sorted, count, up)) {
        CellContent moved{doc.index.cells[static_cast<std::size_t>(from)], doc.ReadCellData(from)};
        moved.header.id = to;
        edit.cellRecords.removed.push_back(from);
        edit.cellRecords.inserted.emplace(to, std::move(moved));
    }
    const auto& removed = edit.cellRecords.removed;
    for (int i = 0; i < count; ++i) {
        const int now = after[static_cast<std::size_t>(i)];
        // The search works because Displaced yields its from positions in ascending order.
        // Displaced cells are skipped as they already carry their new id.
        if (now != i && !std::binary_search(removed.begin(), removed.end(), i) &&
            doc.index.cells[static_cast<std::size_t>(i)].id != now)
            edit.cellIds.emplace(i, now);
    }
    // Numbers outside the section name no cell and have no entry in after, so they are kept.
    RenumberFrames(doc, edit, [&](std::int32_t c) {
        return c >= 0 && c < count ? static_cast<std::int32_t>(after[static_cast<std::size_t>(c)]) : c;
    });
    return edit;
}

DocumentEdit InsertFrameEdit(const DocumentState& doc, int at, std::int32_t cell, std::int32_t x, std::int32_t y,
                             std::optional<int> like)
{
    const int count = doc.index.FrameCount();
    RequirePlace(doc, at, count, "frames");
    if (like) doc.RequireFrame(*like);
    FrameRecord frame;
    // Starting from an existing frame carries over the words not set below, its id included.
    if (like)
        frame = doc.index.frames[static_cast<std::size_t>(*like)];
    else if (count > 0)
        frame = doc.index.frames[static_cast<std::size_t>(at > 0 ? at - 1 : 0)];
    else
        frame.id = at;
    frame.cell = cell;
    frame.x = x;
    frame.y = y;
    DocumentEdit edit;
    edit.frameRecords.inserted.emplace(at, frame);
    return edit;
}

DocumentEdit RemoveFramesEdit(const DocumentState& doc, std::span<const int> positions)
{
    doc.RequireOpen();
    DocumentEdit edit;
    edit.frameRecords.removed = Sorted(doc, positions, false);
    return edit;
}

DocumentEdit MoveFrameEdit(const DocumentState& doc, int from, int to)
{
    doc.RequireFrame(from);
    doc.RequireFrame(to);
    DocumentEdit edit;
    if (from == to) return edit;
    edit.frameRecords.removed = {from};
    // to counts places with the frame already taken out: moving 1 to 4 brings frames 2, 3 and 4
    // down to 1, 2 and 3.
    edit.frameRecords.inserted.emplace(to, doc.index.frames[static_cast<std::size_t>(from)]);
    return edit;
}

DocumentEdit MoveFramesByOneEdit(const DocumentState& doc, std::span<const int> positions, bool up)
{
    doc.RequireOpen();
    const std::vector<int> sorted = Sorted(doc, positions, false);
    DocumentEdit edit;
    for (const auto& [from, to] : Displaced(sorted, doc.index.FrameCount(), up)) {
        edit.frameRecords.removed.push_back(from);
        edit.frameRecords.inserted.emplace(to, doc.index.frames[static_cast<std::size_t>(from)]);
    }
    return edit;
}

DocumentEdit DuplicateFramesEdit(const DocumentState& doc, std::span<const int> positions)
{
    doc.RequireOpen();
    const std::vector<int> sorted = Sorted(doc, positions, false);
    DocumentEdit edit;
    if (sorted.empty()) return edit;
    // Copies of frames 1 and 4 go to 5 and 6, and the old frame 5 ends up at 7.
    const int first = sorted.back() + 1;
    for (std::size_t k = 0; k < sorted.size(); ++k)
        edit.frameRecords.inserted.emplace(first + static_cast<int>(k),
                                           doc.index.frames[static_cast<std::size_t>(sorted[k])]);
    return edit;
}

std::vector<std::uint8_t> EmptyArchiveBytes()
{
    FileHeader header;
    // With no cells, the frames section starts where the first cell would, at byte 44 after the
    // 32-byte file header and the 12-byte cells header; choreography follows at 56, and the file
    // ends at 68.
    header.framesOffset = static_cast<std::int32_t>(kFirstCellOffset);
    header.choreographyOffset = static_cast<std::int32_t>(kFirstCellOffset + SectionHeader::kSize);
    const auto head = Encode(header);
    const auto section = Encode(SectionHeader{});
    // Sized first, then filled: GCC 12 at -O3 takes an insert at the end of
    // the empty vector for a write past its end (-Wstringop-overflow).
    std::vector<std::uint8_t> bytes(head.size() + 3 * section.size());
    auto at = std::copy(head.begin(), head.end(), bytes.begin());
    for (int s = 0; s < 3; ++s) at = std::copy(section.begin(), section.end(), at);
    return bytes;
}

void CreateEmptyArchive(IoOps& io, const std::filesystem::path& path)
{
    const std::string name = path.string();
    // O_EXCL: whatever exists at path (a file, a link, a folder) is refused,
    // with no window in which another file could appear and be replaced.
    UniqueFd file(io, io.Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!file.Valid()) {
        // Saved at once, since building the message may change errno.
        const int error = errno;
        if (error == EEXIST)
            throw VkpError(path, "Cannot create " + name + ": it exists already; nothing was changed");
        throw VkpError(path, "Cannot create " + name + ": " + std::strerror(error));
    }
    const std::vector<std::uint8_t> bytes = EmptyArchiveBytes();
    const ssize_t written = io.Write(file.Get(), bytes.data(), bytes.size());
    const int error = errno;
    // A short write counts as failure and is not continued; the flush is tried only after a
    // complete write.
    if (written != static_cast<ssize_t>(bytes.size()) || io.Fsync(file.Get()) != 0) {
        // Picks the write's error or the flush's, and must do so before closing and unlinking,
        // which can overwrite errno. A short write sets no errno, hence its fixed text below.
        const int cause = written < 0 ? error : errno;
        file.Reset();
        io.Unlink(path.c_str());
        throw VkpError(path, "Cannot write " + name + ": " +
                                 (written >= 0 && written < static_cast<ssize_t>(bytes.size()) ? "the disk is full"
                                                                                              : std::strerror(cause)));
    }
}

}  // namespace vkp
