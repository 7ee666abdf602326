#include "document/patched_copy.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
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

// The bytes of a gathered write, at most kGatheredWrite: room for them is
// taken once, and bytes are read or copied straight into it (never set to
// zero first).
class Pending {
public:
    std::size_t Size() const { return size_; }
    std::size_t Room() const { return kGatheredWrite - size_; }
    std::span<const std::uint8_t> Bytes() const { return {data_.get(), size_}; }
    // n more bytes, to be filled by the caller; n <= Room().
    std::uint8_t* Grow(std::size_t n)
    {
        if (!data_) data_.reset(new std::uint8_t[kGatheredWrite]);
        std::uint8_t* at = data_.get() + size_;
        size_ += n;
        return at;
    }
    void Append(std::span<const std::uint8_t> bytes)
    {
        if (!bytes.empty()) std::memcpy(Grow(bytes.size()), bytes.data(), bytes.size());
    }
    void Clear() { size_ = 0; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

// The made bytes of p, one piece at a time as room for them is given:
// room(left) returns where up to left bytes may go and how many.
template <class Room>
void MakeInPieces(const Patch& p, Room room)
{
    for (std::uint64_t done = 0; done < p.madeSize;) {
        const std::span<std::uint8_t> out = room(p.madeSize - done);
        p.make(done, out);
        done += out.size();
    }
}

// Reads length bytes of the old file at offset into into.
void ReadInto(std::uint8_t* into, const PatchSource& source, std::uint64_t offset, std::uint64_t length)
{
    const std::size_t got = ReadAt(source.io, source.fd, std::span(into, static_cast<std::size_t>(length)), offset,
                                   source.name);
    if (got != length)
        throw VkpError(source.name,
                       "Cannot write the new content of " + source.name + ": the file being copied ended early",
                       offset + got);
}

// Appends the old file from pos on with the patches from first on in place.
void AppendPatched(AtomicFileWriter& writer, const PatchSource& source, std::uint64_t pos,
                   std::vector<Patch>::const_iterator first, std::vector<Patch>::const_iterator last)
{
    Pending pending;
    auto flush = [&] {
        writer.Write(pending.Bytes());
        pending.Clear();
    };
    for (auto it = first; it != last; ++it) {
        const Patch& p = *it;
        // A run of patches that keep their size, each a short stretch after
        // the one before (a new id in front of every cell): the old bytes
        // under and between them are read in one read and the patches laid
        // over them.
        if (!ChangesSize(p) && p.at >= pos && p.at - pos < kShortStretch) {
            if (p.at + p.length - pos > pending.Room()) flush();
            auto end = it;
            std::uint64_t reach = pos;
            while (end != last && !ChangesSize(*end) && end->at >= reach && end->at - reach < kShortStretch &&
                   end->at + end->length - pos <= pending.Room()) {
                reach = end->at + end->length;
                ++end;
            }
            if (end != it) {
                std::uint8_t* base = pending.Grow(static_cast<std::size_t>(reach - pos));
                ReadInto(base, source, pos, reach - pos);
                for (auto q = it; q != end; ++q) {
                    std::uint8_t* at = base + (q->at - pos);
                    if (!q->bytes.empty()) std::memcpy(at, q->bytes.data(), q->bytes.size());
                    if (!q->tail.empty()) std::memcpy(at + q->bytes.size(), q->tail.data(), q->tail.size());
                    if (q->madeSize > 0)
                        q->make(0, std::span(at + q->bytes.size() + q->tail.size(), static_cast<std::size_t>(q->madeSize)));
                }
                pos = reach;
                it = std::prev(end);
                continue;
            }
        }
        if (p.at > pos && p.at - pos < kShortStretch && p.at - pos <= pending.Room()) {
            ReadInto(pending.Grow(static_cast<std::size_t>(p.at - pos)), source, pos, p.at - pos);
        } else if (p.at > pos) {
            flush();
            writer.CopyFrom(source.fd, pos, p.at - pos);
        }
        for (const std::span<const std::uint8_t> piece : {std::span<const std::uint8_t>(p.bytes), p.tail}) {
            if (piece.size() > pending.Room()) flush();
            if (piece.size() >= kGatheredWrite)
                writer.Write(piece);
            else
                pending.Append(piece);
        }
        MakeInPieces(p, [&](std::uint64_t left) {
            if (pending.Room() == 0) flush();
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, pending.Room()));
            return std::span(pending.Grow(n), n);
        });
        pos = p.at + p.length;
    }
    flush();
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
            if (rest->madeSize == 0) continue;
            std::vector<std::uint8_t> piece;
            std::uint64_t to = rest->at + rest->bytes.size() + rest->tail.size();
            MakeInPieces(*rest, [&](std::uint64_t left) {
                if (!piece.empty()) writer.WriteAt(to, piece);
                to += piece.size();
                piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kGatheredWrite)));
                return std::span(piece);
            });
            writer.WriteAt(to, piece);
        }
        AppendPatched(writer, source, shared, rest, patches.end());
        return;
    }
    AppendPatched(writer, source, 0, patches.begin(), patches.end());
}

}  // namespace vkp
