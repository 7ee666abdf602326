// The choreography viewer: the grid of every record of a file that opens,
// and of the input read as one bare record (a 32-byte header and whatever
// follows as its payload), so that any size and column count is tried
// against a payload of any length.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/archive_index.h"
#include "document/choreography_grid.h"
#include "base/vkp_error.h"
#include "fuzz_check.h"

using namespace vkp;

namespace {

void GridOne(const ChoreographyHeader& record, std::span<const std::uint8_t> payload)
{
    const std::vector<std::string> rows = ChoreographyGridRows(record, payload);
    if (record.columns == 0 || record.size < 0) {
        FUZZ_CHECK(rows.empty());
        return;
    }
    const std::int64_t n = (std::int64_t{record.size} >> 2) - 14;
    const std::int64_t rowCount = n / record.columns;
    FUZZ_CHECK(static_cast<std::int64_t>(rows.size()) <= std::max<std::int64_t>(rowCount, 0));
    if (record.columns > 0) {
        // Every row shown is whole: columns values, each at least four characters.
        FUZZ_CHECK(rows.size() * static_cast<std::size_t>(record.columns) <= payload.size() / 2);
        for (const std::string& row : rows) FUZZ_CHECK(row.size() >= 4 * static_cast<std::size_t>(record.columns));
    } else {
        for (const std::string& row : rows) FUZZ_CHECK(row.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    if (size >= ChoreographyHeader::kSize)
        GridOne(DecodeChoreographyHeader(data), file.subspan(ChoreographyHeader::kSize));
    try {
        const ArchiveIndex index = ParseIndex(file);
        for (std::size_t j = 0; j < index.choreography.size(); ++j) GridOne(index.choreography[j], index.payloads[j]);
    } catch (const VkpError&) {
    }
    return 0;
}
