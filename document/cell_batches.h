// Cells taken a batch at a time by the commands that turn many cells into
// picture files (Extract All, unpack): each batch is decoded and encoded
// together on the worker threads, then written and flushed together by the
// calling thread while the workers already encode the next one. At most
// kBatchCells cells and no more pixels than kBatchPixels (one cell at
// least), so that the pictures held at once (those of the batch being
// written and of the one being encoded) stay small next to the machine's
// memory.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
#include <type_traits>

#include "base/vkp_format.h"
#include "document/archive_index.h"

namespace vkp {

constexpr int kBatchCells = 1024;
constexpr std::uint64_t kBatchPixels = std::uint64_t(32) << 20;

// The end of the batch of the index's cells that starts at cell first.
inline int CellBatchEnd(const ArchiveIndex& index, int first)
{
    const int count = index.CellCount();
    std::uint64_t pixels = 0;
    int end = first;
    while (end < count && end - first < kBatchCells) {
        const CellHeader& cell = index.cells[static_cast<std::size_t>(end)];
        const std::uint64_t more =
            IsEmptyCell(cell) ? 0 : std::uint64_t(std::max(cell.width, 0)) * std::uint64_t(std::max(cell.height, 0));
        if (end > first && pixels + more > kBatchPixels) break;
        pixels += more;
        ++end;
    }
    return end;
}

// Every batch of the index's cells, in order: prepare(first, end, stopping)
// makes it (on the worker threads), write(batch) takes it on the calling
// thread and returns whether to go on. With more than one thread the next
// batch is prepared on another thread while this one is written; with one,
// each is prepared and then written in turn. When write stops, or throws,
// the batch being prepared is told so through stopping (it may then leave
// cells undone), waited for and dropped. An exception of prepare is thrown
// again when its batch would be written.
template <class Prepare, class Write>
void ForEachCellBatch(const ArchiveIndex& index, unsigned threads, Prepare&& prepare, Write&& write)
{
    using Batch = std::invoke_result_t<Prepare&, int, int, const std::atomic<bool>&>;
    const int count = index.CellCount();
    std::atomic<bool> stopping{false};
    if (threads <= 1) {
        for (int first = 0; first < count;) {
            const int end = CellBatchEnd(index, first);
            if (!write(prepare(first, end, stopping))) return;
            first = end;
        }
        return;
    }
    std::future<Batch> next;
    // Whatever ends the loop, the batch being prepared is stopped and
    // waited for before the callers' objects it uses go away.
    struct Join {
        std::atomic<bool>& stopping;
        std::future<Batch>& next;
        ~Join()
        {
            stopping = true;
            if (next.valid()) next.wait();
        }
    } join{stopping, next};
    const auto start = [&](int first) {
        const int end = CellBatchEnd(index, first);
        next = std::async(std::launch::async, [&prepare, &stopping, first, end] {
            return prepare(first, end, stopping);
        });
        return end;
    };
    if (count == 0) return;
    int end = start(0);
    while (next.valid()) {
        Batch batch = next.get();
        if (end < count) end = start(end);
        if (!write(std::move(batch))) return;
    }
}

}  // namespace vkp
