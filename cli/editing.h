// A file opened by a command that changes it. What the change could not
// keep of the file (its owner, ACL, other hard links) is said on standard
// error as a warning, and the console learns when the file has changed, so
// that a failure after that point is never reported as one that changed
// nothing.
#pragma once

#include <string>

#include "console.h"
#include "document/document_edit.h"
#include "document/document_observer.h"
#include "document/document_state.h"

namespace vkp::cli {

class FileForEditing {
public:
    // Opens path in mode (a dry run opens it read-only). Throws VkpError.
    FileForEditing(const std::string& path, Console& console, OpenMode mode = OpenMode::ReadWrite);
    FileForEditing(const FileForEditing&) = delete;
    FileForEditing& operator=(const FileForEditing&) = delete;
    ~FileForEditing() { doc.RemoveObserver(watch_); }

    // Writes what the command holds for standard output, then the edit:
    // the report is out before the file changes.
    void Apply(const DocumentEdit& edit);

    DocumentState doc;

private:
    struct ChangeWatch : DocumentObserver {
        Console* console = nullptr;
        void OnDocumentClosed(const DocumentState&) override { console->MarkChanged(); }
        void OnCellsChanged(const DocumentState&, int, int) override { console->MarkChanged(); }
        void OnFramesChanged(const DocumentState&, int, int) override { console->MarkChanged(); }
        void OnRecordsRemoved(const DocumentState&, Section, int, int) override { console->MarkChanged(); }
        void OnRecordsInserted(const DocumentState&, Section, int, int) override { console->MarkChanged(); }
        void OnRecordsMoved(const DocumentState&, Section, int, int, int) override { console->MarkChanged(); }
    };
    Console& console_;
    ChangeWatch watch_;
};

}  // namespace vkp::cli
