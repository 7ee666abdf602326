#include "document/import_all.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <new>
#include <memory>
#include <optional>
#include <utility>

#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "document/cell_files.h"
#include "document/export_name.h"
#include "document/file_reading.h"
#include "document/unique_fd.h"
#include "base/parallel_for.h"

namespace vkp {
namespace {

// Cells looked at together, told to the progress callback after each
// batch: many, so that every core has slices to take.
constexpr int kBatchCells = 512;
// A batch is cut into slices of consecutive cells, each done whole by one
// worker: its pictures found, its old cells read in one go, then picture by
// picture read, compared and packed. At most this many cells, and old cells
// of no more than kSliceBytes (one cell at least), so that a worker holds
// little more than its slice's old cells and one picture at a time.
constexpr int kSliceCells = 16;
constexpr std::uint64_t kSliceBytes = std::uint64_t(1) << 20;

// Whether cell i's pixels, whose data is given, are exactly the picture's.
// A cell that cannot be unpacked holds no picture to compare with, so the
// picture changes it.
bool CellHolds(const CellHeader& cell, std::span<const std::uint8_t> data, const PixelRows& picture)
{
    if (IsEmptyCell(cell) || cell.width != picture.width || cell.height != picture.height) return false;
    DecodeState state;
    try {
        state = LoadDecodeState(cell, data);
    } catch (const VkpError&) {
        return false;
    }
    return CellHoldsPicture(state, data, picture);
}

// Pictures up to kHeldPicture long are read as soon as they are found,
// while their slice holds less than kHeldBytes of them; the others are
// opened again and read one at a time when their turn comes.
constexpr std::uint64_t kHeldPicture = std::uint64_t(256) << 10;
constexpr std::uint64_t kHeldBytes = kSliceCells * kHeldPicture;

// A cell that has a picture file, and what became of it.
struct Candidate {
    int cell = 0;
    std::filesystem::path path;
    bool found = false;  // the picture file is there (when not, a problem says why)
    std::unique_ptr<std::uint8_t[]> picture;  // its bytes, when read at once
    std::size_t pictureSize = 0;
    std::vector<std::uint8_t> cellData;           // the old cell's, read once
    std::optional<ImportProblem> oldCellProblem;  // reading the old cell failed
    std::optional<ImportProblem> problem;
    std::optional<DocumentEdit> edit;  // the cell changes
    ColourNote note;
};

ImportProblem ProblemOf(int cell, const std::filesystem::path& path, const VkpError& e, bool truecolour = false)
{
    return {cell, path, e.what(), truecolour};
}

// A picture file found and open for reading.
struct OpenPicture {
    std::filesystem::path path;
    UniqueFd fd;
    std::uint64_t size = 0;
};

// The picture of cell id under base, found as FindExportFile finds it and
// then opened as OpenForReading opens it, errors included, but with the
// BMP name's look-up and opening one call: an open that fails for want of
// the file is the look-up's "not there", any other failure "there", as a
// stat would tell. Nothing when neither name is there. found is the name
// found, set before the file is opened, so that it is known when opening
// fails.
std::optional<OpenPicture> OpenExportFile(IoOps& io, const std::filesystem::path& base, std::int32_t id,
                                          std::filesystem::path& found)
{
    const std::filesystem::path bmp = ExportFileName(base, id, PictureFormat::Bmp);
    UniqueFd fd(io, io.Open(bmp.c_str(), kReadingFlags, 0));
    const int openError = errno;
    const bool hasBmp = fd.Valid() || (openError != ENOENT && openError != ENOTDIR);
    std::optional<std::filesystem::path> png = ExportFileName(base, id, PictureFormat::Png);
    struct stat st {};
    if (io.Stat(png->c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) png.reset();
    if (hasBmp && png)
        throw VkpError("Both " + bmp.string() + " and " + png->string() + " exist for cell id " +
                       std::to_string(id) + "; remove or rename one of them.");
    if (!hasBmp && !png) return std::nullopt;
    OpenPicture open;
    open.path = found = hasBmp ? bmp : *png;
    open.fd = hasBmp ? CheckOpenedForReading(io, std::move(fd), openError, bmp, st) : OpenForReading(io, *png, st);
    open.size = static_cast<std::uint64_t>(st.st_size);
    return open;
}

// The old data of every found candidate whose cell is not empty, read
// together; where that read fails, each is read alone so that the failure
// is its own cell's. Throws FileChangedError.
void ReadOldCells(const DocumentState& doc, std::span<Candidate> slice)
{
    std::vector<int> positions;
    std::vector<Candidate*> owners;
    for (Candidate& c : slice)
        if (c.found && !c.problem && !IsEmptyCell(doc.index.cells[static_cast<std::size_t>(c.cell)])) {
            positions.push_back(c.cell);
            owners.push_back(&c);
        }
    if (positions.empty()) return;
    try {
        std::vector<std::vector<std::uint8_t>> data = doc.ReadCellsData(positions);
        for (std::size_t k = 0; k < owners.size(); ++k) owners[k]->cellData = std::move(data[k]);
        return;
    } catch (const FileChangedError&) {
        throw;
    } catch (const VkpError&) {
    }
    for (Candidate* c : owners) {
        try {
            c->cellData = doc.ReadCellData(c->cell);
        } catch (const FileChangedError&) {
            throw;
        } catch (const VkpError& e) {
            c->oldCellProblem = ProblemOf(c->cell, c->path, e);
        }
    }
}

// Compares a found candidate's picture with its old cell and packs it where
// it differs; a picture not read yet is read into buffer first. A problem is
// the first of: the picture unread, the old cell unread, the picture refused
// or unpackable.
void Decide(const DocumentState& doc, Candidate& c, std::vector<std::uint8_t>& buffer, const PictureReadOptions& options)
{
    try {
        std::span<const std::uint8_t> bytes(c.picture.get(), c.pictureSize);
        if (!c.picture) {
            struct stat st {};
            const UniqueFd fd = OpenForReading(doc.Io(), c.path, st);
            bytes = ReadPictureFileBytes(doc.Io(), fd.Get(), static_cast<std::uint64_t>(st.st_size), c.path,
                                         [&](std::size_t n) {
                                             if (buffer.size() < n) buffer.resize(n);
                                             return buffer.data();
                                         });
        }
        if (c.oldCellProblem) {
            c.problem = std::move(c.oldCellProblem);
            return;
        }
        const Picture picture = DecodePictureFile(bytes, c.path, options);
        if (!CellHolds(doc.index.cells[static_cast<std::size_t>(c.cell)], c.cellData, picture.rows)) {
            c.edit = ChangeCellImageEdit(doc, c.cell, picture, c.path);
            c.note = picture.note;
        }
    } catch (const FileChangedError&) {
        throw;
    } catch (const TruecolourPictureError& e) {
        c.problem = ProblemOf(c.cell, c.path, e, true);
    } catch (const ColoursNotInPaletteError& e) {
        c.problem = ProblemOf(c.cell, c.path, e);
        c.problem->coloursNotHeld = !e.missing().empty();
    } catch (const std::bad_alloc&) {
        c.problem = ProblemOf(c.cell, c.path, NotEnoughMemoryToRead(c.path));
    } catch (const VkpError& e) {
        c.problem = ProblemOf(c.cell, c.path, e);
    }
}

// Cells [first, end) done by one worker: the candidates among them, in
// cell order, each decided.
std::vector<Candidate> DoSlice(const DocumentState& doc, const std::filesystem::path& base, int first, int end,
                               const PictureReadOptions& options)
{
    std::vector<Candidate> slice;
    std::uint64_t held = 0;
    for (int i = first; i < end; ++i) {
        const std::int32_t id = doc.index.cells[static_cast<std::size_t>(i)].id;
        Candidate c;
        c.cell = i;
        std::filesystem::path found;
        try {
            std::optional<OpenPicture> open = OpenExportFile(doc.Io(), base, id, found);
            if (!open) continue;
            c.path = open->path;
            c.found = true;
            if (open->size <= kHeldPicture && held < kHeldBytes) {
                held += open->size;
                ReadPictureFileBytes(doc.Io(), open->fd.Get(), open->size, c.path, [&](std::size_t n) {
                    c.picture.reset(new std::uint8_t[std::max<std::size_t>(n, 1)]);
                    c.pictureSize = n;
                    return c.picture.get();
                });
            }
        } catch (const VkpError& e) {
            // Refused once found, it is still a picture found.
            c.found = !found.empty();
            c.path = c.found ? found : ExportFileName(base, id);
            c.picture.reset();
            c.problem = ProblemOf(i, c.path, e);
        }
        slice.push_back(std::move(c));
    }
    ReadOldCells(doc, slice);
    std::vector<std::uint8_t> buffer;  // the pictures not read at once, one after another
    for (Candidate& c : slice) {
        if (c.found && !c.problem) Decide(doc, c, buffer, options);
        c.picture.reset();
        c.cellData = {};
    }
    return slice;
}

// The slices of cells [first, end): runs of consecutive cells cut as
// kSliceCells and kSliceBytes say; gives each slice's end.
std::vector<int> SliceEnds(const DocumentState& doc, int first, int end)
{
    std::vector<int> ends;
    for (int i = first; i < end;) {
        std::uint64_t bytes = 0;
        const int start = i;
        while (i < end && i - start < kSliceCells && (i == start || bytes < kSliceBytes))
            bytes += static_cast<std::uint32_t>(std::max(0, doc.index.cells[static_cast<std::size_t>(i++)].size));
        ends.push_back(i);
    }
    return ends;
}

}  // namespace

ImportPlan PlanImportAll(const DocumentState& doc, const std::filesystem::path& base,
                         const PictureReadOptions& options, const ImportProgress& onCell)
{
    doc.RequireOpen();
    ImportPlan plan;
    std::map<std::int32_t, int> cellOfId;  // the first cell seen with each id that has a picture
    const int count = doc.index.CellCount();
    for (int first = 0; first < count && !plan.cancelled;) {
        const int end = std::min(count, first + kBatchCells);
        const std::vector<int> ends = SliceEnds(doc, first, end);
        std::vector<std::vector<Candidate>> slices(ends.size());
        ParallelFor(ends.size(), WorkerThreads(), [&](std::size_t k) {
            slices[k] = DoSlice(doc, base, k == 0 ? first : ends[k - 1], ends[k], options);
        });

        // Told in cell order, as if each cell had been done on its own.
        std::size_t slice = 0, next = 0;
        for (int i = first; i < end; ++i) {
            for (; slice < slices.size() && next == slices[slice].size(); next = 0) ++slice;
            if (slice < slices.size() && slices[slice][next].cell == i) {
                Candidate& c = slices[slice][next++];
                if (c.found) {
                    ++plan.pictures;
                    const std::int32_t id = doc.index.cells[static_cast<std::size_t>(i)].id;
                    const auto [seen, isNew] = cellOfId.emplace(id, i);
                    if (!isNew) {
                        // Which cell the picture is for is not known: what
                        // came of it is put aside.
                        c.edit.reset();
                        c.problem = ProblemOf(i, c.path,
                                              VkpError(c.path, c.path.string() + " cannot be imported: cells " +
                                                                   std::to_string(seen->second) + " and " +
                                                                   std::to_string(i) + " both have the id " +
                                                                   std::to_string(id) +
                                                                   ", so it is not known which one it is for"));
                    }
                }
                if (c.problem) {
                    plan.problems.push_back(std::move(*c.problem));
                } else if (c.edit) {
                    plan.edit.cells.merge(c.edit->cells);  // the cell's bytes move, not copied
                    plan.changes.push_back({i, c.path, c.note});
                }
            }
            if (onCell && !onCell(i + 1, count)) {
                plan.cancelled = true;
                break;
            }
        }
        first = end;
    }
    return plan;
}

std::filesystem::path BaseOfExportFile(const std::filesystem::path& picture)
{
    std::filesystem::path base = ExtractBase(picture);
    const std::string name = base.filename().string();
    std::size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[name.size() - 1 - digits]))) ++digits;
    std::size_t cut = name.size() - digits;
    if (cut > 0 && name[cut - 1] == '-') --cut;
    if (digits >= 3 && cut > 1 && name[cut - 1] == '_') base.replace_filename(name.substr(0, cut - 1));
    return base;
}

}  // namespace vkp
