// A choreography record shown as a grid: its payload read as little-endian
// signed 16-bit values, laid out in rows of `columns` values, each printed
// right-aligned in four characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/vkp_format.h"

namespace vkp {

// The grid's rows, one string per row. n = (size >> 2) - 14 values at most,
// rows = n / columns (truncated toward zero). columns 0 or a negative size
// give no rows; no value outside the payload is read.
std::vector<std::string> ChoreographyGridRows(const ChoreographyHeader& record,
                                              std::span<const std::uint8_t> payload);

class DocumentState;

// The grid of choreography record r of the open document, as the viewer
// and vkptool's grid show it. Throws VkpError naming the file when no file
// is open or it has no record r.
std::vector<std::string> ChoreographyGrid(const DocumentState& doc, int r);

}  // namespace vkp
