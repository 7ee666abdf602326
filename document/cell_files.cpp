#include "document/cell_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "document/atomic_file.h"
#include "document/file_reading.h"
#include "document/rewrite.h"
#include "document/unique_fd.h"
#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/export_name.h"

namespace vkp {

namespace fs = std::filesystem;

namespace {

void WriteBitmapFile(IoOps& io, const fs::path& path, std::span<const std::uint8_t> bytes,
                     AtomicFileWriter::Flush flush = AtomicFileWriter::Flush::ToDisk)
{
    AtomicFileWriter writer(io, path);
    writer.Write(bytes);
    writer.Commit(std::nullopt, flush);
}

// The cell at the document's position as a whole file of the given format,
// or nothing for an empty cell; moves past the cell as ReadCellBitmap does.
std::optional<std::vector<std::uint8_t>> ReadCellFile(DocumentState& doc, PictureFormat format)
{
    if (format == PictureFormat::Bmp) return ReadCellBitmap(doc);
    const auto data = doc.ReadCurrentCell();
    const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(doc.currentCell)];
    if (IsEmptyCell(cell)) return std::nullopt;
    return UnpackCellToFile(cell, data, format);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadCellBitmap(DocumentState& doc)
{
    const auto data = doc.ReadCurrentCell();
    const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(doc.currentCell)];
    if (IsEmptyCell(cell)) return std::nullopt;
    return UnpackCellToBitmap(cell, data);
}

std::optional<std::vector<std::uint8_t>> PreviewCell(DocumentState& doc, int i, DocumentView& view)
{
    doc.RequireCell(i);
    if (IsEmptyCell(doc.index.cells[static_cast<std::size_t>(i)])) {
        view.ClearPicture();
        return std::nullopt;
    }
    doc.SeekCell(i);
    auto bytes = ReadCellBitmap(doc);
    if (!bytes) {
        view.ClearPicture();
        return std::nullopt;
    }
    view.ShowPicture(*bytes);
    // Other tools may look at the preview file; the picture shown does not
    // depend on it, so a folder that cannot be written still previews.
    try {
        WriteBitmapFile(doc.Io(), doc.previewPath, *bytes, AtomicFileWriter::Flush::Skip);
    } catch (const VkpError&) {
    }
    return bytes;
}

std::optional<fs::path> ExtractCell(DocumentState& doc, int i, const fs::path& chosen, PictureFormat format)
{
    doc.RequireCell(i);
    doc.extractBase = ExtractBase(chosen);
    if (IsEmptyCell(doc.index.cells[static_cast<std::size_t>(i)])) return std::nullopt;
    doc.SeekCell(i);
    const auto bytes = ReadCellFile(doc, format);
    if (!bytes) return std::nullopt;
    const fs::path path = ExportFileName(doc.extractBase, doc.index.cells[static_cast<std::size_t>(i)].id, format);
    WriteBitmapFile(doc.Io(), path, *bytes);
    return path;
}

ExtractSummary ExtractAll(DocumentState& doc, const fs::path& chosen,
                          const std::function<bool(const ExtractEvent&)>& onCell, PictureFormat format)
{
    doc.RequireOpen();
    doc.extractBase = ExtractBase(chosen);
    ExtractSummary summary;
    const int count = doc.index.CellCount();
    doc.SeekCell(0);
    for (doc.currentCell = 0; doc.currentCell < count; ++doc.currentCell) {
        ExtractEvent event;
        event.cell = doc.currentCell;
        event.cellCount = count;
        std::optional<std::vector<std::uint8_t>> bytes;
        try {
            bytes = ReadCellFile(doc, format);
        } catch (const FileChangedError&) {
            throw;  // not this cell's fault: nothing more can be read
        } catch (const VkpError& e) {
            event.error = e.what();
            ++summary.failed;
        }
        if (bytes) {
            const fs::path path =
                ExportFileName(doc.extractBase, doc.index.cells[static_cast<std::size_t>(doc.currentCell)].id, format);
            try {
                WriteBitmapFile(doc.Io(), path, *bytes);
                event.written = path;
                ++summary.written;
            } catch (const VkpError& e) {
                event.error = e.what();
                event.ioFailure = true;
                ++summary.failed;
            }
        }
        const bool goOn = onCell ? onCell(event) : true;
        if (event.ioFailure || !goOn) {
            summary.stopped = true;
            break;
        }
    }
    return summary;
}

ColourNote ChangeCellImage(DocumentState& doc, int i, const fs::path& picture, DocumentView& view,
                           const PictureReadOptions& options)
{
    doc.RequireWritable();
    doc.RequireCell(i);
    PackedCell packed;
    ColourNote note;
    {
        const std::vector<std::uint8_t> file = ReadWholeFile(doc.Io(), picture);
        try {
            const Picture read = ReadPicture(file, options);
            note = read.note;
            packed = PackCell(read, i, doc.index.cells[static_cast<std::size_t>(i)].flags);
        } catch (const TruecolourPictureError& e) {
            throw TruecolourPictureError(e.kind(), picture.string());
        } catch (const VkpError& e) {
            throw VkpError(picture.string() + " cannot be used: " + e.what());
        }
    }  // the picture's bytes are let go before the file is rewritten
    ReplaceCell(doc, i, packed, view);
    return note;
}

}  // namespace vkp
