#include "document/list_lines.h"

#include <cstdint>

namespace vkp {
namespace {

// Builds a line of right-aligned fields, as printf's %Nd and %NX would: a
// value wider than its field widens the line. Written out by hand because
// opening a file formats a line for every record, and a printf call per
// line costs several times the reading of the record.
class Line {
public:
    explicit Line(std::size_t reserve) { text_.reserve(reserve); }

    // Signed decimal in width characters (the first field has no space before it).
    Line& Dec(std::int32_t value, std::size_t width)
    {
        char digits[12];
        std::size_t n = 0;
        std::uint32_t magnitude =
            value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) digits[n++] = '-';
        return Put(digits, n, width);
    }

    // All 32 bits as unsigned upper-case hexadecimal in width characters.
    Line& Hex(std::int32_t value, std::size_t width)
    {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        char digits[8];
        std::size_t n = 0;
        std::uint32_t v = static_cast<std::uint32_t>(value);
        do {
            digits[n++] = kDigits[v & 0xF];
            v >>= 4;
        } while (v != 0);
        return Put(digits, n, width);
    }

    std::string Take() { return std::move(text_); }

private:
    // Appends the n characters held in reverse order, right-aligned.
    Line& Put(const char* reversed, std::size_t n, std::size_t width)
    {
        if (!text_.empty()) text_ += ' ';
        if (n < width) text_.append(width - n, ' ');
        while (n > 0) text_ += reversed[--n];
        return *this;
    }

    std::string text_;
};

}  // namespace

std::string FormatCellLine(const CellHeader& c)
{
    return Line(38).Dec(c.id, 5).Dec(c.size, 6).Dec(c.width, 6).Dec(c.height, 8).Hex(c.flags, 9).Take();
}

std::string FormatFrameLine(const FrameRecord& f)
{
    return Line(59)
        .Dec(f.id, 4)
        .Dec(f.opaque[0], 3)
        .Dec(f.opaque[1], 3)
        .Hex(f.opaque[2], 10)
        .Hex(f.opaque[3], 10)
        .Dec(f.opaque[4], 3)
        .Dec(f.cell, 5)
        .Dec(f.x, 4)
        .Dec(f.y, 4)
        .Hex(f.trailing, 4)
        .Take();
}

std::string FormatChoreographyLine(const ChoreographyHeader& r)
{
    return Line(40)
        .Dec(r.id, 3)
        .Dec(r.size, 5)
        .Hex(r.opaque[0], 7)
        .Hex(r.opaque[1], 6)
        .Dec(r.opaque[2], 3)
        .Dec(r.opaque[3], 3)
        .Dec(r.opaque[4], 3)
        .Dec(r.columns, 3)
        .Take();
}

int LineCount(const ArchiveIndex& index, ListKind list)
{
    switch (list) {
    case ListKind::Cells:
        return index.CellCount();
    case ListKind::Frames:
        return index.FrameCount();
    case ListKind::Choreography:
        return index.ChoreographyCount();
    }
    return 0;
}

std::string ListLine(const ArchiveIndex& index, ListKind list, int row)
{
    const auto at = static_cast<std::size_t>(row);
    switch (list) {
    case ListKind::Cells:
        return FormatCellLine(index.cells.at(at));
    case ListKind::Frames:
        return FormatFrameLine(index.frames.at(at));
    case ListKind::Choreography:
        return FormatChoreographyLine(index.choreography.at(at));
    }
    return {};
}

}  // namespace vkp
