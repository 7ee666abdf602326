/*
 * Checks how cells of a sprite archive go out to picture files, into previews and back in from a
 * bitmap. The shared fixture builds a small archive on disk and opens it, and the tests compare
 * returned values and events with what lands in the folder. Some tests open a document of their
 * own over an I/O object that fails on demand or counts flushes and renames. Such an object is
 * declared before its document, so it outlives it, and faults are armed only after the document
 * has opened.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "document/document_state.h"
#include "document/list_lines.h"
#include "base/vkp_error.h"
#include "image/bitmap_header.h"
#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/cell_files.h"
#include "faulty_io.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Appends a cell packed from a picture to the builder, with the given id.
void AddPictureCell(test::VkpBuilder& b, std::int32_t id, const test::Picture& p, std::int32_t flags)
{
    // The encoded cell starts with its header, but the builder takes header and payload
    // separately, so the first CellHeader::kSize bytes are cut off before the payload is handed
    // over.
    const PackedCell packed = PackCell(test::BitmapFileOf(p), id, flags);
    const auto bytes = EncodePackedCell(packed);
    CellHeader h = packed.header;
    h.id = id;
    b.AddCell(h, std::vector<std::uint8_t>(bytes.begin() + CellHeader::kSize, bytes.end()));
}

// Opens an archive of four cells: position 0 is 5x3 with id 0, position 1 is empty, position 2 is
// 7x9 with flags 1, and position 3 is 1x1 with id 1234. Only the last has an id that differs from
// its position, which shows that file names come from ids while calls take positions.
class CellFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::VkpBuilder b;
        AddPictureCell(b, 0, test::RandomPicture(5, 3, 1), 0);
        b.AddEmptyCell(1, 4);
        AddPictureCell(b, 2, test::RandomPicture(7, 9, 2), 1);
        AddPictureCell(b, 1234, test::RandomPicture(1, 1, 3), 0);
        archive = dir / "sprites.vkp";
        test::WriteFile(archive, b.Build());
        doc.OpenDocument(archive);
    }

    // Reads back through the path ExtractCell returns, because the written name carries the id and
    // is not the one passed in. A cell without a picture gives an empty vector.
    std::vector<std::uint8_t> Export(int i)
    {
        fs::create_directories(dir / "out");
        const auto path = ExtractCell(doc, i, dir / "out" / "pic.bmp");
        return path ? test::ReadFile(*path) : std::vector<std::uint8_t>{};
    }

    // Members are destroyed in reverse order, so the document goes before the temporary folder its
    // archive lies in.
    TempDir dir;
    fs::path archive;
    DocumentState doc;
};

TEST_F(CellFilesTest, ExtractAllWritesEveryNonEmptyCellNamedByItsId)
{
    fs::create_directory(dir / "out");
    std::vector<ExtractEvent> events;
    // Returning true asks for the next cell. The empty cell gets an event too, with no path in it,
    // so four events go with three written files.
    const ExtractSummary s = ExtractAll(doc, dir / "out" / "pic.bmp", [&](const ExtractEvent& e) {
        events.push_back(e);
        return true;
    });
    EXPECT_EQ(s.written, 3);
    EXPECT_EQ(s.failed, 0);
    EXPECT_FALSE(s.stopped);
    ASSERT_EQ(events.size(), 4u);
    // The requested extension gives way to the id and .BMP. Ids are padded to three digits, so 2
    // becomes 002, while 1234 keeps its four.
    EXPECT_EQ(events[0].written, dir / "out" / "pic_000.BMP");
    EXPECT_FALSE(events[1].written);
    EXPECT_EQ(events[2].written, dir / "out" / "pic_002.BMP");
    EXPECT_EQ(events[3].written, dir / "out" / "pic_1234.BMP");
    EXPECT_EQ(s.base, dir / "out" / "pic");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "out")) ++files;
    EXPECT_EQ(files, 3u);  // no temporary files left behind

    // Each export equals the single-cell export, and it reads back as a bitmap
    // of the cell's size.
    const auto one = Export(2);
    EXPECT_EQ(one, test::ReadFile(dir / "out" / "pic_002.BMP"));
    const BitmapView bmp = ReadBitmapHeader(one);
    EXPECT_EQ(bmp.width, 7);
    EXPECT_EQ(bmp.height, 9);
}

TEST_F(CellFilesTest, ExtractingAnEmptyCellWritesNothing)
{
    fs::create_directory(dir / "out");
    EXPECT_FALSE(ExtractCell(doc, 1, dir / "out" / "x.bmp"));
    EXPECT_TRUE(fs::is_empty(dir / "out"));
    EXPECT_EQ(ExtractCell(doc, 0, dir / "out" / "x.bmp"), dir / "out" / "x_000.BMP");
    fs::remove(dir / "out" / "x_000.BMP");
    // Valid positions are 0 to 3, so 4 and -1 lie just outside either end. An empty cell is a
    // normal result without a path, a wrong position is an error.
    EXPECT_THROW(ExtractCell(doc, 4, dir / "out" / "x.bmp"), VkpError);
    EXPECT_THROW(ExtractCell(doc, -1, dir / "out" / "x.bmp"), VkpError);
}

TEST_F(CellFilesTest, ExtractAllStopsWhenAskedAndAtTheFirstFailedWrite)
{
    fs::create_directory(dir / "out");
    int seen = 0;
    // The first call raises seen to 1, and 1 < 1 is false, so the run is asked to stop right after
    // cell 0. That cell still counts as written.
    ExtractSummary s = ExtractAll(doc, dir / "out" / "a", [&](const ExtractEvent&) { return ++seen < 1; });
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.written, 1);
    EXPECT_EQ(seen, 1);
    // The pictures of the cells after it, written at once, are taken back.
    EXPECT_EQ(test::FolderEntries(dir / "out"), std::vector<std::string>{"a_000.BMP"});

    test::FaultyIo io;
    DocumentState faulty(io);
    faulty.OpenDocument(archive);
    // Armed after opening, so that the fault meets the export and not the loading of the archive.
    io.failWriteAt = 0;
    std::vector<ExtractEvent> events;
    s = ExtractAll(faulty, dir / "out" / "b", [&](const ExtractEvent& e) {
        events.push_back(e);
        return true;
    });
    // A failed write ends the run: one event arrives for the first cell and none for the others. A
    // cell that cannot be unpacked is only counted as failed, as the next test shows.
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.written, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].ioFailure);
    // The message has to name the picture the user asked for.
    EXPECT_NE(events[0].error.find("b_000.BMP"), std::string::npos) << events[0].error;
    EXPECT_FALSE(fs::exists(dir / "out" / "b_000.BMP"));
}

TEST_F(CellFilesTest, ExtractAllReportsACellItCannotUnpackAndGoesOn)
{
    test::VkpBuilder b;
    // The header claims 20000 x 20000, or 400 million pixels, for a payload of 30 bytes.
    b.AddCell({0, 30, 20000, 20000, 0}, std::vector<std::uint8_t>(30, 0));  // far too large to unpack
    AddPictureCell(b, 1, test::RandomPicture(3, 3, 4), 0);
    const auto path = dir / "huge.vkp";
    test::WriteFile(path, b.Build());
    doc.OpenDocument(path);
    std::vector<ExtractEvent> events;
    const ExtractSummary s = ExtractAll(doc, dir / "h.bmp", [&](const ExtractEvent& e) {
        events.push_back(e);
        return true;
    });
    EXPECT_EQ(s.written, 1);
    EXPECT_EQ(s.failed, 1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].error.empty());
    // The ioFailure flag separates the two kinds of error. It is false here, so the run goes on
    // and cell 1 is still written.
    EXPECT_FALSE(events[0].ioFailure);
    EXPECT_EQ(events[1].written, dir / "h_001.BMP");
    // With a single cell there is no event to carry the error, so the same cell makes PreviewCell
    // throw.
    EXPECT_THROW(PreviewCell(doc, 0), VkpError);
}

// Sets VKP_THREADS for as long as it lives.
class ThreadCount {
public:
    // The last argument lets setenv replace a value that is already set.
    explicit ThreadCount(int n) { ::setenv("VKP_THREADS", std::to_string(n).c_str(), 1); }
    ~ThreadCount() { ::unsetenv("VKP_THREADS"); }
};

// Every file in folder, by name, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> FolderContent(const fs::path& folder)
{
    // A map sorts by name, so two folders compare equal whatever order the directory iterator
    // yields.
    std::map<std::string, std::vector<std::uint8_t>> content;
    for (const auto& entry : fs::directory_iterator(folder))
        content[entry.path().filename().string()] = test::ReadFile(entry.path());
    return content;
}

TEST_F(CellFilesTest, ExtractAllWritesTheSameBytesAndEventsOnAnyNumberOfThreads)
{
    test::VkpBuilder b;
    // The 60 cells mix three kinds. Positions 3, 10, 17 and so on up to 59 are empty, nine in all;
    // position 20 cannot be unpacked; the other 50 hold pictures of varying size, with flags
    // alternating between 0 and 1.
    for (int i = 0; i < 60; ++i) {
        if (i % 7 == 3)
            b.AddEmptyCell(i, 2);
        else if (i == 20)
            b.AddCell({i, 30, 20000, 20000, 0}, std::vector<std::uint8_t>(30, 0));  // cannot be unpacked
        else
            AddPictureCell(b, i, test::RandomPicture(3 + i % 11, 2 + i % 5, static_cast<std::uint32_t>(i)), i % 2);
    }
    const auto path = dir / "many.vkp";
    test::WriteFile(path, b.Build());
    doc.OpenDocument(path);
    for (const PictureFormat format : {PictureFormat::Bmp, PictureFormat::Png}) {
        std::vector<std::map<std::string, std::vector<std::uint8_t>>> folders;
        std::vector<std::vector<std::string>> told;
        // The run on one thread comes first, so folders[0] and told[0] are the reference for the
        // runs on 2 and 5 threads.
        for (const int threads : {1, 2, 5}) {
            // Lives until the end of this loop pass, so the variable is set while ExtractAll runs
            // and gone before the next count.
            const ThreadCount count(threads);
            // Each of the six runs gets a folder of its own, for example out2p for two threads and
            // PNG, so no run finds files of an earlier one.
            const fs::path out = dir / ("out" + std::to_string(threads) + (format == PictureFormat::Png ? "p" : "b"));
            fs::create_directory(out);
            std::vector<std::string> events;
            const ExtractSummary summary = ExtractAll(doc, out / "pic", [&](const ExtractEvent& e) {
                // Only the file name is kept, since the folder differs from run to run. The list
                // is filled without a lock and compared in order, so the test relies on callbacks
                // that come one at a time and in the same sequence on any number of threads.
                events.push_back(std::to_string(e.cell) + " " + (e.written ? e.written->filename().string() : "") +
                                 " " + e.error);
                return true;
            }, format);
            EXPECT_EQ(summary.failed, 1);
            EXPECT_EQ(summary.written, 60 - 9 - 1);
            folders.push_back(FolderContent(out));
            told.push_back(events);
        }
        EXPECT_EQ(folders[0].size(), 50u);
        for (std::size_t k = 1; k < folders.size(); ++k) {
            EXPECT_EQ(folders[k], folders[0]);
            EXPECT_EQ(told[k], told[0]);
        }
        // The files are those of Extract Image, one cell at a time.
        EXPECT_EQ(folders[0].at(format == PictureFormat::Png ? "pic_013.png" : "pic_013.BMP"), *CellFile(doc, 13, format));
    }
}

// Counts the flushes and renames it passes on.
class CountingIo : public IoOps {
public:
    // Both kinds of sync add to the same counter, so the expected numbers hold whichever call is
    // used to flush.
    int flushes = 0, renames = 0;
    int SyncFileSystem(int fd) override
    {
        ++flushes;
        return IoOps::SyncFileSystem(fd);
    }
    int Fsync(int fd) override
    {
        ++flushes;
        return IoOps::Fsync(fd);
    }
    int Rename(const char* from, const char* to) override
    {
        ++renames;
        return IoOps::Rename(from, to);
    }
};

TEST_F(CellFilesTest, ExtractAllWritesNewNamesAtOnceAndReplacesFilesOnlyAfterOneFlush)
{
    // Two cells share id 5: the later one's picture is the one that stays.
    test::VkpBuilder b;
    AddPictureCell(b, 5, test::RandomPicture(4, 3, 7), 0);
    AddPictureCell(b, 6, test::RandomPicture(2, 5, 8), 0);
    AddPictureCell(b, 7, test::RandomPicture(3, 3, 9), 0);
    AddPictureCell(b, 5, test::RandomPicture(6, 2, 10), 1);
    const auto path = dir / "shared_ids.vkp";
    test::WriteFile(path, b.Build());
    CountingIo io;
    DocumentState shared(io);
    shared.OpenDocument(path, OpenMode::ReadOnly);
    const fs::path out = dir / "out";
    fs::create_directory(out);
    // Position 3 supplies p_005.BMP, because it comes after position 0, which has the same id.
    const std::map<std::string, std::vector<std::uint8_t>> expected = {
        {"p_005.BMP", *CellFile(shared, 3, PictureFormat::Bmp)},
        {"p_006.BMP", *CellFile(shared, 1, PictureFormat::Bmp)},
        {"p_007.BMP", *CellFile(shared, 2, PictureFormat::Bmp)}};

    struct Case {
        const char* what;
        std::function<void()> before;
        int flushes, renames;
    };
    // The cases run in this order on one folder, each starting from the expected files the case
    // before it left. The two renames for p_005.BMP recur in each case after the first; replacing
    // p_007.BMP or the longer p_006.BMP adds a third, while a missing p_006.BMP is created
    // directly and adds none.
    const std::vector<Case> cases = {
        // New names: no flush, no rename, but the second picture of id 5
        // replaces the first one the same run wrote.
        {"into an empty folder", [&] { fs::remove_all(out); fs::create_directory(out); }, 2, 1},
        // Files that hold their picture already are left alone; the name
        // shared by two cells is written twice again (the first cell's
        // picture must not stay).
        {"over the same files", [] {}, 2, 2},
        {"over a file of another content", [&] { test::WriteFile(out / "p_007.BMP", std::vector<std::uint8_t>{1, 2, 3}); }, 2, 3},
        {"over a file one byte longer", [&] {
             // The right picture with one extra byte at the end: a comparison that stopped at the
             // picture's length would wrongly leave this file alone.
             std::vector<std::uint8_t> longer = expected.at("p_006.BMP");
             longer.push_back(0);
             test::WriteFile(out / "p_006.BMP", longer);
         }, 2, 3},
        {"with one name new", [&] { fs::remove(out / "p_006.BMP"); }, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        // Cleared after the preparation step, so that only the export below is counted.
        io.flushes = io.renames = 0;
        // A null callback is allowed: the run then reports through its summary alone.
        const ExtractSummary s = ExtractAll(shared, out / "p", nullptr);
        // Counts cells and not files: both cells of id 5 are included, and so are cells whose file
        // already held the right picture.
        EXPECT_EQ(s.written, 4);
        EXPECT_EQ(FolderContent(out), expected);  // and no temporary file
        EXPECT_EQ(io.flushes, c.flushes);  // one for the files, one for the folder's names
        EXPECT_EQ(io.renames, c.renames);
    }

    // With every name new and no id shared, nothing is flushed or renamed.
    fs::create_directory(dir / "fresh");
    DocumentState plain(io);
    plain.OpenDocument(archive, OpenMode::ReadOnly);
    io.flushes = io.renames = 0;
    EXPECT_EQ(ExtractAll(plain, dir / "fresh" / "q", nullptr).written, 3);
    EXPECT_EQ(io.flushes, 0);
    EXPECT_EQ(io.renames, 0);

    // Extracted again, every file already holds its picture: none is
    // written, each keeps its inode, times and mode.
    std::map<fs::path, struct stat> before;
    for (const auto& entry : fs::directory_iterator(dir / "fresh")) {
        // Mode 0600 serves as a mark. Under a common umask such as 022 a newly created file would
        // get 0644, so a replaced file would show.
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(::stat(entry.path().c_str(), &before[entry.path()]), 0);
    }
    const auto content = FolderContent(dir / "fresh");
    EXPECT_EQ(ExtractAll(plain, dir / "fresh" / "q", nullptr).written, 3);
    EXPECT_EQ(io.flushes + io.renames, 0);
    EXPECT_EQ(FolderContent(dir / "fresh"), content);
    for (const auto& [file, was] : before) {
        struct stat now {};
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
        // A file replaced by a rename would have another inode, and one rewritten in place another
        // modification time.
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        EXPECT_EQ(now.st_mode & 0777, 0600u);
    }
}

TEST_F(CellFilesTest, ExportedPicturesGetTheModeOfANewFileAndNoTemporaryFileStays)
{
    fs::create_directory(dir / "out");
    // A new file asks for 0666, and taking away the bits of 027 leaves 0640. The umask belongs to
    // the whole process, so it is put back before the first assertion that could leave the test.
    const mode_t old = ::umask(027);
    const auto written = ExtractCell(doc, 0, dir / "out" / "pic.png", PictureFormat::Png);
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(written->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A write that fails half-way leaves neither the picture nor a part of it.
    test::FaultyIo io;
    DocumentState faulty(io);
    faulty.OpenDocument(archive);
    io.failWriteAt = 0;
    EXPECT_THROW(ExtractCell(faulty, 2, dir / "out" / "b.bmp"), VkpError);
    // The one file left is the PNG from the first half of the test.
    EXPECT_EQ(FolderContent(dir / "out").size(), 1u);
}

TEST_F(CellFilesTest, PreviewShowsTheExportedBytesAndWritesThePreviewFile)
{
    // PreviewCell returns the bitmap's bytes and also writes them to _temp_.bmp in the archive's
    // folder.
    const auto shown = PreviewCell(doc, 2);
    ASSERT_TRUE(shown);
    EXPECT_EQ(test::ReadFile(dir / "_temp_.bmp"), *shown);
    EXPECT_EQ(Export(2), *shown);

    // A smaller cell after a larger one shows only its own pixels.
    const auto small = PreviewCell(doc, 3);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), BitmapFileSize(1, 1));

    // An empty cell has no picture and leaves the preview file alone.
    EXPECT_FALSE(PreviewCell(doc, 1));
    // Still the 1x1 picture of the preview before.
    EXPECT_EQ(test::ReadFile(dir / "_temp_.bmp"), *small);
}

TEST_F(CellFilesTest, PreviewFileNeverFollowsALinkAndAnUnwritableFolderStillPreviews)
{
    const auto victim = dir / "victim.txt";
    test::WriteFile(victim, std::vector<std::uint8_t>{'k', 'e', 'e', 'p'});
    // The link stands where the preview file goes. Writing through it would overwrite victim.txt,
    // so the link itself has to be replaced by a regular file.
    fs::create_symlink(victim, dir / "_temp_.bmp");
    ASSERT_TRUE(PreviewCell(doc, 0));
    EXPECT_EQ(test::ReadFile(victim), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(fs::is_symlink(dir / "_temp_.bmp"));

    test::FaultyIo io;
    DocumentState faulty(io);
    faulty.OpenDocument(archive);
    // With file creation refused, the preview file cannot be written, yet the picture must still
    // be returned.
    io.failCreateErrno = EACCES;
    EXPECT_TRUE(PreviewCell(faulty, 2));
}

TEST_F(CellFilesTest, ChangeImageRefusesABadBitmapAndChangesNothing)
{
    const auto before = test::ReadFile(archive);
    const auto bad = dir / "bad.bmp";
    auto bytes = test::BitmapFileOf(test::RandomPicture(4, 4, 9));
    // Offset 28 is the low byte of the bit count in a BMP file: 14 bytes of file header, then 14
    // into the info header.
    bytes[28] = 24;  // 24 bits per pixel
    test::WriteFile(bad, bytes);
    try {
        ChangeCellImage(doc, 0, bad);
        ADD_FAILURE() << "accepted";
    } catch (const VkpError& e) {
        // The message has to name the refused file.
        EXPECT_NE(std::string(e.what()).find("bad.bmp"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ChangeCellImage(doc, 0, dir / "missing.bmp"), VkpError);
    EXPECT_EQ(test::ReadFile(archive), before);
}

TEST_F(CellFilesTest, ChangeImageReplacesTheCellWithTheBitmap)
{
    const test::Picture picture = test::RandomPicture(6, 2, 11);
    const auto bmp = dir / "new.bmp";
    test::WriteFile(bmp, test::BitmapFileOf(picture));
    ChangeCellImage(doc, 2, bmp);  // a column-major cell keeps its orientation
    // The new size shows in the open document's index at once, without reopening the archive.
    EXPECT_EQ(doc.index.cells[2].width, 6);
    EXPECT_EQ(doc.index.cells[2].height, 2);
    EXPECT_EQ(doc.index.cells[2].flags, 1);
    const auto exported = Export(2);
    const BitmapView back = ReadBitmapHeader(exported);
    // Rows are compared in the order the bitmap stores them, without flipping.
    for (std::int32_t r = 0; r < 2; ++r)
        for (std::int32_t c = 0; c < 6; ++c) EXPECT_EQ(back.StoredRow(r)[static_cast<std::size_t>(c)], picture.At(r, c));
}

}  // namespace
}  // namespace vkp
