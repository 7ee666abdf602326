// What the file on disk holds where an edit would write, and a fingerprint
// of it. The edit history keeps only the bytes an edit replaced and a
// fingerprint of what it wrote; before it writes again it compares that
// fingerprint with the file, so that a change made by another program is
// found even when the file's size and time stamps came out the same.
#pragma once

#include <cstdint>

#include "document/document_edit.h"
#include "document/document_state.h"

namespace vkp {

// Throws FileChangedError unless the file is the one indexed (see
// RequireUnchanged) and its header, its cells section header, the headers
// of the cells shape changes or removes and the frame records it changes or
// removes, read from the disk, are what the index holds.
void RequireFileAsIndexed(const DocumentState& doc, const DocumentEdit& shape);

// What the file holds now at every place shape changes or removes: cells
// with their data (in cells), the ids of cells that only get a new id, the
// cells section's trailing word when shape changes it, frames, removed
// choreography records (as insertions at their positions) and the count
// word of each section shape restructures. Cells' data is read from the
// disk after RequireFileAsIndexed, the rest taken from the index.
DocumentEdit ContentOnDisk(const DocumentState& doc, const DocumentEdit& shape);

// The same content for the file just written by applying edit, at the
// places its inverse writes, worked out from the index and edit without
// reading the file.
DocumentEdit ContentWritten(const DocumentState& doc, const DocumentEdit& edit, const DocumentEdit& inverse);

// A 64-bit fingerprint (XXH3) of everything an edit holds: positions,
// headers, data, ids, trailing word, frame and choreography records and
// count words.
std::uint64_t Fingerprint(const DocumentEdit& content);

// The bytes an edit keeps in memory.
std::uint64_t StoredBytes(const DocumentEdit& edit);

}  // namespace vkp
