// The one open document: its file, the paths derived from it, and copies of
// every header and record, with the indexes that tie the windows' lists to
// them. The application owns one; tests make their own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "document/archive_index.h"
#include "document/document_view.h"
#include "document/file_identity.h"
#include "document/io_ops.h"
#include "document/unique_fd.h"
#include "document/warning_sink.h"

namespace vkp {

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

    // Throw VkpError unless a file is open (and, for RequireCell, it has a
    // cell at position i).
    void RequireOpen() const;
    void RequireCell(int i) const;

    // Opens path (for editing unless told otherwise) and reads its index.
    // The new file is opened and read fully before the previous one is let
    // go: on any failure this throws VkpError and the previous document stays
    // open as it was. On success the lists are emptied, the picture cleared
    // and the lists filled with the new file's records.
    void OpenDocument(const std::filesystem::path& path, DocumentView& view, OpenMode mode = OpenMode::ReadWrite);

    // True when the open document may not be written; every edit is refused.
    bool IsReadOnly() const { return readOnly_; }
    // Throws VkpError ("PATH is read-only") for a read-only document.
    void RequireWritable() const;

    // Throws FileChangedError unless the file at archivePath is still the
    // one that was read (same file, size, modification and change times);
    // returns its status. Called before and after every read of cell data
    // and around every rewrite.
    struct stat RequireUnchanged() const;

    // Receives the warnings of edits that succeeded (owner not kept, hard
    // links split).
    void SetWarningSink(WarningSink sink) { warn_ = std::move(sink); }
    const WarningSink& Warnings() const { return warn_; }

    // Reads the index again from the start of the file and appends its lines
    // to the lists (it does not empty them). Right after ReopenAfterRewrite
    // the index it has just read is used as it stands.
    void LoadIndex(DocumentView& view);

    // Reads the index again after the file was rewritten: empties the lists,
    // loads them, selects cell line 0 and frame line selectedFrame, and leaves
    // no choreography line selected.
    void ReloadIndex(DocumentView& view);

    // Stands at cell index's header (at the frames section header for the
    // cell count) and makes it the current cell. Throws VkpError when no file
    // is open or index lies outside 0..count; nothing is read then.
    void SeekCell(int index);

    // Skip mode of reading a cell: reads the header at the current position
    // into cells[currentCell] and moves past its data.
    void ReadCellSkip();

    // The header at the current position, read into cells[currentCell], and
    // the data bytes that follow it; the position moves past the data. Used
    // by the cell readers that unpack. The bytes are read afresh with
    // positioned reads, never more than the index found in the file, and
    // stay valid until the next call. Throws FileChangedError when the file
    // is no longer the one indexed.
    std::span<const std::uint8_t> ReadCurrentCell();

    // The length of the file as read at the last open or rewrite.
    std::uint64_t FileSize() const { return fileSize_; }
    // The open file itself (-1 when none), for copying stretches of it.
    int FileDescriptor() const { return file_.Get(); }

    // Makes the rewritten file at archivePath the document's file: opens it
    // again and reads its index (without touching the lists). Used after the
    // file has been replaced. If that fails the document is left closed.
    void ReopenAfterRewrite();

    // Position in the file where the next read happens.
    std::uint64_t Position() const { return position_; }

    // Line formatting of the current record of each kind, appended to its list.
    void AddCellLine(DocumentView& view) const;
    void AddFrameLine(DocumentView& view) const;
    void AddChoreographyLine(DocumentView& view) const;

    // The paths of the open document.
    std::filesystem::path archivePath;
    std::filesystem::path defaultBitmapPath;
    std::filesystem::path previewPath;
    std::filesystem::path extractBase;

    // The index of the open document.
    ArchiveIndex index;

    std::int32_t currentCell = 0;
    std::int32_t frameLoadIndex = 0;
    std::int32_t choreographyLoadIndex = 0;
    std::int32_t selectedFrame = 0;
    std::int32_t selectedChoreography = 0;

private:
    struct OpenedFile;
    static OpenedFile OpenFile(IoOps& io, const std::filesystem::path& path, OpenMode mode);
    void Adopt(OpenedFile&& opened);
    void PublishIndex(DocumentView& view);

    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    IoOps* io_;
    UniqueFd file_;
    FileIdentity identity_;
    std::uint64_t fileSize_ = 0;
    OpenMode mode_ = OpenMode::ReadWrite;
    bool readOnly_ = false;
    WarningSink warn_;
    std::vector<std::uint8_t> cellBytes_;  // the cell ReadCurrentCell read last
    std::unique_ptr<std::FILE, FileCloser> scratch_;  // anonymous, vanishes when closed
    std::uint64_t position_ = 0;
    // The index was read by the last (re)opening and has not been shown
    // yet, so the next LoadIndex need not read it again.
    bool indexUnpublished_ = false;
};

}  // namespace vkp
