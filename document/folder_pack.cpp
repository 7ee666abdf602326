#include "document/folder_pack.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "base/parallel_for.h"
#include "base/vkp_error.h"
#include "document/atomic_file.h"
#include "document/cell_bitmap.h"
#include "document/cell_files.h"
#include "document/edit_builders.h"
#include "document/file_reading.h"

namespace vkp {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBatchCells = 1024;

// Grown, then filled: GCC 12 at -O3 takes an insert at the end of a vector
// of the file header's size for a copy past its end (-Warray-bounds).
template <class Bytes>
void Put(std::vector<std::uint8_t>& out, const Bytes& bytes)
{
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

SectionHeader HeaderOf(const ManifestSection& s, std::size_t records)
{
    return SectionHeader{s.leading, s.count ? *s.count : static_cast<std::int32_t>(records), s.trailing};
}

// An offset as the header's 32-bit word holds it.
std::int32_t Word(std::uint64_t offset) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset)); }

}  // namespace

fs::path ManifestPath(const fs::path& folder) { return folder / std::string(kManifestName); }

FolderManifest ReadFolderManifest(IoOps& io, const fs::path& folder)
{
    const fs::path path = ManifestPath(folder);
    const std::vector<std::uint8_t> bytes = ReadWholeFile(io, path);
    return ReadManifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

CellContent ManifestCellContent(IoOps& io, const fs::path& folder, const ManifestCell& line,
                                const PictureReadOptions& options)
{
    const fs::path manifest = ManifestPath(folder);
    try {
        switch (line.source) {
        case CellSource::Empty:
            return CellContent{CellHeader{line.id, kEmptyCellSize, line.width, line.height, line.flags},
                               {kCellTerminator}};
        case CellSource::Raw: {
            std::vector<std::uint8_t> data = ReadWholeFile(io, folder / line.file);
            if (data.empty() || data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
                throw VkpError(folder / line.file, (folder / line.file).string() +
                                                       " cannot be a cell's data: it must hold 1 byte at least and "
                                                       "less than 2 GiB");
            const auto size = static_cast<std::int32_t>(data.size());
            return CellContent{CellHeader{line.id, size, line.width, line.height, line.flags}, std::move(data)};
        }
        case CellSource::Picture: {
            const fs::path path = folder / line.file;
            const std::vector<std::uint8_t> bytes = ReadPictureFileBytes(io, path);
            const Picture picture = DecodePictureFile(bytes, path, options);
            return CellContentOf(PackCell(picture, line.id, line.flags), line.id, line.flags);
        }
        }
    } catch (const std::bad_alloc&) {
        throw ManifestError(manifest, line.line.number, "not enough memory to read " + (folder / line.file).string());
    } catch (const TruecolourPictureError& e) {
        throw ManifestError(manifest, line.line.number, e.what()).SetColoursRefused();
    } catch (const ColoursNotInPaletteError& e) {
        throw ManifestError(manifest, line.line.number, e.what()).SetColoursRefused();
    } catch (const VkpError& e) {
        throw ManifestError(manifest, line.line.number, e.what());
    }
    throw ManifestError(manifest, line.line.number, "a cell of no known kind");
}

RawRecord ManifestRecordBytes(const ManifestRecord& line)
{
    RawRecord bytes;
    bytes.reserve(ChoreographyHeader::kSize + 2 * line.values.size());
    Put(bytes, Encode(line.header));
    for (const std::int16_t v : line.values) {
        const auto u = static_cast<std::uint16_t>(v);
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return bytes;
}

namespace {

// Packs the file folder describes, giving its bytes to append in order, a
// piece at a time (a batch of cells, or less), the first FileHeader::kSize
// of them zeros; returns the file header that belongs there. The pieces go
// through one buffer, reused: a large file is never held whole.
template <class Append>
std::array<std::uint8_t, FileHeader::kSize> PackFolderInto(IoOps& io, const fs::path& folder,
                                                          const PictureReadOptions& options,
                                                          const FolderProgress& progress, Append&& append)
{
    const FolderManifest m = ReadFolderManifest(io, folder);
    std::vector<std::uint8_t> piece(FileHeader::kSize);
    std::uint64_t given = 0;  // the bytes given to append so far
    const auto give = [&] {
        append(std::span<const std::uint8_t>(piece));
        given += piece.size();
        piece.clear();
    };
    Put(piece, Encode(HeaderOf(m.cellSection, m.cells.size())));

    // Cells in batches, each packed on every core; the first refusal in
    // manifest order is the one told.
    for (std::size_t first = 0; first < m.cells.size(); first += kBatchCells) {
        const std::size_t end = std::min(m.cells.size(), first + kBatchCells);
        std::vector<std::optional<CellContent>> cells(end - first);
        std::vector<std::optional<ManifestError>> errors(end - first);
        ParallelFor(end - first, WorkerThreads(), [&](std::size_t k) {
            try {
                cells[k] = ManifestCellContent(io, folder, m.cells[first + k], options);
            } catch (const ManifestError& e) {
                errors[k] = e;
            }
        });
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (errors[k]) throw *errors[k];
            Put(piece, Encode(cells[k]->header));
            Put(piece, cells[k]->data);
        }
        give();
        if (progress && !progress(static_cast<int>(end), static_cast<int>(m.cells.size())))
            throw VkpError(folder, "Packing " + folder.string() + " was stopped");
    }

    const std::uint64_t framesAt = given + piece.size();
    Put(piece, Encode(HeaderOf(m.frameSection, m.frames.size())));
    for (const ManifestFrame& f : m.frames) Put(piece, Encode(f.record));
    const std::uint64_t choreographyAt = given + piece.size();
    Put(piece, Encode(HeaderOf(m.choreographySection, m.choreography.size())));
    for (const ManifestRecord& r : m.choreography) Put(piece, ManifestRecordBytes(r));
    if (!m.tail.empty()) {
        try {
            Put(piece, ReadWholeFile(io, folder / m.tail));
        } catch (const VkpError& e) {
            throw ManifestError(ManifestPath(folder), m.tail.empty() ? 0 : m.tailLine.number, e.what());
        }
    }
    give();

    FileHeader header;
    header.preserved = m.preserved;
    header.framesOffset = m.offsets ? (*m.offsets)[0] : Word(framesAt);
    header.choreographyOffset = m.offsets ? (*m.offsets)[1] : Word(choreographyAt);
    return Encode(header);
}

}  // namespace

std::vector<std::uint8_t> PackFolderBytes(IoOps& io, const fs::path& folder, const PictureReadOptions& options,
                                          const FolderProgress& progress)
{
    std::vector<std::uint8_t> out;
    const auto head =
        PackFolderInto(io, folder, options, progress, [&](std::span<const std::uint8_t> bytes) { Put(out, bytes); });
    std::copy(head.begin(), head.end(), out.begin());
    return out;
}

void PackFolder(IoOps& io, const fs::path& folder, const fs::path& file, const PictureReadOptions& options,
                const FolderProgress& progress)
{
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0)
        throw VkpError(file, "Cannot create " + file.string() + ": it exists already; nothing was changed");
    // Written as it is packed; the temporary file goes if anything fails.
    AtomicFileWriter writer(io, file);
    const auto head =
        PackFolderInto(io, folder, options, progress, [&](std::span<const std::uint8_t> bytes) { writer.Write(bytes); });
    writer.WriteAt(0, head);
    if (io.Stat(file.c_str(), &st) == 0)
        throw VkpError(file, "Cannot create " + file.string() + ": it exists already; nothing was changed");
    writer.Commit(std::nullopt, AtomicFileWriter::Flush::ToDisk);
}

}  // namespace vkp
