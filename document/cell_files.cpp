#include "document/cell_files.h"

#include "document/atomic_file.h"
#include "document/file_reading.h"
#include "document/rewrite.h"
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

std::optional<std::vector<std::uint8_t>> CellBitmap(const DocumentState& doc, int i)
{
    doc.RequireCell(i);
    const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(i)];
    if (IsEmptyCell(cell)) return std::nullopt;
    return UnpackCellToBitmap(cell, doc.ReadCellData(i));
}

std::optional<std::vector<std::uint8_t>> CellFile(const DocumentState& doc, int i, PictureFormat format)
{
    if (format == PictureFormat::Bmp) return CellBitmap(doc, i);
    doc.RequireCell(i);
    const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(i)];
    if (IsEmptyCell(cell)) return std::nullopt;
    return UnpackCellToFile(cell, doc.ReadCellData(i), format);
}

std::optional<std::vector<std::uint8_t>> PreviewCell(const DocumentState& doc, int i)
{
    auto bytes = CellBitmap(doc, i);
    if (!bytes) return std::nullopt;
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
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        bytes = CellFile(doc, i, format);
    } catch (const FileChangedError&) {
        throw;
    } catch (const VkpError& e) {
        throw CellReadError(e);
    }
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
    for (int i = 0; i < count; ++i) {
        ExtractEvent event;
        event.cell = i;
        event.cellCount = count;
        std::optional<std::vector<std::uint8_t>> bytes;
        try {
            bytes = CellFile(doc, i, format);
        } catch (const FileChangedError&) {
            throw;  // not this cell's fault: nothing more can be read
        } catch (const VkpError& e) {
            event.error = e.what();
            event.errorPath = e.path();
            ++summary.failed;
        }
        if (bytes) {
            const fs::path path =
                ExportFileName(doc.extractBase, doc.index.cells[static_cast<std::size_t>(i)].id, format);
            try {
                WriteBitmapFile(doc.Io(), path, *bytes);
                event.written = path;
                ++summary.written;
            } catch (const VkpError& e) {
                event.error = e.what();
                event.errorPath = e.path();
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

DocumentEdit ChangeCellImageEdit(const DocumentState& doc, int i, const fs::path& picture,
                                 const PictureReadOptions& options, ColourNote* noteOut)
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
            throw VkpError(picture, picture.string() + " cannot be used: " + e.sentence(), e.offset());
        }
    }  // the picture's bytes are let go before the edit is built
    if (noteOut) *noteOut = note;
    return ReplaceCellEdit(doc, i, packed);
}

DocumentEdit ChangeCellImage(DocumentState& doc, int i, const fs::path& picture, const PictureReadOptions& options,
                             ColourNote* note)
{
    return ApplyEdit(doc, ChangeCellImageEdit(doc, i, picture, options, note));
}

}  // namespace vkp
