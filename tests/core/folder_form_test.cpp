// The folder form: unpack then pack gives the file back byte for byte;
// apply of an untouched folder changes nothing; each kind of manifest
// edit, applied, equals the same change made by the commands that exist;
// the inverse of an apply restores the file; the manifest reader refuses
// what it cannot read, naming the line.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/cell_files.h"
#include "document/document_edit.h"
#include "document/edit_builders.h"
#include "document/folder_apply.h"
#include "document/folder_manifest.h"
#include "document/folder_pack.h"
#include "document/folder_stamps.h"
#include "document/folder_unpack.h"
#include "document/structure_edit.h"
#include "image/bmp_file.h"
#include "random_cells.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::VkpBuilder;
using test::AnyWord;
using test::LooselyPackedContent;
using test::PackedContent;
using test::Pick;
using test::Random;
using test::RandomBytes;
using test::RandomFrame;
using Bytes = std::vector<std::uint8_t>;

// Makes one cell, whose header and bytes come from one of five kinds. About half the time the id
// equals the position and otherwise it is an arbitrary word, so nothing in the folder form may
// rely on ids matching positions.
CellContent RandomContent(Random& rng, int position)
{
    // The column-major flag is masked out of the random word and bit 0 is then drawn separately as
    // 0 or 1. The other bits stay as AnyWord gave them and have to survive the round trip as well.
    const std::int32_t flags = (AnyWord(rng) & ~kColumnMajorFlag) | Pick(rng, 0, 1);
    const std::int32_t id = Pick(rng, 0, 1) ? position : AnyWord(rng);
    switch (Pick(rng, 0, 5)) {
    // An empty cell with its proper terminator byte. Its width may be -1 and need not agree with
    // its height, so the dimensions have to be carried along even though there is no picture.
    case 0: return {{id, kEmptyCellSize, Pick(rng, -1, 3), Pick(rng, 0, 9), flags}, {kCellTerminator}};
    case 1: return {{id, kEmptyCellSize, 0, 0, flags}, {0x00}};  // an empty cell with the wrong byte
    case 2: return LooselyPackedContent(rng, id, flags);
    case 3: {
        // bytes nobody could unpack
        const auto size = static_cast<std::size_t>(Pick(rng, 1, 300));
        // The size field matches the number of bytes, so a reader can still step over the cell to
        // the next one. Width and height are arbitrary words unrelated to the data.
        return {{id, static_cast<std::int32_t>(size), AnyWord(rng), AnyWord(rng), flags}, RandomBytes(rng, size)};
    }
    // Draws 4 and 5 both end here, so properly packed cells come up twice as often as any other
    // single kind.
    default: return PackedContent(rng, id, flags);
    }
}

// A random file: both orientations, damaged and loosely packed cells,
// choreography records of odd sizes, trailing bytes; junk header offsets
// and negative counts when odd is set.
VkpBuilder RandomFile(Random& rng, bool odd)
{
    // The order of the draws is part of the result: a seed stands for one particular file, and
    // adding or moving a draw changes the files of all the seeds used below.
    VkpBuilder b;
    for (auto& p : b.preserved) p = static_cast<std::uint8_t>(Pick(rng, 0, 255));
    b.cellSection = {AnyWord(rng), 0, AnyWord(rng)};
    b.frameSection = {AnyWord(rng), 0, AnyWord(rng)};
    b.choreographySection = {AnyWord(rng), 0, AnyWord(rng)};
    // There is at least one cell, which the command cases further down depend on: they empty the
    // last cell and change, delete or move cells without checking the count. Frames and
    // choreography records may be missing altogether.
    for (int i = 0, n = Pick(rng, 1, 7); i < n; ++i) {
        const CellContent c = RandomContent(rng, i);
        b.AddCell(c.header, c.data);
    }
    for (int f = Pick(rng, 0, 6); f > 0; --f) b.AddFrame(RandomFrame(rng, 8));
    for (int r = Pick(rng, 0, 3); r > 0; --r) {
        ChoreographyHeader h;
        h.id = AnyWord(rng);
        // When the first draw is 0 the size lies from -40 to 31, negatives included; otherwise it
        // lies from 28 to 48 and need not be a multiple of 4. The payload is then as many words as
        // ChoreographyPayloadWords gives for that size, so header and data agree.
        h.size = Pick(rng, 0, 3) == 0 ? Pick(rng, -40, 31) : 28 + Pick(rng, 0, 20);  // odd sizes too
        for (auto& w : h.opaque) w = AnyWord(rng);
        h.columns = Pick(rng, -1, 4);
        b.AddChoreography(h, RandomBytes(rng, 4 * static_cast<std::size_t>(ChoreographyPayloadWords(h.size))));
    }
    b.tail = RandomBytes(rng, static_cast<std::size_t>(Pick(rng, 0, 5)));
    if (odd) {
        if (Pick(rng, 0, 1)) b.framesOffsetDelta = AnyWord(rng);
        if (Pick(rng, 0, 1)) b.choreographyOffsetDelta = Pick(rng, -9, 9);
        // A negative count is tried only when the file has no frames, since it cannot stand for
        // records that are there. With countsFromRecords off the builder no longer works out the
        // counts, so the cell and choreography counts must be filled in here with the true
        // numbers.
        if (b.frames.empty() && Pick(rng, 0, 1)) {
            b.countsFromRecords = false;
            b.cellSection.count = static_cast<std::int32_t>(b.cells.size());
            b.frameSection.count = -Pick(rng, 1, 1000);
            b.choreographySection.count = static_cast<std::int32_t>(b.choreography.size());
        }
    }
    return b;
}

// Flushing proves nothing here and costs most of the time.
class NoFlushIo : public IoOps {
public:
    // Zero is what a successful flush returns, so the code under test carries on as if the data
    // had reached the disk. The other calls go through to IoOps and really touch the files.
    int Fsync(int) override { return 0; }
    int SyncFileSystem(int) override { return 0; }
};

class FolderFormTest : public ::testing::Test {
protected:
    NoFlushIo io;
    TempDir dir;
    // Shared by all the stems and raised by each NewPath, so a loop over seeds never reuses a
    // path. A Write followed by an Unpack gives file0 and folder1.
    int serial = 0;

    fs::path NewPath(const std::string& stem) { return dir / (stem + std::to_string(serial++)); }

    // Unpacks file into a new folder and returns its path. The document is local to the call, so
    // it is gone before a test opens the same file again for editing.
    fs::path Unpack(const fs::path& file, PictureFormat format = PictureFormat::Png)
    {
        DocumentState doc(io);
        doc.OpenDocument(file, OpenMode::ReadOnly);
        const fs::path folder = NewPath("folder");
        UnpackToFolder(doc, folder, format);
        return folder;
    }

    fs::path Write(const Bytes& bytes)
    {
        const fs::path path = NewPath("file");
        test::WriteFile(path, bytes);
        return path;
    }

    // Gives the lines of folder's manifest the origins origin(position)
    // returns (-1: a new line), section by section.
    void SetOrigins(const fs::path& folder, const std::function<int(int)>& cells,
                    const std::function<int(int)>& frames)
    {
        // Goes through the manifest reader and writer rather than patching the text, so only the
        // origins change. The number passed to each function is the line's position within its own
        // section, counted from 0.
        FolderManifest m = ReadFolderManifest(io, folder);
        auto origin = [](int o) { return o < 0 ? std::nullopt : std::optional<int>(o); };
        for (std::size_t k = 0; k < m.cells.size(); ++k) m.cells[k].origin = origin(cells(static_cast<int>(k)));
        for (std::size_t k = 0; k < m.frames.size(); ++k) m.frames[k].origin = origin(frames(static_cast<int>(k)));
        // The text gets a name inside the lambda because begin() and end() must belong to the same
        // string; calling WriteManifest once for each would give iterators into two different
        // ones.
        test::WriteFile(ManifestPath(folder), [&] {
            const std::string text = WriteManifest(m);
            return Bytes(text.begin(), text.end());
        }());
    }
};

// Even seeds also get junk offsets and, at times, a negative frame count. Each file is unpacked
// once with PNG and once with BMP pictures, and both folders must pack to the same original bytes,
// so the picture format may leave no trace.
TEST_F(FolderFormTest, UnpackThenPackGivesEveryFileBackByteForByte)
{
    for (std::uint32_t seed = 1; seed <= 80; ++seed) {
        Random rng(seed);
        const Bytes original = RandomFile(rng, seed % 2 == 0).Build();
        const fs::path file = Write(original);
        for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Bmp}) {
            const fs::path folder = Unpack(file, format);
            ASSERT_EQ(PackFolderBytes(io, folder), original) << "seed " << seed;
        }
    }
}

TEST_F(FolderFormTest, PackWritesTheFileAsItPacksAndLeavesNothingWhenAPictureIsRefused)
{
    // More cells than one batch, so that the refusal comes after a batch
    // has gone to the new file.
    Random rng(9);
    VkpBuilder b;
    for (int i = 0; i < 1100; ++i) {
        const CellContent c = PackedContent(rng, i, 0);
        b.AddCell(c.header, c.data);
    }
    b.AddFrame(RandomFrame(rng, 8));
    const Bytes original = b.Build();
    const fs::path folder = Unpack(Write(original));
    const fs::path packed = dir / "packed.vkp";
    // The intact folder is packed first, which shows that the refusal further down is due to the
    // damaged picture alone.
    PackFolder(io, folder, packed);
    EXPECT_EQ(test::ReadFile(packed), original);

    const FolderManifest m = ReadFolderManifest(io, folder);
    // The damage only means something if this cell is stored as a picture. Raw cells may hold any
    // bytes, so three stray ones in such a file need not be refused as a bad picture.
    ASSERT_EQ(m.cells[1050].source, CellSource::Picture);
    test::WriteFile(folder / m.cells[1050].file, Bytes{'n', 'o', 't'});
    // Lists the names directly inside the temporary directory, where the packed file would appear.
    // The contents of the unpacked folder are not looked at.
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.Path())) found.insert(entry.path().filename().string());
        return found;
    };
    const std::set<std::string> before = names();
    try {
        PackFolder(io, folder, dir / "again.vkp");
        ADD_FAILURE() << "a picture that is not one was packed";
    } catch (const ManifestError& e) {
        // The error has to carry the number of the manifest line that names the damaged picture,
        // although the fault lies in another file.
        EXPECT_EQ(e.Line(), m.cells[1050].line.number);
    }
    EXPECT_EQ(names(), before);  // neither the file nor a temporary one
}

TEST_F(FolderFormTest, ApplyOfTheUntouchedFolderChangesNothingWithOrWithoutStamps)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        Random rng(seed);
        const Bytes original = RandomFile(rng, seed % 2 == 0).Build();
        const fs::path file = Write(original);
        const fs::path folder = Unpack(file);
        // The pass with stamps has to come first, because removing them lasts: the second pass
        // runs on the same folder with the stamps file gone and must reach the same empty edit.
        for (const bool stamps : {true, false}) {
            if (!stamps) fs::remove(folder / std::string(kStampsName));
            DocumentState doc(io);
            doc.OpenDocument(file);
            // Equal bytes alone would not show that nothing was written. A new file renamed over
            // the old one would have another inode, and the modification time is compared to catch
            // a rewrite in place.
            struct stat before {};
            ASSERT_EQ(::stat(file.c_str(), &before), 0);
            const DocumentEdit edit = FolderEdit(doc, folder);
            EXPECT_TRUE(edit.Empty()) << "seed " << seed << ": cells " << edit.cells.size() << ", ids "
                                      << edit.cellIds.size() << " frames " << edit.frames.size() << " trailing "
                                      << edit.cellsTrailing.has_value() << " records " << edit.cellRecords.Empty()
                                      << edit.frameRecords.Empty() << edit.choreographyRecords.Empty();
            // The empty edit is still applied, since applying it must leave the file alone too,
            // not just building it.
            ApplyEdit(doc, edit);
            struct stat after {};
            ASSERT_EQ(::stat(file.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            EXPECT_EQ(test::ReadFile(file), original);
        }
    }
}

// One change made by a command: the edit it builds on the document, and
// where each record after it came from (-1: new).
struct CommandCase {
    const char* name;
    // Builds the edit but does not apply it; the test does that on its own copy. scratch is a
    // directory for files the command needs, such as the new picture.
    std::function<DocumentEdit(DocumentState&, const fs::path& scratch)> edit;
    // Takes the number of cells before the change and a position after it, and returns the
    // position the cell had before. Moving the last of 4 cells to the front gives 3, 0, 1, 2 for
    // positions 0 to 3.
    std::function<int(int cells, int)> cellOrigin;
    // The same for frames: moving frame 0 of 4 to the end gives 1, 2, 3, 0. It is not called when
    // the file has no frames, so frames - 1 is never used as a position then.
    std::function<int(int frames, int)> frameOrigin;
};

// For changes that leave each record where it was.
int Same(int, int p) { return p; }

TEST_F(FolderFormTest, EachKindOfManifestEditAppliedEqualsTheCommandAndItsInverseRestoresTheFile)
{
    const std::vector<CommandCase> cases = {
        {"set-frames",
         [](DocumentState& doc, const fs::path&) {
             // RandomFile may make no frames at all. The case then becomes an empty edit, and both
             // files must simply stay equal.
             return doc.index.FrameCount() ? SetFrameEdit(doc, 0, 1, -7, 9) : DocumentEdit{};
         },
         Same, Same},
        {"import-all (a picture changed)",
         [](DocumentState& doc, const fs::path& scratch) {
             const test::Picture p = test::RandomPicture(5, 3, 77);
             const fs::path path = scratch / "new.bmp";
             test::WriteFile(path, test::BitmapFileOf(p));
             return ChangeCellImageEdit(doc, 0, path);
         },
         Same, Same},
        {"empty",
         [](DocumentState& doc, const fs::path&) { return EmptyCellEdit(doc, doc.index.CellCount() - 1); }, Same,
         Same},
        {"add-cell at 1",
         [](DocumentState& doc, const fs::path&) {
             // A generator of its own with a fixed seed, so the added cell does not depend on the
             // file. With 3 cells before, the origins after the insertion are 0, -1, 1, 2; with a
             // single cell it becomes an append, 0 and -1.
             Random rng(3);
             return InsertCellsEdit(doc, 1, {PackedContent(rng, 0, 1)});
         },
         [](int, int p) { return p < 1 ? p : p == 1 ? -1 : p - 1; }, Same},
        {"delete-cell 0",
         [](DocumentState& doc, const fs::path&) {
             // Cell 1 is named only when the file has a second cell. Afterwards the origins start
             // at 1, so no line claims old cell 0, and that absence is what tells FolderEdit to
             // remove it.
             return RemoveCellsEdit(doc, std::vector<int>{0}, doc.index.CellCount() > 1 ? std::optional<int>(1)
                                                                                        : std::nullopt);
         },
         [](int, int p) { return p + 1; }, Same},
        {"move-cell last to 0",
         [](DocumentState& doc, const fs::path&) { return MoveCellEdit(doc, doc.index.CellCount() - 1, 0); },
         [](int cells, int p) { return p == 0 ? cells - 1 : p - 1; }, Same},
        {"add-frame at 0",
         [](DocumentState& doc, const fs::path&) { return InsertFrameEdit(doc, 0, 2, 3, 4); }, Same,
         [](int, int p) { return p - 1; }},
        {"delete-frame 0",
         [](DocumentState& doc, const fs::path&) {
             return doc.index.FrameCount() ? RemoveFramesEdit(doc, std::vector<int>{0}) : DocumentEdit{};
         },
         Same, [](int, int p) { return p + 1; }},
        {"move-frame 0 to last",
         [](DocumentState& doc, const fs::path&) {
             return doc.index.FrameCount() ? MoveFrameEdit(doc, 0, doc.index.FrameCount() - 1) : DocumentEdit{};
         },
         Same, [](int frames, int p) { return p == frames - 1 ? 0 : p + 1; }},
    };
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        for (const CommandCase& c : cases) {
            // Seeded anew for each case, so with a given seed all the commands start from the same
            // file.
            Random rng(seed);
            const Bytes original = RandomFile(rng, false).Build();
            const fs::path file = Write(original);
            // Two copies of one file: changed gets the command directly, while file later gets the
            // same change by way of the folder.
            const fs::path changed = Write(original);
            int cells = 0, frames = 0;
            {
                // The block ends the document before changed is unpacked. The counts are taken
                // before the edit, as the origin functions expect.
                DocumentState doc(io);
                doc.OpenDocument(changed);
                cells = doc.index.CellCount();
                frames = doc.index.FrameCount();
                ApplyEdit(doc, c.edit(doc, dir.Path()));
            }
            // The folder is taken from the file already changed, so its pictures and records show
            // the outcome. The origins then tie each line to a record of the unchanged file, which
            // is what separates a move from a removal and an addition.
            const fs::path folder = Unpack(changed);
            SetOrigins(folder, [&](int p) { return c.cellOrigin(cells, p); },
                       [&](int p) { return c.frameOrigin(frames, p); });
            DocumentState target(io);
            target.OpenDocument(file);
            const DocumentEdit edit = FolderEdit(target, folder);
            // ApplyEdit hands back the edit that undoes it. It is applied below to the same open
            // document, so the document's index must have followed the first change.
            const DocumentEdit inverse = ApplyEdit(target, edit);
            ASSERT_EQ(test::ReadFile(file), test::ReadFile(changed)) << c.name << " seed " << seed;
            ApplyEdit(target, inverse);
            ASSERT_EQ(test::ReadFile(file), original) << c.name << " seed " << seed;
        }
    }
}

TEST_F(FolderFormTest, ChoreographyRecordsAddedRemovedAndMovedByTheirLines)
{
    Random rng(9);
    VkpBuilder b = RandomFile(rng, false);
    b.choreography.clear();
    for (int r = 0; r < 3; ++r) {
        ChoreographyHeader h;
        h.id = r;
        // Gives sizes 28, 32 and 39. The last is not a whole number of words, so the record's odd
        // size has to survive being moved.
        h.size = 28 + 4 * r + (r == 2 ? 3 : 0);
        h.columns = 2;
        b.AddChoreography(h, RandomBytes(rng, 4 * static_cast<std::size_t>(ChoreographyPayloadWords(h.size))));
    }
    const fs::path file = Write(b.Build());
    const fs::path folder = Unpack(file);
    FolderManifest m = ReadFolderManifest(io, folder);
    // The records go from 0, 1, 2 to 2, 1, 0. Erasing the middle one leaves 2, 0, and the new
    // record goes after them, so one edit holds a move, a removal and an addition.
    std::swap(m.choreography[0], m.choreography[2]);  // moved
    m.choreography.erase(m.choreography.begin() + 1);  // removed
    ManifestRecord added;
    // Size and values must fit together: 8 bytes beyond the 28 of a record without payload hold
    // four 16-bit values. No origin is given, which makes this a new record.
    added.header.size = 36;
    added.values = {1, -2, 3, -4};
    m.choreography.push_back(added);  // added
    const std::string text = WriteManifest(m);
    test::WriteFile(ManifestPath(folder), Bytes(text.begin(), text.end()));

    DocumentState doc(io);
    doc.OpenDocument(file);
    ApplyEdit(doc, FolderEdit(doc, folder));
    // The expected bytes come from packing the edited folder from scratch, so changing the old
    // file must end in the same result as building a new one.
    EXPECT_EQ(test::ReadFile(file), PackFolderBytes(io, folder));
}

TEST_F(FolderFormTest, AMalformedLineIsRefusedNamingTheManifestAndTheLineAndNothingIsWritten)
{
    Random rng(4);
    const Bytes original = RandomFile(rng, false).Build();
    const fs::path file = Write(original);
    const fs::path folder = Unpack(file);
    // The pointer and the length come from two separate reads. Both temporaries live to the end of
    // this declaration, so the string copies its bytes before they go.
    const std::string good(reinterpret_cast<const char*>(test::ReadFile(ManifestPath(folder)).data()),
                           test::ReadFile(ManifestPath(folder)).size());
    struct Case {
        std::string from, to;  // the first line starting with from gets to in its place
    };
    const std::vector<Case> cases = {
        {"cells leading", "cells leading x trailing 0"},
        {"cell 0", "cell 0 id 0 flags 0 picture ../outside.png"},
        {"cell 0", "cell 99 id 0 flags 0 empty width 0 height 0"},
        {"frames", "frames leading 0"},
        {"preserved", "preserved 00"},
        {"cells leading", "cells leading 1 trailing 2 count 5"},
    };
    for (const Case& c : cases) {
        // Starts again from the good text each time, so that a case holds just its own fault.
        std::string text = good;
        // The line break in front ties the match to the start of a line. If nothing is found, npos
        // + 1 wraps round to 0, which is the value the assertion below rules out.
        const std::size_t at = text.find("\n" + c.from) + 1;
        ASSERT_NE(at, 0u) << c.from;
        const std::size_t end = text.find('\n', at);
        // The line break at end is kept, so the lines after it keep their numbers.
        text.replace(at, end - at, c.to);
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        test::WriteFile(ManifestPath(folder), Bytes(text.begin(), text.end()));
        DocumentState doc(io);
        doc.OpenDocument(file);
        try {
            // Reading the manifest and matching it against the document both happen in here. Cell
            // 99, for one, is well formed as a number, but RandomFile makes 7 cells at most.
            ApplyEdit(doc, FolderEdit(doc, folder));
            ADD_FAILURE() << c.to << " was taken";
        } catch (const ManifestError& e) {
            EXPECT_EQ(e.Line(), line) << c.to << ": " << e.what();
            EXPECT_EQ(e.path(), ManifestPath(folder));
            EXPECT_NE(std::string(e.what()).find("line " + std::to_string(line)), std::string::npos);
        }
        EXPECT_EQ(test::ReadFile(file), original);
    }
}

// The text puts comments, a blank line, a new cell, negative numbers and a negative frame count
// into one manifest, then sets short broken texts against the line each must be refused on.
TEST(FolderManifestText, ReadsBackAsWrittenAndRefusesWithTheLine)
{
    const std::string text =
        "vkp-folder 1\n"
        "# a comment\n"
        "preserved 000102030405060708090a0b0c0d0e0f1011121314151617\n"
        "offsets 5 -6\n"
        "cells leading 1 trailing -2\n"
        "cell 0 id 0 flags 1 picture cell-0000.png\n"
        "cell new id 7 flags 0 empty width 0 height 3\n"
        "\n"
        "cell 1 id -1 flags 2 raw x.raw width -5 height 6\n"
        "frames leading 0 trailing 0 count -3\n"
        "choreography leading 0 trailing 0\n"
        "record 0 id 1 size 37 words 1 2 3 4 5 columns 2\n"
        "values 1 -2\n"
        "values -32768 32767\n"
        "tail tail.bin\n";
    const FolderManifest m = ReadManifest(text, "m.txt");
    EXPECT_EQ(m.cells.size(), 3u);
    EXPECT_EQ(m.cells[2].line.number, 9);
    // The second reading goes under another name, which must not matter to the comparison.
    EXPECT_EQ(ReadManifest(WriteManifest(m), "again.txt"), m);
    const std::vector<std::pair<std::string, int>> bad = {
        {"", 1},
        {"vkp-folder 2\n", 1},
        {"vkp-folder 1\npreserved 00\n", 2},
        {"vkp-folder 1\npreserved 000102030405060708090a0b0c0d0e0f1011121314151617\ncells leading 0 trailing 0\n"
         "cell 0 id 0 flags 0 empty width 0 height 0\ncell 0 id 0 flags 0 empty width 0 height 0\n",
         5},
        {"vkp-folder 1\npreserved 000102030405060708090a0b0c0d0e0f1011121314151617\ncells leading 0 trailing 0\n"
         "frames leading 0 trailing 0\nchoreography leading 0 trailing 0\nrecord new id 0 size 32 words 0 0 0 0 0 "
         "columns 1\nvalues 1\ntail t\n",
         6},
        {"vkp-folder 1\npreserved 000102030405060708090a0b0c0d0e0f1011121314151617\ncells leading 0 trailing 0\n"
         "frames leading 0 trailing 0\n",
         5},
    };
    for (const auto& [t, line] : bad) {
        try {
            ReadManifest(t, "m.txt");
            ADD_FAILURE() << t << " was read";
        } catch (const ManifestError& e) {
            EXPECT_EQ(e.Line(), line) << t << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace vkp
