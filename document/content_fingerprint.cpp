#include "document/content_fingerprint.h"

#include <array>
#include <span>
#include <string>

#include "base/vkp_error.h"
#include "document/file_reading.h"

namespace vkp {
namespace {

class Fnv1a {
public:
    void Add(std::span<const std::uint8_t> bytes)
    {
        for (std::uint8_t b : bytes) hash_ = (hash_ ^ b) * 0x100000001b3ULL;
    }
    void Add(std::int64_t value)
    {
        std::array<std::uint8_t, 8> bytes{};
        for (std::size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * k));
        Add(bytes);
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The file's bytes at offset, which must be there in full and equal expected.
template <std::size_t N>
void RequireOnDisk(const DocumentState& doc, std::uint64_t offset, const std::array<std::uint8_t, N>& expected)
{
    std::array<std::uint8_t, N> got{};
    const std::size_t read = ReadAt(doc.Io(), doc.FileDescriptor(), got, offset, doc.archivePath.string());
    if (read != N || got != expected) throw FileChangedError(doc.archivePath.string());
}

}  // namespace

void RequireFileAsIndexed(const DocumentState& doc, const DocumentEdit& shape)
{
    doc.RequireOpen();
    const ArchiveIndex& index = doc.index;
    doc.RequireUnchanged();
    RequireOnDisk(doc, 0, Encode(index.fileHeader));
    RequireOnDisk(doc, kCellSectionOffset, Encode(index.cellSection));
    for (const auto& entry : shape.cells) {
        doc.RequireCell(entry.first);
        const auto slot = static_cast<std::size_t>(entry.first);
        RequireOnDisk(doc, index.cellOffsets[slot], Encode(index.cells[slot]));
    }
    for (const auto& entry : shape.frames) {
        const int f = entry.first;
        doc.RequireFrame(f);
        RequireOnDisk(doc,
                      index.framesSectionAt + SectionHeader::kSize + FrameRecord::kSize * static_cast<std::uint64_t>(f),
                      Encode(index.frames[static_cast<std::size_t>(f)]));
    }
    doc.RequireUnchanged();
}

DocumentEdit ContentOnDisk(const DocumentState& doc, const DocumentEdit& shape)
{
    RequireFileAsIndexed(doc, shape);
    DocumentEdit content;
    for (const auto& entry : shape.cells)
        content.cells.emplace(entry.first,
                              CellContent{doc.index.cells[static_cast<std::size_t>(entry.first)], doc.ReadCellData(entry.first)});
    if (shape.cellsTrailing) content.cellsTrailing = doc.index.cellSection.trailing;
    for (const auto& entry : shape.frames)
        content.frames.emplace(entry.first, doc.index.frames[static_cast<std::size_t>(entry.first)]);
    return content;
}

DocumentEdit ContentAt(const DocumentEdit& content, const DocumentEdit& shape)
{
    DocumentEdit part;
    for (const auto& entry : shape.cells) {
        const auto it = content.cells.find(entry.first);
        if (it != content.cells.end()) part.cells.insert(*it);
    }
    if (shape.cellsTrailing) part.cellsTrailing = content.cellsTrailing;
    for (const auto& entry : shape.frames) {
        const auto it = content.frames.find(entry.first);
        if (it != content.frames.end()) part.frames.insert(*it);
    }
    return part;
}

std::uint64_t Fingerprint(const DocumentEdit& content)
{
    Fnv1a h;
    h.Add(static_cast<std::int64_t>(content.cells.size()));
    for (const auto& [i, cell] : content.cells) {
        h.Add(i);
        h.Add(Encode(cell.header));
        h.Add(cell.data);
    }
    h.Add(content.cellsTrailing ? 1 : 0);
    if (content.cellsTrailing) h.Add(*content.cellsTrailing);
    h.Add(static_cast<std::int64_t>(content.frames.size()));
    for (const auto& [f, frame] : content.frames) {
        h.Add(f);
        h.Add(Encode(frame));
    }
    return h.Value();
}

std::uint64_t StoredBytes(const DocumentEdit& edit)
{
    std::uint64_t bytes = sizeof(DocumentEdit);
    for (const auto& entry : edit.cells) bytes += sizeof(entry) + entry.second.data.size();
    for (const auto& entry : edit.frames) bytes += sizeof(entry);
    return bytes;
}

}  // namespace vkp
