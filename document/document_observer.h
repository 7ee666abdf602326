// What a window (or anything else) hears from the open document: that a
// file was opened or closed, and which records an edit changed. The
// document tells its observers after the change has reached the file and
// its index has been read again, so an observer reads the new records from
// the document itself. Positions are inclusive ranges; one edit may report
// several ranges of each kind, in ascending order.
//
// An edit that inserts, removes or moves records tells, for each section:
// first the removed ranges (positions before the edit, from the last range
// to the first, so that each range is right when the ones before it are
// taken out in turn), then the inserted ranges (positions after the edit,
// ascending), then the changed ranges (positions after the edit). A run of
// records that only moved is told as one move instead.
#pragma once

namespace vkp {

// The three sections of a file, in file order.
enum class Section { Cells, Frames, Choreography };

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
    // Records first..last (positions before the edit) were removed.
    virtual void OnRecordsRemoved(const DocumentState&, Section, int /*first*/, int /*last*/) {}
    // Records first..last (positions after the edit) were inserted.
    virtual void OnRecordsInserted(const DocumentState&, Section, int /*first*/, int /*last*/) {}
    // Records first..last (positions before) moved as a run, the first of
    // them now at position to (after the edit); records between moved by
    // the run's length the other way.
    virtual void OnRecordsMoved(const DocumentState&, Section, int /*first*/, int /*last*/, int /*to*/) {}
};

}  // namespace vkp
