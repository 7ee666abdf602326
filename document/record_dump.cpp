#include "document/record_dump.h"

#include "document/fast_hash.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/vkp_error.h"
#include "document/file_reading.h"
#include "document/read_alignment.h"

namespace vkp {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Appends a number in decimal (the dump makes some 20,000 lines for each
// 10,000 cells: written into one reused line, not made of temporaries).
void AppendNumber(std::string& text, std::int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

void AppendHash(std::string& text, XXH64_hash_t hash)
{
    text += "xxh3:";
    for (int shift = 60; shift >= 0; shift -= 4) text += kHexDigits[(hash >> shift) & 15];
}

std::string HashWord(XXH64_hash_t hash)
{
    std::string text;
    AppendHash(text, hash);
    return text;
}

void AppendFrameWords(std::string& text, const FrameRecord& frame)
{
    text += "id ";
    AppendNumber(text, frame.id);
    text += " words";
    for (const std::int32_t word : frame.opaque) {
        text += ' ';
        AppendNumber(text, word);
    }
    text += " cell ";
    AppendNumber(text, frame.cell);
    text += " x ";
    AppendNumber(text, frame.x);
    text += " y ";
    AppendNumber(text, frame.y);
    text += " trailing ";
    AppendNumber(text, frame.trailing);
}


// Reads the file once from its start, a piece at a time into one buffer:
// records are taken from the piece whole (one that straddles two pieces
// copied out whole), data is hashed piece by piece as it passes. The piece
// is small enough to stay in the core's cache between the kernel's copy and
// the hashing; on the benchmark machine this one thread was faster than
// reading ahead on another, whose buffers the two cores kept taking from
// each other (hashing costs far less than the copy).
class SequentialReader {
public:
    SequentialReader(IoOps& io, int fd, std::uint64_t length, const std::filesystem::path& path)
        : io_(io), fd_(fd), length_(length), name_(path.string())
    {
        own_.Grow(kPiece);
    }

    std::uint64_t Position() const { return pos_; }
    std::uint64_t Remaining() const { return length_ - pos_; }

    // The next n bytes, n at most a page (valid until the next call), or the
    // file refused as ParseIndex refuses it, naming what was cut.
    template <class Describe>
    const std::uint8_t* Take(std::size_t n, Describe&& what)
    {
        Require(n, what);
        pos_ += n;
        if (end_ - begin_ >= n) {
            const std::uint8_t* p = data_ + begin_;
            begin_ += n;
            return p;
        }
        // The record straddles two pieces (a page is far less than a piece).
        const std::size_t have = end_ - begin_;
        if (have > 0) std::memcpy(straddling_, data_ + begin_, have);
        NextPiece();
        std::memcpy(straddling_ + have, data_, n - have);
        begin_ = n - have;
        return straddling_;
    }

    // Feeds the next n bytes to hash.
    template <class Describe>
    void Hash(std::uint64_t n, Xxh3Stream& hash, Describe&& what)
    {
        Require(n, what);
        while (n > 0) {
            if (begin_ == end_) NextPiece();
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - begin_));
            hash.Update(data_ + begin_, piece);
            begin_ += piece;
            pos_ += piece;
            n -= piece;
        }
    }

private:
    static constexpr std::size_t kPiece = std::size_t(256) << 10;

    template <class Describe>
    void Require(std::uint64_t n, Describe&& what) const
    {
        if (n > Remaining())
            throw VkpError("The file is damaged: " + std::string(what()) + " runs past the end of the file (the file is " +
                               std::to_string(length_) + " bytes long)",
                           pos_);
    }

    // Goes on to the next piece of the file.
    void NextPiece()
    {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length_ - readAt_));
        const std::size_t got = ReadAt(io_, fd_, std::span(own_.data(), want), readAt_, name_);
        if (got < want)
            throw VkpError(name_, "Cannot read " + name_ + ": it ended after " + std::to_string(readAt_ + got) +
                                      " of its " + std::to_string(length_) + " bytes (was it changed meanwhile?)");
        data_ = own_.data();
        begin_ = 0;
        end_ = got;
        readAt_ += got;
    }

    IoOps& io_;
    int fd_;
    std::uint64_t length_;
    std::string name_;
    PageAlignedBytes own_;              // the piece
    const std::uint8_t* data_ = nullptr;  // the piece being worked on
    std::size_t begin_ = 0;             // the next byte not taken, in it
    std::size_t end_ = 0;               // past its last byte
    std::uint64_t pos_ = 0;             // the file offset of the next byte not taken
    std::uint64_t readAt_ = 0;          // the file offset of the piece after it
    std::uint8_t straddling_[4096];     // a record that straddles two pieces
};

void AppendCellLine(std::string& text, std::int32_t position, const CellHeader& cell, const Xxh3Stream& hash)
{
    text += "cell ";
    AppendNumber(text, position);
    text += " id ";
    AppendNumber(text, cell.id);
    text += " size ";
    AppendNumber(text, cell.size);
    text += " width ";
    AppendNumber(text, cell.width);
    text += " height ";
    AppendNumber(text, cell.height);
    text += " flags ";
    AppendNumber(text, cell.flags);
    text += " data ";
    AppendHash(text, hash.Digest());
}

}  // namespace

std::string HashText(std::span<const std::uint8_t> bytes) { return HashWord(XXH3_64bits(bytes.data(), bytes.size())); }

std::string FrameWords(const FrameRecord& frame)
{
    std::string text;
    AppendFrameWords(text, frame);
    return text;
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
    Xxh3Stream hash;

    const FileHeader file = DecodeFileHeader(r.Take(FileHeader::kSize, [] { return "the file header"; }));
    line("header preserved " + PreservedHex(file) + " frames-offset " + std::to_string(file.framesOffset) +
         " choreography-offset " + std::to_string(file.choreographyOffset));

    const SectionHeader cells =
        DecodeSectionHeader(r.Take(SectionHeader::kSize, [] { return "the cells section header"; }));
    line("cells " + SectionWords(cells));
    std::string text;  // the line being made, reused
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
        text.clear();
        AppendCellLine(text, i, cell, hash);
        line(text);
    }

    const SectionHeader frames =
        DecodeSectionHeader(r.Take(SectionHeader::kSize, [] { return "the frames section header"; }));
    line("frames " + SectionWords(frames));
    for (std::int32_t i = 0; i < frames.count; ++i) {
        const FrameRecord frame =
            DecodeFrameRecord(r.Take(FrameRecord::kSize, [i] { return "frame record " + std::to_string(i); }));
        text.assign("frame ");
        AppendNumber(text, i);
        text += ' ';
        AppendFrameWords(text, frame);
        line(text);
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
             std::to_string(words) + " words " + HashWord(hash.Digest()));
    }

    const std::uint64_t after = r.Remaining();
    if (after == 0) {
        line("after-records 0 bytes");
        return;
    }
    hash.Reset();
    r.Hash(after, hash, [] { return "the bytes after the last record"; });
    line("after-records " + std::to_string(after) + " bytes " + HashWord(hash.Digest()));
}

}  // namespace vkp
