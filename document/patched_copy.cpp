#include "document/patched_copy.h"

#include <algorithm>
#include <string>

#include "base/vkp_error.h"
#include "document/file_reading.h"

namespace vkp {
namespace {

// A block size that cannot be trusted is taken as the common 4 KiB.
constexpr std::uint64_t kDefaultBlock = 4096;

bool ChangesSize(const Patch& p) { return p.length != p.Size(); }

// Patches that follow one another are gathered into writes of about this
// size: few system calls for many small records, and no buffer the size of
// the whole change when every cell of a large file changes.
constexpr std::size_t kGatheredWrite = std::size_t{1} << 20;

// Unchanged stretches shorter than this between two patches are read into
// the gathered write rather than copied by the kernel.
constexpr std::uint64_t kShortStretch = std::uint64_t{64} << 10;

// Appends length bytes of the old file at offset to pending.
void ReadInto(std::vector<std::uint8_t>& pending, const PatchSource& source, std::uint64_t offset, std::uint64_t length)
{
    const std::size_t had = pending.size();
    pending.resize(had + static_cast<std::size_t>(length));
    const std::span<std::uint8_t> into(pending.data() + had, static_cast<std::size_t>(length));
    const std::size_t got = ReadAt(source.io, source.fd, into, offset, source.name);
    if (got != into.size())
        throw VkpError(source.name,
                       "Cannot write the new content of " + source.name + ": the file being copied ended early",
                       offset + got);
}

// Appends the old file from pos on with the patches from first on in place.
void AppendPatched(AtomicFileWriter& writer, const PatchSource& source, std::uint64_t pos,
                   std::vector<Patch>::const_iterator first, std::vector<Patch>::const_iterator last)
{
    std::vector<std::uint8_t> pending;
    for (auto it = first; it != last; ++it) {
        const Patch& p = *it;
        if (p.at > pos && p.at - pos < kShortStretch && pending.size() + (p.at - pos) <= kGatheredWrite) {
            ReadInto(pending, source, pos, p.at - pos);
        } else if (p.at > pos) {
            writer.Write(pending);
            pending.clear();
            writer.CopyFrom(source.fd, pos, p.at - pos);
        }
        for (const std::span<const std::uint8_t> piece : {std::span<const std::uint8_t>(p.bytes), p.tail}) {
            if (pending.size() + piece.size() > kGatheredWrite) {
                writer.Write(pending);
                pending.clear();
            }
            if (piece.size() >= kGatheredWrite)
                writer.Write(piece);
            else
                pending.insert(pending.end(), piece.begin(), piece.end());
        }
        pos = p.at + p.length;
    }
    writer.Write(pending);
    if (source.fileLength > pos) writer.CopyFrom(source.fd, pos, source.fileLength - pos);
}

}  // namespace

std::uint64_t SharedPrefix(const std::vector<Patch>& patches, std::uint64_t fileLength, std::uint64_t blockSize)
{
    const auto moving = std::find_if(patches.begin(), patches.end(), ChangesSize);
    if (moving == patches.end()) return fileLength;
    const std::uint64_t block = blockSize == 0 || (blockSize & (blockSize - 1)) != 0 ? kDefaultBlock : blockSize;
    std::uint64_t shared = std::min(moving->at, fileLength) / block * block;
    // A patch that runs across the end of the shared blocks is written
    // whole after them: the shared part ends before its block.
    for (auto it = std::make_reverse_iterator(moving); it != patches.rend(); ++it)
        if (it->at < shared && it->at + it->length > shared) shared = it->at / block * block;
    return shared;
}

void WritePatched(AtomicFileWriter& writer, const PatchSource& source, const std::vector<Patch>& patches,
                  std::uint64_t blockSize)
{
    const std::uint64_t shared = SharedPrefix(patches, source.fileLength, blockSize);
    if (shared > 0 && writer.ClonePrefix(source.fd, shared)) {
        auto rest = patches.begin();
        for (; rest != patches.end() && rest->at < shared; ++rest) {
            writer.WriteAt(rest->at, rest->bytes);
            writer.WriteAt(rest->at + rest->bytes.size(), rest->tail);
        }
        AppendPatched(writer, source, shared, rest, patches.end());
        return;
    }
    AppendPatched(writer, source, 0, patches.begin(), patches.end());
}

}  // namespace vkp
