#include "document/cell_files.h"

#include <sys/stat.h>

#include <array>
#include <new>
#include <set>

#include "document/atomic_file.h"
#include "document/file_reading.h"
#include "document/edit_builders.h"
#include "base/vkp_error.h"
#include "image/picture_size_limit.h"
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
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        bytes = CellFile(doc, i, format);
    } catch (const FileChangedError&) {
        throw;
    } catch (const VkpError& e) {
        throw CellReadError(e);
    }
    if (!bytes) return std::nullopt;
    const fs::path path = ExportFileName(ExtractBase(chosen), doc.index.cells[static_cast<std::size_t>(i)].id, format);
    WriteBitmapFile(doc.Io(), path, *bytes);
    return path;
}

ExtractSummary ExtractAll(DocumentState& doc, const fs::path& chosen,
                          const std::function<bool(const ExtractEvent&)>& onCell, PictureFormat format)
{
    doc.RequireOpen();
    ExtractSummary summary;
    summary.base = ExtractBase(chosen);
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
                ExportFileName(summary.base, doc.index.cells[static_cast<std::size_t>(i)].id, format);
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

int CountExistingExports(const DocumentState& doc, const fs::path& chosen, PictureFormat format)
{
    doc.RequireOpen();
    const fs::path base = ExtractBase(chosen);
    std::set<fs::path> existing;
    for (const CellHeader& cell : doc.index.cells) {
        if (IsEmptyCell(cell)) continue;
        const fs::path path = ExportFileName(base, cell.id, format);
        struct stat st {};
        if (doc.Io().Stat(path.c_str(), &st) == 0) existing.insert(path);
    }
    return static_cast<int>(existing.size());
}

namespace {

// The picture file's bytes, read only when it is no longer than a picture
// of the size its header declares can be.
std::vector<std::uint8_t> ReadPictureBytes(IoOps& io, const fs::path& path)
{
    struct stat st {};
    const UniqueFd fd = OpenForReading(io, path, st);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::array<std::uint8_t, kPictureHeadSize> head{};
    const std::size_t got = ReadAt(io, fd.Get(), head, 0, path.string());
    const std::uint64_t largest = LargestPictureFile(std::span<const std::uint8_t>(head.data(), got));
    if (size > largest)
        throw VkpError(path, path.string() + " cannot be used: it is " + std::to_string(size) +
                                 " bytes long, more than a picture of the size its header declares takes (at most " +
                                 std::to_string(largest) + " bytes)");
    return ReadOpenFile(io, fd.Get(), size, path);
}

}  // namespace

PictureFileRead ReadPictureFile(IoOps& io, const fs::path& path, const PictureReadOptions& options)
{
    PictureFileRead read;
    const auto outOfMemory = [&] {
        return VkpError(path, "Not enough memory to read " + path.string() + "; nothing was changed");
    };
    try {
        read.bytes = ReadPictureBytes(io, path);
    } catch (const std::bad_alloc&) {
        throw outOfMemory();
    }
    try {
        read.picture = ReadPicture(read.bytes, options);
    } catch (const std::bad_alloc&) {
        throw outOfMemory();
    } catch (const TruecolourPictureError& e) {
        throw TruecolourPictureError(e.kind(), path.string());
    } catch (const ColoursNotInPaletteError& e) {
        throw ColoursNotInPaletteError(e, path);
    } catch (const VkpError& e) {
        throw VkpError(path, path.string() + " cannot be used: " + e.sentence(), e.offset());
    }
    return read;
}

namespace {

// Change Image's packing: the picture packed for cell i with cell i's flags;
// an error names the picture file.
PackedCell PackForCell(const DocumentState& doc, int i, const Picture& picture, const fs::path& path)
{
    doc.RequireCell(i);
    try {
        return PackCell(picture, i, doc.index.cells[static_cast<std::size_t>(i)].flags);
    } catch (const VkpError& e) {
        throw VkpError(path, path.string() + " cannot be used: " + e.sentence(), e.offset());
    }
}

}  // namespace

DocumentEdit ChangeCellImageEdit(const DocumentState& doc, int i, const Picture& picture, const fs::path& path)
{
    return ReplaceCellEdit(doc, i, PackForCell(doc, i, picture, path));
}

DocumentEdit ChangeCellImageEdit(const DocumentState& doc, int i, const fs::path& picture,
                                 const PictureReadOptions& options, ColourNote* noteOut)
{
    doc.RequireWritable();
    doc.RequireCell(i);
    PackedCell packed;
    {
        const PictureFileRead read = ReadPictureFile(doc.Io(), picture, options);
        if (noteOut) *noteOut = read.picture.note;
        packed = PackForCell(doc, i, read.picture, picture);
    }  // the picture's bytes are let go before the edit is built
    return ReplaceCellEdit(doc, i, packed);
}

DocumentEdit ChangeCellImage(DocumentState& doc, int i, const fs::path& picture, const PictureReadOptions& options,
                             ColourNote* note)
{
    return ApplyEdit(doc, ChangeCellImageEdit(doc, i, picture, options, note));
}

}  // namespace vkp
