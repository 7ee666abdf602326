// The commands that add, remove and reorder cells and frames, and File >
// New, driven through the main window's menus and keys: each gives the bytes
// the core's edit gives on a second copy of the file, is one step that
// undo and redo cross byte for byte, and leaves the lists' rows (inserted,
// removed, moved, never reset) and selection on the records it made or
// moved. Delete Cells asks about the frames that use a cell; the real
// question dialog is tried too.
#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/test_support.h"
#include "document/archive_index.h"
#include "document/cell_files.h"
#include "document/document_edit.h"
#include "document/list_lines.h"
#include "document/structure_edit.h"
#include "editor_fixture.h"
#include "ui/used_cells_dialog.h"
#include "ui/zoomed_picture.h"
#include "ui/user_dialogs.h"

namespace fs = std::filesystem;
using vkp::ListKind;
using vkp::test::TempDir;
using Choice = UserDialogs::UsedCells::Choice;

namespace {

enum Page { kCellsPage, kFramesPage };

QString Text(const fs::path& p) { return QString::fromStdString(p.string()); }

// A second copy of a file, changed only by the core's edits.
struct Copy {
    TempDir dir;
    fs::path path = dir / "copy.vkp";
    vkp::DocumentState doc;

    explicit Copy(const std::vector<std::uint8_t>& bytes)
    {
        vkp::test::WriteFile(path, bytes);
        doc.OpenDocument(path);
    }
    std::vector<std::uint8_t> Apply(const std::function<vkp::DocumentEdit(const vkp::DocumentState&)>& build)
    {
        vkp::ApplyEdit(doc, build(doc));
        return vkp::test::ReadFile(path);
    }
};

// Counts what a list's model tells: rows inserted, removed, moved, and resets.
struct RowNews {
    QSignalSpy inserted, removed, moved, reset;
    explicit RowNews(QAbstractItemModel* model)
        : inserted(model, &QAbstractItemModel::rowsInserted),
          removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved),
          reset(model, &QAbstractItemModel::modelReset)
    {
    }
    void Clear()
    {
        for (QSignalSpy* s : {&inserted, &removed, &moved, &reset}) s->clear();
    }
};

struct Editor : EditorWindows {
    QString Status() const { return const_cast<TForm1&>(form1).statusBar()->currentMessage(); }
    ZoomedPicture* Image() const { return Find<ZoomedPicture>("Image1"); }
    void ShowPage(Page page) { Find<QTabWidget>("TabbedNotebook1")->setCurrentIndex(page); }
    void Open()
    {
        EditorWindows::Open(demo);
        QVERIFY(QTest::qWaitForWindowActive(&form1));
    }
    // Selects rows by the mouse: a click on the first, Ctrl+click on the others.
    static void Select(ListBox* list, const std::vector<int>& rows)
    {
        list->setFocus();
        ClickRow(list, rows.front());
        for (std::size_t k = 1; k < rows.size(); ++k) ClickRow(list, rows[k], Qt::ControlModifier);
    }
    // The action of that name in the menu of that name, triggered there.
    void FromMenu(const char* menu, const char* action)
    {
        QMenu* m = Find<QMenu>(menu);
        QAction* a = Action(action);
        QVERIFY2(m->actions().contains(a), action);
        QVERIFY2(a->isEnabled(), action);
        a->trigger();
    }
    // Every row of the list reads what the file on disk lists.
    void CheckRows(ListBox* list, ListKind kind) const
    {
        const vkp::ArchiveIndex index = Index();
        QCOMPARE(list->count(), vkp::LineCount(index, kind));
        for (int row = 0; row < list->count(); ++row)
            QCOMPARE(list->Text(row), QString::fromStdString(vkp::ListLine(index, kind, row)));
    }
    void UndoRedo(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after)
    {
        Action("Undo1")->trigger();
        QCOMPARE(Bytes(), before);
        Action("Redo1")->trigger();
        QCOMPARE(Bytes(), after);
    }
    // A cell of the open file (not empty) written as a picture, to be read
    // back as a new cell.
    fs::path Picture(int cell, const char* name)
    {
        const auto written = vkp::ExtractCell(doc, cell, dir / name);
        if (!written) qFatal("cell %d is empty", cell);
        return *written;
    }
};

// The cells no frame names, and one that a frame names.
std::vector<int> UnusedCells(const vkp::ArchiveIndex& index)
{
    std::vector<int> unused;
    for (int c = 0; c < index.CellCount(); ++c) {
        bool used = false;
        for (const auto& f : index.frames) used |= f.cell == c;
        if (!used) unused.push_back(c);
    }
    return unused;
}

const char* const kCellWriters[] = {"AddCells1", "InsertCellBefore1", "DeleteCells1", "MoveCellsUp1",
                                    "MoveCellsDown1"};
const char* const kFrameWriters[] = {"NewFrame1", "DuplicateFrames1", "DeleteFrames1", "MoveFramesUp1",
                                     "MoveFramesDown1"};

}  // namespace

class StructureCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cellsAreAddedInsertedMovedAndDeletedAsOneStepEach();
    void deletingUsedCellsAsksWhatBecomesOfTheirFrames_data();
    void deletingUsedCellsAsksWhatBecomesOfTheirFrames();
    void framesAreMadeDuplicatedMovedAndDeletedAsOneStepEach();
    void theCommandsAreOffForAFileThatMayNotBeWritten();
    void newMakesAnEmptyFileAndOpensIt();
    void theRealUsedCellsQuestion();

private:
    TempDir settingsDir;
};

void StructureCommandsTest::initTestCase()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Text(settingsDir.Path()));
}

void StructureCommandsTest::cellsAreAddedInsertedMovedAndDeletedAsOneStepEach()
{
    Editor e;
    e.Open();
    e.ShowPage(kCellsPage);
    ListBox* cells = e.Cells();
    RowNews news(cells->model());
    const int count = cells->count();
    const fs::path a = e.Picture(1, "a.bmp"), b = e.Picture(2, "b.bmp");
    auto cellsOf = [&](std::initializer_list<fs::path> paths) {
        std::vector<vkp::CellContent> out;
        for (const fs::path& p : paths) out.push_back(vkp::ReadNewCell(vkp::DefaultIo(), p, {}, false));
        return out;
    };

    // Add Cells: two pictures at the end, selected.
    auto before = e.Bytes();
    Copy copy(before);
    e.dialogs.openManyAnswers.push_back({Text(a), Text(b)});
    e.FromMenu("Cells", "AddCells1");
    auto after = copy.Apply([&](const auto& d) { return vkp::InsertCellsEdit(d, count, cellsOf({a, b})); });
    QCOMPARE(e.Bytes(), after);
    QCOMPARE(news.inserted.count(), 1);
    QCOMPARE(news.reset.count(), 0);
    e.CheckRows(cells, ListKind::Cells);
    QCOMPARE(cells->SelectedRows(), (std::vector<int>{count, count + 1}));
    QCOMPARE(cells->ItemIndex(), count);
    QVERIFY2(e.Status().startsWith(QLatin1String("Add Cells: 2 cells inserted")), qPrintable(e.Status()));
    QVERIFY(!e.Image()->Picture().isNull());  // the new cell is shown
    e.UndoRedo(before, after);
    e.CheckRows(cells, ListKind::Cells);

    // Insert Cell Before the current line: every frame naming it or a later
    // cell follows.
    before = after;
    Editor::Select(cells, {3});
    e.dialogs.openAnswers.push_back(Text(a));
    e.FromMenu("Cells", "InsertCellBefore1");
    after = copy.Apply([&](const auto& d) { return vkp::InsertCellsEdit(d, 3, cellsOf({a})); });
    QCOMPARE(e.Bytes(), after);
    QCOMPARE(cells->SelectedRows(), std::vector<int>{3});
    e.CheckRows(cells, ListKind::Cells);
    e.CheckRows(e.Frames(), ListKind::Frames);
    e.UndoRedo(before, after);

    // Alt+Up and Alt+Down on two lines apart: each moves one place, and the
    // selection with it.
    before = after;
    news.Clear();
    Editor::Select(cells, {2, 5});
    QTest::keyClick(cells, Qt::Key_Up, Qt::AltModifier);
    after = copy.Apply([&](const auto& d) { return vkp::MoveCellsByOneEdit(d, std::vector<int>{2, 5}, true); });
    QCOMPARE(e.Bytes(), after);
    QCOMPARE(cells->SelectedRows(), (std::vector<int>{1, 4}));
    QCOMPARE(news.reset.count(), 0);
    e.CheckRows(cells, ListKind::Cells);
    e.CheckRows(e.Frames(), ListKind::Frames);
    e.UndoRedo(before, after);
    before = after;
    QTest::keyClick(cells, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(cells, Qt::Key_Down, Qt::AltModifier);
    after = copy.Apply([&](const auto& d) { return vkp::MoveCellsByOneEdit(d, std::vector<int>{1, 4}, false); });
    after = copy.Apply([&](const auto& d) { return vkp::MoveCellsByOneEdit(d, std::vector<int>{2, 5}, false); });
    QCOMPARE(e.Bytes(), after);
    QCOMPARE(cells->SelectedRows(), (std::vector<int>{3, 6}));
    // A single move is one row moved in the list.
    Editor::Select(cells, {0});
    news.Clear();
    QTest::keyClick(cells, Qt::Key_Up, Qt::AltModifier);  // at the top already
    QCOMPARE(e.Bytes(), after);
    QVERIFY2(e.Status().contains(QLatin1String("at the top already")), qPrintable(e.Status()));
    QTest::keyClick(cells, Qt::Key_Down, Qt::AltModifier);
    after = copy.Apply([&](const auto& d) { return vkp::MoveCellsByOneEdit(d, std::vector<int>{0}, false); });
    QCOMPARE(e.Bytes(), after);
    QCOMPARE(news.moved.count(), 1);
    QCOMPARE(news.reset.count(), 0);
    QCOMPARE(cells->SelectedRows(), std::vector<int>{1});

    // Delete on cells no frame uses: no question; the next line is selected.
    const std::vector<int> unused = UnusedCells(e.Index());
    QVERIFY(unused.size() >= 2);
    before = after;
    news.Clear();
    Editor::Select(cells, {unused[0], unused[1]});
    QTest::keyClick(cells, Qt::Key_Delete);
    after = copy.Apply([&](const auto& d) { return vkp::RemoveCellsEdit(d, std::vector<int>{unused[0], unused[1]}); });
    QCOMPARE(e.Bytes(), after);
    QVERIFY(e.dialogs.usedCellsAsked.empty());
    QCOMPARE(news.removed.count(), unused[1] == unused[0] + 1 ? 1 : 2);
    QCOMPARE(news.reset.count(), 0);
    QCOMPARE(cells->SelectedRows(), std::vector<int>{unused[0]});
    e.CheckRows(cells, ListKind::Cells);
    e.CheckRows(e.Frames(), ListKind::Frames);
    // Undone, the cells are back and selected.
    e.Action("Undo1")->trigger();
    QCOMPARE(e.Bytes(), before);
    QCOMPARE(cells->SelectedRows(), (std::vector<int>{unused[0], unused[1]}));
    e.Action("Redo1")->trigger();
    QCOMPARE(e.Bytes(), after);
    QCOMPARE(e.dialogs.errors.size(), std::size_t(0));
    QCOMPARE(e.dialogs.unscripted, 0);
}

void StructureCommandsTest::deletingUsedCellsAsksWhatBecomesOfTheirFrames_data()
{
    QTest::addColumn<int>("choice");
    QTest::newRow("another cell") << int(Choice::Retarget);
    QTest::newRow("the frames too") << int(Choice::RemoveFrames);
    QTest::newRow("cancel") << int(Choice::Cancel);
}

void StructureCommandsTest::deletingUsedCellsAsksWhatBecomesOfTheirFrames()
{
    QFETCH(int, choice);
    Editor e;
    e.Open();
    const vkp::ArchiveIndex index = e.Index();
    const int used = index.frames.front().cell;
    std::vector<int> users;
    for (std::size_t f = 0; f < index.frames.size(); ++f)
        if (index.frames[f].cell == used) users.push_back(static_cast<int>(f));
    const int other = used == 0 ? 1 : 0;
    const auto before = e.Bytes();
    Copy copy(before);

    e.dialogs.usedCellsAnswers.push_back({Choice(choice), other});
    e.ShowPage(kFramesPage);
    Editor::Select(e.Frames(), {users.back()});
    e.ShowPage(kCellsPage);
    Editor::Select(e.Cells(), {used});
    RowNews frameNews(e.Frames()->model());
    e.FromMenu("Cells", "DeleteCells1");
    QCOMPARE(e.dialogs.usedCellsAsked.size(), std::size_t(1));
    const auto& asked = e.dialogs.usedCellsAsked.front();
    QCOMPARE(asked.count, index.CellCount());
    QCOMPARE(asked.removed, std::vector<int>{used});
    QCOMPARE(asked.suggested, used == 0 ? 1 : used - 1);
    QVERIFY2(asked.question.contains(QStringLiteral("frame%1 %2").arg(users.size() == 1 ? "" : "s").arg(users.front())),
             qPrintable(asked.question));

    if (Choice(choice) == Choice::Cancel) {
        QCOMPARE(e.Bytes(), before);
        QVERIFY(!e.Action("Undo1")->isEnabled());
        QCOMPARE(e.Cells()->SelectedRows(), std::vector<int>{used});
        return;
    }
    const auto after = copy.Apply([&](const auto& d) {
        const std::vector<int> gone{used};
        return Choice(choice) == Choice::Retarget ? vkp::RemoveCellsEdit(d, gone, other)
                                                  : vkp::RemoveCellsAndTheirFramesEdit(d, gone);
    });
    QCOMPARE(e.Bytes(), after);
    const vkp::ArchiveIndex now = e.Index();
    QCOMPARE(now.FrameCount(),
             index.FrameCount() - (Choice(choice) == Choice::RemoveFrames ? int(users.size()) : 0));
    // The frames list lost only the frames removed: it was not reset, and
    // with their cell named anew they stay selected.
    QCOMPARE(frameNews.reset.count(), 0);
    if (Choice(choice) == Choice::Retarget) {
        QCOMPARE(frameNews.removed.count(), 0);
        QCOMPARE(e.Frames()->SelectedRows(), std::vector<int>{users.back()});
    } else {
        QVERIFY(frameNews.removed.count() > 0);
    }
    e.CheckRows(e.Cells(), ListKind::Cells);
    e.CheckRows(e.Frames(), ListKind::Frames);
    e.UndoRedo(before, after);
    e.CheckRows(e.Frames(), ListKind::Frames);
    QCOMPARE(e.dialogs.errors.size(), std::size_t(0));
}

void StructureCommandsTest::framesAreMadeDuplicatedMovedAndDeletedAsOneStepEach()
{
    Editor e;
    e.Open();
    ListBox* frames = e.Frames();
    RowNews news(frames->model());
    const auto original = e.Bytes();
    Copy copy(original);

    // New Frame after the current frame, showing the current cell at 0, 0.
    e.ShowPage(kCellsPage);
    Editor::Select(e.Cells(), {2});
    e.ShowPage(kFramesPage);
    Editor::Select(frames, {4});
    e.FromMenu("Frames", "NewFrame1");
    auto after = copy.Apply([](const auto& d) { return vkp::InsertFrameEdit(d, 5, 2, 0, 0); });
    QCOMPARE(e.Bytes(), after);
    QCOMPARE(frames->SelectedRows(), std::vector<int>{5});
    QCOMPARE(news.inserted.count(), 1);
    e.CheckRows(frames, ListKind::Frames);
    e.UndoRedo(original, after);

    // Ctrl+D: copies of the selected frames after the last of them, selected.
    auto before = after;
    Editor::Select(frames, {1, 3});
    QTest::keyClick(frames, Qt::Key_D, Qt::ControlModifier);
    after = copy.Apply([](const auto& d) { return vkp::DuplicateFramesEdit(d, std::vector<int>{1, 3}); });
    QCOMPARE(e.Bytes(), after);
    QCOMPARE(frames->SelectedRows(), (std::vector<int>{4, 5}));
    e.CheckRows(frames, ListKind::Frames);
    e.UndoRedo(before, after);

    // Alt+Up, Alt+Down: one place each, the selection with them.
    before = after;
    news.Clear();
    QTest::keyClick(frames, Qt::Key_Up, Qt::AltModifier);
    after = copy.Apply([](const auto& d) { return vkp::MoveFramesByOneEdit(d, std::vector<int>{4, 5}, true); });
    QCOMPARE(e.Bytes(), after);
    QCOMPARE(frames->SelectedRows(), (std::vector<int>{3, 4}));
    QCOMPARE(news.moved.count(), 1);
    QCOMPARE(news.reset.count(), 0);
    e.CheckRows(frames, ListKind::Frames);
    e.UndoRedo(before, after);
    before = after;
    e.FromMenu("Frames", "MoveFramesDown1");
    after = copy.Apply([](const auto& d) { return vkp::MoveFramesByOneEdit(d, std::vector<int>{3, 4}, false); });
    QCOMPARE(e.Bytes(), after);
    QCOMPARE(frames->SelectedRows(), (std::vector<int>{4, 5}));

    // Delete: no question; the line after them is selected.
    before = after;
    news.Clear();
    Editor::Select(frames, {0, 4, 5});
    QTest::keyClick(frames, Qt::Key_Delete);
    after = copy.Apply([](const auto& d) { return vkp::RemoveFramesEdit(d, std::vector<int>{0, 4, 5}); });
    QCOMPARE(e.Bytes(), after);
    QCOMPARE(news.removed.count(), 2);
    QCOMPARE(news.reset.count(), 0);
    QCOMPARE(frames->SelectedRows(), std::vector<int>{0});
    e.CheckRows(frames, ListKind::Frames);
    e.Action("Undo1")->trigger();
    QCOMPARE(e.Bytes(), before);
    QCOMPARE(frames->SelectedRows(), (std::vector<int>{0, 4, 5}));
    e.Action("Redo1")->trigger();
    QCOMPARE(e.Bytes(), after);

    // The whole history back to the start, byte for byte.
    for (int k = 0; k < 5; ++k) e.Action("Undo1")->trigger();
    QCOMPARE(e.Bytes(), original);
    QCOMPARE(e.dialogs.errors.size(), std::size_t(0));
}

void StructureCommandsTest::theCommandsAreOffForAFileThatMayNotBeWritten()
{
    Editor e;
    for (const char* name : kCellWriters) QVERIFY2(!e.Action(name)->isEnabled(), name);
    for (const char* name : kFrameWriters) QVERIFY2(!e.Action(name)->isEnabled(), name);
    QVERIFY(e.Action("New1")->isEnabled());

    fs::permissions(e.demo, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    e.Open();
    const QString why = QStringLiteral("demo.vkp is read-only: you may not write it");
    for (const char* name : kCellWriters) {
        QVERIFY2(!e.Action(name)->isEnabled(), name);
        QCOMPARE(e.Action(name)->toolTip(), why);
    }
    for (const char* name : kFrameWriters) {
        QVERIFY2(!e.Action(name)->isEnabled(), name);
        QCOMPARE(e.Action(name)->toolTip(), why);
    }
    const auto bytes = e.Bytes();
    e.ShowPage(kCellsPage);
    Editor::Select(e.Cells(), {1});
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(e.Cells(), key, key == Qt::Key_Delete ? Qt::NoModifier : Qt::AltModifier);
    e.ShowPage(kFramesPage);
    Editor::Select(e.Frames(), {1});
    QTest::keyClick(e.Frames(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(e.Status(), why);
    QTest::keyClick(e.Frames(), Qt::Key_Delete);
    QCOMPARE(e.Bytes(), bytes);
    QCOMPARE(e.Frames()->count(), vkp::LineCount(e.Index(), ListKind::Frames));
}

void StructureCommandsTest::newMakesAnEmptyFileAndOpensIt()
{
    Editor e;
    e.Open();
    const fs::path made = e.dir / "made.vkp";
    const fs::path picture = e.Picture(1, "first.bmp");
    // Ctrl+N; the name given without its extension gets it.
    e.dialogs.saveAnswers.push_back(Text(e.dir / "made"));
    QTest::keyClick(&e.form1, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(e.dialogs.saves.size(), std::size_t(1));
    QCOMPARE(e.dialogs.saves.back().presetName, Text(e.dir / "new.vkp"));
    QCOMPARE(vkp::test::ReadFile(made), vkp::EmptyArchiveBytes());
    QCOMPARE(e.doc.archivePath, made);
    QCOMPARE(e.form1.windowTitle(), QStringLiteral("VKP Editor 0.3 - made.vkp"));
    for (ListBox* list : {e.Cells(), e.Frames(), e.Choreography()}) QCOMPARE(list->count(), 0);
    QVERIFY2(e.Status().contains(QLatin1String("made.vkp")), qPrintable(e.Status()));

    // A new file takes cells and frames as any other.
    e.dialogs.openManyAnswers.push_back({Text(picture)});
    e.FromMenu("Cells", "AddCells1");
    QCOMPARE(e.Cells()->count(), 1);
    e.ShowPage(kFramesPage);
    e.FromMenu("Frames", "NewFrame1");
    QCOMPARE(e.Frames()->count(), 1);
    QCOMPARE(e.Index().frames.front().cell, 0);

    // An existing file is never replaced: the error names it.
    const auto bytes = vkp::test::ReadFile(made);
    e.dialogs.saveAnswers.push_back(Text(made));
    e.FromMenu("File1", "New1");
    QCOMPARE(vkp::test::ReadFile(made), bytes);
    QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
    QVERIFY2(e.dialogs.errors.front().message.contains(QLatin1String("made.vkp: it exists already")),
             qPrintable(e.dialogs.errors.front().message));
}

// The question as the user sees it: the cell offered first, the button to
// use it off while the number names a removed cell, and each button's answer.
void StructureCommandsTest::theRealUsedCellsQuestion()
{
    struct Case {
        const char* button;
        int cell;  // typed first, -1: as offered
        Choice choice;
        int answered;
    } cases[] = {
        {"UseCell", -1, Choice::Retarget, 1},
        {"UseCell", 5, Choice::Retarget, 5},
        {"RemoveFrames", -1, Choice::RemoveFrames, -1},
        {"Cancel", -1, Choice::Cancel, -1},
    };
    for (const Case& c : cases) {
        QWidget parent;
        bool checked = false;
        QTimer::singleShot(0, &parent, [&] {
            auto* dialog = qobject_cast<UsedCellsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto* cell = dialog->findChild<QSpinBox*>(QStringLiteral("Cell"));
            auto* use = dialog->findChild<QPushButton*>(QStringLiteral("UseCell"));
            QCOMPARE(cell->value(), 1);
            QCOMPARE(cell->maximum(), 6);
            cell->setValue(3);  // removed: it cannot take the frames
            QVERIFY(!use->isEnabled());
            QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("Note"))->text().contains(QLatin1String("Cell 3")));
            cell->setValue(c.cell < 0 ? 1 : c.cell);
            QVERIFY(use->isEnabled());
            checked = true;
            dialog->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        });
        QtUserDialogs dialogs;
        const UserDialogs::UsedCells answer =
            dialogs.AskUsedCells(&parent, QStringLiteral("Title"), QStringLiteral("Frames 1 and 2 use them."), 7,
                                 {2, 3}, 1);
        QVERIFY2(checked, c.button);
        QCOMPARE(int(answer.choice), int(c.choice));
        if (c.choice == Choice::Retarget) QCOMPARE(answer.cell, c.answered);
    }

    // Every cell goes: no cell can be named.
    QWidget parent;
    QTimer::singleShot(0, &parent, [] {
        auto* dialog = qobject_cast<UsedCellsDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("UseCell"))->isEnabled());
        dialog->findChild<QPushButton*>(QStringLiteral("RemoveFrames"))->click();
    });
    QtUserDialogs dialogs;
    QCOMPARE(int(dialogs.AskUsedCells(&parent, QString(), QString(), 2, {0, 1}, -1).choice), int(Choice::RemoveFrames));
}

QTEST_MAIN(StructureCommandsTest)
#include "structure_commands_test.moc"
