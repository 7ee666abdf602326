/*
 * Builds one edit out of changes to many frames. Each builder copies a frame's record from the
 * document, alters the copy and passes it to Put, which keeps it only when it differs from the
 * document's record. The document itself is only read. Because the copy comes from the document
 * and not from the edit under way, a frame listed twice does not add up its changes.
 */
#include "document/frame_batch.h"

#include <string>

#include "base/saturating.h"
#include "base/vkp_error.h"

namespace vkp {
namespace {

const FrameRecord& RequireFrameRecord(const DocumentState& doc, int f)
{
    // Must run before the index below, which does no range check of its own.
    doc.RequireFrame(f);
    return doc.index.frames[static_cast<std::size_t>(f)];
}

// Puts frame f as changed into edit, unless it stays as it is.
void Put(DocumentEdit& edit, const DocumentState& doc, int f, const FrameRecord& changed)
{
    if (changed == doc.index.frames[static_cast<std::size_t>(f)]) {
        // An earlier change may have put this frame in; a later one that restores the document's
        // values has to take it out again.
        edit.frames.erase(f);
        return;
    }
    // Frames usually come in list order: each then goes in at the end.
    if (edit.frames.empty() || edit.frames.rbegin()->first < f)
        edit.frames.emplace_hint(edit.frames.end(), f, changed);
    else
        edit.frames.insert_or_assign(f, changed);
}

}  // namespace

// A 5 x 7 cell gives X = -2 and Y = -7.
std::int32_t GuessX(const CellHeader& cell) { return SaturatingNegate(cell.width / 2); }
std::int32_t GuessY(const CellHeader& cell) { return SaturatingNegate(cell.height); }

DocumentEdit FrameChangesEdit(const DocumentState& doc, std::span<const FrameChange> changes)
{
    DocumentEdit edit;
    edit.frames.reserve(changes.size());
    for (const FrameChange& c : changes) PutFrameChange(edit, doc, c);
    return edit;
}

void PutFrameChange(DocumentEdit& edit, const DocumentState& doc, const FrameChange& change)
{
    // Starts from the document's record even when edit already holds this frame: after x = 5, a
    // second change giving only y = 7 leaves x at the document's value.
    FrameRecord frame = RequireFrameRecord(doc, change.frame);
    frame.cell = change.cell.value_or(frame.cell);
    frame.x = change.x.value_or(frame.x);
    frame.y = change.y.value_or(frame.y);
    Put(edit, doc, change.frame, frame);
}

DocumentEdit PasteOffsetsEdit(const DocumentState& doc, std::span<const int> frames, std::int32_t x, std::int32_t y)
{
    DocumentEdit edit;
    for (const int f : frames) {
        FrameRecord frame = RequireFrameRecord(doc, f);
        frame.x = x;
        frame.y = y;
        Put(edit, doc, f, frame);
    }
    return edit;
}

DocumentEdit PastePlacementEdit(const DocumentState& doc, std::span<const int> frames, const FramePlacement& placement)
{
    DocumentEdit edit;
    for (const int f : frames) {
        FrameRecord frame = RequireFrameRecord(doc, f);
        frame.cell = placement.cell;
        frame.x = placement.x;
        frame.y = placement.y;
        Put(edit, doc, f, frame);
    }
    return edit;
}

CentreEdit CentreFramesEdit(const DocumentState& doc, std::span<const int> frames)
{
    CentreEdit result;
    for (const int f : frames) {
        FrameRecord frame = RequireFrameRecord(doc, f);
        if (frame.cell < 0 || frame.cell >= doc.index.CellCount()) {
            // Counted per listing, so a frame listed twice counts twice.
            ++result.withoutCell;
            continue;
        }
        const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(frame.cell)];
        frame.x = GuessX(cell);
        frame.y = GuessY(cell);
        Put(result.edit, doc, f, frame);
    }
    return result;
}

DocumentEdit ShiftFramesEdit(const DocumentState& doc, std::span<const int> frames, std::int32_t dx, std::int32_t dy)
{
    DocumentEdit edit;
    for (const int f : frames) {
        FrameRecord frame = RequireFrameRecord(doc, f);
        // A frame already at the limit in the shift's direction comes out equal and Put leaves it
        // out.
        frame.x = SaturatingAdd(frame.x, dx);
        frame.y = SaturatingAdd(frame.y, dy);
        Put(edit, doc, f, frame);
    }
    return edit;
}

}  // namespace vkp
