#include "document/folder_unpack.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/parallel_for.h"
#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "document/cell_batches.h"
#include "document/export_files.h"
#include "document/file_reading.h"
#include "document/folder_manifest.h"
#include "document/folder_stamps.h"
#include "image/bmp_file.h"
#include "image/png_file.h"

namespace vkp {

namespace fs = std::filesystem;

namespace {

std::string CellFileName(int position, std::string_view extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "cell-%04d.", position);
    return std::string(name) + std::string(extension);
}

// A new folder, or an empty one.
void PrepareFolder(const fs::path& folder)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (status.type() == fs::file_type::not_found) {
        if (!fs::create_directory(folder, ec) && ec)
            throw VkpError(folder, "Cannot make the folder " + folder.string() + ": " + ec.message());
        return;
    }
    if (ec) throw VkpError(folder, "Cannot look at " + folder.string() + ": " + ec.message());
    if (status.type() != fs::file_type::directory)
        throw VkpError(folder, folder.string() + " is not a folder; unpack into a new or empty folder");
    const bool empty = fs::is_empty(folder, ec);
    if (ec) throw VkpError(folder, "Cannot look into " + folder.string() + ": " + ec.message());
    if (!empty)
        throw VkpError(folder, folder.string() + " is not empty; unpack into a new or empty folder");
}

ManifestSection SectionOf(const SectionHeader& h, int held)
{
    ManifestSection s;
    s.leading = h.leading;
    s.trailing = h.trailing;
    if (h.count != held) s.count = h.count;
    return s;
}

// One cell of a batch: its line, and the bytes of its file when it has one.
struct UnpackedCell {
    ManifestCell line;
    std::vector<std::uint8_t> bytes;
    std::uint64_t hash = 0;
};

// The cell's line and file: a picture when packing it gives back the cell's
// bytes, raw data otherwise.
UnpackedCell UnpackOne(int position, const CellHeader& cell, std::vector<std::uint8_t> data, PictureFormat format)
{
    UnpackedCell out;
    ManifestCell& line = out.line;
    line.origin = position;
    line.id = cell.id;
    line.flags = cell.flags;
    line.width = cell.width;
    line.height = cell.height;
    if (IsEmptyCell(cell) && data.size() == 1 && data[0] == kCellTerminator) {
        line.source = CellSource::Empty;
        return out;
    }
    try {
        const DecodeState state = LoadDecodeState(cell, data);
        IndexedImage image = UnpackCellToImage(state, data);
        PixelRows rows;
        rows.width = image.width;
        rows.height = image.height;
        rows.topDown = true;
        rows.stride = static_cast<std::size_t>(image.width);
        rows.pixelData = image.indices;
        const std::vector<std::uint8_t> again = EncodePackedCell(PackCell(rows, cell.id, cell.flags));
        const auto head = Encode(cell);
        if (again.size() == head.size() + data.size() && std::equal(head.begin(), head.end(), again.begin()) &&
            std::equal(data.begin(), data.end(), again.begin() + static_cast<std::ptrdiff_t>(head.size()))) {
            line.source = CellSource::Picture;
            line.file = CellFileName(position, format == PictureFormat::Png ? "png" : "bmp");
            out.hash = CellHash(cell, data);
            out.bytes = format == PictureFormat::Png ? EncodePng(image) : EncodeBmp(image);
            return out;
        }
    } catch (const VkpError&) {
        // Not a cell a picture can hold: kept raw.
    }
    line.source = CellSource::Raw;
    line.file = CellFileName(position, "raw");
    out.bytes = std::move(data);
    return out;
}

std::span<const std::uint8_t> TextBytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

UnpackSummary UnpackToFolder(const DocumentState& doc, const fs::path& folder, PictureFormat format,
                             const FolderProgress& progress)
{
    doc.RequireOpen();
    const ArchiveIndex& index = doc.index;
    PrepareFolder(folder);
    UnpackSummary summary;

    FolderManifest m;
    m.preserved = index.fileHeader.preserved;
    std::string offsetsNote;
    const auto framesAt = static_cast<std::int32_t>(static_cast<std::uint32_t>(index.framesSectionAt));
    const auto choreographyAt = static_cast<std::int32_t>(static_cast<std::uint32_t>(index.choreographySectionAt));
    if (index.fileHeader.framesOffset != framesAt || index.fileHeader.choreographyOffset != choreographyAt) {
        m.offsets = std::array<std::int32_t, 2>{index.fileHeader.framesOffset, index.fileHeader.choreographyOffset};
        offsetsNote = "The header's offsets are kept as found: the walk finds the frames section at " +
                      std::to_string(index.framesSectionAt) + " and the choreography section at " +
                      std::to_string(index.choreographySectionAt) + ".";
        summary.offsetsKept = true;
    }
    m.cellSection = SectionOf(index.cellSection, index.CellCount());
    m.frameSection = SectionOf(index.frameSection, index.FrameCount());
    m.choreographySection = SectionOf(index.choreographySection, index.ChoreographyCount());
    for (int f = 0; f < index.FrameCount(); ++f)
        m.frames.push_back(ManifestFrame{f, index.frames[static_cast<std::size_t>(f)], {}});
    for (int r = 0; r < index.ChoreographyCount(); ++r) {
        ManifestRecord record;
        record.origin = r;
        record.header = index.choreography[static_cast<std::size_t>(r)];
        const std::vector<std::uint8_t>& payload = index.payloads[static_cast<std::size_t>(r)];
        record.values.reserve(payload.size() / 2);
        for (std::size_t k = 0; k + 1 < payload.size(); k += 2)
            record.values.push_back(static_cast<std::int16_t>(payload[k] | (payload[k + 1] << 8)));
        m.choreography.push_back(std::move(record));
    }

    ExportFiles files(doc.Io(), folder);
    FolderStamps stamps;
    const int count = index.CellCount();
    m.cells.reserve(static_cast<std::size_t>(count));
    // The workers read and unpack the next batch while this one is written.
    const auto unpack = [&](int first, int end, const std::atomic<bool>& stopping) {
        std::vector<int> positions(static_cast<std::size_t>(end - first));
        for (int i = first; i < end; ++i) positions[static_cast<std::size_t>(i - first)] = i;
        std::vector<std::vector<std::uint8_t>> data = doc.ReadCellsData(positions);
        std::vector<UnpackedCell> unpacked(positions.size());
        ParallelFor(positions.size(), WorkerThreads(), [&](std::size_t k) {
            if (stopping.load(std::memory_order_relaxed)) return;
            unpacked[k] = UnpackOne(first + static_cast<int>(k), index.cells[static_cast<std::size_t>(first) + k],
                                    std::move(data[k]), format);
        });
        return unpacked;
    };
    const auto write = [&](std::vector<UnpackedCell> unpacked) {
        std::vector<std::size_t> staged;
        for (UnpackedCell& cell : unpacked) {
            if (cell.line.source != CellSource::Empty) {
                staged.push_back(files.Stage(folder / cell.line.file, cell.bytes));
                cell.bytes = {};
            }
        }
        files.Flush();
        for (const std::size_t k : staged) files.Place(k);
        files.Finish();
        for (UnpackedCell& cell : unpacked) {
            switch (cell.line.source) {
            case CellSource::Picture:
                ++summary.pictures;
                if (std::optional<PictureStamp> stamp = StampOf(doc.Io(), folder / cell.line.file)) {
                    stamp->cellHash = cell.hash;
                    stamps[cell.line.file] = *stamp;
                }
                break;
            case CellSource::Raw: ++summary.raw; break;
            case CellSource::Empty: ++summary.empty; break;
            }
            m.cells.push_back(std::move(cell.line));
        }
        const int done = static_cast<int>(m.cells.size());
        if (progress && !progress(done, count)) summary.stopped = true;
        return !summary.stopped;
    };
    ForEachCellBatch(index, WorkerThreads(), unpack, write);
    if (summary.stopped) return summary;

    // The bytes after the last record.
    std::vector<std::size_t> last;
    if (doc.FileSize() > index.endOfRecords) {
        std::vector<std::uint8_t> tail(doc.FileSize() - index.endOfRecords);
        if (ReadAt(doc.Io(), doc.FileDescriptor(), tail, index.endOfRecords, doc.archivePath.string()) != tail.size())
            throw VkpError(doc.archivePath, doc.archivePath.string() + " ended before its tail could be read",
                           index.endOfRecords);
        m.tail = "tail.bin";
        last.push_back(files.Stage(folder / m.tail, tail, ExportFiles::Naming::Aside));
    }
    doc.RequireUnchanged();
    const std::string stampsText = StampsText(stamps);
    constexpr auto aside = ExportFiles::Naming::Aside;
    last.push_back(files.Stage(folder / std::string(kStampsName), TextBytes(stampsText), aside));
    const std::string manifest = WriteManifest(m, offsetsNote);
    last.push_back(files.Stage(folder / std::string(kManifestName), TextBytes(manifest), aside));
    // One flush for the whole folder: the manifest names the pictures only
    // once they are all on disk.
    files.Flush();
    for (const std::size_t k : last) files.Place(k);
    files.Finish();
    return summary;
}

}  // namespace vkp
