#include "document/choreography_grid.h"

#include <cstdio>
#include <utility>

#include "base/byte_order.h"
#include "base/vkp_error.h"
#include "document/document_state.h"

namespace vkp {

std::vector<std::string> ChoreographyGridRows(const ChoreographyHeader& record,
                                              std::span<const std::uint8_t> payload)
{
    std::vector<std::string> rows;
    const std::int32_t c = record.columns;
    // No columns leave nothing to divide by; a negative size would ask for
    // up to half a billion rows of nothing.
    if (c == 0 || record.size < 0) return rows;

    const std::int32_t n = (record.size >> 2) - 14;  // size >= 0, so -14 <= n
    const std::int32_t rowCount = n / c;              // truncated toward zero
    if (rowCount <= 0) return rows;

    // A negative column count takes no values, so its rows (a negative n
    // over a negative c gives at most 14) are empty lines. With positive
    // columns every value shown lies inside the payload the header promises,
    // since n is below (size / 4 - 7) * 2; a payload cut shorter than that
    // ends the grid before the first row it cannot fill whole.
    const std::size_t valueCount = payload.size() / 2;
    char field[16];
    for (std::int64_t r = 0; r < rowCount; ++r) {
        std::string row;
        if (c > 0) {
            const std::int64_t first = r * c;  // below n, no overflow
            if (static_cast<std::uint64_t>(first + c) > valueCount) break;
            row.reserve(static_cast<std::size_t>(c) * 4);
            for (std::int64_t k = 0; k < c; ++k) {
                const std::int16_t value = LoadI16(payload.data() + 2 * (first + k));
                const int len = std::snprintf(field, sizeof field, "%4d", value);
                row.append(field, static_cast<std::size_t>(len));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> ChoreographyGrid(const DocumentState& doc, int r)
{
    doc.RequireOpen();
    const int count = doc.index.ChoreographyCount();
    if (r < 0 || r >= count)
        throw VkpError(doc.archivePath, "There is no choreography record " + std::to_string(r) + " in " +
                                            doc.archivePath.string() + " (it has " + std::to_string(count) +
                                            " choreography records)");
    const auto at = static_cast<std::size_t>(r);
    return ChoreographyGridRows(doc.index.choreography[at], doc.index.payloads[at]);
}

}  // namespace vkp
