#include "document/record_dump.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

#include "base/parallel_for.h"
#include "base/vkp_error.h"
#include "document/file_reading.h"

namespace vkp {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string HashWord(XXH64_hash_t hash)
{
    std::string text = "xxh3:";
    for (int shift = 60; shift >= 0; shift -= 4) text += kHexDigits[(hash >> shift) & 15];
    return text;
}

// An XXH3 state fed piece by piece, owned.
class StreamHash {
public:
    StreamHash() : state_(XXH3_createState(), &XXH3_freeState)
    {
        if (!state_) throw std::bad_alloc();
    }
    void Reset() { XXH3_64bits_reset(state_.get()); }
    void Update(const std::uint8_t* p, std::size_t n) { XXH3_64bits_update(state_.get(), p, n); }
    std::string Text() const { return HashWord(XXH3_64bits_digest(state_.get())); }

private:
    std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> state_;
};

// Reads the file once from its start, in large pieces: records are taken
// from the piece whole (the part of one that straddles two pieces copied in
// front of the next), data is hashed piece by piece as it passes. With more
// than one worker thread the next piece is read into a second buffer while
// this one is worked on, so that the kernel's copy and the hashing overlap.
// Every read starts at a multiple of the piece size in the file and at a
// page boundary in memory: the kernel copies from the page cache to a buffer
// of another alignment several times slower on some machines.
class SequentialReader {
public:
    SequentialReader(IoOps& io, int fd, std::uint64_t length, const std::filesystem::path& path)
        : io_(io), fd_(fd), length_(length), name_(path.string()), overlap_(WorkerThreads() > 1)
    {
        for (std::vector<Page>& pages : buffers_) pages.resize((kSlack + kPiece) / sizeof(Page));
    }
    ~SequentialReader()
    {
        if (pending_.valid()) pending_.wait();
    }
    SequentialReader(const SequentialReader&) = delete;
    SequentialReader& operator=(const SequentialReader&) = delete;

    std::uint64_t Position() const { return pos_; }
    std::uint64_t Remaining() const { return length_ - pos_; }

    // The next n bytes, n at most a page (valid until the next call), or the
    // file refused as ParseIndex refuses it, naming what was cut.
    template <class Describe>
    const std::uint8_t* Take(std::size_t n, Describe&& what)
    {
        Require(n, what);
        if (end_ - begin_ < n) Fill();
        const std::uint8_t* p = Buffer(current_) + begin_;
        begin_ += n;
        pos_ += n;
        return p;
    }

    // Feeds the next n bytes to hash.
    template <class Describe>
    void Hash(std::uint64_t n, StreamHash& hash, Describe&& what)
    {
        Require(n, what);
        while (n > 0) {
            if (begin_ == end_) Fill();
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - begin_));
            hash.Update(Buffer(current_) + begin_, piece);
            begin_ += piece;
            pos_ += piece;
            n -= piece;
        }
    }

private:
    struct alignas(4096) Page {
        std::uint8_t bytes[4096];
    };
    static constexpr std::size_t kSlack = sizeof(Page);      // room for the start of a straddling record
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    std::uint8_t* Buffer(int k) { return buffers_[k].front().bytes; }

    template <class Describe>
    void Require(std::uint64_t n, Describe&& what) const
    {
        if (n > Remaining())
            throw VkpError("The file is damaged: " + std::string(what()) + " runs past the end of the file (the file is " +
                               std::to_string(length_) + " bytes long)",
                           pos_);
    }

    // Reads the piece at offset at into buffer, after its slack; returns
    // its length.
    std::size_t ReadPiece(std::uint8_t* buffer, std::uint64_t at)
    {
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length_ - at));
        const std::size_t got = ReadAt(io_, fd_, std::span(buffer + kSlack, room), at, name_);
        if (got < room)
            throw VkpError(name_, "Cannot read " + name_ + ": it ended after " + std::to_string(at + got) + " of its " +
                                      std::to_string(length_) + " bytes (was it changed meanwhile?)");
        return got;
    }

    // Goes on to the next piece (read ahead, or read now), with the bytes
    // not taken yet (less than a record) moved in front of it; starts the
    // read of the piece after it.
    void Fill()
    {
        const int next = 1 - current_;
        const std::size_t got = pending_.valid() ? pending_.get() : ReadPiece(Buffer(next), readAt_);
        const std::size_t have = end_ - begin_;
        std::memmove(Buffer(next) + kSlack - have, Buffer(current_) + begin_, have);
        current_ = next;
        begin_ = kSlack - have;
        end_ = kSlack + got;
        readAt_ += got;
        if (overlap_ && readAt_ < length_)
            pending_ = std::async(std::launch::async,
                                  [this, spare = Buffer(1 - current_), at = readAt_] { return ReadPiece(spare, at); });
    }

    IoOps& io_;
    int fd_;
    std::uint64_t length_;
    std::string name_;
    bool overlap_;
    std::vector<Page> buffers_[2];  // each kSlack bytes, then a piece of the file
    int current_ = 0;               // the buffer being worked on
    std::size_t begin_ = kSlack;    // the next byte not taken, in it
    std::size_t end_ = kSlack;      // past the last byte read into it
    std::uint64_t pos_ = 0;         // the file offset of the next byte not taken
    std::uint64_t readAt_ = 0;      // the file offset of the piece after it
    std::future<std::size_t> pending_;  // the read of that piece into the other buffer
};

std::string CellLine(std::int32_t position, const CellHeader& cell, const std::string& hash)
{
    return "cell " + std::to_string(position) + " id " + std::to_string(cell.id) + " size " +
           std::to_string(cell.size) + " width " + std::to_string(cell.width) + " height " +
           std::to_string(cell.height) + " flags " + std::to_string(cell.flags) + " data " + hash;
}

}  // namespace

std::string HashText(std::span<const std::uint8_t> bytes) { return HashWord(XXH3_64bits(bytes.data(), bytes.size())); }

std::string FrameWords(const FrameRecord& frame)
{
    std::string text = "id " + std::to_string(frame.id) + " words";
    for (const std::int32_t word : frame.opaque) text.append(" ").append(std::to_string(word));
    return text + " cell " + std::to_string(frame.cell) + " x " + std::to_string(frame.x) + " y " +
           std::to_string(frame.y) + " trailing " + std::to_string(frame.trailing);
}

std::string SectionWords(const SectionHeader& section)
{
    return "leading " + std::to_string(section.leading) + " count " + std::to_string(section.count) + " trailing " +
           std::to_string(section.trailing);
}

std::string ChoreographyWords(const ChoreographyHeader& header)
{
    std::string text = "id " + std::to_string(header.id) + " size " + std::to_string(header.size) + " words";
    for (const std::int32_t word : header.opaque) text.append(" ").append(std::to_string(word));
    return text + " columns " + std::to_string(header.columns);
}

std::string PreservedHex(const FileHeader& header)
{
    std::string text;
    for (const std::uint8_t b : header.preserved) {
        text += kHexDigits[b >> 4];
        text += kHexDigits[b & 15];
    }
    return text;
}

void DumpRecords(IoOps& io, int fd, std::uint64_t length, const std::filesystem::path& path,
                 const DumpLineSink& line)
{
    // The same walk as ParseIndex, with the same refusals in the same order.
    SequentialReader r(io, fd, length, path);
    StreamHash hash;

    const FileHeader file = DecodeFileHeader(r.Take(FileHeader::kSize, [] { return "the file header"; }));
    line("header preserved " + PreservedHex(file) + " frames-offset " + std::to_string(file.framesOffset) +
         " choreography-offset " + std::to_string(file.choreographyOffset));

    const SectionHeader cells =
        DecodeSectionHeader(r.Take(SectionHeader::kSize, [] { return "the cells section header"; }));
    line("cells " + SectionWords(cells));
    for (std::int32_t i = 0; i < cells.count; ++i) {
        const std::uint64_t at = r.Position();
        const auto name = [i] { return "cell " + std::to_string(i); };
        const CellHeader cell = DecodeCellHeader(r.Take(CellHeader::kSize, [&] { return "the header of " + name(); }));
        if (cell.size < 1)
            throw VkpError("The file is damaged: " + name() + " has a data size of " + std::to_string(cell.size) +
                               ", below 1",
                           at + 4);
        hash.Reset();
        r.Hash(static_cast<std::uint64_t>(cell.size), hash,
               [&] { return "the data of " + name() + " (" + std::to_string(cell.size) + " bytes)"; });
        line(CellLine(i, cell, hash.Text()));
    }

    const SectionHeader frames =
        DecodeSectionHeader(r.Take(SectionHeader::kSize, [] { return "the frames section header"; }));
    line("frames " + SectionWords(frames));
    for (std::int32_t i = 0; i < frames.count; ++i) {
        const FrameRecord frame =
            DecodeFrameRecord(r.Take(FrameRecord::kSize, [i] { return "frame record " + std::to_string(i); }));
        line("frame " + std::to_string(i) + " " + FrameWords(frame));
    }

    const SectionHeader choreography =
        DecodeSectionHeader(r.Take(SectionHeader::kSize, [] { return "the choreography section header"; }));
    line("choreography " + SectionWords(choreography));
    for (std::int32_t i = 0; i < choreography.count; ++i) {
        const auto name = [i] { return "choreography record " + std::to_string(i); };
        const ChoreographyHeader header = DecodeChoreographyHeader(
            r.Take(ChoreographyHeader::kSize, [&] { return "the header of " + name(); }));
        const std::int64_t words = ChoreographyPayloadWords(header.size);
        hash.Reset();
        r.Hash(std::uint64_t(words) * 4, hash, [&] { return "the payload of " + name(); });
        line("choreography " + std::to_string(i) + " " + ChoreographyWords(header) + " payload " +
             std::to_string(words) + " words " + hash.Text());
    }

    const std::uint64_t after = r.Remaining();
    if (after == 0) {
        line("after-records 0 bytes");
        return;
    }
    hash.Reset();
    r.Hash(after, hash, [] { return "the bytes after the last record"; });
    line("after-records " + std::to_string(after) + " bytes " + hash.Text());
}

}  // namespace vkp
