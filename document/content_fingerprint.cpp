/*
 * Gathers what the file holds at the places an edit touches and reduces it to one 64-bit number.
 * ContentOnDisk and ContentWritten both build their result through ContentFromIndex and differ in
 * where the cells' data comes from: the disk for the first, the edit just applied for the second.
 * The two must come out alike for the same file content, since their fingerprints are compared.
 * Both depend on an index that describes the file as it is at the time of the call, which
 * RequireFileAsIndexed checks for the disk path before any cell data is read.
 */
#include "document/content_fingerprint.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "base/vkp_error.h"
#include "document/fast_hash.h"
#include "document/edit_plan.h"
#include "document/file_reading.h"

namespace vkp {
namespace {

// XXH3 fed piece by piece (the history's fingerprints live in memory only,
// so the hash may change from one build to the next). It was FNV-1a a byte
// at a time: some 130 ms for the 100 MB an Import All writes, twice per undo.
class StreamHash {
public:
    void Add(std::span<const std::uint8_t> bytes) { hash_.Update(bytes.data(), bytes.size()); }
    // Hashes the value as eight bytes, lowest first, whatever the byte order of the machine: 258
    // goes in as 2, 1 and six zeros. The cast to unsigned makes the shift plain for negative
    // values too.
    void Add(std::int64_t value)
    {
        std::array<std::uint8_t, 8> bytes{};
        for (std::size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * k));
        Add(bytes);
    }
    std::uint64_t Value() const { return hash_.Digest(); }

private:
    Xxh3Stream hash_;
};

// The file's bytes at offset, which must be there in full and equal expected.
template <std::size_t N>
void RequireOnDisk(const DocumentState& doc, std::uint64_t offset, const std::array<std::uint8_t, N>& expected)
{
    // A read that ends early counts as a change, just as differing bytes do, so a file that was
    // cut short is reported the same way.
    std::array<std::uint8_t, N> got{};
    const std::size_t read = ReadAt(doc.Io(), doc.FileDescriptor(), got, offset, doc.archivePath.string());
    if (read != N || got != expected) throw FileChangedError(doc.archivePath.string());
}

}  // namespace

void RequireFileAsIndexed(const DocumentState& doc, const DocumentEdit& shape)
{
    doc.RequireOpen();
    const ArchiveIndex& index = doc.index;
    // Checked here and again after the last read, so that a change made while the records are
    // being compared is found as well.
    doc.RequireUnchanged();
    RequireOnDisk(doc, 0, Encode(index.fileHeader));
    RequireOnDisk(doc, kCellSectionOffset, Encode(index.cellSection));
    // RequireCell comes first because the offset and the header lookup below index by position
    // without a check of their own.
    auto cell = [&](int i) {
        doc.RequireCell(i);
        const auto slot = static_cast<std::size_t>(i);
        RequireOnDisk(doc, index.CellOffset(slot), Encode(index.cells[slot]));
    };
    // A cell that gets a new id has its whole header compared, not just the id word. The data of
    // cells is not compared here; that is left to the fingerprint.
    for (const auto& entry : shape.cells) cell(entry.first);
    for (const auto& entry : shape.cellIds) cell(entry.first);
    for (const int i : shape.cellRecords.removed) cell(i);
    auto frame = [&](int f) {
        doc.RequireFrame(f);
        RequireOnDisk(doc, index.FrameOffset(static_cast<std::size_t>(f)), Encode(index.frames[static_cast<std::size_t>(f)]));
    };
    for (const auto& entry : shape.frames) frame(entry.first);
    for (const int f : shape.frameRecords.removed) frame(f);
    doc.RequireUnchanged();
}

namespace {

// The content at shape's places, with cells' data from cellData(position).
template <class CellData>
DocumentEdit ContentFromIndex(const ArchiveIndex& index, const DocumentEdit& shape, CellData cellData)
{
    // Replaced and removed cells both end up in content.cells, and likewise for frames, under
    // their positions in the index given. cellData is called once for each entry of the merged
    // map, which lets ContentOnDisk move the bytes out.
    DocumentEdit content;
    PositionMap<bool> cells;  // replaced or removed
    for (const auto& entry : shape.cells) cells.emplace(entry.first, true);
    for (const int i : shape.cellRecords.removed) cells.emplace(i, true);
    content.cells.reserve(cells.size());
    for (const auto& entry : cells)
        content.cells.emplace(entry.first,
                              CellContent{index.cells[static_cast<std::size_t>(entry.first)], cellData(entry.first)});
    for (const auto& entry : shape.cellIds)
        content.cellIds.emplace(entry.first, index.cells[static_cast<std::size_t>(entry.first)].id);
    if (shape.cellsTrailing) content.cellsTrailing = index.cellSection.trailing;
    PositionMap<bool> frames;
    for (const auto& entry : shape.frames) frames.emplace(entry.first, true);
    for (const int f : shape.frameRecords.removed) frames.emplace(f, true);
    content.frames.reserve(frames.size());
    for (const auto& entry : frames) content.frames.emplace(entry.first, index.frames[static_cast<std::size_t>(entry.first)]);
    // Removed choreography records are stored as insertions at the positions they hold now, and so
    // keep their raw bytes.
    for (const int r : shape.choreographyRecords.removed)
        content.choreographyRecords.inserted.emplace(r, ChoreographyRecordBytes(index, static_cast<std::size_t>(r)));
    // A section that only sets its count word is not Empty either, so its present count is
    // recorded too.
    if (!shape.cellRecords.Empty()) content.cellRecords.count = index.cellSection.count;
    if (!shape.frameRecords.Empty()) content.frameRecords.count = index.frameSection.count;
    if (!shape.choreographyRecords.Empty()) content.choreographyRecords.count = index.choreographySection.count;
    return content;
}

std::vector<int> Positions(const PositionMap<CellContent>& inserted)
{
    std::vector<int> at;
    at.reserve(inserted.size());
    for (const auto& entry : inserted) at.push_back(entry.first);
    return at;
}

}  // namespace

DocumentEdit ContentOnDisk(const DocumentState& doc, const DocumentEdit& shape)
{
    RequireFileAsIndexed(doc, shape);
    // The sorted positions double as the key to the data: ReadCellsData gives its results in the
    // order of this list, and the binary search below turns a position into a slot. With positions
    // 2, 5 and 9, cell 5 is found in slot 1.
    std::vector<int> read;
    for (const auto& entry : shape.cells) read.push_back(entry.first);
    read.insert(read.end(), shape.cellRecords.removed.begin(), shape.cellRecords.removed.end());
    std::sort(read.begin(), read.end());
    std::vector<std::vector<std::uint8_t>> data = doc.ReadCellsData(read);
    return ContentFromIndex(doc.index, shape, [&](int i) {
        return std::move(data[static_cast<std::size_t>(std::lower_bound(read.begin(), read.end(), i) - read.begin())]);
    });
}

DocumentEdit ContentWritten(const DocumentState& doc, const DocumentEdit& edit, const DocumentEdit& inverse)
{
    // The index must already follow edit, because inverse names what it replaces or removes by
    // positions after edit. A cell found there was either inserted, and its data is in
    // cellRecords, or stayed and was replaced, and its data is in edit.cells under its older
    // position. With one cell inserted at 0 and none removed, cell 3 now was cell 2 before. A cell
    // in inverse that is in neither place would break the lookup, so inverse must belong to this
    // edit. The data is copied, and edit stays whole.
    const std::vector<int> inserted = Positions(edit.cellRecords.inserted);
    return ContentFromIndex(doc.index, inverse, [&](int i) {
        const auto put = edit.cellRecords.inserted.find(i);
        if (put != edit.cellRecords.inserted.end()) return put->second.data;
        return edit.cells.find(PositionBefore(i, edit.cellRecords.removed, inserted))->second.data;
    });
}

namespace {

void Add(StreamHash& h, const CellContent& cell)
{
    // No length is hashed between header and data, since the header carries the size the data must
    // have.
    h.Add(Encode(cell.header));
    h.Add(cell.data);
}
void Add(StreamHash& h, const FrameRecord& frame) { h.Add(Encode(frame)); }
void Add(StreamHash& h, const RawRecord& record) { h.Add(record); }
void Add(StreamHash& h, std::int32_t word) { h.Add(std::int64_t{word}); }

template <class Value>
void Add(StreamHash& h, const PositionMap<Value>& records)
{
    // The number of entries goes in first, so that the end of one map and the start of the next
    // cannot be mistaken for one another; an empty map still adds a zero.
    h.Add(static_cast<std::int64_t>(records.size()));
    for (const auto& [at, value] : records) {
        h.Add(std::int64_t{at});
        Add(h, value);
    }
}

void Add(StreamHash& h, const std::optional<std::int32_t>& word)
{
    // The leading flag tells a missing word from a word that is zero: the first adds 0, the second
    // adds 1 and then 0.
    h.Add(std::int64_t{word ? 1 : 0});
    if (word) h.Add(std::int64_t{*word});
}

template <class Record>
void Add(StreamHash& h, const SectionChange<Record>& section)
{
    h.Add(static_cast<std::int64_t>(section.removed.size()));
    for (const int r : section.removed) h.Add(std::int64_t{r});
    Add(h, section.inserted);
    Add(h, section.count);
}

}  // namespace

std::uint64_t Fingerprint(const DocumentEdit& content)
{
    // The order of these calls is part of the value, so both sides of a comparison must come from
    // this same function.
    StreamHash h;
    Add(h, content.cells);
    Add(h, content.cellsTrailing);
    Add(h, content.frames);
    Add(h, content.cellIds);
    Add(h, content.cellRecords);
    Add(h, content.frameRecords);
    Add(h, content.choreographyRecords);
    return h.Value();
}

std::uint64_t StoredBytes(const DocumentEdit& edit)
{
    // An estimate from element sizes and data lengths; spare capacity in the vectors is not
    // counted.
    std::uint64_t bytes = sizeof(DocumentEdit);
    for (const auto& entry : edit.cells) bytes += sizeof(entry) + entry.second.data.size();
    for (const auto& entry : edit.cellRecords.inserted) bytes += sizeof(entry) + entry.second.data.size();
    for (const auto& entry : edit.choreographyRecords.inserted) bytes += sizeof(entry) + entry.second.size();
    // front() stands inside sizeof and is not evaluated, so an empty map does no harm here.
    bytes += sizeof(edit.frames.front()) * (edit.frames.size() + edit.frameRecords.inserted.size());
    bytes += sizeof(edit.cellIds.front()) * edit.cellIds.size();
    bytes += sizeof(int) * (edit.cellRecords.removed.size() + edit.frameRecords.removed.size() +
                            edit.choreographyRecords.removed.size());
    return bytes;
}

}  // namespace vkp
