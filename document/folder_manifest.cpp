/*
 * Turns a folder's manifest between its text and a FolderManifest. WriteManifest writes the
 * sections in a fixed order, and Reader takes them back in that order, moving through stages one
 * line at a time. Checks that need one line are made as it is read; those that need a whole
 * section or record wait until what follows closes it. Reader sees just the text, so it can't tell
 * whether an origin exists in the file. A change to a line's layout has to be made on both sides.
 */
#include "document/folder_manifest.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

namespace vkp {

namespace {

// Written as one string, but Read compares its two words separately, so both places have to change
// together; extra spaces between the words are accepted.
constexpr std::string_view kFirstLine = "vkp-folder 1";

void Append(std::string& out, std::int64_t v)
{
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars can't run out of
    // room and its error code needs no look.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

void AppendOrigin(std::string& out, const std::optional<int>& origin)
{
    if (origin)
        Append(out, *origin);
    else
        out += "new";
}

void WriteSection(std::string& out, std::string_view name, const ManifestSection& s)
{
    out += name;
    out += " leading ";
    Append(out, s.leading);
    out += " trailing ";
    Append(out, s.trailing);
    if (s.count) {
        out += " count ";
        Append(out, *s.count);
    }
    out += '\n';
}

// The values of a record, columns to a row (all on one row when columns is
// not positive); no row for a record without values.
void WriteValues(std::string& out, const ManifestRecord& r)
{
    // With 3 columns, 7 values give rows of 3, 3 and 1. ReadValues joins the rows again whatever
    // their length, so the breaks are for people's eyes and carry no data.
    const std::size_t perRow =
        r.header.columns > 0 ? static_cast<std::size_t>(r.header.columns) : std::max<std::size_t>(r.values.size(), 1);
    for (std::size_t k = 0; k < r.values.size(); k += perRow) {
        out += "values";
        for (std::size_t j = k; j < std::min(r.values.size(), k + perRow); ++j) {
            out += ' ';
            Append(out, r.values[j]);
        }
        out += '\n';
    }
}

// The words of one line, split at spaces and tabs.
std::vector<std::string_view> Words(std::string_view line)
{
    // The words are views into line, not copies, so they hold as long as the manifest text does.
    std::vector<std::string_view> words;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
        const std::size_t start = k;
        while (k < line.size() && line[k] != ' ' && line[k] != '\t') ++k;
        if (k > start) words.push_back(line.substr(start, k - start));
    }
    return words;
}

// Reads the lines of one manifest, in the order the manifest holds them.
class Reader {
public:
    Reader(std::string_view text, const std::filesystem::path& path) : text_(text), path_(path) {}

    FolderManifest Read()
    {
        // Each stage names the line expected next, and a stage with repeated lines lasts until the
        // next section's heading arrives.
        enum Stage { Start, Preserved, Offsets, Cells, Frames, Choreography, Tail };
        Stage stage = Start;
        while (NextLine()) {
            const std::string_view key = words_[0];
            switch (stage) {
            case Start:
                if (words_.size() != 2 || key != "vkp-folder" || words_[1] != "1")
                    Fail("the first line must be \"" + std::string(kFirstLine) + "\"");
                stage = Preserved;
                break;
            case Preserved:
                if (key != "preserved") Fail("expected the \"preserved\" line");
                ReadPreserved();
                stage = Offsets;
                break;
            case Offsets:
                if (key == "offsets") {
                    Expect(3);
                    // The line is optional, so the stage stays as it is and the cells heading is
                    // still awaited.
                    m_.offsets = std::array<std::int32_t, 2>{Number(1), Number(2)};
                    m_.offsetsLine = Here();
                    break;
                }
                if (key != "cells") Fail("expected the \"offsets\" or \"cells\" line");
                ReadSection(m_.cellSection);
                stage = Cells;
                break;
            case Cells:
                if (key == "cell") {
                    ReadCell();
                    break;
                }
                if (key != "frames") Fail("expected a \"cell\" line or the \"frames\" line");
                // The number of cells is settled just now, so the section is closed before the
                // next heading is read.
                EndSection(m_.cellSection, m_.cells.size());
                ReadSection(m_.frameSection);
                stage = Frames;
                break;
            case Frames:
                if (key == "frame") {
                    ReadFrame();
                    break;
                }
                if (key != "choreography") Fail("expected a \"frame\" line or the \"choreography\" line");
                EndSection(m_.frameSection, m_.frames.size());
                ReadSection(m_.choreographySection);
                origins_.clear();
                stage = Choreography;
                break;
            case Choreography:
                if (key == "record") {
                    EndRecord();
                    ReadRecord();
                    break;
                }
                if (key == "values") {
                    ReadValues();
                    break;
                }
                if (key != "tail") Fail("expected a \"record\", \"values\" or \"tail\" line");
                EndRecord();
                EndSection(m_.choreographySection, m_.choreography.size());
                Expect(2);
                m_.tail = Name(1);
                m_.tailLine = Here();
                stage = Tail;
                break;
            case Tail:
                Fail("nothing may follow the \"tail\" line");
            }
        }
        // The tail line may be missing, so a text ending here is complete but still owes the
        // closing checks the tail line would have run.
        if (stage == Choreography) {
            EndRecord();
            EndSection(m_.choreographySection, m_.choreography.size());
        } else if (stage != Tail) {
            ++number_;
            Fail(stage == Start ? "the manifest is empty"
                                : "the manifest ends early: the cells, frames and choreography lines are all needed");
        }
        return std::move(m_);
    }

private:
    // Moves to the next line that is neither blank nor a comment; false at
    // the end of the text.
    bool NextLine()
    {
        while (at_ < text_.size()) {
            // Without a final line break find gives npos, and min turns that into the end of the
            // text. at_ then passes the size by one, which ends the loop.
            const std::size_t end = std::min(text_.find('\n', at_), text_.size());
            std::string_view line = text_.substr(at_, end - at_);
            at_ = end + 1;
            ++number_;
            // Accepts lines ending in CR LF. A carriage return elsewhere falls to the control
            // character check, which covers comment lines too.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // The cast matters where char is signed: bytes of 0x80 and up, as in UTF-8 text, would
            // be negative and taken for control characters.
            for (const char c : line)
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                    Fail("the line holds a control character");
            words_ = Words(line);
            // A '#' opens a comment just as the first character of the line's first word; further
            // on it is part of an ordinary word.
            if (words_.empty() || words_[0].front() == '#') continue;
            return true;
        }
        return false;
    }

    [[noreturn]] void Fail(const std::string& what) const { throw ManifestError(path_, number_, what); }
    [[noreturn]] void FailAt(SourceLine line, const std::string& what) const
    {
        throw ManifestError(path_, line.number, what);
    }

    SourceLine Here() const { return SourceLine{number_}; }

    // count includes the keyword, so Expect(3) accepts two words after it and the message speaks
    // of 2.
    void Expect(std::size_t count) const
    {
        if (words_.size() != count) {
            // Built piece by piece: GCC 12 at -O3 takes "literal" + string&&
            // for an overlapping copy.
            std::string message(1, '"');
            message.append(words_[0]).append("\" takes ").append(std::to_string(count - 1));
            message.append(count == 2 ? " word" : " words").append(" after it, not ");
            message.append(std::to_string(words_.size() - 1));
            Fail(message);
        }
    }

    void Keyword(std::size_t k, std::string_view word) const
    {
        if (k >= words_.size() || words_[k] != word)
            Fail("expected \"" + std::string(word) + "\" as word " + std::to_string(k + 1));
    }

    std::int32_t Number(std::size_t k) const
    {
        if (k >= words_.size()) Fail("a number is missing at word " + std::to_string(k + 1));
        const std::string_view w = words_[k];
        std::int32_t v = 0;
        const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
        // A number has to fill the whole word: from_chars stops at the x of 12x, which the pointer
        // shows, and reports 2147483648 as out of range. It takes no leading plus sign either.
        if (r.ec != std::errc() || r.ptr != w.data() + w.size())
            Fail(std::string(1, '"').append(w).append("\" is not a signed 32-bit decimal number"));
        return v;
    }

    std::string Name(std::size_t k) const
    {
        if (k >= words_.size()) Fail("a file name is missing at word " + std::to_string(k + 1));
        // The name is joined to the folder's path later, and a name without separators stays
        // directly inside it.
        if (!IsFolderFileName(words_[k]))
            Fail("\"" + std::string(words_[k]) +
                 "\" cannot name a file of the folder: letters, digits, '.', '_' and '-' only, not starting "
                 "with '.'");
        return std::string(words_[k]);
    }

    std::optional<int> Origin()
    {
        if (words_.size() < 2) Fail("\"" + std::string(words_[0]) + "\" needs its origin: a position or \"new\"");
        if (words_[1] == "new") return std::nullopt;
        const std::int32_t origin = Number(1);
        if (origin < 0) Fail("an origin is a position, 0 or more, or \"new\"");
        // A record can be kept or moved once, so a second line with its origin is refused. The set
        // starts afresh with each section, so cell 3 and frame 3 may both be named.
        if (!origins_.insert(origin).second)
            Fail("origin " + std::to_string(origin) + " is named twice in this section");
        return origin;
    }

    void ReadPreserved()
    {
        Expect(2);
        const std::string_view hex = words_[1];
        // Checked first, as the loop reads two characters per byte without looking at the length:
        // 48 digits for 24 bytes.
        if (hex.size() != 2 * m_.preserved.size()) Fail("\"preserved\" takes 48 hexadecimal digits");
        for (std::size_t i = 0; i < m_.preserved.size(); ++i) {
            std::uint8_t v = 0;
            // Each pair has to be used up: "1g" parses as 1 but stops early and is refused, while
            // "ff" gives 255.
            const auto r = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, v, 16);
            if (r.ec != std::errc() || r.ptr != hex.data() + 2 * i + 2)
                Fail("\"preserved\" takes 48 hexadecimal digits");
            m_.preserved[i] = v;
        }
        m_.preservedLine = Here();
    }

    void ReadSection(ManifestSection& s)
    {
        if (words_.size() != 5 && words_.size() != 7)
            Fail("expected \"" + std::string(words_[0]) + " leading L trailing T\", with \"count C\" after it or not");
        Keyword(1, "leading");
        s.leading = Number(2);
        Keyword(3, "trailing");
        s.trailing = Number(4);
        if (words_.size() == 7) {
            Keyword(5, "count");
            s.count = Number(6);
        }
        s.line = Here();
        origins_.clear();
    }

    void EndSection(const ManifestSection& s, std::size_t records) const
    {
        // Without records a count of -1 passes, while 0 is refused, as the number of records gives
        // it already. The fault is known when the section ends but is reported at its heading.
        if (s.count && (*s.count >= 0 || records > 0))
            FailAt(s.line, "a count is given only for a section that holds no records, and only below 0; this "
                           "section's count follows its records");
    }

    void ReadCell()
    {
        ManifestCell c;
        c.line = Here();
        c.origin = Origin();
        Keyword(2, "id");
        c.id = Number(3);
        Keyword(4, "flags");
        c.flags = Number(5);
        if (words_.size() < 7) Fail("a cell needs \"picture NAME\", \"empty\" or \"raw NAME\"");
        const std::string_view source = words_[6];
        // k is the next word not yet read. A picture line ends at 8 words, an empty one at 11 and
        // a raw one at 12.
        std::size_t k = 7;
        if (source == "picture" || source == "raw") {
            c.source = source == "picture" ? CellSource::Picture : CellSource::Raw;
            c.file = Name(k++);
        } else if (source == "empty") {
            c.source = CellSource::Empty;
        } else {
            Fail("a cell needs \"picture NAME\", \"empty\" or \"raw NAME\", not \"" + std::string(source) + "\"");
        }
        if (c.source != CellSource::Picture) {
            Keyword(k, "width");
            c.width = Number(k + 1);
            Keyword(k + 2, "height");
            c.height = Number(k + 3);
            k += 4;
        }
        // Missing words were refused by the calls above, so the line is at least k words long and
        // the subtraction can't wrap.
        if (words_.size() != k) Fail("the cell line has " + std::to_string(words_.size() - k) + " word(s) too many");
        m_.cells.push_back(std::move(c));
    }

    void ReadFrame()
    {
        ManifestFrame f;
        f.line = Here();
        f.origin = Origin();
        // The keyword, the origin and ten numbers make 12. In "frame new 7 0 0 0 0 0 3 10 -4 0"
        // the id is 7, the cell 3, x 10 and y -4.
        if (words_.size() != 12) Fail("a frame line holds its origin and the frame's ten words");
        FrameRecord& r = f.record;
        r.id = Number(2);
        for (std::size_t i = 0; i < r.opaque.size(); ++i) r.opaque[i] = Number(3 + i);
        r.cell = Number(8);
        r.x = Number(9);
        r.y = Number(10);
        r.trailing = Number(11);
        m_.frames.push_back(f);
    }

    void ReadRecord()
    {
        ManifestRecord r;
        r.line = Here();
        r.origin = Origin();
        if (words_.size() != 14)
            Fail("expected \"record ORIGIN id I size S words W W W W W columns C\"");
        Keyword(2, "id");
        r.header.id = Number(3);
        Keyword(4, "size");
        r.header.size = Number(5);
        Keyword(6, "words");
        for (std::size_t i = 0; i < r.header.opaque.size(); ++i) r.header.opaque[i] = Number(7 + i);
        Keyword(12, "columns");
        r.header.columns = Number(13);
        m_.choreography.push_back(std::move(r));
        ended_ = false;
    }

    void ReadValues()
    {
        if (m_.choreography.empty() || ended_) Fail("\"values\" lines follow a \"record\" line");
        ManifestRecord& r = m_.choreography.back();
        // Each payload word holds two 16-bit values, so a size that gives 6 words asks for 12.
        const std::size_t expected = 2 * static_cast<std::size_t>(ChoreographyPayloadWords(r.header.size));
        for (std::size_t k = 1; k < words_.size(); ++k) {
            // Tested before each value, so a record can't grow past what its size gives; EndRecord
            // is left with the case of too few.
            if (r.values.size() == expected)
                Fail("record " + Describe(r) + " holds " + std::to_string(expected) +
                     " values, as its size gives; this line has more");
            const std::int32_t v = Number(k);
            // Has to come before the cast, which would turn 32768 into -32768.
            if (v < -32768 || v > 32767)
                Fail(std::string(1, '"').append(words_[k]).append("\" is not a signed 16-bit value"));
            r.values.push_back(static_cast<std::int16_t>(v));
        }
    }

    static std::string Describe(const ManifestRecord& r)
    {
        return r.origin ? std::to_string(*r.origin) : std::string("new");
    }

    void EndRecord()
    {
        // Called at each place a record can end, so it does nothing before the first record or
        // when the last one is closed already.
        if (m_.choreography.empty() || ended_) return;
        ended_ = true;
        const ManifestRecord& r = m_.choreography.back();
        const std::size_t expected = 2 * static_cast<std::size_t>(ChoreographyPayloadWords(r.header.size));
        if (r.values.size() != expected)
            FailAt(r.line, "the record's size " + std::to_string(r.header.size) + " gives " +
                               std::to_string(expected) + " values; its \"values\" lines hold " +
                               std::to_string(r.values.size()));
    }

    std::string_view text_;
    const std::filesystem::path& path_;
    std::size_t at_ = 0;
    // Counted from 1 once a line is read, with blank and comment lines included, so it matches
    // what an editor shows.
    int number_ = 0;
    std::vector<std::string_view> words_;
    std::unordered_set<std::int32_t> origins_;
    bool ended_ = true;  // the last record's values are complete
    FolderManifest m_;
};

}  // namespace

bool IsFolderFileName(std::string_view name)
{
    // Refusing a leading dot also refuses the names "." and "..", which mean folders.
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    for (const char c : name) {
        // Leaves out the space, which would split the name in two in the manifest, and both path
        // separators.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string WriteManifest(const FolderManifest& m, std::string_view offsetsNote)
{
    std::string out;
    out.reserve(64 * (m.cells.size() + m.frames.size() + m.choreography.size()) + 256);
    out += kFirstLine;
    out += '\n';
    out += "preserved ";
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const std::uint8_t b : m.preserved) {
        // High half first: 0xa5 becomes "a5", the order ReadPreserved expects.
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    out += '\n';
    // The note has to be a single line: text after a line break in it would no longer belong to
    // the comment.
    if (!offsetsNote.empty()) {
        out += "# ";
        out += offsetsNote;
        out += '\n';
    }
    if (m.offsets) {
        out += "offsets ";
        Append(out, (*m.offsets)[0]);
        out += ' ';
        Append(out, (*m.offsets)[1]);
        out += '\n';
    }
    WriteSection(out, "cells", m.cellSection);
    for (const ManifestCell& c : m.cells) {
        out += "cell ";
        AppendOrigin(out, c.origin);
        out += " id ";
        Append(out, c.id);
        out += " flags ";
        Append(out, c.flags);
        switch (c.source) {
        case CellSource::Picture: out += " picture "; out += c.file; break;
        case CellSource::Empty: out += " empty"; break;
        case CellSource::Raw: out += " raw "; out += c.file; break;
        }
        if (c.source != CellSource::Picture) {
            out += " width ";
            Append(out, c.width);
            out += " height ";
            Append(out, c.height);
        }
        out += '\n';
    }
    WriteSection(out, "frames", m.frameSection);
    for (const ManifestFrame& f : m.frames) {
        out += "frame ";
        AppendOrigin(out, f.origin);
        const FrameRecord& r = f.record;
        for (const std::int32_t w : {r.id, r.opaque[0], r.opaque[1], r.opaque[2], r.opaque[3], r.opaque[4], r.cell,
                                     r.x, r.y, r.trailing}) {
            out += ' ';
            Append(out, w);
        }
        out += '\n';
    }
    WriteSection(out, "choreography", m.choreographySection);
    for (const ManifestRecord& r : m.choreography) {
        out += "record ";
        AppendOrigin(out, r.origin);
        out += " id ";
        Append(out, r.header.id);
        out += " size ";
        Append(out, r.header.size);
        out += " words";
        for (const std::int32_t w : r.header.opaque) {
            out += ' ';
            Append(out, w);
        }
        out += " columns ";
        Append(out, r.header.columns);
        out += '\n';
        WriteValues(out, r);
    }
    // Without a tail the manifest ends after the last record, which Read accepts.
    if (!m.tail.empty()) {
        out += "tail ";
        out += m.tail;
        out += '\n';
    }
    return out;
}

// The Reader's views into text end with this call; file names are copied out as strings, so the
// result does not depend on text.
FolderManifest ReadManifest(std::string_view text, const std::filesystem::path& path)
{
    return Reader(text, path).Read();
}

}  // namespace vkp
