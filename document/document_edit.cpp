#include "document/document_edit.h"

#include <sys/stat.h>

#include <algorithm>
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
#include "document/index_follow.h"
#include "document/patched_copy.h"

namespace vkp {
namespace {

// The file the rewrite replaces: for a document opened through a symbolic
// link, the file the link points to, so the link stays and leads to the new
// content.
std::filesystem::path RewriteTarget(const DocumentState& doc)
{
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

// Calls report(first, last) for each run of consecutive keys.
template <class Map, class Report>
void ForEachRun(const Map& changes, Report report)
{
    auto it = changes.begin();
    while (it != changes.end()) {
        const int first = it->first;
        int last = first;
        for (++it; it != changes.end() && it->first == last + 1; ++it) last = it->first;
        report(first, last);
    }
}


}  // namespace

void RequireFramesWhereTheHeaderSays(const DocumentState& doc)
{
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
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(d));
}

DocumentEdit& DocumentEdit::Then(const DocumentEdit& other)
{
    for (const auto& [i, cell] : other.cells) cells[i] = cell;
    if (other.cellsTrailing) cellsTrailing = other.cellsTrailing;
    for (const auto& [f, frame] : other.frames) frames[f] = frame;
    return *this;
}

DocumentEdit ApplyEdit(DocumentState& doc, const DocumentEdit& edit)
{
    doc.RequireWritable();
    // Held until the new file is in place and read back: another writer
    // waits, then finds the file changed.
    const FileLock lock = doc.LockForWriting();
    const ArchiveIndex& index = doc.index;

    // What really changes, and what it replaces. The changed cells' patches
    // (in file order) view their new bytes in edit, not copied; change keeps
    // their headers only (all that the index and the read-back need).
    DocumentEdit change;
    DocumentEdit inverse;
    std::vector<Patch> cellPatches;
    std::int64_t d = 0;
    std::vector<int> positions;
    positions.reserve(edit.cells.size());
    for (const auto& [i, cell] : edit.cells) {
        doc.RequireCell(i);
        if (cell.header.size < 1 || cell.data.size() != static_cast<std::size_t>(cell.header.size))
            throw VkpError(doc.archivePath, "The new content of cell " + std::to_string(i) + " of " +
                                                doc.archivePath.string() + " holds " +
                                                std::to_string(cell.data.size()) + " bytes but its size says " +
                                                std::to_string(cell.header.size) + "; nothing was changed");
        positions.push_back(i);
    }
    std::vector<std::vector<std::uint8_t>> oldData = doc.ReadCellsData(positions);
    auto oldDataOfNext = oldData.begin();
    for (const auto& [i, cell] : edit.cells) {
        const CellHeader& old = index.cells[static_cast<std::size_t>(i)];
        CellContent before{old, std::move(*oldDataOfNext++)};
        if (before == cell) continue;
        d += std::int64_t{cell.header.size} - std::int64_t{old.size};
        const auto slot = static_cast<std::size_t>(i);
        Patch p{index.cellOffsets[slot], CellHeader::kSize + static_cast<std::uint64_t>(old.size), {}, cell.data};
        Append(p.bytes, Encode(cell.header));
        cellPatches.push_back(std::move(p));
        change.cells.emplace(i, CellContent{cell.header, {}});
        inverse.cells.emplace(i, std::move(before));
    }
    if (edit.cellsTrailing && *edit.cellsTrailing != index.cellSection.trailing) {
        change.cellsTrailing = edit.cellsTrailing;
        inverse.cellsTrailing = index.cellSection.trailing;
    }
    for (const auto& [f, frame] : edit.frames) {
        doc.RequireFrame(f);
        const FrameRecord& old = index.frames[static_cast<std::size_t>(f)];
        if (old == frame) continue;
        // In order: each goes in at the end.
        change.frames.emplace_hint(change.frames.end(), f, frame);
        inverse.frames.emplace_hint(inverse.frames.end(), f, old);
    }
    if (change.Empty()) return {};
    if (!change.frames.empty()) RequireFramesWhereTheHeaderSays(doc);

    // The new bytes, stretch by stretch of the old file.
    FileHeader fileHeader = index.fileHeader;
    fileHeader.framesOffset = MovedWord(fileHeader.framesOffset, d);
    fileHeader.choreographyOffset = MovedWord(fileHeader.choreographyOffset, d);
    SectionHeader cellSection = index.cellSection;
    if (change.cellsTrailing) cellSection.trailing = *change.cellsTrailing;

    std::vector<Patch> patches;
    patches.reserve(1 + cellPatches.size() + change.frames.size());
    // A same-size edit leaves the file header and the cells section header
    // as they are: where blocks are shared, the first block stays shared too.
    if (d != 0 || change.cellsTrailing) {
        Patch head{0, kFirstCellOffset, {}};
        Append(head.bytes, Encode(fileHeader));
        Append(head.bytes, Encode(cellSection));
        patches.push_back(std::move(head));
    }
    std::move(cellPatches.begin(), cellPatches.end(), std::back_inserter(patches));
    for (const auto& [f, frame] : change.frames) {
        const std::uint64_t at =
            index.framesSectionAt + SectionHeader::kSize + FrameRecord::kSize * static_cast<std::uint64_t>(f);
        // Frames that follow one another are one patch: a batch of them is
        // one stretch of new bytes.
        Patch* last = patches.empty() ? nullptr : &patches.back();
        if (last && last->at + last->length == at && last->length == last->bytes.size()) {
            last->length += FrameRecord::kSize;
            Append(last->bytes, Encode(frame));
            continue;
        }
        Patch p{at, FrameRecord::kSize, {}};
        Append(p.bytes, Encode(frame));
        patches.push_back(std::move(p));
    }

    const struct stat original = doc.RequireUnchanged();
    // Lives until the new file is read back: it holds the new file's lock.
    AtomicFileWriter writer(doc.Io(), RewriteTarget(doc), doc.Warnings());
    WritePatched(writer, doc.FileDescriptor(), doc.FileSize(), patches,
                 static_cast<std::uint64_t>(original.st_blksize));
    // What was copied is the file indexed only if it did not change meanwhile.
    doc.RequireUnchanged();
    writer.KeepAttributesOf(doc.FileDescriptor());
    writer.Commit(original);

    // The index follows the edit; the new file is only checked, not walked.
    ArchiveIndex followed = FollowEdit(index, change);
    const std::vector<ExpectedBytes> readBack = RecordsToReadBack(followed, change);
    const std::uint64_t newSize = static_cast<std::uint64_t>(static_cast<std::int64_t>(doc.FileSize()) + d);
    try {
        doc.AdoptRewrite(std::move(followed), newSize, readBack);
    } catch (const VkpError& e) {
        throw VkpError(e.path(), "The change was written, but reading the file again failed: " + e.sentence(),
                       e.offset());
    }
    ForEachRun(change.cells, [&doc](int first, int last) {
        doc.NotifyObservers([&](DocumentObserver& o) { o.OnCellsChanged(doc, first, last); });
    });
    ForEachRun(change.frames, [&doc](int first, int last) {
        doc.NotifyObservers([&](DocumentObserver& o) { o.OnFramesChanged(doc, first, last); });
    });
    return inverse;
}

}  // namespace vkp
