#include "document/patched_copy.h"

#include <algorithm>

namespace vkp {
namespace {

// A block size that cannot be trusted is taken as the common 4 KiB.
constexpr std::uint64_t kDefaultBlock = 4096;

bool ChangesSize(const Patch& p) { return p.length != p.Size(); }

// Patches that follow one another are gathered into writes of about this
// size: few system calls for many small records, and no buffer the size of
// the whole change when every cell of a large file changes.
constexpr std::size_t kGatheredWrite = std::size_t{1} << 20;

// Appends the old file from pos on with the patches from first on in place.
void AppendPatched(AtomicFileWriter& writer, int source, std::uint64_t fileLength, std::uint64_t pos,
                   std::vector<Patch>::const_iterator first, std::vector<Patch>::const_iterator last)
{
    std::vector<std::uint8_t> pending;
    for (auto it = first; it != last; ++it) {
        const Patch& p = *it;
        if (p.at > pos) {
            writer.Write(pending);
            pending.clear();
            writer.CopyFrom(source, pos, p.at - pos);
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
    if (fileLength > pos) writer.CopyFrom(source, pos, fileLength - pos);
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

void WritePatched(AtomicFileWriter& writer, int source, std::uint64_t fileLength, const std::vector<Patch>& patches,
                  std::uint64_t blockSize)
{
    const std::uint64_t shared = SharedPrefix(patches, fileLength, blockSize);
    if (shared > 0 && writer.ClonePrefix(source, shared)) {
        auto rest = patches.begin();
        for (; rest != patches.end() && rest->at < shared; ++rest) {
            writer.WriteAt(rest->at, rest->bytes);
            writer.WriteAt(rest->at + rest->bytes.size(), rest->tail);
        }
        AppendPatched(writer, source, fileLength, shared, rest, patches.end());
        return;
    }
    AppendPatched(writer, source, fileLength, 0, patches.begin(), patches.end());
}

}  // namespace vkp
