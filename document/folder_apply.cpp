/*
 * Compares a folder's manifest with the open file and gathers the differences in one DocumentEdit.
 * Build first checks the header words and the tail, then works through cells, frames and
 * choreography in turn, each adding its part to the shared edit_. All three sections follow the
 * same path: Origins turns the manifest lines into file positions, Match settles which records
 * stay put, and CountWord works out the count word. Removed records go by their position in the
 * file, inserted ones by their line in the manifest. Cells are read in batches and compared on
 * several threads.
 */
#include "document/folder_apply.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/parallel_for.h"
#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "document/cell_files.h"
#include "document/edit_plan.h"
#include "document/file_reading.h"
#include "document/folder_manifest.h"
#include "document/folder_pack.h"
#include "document/folder_stamps.h"

namespace vkp {

namespace fs = std::filesystem;

namespace {

// Cells read and compared at one time, which bounds how much cell data is held in memory: 2500
// cells go in batches of 1024, 1024 and 452.
constexpr std::size_t kBatchCells = 1024;

// Which of the lines (in manifest order) keep their record in place: the
// longest run of origins that rise, so that as few records as possible are
// moved. origins[j] is line j's origin, or -1 for a line that adds a
// record. The result is ascending in j.
std::vector<std::size_t> LinesInPlace(const std::vector<int>& origins)
{
    std::vector<std::size_t> tails;       // line ending the best run of each length
    std::vector<std::ptrdiff_t> before(origins.size(), -1);
    for (std::size_t j = 0; j < origins.size(); ++j) {
        if (origins[j] < 0) continue;
        // The origins that tails points at rise, which is what lets a binary search find the first
        // one not below this line's. Replacing that entry keeps the lowest ending for its length
        // and so leaves more room for later lines.
        const auto at = std::lower_bound(tails.begin(), tails.end(), origins[j],
                                         [&](std::size_t t, int o) { return origins[t] < o; });
        if (at != tails.begin()) before[j] = static_cast<std::ptrdiff_t>(*(at - 1));
        if (at == tails.end())
            tails.push_back(j);
        else
            *at = j;
    }
    std::vector<std::size_t> kept;
    // tails need not itself be one run, since its entries get replaced; the run is recovered by
    // walking before back from the last entry.
    for (std::ptrdiff_t j = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); j >= 0; j = before[j])
        kept.push_back(static_cast<std::size_t>(j));
    std::reverse(kept.begin(), kept.end());
    return kept;
}

// The origins of a section's lines, each checked to name a record of the file.
template <class Line>
std::vector<int> Origins(const std::vector<Line>& lines, int count, const fs::path& manifest, const char* what)
{
    std::vector<int> origins;
    origins.reserve(lines.size());
    for (const Line& line : lines) {
        // The manifest reader can't tell how many records the file has, so the upper bound is
        // checked here. Later steps index by origin without a further check.
        if (line.origin && *line.origin >= count)
            throw ManifestError(manifest, line.line.number,
                                "origin " + std::to_string(*line.origin) + " names no " + what + " of the file: it has " +
                                    std::to_string(count));
        origins.push_back(line.origin ? *line.origin : -1);
    }
    return origins;
}

// How a section's lines stand against the file's records: which stay where
// they are, and the positions of the file's records no line keeps in place.
struct SectionMatch {
    std::vector<bool> inPlace;  // by line
    std::vector<int> removed;   // positions before, ascending
};

SectionMatch Match(const std::vector<int>& origins, int count)
{
    SectionMatch match;
    match.inPlace.assign(origins.size(), false);
    std::vector<bool> stays(static_cast<std::size_t>(count), false);
    for (const std::size_t j : LinesInPlace(origins)) {
        match.inPlace[j] = true;
        stays[static_cast<std::size_t>(origins[j])] = true;
    }
    for (int i = 0; i < count; ++i)
        if (!stays[static_cast<std::size_t>(i)]) match.removed.push_back(i);
    return match;
}

// The count word the section's records will have, when it is not what the
// edit gives by default.
std::optional<std::int32_t> CountWord(const ManifestSection& s, std::size_t records, std::int32_t now)
{
    // A count in the manifest is below 0 and comes with an empty section, as the manifest reader
    // enforces. Otherwise the number of lines decides: 4 lines against a file word of 3 give 4,
    // and 3 lines give nothing.
    const std::int32_t wanted = s.count ? *s.count : static_cast<std::int32_t>(records);
    return wanted != now ? std::optional<std::int32_t>(wanted) : std::nullopt;
}

// Good for one Build, which moves the edit out. It keeps references to the document and the
// progress callback, so both must outlive it.
class FolderApply {
public:
    FolderApply(const DocumentState& doc, const fs::path& folder, const PictureReadOptions& options,
                const FolderProgress& progress)
        : doc_(doc), index_(doc.index), folder_(folder), manifestPath_(ManifestPath(folder)), options_(options),
          progress_(progress)
    {
    }

    DocumentEdit Build()
    {
        doc_.RequireOpen();
        m_ = ReadFolderManifest(doc_.Io(), folder_);
        CheckHeader();
        CheckTail();
        Cells();
        Frames();
        Choreography();
        // Checked after the last read of the file, because an edit worked out from bytes of two
        // different states would fit neither.
        doc_.RequireUnchanged();
        return std::move(edit_);
    }

private:
    [[noreturn]] void Fail(SourceLine line, const std::string& what) const
    {
        throw ManifestError(manifestPath_, line.number, what);
    }

    void CheckHeader() const
    {
        const FileHeader& h = index_.fileHeader;
        if (m_.preserved != h.preserved)
            Fail(m_.preservedLine, "apply cannot change the header's preserved bytes; pack builds a new file with them");
        // Narrows a 64-bit position to the signed 32-bit form the header stores, so both can be
        // compared: 3000000000 becomes -1294967296.
        const auto word = [](std::uint64_t at) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(at)); };
        const std::array<std::int32_t, 2> found{h.framesOffset, h.choreographyOffset};
        const bool agree = found[0] == word(index_.framesSectionAt) && found[1] == word(index_.choreographySectionAt);
        // Offsets written in the manifest are compared with the header's words alone, so a header
        // whose offsets miss its sections passes when the manifest repeats them.
        if (m_.offsets && *m_.offsets != found)
            Fail(m_.offsetsLine, "apply cannot change the header's offsets; pack builds a new file with them");
        if (!m_.offsets && !agree)
            Fail(m_.cellSection.line, "the file's header offsets (" + std::to_string(found[0]) + " and " +
                                          std::to_string(found[1]) +
                                          ") are not where its sections lie, and the manifest has no \"offsets\" "
                                          "line to keep them; apply cannot change them");
        struct Check {
            const ManifestSection& manifest;
            const SectionHeader& file;
            const char* name;
            // False for the cells section, whose trailing word an edit can change; Cells deals
            // with it.
            bool trailingToo;
        };
        for (const Check& c : {Check{m_.cellSection, index_.cellSection, "cells", false},
                               Check{m_.frameSection, index_.frameSection, "frames", true},
                               Check{m_.choreographySection, index_.choreographySection, "choreography", true}}) {
            if (c.manifest.leading != c.file.leading)
                Fail(c.manifest.line, std::string("apply cannot change the ") + c.name +
                                          " section's leading word; pack builds a new file with it");
            if (c.trailingToo && c.manifest.trailing != c.file.trailing)
                Fail(c.manifest.line, std::string("apply cannot change the ") + c.name +
                                          " section's trailing word; pack builds a new file with it");
        }
    }

    void CheckTail() const
    {
        const std::uint64_t length = doc_.FileSize() - index_.endOfRecords;
        std::vector<std::uint8_t> wanted;
        if (!m_.tail.empty()) {
            try {
                wanted = ReadWholeFile(doc_.Io(), folder_ / m_.tail);
            } catch (const VkpError& e) {
                Fail(m_.tailLine, e.what());
            }
        }
        // Sizes are compared first, so the file's tail is read just when the answer depends on its
        // bytes. A short read counts as a difference.
        bool same = wanted.size() == length;
        if (same && length > 0) {
            std::vector<std::uint8_t> held(length);
            same = ReadAt(doc_.Io(), doc_.FileDescriptor(), held, index_.endOfRecords, doc_.archivePath.string()) ==
                       length &&
                   held == wanted;
        }
        if (!same) {
            const SourceLine line = m_.tail.empty() ? m_.choreographySection.line : m_.tailLine;
            Fail(line, "apply cannot change the bytes after the last record; pack builds a new file with them");
        }
    }

    // The cell a line describes, given the file's cell it names (header and
    // data): the file's own bytes where the picture is known to hold them.
    // sameData tells that the result holds the file's data, moved out of data.
    CellContent CellFor(const ManifestCell& line, const CellHeader& old, std::vector<std::uint8_t>& data,
                        const FolderStamps& stamps, bool& sameData) const
    {
        sameData = true;
        if (line.source == CellSource::Picture && line.flags == old.flags) {
            const auto stamp = stamps.find(line.file);
            // The tests run from cheap to dear: a lookup, the picture file's stamp, then a hash
            // over the cell's data. The hash is needed because the cell in the file may have
            // changed since the folder was unpacked.
            if (stamp != stamps.end() && MatchesStamp(doc_.Io(), folder_ / line.file, stamp->second) &&
                CellHash(old, data) == stamp->second.cellHash) {
                // The old header is kept whole but for the id, so its size still describes the
                // data. After the move the caller can't compare data any more, hence sameData.
                CellHeader header = old;
                header.id = line.id;
                return CellContent{header, std::move(data)};
            }
            // Read in full: a picture holding exactly the cell's pixels
            // leaves the cell as it is, as Import All does.
            const fs::path path = folder_ / line.file;
            try {
                const std::vector<std::uint8_t> bytes = ReadPictureFileBytes(doc_.Io(), path);
                const Picture picture = DecodePictureFile(bytes, path, options_);
                if (!IsEmptyCell(old)) {
                    // A separate try keeps a failure to decode the old cell from being reported as
                    // a fault of the picture by the outer handlers.
                    try {
                        const DecodeState state = LoadDecodeState(old, data);
                        if (CellHoldsPicture(state, data, picture.rows)) {
                            CellHeader header = old;
                            header.id = line.id;
                            return CellContent{header, std::move(data)};
                        }
                    } catch (const VkpError&) {
                        // the old cell holds no picture: the new one is packed
                    }
                }
            } catch (const TruecolourPictureError& e) {
                throw ManifestError(manifestPath_, line.line.number, e.what()).SetColoursRefused();
            } catch (const ColoursNotInPaletteError& e) {
                throw ManifestError(manifestPath_, line.line.number, e.what()).SetColoursRefused();
            } catch (const VkpError& e) {
                Fail(line.line, e.what());
            }
        }
        sameData = false;
        return ManifestCellContent(doc_.Io(), folder_, line, options_);
    }

    void Cells()
    {
        const int count = index_.CellCount();
        const std::vector<int> origins = Origins(m_.cells, count, manifestPath_, "cell");
        const SectionMatch match = Match(origins, count);
        const FolderStamps stamps = ReadStamps(doc_.Io(), folder_);
        std::int64_t moved = 0;  // the change in size the trailing word follows
        for (std::size_t first = 0; first < m_.cells.size(); first += kBatchCells) {
            const std::size_t end = std::min(m_.cells.size(), first + kBatchCells);
            std::vector<int> read;
            for (std::size_t j = first; j < end; ++j)
                if (origins[j] >= 0) read.push_back(origins[j]);
            std::vector<std::vector<std::uint8_t>> data = doc_.ReadCellsData(read);
            std::vector<std::vector<std::uint8_t>*> dataOf(end - first, nullptr);
            for (std::size_t j = first, k = 0; j < end; ++j)
                if (origins[j] >= 0) dataOf[j - first] = &data[k++];
            std::vector<std::optional<CellContent>> contents(end - first);
            // Errors are kept per line and thrown after the threads are done, so the one reported
            // is the batch's first in manifest order, whichever thread finished first.
            std::vector<std::optional<ManifestError>> errors(end - first);
            // char and not bool: a vector of bool packs bits, and threads setting neighbouring
            // entries would write the same byte.
            std::vector<char> sameData(end - first, 0);
            ParallelFor(end - first, WorkerThreads(), [&](std::size_t k) {
                const ManifestCell& line = m_.cells[first + k];
                try {
                    if (origins[first + k] < 0) {
                        contents[k] = ManifestCellContent(doc_.Io(), folder_, line, options_);
                    } else {
                        const CellHeader& old = index_.cells[static_cast<std::size_t>(origins[first + k])];
                        bool same = false;
                        contents[k] = CellFor(line, old, *dataOf[k], stamps, same);
                        sameData[k] = same;
                    }
                } catch (const ManifestError& e) {
                    errors[k] = e;
                }
            });
            for (std::size_t k = 0; k < contents.size(); ++k) {
                if (errors[k]) throw *errors[k];
                const std::size_t j = first + k;
                CellContent& content = *contents[k];
                if (!match.inPlace[j]) {
                    // A moved cell is added here and taken off again with match.removed, so one of
                    // 500 bytes moved unchanged gives +500 and -500 besides its header's size, 0
                    // in all.
                    moved += std::int64_t{CellHeader::kSize} + content.header.size;
                    edit_.cellRecords.inserted.emplace(static_cast<int>(j), std::move(content));
                    continue;
                }
                const int o = origins[j];
                const CellHeader& old = index_.cells[static_cast<std::size_t>(o)];
                // Compares the headers without their ids, so that a line changing nothing but the
                // id is recorded in cellIds without carrying the cell's data.
                CellHeader sameId = content.header;
                sameId.id = old.id;
                // sameData is tested first because it means the old data was moved away; comparing
                // with what is left would report a difference.
                if (sameId == old && (sameData[k] || content.data == *dataOf[k])) {
                    if (content.header.id != old.id) edit_.cellIds.emplace(o, content.header.id);
                    continue;
                }
                // Of the cells kept in place, just those that turn empty count towards moved;
                // another picture's change of size is left out.
                if (IsEmptyCell(content.header) && !IsEmptyCell(old))
                    moved += std::int64_t{content.header.size} - old.size;
                edit_.cells.emplace(o, std::move(content));
            }
            if (progress_ && !progress_(static_cast<int>(end), static_cast<int>(m_.cells.size())))
                throw VkpError(folder_, "Applying " + folder_.string() + " was stopped; nothing was changed");
        }
        for (const int i : match.removed)
            moved -= std::int64_t{CellHeader::kSize} + index_.cells[static_cast<std::size_t>(i)].size;
        edit_.cellRecords.removed = match.removed;
        edit_.cellRecords.count = CountWord(m_.cellSection, m_.cells.size(), index_.cellSection.count);
        // A moved of 0, as after mere reordering, leaves cellsTrailing unset.
        if (m_.cellSection.trailing != index_.cellSection.trailing)
            edit_.cellsTrailing = m_.cellSection.trailing;
        else if (moved != 0)
            edit_.cellsTrailing = MovedWord(index_.cellSection.trailing, moved);
    }

    void Frames()
    {
        const int count = index_.FrameCount();
        const std::vector<int> origins = Origins(m_.frames, count, manifestPath_, "frame");
        const SectionMatch match = Match(origins, count);
        for (std::size_t j = 0; j < m_.frames.size(); ++j) {
            const FrameRecord& frame = m_.frames[j].record;
            if (!match.inPlace[j])
                edit_.frameRecords.inserted.emplace(static_cast<int>(j), frame);
            else if (frame != index_.frames[static_cast<std::size_t>(origins[j])])
                edit_.frames.emplace(origins[j], frame);
        }
        edit_.frameRecords.removed = match.removed;
        edit_.frameRecords.count = CountWord(m_.frameSection, m_.frames.size(), index_.frameSection.count);
    }

    void Choreography()
    {
        const int count = index_.ChoreographyCount();
        const std::vector<int> origins = Origins(m_.choreography, count, manifestPath_, "choreography record");
        SectionMatch match = Match(origins, count);
        // A record kept in place but changed is removed and inserted again
        // at the same place: the edit makes it a replacement.
        for (std::size_t j = 0; j < m_.choreography.size(); ++j) {
            RawRecord bytes = ManifestRecordBytes(m_.choreography[j]);
            if (match.inPlace[j]) {
                // Compared as raw bytes, so a line whose values are merely broken over other rows
                // is no change.
                if (bytes == ChoreographyRecordBytes(index_, static_cast<std::size_t>(origins[j]))) continue;
                match.removed.push_back(origins[j]);
            }
            edit_.choreographyRecords.inserted.emplace(static_cast<int>(j), std::move(bytes));
        }
        // The positions just added come after the ones Match found, and removed has to be
        // ascending.
        std::sort(match.removed.begin(), match.removed.end());
        edit_.choreographyRecords.removed = match.removed;
        edit_.choreographyRecords.count =
            CountWord(m_.choreographySection, m_.choreography.size(), index_.choreographySection.count);
    }

    const DocumentState& doc_;
    const ArchiveIndex& index_;
    fs::path folder_;
    fs::path manifestPath_;
    PictureReadOptions options_;
    const FolderProgress& progress_;
    FolderManifest m_;
    DocumentEdit edit_;
};

}  // namespace

DocumentEdit FolderEdit(const DocumentState& doc, const fs::path& folder, const PictureReadOptions& options,
                        const FolderProgress& progress)
{
    return FolderApply(doc, folder, options, progress).Build();
}

}  // namespace vkp
