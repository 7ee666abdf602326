// The index of a file after an edit, computed from the index before it and
// the edit itself instead of walking the new file: a resized cell moves
// every record after it by its change in size, and changed records take
// their new values. With it, what to read back from the new file to check
// cheaply that it is what was written.
#pragma once

#include <cstdint>
#include <vector>

#include "document/archive_index.h"
#include "document/document_edit.h"

namespace vkp {

// The change in file length that applying change gives.
std::int64_t SizeChange(const ArchiveIndex& index, const DocumentEdit& change);

// The index of the file that applying change (an edit ApplyEdit accepted,
// each position valid) to the file of index writes: equal to the index read
// from the new file afresh.
ArchiveIndex FollowEdit(const ArchiveIndex& index, const DocumentEdit& change);

// Bytes expected at an offset of a file.
struct ExpectedBytes {
    std::uint64_t at = 0;
    std::vector<std::uint8_t> bytes;
};

// The records of the new file that the edit wrote or moved and that tell
// whether the file holds what was written: the file header and the cells
// section header, the header of every changed cell, both section headers
// that follow the cells (where they moved to), and every changed frame
// record, in file order; records that follow one another without a gap are
// joined into one stretch. followed is FollowEdit's result.
std::vector<ExpectedBytes> RecordsToReadBack(const ArchiveIndex& followed, const DocumentEdit& change);

}  // namespace vkp
