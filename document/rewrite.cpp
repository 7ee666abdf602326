#include "document/rewrite.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "document/atomic_file.h"
#include "base/vkp_error.h"
#include "codec/cell_codec.h"

namespace vkp {
namespace {

// A header word that follows the cells (both section offsets and the cells
// section's trailing word) moves by d as a 32-bit word, wrapping around. The
// walk, not the offsets, finds the sections, so a file whose offsets were
// junk keeps working; and on a file past 2 GiB whose offsets had already
// wrapped this gives the true values back.
std::int32_t Wrapped(std::int32_t value, std::int64_t d)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(d));
}

template <std::size_t N>
void Append(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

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

// What goes in place of cell i: its new header, and the writer of its
// header and data.
struct NewCell {
    CellHeader header;
    bool movesTrailing = false;  // the cells section's trailing word follows d
    const PackedCell* packed = nullptr;
};

// The file with cell i replaced, put in place of the old one. Nothing of
// the document changes here: on failure it is still open on the untouched
// original.
void WriteReplacedCell(DocumentState& doc, int i, const NewCell& cell)
{
    const ArchiveIndex& index = doc.index;
    const auto slot = static_cast<std::size_t>(i);
    const CellHeader& old = index.cells[slot];
    const std::int64_t d = std::int64_t{cell.header.size} - std::int64_t{old.size};

    FileHeader fileHeader = index.fileHeader;
    fileHeader.framesOffset = Wrapped(fileHeader.framesOffset, d);
    fileHeader.choreographyOffset = Wrapped(fileHeader.choreographyOffset, d);
    SectionHeader cellSection = index.cellSection;
    if (cell.movesTrailing) cellSection.trailing = Wrapped(cellSection.trailing, d);

    const int source = doc.FileDescriptor();
    const std::uint64_t fileLength = doc.FileSize();
    const std::uint64_t cellAt = index.cellOffsets[slot];
    const std::uint64_t afterOldCell = cellAt + CellHeader::kSize + static_cast<std::uint64_t>(old.size);
    const struct stat original = doc.RequireUnchanged();

    AtomicFileWriter writer(doc.Io(), RewriteTarget(doc), doc.Warnings());
    std::vector<std::uint8_t> head;
    Append(head, Encode(fileHeader));
    Append(head, Encode(cellSection));
    writer.Write(head);
    // The cells before i as stored, headers and data alike.
    if (cellAt > kFirstCellOffset) writer.CopyFrom(source, kFirstCellOffset, cellAt - kFirstCellOffset);
    std::vector<std::uint8_t> newHead;
    Append(newHead, Encode(cell.header));
    if (cell.packed) {
        // The packed cell's own header comes first; ours, with the position
        // and the replaced cell's flags, goes in its place.
        writer.Write(newHead);
        std::size_t headerLeft = CellHeader::kSize;
        WritePackedCell(*cell.packed, [&writer, &headerLeft](std::span<const std::uint8_t> piece) {
            const std::size_t skip = std::min(headerLeft, piece.size());
            headerLeft -= skip;
            if (piece.size() > skip) writer.Write(piece.subspan(skip));
        });
    } else {
        newHead.push_back(kCellTerminator);
        writer.Write(newHead);
    }
    // The cells after i, both other sections and whatever follows them.
    if (fileLength > afterOldCell) writer.CopyFrom(source, afterOldCell, fileLength - afterOldCell);
    // What was copied is the file indexed only if it did not change meanwhile.
    doc.RequireUnchanged();
    writer.Commit(original);
}

void ReopenRewritten(DocumentState& doc)
{
    try {
        doc.ReopenAfterRewrite();
    } catch (const VkpError& e) {
        throw VkpError(doc.archivePath.string() + " was written, but reading it again failed: " + e.what());
    }
}

}  // namespace

void ReplaceCell(DocumentState& doc, int i, const PackedCell& replacement, DocumentView& view)
{
    doc.RequireWritable();
    doc.RequireCell(i);
    const CellHeader& old = doc.index.cells[static_cast<std::size_t>(i)];
    // The lines were laid out for an orientation; only the other bits of the
    // replaced cell's flags can be carried over without repacking.
    if (IsColumnMajor(replacement.header.flags) != IsColumnMajor(old.flags))
        throw VkpError("The new image of cell " + std::to_string(i) +
                       " was packed in the wrong line order for that cell; nothing was changed");

    NewCell cell;
    cell.header = replacement.header;
    cell.header.id = i;
    cell.header.flags = old.flags;
    cell.packed = &replacement;
    WriteReplacedCell(doc, i, cell);

    ReopenRewritten(doc);
    view.ClearList(ListId::Cells);
    view.ClearList(ListId::Frames);
    view.ClearList(ListId::Choreography);
    doc.LoadIndex(view);
}

void EmptyCell(DocumentState& doc, int i, DocumentView& view)
{
    doc.RequireWritable();
    doc.RequireCell(i);
    const CellHeader& old = doc.index.cells[static_cast<std::size_t>(i)];
    NewCell cell;
    cell.header = CellHeader{i, kEmptyCellSize, 0, old.height, old.flags};
    cell.movesTrailing = true;
    WriteReplacedCell(doc, i, cell);

    ReopenRewritten(doc);
    doc.ReloadIndex(view);
}

void RewriteFrames(DocumentState& doc, int f, std::int32_t cell, std::int32_t x, std::int32_t y,
                   DocumentView& view)
{
    doc.RequireWritable();
    const ArchiveIndex& index = doc.index;
    const std::string name = doc.archivePath.string();
    if (f < 0 || f >= index.FrameCount())
        throw VkpError("There is no frame " + std::to_string(f) + " in " + name + " (it has " +
                       std::to_string(index.FrameCount()) + " frames)");
    // The frames are written where the header says they are; anywhere else
    // they would overwrite other records.
    const std::int64_t framesOffset = index.fileHeader.framesOffset;
    const std::int64_t choreographyOffset = index.fileHeader.choreographyOffset;
    if (framesOffset != static_cast<std::int64_t>(index.framesSectionAt) ||
        choreographyOffset != static_cast<std::int64_t>(index.choreographySectionAt))
        throw VkpError("Cannot write the frames of " + name + ": its header places the frames section at byte " +
                       std::to_string(framesOffset) + " and the choreography section at byte " +
                       std::to_string(choreographyOffset) + ", but they lie at bytes " +
                       std::to_string(index.framesSectionAt) + " and " +
                       std::to_string(index.choreographySectionAt) + "; nothing was changed");

    std::vector<std::uint8_t> section;
    section.reserve(SectionHeader::kSize + FrameRecord::kSize * index.frames.size());
    Append(section, Encode(index.frameSection));
    for (std::size_t k = 0; k < index.frames.size(); ++k) {
        FrameRecord frame = index.frames[k];
        if (k == static_cast<std::size_t>(f)) {
            frame.cell = cell;
            frame.x = x;
            frame.y = y;
        }
        Append(section, Encode(frame));
    }

    const int source = doc.FileDescriptor();
    const std::uint64_t fileLength = doc.FileSize();
    const struct stat original = doc.RequireUnchanged();
    {
        AtomicFileWriter writer(doc.Io(), RewriteTarget(doc), doc.Warnings());
        writer.CopyFrom(source, 0, index.framesSectionAt);
        writer.Write(section);
        if (fileLength > index.choreographySectionAt)
            writer.CopyFrom(source, index.choreographySectionAt, fileLength - index.choreographySectionAt);
        doc.RequireUnchanged();
        writer.Commit(original);
    }

    ReopenRewritten(doc);
    doc.ReloadIndex(view);
}

}  // namespace vkp
