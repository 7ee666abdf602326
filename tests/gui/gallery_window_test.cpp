// The gallery as the main window shows it: a page beside the lists whose
// selection is the cells list's, whose double click and Enter open the frame
// editor on the first frame using the cell, whose "Used by" links and the
// Frames menu's Select Frames Using This Cell select frames, and which offers
// to open a file changed behind its back again. And Export... of Play
// Selected and the Frames menu, whose output is decoded frame by frame.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QComboBox>
#include <QtTest>
#include <filesystem>
#include <set>
#include <vector>

#include "core/animation_fixture.h"
#include "core/test_support.h"
#include "document/archive_index.h"
#include "editor_fixture.h"
#include "ui/animation_export_dialog.h"
#include "ui/frame_player.h"
#include "ui/gallery_model.h"
#include "ui/gallery_view.h"
#include "ui/zoomed_picture.h"

namespace fs = std::filesystem;

namespace {

QString Text(const fs::path& p) { return QString::fromStdString(p.string()); }

struct Editor : EditorWindows {
    Editor()
    {
        Open(demo);
        QVERIFY(QTest::qWaitForWindowActive(&form1));
    }
    QTabWidget* Notebook() const { return Find<QTabWidget>("TabbedNotebook1"); }
    GalleryView* Gallery() const { return Find<GalleryView>("Gallery"); }
    GalleryModel& Model() const { return *Gallery()->Model(); }
    QListView* GalleryList() const { return Gallery()->List(); }
    void ShowGallery() const
    {
        Notebook()->setCurrentWidget(Gallery());
        QCoreApplication::processEvents();
    }
    QPoint CellCentre(int cell) const
    {
        return GalleryList()->visualRect(Model().index(Model().RowOf(cell))).center();
    }
    void ClickCell(int cell, Qt::KeyboardModifiers modifiers = {}) const
    {
        QTest::mouseClick(GalleryList()->viewport(), Qt::LeftButton, modifiers, CellCentre(cell));
    }
    std::set<int> CellsSelected() const
    {
        std::set<int> rows;
        for (const QModelIndex& i : Cells()->selectionModel()->selectedIndexes()) rows.insert(i.row());
        return rows;
    }
    QString Status() const { return const_cast<TForm1&>(form1).statusBar()->currentMessage(); }
    std::vector<int> FramesUsing(int cell) const
    {
        std::vector<int> frames;
        for (int f = 0; f < doc.index.FrameCount(); ++f)
            if (doc.index.frames[static_cast<std::size_t>(f)].cell == cell) frames.push_back(f);
        return frames;
    }
    bool Settle() const
    {
        return QTest::qWaitFor([this] {
            if (Model().Busy()) return false;
            const auto [first, last] = Gallery()->ShownRows();
            if (first < 0) return false;
            for (int r = first; r <= last; ++r)
                if (Model().index(r).data(GalleryModel::StateRole).toInt() == GalleryModel::Pending) return false;
            return true;
        });
    }
};

}  // namespace

class GalleryWindowTest : public QObject {
    Q_OBJECT
    vkp::test::TempDir settingsDir;

private slots:
    void initTestCase();
    void theGalleryPageSharesTheCellsListsSelectionAndItsCommands();
    void doubleClickAndEnterOpenTheFrameEditorOnTheFirstFrameUsingTheCell();
    void usedByLinksAndSelectFramesUsingThisCellSelectFrames();
    void aFileChangedBehindItsBackIsOfferedToOpenAgain();
    void exportFromThePlayerWritesTheFramesPlayed();
    void exportAnimationOfTheFramesMenuTakesTheSelectedFrames();
    void screenshots();
};

void GalleryWindowTest::initTestCase()
{
    // The settings the windows keep go to a folder of the test's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Text(settingsDir.Path()));
}

void GalleryWindowTest::theGalleryPageSharesTheCellsListsSelectionAndItsCommands()
{
    Editor e;
    const int page = e.Notebook()->indexOf(e.Gallery());
    QCOMPARE(e.Notebook()->tabText(page), QStringLiteral("Gallery"));
    QCOMPARE(e.Notebook()->widget(page - 1)->objectName(), QStringLiteral("ChoreographyPage"));
    e.ShowGallery();
    QCOMPARE(e.Model().rowCount(), e.doc.index.CellCount());

    // A click and a shift-click in the gallery are the cells list's
    // selection; the preview follows as after a click in the list.
    e.ClickCell(1);
    e.ClickCell(4, Qt::ShiftModifier);
    QCOMPARE(e.CellsSelected(), (std::set<int>{1, 2, 3, 4}));
    QCOMPARE(e.Cells()->ItemIndex(), 4);
    QVERIFY(!e.Find<ZoomedPicture>("Image1")->Picture().isNull());

    // A line picked in the cells list is the gallery's selection.
    e.Notebook()->setCurrentIndex(0);
    EditorWindows::ClickRow(e.Cells(), 6);
    e.ShowGallery();
    QCOMPARE(e.Gallery()->CurrentCell(), 6);
    std::set<int> picked;
    for (const QModelIndex& i : e.GalleryList()->selectionModel()->selectedIndexes())
        picked.insert(e.Model().CellAt(i.row()));
    QCOMPARE(picked, std::set<int>{6});

    // The Cells menu works on the cell picked in the gallery: Remove Image
    // empties it, and the gallery marks it so.
    e.ClickCell(2);
    QVERIFY(e.doc.index.cells[2].size != vkp::kEmptyCellSize);
    e.Action("RemoveImage1")->trigger();
    QVERIFY(e.dialogs.errors.empty());
    QCOMPARE(e.Index().cells[2].size, vkp::kEmptyCellSize);
    QCOMPARE(e.Model().index(e.Model().RowOf(2)).data(GalleryModel::StateRole).toInt(), int(GalleryModel::Empty));
    QCOMPARE(e.Gallery()->CurrentCell(), 2);
    // Extract Image names the gallery's cell too.
    e.ClickCell(5);
    e.dialogs.saveAnswers.push_back(Text(e.dir / "five.bmp"));
    e.Action("ExtractImage1")->trigger();
    QVERIFY(fs::exists(e.dir / QStringLiteral("five_%1.BMP").arg(e.doc.index.cells[5].id, 3, 10, QLatin1Char('0')).toStdString()));
}

void GalleryWindowTest::doubleClickAndEnterOpenTheFrameEditorOnTheFirstFrameUsingTheCell()
{
    Editor e;
    e.ShowGallery();
    const struct {
        int cell;
        bool byEnter;
    } cases[] = {{1, false}, {2, true}, {0, true}};
    for (const auto& c : cases) {
        const std::vector<int> using_ = e.FramesUsing(c.cell);
        QVERIFY(!using_.empty());
        if (c.byEnter) {
            e.ClickCell(c.cell);
            QTest::keyClick(e.GalleryList(), Qt::Key_Return);
        } else {
            // A double click's press comes first, as the mouse gives it.
            e.ClickCell(c.cell);
            QTest::mouseDClick(e.GalleryList()->viewport(), Qt::LeftButton, {}, e.CellCentre(c.cell));
        }
        QVERIFY2(e.frameWindow.isVisible(), qPrintable(QString::number(c.cell)));
        QCOMPARE(e.frameWindow.Frame(), using_.front());
        QCOMPARE(e.form1.SelectedFrame(), using_.front());
        QCOMPARE(e.Frames()->ItemIndex(), using_.front());
        QVERIFY(!e.form1.isEnabled());
        // Cancel: the gallery has the focus again, its cell still selected.
        EditorWindows::FindIn<QPushButton>(&e.frameWindow, "Button1")->click();
        QVERIFY(!e.frameWindow.isVisible());
        QTRY_VERIFY(e.GalleryList()->hasFocus());
        QCOMPARE(e.Gallery()->CurrentCell(), c.cell);
    }

    // After OK the cell picked in the gallery stays picked (the cells list
    // alone goes back to its first line).
    e.ClickCell(1);
    QTest::keyClick(e.GalleryList(), Qt::Key_Enter);
    QVERIFY(e.frameWindow.isVisible());
    EditorWindows::FindIn<QPushButton>(&e.frameWindow, "Button2")->click();
    QVERIFY(!e.frameWindow.isVisible());
    QCOMPARE(e.Gallery()->CurrentCell(), 1);
    QCOMPARE(e.Cells()->ItemIndex(), 1);
    QVERIFY(e.dialogs.errors.empty());

    // A cell no frame uses opens nothing.
    vkp::DocumentEdit edit;
    for (int f : e.FramesUsing(2)) {
        vkp::FrameRecord frame = e.doc.index.frames[static_cast<std::size_t>(f)];
        frame.cell = 0;
        edit.frames[f] = frame;
    }
    QVERIFY(e.session.Run("test", edit));
    e.ClickCell(2);
    QTest::keyClick(e.GalleryList(), Qt::Key_Return);
    QVERIFY(!e.frameWindow.isVisible());
    QCOMPARE(e.Gallery()->UsedByLine()->text(), QStringLiteral("Cell 2 is used by no frame."));
}

void GalleryWindowTest::usedByLinksAndSelectFramesUsingThisCellSelectFrames()
{
    Editor e;
    e.ShowGallery();
    e.ClickCell(0);
    const std::vector<int> using0 = e.FramesUsing(0);
    QVERIFY(using0.size() >= 2);
    QVERIFY2(e.Gallery()->UsedByLine()->text().contains(QStringLiteral("<a href=\"%1\">").arg(using0[1])),
             qPrintable(e.Gallery()->UsedByLine()->text()));

    // A frame's link: that frame selected, on the Frames page.
    emit e.Gallery()->UsedByLine()->linkActivated(QString::number(using0[1]));
    QCOMPARE(e.Notebook()->currentWidget()->objectName(), QStringLiteral("FramesPage"));
    QCOMPARE(e.form1.SelectedFrames(), std::vector<int>{using0[1]});
    QCOMPARE(e.form1.SelectedFrame(), using0[1]);
    QVERIFY(e.Frames()->hasFocus());

    // Select Frames Using This Cell: every frame using the current frame's
    // cell, the current frame staying current.
    e.Action("SelectFramesUsingCell1")->trigger();
    QCOMPARE(e.form1.SelectedFrames(), using0);
    QCOMPARE(e.Frames()->ItemIndex(), using0[1]);
    QCOMPARE(e.Status(), QStringLiteral("%1 frames use cell 0.").arg(using0.size()));
    const int lone = e.FramesUsing(2).front();
    EditorWindows::ClickRow(e.Frames(), lone);
    e.Action("SelectFramesUsingCell1")->trigger();
    QCOMPARE(e.form1.SelectedFrames(), std::vector<int>{lone});
    QCOMPARE(e.Status(), QStringLiteral("Only frame %1 uses cell 2.").arg(lone));
    // With no frame selected it says so and selects nothing.
    e.form1.SelectLine(vkp::ListKind::Frames, -1);
    e.Action("SelectFramesUsingCell1")->trigger();
    QVERIFY(e.form1.SelectedFrames().empty());
    QVERIFY(e.Status().startsWith(QStringLiteral("No frame is selected")));
}

void GalleryWindowTest::aFileChangedBehindItsBackIsOfferedToOpenAgain()
{
    Editor e;
    QTest::qWait(15);  // past the clock's step: the overwrite gets a new time
    vkp::test::VkpBuilder shorter;
    shorter.AddEmptyCell(0);
    vkp::test::WriteFile(e.demo, shorter.Build());
    // The gallery shown for the first time reads its pictures: the change is
    // found, and asked about once.
    e.dialogs.questionAnswers.push_back(true);
    e.ShowGallery();
    QTRY_COMPARE(e.dialogs.QuestionsAsked(), 1);
    QVERIFY2(e.dialogs.questions[0].question.contains("was changed by another program"),
             qPrintable(e.dialogs.questions[0].question));
    QTRY_COMPARE(e.Model().rowCount(), 1);
    QCOMPARE(e.Cells()->count(), 1);
    QVERIFY(e.dialogs.errors.empty());
    QTest::qWait(50);
    QCOMPARE(e.dialogs.QuestionsAsked(), 1);
}

void GalleryWindowTest::exportFromThePlayerWritesTheFramesPlayed()
{
    Editor e;
    const fs::path file = e.dir / "walk.vkp";
    vkp::test::WriteFile(file, vkp::test::AnimationTestFile());
    e.Open(file);
    e.Notebook()->setCurrentIndex(1);
    const std::vector<int> played = {0, 1, 4, 5};
    EditorWindows::ClickRow(e.Frames(), played[0]);
    for (std::size_t k = 1; k < played.size(); ++k)
        EditorWindows::ClickRow(e.Frames(), played[k], Qt::ControlModifier);
    e.Action("PlaySelected1")->trigger();
    FramePlayer* player = e.form1.Player();
    QVERIFY(player && player->isVisible());
    player->findChild<QSpinBox*>("FpsBox")->setValue(4);
    auto* zoom = player->findChild<QComboBox*>("ZoomBox");
    zoom->setCurrentIndex(zoom->findText("2x"));

    // Export...: the dialog over the player, with its speed and zoom; the
    // name is asked through the dialogs.
    player->findChild<QPushButton*>("ExportButton")->click();
    auto* dialog = player->findChild<AnimationExportDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->Frames(), played);
    QCOMPARE(dialog->findChild<QSpinBox*>("FpsBox")->value(), 4);
    QCOMPARE(dialog->findChild<QSpinBox*>("ScaleBox")->value(), 2);
    const fs::path out = e.dir / "out" / "walk.gif";
    fs::create_directory(out.parent_path());
    e.dialogs.saveAnswers.push_back(Text(out));
    dialog->findChild<QPushButton*>("BrowseButton")->click();
    QCOMPARE(e.dialogs.saves.back().filter, QStringLiteral("GIF pictures (*.gif)"));
    dialog->accept();
    QVERIFY(e.dialogs.errors.empty());
    QTRY_VERIFY(!player->findChild<AnimationExportDialog*>());  // closed and gone
    QVERIFY2(e.Status().contains(Text(out)), qPrintable(e.Status()));

    // Every frame of the GIF is the frame played, drawn at 2x where the
    // frame editor places it, index 0 transparent.
    std::vector<vkp::test::TestFrame> frames;
    for (int f : played) frames.push_back(vkp::test::AnimationTestFrames()[static_cast<std::size_t>(f)]);
    const vkp::test::ExpectedAnimation expected = vkp::test::ExpectedCanvases(frames, 2, 0);
    const vkp::test::GifRead read = vkp::test::ReadGif(out);
    const GifFileType* gif = read.gif.get();
    QCOMPARE(gif->ImageCount, int(played.size()));
    QCOMPARE(gif->SWidth, expected.width);
    QCOMPARE(gif->SHeight, expected.height);
    for (std::size_t k = 0; k < played.size(); ++k) {
        const SavedImage& image = gif->SavedImages[k];
        QCOMPARE(image.ImageDesc.Width * image.ImageDesc.Height, int(expected.canvases[k].size()));
        QVERIFY2(std::vector<std::uint8_t>(image.RasterBits, image.RasterBits + expected.canvases[k].size()) ==
                     expected.canvases[k],
                 qPrintable(QString("frame %1").arg(k)));
        GraphicsControlBlock control{};
        QCOMPARE(DGifSavedExtensionToGCB(const_cast<GifFileType*>(gif), static_cast<int>(k), &control), GIF_OK);
        QCOMPARE(control.TransparentColor, 0);
        QCOMPARE(control.DelayTime, 25);  // 4 a second
    }
}

void GalleryWindowTest::exportAnimationOfTheFramesMenuTakesTheSelectedFrames()
{
    Editor e;
    e.Notebook()->setCurrentIndex(1);
    // Nothing selected: said, no dialog.
    e.Action("ExportAnimation1")->trigger();
    QVERIFY(!e.form1.findChild<AnimationExportDialog*>());
    QVERIFY(e.Status().startsWith(QStringLiteral("No frame is selected")));

    EditorWindows::ClickRow(e.Frames(), 2);
    EditorWindows::ClickRow(e.Frames(), 5, Qt::ShiftModifier);
    e.Action("ExportAnimation1")->trigger();
    auto* dialog = e.form1.findChild<AnimationExportDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->Frames(), (std::vector<int>{2, 3, 4, 5}));
    QCOMPARE(dialog->findChild<QSpinBox*>("FpsBox")->value(), 10);
    QCOMPARE(dialog->findChild<QSpinBox*>("ScaleBox")->value(), 1);
    QCOMPARE(dialog->findChild<QLineEdit*>("PathEdit")->text(), Text(e.dir / "demo.gif"));
    // As a sprite sheet: the PNG and its data.
    dialog->findChild<QComboBox*>("FormBox")->setCurrentIndex(AnimationExportDialog::Sheet);
    dialog->accept();
    QVERIFY(e.dialogs.errors.empty());
    QVERIFY(fs::exists(e.dir / "demo.png"));
    QVERIFY(fs::exists(e.dir / "demo.png.json"));
    QTRY_VERIFY(!e.form1.findChild<AnimationExportDialog*>());
}

// The gallery page of the demo file at 2x with a cell selected and its
// "Used by" line; the player with its Export dialog over it.
void GalleryWindowTest::screenshots()
{
    const QString folder = QStringLiteral(VKP_BINARY_DIR "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    {
        Editor e;
        e.ShowGallery();
        e.Gallery()->SetZoom(2);
        QCoreApplication::processEvents();
        e.ClickCell(1);
        QVERIFY(e.Settle());
        QVERIFY(e.Gallery()->UsedByLine()->text().startsWith(QStringLiteral("Cell 1 is used by")));
        QVERIFY(e.form1.grab().save(folder + "/main_gallery.png"));
    }
    Editor e;
    e.Notebook()->setCurrentIndex(1);
    EditorWindows::ClickRow(e.Frames(), 0);
    EditorWindows::ClickRow(e.Frames(), 3, Qt::ShiftModifier);
    e.Action("PlaySelected1")->trigger();
    FramePlayer* player = e.form1.Player();
    player->TogglePlaying();  // still, on its first frame
    player->findChild<QPushButton*>("ExportButton")->click();
    auto* dialog = player->findChild<AnimationExportDialog*>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The two windows as they stand on a screen: the dialog over the
    // player's right edge, a little down.
    const QPixmap under = player->grab();
    const QPixmap over = dialog->grab();
    const QPoint at(under.width() - 80, 40);
    QPixmap shot(std::max(under.width(), at.x() + over.width()), std::max(under.height(), at.y() + over.height()));
    shot.fill(Qt::darkGray);
    QPainter paint(&shot);
    paint.drawPixmap(0, 0, under);
    paint.setPen(Qt::black);
    paint.drawRect(QRect(at, over.size()).adjusted(-1, -1, 0, 0));
    paint.drawPixmap(at, over);
    paint.end();
    QVERIFY(shot.save(folder + "/player_export.png"));
}

QTEST_MAIN(GalleryWindowTest)
#include "gallery_window_test.moc"
