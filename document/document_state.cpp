#include "document/document_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "document/file_reading.h"
#include "document/list_lines.h"
#include "base/vkp_error.h"

namespace vkp {

namespace fs = std::filesystem;

fs::path DefaultBitmapPathFor(const fs::path& archive)
{
    fs::path p = archive;
    p.replace_extension(".bmp");
    return p;
}

fs::path PreviewPathFor(const fs::path& archive) { return archive.parent_path() / "_temp_.bmp"; }

struct DocumentState::OpenedFile {
    UniqueFd file;
    FileIdentity identity;
    std::uint64_t size = 0;
    bool readOnly = false;
    ArchiveIndex index;
};

bool MayWriteFile(IoOps& io, const fs::path& path, const struct stat& st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && io.Access(path.c_str(), W_OK) == 0;
}

DocumentState::DocumentState(IoOps& io) : io_(&io) {}

DocumentState::OpenedFile DocumentState::OpenFile(IoOps& io, const fs::path& path, OpenMode mode)
{
    // The file is opened for reading only, whatever the mode: edits never
    // write into it but rename a new file over it.
    const std::string name = path.string();
    struct stat st {};
    OpenedFile opened;
    opened.file = OpenForReading(io, path, st);
    opened.readOnly = mode == OpenMode::ReadOnly || !MayWriteFile(io, path, st);
    if (opened.readOnly && mode == OpenMode::ReadWrite) throw VkpError(name + " is read-only");
    opened.identity = FileIdentity::Of(st);
    opened.size = static_cast<std::uint64_t>(st.st_size);
    try {
        opened.index = ReadIndex(io, opened.file.Get(), opened.size);
    } catch (const VkpError& e) {
        if (e.offset()) throw VkpError(name + ": " + e.what());
        throw;
    }
    // An index read from a file that changed while it was read may mix old
    // and new records.
    struct stat after {};
    if (io.Fstat(opened.file.Get(), &after) != 0 || !(FileIdentity::Of(after) == opened.identity))
        throw FileChangedError(name);
    return opened;
}

void DocumentState::Adopt(OpenedFile&& opened)
{
    file_ = std::move(opened.file);
    identity_ = opened.identity;
    fileSize_ = opened.size;
    readOnly_ = opened.readOnly;
    index = std::move(opened.index);
    indexUnpublished_ = true;
    position_ = 0;
}

void DocumentState::OpenDocument(const fs::path& path, DocumentView& view, OpenMode mode)
{
    OpenedFile opened = OpenFile(*io_, path, mode);
    std::unique_ptr<std::FILE, FileCloser> scratch(std::tmpfile());
    if (!scratch) throw VkpError(std::string("Cannot create a temporary file: ") + std::strerror(errno));

    // Everything that can fail has succeeded: the new document replaces the old.
    Adopt(std::move(opened));
    mode_ = mode;
    scratch_ = std::move(scratch);
    archivePath = path;
    defaultBitmapPath = DefaultBitmapPathFor(path);
    previewPath = PreviewPathFor(path);

    view.ClearList(ListId::Cells);
    view.ClearList(ListId::Frames);
    view.ClearList(ListId::Choreography);
    view.ClearPicture();
    PublishIndex(view);
}

void DocumentState::PublishIndex(DocumentView& view)
{
    for (currentCell = 0; currentCell < index.CellCount(); ++currentCell) AddCellLine(view);
    for (frameLoadIndex = 0; frameLoadIndex < index.FrameCount(); ++frameLoadIndex) AddFrameLine(view);
    for (choreographyLoadIndex = 0; choreographyLoadIndex < index.ChoreographyCount(); ++choreographyLoadIndex)
        AddChoreographyLine(view);
    position_ = index.endOfRecords;
    indexUnpublished_ = false;
}

void DocumentState::LoadIndex(DocumentView& view)
{
    RequireOpen();
    // An index the last (re)opening read and nothing has shown yet is used
    // as it stands; any other time the file is read again.
    if (!indexUnpublished_) {
        RequireUnchanged();
        index = ReadIndex(*io_, file_.Get(), fileSize_);
        RequireUnchanged();
    }
    PublishIndex(view);
}

void DocumentState::ReloadIndex(DocumentView& view)
{
    view.ClearList(ListId::Cells);
    view.ClearList(ListId::Frames);
    view.ClearList(ListId::Choreography);
    LoadIndex(view);
    view.SelectLine(ListId::Cells, 0);
    view.SelectLine(ListId::Frames, selectedFrame);
    view.SelectLine(ListId::Choreography, -1);
}

void DocumentState::ReopenAfterRewrite()
{
    try {
        Adopt(OpenFile(*io_, archivePath, mode_));
    } catch (...) {
        // The index held is that of the file before the rewrite; editing
        // from it would undo the rewrite, so the document is closed.
        file_.Reset();
        throw;
    }
}

void DocumentState::RequireOpen() const
{
    if (!IsOpen()) throw VkpError("No file is open");
}

void DocumentState::RequireWritable() const
{
    RequireOpen();
    if (readOnly_) throw VkpError(archivePath.string() + " is read-only");
}

struct stat DocumentState::RequireUnchanged() const
{
    RequireOpen();
    // The open descriptor tells whether the file was written or cut; the
    // path tells whether another file was renamed or copied into its place.
    struct stat open {}, named {};
    if (io_->Fstat(file_.Get(), &open) != 0 || !(FileIdentity::Of(open) == identity_) ||
        io_->Stat(archivePath.c_str(), &named) != 0 || named.st_dev != open.st_dev || named.st_ino != open.st_ino)
        throw FileChangedError(archivePath.string());
    return open;
}

void DocumentState::RequireCell(int i) const
{
    RequireOpen();
    if (i < 0 || i >= index.CellCount())
        throw VkpError("There is no cell " + std::to_string(i) + " in " + archivePath.string() + " (it has " +
                       std::to_string(index.CellCount()) + " cells)");
}

void DocumentState::SeekCell(int cell)
{
    // The cell count itself is a valid place: the frames section header.
    RequireOpen();
    if (cell != index.CellCount()) RequireCell(cell);
    position_ = cell < index.CellCount() ? index.cellOffsets[static_cast<std::size_t>(cell)] : index.framesSectionAt;
    currentCell = cell;
}

std::span<const std::uint8_t> DocumentState::ReadCurrentCell()
{
    RequireOpen();
    if (currentCell < 0 || currentCell >= index.CellCount() ||
        position_ != index.cellOffsets[static_cast<std::size_t>(currentCell)])
        throw VkpError("There is no cell to read at byte offset " + std::to_string(position_));
    CellHeader& cell = index.cells[static_cast<std::size_t>(currentCell)];
    // Exactly the bytes the index found there, read only while the file is
    // the one indexed: a file changed in the meantime could hold anything
    // at this place, or nothing.
    const std::size_t length = CellHeader::kSize + static_cast<std::size_t>(cell.size);
    cellBytes_.resize(length);
    RequireUnchanged();
    const std::size_t got = ReadAt(*io_, file_.Get(), cellBytes_, position_, archivePath.string());
    RequireUnchanged();
    const CellHeader read = DecodeCellHeader(cellBytes_.data());
    if (got != length || read.size != cell.size) throw FileChangedError(archivePath.string());
    cell = read;
    position_ += length;
    return std::span<const std::uint8_t>(cellBytes_).subspan(CellHeader::kSize);
}

void DocumentState::ReadCellSkip() { (void)ReadCurrentCell(); }

void DocumentState::AddCellLine(DocumentView& view) const
{
    view.AppendLine(ListId::Cells, FormatCellLine(index.cells[static_cast<std::size_t>(currentCell)]));
}

void DocumentState::AddFrameLine(DocumentView& view) const
{
    view.AppendLine(ListId::Frames, FormatFrameLine(index.frames[static_cast<std::size_t>(frameLoadIndex)]));
}

void DocumentState::AddChoreographyLine(DocumentView& view) const
{
    view.AppendLine(ListId::Choreography,
                    FormatChoreographyLine(index.choreography[static_cast<std::size_t>(choreographyLoadIndex)]));
}

}  // namespace vkp
