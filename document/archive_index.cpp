#include "document/archive_index.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <type_traits>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/vkp_error.h"
#include "base/parallel_for.h"
#include "document/read_ahead.h"
#include "document/read_alignment.h"

namespace vkp {
namespace {

// Where the walk reads from: a whole file in memory.
class SpanSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> file) : file_(file) {}

    std::uint64_t Length() const { return file_.size(); }
    const std::uint8_t* Read(std::uint64_t at, std::size_t) { return file_.data() + at; }
    void CopyOut(std::uint64_t at, std::uint8_t* out, std::size_t n) { std::memcpy(out, file_.data() + at, n); }
    std::span<const std::uint8_t> Held(std::uint64_t at) const { return file_.subspan(at); }
    void Served(std::size_t) {}

private:
    std::span<const std::uint8_t> file_;
};

// Where the walk reads from: an open file, through positioned reads into a
// window. While records lie far apart (large cells), each read fetches the
// bytes wanted and at most the rest of a 256-byte window after them, so that
// a run of small records costs one read while the data of a large cell is
// passed over unread. Where they lie close together (small cells), reading
// the data between them costs less than a read per record, so the window
// grows to a large piece of the file and the walk goes on inside it. (A read
// costs about the same for any size up to a few hundred bytes; the count of
// reads is what matters, and copying a few KiB costs about one read.) When
// much of the file is read through like that and the work may use another
// core, that core reads the pieces ahead (ReadAhead) while the walk goes
// through those already read: the copying out of the page cache, as long as
// the walk itself, is then no longer added to it.
class FileSource {
public:
    // readThrough: every window is large, whatever the records' distance
    // (a file that must come from the disk anyway is read in order). Such a
    // file is read here, not ahead on another thread: the kernel already
    // reads ahead of the walk (it was told the file is read in order), and
    // the other thread only added its buffers (a cold open of the 100 MB
    // file took 34.8 ms that way, against 27.8 ms here).
    FileSource(IoOps& io, int fd, std::uint64_t length, bool readThrough = false)
        : io_(io), fd_(fd), length_(length), readThrough_(readThrough),
          readAhead_(!readThrough && WorkerThreads() > 1)
    {
    }

    std::uint64_t Length() const { return length_; }

    const std::uint8_t* Read(std::uint64_t at, std::size_t n)
    {
        if (at < windowAt_ || at + n > windowAt_ + windowSize_) {
            // The records read from the last window, and how far apart.
            const bool close = readThrough_ ||
                               (reads_ > 0 && at >= windowAt_ && (at - windowAt_) / reads_ < kCloseRecords);
            if (!close) ahead_.reset();
            else if (!ahead_ && readAhead_ && length_ - at >= kReadAheadAtLeast)
                ahead_ = std::make_unique<ReadAhead>(io_, fd_, at & ~std::uint64_t(4095), length_);
            reads_ = 0;
            if (ahead_)
                FillFromAhead(at, n);
            else
                FillByReading(at, n, close ? kLargeWindow : kWindow);
        }
        ++reads_;
        return window_ + (at - windowAt_);
    }

    // The bytes from at on that the window holds already (none where at
    // lies outside it).
    std::span<const std::uint8_t> Held(std::uint64_t at) const
    {
        if (at < windowAt_ || at >= windowAt_ + windowSize_) return {};
        return {window_ + (at - windowAt_), static_cast<std::size_t>(windowAt_ + windowSize_ - at)};
    }
    // Counts records the caller found in Held as reads of the window.
    void Served(std::size_t records) { reads_ += records; }

    // Small pieces come through the window, large ones straight into out.
    void CopyOut(std::uint64_t at, std::uint8_t* out, std::size_t n)
    {
        if (n <= kWindow)
            std::memcpy(out, Read(at, n), n);
        else if (ahead_)
            ahead_->CopyOut(at, out, n);
        else
            ReadInto(at, out, n, n);
    }

private:
    static constexpr std::size_t kWindow = 256;
    static constexpr std::size_t kLargeWindow = std::size_t(1) << 20;
    // Records closer than this on average are read through, not skipped.
    static constexpr std::uint64_t kCloseRecords = 4096;
    // Less than this left to read through is not worth another thread.
    static constexpr std::uint64_t kReadAheadAtLeast = std::uint64_t(8) << 20;

    void FillByReading(std::uint64_t at, std::size_t n, std::size_t window)
    {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(n, window), length_ - at));
        own_.Grow(want);
        windowAt_ = at;
        windowSize_ = ReadInto(at, own_.data(), n, want);
        window_ = own_.data();
    }

    // The window is the piece read ahead that holds the n bytes, or where
    // they straddle two, a copy of them.
    void FillFromAhead(std::uint64_t at, std::size_t n)
    {
        const ReadAhead::Piece piece = ahead_->Take(at);
        if (at + n <= piece.at + piece.size) {
            windowAt_ = piece.at;
            windowSize_ = piece.size;
            window_ = piece.bytes;
            return;
        }
        own_.Grow(n);
        ahead_->CopyOut(at, own_.data(), n);
        windowAt_ = at;
        windowSize_ = n;
        window_ = own_.data();
    }

    // Reads at least need and at most room bytes at offset at; returns the
    // count read.
    std::size_t ReadInto(std::uint64_t at, std::uint8_t* out, std::size_t need, std::size_t room)
    {
        std::size_t done = 0;
        while (done < need) {
            const ssize_t got =
                io_.Pread(fd_, out + done, NextReadPiece(out + done, room - done), static_cast<off_t>(at + done));
            if (got <= 0) ReadAhead::Fail(got < 0 ? errno : 0, at + done);
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    IoOps& io_;
    int fd_;
    std::uint64_t length_;
    PageAlignedBytes own_;                 // the window when read here
    std::unique_ptr<ReadAhead> ahead_;     // while pieces are read ahead
    const std::uint8_t* window_ = nullptr; // bytes [windowAt_, windowAt_ + windowSize_)
    std::uint64_t windowAt_ = 0;
    std::size_t windowSize_ = 0;
    std::uint64_t reads_ = 0;  // reads served by the current window
    bool readThrough_;
    bool readAhead_;  // whether another thread may read ahead
};

// Walks the file from its start, refusing it where a record runs past its end.
template <class Source>
class Walker {
public:
    explicit Walker(Source& source) : source_(source) {}

    std::uint64_t Position() const { return pos_; }
    std::uint64_t Remaining() const { return source_.Length() - pos_; }

    // Reads the next n bytes (valid until the next call), or refuses the
    // file naming what was cut. The description is built only when the
    // file is refused.
    template <class Describe>
    const std::uint8_t* Take(std::size_t n, Describe&& what)
    {
        Require(n, what);
        const std::uint8_t* p = source_.Read(pos_, n);
        pos_ += n;
        return p;
    }

    // The bytes from the position on that the source holds already, to be
    // looked at without a read; Advance then moves past those used, which
    // must not run past the end of the file, and counts the records found.
    std::span<const std::uint8_t> Held() const { return source_.Held(pos_); }
    void Advance(std::uint64_t n, std::size_t records)
    {
        pos_ += n;
        source_.Served(records);
    }

    // Moves past the next n bytes without reading them.
    template <class Describe>
    void Skip(std::uint64_t n, Describe&& what)
    {
        Require(n, what);
        pos_ += n;
    }

    // The next n bytes, copied into out.
    template <class Describe>
    void CopyInto(std::uint8_t* out, std::uint64_t n, Describe&& what)
    {
        Require(n, what);
        if (n > 0) source_.CopyOut(pos_, out, static_cast<std::size_t>(n));
        pos_ += n;
    }

    // The next n bytes, copied.
    template <class Describe>
    std::vector<std::uint8_t> Copy(std::uint64_t n, Describe&& what)
    {
        Require(n, what);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
        if (n > 0) source_.CopyOut(pos_, bytes.data(), bytes.size());
        pos_ += n;
        return bytes;
    }

private:
    template <class Describe>
    void Require(std::uint64_t n, Describe&& what) const
    {
        if (n > Remaining())
            throw VkpError("The file is damaged: " + std::string(what()) + " runs past the end of the file (the file is " +
                               std::to_string(source_.Length()) + " bytes long)",
                           pos_);
    }

    Source& source_;
    std::uint64_t pos_ = 0;
};

// Whether a FrameRecord in memory holds exactly the bytes of its record in
// the file (little-endian words, no padding), so that records can be read
// straight into place.
constexpr bool kFramesAsInFile = std::endian::native == std::endian::little &&
                                 sizeof(FrameRecord) == FrameRecord::kSize && offsetof(FrameRecord, opaque) == 4 &&
                                 offsetof(FrameRecord, cell) == 24 && offsetof(FrameRecord, x) == 28 &&
                                 offsetof(FrameRecord, y) == 32 && offsetof(FrameRecord, trailing) == 36 &&
                                 std::is_trivially_copyable_v<FrameRecord>;

// The same for a CellHeader.
constexpr bool kCellsAsInFile = std::endian::native == std::endian::little && sizeof(CellHeader) == CellHeader::kSize &&
                                offsetof(CellHeader, size) == 4 && offsetof(CellHeader, width) == 8 &&
                                offsetof(CellHeader, height) == 12 && offsetof(CellHeader, flags) == 16 &&
                                std::is_trivially_copyable_v<CellHeader>;

// DecodeCellHeader, as one copy where the bytes are the record's (field by
// field, the header is put together in pieces and read back whole, which
// costs the walk of a million small cells a stall on every one).
CellHeader ReadCellHeader(const std::uint8_t* p)
{
    if constexpr (kCellsAsInFile) {
        CellHeader cell;
        std::memcpy(&cell, p, CellHeader::kSize);
        return cell;
    } else {
        return DecodeCellHeader(p);
    }
}

constexpr std::uint64_t kCacheLine = 64;
constexpr std::uint64_t kFetchAhead = 2048;

std::size_t RecordsToReserve(std::int32_t count, std::uint64_t remaining, std::uint64_t recordSize)
{
    if (count <= 0) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(count), remaining / recordSize));
}

// The index of a file of a million records holds some 70 MB of them, filled
// once from start to end: in 4 KiB pages the first touch of each page costs
// more than the walk itself (a fault per 4 KiB), so the kernel is asked for
// huge pages for the whole 2 MiB stretches of a large array just reserved.
// Only a hint: where huge pages are off, nothing changes.
template <class T>
void AdviseHugePages(const std::vector<T>& records)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(records.data());
    const std::uintptr_t end = begin + records.capacity() * sizeof(T);
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = end & ~(kHuge - 1);
    if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

std::span<const std::uint8_t> ArchiveIndex::CellData(std::span<const std::uint8_t> file, int i) const
{
    const CellHeader& cell = cells.at(static_cast<std::size_t>(i));
    const std::uint64_t at = CellOffset(static_cast<std::size_t>(i)) + CellHeader::kSize;
    return file.subspan(at, static_cast<std::size_t>(cell.size));
}

void ArchiveIndex::MarkCellsFrom(std::size_t from)
{
    cellMarks.resize((cells.size() + kCellsPerMark - 1) / kCellsPerMark);
    for (std::size_t k = from / kCellsPerMark; k < cellMarks.size(); ++k)
        cellMarks[k] = k == 0 ? kFirstCellOffset : CellOffset(k * kCellsPerMark - 1) + CellHeader::kSize +
                                                        static_cast<std::uint64_t>(cells[k * kCellsPerMark - 1].size);
}

namespace {

// Walks the whole file. Without visit, the index keeps every record; with
// it, each cell goes to visit as the walk passes it and no records are kept
// (the frames and choreography payloads are passed over unread).
template <class Source>
ArchiveIndex WalkIndex(Source& source, const CellVisitor* visit = nullptr)
{
    ArchiveIndex index;
    Walker w(source);

    index.fileHeader = DecodeFileHeader(w.Take(FileHeader::kSize, [] { return "the file header"; }));
    index.cellSection = DecodeSectionHeader(w.Take(SectionHeader::kSize, [] { return "the cells section header"; }));

    const std::int32_t cellCount = index.cellSection.count;
    if (!visit) {
        index.cells.reserve(RecordsToReserve(cellCount, w.Remaining(), CellHeader::kSize + 1));
        index.cellMarks.reserve(index.cells.capacity() / ArchiveIndex::kCellsPerMark + 1);
        AdviseHugePages(index.cells);
    }
    const auto keep = [&](std::int32_t i, std::uint64_t at, const CellHeader& cell) {
        if (visit) {
            (*visit)(i, at, cell);
            return;
        }
        if (i % ArchiveIndex::kCellsPerMark == 0) index.cellMarks.push_back(at);
        index.cells.push_back(cell);
    };
    for (std::int32_t i = 0; i < cellCount;) {
        // The cells whose headers the source holds already are taken in a
        // run, without a call per record; a cell the walk would refuse ends
        // the run and is refused below, by name.
        const std::span<const std::uint8_t> held = w.Held();
        const std::uint64_t remaining = w.Remaining();
        std::uint64_t run = 0;
        const std::int32_t first = i;
        // Where the next header lies follows from this one's size, so the
        // processor cannot fetch headers ahead by itself: the lines of what
        // is held are asked for a stretch ahead of the walk.
        std::uint64_t asked = 0;
        while (i < cellCount && run + CellHeader::kSize <= held.size()) {
            for (const std::uint64_t ahead = std::min<std::uint64_t>(run + kFetchAhead, held.size()); asked < ahead;
                 asked += kCacheLine)
                __builtin_prefetch(held.data() + asked);
            const CellHeader cell = ReadCellHeader(held.data() + run);
            const std::uint64_t next = run + CellHeader::kSize + static_cast<std::uint64_t>(cell.size);
            if (cell.size < 1 || next > remaining) break;
            keep(i, w.Position() + run, cell);
            run = next;
            ++i;
        }
        w.Advance(run, static_cast<std::size_t>(i - first));
        if (i == cellCount) break;

        const std::uint64_t at = w.Position();
        const auto name = [i] { return "cell " + std::to_string(i); };
        const CellHeader cell = DecodeCellHeader(w.Take(CellHeader::kSize, [&] { return "the header of " + name(); }));
        if (cell.size < 1)
            throw VkpError("The file is damaged: " + name() + " has a data size of " + std::to_string(cell.size) +
                               ", below 1",
                           at + 4);
        w.Skip(static_cast<std::uint64_t>(cell.size),
               [&] { return "the data of " + name() + " (" + std::to_string(cell.size) + " bytes)"; });
        keep(i, at, cell);
        ++i;
    }

    index.framesSectionAt = w.Position();
    index.frameSection = DecodeSectionHeader(w.Take(SectionHeader::kSize, [] { return "the frames section header"; }));
    const std::int32_t frameCount = index.frameSection.count;
    // The records there are, read in pieces of 1 MiB: a file of many frames
    // costs one read per MiB of them, not one read per small window, and no
    // buffer the size of the whole section is made.
    const std::size_t whole = RecordsToReserve(frameCount, w.Remaining(), FrameRecord::kSize);
    if (visit) {
        w.Skip(whole * FrameRecord::kSize, [] { return "the frame records"; });
    } else if (whole > 0) {
        // A piece at a time, each made and filled while it is in the cache
        // (making all the records first and filling them after would pass
        // over some 40 MB of memory twice, for a million frames).
        constexpr std::size_t kFramesPerPiece = (std::size_t(1) << 20) / FrameRecord::kSize;
        index.frames.reserve(whole);
        AdviseHugePages(index.frames);
        for (std::size_t done = 0; done < whole;) {
            const std::size_t n = std::min(kFramesPerPiece, whole - done);
            if constexpr (kFramesAsInFile) {
                // Read straight into the records: their bytes are the file's.
                index.frames.resize(done + n);
                w.CopyInto(reinterpret_cast<std::uint8_t*>(index.frames.data() + done), n * FrameRecord::kSize,
                           [] { return "the frame records"; });
            } else {
                const std::uint8_t* records = w.Take(n * FrameRecord::kSize, [] { return "the frame records"; });
                for (std::size_t i = 0; i < n; ++i)
                    index.frames.push_back(DecodeFrameRecord(records + i * FrameRecord::kSize));
            }
            done += n;
        }
    }
    // A record cut by the end of the file is refused by name.
    for (std::int32_t i = static_cast<std::int32_t>(whole); i < frameCount; ++i) {
        const std::uint8_t* record = w.Take(FrameRecord::kSize, [i] { return "frame record " + std::to_string(i); });
        if (!visit) index.frames.push_back(DecodeFrameRecord(record));
    }

    index.choreographySectionAt = w.Position();
    index.choreographySection =
        DecodeSectionHeader(w.Take(SectionHeader::kSize, [] { return "the choreography section header"; }));
    const std::int32_t choreographyCount = index.choreographySection.count;
    const std::size_t reserve = RecordsToReserve(choreographyCount, w.Remaining(), ChoreographyHeader::kSize);
    if (!visit) {
        index.choreography.reserve(reserve);
        index.payloads.reserve(reserve);
    }
    for (std::int32_t i = 0; i < choreographyCount; ++i) {
        const auto name = [i] { return "choreography record " + std::to_string(i); };
        const ChoreographyHeader header = DecodeChoreographyHeader(
            w.Take(ChoreographyHeader::kSize, [&] { return "the header of " + name(); }));
        const std::uint64_t payloadBytes = std::uint64_t(ChoreographyPayloadWords(header.size)) * 4;
        if (visit) {
            w.Skip(payloadBytes, [&] { return "the payload of " + name(); });
            continue;
        }
        std::vector<std::uint8_t> payload = w.Copy(payloadBytes, [&] { return "the payload of " + name(); });
        index.choreography.push_back(header);
        index.payloads.push_back(std::move(payload));
    }
    index.endOfRecords = w.Position();
    return index;
}

}  // namespace

ArchiveIndex ParseIndex(std::span<const std::uint8_t> file)
{
    SpanSource source(file);
    return WalkIndex(source);
}

namespace {

// A file read for the first time (nothing of it in the page cache, as after
// a rewrite put a new file in place) would otherwise cost one wait for the
// disk per record: the kernel is told it will be read in order, and the walk
// reads it through in large windows, so it costs about one sequential read.
// (Asking for the whole file to be read ahead as well made the walk take
// about twice as long: the request itself is slow to return.) Where the
// file is cached already, nothing is asked. Returns whether the file was
// found cold.
bool ReadAheadIfCold(IoOps& io, int fd, std::uint64_t length)
{
    constexpr std::uint64_t kWorthAsking = std::uint64_t(1) << 20;
    if (length < kWorthAsking) return false;
    for (const std::uint64_t at : {std::uint64_t(0), length / 2, length - 1}) {
        if (io.InPageCache(fd, static_cast<off_t>(at)) != 0) continue;
        (void)io.Advise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return true;
    }
    return false;
}

}  // namespace

ArchiveIndex ReadIndex(IoOps& io, int fd, std::uint64_t length)
{
    FileSource source(io, fd, length, ReadAheadIfCold(io, fd, length));
    return WalkIndex(source);
}

ArchiveIndex ParseSections(std::span<const std::uint8_t> file, const CellVisitor& visit)
{
    SpanSource source(file);
    return WalkIndex(source, &visit);
}

ArchiveIndex ReadSections(IoOps& io, int fd, std::uint64_t length, const CellVisitor& visit)
{
    FileSource source(io, fd, length, ReadAheadIfCold(io, fd, length));
    return WalkIndex(source, &visit);
}

}  // namespace vkp
