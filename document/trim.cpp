#include "document/trim.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <set>

#include "base/parallel_for.h"
#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "document/frame_follow.h"
#include "document/edit_builders.h"

namespace vkp {
namespace {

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
    if (m.top == picture.height) {
        m.allBackground = true;
        return m;
    }
    while (RowIsBackground(picture, picture.height - 1 - m.bottom, background)) ++m.bottom;
    const std::int32_t end = picture.height - m.bottom;
    while (ColumnIsBackground(picture, m.left, m.top, end, background)) ++m.left;
    while (ColumnIsBackground(picture, picture.width - 1 - m.right, m.top, end, background)) ++m.right;
    return m;
}

TrimPlan PlanTrim(const DocumentState& doc, std::span<const int> positions, std::uint8_t background)
{
    doc.RequireOpen();
    TrimPlan plan;
    std::set<int> seen;
    std::vector<CellShift> shifts;
    // The cells are taken a batch at a time in the order named: read
    // together, then unpacked, measured and packed on every core, then taken
    // into the plan in the order named, so the plan (and the first error
    // met) is the same on any number of threads.
    struct Work {
        int cell = 0;
        std::vector<std::uint8_t> data;
        std::optional<TrimLeft> left;
        BackgroundMargins margins;
        std::optional<PackedCell> packed;
        std::exception_ptr error;
    };
    constexpr std::size_t kBatchCells = 256;
    constexpr std::uint64_t kBatchPixels = std::uint64_t{64} << 20;
    for (std::size_t next = 0; next < positions.size();) {
        std::vector<Work> batch;
        std::uint64_t pixels = 0;
        bool stop = false;
        for (; next < positions.size() && !stop && batch.size() < kBatchCells && (batch.empty() || pixels < kBatchPixels);
             ++next) {
            const int i = positions[next];
            try {
                doc.RequireCell(i);
            } catch (...) {
                batch.push_back({i, {}, {}, {}, {}, std::current_exception()});
                stop = true;  // nothing named after it is looked at
                continue;
            }
            if (!seen.insert(i).second) continue;
            const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(i)];
            batch.push_back({i, {}, {}, {}, {}, {}});
            if (IsEmptyCell(cell))
                batch.back().left = TrimLeft::Empty;
            else
                pixels += static_cast<std::uint64_t>(std::max(cell.width, 0)) * static_cast<std::uint64_t>(std::max(cell.height, 0));
        }
        // Read in file order of the batch; where the read of all of them
        // fails, each is read alone, so that the error is its own cell's.
        std::vector<int> reads;
        std::vector<Work*> readers;
        for (Work& w : batch)
            if (!w.left && !w.error) {
                reads.push_back(w.cell);
                readers.push_back(&w);
            }
        try {
            std::vector<std::vector<std::uint8_t>> data = doc.ReadCellsData(reads);
            for (std::size_t k = 0; k < readers.size(); ++k) readers[k]->data = std::move(data[k]);
        } catch (const FileChangedError&) {
            throw;
        } catch (const VkpError&) {
            for (Work* w : readers) {
                try {
                    w->data = doc.ReadCellData(w->cell);
                } catch (const FileChangedError&) {
                    throw;
                } catch (...) {
                    w->error = std::current_exception();
                }
            }
        }
        ParallelFor(batch.size(), WorkerThreads(), [&](std::size_t k) {
            Work& w = batch[k];
            if (w.left || w.error) return;
            try {
                const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(w.cell)];
                const IndexedImage picture = UnpackCellToImage(LoadDecodeState(cell, w.data), w.data);
                w.data = {};
                w.margins = MarginsOf(picture, background);
                if (w.margins.allBackground || w.margins.None()) {
                    w.left = w.margins.allBackground ? TrimLeft::AllBackground : TrimLeft::Tight;
                    return;
                }
                const std::vector<std::uint8_t> cropped = Cropped(picture, w.margins);
                PixelRows rows;
                rows.width = picture.width - w.margins.left - w.margins.right;
                rows.height = picture.height - w.margins.top - w.margins.bottom;
                rows.topDown = true;
                rows.stride = static_cast<std::size_t>(rows.width);
                rows.pixelData = cropped;
                w.packed = PackCell(rows, w.cell, cell.flags);
            } catch (...) {
                w.error = std::current_exception();
            }
        });
        for (Work& w : batch) {
            if (w.error) std::rethrow_exception(w.error);
            if (w.left) {
                plan.left.emplace_back(w.cell, *w.left);
                continue;
            }
            const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(w.cell)];
            DocumentEdit one = ReplaceCellEdit(doc, w.cell, *w.packed);
            w.packed.reset();
            plan.edit.cells.merge(one.cells);
            plan.trimmed.push_back({w.cell, cell.width, cell.height, w.margins, 0});
            shifts.push_back({w.cell, w.margins.left, w.margins.top});
        }
    }
    plan.framesMoved = MoveFramesOfCells(doc, shifts, plan.edit);
    // How many frames each trimmed cell moves, for the report.
    std::map<int, CellTrim*> byCell;
    for (CellTrim& t : plan.trimmed) byCell[t.cell] = &t;
    for (const auto& [f, frame] : plan.edit.frames) {
        const auto found = byCell.find(frame.cell);
        if (found != byCell.end()) ++found->second->framesMoved;
    }
    return plan;
}

}  // namespace vkp
