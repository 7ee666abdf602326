#include "document/document_state.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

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
    MappedFile map;
    ArchiveIndex index;
};

DocumentState::DocumentState(IoOps& io) : io_(&io) {}

DocumentState::OpenedFile DocumentState::OpenFile(IoOps& io, const fs::path& path)
{
    const std::string name = path.string();
    UniqueFd fd(io, io.Open(name.c_str(), O_RDWR | O_CLOEXEC, 0));
    if (!fd.Valid())
        throw VkpError("Cannot open " + name + " for reading and writing: " + std::strerror(errno));
    struct stat st {};
    if (io.Fstat(fd.Get(), &st) != 0)
        throw VkpError("Cannot read the size of " + name + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw VkpError("Cannot open " + name + ": it is not a regular file");

    OpenedFile opened;
    opened.map = MappedFile(fd.Get(), static_cast<std::size_t>(st.st_size));
    try {
        // Positioned reads of the headers only, not the mapping: walking the
        // mapping would bring in a page for every cell header, which costs
        // more than a read of it and keeps the pages resident.
        opened.index = ReadIndex(io, fd.Get(), static_cast<std::uint64_t>(st.st_size));
    } catch (const VkpError& e) {
        if (e.offset()) throw VkpError(name + ": " + e.what());
        throw;
    }
    opened.file = std::move(fd);
    return opened;
}

void DocumentState::Adopt(OpenedFile&& opened)
{
    map_ = std::move(opened.map);
    file_ = std::move(opened.file);
    index = std::move(opened.index);
    indexUnpublished_ = true;
    position_ = 0;
}

void DocumentState::OpenDocument(const fs::path& path, DocumentView& view)
{
    OpenedFile opened = OpenFile(*io_, path);
    std::unique_ptr<std::FILE, FileCloser> scratch(std::tmpfile());
    if (!scratch) throw VkpError(std::string("Cannot create a temporary file: ") + std::strerror(errno));

    // Everything that can fail has succeeded: the new document replaces the old.
    Adopt(std::move(opened));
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
    if (!indexUnpublished_) index = ReadIndex(*io_, file_.Get(), map_.Bytes().size());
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
        Adopt(OpenFile(*io_, archivePath));
    } catch (...) {
        // The bytes held are those of the file before the rewrite; editing
        // from them would undo the rewrite, so the document is closed.
        map_ = MappedFile();
        file_.Reset();
        throw;
    }
}

void DocumentState::RequireOpen() const
{
    if (!IsOpen()) throw VkpError("No file is open");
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
    const auto bytes = map_.Bytes();
    CellHeader& cell = index.cells[static_cast<std::size_t>(currentCell)];
    cell = DecodeCellHeader(bytes.data() + position_);
    const auto data = bytes.subspan(position_ + CellHeader::kSize, static_cast<std::size_t>(cell.size));
    position_ += CellHeader::kSize + static_cast<std::uint64_t>(cell.size);
    return data;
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
