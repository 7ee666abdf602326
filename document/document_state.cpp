#include "document/document_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/parallel_for.h"
#include "base/vkp_error.h"
#include "document/file_reading.h"

namespace vkp {

namespace fs = std::filesystem;

fs::path DefaultBitmapPathFor(const fs::path& archive)
{
    fs::path p = archive;
    p.replace_extension(".bmp");
    return p;
}

fs::path PreviewPathFor(const fs::path& archive) { return archive.parent_path() / "_temp_.bmp"; }

struct DocumentState::OpenedFile {
    UniqueFd file;
    FileIdentity identity;
    std::uint64_t size = 0;
    bool readOnly = false;
    ArchiveIndex index;
};

bool MayWriteFile(IoOps& io, const fs::path& path, const struct stat& st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && io.Access(path.c_str(), W_OK) == 0;
}

DocumentState::DocumentState(IoOps& io) : io_(&io) {}

DocumentState::OpenedFile DocumentState::OpenAndIdentify(IoOps& io, const fs::path& path, OpenMode mode)
{
    // The file is opened for reading only, whatever the mode: edits never
    // write into it but rename a new file over it.
    struct stat st {};
    OpenedFile opened;
    opened.file = OpenForReading(io, path, st);
    opened.readOnly = mode == OpenMode::ReadOnly || !MayWriteFile(io, path, st);
    opened.identity = FileIdentity::Of(st);
    opened.size = static_cast<std::uint64_t>(st.st_size);
    return opened;
}

void DocumentState::RequireAsOpened(IoOps& io, const OpenedFile& opened, const std::string& name)
{
    struct stat after {};
    if (io.Fstat(opened.file.Get(), &after) != 0 || !(FileIdentity::Of(after) == opened.identity))
        throw FileChangedError(name);
}

DocumentState::OpenedFile DocumentState::OpenFile(IoOps& io, const fs::path& path, OpenMode mode)
{
    const std::string name = path.string();
    OpenedFile opened = OpenAndIdentify(io, path, mode);
    if (opened.readOnly && mode == OpenMode::ReadWrite) throw VkpError(path, name + " is read-only");
    try {
        // Positioned reads of the headers only: the data of every cell is
        // passed over unread.
        opened.index = ReadIndex(io, opened.file.Get(), opened.size);
    } catch (const VkpError& e) {
        if (!e.path().empty()) throw;
        if (e.offset()) throw VkpError(path, name + ": " + e.sentence(), e.offset());
        throw VkpError(path, e.sentence());
    }
    // An index read from a file that changed while it was read may mix old
    // and new records.
    RequireAsOpened(io, opened, name);
    return opened;
}

void DocumentState::Adopt(OpenedFile&& opened)
{
    file_ = std::move(opened.file);
    identity_ = opened.identity;
    fileSize_ = opened.size;
    readOnly_ = opened.readOnly;
    index_ = std::move(opened.index);
}

void DocumentState::OpenDocument(const fs::path& path, OpenMode mode)
{
    // Everything that can fail happens before the new document replaces the old.
    Adopt(OpenFile(*io_, path, mode));
    mode_ = mode;
    archivePath_ = path;
    defaultBitmapPath_ = DefaultBitmapPathFor(path);
    previewPath_ = PreviewPathFor(path);
    NotifyObservers([this](DocumentObserver& o) { o.OnDocumentOpened(*this); });
}

void DocumentState::AdoptRewrite(ArchiveIndex followed, std::uint64_t size, const std::vector<ExpectedBytes>& readBack)
{
    try {
        const std::string name = archivePath.string();
        OpenedFile opened = OpenAndIdentify(*io_, archivePath, mode_);
        if (opened.size != size)
            throw VkpError(archivePath, name + " is " + std::to_string(opened.size) + " bytes long instead of the " +
                                            std::to_string(size) + " written");
        // Compared a piece of at most 1 MiB at a time: a stretch of a
        // million records is not held twice.
        constexpr std::size_t kPiece = std::size_t(1) << 20;
        std::vector<std::uint8_t> found, made;
        for (const ExpectedBytes& expected : readBack) {
            const std::uint64_t size = expected.Size();
            for (std::uint64_t done = 0; done < size; done += kPiece) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - done));
                std::span<const std::uint8_t> want;
                if (done + n <= expected.bytes.size()) {
                    want = std::span(expected.bytes).subspan(static_cast<std::size_t>(done), n);
                } else {
                    // Held bytes and made ones: both copied into one piece.
                    made.resize(n);
                    const std::size_t held = done < expected.bytes.size() ? expected.bytes.size() - done : 0;
                    std::copy_n(expected.bytes.begin() + static_cast<std::ptrdiff_t>(done), held, made.begin());
                    expected.make(done + held - expected.bytes.size(), std::span(made).subspan(held));
                    want = made;
                }
                found.resize(n);
                if (ReadAt(*io_, opened.file.Get(), found, expected.at + done, name) != n ||
                    !std::equal(found.begin(), found.end(), want.begin()))
                    throw VkpError(archivePath, name + " does not hold what was written", expected.at + done);
            }
        }
        RequireAsOpened(*io_, opened, name);
        opened.index = std::move(followed);
        Adopt(std::move(opened));
    } catch (...) {
        // The index held is that of the file before the rewrite; editing
        // from it would undo the rewrite, so the document is closed.
        file_.Reset();
        fileSize_ = 0;
        index_ = ArchiveIndex{};
        NotifyObservers([this](DocumentObserver& o) { o.OnDocumentClosed(*this); });
        throw;
    }
}

void DocumentState::AddObserver(DocumentObserver& observer) { observers_.push_back(&observer); }

void DocumentState::RemoveObserver(DocumentObserver& observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}

void DocumentState::RequireOpen() const
{
    if (!IsOpen()) throw VkpError("No file is open");
}

void DocumentState::RequireWritable() const
{
    RequireOpen();
    if (readOnly_) throw VkpError(archivePath, archivePath.string() + " is read-only");
}

FileLock DocumentState::LockForWriting() const
{
    RequireOpen();
    FileLock lock(*io_, file_.Get(), archivePath, writerWait_);
    RequireUnchanged();
    return lock;
}

struct stat DocumentState::RequireUnchanged() const
{
    RequireOpen();
    // The open descriptor tells whether the file was written or cut; the
    // path tells whether another file was renamed or copied into its place.
    struct stat open {}, named {};
    if (io_->Fstat(file_.Get(), &open) != 0 || !(FileIdentity::Of(open) == identity_) ||
        io_->Stat(archivePath.c_str(), &named) != 0 || named.st_dev != open.st_dev || named.st_ino != open.st_ino)
        throw FileChangedError(archivePath.string());
    return open;
}

void DocumentState::RequireCell(int i) const
{
    RequireOpen();
    if (i < 0 || i >= index.CellCount())
        throw VkpError(archivePath, "There is no cell " + std::to_string(i) + " in " + archivePath.string() +
                                        " (it has " + std::to_string(index.CellCount()) + " cells)");
}

void DocumentState::RequireFrame(int i) const
{
    RequireOpen();
    if (i < 0 || i >= index.FrameCount())
        throw VkpError(archivePath, "There is no frame " + std::to_string(i) + " in " + archivePath.string() +
                                        " (it has " + std::to_string(index.FrameCount()) + " frames)");
}

std::vector<std::uint8_t> DocumentState::ReadCellData(int i) const
{
    const int positions[] = {i};
    return std::move(ReadCellsData(positions).front());
}

std::vector<std::vector<std::uint8_t>> DocumentState::ReadCellsData(std::span<const int> positions) const
{
    for (const int i : positions) RequireCell(i);
    // Exactly the bytes the index found there, header included, read only
    // while the file is the one indexed: a file changed in the meantime
    // could hold anything at this place, or nothing. Cells that follow one
    // another in positions and in the file are read together, up to a
    // MiB at a time, into one buffer, and each copied out of it; a larger
    // cell is read on its own, its data straight into its vector. Many
    // cells are read in stretches of about a MiB on every core (copying
    // them into fresh memory costs more than the reads).
    constexpr std::uint64_t kRun = std::uint64_t(1) << 20;
    constexpr std::uint64_t kSpreadAtLeast = std::uint64_t(4) << 20;
    const auto recordSize = [&](std::size_t slot) {
        return CellHeader::kSize + static_cast<std::uint64_t>(index.cells[slot].size);
    };
    std::vector<std::vector<std::uint8_t>> all(positions.size());
    // Reads the cells at positions [from, to) into all.
    const auto readStretch = [&](std::size_t from, std::size_t to) {
        std::vector<std::uint8_t> run;
        for (std::size_t k = from; k < to;) {
            const auto first = static_cast<std::size_t>(positions[k]);
            const std::uint64_t at = index.CellOffset(first);
            std::uint64_t bytes = recordSize(first);
            std::size_t end = k + 1;  // positions [k, end) are read together
            while (end < to) {
                const std::size_t next = first + (end - k);
                if (static_cast<std::size_t>(positions[end]) != next || bytes + recordSize(next) > kRun) break;
                bytes += recordSize(next);
                ++end;
            }
            if (end == k + 1 && bytes > kRun) {
                std::uint8_t header[CellHeader::kSize];
                std::vector<std::uint8_t> data(static_cast<std::size_t>(index.cells[first].size));
                if (ReadAt(*io_, file_.Get(), header, at, archivePath.string()) != sizeof header ||
                    !(DecodeCellHeader(header) == index.cells[first]) ||
                    ReadAt(*io_, file_.Get(), data, at + CellHeader::kSize, archivePath.string()) != data.size())
                    throw FileChangedError(archivePath.string());
                all[k] = std::move(data);
            } else {
                run.resize(static_cast<std::size_t>(bytes));
                if (ReadAt(*io_, file_.Get(), run, at, archivePath.string()) != run.size())
                    throw FileChangedError(archivePath.string());
                std::size_t offset = 0;
                for (std::size_t j = k; j < end; ++j) {
                    const CellHeader& cell = index.cells[first + (j - k)];
                    if (!(DecodeCellHeader(run.data() + offset) == cell)) throw FileChangedError(archivePath.string());
                    const auto data = run.begin() + static_cast<std::ptrdiff_t>(offset + CellHeader::kSize);
                    all[j].assign(data, data + cell.size);
                    offset += CellHeader::kSize + static_cast<std::size_t>(cell.size);
                }
            }
            k = end;
        }
    };

    RequireUnchanged();
    std::vector<std::size_t> stretches{0};  // where each stretch of about kRun bytes begins
    std::uint64_t total = 0, stretch = 0;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::uint64_t size = recordSize(static_cast<std::size_t>(positions[k]));
        total += size;
        stretch += size;
        if (stretch >= kRun && k + 1 < positions.size()) {
            stretches.push_back(k + 1);
            stretch = 0;
        }
    }
    stretches.push_back(positions.size());
    if (total >= kSpreadAtLeast)
        ParallelFor(stretches.size() - 1, WorkerThreads(),
                    [&](std::size_t s) { readStretch(stretches[s], stretches[s + 1]); });
    else
        readStretch(0, positions.size());
    RequireUnchanged();
    return all;
}

}  // namespace vkp
