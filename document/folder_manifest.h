// The manifest of a VKP file's folder form: everything about the file that
// its pictures do not hold, as lines of text a person can edit and a diff
// shows line by line (docs/folder-form.md describes each line). The
// pictures, raw cells and the bytes after the last record lie beside it in
// the same folder, named by the manifest.
//
// The text is written by WriteManifest and read by ReadManifest; reading
// what was written gives back the same manifest, and writing what was read
// gives back the text apart from blank lines, comments and spacing.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/vkp_error.h"
#include "base/vkp_format.h"

namespace vkp {

// The manifest's name inside the folder.
inline constexpr std::string_view kManifestName = "manifest.txt";

// Where a line was read from (1 for the first line; 0 for a manifest built
// in memory). Not part of the manifest's value: two manifests that say the
// same thing are equal whatever lines they were read from.
struct SourceLine {
    int number = 0;
    friend bool operator==(SourceLine, SourceLine) { return true; }
};

// A section's header words. count is given only when the file's count word
// is not the number of records the section holds (a negative count, read
// as none).
struct ManifestSection {
    std::int32_t leading = 0;
    std::int32_t trailing = 0;
    std::optional<std::int32_t> count;
    SourceLine line;

    friend bool operator==(const ManifestSection&, const ManifestSection&) = default;
};

// Where a cell's data comes from.
enum class CellSource {
    Picture,  // a picture file, packed as this editor packs
    Empty,    // the one byte 0xCD
    Raw,      // a file holding the cell's data bytes exactly
};

// One cell. origin: the position in the file the folder was unpacked from
// of the cell this line keeps (nothing for a cell the line adds); the order
// of the lines is the order of the cells.
struct ManifestCell {
    std::optional<int> origin;
    std::int32_t id = 0;
    std::int32_t flags = 0;
    CellSource source = CellSource::Empty;
    std::string file;        // the picture or raw file's name (Picture, Raw)
    std::int32_t width = 0;  // the header's width and height (Empty, Raw)
    std::int32_t height = 0;
    SourceLine line;

    friend bool operator==(const ManifestCell&, const ManifestCell&) = default;
};

struct ManifestFrame {
    std::optional<int> origin;
    FrameRecord record;
    SourceLine line;

    friend bool operator==(const ManifestFrame&, const ManifestFrame&) = default;
};

// A choreography record: its header and its payload as signed 16-bit
// values (two to a payload word, the low half first), exactly as many as
// the payload its size gives holds.
struct ManifestRecord {
    std::optional<int> origin;
    ChoreographyHeader header;
    std::vector<std::int16_t> values;
    SourceLine line;

    friend bool operator==(const ManifestRecord&, const ManifestRecord&) = default;
};

struct FolderManifest {
    std::array<std::uint8_t, 24> preserved{};
    SourceLine preservedLine;
    // The header's section offsets when they are not where the walk finds
    // the sections; nothing: where the sections lie.
    std::optional<std::array<std::int32_t, 2>> offsets;
    SourceLine offsetsLine;
    ManifestSection cellSection;
    std::vector<ManifestCell> cells;
    ManifestSection frameSection;
    std::vector<ManifestFrame> frames;
    ManifestSection choreographySection;
    std::vector<ManifestRecord> choreography;
    std::string tail;  // the file holding the bytes after the last record; empty: none
    SourceLine tailLine;

    friend bool operator==(const FolderManifest&, const FolderManifest&) = default;
};

// A manifest refused: the sentence names the manifest's path and the line.
class ManifestError : public VkpError {
public:
    ManifestError(const std::filesystem::path& manifest, int line, const std::string& what)
        : VkpError(manifest, manifest.string() + ", line " + std::to_string(line) + ": " + what), line_(line)
    {
    }
    int Line() const { return line_; }
    // A picture refused only for its colours (truecolour, or colours the
    // built-in palette lacks): mapping them would take it.
    bool ColoursRefused() const { return coloursRefused_; }
    ManifestError& SetColoursRefused()
    {
        coloursRefused_ = true;
        return *this;
    }

private:
    int line_;
    bool coloursRefused_ = false;
};

// Whether name may name a file of the folder: 1 to 200 characters of
// letters, digits, '.', '_' and '-', not starting with '.'; so it never
// leaves the folder.
bool IsFolderFileName(std::string_view name);

// The manifest as text. Comments go before the header's offsets when
// offsetsNote is given (why they are kept as found).
std::string WriteManifest(const FolderManifest& manifest, std::string_view offsetsNote = {});

// Reads a manifest's text; path names it in refusals. Throws ManifestError
// for the first line it refuses: an unknown or misplaced line, a number
// that is not a signed 32-bit decimal, a file name IsFolderFileName
// refuses, an origin given twice in a section, a count given for a section
// holding records or not negative, or a record whose values are not as
// many as its size gives.
FolderManifest ReadManifest(std::string_view text, const std::filesystem::path& path);

}  // namespace vkp
