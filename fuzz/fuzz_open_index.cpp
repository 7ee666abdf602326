// Opening a file: the index walk over arbitrary bytes, both over the bytes in
// memory and through positioned reads of a file (which must agree in every
// field and every refusal), the list line of every record, the promises the
// index makes to the code that uses it, and the layout check of vkptool.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "document/archive_index.h"
#include "document/io_ops.h"
#include "document/layout_check.h"
#include "document/list_lines.h"
#include "base/vkp_error.h"
#include "fuzz_check.h"

using namespace vkp;

namespace {

// A file served from memory: positioned reads of at most `piece` bytes, as a
// file system may return them.
class BytesIo : public IoOps {
public:
    BytesIo(std::span<const std::uint8_t> bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}

    ssize_t Pread(int, void* buf, std::size_t len, off_t offset) override
    {
        FUZZ_CHECK(offset >= 0);
        const auto at = static_cast<std::size_t>(offset);
        if (at >= bytes_.size()) return 0;
        const std::size_t n = std::min({len, piece_, bytes_.size() - at});
        std::memcpy(buf, bytes_.data() + at, n);
        return static_cast<ssize_t>(n);
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t piece_;
};

template <class Record>
bool SameRecords(const std::vector<Record>& a, const std::vector<Record>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Encode(a[i]) != Encode(b[i])) return false;
    return true;
}

bool SameIndex(const ArchiveIndex& a, const ArchiveIndex& b)
{
    return Encode(a.fileHeader) == Encode(b.fileHeader) && Encode(a.cellSection) == Encode(b.cellSection) &&
           Encode(a.frameSection) == Encode(b.frameSection) &&
           Encode(a.choreographySection) == Encode(b.choreographySection) && SameRecords(a.cells, b.cells) &&
           SameRecords(a.frames, b.frames) && SameRecords(a.choreography, b.choreography) &&
           a.payloads == b.payloads && a.cellMarks == b.cellMarks && a.framesSectionAt == b.framesSectionAt &&
           a.choreographySectionAt == b.choreographySectionAt && a.endOfRecords == b.endOfRecords;
}

// The index read through positioned reads, or the refusal's text.
std::pair<std::optional<ArchiveIndex>, std::string> ReadThroughFile(std::span<const std::uint8_t> file,
                                                                    std::size_t piece)
{
    BytesIo io(file, piece);
    try {
        return {ReadIndex(io, 3, file.size()), ""};
    } catch (const VkpError& e) {
        return {std::nullopt, e.what()};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    // The layout check names a place inside the file for every problem.
    for (const LayoutProblem& problem : CheckLayout(file)) {
        FUZZ_CHECK(!problem.message.empty());
        FUZZ_CHECK(problem.offset <= size);
    }

    // Whole reads, and reads cut into pieces of 1 to 64 bytes.
    const std::size_t piece = size > 0 ? 1 + data[size - 1] % 64 : 1;
    const auto [whole, wholeRefusal] = ReadThroughFile(file, std::size_t(1) << 20);
    const auto [pieces, piecesRefusal] = ReadThroughFile(file, piece);

    ArchiveIndex index;
    try {
        index = ParseIndex(file);
    } catch (const VkpError& e) {
        // A refused file is refused at a place inside it (or at its end),
        // and in the same words when read from the file.
        FUZZ_CHECK(e.offset().has_value());
        FUZZ_CHECK(*e.offset() <= size);
        FUZZ_CHECK(!whole && wholeRefusal == e.what());
        FUZZ_CHECK(!pieces && piecesRefusal == e.what());
        return 0;
    }
    FUZZ_CHECK(whole && SameIndex(*whole, index));
    FUZZ_CHECK(pieces && SameIndex(*pieces, index));

    // Every record the walk took lies inside the file, in file order, and the
    // sections follow one another as walked.
    FUZZ_CHECK(index.cellMarks.size() == (index.cells.size() + ArchiveIndex::kCellsPerMark - 1) / ArchiveIndex::kCellsPerMark);
    FUZZ_CHECK(index.cells.size() == static_cast<std::size_t>(index.cellSection.count > 0 ? index.cellSection.count : 0));
    std::uint64_t at = kFirstCellOffset;
    for (int i = 0; i < index.CellCount(); ++i) {
        const CellHeader& cell = index.cells[static_cast<std::size_t>(i)];
        FUZZ_CHECK(index.CellOffset(static_cast<std::size_t>(i)) == at);
        FUZZ_CHECK(cell.size >= 1);
        const auto cellData = index.CellData(file, i);
        FUZZ_CHECK(cellData.size() == static_cast<std::size_t>(cell.size));
        FUZZ_CHECK(cellData.data() == data + at + CellHeader::kSize);
        at += CellHeader::kSize + static_cast<std::uint64_t>(cell.size);
        FUZZ_CHECK(!FormatCellLine(cell).empty());
    }
    FUZZ_CHECK(index.framesSectionAt == at);
    FUZZ_CHECK(index.choreographySectionAt ==
               at + SectionHeader::kSize + FrameRecord::kSize * index.frames.size());
    for (const FrameRecord& frame : index.frames) FUZZ_CHECK(!FormatFrameLine(frame).empty());
    FUZZ_CHECK(index.choreography.size() == index.payloads.size());
    at = index.choreographySectionAt + SectionHeader::kSize;
    for (std::size_t j = 0; j < index.choreography.size(); ++j) {
        const ChoreographyHeader& record = index.choreography[j];
        FUZZ_CHECK(index.payloads[j].size() == 4 * static_cast<std::size_t>(ChoreographyPayloadWords(record.size)));
        FUZZ_CHECK(fuzz::SameBytes(index.payloads[j], file.subspan(at + ChoreographyHeader::kSize, index.payloads[j].size())));
        at += ChoreographyHeader::kSize + index.payloads[j].size();
        FUZZ_CHECK(!FormatChoreographyLine(record).empty());
    }
    FUZZ_CHECK(index.endOfRecords == at);
    FUZZ_CHECK(index.endOfRecords <= size);
    return 0;
}
