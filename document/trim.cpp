/*
 * Plans how to cut background-only border lines off cells, writing nothing itself. PlanTrim
 * reduces the positions to distinct ones, reads the cells that hold pictures in batches, and has
 * worker threads unpack, measure, crop and repack them. Each worker writes only to the slot of its
 * own cell; the calling thread then joins the results in the order the cells were named. Frames
 * are shifted last, because that step needs the margins of all the trimmed cells. TrimLeftNote
 * turns the cells left alone into one sentence.
 */
#include "document/trim.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "base/parallel_for.h"
#include "codec/cell_codec.h"
#include "document/frame_follow.h"
#include "document/edit_builders.h"

namespace vkp {
namespace {

// Cells read at once: at most this many, and no more data than kBatchBytes
// (one cell at least).
constexpr std::size_t kBatchCells = 1024;
constexpr std::uint64_t kBatchBytes = std::uint64_t(64) << 20;

std::string Why(TrimLeft left, int background)
{
    switch (left) {
    case TrimLeft::Tight: return "has no border line made only of the background index " + std::to_string(background);
    case TrimLeft::AllBackground: return "holds only the background index " + std::to_string(background);
    case TrimLeft::Empty: break;
    }
    return "is empty";
}

bool RowIsBackground(const IndexedImage& p, std::int32_t top, std::uint8_t background)
{
    const auto* row = p.indices.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(p.width);
    return std::all_of(row, row + p.width, [background](std::uint8_t v) { return v == background; });
}

bool ColumnIsBackground(const IndexedImage& p, std::int32_t column, std::int32_t firstRow, std::int32_t endRow,
                        std::uint8_t background)
{
    for (std::int32_t r = firstRow; r < endRow; ++r)
        if (p.indices[static_cast<std::size_t>(r) * static_cast<std::size_t>(p.width) +
                      static_cast<std::size_t>(column)] != background)
            return false;
    return true;
}

// The picture without its margins, as rows a cell can be packed from.
std::vector<std::uint8_t> Cropped(const IndexedImage& p, const BackgroundMargins& m)
{
    const auto width = static_cast<std::size_t>(p.width - m.left - m.right);
    std::vector<std::uint8_t> out;
    out.reserve(width * static_cast<std::size_t>(p.height - m.top - m.bottom));
    for (std::int32_t r = m.top; r < p.height - m.bottom; ++r) {
        const auto* row = p.indices.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(p.width) +
                          static_cast<std::size_t>(m.left);
        out.insert(out.end(), row, row + width);
    }
    return out;
}

}  // namespace

BackgroundMargins MarginsOf(const IndexedImage& picture, std::uint8_t background)
{
    BackgroundMargins m;
    while (m.top < picture.height && RowIsBackground(picture, m.top, background)) ++m.top;
    // A picture of zero height ends here too, as does one of zero width, since all_of is true for
    // an empty range. The early return matters: the loops below test no bounds and stop only at a
    // pixel that is not background.
    if (m.top == picture.height) {
        m.allBackground = true;
        return m;
    }
    while (RowIsBackground(picture, picture.height - 1 - m.bottom, background)) ++m.bottom;
    // Columns are tested only between the rows kept. That range holds at least one pixel of
    // another index, so both loops end. The demo figure, 12 wide and 20 high, gives left 1 and
    // right 1 for background 0, with top and bottom 0.
    const std::int32_t end = picture.height - m.bottom;
    while (ColumnIsBackground(picture, m.left, m.top, end, background)) ++m.left;
    while (ColumnIsBackground(picture, picture.width - 1 - m.right, m.top, end, background)) ++m.right;
    return m;
}

TrimPlan PlanTrim(const DocumentState& doc, std::span<const int> positions, std::uint8_t background)
{
    doc.RequireOpen();
    // The cells named, each once, in the order first named, and those of
    // them that hold a picture.
    std::set<int> seen;
    std::vector<int> named;
    std::vector<int> pictures;
    for (const int i : positions) {
        doc.RequireCell(i);
        if (!seen.insert(i).second) continue;
        named.push_back(i);
        // An empty cell gets no outcome; the loop over named below reads that absence as
        // TrimLeft::Empty.
        if (!IsEmptyCell(doc.index.cells[static_cast<std::size_t>(i)])) pictures.push_back(i);
    }
    // Read in batches; each cell of a batch unpacked, measured and packed
    // again on whichever core is free, its outcome kept by its cell, so
    // that the plan is the same on any number of threads.
    struct Outcome {
        BackgroundMargins margins;
        DocumentEdit edit;
        std::exception_ptr error;  // thrown again for the first cell named that has one
    };
    std::map<int, Outcome> outcomes;
    for (std::size_t first = 0; first < pictures.size();) {
        std::size_t end = first;
        std::uint64_t bytes = 0;
        // The size is tested before a cell is added, so the cell that reaches the limit still
        // belongs to the batch: three cells of 40 MiB are read as two, then one. At least one cell
        // is taken, so the outer loop always moves on.
        while (end < pictures.size() && end - first < kBatchCells && (end == first || bytes < kBatchBytes))
            bytes += static_cast<std::uint32_t>(doc.index.cells[static_cast<std::size_t>(pictures[end++])].size);
        const std::span<const int> batch(pictures.data() + first, end - first);
        std::vector<std::vector<std::uint8_t>> data = doc.ReadCellsData(batch);
        // One slot per cell, allocated before the threads start: a worker touches only slot k, so
        // the slots need no lock.
        std::vector<Outcome> done(batch.size());
        const auto trimOne = [&](std::size_t k) {
            const int i = batch[k];
            const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(i)];
            const IndexedImage picture = UnpackCellToImage(LoadDecodeState(cell, data[k]), data[k]);
            data[k] = {};
            const BackgroundMargins margins = MarginsOf(picture, background);
            done[k].margins = margins;
            if (margins.allBackground || margins.None()) return;
            const std::vector<std::uint8_t> cropped = Cropped(picture, margins);
            PixelRows rows;
            rows.width = picture.width - margins.left - margins.right;
            rows.height = picture.height - margins.top - margins.bottom;
            rows.topDown = true;
            rows.stride = static_cast<std::size_t>(rows.width);
            rows.pixelData = cropped;
            done[k].edit = ReplaceCellEdit(doc, i, PackCell(rows, i, cell.flags));
        };
        ParallelFor(batch.size(), WorkerThreads(), [&](std::size_t k) {
            try {
                trimOne(k);
            } catch (...) {
                done[k].error = std::current_exception();
            }
        });
        // Slots follow the order of naming, so the error thrown is that of the first failing cell
        // named, whichever thread finished first. Later batches are then not read.
        for (const Outcome& o : done)
            if (o.error) std::rethrow_exception(o.error);
        for (std::size_t k = 0; k < batch.size(); ++k) outcomes[batch[k]] = std::move(done[k]);
        first = end;
    }

    TrimPlan plan;
    std::vector<CellShift> shifts;
    for (const int i : named) {
        const auto found = outcomes.find(i);
        if (found == outcomes.end()) {
            plan.left.emplace_back(i, TrimLeft::Empty);
            continue;
        }
        const BackgroundMargins& margins = found->second.margins;
        if (margins.allBackground || margins.None()) {
            plan.left.emplace_back(i, margins.allBackground ? TrimLeft::AllBackground : TrimLeft::Tight);
            continue;
        }
        const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(i)];
        plan.edit.cells.merge(found->second.edit.cells);
        plan.trimmed.push_back({i, cell.width, cell.height, margins, 0});
        // Only the cuts at the left and top move the picture's origin. With left 1, a frame at x =
        // -6 has to stand at -5 to draw the same pixels in place.
        shifts.push_back({i, margins.left, margins.top});
    }
    plan.framesMoved = MoveFramesOfCells(doc, shifts, plan.edit);
    // How many frames each trimmed cell moves, for the report.
    std::map<int, CellTrim*> byCell;
    // These pointers into plan.trimmed stay valid because nothing is added to the vector from here
    // on.
    for (CellTrim& t : plan.trimmed) byCell[t.cell] = &t;
    for (const auto& [f, frame] : plan.edit.frames) {
        const auto found = byCell.find(frame.cell);
        if (found != byCell.end()) ++found->second->framesMoved;
    }
    return plan;
}

std::string TrimLeftNote(const TrimPlan& plan, std::uint8_t background)
{
    if (plan.left.empty()) return {};
    const auto& [first, why] = plan.left.front();
    std::string note = "cell " + std::to_string(first) + " is left as it is: it " + Why(why, background);
    // Only the first cell's reason is given. Three cells left alone make "2 more ... are", two
    // make "1 more ... is".
    if (plan.left.size() > 1)
        note += " (" + std::to_string(plan.left.size() - 1) + " more of the cells named " +
                (plan.left.size() == 2 ? "is" : "are") + " left as they are too)";
    return note;
}

}  // namespace vkp
