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

std::optional<fs::path> ExtractCell(DocumentState& doc, int i, const fs::path& chosen)
{
    doc.RequireCell(i);
    doc.extractBase = ExtractBase(chosen);
    if (IsEmptyCell(doc.index.cells[static_cast<std::size_t>(i)])) return std::nullopt;
    doc.SeekCell(i);
    const auto bytes = ReadCellBitmap(doc);
    if (!bytes) return std::nullopt;
    const fs::path path = ExportFileName(doc.extractBase, doc.index.cells[static_cast<std::size_t>(i)].id);
    WriteBitmapFile(doc.Io(), path, *bytes);
    return path;
}

ExtractSummary ExtractAll(DocumentState& doc, const fs::path& chosen,
                          const std::function<bool(const ExtractEvent&)>& onCell)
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
            bytes = ReadCellBitmap(doc);
        } catch (const FileChangedError&) {
            throw;  // not this cell's fault: nothing more can be read
        } catch (const VkpError& e) {
            event.error = e.what();
            ++summary.failed;
        }
        if (bytes) {
            const fs::path path =
                ExportFileName(doc.extractBase, doc.index.cells[static_cast<std::size_t>(doc.currentCell)].id);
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

void ChangeCellImage(DocumentState& doc, int i, const fs::path& bitmap, DocumentView& view)
{
    doc.RequireWritable();
    doc.RequireCell(i);
    PackedCell packed;
    {
        const std::vector<std::uint8_t> file = ReadWholeFile(doc.Io(), bitmap);
        try {
            packed = PackCell(file, i, doc.index.cells[static_cast<std::size_t>(i)].flags);
        } catch (const VkpError& e) {
            throw VkpError(bitmap.string() + " cannot be used: " + e.what());
        }
    }  // the bitmap's bytes are let go before the file is rewritten
    ReplaceCell(doc, i, packed, view);
}

}  // namespace vkp
