// The one open document: its file, the paths derived from it, and copies of
// every header and record. The application owns one; tests make their own.
// Windows keep their own selections; they hear about opened files and
// edits through DocumentObserver.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "document/archive_index.h"
#include "document/document_observer.h"
#include "document/file_identity.h"
#include "document/file_lock.h"
#include "document/index_follow.h"
#include "document/io_ops.h"
#include "document/unique_fd.h"
#include "document/warning_sink.h"

namespace vkp {

struct ApplyOptions;
struct DocumentEdit;

// Paths derived from the document's path.
std::filesystem::path DefaultBitmapPathFor(const std::filesystem::path& archive);  // extension -> ".bmp"
std::filesystem::path PreviewPathFor(const std::filesystem::path& archive);        // folder / "_temp_.bmp"

// How a document is opened. The file itself is only ever read; edits write
// a new file beside it and rename it into place.
enum class OpenMode {
    ReadOnly,     // for looking and exporting: works on any file that may be read
    ReadWrite,    // for editing: refused ("PATH is read-only") when the file may not be written
    AsPermitted,  // read-write when the file may be written, read-only otherwise (the editor)
};

// Whether the file at path may be written: it has a write permission bit at
// all (so a file made read-only stays so even for the superuser) and this
// process may write it by its permissions and mount.
bool MayWriteFile(IoOps& io, const std::filesystem::path& path, const struct stat& st);

class DocumentState {
public:
    explicit DocumentState(IoOps& io = DefaultIo());
    DocumentState(const DocumentState&) = delete;
    DocumentState& operator=(const DocumentState&) = delete;

    IoOps& Io() const { return *io_; }
    bool IsOpen() const { return file_.Valid(); }

    // Throw VkpError unless a file is open (and, for RequireCell and
    // RequireFrame, it has a cell or frame at position i).
    void RequireOpen() const;
    void RequireCell(int i) const;
    void RequireFrame(int i) const;

    // Opens path (for editing unless told otherwise) and reads its index.
    // The new file is opened and read fully before the previous one is let
    // go: on any failure this throws VkpError and the previous document stays
    // open as it was. On success the observers hear OnDocumentOpened.
    void OpenDocument(const std::filesystem::path& path, OpenMode mode = OpenMode::ReadWrite);

    // True when the open document may not be written; every edit is refused.
    bool IsReadOnly() const { return readOnly_; }
    // Throws VkpError ("PATH is read-only") for a read-only document.
    void RequireWritable() const;

    // Throws FileChangedError unless the file at archivePath is still the
    // one that was read (same file, size, modification and change times);
    // returns its status. Called before and after every read of cell data
    // and around every rewrite.
    struct stat RequireUnchanged() const;

    // Takes the writers' lock on the open file (see FileLock), waiting at
    // most the writer wait, and then checks that the file is still the one
    // read (RequireUnchanged): a writer that finished meanwhile has changed
    // it. Throws VkpError when another writer holds the lock too long and
    // FileChangedError as RequireUnchanged.
    FileLock LockForWriting() const;
    // How long LockForWriting waits for another writer.
    void SetWriterWait(std::chrono::milliseconds wait) { writerWait_ = wait; }

    // Receives the warnings of edits that succeeded (owner not kept, hard
    // links split).
    void SetWarningSink(WarningSink sink) { warn_ = std::move(sink); }
    const WarningSink& Warnings() const { return warn_; }

    // The data bytes of cell i (exactly its size), read afresh with
    // positioned reads, only while the file is the one indexed. Throws
    // VkpError naming the file and the offset when the read fails, and
    // FileChangedError when the file is no longer the one indexed.
    std::vector<std::uint8_t> ReadCellData(int i) const;
    // The same for each of the cells at positions (each a cell), in that
    // order; the file is checked to be the one indexed once before and once
    // after all the reads, not around each.
    std::vector<std::vector<std::uint8_t>> ReadCellsData(std::span<const int> positions) const;

    // The length of the file as read at the last open or rewrite.
    std::uint64_t FileSize() const { return fileSize_; }
    // The open file itself (-1 when none), for copying stretches of it.
    int FileDescriptor() const { return file_.Get(); }

    // Makes the rewritten file at archivePath the document's file with the
    // index the edit computed (see FollowEdit), instead of walking the new
    // file: opens it and checks cheaply that it is what was written (its
    // length is size and every stretch of readBack holds its bytes), and
    // from then on holds the new file's identity for RequireUnchanged.
    // Observers are not told; the edit that rewrote the file tells them
    // what changed. If that fails the document is left closed, the
    // observers hear OnDocumentClosed, and this throws VkpError.
    void AdoptRewrite(ArchiveIndex followed, std::uint64_t size, const std::vector<ExpectedBytes>& readBack);

    // Observers are told in the order they were added. An observer must be
    // removed before it goes away.
    void AddObserver(DocumentObserver& observer);
    void RemoveObserver(DocumentObserver& observer);
    // The paths of the open document and its index, to be read: only
    // opening a file and adopting a rewrite change them.
    const std::filesystem::path& archivePath = archivePath_;
    const std::filesystem::path& defaultBitmapPath = defaultBitmapPath_;
    const std::filesystem::path& previewPath = previewPath_;
    const ArchiveIndex& index = index_;

private:
    // Only the core tells observers: opening here, edits in ApplyEdit.
    friend class EditNews;
    // ApplyEdit hands the index to the rewrite to follow it in place.
    friend DocumentEdit ApplyEdit(DocumentState& doc, const DocumentEdit& edit, const ApplyOptions& options);
    // Calls tell(observer) for every observer.
    template <class Tell>
    void NotifyObservers(Tell tell) const
    {
        const std::vector<DocumentObserver*> observers = observers_;  // one may remove itself
        for (DocumentObserver* o : observers) tell(*o);
    }

    std::filesystem::path archivePath_;
    std::filesystem::path defaultBitmapPath_;
    std::filesystem::path previewPath_;
    ArchiveIndex index_;

    struct OpenedFile;
    static OpenedFile OpenFile(IoOps& io, const std::filesystem::path& path, OpenMode mode);
    // Opens path for reading and notes what identifies it, and whether it
    // may be written in mode.
    static OpenedFile OpenAndIdentify(IoOps& io, const std::filesystem::path& path, OpenMode mode);
    // Throws FileChangedError unless opened's file is still as it was opened.
    static void RequireAsOpened(IoOps& io, const OpenedFile& opened, const std::string& name);
    void Adopt(OpenedFile&& opened);

    IoOps* io_;
    UniqueFd file_;
    FileIdentity identity_;
    std::uint64_t fileSize_ = 0;
    OpenMode mode_ = OpenMode::ReadWrite;
    bool readOnly_ = false;
    std::chrono::milliseconds writerWait_ = kWriterWait;
    WarningSink warn_;
    std::vector<DocumentObserver*> observers_;
};

}  // namespace vkp
