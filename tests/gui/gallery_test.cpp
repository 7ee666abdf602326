// The gallery: its pictures against the cells' pixels, the use counts and
// the filter as the document changes, the selection it shares with the
// cells list, and how little it decodes.
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include <filesystem>
#include <set>
#include <vector>

#include "core/test_support.h"
#include "codec/cell_codec.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "image/palette.h"
#include "ui/gallery_delegate.h"
#include "ui/gallery_model.h"
#include "ui/gallery_view.h"
#include "ui/list_lines_model.h"

namespace fs = std::filesystem;

namespace {

// A gallery shown on a copy of the demo file (or on the file given).
struct Gallery {
    vkp::test::TempDir dir;
    fs::path path = dir / "demo.vkp";
    vkp::DocumentState doc;
    GalleryView view{doc};

    explicit Gallery(const std::vector<std::uint8_t>& file = {}, QSize size = QSize(900, 700))
    {
        if (file.empty())
            fs::copy_file(VKP_SOURCE_DIR "/examples/demo.vkp", path);
        else
            vkp::test::WriteFile(path, file);
        doc.OpenDocument(path);
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    GalleryModel& Model() const { return *view.Model(); }
    // Waits until every row shown has its picture (or its mark) and no
    // picture is being decoded.
    bool Settle() const
    {
        return QTest::qWaitFor([this] {
            QCoreApplication::processEvents();
            if (Model().Busy()) return false;
            for (int r : VisibleRows())
                if (Model().index(r).data(GalleryModel::StateRole).toInt() == GalleryModel::Pending) return false;
            return true;
        });
    }
    int Row(int cell) const { return Model().RowOf(cell); }
    QVariant Data(int cell, int role) const { return Model().index(Row(cell)).data(role); }
    std::vector<int> Cells() const
    {
        std::vector<int> cells;
        for (int r = 0; r < Model().rowCount(); ++r) cells.push_back(Model().CellAt(r));
        return cells;
    }
    // The rows whose box the list's viewport shows, wholly or in part.
    std::set<int> VisibleRows() const
    {
        std::set<int> rows;
        const QRect shown = view.List()->viewport()->rect();
        for (int r = 0; r < Model().rowCount(); ++r)
            if (view.List()->visualRect(Model().index(r)).intersects(shown)) rows.insert(r);
        return rows;
    }
    void Edit(const vkp::DocumentEdit& edit) { vkp::ApplyEdit(doc, edit); }
};

// The frames of doc that use cell, by a walk over the frames.
int WalkUses(const vkp::DocumentState& doc, int cell)
{
    int n = 0;
    for (const vkp::FrameRecord& f : doc.index.frames) n += f.cell == cell;
    return n;
}

// A cell of two rows of two pixels, all of colour v.
std::vector<std::uint8_t> TinyCellData(std::uint8_t v)
{
    return {8, 0, 0, 0, 10, 0, 0, 0, 0x03, v, 0x03, v, vkp::kCellTerminator};
}

// count tiny cells, each used by the frame of the same position.
std::vector<std::uint8_t> ManyCells(int count)
{
    vkp::test::VkpBuilder b;
    for (int i = 0; i < count; ++i) {
        b.AddCell(vkp::CellHeader{i, 0, 2, 2, 0}, TinyCellData(static_cast<std::uint8_t>(i)));
        vkp::FrameRecord f;
        f.id = i;
        f.cell = i;
        b.AddFrame(f);
    }
    return b.Build();
}

}  // namespace

class GalleryTest : public QObject {
    Q_OBJECT
    vkp::test::TempDir settingsDir;

private slots:
    void initTestCase();
    void picturesAreTheCellsPixelsInTheBuiltInColours();
    void emptyAndDamagedCellsAreMarked();
    void useCountsEqualAWalkOverTheFramesAndFollowFrameEdits();
    void aCellEditRedecodesThatCellAlone();
    void theFilterBoxNarrowsTheCells();
    void selectionIsTheCellsListsSelection();
    void usedByLinksAndOpeningTheFirstFrame();
    void onlyWhatIsShownAndABoundedPrefetchIsDecoded();
    void theZoomPickedIsRememberedBetweenRuns();
    void screenshot();
};

void GalleryTest::initTestCase()
{
    // The zoom the gallery remembers goes to a folder of the test's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settingsDir.Path().string()));
}

void GalleryTest::picturesAreTheCellsPixelsInTheBuiltInColours()
{
    Gallery g;
    QVERIFY(g.Settle());
    const QImage shot = g.view.List()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int drawnChecked = 0;
    for (int cell = 0; cell < g.doc.index.CellCount(); ++cell) {
        const vkp::CellHeader& header = g.doc.index.cells[static_cast<std::size_t>(cell)];
        if (vkp::IsEmptyCell(header)) continue;
        const std::vector<std::uint8_t> data = g.doc.ReadCellData(cell);
        const vkp::IndexedImage pixels = vkp::UnpackCellToImage(vkp::LoadDecodeState(header, data), data);
        QCOMPARE(g.Data(cell, GalleryModel::StateRole).toInt(), int(GalleryModel::Ready));
        const QImage thumbnail = g.Data(cell, GalleryModel::ThumbnailRole).value<QImage>();
        QCOMPARE(thumbnail.size(), QSize(pixels.width, pixels.height));
        const QRect itemRect = g.view.List()->visualRect(g.Model().index(g.Row(cell)));
        const QRect drawn = GalleryDelegate::PictureRect(itemRect, thumbnail.size(), 1);
        const bool fitsTheBox = drawn.size() == thumbnail.size();
        for (int y = 0; y < pixels.height; ++y) {
            for (int x = 0; x < pixels.width; ++x) {
                const vkp::Rgb c = vkp::BuiltInColour(pixels.indices[static_cast<std::size_t>(y * pixels.width + x)]);
                const QRgb want = qRgb(c.red, c.green, c.blue);
                QCOMPARE(thumbnail.pixel(x, y), want);
                if (fitsTheBox) QCOMPARE(shot.pixel(drawn.left() + x, drawn.top() + y), want);
            }
        }
        drawnChecked += fitsTheBox;
    }
    QVERIFY(drawnChecked >= 5);  // the demo's small pictures were drawn at 1x

    // At 4x each pixel is a 4 x 4 square of its colour.
    g.view.SetZoom(4);
    QVERIFY(g.Settle());
    const int cell = 0;
    const QImage thumbnail = g.Data(cell, GalleryModel::ThumbnailRole).value<QImage>();
    g.view.List()->scrollTo(g.Model().index(g.Row(cell)));
    const QImage zoomed = g.view.List()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect drawn =
        GalleryDelegate::PictureRect(g.view.List()->visualRect(g.Model().index(g.Row(cell))), thumbnail.size(), 4);
    QCOMPARE(drawn.size(), thumbnail.size() * 4);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            QCOMPARE(zoomed.pixel(drawn.left() + x, drawn.top() + y), thumbnail.pixel(x / 4, y / 4));
}

void GalleryTest::emptyAndDamagedCellsAreMarked()
{
    vkp::test::VkpBuilder b;
    b.AddCell(vkp::CellHeader{0, 0, 2, 2, 0}, TinyCellData(7));
    b.AddEmptyCell(1, 5);
    b.AddCell(vkp::CellHeader{2, 0, 0, 2, 0}, TinyCellData(7));      // no width
    b.AddCell(vkp::CellHeader{3, 0, 2, 2, 0}, {8, 0, 0, 0, 0xCD});  // line table cut short
    Gallery g(b.Build());
    QVERIFY(g.Settle());
    const int want[] = {GalleryModel::Ready, GalleryModel::Empty, GalleryModel::Damaged, GalleryModel::Damaged};
    for (int cell = 0; cell < 4; ++cell) QCOMPARE(g.Data(cell, GalleryModel::StateRole).toInt(), want[cell]);
    // The reason is said where the pointer rests.
    QVERIFY2(g.Data(2, Qt::ToolTipRole).toString().contains("width"), qPrintable(g.Data(2, Qt::ToolTipRole).toString()));
    QVERIFY(g.Data(1, Qt::ToolTipRole).toString().contains("empty"));
    QVERIFY(g.Data(1, GalleryModel::ThumbnailRole).value<QImage>().isNull());
}

void GalleryTest::useCountsEqualAWalkOverTheFramesAndFollowFrameEdits()
{
    Gallery g;
    const auto expectCounts = [&g] {
        for (int cell = 0; cell < g.doc.index.CellCount(); ++cell)
            QCOMPARE(g.Data(cell, GalleryModel::UseCountRole).toInt(), WalkUses(g.doc, cell));
    };
    expectCounts();
    QVERIFY(WalkUses(g.doc, 0) == 4 && WalkUses(g.doc, 2) == 1);

    // Frames 1 and 2 move from cell 0 to cell 2: only those two rows are told.
    QSignalSpy told(&g.Model(), &QAbstractItemModel::dataChanged);
    vkp::DocumentEdit edit;
    for (int f : {1, 2}) {
        vkp::FrameRecord frame = g.doc.index.frames[static_cast<std::size_t>(f)];
        frame.cell = 2;
        edit.frames[f] = frame;
    }
    g.Edit(edit);
    expectCounts();
    QCOMPARE(g.Data(0, GalleryModel::UseCountRole).toInt(), 2);
    QCOMPARE(g.Data(2, GalleryModel::UseCountRole).toInt(), 3);
    std::set<int> rows;
    for (const QList<QVariant>& args : told) {
        const int top = args[0].value<QModelIndex>().row(), bottom = args[1].value<QModelIndex>().row();
        for (int r = top; r <= bottom; ++r) rows.insert(r);
    }
    QCOMPARE(rows, (std::set<int>{g.Row(0), g.Row(2)}));

    // A frame pointed at no cell counts for none.
    edit.frames.clear();
    vkp::FrameRecord frame = g.doc.index.frames[0];
    frame.cell = 999;
    edit.frames[0] = frame;
    g.Edit(edit);
    expectCounts();
}

void GalleryTest::aCellEditRedecodesThatCellAlone()
{
    Gallery g;
    QVERIFY(g.Settle());
    const int decoded = g.Model().DecodesStarted();
    QSignalSpy told(&g.Model(), &QAbstractItemModel::dataChanged);
    vkp::DocumentEdit edit;
    edit.cells[4] = vkp::CellContent{vkp::CellHeader{4, 13, 2, 2, 0}, TinyCellData(9)};
    g.Edit(edit);
    QCOMPARE(told.count(), 1);
    QCOMPARE(told[0][0].value<QModelIndex>().row(), g.Row(4));
    QVERIFY(g.Settle());
    QCOMPARE(g.Model().DecodesStarted(), decoded + 1);
    const QImage now = g.Data(4, GalleryModel::ThumbnailRole).value<QImage>();
    QCOMPARE(now.size(), QSize(2, 2));
    const vkp::Rgb c = vkp::BuiltInColour(9);
    QCOMPARE(now.pixel(1, 1), qRgb(c.red, c.green, c.blue));
    for (int cell = 0; cell < g.doc.index.CellCount(); ++cell)
        if (!vkp::IsEmptyCell(g.doc.index.cells[static_cast<std::size_t>(cell)]))
            QVERIFY2(g.Model().Cache().Holds(cell), qPrintable(QString::number(cell)));
}

void GalleryTest::theFilterBoxNarrowsTheCells()
{
    Gallery g;
    // Every cell of the demo file is used; "unused" follows frame edits:
    // the cell a frame leaves for another is unused once nothing uses it.
    g.view.FilterBox()->setText("unused");
    QCOMPARE(g.Cells(), std::vector<int>{});
    vkp::DocumentEdit edit;
    vkp::FrameRecord frame = g.doc.index.frames[6];  // the tree's only frame
    QCOMPARE(frame.cell, 2);
    frame.cell = 0;
    edit.frames[6] = frame;
    g.Edit(edit);
    QCOMPARE(g.Cells(), std::vector<int>{2});
    g.view.FilterBox()->setText("used");
    QCOMPARE(g.Model().rowCount(), g.doc.index.CellCount() - 1);

    g.view.FilterBox()->setText("1-3 !empty");
    QCOMPARE(g.Cells(), (std::vector<int>{1, 2}));  // cell 3 is the demo's empty cell
    QVERIFY(!g.view.findChild<QLabel*>("GalleryFilterError")->isVisibleTo(&g.view));

    // A term it does not know: said, and the cells stay as they were.
    g.view.FilterBox()->setText("1-3 wider");
    QCOMPARE(g.Cells(), (std::vector<int>{1, 2}));
    QLabel* error = g.view.findChild<QLabel*>("GalleryFilterError");
    QVERIFY(error->isVisibleTo(&g.view));
    QVERIFY2(error->text().startsWith("\"wider\" is not a filter term."), qPrintable(error->text()));
}

void GalleryTest::selectionIsTheCellsListsSelection()
{
    Gallery g;
    ListLinesModel cellLines(g.doc, vkp::ListKind::Cells);
    QItemSelectionModel cellsSelection(&cellLines);
    g.view.ShareSelection(&cellsSelection);
    QItemSelectionModel* gallery = g.view.List()->selectionModel();
    const auto sharedRows = [&] {
        std::set<int> rows;
        for (const QModelIndex& i : cellsSelection.selectedIndexes()) rows.insert(i.row());
        return rows;
    };
    const auto galleryCells = [&] {
        std::set<int> cells;
        for (const QModelIndex& i : gallery->selectedIndexes()) cells.insert(g.Model().CellAt(i.row()));
        return cells;
    };

    // A click and a shift-click in the gallery select in the cells list.
    const auto click = [&](int cell, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(g.view.List()->viewport(), Qt::LeftButton, modifiers,
                          g.view.List()->visualRect(g.Model().index(g.Row(cell))).center());
    };
    click(1);
    click(4, Qt::ShiftModifier);
    QCOMPARE(sharedRows(), (std::set<int>{1, 2, 3, 4}));
    QCOMPARE(cellsSelection.currentIndex().row(), 4);

    // Selecting in the cells list selects in the gallery, current cell too.
    cellsSelection.select(cellLines.index(6, 0), QItemSelectionModel::ClearAndSelect);
    cellsSelection.setCurrentIndex(cellLines.index(6, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(galleryCells(), (std::set<int>{6}));
    QCOMPARE(g.view.CurrentCell(), 6);

    // Filtered, the gallery shows the part of the selection it holds, and
    // a cell picked there joins the cells list's selection.
    cellsSelection.select(cellLines.index(2, 0), QItemSelectionModel::Select);
    g.view.FilterBox()->setText("0-5");
    QCOMPARE(galleryCells(), (std::set<int>{2}));
    click(0, Qt::ControlModifier);
    QCOMPARE(sharedRows(), (std::set<int>{0, 2, 6}));
    g.view.FilterBox()->clear();
    QCOMPARE(galleryCells(), (std::set<int>{0, 2, 6}));
}

void GalleryTest::usedByLinksAndOpeningTheFirstFrame()
{
    Gallery g;
    QSignalSpy opened(&g.view, &GalleryView::OpenFrameRequested);
    QSignalSpy linked(&g.view, &GalleryView::FrameLinkActivated);
    QListView* list = g.view.List();
    const QPoint coin = list->visualRect(g.Model().index(g.Row(1))).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, coin);
    QCOMPARE(g.view.UsedByLine()->text(),
             QString("Cell 1 is used by 2 frames: <a href=\"4\">4</a>, <a href=\"5\">5</a>."));
    emit g.view.UsedByLine()->linkActivated("5");
    QCOMPARE(linked.count(), 1);
    QCOMPARE(linked[0][0].toInt(), 5);

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, coin);
    QTest::keyClick(list, Qt::Key_Right);  // cell 2: its only frame is 6
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(opened.count(), 2);
    QCOMPARE(opened[0][0].toInt(), 4);
    QCOMPARE(opened[1][0].toInt(), 6);

    // A cell no frame uses opens nothing and says so.
    vkp::DocumentEdit edit;
    vkp::FrameRecord frame = g.doc.index.frames[6];
    frame.cell = 0;
    edit.frames[6] = frame;
    g.Edit(edit);
    g.view.FilterBox()->setText("unused");
    list->setCurrentIndex(g.Model().index(0));
    QTest::keyClick(list, Qt::Key_Enter);
    QCOMPARE(opened.count(), 2);
    QCOMPARE(g.view.UsedByLine()->text(), QString("Cell 2 is used by no frame."));
}

void GalleryTest::onlyWhatIsShownAndABoundedPrefetchIsDecoded()
{
    Gallery g(ManyCells(5000), QSize(500, 400));
    QVERIFY(g.Settle());
    const int shown = static_cast<int>(g.VisibleRows().size());
    QVERIFY(shown > 0);
    int decoded = g.Model().DecodesStarted();
    QVERIFY2(decoded >= shown && decoded <= shown + 2 * GalleryModel::kPrefetch,
             qPrintable(QString("%1 decoded, %2 shown").arg(decoded).arg(shown)));
    for (int r : g.VisibleRows()) QCOMPARE(g.Model().index(r).data(GalleryModel::StateRole).toInt(), int(GalleryModel::Ready));

    // A row of the grid further down: the prefetch moves on with the view.
    QScrollBar* bar = g.view.List()->verticalScrollBar();
    bar->setValue(bar->value() + g.view.List()->gridSize().height());
    QVERIFY(g.Settle());
    const int lastShown = *g.VisibleRows().rbegin();
    for (int r = lastShown + 1; r <= lastShown + GalleryModel::kPrefetch; ++r)
        QCOMPARE(g.Model().index(r).data(GalleryModel::StateRole).toInt(), int(GalleryModel::Ready));
    decoded = g.Model().DecodesStarted();

    // Down to the end: what is shown there, and its prefetch, again.
    bar->setValue(bar->maximum());
    QVERIFY(g.Settle());
    const std::set<int> end = g.VisibleRows();
    QVERIFY(end.count(4999));
    for (int r : end) QCOMPARE(g.Model().index(r).data(GalleryModel::StateRole).toInt(), int(GalleryModel::Ready));
    const int more = g.Model().DecodesStarted() - decoded;
    QVERIFY2(more >= static_cast<int>(end.size()) && more <= static_cast<int>(end.size()) + 2 * GalleryModel::kPrefetch,
             qPrintable(QString("%1 more decoded, %2 shown").arg(more).arg(end.size())));
}

void GalleryTest::theZoomPickedIsRememberedBetweenRuns()
{
    const auto pick = [](Gallery& g, int zoom) {
        auto* box = g.view.findChild<QComboBox*>("GalleryZoom");
        box->setCurrentIndex(box->findData(zoom));
    };
    {
        Gallery g;
        QCOMPARE(g.view.Zoom(), 1);
        pick(g, 4);
        QCOMPARE(g.view.Zoom(), 4);
    }
    {
        Gallery g;  // as the next run of the editor makes it
        QCOMPARE(g.view.Zoom(), 4);
        QCOMPARE(g.view.findChild<QComboBox*>("GalleryZoom")->currentData().toInt(), 4);
        QVERIFY(g.view.List()->visualRect(g.Model().index(0)).height() > 4 * GalleryDelegate::kBoxSide);
        pick(g, 2);
    }
    QCOMPARE(Gallery().view.Zoom(), 2);

    // A zoom the gallery does not offer, stored by hand, is not taken.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "vkpedit", "vkpedit").setValue("Gallery/zoom", 3);
    QCOMPARE(Gallery().view.Zoom(), 1);
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "vkpedit", "vkpedit").remove("Gallery/zoom");
}

// The gallery on the demo file at 2x, a cell selected and its "Used by"
// line, for a reviewer to look at.
void GalleryTest::screenshot()
{
    Gallery g({}, QSize(760, 560));
    g.view.SetZoom(2);
    QTest::mouseClick(g.view.List()->viewport(), Qt::LeftButton, {},
                      g.view.List()->visualRect(g.Model().index(g.Row(0))).center());
    QVERIFY(g.Settle());
    QVERIFY(g.view.UsedByLine()->text().startsWith("Cell 0 is used by 4 frames"));
    const QString folder = QStringLiteral(VKP_BINARY_DIR "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(g.view.grab().save(folder + "/gallery.png"));
}

QTEST_MAIN(GalleryTest)
#include "gallery_test.moc"
