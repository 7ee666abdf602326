// The first step of applying an edit: what it really changes in the open
// file, worked out once from the index and the replaced bytes. Changes that
// match the file are left out, a removal and an insertion at the same
// positions become replacements, every record that stays is paired with its
// position after the edit, and the new file header and section headers are
// computed here and nowhere else. The write, the index that follows the
// edit, the read-back and the news to the observers all work from the plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/vkp_format.h"
#include "document/byte_maker.h"
#include "document/document_edit.h"
#include "document/position_map.h"

namespace vkp {

class DocumentState;
struct ArchiveIndex;

// A record that stays and changes: its positions before and after the edit
// and its new value (for a cell whose data stays, only a new header).
template <class Record>
struct KeptChange {
    int before = 0;
    int after = 0;
    const Record* value = nullptr;
};

// The frames that stay and change, ascending: a list of their own, or, for
// an edit that moves no frame and whose every replaced frame changes, the
// edit's own entries (so that an edit of a million frames costs no second
// list of them). Read by position, each as a KeptChange.
class ChangedFrames {
public:
    using Change = KeptChange<FrameRecord>;

    class Iterator {
    public:
        using value_type = Change;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const ChangedFrames* of, std::size_t i) : of_(of), i_(i) {}
        Change operator*() const { return (*of_)[i_]; }
        Iterator& operator++()
        {
            ++i_;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator was = *this;
            ++i_;
            return was;
        }
        bool operator==(const Iterator&) const = default;

    private:
        const ChangedFrames* of_ = nullptr;
        std::size_t i_ = 0;
    };

    // Every entry of frames, each a frame that changes and stays where it is.
    void Refer(const PositionMap<FrameRecord>& frames)
    {
        listed_.clear();
        edit_ = &frames;
    }
    void push_back(const Change& c) { listed_.push_back(c); }
    void reserve(std::size_t n) { listed_.reserve(n); }

    std::size_t size() const { return edit_ ? edit_->size() : listed_.size(); }
    bool empty() const { return size() == 0; }
    Change operator[](std::size_t i) const
    {
        if (!edit_) return listed_[i];
        const auto& [f, frame] = *(edit_->begin() + static_cast<std::ptrdiff_t>(i));
        return {f, f, &frame};
    }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

    // The new records of a run of changes from first on that follow one
    // another in the file, encoded piece by piece as they are written or
    // compared; what this refers to must outlive it.
    ByteMaker Maker(std::size_t first) const;

private:
    std::vector<Change> listed_;
    const PositionMap<FrameRecord>* edit_ = nullptr;
};

struct CellChange {
    int before = 0;
    int after = 0;
    CellHeader header;                                   // the new header, id included
    const std::vector<std::uint8_t>* data = nullptr;  // null: the data stays
};

template <class Record>
struct InsertedRecord {
    int at = 0;  // position after the edit
    const Record* value = nullptr;
};

template <class Record>
struct SectionPlan {
    std::vector<int> removed;                       // positions before, ascending
    std::vector<InsertedRecord<Record>> inserted;   // positions after, ascending
    int countBefore = 0;                             // records held before
    int countAfter = 0;
    SectionHeader header;                            // the new section header
    bool headerChanges = false;

    bool Restructures() const { return !removed.empty() || !inserted.empty(); }
};

struct EditPlan {
    FileHeader fileHeader;  // the new file header
    SectionPlan<CellContent> cells;
    std::vector<CellChange> changedCells;  // ascending
    SectionPlan<FrameRecord> frames;
    ChangedFrames changedFrames;
    SectionPlan<RawRecord> choreography;
    std::vector<KeptChange<RawRecord>> changedChoreography;  // ascending
    bool fileHeaderChanges = false;
    std::int64_t cellsSizeChange = 0;
    std::int64_t framesSizeChange = 0;
    std::int64_t choreographySizeChange = 0;

    // The old data of cells replaced or removed, where it was read (or given).
    PositionMap<std::vector<std::uint8_t>> oldCellData;

    bool Empty() const;
    bool WritesFrames() const;
    std::int64_t SizeChange() const { return cellsSizeChange + framesSizeChange + choreographySizeChange; }
};

// Visits a section's records in their new order: insert(k, before) for the
// k-th insertion, which goes in front of old record before (or at the
// section's end); remove(old); keep(old, now).
template <class Record, class Insert, class Remove, class Keep>
void WalkSection(const SectionPlan<Record>& plan, Insert insert, Remove remove, Keep keep)
{
    int old = 0, now = 0;
    std::size_t r = 0, k = 0;
    for (;;) {
        if (k < plan.inserted.size() && plan.inserted[k].at == now) {
            insert(k++, old);
            ++now;
            continue;
        }
        if (old == plan.countBefore) break;
        if (r < plan.removed.size() && plan.removed[r] == old) {
            remove(old++);
            ++r;
            continue;
        }
        keep(old++, now++);
    }
}

// Checks edit against the open file and works out what it changes, reading
// the old data of replaced cells only where their headers alone do not tell
// (and of every replaced or removed cell when withOldData is set, for an
// inverse). known holds cells' data already read; what is used is moved out. Throws VkpError as
// ApplyEdit describes, before anything is written.
EditPlan PlanEdit(const DocumentState& doc, const DocumentEdit& edit, bool withOldData,
                  PositionMap<std::vector<std::uint8_t>>* known);

// The edit that undoes plan on the file it was made for.
DocumentEdit InverseOf(const ArchiveIndex& index, EditPlan& plan);

// The raw bytes of choreography record r of index: header and payload.
RawRecord ChoreographyRecordBytes(const ArchiveIndex& index, std::size_t r);

// Offset of each choreography record of index, and one past the last.
std::vector<std::uint64_t> ChoreographyOffsets(const ArchiveIndex& index);

// The position before an edit of the record that stays at position after,
// for an edit that removes removed (positions before) and inserts at
// inserted (positions after); both ascending.
int PositionBefore(int after, std::span<const int> removed, std::span<const int> inserted);

}  // namespace vkp
