// Each command group on its own, as a newcomer's command would be built:
// the document, scripted dialogs, an edit session and the list whose
// selection it uses, with no main window. The list follows the document by
// itself, every edit goes through the session, and the Edit menu crosses
// the session's history.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/test_support.h"
#include "document/archive_index.h"
#include "document/cell_files.h"
#include "document/document_state.h"
#include "document/list_lines.h"
#include "scripted_dialogs.h"
#include "ui/cell_commands.h"
#include "ui/cell_pictures.h"
#include "ui/edit_history.h"
#include "ui/edit_menu.h"
#include "ui/edit_session.h"
#include "ui/folder_commands.h"
#include "ui/frame_commands.h"
#include "ui/list_box.h"
#include "ui/list_lines_model.h"

namespace fs = std::filesystem;
using vkp::ListKind;

namespace {

// The scripted dialogs answer with QStrings, so paths pass through here before they are queued or
// compared.
QString Text(const fs::path& p) { return QString::fromStdString(p.string()); }

// The demo file opened in a document with a session, the cells and frames
// lists over it, and what the session tells.
struct Bench {
    // Members are built in this order and destroyed in reverse. The path needs dir, and session
    // and pictures are made from doc, so doc has to stand above them.
    vkp::test::TempDir dir;
    fs::path demo = dir / "demo.vkp";
    vkp::DocumentState doc;
    ScriptedDialogs dialogs;
    EditSession session{doc};
    CellPictures pictures{doc};
    // Parent of both lists and of their models. The lists are members as well as children, so
    // window must stay above them: they are then destroyed first and leave their parent, which
    // would otherwise try to delete them itself.
    QWidget window;
    ListBox cells{&window};
    ListBox frames{&window};
    // Holds the latest message only, while failures keeps each one, so a test can check at its end
    // that none came.
    QString status;
    QStringList failures;

    Bench()
    {
        // Works on a copy, so edits never reach the example itself. The document is not opened
        // here: tests build their commands first and can look at the state with no file.
        fs::copy_file(VKP_SOURCE_DIR "/examples/demo.vkp", demo);
        // The models are attached while no file is open, so the rows can appear only if the model
        // picks up the later opening.
        cells.SetLines(new ListLinesModel(doc, ListKind::Cells, &window));
        frames.SetLines(new ListLinesModel(doc, ListKind::Frames, &window));
        // Frame commands act on several rows at once; the cells list is left as it was built.
        frames.SetMultiSelection(true);
        QObject::connect(&session, &EditSession::Status, &window, [this](const QString& s) { status = s; });
        QObject::connect(&session, &EditSession::Failed, &window, [this](const QString& m) { failures << m; });
    }
    void Open(vkp::OpenMode mode = vkp::OpenMode::ReadWrite) { doc.OpenDocument(demo, mode); }
    // Reads the file on disk, not the document in memory, so comparing two results shows what was
    // really written.
    std::vector<std::uint8_t> Bytes() const { return vkp::test::ReadFile(demo); }
    // Gives the lowest index of a cell with a picture, or -1 when there is none. The tests use the
    // result as an index straight away, so they depend on the demo file holding a picture.
    int FirstFullCell() const
    {
        for (int i = 0; i < doc.index.CellCount(); ++i)
            if (!vkp::IsEmptyCell(doc.index.cells[std::size_t(i)])) return i;
        return -1;
    }
    // Takes any QObject because some groups hold their actions themselves and others are searched
    // through their Menu(). A missing name ends the program, so callers may use the result without
    // a null check.
    static QAction* Action(const QObject* in, const char* name)
    {
        auto* action = in->findChild<QAction*>(QString::fromLatin1(name));
        if (!action) qFatal("no %s", name);
        return action;
    }
};

}  // namespace

// Qt Test runs each private slot as a test. Each one builds its own Bench, so files, history and
// selection do not carry over; the clipboard is shared by the whole process, and a test that needs
// it must set it first.
class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    void cellCommandsRemoveAndChangeThroughTheSession();
    void cellCommandsExtractAndRememberWhereForImportAll();
    void cellCommandsFollowTheDocumentsWritability();
    void frameCommandsEditTheSelectionAndKeepIt();
    void frameCommandsAreOffWhileTheListIs();
    void editMenuCrossesTheSessionsHistory();
    void folderCommandsUnpackAndApplyInOneUndoStep();
};

void CommandsTest::cellCommandsRemoveAndChangeThroughTheSession()
{
    Bench b;
    // Declared after the bench, so it is destroyed before the document, session and list it was
    // given.
    CellCommands commands(b.doc, b.dialogs, b.session, b.cells);
    b.Open();
    // Kept for two uses: the source of the cell's picture once the demo file has lost it, and the
    // sizes to compare with at the end.
    const auto before = b.Bytes();
    const int cell = b.FirstFullCell();
    b.cells.SetItemIndex(cell);
    const QString line = b.cells.Text(cell);
    // A spy records only what is emitted after it is made, so both must exist before the trigger.
    QSignalSpy removed(&commands, &CellCommands::ImageRemoved);
    QSignalSpy edited(&b.session, &EditSession::Edited);

    Bench::Action(&commands, "RemoveImage1")->trigger();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), cell);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(b.status, QStringLiteral("Remove Image: cell %1 emptied. Ctrl+Z undoes it.").arg(cell));
    // Parsed afresh from disk, which shows that the removal reached the file and not just
    // doc.index.
    QCOMPARE(vkp::ParseIndex(b.Bytes()).cells[std::size_t(cell)].size, vkp::kEmptyCellSize);
    QVERIFY(b.cells.Text(cell) != line);  // the list followed the document
    // The check above would pass for any changed text; this one requires the exact line for the
    // cell's new state.
    QCOMPARE(b.cells.Text(cell), QString::fromStdString(vkp::ListLine(b.doc.index, ListKind::Cells, cell)));

    // Change Image with the cell's own picture, exported from the first copy:
    // the cell comes back as it was, one more step in the history.
    const fs::path picture = b.dir / "back.bmp";
    {
        // The demo file's cell is empty by now, so the saved bytes go into a second file, and the
        // picture is extracted from there.
        vkp::test::WriteFile(b.dir / "first.vkp", before);
        vkp::DocumentState first;
        first.OpenDocument(b.dir / "first.vkp", vkp::OpenMode::ReadOnly);
        const auto written = vkp::ExtractCell(first, cell, picture);
        QVERIFY(written);
        // Renames whatever path the extraction reports, so the answer queued below holds whatever
        // name was written.
        fs::rename(*written, picture);
    }
    QSignalSpy changed(&commands, &CellCommands::ImageChanged);
    // The answer has to be queued before the trigger, because the action asks for its file while
    // it runs.
    b.dialogs.openAnswers.push_back(Text(picture));
    Bench::Action(&commands, "ChangeImage1")->trigger();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(b.dialogs.opens.back().title, QStringLiteral("Change Selected Image With..."));
    QCOMPARE(b.dialogs.opens.back().filter, QStringLiteral("Pictures (*.bmp *.png)|*bmp *png;;All Files (*)"));
    QVERIFY2(b.status.startsWith(QStringLiteral("Change Image: cell %1 changed.").arg(cell)), qPrintable(b.status));
    const vkp::CellHeader was = vkp::ParseIndex(before).cells[std::size_t(cell)];
    QCOMPARE(b.doc.index.cells[std::size_t(cell)].width, was.width);
    QCOMPARE(b.doc.index.cells[std::size_t(cell)].height, was.height);
    QCOMPARE(b.cells.Text(cell), QString::fromStdString(vkp::ListLine(b.doc.index, ListKind::Cells, cell)));
    // One step for the removal and one for the change: undoing by hand is not what brought the
    // picture back.
    QCOMPARE(b.session.History().Stack()->count(), 2);
    QVERIFY(b.failures.isEmpty());
}

void CommandsTest::cellCommandsExtractAndRememberWhereForImportAll()
{
    Bench b;
    CellCommands commands(b.doc, b.dialogs, b.session, b.cells);
    b.Open();
    const int cell = b.FirstFullCell();
    b.cells.SetItemIndex(cell);
    // Made empty beforehand, so finding anything in it later proves that the extract wrote there.
    fs::create_directory(b.dir / "out");
    b.dialogs.saveAnswers.push_back(Text(b.dir / "out" / "pic.bmp"));
    Bench::Action(&commands, "ExtractImage1")->trigger();
    QVERIFY2(b.status.startsWith(QStringLiteral("Extract Image: written ")), qPrintable(b.status));
    QVERIFY(!fs::is_empty(b.dir / "out"));

    // Import All starts where the extract went; cancelled, it asks nothing more.
    Bench::Action(&commands, "ImportAll1")->trigger();
    // Import All asks through the save dialog too. The only queued answer went to the extract, so
    // this one counts as cancelled, and the preset name must come from what the command
    // remembered.
    QCOMPARE(b.dialogs.saves.back().presetName, Text(b.dir / "out" / "pic.bmp"));
    QCOMPARE(b.dialogs.saves.back().filter, QStringLiteral("Pictures (*.bmp *.png)|*bmp *png"));
    QCOMPARE(b.dialogs.QuestionsAsked(), 0);
    QVERIFY(b.failures.isEmpty());
}

void CommandsTest::cellCommandsFollowTheDocumentsWritability()
{
    Bench b;
    CellCommands commands(b.doc, b.dialogs, b.session, b.cells);
    // Reading needs only an open file; the second group also needs one opened for writing.
    const char* reads[] = {"ExtractImage1", "ExtractAll1"};
    const char* writes[] = {"ImportAll1", "ChangeImage1", "RemoveImage1"};
    // The same commands object goes through both modes, read-only first, so the writing actions
    // must be switched on again by the second opening and not just set once. The second pair takes
    // its type from the first.
    for (const auto& [mode, writable] : {std::pair{vkp::OpenMode::ReadOnly, false}, {vkp::OpenMode::ReadWrite, true}}) {
        b.Open(mode);
        for (const char* name : reads) QVERIFY2(Bench::Action(&commands, name)->isEnabled(), name);
        for (const char* name : writes) QCOMPARE(Bench::Action(&commands, name)->isEnabled(), writable);
    }
    // A read-only file's Remove Image writes nothing, even called directly.
    b.Open(vkp::OpenMode::ReadOnly);
    const auto before = b.Bytes();
    // A cell with a picture is selected, so an empty or missing selection cannot be the reason
    // nothing is written.
    b.cells.SetItemIndex(b.FirstFullCell());
    // Triggering a disabled QAction does nothing, so only a direct call reaches the method's own
    // refusal.
    commands.RemoveImage();
    QCOMPARE(b.Bytes(), before);
    QCOMPARE(b.session.History().Stack()->count(), 0);
}

void CommandsTest::frameCommandsEditTheSelectionAndKeepIt()
{
    Bench b;
    FrameCommands commands(b.doc, b.dialogs, b.session, b.frames, b.pictures);
    b.Open();
    // Row 1 is left out so that a command treating the selection as one unbroken range would fail.
    // The 2 makes a middle row the current one, which is checked apart from the selection.
    const std::vector<int> selected{0, 2, 3};
    b.frames.SelectRows(selected, 2);

    QApplication::clipboard()->setText(QStringLiteral("1 -5 7"));
    Bench::Action(commands.Menu(), "PasteOffsets1")->trigger();
    // Of "1 -5 7", the second number becomes x and the third y, the same for each selected frame.
    for (const int f : selected) {
        QCOMPARE(b.doc.index.frames[std::size_t(f)].x, -5);
        QCOMPARE(b.doc.index.frames[std::size_t(f)].y, 7);
        QCOMPARE(b.frames.Text(f), QString::fromStdString(vkp::ListLine(b.doc.index, ListKind::Frames, f)));
    }
    // The edit refreshes the rows, which must cost neither the selection nor the current row; the
    // next command relies on both.
    QCOMPARE(b.frames.SelectedRows(), selected);
    QCOMPARE(b.frames.ItemIndex(), 2);

    b.dialogs.shiftAnswers.push_back(UserDialogs::Shift{3, -2});
    Bench::Action(commands.Menu(), "ShiftSelected1")->trigger();
    QCOMPARE(b.dialogs.shiftsAsked.back(), QStringLiteral("Shift 3 frames"));
    // The shift adds to the pasted offsets: -5 + 3 = -2 and 7 - 2 = 5.
    for (const int f : selected) {
        QCOMPARE(b.doc.index.frames[std::size_t(f)].x, -2);
        QCOMPARE(b.doc.index.frames[std::size_t(f)].y, 5);
    }
    QCOMPARE(b.frames.SelectedRows(), selected);
    // Each command changed three frames, yet the history has two steps: one for a command, not one
    // for a frame.
    QCOMPARE(b.session.History().Stack()->count(), 2);
    QVERIFY2(b.status.startsWith(QStringLiteral("Shift 3 frames by DX 3, DY -2: ")), qPrintable(b.status));

    // Nothing selected: said, nothing written.
    b.frames.SetItemIndex(-1);
    // Taken after the two edits above, so it stands for the file as it is now, not as it was
    // opened.
    const auto before = b.Bytes();
    Bench::Action(commands.Menu(), "CentreSelected1")->trigger();
    QCOMPARE(b.status, QStringLiteral("No frame is selected; nothing was centred."));
    QCOMPARE(b.Bytes(), before);
    QVERIFY(b.failures.isEmpty());
}

void CommandsTest::frameCommandsAreOffWhileTheListIs()
{
    Bench b;
    FrameCommands commands(b.doc, b.dialogs, b.session, b.frames, b.pictures);
    QVERIFY(!commands.Menu()->isEnabled());  // no file
    b.Open(vkp::OpenMode::ReadOnly);
    QVERIFY(commands.Menu()->isEnabled());
    // Copying and playing leave the file alone, so they stay on in read-only mode, while the four
    // below would write to it.
    for (const char* name : {"CopyOffsets1", "PlaySelected1"}) QVERIFY2(Bench::Action(commands.Menu(), name)->isEnabled(), name);
    for (const char* name : {"PasteOffsets1", "PasteCellAndOffsets1", "CentreSelected1", "ShiftSelected1"})
        QVERIFY2(!Bench::Action(commands.Menu(), name)->isEnabled(), name);
    b.Open();
    QVERIFY(Bench::Action(commands.Menu(), "CentreSelected1")->isEnabled());
    // The window that holds the list turned off (the frame editor is up).
    b.window.setEnabled(false);
    // The commands were given the list, not the window. Qt disables children along with their
    // parent, so the menu learns of this through the list.
    QVERIFY(!commands.Menu()->isEnabled());
    b.window.setEnabled(true);
    QVERIFY(Bench::Action(commands.Menu(), "CentreSelected1")->isEnabled());
}

void CommandsTest::editMenuCrossesTheSessionsHistory()
{
    Bench b;
    EditMenu menu(b.session, &b.window);
    CellCommands commands(b.doc, b.dialogs, b.session, b.cells);
    b.Open();
    const auto before = b.Bytes();
    // The pointers are fetched once and kept: the menu must update these same actions as the
    // history moves.
    QAction* undo = Bench::Action(menu.Menu(), "Undo1");
    QAction* redo = Bench::Action(menu.Menu(), "Redo1");
    QVERIFY(!undo->isEnabled());
    const int cell = b.FirstFullCell();
    b.cells.SetItemIndex(cell);
    commands.RemoveImage();
    // Kept so that the redo can be compared byte for byte with the first removal.
    const auto removed = b.Bytes();
    QCOMPARE(undo->text(), QStringLiteral("&Undo Remove Image of cell %1").arg(cell));

    undo->trigger();
    QCOMPARE(b.Bytes(), before);
    QCOMPARE(b.status, QStringLiteral("Undo Remove Image of cell %1: cell %1 restored. Ctrl+Y redoes it.").arg(cell));
    QCOMPARE(redo->text(), QStringLiteral("&Redo Remove Image of cell %1").arg(cell));
    redo->trigger();
    QCOMPARE(b.Bytes(), removed);

    // Another file clears the history.
    b.Open();
    // This is the same path opened again, so opening alone is enough to clear the steps. After the
    // redo there was a step to undo, so its going off is the real sign.
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    QVERIFY(b.failures.isEmpty());
}

void CommandsTest::folderCommandsUnpackAndApplyInOneUndoStep()
{
    Bench b;
    EditMenu menu(b.session, &b.window);
    FolderCommands commands(b.doc, b.dialogs, b.session, b.window);
    // With no file open there is nothing to unpack.
    QVERIFY(!Bench::Action(&commands, "UnpackToFolder1")->isEnabled());
    b.Open();
    const auto before = b.Bytes();
    const fs::path folder = b.dir / "demo.d";
    b.dialogs.saveAnswers.push_back(Text(folder));
    Bench::Action(&commands, "UnpackToFolder1")->trigger();
    QVERIFY2(b.status.startsWith(QStringLiteral("Unpacked to ")), qPrintable(b.status));
    QVERIFY(fs::exists(folder / "manifest.txt"));

    // The untouched folder writes nothing.
    b.dialogs.openAnswers.push_back(Text(folder / "manifest.txt"));
    Bench::Action(&commands, "ApplyFolder1")->trigger();
    QVERIFY2(b.status.contains(QStringLiteral("nothing was written")), qPrintable(b.status));
    QCOMPARE(b.session.History().Stack()->count(), 0);

    // Two frames' lines swapped and a cell's line removed: one step, undone at once.
    auto text = vkp::test::ReadFile(folder / "manifest.txt");
    std::string manifest(text.begin(), text.end());
    // The newline ties the match to the start of a line, and the space after the number keeps
    // "frame 1" from matching "frame 10". Adding 1 steps over the newline to the line itself.
    const std::size_t frame0 = manifest.find("\nframe 0 ") + 1;
    const std::size_t frame1 = manifest.find("\nframe 1 ") + 1;
    const std::size_t frame2 = manifest.find("\nframe 2 ") + 1;
    // Runs up to the next frame's line, so it includes its own line break and can be moved whole.
    // This needs the three lines to follow each other in order.
    const std::string line0 = manifest.substr(frame0, frame1 - frame0);
    manifest.erase(frame0, frame1 - frame0);
    // The erase moved all later text back by the length of line0. With lines at 100, 120 and 140,
    // frame 2 now starts at 140 - 20 = 120, and inserting there gives the order 1, 0, 2.
    manifest.insert(frame2 - line0.size(), line0);
    vkp::test::WriteFile(folder / "manifest.txt", std::vector<std::uint8_t>(manifest.begin(), manifest.end()));
    b.dialogs.openAnswers.push_back(Text(folder / "manifest.txt"));
    Bench::Action(&commands, "ApplyFolder1")->trigger();
    QVERIFY2(b.failures.isEmpty(), qPrintable(b.failures.join('\n')));
    // The untouched folder added no step, so this one belongs to the swap, both frames together.
    QCOMPARE(b.session.History().Stack()->count(), 1);
    // Only the order of the lines was changed, not the numbers written in them, so a frame's place
    // in the manifest decides its index.
    QCOMPARE(b.doc.index.frames[0], vkp::ParseIndex(before).frames[1]);
    QCOMPARE(b.doc.index.frames[1], vkp::ParseIndex(before).frames[0]);
    Bench::Action(menu.Menu(), "Undo1")->trigger();
    QCOMPARE(b.Bytes(), before);

    // A malformed line is refused, naming the manifest and the line; nothing is written.
    manifest.replace(manifest.find("cells leading"), 13, "cells leading x");
    // Just " x" was added, as 13 is the length of "cells leading". The text still has the swapped
    // frames, so unchanged bytes below show that one bad line stops the whole folder, not only
    // itself.
    vkp::test::WriteFile(folder / "manifest.txt", std::vector<std::uint8_t>(manifest.begin(), manifest.end()));
    b.dialogs.openAnswers.push_back(Text(folder / "manifest.txt"));
    Bench::Action(&commands, "ApplyFolder1")->trigger();
    QCOMPARE(b.failures.size(), 1);
    QVERIFY2(b.failures[0].contains(QStringLiteral("manifest.txt, line 3")), qPrintable(b.failures[0]));
    QCOMPARE(b.Bytes(), before);
}

// Supplies main() with the QApplication that the widgets and the clipboard need. The moc file is
// included below because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
