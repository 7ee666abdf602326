#include "document/edit_step.h"

#include <utility>

#include "base/vkp_error.h"
#include "document/content_fingerprint.h"

namespace vkp {

EditStep EditStep::Apply(DocumentState& doc, const DocumentEdit& edit)
{
    doc.RequireWritable();
    RequireFileAsIndexed(doc, edit);
    DocumentEdit inverse = ApplyEdit(doc, edit);
    // Where the inverse writes, the file now holds what edit put there.
    const std::uint64_t fingerprint = Fingerprint(ContentAt(edit, inverse));
    return EditStep(std::move(inverse), fingerprint);
}

void EditStep::Cross(DocumentState& doc)
{
    doc.RequireWritable();
    if (Fingerprint(ContentOnDisk(doc, held_)) != fingerprint_)
        throw FileChangedError(doc.archivePath, doc.archivePath.string() +
                                                    " is not the file the editor last wrote: another program "
                                                    "changed it, so it was left as it is");
    DocumentEdit back = ApplyEdit(doc, held_);
    // Every part of held_ differed from the file, so back has the same
    // places, and the file now holds held_ there.
    const std::uint64_t fingerprint = Fingerprint(held_);
    held_ = std::move(back);
    fingerprint_ = fingerprint;
}

std::uint64_t EditStep::StoredBytes() const { return vkp::StoredBytes(held_); }

}  // namespace vkp
