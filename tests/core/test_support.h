// Shared test helpers: the lines of the lists, an observer that records what
// the document tells, a builder of VKP files in memory, and a temporary folder.
#pragma once

#include <algorithm>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "document/document_state.h"
#include "document/list_lines.h"
#include "base/vkp_format.h"

namespace vkp::test {

// The names in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // The iterator gives entries in no fixed order and without "." and "..", so the sort below is
    // what lets a test compare the result with a fixed list. Folders inside are named but not
    // entered.
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every line of one of the document's lists, as the windows show them.
inline std::vector<std::string> Lines(const DocumentState& doc, ListKind list)
{
    std::vector<std::string> lines;
    for (int row = 0; row < LineCount(doc.index, list); ++row) lines.push_back(ListLine(doc.index, list, row));
    return lines;
}

// The order is fixed as cells, frames, choreography, so two results taken before and after a
// change can be compared as a whole.
inline std::array<std::vector<std::string>, 3> AllLines(const DocumentState& doc)
{
    return {Lines(doc, ListKind::Cells), Lines(doc, ListKind::Frames), Lines(doc, ListKind::Choreography)};
}

// An observer that writes down what it hears, one word per call:
// "opened", "closed", "cells 2..4", "frames 0..0".
class RecordingObserver : public DocumentObserver {
public:
    // Joins the document's observers for its whole life, and the destructor calls the document
    // again to leave, so the document must outlive this object.
    explicit RecordingObserver(DocumentState& doc) : doc_(doc) { doc_.AddObserver(*this); }
    ~RecordingObserver() override { doc_.RemoveObserver(*this); }
    // A copy would never have been added as an observer, yet its destructor would ask the document
    // to remove it.
    RecordingObserver(const RecordingObserver&) = delete;
    RecordingObserver& operator=(const RecordingObserver&) = delete;

    std::vector<std::string> heard;

    void OnDocumentOpened(const DocumentState&) override { heard.push_back("opened"); }
    void OnDocumentClosed(const DocumentState&) override { heard.push_back("closed"); }
    void OnCellsChanged(const DocumentState&, int first, int last) override
    {
        heard.push_back("cells " + std::to_string(first) + ".." + std::to_string(last));
    }
    void OnFramesChanged(const DocumentState&, int first, int last) override
    {
        heard.push_back("frames " + std::to_string(first) + ".." + std::to_string(last));
    }
    // "removed cells 2..3", "inserted frames 0..0", "moved cells 1..1 to 3".
    void OnRecordsRemoved(const DocumentState&, Section section, int first, int last) override
    {
        heard.push_back("removed " + Name(section) + " " + std::to_string(first) + ".." + std::to_string(last));
    }
    void OnRecordsInserted(const DocumentState&, Section section, int first, int last) override
    {
        heard.push_back("inserted " + Name(section) + " " + std::to_string(first) + ".." + std::to_string(last));
    }
    void OnRecordsMoved(const DocumentState&, Section section, int first, int last, int to) override
    {
        heard.push_back("moved " + Name(section) + " " + std::to_string(first) + ".." + std::to_string(last) +
                        " to " + std::to_string(to));
    }

private:
    // Whatever is neither cells nor frames is named choreography.
    static std::string Name(Section s)
    {
        return s == Section::Cells ? "cells" : s == Section::Frames ? "frames" : "choreography";
    }
    DocumentState& doc_;
};

// Builds a VKP file byte by byte. Cells take their data as given; the
// section offsets in the file header are filled in to match the layout
// unless set explicitly.
class VkpBuilder {
public:
    std::array<std::uint8_t, 24> preserved{};
    SectionHeader cellSection{0, 0, 0}, frameSection{0, 0, 0}, choreographySection{0, 0, 0};
    // When true, Build replaces the counts in the three section headers with the numbers of
    // records added. Set it to false to keep the counts as given, so that a file can claim more or
    // fewer records than it holds.
    bool countsFromRecords = true;
    std::vector<std::pair<CellHeader, std::vector<std::uint8_t>>> cells;
    std::vector<FrameRecord> frames;
    std::vector<std::pair<ChoreographyHeader, std::vector<std::uint8_t>>> choreography;
    std::vector<std::uint8_t> tail;  // bytes after the last record
    // Added to the measured offsets in the file header. Zero keeps the header true to the layout;
    // 4 makes it point four bytes past the section's real start.
    std::int32_t framesOffsetDelta = 0, choreographyOffsetDelta = 0;

    VkpBuilder& AddCell(CellHeader h, std::vector<std::uint8_t> data)
    {
        // The size always comes from the data, whatever the caller's header says, and is taken
        // before the move below empties the vector.
        h.size = static_cast<std::int32_t>(data.size());
        cells.emplace_back(h, std::move(data));
        return *this;
    }
    VkpBuilder& AddEmptyCell(std::int32_t id, std::int32_t height = 0, std::int32_t flags = 0)
    {
        // The data is the terminator byte alone, so AddCell stores a size of 1.
        return AddCell(CellHeader{id, 1, 0, height, flags}, {kCellTerminator});
    }
    VkpBuilder& AddFrame(FrameRecord f)
    {
        frames.push_back(f);
        return *this;
    }
    // Unlike AddCell, this leaves the header's size as given, so a caller who wants a well-formed
    // record must match the two: a size of 120 goes with 120 / 4 - 7 = 23 words, or 92 bytes of
    // payload.
    VkpBuilder& AddChoreography(ChoreographyHeader h, std::vector<std::uint8_t> payload)
    {
        choreography.emplace_back(h, std::move(payload));
        return *this;
    }

    // Lays out the file header, then cells, frames and choreography, each behind its section
    // header, then the tail. It changes only local copies, so a builder can be altered and built
    // again.
    std::vector<std::uint8_t> Build() const
    {
        // Room for the file header is kept as zeros from the start, so out.size() is an offset
        // from the beginning of the file at every later step.
        std::vector<std::uint8_t> out(FileHeader::kSize);
        auto put = [&out](const auto& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
        SectionHeader cs = cellSection, fs = frameSection, chs = choreographySection;
        if (countsFromRecords) {
            cs.count = static_cast<std::int32_t>(cells.size());
            fs.count = static_cast<std::int32_t>(frames.size());
            chs.count = static_cast<std::int32_t>(choreography.size());
        }
        put(Encode(cs));
        for (const auto& [h, data] : cells) {
            put(Encode(h));
            put(data);
        }
        // Measured before the section header is appended, so the offset points at that header and
        // not at the first frame.
        const auto framesAt = static_cast<std::int32_t>(out.size());
        put(Encode(fs));
        for (const auto& f : frames) put(Encode(f));
        const auto choreographyAt = static_cast<std::int32_t>(out.size());
        put(Encode(chs));
        for (const auto& [h, payload] : choreography) {
            put(Encode(h));
            put(payload);
        }
        put(tail);
        FileHeader fh;
        fh.preserved = preserved;
        fh.framesOffset = framesAt + framesOffsetDelta;
        fh.choreographyOffset = choreographyAt + choreographyOffsetDelta;
        const auto head = Encode(fh);
        // The offsets are known only now, so the header goes over the reserved bytes. Inserting it
        // instead would shift every section away from its offset.
        std::copy(head.begin(), head.end(), out.begin());
        return out;
    }
};

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "vkp-test-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs a writable buffer, and the finished
        // name is read back from that same string.
        if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~TempDir()
    {
        // The overloads that take an error code report failure without throwing, as a destructor
        // must.
        std::error_code ec;
        // A test may have taken away its own rights to the folder, and without them the contents
        // could not be removed. Only the folder itself gets them back, not the folders inside it.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // Two objects with one path would have the first destroyed remove the folder while the other
    // still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Only joins the names; nothing is created on disk.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Bytes as upper-case hexadecimal pairs, for readable failure messages.
inline std::string Hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 3);
    for (const std::uint8_t v : bytes) {
        // High four bits first, then the low four: 0xEC gives "EC ". The space follows the last
        // byte too.
        s += kDigits[v >> 4];
        s += kDigits[v & 15];
        s += ' ';
    }
    return s;
}

inline void WriteFile(const std::filesystem::path& p, std::span<const std::uint8_t> bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened has already put the stream in a failed state, so this one
    // check catches that as well.
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    // Without this check a missing file would read as an empty one.
    if (!f) throw std::runtime_error("cannot read " + p.string());
    // The stream buffer iterator takes the bytes raw, where a formatted one would skip those that
    // look like white space.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace vkp::test
