// One step of an edit history, undone and redone by swapping: the step
// holds the edit that takes the file to the other side of it (the inverse
// while the step is done, the edit itself once it was undone) and a
// fingerprint of what the file holds where that edit writes. Each crossing
// is one atomic rewrite (ApplyEdit) and gives back the edit that crosses
// again, so the file is byte for byte what it was at each point.
#pragma once

#include <cstdint>

#include "document/document_edit.h"
#include "document/document_state.h"

namespace vkp {

class EditStep {
public:
    // Applies edit to the open file (see ApplyEdit) after checking that the
    // file is the one last read or written (RequireFileAsIndexed), and
    // returns the step that undoes it. The step is empty when the edit
    // changed nothing. Throws as ApplyEdit does, writing nothing.
    static EditStep Apply(DocumentState& doc, const DocumentEdit& edit);

    // Puts the file on the other side of the step. Before writing it checks
    // that the file is the one last read or written and that what it holds
    // where the step writes is what the step left there (by fingerprint);
    // otherwise it throws FileChangedError and writes nothing. A failed
    // write throws VkpError and leaves file and step as they were, so the
    // crossing can be tried again.
    void Cross(DocumentState& doc);

    bool Empty() const { return held_.Empty(); }
    // The edit the next crossing writes.
    const DocumentEdit& Held() const { return held_; }
    // The bytes the step keeps in memory.
    std::uint64_t StoredBytes() const;

private:
    EditStep(DocumentEdit held, std::uint64_t fingerprint) : held_(std::move(held)), fingerprint_(fingerprint) {}

    DocumentEdit held_;
    std::uint64_t fingerprint_ = 0;  // of what the file holds where held_ writes
};

}  // namespace vkp
