#include "document/document_state.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/vkp_error.h"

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
    std::uint64_t length = 0;
    ArchiveIndex index;
};

DocumentState::DocumentState(IoOps& io) : io_(&io) {}

DocumentState::OpenedFile DocumentState::OpenFile(IoOps& io, const fs::path& path)
{
    const std::string name = path.string();
    UniqueFd fd(io, io.Open(name.c_str(), O_RDWR | O_CLOEXEC, 0));
    if (!fd.Valid())
        throw VkpError(path, "Cannot open " + name + " for reading and writing: " + std::strerror(errno));
    struct stat st {};
    if (io.Fstat(fd.Get(), &st) != 0)
        throw VkpError(path, "Cannot read the size of " + name + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw VkpError(path, "Cannot open " + name + ": it is not a regular file");

    OpenedFile opened;
    opened.length = static_cast<std::uint64_t>(st.st_size);
    try {
        // Positioned reads of the headers only: the data of every cell is
        // passed over unread.
        opened.index = ReadIndex(io, fd.Get(), opened.length);
    } catch (const VkpError& e) {
        if (e.offset()) throw VkpError(path, name + ": " + e.sentence(), e.offset());
        throw VkpError(path, e.sentence());
    }
    opened.file = std::move(fd);
    return opened;
}

void DocumentState::Adopt(OpenedFile&& opened)
{
    file_ = std::move(opened.file);
    length_ = opened.length;
    index = std::move(opened.index);
}

void DocumentState::OpenDocument(const fs::path& path)
{
    // Everything that can fail happens before the new document replaces the old.
    Adopt(OpenFile(*io_, path));
    archivePath = path;
    defaultBitmapPath = DefaultBitmapPathFor(path);
    previewPath = PreviewPathFor(path);
    NotifyObservers([this](DocumentObserver& o) { o.OnDocumentOpened(*this); });
}

void DocumentState::ReopenAfterRewrite()
{
    try {
        Adopt(OpenFile(*io_, archivePath));
    } catch (...) {
        // The index held is that of the file before the rewrite; editing
        // from it would undo the rewrite, so the document is closed.
        file_.Reset();
        length_ = 0;
        index = ArchiveIndex{};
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

void DocumentState::RequireCell(int i) const
{
    RequireOpen();
    if (i < 0 || i >= index.CellCount())
        throw VkpError(archivePath, "There is no cell " + std::to_string(i) + " in " + archivePath.string() +
                                        " (it has " + std::to_string(index.CellCount()) + " cells)");
}

std::vector<std::uint8_t> DocumentState::ReadCellData(int i) const
{
    RequireCell(i);
    const auto slot = static_cast<std::size_t>(i);
    const std::uint64_t at = index.cellOffsets[slot] + CellHeader::kSize;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(index.cells[slot].size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = io_->Pread(file_.Get(), data.data() + done, data.size() - done,
                                     static_cast<off_t>(at + done));
        if (n < 0)
            throw VkpError(archivePath,
                           "Cannot read cell " + std::to_string(i) + " of " + archivePath.string() + ": " +
                               std::strerror(errno),
                           at + done);
        if (n == 0)
            throw VkpError(archivePath,
                           "Cannot read cell " + std::to_string(i) + " of " + archivePath.string() +
                               ": the file has become shorter",
                           at + done);
        done += static_cast<std::size_t>(n);
    }
    return data;
}

}  // namespace vkp
