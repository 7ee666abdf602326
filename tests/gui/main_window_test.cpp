// The main window driven as its user drives it, on the offscreen platform:
// the menu and its shortcuts, the scripted file dialogs, mouse and keys on
// the lists, the preview, and the files each command writes or changes.
#include <QAction>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QComboBox>
#include <QUndoStack>
#include <QCheckBox>
#include <QSettings>
#include <QWindow>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QtTest>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/archive_index.h"
#include "document/edit_builders.h"
#include "document/import_all.h"
#include "document/list_lines.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "core/bitmap_fixture.h"
#include "core/faulty_io.h"
#include "core/png_fixture.h"
#include "core/test_support.h"
#include "editor_fixture.h"
#include "scripted_dialogs.h"
#include "ui/choreography_window.h"
#include "ui/edit_history.h"
#include "ui/edit_session.h"
#include "ui/frame_window.h"
#include "ui/list_box.h"
#include "ui/main_window.h"
#include "ui/placement_panel.h"
#include "ui/start_up.h"
#include "ui/column_delegate.h"
#include "ui/zoomed_picture.h"

namespace fs = std::filesystem;
using vkp::test::ReadFile;
using vkp::test::TempDir;
using vkp::test::WriteFile;

namespace {

// The caption with no document open, and also the title expected on error boxes. An open document
// adds " - demo.vkp" behind it; those longer captions are written out in full in the tests, so a
// new version number has to be changed there as well as here.
const QString kTitle = QStringLiteral("VKP Editor 0.3");
// Object names of the cell actions that need an open document. The tests look them up with
// Action() and expect the whole set to be off before the first Open, on after it, and still on
// when a later Open fails.
const char* const kCellCommands[] = {"ExtractImage1", "ExtractAll1", "ImportAll1", "ChangeImage1", "RemoveImage1",
                                     "TrimSelected1"};
// The values are tab indexes: ShowPage() hands them to setCurrentIndex(), and the tests compare
// them with currentIndex(). Their order therefore has to follow the tabs listed in
// windowAndMenuAreAsDesigned(). The gallery's entry keeps its place at 3 so that About comes out
// as 4.
enum Page { kCellsPage, kFramesPage, kChoreographyPage, kGalleryPage, kAboutPage };

// fromStdString() reads the bytes as UTF-8. The same conversion is used for the answers given to
// the dialogs and for the names expected in messages, so the two compare equal.
QString Text(const fs::path& p) { return QString::fromStdString(p.string()); }

QStringList Lines(const ListBox* list)
{
    // A copy of the rows' text in row order. Tests take one before a command and one after it, so
    // a single comparison shows a changed, added, lost or moved line. A list box without rows
    // gives an empty list.
    QStringList lines;
    for (int row = 0; row < list->count(); ++row) lines << list->Text(row);
    return lines;
}

QStringList FilesIn(const fs::path& dir)
{
    // The Files filter leaves subfolders out, so an "out" folder beside demo.vkp does not appear
    // when the document's own folder is listed. entryList() orders names without regard to case;
    // the second sort puts them in plain QString order, the order an expected list gets from its
    // own sort().
    QStringList names = QDir(Text(dir)).entryList(QDir::Files);
    names.sort();
    return names;
}

// The picture the core makes of cell i, as the window should show it.
QImage CellPicture(const std::vector<std::uint8_t>& file, int i)
{
    // The picture is worked out from the bytes passed in, not from the open document, so it can
    // stand for the file as it was before an edit. An index outside the file makes at() throw
    // instead of giving some other cell.
    const vkp::ArchiveIndex index = vkp::ParseIndex(file);
    const auto bitmap = vkp::UnpackCellToBitmap(index.cells.at(static_cast<std::size_t>(i)), index.CellData(file, i));
    // QImage compares pixels meaningfully only between images of matching formats, so this and
    // Shown() both convert to RGB32. A palette picture and a true colour one of the same look then
    // count as equal.
    return QImage::fromData(bitmap.data(), static_cast<int>(bitmap.size()), "BMP").convertToFormat(QImage::Format_RGB32);
}

// Halves n rounding toward minus infinity, where plain C++ division would round toward zero. 109
// gives 54, while -9 gives -((1 + 9) / 2) = -5 instead of -4. The negative case arises when a
// picture is larger than the box it is centred in.
int HalfDown(int n) { return n >= 0 ? n / 2 : -((1 - n) / 2); }

// A VKP file of n small non-empty cells with ids 0..n-1.
std::vector<std::uint8_t> ManyCells(int n)
{
    // Cell k is also given id k, so row, index and id are the same number in this file. An n of 0
    // runs no pass and gives a file without cells.
    vkp::test::VkpBuilder builder;
    for (int k = 0; k < n; ++k) {
        const auto bitmap = vkp::test::BitmapFileOf(vkp::test::RandomPicture(8, 8, static_cast<std::uint32_t>(k)));
        const vkp::PackedCell packed = vkp::PackCell(bitmap, k, 0);
        // EncodePackedCell() yields the header followed by the data, while the builder takes the
        // header as an argument of its own. The first kSize bytes are skipped below so that the
        // header does not go into the cell's data a second time.
        const auto bytes = vkp::EncodePackedCell(packed);
        builder.AddCell(packed.header, std::vector<std::uint8_t>(bytes.begin() + vkp::CellHeader::kSize, bytes.end()));
    }
    return builder.Build();
}

// Cell id of a picture of the given size with random pixels.
void AddPictureCell(vkp::test::VkpBuilder& builder, int id, int width, int height)
{
    // The id is passed on to RandomPicture() too, so cells of one size but different ids are asked
    // for with different numbers. Tests need not know the pixels: CellPicture() works out the
    // expected picture from the finished file.
    const auto bitmap =
        vkp::test::BitmapFileOf(vkp::test::RandomPicture(width, height, static_cast<std::uint32_t>(id)));
    const vkp::PackedCell packed = vkp::PackCell(bitmap, id, 0);
    const auto bytes = vkp::EncodePackedCell(packed);
    builder.AddCell(packed.header, std::vector<std::uint8_t>(bytes.begin() + vkp::CellHeader::kSize, bytes.end()));
}

// Cells 0 (8 x 8) and 1 (1100 x 1000, more than Qt may load under a limit of
// 1 MB) are pictures; 2 is too short for its table of line offsets; 3 and 4
// have a side of 0 and of 16385.
std::vector<std::uint8_t> DamagedCells()
{
    // Ids run 0 to 4 in the order the cells are added, so the tests can click row 3 and look for
    // "cell 3" in a message. Cell 1 has 1,100,000 pixels: even at one byte for a pixel that is
    // over the 1,048,576 bytes of 1 MB, so it stays too large whatever depth Qt counts with.
    vkp::test::VkpBuilder builder;
    AddPictureCell(builder, 0, 8, 8);
    AddPictureCell(builder, 1, 1100, 1000);
    builder.AddCell(vkp::CellHeader{2, 0, 4, 4, 0}, {0, 0, vkp::kCellTerminator});
    builder.AddCell(vkp::CellHeader{3, 0, 0, 4, 0}, {0, 0, 0, 0, 0, 0, 0, 0, vkp::kCellTerminator});
    builder.AddCell(vkp::CellHeader{4, 0, 16385, 1, 0}, {0, 0, 0, 0, vkp::kCellTerminator});
    return builder.Build();
}

// Lowers the memory Qt may give one loaded picture while it lives.
struct PictureMemoryLimit {
    // Member initialisers run before the constructor's body, so this holds the old limit by the
    // time the new one is set. The limit belongs to the whole process, not to one reader; without
    // the destructor later tests would run under it. Keep the object in a named local, since a
    // temporary would put the old limit back at the end of its statement.
    int before = QImageReader::allocationLimit();
    explicit PictureMemoryLimit(int megabytes) { QImageReader::setAllocationLimit(megabytes); }
    ~PictureMemoryLimit() { QImageReader::setAllocationLimit(before); }
};

// The editor as start-up builds it, on a copy of the demo file in a folder
// of its own; its files are read and written through io.
struct Editor : EditorWindows {
    using EditorWindows::EditorWindows;

    ZoomedPicture* Image() const { return Find<ZoomedPicture>("Image1"); }
    QTabWidget* Notebook() const { return Find<QTabWidget>("TabbedNotebook1"); }
    // In the same format as CellPicture(), so the two can be compared directly. With nothing shown
    // the result is a null image.
    QImage Shown() const { return Image()->Picture().convertToFormat(QImage::Format_RGB32); }
    // Relies on Page following the order of the tabs. Tests call it before they click or focus a
    // list, as a user has to bring the page up first.
    void ShowPage(Page page) { Notebook()->setCurrentIndex(page); }
    // A key as the keyboard delivers it to the window: shortcuts first, then
    // the widget with the focus.
    void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        // windowHandle() is null until the window has been created natively, so the form has to
        // have been shown before this is called. Control is the default modifier:
        // PressKey(Qt::Key_E) is Ctrl+E, and a bare key such as Down needs Qt::NoModifier or {}
        // passed.
        QTest::keyClick(form1.windowHandle(), key, modifiers);
    }
    void DoubleClickRow(ListBox* list, int row)
    {
        // RowRect() is taken in the viewport's coordinates, and an item view gets its mouse events
        // through its viewport, so the event goes there and not to the list widget itself.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->RowRect(row).center());
    }
    // A double click in the empty space below the last row.
    void DoubleClickBelowRows(ListBox* list)
    {
        // Five pixels above the viewport's lower edge. That is empty space only while the rows end
        // higher up, which doubleClicksWithNoSelectionDoNothing() checks before it calls this.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 5));
    }
    // The first cell that is (or is not) empty.
    int FirstCell(bool empty) const
    {
        // Searched afresh on each call, so the answer moves with the edits: once the first
        // non-empty cell has been emptied, FirstCell(false) gives the next one. Callers that need
        // the same cell later keep the number in a variable.
        const auto index = Index();
        for (int i = 0; i < index.CellCount(); ++i)
            if ((index.cells[static_cast<std::size_t>(i)].size == vkp::kEmptyCellSize) == empty) return i;
        // qFatal() ends the program, so no value has to be returned here. QVERIFY could not be
        // used, because on failure it returns without a value and this method has to return an
        // int.
        qFatal("the demo file has no %s cell", empty ? "empty" : "non-empty");
    }
};

}  // namespace

// QtTest runs the private slots one after another as separate tests, in the order declared. Each
// test builds its own Editor on its own copy of the demo file; what they share is the process,
// with its settings folder and application-wide state. A test that changes such state puts it back
// itself or relies on init() to clear it.
class MainWindowTest : public QObject {
    Q_OBJECT
    TempDir settingsDir;

private slots:
    void initTestCase();
    void init();
    void startsOnTheAboutPageWithTheCellCommandsOff();
    void windowAndMenuAreAsDesigned();
    void openShowsTheDocument();
    void cancelledDialogsChangeNothing();
    void userSelectionPreviewsAndCodeSelectionDoesNot();
    void previewIsCentredAtItsOwnSizeAndClipped();
    void extractImageWritesTheSelectedCell();
    void extractAllWritesEveryNonEmptyCell();
    void extractAllCanBeCancelled();
    void extractDialogsOfferPngAndRememberTheType();
    void extractAllAsksBeforeOverwriting();
    void importAllGivesTheToolsBytesInOneRewrite();
    void importAllGathersRefusedPicturesAndWritesNothing();
    void importAllCanBeCancelled();
    void importAllOffersOnceToMapTruecolour();
    void changeImageReplacesTheCellAndReselectsIt();
    void changeImageRefusesANonBitmap();
    void changeImageTakesPngAndAsksBeforeMappingColours();
    void removeImageEmptiesTheCellAndClearsThePreview();
    void aCellThatCannotBeShownClearsThePicture();
    void failedExtractsAndRemovesSayWhatFailed();
    void startUpOpensTheFileNamedOnTheCommandLine();
    void captionsStandExactlyAsEachWindowSetsThem();
    void theMainWindowStaysWhileTheFrameEditorOrTheViewerIsOpen();
    void frameOkSelectsTheFirstCellAndShowsIt();
    void failedOpenKeepsTheEarlierDocument();
    void shortcutsWorkOnlyWhileTheWindowIsEnabled();
    void doubleClicksWithNoSelectionDoNothing();
    void doubleClicksOpenTheFrameEditorAndTheViewer();
    void enterOpensTheFrameEditorAndTheViewer();
    void closingTheFrameEditorOrTheViewerGivesTheFocusBackToItsLine();
    void pageDownWalksTheFramesWritingEachChangeAsOneEdit();
    void secondaryWindowsBelongToTheMainWindow();
    void previewZooms();
    void listFieldsStandUnderTheirLabels();
    void droppedVkpFileIsOpened();
    void aFileChangedBehindItsBackIsOfferedToOpenAgain();
    void aFileThatMayNotBeWrittenOpensReadOnly();
    void theReadOnlyMarkStaysAndRefusedCommandsSayWhy();
    void aNoteWiderThanTheBarIsReadWholeOnClick();
    void editWarningsFollowTheStatusMessage();
    void theWindowGrowsAndIsRemembered();
    void openingSaysItClearedTheHistory();
    void screenshots();
};

// QtTest calls this once, before init() and the first test. The order matters: setPath() has no
// effect on QSettings objects that already exist, so the folder must be redirected before any
// window or init() creates one.
void MainWindowTest::initTestCase()
{
    // The remembered zoom goes to a folder of the test's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Text(settingsDir.Path()));
}

// Runs before each test and empties the editor's stored settings. A zoom of 2x left by
// previewZooms(), or the 617 x 474 window left by theWindowGrowsAndIsRemembered(), would otherwise
// carry over into whichever test runs next, while others count on zoom 1 and the designed size.
void MainWindowTest::init() { QSettings(QSettings::NativeFormat, QSettings::UserScope, "vkpedit", "vkpedit").clear(); }

void MainWindowTest::startsOnTheAboutPageWithTheCellCommandsOff()
{
    Editor e;
    // Shortcuts go to the active window. Without this wait the key presses further down could be
    // lost, and the check that they run nothing would pass for the wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(&e.form1));
    QCOMPARE(e.form1.windowTitle(), kTitle);
    // QCOMPARE wants both sides to be of one type, hence the cast of the enumerator to int.
    QCOMPARE(e.Notebook()->currentIndex(), int(kAboutPage));
    QCOMPARE(e.Notebook()->currentWidget()->objectName(), QStringLiteral("AboutPage"));
    for (const char* name : kCellCommands) QVERIFY2(!e.Action(name)->isEnabled(), name);
    QVERIFY(e.Action("Open1")->isEnabled());
    QVERIFY(e.Action("Exit1")->isEnabled());
    for (ListBox* list : {e.Cells(), e.Frames(), e.Choreography()}) QCOMPARE(list->count(), 0);
    QVERIFY(e.Image()->Picture().isNull());

    // Ctrl+E, Ctrl+A, Ctrl+G and Ctrl+R, the shortcuts of Extract Image, Extract All, Change Image
    // and Remove Image. With those actions disabled no dialog may run and the caption must stay as
    // it is.
    for (Qt::Key key : {Qt::Key_E, Qt::Key_A, Qt::Key_G, Qt::Key_R}) e.PressKey(key);
    QCOMPARE(e.dialogs.DialogsRun(), 0);
    QCOMPARE(e.form1.windowTitle(), kTitle);
}

void MainWindowTest::windowAndMenuAreAsDesigned()
{
    Editor e;
    QCOMPARE(e.form1.objectName(), QStringLiteral("Form1"));
    QCOMPARE(e.form1.size(), QSize(577, 444));
    QCOMPARE(e.form1.minimumSize(), QSize(577, 444));  // it grows, from its designed size
    QCOMPARE(e.form1.pos(), QPoint(196, 109));
    QVERIFY(e.form1.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(e.form1.windowFlags() & Qt::WindowMinimizeButtonHint);

    QCOMPARE(e.Notebook()->geometry(), QRect(8, 8, 553, 377));
    const QStringList tabs{"Cells", "Frames", "Choreograpy", "Gallery", "About"};
    for (int k = 0; k < tabs.size(); ++k) QCOMPARE(e.Notebook()->tabText(k), tabs[k]);

    // Positions are relative to each widget's parent, as x, y, width, height. The preview sits 8
    // pixels inside its bevel on each side: 384 + 8 = 392 and 137 - 16 = 121.
    // previewIsCentredAtItsOwnSizeAndClipped() and previewZooms() count on the 121 x 129 given
    // here, so a change to Image1 has to be made there too.
    const struct {
        const char* name;
        QRect geometry;
    } places[] = {
        {"ListBox1", {16, 80, 345, 249}}, {"ListBox2", {16, 80, 513, 249}}, {"ListBox3", {16, 80, 345, 249}},
        {"Bevel9", {384, 56, 137, 145}},  {"Image1", {392, 64, 121, 129}},  {"Label1", {0, 32, 545, 46}},
        {"Label6", {0, 224, 545, 20}},
    };
    for (const auto& place : places) QCOMPARE(e.Find<QWidget>(place.name)->geometry(), place.geometry);

    // The lists use a fixed-pitch face in its own spacing, its characters
    // no wider than the 8-pixel cells their fields are laid out on; every
    // row is 13 pixels high.
    for (ListBox* list : {e.Cells(), e.Frames(), e.Choreography()}) {
        QVERIFY(list->font().fixedPitch());
        QCOMPARE(list->font().letterSpacing(), 0.0);
        QVERIFY(QFontMetricsF(list->font()).horizontalAdvance(QLatin1Char('0')) <= 8.0);
        QCOMPARE(list->ItemHeight(), 13);
    }

    auto* menuBar = e.Find<QMenuBar>("MainMenu1");
    QCOMPARE(e.form1.menuBar(), menuBar);
    // The expected menus, items in the order shown. A separator is listed by its object name with
    // an empty text. An item with a shortcut has it after a tab, and the ampersands are part of
    // the comparison, so a moved mnemonic fails as well.
    const struct {
        const char* menu;
        QString title;
        std::vector<std::pair<const char*, QString>> items;  // name, text "shortcut"
    } menus[] = {
        {"File1",
         "&File",
         {{"New1", "&New...\tCtrl+N"},
          {"Open1", "&Open\tCtrl+O"},
          {"N1", ""},
          {"UnpackToFolder1", "&Unpack to Folder..."},
          {"ApplyFolder1", "Appl&y Folder..."},
          {"NFolder1", ""},
          {"Exit1", "E&xit\tCtrl+Q"}}},
        {"Cells",
         "Cells",
         {{"ExtractImage1", "&Extract Image\tCtrl+E"},
          {"ExtractAll1", "Extract &All\tCtrl+A"},
          {"ImportAll1", "&Import All..."},
          {"N2", ""},
          {"ChangeImage1", "Chan&ge Image\tCtrl+G"},
          {"RemoveImage1", "&Remove Image\tCtrl+R"},
          {"TrimSelected1", "&Trim Selected"},
          {"CellStructureSeparator", ""},
          {"AddCells1", "A&dd Cells..."},
          {"InsertCellBefore1", "I&nsert Cell Before..."},
          {"DeleteCells1", "De&lete Cells\tDel"},
          {"MoveCellsUp1", "Move &Up\tAlt+Up"},
          {"MoveCellsDown1", "Move Do&wn\tAlt+Down"},
          {"ExternalEditsSeparator", ""},
          {"EditExternally1", "Edit E&xternally\tCtrl+Shift+E"},
          {"WatchedPictures1", "Watched Pi&ctures..."},
          {"ExternalProgram1", "External &Program..."}}},
        {"Frames",
         "Frames",
         {{"CopyOffsets1", "&Copy Offsets\tCtrl+C"},
          {"PasteOffsets1", "&Paste Offsets\tCtrl+V"},
          {"PasteCellAndOffsets1", "Paste Cell &and Offsets\tCtrl+Shift+V"},
          {"N4", ""},
          {"CentreSelected1", "C&entre Selected"},
          {"ShiftSelected1", "&Shift Selected..."},
          {"N5", ""},
          {"PlaySelected1", "P&lay Selected\tCtrl+P"},
          {"ExportAnimation1", "E&xport Animation..."},
          {"N6", ""},
          {"SelectFramesUsingCell1", "Select &Frames Using This Cell"},
          {"FrameStructureSeparator", ""},
          {"NewFrame1", "&New Frame"},
          {"DuplicateFrames1", "&Duplicate\tCtrl+D"},
          {"DeleteFrames1", "Dele&te\tDel"},
          {"MoveFramesUp1", "Move &Up\tAlt+Up"},
          {"MoveFramesDown1", "Move Do&wn\tAlt+Down"}}},
    };
    for (const auto& m : menus) {
        auto* menu = e.Find<QMenu>(m.menu);
        QVERIFY(menuBar->actions().contains(menu->menuAction()));
        QCOMPARE(menu->title(), m.title);
        const QList<QAction*> actions = menu->actions();
        // Comparing the counts first does two jobs: an item added to a menu but not to the table
        // fails here, and since QCOMPARE leaves the test on failure, the loop below cannot index
        // past the end of the menu's actions.
        QCOMPARE(actions.size(), qsizetype(m.items.size()));
        for (std::size_t k = 0; k < m.items.size(); ++k) {
            QAction* action = actions[qsizetype(k)];
            QCOMPARE(action->objectName(), QString::fromLatin1(m.items[k].first));
            // Rebuilds the table's form of an item. Open1 has the text "&Open" and the shortcut
            // Ctrl+O, giving "&Open", a tab and "Ctrl+O"; an action without a shortcut gives its
            // bare text. toString() writes the portable key names, so the result does not depend
            // on the language of the system.
            const QString shown = action->shortcut().isEmpty()
                                      ? action->text()
                                      : action->text() + '\t' + action->shortcut().toString();
            QCOMPARE(action->isSeparator() ? QString() : shown, m.items[k].second);
        }
    }
}

void MainWindowTest::openShowsTheDocument()
{
    Editor e;
    e.Open(e.demo);
    // One dialog recorded: the file was opened through the menu's dialog and not handed straight
    // to the document.
    QCOMPARE(e.dialogs.opens.size(), std::size_t(1));
    QCOMPARE(e.dialogs.opens[0].filter, QStringLiteral("VKP Files (*.vkp)"));
    QCOMPARE(e.dialogs.opens[0].title, QString());
    QVERIFY(e.dialogs.errors.empty());

    QCOMPARE(e.form1.windowTitle(), QStringLiteral("VKP Editor 0.3 - demo.vkp"));
    const vkp::ArchiveIndex index = e.Index();
    // The expected lines come from the core's own formatting functions applied to the index, so
    // this checks that each list shows its records in file order; the layout of a line is not its
    // concern. The check for empty lists afterwards keeps three empty lists from comparing equal
    // to nothing.
    QStringList cells, frames, choreography;
    for (const auto& c : index.cells) cells << QString::fromStdString(vkp::FormatCellLine(c));
    for (const auto& f : index.frames) frames << QString::fromStdString(vkp::FormatFrameLine(f));
    for (const auto& r : index.choreography) choreography << QString::fromStdString(vkp::FormatChoreographyLine(r));
    QVERIFY(!cells.isEmpty() && !frames.isEmpty() && !choreography.isEmpty());
    QCOMPARE(Lines(e.Cells()), cells);
    QCOMPARE(Lines(e.Frames()), frames);
    QCOMPARE(Lines(e.Choreography()), choreography);
    // An item index of -1 means that no line is selected. Opening a document selects nothing,
    // which is also why the preview is still empty below and the About page is still in front.
    for (ListBox* list : {e.Cells(), e.Frames(), e.Choreography()}) QCOMPARE(list->ItemIndex(), -1);
    for (const char* name : kCellCommands) QVERIFY2(e.Action(name)->isEnabled(), name);
    QCOMPARE(e.Notebook()->currentIndex(), int(kAboutPage));
    QVERIFY(e.Image()->Picture().isNull());
    e.ShowPage(kCellsPage);
    QCOMPARE(e.Cells()->RowRect(1).height(), 13);
}

void MainWindowTest::cancelledDialogsChangeNothing()
{
    Editor e;
    // A queued nullopt is a scripted Cancel. It differs from an empty queue, which also cancels
    // but is counted in dialogs.unscripted.
    e.dialogs.openAnswers.push_back(std::nullopt);
    e.Action("Open1")->trigger();
    QCOMPARE(e.form1.windowTitle(), kTitle);
    for (const char* name : kCellCommands) QVERIFY(!e.Action(name)->isEnabled());

    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    const int cell = e.FirstCell(false);
    e.ClickRow(e.Cells(), cell);
    const auto bytes = e.Bytes();
    const QStringList lines = Lines(e.Cells());
    // cacheKey() changes when an image is replaced, even by one with the same pixels. Comparing
    // keys afterwards shows that the preview was left alone and not merely drawn again alike.
    const qint64 picture = e.Image()->Picture().cacheKey();

    // A line is selected at this point, so Extract Image and Change Image do get as far as their
    // dialogs. Exactly one dialog may run for each command: a second would mean it went on after
    // the Cancel.
    for (const char* name : {"Open1", "ExtractImage1", "ExtractAll1", "ChangeImage1"}) {
        const int asked = e.dialogs.DialogsRun();
        e.Action(name)->trigger();  // nothing queued: the dialog is cancelled
        QCOMPARE(e.dialogs.DialogsRun(), asked + 1);
    }
    // The four dialogs of the loop, which found no answer queued. The first Cancel of this test
    // was queued and the Open was answered, so neither is counted.
    QCOMPARE(e.dialogs.unscripted, 4);
    QVERIFY(e.dialogs.errors.empty());
    QCOMPARE(e.Bytes(), bytes);
    QCOMPARE(FilesIn(e.dir.Path()), QStringList({"demo.vkp"}));
    QCOMPARE(Lines(e.Cells()), lines);
    QCOMPARE(e.Cells()->ItemIndex(), cell);
    QCOMPARE(e.Image()->Picture().cacheKey(), picture);
    QCOMPARE(e.form1.windowTitle(), QStringLiteral("VKP Editor 0.3 - demo.vkp"));
}

void MainWindowTest::userSelectionPreviewsAndCodeSelectionDoesNot()
{
    Editor e;
    QVERIFY(QTest::qWaitForWindowActive(&e.form1));
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    const auto bytes = e.Bytes();
    // Both kinds of cell must exist in the demo file; FirstCell() stops the program if one is
    // missing. A selected empty cell has to be told apart from no change at all, which takes a
    // full cell shown before it.
    const int full = e.FirstCell(false);
    const int empty = e.FirstCell(true);

    e.ClickRow(e.Cells(), full);
    QCOMPARE(e.Cells()->ItemIndex(), full);
    QCOMPARE(e.Shown(), CellPicture(bytes, full));
    e.ClickRow(e.Cells(), full, Qt::ControlModifier);  // the selection stays
    QCOMPARE(e.Cells()->ItemIndex(), full);
    QCOMPARE(e.Shown(), CellPicture(bytes, full));

    // An empty cell clears the picture.
    e.ClickRow(e.Cells(), empty);
    QVERIFY(e.Image()->Picture().isNull());

    // Keys move the selection and preview each line they reach.
    e.Cells()->setFocus();
    // Starts on the empty cell just clicked and stops one short of the last row, since Down on the
    // last line would not move the selection. The keys go to the window and reach the list because
    // it was given the focus.
    for (int row = empty; row < e.Cells()->count() - 1; ++row) {
        e.PressKey(Qt::Key_Down, Qt::NoModifier);
        QCOMPARE(e.Cells()->ItemIndex(), row + 1);
        const bool isEmpty = e.Index().cells[std::size_t(row + 1)].size == vkp::kEmptyCellSize;
        QCOMPARE(e.Image()->Picture().isNull(), isEmpty);
        if (!isEmpty) QCOMPARE(e.Shown(), CellPicture(bytes, row + 1));
    }
    // Every picture came from memory: no preview file beside the document.
    QCOMPARE(FilesIn(e.dir.Path()), QStringList({"demo.vkp"}));

    // A selection made by the program previews nothing.
    const QImage before = e.Shown();
    // SelectLine() is how the program selects a line. The item index must follow while the picture
    // stays that of the last row, where the arrow keys ended.
    e.form1.SelectLine(vkp::ListKind::Cells, full);
    QCOMPARE(e.Cells()->ItemIndex(), full);
    QCOMPARE(e.Shown(), before);
    e.form1.SelectLine(vkp::ListKind::Cells, empty);
    // The selected cell is empty, yet a picture still stands: the one left from the walk down the
    // list. This needs the last cell of the demo file to be non-empty, and the first empty cell to
    // come before it.
    QVERIFY(!e.Image()->Picture().isNull());
    QVERIFY(e.dialogs.errors.empty());
}

void MainWindowTest::previewIsCentredAtItsOwnSizeAndClipped()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    const auto bytes = e.Bytes();
    // The size of Image1. The loop looks for one cell that fits with room on all sides and one
    // that is too wide but not too high, so the second case is cut off at the left and right only.
    const QSize box(121, 129);
    int smaller = -1, wider = -1;
    const auto index = e.Index();
    for (int i = 0; i < index.CellCount(); ++i) {
        const auto& c = index.cells[std::size_t(i)];
        if (c.size == vkp::kEmptyCellSize) continue;
        if (c.width < box.width() && c.height < box.height() && smaller < 0) smaller = i;
        if (c.width > box.width() && c.height < box.height() && wider < 0) wider = i;
    }
    QVERIFY2(smaller >= 0 && wider >= 0, "the demo file needs a cell narrower and one wider than the preview");

    for (int cell : {smaller, wider}) {
        e.ClickRow(e.Cells(), cell);
        const QImage picture = CellPicture(bytes, cell);
        QCOMPARE(e.Image()->size(), box);
    // The comparison below is pixel by pixel without scaling, so the preview has to be at its own
    // size.
    QCOMPARE(e.Image()->Zoom(), 1);
        const QImage grabbed = e.Image()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(grabbed.size(), box);
        // Centred, half pixels rounded up and to the left, and cut off at the
        // box's edges.
        const QPoint at(HalfDown(box.width() - picture.width()), HalfDown(box.height() - picture.height()));
        // For a 12 x 20 picture, 121 - 12 = 109 and 129 - 20 = 109, so it stands at (54, 54) and
        // is visible whole. One 130 pixels wide would start at x = -5; cut to the box it shows
        // from its own column 5, which is what translating by -at works out on the next line.
        const QRect visible = QRect(at, picture.size()).intersected(QRect(QPoint(), box));
        QCOMPARE(grabbed.copy(visible), picture.copy(visible.translated(-at)));
    }
}

void MainWindowTest::extractImageWritesTheSelectedCell()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    const fs::path out = e.dir / "out";
    fs::create_directory(out);

    // No cell selected: nothing is asked.
    e.Action("ExtractImage1")->trigger();
    // The one dialog counted is the Open that loaded the document. Without a selected cell the
    // command must end before it asks for a name.
    QCOMPARE(e.dialogs.DialogsRun(), 1);

    const int cell = e.FirstCell(false);
    const auto index = e.Index();
    e.ClickRow(e.Cells(), cell);
    // The name typed is a base, not the file's final name: the cell's id is put in with at least
    // three digits and the extension is written in capitals. With id 0, "pic.bmp" becomes
    // "pic_000.BMP".
    e.dialogs.saveAnswers.push_back(Text(out / "pic.bmp"));
    e.Action("ExtractImage1")->trigger();
    QCOMPARE(e.dialogs.saves.back().presetName, Text(e.dir / "demo.bmp"));
    QCOMPARE(e.dialogs.saves.back().filter, QStringLiteral("Bitmap Files (*.bmp);;PNG Files (*.png)"));
    QCOMPARE(e.dialogs.saves.back().selectedFilter, QStringLiteral("Bitmap Files (*.bmp)"));
    const QString name = QStringLiteral("pic_%1.BMP").arg(index.cells[std::size_t(cell)].id, 3, 10, QLatin1Char('0'));
    QCOMPARE(FilesIn(out), QStringList{name});
    // The file is read back and decoded by Qt, then compared with the picture made from the
    // document, so the check covers the content written and not just the name.
    const auto written = ReadFile(out / name.toStdString());
    QCOMPARE(QImage::fromData(written.data(), int(written.size()), "BMP").convertToFormat(QImage::Format_RGB32),
             CellPicture(e.Bytes(), cell));
    QVERIFY(e.form1.statusBar()->currentMessage().contains(Text(out / name.toStdString())));

    // An empty cell: the dialog runs, nothing is written.
    e.ClickRow(e.Cells(), e.FirstCell(true));
    e.dialogs.saveAnswers.push_back(Text(out / "other.bmp"));
    e.Action("ExtractImage1")->trigger();
    // The queue is empty again, so the dialog did run and took its answer. That tells "asked, then
    // nothing to write" apart from "never asked".
    QVERIFY(e.dialogs.saveAnswers.empty());
    QCOMPARE(FilesIn(out), QStringList{name});
    QVERIFY(e.dialogs.errors.empty());
}

void MainWindowTest::extractAllWritesEveryNonEmptyCell()
{
    Editor e;
    e.Open(e.demo);
    const fs::path out = e.dir / "out";
    fs::create_directory(out);
    e.dialogs.saveAnswers.push_back(Text(out / "all.bmp"));
    e.Action("ExtractAll1")->trigger();  // no selection needed
    QCOMPARE(e.dialogs.saves.back().presetName, Text(e.dir / "demo.bmp"));

    QStringList expected;
    for (const auto& c : e.Index().cells)
        if (c.size != vkp::kEmptyCellSize) expected << QStringLiteral("all_%1.BMP").arg(c.id, 3, 10, QLatin1Char('0'));
    expected.sort();
    // Makes sure the demo file has at least one empty cell. Without one, a command that wrote
    // files for empty cells too would pass the comparison.
    QVERIFY(expected.size() < e.Index().CellCount());
    QCOMPARE(FilesIn(out), expected);
    const QString status = e.form1.statusBar()->currentMessage();
    QVERIFY2(status.contains(QStringLiteral("%1 files written").arg(expected.size())), qPrintable(status));
    QVERIFY2(status.contains(Text(out)), qPrintable(status));
    QVERIFY(e.dialogs.errors.empty());
}

void MainWindowTest::extractAllCanBeCancelled()
{
    Editor e;
    const fs::path many = e.dir / "many.vkp";
    WriteFile(many, ManyCells(60));
    e.Open(many);
    QCOMPARE(e.Cells()->count(), 60);
    const fs::path out = e.dir / "out";
    fs::create_directory(out);

    // The progress shows at once, and its Cancel is pressed as soon as it runs.
    e.form1.SetProgressDelay(0);
    // Queued before the command is triggered, since trigger() does not return until the extraction
    // has ended. The timer fires when the command lets events be processed. The form is its
    // context object, so the call is dropped if the form goes first. A QVERIFY failing in here
    // leaves the lambda only; the checks after the command then find 60 files and fail too.
    QTimer::singleShot(0, &e.form1, [&e] {
        auto* progress = e.form1.findChild<QProgressDialog*>();
        QVERIFY(progress && progress->isVisible());
        progress->cancel();
    });
    e.dialogs.saveAnswers.push_back(Text(out / "many.bmp"));
    e.Action("ExtractAll1")->trigger();

    const int written = int(FilesIn(out).size());
    // At least one file was written before the Cancel was noticed, and fewer than the 60 there
    // would be without it. Files already written stay; the message below has to give their exact
    // number.
    QVERIFY2(written > 0 && written < 60, qPrintable(QString::number(written)));
    const QString status = e.form1.statusBar()->currentMessage();
    QVERIFY2(status.startsWith(QStringLiteral("Extract All stopped: %1 files written").arg(written)),
             qPrintable(status));
    // The dialog must be gone by the time the command returns, and not merely hidden, or the next
    // long command's search for a progress dialog could find the old one.
    QVERIFY(e.form1.findChild<QProgressDialog*>() == nullptr);
}

void MainWindowTest::extractAllAsksBeforeOverwriting()
{
    Editor e;
    e.Open(e.demo);
    const fs::path out = e.dir / "out";
    fs::create_directory(out);
    e.dialogs.saveAnswers.push_back(Text(out / "all.bmp"));
    e.Action("ExtractAll1")->trigger();
    QVERIFY(e.dialogs.questions.empty());  // nothing there yet: nothing asked
    const QStringList written = FilesIn(out);

    // An edited picture, and a file of another name that is no concern.
    const std::vector<std::uint8_t> edited = vkp::test::BitmapFileOf(vkp::test::RandomPicture(3, 3, 5));
    // This name is among the files the first export wrote, so the number of files in the way stays
    // written.size(). notes.txt does not match a name the export would write and must not raise
    // the count in the question.
    WriteFile(out / "all_002.BMP", edited);
    WriteFile(out / "notes.txt", edited);
    // Declining comes first, while the edited picture is there to be kept; accepting then replaces
    // it. In the other order the edited bytes would be gone before the No could be checked.
    for (const bool overwrite : {false, true}) {
        e.dialogs.saveAnswers.push_back(Text(out / "all.bmp"));
        e.dialogs.questionAnswers.push_back(overwrite);
        e.Action("ExtractAll1")->trigger();
        const QString question = e.dialogs.questions.back().question;
        QVERIFY2(question.contains(QStringLiteral("%1 files").arg(written.size())), qPrintable(question));
        QVERIFY2(question.contains(Text(out)), qPrintable(question));
        QCOMPARE(e.dialogs.proceedButtons.back(), QStringLiteral("Overwrite"));
        QCOMPARE(ReadFile(out / "all_002.BMP") == edited, !overwrite);
    }
    QCOMPARE(e.dialogs.questions.size(), std::size_t(2));
    QVERIFY(e.dialogs.errors.empty());
}

namespace {

// The demo file's pictures exported to out/all_NNN.BMP, then cell 2's
// picture edited and a picture given to the first empty cell.
struct ExportedAndEdited {
    // Folder with the exported pictures, two of them changed since.
    fs::path out;
    fs::path expected;  // the demo file with those pictures put in by the core
};

// Needs the demo file open in e, and no export there yet, or the overwrite question would come up.
// On return one save answer has been used, and the window's document is still as it was: the
// expected result is worked out on a copy through a document of its own.
ExportedAndEdited ExportAndEdit(Editor& e)
{
    ExportedAndEdited r{e.dir / "out", e.dir / "expected.vkp"};
    fs::create_directory(r.out);
    e.dialogs.saveAnswers.push_back(Text(r.out / "all.bmp"));
    e.Action("ExtractAll1")->trigger();
    // The empty cell had no file exported for it, so writing one gives that cell a picture.
    // Together with the overwritten all_002.BMP that makes one replaced cell and one filled cell.
    const int empty = e.FirstCell(true);
    WriteFile(r.out / "all_002.BMP", vkp::test::BitmapFileOf(vkp::test::RandomPicture(6, 5, 21)));
    WriteFile(r.out / QStringLiteral("all_%1.BMP").arg(e.Index().cells[std::size_t(empty)].id, 3, 10, QLatin1Char('0')).toStdString(),
              vkp::test::BitmapFileOf(vkp::test::RandomPicture(4, 7, 22)));
    fs::copy_file(e.demo, r.expected);
    vkp::DocumentState other;
    other.OpenDocument(r.expected);
    const vkp::ImportPlan plan = vkp::PlanImportAll(other, r.out / "all");
    // The other exported pictures still equal their cells and must not count as changes, which
    // leaves exactly two. The tests quote that number in the texts they expect. qFatal() is used
    // because QVERIFY cannot leave a function that returns a value.
    if (plan.changes.size() != 2 || !plan.problems.empty()) qFatal("the core does not plan two changes");
    // Writes the result into expected.vkp; the tests then compare the window's file with it byte
    // for byte.
    vkp::ApplyEdit(other, plan.edit);
    return r;
}

}  // namespace

void MainWindowTest::importAllGivesTheToolsBytesInOneRewrite()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    const ExportedAndEdited x = ExportAndEdit(e);
    const auto before = e.Bytes();

    // The user picks one of the pictures; answers No to the question first.
    for (const bool yes : {false, true}) {
        // One picture of the set stands for the whole set: the "_000.BMP" is taken off to find the
        // base "all". The picture picked is one of the unchanged ones, so the two cells reported
        // show that the other files were looked at too.
        e.dialogs.saveAnswers.push_back(Text(x.out / "all_000.BMP"));
        e.dialogs.questionAnswers.push_back(yes);
        e.Action("ImportAll1")->trigger();
        QCOMPARE(e.dialogs.saves.back().filter, QStringLiteral("Pictures (*.bmp *.png)|*bmp *png"));
        const QString question = e.dialogs.questions.back().question;
        // Two and not the number of files found: pictures equal to their cells are left out of the
        // question.
        QVERIFY2(question.contains(QStringLiteral("2 cells of demo.vkp")), qPrintable(question));
        // After No the file has to be untouched, after Yes it has to differ. The exact bytes are
        // compared once the loop has ended.
        QCOMPARE(e.Bytes() == before, !yes);
    }
    QVERIFY(e.dialogs.errors.empty());
    QCOMPARE(e.Bytes(), ReadFile(x.expected));
    QCOMPARE(Lines(e.Cells())[2], QString::fromStdString(vkp::FormatCellLine(e.Index().cells[2])));
    QCOMPARE(e.Index().cells[2].width, 6);

    // One step of the history: one undo puts both cells back, one redo both in again.
    QCOMPARE(e.Action("Undo1")->text(), QStringLiteral("&Undo Import All of 2 cells"));
    e.Action("Undo1")->trigger();
    QCOMPARE(e.Bytes(), before);
    // Nothing is left to undo after one step, so both cells were written as a single edit. Two
    // edits would leave Undo enabled here.
    QVERIFY(!e.Action("Undo1")->isEnabled());
    e.Action("Redo1")->trigger();
    QCOMPARE(e.Bytes(), ReadFile(x.expected));

    // Typing the base works as well; now nothing changes and nothing is asked.
    const std::size_t asked = e.dialogs.questions.size();
    // The name is given without number or extension. The pictures were imported just before, so
    // the plan holds no change: the command ends with a note in the status bar instead of a
    // question.
    e.dialogs.saveAnswers.push_back(Text(x.out / "all"));
    e.Action("ImportAll1")->trigger();
    QCOMPARE(e.dialogs.questions.size(), asked);
    QVERIFY2(e.form1.statusBar()->currentMessage().contains(QStringLiteral("change no cell")),
             qPrintable(e.form1.statusBar()->currentMessage()));
    QCOMPARE(e.Bytes(), ReadFile(x.expected));
}

void MainWindowTest::importAllGathersRefusedPicturesAndWritesNothing()
{
    Editor e;
    e.Open(e.demo);
    const ExportedAndEdited x = ExportAndEdit(e);
    // Two bytes that are no picture, put in place of two exported files. There are still two good
    // changes in the folder, cell 2 and the first empty cell, so the import has something it could
    // write and must hold back.
    WriteFile(x.out / "all_000.BMP", std::vector<std::uint8_t>{'n', 'o'});
    WriteFile(x.out / "all_004.BMP", std::vector<std::uint8_t>{'n', 'o'});
    const auto before = e.Bytes();
    e.dialogs.saveAnswers.push_back(Text(x.out / "all.bmp"));
    e.Action("ImportAll1")->trigger();
    QVERIFY(e.dialogs.questions.empty() || e.dialogs.proceedButtons.size() == e.dialogs.questions.size());
    QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
    const QString message = e.dialogs.errors[0].message;
    // Both refused files have to be named in the one message, so the user can put them right in
    // one go. The file of cell 2 is changed but good and must not be listed.
    for (const char* name : {"all_000.BMP", "all_004.BMP"}) QVERIFY2(message.contains(name), qPrintable(message));
    QVERIFY2(!message.contains("all_002.BMP"), qPrintable(message));
    QCOMPARE(e.Bytes(), before);
}

void MainWindowTest::importAllOffersOnceToMapTruecolour()
{
    Editor e;
    e.Open(e.demo);
    const ExportedAndEdited x = ExportAndEdit(e);
    // Three pixels in one row, nine samples: (0, 0, 0), (1, 1, 1) and (255, 255, 255). Colour type
    // 2 is PNG's truecolour, which has no palette indexes to take over and so has to be mapped.
    vkp::test::PngRecipe rgb;
    rgb.width = 3;
    rgb.colourType = 2;
    rgb.samples = {0, 0, 0, 1, 1, 1, 255, 255, 255};
    // The bitmap goes so that cell 0 has one picture to its name and not a .BMP and a .png at
    // once.
    fs::remove(x.out / "all_000.BMP");
    WriteFile(x.out / "all_000.png", vkp::test::MakePng(rgb));
    const auto before = e.Bytes();

    // No: the picture is refused, in the one message, and nothing written.
    e.dialogs.saveAnswers.push_back(Text(x.out / "all.bmp"));
    e.dialogs.questionAnswers.push_back(false);
    e.Action("ImportAll1")->trigger();
    // Just the question about mapping. Once it is declined the picture counts as refused, so the
    // second question, whether to change the cells, is not reached.
    QCOMPARE(e.dialogs.questions.size(), std::size_t(1));
    QVERIFY2(e.dialogs.questions[0].question.startsWith(QStringLiteral("all_000.png in ")) &&
                 e.dialogs.questions[0].question.contains(QStringLiteral(" is truecolour")),
             qPrintable(e.dialogs.questions[0].question));
    // The dialog picks a picture to read: its button says so.
    QCOMPARE(e.dialogs.acceptLabels, std::vector<QString>{QStringLiteral("Import")});
    QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
    QVERIFY2(e.dialogs.errors[0].message.contains(QStringLiteral("all_000.png")), qPrintable(e.dialogs.errors[0].message));
    QCOMPARE(e.Bytes(), before);

    // Yes, then Yes to the change: three cells change, cell 0 mapped.
    e.dialogs.saveAnswers.push_back(Text(x.out / "all.bmp"));
    e.dialogs.questionAnswers.push_back(true);
    e.dialogs.questionAnswers.push_back(true);
    e.Action("ImportAll1")->trigger();
    // One question from the first round and two from this one. The count of errors stays at 1
    // below for the same reason: that one is left from the first round.
    QCOMPARE(e.dialogs.questions.size(), std::size_t(3));
    // The two cells ExportAndEdit() changed, and cell 0 with its mapped picture.
    QVERIFY2(e.dialogs.questions[2].question.contains(QStringLiteral("3 cells")), qPrintable(e.dialogs.questions[2].question));
    QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
    QCOMPARE(e.Index().cells[0].width, 3);
    // The status bar notes the mapped colours, as after Change Image.
    const QString status = e.form1.statusBar()->currentMessage();
    QVERIFY2(status.contains(QStringLiteral("all_000.png: ")), qPrintable(status));
}

void MainWindowTest::importAllCanBeCancelled()
{
    Editor e;
    const fs::path many = e.dir / "many.vkp";
    WriteFile(many, ManyCells(60));
    e.Open(many);
    const fs::path out = e.dir / "out";
    fs::create_directory(out);
    for (int k = 0; k < 60; ++k)  // every cell gets a new picture
        WriteFile(out / QStringLiteral("m_%1.BMP").arg(k, 3, 10, QLatin1Char('0')).toStdString(),
                  vkp::test::BitmapFileOf(vkp::test::RandomPicture(9, 9, std::uint32_t(100 + k))));
    // Taken after the pictures were written and before the import. The new ones are 9 x 9 where
    // the cells are 8 x 8, so each of the 60 would be a change if the import went through.
    const auto before = ReadFile(many);

    e.form1.SetProgressDelay(0);
    // As in extractAllCanBeCancelled(), the Cancel is queued before the command starts, because
    // trigger() blocks until the command is done.
    QTimer::singleShot(0, &e.form1, [&e] {
        auto* progress = e.form1.findChild<QProgressDialog*>();
        QVERIFY(progress && progress->isVisible());
        progress->cancel();
    });
    e.dialogs.saveAnswers.push_back(Text(out / "m"));
    e.Action("ImportAll1")->trigger();
    // The Cancel falls while the pictures are still being read, before the user is asked about the
    // change. Unlike Extract All, which keeps the files it has written, a stopped import leaves
    // nothing behind.
    QVERIFY(e.dialogs.questions.empty());
    QVERIFY(e.dialogs.errors.empty());
    QCOMPARE(ReadFile(many), before);
    QVERIFY2(e.form1.statusBar()->currentMessage().contains(QStringLiteral("cancelled")),
             qPrintable(e.form1.statusBar()->currentMessage()));
    QVERIFY(e.form1.findChild<QProgressDialog*>() == nullptr);
}

void MainWindowTest::changeImageReplacesTheCellAndReselectsIt()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    const vkp::test::Picture picture = vkp::test::RandomPicture(9, 7, 11);
    WriteFile(e.dir / "new.bmp", vkp::test::BitmapFileOf(picture));

    // No cell selected: nothing is asked.
    e.Action("ChangeImage1")->trigger();
    // No second dialog: without a selected cell the command ends before it asks for a picture.
    QCOMPARE(e.dialogs.DialogsRun(), 1);  // the Open

    const int cell = e.FirstCell(false);
    e.ClickRow(e.Cells(), cell);
    e.dialogs.openAnswers.push_back(Text(e.dir / "new.bmp"));
    e.Action("ChangeImage1")->trigger();
    QVERIFY(e.dialogs.errors.empty());
    QCOMPARE(e.dialogs.opens.back().title, QStringLiteral("Change Selected Image With..."));
    QCOMPARE(e.dialogs.opens.back().filter, QStringLiteral("Pictures (*.bmp *.png)|*bmp *png;;All Files (*)"));

    const auto index = e.Index();
    // The new size is read back from the document and the list line compared with it, so a list
    // that was not refreshed after the edit shows up here.
    const auto& changed = index.cells[std::size_t(cell)];
    QCOMPARE(changed.width, 9);
    QCOMPARE(changed.height, 7);
    QCOMPARE(e.Cells()->Text(cell), QString::fromStdString(vkp::FormatCellLine(changed)));
    QCOMPARE(e.Cells()->ItemIndex(), cell);
    // The edit must not select a line in a list where none was selected before.
    QCOMPARE(e.Frames()->ItemIndex(), -1);
    QCOMPARE(e.Shown(), CellPicture(e.Bytes(), cell));  // the picture follows the selected cell

    // A double click on a cell line runs the same command.
    const int other = cell + 1 == e.FirstCell(true) ? cell + 2 : cell + 1;
    // The row clicked is the one after the first changed cell, or the one after that when the next
    // row is the first empty cell. With cell 0 changed and cell 1 empty that is row 2.
    e.dialogs.openAnswers.push_back(Text(e.dir / "new.bmp"));
    e.DoubleClickRow(e.Cells(), other);
    QCOMPARE(e.dialogs.opens.back().title, QStringLiteral("Change Selected Image With..."));
    QCOMPARE(e.Index().cells[std::size_t(other)].width, 9);
    QCOMPARE(e.Cells()->ItemIndex(), other);
    QCOMPARE(e.Shown(), CellPicture(e.Bytes(), other));

    e.ClickRow(e.Cells(), cell);
    // Going back to the first cell shows the 9 x 7 picture it was given: the second change did not
    // disturb the first.
    QCOMPARE(e.Image()->Picture().size(), QSize(9, 7));
}

void MainWindowTest::extractDialogsOfferPngAndRememberTheType()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    const fs::path out = e.dir / "out";
    fs::create_directory(out);
    const int cell = e.FirstCell(false);
    const int id = e.Index().cells[std::size_t(cell)].id;
    e.ClickRow(e.Cells(), cell);

    // PNG chosen in the dialog, the name typed without an extension.
    e.dialogs.saveFilterAnswers.push_back(QStringLiteral("PNG Files (*.png)"));
    // With no extension typed, the file type chosen in the dialog decides: "pic" becomes
    // "pic_000.png" for id 0.
    e.dialogs.saveAnswers.push_back(Text(out / "pic"));
    e.Action("ExtractImage1")->trigger();
    const QString name = QStringLiteral("pic_%1.png").arg(id, 3, 10, QLatin1Char('0'));
    QCOMPARE(FilesIn(out), QStringList{name});
    const auto written = ReadFile(out / name.toStdString());
    // Colour type 3 in the PNG header means indexed colour. The export keeps palette indexes, and
    // the RGB comparison below could not tell that from a truecolour file.
    QCOMPARE(vkp::test::DecodePng(written).ihdr.color_type, std::uint8_t(3));
    QCOMPARE(QImage::fromData(written.data(), int(written.size()), "PNG").convertToFormat(QImage::Format_RGB32),
             CellPicture(e.Bytes(), cell));
    QVERIFY(e.form1.statusBar()->currentMessage().contains(name));

    // The next dialog, Extract All's, starts on PNG; a name ending in .bmp
    // writes bitmaps all the same, and that choice is kept in turn.
    e.dialogs.saveAnswers.push_back(Text(out / "all.bmp"));
    e.Action("ExtractAll1")->trigger();
    // Both the type and the suggested name follow the earlier choice, although that was made in
    // the other command's dialog. The answer queued for this one ends in .bmp and so overrides the
    // type it started on.
    QCOMPARE(e.dialogs.saves.back().selectedFilter, QStringLiteral("PNG Files (*.png)"));
    QCOMPARE(e.dialogs.saves.back().presetName, Text(e.dir / "demo.png"));
    QVERIFY(FilesIn(out).contains(QStringLiteral("all_%1.BMP").arg(id, 3, 10, QLatin1Char('0'))));
    QVERIFY2(e.form1.statusBar()->currentMessage().contains(QStringLiteral("all_NNN.BMP")),
             qPrintable(e.form1.statusBar()->currentMessage()));
    // No answer is queued, so this writes nothing. The dialog is run for the sake of what it was
    // offered, which the script records even when it is cancelled.
    e.Action("ExtractAll1")->trigger();  // cancelled
    QCOMPARE(e.dialogs.saves.back().selectedFilter, QStringLiteral("Bitmap Files (*.bmp)"));
    QVERIFY(e.dialogs.errors.empty());
}

void MainWindowTest::changeImageTakesPngAndAsksBeforeMappingColours()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    const int cell = e.FirstCell(false);
    e.ClickRow(e.Cells(), cell);

    // Two truecolour pixels in one row, (0, 0, 0) and (1, 1, 1). The message expected after
    // mapping counts one of them as inexact, hence "1 of 2 pixels" below.
    vkp::test::PngRecipe rgb;
    rgb.width = 2;
    rgb.colourType = 2;
    rgb.samples = {0, 0, 0, 1, 1, 1};
    WriteFile(e.dir / "photo.png", vkp::test::MakePng(rgb));

    // Asked, and answered No: nothing changes and no error is shown.
    const auto bytes = e.Bytes();
    e.dialogs.openAnswers.push_back(Text(e.dir / "photo.png"));
    e.dialogs.questionAnswers.push_back(false);
    e.Action("ChangeImage1")->trigger();
    QCOMPARE(e.dialogs.QuestionsAsked(), 1);
    QVERIFY2(e.dialogs.questions[0].question.contains(QStringLiteral("photo.png")),
             qPrintable(e.dialogs.questions[0].question));
    // Declining is the user's own decision, so it ends quietly. In Import All the same No makes
    // the picture a refused one and is reported as an error.
    QVERIFY(e.dialogs.errors.empty());
    QCOMPARE(e.Bytes(), bytes);

    // Answered Yes: mapped, and the status bar counts the inexact pixels.
    e.dialogs.openAnswers.push_back(Text(e.dir / "photo.png"));
    e.dialogs.questionAnswers.push_back(true);
    e.Action("ChangeImage1")->trigger();
    QCOMPARE(e.dialogs.QuestionsAsked(), 2);
    QVERIFY(e.dialogs.errors.empty());
    QCOMPARE(e.Index().cells[std::size_t(cell)].width, 2);
    const QString status = e.form1.statusBar()->currentMessage();
    QVERIFY2(status.contains(QStringLiteral("Change Image: cell")) && status.contains(QStringLiteral("1 of 2 pixels")),
             qPrintable(status));

    // An indexed PNG with a palette of its own: taken, and said so.
    vkp::test::PngRecipe indexed;
    indexed.width = 3;
    indexed.palette = {{1, 2, 3}, {4, 5, 6}};
    indexed.samples = {0, 1, 1};
    WriteFile(e.dir / "own.png", vkp::test::MakePng(indexed));
    e.dialogs.openAnswers.push_back(Text(e.dir / "own.png"));
    e.Action("ChangeImage1")->trigger();
    // Still the two questions of the truecolour picture. An indexed picture brings its own
    // indexes, so there is nothing to map and nothing to ask; the different palette is mentioned
    // in the status bar only.
    QCOMPARE(e.dialogs.QuestionsAsked(), 2);
    QVERIFY(e.dialogs.errors.empty());
    QCOMPARE(e.Index().cells[std::size_t(cell)].width, 3);
    QVERIFY2(e.form1.statusBar()->currentMessage().contains(QStringLiteral("differs from the built-in palette")),
             qPrintable(e.form1.statusBar()->currentMessage()));
}

void MainWindowTest::changeImageRefusesANonBitmap()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    // The name ends in .bmp but the content does not start like a bitmap, so the refusal has to
    // come from reading the file and not from its extension.
    const std::vector<std::uint8_t> notBitmap(2000, 'X');
    WriteFile(e.dir / "fake.bmp", notBitmap);
    const int cell = e.FirstCell(false);
    e.ClickRow(e.Cells(), cell);
    const auto bytes = e.Bytes();
    const QStringList lines = Lines(e.Cells());

    e.dialogs.openAnswers.push_back(Text(e.dir / "fake.bmp"));
    e.Action("ChangeImage1")->trigger();
    QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
    // The bare program title, even though a document is open and the main window's caption carries
    // its name.
    QCOMPARE(e.dialogs.errors[0].title, kTitle);
    QVERIFY2(e.dialogs.errors[0].message.contains(QStringLiteral("fake.bmp")), qPrintable(e.dialogs.errors[0].message));
    QCOMPARE(e.Bytes(), bytes);
    QCOMPARE(Lines(e.Cells()), lines);
    QCOMPARE(e.Cells()->ItemIndex(), cell);
}

void MainWindowTest::removeImageEmptiesTheCellAndClearsThePreview()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kFramesPage);
    // Selected so that the test can see, after the edit, that a selection in another list survives
    // it.
    e.ClickRow(e.Frames(), 3);
    QCOMPARE(e.form1.SelectedFrame(), 3);
    e.ShowPage(kCellsPage);

    // No cell selected: nothing happens.
    const auto bytes = e.Bytes();
    e.Action("RemoveImage1")->trigger();
    QCOMPARE(e.Bytes(), bytes);

    const int cell = e.FirstCell(false);
    e.ClickRow(e.Cells(), cell);
    QVERIFY(!e.Image()->Picture().isNull());
    e.Action("RemoveImage1")->trigger();
    QCOMPARE(e.dialogs.DialogsRun(), 1);  // the Open
    QVERIFY(e.dialogs.errors.empty());

    // value(1) gives an empty string when the line has fewer than two fields, so a wrong line
    // fails the comparison instead of reading past the end of the list.
    const QStringList fields = e.Cells()->Text(cell).split(' ', Qt::SkipEmptyParts);
    QCOMPARE(fields.value(1), QStringLiteral("1"));
    QCOMPARE(e.Index().cells[std::size_t(cell)].size, vkp::kEmptyCellSize);
    QCOMPARE(e.Cells()->ItemIndex(), cell);
    QCOMPARE(e.Frames()->ItemIndex(), 3);
    QVERIFY(e.Image()->Picture().isNull());  // the selected cell is empty now

    // Leaving the line and coming back draws the preview from the document again. It has to stay
    // blank, which shows that the cell itself is empty and the picture was not just taken down.
    e.ClickRow(e.Cells(), cell + 1);
    e.ClickRow(e.Cells(), cell);
    QVERIFY(e.Image()->Picture().isNull());
}

// A damaged cell, or a picture Qt refuses to load, gets a note on the status
// line and an empty preview, not the picture of the cell selected before;
// no box stops the arrow keys at every such line.
void MainWindowTest::aCellThatCannotBeShownClearsThePicture()
{
    Editor e;
    const fs::path damaged = e.dir / "damaged.vkp";
    WriteFile(damaged, DamagedCells());
    e.Open(damaged);
    e.ShowPage(kCellsPage);
    // Lives to the end of the test, so the walk with the arrow keys below runs under the limit as
    // well.
    const PictureMemoryLimit limit(1);
    for (const int cell : {1, 2, 3, 4}) {
        e.dialogs.errors.clear();
        // Each pass starts from the good cell, so that a picture is standing there to be cleared.
        // Going from one damaged cell to the next would find the preview empty already.
        e.ClickRow(e.Cells(), 0);
        QCOMPARE(e.Shown(), CellPicture(ReadFile(damaged), 0));
        QVERIFY(e.dialogs.errors.empty());
        e.ClickRow(e.Cells(), cell);
        QVERIFY(e.dialogs.errors.empty());
        const QString message = e.form1.statusBar()->currentMessage();
        QVERIFY2(message.startsWith(QStringLiteral("Could not show cell %1 of damaged.vkp. ").arg(cell)),
                 qPrintable(message));
        // Cell 1 is undamaged; Qt refuses to load its picture under the lowered limit. Its message
        // has to give that reason and the size, where the other three are faults in the file.
        if (cell == 1)
            QVERIFY2(message.endsWith(QStringLiteral("The picture of 1100 x 1000 pixels is larger than the preview can load.")),
                     qPrintable(message));
        QVERIFY2(e.Image()->Picture().isNull(), qPrintable(QString::number(cell)));
    }
    // Down through the damaged lines: each says why in the status line.
    e.ClickRow(e.Cells(), 0);
    e.Cells()->setFocus();
    for (const int cell : {1, 2, 3, 4}) {
        // The message has to name the cell reached by this key press, so a note left over from the
        // line above fails the check.
        QTest::keyClick(e.Cells(), Qt::Key_Down);
        QCOMPARE(e.Cells()->ItemIndex(), cell);
        QVERIFY2(e.form1.statusBar()->currentMessage().startsWith(QStringLiteral("Could not show cell %1").arg(cell)),
                 qPrintable(e.form1.statusBar()->currentMessage()));
    }
    QVERIFY(e.dialogs.errors.empty());
}

// Extract Image says whether reading the cell or writing its file failed;
// Extract All writes what it can and lists the rest; Remove Image empties a
// damaged cell, and an edit that cannot write beside the file changes
// nothing. The folders that refuse new files are made so through the I/O
// seam (the superuser may write anywhere).
void MainWindowTest::failedExtractsAndRemovesSayWhatFailed()
{
    // Declared before the editor so that it is destroyed after it: the editor reads and writes
    // through this object as long as it lives.
    vkp::test::FaultyIo io;
    Editor e(io);
    const fs::path damaged = e.dir / "damaged.vkp";
    WriteFile(damaged, DamagedCells());
    e.Open(damaged);
    e.ShowPage(kCellsPage);
    const fs::path out = e.dir / "out";
    fs::create_directory(out);

    e.ClickRow(e.Cells(), 2);
    e.dialogs.errors.clear();
    e.dialogs.saveAnswers.push_back(Text(out / "pic.bmp"));
    e.Action("ExtractImage1")->trigger();
    QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
    // The start of the message tells a failed read from a failed write. The part after the blank
    // line is the reason and is not compared.
    QVERIFY2(e.dialogs.errors[0].message.startsWith(QStringLiteral("Could not read cell 2 of damaged.vkp.\n\n")),
             qPrintable(e.dialogs.errors[0].message));
    QVERIFY(FilesIn(out).isEmpty());

    e.dialogs.errors.clear();
    e.dialogs.saveAnswers.push_back(Text(out / "all.bmp"));
    e.Action("ExtractAll1")->trigger();
    // Cell 1 is written here although the preview could refuse it in the test before: no lowered
    // picture limit is in force now. The damaged cells 2, 3 and 4 do not stop the run, but are
    // collected into one error message.
    QCOMPARE(FilesIn(out), (QStringList{QStringLiteral("all_000.BMP"), QStringLiteral("all_001.BMP")}));
    QVERIFY2(e.form1.statusBar()->currentMessage().startsWith(QStringLiteral("Extract All: 2 files written to")),
             qPrintable(e.form1.statusBar()->currentMessage()));
    QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
    const QString listed = e.dialogs.errors[0].message;
    QVERIFY2(listed.startsWith(QStringLiteral("Extract All could not write every cell of damaged.vkp to")),
             qPrintable(listed));
    for (const int cell : {2, 3, 4}) QVERIFY2(listed.contains(QStringLiteral("\nCell %1: ").arg(cell)), qPrintable(listed));
    QVERIFY(!listed.contains(QStringLiteral("Cell 0:")) && !listed.contains(QStringLiteral("Cell 1:")));

    // No folder takes a new file now.
    io.failCreateErrno = EACCES;
    // Done with std::filesystem directly and so not touched by the fault set in io. An empty
    // folder makes a file written in spite of the fault easy to see.
    fs::remove_all(out);
    fs::create_directory(out);
    e.ClickRow(e.Cells(), 0);
    // Picture, file and lines are noted before the failing commands, to show afterwards that a
    // refused edit left the window as well as the file alone.
    const qint64 shown = e.Image()->Picture().cacheKey();
    const auto bytes = ReadFile(damaged);
    const QStringList lines = Lines(e.Cells());
    const QString cannotCreate = QStringLiteral("Cannot create a new file beside ");

    e.dialogs.errors.clear();
    e.dialogs.saveAnswers.push_back(Text(out / "pic.bmp"));
    e.Action("ExtractImage1")->trigger();
    QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
    // The path stands in the message twice. With %1 the path, %2 the opening words and %3 the
    // system's text, it reads "Could not write cell 0 to P.", a blank line, then "Cannot create a
    // new file beside P:" and the reason. Passing all three in one arg() call keeps a percent sign
    // in the path from being taken for a place to fill.
    QCOMPARE(e.dialogs.errors[0].message, QStringLiteral("Could not write cell 0 to %1.\n\n%2%1: %3")
                                              .arg(Text(out / "pic_000.BMP"), cannotCreate,
                                                   QString::fromLocal8Bit(std::strerror(EACCES))));

    e.dialogs.errors.clear();
    e.dialogs.saveAnswers.push_back(Text(out / "all.bmp"));
    e.Action("ExtractAll1")->trigger();
    // A target that takes no file ends the run with 0 written, where a damaged cell was merely
    // skipped above: the next cell could not be written either.
    QVERIFY2(e.form1.statusBar()->currentMessage().startsWith(QStringLiteral("Extract All stopped: 0 files written")),
             qPrintable(e.form1.statusBar()->currentMessage()));
    QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
    QVERIFY2(e.dialogs.errors[0].message.contains(QStringLiteral("\nCell 0: ") + cannotCreate),
             qPrintable(e.dialogs.errors[0].message));
    QVERIFY(FilesIn(out).isEmpty());

    e.dialogs.errors.clear();
    e.Action("RemoveImage1")->trigger();
    QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
    QVERIFY2(e.dialogs.errors[0].message.startsWith(QStringLiteral("Remove Image could not be done on damaged.vkp.\n\n") +
                                                     cannotCreate + Text(damaged)),
             qPrintable(e.dialogs.errors[0].message));
    QCOMPARE(ReadFile(damaged), bytes);
    QCOMPARE(Lines(e.Cells()), lines);
    QCOMPARE(e.Image()->Picture().cacheKey(), shown);
    // A failed edit must not leave a step in the history, or Undo would try to take back something
    // that was never done.
    QVERIFY(!e.Action("Undo1")->isEnabled());

    // Where the file may be written again, a damaged cell can be emptied.
    io.failCreateErrno = 0;
    e.dialogs.errors.clear();
    e.ClickRow(e.Cells(), 2);
    QVERIFY(e.form1.statusBar()->currentMessage().startsWith(QStringLiteral("Could not show cell 2")));
    e.Action("RemoveImage1")->trigger();
    QVERIFY(e.dialogs.errors.empty());
    // Parsed from the file on disk, not from the editor's own index, so the change is seen to have
    // been written.
    QCOMPARE(vkp::ParseIndex(ReadFile(damaged)).cells[2].size, vkp::kEmptyCellSize);
    QVERIFY(e.Image()->Picture().isNull());
    QVERIFY(e.Action("Undo1")->isEnabled());
}

// The desktop set up as start-up does: no display name, which the platform
// would append to every caption, so the captions are exactly these.
void MainWindowTest::captionsStandExactlyAsEachWindowSetsThem()
{
    // Sets up application-wide state, as the program does before it builds its windows, so it
    // comes before the Editor.
    SetUpDesktop();
    const QString name = QCoreApplication::applicationName();
    // Without a display name of its own, Qt answers with the application name. Changing the name
    // for a moment shows which of the two is in force: a display name that had been set would stay
    // and not become "probe". The old name is put back before the comparison, because a failing
    // QCOMPARE leaves the test at once.
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    const QString displayName = QGuiApplication::applicationDisplayName();
    QCoreApplication::setApplicationName(name);
    QCOMPARE(displayName, QStringLiteral("probe"));  // follows the name: none of its own

    Editor e;
    QCOMPARE(e.form1.windowTitle(), QStringLiteral("VKP Editor 0.3"));
    QCOMPARE(e.form2.windowTitle(), QStringLiteral("Ziru Edit"));
    e.Open(e.demo);
    QCOMPARE(e.form1.windowTitle(), QStringLiteral("VKP Editor 0.3 - demo.vkp"));
}

void MainWindowTest::startUpOpensTheFileNamedOnTheCommandLine()
{
    const QString program = QStringLiteral("vkpedit");
    {
        Editor e;
        // The fixture has already shown the window. Hiding it lets the test see that StartEditor()
        // shows it.
        e.form1.hide();
        // The arguments are as main() gets them, the program's name first. An empty optional means
        // that the editor is up and the program should go on; a number is the status to exit with,
        // as the 2 for two files at the end.
        QCOMPARE(StartEditor({program, Text(e.demo)}, e.form1), std::nullopt);
        QVERIFY(e.form1.isVisible());
        QCOMPARE(e.form1.windowTitle(), QStringLiteral("VKP Editor 0.3 - demo.vkp"));
        QCOMPARE(e.Cells()->count(), e.Index().CellCount());
        QVERIFY(e.dialogs.errors.empty());
    }
    {
        Editor e;
        e.form1.hide();
        QCOMPARE(StartEditor({program}, e.form1), std::nullopt);
        QVERIFY(e.form1.isVisible());
        QVERIFY(!e.doc.IsOpen());
        QCOMPARE(e.dialogs.DialogsRun(), 0);
    }
    {
        // A file that cannot be opened is said, and the editor goes on.
        Editor e;
        QCOMPARE(StartEditor({program, Text(e.dir / "missing.vkp")}, e.form1), std::nullopt);
        QVERIFY(e.form1.isVisible());
        QVERIFY(!e.doc.IsOpen());
        // A missing file is one error box, not a reason to quit: the window is up without a
        // document and the return value is still empty.
        QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
        QVERIFY2(e.dialogs.errors[0].message.contains(Text(e.dir / "missing.vkp")),
                 qPrintable(e.dialogs.errors[0].message));
    }
    {
        // Two files: refused with a status, nothing opened.
        Editor e;
        QCOMPARE(StartEditor({program, Text(e.demo), Text(e.demo)}, e.form1), std::optional<int>(2));
        QVERIFY(!e.doc.IsOpen());
        QVERIFY(e.dialogs.errors.empty());
    }
}

void MainWindowTest::theMainWindowStaysWhileTheFrameEditorOrTheViewerIsOpen()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kFramesPage);
    e.DoubleClickRow(e.Frames(), 2);
    QVERIFY(e.frameWindow.isVisible());
    // close() returns false when the window refuses. While the frame editor is open the main
    // window has to stay, or the editor would be left without the window it belongs to.
    QVERIFY(!e.form1.close());
    QVERIFY(e.form1.isVisible());
    QTest::keyClick(&e.frameWindow, Qt::Key_Escape);
    QVERIFY(!e.frameWindow.isVisible());

    e.ShowPage(kChoreographyPage);
    e.DoubleClickRow(e.Choreography(), 1);
    QVERIFY(e.form2.isVisible());
    QVERIFY(!e.form1.close());
    QVERIFY(e.form1.isVisible());
    QVERIFY(e.form2.close());

    QVERIFY(e.form1.isEnabled());
    // With both secondary windows gone and the form enabled again, the same call closes it, so the
    // refusals above came from the open windows.
    QVERIFY(e.form1.close());
    QVERIFY(!e.form1.isVisible());
}

void MainWindowTest::frameOkSelectsTheFirstCellAndShowsIt()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    // Any row but the first, so that the return of the selection to row 0 after OK is a visible
    // change. If the first non-empty cell is row 0, row 1 is taken.
    const int cell = e.FirstCell(false) == 0 ? e.FirstCell(false) + 1 : e.FirstCell(false);
    e.ClickRow(e.Cells(), cell);
    e.ShowPage(kChoreographyPage);
    e.ClickRow(e.Choreography(), 1);
    e.ShowPage(kFramesPage);
    e.DoubleClickRow(e.Frames(), 2);
    QVERIFY(e.frameWindow.isVisible());
    auto* x = e.frameWindow.findChild<QLineEdit*>("Edit12");
    // OK with an unchanged frame might write nothing, so X is moved by 5 to make a real edit.
    // Edit12 is the field for X, and Button2 is this window's OK.
    x->setText(QString::number(e.Index().frames[2].x + 5));
    e.frameWindow.findChild<QPushButton*>("Button2")->click();
    QVERIFY(!e.frameWindow.isVisible());
    QVERIFY(e.dialogs.errors.empty());

    // The frame line shows the new X; the lists are selected as after a
    // reload, and the picture shows the cell line now selected.
    const auto index = e.Index();
    QCOMPARE(e.Frames()->Text(2), QString::fromStdString(vkp::FormatFrameLine(index.frames[2])));
    QCOMPARE(e.Cells()->ItemIndex(), 0);
    QCOMPARE(e.Frames()->ItemIndex(), 2);
    // Row 1 was selected on the choreography page before the edit and is not afterwards. The
    // edited frame keeps its line, while the cells list goes to its first.
    QCOMPARE(e.Choreography()->ItemIndex(), -1);
    if (index.cells[0].size == vkp::kEmptyCellSize)
        QVERIFY(e.Image()->Picture().isNull());
    else
        QCOMPARE(e.Shown(), CellPicture(e.Bytes(), 0));
}

void MainWindowTest::failedOpenKeepsTheEarlierDocument()
{
    Editor e;
    const auto demo = e.Bytes();
    // A file that exists and begins as the demo does, but is cut off after 100 bytes. Together
    // with the missing file this covers a failure to find the file and a failure to make sense of
    // it. The demo file has to be at least 100 bytes long for first() to be valid.
    WriteFile(e.dir / "broken.vkp", std::span(demo).first(100));
    e.Open(e.demo);
    const QStringList cells = Lines(e.Cells()), frames = Lines(e.Frames());

    for (const char* name : {"missing.vkp", "broken.vkp"}) {
        e.dialogs.errors.clear();
        e.Open(e.dir / name);
        QCOMPARE(e.dialogs.errors.size(), std::size_t(1));
        QVERIFY2(e.dialogs.errors[0].message.contains(Text(e.dir / name)), qPrintable(e.dialogs.errors[0].message));
        // The path may come from the window's message and from the reason given by the reading
        // code; it must not be printed by both.
        QCOMPARE(e.dialogs.errors[0].message.count(Text(e.dir / name)), 1);  // named once
        QCOMPARE(e.form1.windowTitle(), QStringLiteral("VKP Editor 0.3 - demo.vkp"));
        QCOMPARE(Lines(e.Cells()), cells);
        QCOMPARE(Lines(e.Frames()), frames);
        for (const char* command : kCellCommands) QVERIFY(e.Action(command)->isEnabled());
    }

    // The earlier document still works.
    e.ShowPage(kCellsPage);
    // Selecting a cell reads its data through the document, so this shows that the failed opens
    // left the earlier file usable and not just its lines on display.
    const int cell = e.FirstCell(false);
    e.ClickRow(e.Cells(), cell);
    QCOMPARE(e.Shown(), CellPicture(demo, cell));
}

void MainWindowTest::shortcutsWorkOnlyWhileTheWindowIsEnabled()
{
    Editor e;
    QVERIFY(QTest::qWaitForWindowActive(&e.form1));
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    const int cell = e.FirstCell(false);
    e.ClickRow(e.Cells(), cell);
    e.Cells()->setFocus();
    const auto bytes = e.Bytes();
    const int asked = e.dialogs.DialogsRun();

    // As while the frame editor or the choreography viewer is shown.
    e.form1.setEnabled(false);
    // Down is pressed without a modifier and the rest with Ctrl. The list has the focus, so Down
    // would move the selection if the disabled window let it through.
    for (Qt::Key key : {Qt::Key_E, Qt::Key_A, Qt::Key_G, Qt::Key_R, Qt::Key_O, Qt::Key_Q, Qt::Key_Down})
        e.PressKey(key, key == Qt::Key_Down ? Qt::NoModifier : Qt::ControlModifier);
    QCOMPARE(e.dialogs.DialogsRun(), asked);
    QCOMPARE(e.Bytes(), bytes);
    QCOMPARE(e.Cells()->ItemIndex(), cell);

    e.form1.setEnabled(true);
    e.Cells()->setFocus();
    // Nothing is queued for these dialogs, so they are cancelled. It is enough that they run: two
    // saves for E and A, then a second open for G after the one that loaded the document.
    e.PressKey(Qt::Key_E);
    e.PressKey(Qt::Key_A);
    QCOMPARE(e.dialogs.saves.size(), std::size_t(2));
    e.PressKey(Qt::Key_G);
    QCOMPARE(e.dialogs.opens.size(), std::size_t(2));
    // Remove Image asks nothing, so its effect is looked for in the document instead of in the
    // count of dialogs.
    e.PressKey(Qt::Key_R);
    QCOMPARE(e.Index().cells[std::size_t(cell)].size, vkp::kEmptyCellSize);
    // The platform's standard keys for Open and Exit.
    e.PressKey(Qt::Key_O);
    QCOMPARE(e.dialogs.opens.size(), std::size_t(3));
    QVERIFY(e.form1.isVisible());
    e.PressKey(Qt::Key_Q);
    QVERIFY(!e.form1.isVisible());
}

void MainWindowTest::doubleClicksWithNoSelectionDoNothing()
{
    Editor e;
    e.Open(e.demo);
    const auto bytes = e.Bytes();
    const struct {
        Page page;
        ListBox* list;
    } lists[] = {{kCellsPage, e.Cells()}, {kFramesPage, e.Frames()}, {kChoreographyPage, e.Choreography()}};
    for (const auto& l : lists) {
        e.ShowPage(l.page);
        // A precondition of DoubleClickBelowRows(): the rows have to end more than 10 pixels above
        // the viewport's lower edge, so that the click 5 pixels above it falls into empty space. A
        // longer demo file would break this and not the editor.
        QVERIFY(l.list->count() * l.list->ItemHeight() < l.list->viewport()->height() - 10);
        e.DoubleClickBelowRows(l.list);
        QCOMPARE(l.list->ItemIndex(), -1);
    }
    QCOMPARE(e.dialogs.DialogsRun(), 1);  // the Open
    QCOMPARE(e.form1.SelectedFrame(), -1);
    QCOMPARE(e.form1.SelectedChoreography(), -1);
    QVERIFY(!e.frameWindow.isVisible());
    QVERIFY(!e.form2.isVisible());
    QVERIFY(e.form1.isEnabled());
    QCOMPARE(e.Bytes(), bytes);
}

void MainWindowTest::doubleClicksOpenTheFrameEditorAndTheViewer()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kFramesPage);
    e.DoubleClickRow(e.Frames(), 2);
    QCOMPARE(e.form1.SelectedFrame(), 2);
    QVERIFY(e.frameWindow.isVisible());
    QVERIFY(!e.form1.isEnabled());
    // The window is hidden and the form enabled by hand, so this test does not depend on how the
    // frame editor closes. closingTheFrameEditorOrTheViewerGivesTheFocusBackToItsLine() covers
    // that.
    e.frameWindow.hide();
    e.form1.setEnabled(true);

    e.ShowPage(kChoreographyPage);
    e.DoubleClickRow(e.Choreography(), 1);
    QCOMPARE(e.form1.SelectedChoreography(), 1);
    QVERIFY(e.form2.isVisible());
    QVERIFY(!e.form1.isEnabled());
}

// However the frame editor or the viewer is left, the list that opened it
// has the focus on the same line: Down and Enter open the next one.
void MainWindowTest::closingTheFrameEditorOrTheViewerGivesTheFocusBackToItsLine()
{
    // Sent to the native window, so the key passes through shortcuts and focus as a real one does,
    // instead of going straight to a chosen widget.
    const auto keyOn = [](QWidget* window, Qt::Key key) { QTest::keyClick(window->windowHandle(), key); };
    // The button names differ between the two windows: OK is Button1 in Form2 but Button2 in the
    // frame editor, where Button1 is Cancel. Form2 has no Cancel in this table, so the second way
    // closes it instead.
    const struct {
        const char* how;
        std::function<void(QWidget*)> leave;
    } ways[] = {
        {"OK", [](QWidget* w) { w->findChild<QPushButton*>(w->objectName() == "Form2" ? "Button1" : "Button2")->click(); }},
        {"Cancel, or a close", [](QWidget* w) {
             if (w->objectName() == "Form2")
                 w->close();
             else
                 w->findChild<QPushButton*>("Button1")->click();
         }},
        {"Escape", [&](QWidget* w) { keyOn(w, Qt::Key_Escape); }},
    };
    // One editor serves all six passes, three ways of leaving times two pages. A pass that left
    // the form disabled or a window open would make the next one fail; the click on row 0 gives
    // each the same starting line.
    Editor e;
    e.Open(e.demo);
    for (const auto& way : ways) {
        for (const Page page : {kFramesPage, kChoreographyPage}) {
            ListBox* list = page == kFramesPage ? e.Frames() : e.Choreography();
            QWidget* window = page == kFramesPage ? static_cast<QWidget*>(&e.frameWindow) : &e.form2;
            e.ShowPage(page);
            e.ClickRow(list, 0);
            e.PressKey(Qt::Key_Return, {});
            QVERIFY2(window->isVisible(), way.how);
            way.leave(window);
            QVERIFY2(!window->isVisible(), way.how);
            // The focus comes back once the main window is active again, which may take a few
            // turns of the event loop, so it is waited for. The cast is there because QCOMPARE
            // needs both pointers to be of one type.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
            QCOMPARE(list->ItemIndex(), 0);
            // Down has to move from the line that was open, from 0 to 1, and Enter has to open
            // that one. A list that got the focus but lost its current line would open something
            // else.
            e.PressKey(Qt::Key_Down, {});
            e.PressKey(Qt::Key_Return, {});
            QVERIFY2(window->isVisible(), way.how);
            QCOMPARE(page == kFramesPage ? e.frameWindow.Frame() : e.form1.SelectedChoreography(), 1);
            way.leave(window);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
            QCOMPARE(list->ItemIndex(), 1);
        }
    }
}

// The offset loop without the mouse: Enter opens a frame, a key nudges it,
// PageDown writes it and shows the next one, with the focus, zoom and onion
// skin as they were; Escape drops only the last frame's change.
void MainWindowTest::pageDownWalksTheFramesWritingEachChangeAsOneEdit()
{
    Editor e;
    const auto original = e.Bytes();
    const fs::path expected = e.dir / "expected.vkp";
    WriteFile(expected, original);
    e.Open(e.demo);
    const auto index = e.Index();
    // The walk goes from frame 1 to frame 6, and counting from 0 the last of these is the seventh
    // frame.
    QVERIFY2(index.FrameCount() >= 7, "the demo file needs seven frames");

    // What five frame edits give, each frame one pixel right.
    {
        vkp::DocumentState doc;
        doc.OpenDocument(expected);
        // One Run() for each frame, as PageDown is to write them, and on a file of its own. A
        // single edit holding all five frames might leave other bytes than five edits in a row.
        EditSession session(doc);
        for (int f = 1; f <= 5; ++f) {
            const auto& frame = index.frames[std::size_t(f)];
            QVERIFY(session.Run(QStringLiteral("Edit Frame"), vkp::SetFrameEdit(doc, f, frame.cell, frame.x + 1, frame.y)));
        }
    }

    e.ShowPage(kFramesPage);
    e.ClickRow(e.Frames(), 1);
    e.PressKey(Qt::Key_Return, {});
    QVERIFY(e.frameWindow.isVisible());
    // Keys go to the frame editor's native window, unlike PressKey(), which sends them to the main
    // window.
    const auto key = [&](Qt::Key k) { QTest::keyClick(e.frameWindow.windowHandle(), k); };
    e.frameWindow.Panel()->setFocus();
    // Zoom and onion skin are moved away from what they were on opening. If a new frame reset them
    // to their defaults, unchanged values would not show it.
    e.frameWindow.Panel()->SetZoom(3);
    auto* onion = e.frameWindow.findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
    onion->setChecked(!onion->isChecked());
    const bool onionOn = onion->isChecked();
    // Frames 1 to 5 are nudged one pixel right and left with PageDown, which writes them. Frame 6
    // is nudged too but left with Escape, so its change must be missing from the file, which then
    // equals the five edits made above.
    for (int f = 1; f <= 6; ++f) {
        QCOMPARE(e.frameWindow.Frame(), f);
        QCOMPARE(e.frameWindow.windowTitle(),
                 QStringLiteral("Frame Editor - Frame %1 - cell %2").arg(f).arg(index.frames[std::size_t(f)].cell));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(e.frameWindow.Panel()));
        QCOMPARE(e.frameWindow.Panel()->Zoom(), 3);
        QCOMPARE(onion->isChecked(), onionOn);
        key(Qt::Key_Right);
        QCOMPARE(e.frameWindow.WorkingX(), index.frames[std::size_t(f)].x + 1);
        key(f < 6 ? Qt::Key_PageDown : Qt::Key_Escape);
    }
    QVERIFY(!e.frameWindow.isVisible());
    QCOMPARE(e.Bytes(), ReadFile(expected));
    // Five steps, one for each frame written: moving on without a change of frame 6 being kept
    // adds none. Undoing them one at a time has to bring back the very bytes the test began with.
    QCOMPARE(e.session.History().Stack()->count(), 5);
    for (int step = 0; step < 5; ++step) e.session.Undo();
    QCOMPARE(e.Bytes(), original);

    // PageUp walks back; neither end is passed, and an unchanged frame
    // writes nothing.
    e.ClickRow(e.Frames(), 1);
    e.PressKey(Qt::Key_Return, {});
    // From frame 1 the first PageUp reaches frame 0 and the second stays there. Nothing was nudged
    // on this walk, so the file has to remain equal to the original.
    key(Qt::Key_PageUp);
    QCOMPARE(e.frameWindow.Frame(), 0);
    key(Qt::Key_PageUp);
    QCOMPARE(e.frameWindow.Frame(), 0);
    key(Qt::Key_Escape);
    QCOMPARE(e.Bytes(), original);
}

void MainWindowTest::enterOpensTheFrameEditorAndTheViewer()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kFramesPage);
    e.ClickRow(e.Frames(), 3);
    // Return here and Enter, the keypad's key, for the viewer below. Qt gives the two different
    // codes, so both have to be handled.
    QTest::keyClick(e.Frames(), Qt::Key_Return);
    QCOMPARE(e.form1.SelectedFrame(), 3);
    QVERIFY(e.frameWindow.isVisible());
    QVERIFY(!e.form1.isEnabled());
    // The title names the frame and the cell it uses; in the demo file frame 3 uses cell 0.
    QCOMPARE(e.frameWindow.windowTitle(), QStringLiteral("Frame Editor - Frame 3 - cell 0"));
    QTest::keyClick(&e.frameWindow, Qt::Key_Escape);
    QVERIFY(e.form1.isEnabled());

    e.ShowPage(kChoreographyPage);
    e.ClickRow(e.Choreography(), 1);
    QTest::keyClick(e.Choreography(), Qt::Key_Enter);
    QCOMPARE(e.form1.SelectedChoreography(), 1);
    QVERIFY(e.form2.isVisible());
    QVERIFY(!e.form1.isEnabled());
}

void MainWindowTest::secondaryWindowsBelongToTheMainWindow()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kFramesPage);
    e.DoubleClickRow(e.Frames(), 0);
    // Cancel, so that the main window is enabled again and the next page can be used. The frame
    // editor keeps its native window after being hidden, which the loop below needs from both
    // windows.
    e.frameWindow.findChild<QPushButton*>("Button1")->click();
    e.ShowPage(kChoreographyPage);
    e.DoubleClickRow(e.Choreography(), 0);
    for (QWidget* window : {static_cast<QWidget*>(&e.frameWindow), static_cast<QWidget*>(&e.form2)}) {
        // Transient for the main window, so kept above it; a dialog without
        // a minimise button. The frame editor grows and may be maximised,
        // the viewer not.
        QVERIFY(window->windowHandle());
        QCOMPARE(window->windowHandle()->transientParent(), e.form1.windowHandle());
        QCOMPARE(window->windowType(), Qt::Dialog);
        QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
        // The comparison with the window's address gives true for the frame editor and false for
        // the viewer, so one line checks both rules.
        QCOMPARE(bool(window->windowFlags() & Qt::WindowMaximizeButtonHint), window == &e.frameWindow);
    }
}

void MainWindowTest::previewZooms()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    const int cell = e.FirstCell(false);  // 12 x 20
    e.ClickRow(e.Cells(), cell);
    const QImage picture = CellPicture(e.Bytes(), cell);
    QCOMPARE(picture.size(), QSize(12, 20));
    auto* box = e.Find<QComboBox>("ComboBox1");
    // Compares the preview with the picture enlarged by whole pixels, each one becoming a square
    // of equal colour, and centred like the unzoomed one. It holds for scales at which the picture
    // fits the box: at 7 it would be 140 high in a box of 129, so that step is checked by Zoom()
    // alone.
    const auto shows = [&](int scale) {
        const QImage grabbed = e.Image()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage scaled = picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QPoint at(HalfDown(121 - scaled.width()), HalfDown(129 - scaled.height()));
        return grabbed.copy(QRect(at, scaled.size())) == scaled;
    };
    QVERIFY(shows(1));

    // Ctrl with plus and Ctrl with the equals sign, the same key without Shift on many keyboards,
    // both zoom in: from 1 to 2, then to 3.
    e.PressKey(Qt::Key_Plus);
    e.PressKey(Qt::Key_Equal);
    QCOMPARE(e.Image()->Zoom(), 3);
    QCOMPARE(box->currentText(), QStringLiteral("3x"));
    QVERIFY(shows(3));

    // One notch of the wheel toward the user, -120 in Qt's units, with Ctrl held. The event is
    // built by hand because it has to carry the modifier and the angle; zoom goes from 3 to 2.
    QWheelEvent wheel(QPointF(60, 60), e.Image()->viewport()->mapToGlobal(QPointF(60, 60)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(e.Image()->viewport(), &wheel);
    QCOMPARE(e.Image()->Zoom(), 2);
    QVERIFY(shows(2));

    // Fit: the largest whole factor at which the picture fits the box.
    box->setCurrentIndex(box->findText(QStringLiteral("Fit")));
    // Zoom() reports Fit as 0, not as the factor in use. For 12 x 20 in 121 x 129 the width would
    // allow 10 and the height 6, so the smaller, 6, is what is drawn.
    QCOMPARE(e.Image()->Zoom(), 0);
    QVERIFY(shows(6));
    e.PressKey(Qt::Key_Plus);
    // Zooming in from Fit goes on from the factor shown, 6, and not from the 0 that stands for
    // Fit.
    QCOMPARE(e.Image()->Zoom(), 7);

    // The keys belong to the Cells page.
    e.ShowPage(kFramesPage);
    // The key that sets the zoom back to 1 is pressed on another page first and must do nothing
    // there; on the Cells page the same key then works.
    e.PressKey(Qt::Key_0);
    QCOMPARE(e.Image()->Zoom(), 7);
    e.ShowPage(kCellsPage);
    e.PressKey(Qt::Key_0);
    QCOMPARE(e.Image()->Zoom(), 1);
    QVERIFY(shows(1));

    // The zoom is remembered for the next run.
    e.PressKey(Qt::Key_Plus);
    // The second editor is built while the first still lives, so the zoom has to be stored when it
    // changes and not when the window closes.
    Editor next;
    QCOMPARE(next.Image()->Zoom(), 2);
}

void MainWindowTest::listFieldsStandUnderTheirLabels()
{
    using Run = ColumnDelegate::Run;
    // A run is a stretch of text without blanks, paired with the pixel where it ends, counted in
    // fixed character cells. "-80" ends after the 5th character, 5 x 8 = 40, and "FF" after the
    // 9th, 9 x 8 = 72. In the next line the run ends after the 9th character at 7 pixels each,
    // which is 63.
    QCOMPARE(ColumnDelegate::Runs(QStringLiteral("  -80  FF"), 8), (std::vector<Run>{{"-80", 40}, {"FF", 72}}));
    QCOMPARE(ColumnDelegate::Runs(QStringLiteral(" 100-1000 "), 7), (std::vector<Run>{{"100-1000", 63}}));
    QVERIFY(ColumnDelegate::Runs(QStringLiteral("   "), 8).empty());

    // Frame 11 of the demo file has X -80. On screen its line is ten
    // separate fields (no value pulled apart), and the last four end inside
    // the boxes of their labels "Cell", "X", "Y" and "???".
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kFramesPage);
    QVERIFY(QTest::qWaitForWindowExposed(&e.form1));
    // Makes sure the demo file still has the negative value in this line. A minus sign is what
    // might be drawn apart from its digits.
    QVERIFY(Lines(e.Frames()).at(11).contains(QStringLiteral(" -80 ")));
    QWidget* viewport = e.Frames()->viewport();
    const QRect row = e.Frames()->RowRect(11);
    const QImage shown = viewport->grab(row).toImage().convertToFormat(QImage::Format_RGB32);
    QList<QPair<int, int>> fields;  // first and last inked column, in page pixels
    // Starts large so that the first inked column opens a field. That also keeps fields.back()
    // below from being called on an empty list.
    int gap = 1000;
    for (int x = 0; x < shown.width(); ++x) {
        bool ink = false;
        // A column counts as inked when one of its pixels is darker than middle grey, which leaves
        // faint smoothing at the edges of the letters out.
        for (int y = 0; y < shown.height(); ++y) ink = ink || qGray(shown.pixel(x, y)) < 128;
        if (!ink) {
            ++gap;
            continue;
        }
        // The labels' boxes are placed relative to the page while x is a column of the grabbed
        // row, so it is carried over into the page's coordinates first.
        const int page = viewport->mapTo(e.Find<QWidget>("FramesPage"), QPoint(row.left() + x, 0)).x();
        // Four or more blank columns start a new field; a smaller gap is the space between the
        // characters of one value. If a value were pulled apart, more than ten fields would be
        // counted.
        if (gap >= 4) fields.append({page, page});
        fields.back().second = page;
        gap = 0;
    }
    QCOMPARE(fields.size(), 10);
    const struct {
        const char* bevel;
        int field;
    } columns[] = {{"Bevel19", 6}, {"Bevel20", 7}, {"Bevel21", 8}, {"Bevel15", 9}};
    for (const auto& c : columns) {
        const QRect box = e.Find<QWidget>(c.bevel)->geometry();
        // The last inked column is what has to lie within the box, since the fields are lined up
        // by their right ends. A long value may begin to the left of its label.
        QVERIFY2(fields[c.field].second >= box.left() && fields[c.field].second <= box.right(), c.bevel);
    }
}

void MainWindowTest::droppedVkpFileIsOpened()
{
    Editor e;
    WriteFile(e.dir / "notes.txt", std::vector<std::uint8_t>{'h', 'i'});
    // The text file comes first: were it opened or did it raise an error, the demo file after it
    // would show whether the window still takes a good one.
    const struct {
        fs::path file;
        bool accepted;
    } drops[] = {{e.dir / "notes.txt", false}, {e.demo, true}};
    for (const auto& d : drops) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(Text(d.file))});
        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The event starts out refused, so what isAccepted() gives afterwards is the window's own
        // answer.
        enter.ignore();
        QApplication::sendEvent(&e.form1, &enter);
        QCOMPARE(enter.isAccepted(), d.accepted);
        // A drop follows an accepted drag only, so none is sent for the text file.
        if (!d.accepted) continue;
        QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&e.form1, &drop);
    }
    // Waited for, so the file may be opened after the drop event has been handled. The mime data
    // is gone by then, since it lives for one pass of the loop; the path has to be taken from it
    // during the event.
    QTRY_COMPARE(e.form1.windowTitle(), QStringLiteral("VKP Editor 0.3 - demo.vkp"));
    QCOMPARE(e.Cells()->count(), e.Index().CellCount());
}

void MainWindowTest::aFileChangedBehindItsBackIsOfferedToOpenAgain()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    const int cell = e.FirstCell(false);
    QTest::qWait(15);  // past the clock's step: the overwrite gets a new time
    // Three cells where the demo has more, so the reread file can be told by the number of its
    // lines.
    const auto shorter = ManyCells(3);
    WriteFile(e.demo, shorter);  // in place, as a copy over it would

    // Declined: the lists stay; accepted: the file is read again.
    for (const bool yes : {false, true}) {
        e.dialogs.questionAnswers.push_back(yes);
        // Clears the selection so that the click on the same row counts as a new one and makes the
        // preview read the cell again. That read is where the change on disk is found.
        e.Cells()->SetItemIndex(-1);
        e.ClickRow(e.Cells(), cell);
        // Asked once for each try. Declining does not settle the matter for good: the next read of
        // a cell finds the file still changed and asks again.
        QCOMPARE(e.dialogs.questions.size(), std::size_t(yes ? 2 : 1));
        QVERIFY2(e.dialogs.questions.back().question.contains(
                     QStringLiteral("was changed by another program since it was opened")),
                 qPrintable(e.dialogs.questions.back().question));
    }
    QCOMPARE(e.dialogs.errors.size(), std::size_t(0));
    QCOMPARE(e.Cells()->count(), 3);
    e.ClickRow(e.Cells(), 1);
    QCOMPARE(e.Shown(), CellPicture(shorter, 1));
}

// The read-only state stays in the status bar when a menu's item takes the
// message line; the commands that would write say why they are off, in
// their tool tips and when their shortcuts are pressed.
void MainWindowTest::theReadOnlyMarkStaysAndRefusedCommandsSayWhy()
{
    Editor e;
    QVERIFY(QTest::qWaitForWindowActive(&e.form1));
    // Copied before the permissions are taken away, because copy_file() carries the file's
    // permissions over to the copy. Made afterwards it would be read-only as well.
    const fs::path writable = e.dir / "writable.vkp";
    fs::copy_file(e.demo, writable);
    fs::permissions(e.demo, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    e.Open(e.demo);
    const QString why = QStringLiteral("demo.vkp is read-only: you may not write it");
    auto* mark = e.Find<QLabel>("ReadOnlyMark");
    // An action without a status text of its own clears the message line when it is hovered. The
    // mark is a widget of its own in the bar and not a message, so it remains.
    e.Action("ExtractImage1")->showStatusText(&e.form1);  // as a menu's item does when hovered
    QCOMPARE(e.form1.statusBar()->currentMessage(), QString());
    QVERIFY(mark->isVisible());
    QCOMPARE(mark->text(), QStringLiteral("Read-only"));
    QCOMPARE(mark->toolTip(), why);

    const char* writers[] = {"ChangeImage1",  "ImportAll1",      "RemoveImage1",  "TrimSelected1", "PasteOffsets1",
                             "PasteCellAndOffsets1", "CentreSelected1", "ShiftSelected1"};
    // The tool tip of a command that would write gives the reason it is off, while Extract Image,
    // which only reads the document, keeps its usual one.
    for (const char* name : writers) QCOMPARE(e.Action(name)->toolTip(), why);
    QCOMPARE(e.Action("ExtractImage1")->toolTip(), QStringLiteral("Extract Image"));
    // Qt menus do not show their actions' tool tips unless told to. Without this setting the
    // reasons would be there but could not be seen in the menu.
    for (QAction* menu : e.form1.menuBar()->actions())
        QVERIFY2(menu->menu()->toolTipsVisible(), qPrintable(menu->text()));

    // The page matters as much as the key: the two paste commands belong to the frames list, so it
    // has to be in front with a line selected for the refusal to be about writing and not about a
    // missing selection.
    const struct {
        Page page;
        ListBox* list;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } refused[] = {
        {kCellsPage, e.Cells(), Qt::Key_G, Qt::ControlModifier},
        {kCellsPage, e.Cells(), Qt::Key_R, Qt::ControlModifier},
        {kFramesPage, e.Frames(), Qt::Key_V, Qt::ControlModifier},
        {kFramesPage, e.Frames(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier},
    };
    const auto bytes = e.Bytes();
    for (const auto& r : refused) {
        e.ShowPage(r.page);
        e.ClickRow(r.list, 1);
        // The same text may still stand there from opening the file or from the key before.
        // Clearing it shows that this key press brought it up.
        e.form1.statusBar()->clearMessage();
        e.PressKey(r.key, r.modifiers);
        QCOMPARE(e.form1.statusBar()->currentMessage(), why);
    }
    QCOMPARE(e.dialogs.DialogsRun(), 1);  // the Open
    QCOMPARE(e.Bytes(), bytes);

    // Opening a file that may be written has to take the mark down and give the commands their own
    // tool tips back.
    e.Open(writable);
    QVERIFY(!mark->isVisible());
    QCOMPARE(e.Action("ChangeImage1")->toolTip(), QStringLiteral("Change Image"));
}

// A note longer than the status bar is wide opens whole, wrapped, on a click.
void MainWindowTest::aNoteWiderThanTheBarIsReadWholeOnClick()
{
    Editor e;
    QVERIFY(QTest::qWaitForWindowActive(&e.form1));
    QString note = QStringLiteral("Change Image: 7 colours were mapped to the nearest of the palette:");
    for (int i = 0; i < 7; ++i) note += QStringLiteral(" colour %1 became index %2;").arg(i * 1000).arg(i + 200);
    // A precondition: if the note fitted the bar, the click would have nothing more to show and
    // the test would prove nothing.
    QVERIFY(e.form1.statusBar()->fontMetrics().horizontalAdvance(note) > e.form1.statusBar()->width());
    e.session.Say(note);
    QCOMPARE(e.form1.statusBar()->currentMessage(), note);
    QVERIFY(e.form1.statusBar()->toolTip().contains(note));
    QTest::mouseClick(e.form1.statusBar(), Qt::LeftButton, {}, QPoint(20, e.form1.statusBar()->height() / 2));
    // The tip may come up a moment after the click, so it is waited for. The text is compared with
    // contains() because wrapping may add markup around the note.
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(note));
    // The tool tip belongs to the application and not to this editor, so it is taken down before
    // the next test.
    QToolTip::hideText();
}

void MainWindowTest::editWarningsFollowTheStatusMessage()
{
    Editor e;
    // A second name for the same file, made before it is opened, which brings its link count to 2.
    fs::create_hard_link(e.demo, e.dir / "link.vkp");
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    const int cell = e.FirstCell(false);
    e.ClickRow(e.Cells(), cell);
    e.Action("RemoveImage1")->trigger();
    // The whole line is compared, as the order counts: what was done comes first, the warning
    // last. The edit puts a new file under the name demo.vkp, so link.vkp is left with the old
    // content, and the warning says so.
    QCOMPARE(e.form1.statusBar()->currentMessage(),
             QStringLiteral("Remove Image: cell %1 emptied. Ctrl+Z undoes it. Warning: %2 had 2 hard links: only this name shows the "
                            "new content, the other names keep the old.")
                 .arg(cell)
                 .arg(Text(e.demo)));
    // The next edit has one name left, and nothing to warn about.
    e.ClickRow(e.Cells(), e.FirstCell(false));
    // The file now at demo.vkp is the one written by the first edit and has a single name, so the
    // warning must not come again. FirstCell(false) has moved on to the next non-empty cell, since
    // the first was just emptied.
    e.Action("RemoveImage1")->trigger();
    QVERIFY(!e.form1.statusBar()->currentMessage().contains(QStringLiteral("Warning")));
}

// Mode 0444 keeps even the superuser from editing, so this holds for any user.
void MainWindowTest::aFileThatMayNotBeWrittenOpensReadOnly()
{
    Editor e;
    QVERIFY(QTest::qWaitForWindowActive(&e.form1));
    fs::permissions(e.demo, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Read while the mode is already lowered, which is possible since reading is still allowed.
    // Every later comparison uses these bytes.
    const auto bytes = e.Bytes();
    e.Open(e.demo);
    QCOMPARE(e.form1.windowTitle(), QStringLiteral("VKP Editor 0.3 - demo.vkp (read-only)"));
    QCOMPARE(e.form1.statusBar()->currentMessage(), QStringLiteral("demo.vkp is read-only: you may not write it"));
    QVERIFY(e.Action("ExtractImage1")->isEnabled());
    QVERIFY(e.Action("ExtractAll1")->isEnabled());
    QVERIFY(!e.Action("ChangeImage1")->isEnabled());
    QVERIFY(!e.Action("ImportAll1")->isEnabled());
    QVERIFY(!e.Action("RemoveImage1")->isEnabled());
    QCOMPARE(e.Cells()->count(), e.Index().CellCount());

    // Neither the menu's shortcuts nor a double click on a cell edit it.
    e.ShowPage(kCellsPage);
    const int cell = e.FirstCell(false);
    e.ClickRow(e.Cells(), cell);
    QCOMPARE(e.Shown(), CellPicture(bytes, cell));
    e.Cells()->setFocus();
    // Ctrl+G, Ctrl+R and a double click would change or empty the cell in a writable file. Change
    // Image would show as a second dialog, Remove Image as changed bytes.
    e.PressKey(Qt::Key_G);
    e.PressKey(Qt::Key_R);
    e.DoubleClickRow(e.Cells(), cell);
    QCOMPARE(e.dialogs.DialogsRun(), 1);  // the Open
    QCOMPARE(e.Bytes(), bytes);

    // Extract works.
    e.dialogs.saveAnswers.push_back(Text(e.dir / "pic.bmp"));
    e.Action("ExtractAll1")->trigger();
    QVERIFY(fs::exists(e.dir / "pic_000.BMP"));
    QVERIFY(e.dialogs.errors.empty());

    // The frame editor opens for looking; its OK is off.
    e.ShowPage(kFramesPage);
    e.DoubleClickRow(e.Frames(), 2);
    QVERIFY(e.frameWindow.isVisible());
    QPushButton* ok = e.frameWindow.findChild<QPushButton*>(QStringLiteral("Button2"));
    QVERIFY(ok && !ok->isEnabled());
    // Return would normally press OK in a dialog. With the button off it must not write either;
    // reject() then closes the window whether or not the key did.
    QTest::keyClick(&e.frameWindow, Qt::Key_Return);
    e.frameWindow.reject();
    QVERIFY(!e.frameWindow.isVisible());
    QCOMPARE(e.Bytes(), bytes);

    // A writable file opened after it is editable again.
    const fs::path writable = e.dir / "writable.vkp";
    // Written from the bytes and not copied with copy_file(), which would bring the read-only mode
    // along.
    WriteFile(writable, bytes);
    e.Open(writable);
    QCOMPARE(e.form1.windowTitle(), QStringLiteral("VKP Editor 0.3 - writable.vkp"));
    for (const char* command : kCellCommands) QVERIFY(e.Action(command)->isEnabled());
    // The note about the read-only file must not be left standing beside a document that can be
    // edited.
    QCOMPARE(e.form1.statusBar()->currentMessage(), QString());
}

// Pictures of the window on each page with the demo file open, for a
// reviewer to look at.
// The window grows and is maximised: the notebook and its lists take the
// room, the preview moves with the right edge, the About page's lines stay
// centred; below its designed size it does not go, and the next start
// finds it as it was left.
void MainWindowTest::theWindowGrowsAndIsRemembered()
{
    // The size the fixed positions were drawn for. The sums below start from it: with 200 more in
    // width and 150 more in height, the notebook goes from 553 x 377 to 753 x 527.
    const QSize designed(577, 444);
    {
        Editor e;
        e.Open(e.demo);
        QVERIFY(QTest::qWaitForWindowExposed(&e.form1));
        e.form1.resize(designed + QSize(200, 150));
        QTRY_COMPARE(e.form1.size(), designed + QSize(200, 150));
        QCOMPARE(e.Notebook()->geometry(), QRect(8, 8, 753, 527));
        // The lists grow by 200 and 150, so 345 x 249 becomes 545 x 399. Bevel and picture keep
        // their size and move right by 200, from 384 to 584 and from 392 to 592. The label keeps
        // its height and widens, so its centred text stays in the middle.
        const struct {
            const char* name;
            QRect geometry;
        } places[] = {
            {"ListBox1", {16, 80, 545, 399}}, {"ListBox2", {16, 80, 713, 399}}, {"ListBox3", {16, 80, 545, 399}},
            {"Bevel9", {584, 56, 137, 145}},  {"Image1", {592, 64, 121, 129}},  {"Label1", {0, 32, 745, 46}},
        };
        for (const auto& place : places) QCOMPARE(e.Find<QWidget>(place.name)->geometry(), place.geometry);
        // The lists show more lines.
        e.ShowPage(kFramesPage);
        // The four pixels allow for a frame around the list, two on each side, within its height
        // of 399.
        QVERIFY(e.Frames()->viewport()->height() >= 399 - 4);

        e.form1.resize(100, 100);
        // The minimum size holds against resize() at once, so no waiting is needed. The list is
        // checked as well: shrinking has to bring the layout back to exactly where it began.
        QCOMPARE(e.form1.size(), designed);
        QCOMPARE(e.Find<QWidget>("ListBox2")->geometry(), QRect(16, 80, 513, 249));

        e.form1.showMaximized();
        // Maximising and restoring are requests to the window system that may be answered later,
        // hence the waiting. How large the screen is does not matter, as long as it is larger than
        // the designed size.
        QTRY_VERIFY(e.form1.width() > designed.width() && e.form1.height() > designed.height());
        e.form1.showNormal();
        QTRY_COMPARE(e.form1.size(), designed);
        e.form1.resize(designed + QSize(40, 30));
        QTRY_COMPARE(e.form1.size(), designed + QSize(40, 30));
        // Closed with a size that is neither the designed nor the maximised one, so what the next
        // window has can only come from the settings. The block ends here so that the first editor
        // is gone before the second is built.
        e.form1.close();
    }
    Editor again;
    // 577 + 40 = 617 and 444 + 30 = 474. The cells list follows with 345 + 40 = 385 and 249 + 30 =
    // 279, so the layout was fitted to the remembered size and not only the frame of the window.
    QCOMPARE(again.form1.size(), designed + QSize(40, 30));
    QCOMPARE(again.Find<QWidget>("ListBox1")->geometry(), QRect(16, 80, 385, 279));
}

// Opening a file (by the menu or a drop) forgets the earlier file's undo
// history, and says so.
void MainWindowTest::openingSaysItClearedTheHistory()
{
    Editor e;
    e.Open(e.demo);
    // The first Open had no history to clear, so the status bar has to stay empty.
    QCOMPARE(e.form1.statusBar()->currentMessage(), QString());  // nothing was forgotten
    const int cell = e.FirstCell(false);
    e.ShowPage(kCellsPage);
    e.ClickRow(e.Cells(), cell);
    e.Action("RemoveImage1")->trigger();
    QCOMPARE(e.session.History().Stack()->count(), 1);
    // The same file once more. It counts as opening all the same: the steps refer to the document
    // as it was loaded before, so they go and the message gives their number.
    e.Open(e.demo);
    QCOMPARE(e.session.History().Stack()->count(), 0);
    QCOMPARE(e.form1.statusBar()->currentMessage(), QStringLiteral("Opening demo.vkp cleared the undo history (1 step)."));
}

void MainWindowTest::screenshots()
{
    Editor e;
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    // The lines are selected before the pictures are taken, so the Cells page shows a preview and
    // the Frames page a marked line.
    e.ClickRow(e.Cells(), e.FirstCell(false));
    e.ShowPage(kFramesPage);
    e.ClickRow(e.Frames(), 2);
    // VKP_BINARY_DIR has to be defined by the build as a string literal, since it is joined to the
    // rest of the path by the compiler.
    const QString folder = QStringLiteral(VKP_BINARY_DIR "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    // The gallery's picture is taken by its own test.
    const std::pair<Page, const char*> pages[] = {
        {kCellsPage, "cells"}, {kFramesPage, "frames"}, {kChoreographyPage, "choreography"}, {kAboutPage, "about"}};
    for (const auto& [page, name] : pages) {
        e.ShowPage(page);
        const QString file = QStringLiteral("%1/main_%2.png").arg(folder, QLatin1String(name));
        QVERIFY2(e.form1.grab().save(file), qPrintable(file));
    }
    e.ShowPage(kCellsPage);
    e.Find<QComboBox>("ComboBox1")->setCurrentIndex(e.Find<QComboBox>("ComboBox1")->findText("4x"));
    QVERIFY(e.form1.grab().save(folder + "/main_cells_zoom.png"));

    // A read-only document: the caption, the status line and the menu.
    fs::permissions(e.demo, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Opened again because the read-only state is found on opening; the changed mode alone would
    // not alter a document already open.
    e.Open(e.demo);
    e.ShowPage(kCellsPage);
    e.ClickRow(e.Cells(), e.FirstCell(false));
    const QString readOnly = folder + QStringLiteral("/main_readonly.png");
    QVERIFY2(e.form1.grab().save(readOnly), qPrintable(readOnly));

    // Grown: the cells list takes the room, the preview stands at the right.
    e.ShowPage(kCellsPage);
    e.form1.resize(900, 640);
    // The picture must not be taken before the new size is in force, or it would show the old
    // layout.
    QTRY_COMPARE(e.form1.size(), QSize(900, 640));
    const QString resized = folder + QStringLiteral("/main_resized.png");
    QVERIFY2(e.form1.grab().save(resized), qPrintable(resized));
}

// Supplies main() with a QApplication and runs the private slots. The class with Q_OBJECT stands
// in this .cpp and not in a header, so the file moc generates has to be included below, after the
// class is complete.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
