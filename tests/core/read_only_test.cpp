// Read-only documents: a file this process may not write opens for looking
// and exporting, and every edit is refused with the file untouched, also
// where its folder would allow the rename an edit uses.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/archive_index.h"
#include "document/document_state.h"
#include "document/edit_builders.h"
#include "base/vkp_error.h"
#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/cell_files.h"
#include "examples/demo_archive.h"
#include "faulty_io.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

using test::FolderEntries;

struct Edit {
    const char* name;
    std::function<void(DocumentState&, const fs::path& folder)> run;
};

const std::vector<Edit>& Edits()
{
    static const std::vector<Edit> edits = {
        {"Remove Image", [](DocumentState& d, const fs::path&) { EmptyCell(d, 0); }},
        {"Change Image (packed)",
         [](DocumentState& d, const fs::path&) {
             ReplaceCell(d, 0, PackCell(test::BitmapFileOf(test::RandomPicture(4, 4, 2)), 0, d.index.cells[0].flags));
         }},
        {"Change Image (bitmap file)",
         [](DocumentState& d, const fs::path& folder) {
             ChangeCellImage(d, 0, folder / "pic.bmp");
         }},
        {"frame", [](DocumentState& d, const fs::path&) { RewriteFrames(d, 0, 1, 2, 3); }},
    };
    return edits;
}

// Opened as the editor opens it, a file that may not be written is a
// read-only document: it lists, previews and exports as a writable one, and
// refuses every edit. Opened for editing, as vkptool's edits open it, it is
// refused outright.
void ExpectReadOnly(IoOps& io, const fs::path& file, const fs::path& exports)
{
    const Bytes before = test::ReadFile(file);
    const std::string readOnly = file.string() + " is read-only";
    test::WriteFile(exports / "pic.bmp", test::BitmapFileOf(test::RandomPicture(4, 4, 2)));
    std::array<std::vector<std::string>, 3> writableLines;
    {
        DocumentState writable;  // what a writable copy shows
        const fs::path copy = exports / "copy.vkp";
        test::WriteFile(copy, before);
        writable.OpenDocument(copy, OpenMode::ReadOnly);
        writableLines = test::AllLines(writable);
        fs::remove(copy);
    }

    DocumentState refused(io);
    try {
        refused.OpenDocument(file, OpenMode::ReadWrite);
        ADD_FAILURE() << "opened for editing";
    } catch (const VkpError& e) {
        EXPECT_EQ(std::string(e.what()), readOnly);
    }
    EXPECT_FALSE(refused.IsOpen());

    for (const OpenMode mode : {OpenMode::AsPermitted, OpenMode::ReadOnly}) {
        DocumentState doc(io);
        doc.OpenDocument(file, mode);
        EXPECT_TRUE(doc.IsReadOnly());
        EXPECT_EQ(test::AllLines(doc), writableLines);
        EXPECT_TRUE(PreviewCell(doc, 0));
        EXPECT_TRUE(ExtractCell(doc, 0, exports / "one.bmp"));
        EXPECT_GT(ExtractAll(doc, exports / "all.bmp", nullptr).written, 0);

        const std::vector<std::string> entries = FolderEntries(file.parent_path());
        for (const Edit& edit : Edits()) {
            SCOPED_TRACE(edit.name);
            try {
                edit.run(doc, exports);
                ADD_FAILURE() << "not refused";
            } catch (const VkpError& e) {
                EXPECT_EQ(std::string(e.what()), readOnly);
            }
            EXPECT_EQ(test::ReadFile(file), before);
            EXPECT_EQ(FolderEntries(file.parent_path()), entries);
            EXPECT_TRUE(doc.IsOpen());
        }
    }
}

TEST(ReadOnlyDocument, AFileWithoutWritePermissionInAWritableFolder)
{
    // The permission check fails through the seam, as it does for a user
    // that is not root on a file of mode 0444.
    TempDir dir;
    const fs::path file = dir / "demo.vkp";
    test::WriteFile(file, BuildDemoArchive());
    test::FaultyIo io;
    io.accessErrno = EACCES;
    ExpectReadOnly(io, file, dir.Path());
}

TEST(ReadOnlyDocument, AFileOfMode0444IsReadOnlyEvenForTheSuperuser)
{
    TempDir dir;
    const fs::path file = dir / "demo.vkp";
    test::WriteFile(file, BuildDemoArchive());
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ExpectReadOnly(DefaultIo(), file, dir.Path());
}

TEST(ReadOnlyDocument, AWritableFileOpensForEditing)
{
    TempDir dir;
    const fs::path file = dir / "demo.vkp";
    test::WriteFile(file, BuildDemoArchive());
    DocumentState doc;
    doc.OpenDocument(file, OpenMode::AsPermitted);
    EXPECT_FALSE(doc.IsReadOnly());
    EmptyCell(doc, 0);
    EXPECT_EQ(ParseIndex(test::ReadFile(file)).cells[0].size, kEmptyCellSize);
    doc.OpenDocument(file, OpenMode::ReadOnly);
    EXPECT_TRUE(doc.IsReadOnly());
}

// A file system mounted read-only, for as long as the test runs.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const fs::path& at, const Bytes& demo) : at_(at)
    {
        fs::create_directory(at_);
        if (::mount("vkp-test", at_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            error_ = errno;
            return;
        }
        mounted_ = true;
        test::WriteFile(at_ / "demo.vkp", demo);
        if (::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) error_ = errno;
    }
    ~ReadOnlyMount()
    {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    int Error() const { return error_; }

private:
    fs::path at_;
    bool mounted_ = false;
    int error_ = 0;
};

TEST(ReadOnlyDocument, AFileOnAReadOnlyMount)
{
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs the superuser; run as root";
    TempDir dir;
    const ReadOnlyMount mount(dir / "ro", BuildDemoArchive());
    if (mount.Error() != 0)
        GTEST_SKIP() << "cannot mount a read-only file system here: " << std::strerror(mount.Error());
    ExpectReadOnly(DefaultIo(), dir / "ro" / "demo.vkp", dir.Path());
}

}  // namespace
}  // namespace vkp
