// The editor's main window on a file of 100,000 cells and 100,000 frames,
// on Qt's offscreen platform. Times are wall-clock.
//
//   ListFillAtOpen             what the window does with its lists when a
//                              document has been opened: every list anew
//                              from the index, laid out and painted
//   ListUpdateAfterEdit        what it does with them after an edit of one
//                              cell and one frame: the two changed rows,
//                              the selections set as after Remove Image,
//                              laid out and painted
//   EditorOpen                 Open of the file in the window: open, index,
//                              lists, picture cleared, painted
//   VkptoolCellsAndFrames      `vkptool cells FILE` and `vkptool frames FILE`
//                              one after the other, output thrown away
//
// Run with --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/vkp_format.h"
#include "document/document_state.h"
#include "document/list_lines.h"
#include "tool_runner.h"
#include "ui/cell_pictures.h"
#include "ui/edit_session.h"
#include "ui/list_box.h"
#include "ui/main_window.h"
#include "ui/user_dialogs.h"

namespace vkp::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 100'000;
constexpr int kEdited = 50'000;  // the row edited, selected and in view

fs::path DataFile() { return fs::path(VKP_BENCH_DATA_DIR) / "many_records.vkp"; }

// 100,000 small cells (every fourth one empty) and as many frames.
void WriteManyRecords(const fs::path& path)
{
    std::vector<std::uint8_t> out(FileHeader::kSize);
    auto put = [&out](const auto& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
    put(Encode(SectionHeader{0, kRecords, 0}));
    for (int i = 0; i < kRecords; ++i) {
        if (i % 4 == 3) {
            put(Encode(CellHeader{i, kEmptyCellSize, 0, 2, 0}));
            out.push_back(kCellTerminator);
            continue;
        }
        // Two lines of two pixels, each one repeat packet.
        const std::vector<std::uint8_t> data = {8, 0, 0, 0, 10, 0, 0, 0, 0x03, static_cast<std::uint8_t>(i),
                                                0x03, static_cast<std::uint8_t>(i >> 8), kCellTerminator};
        put(Encode(CellHeader{i, static_cast<std::int32_t>(data.size()), 2, 2, i % 2}));
        put(data);
    }
    const auto framesAt = static_cast<std::int32_t>(out.size());
    put(Encode(SectionHeader{0, kRecords, 0}));
    for (int f = 0; f < kRecords; ++f) {
        FrameRecord frame;
        frame.id = f;
        frame.cell = f;
        frame.x = -(f % 50);
        frame.y = f % 70;
        put(Encode(frame));
    }
    const auto choreographyAt = static_cast<std::int32_t>(out.size());
    put(Encode(SectionHeader{0, 0, 0}));
    FileHeader header;
    header.framesOffset = framesAt;
    header.choreographyOffset = choreographyAt;
    const auto head = Encode(header);
    std::copy(head.begin(), head.end(), out.begin());
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

class NoDialogs final : public UserDialogs {
public:
    std::optional<QString> OpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QString> SaveFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override
    {
        return {};
    }
    void ShowError(QWidget*, const QString& title, const QString& message) override
    {
        throw std::runtime_error((title + ": " + message).toStdString());
    }
    bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<Shift> AskShift(QWidget*, const QString&) override { return {}; }
    bool AskToProceed(QWidget*, const QString&, const QString&, const QString&) override { return false; }
};

// The window, shown on its cells page with the file open.
struct Editor {
    DocumentState doc;
    NoDialogs dialogs;
    EditSession session{doc};
    CellPictures pictures{doc};
    TForm1 window{doc, dialogs, session, pictures};

    Editor()
    {
        window.show();
        window.findChild<QTabWidget*>("TabbedNotebook1")->setCurrentIndex(0);
        if (!window.OpenFile(QString::fromStdString(DataFile().string())))
            throw std::runtime_error("the window did not open the file");
        Settle();
    }
    ListBox* Cells() const { return window.findChild<ListBox*>("ListBox1"); }
    // Lays out and paints what is pending.
    static void Settle() { QApplication::processEvents(); }
};

// Made at first use and let go before the application object goes.
std::unique_ptr<Editor>& EditorSlot()
{
    static std::unique_ptr<Editor> editor;
    return editor;
}

Editor& TheEditor()
{
    if (!EditorSlot()) EditorSlot() = std::make_unique<Editor>();
    return *EditorSlot();
}

void BM_ListFillAtOpen(benchmark::State& state)
{
    Editor& e = TheEditor();
    for (auto _ : state) {
        e.window.OnDocumentOpened(e.doc);
        Editor::Settle();
    }
    if (e.Cells()->count() != kRecords) state.SkipWithError("the cell list lost rows");
}

void BM_ListUpdateAfterEdit(benchmark::State& state)
{
    Editor& e = TheEditor();
    e.window.SelectLine(ListKind::Cells, kEdited);
    e.Cells()->scrollTo(e.Cells()->model()->index(kEdited, 0));
    Editor::Settle();
    for (auto _ : state) {
        e.window.OnCellsChanged(e.doc, kEdited, kEdited);
        e.window.OnFramesChanged(e.doc, kEdited, kEdited);
        e.window.SelectLine(ListKind::Cells, kEdited);
        e.window.SelectLine(ListKind::Frames, kEdited);
        e.window.SelectLine(ListKind::Choreography, -1);
        Editor::Settle();
    }
    if (e.Cells()->Text(kEdited) != QString::fromStdString(ListLine(e.doc.index, ListKind::Cells, kEdited)))
        state.SkipWithError("the cell list shows another line");
}

void BM_EditorOpen(benchmark::State& state)
{
    Editor& e = TheEditor();
    const QString path = QString::fromStdString(DataFile().string());
    for (auto _ : state) {
        if (!e.window.OpenFile(path)) state.SkipWithError("the window did not open the file");
        Editor::Settle();
    }
}

void BM_VkptoolCellsAndFrames(benchmark::State& state)
{
    const std::string file = DataFile().string();
    ToolRunner& runner = ToolRunner::Instance();
    for (auto _ : state) {
        runner.PeakMemoryOf({VKP_VKPTOOL_PATH, "cells", file});
        runner.PeakMemoryOf({VKP_VKPTOOL_PATH, "frames", file});
    }
}

}  // namespace
}  // namespace vkp::bench

int main(int argc, char** argv)
{
    vkp::bench::ToolRunner::Start();  // before anything large is made
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vkp::bench::WriteManyRecords(vkp::bench::DataFile());
    for (auto* b : {benchmark::RegisterBenchmark("ListFillAtOpen", vkp::bench::BM_ListFillAtOpen),
                    benchmark::RegisterBenchmark("ListUpdateAfterEdit", vkp::bench::BM_ListUpdateAfterEdit),
                    benchmark::RegisterBenchmark("EditorOpen", vkp::bench::BM_EditorOpen),
                    benchmark::RegisterBenchmark("VkptoolCellsAndFrames", vkp::bench::BM_VkptoolCellsAndFrames)})
        b->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    vkp::bench::EditorSlot().reset();
    benchmark::Shutdown();
    return 0;
}
