// The edit path: any file that opens, then a short sequence of edits
// (Change Image, Remove Image, the frame editor's OK) on it, each through
// the document as the editor and vkptool run them, on a real file. Never a
// crash or sanitizer report; an edit that succeeds leaves a file that reads
// back as the document now holds it; one that fails leaves the file as it
// was and the document open on it.
//
// Input: byte 0 gives the count of edits (0 to 4); then 8 bytes per edit;
// the rest is the VKP file. An edit's bytes:
//   0: kind (0 Change Image, 1 Remove Image, 2 frame)   1: cell or frame, signed
//   Change Image: 2 width-1 (0..15), 3 height-1 (0..15), 4..7 picture seed
//   frame: 2 cell (signed byte), 3..4 x, 5..6 y (signed 16-bit, little-endian)
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/archive_index.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/edit_builders.h"
#include "base/vkp_error.h"
#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "fuzz_check.h"
#include "test_support.h"

using namespace vkp;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kEditBytes = 8;
constexpr int kMaxEdits = 4;

// Real files, but no flushes to disk: the fuzzer would wait on the disk.
class NoFlushIo : public IoOps {
public:
    int Fsync(int) override { return 0; }
    int StartWriteback(int, off_t, off_t) override { return 0; }
};

// The folder's name, kept where it outlives every static object, so that
// the folder can be removed at exit (libFuzzer ends its runs through exit()).
char workFolderName[4096];

void RemoveWorkFolder()
{
    std::error_code ec;
    fs::remove_all(workFolderName, ec);
}

const fs::path& WorkFolder()
{
    static const fs::path folder = [] {
        const fs::path shm = "/dev/shm";
        const std::string templ =
            ((fs::is_directory(shm) ? shm : fs::temp_directory_path()) / "vkp-fuzz-XXXXXX").string();
        FUZZ_CHECK(templ.size() < sizeof workFolderName);
        std::memcpy(workFolderName, templ.c_str(), templ.size() + 1);
        FUZZ_CHECK(::mkdtemp(workFolderName) != nullptr);
        std::atexit(RemoveWorkFolder);
        return fs::path(workFolderName);
    }();
    return folder;
}

std::int16_t I16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

// Runs one edit; returns its inverse when it succeeded.
std::optional<DocumentEdit> Edit(DocumentState& doc, const std::uint8_t* e)
{
    DocumentEdit undo;
    const int target = static_cast<std::int8_t>(e[1]);
    try {
        switch (e[0] % 3) {
        case 0: {
            const std::int32_t width = 1 + e[2] % 16, height = 1 + e[3] % 16;
            const std::uint32_t seed = e[4] | (e[5] << 8) | (e[6] << 16) | (std::uint32_t(e[7]) << 24);
            const std::int32_t flags =
                target >= 0 && target < doc.index.CellCount() ? doc.index.cells[std::size_t(target)].flags : 0;
            const PackedCell packed =
                PackCell(test::BitmapFileOf(test::RandomPicture(width, height, seed)), target, flags);
            undo = ReplaceCell(doc, target, packed);
            const CellHeader& cell = doc.index.cells[std::size_t(target)];
            FUZZ_CHECK(cell.width == width && cell.height == height && cell.size == packed.header.size);
            break;
        }
        case 1:
            undo = EmptyCell(doc, target);
            FUZZ_CHECK(doc.index.cells[std::size_t(target)].size == kEmptyCellSize);
            break;
        default: {
            const std::int32_t cell = static_cast<std::int8_t>(e[2]);
            const std::int32_t x = I16(e + 3), y = I16(e + 5);
            undo = RewriteFrames(doc, target, cell, x, y);
            const FrameRecord& f = doc.index.frames[std::size_t(target)];
            FUZZ_CHECK(f.cell == cell && f.x == x && f.y == y);
            break;
        }
        }
    } catch (const FileChangedError&) {
        FUZZ_CHECK(false);  // nobody else touches the file
    } catch (const VkpError&) {
        return std::nullopt;
    }
    return undo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int edits = data[0] % (kMaxEdits + 1);
    const std::size_t scriptBytes = 1 + std::size_t(edits) * kEditBytes;
    if (size < scriptBytes) return 0;
    const std::span<const std::uint8_t> file(data + scriptBytes, size - scriptBytes);

    const fs::path path = WorkFolder() / "edited.vkp";
    test::WriteFile(path, file);
    NoFlushIo io;
    DocumentState doc(io);
    try {
        doc.OpenDocument(path);
    } catch (const VkpError&) {
        return 0;
    }

    std::vector<std::uint8_t> before(file.begin(), file.end());
    for (int k = 0; k < edits; ++k) {
        const std::optional<DocumentEdit> undo = Edit(doc, data + 1 + std::size_t(k) * kEditBytes);
        const bool done = undo.has_value();
        // Either way the document is open on what the file holds.
        FUZZ_CHECK(doc.IsOpen());
        const std::vector<std::uint8_t> after = test::ReadFile(path);
        if (!done) {
            FUZZ_CHECK(after == before);
            continue;
        }
        // Every successful rewrite reopens: the file reads back as the index held.
        const ArchiveIndex reread = ParseIndex(after);
        FUZZ_CHECK(reread.CellCount() == doc.index.CellCount() && reread.FrameCount() == doc.index.FrameCount() &&
                   reread.ChoreographyCount() == doc.index.ChoreographyCount());
        for (int i = 0; i < reread.CellCount(); ++i)
            FUZZ_CHECK(reread.CellOffset(std::size_t(i)) == doc.index.CellOffset(std::size_t(i)));
        FUZZ_CHECK(doc.FileSize() == after.size());
        // Its inverse gives the earlier bytes back, and the inverse of that
        // the later ones again.
        const DocumentEdit redo = ApplyEdit(doc, *undo);
        FUZZ_CHECK(test::ReadFile(path) == before);
        ApplyEdit(doc, redo);
        FUZZ_CHECK(test::ReadFile(path) == after);
        before = after;
    }
    // Nothing of ours is left beside the file.
    for (const auto& entry : fs::directory_iterator(WorkFolder()))
        FUZZ_CHECK(entry.path().filename() == "edited.vkp");
    return 0;
}
