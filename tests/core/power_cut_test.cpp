// A power cut at any step of any rewrite: the steps of each kind of rewrite
// are recorded once (see PowerCutRecorder), and for every point where the
// power could fail, everything the disk could then hold is worked out: the
// file's name must lead to its old bytes or its new ones, never anything
// else, and to the new ones once the rewrite has returned. With blocks
// shared, with plain copies and with the copy done by reading and writing.
// And the same harness catches a rewrite that skips the flush.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bitmap_fixture.h"
#include "document/atomic_file.h"
#include "document/cell_files.h"
#include "document/document_state.h"
#include "document/export_name.h"
#include "document/frame_list.h"
#include "document/import_all.h"
#include "document/edit_builders.h"
#include "faulty_io.h"
#include "power_cut_io.h"
#include "sharing_io.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

enum class Copying { Kernel, SharedBlocks, ReadAndWrite };

struct Kind {
    const char* name;
    std::function<void(DocumentState&)> run;
};

class PowerCut : public ::testing::TestWithParam<Copying> {
protected:
    void SetUp() override
    {
        // Cells larger than a block, so that shared blocks come before the
        // changed ones.
        test::VkpBuilder b;
        std::mt19937 rng(11);
        for (int i = 0; i < 12; ++i) {
            Bytes data(1500);
            for (auto& x : data) x = static_cast<std::uint8_t>(rng());
            b.AddCell({i, 0, 30, 40, i % 2}, std::move(data));
        }
        for (int f = 0; f < 6; ++f) b.AddFrame({f, {}, f, f, f, 0});
        old = b.Build();
        fs::create_directory(dir / "out");
        test::WriteFile(picture, test::BitmapFileOf(test::RandomPicture(23, 17, 7)));
        test::WriteFile(ExportFileName(dir / "out" / "pic", 5, PictureFormat::Bmp),
                        test::BitmapFileOf(test::RandomPicture(9, 30, 8)));
        fs::create_directory(folder);
    }

    IoOps& Inner()
    {
        faulty.copyErrno = ENOSYS;
        faulty.failCloneErrno = EOPNOTSUPP;
        switch (GetParam()) {
        case Copying::SharedBlocks: return sharing;
        case Copying::ReadAndWrite: return faulty;
        case Copying::Kernel: break;
        }
        return DefaultIo();
    }

    // Every power cut during kind: old or new bytes only.
    void Check(const Kind& kind, const Bytes& before)
    {
        SCOPED_TRACE(kind.name);
        test::WriteFile(path, before);
        test::PowerCutRecorder recorder(Inner(), path, before);
        {
            DocumentState doc(recorder);
            doc.OpenDocument(path);
            kind.run(doc);
        }
        const Bytes after = test::ReadFile(path);
        ASSERT_NE(after, before);
        for (std::size_t k = 0; k <= recorder.Steps(); ++k) {
            for (const auto& content : recorder.AfterPowerCut(k)) {
                EXPECT_TRUE(content == before || content == after)
                    << "after step " << k << " of " << recorder.Steps() << ": "
                    << (content ? std::to_string(content->size()) + " bytes" : std::string("no file"));
            }
        }
        EXPECT_EQ(recorder.AfterPowerCut(recorder.Steps()), (std::set<std::optional<Bytes>>{after}));
        EXPECT_EQ(recorder.AfterPowerCut(0), (std::set<std::optional<Bytes>>{before}));
    }

    test::TempDir dir;
    fs::path folder = dir / "archive";
    fs::path path = folder / "t.vkp";
    fs::path picture = dir / "p.bmp";
    Bytes old;
    test::SharingIo sharing;
    test::FaultyIo faulty;
};

TEST_P(PowerCut, EveryStepOfEveryRewriteLeavesTheOldFileOrTheNew)
{
    const Kind kinds[] = {
        {"replace", [&](DocumentState& d) { ChangeCellImage(d, 3, picture); }},
        {"empty", [](DocumentState& d) { EmptyCell(d, 7); }},
        {"set-frames",
         [](DocumentState& d) {
             ApplyEdit(d, FrameListEdit(d, ParseFrameList("0 = 3 4\n1 5 = 6\n5 1 1 1\n", "list"), "list"));
         }},
        {"import-all", [&](DocumentState& d) { ApplyEdit(d, PlanImportAll(d, dir / "out" / "pic").edit); }},
    };
    for (const Kind& kind : kinds) Check(kind, old);

    // The undo of an edit that changed the file's length.
    test::WriteFile(path, old);
    DocumentEdit undo;
    {
        DocumentState doc;
        doc.OpenDocument(path);
        undo = EmptyCell(doc, 2);
    }
    Check({"undo", [&](DocumentState& d) { ApplyEdit(d, undo); }}, test::ReadFile(path));
}

INSTANTIATE_TEST_SUITE_P(Copies, PowerCut,
                         ::testing::Values(Copying::Kernel, Copying::SharedBlocks, Copying::ReadAndWrite),
                         [](const auto& info) {
                             switch (info.param) {
                             case Copying::SharedBlocks: return std::string("SharedBlocks");
                             case Copying::ReadAndWrite: return std::string("ReadAndWrite");
                             case Copying::Kernel: break;
                             }
                             return std::string("Kernel");
                         });

TEST(PowerCutHarness, CatchesACommitThatSkipsTheFlush)
{
    test::TempDir dir;
    const fs::path path = dir / "t.vkp";
    const Bytes before(5000, 1), after(7000, 2);
    test::WriteFile(path, before);
    test::PowerCutRecorder recorder(DefaultIo(), path, before);
    {
        AtomicFileWriter writer(recorder, path);
        writer.Write(after);
        writer.Commit(std::nullopt, AtomicFileWriter::Flush::Skip);
    }
    bool torn = false;
    for (std::size_t k = 0; k <= recorder.Steps(); ++k)
        for (const auto& content : recorder.AfterPowerCut(k)) torn = torn || (content != before && content != after);
    EXPECT_TRUE(torn);
}

}  // namespace
}  // namespace vkp
