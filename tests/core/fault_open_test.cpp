// Damaged files: every cut of the demo file, and every header byte of it
// changed to a few telling values, go through everything the editor does
// with a file (open, preview each cell, extract all, grid each record).
// Nothing may crash or read outside the file, and every refusal is a
// VkpError that says where the file is damaged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "document/archive_index.h"
#include "document/choreography_grid.h"
#include "document/document_state.h"
#include "document/layout_check.h"
#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/cell_files.h"
#include "fault_support.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using test::AllLines;
using test::TempDir;

TEST(DamagedFiles, EveryPrefixOfTheDemoFileOpensOnlyWhenItHoldsTheWholeIndex)
{
    const auto demo = test::DemoFileBytes();
    const ArchiveIndex full = ParseIndex(demo);
    const auto pieces = test::IndexPieces(full);
    ASSERT_EQ(pieces.back().second, full.endOfRecords);

    TempDir dir;
    const fs::path path = dir / "demo.vkp";
    test::WriteFile(path, demo);
    std::array<std::vector<std::string>, 3> fullLines;
    {
        DocumentState doc;
        doc.OpenDocument(path);
        fullLines = AllLines(doc);
    }

    // Cut from the end, one byte at a time, down to nothing.
    std::size_t opened = 0, refused = 0;
    for (std::uint64_t length = demo.size() + 1; length-- > 0;) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
        DocumentState doc;
        try {
            doc.OpenDocument(path);
            ++opened;
            EXPECT_GE(length, full.endOfRecords) << "a cut file opened at length " << length;
            EXPECT_EQ(AllLines(doc), fullLines) << "length " << length;
        } catch (const VkpError& e) {
            ++refused;
            EXPECT_LT(length, full.endOfRecords) << "a whole index refused at length " << length << ": " << e.what();
            EXPECT_FALSE(doc.IsOpen());
            // The refusal names the file and the start of the first record cut short.
            const std::string message = e.what();
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
            EXPECT_NE(message.find("runs past the end of the file"), std::string::npos) << message;
            const auto cut = std::find_if(pieces.begin(), pieces.end(), [&](const test::Stretch& p) {
                return p.second > length;
            });
            ASSERT_NE(cut, pieces.end());
            EXPECT_EQ(e.offset(), cut->first) << message;
            EXPECT_EQ(e.path(), path);
        }
    }
    EXPECT_EQ(opened + refused, demo.size() + 1);
    EXPECT_EQ(opened, demo.size() - full.endOfRecords + 1);
    std::printf("[  FIGURES ] prefixes tried: %zu (opened %zu, refused %zu)\n", opened + refused, opened, refused);
}

// What one damaged file did.
struct Outcome {
    bool opened = false;
    int previews = 0, previewErrors = 0;
    int extracted = 0, extractErrors = 0;
    std::size_t gridRows = 0;
};

class DamagedHeaders : public ::testing::Test {
protected:
    // Runs every command on bytes: over memory first, where any read past
    // the end of the copy shows under the sanitizers, then through the
    // document on a file as the editor works.
    Outcome Exercise(const std::vector<std::uint8_t>& bytes)
    {
        Outcome outcome;
        bool parsed = false;
        try {
            const ArchiveIndex index = ParseIndex(bytes);
            parsed = true;
            for (int i = 0; i < index.CellCount(); ++i) {
                const CellHeader& cell = index.cells[static_cast<std::size_t>(i)];
                if (IsEmptyCell(cell)) continue;
                try {
                    (void)UnpackCellToBitmap(cell, index.CellData(bytes, i));
                } catch (const VkpError& e) {
                    EXPECT_NE(std::string(e.what()), "");
                }
            }
        } catch (const VkpError& e) {
            EXPECT_TRUE(e.offset().has_value()) << e.what();
        }
        for (const LayoutProblem& p : CheckLayout(bytes)) EXPECT_FALSE(p.message.empty());

        // Each file and each bitmap is written afresh rather than over the
        // last one, which some file systems would push to the disk first.
        fs::remove(path);
        test::WriteFile(path, bytes);
        DocumentState doc(io);
        try {
            doc.OpenDocument(path);
            outcome.opened = true;
        } catch (const VkpError& e) {
            EXPECT_TRUE(e.offset().has_value()) << e.what();
        }
        EXPECT_EQ(outcome.opened, parsed);
        if (!outcome.opened) return outcome;

        for (int i = 0; i < doc.index.CellCount(); ++i) {
            fs::remove(doc.previewPath);
            try {
                if (PreviewCell(doc, i)) ++outcome.previews;
            } catch (const VkpError& e) {
                ++outcome.previewErrors;
                EXPECT_NE(std::string(e.what()), "");
            }
        }
        fs::remove_all(out);
        fs::create_directory(out);
        const ExtractSummary s = ExtractAll(doc, out / "cell.bmp", [&](const ExtractEvent& e) {
            if (!e.written && !e.error.empty()) ++outcome.extractErrors;
            return true;
        });
        EXPECT_FALSE(s.stopped);
        EXPECT_EQ(s.failed, outcome.extractErrors);
        EXPECT_EQ(s.written, outcome.previews);  // the same cells unpack either way
        outcome.extracted = s.written;
        for (std::size_t j = 0; j < doc.index.choreography.size(); ++j)
            outcome.gridRows += ChoreographyGridRows(doc.index.choreography[j], doc.index.payloads[j]).size();
        return outcome;
    }

    TempDir dir;
    fs::path path = dir / "demo.vkp";
    fs::path out = dir / "out";
    test::NoFlushIo io;
};

TEST_F(DamagedHeaders, EveryHeaderByteChangedIsReadOrRefusedWithAMessage)
{
    const auto demo = test::DemoFileBytes();
    const ArchiveIndex index = ParseIndex(demo);

    const Outcome sound = Exercise(demo);
    ASSERT_TRUE(sound.opened);
    EXPECT_EQ(sound.previewErrors + sound.extractErrors, 0);
    EXPECT_EQ(sound.previews, index.CellCount() - 1);  // all but the one empty cell

    std::size_t variants = 0, opened = 0, unpackRefusals = 0;
    for (const auto& [begin, end] : test::HeaderStretches(index)) {
        for (std::uint64_t at = begin; at < end; ++at) {
            for (const std::uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
                if (demo[at] == value) continue;
                auto bytes = demo;
                bytes[at] = value;
                SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
                const Outcome o = Exercise(bytes);
                ++variants;
                if (o.opened) ++opened;
                if (o.previewErrors > 0) ++unpackRefusals;
                if (HasFailure()) return;  // one damaged file tells the story
            }
        }
    }
    EXPECT_GT(opened, 0u);
    EXPECT_LT(opened, variants);
    EXPECT_GT(unpackRefusals, 0u);
    std::printf("[  FIGURES ] header bytes changed: %zu files (opened %zu, of which %zu refused a cell)\n", variants,
                opened, unpackRefusals);
}

}  // namespace
}  // namespace vkp
