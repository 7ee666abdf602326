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
// The gallery on a file of 100,000 sprite cells of 16..40 pixels a side
// (64 distinct pictures) and 100,000 frames, in a 1000 x 720 window at 1x:
//
//   GalleryFirstScreen         the pictures of a screen not yet decoded: a
//                              paint with placeholders, the decoding, and
//                              the paint of the arrived pictures
//   GalleryPaintDecoded        a paint of the same screen, every picture
//                              already decoded (the peer of the line above);
//                              both count the GUI thread's CPU time per
//                              iteration (gui_thread_cpu_ms)
//   GalleryOpenFirstScreen     the gallery told of a newly opened document
//                              (counts, rows, layout) up to its first
//                              screen painted with every picture
//   GalleryScrollToEnd         from the first cell to the last a page at a
//                              time, decoding as it goes; counters: the
//                              longest single paint (max_paint_ms) against
//                              a frame at 60 per second (paint_budget_ms),
//                              and the bytes the thumbnail cache holds at
//                              the end against its bound (cache_MiB,
//                              bound_MiB)
//
// The main window on that file:
//
//   GalleryWindowOpen          Open with the gallery page shown, up to its
//                              first screen painted with every picture
//   EditorOpenPlusPaint        its peer: Open with the cells page shown,
//                              then a paint of the same gallery screen
//                              whose pictures are decoded already
//
// Run with --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/vkp_format.h"
#include "document/document_state.h"
#include "document/list_lines.h"
#include "bench_bitmap.h"
#include "tool_runner.h"
#include "ui/cell_pictures.h"
#include "ui/edit_session.h"
#include "ui/gallery_model.h"
#include "ui/gallery_view.h"
#include "ui/list_box.h"
#include "ui/main_window.h"
#include "ui/user_dialogs.h"

namespace vkp::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 100'000;
constexpr int kEdited = 50'000;  // the row edited, selected and in view

fs::path DataFile() { return fs::path(VKP_BENCH_DATA_DIR) / "many_records.vkp"; }

// A file of 100,000 cells, whose header and data putCell appends for each
// position, and as many frames; frameOf fills in frame f.
template <class PutCell, class FrameOf>
void WriteRecords(const fs::path& path, PutCell putCell, FrameOf frameOf)
{
    std::vector<std::uint8_t> out(FileHeader::kSize);
    auto put = [&out](const auto& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
    put(Encode(SectionHeader{0, kRecords, 0}));
    for (int i = 0; i < kRecords; ++i) putCell(i, out);
    const auto framesAt = static_cast<std::int32_t>(out.size());
    put(Encode(SectionHeader{0, kRecords, 0}));
    for (int f = 0; f < kRecords; ++f) put(Encode(frameOf(f)));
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

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// 100,000 small cells (every fourth one empty) and as many frames.
void WriteManyRecords(const fs::path& path)
{
    WriteRecords(
        path,
        [](int i, std::vector<std::uint8_t>& out) {
            if (i % 4 == 3) {
                Append(out, Encode(CellHeader{i, kEmptyCellSize, 0, 2, 0}));
                out.push_back(kCellTerminator);
                return;
            }
            // Two lines of two pixels, each one repeat packet.
            const std::vector<std::uint8_t> data = {8, 0, 0, 0, 10, 0, 0, 0, 0x03, static_cast<std::uint8_t>(i),
                                                    0x03, static_cast<std::uint8_t>(i >> 8), kCellTerminator};
            Append(out, Encode(CellHeader{i, static_cast<std::int32_t>(data.size()), 2, 2, i % 2}));
            Append(out, data);
        },
        [](int f) {
            FrameRecord frame;
            frame.id = f;
            frame.cell = f;
            frame.x = -(f % 50);
            frame.y = f % 70;
            return frame;
        });
}

fs::path GalleryFile() { return fs::path(VKP_BENCH_DATA_DIR) / "gallery_cells.vkp"; }

// 100,000 sprite cells (64 distinct pictures of 16..40 pixels a side, half
// of them column-major), frame f using cell 3f modulo the cell count.
void WriteGalleryCells(const fs::path& path)
{
    constexpr int kDistinct = 64;
    std::vector<std::vector<std::uint8_t>> distinct;
    for (int k = 0; k < kDistinct; ++k) {
        const auto ku = static_cast<std::size_t>(k);
        distinct.push_back(MakeCellBytes(MakeSpritePicture(16 + (ku * 7) % 25, 16 + (ku * 13) % 25, kDefaultSeed + ku),
                                         0, k % 2 == 1 ? kColumnMajorFlag : 0));
    }
    WriteRecords(
        path,
        [&distinct](int i, std::vector<std::uint8_t>& out) {
            std::vector<std::uint8_t>& cell = distinct[static_cast<std::size_t>(i % kDistinct)];
            StoreI32(cell.data(), i);  // the cell's id: its position
            Append(out, cell);
        },
        [](int f) {
            FrameRecord frame;
            frame.id = f;
            frame.cell = static_cast<std::int32_t>((3 * std::int64_t{f}) % kRecords);
            return frame;
        });
}

class NoDialogs final : public UserDialogs {
public:
    std::optional<QString> OpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QString> SaveFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override
    {
        return {};
    }
    std::optional<QString> ChooseFileName(QWidget*, const QString&, const QString&, const QString&,
                                          const QString&) override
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
    QStringList OpenFileNames(QWidget*, const QString&, const QString&) override { return {}; }
    UsedCells AskUsedCells(QWidget*, const QString&, const QString&, int, const std::vector<int>&, int) override
    {
        return {};
    }
    vkp::KeepOrMap AskKeepOrMap(QWidget*, const QString&, const QString&) override { return vkp::KeepOrMap::Cancel; }
    std::optional<vkp::Anchor> AskAnchor(QWidget*, const QString&, const QString&) override { return {}; }
    int AskChoice(QWidget*, const QString&, const QString&, const QStringList&) override { return -1; }
    std::optional<ExternalProgram> AskExternalProgram(QWidget*, const ExternalProgram&) override { return {}; }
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
template <class T>
std::unique_ptr<T>& Slot()
{
    static std::unique_ptr<T> made;
    return made;
}

template <class T>
T& The()
{
    if (!Slot<T>()) Slot<T>() = std::make_unique<T>();
    return *Slot<T>();
}

// Runs the event loop (sleeping while nothing happens) until every picture
// view shows has arrived, then lets the view paint them.
bool ScreenReady(const GalleryView& view)
{
    if (view.Model()->Busy()) return false;
    const auto [first, last] = view.ShownRows();
    if (first < 0) return false;
    for (int r = first; r <= last; ++r)
        if (view.Model()->index(r).data(GalleryModel::StateRole).toInt() == GalleryModel::Pending) return false;
    return true;
}

void WaitForScreen(const GalleryView& view)
{
    QTimer wake;
    wake.start(1);
    while (!ScreenReady(view)) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

// Two main windows on the gallery file: one on its gallery page, one on its
// cells page.
struct GalleryWindows {
    struct Window {
        DocumentState doc;
        NoDialogs dialogs;
        EditSession session{doc};
        CellPictures pictures{doc};
        TForm1 window{doc, dialogs, session, pictures};
        explicit Window(bool gallery)
        {
            window.show();
            View()->SetZoom(1);  // whatever zoom was remembered
            auto* notebook = window.findChild<QTabWidget*>("TabbedNotebook1");
            notebook->setCurrentWidget(gallery ? static_cast<QWidget*>(View()) : notebook->widget(0));
            Open();
        }
        GalleryView* View() const { return window.findChild<GalleryView*>("Gallery"); }
        void Open()
        {
            if (!window.OpenFile(QString::fromStdString(GalleryFile().string())))
                throw std::runtime_error("the window did not open the file");
        }
    };
    Window gallery{true};
    Window cells{false};
    GalleryWindows()
    {
        WaitForScreen(*gallery.View());
        QCoreApplication::processEvents();
    }
};

// The gallery alone, shown on the gallery file.
struct Gallery {
    DocumentState doc;
    GalleryView view{doc};

    Gallery()
    {
        doc.OpenDocument(GalleryFile(), OpenMode::ReadOnly);
        view.SetZoom(1);  // whatever zoom was remembered
        view.resize(1000, 720);
        view.show();
        WaitForScreen();
    }
    GalleryModel& Model() const { return *view.Model(); }
    QWidget* Viewport() const { return view.List()->viewport(); }
    bool ScreenReady() const { return vkp::bench::ScreenReady(view); }
    void WaitForScreen() const { vkp::bench::WaitForScreen(view); }
    int Shown() const
    {
        const auto [first, last] = view.ShownRows();
        return last - first + 1;
    }
};

// The CPU time of the calling thread, which other work on a loaded machine
// does not stretch.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_GalleryFirstScreen(benchmark::State& state)
{
    Gallery& g = The<Gallery>();
    g.view.List()->scrollToTop();
    g.WaitForScreen();
    const double cpuFrom = ThreadCpuMs();
    for (auto _ : state) {
        g.Model().Cache().Clear();
        g.Viewport()->repaint();
        g.WaitForScreen();
    }
    state.counters["gui_thread_cpu_ms"] = (ThreadCpuMs() - cpuFrom) / static_cast<double>(state.iterations());
    state.counters["cells_shown"] = g.Shown();
}

void BM_GalleryPaintDecoded(benchmark::State& state)
{
    Gallery& g = The<Gallery>();
    g.view.List()->scrollToTop();
    g.WaitForScreen();
    const double cpuFrom = ThreadCpuMs();
    for (auto _ : state) g.Viewport()->repaint();
    state.counters["gui_thread_cpu_ms"] = (ThreadCpuMs() - cpuFrom) / static_cast<double>(state.iterations());
    if (!g.ScreenReady()) state.SkipWithError("a picture shown was not decoded");
    state.counters["cells_shown"] = g.Shown();
}

void BM_GalleryOpenFirstScreen(benchmark::State& state)
{
    Gallery& g = The<Gallery>();
    for (auto _ : state) {
        g.Model().OnDocumentOpened(g.doc);
        g.WaitForScreen();
    }
}

void BM_GalleryScrollToEnd(benchmark::State& state)
{
    Gallery& g = The<Gallery>();
    QScrollBar* bar = g.view.List()->verticalScrollBar();
    double maxPaint = 0;
    double maxPaintCpu = 0;
    int paints = 0;
    const auto timedPaint = [&] {
        QElapsedTimer t;
        const double cpuFrom = ThreadCpuMs();
        t.start();
        g.Viewport()->repaint();
        maxPaint = std::max(maxPaint, static_cast<double>(t.nsecsElapsed()) / 1e6);
        maxPaintCpu = std::max(maxPaintCpu, ThreadCpuMs() - cpuFrom);
        ++paints;
    };
    for (auto _ : state) {
        state.PauseTiming();
        g.Model().OnDocumentOpened(g.doc);
        g.WaitForScreen();
        state.ResumeTiming();
        for (int at = 0; at <= bar->maximum(); at += bar->pageStep()) {
            bar->setValue(at);
            timedPaint();                       // what is new shows placeholders
            QCoreApplication::processEvents();  // decoding starts; what arrived is told
            timedPaint();
        }
        bar->setValue(bar->maximum());
        g.WaitForScreen();
        timedPaint();
    }
    const int last = g.Model().rowCount() - 1;
    if (g.Model().index(last).data(GalleryModel::StateRole).toInt() != GalleryModel::Ready)
        state.SkipWithError("the last cell was not decoded");
    state.counters["max_paint_ms"] = maxPaint;
    state.counters["paint_budget_ms"] = 16;
    // The same on the GUI thread's own clock, which other work on a loaded
    // machine does not stretch.
    state.counters["max_paint_cpu_ms"] = maxPaintCpu;
    state.counters["paints"] = paints;
    state.counters["cache_MiB"] = static_cast<double>(g.Model().Cache().Bytes()) / (1 << 20);
    state.counters["bound_MiB"] = static_cast<double>(g.Model().Cache().Bound()) / (1 << 20);
}

void BM_GalleryWindowOpen(benchmark::State& state)
{
    GalleryWindows& w = The<GalleryWindows>();
    for (auto _ : state) {
        w.gallery.Open();
        WaitForScreen(*w.gallery.View());
    }
    state.counters["cells_shown"] = static_cast<double>(w.gallery.View()->ShownRows().second + 1);
}

void BM_EditorOpenPlusPaint(benchmark::State& state)
{
    GalleryWindows& w = The<GalleryWindows>();
    QWidget* viewport = w.gallery.View()->List()->viewport();
    for (auto _ : state) {
        w.cells.Open();
        QCoreApplication::processEvents();
        viewport->repaint();
    }
    if (!ScreenReady(*w.gallery.View())) state.SkipWithError("a picture shown was not decoded");
}

void BM_ListFillAtOpen(benchmark::State& state)
{
    Editor& e = The<Editor>();
    for (auto _ : state) {
        e.window.OnDocumentOpened(e.doc);
        Editor::Settle();
    }
    if (e.Cells()->count() != kRecords) state.SkipWithError("the cell list lost rows");
}

void BM_ListUpdateAfterEdit(benchmark::State& state)
{
    Editor& e = The<Editor>();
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
    Editor& e = The<Editor>();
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
    vkp::bench::WriteGalleryCells(vkp::bench::GalleryFile());
    for (auto* b : {benchmark::RegisterBenchmark("ListFillAtOpen", vkp::bench::BM_ListFillAtOpen),
                    benchmark::RegisterBenchmark("ListUpdateAfterEdit", vkp::bench::BM_ListUpdateAfterEdit),
                    benchmark::RegisterBenchmark("EditorOpen", vkp::bench::BM_EditorOpen),
                    benchmark::RegisterBenchmark("VkptoolCellsAndFrames", vkp::bench::BM_VkptoolCellsAndFrames),
                    benchmark::RegisterBenchmark("GalleryFirstScreen", vkp::bench::BM_GalleryFirstScreen),
                    benchmark::RegisterBenchmark("GalleryPaintDecoded", vkp::bench::BM_GalleryPaintDecoded),
                    benchmark::RegisterBenchmark("GalleryOpenFirstScreen", vkp::bench::BM_GalleryOpenFirstScreen),
                    benchmark::RegisterBenchmark("GalleryWindowOpen", vkp::bench::BM_GalleryWindowOpen),
                    benchmark::RegisterBenchmark("EditorOpenPlusPaint", vkp::bench::BM_EditorOpenPlusPaint)})
        b->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("GalleryScrollToEnd", vkp::bench::BM_GalleryScrollToEnd)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    vkp::bench::Slot<vkp::bench::Editor>().reset();
    vkp::bench::Slot<vkp::bench::Gallery>().reset();
    vkp::bench::Slot<vkp::bench::GalleryWindows>().reset();
    benchmark::Shutdown();
    return 0;
}
