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
    const std::uint64_t fingerprint = Fingerprint(ContentWritten(doc, edit, inverse));
    return EditStep(std::move(inverse), fingerprint);
}

void EditStep::Cross(DocumentState& doc)
{
    doc.RequireWritable();
    DocumentEdit content = ContentOnDisk(doc, held_);
    if (Fingerprint(content) != fingerprint_)
        throw FileChangedError(doc.archivePath, doc.archivePath.string() +
                                                    " is not the file the editor last wrote: another program "
                                                    "changed it, so it was left as it is");
    // The cells just read for the fingerprint are what the crossing
    // replaces: they are not read again.
    PositionMap<std::vector<std::uint8_t>> known;
    known.reserve(content.cells.size());
    for (auto& [i, cell] : content.cells) known.emplace(i, std::move(cell.data));
    DocumentEdit back = ApplyEdit(doc, held_, {.inverse = true, .knownCellData = &known});
    const std::uint64_t fingerprint = Fingerprint(ContentWritten(doc, held_, back));
    held_ = std::move(back);
    fingerprint_ = fingerprint;
}

std::uint64_t EditStep::StoredBytes() const { return vkp::StoredBytes(held_); }

}  // namespace vkp
