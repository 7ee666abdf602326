/*
 * Compares two indexed archives and describes each difference in a line of text. DiffArchives runs
 * the steps in a fixed order, and each appends to one shared list of lines, or adds nothing when
 * its part is equal. Cells, frames and choreography records are matched by position alone, and
 * those past the shorter side's end are listed as being only in the other. Cells take the most
 * work, since differing ones may be unpacked to find the changed pixels, so they are compared on
 * worker threads and their lines gathered in order afterwards.
 */
#include "document/archive_diff.h"

#include <algorithm>
#include <string_view>

#include "base/parallel_for.h"
#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "document/record_dump.h"

namespace vkp {
namespace {

std::string Change(std::string_view word, std::int32_t from, std::int32_t to)
{
    return std::string(word) + " " + std::to_string(from) + " -> " + std::to_string(to);
}

// The separator goes in front of each part once text holds something, giving for example "id 3 ->
// 4; size 24x24 -> 32x32".
std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
    return text;
}

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    // Given both ends, std::equal returns false for different lengths and reads past neither span.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// "empty" or "24x24".
std::string Picture(const CellHeader& cell)
{
    return IsEmptyCell(cell) ? "empty" : std::to_string(cell.width) + "x" + std::to_string(cell.height);
}

std::string CellWords(const CellHeader& cell)
{
    return "id " + std::to_string(cell.id) + " size " + std::to_string(cell.size) + " " + Picture(cell) + " flags " +
           std::to_string(cell.flags);
}

// Two cells of one width and height: the rectangle of the pixels that
// differ, counted from the top-left pixel of the picture.
std::string PixelDifference(const CellHeader& a, std::span<const std::uint8_t> aData, const CellHeader& b,
                            std::span<const std::uint8_t> bData)
{
    IndexedImage pictures[2];
    const CellHeader* cells[2] = {&a, &b};
    const std::span<const std::uint8_t> data[2] = {aData, bData};
    for (int k = 0; k < 2; ++k) {
        // A cell that cannot be unpacked becomes part of the text instead of an exception, so one
        // damaged cell does not end the comparison. When both fail, only the old one is named.
        try {
            pictures[k] = UnpackCellToImage(LoadDecodeState(*cells[k], data[k]), data[k]);
        } catch (const VkpError& e) {
            return std::string("data differs; the ") + (k == 0 ? "old" : "new") + " one cannot be unpacked: " +
                   e.sentence();
        }
    }
    const std::int32_t width = a.width;
    // The rectangle starts inside out, so the first differing row sets all four sides. If bottom
    // is still -1 after the loop, no row differed.
    std::int32_t left = width, right = -1, top = a.height, bottom = -1;
    for (std::int32_t y = 0; y < a.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        const std::uint8_t* p = pictures[0].indices.data() + row;
        const std::uint8_t* q = pictures[1].indices.data() + row;
        // Equal rows are skipped, which also guarantees that the two scans below meet a differing
        // pixel. They have no bounds check and would run off the row without this line.
        if (std::equal(p, p + width, q)) continue;
        top = std::min(top, y);
        // y only rises, so the latest differing row is the bottom one.
        bottom = y;
        std::int32_t x = 0;
        while (p[x] == q[x]) ++x;
        left = std::min(left, x);
        x = width - 1;
        while (p[x] == q[x]) --x;
        // Both ends are inclusive. In an 8 x 8 cell that differs only at pixels 2 and 5 of row 3,
        // the text is "x 2..5 y 3..3 of 8x8".
        right = std::max(right, x);
    }
    if (bottom < 0) return "same pixels, data differs";
    return "pixels differ in x " + std::to_string(left) + ".." + std::to_string(right) + " y " + std::to_string(top) +
           ".." + std::to_string(bottom) + " of " + Picture(a);
}

// What differs between the cells at one position; empty when nothing does.
std::string CellDifference(const DiffSide& a, const DiffSide& b, int i)
{
    // i must be below both cell counts; DiffCells passes only positions the two sides share.
    const CellHeader& ca = a.index.cells[static_cast<std::size_t>(i)];
    const CellHeader& cb = b.index.cells[static_cast<std::size_t>(i)];
    const std::span<const std::uint8_t> da = a.index.CellData(a.bytes, i);
    const std::span<const std::uint8_t> db = b.index.CellData(b.bytes, i);
    const bool sameData = SameBytes(da, db);
    // An empty string tells DiffCells that there is no line to add. The headers and the bytes must
    // both match, since either can change alone.
    if (ca == cb && sameData) return {};
    std::vector<std::string> parts;
    if (ca.id != cb.id) parts.push_back(Change("id", ca.id, cb.id));
    if (ca.flags != cb.flags) parts.push_back(Change("flags", ca.flags, cb.flags));
    // Picture would say "empty" for both cells, so the width and height in their headers are
    // compared as plain numbers.
    if (IsEmptyCell(ca) && IsEmptyCell(cb)) {
        // Words no picture stands behind.
        if (ca.width != cb.width) parts.push_back(Change("width", ca.width, cb.width));
        if (ca.height != cb.height) parts.push_back(Change("height", ca.height, cb.height));
        if (!sameData) parts.push_back("data differs");
    } else if (IsEmptyCell(ca) || IsEmptyCell(cb) || ca.width != cb.width || ca.height != cb.height) {
        // With one side empty or the sizes unequal there is no pixel-by-pixel comparison to make,
        // so the sizes stand for the change, as in "size empty -> 24x24".
        parts.push_back("size " + Picture(ca) + " -> " + Picture(cb));
    } else if (!sameData || ca.flags != cb.flags) {
        parts.push_back(PixelDifference(ca, da, cb, db));
    }
    return "cell " + std::to_string(i) + ": " + Joined(parts);
}

// Each field that differs gets a line of its own, so one header can add up to three.
void DiffHeader(const DiffSide& a, const DiffSide& b, std::vector<std::string>& lines)
{
    const FileHeader& ha = a.index.fileHeader;
    const FileHeader& hb = b.index.fileHeader;
    if (ha.preserved != hb.preserved)
        lines.push_back("header: preserved " + PreservedHex(ha) + " -> " + PreservedHex(hb));
    if (ha.framesOffset != hb.framesOffset)
        lines.push_back("header: " + Change("frames-offset", ha.framesOffset, hb.framesOffset));
    if (ha.choreographyOffset != hb.choreographyOffset)
        lines.push_back("header: " + Change("choreography-offset", ha.choreographyOffset, hb.choreographyOffset));
}

void DiffSection(std::string_view name, const SectionHeader& a, const SectionHeader& b,
                 std::vector<std::string>& lines)
{
    if (a != b) lines.push_back(std::string(name) + ": " + SectionWords(a) + " -> " + SectionWords(b));
}

void DiffCells(const DiffSide& a, const DiffSide& b, std::vector<std::string>& lines)
{
    const int common = std::min(a.index.CellCount(), b.index.CellCount());
    // One slot for each shared position. A worker writes only to its own slot, so no lock is
    // needed, and the lines come out in cell order however the work was shared out.
    std::vector<std::string> found(static_cast<std::size_t>(common));
    ParallelFor(found.size(), WorkerThreads(),
                [&](std::size_t i) { found[i] = CellDifference(a, b, static_cast<int>(i)); });
    for (std::string& line : found)
        if (!line.empty()) lines.push_back(std::move(line));
    // At most one side has cells past common. With 10 and 12 cells the loop does nothing for the
    // first side and lists cells 10 and 11 for the second.
    for (const DiffSide* side : {&a, &b})
        for (int i = common; i < side->index.CellCount(); ++i)
            lines.push_back("cell " + std::to_string(i) + ": only in " + side->name + ": " +
                            CellWords(side->index.cells[static_cast<std::size_t>(i)]));
}

// Because matching is by position, a frame inserted near the start sets each later frame against
// its former neighbour and can add a line for many of them.
void DiffFrames(const DiffSide& a, const DiffSide& b, std::vector<std::string>& lines)
{
    const auto& fa = a.index.frames;
    const auto& fb = b.index.frames;
    const std::size_t common = std::min(fa.size(), fb.size());
    for (std::size_t i = 0; i < common; ++i)
        if (fa[i] != fb[i])
            lines.push_back("frame " + std::to_string(i) + ": " + FrameWords(fa[i]) + " -> " + FrameWords(fb[i]));
    for (const DiffSide* side : {&a, &b})
        for (std::size_t i = common; i < side->index.frames.size(); ++i)
            lines.push_back("frame " + std::to_string(i) + ": only in " + side->name + ": " +
                            FrameWords(side->index.frames[i]));
}

void DiffChoreography(const DiffSide& a, const DiffSide& b, std::vector<std::string>& lines)
{
    const std::size_t common = std::min(a.index.choreography.size(), b.index.choreography.size());
    for (std::size_t i = 0; i < common; ++i) {
        const ChoreographyHeader& ha = a.index.choreography[i];
        const ChoreographyHeader& hb = b.index.choreography[i];
        // Payloads are looked up with the record's own position, so payloads must run parallel to
        // choreography in both indexes.
        const std::vector<std::uint8_t>& pa = a.index.payloads[i];
        const std::vector<std::uint8_t>& pb = b.index.payloads[i];
        std::vector<std::string> parts;
        if (ha != hb) parts.push_back(ChoreographyWords(ha) + " -> " + ChoreographyWords(hb));
        if (pa != pb) {
            // With both ends given, std::mismatch stops at the end of the shorter payload. When 12
            // bytes are the start of 20, it stops at byte 12 and the text reads "payload 3 -> 5
            // words, differing from word 3".
            const auto first = std::mismatch(pa.begin(), pa.end(), pb.begin(), pb.end());
            // Dividing by 4 turns the byte position into the word that holds it: a first
            // difference at byte 9 lies in word 2.
            const auto word = static_cast<std::size_t>(first.first - pa.begin()) / 4;
            parts.push_back(pa.size() == pb.size()
                                ? "payload differs from word " + std::to_string(word)
                                : "payload " + std::to_string(pa.size() / 4) + " -> " + std::to_string(pb.size() / 4) +
                                      " words, differing from word " + std::to_string(word));
        }
        if (!parts.empty()) lines.push_back("choreography " + std::to_string(i) + ": " + Joined(parts));
    }
    for (const DiffSide* side : {&a, &b})
        for (std::size_t i = common; i < side->index.choreography.size(); ++i)
            lines.push_back("choreography " + std::to_string(i) + ": only in " + side->name + ": " +
                            ChoreographyWords(side->index.choreography[i]));
}

void DiffAfterRecords(const DiffSide& a, const DiffSide& b, std::vector<std::string>& lines)
{
    // endOfRecords must not exceed the number of bytes, since subspan does not check its offset.
    // When it equals that number, the span is empty.
    const std::span<const std::uint8_t> ta = a.bytes.subspan(static_cast<std::size_t>(a.index.endOfRecords));
    const std::span<const std::uint8_t> tb = b.bytes.subspan(static_cast<std::size_t>(b.index.endOfRecords));
    if (SameBytes(ta, tb)) return;
    // For equal lengths the number is the length of the whole tail, not a count of the bytes that
    // changed: one changed byte in a tail of 16 still reads "16 bytes differ".
    lines.push_back(ta.size() == tb.size() ? "after-records: " + std::to_string(ta.size()) + " bytes differ"
                                           : "after-records: " + std::to_string(ta.size()) + " bytes -> " +
                                                 std::to_string(tb.size()) + " bytes");
}

}  // namespace

std::vector<std::string> DiffArchives(const DiffSide& a, const DiffSide& b)
{
    std::vector<std::string> lines;
    // The order of these calls is the order of the lines. Each section's header line comes just
    // before the lines of its records.
    DiffHeader(a, b, lines);
    DiffSection("cells", a.index.cellSection, b.index.cellSection, lines);
    DiffCells(a, b, lines);
    DiffSection("frames", a.index.frameSection, b.index.frameSection, lines);
    DiffFrames(a, b, lines);
    DiffSection("choreography", a.index.choreographySection, b.index.choreographySection, lines);
    DiffChoreography(a, b, lines);
    DiffAfterRecords(a, b, lines);
    return lines;
}

}  // namespace vkp
