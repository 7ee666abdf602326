// The index of a file after an edit, computed from the index before it and
// the edit's plan instead of walking the new file: records inserted and
// removed, every record after a change in size moved by it, and changed
// records with their new values. With it, what to read back from the new
// file to check cheaply that it is what was written.
#pragma once

#include <cstdint>
#include <vector>

#include "document/archive_index.h"
#include "document/byte_maker.h"

namespace vkp {

struct EditPlan;

// Turns index, the index of the file plan was made for, into the index of
// the file that applying plan writes: equal to the index read from the new
// file afresh.
void FollowEdit(ArchiveIndex& index, const EditPlan& plan);

// Bytes expected at an offset of a file: bytes, then madeSize bytes that
// make gives piece by piece.
struct ExpectedBytes {
    std::uint64_t at = 0;
    std::vector<std::uint8_t> bytes;
    std::uint64_t madeSize = 0;
    ByteMaker make = {};

    std::uint64_t Size() const { return bytes.size() + madeSize; }
};

// The records of the new file that the edit wrote or moved and that tell
// whether the file holds what was written: the file header and the cells
// section header, the header of every changed or inserted cell, both
// section headers that follow the cells (where they moved to), every
// changed or inserted frame record and choreography header, in file order;
// records that follow one another without a gap are joined into one
// stretch, except that each run of changed frames is a stretch of its own
// whose bytes are made from the plan as they are compared. followed is
// FollowEdit's result; plan must outlive the result.
std::vector<ExpectedBytes> RecordsToReadBack(const ArchiveIndex& followed, const EditPlan& plan);

}  // namespace vkp
