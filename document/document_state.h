// The one open document: its file, the paths derived from it, and copies of
// every header and record. The application owns one; tests make their own.
// Windows keep their own selections; they hear about opened files and
// edits through DocumentObserver.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "document/archive_index.h"
#include "document/document_observer.h"
#include "document/io_ops.h"
#include "document/unique_fd.h"

namespace vkp {

// Paths derived from the document's path.
std::filesystem::path DefaultBitmapPathFor(const std::filesystem::path& archive);  // extension -> ".bmp"
std::filesystem::path PreviewPathFor(const std::filesystem::path& archive);        // folder / "_temp_.bmp"

class DocumentState {
public:
    explicit DocumentState(IoOps& io = DefaultIo());
    DocumentState(const DocumentState&) = delete;
    DocumentState& operator=(const DocumentState&) = delete;

    IoOps& Io() const { return *io_; }
    bool IsOpen() const { return file_.Valid(); }

    // Throw VkpError unless a file is open (and, for RequireCell, it has a
    // cell at position i).
    void RequireOpen() const;
    void RequireCell(int i) const;

    // Opens path for reading and writing and reads its index. The new file is
    // opened and read fully before the previous one is let go: on any failure
    // this throws VkpError and the previous document stays open as it was.
    // On success the observers hear OnDocumentOpened.
    void OpenDocument(const std::filesystem::path& path);

    // The data bytes of cell i (exactly its size), read from the file.
    // Throws VkpError naming the file and the offset when the read fails.
    std::vector<std::uint8_t> ReadCellData(int i) const;

    // Length of the file as found at the last open or rewrite.
    std::uint64_t FileLength() const { return length_; }
    // The open file itself (-1 when none), for copying stretches of it.
    int FileDescriptor() const { return file_.Get(); }

    // Makes the rewritten file at archivePath the document's file: opens it
    // again and reads its index. Observers are not told; the edit that
    // rewrote the file tells them what changed. If that fails the document
    // is left closed, the observers hear OnDocumentClosed, and this throws.
    void ReopenAfterRewrite();

    // Observers are told in the order they were added. An observer must be
    // removed before it goes away.
    void AddObserver(DocumentObserver& observer);
    void RemoveObserver(DocumentObserver& observer);
    // Calls tell(observer) for every observer (ApplyEdit tells what changed).
    template <class Tell>
    void NotifyObservers(Tell tell) const
    {
        const std::vector<DocumentObserver*> observers = observers_;  // one may remove itself
        for (DocumentObserver* o : observers) tell(*o);
    }

    // The paths of the open document.
    std::filesystem::path archivePath;
    std::filesystem::path defaultBitmapPath;
    std::filesystem::path previewPath;
    std::filesystem::path extractBase;

    // The index of the open document.
    ArchiveIndex index;

private:
    struct OpenedFile;
    static OpenedFile OpenFile(IoOps& io, const std::filesystem::path& path);
    void Adopt(OpenedFile&& opened);

    IoOps* io_;
    UniqueFd file_;
    std::uint64_t length_ = 0;
    std::vector<DocumentObserver*> observers_;
};

}  // namespace vkp
