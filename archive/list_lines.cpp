/*
 * Lays out one record as a line of right-aligned columns, without a newline. The widths are
 * minimums: a longer value pushes later columns right and is not cut.
 */
#include "archive/list_lines.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace vkp {
namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...)
{
    char buf[256];  // ten 32-bit fields in their widest form fit easily
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // n counts the whole text even where buf cut it, so each line must stay below 256 characters.
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// %X takes an unsigned argument; -1 prints as FFFFFFFF.
unsigned Hex(std::int32_t v) { return static_cast<std::uint32_t>(v); }

}  // namespace

std::string FormatCellLine(const CellHeader& c)
{
    return Format("%5d %6d %6d %8d %9X", c.id, c.size, c.width, c.height, Hex(c.flags));
}

std::string FormatFrameLine(const FrameRecord& f)
{
    return Format("%4d %3d %3d %10X %10X %3d %5d %4d %4d %4X", f.id, f.opaque[0], f.opaque[1], Hex(f.opaque[2]),
                  Hex(f.opaque[3]), f.opaque[4], f.cell, f.x, f.y, Hex(f.trailing));
}

std::string FormatChoreographyLine(const ChoreographyHeader& r)
{
    return Format("%3d %5d %7X %6X %3d %3d %3d %3d", r.id, r.size, Hex(r.opaque[0]), Hex(r.opaque[1]), r.opaque[2],
                  r.opaque[3], r.opaque[4], r.columns);
}

}  // namespace vkp
