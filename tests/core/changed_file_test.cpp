// Files that another program changes while the document has them open,
// files that are not regular files, junk section offsets, and the owner,
// group and hard links of a rewritten file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "document/archive_index.h"
#include "base/byte_order.h"
#include "document/document_state.h"
#include "document/file_reading.h"
#include "document/edit_builders.h"
#include "base/vkp_error.h"
#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/cell_files.h"
#include "examples/demo_archive.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

using test::FolderEntries;

// ---- Changed behind our back ------------------------------------------------

struct Change {
    const char* name;
    std::function<void(const fs::path& file, const Bytes& demo)> apply;
};

// What other programs do to a file: every one leaves it different from the
// file the document read, in a way the document must notice.
std::vector<Change> Changes()
{
    return {
        {"truncated in place", [](const fs::path& f, const Bytes&) { ASSERT_EQ(::truncate(f.c_str(), 100), 0); }},
        {"cut to nothing", [](const fs::path& f, const Bytes&) { ASSERT_EQ(::truncate(f.c_str(), 0), 0); }},
        {"overwritten in place with a shorter file",
         [](const fs::path& f, const Bytes& demo) { test::WriteFile(f, std::span(demo).first(demo.size() / 2)); }},
        {"overwritten in place with the same length",
         [](const fs::path& f, const Bytes& demo) {
             // Every cell size now reads 2147483647.
             Bytes junk = demo;
             for (std::size_t k = 44; k + 4 <= junk.size(); k += 4) StoreI32(&junk[k], 0x7FFFFFFF);
             test::WriteFile(f, junk);
         }},
        {"replaced by another file",
         [](const fs::path& f, const Bytes& demo) {
             const fs::path other = f.parent_path() / "other.tmp";
             test::WriteFile(other, demo);
             fs::rename(other, f);
         }},
        {"removed", [](const fs::path& f, const Bytes&) { fs::remove(f); }},
    };
}

struct Action {
    const char* name;
    bool edits;
    std::function<void(DocumentState&)> run;
};

std::vector<Action> Actions(const fs::path& folder)
{
    return {
        {"preview", false, [](DocumentState& d) { PreviewCell(d, 0); }},
        {"extract", false, [folder](DocumentState& d) { ExtractCell(d, 0, folder / "x.bmp"); }},
        {"extract all", false,
         [folder](DocumentState& d) { ExtractAll(d, folder / "all.bmp", nullptr); }},
        {"empty", true, [](DocumentState& d) { EmptyCell(d, 0); }},
        {"replace", true,
         [](DocumentState& d) {
             ReplaceCell(d, 0, PackCell(test::BitmapFileOf(test::RandomPicture(5, 4, 1)), 0, d.index.cells[0].flags));
         }},
        {"set frame", true, [](DocumentState& d) { RewriteFrames(d, 0, 1, 2, 3); }},
    };
}

TEST(ChangedFile, EveryReadAndEveryEditRefusesAFileChangedSinceItWasOpened)
{
    const Bytes demo = BuildDemoArchive();
    for (const Change& change : Changes()) {
        TempDir dir;
        for (const Action& action : Actions(dir.Path())) {
            SCOPED_TRACE(std::string(change.name) + ", then " + action.name);
            const fs::path file = dir / "demo.vkp";
            test::WriteFile(file, demo);
            DocumentState doc;
            doc.OpenDocument(file);
            // Past the clock's step, so that even a kernel with coarse file
            // times sees a new modification time.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            change.apply(file, demo);
            const bool present = fs::exists(file);
            const Bytes changed = present ? test::ReadFile(file) : Bytes{};

            try {
                action.run(doc);
                ADD_FAILURE() << "no error";
            } catch (const FileChangedError& e) {
                EXPECT_EQ(std::string(e.what()),
                          file.string() + " was changed by another program since it was opened; open it again");
            }
            // What the other program left is left alone, and nothing of ours stays beside it.
            EXPECT_EQ(fs::exists(file), present);
            if (present) {
                EXPECT_EQ(test::ReadFile(file), changed);
            }
            for (const std::string& name : FolderEntries(dir.Path()))
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
            for (const auto& e : fs::directory_iterator(dir.Path()))
                if (e.path().filename() != "demo.vkp") fs::remove(e.path());
        }
    }
}

TEST(ChangedFile, AFileChangedWhileExtractAllRunsStopsItWithTheMessage)
{
    // 60 cells of 256x256, cut to 100 bytes once the first cell is written.
    test::VkpBuilder builder;
    for (int k = 0; k < 60; ++k) {
        const Bytes cell = EncodePackedCell(
            PackCell(test::BitmapFileOf(test::RandomPicture(256, 256, static_cast<std::uint32_t>(k))), k, 0));
        builder.AddCell(DecodeCellHeader(cell.data()), Bytes(cell.begin() + CellHeader::kSize, cell.end()));
    }
    TempDir dir;
    const fs::path file = dir / "t.vkp";
    test::WriteFile(file, builder.Build());
    DocumentState doc;
    doc.OpenDocument(file);

    int reported = 0;
    EXPECT_THROW(ExtractAll(doc, dir / "p.bmp",
                            [&](const ExtractEvent& event) {
                                if (reported++ == 0) {
                                    EXPECT_TRUE(event.written);
                                    EXPECT_EQ(::truncate(file.c_str(), 100), 0);
                                }
                                return true;
                            }),
                 FileChangedError);
    EXPECT_EQ(reported, 1);
}

TEST(ChangedFile, TheDocumentWorksAgainOnceOpenedAgain)
{
    const Bytes demo = BuildDemoArchive();
    TempDir dir;
    const fs::path file = dir / "demo.vkp";
    test::WriteFile(file, demo);
    DocumentState doc;
    doc.OpenDocument(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    test::WriteFile(file, demo);  // the same bytes written again: still a change
    EXPECT_THROW(EmptyCell(doc, 0), FileChangedError);

    doc.OpenDocument(file);
    EmptyCell(doc, 0);
    EXPECT_EQ(ParseIndex(test::ReadFile(file)).cells[0].size, kEmptyCellSize);
}

// ---- Not a regular file -----------------------------------------------------

// As the VKP file, and as the picture for Change Image.
TEST(NotARegularFile, APipeADirectoryOrADeviceIsRefusedWithoutWaiting)
{
    TempDir dir;
    const fs::path pipe = dir / "p";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path file = dir / "f.vkp";
    const Bytes demo = BuildDemoArchive();
    test::WriteFile(file, demo);
    for (const fs::path& path : {pipe, dir.Path(), fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        const std::string refusal = "Cannot open " + path.string() + ": it is not a regular file";
        DocumentState doc;
        for (const OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
            try {
                doc.OpenDocument(path, mode);
                ADD_FAILURE() << "opened";
            } catch (const VkpError& e) {
                EXPECT_EQ(std::string(e.what()), refusal);
            }
        }
        EXPECT_THROW(ReadWholeFile(DefaultIo(), path), VkpError);

        doc.OpenDocument(file);
        try {
            ChangeCellImage(doc, 0, path);
            ADD_FAILURE() << "changed";
        } catch (const VkpError& e) {
            EXPECT_NE(std::string(e.what()).find(refusal), std::string::npos) << e.what();
        }
        EXPECT_EQ(test::ReadFile(file), demo);
    }
}

// ---- Junk section offsets ---------------------------------------------------

// Edits add the change in size to both offsets as 32-bit words, whatever
// they held: a file whose offsets are junk opens (the walk finds the
// sections) and its edits give exactly these bytes.
TEST(JunkOffsets, EditsMoveThemAsWrappingWords)
{
    const Bytes demo = BuildDemoArchive();
    const ArchiveIndex index = ParseIndex(demo);
    const std::int32_t d = kEmptyCellSize - index.cells[0].size;
    const struct {
        const char* name;
        std::int32_t frames, choreography;
    } cases[] = {
        {"both 0", 0, 0},
        {"both -1", -1, -1},
        {"inside cell 0", 50, 60},
        {"at the ends of the range", INT32_MIN, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "junk.vkp";
        Bytes junk = demo;
        StoreI32(&junk[24], c.frames);
        StoreI32(&junk[28], c.choreography);
        test::WriteFile(file, junk);
        DocumentState doc;
        doc.OpenDocument(file);
        EmptyCell(doc, 0);

        const Bytes after = test::ReadFile(file);
        const auto wrapped = [d](std::int32_t v) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + static_cast<std::uint32_t>(d));
        };
        EXPECT_EQ(LoadI32(&after[24]), wrapped(c.frames));
        EXPECT_EQ(LoadI32(&after[28]), wrapped(c.choreography));
        // Everything after cell 0 comes through as it was.
        const std::size_t tail = demo.size() - index.CellOffset(1);
        EXPECT_TRUE(std::equal(after.end() - static_cast<std::ptrdiff_t>(tail), after.end(),
                               demo.end() - static_cast<std::ptrdiff_t>(tail)));
        // The frame rewrite still refuses offsets that are not where the sections lie.
        EXPECT_THROW(RewriteFrames(doc, 0, 1, 2, 3), VkpError);
    }
}

// ---- Owner, group and hard links ---------------------------------------------

TEST(RewrittenOwner, TheOwnerAndGroupAreKept)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs the superuser; run as root";
    TempDir dir;
    const fs::path file = dir / "f.vkp";
    test::WriteFile(file, BuildDemoArchive());
    ASSERT_EQ(::chown(file.c_str(), 1000, 1000), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    std::vector<std::string> warnings;
    DocumentState doc;
    doc.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });
    doc.OpenDocument(file);
    EmptyCell(doc, 4);  // cell 3 is empty already: emptying it would write nothing
    RewriteFrames(doc, 0, 1, 2, 3);

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 1000u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(warnings.empty());
}

// An I/O seam under which nobody may give a file away.
class NoChownIo : public IoOps {
public:
    int Fchown(int, uid_t, gid_t) override
    {
        errno = EPERM;
        return -1;
    }
};

TEST(RewrittenOwner, AnOwnerThatCannotBeKeptIsAWarning)
{
    TempDir dir;
    const fs::path file = dir / "f.vkp";
    test::WriteFile(file, BuildDemoArchive());
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // A file of someone else: made so as root, pretended through the seam otherwise.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), 1000, 1000), 0);
    }
    NoChownIo io;
    std::vector<std::string> warnings;
    DocumentState doc(io);
    doc.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });
    doc.OpenDocument(file);
    EmptyCell(doc, 4);  // cell 3 is empty already: emptying it would write nothing

    EXPECT_EQ(ParseIndex(test::ReadFile(file)).cells[4].size, kEmptyCellSize);
    if (!root) {
        EXPECT_TRUE(warnings.empty());  // the file was ours all along
        return;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], file.string() + " now belongs to user 0 and group 0 instead of user 1000 and group 1000 (" +
                               std::strerror(EPERM) + ")");
}

TEST(RewrittenOwner, SplittingHardLinksIsAWarning)
{
    TempDir dir;
    const fs::path file = dir / "f.vkp";
    const Bytes demo = BuildDemoArchive();
    test::WriteFile(file, demo);
    fs::create_hard_link(file, dir / "g.vkp");
    std::vector<std::string> warnings;
    DocumentState doc;
    doc.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });
    doc.OpenDocument(file);
    EmptyCell(doc, 4);  // cell 3 is empty already: emptying it would write nothing

    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              file.string() + " had 2 hard links: only this name shows the new content, the other names keep the old");
    EXPECT_EQ(test::ReadFile(dir / "g.vkp"), demo);
    // The file now has one name: the next edit has nothing to warn about.
    warnings.clear();
    EmptyCell(doc, 0);
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace vkp
