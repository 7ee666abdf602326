// What a window (or anything else) hears from the open document: that a
// file was opened or closed, and which records an edit changed. The
// document tells its observers after the change has reached the file and
// its index has been read again, so an observer reads the new records from
// the document itself. Positions are inclusive ranges; one edit may report
// several ranges of each kind, in ascending order.
#pragma once

namespace vkp {

class DocumentState;

class DocumentObserver {
public:
    virtual ~DocumentObserver() = default;

    // A file was opened: every record may differ from before.
    virtual void OnDocumentOpened(const DocumentState&) {}
    // The document holds no file any more (a rewritten file could not be
    // read again); its index is empty.
    virtual void OnDocumentClosed(const DocumentState&) {}
    // Cells first..last were replaced (headers and data alike).
    virtual void OnCellsChanged(const DocumentState&, int /*first*/, int /*last*/) {}
    // Frames first..last were replaced.
    virtual void OnFramesChanged(const DocumentState&, int /*first*/, int /*last*/) {}
};

}  // namespace vkp
