/*
 * Exports cells as picture files and turns a picture file into an edit of a cell. On the way out,
 * a cell's data is read from the document, decoded and encoded, then written: one at a time for
 * the preview and single extraction, in batches for ExtractAll. On the way in, a file's length is
 * checked against what its header declares before its bytes are decoded, packed with the cell's
 * own flags and wrapped in a DocumentEdit. Errors are reworded along the way to name the file
 * concerned, but a FileChangedError met while exporting passes through as it is.
 */
#include "document/cell_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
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
#include "document/cell_batches.h"
#include "document/export_files.h"
#include "base/parallel_for.h"

namespace vkp {

namespace fs = std::filesystem;

namespace {

void WriteBitmapFile(IoOps& io, const fs::path& path, std::span<const std::uint8_t> bytes,
                     AtomicFileWriter::Flush flush = AtomicFileWriter::Flush::ToDisk)
{
    // If Write or Commit throws, the writer's destructor removes the temporary file and whatever
    // stood at path stays. Passing no mode gives the file the permissions of any newly created
    // one.
    AtomicFileWriter writer(io, path);
    writer.Write(bytes);
    writer.Commit(std::nullopt, flush);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> CellBitmap(const DocumentState& doc, int i)
{
    // Comes before the lookup, which does no range check of its own.
    doc.RequireCell(i);
    const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(i)];
    // An empty cell has no picture; that is an ordinary result, told apart from a failure by the
    // missing value.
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
    // Outside the try below, so a cell that cannot be read or decoded is still reported; just the
    // failed write of the preview file is ignored.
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
        // Caught ahead of the general handler so that callers still see a changed file as such,
        // not as a CellReadError.
        throw;
    } catch (const VkpError& e) {
        throw CellReadError(e);
    }
    if (!bytes) return std::nullopt;
    // The name is built from the cell's stored id, which need not equal its position i.
    const fs::path path = ExportFileName(ExtractBase(chosen), doc.index.cells[static_cast<std::size_t>(i)].id, format);
    WriteBitmapFile(doc.Io(), path, *bytes);
    return path;
}

namespace {

// One cell of a batch of Extract All: its picture file, or why it has none.
struct EncodedCell {
    // Without bytes and with an empty error, the cell is either empty or was left undone after a
    // stop.
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string error;
    fs::path errorPath;
};

// The data of cells [first, end), read together; a cell whose read fails
// is read again alone, so that its error is its own. An empty cell gets
// no data. Throws FileChangedError.
std::vector<std::vector<std::uint8_t>> ReadBatch(const DocumentState& doc, int first, int end,
                                                 std::vector<EncodedCell>& out)
{
    // Empty cells are left out here, so the results of the joint read line up with positions, not
    // with the cells of the batch. With first = 1024 and positions {1024, 1026}, read[1] belongs
    // in data[2].
    std::vector<int> positions;
    for (int i = first; i < end; ++i)
        if (!IsEmptyCell(doc.index.cells[static_cast<std::size_t>(i)])) positions.push_back(i);
    std::vector<std::vector<std::uint8_t>> data(static_cast<std::size_t>(end - first));
    try {
        std::vector<std::vector<std::uint8_t>> read = doc.ReadCellsData(positions);
        for (std::size_t k = 0; k < positions.size(); ++k)
            data[static_cast<std::size_t>(positions[k] - first)] = std::move(read[k]);
        return data;
    } catch (const FileChangedError&) {
        throw;
    } catch (const VkpError&) {
    }
    // The joint read failed without saying for which cell, so each is tried alone. Those that can
    // be read keep their data and the batch goes on.
    for (const int i : positions) {
        try {
            data[static_cast<std::size_t>(i - first)] = doc.ReadCellData(i);
        } catch (const FileChangedError&) {
            throw;
        } catch (const VkpError& e) {
            // The message left here also tells EncodeBatch to skip the cell, whose data stays
            // empty.
            EncodedCell& cell = out[static_cast<std::size_t>(i - first)];
            cell.error = e.what();
            cell.errorPath = e.path();
        }
    }
    return data;
}

// Cells [first, end) as picture files, encoded on every worker thread;
// once stopping is set the cells not yet begun are left undone.
std::vector<EncodedCell> EncodeBatch(const DocumentState& doc, int first, int end, PictureFormat format,
                                     const std::atomic<bool>& stopping)
{
    std::vector<EncodedCell> out(static_cast<std::size_t>(end - first));
    const std::vector<std::vector<std::uint8_t>> data = ReadBatch(doc, first, end, out);
    // Each call touches just its own slot of out and reads the rest, so the workers need no lock.
    ParallelFor(out.size(), WorkerThreads(), [&](std::size_t k) {
        const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(first) + k];
        EncodedCell& result = out[k];
        // Relaxed order is enough: the flag merely saves work and passes no data between threads.
        // Once it is set the batch is dropped, so cells left undone are never taken for empty
        // ones.
        if (IsEmptyCell(cell) || !result.error.empty() || stopping.load(std::memory_order_relaxed)) return;
        try {
            result.bytes = format == PictureFormat::Bmp ? UnpackCellToBitmap(cell, data[k])
                                                        : UnpackCellToFile(cell, data[k], format);
        } catch (const VkpError& e) {
            // Kept with the cell rather than thrown, so one damaged cell does not cost the others
            // of its batch their pictures.
            result.error = e.what();
            result.errorPath = e.path();
        }
    });
    return out;
}

// Carries its starting position, since write receives nothing but the batch and works out the end
// from the number of cells.
struct EncodedBatch {
    int first = 0;
    std::vector<EncodedCell> cells;
};

}  // namespace

// Works batch by batch: encode makes the pictures, write stages them all, flushes them together,
// and then places and reports them one by one in cell order. A cell that cannot be read or decoded
// counts as failed and the run continues; a failed write, or a callback returning false, stops it.
// For 2500 small cells the batches are [0, 1024), [1024, 2048) and [2048, 2500).
ExtractSummary ExtractAll(DocumentState& doc, const fs::path& chosen,
                          const std::function<bool(const ExtractEvent&)>& onCell, PictureFormat format)
{
    doc.RequireOpen();
    ExtractSummary summary;
    summary.base = ExtractBase(chosen);
    const int count = doc.index.CellCount();
    ExportFiles files(doc.Io(), summary.base.parent_path());
    const auto encode = [&](int first, int end, const std::atomic<bool>& stopping) {
        return EncodedBatch{first, EncodeBatch(doc, first, end, format, stopping)};
    };
    const auto write = [&](EncodedBatch batch) {
        const int first = batch.first;
        const int end = first + static_cast<int>(batch.cells.size());
        std::vector<EncodedCell>& encoded = batch.cells;

        // Written in cell order; a write that fails ends the run there.
        std::vector<std::optional<std::size_t>> staged(encoded.size());
        std::vector<ExtractEvent> events(encoded.size());
        int last = end;  // the cells after the one whose write failed get no event
        for (int i = first; i < end; ++i) {
            const std::size_t k = static_cast<std::size_t>(i - first);
            ExtractEvent& event = events[k];
            event.cell = i;
            event.cellCount = count;
            // An error from reading or encoding leaves ioFailure unset, which is why it does not
            // end the run below.
            event.error = std::move(encoded[k].error);
            event.errorPath = std::move(encoded[k].errorPath);
            // The cell still gets its event: with an error if it failed, with neither path nor
            // error if it is empty.
            if (!encoded[k].bytes) continue;
            const fs::path path =
                ExportFileName(summary.base, doc.index.cells[static_cast<std::size_t>(i)].id, format);
            try {
                staged[k] = files.Stage(path, *encoded[k].bytes);
                event.written = path;
            } catch (const VkpError& e) {
                event.error = e.what();
                event.errorPath = e.path();
                event.ioFailure = true;
                // Cells staged earlier are still placed. If the batch starts at 1024 and cell 1030
                // fails, last becomes 1031: 1024 to 1029 go through as usual and the event of 1030
                // is the final one.
                last = i + 1;
                break;
            }
            // Lets go of the picture once staged, so memory shrinks as the batch is written.
            encoded[k].bytes.reset();
        }
        try {
            files.Flush();
        } catch (const VkpError& e) {
            // Nothing of this batch is in place: its first staged cell says why.
            for (std::size_t k = 0; k < staged.size(); ++k) {
                if (!staged[k]) continue;
                events[k].written.reset();
                events[k].error = e.what();
                events[k].errorPath = e.path();
                events[k].ioFailure = true;
                // Cells before this one had nothing staged, so their events stand and are still
                // reported; those after it get none.
                last = first + static_cast<int>(k) + 1;
                break;
            }
        }
        for (int i = first; i < last; ++i) {
            const std::size_t k = static_cast<std::size_t>(i - first);
            ExtractEvent& event = events[k];
            // The batch was read from the file as it was; a file changed
            // since ends the run here, as it would before reading the cell.
            doc.RequireUnchanged();
            if (event.written) {
                try {
                    files.Place(*staged[k]);
                } catch (const VkpError& e) {
                    // A file that could not be put in place must not be counted or reported as
                    // written.
                    event.written.reset();
                    event.error = e.what();
                    event.errorPath = e.path();
                    event.ioFailure = true;
                }
            }
            // An empty cell adds to neither count.
            if (event.written) ++summary.written;
            if (!event.error.empty()) ++summary.failed;
            // Called on the thread that called ExtractAll, after the cell's file is in place.
            // Without a callback the run goes on.
            const bool goOn = onCell ? onCell(event) : true;
            if (event.ioFailure || !goOn) {
                summary.stopped = true;
                break;
            }
        }
        files.Finish();
        // Returning false makes ForEachCellBatch stop, wait for and drop the batch being encoded.
        return !summary.stopped;
    };
    // With several worker threads, encode runs on another thread while write is still busy, so
    // both use doc at once; encode reaches it through a const reference.
    ForEachCellBatch(doc.index, WorkerThreads(), encode, write);
    return summary;
}

int CountExistingExports(const DocumentState& doc, const fs::path& chosen, PictureFormat format)
{
    doc.RequireOpen();
    const fs::path base = ExtractBase(chosen);
    // A set, because cells sharing an id share an export name: two such cells with one file on
    // disk count as 1.
    std::set<fs::path> existing;
    for (const CellHeader& cell : doc.index.cells) {
        if (IsEmptyCell(cell)) continue;
        const fs::path path = ExportFileName(base, cell.id, format);
        struct stat st {};
        // Any failure of Stat counts as no file there.
        if (doc.Io().Stat(path.c_str(), &st) == 0) existing.insert(path);
    }
    return static_cast<int>(existing.size());
}

// Returns the error instead of throwing it, so that each handler of bad_alloc in this code throws
// the same message.
VkpError NotEnoughMemoryToRead(const fs::path& path)
{
    return VkpError(path, "Not enough memory to read " + path.string() + "; nothing was changed");
}

namespace {

// Files up to this long are read whole at once, their header checked after:
// reading a few bytes too many costs less than a second call.
constexpr std::uint64_t kReadWholeFirst = std::uint64_t(1) << 20;

// Accepts the head alone or the whole file, of which it looks at no more than kPictureHeadSize
// bytes. A size equal to the limit passes.
void RefuseLongerThanDeclared(const fs::path& path, std::uint64_t size, std::span<const std::uint8_t> head)
{
    const std::uint64_t largest = LargestPictureFile(head.first(std::min(head.size(), kPictureHeadSize)));
    if (size > largest)
        throw VkpError(path, path.string() + " cannot be used: it is " + std::to_string(size) +
                                 " bytes long, more than a picture of the size its header declares takes (at most " +
                                 std::to_string(largest) + " bytes)");
}

}  // namespace

std::vector<std::uint8_t> ReadPictureFileBytes(IoOps& io, const fs::path& path)
{
    struct stat st {};
    const UniqueFd fd = OpenForReading(io, path, st);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::array<std::uint8_t, kPictureHeadSize> head{};
    // A file shorter than the head gives a smaller count, and just the bytes really read are
    // judged.
    const std::size_t got = ReadAt(io, fd.Get(), head, 0, path.string());
    RefuseLongerThanDeclared(path, size, std::span<const std::uint8_t>(head.data(), got));
    try {
        return ReadOpenFile(io, fd.Get(), size, path);
    } catch (const std::bad_alloc&) {
        throw NotEnoughMemoryToRead(path);
    }
}

// Reads into memory the caller provides: room is asked once for size bytes, and the returned span
// points there, so that memory must outlive its use. The caller also keeps fd open and passes the
// file's size.
std::span<const std::uint8_t> ReadPictureFileBytes(IoOps& io, int fd, std::uint64_t size, const fs::path& path,
                                                   const std::function<std::uint8_t*(std::size_t)>& room)
{
    const std::string name = path.string();
    const auto into = [&] {
        try {
            return std::span<std::uint8_t>(room(static_cast<std::size_t>(size)), static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            throw NotEnoughMemoryToRead(path);
        }
    };
    std::span<std::uint8_t> bytes;
    std::size_t got = 0;
    // A file of exactly 1048576 bytes still takes the single read; one byte more and the head is
    // checked first, so a refused large file never asks for room.
    if (size <= kReadWholeFirst) {
        bytes = into();
        got = ReadAt(io, fd, bytes, 0, name);
        RefuseLongerThanDeclared(path, size, bytes.first(got));
    } else {
        std::array<std::uint8_t, kPictureHeadSize> head{};
        RefuseLongerThanDeclared(path, size, std::span(head).first(ReadAt(io, fd, head, 0, name)));
        bytes = into();
        // Starts again at offset 0, so the buffer holds the head as well.
        got = ReadAt(io, fd, bytes, 0, name);
    }
    // A short count would leave the end of the buffer unfilled, so the bytes are refused rather
    // than handed on as a whole file.
    if (got < size)
        throw VkpError(path, "Cannot read " + name + ": it ended after " + std::to_string(got) + " of its " +
                                 std::to_string(size) + " bytes (was it changed meanwhile?)");
    return bytes;
}

PictureFileRead ReadPictureFile(IoOps& io, const fs::path& path, const PictureReadOptions& options)
{
    PictureFileRead read;
    try {
        // Stored in the result before decoding, so the bytes are handed back together with the
        // picture made from them.
        read.bytes = ReadPictureFileBytes(io, path);
        read.picture = DecodePictureFile(read.bytes, path, options);
    } catch (const std::bad_alloc&) {
        throw NotEnoughMemoryToRead(path);
    }
    return read;
}

// Rethrows what ReadPicture refuses with the file's path added. The two special kinds come first
// and keep their type, so a caller can still tell them from a plain refusal; the others keep their
// byte offset.
Picture DecodePictureFile(std::span<const std::uint8_t> bytes, const fs::path& path, const PictureReadOptions& options)
{
    try {
        return ReadPicture(bytes, options);
    } catch (const TruecolourPictureError& e) {
        throw TruecolourPictureError(e.kind(), path.string());
    } catch (const ColoursNotInPaletteError& e) {
        throw ColoursNotInPaletteError(e, path);
    } catch (const VkpError& e) {
        throw VkpError(path, path.string() + " cannot be used: " + e.sentence(), e.offset());
    }
}

namespace {

// Change Image's packing: the picture packed for cell i with cell i's flags;
// an error names the picture file.
PackedCell PackForCell(const DocumentState& doc, int i, const Picture& picture, const fs::path& path)
{
    // Guards the lookup of the cell's flags below.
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
    // Both checks come before the picture is read, so an edit that cannot be made costs no file
    // access.
    doc.RequireWritable();
    doc.RequireCell(i);
    PackedCell packed;
    {
        const PictureFileRead read = ReadPictureFile(doc.Io(), picture, options);
        // Set before packing, so the caller has the note even if packing then throws.
        if (noteOut) *noteOut = read.picture.note;
        packed = PackForCell(doc, i, read.picture, picture);
    }  // the picture's bytes are let go before the edit is built
    return ReplaceCellEdit(doc, i, packed);
}

DocumentEdit ChangeCellImage(DocumentState& doc, int i, const fs::path& picture, const PictureReadOptions& options,
                             ColourNote* note)
{
    // The edit is built in full before ApplyEdit is called, so a picture that is refused leaves
    // the document as it was.
    return ApplyEdit(doc, ChangeCellImageEdit(doc, i, picture, options, note));
}

}  // namespace vkp
