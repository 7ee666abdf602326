// Undo and redo in the main window, driven through the Edit menu and its
// keys: after each step the file's bytes are what they were at that point
// of the history; another program's change is never written over; a failed
// undo leaves file and history as they were; Open clears the history.
#include <QAction>
#include <QDir>
#include <QLabel>

#include "ui/zoomed_picture.h"
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QUndoStack>
#include <QUndoView>
#include <QtTest>
#include <filesystem>
#include <vector>

#include "core/bitmap_fixture.h"
#include "core/faulty_io.h"
#include "core/test_support.h"
#include "document/archive_index.h"
#include "editor_fixture.h"
#include "scripted_dialogs.h"
#include "ui/choreography_window.h"
#include "ui/edit_history.h"
#include "ui/frame_window.h"
#include "ui/list_box.h"
#include "ui/main_window.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using vkp::test::ReadFile;
using vkp::test::WriteFile;

namespace {

QString Text(const fs::path& p) { return QString::fromStdString(p.string()); }

// The test's I/O, made before the windows that use it.
struct WithFaultyIo {
    vkp::test::FaultyIo io;
};

// The order of the bases matters: C++ constructs them as listed, so io exists before EditorWindows
// takes it and outlives it on destruction. As a plain member of Editor it would be constructed
// only after both bases.
struct Editor : WithFaultyIo, EditorWindows {
    // Leaves each test with the demo file open, the cells page in front, where SelectCell's mouse
    // clicks need it, and a 9 by 7 picture on disk for ChangeImage to read.
    Editor() : EditorWindows(io)
    {
        WriteFile(dir / "new.bmp", vkp::test::BitmapFileOf(vkp::test::RandomPicture(9, 7, 11)));
        Open(demo);
        Find<QTabWidget>("TabbedNotebook1")->setCurrentIndex(0);
    }
    QUndoStack* Stack() const { return session.History().Stack(); }
    QString Status() const { return form1.statusBar()->currentMessage(); }
    // Sends the key to the window rather than to one widget, so it takes the path of a real key
    // press and reaches the menu shortcuts. A failed QVERIFY returns from this helper only: the
    // calling test goes on without the key having been sent.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        form1.activateWindow();  // the frame editor or the history view may have had it
        QVERIFY(QTest::qWaitForWindowActive(&form1));
        QTest::keyClick(form1.windowHandle(), key, modifiers);
    }
    // Gives the lowest cell whose emptiness matches, judged by its size in the index as it stands
    // now. The answer therefore shifts with each edit: after RemoveImage(FirstCell(false)) the
    // next FirstCell(false) gives a later cell. If none matches, qFatal ends the whole test
    // program, so no return is needed after it.
    int FirstCell(bool empty) const
    {
        for (int i = 0; i < doc.index.CellCount(); ++i)
            if ((doc.index.cells[std::size_t(i)].size == vkp::kEmptyCellSize) == empty) return i;
        qFatal("no such cell");
    }
    void SelectCell(int i)
    {
        ListBox* cells = List("ListBox1");
        QTest::mouseClick(cells->viewport(), Qt::LeftButton, {}, cells->RowRect(i).center());
    }
    // The file name is queued before the key is sent, because the command asks for it while Key is
    // still running.
    void ChangeImage(int i)
    {
        SelectCell(i);
        dialogs.openAnswers.push_back(Text(dir / "new.bmp"));
        Key(Qt::Key_G);
    }
    void RemoveImage(int i)
    {
        SelectCell(i);
        Key(Qt::Key_R);
    }
    // The frame editor on frame f, its X moved by dx, closed with OK.
    void MoveFrame(int f, int dx)
    {
        frameWindow.ShowFrameEditor(f);
        auto* x = frameWindow.findChild<QLineEdit*>("Edit12");
        // The new X is worked out from the index at the time of the call, so dx is relative to any
        // earlier move of the same frame.
        x->setText(QString::number(doc.index.frames[std::size_t(f)].x + dx));
        frameWindow.findChild<QPushButton*>("Button2")->click();
    }
};

}  // namespace

// Each slot builds its own Editor, so no slot relies on the history another one left behind.
class UndoTest : public QObject {
    Q_OBJECT

private slots:
    void editMenuSitsBetweenFileAndCells();
    void undoAndRedoGiveTheBytesOfEachPoint();
    void anotherWritersChangeIsNotWrittenOver();
    void aFailedUndoCanBeTriedAgain();
    void openClearsTheHistory();
    void oldestStepsAreDroppedBeyondTheBudget();
    void screenshotOfTheEditMenu();
};

void UndoTest::editMenuSitsBetweenFileAndCells()
{
    Editor e;
    const QList<QAction*> menus = e.form1.menuBar()->actions();
    QCOMPARE(menus.size(), 4);
    QCOMPARE(menus[0]->menu()->objectName(), QStringLiteral("File1"));
    QCOMPARE(menus[1]->menu()->objectName(), QStringLiteral("Edit1"));
    QCOMPARE(menus[1]->text(), QStringLiteral("&Edit"));
    QCOMPARE(menus[2]->menu()->objectName(), QStringLiteral("Cells"));
    QCOMPARE(menus[3]->menu()->objectName(), QStringLiteral("Frames"));
    QStringList items;
    for (QAction* a : menus[1]->menu()->actions()) items << a->text();
    // The empty string stands for the separator, which a QMenu lists among its actions with no
    // text.
    QCOMPARE(items, (QStringList{"&Undo", "&Redo", "", "Undo &History..."}));
    QCOMPARE(e.Action("Undo1")->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+Z")}));
    QCOMPARE(e.Action("Redo1")->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
    // The file is open but nothing has been edited, so there is no step to cross in either
    // direction.
    QVERIFY(!e.Action("Undo1")->isEnabled());
    QVERIFY(!e.Action("Redo1")->isEnabled());
}

void UndoTest::undoAndRedoGiveTheBytesOfEachPoint()
{
    Editor e;
    const int full = e.FirstCell(false);
    // points[k] holds the file's bytes after k steps, so an entry's position equals the undo
    // stack's index at that moment: points[0] is the file as opened, points[3] the file after all
    // three edits.
    std::vector<Bytes> points{e.Bytes()};

    e.ChangeImage(full);
    points.push_back(e.Bytes());
    // (The test picture's own palette differs: a note follows.)
    QVERIFY2(e.Status().startsWith(QStringLiteral("Change Image: cell %1 changed. Ctrl+Z undoes it.").arg(full)),
             qPrintable(e.Status()));
    e.RemoveImage(full + 1);
    points.push_back(e.Bytes());
    QCOMPARE(e.Status(), QStringLiteral("Remove Image: cell %1 emptied. Ctrl+Z undoes it.").arg(full + 1));
    e.MoveFrame(2, 5);
    points.push_back(e.Bytes());
    QCOMPARE(e.Status(), QStringLiteral("Move frame 2: frame 2 changed. Ctrl+Z undoes it."));
    QVERIFY(e.dialogs.errors.empty());
    // Neighbouring points must differ, or the byte checks below could not tell an undo that worked
    // from one that did nothing. This also catches cell full + 1 having been empty from the start.
    for (std::size_t k = 1; k < points.size(); ++k) QVERIFY(points[k] != points[k - 1]);
    QCOMPARE(e.Action("Undo1")->text(), QStringLiteral("&Undo Move frame 2"));
    // The history names each step with its cell or frame.
    QStringList names;
    for (int k = 0; k < e.Stack()->count(); ++k) names << e.Stack()->text(k);
    QCOMPARE(names, (QStringList{QStringLiteral("Change Image of cell %1").arg(full),
                                 QStringLiteral("Remove Image of cell %1").arg(full + 1),
                                 QStringLiteral("Move frame 2")}));
    QVERIFY(!e.Action("Redo1")->isEnabled());

    // Each move names the step, leaves the file of its point and selects the
    // edited line, with the picture of the selected cell.
    const struct {
        const char* how;  // "z": Ctrl+Z, "Z": Ctrl+Shift+Z, "y": Ctrl+Y, "u"/"r": the menu items
        // Both the entry of points the file must equal and the index the undo stack must have
        // after the move.
        int point;
        const char* list;
        // The row that must be current in that list: the line of the step just crossed, whether it
        // was undone or redone.
        int line;
    } moves[] = {
        {"z", 2, "ListBox2", 2},        {"u", 1, "ListBox1", full + 1}, {"Z", 2, "ListBox1", full + 1},
        {"y", 3, "ListBox2", 2},        {"z", 2, "ListBox2", 2},        {"z", 1, "ListBox1", full + 1},
        {"u", 0, "ListBox1", full},     {"r", 1, "ListBox1", full},     {"y", 2, "ListBox1", full + 1},
        {"y", 3, "ListBox2", 2},
    };
    // The walk starts at point 3 and each move is one step from the last. The first "z" undoes the
    // frame move, giving point 2 with row 2 of ListBox2; "u" then undoes Remove Image, giving
    // point 1 with row full + 1 of ListBox1.
    for (const auto& move : moves) {
        const QString how = QString::fromLatin1(move.how);
        // The comparison is case-sensitive, so exactly one of these five lines acts for each move.
        if (how == "z") e.Key(Qt::Key_Z);
        if (how == "Z") e.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        if (how == "y") e.Key(Qt::Key_Y);
        if (how == "u") e.Action("Undo1")->trigger();
        if (how == "r") e.Action("Redo1")->trigger();
        const QString where = QStringLiteral("%1 to point %2").arg(how).arg(move.point);
        QVERIFY2(e.Bytes() == points[std::size_t(move.point)], qPrintable(where));
        QCOMPARE(e.Stack()->index(), move.point);
        QCOMPARE(e.List(move.list)->ItemIndex(), move.line);
        QVERIFY2(e.dialogs.errors.empty(), qPrintable(where));
        QCOMPARE(e.Action("Undo1")->isEnabled(), move.point > 0);
        QCOMPARE(e.Action("Redo1")->isEnabled(), move.point < 3);
    }
    e.Key(Qt::Key_Y);  // nothing to redo
    QCOMPARE(e.Bytes(), points[3]);

    // Down to the file as opened: Remove Image is undone, its cell shown again.
    e.Key(Qt::Key_Z);
    e.Key(Qt::Key_Z);
    QCOMPARE(e.Status(),
             QStringLiteral("Undo Remove Image of cell %1: cell %1 restored. Ctrl+Y redoes it.").arg(full + 1));
    QVERIFY(!e.form1.findChild<ZoomedPicture*>("Image1")->Picture().isNull());
    QCOMPARE(e.Action("Redo1")->text(), QStringLiteral("&Redo Remove Image of cell %1").arg(full + 1));
    e.Key(Qt::Key_Z);
    QCOMPARE(e.Bytes(), points[0]);
    QVERIFY(!e.Action("Undo1")->isEnabled());

    // A new edit drops what could have been redone.
    e.RemoveImage(full);
    // The three undone steps are deleted when the new one is pushed, so the count is 1 and not 4.
    QCOMPARE(e.Stack()->count(), 1);
    QVERIFY(!e.Action("Redo1")->isEnabled());
    e.Key(Qt::Key_Z);
    QCOMPARE(e.Bytes(), points[0]);
}

void UndoTest::anotherWritersChangeIsNotWrittenOver()
{
    Editor e;
    e.RemoveImage(e.FirstCell(false));
    // The cell emptied above no longer counts, so this is a different one and the history holds
    // two steps. Both must be gone after the refusal, not just the step that was refused.
    const int changed = e.FirstCell(false);
    e.ChangeImage(changed);
    // Another program (vkptool, say) writes the file.
    Bytes theirs = e.Bytes();
    // One byte more is enough to make the file differ from what the editor last wrote.
    theirs.push_back(0);
    WriteFile(e.demo, theirs);

    e.Key(Qt::Key_Z);
    QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
    const QString message = e.dialogs.errors[0].message;
    QVERIFY2(message.contains(QStringLiteral("Undo Change Image of cell %1 was refused and the undo history was cleared")
                                  .arg(changed)),
             qPrintable(message));
    QVERIFY2(message.contains("changed by another program"), qPrintable(message));
    QCOMPARE(e.Bytes(), theirs);
    QCOMPARE(e.Stack()->count(), 0);
    QVERIFY(!e.Action("Undo1")->isEnabled());
    QCOMPARE(e.dialogs.questions.size(), std::size_t(0));  // nothing opened again on a guess
    e.dialogs.errors.clear();

    // An edit on the changed file is refused too, offering to open it again.
    e.RemoveImage(e.FirstCell(false));
    QCOMPARE(e.dialogs.questions.size(), std::size_t(1));
    QCOMPARE(e.Bytes(), theirs);
    QVERIFY(!e.Action("Undo1")->isEnabled());
}

void UndoTest::aFailedUndoCanBeTriedAgain()
{
    Editor e;
    const Bytes opened = e.Bytes();
    const int cell = e.FirstCell(false);
    e.RemoveImage(cell);
    const Bytes emptied = e.Bytes();

    // Each round aims one fault at the next call of its kind: the counter is the number of calls
    // made so far, which is the next call's number counted from zero. It has to be read just
    // before the key, since earlier writes moved it on. Setting -1 at the end of the round
    // switches the fault off, so the next round meets only its own.
    for (int* failAt : {&e.io.failRenameAt, &e.io.failWriteAt, &e.io.failFsyncAt}) {
        *failAt = failAt == &e.io.failRenameAt ? e.io.renames : failAt == &e.io.failWriteAt ? e.io.writes : e.io.fsyncs;
        e.Key(Qt::Key_Z);
        QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
        QVERIFY2(e.dialogs.errors[0].message.contains("the file and the history are as they were"),
                 qPrintable(e.dialogs.errors[0].message));
        e.dialogs.errors.clear();
        QCOMPARE(e.Bytes(), emptied);
        // The step still counts as done, so the same undo can be asked for again.
        QCOMPARE(e.Stack()->index(), 1);
        QCOMPARE(e.Action("Undo1")->text(), QStringLiteral("&Undo Remove Image of cell %1").arg(cell));
        *failAt = -1;
    }
    e.Key(Qt::Key_Z);
    QVERIFY(e.dialogs.errors.empty());
    QCOMPARE(e.Bytes(), opened);
    QCOMPARE(e.List("ListBox1")->ItemIndex(), cell);
}

void UndoTest::openClearsTheHistory()
{
    Editor e;
    e.RemoveImage(e.FirstCell(false));
    e.Key(Qt::Key_Z);
    e.RemoveImage(e.FirstCell(false));
    QVERIFY(e.Action("Undo1")->isEnabled());
    const Bytes edited = e.Bytes();
    // The same path is opened again, so it is the opening itself, not a change of file, that must
    // empty the history.
    e.Open(e.demo);
    QCOMPARE(e.Stack()->count(), 0);
    QVERIFY(!e.Action("Undo1")->isEnabled());
    QVERIFY(!e.Action("Redo1")->isEnabled());
    e.Key(Qt::Key_Z);
    // Edits go to disk as they are made, so opening again keeps the last one, and Ctrl+Z with an
    // empty history must not take it back.
    QCOMPARE(e.Bytes(), edited);
}

void UndoTest::oldestStepsAreDroppedBeyondTheBudget()
{
    Editor e;
    e.session.History().SetBudget(2000);  // room for a few emptied cells' bytes
    const Bytes opened = e.Bytes();
    for (int k = 0; k < 6; ++k) {
        const int cell = e.FirstCell(false);
        e.RemoveImage(cell);
    }
    QVERIFY(e.session.History().Dropped());
    QVERIFY(e.Stack()->count() < 6);
    QVERIFY(e.Stack()->count() >= 1);
    // The budget may be exceeded only when a single step is left, since the newest step is kept
    // even if it is too large by itself.
    QVERIFY(e.session.History().StoredBytes() <= 2000 || e.Stack()->count() == 1);

    e.Action("UndoHistory1")->trigger();
    auto* note = e.form1.findChild<QLabel*>("HistoryNote");
    QVERIFY(note && note->isVisible());
    QVERIFY(note->text().contains("dropped"));
    // Undo all that is left: the file is as it was before the kept steps,
    // not as opened.
    for (int k = 0; k < 6 && e.Action("Undo1")->isEnabled(); ++k) e.Key(Qt::Key_Z);
    // The loop above presses at most six times, so an Undo that never went off would fail here
    // instead of looping for ever.
    QVERIFY(!e.Action("Undo1")->isEnabled());
    QVERIFY(e.dialogs.errors.empty());
    // The cells emptied by the dropped steps stay empty: with four of six steps dropped, two undos
    // would leave four cells still emptied.
    QVERIFY(e.Bytes() != opened);
}

void UndoTest::screenshotOfTheEditMenu()
{
    Editor e;
    e.RemoveImage(e.FirstCell(false));
    const int changed = e.FirstCell(false);
    e.ChangeImage(changed);
    QMenu* menu = e.form1.findChild<QMenu*>("Edit1");
    QMenuBar* bar = e.form1.menuBar();
    // popup() returns at once, where exec() would block the test until the menu closed.
    menu->popup(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).bottomLeft()));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QCOMPARE(menu->actions().front()->text(), QStringLiteral("&Undo Change Image of cell %1").arg(changed));

    // The window with the open menu drawn over it where it stands.
    const QPixmap window = e.form1.grab();
    const QPixmap popup = menu->grab();
    // The menu is a window of its own, so its position is in screen coordinates and is turned into
    // one relative to the main window's corner.
    const QPoint at = menu->pos() - e.form1.mapToGlobal(QPoint(0, 0));
    // The picture grows where the menu reaches past the window: for a window 600 high and a menu
    // 100 high at y 550, it is 650 high.
    QImage shot(window.size().expandedTo(QSize(at.x() + popup.width(), at.y() + popup.height())),
                QImage::Format_RGB32);
    // A new QImage's pixels are uninitialised, and the part beyond the window may not be painted
    // over.
    shot.fill(Qt::white);
    QPainter painter(&shot);
    painter.drawPixmap(0, 0, window);
    painter.drawPixmap(at, popup);
    painter.end();
    const QString folder = QStringLiteral(VKP_BINARY_DIR "/screenshots");
    // mkpath also succeeds when the folder is there already, so repeated runs pass.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(shot.save(folder + QStringLiteral("/main_edit_menu.png")));
    menu->hide();
}

// The .moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(UndoTest)
#include "undo_test.moc"
