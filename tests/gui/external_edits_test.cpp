// Cells edited in another program: the editor as start-up builds it, a
// stand-in paint program (tests/gui/stand_in_paint.sh) started by Edit
// Externally on the picture, and the same program started by the test to
// save it the ways paint programs save. Every complete save must come back
// as exactly one edit, byte for byte what Change Image gives for that
// picture, and a half-written file never.
#include <QDesktopServices>
#include <QDir>
#include <QFileSystemWatcher>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <QUndoStack>
#include <QUrl>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/test_support.h"
#include "document/cell_files.h"
#include "document/list_lines.h"
#include "document/structure_edit.h"
#include "editor_fixture.h"
#include "ui/cell_commands.h"
#include "ui/edit_history.h"
#include "ui/external_edits.h"
#include "ui/external_program.h"
#include "ui/list_lines_model.h"
#include "ui/path_text.h"
#include "ui/placement_panel.h"
#include "ui/watched_pictures_window.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using vkp::test::TempDir;

namespace {

QString Text(const fs::path& p) { return QString::fromStdString(p.string()); }

const QString kStandIn = QStringLiteral(VKP_SOURCE_DIR "/tests/gui/stand_in_paint.sh");

// The stand-in program saving the picture one of its ways.
bool Paint(const QString& way, const QStringList& files)
{
    return QProcess::execute(QStringLiteral("/bin/sh"), QStringList{kStandIn, way} + files) == 0;
}

// What Change Image gives on a file holding before, for cell and picture
// (truecolour pictures mapped when asked).
Bytes ChangedByCommand(const Bytes& before, int cell, const QString& picture)
{
    TempDir dir;
    const fs::path path = dir / "reference.vkp";
    vkp::test::WriteFile(path, before);
    vkp::DocumentState doc;
    doc.OpenDocument(path);
    ScriptedDialogs dialogs;
    dialogs.openAnswers.push_back(picture);
    dialogs.questionAnswers.push_back(true);
    EditSession session(doc);
    QWidget window;
    ListBox cells(&window);
    cells.SetLines(new ListLinesModel(doc, vkp::ListKind::Cells, &window));
    CellCommands commands(doc, dialogs, session, cells);
    cells.SetItemIndex(cell);
    commands.ChangeImage();
    return vkp::test::ReadFile(path);
}

// A picture like base with a few pixels of index k, as an indexed PNG in
// the same palette.
QImage Variant(const QImage& base, int k)
{
    QImage picture = base.copy();
    for (int y = 0; y < std::min(3, picture.height()); ++y)
        for (int x = 0; x < std::min(3, picture.width()); ++x) picture.setPixel(x, y, uint((k * 37 + 5) % 256));
    return picture;
}

// A picture of width x height in base's palette, its indices taken from
// base over and over.
QImage Sized(const QImage& base, int width, int height)
{
    QImage picture(width, height, QImage::Format_Indexed8);
    picture.setColorTable(base.colorTable());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, base.pixelIndex(x % base.width(), y % base.height()));
    return picture;
}

// The same look through a reversed palette: index v becomes 255 - v.
QImage ReversedPalette(const QImage& picture)
{
    QImage reversed = picture.copy();
    QList<QRgb> table = picture.colorTable();
    std::reverse(table.begin(), table.end());
    reversed.setColorTable(table);
    for (int y = 0; y < reversed.height(); ++y)
        for (int x = 0; x < reversed.width(); ++x) reversed.setPixel(x, y, 255 - picture.pixelIndex(x, y));
    return reversed;
}

// Takes what the desktop would open.
class DesktopStandIn : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

// The editor on a copy of the demo file, the stand-in chosen as the
// program, the private folders made in a folder of the test's own.
struct Watching : EditorWindows {
    ExternalEdits* edits = form1.findChild<ExternalEdits*>();
    TempDir temporary;
    fs::path log = dir / "opened pictures.log";
    QSignalSpy taken{edits, &ExternalEdits::PictureTaken};
    int saves = 0;

    Watching()
    {
        edits->SetTiming({.settleMs = 150, .pollMs = 700, .waits = 3});
        edits->SetTemporaryFolder(Text(temporary.Path()));
        vkp::SaveExternalProgram({QStringLiteral("/bin/sh"),
                                  QStringLiteral("\"%1\" open \"%2\" %f").arg(kStandIn, Text(log))});
        Open(demo);
    }
    // The steps of the history up to its place.
    int Steps() const { return session.History().Stack()->index(); }
    QString Status() const { return form1.statusBar()->currentMessage(); }
    QStringList Opened() const
    {
        QFile file(Text(log));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The first cells that hold a picture.
    std::vector<int> FullCells(std::size_t count) const
    {
        std::vector<int> cells;
        for (int i = 0; i < doc.index.CellCount() && cells.size() < count; ++i)
            if (!vkp::IsEmptyCell(doc.index.cells[std::size_t(i)])) cells.push_back(i);
        if (cells.size() < count) qFatal("the demo file has too few pictures");
        return cells;
    }
    // Cells > Edit Externally on these cells; the picture of the first.
    QString EditExternally(const std::vector<int>& cells)
    {
        Cells()->SetMultiSelection(true);
        Cells()->SelectRows(cells, cells.front());
        Action("EditExternally1")->trigger();
        return File(cells.front());
    }
    QString File(int cell) const
    {
        for (const auto& watched : edits->WatchedPictures())
            if (watched.cell == cell) return watched.file;
        return {};
    }
    // A picture file of the test's own, kept for the reference.
    QString Keep(const QImage& picture)
    {
        const QString path = Text(dir / ("picture" + std::to_string(++saves) + ".png"));
        if (!picture.save(path, "PNG")) qFatal("could not write %s", qPrintable(path));
        return path;
    }
    // Waits until count saves were taken in all, and a while longer to see
    // that no other is.
    bool TakenExactly(int count)
    {
        if (!QTest::qWaitFor([&] { return taken.count() >= count; }, 10000)) return false;
        QTest::qWait(600);
        return taken.count() == count;
    }
};

}  // namespace

class ExternalEditsTest : public QObject {
    Q_OBJECT
    TempDir settingsDir;

private slots:
    void initTestCase();
    void init();
    void eachCompleteSaveIsOneChangeImageEdit();
    void thePollTakesASaveTheWatcherMissed();
    void aDeclinedQuestionIsNotAskedAgainForTheCell();
    void aCellChangedInTheEditorIsAskedAbout_data();
    void aCellChangedInTheEditorIsAskedAbout();
    void aFileChangedByAnotherProgramIsAskedAbout_data();
    void aFileChangedByAnotherProgramIsAskedAbout();
    void watchedCellsFollowStructuralEdits();
    void nothingIsLeftInTheTemporaryFolder();
    void theFrameEditorEditsItsCellAndShowsEachSave();
    void theProgramIsTheDesktopsUnlessOneIsChosen();
    void watchedPicturesListStopsWatches();
};

void ExternalEditsTest::initTestCase()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Text(settingsDir.Path()));
}

void ExternalEditsTest::init() { QSettings(QSettings::NativeFormat, QSettings::UserScope, "vkpedit", "vkpedit").clear(); }

void ExternalEditsTest::eachCompleteSaveIsOneChangeImageEdit()
{
    Watching e;
    const int cell = e.FullCells(1).front();
    const QString file = e.EditExternally({cell});
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("demo_%1.png").arg(cell, 3, 10, QLatin1Char('0')));
    QVERIFY(QFileInfo(file).absolutePath().startsWith(Text(e.temporary.Path()) + "/vkpedit-demo_"));
    // The program got the picture as one argument, spaces and all.
    QTRY_COMPARE(e.Opened(), QStringList{file});
    // An indexed PNG of the built-in palette, as Extract writes one.
    QCOMPARE(vkp::test::ReadFile(vkp::ToPath(file)), *vkp::CellFile(e.doc, cell, vkp::PictureFormat::Png));
    QVERIFY(e.Status().contains(QStringLiteral("opened in sh")));

    const QImage original(file);
    QCOMPARE(original.format(), QImage::Format_Indexed8);
    struct Save {
        const char* name;
        QString way;
        std::vector<QImage> pictures;  // the last is the one taken
    };
    const Save saves[] = {
        {"in place", "in-place", {Variant(original, 1)}},
        {"renamed over", "rename", {Variant(original, 2)}},
        {"twice within the settling time", "twice", {Variant(original, 3), Variant(original, 4)}},
        {"truecolour", "rename", {Variant(original, 5).convertToFormat(QImage::Format_RGB32)}},
        {"truecolour again, not asked again", "in-place", {Variant(original, 6).convertToFormat(QImage::Format_RGB32)}},
        {"reordered palette", "in-place", {ReversedPalette(Variant(original, 7))}},
    };
    e.dialogs.questionAnswers.push_back(true);  // map the truecolour picture's colours
    int count = 0;
    for (const Save& save : saves) {
        const Bytes before = e.Bytes();
        const int steps = e.Steps();
        QStringList files;
        for (const QImage& picture : save.pictures) files << e.Keep(picture);
        QVERIFY2(Paint(save.way, files + QStringList{file}), save.name);
        QVERIFY2(e.TakenExactly(++count), save.name);
        QCOMPARE(e.Steps(), steps + 1);
        QCOMPARE(e.session.History().Stack()->undoText(), QStringLiteral("Change Image of cell %1").arg(cell));
        QVERIFY2(e.Bytes() == ChangedByCommand(before, cell, files.back()), save.name);
        QVERIFY2(e.Status().startsWith(QStringLiteral("Change Image: cell %1 updated from %2.")
                                           .arg(cell)
                                           .arg(QFileInfo(file).fileName())),
                 qPrintable(e.Status()));
    }
    // The truecolour question was asked once for the watched cell.
    QCOMPARE(e.dialogs.QuestionsAsked(), 1);

    // Half a file is waited for, then reported; never taken.
    const Bytes before = e.Bytes();
    const QString whole = e.Keep(Variant(original, 8));
    QVERIFY(Paint("half", {whole, file}));
    QTRY_VERIFY_WITH_TIMEOUT(e.Status().contains(QStringLiteral("was not taken into cell %1").arg(cell)), 10000);
    QCOMPARE(e.taken.count(), count);
    QVERIFY(e.Bytes() == before);
    QVERIFY(e.dialogs.errors.empty());
    QVERIFY(Paint("rest", {whole, file}));
    QVERIFY(e.TakenExactly(++count));
    QVERIFY(e.Bytes() == ChangedByCommand(before, cell, whole));
    // Each save is one undo step.
    for (int k = 0; k < count; ++k) e.Action("Undo1")->trigger();
    QCOMPARE(e.Bytes(), vkp::test::ReadFile(VKP_SOURCE_DIR "/examples/demo.vkp"));
}

void ExternalEditsTest::thePollTakesASaveTheWatcherMissed()
{
    Watching e;
    const int cell = e.FullCells(1).front();
    const QString file = e.EditExternally({cell});
    const Bytes before = e.Bytes();
    const QString picture = e.Keep(Variant(QImage(file), 1));
    // The watcher says nothing of this save.
    QSignalBlocker silent(e.edits->findChild<QFileSystemWatcher*>());
    QVERIFY(Paint("in-place", {picture, file}));
    QVERIFY(e.TakenExactly(1));
    QVERIFY(e.Bytes() == ChangedByCommand(before, cell, picture));
}

void ExternalEditsTest::aDeclinedQuestionIsNotAskedAgainForTheCell()
{
    Watching e;
    const int cell = e.FullCells(1).front();
    const QString file = e.EditExternally({cell});
    const Bytes before = e.Bytes();
    const QImage original(file);
    e.dialogs.questionAnswers.push_back(false);  // do not map the colours
    QVERIFY(Paint("in-place", {e.Keep(Variant(original, 1).convertToFormat(QImage::Format_RGB32)), file}));
    QTRY_COMPARE_WITH_TIMEOUT(e.dialogs.QuestionsAsked(), 1, 10000);
    QVERIFY(Paint("in-place", {e.Keep(Variant(original, 2).convertToFormat(QImage::Format_RGB32)), file}));
    QTRY_VERIFY_WITH_TIMEOUT(e.Status().contains(QStringLiteral("It was not taken: mapping its colours was declined.")),
                             10000);
    QCOMPARE(e.dialogs.QuestionsAsked(), 1);
    QCOMPARE(e.taken.count(), 0);
    QVERIFY(e.Bytes() == before);
    // An indexed picture still goes in.
    QVERIFY(Paint("in-place", {e.Keep(Variant(original, 3)), file}));
    QVERIFY(e.TakenExactly(1));
}

void ExternalEditsTest::aCellChangedInTheEditorIsAskedAbout_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("apply over") << int(ExternalEdits::kApplyOver);
    QTest::newRow("write the cell's picture again") << int(ExternalEdits::kWriteAgain);
    QTest::newRow("stop watching") << int(ExternalEdits::kStopWatching);
    QTest::newRow("closed") << int(ExternalEdits::kLater);
}

void ExternalEditsTest::aCellChangedInTheEditorIsAskedAbout()
{
    QFETCH(int, answer);
    Watching e;
    const int cell = e.FullCells(1).front();
    const QString file = e.EditExternally({cell});
    const QImage original(file);
    QVERIFY(Paint("in-place", {e.Keep(Variant(original, 1)), file}));
    QVERIFY(e.TakenExactly(1));
    // Undone in the editor: the cell no longer holds what the file does.
    e.Action("Undo1")->trigger();
    const Bytes before = e.Bytes();
    const int steps = e.Steps();

    e.dialogs.choiceAnswers.push_back(answer);
    const QString picture = e.Keep(Variant(original, 2));
    QVERIFY(Paint("rename", {picture, file}));
    QTRY_COMPARE_WITH_TIMEOUT(e.dialogs.QuestionsAsked(), 1, 10000);
    QVERIFY(e.dialogs.questions.back().question.startsWith(
        QStringLiteral("Cell %1 was changed in the editor since %2 was written.").arg(cell).arg(QFileInfo(file).fileName())));
    QCOMPARE(e.dialogs.choicesOffered.back(),
             (QStringList{"Apply Over", "Write Cell's Picture Again", "Stop Watching"}));
    QTest::qWait(600);
    switch (answer) {
    case ExternalEdits::kApplyOver:
        QCOMPARE(e.taken.count(), 2);
        QVERIFY(e.Bytes() == ChangedByCommand(before, cell, picture));
        break;
    case ExternalEdits::kWriteAgain:
        QCOMPARE(e.taken.count(), 1);
        QVERIFY(e.Bytes() == before);
        QCOMPARE(vkp::test::ReadFile(vkp::ToPath(file)), *vkp::CellFile(e.doc, cell, vkp::PictureFormat::Png));
        break;
    case ExternalEdits::kStopWatching:
        QVERIFY(e.Bytes() == before);
        QVERIFY(e.edits->WatchedPictures().empty());
        QVERIFY(!QFileInfo::exists(QFileInfo(file).absolutePath()));
        break;
    default:
        // Left for now: the same save is not asked about again.
        QVERIFY(e.Bytes() == before);
        QCOMPARE(e.File(cell), file);
        break;
    }
    QCOMPARE(e.dialogs.QuestionsAsked(), 1);
    if (answer == ExternalEdits::kStopWatching) return;
    // The next save: asked about again only when the cell and the file
    // still disagree.
    QVERIFY(Paint("in-place", {e.Keep(Variant(original, 3)), file}));
    if (answer == ExternalEdits::kLater) {
        QTRY_COMPARE_WITH_TIMEOUT(e.dialogs.QuestionsAsked(), 2, 10000);
        QTest::qWait(600);
        QCOMPARE(e.Steps(), steps);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(e.Steps(), steps + (answer == ExternalEdits::kApplyOver ? 2 : 1), 10000);
        QCOMPARE(e.dialogs.QuestionsAsked(), 1);
    }
}

void ExternalEditsTest::aFileChangedByAnotherProgramIsAskedAbout_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("apply over") << int(ExternalEdits::kApplyOver);
    QTest::newRow("write the cell's picture again") << int(ExternalEdits::kWriteAgain);
    QTest::newRow("stop watching") << int(ExternalEdits::kStopWatching);
}

void ExternalEditsTest::aFileChangedByAnotherProgramIsAskedAbout()
{
    QFETCH(int, answer);
    Watching e;
    const auto cells = e.FullCells(2);
    const int cell = cells[0];
    const QString file = e.EditExternally({cell});
    const QImage original(file);
    // Another program gives another cell a new picture.
    const Bytes changed = ChangedByCommand(e.Bytes(), cells[1], e.Keep(Sized(original, 4, 4)));
    vkp::test::WriteFile(e.demo, changed);

    e.dialogs.choiceAnswers.push_back(answer);
    const QString picture = e.Keep(Variant(original, 1));
    QVERIFY(Paint("in-place", {picture, file}));
    QTRY_COMPARE_WITH_TIMEOUT(e.dialogs.QuestionsAsked(), 1, 10000);
    QVERIFY(e.dialogs.questions.back().question.startsWith(
        QStringLiteral("demo.vkp was changed by another program since %1 was written.").arg(QFileInfo(file).fileName())));
    QTest::qWait(600);
    switch (answer) {
    case ExternalEdits::kApplyOver:
        // Opened again, and the picture put over the cell of the changed file.
        QCOMPARE(e.taken.count(), 1);
        QVERIFY(e.Bytes() == ChangedByCommand(changed, cell, picture));
        QCOMPARE(e.Steps(), 1);
        break;
    case ExternalEdits::kWriteAgain:
        QCOMPARE(e.taken.count(), 0);
        QVERIFY(e.Bytes() == changed);
        QCOMPARE(vkp::test::ReadFile(vkp::ToPath(file)), *vkp::CellFile(e.doc, cell, vkp::PictureFormat::Png));
        break;
    default:
        QVERIFY(e.Bytes() == changed);
        QVERIFY(e.edits->WatchedPictures().empty());
        break;
    }
    QVERIFY(e.dialogs.errors.empty());
}

void ExternalEditsTest::watchedCellsFollowStructuralEdits()
{
    Watching e;
    const auto cells = e.FullCells(2);
    const QString first = e.EditExternally({cells[0], cells[1]});
    const QString second = e.File(cells[1]);
    QCOMPARE(e.edits->WatchedPictures().size(), std::size_t(2));
    QTRY_COMPARE(e.Opened().size(), 2);

    // The first moves to the end; the one after it moves up.
    const int last = e.doc.index.CellCount() - 1;
    QVERIFY(e.session.Run("Move Cell", vkp::MoveCellEdit(e.doc, cells[0], last)));
    QCOMPARE(e.File(last), first);
    QCOMPARE(e.File(cells[1] - 1), second);
    const Bytes before = e.Bytes();
    const QString picture = e.Keep(Variant(QImage(first), 1));
    QVERIFY(Paint("in-place", {picture, first}));
    QVERIFY(e.TakenExactly(1));
    QCOMPARE(e.taken.back().front().toInt(), last);
    QVERIFY(e.Bytes() == ChangedByCommand(before, last, picture));
    QVERIFY(e.Status().startsWith(QStringLiteral("Change Image: cell %1 updated from %2.").arg(last).arg(QFileInfo(first).fileName())));

    // Removed (its frames given another cell): no longer watched, and told.
    const int removed = cells[1] - 1;
    QVERIFY(e.session.Run("Remove Cells", vkp::RemoveCellsEdit(e.doc, std::vector<int>{removed}, last)));
    QCOMPARE(e.edits->WatchedPictures().size(), std::size_t(1));
    QVERIFY(!QFileInfo::exists(QFileInfo(second).absolutePath()));
    QTRY_VERIFY(e.Status().contains(QStringLiteral("Cell %1 was removed: %2 is no longer watched.")
                                        .arg(removed)
                                        .arg(QFileInfo(second).fileName())));
    QCOMPARE(e.File(last - 1), first);
}

void ExternalEditsTest::nothingIsLeftInTheTemporaryFolder()
{
    TempDir temporary;
    {
        Watching e;
        e.edits->SetTemporaryFolder(Text(temporary.Path()));
        const auto cells = e.FullCells(2);
        e.EditExternally(cells);
        QCOMPARE(vkp::test::FolderEntries(temporary.Path()).size(), std::size_t(2));
        // Another file opened: every watch ends.
        const fs::path other = e.dir / "other.vkp";
        fs::copy_file(e.demo, other);
        e.Open(other);
        QVERIFY(e.edits->WatchedPictures().empty());
        QVERIFY(vkp::test::FolderEntries(temporary.Path()).empty());
        // The same file opened again keeps them.
        e.EditExternally(cells);
        e.Open(other);
        QCOMPARE(e.edits->WatchedPictures().size(), std::size_t(2));
        // Quitting: the editor goes with its watches.
        e.form1.close();
    }
    QVERIFY(vkp::test::FolderEntries(temporary.Path()).empty());
}

void ExternalEditsTest::theFrameEditorEditsItsCellAndShowsEachSave()
{
    Watching e;
    int frame = -1;
    for (int f = 0; f < e.doc.index.FrameCount() && frame < 0; ++f) {
        const int c = e.doc.index.frames[std::size_t(f)].cell;
        if (c >= 0 && c < e.doc.index.CellCount() && !vkp::IsEmptyCell(e.doc.index.cells[std::size_t(c)])) frame = f;
    }
    QVERIFY(frame >= 0);
    const int cell = e.doc.index.frames[std::size_t(frame)].cell;
    e.frameWindow.ShowFrameEditor(frame);
    QVERIFY(QTest::qWaitForWindowActive(&e.frameWindow));
    QTest::keyClick(&e.frameWindow, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    const QString file = e.File(cell);
    QVERIFY(!file.isEmpty());

    const QImage picture = Sized(Variant(QImage(file), 1), 7, 5);
    QVERIFY(Paint("rename", {e.Keep(picture), file}));
    QVERIFY(e.TakenExactly(1));
    auto* panel = e.FindIn<PlacementPanel>(&e.frameWindow, "Panel1");
    QCOMPARE(panel->Picture().size(), QSize(7, 5));
    QCOMPARE(panel->Picture().convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32));
    e.frameWindow.reject();
}

void ExternalEditsTest::theProgramIsTheDesktopsUnlessOneIsChosen()
{
    Watching e;
    const int cell = e.FullCells(1).front();
    // External Program...: the dialog shows what is remembered and keeps
    // what it is given.
    const vkp::ExternalProgram chosen{"/usr/bin/paint", "--new-window %f"};
    e.dialogs.programAnswers.push_back(chosen);
    e.Action("ExternalProgram1")->trigger();
    QCOMPARE(e.dialogs.programsShown.back().program, QStringLiteral("/bin/sh"));
    QCOMPARE(vkp::LoadExternalProgram(), chosen);
    QCOMPARE(vkp::ExternalArguments(chosen, "/t/a b.png"), (QStringList{"--new-window", "/t/a b.png"}));
    QCOMPARE(vkp::ExternalArguments({"x", "-a \"two words\" --file=%f"}, "/t/p.png"),
             (QStringList{"-a", "two words", "--file=/t/p.png"}));

    // None chosen: the desktop's program for the file.
    vkp::SaveExternalProgram({});
    DesktopStandIn desktop;
    QDesktopServices::setUrlHandler("file", &desktop, "Open");
    const QString file = e.EditExternally({cell});
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(file)});

    // A program that cannot be started: told, and nothing stays watched.
    e.edits->StopAll();
    vkp::SaveExternalProgram({Text(e.dir / "no such program"), ""});
    e.EditExternally({cell});
    QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
    QVERIFY(e.dialogs.errors.back().message.contains("no such program could not be started"));
    QVERIFY(e.edits->WatchedPictures().empty());
    QVERIFY(vkp::test::FolderEntries(e.temporary.Path()).empty());

    // An empty cell has no picture to edit.
    int empty = 0;
    while (!vkp::IsEmptyCell(e.doc.index.cells[std::size_t(empty)])) ++empty;
    e.EditExternally({empty});
    QVERIFY(e.dialogs.errors.back().message.contains(QStringLiteral("Cell %1 is empty").arg(empty)));
}

void ExternalEditsTest::watchedPicturesListStopsWatches()
{
    Watching e;
    const auto cells = e.FullCells(2);
    e.EditExternally(cells);
    e.Action("WatchedPictures1")->trigger();
    auto* window = e.form1.findChild<WatchedPicturesWindow*>();
    QVERIFY(window && QTest::qWaitForWindowExposed(window));
    QTreeView* list = window->List();
    QCOMPARE(list->model()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(list->model()->index(row, 0).data().toInt(), cells[std::size_t(row)]);
        QCOMPARE(list->model()->index(row, 1).data().toString(),
                 QStringLiteral("demo_%1.png").arg(cells[std::size_t(row)], 3, 10, QLatin1Char('0')));
        QCOMPARE(list->model()->index(row, 2).data().toString(), QStringLiteral("watching"));
    }

    // The main window on its cells, one picture saved once, and the list
    // beside it, for a reviewer to look at.
    QVERIFY(Paint("in-place", {e.Keep(Variant(QImage(e.File(cells[1])), 1)), e.File(cells[1])}));
    QVERIFY(e.TakenExactly(1));
    QVERIFY(list->model()->index(1, 2).data().toString().startsWith(QStringLiteral("updated at ")));
    e.Find<QTabWidget>("TabbedNotebook1")->setCurrentIndex(0);
    window->move(e.form1.frameGeometry().topRight() + QPoint(-100, 290));
    QImage main = e.form1.grab().toImage();
    const QPoint at = window->mapToGlobal(QPoint()) - e.form1.mapToGlobal(QPoint());
    QImage shot(std::max(main.width(), at.x() + window->width()), std::max(main.height(), at.y() + window->height()),
                QImage::Format_RGB32);
    shot.fill(Qt::darkGray);
    {
        QPainter painter(&shot);
        painter.drawImage(0, 0, main);
        painter.drawPixmap(at, window->grab());
    }
    const QString folder = QStringLiteral(VKP_BINARY_DIR "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(shot.save(folder + QStringLiteral("/main_watching.png")));

    const QString stopped = e.File(cells[0]);
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EditorWindows::FindIn<QPushButton>(window, "StopButton")->click();
    QCOMPARE(list->model()->rowCount(), 1);
    QVERIFY(!QFileInfo::exists(QFileInfo(stopped).absolutePath()));
    EditorWindows::FindIn<QPushButton>(window, "StopAllButton")->click();
    QCOMPARE(list->model()->rowCount(), 0);
    QVERIFY(vkp::test::FolderEntries(e.temporary.Path()).empty());
}

QTEST_MAIN(ExternalEditsTest)
#include "external_edits_test.moc"
