// The main window's Frames menu driven as its user drives it: many frame
// lines selected by mouse and keys, copy and paste of offsets through the
// clipboard, Centre and Shift Selected, each checked against the frame
// editor's OK on every frame of a second copy of the file and undone in one
// step, and Play Selected checked step by step against the frame editor's
// placement.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QComboBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>
#include <climits>
#include <filesystem>
#include <vector>

#include "codec/cell_codec.h"
#include "core/test_support.h"
#include "document/archive_index.h"
#include "document/cell_bitmap.h"
#include "document/edit_builders.h"
#include "editor_fixture.h"
#include "scripted_dialogs.h"
#include "ui/cell_pictures.h"
#include "ui/edit_session.h"
#include "ui/choreography_window.h"
#include "ui/frame_player.h"
#include "ui/frame_window.h"
#include "ui/list_box.h"
#include "ui/main_window.h"
#include "ui/placement_panel.h"

namespace fs = std::filesystem;
using vkp::test::ReadFile;
using vkp::test::TempDir;

namespace {

enum Page { kCellsPage, kFramesPage };

QString Text(const fs::path& p) { return QString::fromStdString(p.string()); }

// The picture the core makes of cell i.
QImage CellPicture(const std::vector<std::uint8_t>& file, int i)
{
    const vkp::ArchiveIndex index = vkp::ParseIndex(file);
    const auto bitmap = vkp::UnpackCellToBitmap(index.cells.at(static_cast<std::size_t>(i)), index.CellData(file, i));
    return QImage::fromData(bitmap.data(), static_cast<int>(bitmap.size()), "BMP").convertToFormat(QImage::Format_RGB32);
}

// The editor as start-up builds it, on a copy of the demo file.
struct Editor : EditorWindows {
    QString Status() const { return const_cast<TForm1&>(form1).statusBar()->currentMessage(); }

    void Open()
    {
        EditorWindows::Open(demo);
        Find<QTabWidget>("TabbedNotebook1")->setCurrentIndex(kFramesPage);
        QVERIFY(QTest::qWaitForWindowActive(&form1));
        Frames()->setFocus();
    }
    // A key pressed on the frames list: the window's shortcuts first, then
    // the list.
    void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(Frames(), key, modifiers);
    }
    // Selects rows by the mouse: a click on the first, Ctrl+click on the others.
    void Select(const std::vector<int>& rows)
    {
        ClickRow(Frames(), rows.front());
        for (std::size_t k = 1; k < rows.size(); ++k) ClickRow(Frames(), rows[k], Qt::ControlModifier);
    }
};

// A second copy of the demo file changed only by the frame editor's OK, a
// frame at a time.
struct FrameEditorCopy {
    TempDir dir;
    fs::path path = dir / "demo.vkp";
    vkp::DocumentState doc;
    ScriptedDialogs dialogs;
    EditSession session{doc};
    CellPictures pictures{doc};
    TFrameWindow editor{doc, dialogs, session, pictures, nullptr};

    FrameEditorCopy(const std::vector<std::uint8_t>& bytes)
    {
        vkp::test::WriteFile(path, bytes);
        doc.OpenDocument(path);
    }
    void Type(const char* box, std::int32_t value)
    {
        editor.findChild<QLineEdit*>(QString::fromLatin1(box))->setText(QString::number(value));
    }
    void Click(const char* button) { editor.findChild<QPushButton*>(QString::fromLatin1(button))->click(); }
    void Set(int f, std::optional<std::int32_t> cell, std::int32_t x, std::int32_t y)
    {
        editor.ShowFrameEditor(f);
        if (cell) Type("Edit1", *cell);
        Type("Edit12", x);
        Type("Edit13", y);
        Click("Button2");
    }
    void GuessBoth(int f)
    {
        editor.ShowFrameEditor(f);
        Click("Button5");
        Click("Button2");
    }
    std::vector<std::uint8_t> Bytes() const { return ReadFile(path); }
};

}  // namespace

class FrameCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void framesMenuIsOnWhileAFileIsOpenAndTheFrameEditorIsNot();
    void manyLinesAreSelectedAndTheHandlersUseTheCurrentOne();
    void ctrlAOnTheFramesListSelectsAllAndElsewhereExtractsAll();
    void pasteEqualsTheFrameEditorsOkOnEachSelectedFrame();
    void centreEqualsGuessBothOnEachSelectedFrame();
    void shiftAddsToEverySelectedFrameAndSaturates();
    void playSelectedShowsTheFramesInOrderWhereTheFrameEditorPlacesThem();
    void thePlayerZoomsByKeysGrowsAndRemembersZoomAndSpeed();
    void screenshot();

private:
    TempDir settingsDir;
};

void FrameCommandsTest::initTestCase()
{
    // What the windows remember goes to a folder of the test's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Text(settingsDir.Path()));
}

void FrameCommandsTest::framesMenuIsOnWhileAFileIsOpenAndTheFrameEditorIsNot()
{
    Editor e;
    auto* menu = e.Find<QMenu>("Frames");
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));

    e.Open();
    for (QAction* action : menu->actions()) QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
    // Double click and Enter open the frame editor on the current line; the
    // menu is off until it closes.
    e.Select({2, 5});
    QTest::mouseDClick(e.Frames()->viewport(), Qt::LeftButton, {}, e.Frames()->RowRect(5).center());
    QVERIFY(e.frameWindow.isVisible());
    QCOMPARE(e.frameWindow.Frame(), 5);
    QVERIFY(!e.Action("PasteOffsets1")->isEnabled());
    QVERIFY(!e.Action("PlaySelected1")->isEnabled());
    e.frameWindow.reject();
    QVERIFY(e.Action("PasteOffsets1")->isEnabled());
    e.Select({1, 3});
    QTest::keyClick(e.Frames(), Qt::Key_Return);
    QVERIFY(e.frameWindow.isVisible());
    QCOMPARE(e.frameWindow.Frame(), 3);
    e.frameWindow.reject();

    // A file that may not be written: copied and played, not changed.
    fs::permissions(e.demo, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto bytes = e.Bytes();
    e.Open();
    for (const char* name : {"CopyOffsets1", "PlaySelected1"}) QVERIFY2(e.Action(name)->isEnabled(), name);
    for (const char* name : {"PasteOffsets1", "PasteCellAndOffsets1", "CentreSelected1", "ShiftSelected1"})
        QVERIFY2(!e.Action(name)->isEnabled(), name);
    e.Select({1, 3});
    QApplication::clipboard()->setText(QStringLiteral("1 2 3"));
    e.PressKey(Qt::Key_V);
    QCOMPARE(e.Bytes(), bytes);
}

void FrameCommandsTest::manyLinesAreSelectedAndTheHandlersUseTheCurrentOne()
{
    Editor e;
    e.Open();
    e.ClickRow(e.Frames(), 2);
    e.ClickRow(e.Frames(), 5, Qt::ShiftModifier);
    QCOMPARE(e.form1.SelectedFrames(), (std::vector<int>{2, 3, 4, 5}));
    QCOMPARE(e.form1.SelectedFrame(), 5);
    e.ClickRow(e.Frames(), 9, Qt::ControlModifier);
    e.ClickRow(e.Frames(), 3, Qt::ControlModifier);  // taken out again
    QCOMPARE(e.form1.SelectedFrames(), (std::vector<int>{2, 4, 5, 9}));
    e.ClickRow(e.Frames(), 6);
    QTest::keyClick(e.Frames(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(e.Frames(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(e.form1.SelectedFrames(), (std::vector<int>{6, 7, 8}));
    QCOMPARE(e.form1.SelectedFrame(), 8);

    // Copy takes the current line.
    e.ClickRow(e.Frames(), 8);
    e.ClickRow(e.Frames(), 1, Qt::ControlModifier);
    e.ClickRow(e.Frames(), 8, Qt::ControlModifier);
    e.ClickRow(e.Frames(), 8, Qt::ControlModifier);
    e.PressKey(Qt::Key_C);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("4 -5 -10"));
    QVERIFY2(e.Status().contains(QLatin1String("frame 8")), qPrintable(e.Status()));
}

void FrameCommandsTest::ctrlAOnTheFramesListSelectsAllAndElsewhereExtractsAll()
{
    Editor e;
    e.Open();
    e.ClickRow(e.Frames(), 4);
    e.PressKey(Qt::Key_A);
    QCOMPARE(e.form1.SelectedFrames().size(), std::size_t(12));
    QCOMPARE(e.dialogs.saves.size(), std::size_t(0));

    e.Find<QTabWidget>("TabbedNotebook1")->setCurrentIndex(kCellsPage);
    e.ClickRow(e.Cells(), 0);
    e.Cells()->setFocus();
    QTest::keyClick(e.Cells(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(e.dialogs.saves.size(), std::size_t(1));  // Extract All asked where to
    QCOMPARE(e.Cells()->SelectedRows(), std::vector<int>{0});

    // The other Frames keys, too, change no frame the user cannot see.
    const auto before = e.Bytes();
    QApplication::clipboard()->setText(QStringLiteral("1 2 3"));
    QTest::keyClick(e.Cells(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(e.Cells(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(e.Bytes(), before);
    QVERIFY(!e.form1.Player());
}

void FrameCommandsTest::pasteEqualsTheFrameEditorsOkOnEachSelectedFrame()
{
    Editor e;
    e.Open();
    const auto opened = e.Bytes();
    FrameEditorCopy reference(opened);
    const std::vector<int> selected = {1, 6, 11};

    // Copied from frame 9, pasted onto three frames.
    e.ClickRow(e.Frames(), 9);
    e.PressKey(Qt::Key_C);
    e.Select(selected);
    e.PressKey(Qt::Key_V);
    for (const int f : selected) reference.Set(f, std::nullopt, -6, -13);
    QCOMPARE(e.Bytes(), reference.Bytes());
    QCOMPARE(e.form1.SelectedFrames(), selected);
    QCOMPARE(e.Status(), QStringLiteral("Paste Offsets (X -6, Y -13) onto 3 frames: 3 frames changed. Ctrl+Z undoes it."));

    // Text from elsewhere, cell included.
    QApplication::clipboard()->setText(QStringLiteral("  2\t-2147483648 17\n"));
    e.PressKey(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    for (const int f : selected) reference.Set(f, 2, INT_MIN, 17);
    QCOMPARE(e.Bytes(), reference.Bytes());
    QCOMPARE(e.form1.SelectedFrames(), selected);

    // Each paste is one step: two undos give the file back byte for byte.
    QCOMPARE(e.Action("Undo1")->text(), QStringLiteral("&Undo Paste Cell and Offsets (cell 2, X -2147483648, Y 17) onto 3 frames"));
    e.Action("Undo1")->trigger();
    e.Action("Undo1")->trigger();
    QCOMPARE(e.Bytes(), opened);
    QVERIFY(!e.Action("Undo1")->isEnabled());
    QCOMPARE(e.form1.SelectedFrames(), selected);  // the frames it gave back
    e.Action("Redo1")->trigger();
    e.Action("Redo1")->trigger();
    QCOMPARE(e.Bytes(), reference.Bytes());

    // Anything else does nothing and says so.
    const auto before = e.Bytes();
    for (const char* junk : {"", "hello", "1 2", "1 2 3 4"}) {
        QApplication::clipboard()->setText(QString::fromLatin1(junk));
        e.PressKey(Qt::Key_V);
        e.PressKey(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY2(e.Status().contains(QLatin1String("no offsets")), qPrintable(e.Status()));
    }
    QCOMPARE(e.Bytes(), before);
    QVERIFY(e.dialogs.errors.empty());
}

void FrameCommandsTest::centreEqualsGuessBothOnEachSelectedFrame()
{
    Editor e;
    e.Open();
    vkp::RewriteFrames(e.doc, 10, 99, 3, 4);  // a frame that names no cell
    FrameEditorCopy reference(e.Bytes());
    e.ClickRow(e.Frames(), 0);
    e.PressKey(Qt::Key_A);
    const auto before = e.Bytes();
    e.Action("CentreSelected1")->trigger();
    for (int f = 0; f < 12; ++f)
        if (f != 10) reference.GuessBoth(f);
    QCOMPARE(e.Bytes(), reference.Bytes());
    QCOMPARE(e.Index().frames[10].x, 3);
    QCOMPARE(e.form1.SelectedFrames().size(), std::size_t(12));
    QVERIFY2(e.Status().startsWith(QLatin1String("Centre 12 frames: ")), qPrintable(e.Status()));
    QVERIFY2(e.Status().endsWith(QLatin1String("Ctrl+Z undoes it. 1 frame names no cell and was left alone.")),
             qPrintable(e.Status()));

    // Again: nothing left to change, nothing written, no step.
    const auto written = fs::last_write_time(e.demo);
    e.Action("CentreSelected1")->trigger();
    QCOMPARE(fs::last_write_time(e.demo), written);
    QVERIFY2(e.Status().contains(QLatin1String("nothing was written")), qPrintable(e.Status()));
    QTest::keyClick(e.Frames(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e.Bytes(), before);
}

void FrameCommandsTest::shiftAddsToEverySelectedFrameAndSaturates()
{
    Editor e;
    e.Open();
    const auto before = e.Index();
    e.Select({0, 11});
    e.Action("ShiftSelected1")->trigger();  // cancelled
    QCOMPARE(e.dialogs.shiftsAsked, std::vector<QString>{QStringLiteral("Shift 2 frames")});
    QCOMPARE(e.Index().frames, before.frames);

    e.dialogs.shiftAnswers.push_back(UserDialogs::Shift{INT_MAX, -5});
    e.Action("ShiftSelected1")->trigger();
    auto after = e.Index();
    QCOMPARE(after.frames[0].x, INT_MAX - 6);
    QCOMPARE(after.frames[0].y, -25);
    QCOMPARE(after.frames[11].x, INT_MAX - 80);
    QCOMPARE(after.frames[11].y, -5);
    QCOMPARE(e.Status(), QStringLiteral("Shift 2 frames by DX 2147483647, DY -5: 2 frames changed. Ctrl+Z undoes it."));

    e.dialogs.shiftAnswers.push_back(UserDialogs::Shift{10, INT_MIN});
    e.Action("ShiftSelected1")->trigger();
    after = e.Index();
    QCOMPARE(after.frames[0].x, INT_MAX);
    QCOMPARE(after.frames[0].y, INT_MIN);
    QCOMPARE(after.frames[11].x, INT_MAX - 70);
    QCOMPARE(after.frames[11].y, INT_MIN);
    for (int f = 1; f < 11; ++f) QCOMPARE(after.frames[std::size_t(f)], before.frames[std::size_t(f)]);
    QCOMPARE(e.form1.SelectedFrames(), (std::vector<int>{0, 11}));
    e.Action("Undo1")->trigger();
    e.Action("Undo1")->trigger();
    QCOMPARE(e.Index().frames, before.frames);
}

void FrameCommandsTest::playSelectedShowsTheFramesInOrderWhereTheFrameEditorPlacesThem()
{
    Editor e;
    e.Open();
    const std::vector<int> selected = {2, 8, 11};
    e.Select({11, 2, 8});  // played in list order whatever the order of the clicks
    e.PressKey(Qt::Key_P);
    FramePlayer* player = e.form1.Player();
    QVERIFY(player && player->isVisible());
    QCOMPARE(player->Frames(), selected);
    QVERIFY(player->IsPlaying());
    QCOMPARE(e.FindIn<QSpinBox>(player, "FpsBox")->value(), 10);
    QCOMPARE(e.FindIn<QSpinBox>(player, "FpsBox")->minimum(), 1);
    QCOMPARE(e.FindIn<QSpinBox>(player, "FpsBox")->maximum(), 60);
    auto* zoom = e.FindIn<QComboBox>(player, "ZoomBox");
    QCOMPARE(zoom->count(), 9);
    QCOMPARE(zoom->itemText(7), QStringLiteral("8x"));
    QCOMPARE(zoom->itemText(8), QStringLiteral("16x"));

    player->TogglePlaying();
    QVERIFY(!player->IsPlaying());
    auto* panel = e.FindIn<PlacementPanel>(player, "Panel");
    const QString folder = QStringLiteral(VKP_BINARY_DIR "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    FrameEditorCopy reference(e.Bytes());
    auto* editorPanel = e.FindIn<PlacementPanel>(&reference.editor, "Panel1");
    const auto index = e.Index();
    for (const int z : {1, 2}) {
        zoom->setCurrentIndex(z - 1);
        QCOMPARE(panel->Zoom(), z);
        for (std::size_t k = 0; k < selected.size(); ++k) {
            const int f = selected[k];
            const vkp::FrameRecord& frame = index.frames[std::size_t(f)];
            QCOMPARE(player->Step(), int(k));
            QCOMPARE(player->ShownFrame(), f);
            const QImage shot = panel->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (z == 1) QVERIFY(shot.save(QStringLiteral("%1/play_selected_%2.png").arg(folder).arg(k)));

            // Where the frame editor puts the cell, at the frame's offset from
            // its origin, the player puts it too...
            reference.editor.ShowFrameEditor(f);
            const QRect placed = editorPanel->PicturePlace();
            reference.editor.reject();
            QCOMPARE(placed.topLeft() - PlacementPanel::kOrigin, QPoint(frame.x, frame.y));
            QCOMPARE(panel->PicturePlace(), placed);
            // ...and draws the cell's picture there, zoomed.
            const QImage cell = CellPicture(e.Bytes(), frame.cell);
            const QRect drawn(panel->ViewportPoint(placed.topLeft()), cell.size() * z);
            // A zoomed panel shows part of a wide cell: that part is compared.
            const QRect visible = drawn & shot.rect();
            QVERIFY(!visible.isEmpty());
            if (z == 1) QCOMPARE(visible, drawn);
            QCOMPARE(shot.copy(visible), cell.scaled(cell.size() * z).copy(visible.translated(-drawn.topLeft())));
            QTest::keyClick(panel, Qt::Key_Right);
        }
        QCOMPARE(player->Step(), 0);  // round again
    }
    QTest::keyClick(panel, Qt::Key_Left);
    QCOMPARE(player->ShownFrame(), 11);
    QTest::keyClick(panel, Qt::Key_Period);
    QCOMPARE(player->ShownFrame(), 2);

    // Playing moves on by itself at the chosen rate.
    e.FindIn<QSpinBox>(player, "FpsBox")->setValue(60);
    QTest::keyClick(panel, Qt::Key_Space);
    QVERIFY(player->IsPlaying());
    QTRY_COMPARE_WITH_TIMEOUT(player->ShownFrame(), 8, 2000);
    // A change of the played frame shows at once.
    player->TogglePlaying();
    for (int n = 0; n < 3 && player->ShownFrame() != 2; ++n) QTest::keyClick(panel, Qt::Key_Comma);
    QCOMPARE(player->ShownFrame(), 2);
    e.form1.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&e.form1));
    e.Frames()->setFocus();
    e.Select({2});
    QApplication::clipboard()->setText(QStringLiteral("7 0 0"));
    e.PressKey(Qt::Key_V);
    QCOMPARE(panel->PicturePlace().topLeft(), PlacementPanel::kOrigin);
    player->close();
}

// The player's Ctrl++, Ctrl+- and Ctrl+0 zoom as the frame editor's do; the
// player grows, its panel taking the room; its zoom, speed and size are
// there again in the next player.
void FrameCommandsTest::thePlayerZoomsByKeysGrowsAndRemembersZoomAndSpeed()
{
    Editor e;
    e.Open();
    e.Select({2, 8});
    e.PressKey(Qt::Key_P);
    FramePlayer* player = e.form1.Player();
    QVERIFY(player && player->isVisible());
    player->TogglePlaying();
    auto* panel = e.FindIn<PlacementPanel>(player, "Panel");
    auto* zoom = e.FindIn<QComboBox>(player, "ZoomBox");
    player->activateWindow();
    QTRY_VERIFY(player->isActiveWindow());
    QTest::keyClick(player, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(panel->Zoom(), 1);
    QTest::keyClick(player, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(panel->Zoom(), 2);
    QCOMPARE(zoom->currentText(), QStringLiteral("2x"));
    QTest::keyClick(player, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(player, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(panel->Zoom(), 4);
    QTest::keyClick(player, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(panel->Zoom(), 3);
    QTest::keyClick(player, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(panel->Zoom(), 1);
    QTest::keyClick(player, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(player, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(panel->Zoom(), 3);
    e.FindIn<QSpinBox>(player, "FpsBox")->setValue(24);

    QVERIFY(player->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QSize designed = player->size();
    QCOMPARE(player->minimumSize(), designed);
    const QSize panelBefore = panel->size();
    QVERIFY(panelBefore.width() >= PlacementPanel::kPanelSize.width() &&
            panelBefore.height() >= PlacementPanel::kPanelSize.height());
    player->resize(designed + QSize(200, 100));
    QTRY_COMPARE(panel->size(), panelBefore + QSize(200, 100));
    player->close();

    FramePlayer again(e.doc, e.pictures, &e.form1);
    QCOMPARE(e.FindIn<PlacementPanel>(&again, "Panel")->Zoom(), 3);
    QCOMPARE(e.FindIn<QComboBox>(&again, "ZoomBox")->currentText(), QStringLiteral("3x"));
    QCOMPARE(e.FindIn<QSpinBox>(&again, "FpsBox")->value(), 24);
    QCOMPARE(again.size(), designed + QSize(200, 100));
}

// The frames page with several frames selected and the Frames menu open,
// for a reviewer to look at.
void FrameCommandsTest::screenshot()
{
    Editor e;
    e.Open();
    e.Select({2, 3, 4, 8});
    auto* menuBar = e.Find<QMenuBar>("MainMenu1");
    auto* menu = e.Find<QMenu>("Frames");
    menu->popup(menuBar->mapToGlobal(menuBar->actionGeometry(menu->menuAction()).bottomLeft()));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QImage shot = e.form1.grab().toImage();
    {
        QPainter painter(&shot);
        painter.drawPixmap(menu->mapToGlobal(QPoint()) - e.form1.mapToGlobal(QPoint()), menu->grab());
    }
    menu->close();
    const QString folder = QStringLiteral(VKP_BINARY_DIR "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(shot.save(folder + QStringLiteral("/main_frames_multi.png")));
}

QTEST_MAIN(FrameCommandsTest)
#include "frame_commands_test.moc"
