#include "document/layout_check.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "document/archive_index.h"
#include "document/file_reading.h"
#include "base/byte_order.h"
#include "base/vkp_error.h"
#include "base/vkp_format.h"
#include "codec/line_packing.h"

namespace vkp {
namespace {

// An index refusal as a problem: its sentence and the offset it names.
LayoutProblem FromRefusal(const VkpError& e) { return {e.sentence(), e.offset().value_or(0)}; }

void CheckSectionOffset(const char* section, std::int32_t stated, std::uint64_t walked, std::uint64_t fieldAt,
                        std::vector<LayoutProblem>& problems)
{
    if (stated >= 0 && static_cast<std::uint64_t>(stated) == walked) return;
    problems.push_back({"The file header gives the " + std::string(section) + " section at byte " +
                            std::to_string(stated) + ", but it starts at byte " + std::to_string(walked),
                        fieldAt});
}

class CellChecker {
public:
    CellChecker(int position, const CellHeader& cell, std::uint64_t headerAt, std::span<const std::uint8_t> data,
                std::vector<LayoutProblem>& problems)
        : name_("Cell " + std::to_string(position)),
          cell_(cell),
          headerAt_(headerAt),
          dataAt_(headerAt + CellHeader::kSize),
          data_(data),
          problems_(problems)
    {
    }

    void Check()
    {
        if (IsEmptyCell(cell_)) return;
        if (CheckLineTable()) CheckLineLengths();
    }

private:
    bool ColumnMajor() const { return IsColumnMajor(cell_.flags); }
    std::int64_t LineCount() const { return ColumnMajor() ? cell_.width : cell_.height; }
    std::int64_t LineLength() const { return ColumnMajor() ? cell_.height : cell_.width; }
    const char* LineCountField() const { return ColumnMajor() ? "width" : "height"; }
    std::int64_t Entry(std::int64_t i) const { return LoadI32(data_.data() + 4 * i); }

    void Report(const std::string& what, std::uint64_t offset) { problems_.push_back({name_ + ": " + what, offset}); }

    // True when the table fits and every entry is where it belongs, so
    // that the lines can be measured by it.
    bool CheckLineTable()
    {
        const std::int64_t lines = LineCount();
        const std::int64_t size = cell_.size;
        if (lines < 1) {
            Report("not empty, but its " + std::string(LineCountField()) + " is " + std::to_string(lines) +
                       ", so it has no lines",
                   headerAt_ + (ColumnMajor() ? 8 : 12));
            return false;
        }
        const std::int64_t tableBytes = 4 * lines;
        // The table, at least one byte of lines and the terminator.
        if (tableBytes > size - 1) {
            Report("its line table of " + std::to_string(lines) + " entries (" + std::to_string(tableBytes) +
                       " bytes) does not fit in its " + std::to_string(size) + " bytes of data",
                   dataAt_);
            return false;
        }
        bool sound = true;
        const std::int64_t last = size - 1;  // where the terminator stands
        for (std::int64_t i = 0; i < lines; ++i) {
            const std::int64_t entry = Entry(i);
            const std::uint64_t at = dataAt_ + static_cast<std::uint64_t>(4 * i);
            if (i == 0 && entry != tableBytes) {
                Report("line table entry 0 is " + std::to_string(entry) + ", not 4 x " + std::to_string(lines) +
                           " = " + std::to_string(tableBytes),
                       at);
                sound = false;
            } else if (entry < tableBytes || entry > last) {
                Report("line table entry " + std::to_string(i) + " is " + std::to_string(entry) +
                           ", outside the cell's lines (" + std::to_string(tableBytes) + " to " +
                           std::to_string(last) + ")",
                       at);
                sound = false;
            } else if (i > 0 && entry < Entry(i - 1)) {
                Report("line table entry " + std::to_string(i) + " is " + std::to_string(entry) +
                           ", below entry " + std::to_string(i - 1) + " (" + std::to_string(Entry(i - 1)) + ")",
                       at);
                sound = false;
            }
        }
        return sound;
    }

    // Line i runs from its entry to the next; the last one up to the end of
    // the data, its terminator included, which yields no pixel.
    void CheckLineLengths()
    {
        const std::int64_t lines = LineCount();
        const std::int64_t length = LineLength();
        for (std::int64_t i = 0; i < lines; ++i) {
            const std::int64_t begin = Entry(i);
            const std::int64_t end = i + 1 < lines ? Entry(i + 1) : cell_.size;
            const std::size_t pixels = UnpackedLineSize(
                data_.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
            if (static_cast<std::int64_t>(pixels) == length) continue;
            Report("line " + std::to_string(i) + " yields " + std::to_string(pixels) +
                       " pixels; a line of this cell holds " + std::to_string(length),
                   dataAt_ + static_cast<std::uint64_t>(begin));
        }
    }

    std::string name_;
    const CellHeader& cell_;
    std::uint64_t headerAt_;
    std::uint64_t dataAt_;
    std::span<const std::uint8_t> data_;
    std::vector<LayoutProblem>& problems_;
};

}  // namespace

std::string LayoutProblem::Text() const { return message + " (at byte offset " + std::to_string(offset) + ")"; }

namespace {

// The check over a walk that hands each cell and its data to the checker as
// it passes: the problems of the cells are kept aside until the walk has
// found where the sections lie, whose problems come first in file order.
template <class Walk>
std::vector<LayoutProblem> CheckWalk(Walk&& walk)
{
    std::vector<LayoutProblem> problems;
    std::vector<LayoutProblem> cellProblems;
    ArchiveIndex index;
    try {
        index = walk(cellProblems);
    } catch (const VkpError& e) {
        problems.push_back(FromRefusal(e));
        return problems;
    }
    CheckSectionOffset("frames", index.fileHeader.framesOffset, index.framesSectionAt, 24, problems);
    CheckSectionOffset("choreography", index.fileHeader.choreographyOffset, index.choreographySectionAt, 28,
                       problems);
    problems.insert(problems.end(), std::make_move_iterator(cellProblems.begin()),
                    std::make_move_iterator(cellProblems.end()));
    return problems;
}

// The data of cells of an open file, read through a large window: cells lie
// one after another, so most come out of a read already made.
class CellDataReader {
public:
    CellDataReader(IoOps& io, int fd, std::uint64_t length) : io_(io), fd_(fd), length_(length) {}

    std::span<const std::uint8_t> Read(std::uint64_t at, std::size_t n)
    {
        if (at < windowAt_ || at + n > windowAt_ + windowSize_) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(std::max(n, kWindow), length_ - at));
            // A cell larger than the window is held no longer than needed.
            if (window_.size() > kWindow && want <= kWindow) window_ = std::vector<std::uint8_t>(kWindow);
            if (window_.size() < want) window_.resize(want);
            windowAt_ = at;
            windowSize_ = ReadAt(io_, fd_, std::span(window_.data(), want), at, "the file");
            if (windowSize_ < n) throw VkpError("Cannot read the file: it ended early (was it changed meanwhile?)", at);
        }
        return {window_.data() + (at - windowAt_), n};
    }

private:
    static constexpr std::size_t kWindow = std::size_t(1) << 20;
    IoOps& io_;
    int fd_;
    std::uint64_t length_;
    std::vector<std::uint8_t> window_;
    std::uint64_t windowAt_ = 0;
    std::size_t windowSize_ = 0;
};

}  // namespace

std::vector<LayoutProblem> CheckLayout(std::span<const std::uint8_t> file)
{
    return CheckWalk([&](std::vector<LayoutProblem>& cellProblems) {
        return ParseSections(file, [&](int i, std::uint64_t at, const CellHeader& cell) {
            const std::span<const std::uint8_t> data =
                file.subspan(static_cast<std::size_t>(at + CellHeader::kSize), static_cast<std::size_t>(cell.size));
            CellChecker(i, cell, at, data, cellProblems).Check();
        });
    });
}

std::vector<LayoutProblem> CheckLayout(IoOps& io, int fd, std::uint64_t length)
{
    CellDataReader reader(io, fd, length);
    return CheckWalk([&](std::vector<LayoutProblem>& cellProblems) {
        return ReadSections(io, fd, length, [&](int i, std::uint64_t at, const CellHeader& cell) {
            if (IsEmptyCell(cell)) return;
            CellChecker(i, cell, at, reader.Read(at + CellHeader::kSize, static_cast<std::size_t>(cell.size)),
                        cellProblems)
                .Check();
        });
    });
}

}  // namespace vkp
