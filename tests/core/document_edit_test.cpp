// Edits as values, tried on random files: every edit's inverse restores the
// file byte for byte, and one edit of many changes writes what the same
// changes write one by one.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/vkp_error.h"
#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/edit_builders.h"
#include "document/edit_step.h"
#include "document/structure_edit.h"
#include "random_cells.h"
#include "test_support.h"

namespace vkp {
namespace {

using test::RecordingObserver;
using test::TempDir;
using test::VkpBuilder;
using test::AnyWord;
using test::LooselyPackedContent;
using test::PackedContent;
using test::Pick;
using test::Random;
using test::RandomBytes;
using test::RandomFrame;

// Draws one of four kinds of cell: empty, packed, loosely packed or raw bytes. The flags are an
// arbitrary word in which kColumnMajorFlag is cleared and a drawn 0 or 1 is put in, so the layout
// does not hang on the rest of the word. The id is often arbitrary too, which shows whether an
// edit rewrites an id it should leave alone.
CellContent RandomContent(Random& rng, int position)
{
    const std::int32_t flags = (AnyWord(rng) & ~kColumnMajorFlag) | Pick(rng, 0, 1);
    switch (Pick(rng, 0, 3)) {
    case 0:
        return {{AnyWord(rng), kEmptyCellSize, 0, Pick(rng, 0, 9), flags}, {kCellTerminator}};
    case 1:
        return PackedContent(rng, position, flags);
    case 2:
        return LooselyPackedContent(rng, position, flags);
    default: {
        // Raw bytes nobody could unpack: an edit never looks inside a cell.
        const auto size = static_cast<std::size_t>(Pick(rng, 1, 300));
        // The size in the header equals the number of bytes drawn and is at least 1, because
        // ApplyEdit refuses a cell whose size is 0 or differs from its data. The next two words
        // may hold anything.
        return {{AnyWord(rng), static_cast<std::int32_t>(size), AnyWord(rng), AnyWord(rng), flags},
                RandomBytes(rng, size)};
    }
    }
}

// Makes a file of 1 to 7 cells, 0 to 6 frames, 0 to 2 choreography records and up to 5 bytes after
// them. The preserved bytes and two words of each section header are arbitrary, so a rewrite that
// tidied them up would fail the byte comparison.
VkpBuilder RandomFile(Random& rng)
{
    VkpBuilder b;
    for (auto& p : b.preserved) p = static_cast<std::uint8_t>(Pick(rng, 0, 255));
    b.cellSection = {AnyWord(rng), 0, AnyWord(rng)};
    b.frameSection = {AnyWord(rng), 0, AnyWord(rng)};
    b.choreographySection = {AnyWord(rng), 0, AnyWord(rng)};
    const int cells = Pick(rng, 1, 7);
    for (int i = 0; i < cells; ++i) {
        const CellContent c = RandomContent(rng, i);
        b.AddCell(c.header, c.data);
    }
    const int frames = Pick(rng, 0, 6);
    for (int f = 0; f < frames; ++f) b.AddFrame(RandomFrame(rng, 10));
    for (int r = Pick(rng, 0, 2); r > 0; --r) {
        ChoreographyHeader h;
        h.id = AnyWord(rng);
        // A record of 28 bytes is a bare header, and each further 4 bytes add one payload word: a
        // draw of 3 gives size 40 and 12 bytes of payload.
        h.size = 28 + 4 * Pick(rng, 0, 4);
        h.columns = Pick(rng, 1, 3);
        b.AddChoreography(h, RandomBytes(rng, static_cast<std::size_t>(h.size - 28)));
    }
    b.tail = RandomBytes(rng, static_cast<std::size_t>(Pick(rng, 0, 5)));
    return b;
}

// Draws up to three cell replacements, a new trailing word one time in three, and up to three
// frame replacements. A position drawn twice keeps only the later content, so the edit can hold
// fewer changes than draws, or none at all. The record counts stay as they are, so positions
// remain good from one step to the next.
DocumentEdit RandomEdit(Random& rng, const VkpBuilder& file)
{
    DocumentEdit edit;
    const int cells = static_cast<int>(file.cells.size());
    const int frames = static_cast<int>(file.frames.size());
    for (int n = Pick(rng, 0, 3); n > 0; --n) {
        const int i = Pick(rng, 0, cells - 1);
        edit.cells[i] = RandomContent(rng, i);
    }
    if (Pick(rng, 0, 2) == 0) edit.cellsTrailing = AnyWord(rng);
    // Without frames the loop must not run, as Pick would be asked for a number from 0 to -1.
    for (int n = frames > 0 ? Pick(rng, 0, 3) : 0; n > 0; --n) edit.frames[Pick(rng, 0, frames - 1)] = RandomFrame(rng, 10);
    return edit;
}

// The file an edit should give, worked out on the builder's records.
void ApplyToModel(VkpBuilder& b, const DocumentEdit& edit)
{
    // Handles just the parts that RandomEdit fills. They replace records in place, so no position
    // shifts and the order of these steps does not matter; edits that insert, remove or move
    // records go through Rebuild instead.
    for (const auto& [i, c] : edit.cells) b.cells[static_cast<std::size_t>(i)] = {c.header, c.data};
    if (edit.cellsTrailing) b.cellSection.trailing = *edit.cellsTrailing;
    for (const auto& [f, frame] : edit.frames) b.frames[static_cast<std::size_t>(f)] = frame;
}

// Flushing to the disk proves nothing here and costs most of the time of
// a thousand rewrites.
class NoFlushIo : public IoOps {
public:
    // Reports success, so the rewrite carries on as if the flush had been done.
    int Fsync(int) override { return 0; }
};

// Gives each test its own folder and one file path in it. Documents are locals of the test bodies,
// so they are gone before the io they were made with.
class DocumentEditTest : public ::testing::Test {
protected:
    NoFlushIo io;
    // Reads the file afresh on each call, so the tests compare what was really written and not
    // what the document believes.
    std::vector<std::uint8_t> OnDisk() const { return test::ReadFile(path); }

    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::filesystem::path path = dir / "random.vkp";
};

// Takes 40 random files through 6 edits each. The same edit goes to the document and to the model,
// and the file must equal what the model builds, which makes the builder the judge of ApplyEdit.
// Seeds are fixed, and the trace names the one that failed.
TEST_F(DocumentEditTest, EveryEditIsUndoneByItsInverseAndManyChangesEqualOneByOne)
{
    int edits = 0, rewrites = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random rng(seed);
        VkpBuilder model = RandomFile(rng);
        const std::vector<std::uint8_t> original = model.Build();
        test::WriteFile(path, original);
        DocumentState doc(io);
        doc.OpenDocument(path);

        DocumentEdit all;
        for (int step = 0; step < 6; ++step) {
            const DocumentEdit edit = RandomEdit(rng, model);
            const std::vector<std::uint8_t> before = OnDisk();
            const DocumentEdit inverse = ApplyEdit(doc, edit);
            ++edits;
            ApplyToModel(model, edit);
            const std::vector<std::uint8_t> after = model.Build();
            ASSERT_EQ(OnDisk(), after) << "step " << step;
            if (after != before) ++rewrites;
            // The inverse is empty exactly when no byte changed, as with an edit that was drawn
            // without changes.
            EXPECT_EQ(inverse.Empty(), after == before);

            // Its inverse gives the earlier bytes back; the edit again the later ones.
            ApplyEdit(doc, inverse);
            ASSERT_EQ(OnDisk(), before) << "inverse of step " << step;
            ApplyEdit(doc, edit);
            ASSERT_EQ(OnDisk(), after) << "step " << step << " again";
            // Adds this step to the combined edit. Where two steps touch the same record the later
            // one has to win, or the combined edit could not give the bytes that the single steps
            // gave.
            all.Then(edit);
        }

        // All steps as one edit, on the original file.
        const std::vector<std::uint8_t> oneByOne = OnDisk();
        test::WriteFile(path, original);
        // The file was just rewritten from outside the document, which would refuse the next edit
        // with FileChangedError until it is opened again.
        doc.OpenDocument(path);
        const DocumentEdit inverse = ApplyEdit(doc, all);
        EXPECT_EQ(OnDisk(), oneByOne);
        // One inverse has to take back all six steps at once.
        ApplyEdit(doc, inverse);
        EXPECT_EQ(OnDisk(), original);
    }
    std::printf("[  FIGURES ] edits applied: %d, of which changed the file: %d\n", edits, rewrites);
}

// Neighbouring changed records are told as one run: cells 1, 2 and 4 come out as 1..2 and 4..4,
// and frames 0, 3, 4 and 5 as 0..0 and 3..5. Records that are given but equal what the file holds
// are neither told nor kept in the inverse.
TEST_F(DocumentEditTest, ObserversHearEachRunOfChangedRecordsAndNothingForNoChange)
{
    Random rng(7);
    VkpBuilder b;
    for (int i = 0; i < 6; ++i) b.AddEmptyCell(i);
    for (int f = 0; f < 6; ++f) b.AddFrame(RandomFrame(rng, 10));
    test::WriteFile(path, b.Build());
    DocumentState doc;
    RecordingObserver observer(doc);
    doc.OpenDocument(path);

    DocumentEdit edit;
    for (const int i : {1, 2, 4}) edit.cells[i] = {{i, 2, 1, 1, 0}, {0x00, kCellTerminator}};
    edit.cells[5] = {{5, 1, 0, 0, 0}, {kCellTerminator}};  // as it is: no change
    // The counts below need all four drawn frames to differ from those in place; the fixed seed
    // keeps the draws the same from run to run.
    for (const int f : {0, 3, 4, 5}) edit.frames[f] = RandomFrame(rng, 10);
    edit.cellsTrailing = 0;  // as it is
    const DocumentEdit inverse = ApplyEdit(doc, edit);
    EXPECT_EQ(observer.heard, (std::vector<std::string>{"opened", "cells 1..2", "cells 4..4", "frames 0..0",
                                                        "frames 3..5"}));
    // The inverse holds only what changed.
    EXPECT_EQ(inverse.cells.size(), 3u);
    EXPECT_FALSE(inverse.cellsTrailing);
    EXPECT_EQ(inverse.frames.size(), 4u);

    // Cleared so that whatever is heard from here on can only come from the two edits below.
    observer.heard.clear();
    EXPECT_TRUE(ApplyEdit(doc, DocumentEdit{}).Empty());
    EXPECT_TRUE(ApplyEdit(doc, edit).Empty());  // already applied
    EXPECT_TRUE(observer.heard.empty());
}

// A refused edit must leave the file's bytes alone and the document open, so the same document is
// used for one refusal after another.
TEST_F(DocumentEditTest, AnEditThatCannotBeWrittenChangesNothing)
{
    Random rng(3);
    VkpBuilder b = RandomFile(rng);
    // RandomFile may draw no frames at all, and the mixed edit below needs a frame 0.
    b.AddFrame(RandomFrame(rng, 10));
    const auto original = b.Build();
    test::WriteFile(path, original);
    DocumentState doc;
    doc.OpenDocument(path);

    DocumentEdit wrongSize;
    // The header promises 5 bytes and the data holds 3.
    wrongSize.cells[0] = {{0, 5, 1, 1, 0}, {1, 2, 3}};
    DocumentEdit noSize;
    // Size and data agree here, yet a cell without a single byte is refused.
    noSize.cells[0] = {{0, 0, 1, 1, 0}, {}};
    DocumentEdit noCell;
    // The first position past the end, as cells count from 0.
    noCell.cells[b.cells.size()] = {{0, 1, 0, 0, 0}, {kCellTerminator}};
    DocumentEdit noFrame;
    noFrame.frames[-1] = FrameRecord{};
    for (const DocumentEdit* e : {&wrongSize, &noSize, &noCell, &noFrame}) {
        EXPECT_THROW(ApplyEdit(doc, *e), VkpError);
        EXPECT_EQ(OnDisk(), original);
        EXPECT_TRUE(doc.IsOpen());
    }

    // Frames of a file whose header offsets are off are refused, together
    // with any cell change in the same edit.
    b.framesOffsetDelta = 4;
    test::WriteFile(path, b.Build());
    doc.OpenDocument(path);
    // The cell change would go through by itself, since cells can be edited in a file with such
    // offsets. It is the frame change that gets the whole edit refused, and cell 0 must then stay
    // as it was.
    DocumentEdit mixed;
    mixed.cells[0] = {{0, 1, 0, 0, 0}, {kCellTerminator}};
    mixed.frames[0] = RandomFrame(rng, 10);
    EXPECT_THROW(ApplyEdit(doc, mixed), VkpError);
    EXPECT_EQ(OnDisk(), b.Build());
}

// ---- Cells and frames inserted, removed and moved ---------------------------

// The model's file after a structural change, built from its records by
// hand: each record's position before the change (-1 for a new one), in
// the new order.
struct Reordered {
    std::vector<std::pair<CellContent, int>> cells;
    // The position is not read back for frames: Rebuild copies them as they are, ids included.
    std::vector<std::pair<FrameRecord, int>> frames;
};

// Writes the new order into the model: cells whose position changed, and
// new ones, get their position as id.
void Rebuild(VkpBuilder& model, const Reordered& order)
{
    model.cells.clear();
    for (std::size_t i = 0; i < order.cells.size(); ++i) {
        CellHeader h = order.cells[i].first.header;
        // A cell that stays in place keeps even an arbitrary id. Moving cell 1 to 3 among five
        // shifts cells 2 and 3 to 1 and 2, so those three get new ids while cells 0 and 4 keep
        // theirs. The -1 of a new cell matches no position, so it is numbered whatever id it came
        // with.
        if (order.cells[i].second != static_cast<int>(i)) h.id = static_cast<std::int32_t>(i);
        model.cells.emplace_back(h, order.cells[i].first.data);
    }
    model.frames.clear();
    for (const auto& f : order.frames) model.frames.push_back(f.first);
}

// The order before any change, holding copies of the records, so a case can reorder and renumber
// them without touching the model.
Reordered AsIs(const VkpBuilder& model)
{
    Reordered order;
    for (std::size_t i = 0; i < model.cells.size(); ++i)
        order.cells.push_back({{model.cells[i].first, model.cells[i].second}, static_cast<int>(i)});
    for (std::size_t f = 0; f < model.frames.size(); ++f) order.frames.push_back({model.frames[f], static_cast<int>(f)});
    return order;
}

// Keeps the low 32 bits, because the trailing word is arbitrary and adding to it may run over:
// 2147483647 plus 22 gives -2147483627.
std::int32_t Wrapped(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// The room a cell takes in its section, a 20-byte header and its data: 22 for a cell with 2 bytes
// of data.
std::int64_t SectionBytes(const CellContent& c) { return 20 + static_cast<std::int64_t>(c.data.size()); }

// One structural change tried on a random file: the edit, and the file it
// should give built by hand (nothing when it must be refused).
struct StructuralCase {
    std::string what;
    DocumentEdit edit;
    std::optional<VkpBuilder> expected;
};

// Draws one of ten kinds of change. The edit comes from the builder under test, while the expected
// file is worked out separately on order, a copy of the model's records. The document must be open
// on the file that model describes, or the two would start from different records. When there is
// nothing to move or remove, the case is an empty edit that expects the model unchanged.
StructuralCase RandomStructuralCase(Random& rng, const VkpBuilder& model, const DocumentState& doc)
{
    const int cells = static_cast<int>(model.cells.size());
    const int frames = static_cast<int>(model.frames.size());
    VkpBuilder out = model;
    Reordered order = AsIs(model);
    // Changes the frames in order, so it has to run before Rebuild copies them into the expected
    // file.
    auto frameCells = [&](auto renumber) {
        for (auto& f : order.frames) f.first.cell = renumber(f.first.cell);
    };
    // Some positions of a section of n records, in a random order.
    auto somePositions = [&](int n) {
        // Takes each position with one chance in three, and at least one if there are records. The
        // shuffle makes the builders cope with positions in no particular order.
        std::vector<int> chosen;
        for (int i = 0; i < n; ++i)
            if (Pick(rng, 0, 2) == 0) chosen.push_back(i);
        if (chosen.empty() && n > 0) chosen.push_back(Pick(rng, 0, n - 1));
        std::shuffle(chosen.begin(), chosen.end(), rng);
        return chosen;
    };
    // Each chosen record, from the first in the direction of the move, takes
    // one step when the place is not held by another chosen one.
    auto stepByOne = [](auto& records, std::vector<int> chosen, bool up) {
        // Marks the places where chosen records stand, which block the chosen ones behind them.
        // Moving 0, 1 and 3 of four records up leaves 0 at the edge and 1 behind it, and only 3
        // changes places with 2.
        std::vector<bool> held(records.size());
        for (const int p : chosen) held[static_cast<std::size_t>(p)] = true;
        std::sort(chosen.begin(), chosen.end());
        // The record nearest the edge must go first and free its place. Moving 2 and 3 up, 2 goes
        // to 1 and then 3 to 2; the other way round, 3 would find place 2 still held.
        if (!up) std::reverse(chosen.begin(), chosen.end());
        for (const int p : chosen) {
            const int q = up ? p - 1 : p + 1;
            if (q < 0 || q >= static_cast<int>(records.size()) || held[static_cast<std::size_t>(q)]) continue;
            std::swap(records[static_cast<std::size_t>(p)], records[static_cast<std::size_t>(q)]);
            held[static_cast<std::size_t>(p)] = false;
            held[static_cast<std::size_t>(q)] = true;
        }
    };
    auto followCells = [&] {
        frameCells([&](std::int32_t c) {
            // A frame may name a cell the file does not have. No cell moved there, so the number
            // stays. For the others the new place is looked up in order, which must already hold
            // the new arrangement.
            if (c < 0 || c >= cells) return c;
            for (std::size_t i = 0; i < order.cells.size(); ++i)
                if (order.cells[i].second == c) return static_cast<std::int32_t>(i);
            return c;
        });
    };
    switch (Pick(rng, 0, 9)) {
    case 7: {  // cells moved one place up or down
        if (cells == 0) return {"no cell to move", {}, model};
        const std::vector<int> chosen = somePositions(cells);
        const bool up = Pick(rng, 0, 1) == 0;
        stepByOne(order.cells, chosen, up);
        followCells();
        Rebuild(out, order);
        return {std::string("move ") + std::to_string(chosen.size()) + " cells " + (up ? "up" : "down"),
                MoveCellsByOneEdit(doc, chosen, up), out};
    }
    case 8: {  // frames moved one place up or down, or duplicated
        if (frames == 0) return {"no frame to move", {}, model};
        const std::vector<int> chosen = somePositions(frames);
        const int how = Pick(rng, 0, 2);
        if (how == 2) {
            std::vector<int> sorted = chosen;
            std::sort(sorted.begin(), sorted.end());
            // The copies go in together after the last chosen frame, in file order: duplicating 0
            // and 2 of four frames gives 0, 1, 2, 0, 2, 3. They are read from the model, which the
            // insertions do not shift.
            for (std::size_t k = 0; k < sorted.size(); ++k)
                order.frames.insert(order.frames.begin() + sorted.back() + 1 + static_cast<int>(k),
                                    {model.frames[static_cast<std::size_t>(sorted[k])], -1});
            Rebuild(out, order);
            return {"duplicate " + std::to_string(chosen.size()) + " frames", DuplicateFramesEdit(doc, chosen), out};
        }
        stepByOne(order.frames, chosen, how == 0);
        Rebuild(out, order);
        return {std::string("move ") + std::to_string(chosen.size()) + " frames " + (how == 0 ? "up" : "down"),
                MoveFramesByOneEdit(doc, chosen, how == 0), out};
    }
    case 9: {  // cells removed with the frames that use them
        if (cells == 0) return {"no cell to remove", {}, model};
        const std::vector<int> gone = somePositions(cells);
        auto isGone = [&](std::int32_t c) { return std::find(gone.begin(), gone.end(), c) != gone.end(); };
        // Must come before the renumbering, while the frames still carry the old cell numbers that
        // gone holds.
        std::erase_if(order.frames, [&](const auto& f) { return isGone(f.first.cell); });
        frameCells([&](std::int32_t cell) {
            // Counts the removed cells below this one: with 1 and 3 gone, cell 4 becomes 2. A
            // number past the last cell is lowered in the same way, and a negative one stays.
            std::int32_t below = 0;
            for (const int g : gone) below += g < cell ? 1 : 0;
            return cell - below;
        });
        std::int64_t shrunk = 0;
        std::vector<int> descending = gone;
        // Erasing from the highest position down keeps the remaining positions valid.
        std::sort(descending.rbegin(), descending.rend());
        for (const int g : descending) {
            shrunk += SectionBytes(order.cells[static_cast<std::size_t>(g)].first);
            order.cells.erase(order.cells.begin() + g);
        }
        Rebuild(out, order);
        // The trailing word follows the length of the section, so it drops by the header and data
        // bytes of the removed cells, starting from whatever it held.
        out.cellSection.trailing = Wrapped(std::int64_t{model.cellSection.trailing} - shrunk);
        return {"remove " + std::to_string(gone.size()) + " cells and their frames",
                RemoveCellsAndTheirFramesEdit(doc, gone), out};
    }
    case 0: {  // cells inserted
        const int at = Pick(rng, 0, cells), k = Pick(rng, 1, 3);
        std::vector<CellContent> added;
        std::int64_t grown = 0;
        for (int n = 0; n < k; ++n) {
            added.push_back(RandomContent(rng, at + n));
            grown += SectionBytes(added.back());
            order.cells.insert(order.cells.begin() + at + n, {added.back(), -1});
        }
        // Frames that name the insertion point or a later cell move up by k, even when they name
        // no existing cell. The sum is made in 64 bits and held at INT32_MAX, so a frame naming
        // that number keeps it.
        frameCells([&](std::int32_t c) { return c >= at ? static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{c} + k, INT32_MAX)) : c; });
        Rebuild(out, order);
        out.cellSection.trailing = Wrapped(std::int64_t{model.cellSection.trailing} + grown);
        return {"insert " + std::to_string(k) + " cells at " + std::to_string(at), InsertCellsEdit(doc, at, added), out};
    }
    case 1: {  // cells removed, perhaps with the frames pointed elsewhere
        if (cells == 0) return {"no cell to remove", {}, model};
        std::vector<int> gone;
        for (int i = 0; i < cells; ++i)
            if (Pick(rng, 0, 2) == 0) gone.push_back(i);
        if (gone.empty()) gone.push_back(Pick(rng, 0, cells - 1));
        std::vector<int> kept;
        for (int i = 0; i < cells; ++i)
            if (std::find(gone.begin(), gone.end(), i) == gone.end()) kept.push_back(i);
        std::optional<int> retarget;
        // Half the time, if any cell is left, the frames of removed cells are to be pointed at a
        // kept one. The target is given as its position before the removal.
        if (!kept.empty() && Pick(rng, 0, 1) == 0) retarget = kept[static_cast<std::size_t>(Pick(rng, 0, static_cast<int>(kept.size()) - 1))];
        std::shuffle(gone.begin(), gone.end(), rng);
        StructuralCase c{"remove " + std::to_string(gone.size()) + " cells", {}, std::nullopt};
        bool used = false;
        for (const auto& f : model.frames) used |= std::find(gone.begin(), gone.end(), f.cell) != gone.end();
        // Removing cells that frames still use, with no other cell named for them, must be
        // refused. That is checked here while the edit is being built, and the missing expected
        // file tells the caller that nothing is left to apply.
        if (used && !retarget) {
            EXPECT_THROW(RemoveCellsEdit(doc, gone), CellsInUseError);
            return c;
        }
        c.edit = RemoveCellsEdit(doc, gone, retarget);
        auto newPosition = [&](std::int32_t cell) {
            std::int32_t below = 0;
            for (const int g : gone) below += g < cell ? 1 : 0;
            return cell - below;
        };
        frameCells([&](std::int32_t cell) {
            // The target moves down with the rest: with cells 0 and 4 gone and 2 as the target,
            // the frames of the removed cells come to name cell 1.
            if (std::find(gone.begin(), gone.end(), cell) != gone.end()) return newPosition(*retarget);
            return newPosition(cell);
        });
        std::int64_t shrunk = 0;
        // Sorted only after the edit was built from the shuffled list, and from the highest down
        // so that the erasures do not shift each other.
        std::sort(gone.rbegin(), gone.rend());
        for (const int g : gone) {
            shrunk += SectionBytes(order.cells[static_cast<std::size_t>(g)].first);
            order.cells.erase(order.cells.begin() + g);
        }
        Rebuild(out, order);
        out.cellSection.trailing = Wrapped(std::int64_t{model.cellSection.trailing} - shrunk);
        c.expected = out;
        return c;
    }
    case 2: {  // a cell moved
        if (cells == 0) return {"no cell to move", {}, model};
        const int from = Pick(rng, 0, cells - 1), to = Pick(rng, 0, cells - 1);
        auto moved = order.cells[static_cast<std::size_t>(from)];
        order.cells.erase(order.cells.begin() + from);
        // The target counts after the cell has been taken out, so it is the place where the cell
        // ends up: 1 moved to 3 becomes cell 3.
        order.cells.insert(order.cells.begin() + to, moved);
        followCells();
        Rebuild(out, order);
        return {"move cell " + std::to_string(from) + " to " + std::to_string(to), MoveCellEdit(doc, from, to), out};
    }
    case 3: {  // a frame added
        const int at = Pick(rng, 0, frames);
        std::optional<int> like;
        if (frames > 0 && Pick(rng, 0, 1) == 0) like = Pick(rng, 0, frames - 1);
        FrameRecord f;
        // The new frame takes its other fields from the frame it is to be like, else from the one
        // before it, or from frame 0 when it goes to the front. Only in a file without frames does
        // it get its position, then 0, as id.
        if (like) f = model.frames[static_cast<std::size_t>(*like)];
        else if (frames > 0) f = model.frames[static_cast<std::size_t>(at > 0 ? at - 1 : 0)];
        else f.id = at;
        // The range reaches one past each end, so frames that name no existing cell are tried too.
        f.cell = Pick(rng, -1, cells);
        f.x = Pick(rng, -50, 50);
        f.y = Pick(rng, -50, 50);
        order.frames.insert(order.frames.begin() + at, {f, -1});
        Rebuild(out, order);
        return {"add a frame at " + std::to_string(at), InsertFrameEdit(doc, at, f.cell, f.x, f.y, like), out};
    }
    case 4: {  // frames removed
        if (frames == 0) return {"no frame to remove", {}, model};
        std::vector<int> gone;
        // Goes downwards so that an erasure leaves the positions still to come alone. Nothing may
        // be chosen at all, and then the file is expected to stay as it is.
        for (int f = frames - 1; f >= 0; --f)
            if (Pick(rng, 0, 1) == 0) {
                gone.push_back(f);
                order.frames.erase(order.frames.begin() + f);
            }
        Rebuild(out, order);
        return {"remove " + std::to_string(gone.size()) + " frames", RemoveFramesEdit(doc, gone), out};
    }
    case 5: {  // a frame moved
        if (frames == 0) return {"no frame to move", {}, model};
        const int from = Pick(rng, 0, frames - 1), to = Pick(rng, 0, frames - 1);
        auto moved = order.frames[static_cast<std::size_t>(from)];
        order.frames.erase(order.frames.begin() + from);
        order.frames.insert(order.frames.begin() + to, moved);
        Rebuild(out, order);
        return {"move frame " + std::to_string(from) + " to " + std::to_string(to), MoveFrameEdit(doc, from, to), out};
    }
    default: {  // choreography records as raw bytes, with a cell replaced in the same edit
        DocumentEdit edit;
        const int records = static_cast<int>(model.choreography.size());
        auto& list = out.choreography;
        if (records > 0 && Pick(rng, 0, 1) == 0) {
            const int r = Pick(rng, 0, records - 1);
            edit.choreographyRecords.removed.push_back(r);
            list.erase(list.begin() + r);
        }
        // Drawn from the list that has already lost its removed record: insert positions count
        // after the removals of the same edit.
        const int at = Pick(rng, 0, static_cast<int>(list.size()));
        ChoreographyHeader h;
        h.id = AnyWord(rng);
        h.size = 28 + 4 * Pick(rng, 0, 3);
        h.columns = Pick(rng, 1, 3);
        const std::vector<std::uint8_t> payload = RandomBytes(rng, static_cast<std::size_t>(h.size - 28));
        list.insert(list.begin() + at, {h, payload});
        // A raw record is the encoded header followed by the payload, h.size bytes together.
        const auto head = Encode(h);
        RawRecord raw(head.begin(), head.end());
        raw.insert(raw.end(), payload.begin(), payload.end());
        edit.choreographyRecords.inserted.emplace(at, raw);
        if (cells > 0) {
            const int i = Pick(rng, 0, cells - 1);
            edit.cells[i] = RandomContent(rng, i);
            // A replaced cell keeps the header it came with, id included, and the section's
            // trailing word stays even if the new cell has another size. Only inserted and removed
            // cells change that word.
            out.cells[static_cast<std::size_t>(i)] = {edit.cells[i].header, edit.cells[i].data};
        }
        return {"choreography record at " + std::to_string(at), edit, out};
    }
    }
}

// Takes 60 random files through up to five structural changes each. An accepted edit is applied,
// taken back by its inverse, and then done, undone and redone as an EditStep, with the bytes on
// disk compared after each of these.
TEST_F(DocumentEditTest, StructuralEditsWriteWhatTheRecordsMakeAndTheirInversesAndUndoRestore)
{
    int refused = 0, applied = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        Random rng(seed * 7919);
        VkpBuilder model = RandomFile(rng);
        if (Pick(rng, 0, 3) == 0) model.framesOffsetDelta = 8;  // junk offsets: frames may not be written
        test::WriteFile(path, model.Build());
        DocumentState doc(io);
        doc.OpenDocument(path);
        for (int step = 0; step < 5; ++step) {
            const std::vector<std::uint8_t> before = OnDisk();
            StructuralCase c = RandomStructuralCase(rng, model, doc);
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + c.what);
            if (!c.expected) {
                ++refused;
                continue;
            }
            // Changing cells can write frames too, since frames that name a renumbered cell must
            // follow it. That is why the expected frames are compared with the model's, besides
            // looking for inserted or removed frame and choreography records.
            const bool writesFrames = !(c.expected->frames == model.frames) || !c.edit.frameRecords.Empty() ||
                                      !c.edit.choreographyRecords.Empty();
            // With shifted offsets such an edit must be refused and the file left alone, while a
            // change that touches only cells still goes through.
            if (model.framesOffsetDelta != 0 && writesFrames) {
                EXPECT_THROW(ApplyEdit(doc, c.edit), VkpError);
                ASSERT_EQ(OnDisk(), before);
                ++refused;
                continue;
            }
            const std::vector<std::uint8_t> after = c.expected->Build();
            const DocumentEdit inverse = ApplyEdit(doc, c.edit);
            ++applied;
            ASSERT_EQ(OnDisk(), after);
            EXPECT_EQ(inverse.Empty(), after == before);
            // The index followed the edit: it is what a fresh walk reads.
            DocumentState fresh(io);
            fresh.OpenDocument(path);
            EXPECT_EQ(doc.index, fresh.index);

            ApplyEdit(doc, inverse);
            ASSERT_EQ(OnDisk(), before) << "the inverse";
            // As one undo step: done, undone and redone byte for byte.
            EditStep step1 = EditStep::Apply(doc, c.edit);
            ASSERT_EQ(OnDisk(), after);
            // Cross goes to the other side of the step each time: the first call undoes it and the
            // second does it again.
            step1.Cross(doc);
            ASSERT_EQ(OnDisk(), before) << "undone";
            step1.Cross(doc);
            ASSERT_EQ(OnDisk(), after) << "redone";
            // The file is left in the redone state, and the model now catches up with it. A
            // refused case skips this, so file and model stay together.
            model = *c.expected;
        }
    }
    std::printf("[  FIGURES ] structural edits applied: %d, refused: %d\n", applied, refused);
}

// Frame f starts out using cell f, so it is easy to follow which frames a change of cells reaches.
// Each edit is built from the document as the one before left it, so the order of the runs is part
// of the expected result.
TEST_F(DocumentEditTest, ObserversHearRemovedInsertedAndMovedRows)
{
    VkpBuilder b;
    for (int i = 0; i < 5; ++i) b.AddCell({i, 2, 1, 1, 0}, {static_cast<std::uint8_t>(i), kCellTerminator});
    for (int f = 0; f < 4; ++f) b.AddFrame(FrameRecord{f, {}, f, 0, 0, 0});
    test::WriteFile(path, b.Build());
    DocumentState doc;
    RecordingObserver observer(doc);
    doc.OpenDocument(path);
    const std::vector<std::vector<std::string>> heard = [&] {
        std::vector<std::vector<std::string>> all;
        auto run = [&](const DocumentEdit& edit) {
            observer.heard.clear();
            ApplyEdit(doc, edit);
            all.push_back(observer.heard);
        };
        run(MoveCellEdit(doc, 1, 3));             // cells 2, 3 renumbered, frames 1..3 follow
        run(MoveFrameEdit(doc, 0, 2));
        const int gone[] = {0, 2, 3};
        run(RemoveFramesEdit(doc, gone));
        run(InsertFrameEdit(doc, 0, 4, 1, 1));
        run(InsertFrameEdit(doc, 2, 4, 1, 1));
        const int cells[] = {4, 0};
        // By now the three frames name cells 4, 1 and 4. Cells 4 and 0 go, and the target 2
        // becomes cell 1, so the frames end up naming 1, 0 and 1: all three change, as do the ids
        // of the three cells left.
        run(RemoveCellsEdit(doc, cells, 2));
        return all;
    }();
    // Removed runs are told from the highest down, so a listener can drop rows one run at a time
    // without shifting those still to come.
    EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{
                         {"moved cells 1..1 to 3", "cells 1..2", "frames 1..3"},
                         {"moved frames 0..0 to 2"},
                         {"removed frames 2..3", "removed frames 0..0"},
                         {"inserted frames 0..0"},
                         {"inserted frames 2..2"},
                         {"removed cells 4..4", "removed cells 0..0", "cells 0..2", "frames 0..2"}}));
}

TEST_F(DocumentEditTest, RefusalsNameTheRecordAndChangeNothing)
{
    VkpBuilder b;
    for (int i = 0; i < 3; ++i) b.AddEmptyCell(i);
    // The ids 7 and 8 differ from the positions 0 and 1, so the texts below show that a refusal
    // names frames by position.
    b.AddFrame(FrameRecord{7, {}, 1, 0, 0, 0});
    b.AddFrame(FrameRecord{8, {}, 2, 0, 0, 0});
    const auto original = b.Build();
    test::WriteFile(path, original);
    DocumentState doc;
    doc.OpenDocument(path);
    const int one[] = {1}, both[] = {1, 2}, twice[] = {0, 0}, missing[] = {3};
    // The edit is built by a function so that this happens inside the try block: a refusal is
    // caught whether the builder or ApplyEdit throws it.
    struct Refusal {
        const char* what;
        std::function<DocumentEdit()> build;
        std::string says;
    } refusals[] = {
        {"used cell", [&] { return RemoveCellsEdit(doc, one); }, "frame 0 uses them"},
        {"used cells", [&] { return RemoveCellsEdit(doc, both); }, "frames 0 and 1 use them"},
        {"retarget removed", [&] { return RemoveCellsEdit(doc, both, 1); }, "Cell 1 of"},
        {"named twice", [&] { return RemoveCellsEdit(doc, twice); }, "Cell 0 is named twice"},
        {"no such cell", [&] { return RemoveCellsEdit(doc, missing); }, "There is no cell 3"},
        {"cells past the end", [&] { return InsertCellsEdit(doc, 4, {CellContent{{0, 1, 0, 0, 0}, {kCellTerminator}}}); },
         "position 4"},
        {"frame past the end", [&] { return InsertFrameEdit(doc, 3, 0, 0, 0); }, "position 3"},
        {"move from nowhere", [&] { return MoveCellEdit(doc, 3, 0); }, "There is no cell 3"},
        {"move frame nowhere", [&] { return MoveFrameEdit(doc, 0, 2); }, "There is no frame 2"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        try {
            ApplyEdit(doc, r.build());
            ADD_FAILURE() << "not refused";
        } catch (const VkpError& e) {
            EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
            EXPECT_EQ(e.path(), path);
        }
        EXPECT_EQ(OnDisk(), original);
    }
    // An edit built by hand that names impossible places.
    DocumentEdit raw;
    // Both cells exist, but the list is not in ascending order.
    raw.cellRecords.removed = {2, 1};
    EXPECT_THROW(ApplyEdit(doc, raw), VkpError);
    DocumentEdit both2;
    both2.cellRecords.removed = {1};
    // The same cell is removed and given new content in one edit.
    both2.cells[1] = {{1, 1, 0, 0, 0}, {kCellTerminator}};
    EXPECT_THROW(ApplyEdit(doc, both2), VkpError);
    DocumentEdit badChoreography;
    // Long enough for the 28-byte header, but not a whole number of 4-byte words, and the size it
    // holds reads 0.
    badChoreography.choreographyRecords.inserted[0] = RawRecord(31, 0);
    EXPECT_THROW(ApplyEdit(doc, badChoreography), VkpError);
    EXPECT_EQ(OnDisk(), original);
}

// A builder with nothing added gives the bytes expected of a new file. Creating it a second time
// must fail and leave the existing file as it is.
TEST_F(DocumentEditTest, ANewFileHasNoRecordsAndIsBuiltUpByEdits)
{
    CreateEmptyArchive(io, path);
    VkpBuilder expected;
    EXPECT_EQ(OnDisk(), expected.Build());
    EXPECT_THROW(CreateEmptyArchive(io, path), VkpError);  // exists now
    EXPECT_EQ(OnDisk(), expected.Build());

    DocumentState doc(io);
    doc.OpenDocument(path);
    EXPECT_EQ(doc.index.CellCount(), 0);
    // The id 9 is not kept: an inserted cell gets its position, here 0, as id.
    ApplyEdit(doc, InsertCellsEdit(doc, 0, {CellContent{{9, 2, 1, 1, 0}, {0x00, kCellTerminator}}}));
    ApplyEdit(doc, InsertFrameEdit(doc, 0, 0, -1, -2));
    expected.AddCell({0, 2, 1, 1, 0}, {0x00, kCellTerminator});
    // The trailing word grows from 0 by the 20-byte header and the 2 data bytes of the new cell.
    expected.cellSection.trailing = 22;
    expected.AddFrame(FrameRecord{0, {}, 0, -1, -2, 0});
    EXPECT_EQ(OnDisk(), expected.Build());
}

}  // namespace
}  // namespace vkp
