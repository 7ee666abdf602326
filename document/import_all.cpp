#include "document/import_all.h"

#include <cctype>
#include <map>
#include <new>
#include <optional>
#include <utility>

#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "document/cell_files.h"
#include "document/export_name.h"
#include "document/file_reading.h"
#include "base/parallel_for.h"

namespace vkp {
namespace {

// Cells whose pictures are read, compared and packed together: at most this
// many, and no more picture bytes than kBatchBytes (one picture at least).
// A batch's pictures are all held at once, beside the new cells of every
// batch before it, so a small batch keeps the peak near the new cells alone
// (and the pictures in the processor's cache), while still handing every
// core many cells.
constexpr std::size_t kBatchCells = 128;
constexpr std::uint64_t kBatchBytes = std::uint64_t(64) << 20;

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

// A cell of the batch that has a picture file, and what became of it.
struct Candidate {
    int cell = 0;
    std::filesystem::path path;
    std::vector<std::uint8_t> pictureBytes;
    std::vector<std::uint8_t> cellData;  // the old cell's, read once
    std::optional<ImportProblem> problem;
    std::optional<DocumentEdit> edit;  // the cell changes
    ColourNote note;
};

ImportProblem ProblemOf(int cell, const std::filesystem::path& path, const VkpError& e, bool truecolour = false)
{
    return {cell, path, e.what(), truecolour};
}

// The old data of every candidate without a problem that is not empty, read
// together; where that read fails, each is read alone so that the failure
// is its own cell's problem. Throws FileChangedError.
void ReadOldCells(const DocumentState& doc, std::vector<Candidate>& batch)
{
    std::vector<int> positions;
    std::vector<Candidate*> owners;
    for (Candidate& c : batch)
        if (!c.problem && !IsEmptyCell(doc.index.cells[static_cast<std::size_t>(c.cell)])) {
            positions.push_back(c.cell);
            owners.push_back(&c);
        }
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
            c->problem = ProblemOf(c->cell, c->path, e);
        }
    }
}

// Reads each candidate's picture, compares it with its cell and packs it
// where it differs: one candidate per worker at a time.
void DecideBatch(const DocumentState& doc, std::vector<Candidate>& batch, const PictureReadOptions& options)
{
    ParallelFor(batch.size(), WorkerThreads(), [&](std::size_t k) {
        Candidate& c = batch[k];
        if (c.problem) return;
        try {
            const Picture picture = DecodePictureFile(c.pictureBytes, c.path, options);
            if (!CellHolds(doc.index.cells[static_cast<std::size_t>(c.cell)], c.cellData, picture.rows)) {
                c.edit = ChangeCellImageEdit(doc, c.cell, picture, c.path);
                c.note = picture.note;
            }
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
        c.pictureBytes = {};
        c.cellData = {};
    });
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
        // Found and read in cell order, one file at a time.
        std::vector<Candidate> batch;
        std::uint64_t bytes = 0;
        int end = first;
        while (end < count && batch.size() < kBatchCells && (batch.empty() || bytes < kBatchBytes)) {
            const int i = end++;
            const std::int32_t id = doc.index.cells[static_cast<std::size_t>(i)].id;
            std::filesystem::path path = ExportFileName(base, id);
            try {
                const std::optional<std::filesystem::path> found = FindExportFile(doc.Io(), base, id);
                if (!found) continue;
                path = *found;
                ++plan.pictures;
                batch.push_back({i, path, {}, {}, {}, {}, {}});
                const auto [seen, isNew] = cellOfId.emplace(id, i);
                if (!isNew)
                    throw VkpError(path, path.string() + " cannot be imported: cells " +
                                             std::to_string(seen->second) + " and " + std::to_string(i) +
                                             " both have the id " + std::to_string(id) +
                                             ", so it is not known which one it is for");
                batch.back().pictureBytes = ReadPictureFileBytes(doc.Io(), path);
                bytes += batch.back().pictureBytes.size();
            } catch (const FileChangedError&) {
                throw;
            } catch (const VkpError& e) {
                if (batch.empty() || batch.back().cell != i) batch.push_back({i, path, {}, {}, {}, {}, {}});
                batch.back().problem = ProblemOf(i, path, e);
            }
        }
        ReadOldCells(doc, batch);
        DecideBatch(doc, batch, options);

        // Told in cell order, as if each cell had been done on its own.
        std::size_t next = 0;
        for (int i = first; i < end; ++i) {
            for (; next < batch.size() && batch[next].cell == i; ++next) {
                Candidate& c = batch[next];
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
