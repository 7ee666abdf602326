// The frame editor, driven through its own widgets on the offscreen platform,
// over small VKP files built for each test.
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QUndoStack>
#include <QTimer>
#include <QtTest>
#include <string_view>
#include <algorithm>
#include <climits>
#include <memory>

#include "document/document_state.h"
#include "document/list_lines.h"
#include "image/palette.h"
#include "codec/cell_codec.h"
#include "codec/line_packing.h"
#include "core/faulty_io.h"
#include "core/test_support.h"
#include "scripted_dialogs.h"
#include "ui/cell_pictures.h"
#include "ui/edit_session.h"
#include "ui/edit_history.h"
#include "ui/edit_number.h"
#include "ui/frame_window.h"
#include "ui/placement_panel.h"

namespace {

using vkp::CellHeader;
using vkp::FrameRecord;
using vkp::ListKind;

// Palette index of picture point (x, y), y counted from the top: a figure
// standing on the bottom row, over index 0 (the backdrop colour).
std::uint8_t FigurePixel(int x, int y, int width, int height)
{
    // Integer division sets every proportion, so the shape shifts a little with size. For 30 x 40,
    // cx is 15 and head is 8. That gives a head of radius about 6 around row 8 (8 * 8 * 5 / 8 =
    // 40), a trunk over rows 14 to 29, arms over rows 15 to 25 and legs from row 30 down.
    const int cx = width / 2;
    const int head = height / 5;
    const int dx = x - cx, dy = y - head;
    // The branches are tried from the head downwards and the first match wins, so their order
    // decides any overlap. Tests rely on exact points: (15, 20) of the 30 x 40 figure has dx 0 and
    // lies in the trunk, giving 204, while (1, 1) is backdrop, 0.
    if (dx * dx + dy * dy <= head * head * 5 / 8) return (dx == -2 || dx == 2) && dy == -1 ? 39 : 211;
    if (y > head + head / 2 + 1 && y < height * 3 / 4 && dx >= -width / 4 && dx < width / 4) return 204;
    if (y > head + head / 2 + 2 && y < height * 2 / 3 && (dx == -width / 4 - 2 || dx == -width / 4 - 1 ||
                                                          dx == width / 4 || dx == width / 4 + 1))
        return 211;
    if (y >= height * 3 / 4 && (dx == -3 || dx == -2 || dx == 1 || dx == 2)) return 118;
    return 0;
}

// The data bytes of a row-major cell holding the figure; its line i is
// picture row height-1-i (cells keep the bottom row first). The top-left
// pixel is 248 and the bottom-left 255, so a test can see the orientation.
std::vector<std::uint8_t> FigureCellData(int width, int height)
{
    // Packs the figure line by line with the program's own codec, then cuts the header off the
    // encoded cell, because AddCell is given the header separately. What remains is the line
    // table, the packed lines and the terminator.
    vkp::PackedCell packed;
    packed.header = CellHeader{0, 0, width, height, 0};
    for (int line = 0; line < height; ++line) {
        const int y = height - 1 - line;
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = FigurePixel(x, y, width, height);
        // The markers replace figure pixels, so tests that look for backdrop near a corner must
        // step inwards, to (1, 1) for example. In a cell one row high the second marker would
        // overwrite the first.
        if (y == 0) row[0] = 248;
        if (y == height - 1) row[0] = 255;
        packed.lineSizes.push_back(static_cast<std::int32_t>(vkp::PackLine(row, packed.packedLines)));
    }
    // The size covers the line table at four bytes a line, the packed bytes and one terminator
    // byte. It can be set only after the loop, when the packed length is known, and must be set
    // before the cell is encoded.
    packed.header.size = static_cast<std::int32_t>(4 * height + packed.packedLines.size() + 1);
    const auto encoded = vkp::EncodePackedCell(packed);
    return {encoded.begin() + CellHeader::kSize, encoded.end()};
}

// Builds a frame record whose remaining fields hold fixed non-zero values. Tests that compare
// whole files or list lines therefore also notice when an edit of the cell, X or Y disturbs a
// field the editor does not show.
FrameRecord Frame(std::int32_t id, std::int32_t cell, std::int32_t x, std::int32_t y)
{
    FrameRecord f;
    f.id = id;
    f.opaque = {1, 2, 0x1234, 0x5678, 3};
    f.cell = cell;
    f.x = x;
    f.y = y;
    f.trailing = 0x1F;
    return f;
}

// The panel as its four shapes draw it at 1x: white rectangles with a black
// one-pixel border, overlapping by a pixel, the cell's picture above them.
QImage ExpectedPanel(const QImage& picture, QPoint at)
{
    // Builds the reference image by plain painting, apart from the panel's own code, so that a
    // grab can be compared pixel for pixel. The shared edges of the four rectangles form the cross
    // at column 120 and row 152, which is where the origin stands.
    QImage panel(241, 209, QImage::Format_RGB32);
    panel.fill(Qt::white);
    QPainter painter(&panel);
    for (const QRect shape : {QRect(0, 0, 121, 153), QRect(120, 0, 121, 153), QRect(0, 152, 121, 57),
                              QRect(120, 152, 121, 57)}) {
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so each
        // shape is shrunk by one. QRect(0, 0, 121, 153) then has its border on columns 0 and 120
        // and rows 0 and 152. The null default brush leaves the white inside alone.
        painter.setPen(Qt::black);
        painter.drawRect(shape.adjusted(0, 0, -1, -1));
    }
    // The picture goes on last and covers the cross where they meet. A null picture, as an empty
    // or damaged cell has, leaves the bare panel.
    if (!picture.isNull()) painter.drawImage(at, picture.convertToFormat(QImage::Format_RGB32));
    return panel;
}

// Palette entries are four bytes in the order blue, green, red and one that is not used here, so
// entry 2 starts at byte 8 and its red is byte 10. The index is not checked; callers pass 0 to
// 255.
QColor PaletteColour(int index)
{
    const auto& p = vkp::BuiltInPalette();
    const auto at = static_cast<std::size_t>(4 * index);
    return QColor(p[at + 2], p[at + 1], p[at]);
}

// Cells: 0 is 7 x 20, 1 is empty (its header says 9 x 6), 2 is 5 x 5, 3 is
// 30 x 40, 4 is damaged. Frames: 0 shows cell 3 at -10,-40; 1 the empty
// cell; 2 the 7 x 20 cell; 3 names a cell the file does not have; 4 shows
// the damaged cell.
vkp::test::VkpBuilder DemoArchive()
{
    // The order of the calls fixes the numbers: the tests name cells and frames by position, so
    // anything inserted before the end renumbers them. The first header value (10 to 14) is not
    // the cell number.
    vkp::test::VkpBuilder b;
    b.AddCell(CellHeader{10, 0, 7, 20, 0}, FigureCellData(7, 20));
    b.AddCell(CellHeader{11, 0, 9, 6, 0}, {vkp::kCellTerminator});
    b.AddCell(CellHeader{12, 0, 5, 5, 0}, FigureCellData(5, 5));
    b.AddCell(CellHeader{13, 0, 30, 40, 0}, FigureCellData(30, 40));
    // A 4 x 4 cell needs 4 * 4 = 16 bytes for its line table alone and gets 3 bytes in all, so its
    // picture cannot be unpacked. Its header still gives a size, which the editor goes on showing.
    b.AddCell(CellHeader{14, 0, 4, 4, 0}, {0, 0, vkp::kCellTerminator});  // too short for its line table
    b.AddFrame(Frame(0, 3, -10, -40));
    b.AddFrame(Frame(1, 1, 4, 5));
    b.AddFrame(Frame(2, 0, 0, 0));
    b.AddFrame(Frame(3, 99, 7, 8));
    b.AddFrame(Frame(4, 4, 1, 2));
    return b;
}

// Where frame f's record lies in a file built by DemoArchive.
std::size_t FrameRecordOffset(const std::vector<std::uint8_t>& file, int f)
{
    // The 32-bit value at byte 24 of the file is the offset of the frames section. Its header
    // comes first and the fixed-size records follow, so frame f lies f record sizes further on.
    return static_cast<std::size_t>(vkp::LoadI32(file.data() + 24)) + vkp::SectionHeader::kSize +
           static_cast<std::size_t>(f) * FrameRecord::kSize;
}

}  // namespace

// Each private slot is a test, run in the order declared; a slot named with _data supplies the
// rows for the test of the same name. init builds a new file, document, session and editor before
// every test and every row, and cleanup takes them down and fails a test that left an error
// message behind. Widgets are found by object name, so those names are part of what is tested.
class FrameWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void placesEveryComponent();
    void tabOrder();
    void opensFrameWithItsValues();
    void emptyCellShowsNoPictureAndStillGuesses();
    void cellThatDoesNotExistShowsNothing();
    void guessesFromCellSize();
    void typedTextReadsLikeAtol_data();
    void typedTextReadsLikeAtol();
    void typingACellNumberShowsThatCell();
    void quickClickStepsOnce_data();
    void quickClickStepsOnce();
    void heldArrowRepeatsThroughTimer();
    void releasedElsewhereTakesNoLastStep();
    void heldArrowRepeatsInRealTime();
    void stepsSaturateAtLimits();
    void damagedCellIsReportedOnce();
    void cancelLeavesListAndFileUnchanged();
    void escapeAndWindowCloseActAsCancel();
    void okWritesFrameAndReloadsList();
    void enterInABoxPressesOk();
    void failedOkKeepsEditorOpen();
    void okOnAFileChangedBehindItsBackLeavesForTheMainWindow();
    void reopeningOnAnotherFileReadsOnlyItsCells();
    void nudgeKeysStepLikeTheArrows_data();
    void nudgeKeysStepLikeTheArrows();
    void heldSpaceOnAnArrowStepsOnce();
    void autorepeatPairsOfSpaceStepOnce();
    void dragPlacesLikeTyping_data();
    void dragPlacesLikeTyping();
    void escapeDuringADragPutsTheCellBack();
    void okAfterNudgesWritesWhatSetFrameWrites();
    void zoomKeepsTheOriginInPlace();
    void zoomedPanelScalesEveryPixel();
    void captionNamesTheFrame();
    void onionSkinShowsTheNeighbours();
    void zoomAndOnionSkinAreRemembered();
    void onionSkinShowsThroughTheCellsBackdrop();
    void theFrameButtonsWalkAsPageDownAndPageUp();
    void everyNumberShowsWholeInItsBox();
    void growsWithThePanelTakingTheRoomAndIsRemembered();
    void screenshot();

private:
    // Finds a widget or timer by object name and type. It stops the whole run when there is none,
    // since QVERIFY returns nothing and so cannot be used in a function with a result, and a null
    // pointer would crash less clearly.
    template <typename T>
    T* Child(const char* name) const
    {
        T* w = editor->findChild<T*>(name);
        if (!w) qFatal("no child %s", name);
        return w;
    }
    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(name); }
    QPushButton* Button(const char* name) const { return Child<QPushButton>(name); }
    PlacementPanel* Panel() const { return Child<PlacementPanel>("Panel1"); }
    // Where the cell's picture stands on the panel, and the picture.
    QRect Place() const { return Panel()->PicturePlace(); }
    QImage Picture() const { return Panel()->Picture(); }
    QTimer* Timer1() const { return Child<QTimer>("Timer1"); }
    void Open(const vkp::test::VkpBuilder& b, const char* name = "demo.vkp");
    void ShowFrame(int f);
    void Type(QLineEdit* edit, const QString& text);
    void Drag(const QList<QPoint>& panelPixels, bool release = true);
    static void SendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons buttons);
    // Fires the timer's signal at once through the meta-object, so a test takes repeat steps
    // without waiting. The timer's own running state and interval change only as far as the
    // editor's handler changes them.
    static void Tick(QTimer* timer) { QVERIFY(QMetaObject::invokeMethod(timer, "timeout")); }

    // Members are destroyed in reverse order, so each object goes before the ones it refers to:
    // the editor before its parent window, the document before its io. Keep that order when adding
    // a member, and match it in cleanup.
    std::unique_ptr<vkp::test::TempDir> settingsDir;
    std::unique_ptr<vkp::test::TempDir> dir;
    std::unique_ptr<vkp::test::FaultyIo> io;
    std::unique_ptr<vkp::DocumentState> doc;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<EditSession> session;
    std::unique_ptr<CellPictures> pictures;
    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<TFrameWindow> editor;
    std::filesystem::path path;
};

void FrameWindowTest::initTestCase()
{
    // The remembered zoom and onion skin go to a folder of the test's own.
    settingsDir = std::make_unique<vkp::test::TempDir>();
    // The path holds for QSettings objects created after this call, so it must come before the
    // first editor is built. The folder outlives the single tests, which is why init clears the
    // settings each time.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settingsDir->Path().string()));
}

void FrameWindowTest::init()
{
    // A new editor takes its zoom, onion skin, strength and size from the settings, so they are
    // cleared before one is built. Otherwise a test that leaves 8x behind would change the
    // starting point of the next.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "vkpedit", "vkpedit").clear();
    dir = std::make_unique<vkp::test::TempDir>();
    io = std::make_unique<vkp::test::FaultyIo>();
    doc = std::make_unique<vkp::DocumentState>(*io);
    dialogs = std::make_unique<ScriptedDialogs>();
    mainWindow = std::make_unique<QWidget>();
    mainWindow->resize(300, 200);
    mainWindow->show();
    // The main window is the editor's parent, as it may be in the program:
    // disabling it must not disable the editor.
    // The session's failures are shown as the main window shows them.
    session = std::make_unique<EditSession>(*doc);
    // The lambda runs in the session's context, so the connection ends with the session. Failures
    // land in the scripted dialogs' error list, where tests count them and cleanup looks for
    // leftovers.
    QObject::connect(session.get(), &EditSession::Failed, session.get(),
                     [this](const QString& message) { dialogs->ShowError(mainWindow.get(), {}, message); });
    pictures = std::make_unique<CellPictures>(*doc);
    editor = std::make_unique<TFrameWindow>(*doc, *dialogs, *session, *pictures, mainWindow.get(), mainWindow.get());
    // Opened after the editor exists: the editor has to pick up the document's contents when a
    // frame is shown, not when it is built. Tests that call Open again depend on the same thing.
    Open(DemoArchive());
}

void FrameWindowTest::cleanup()
{
    // The editor goes first because the main window is its parent. Deleting the parent first would
    // delete the editor too, and the unique_ptr would then delete it a second time.
    editor.reset();
    mainWindow.reset();
    pictures.reset();
    session.reset();
    doc.reset();
    QStringList errors;
    for (const auto& e : dialogs->errors) errors << e.message;
    // A test that expects an error has to clear dialogs->errors itself, or it fails here. A test
    // that has already failed is let through, so that its first failure is not buried under a
    // second one.
    QVERIFY2(errors.isEmpty() || QTest::currentTestFailed(), qPrintable("unexpected error: " + errors.join("; ")));
}

void FrameWindowTest::Open(const vkp::test::VkpBuilder& b, const char* name)
{
    // The path is kept so that tests can read the file back from disk and compare its bytes, apart
    // from what the document holds in memory.
    path = *dir / name;
    vkp::test::WriteFile(path, b.Build());
    doc->OpenDocument(path);
}

void FrameWindowTest::ShowFrame(int f)
{
    editor->ShowFrameEditor(f);
    // A failed check inside a helper marks the test as failed but returns only from the helper, so
    // the test body still runs on after it.
    QVERIFY(editor->isVisible());
}

// Replaces the box's text by real key presses, so the editor sees every value on the way: typing
// 12 passes through 1. The closing comparison shows that the box refused or altered no character.
void FrameWindowTest::Type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    // With an empty text keyClicks would send nothing and the old text would stay, so the
    // selection is deleted instead.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
    QCOMPARE(edit->text(), text);
}

void FrameWindowTest::placesEveryComponent()
{
    QCOMPARE(editor->objectName(), QString("FrameWindow"));
    QCOMPARE(editor->windowTitle(), QString("Frame Editor"));
    QCOMPARE(editor->pos(), QPoint(181, 121));
    QCOMPARE(editor->size(), QSize(505, 360));
    QVERIFY(!(editor->windowFlags() & Qt::WindowCloseButtonHint));

    const struct {
        const char* name;
        QRect place;
    } places[] = {
        {"Label8", {32, 24, 193, 29}},    {"Panel1", {8, 64, 241, 209}},
        {"Bevel24", {56, 280, 25, 25}},   {"Edit12", {88, 282, 89, 21}},    {"BitBtn2", {24, 280, 25, 25}},
        {"BitBtn1", {184, 280, 25, 25}},  {"Bevel25", {256, 144, 25, 25}},  {"BitBtn3", {256, 104, 25, 25}},
        {"Edit13", {256, 176, 89, 21}},   {"BitBtn4", {256, 209, 25, 25}},  {"Bevel1", {352, 64, 129, 121}},
        {"Label1", {360, 72, 113, 24}},   {"Edit1", {416, 104, 49, 21}},    {"Edit2", {416, 128, 49, 21}},
        {"Edit3", {416, 152, 49, 21}},    {"Button3", {376, 200, 73, 25}},  {"Button4", {376, 232, 73, 25}},
        {"Button5", {376, 264, 73, 25}},  {"Button2", {352, 320, 57, 25}},  {"Button1", {424, 320, 57, 25}},
        {"BitBtn5", {424, 28, 25, 25}},   {"BitBtn6", {456, 28, 25, 25}},   {"CheckBox1", {112, 322, 97, 21}},
        {"TrackBar1", {216, 322, 97, 21}},
    };
    // Geometry is relative to the parent widget. These are the places at the designed size of 505
    // x 360, the base from which growsWithThePanelTakingTheRoomAndIsRemembered works out its moved
    // rectangles.
    for (const auto& p : places) QCOMPARE(Child<QWidget>(p.name)->geometry(), p.place);
    const struct {
        const char* name;
        QPoint at;
    } labels[] = {{"Label25", {64, 286}}, {"Label27", {264, 150}}, {"Label2", {368, 106}},
                  {"Label3", {368, 130}}, {"Label4", {368, 154}}};
    // Only the top left corner is fixed for these labels, since the extent of a text varies with
    // the font.
    for (const auto& l : labels) QCOMPARE(Child<QWidget>(l.name)->pos(), l.at);

    QCOMPARE(Child<QLabel>("Label8")->text(), QString("FRAME EDITOR"));
    QCOMPARE(Child<QLabel>("Label1")->text(), QString("CELL"));
    QCOMPARE(Button("Button3")->text(), QString("Guess Y"));
    QCOMPARE(Button("Button4")->text(), QString("Guess X"));
    QCOMPARE(Button("Button5")->text(), QString("Guess Both"));
    QCOMPARE(Button("Button2")->text(), QString("OK"));
    QVERIFY(Button("Button2")->isDefault());
    QCOMPARE(Button("Button1")->text(), QString("Cancel"));
    // Width and height read as values: enabled, not editable, not greyed.
    for (const char* shown : {"Edit2", "Edit3"}) {
        QVERIFY(Edit(shown)->isEnabled());
        QVERIFY(Edit(shown)->isReadOnly());
        QCOMPARE(Edit(shown)->palette().color(QPalette::Text), editor->palette().color(QPalette::Text));
    }
    for (const char* arrow : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4"}) {
        const QIcon icon = Button(arrow)->icon();
        QVERIFY(!icon.pixmap(16, 16).isNull());
        // A disabled arrow must look different from an enabled one, so the two icon modes have to
        // give different pixels and not merely both exist.
        QVERIFY(icon.pixmap(16, 16, QIcon::Disabled).toImage() != icon.pixmap(16, 16).toImage());
    }
    QVERIFY(!Timer1()->isActive());
    // 800 ms is the resting interval, the delay before a held arrow begins to repeat. Every way of
    // ending a repeat has to bring it back, as later tests check.
    QCOMPARE(Timer1()->interval(), 800);
}

void FrameWindowTest::tabOrder()
{
    const QStringList expected = {"Button1", "Button2", "Edit13",  "Edit12",  "Edit1",   "Edit2",   "Edit3",
                                  "BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "Button3", "Button4", "Button5",
                                  "Panel1",  "ComboBox1", "CheckBox1", "TrackBar1"};
    QStringList order;
    QWidget* w = Button("Button1");
    // The focus chain is a ring, so the walk begins at Cancel and ends on meeting it again.
    // Widgets that do not take focus by Tab, such as BitBtn5, are passed over; a control added to
    // the editor will show up here and must be put in the expected list.
    do {
        if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != Button("Button1"));
    QCOMPARE(order, expected);

    ShowFrame(0);
    // focusWidget tells which child would have the focus even when the window is not active, so
    // this does not depend on the platform activating it. The cast gives both sides of QCOMPARE
    // the same type.
    QCOMPARE(editor->focusWidget(), static_cast<QWidget*>(Button("Button1")));  // first in the tab order
    // Every show starts on Cancel, wherever the focus was left.
    Edit("Edit12")->setFocus();
    QTest::keyClick(Edit("Edit12"), Qt::Key_Escape);
    QVERIFY(!editor->isVisible());
    ShowFrame(2);
    QCOMPARE(editor->focusWidget(), static_cast<QWidget*>(Button("Button1")));
}

void FrameWindowTest::opensFrameWithItsValues()
{
    ShowFrame(0);
    QCOMPARE(Edit("Edit1")->text(), QString("3"));
    QCOMPARE(Edit("Edit12")->text(), QString("-10"));
    QCOMPARE(Edit("Edit13")->text(), QString("-40"));
    QCOMPARE(Edit("Edit2")->text(), QString("30"));
    QCOMPARE(Edit("Edit3")->text(), QString("40"));
    // The place is the frame's offset plus the origin at 120,152: -10 + 120 = 110 and -40 + 152 =
    // 112. The size comes from the cell, and the unit is the panel pixel whatever the zoom.
    QCOMPARE(Place(), QRect(110, 112, 30, 40));
    // At 1x the panel is the four quadrants with the picture above them.
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QCOMPARE(Panel()->Zoom(), 1);
    QCOMPARE(Panel()->grab().toImage().convertToFormat(QImage::Format_RGB32),
             ExpectedPanel(Picture(), QPoint(110, 112)));

    const QImage picture = Picture();
    QCOMPARE(picture.size(), QSize(30, 40));
    QCOMPARE(picture.pixelColor(0, 0), PaletteColour(248));   // top row first on screen
    QCOMPARE(picture.pixelColor(0, 39), PaletteColour(255));
    // This point is in the trunk, index 204, so it tests the palette lookup away from the two
    // marker pixels.
    QCOMPARE(picture.pixelColor(15, 20), PaletteColour(FigurePixel(15, 20, 30, 40)));

    QVERIFY(!mainWindow->isEnabled());
    QVERIFY(editor->isEnabled());
    QVERIFY(!Timer1()->isActive());
    QCOMPARE(editor->WorkingCell(), 3);
    QCOMPARE(editor->WorkingX(), -10);
    QCOMPARE(editor->WorkingY(), -40);
}

void FrameWindowTest::emptyCellShowsNoPictureAndStillGuesses()
{
    // A frame with a picture is shown first, so that one left over from it would be noticed when
    // the empty cell comes up.
    ShowFrame(0);
    QVERIFY(!Picture().isNull());
    Button("Button1")->click();

    ShowFrame(1);
    QVERIFY(Picture().isNull());
    QCOMPARE(Edit("Edit2")->text(), QString("9"));
    QCOMPARE(Edit("Edit3")->text(), QString("6"));
    Button("Button5")->click();
    // Both guesses use the header's 9 x 6, though there are no pixels: X is -(9 / 2) = -4 and Y is
    // -6.
    QCOMPARE(Edit("Edit12")->text(), QString("-4"));
    QCOMPARE(Edit("Edit13")->text(), QString("-6"));
    QVERIFY(Picture().isNull());
}

void FrameWindowTest::cellThatDoesNotExistShowsNothing()
{
    ShowFrame(3);
    QCOMPARE(Edit("Edit1")->text(), QString("99"));
    QCOMPARE(Edit("Edit2")->text(), QString());
    QCOMPARE(Edit("Edit3")->text(), QString());
    QVERIFY(Picture().isNull());

    // The demo file has cells 0 to 4, so 5 is the first number past the end; the others are below
    // zero and the largest int. Cell 3 is typed before each, so that there is a picture and a size
    // to be cleared.
    for (const char* cell : {"-1", "5", "2147483647"}) {
        Type(Edit("Edit1"), "3");
        QVERIFY(!Picture().isNull());
        Type(Edit("Edit1"), cell);
        QVERIFY(Picture().isNull());
        QCOMPARE(Edit("Edit2")->text(), QString());
        QCOMPARE(Edit("Edit3")->text(), QString());
    }

    // No cell to guess from: the guesses leave the frame alone; OK still
    // writes the number as typed.
    Type(Edit("Edit1"), "-5");
    Button("Button5")->click();
    QCOMPARE(Edit("Edit12")->text(), QString("7"));
    QCOMPARE(Edit("Edit13")->text(), QString("8"));
    Button("Button2")->click();
    QVERIFY(!editor->isVisible());
    // OK does not hold the cell number to the cells that exist: -5 reaches the document's frame as
    // typed.
    QCOMPARE(doc->index.frames[3].cell, -5);
}

void FrameWindowTest::guessesFromCellSize()
{
    ShowFrame(2);  // the 7 x 20 cell at 0,0
    Button("Button5")->click();
    // X is minus half the width and Y is minus the height: -(7 / 2) = -3 and -20. On the panel
    // that is 120 - 3 = 117 and 152 - 20 = 132, so the lowest row of the picture ends just above
    // row 152.
    QCOMPARE(Edit("Edit12")->text(), QString("-3"));
    QCOMPARE(Edit("Edit13")->text(), QString("-20"));
    QCOMPARE(editor->WorkingX(), -3);
    QCOMPARE(editor->WorkingY(), -20);
    QCOMPARE(Place(), QRect(117, 132, 7, 20));  // bottom centre on the origin

    Type(Edit("Edit12"), "50");
    Type(Edit("Edit13"), "50");
    // Each guess must leave the other axis alone. Guess Y changes 50 to -20 while X stays at 50,
    // and only then does Guess X put -3 there.
    Button("Button3")->click();
    QCOMPARE(Edit("Edit12")->text(), QString("50"));
    QCOMPARE(Edit("Edit13")->text(), QString("-20"));
    Button("Button4")->click();
    QCOMPARE(Edit("Edit12")->text(), QString("-3"));

    Type(Edit("Edit1"), "2");  // 5 wide: the halving truncates
    Button("Button4")->click();
    QCOMPARE(Edit("Edit12")->text(), QString("-2"));
}

void FrameWindowTest::typedTextReadsLikeAtol_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("x");
    // The rows cover how a number is read: optional white space, one optional sign, then digits up
    // to the first other character. Text without a number counts as 0, and a value beyond 32 bits
    // stops at the nearest limit instead of wrapping round.
    QTest::newRow("lone minus") << "-" << 0;
    QTest::newRow("leading space") << " 42" << 42;
    QTest::newRow("trailing letters") << "12ab" << 12;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("negative") << "-15" << -15;
    QTest::newRow("letters first") << "ab12" << 0;
    QTest::newRow("sign after spaces") << "  -3x" << -3;
    QTest::newRow("space after sign") << "- 3" << 0;
    QTest::newRow("above range") << "99999999999999999999" << INT_MAX;
    QTest::newRow("below range") << "-2147483649" << INT_MIN;
    QTest::newRow("lowest") << "-2147483648" << INT_MIN;
}

void FrameWindowTest::typedTextReadsLikeAtol()
{
    QFETCH(QString, text);
    QFETCH(int, x);
    QCOMPARE(ReadEditNumber(text), x);
    // The white space is tested on the function alone, since several of these characters cannot be
    // typed into a one-line box.
    QCOMPARE(ReadEditNumber("\t\n\v\f\r " + text), x);  // any C white space before it

    ShowFrame(0);
    Type(Edit("Edit12"), text);
    QCOMPARE(editor->WorkingX(), x);
    // The picture is held at most just outside the panel: -30 is the cell's width to the left and
    // 241 is the panel's width. So 42 gives 162, while INT_MAX gives 241. The sum is made in 64
    // bits because INT_MAX + 120 does not fit in an int.
    const qint64 left = std::clamp<qint64>(qint64{x} + 120, -30, 241);
    QCOMPARE(Place().topLeft(), QPoint(static_cast<int>(left), 112));
}

void FrameWindowTest::typingACellNumberShowsThatCell()
{
    ShowFrame(2);
    // Typing 1 then 2 shows cell 1 (empty), then cell 12, which does not exist.
    Type(Edit("Edit1"), "");
    // An empty box reads as 0, so cell 0 with its width of 7 stays on show while the user is
    // between two numbers.
    QCOMPARE(editor->WorkingCell(), 0);
    QCOMPARE(Edit("Edit2")->text(), QString("7"));
    QTest::keyClick(Edit("Edit1"), Qt::Key_1);
    QCOMPARE(Edit("Edit2")->text(), QString("9"));
    QVERIFY(Picture().isNull());
    QTest::keyClick(Edit("Edit1"), Qt::Key_2);
    QCOMPARE(editor->WorkingCell(), 12);
    QCOMPARE(Edit("Edit2")->text(), QString());
    // Two backspaces take 12 back through 1 to the empty box, and 3 then brings up a picture
    // again. Frame 2 lies at 0,0, so the cell stands right on the origin, 120,152.
    QTest::keyClick(Edit("Edit1"), Qt::Key_Backspace);
    QTest::keyClick(Edit("Edit1"), Qt::Key_Backspace);
    QTest::keyClick(Edit("Edit1"), Qt::Key_3);
    QCOMPARE(Place(), QRect(120, 152, 30, 40));
    QCOMPARE(Picture().size(), QSize(30, 40));
}

void FrameWindowTest::quickClickStepsOnce_data()
{
    QTest::addColumn<QString>("arrow");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // All rows start from frame 0 at -10,-40. Y grows downwards, so the up arrow gives -41 and the
    // down arrow -39.
    QTest::newRow("right") << "BitBtn1" << -9 << -40;
    QTest::newRow("left") << "BitBtn2" << -11 << -40;
    QTest::newRow("up") << "BitBtn3" << -10 << -41;
    QTest::newRow("down") << "BitBtn4" << -10 << -39;
}

void FrameWindowTest::quickClickStepsOnce()
{
    QFETCH(QString, arrow);
    QFETCH(int, x);
    QFETCH(int, y);
    ShowFrame(0);
    QTest::mouseClick(Button(qPrintable(arrow)), Qt::LeftButton);
    QCOMPARE(editor->WorkingX(), x);
    QCOMPARE(editor->WorkingY(), y);
    QCOMPARE(Edit("Edit12")->text(), QString::number(x));
    QCOMPARE(Edit("Edit13")->text(), QString::number(y));
    QCOMPARE(Place().topLeft(), QPoint(x + 120, y + 152));
    QVERIFY(!Timer1()->isActive());
    QCOMPARE(Timer1()->interval(), 800);

    // Space on a focused arrow gives one step and starts no repeat.
    Button(qPrintable(arrow))->setFocus();
    QTest::keyPress(Button(qPrintable(arrow)), Qt::Key_Space);
    QVERIFY(!Timer1()->isActive());
    QTest::keyRelease(Button(qPrintable(arrow)), Qt::Key_Space);
    // x + 10 is the change made by the first step, so adding it again gives the place after two
    // equal steps. For the right arrow that is -9 + 1 = -8; along the axis that is not moved the
    // term is 0.
    QCOMPARE(editor->WorkingX(), x + (x + 10));
    QCOMPARE(editor->WorkingY(), y + (y + 40));
}

void FrameWindowTest::heldArrowRepeatsThroughTimer()
{
    ShowFrame(0);
    QPushButton* right = Button("BitBtn1");
    QTest::mousePress(right, Qt::LeftButton);
    QVERIFY(Timer1()->isActive());
    QCOMPARE(Timer1()->interval(), 800);
    // Pressing alone does not move the cell. A quick click takes its one step on release, and a
    // held arrow its first at the first timeout.
    QCOMPARE(editor->WorkingX(), -10);

    Tick(Timer1());  // at 800 ms
    QCOMPARE(editor->WorkingX(), -9);
    QCOMPARE(Edit("Edit12")->text(), QString("-9"));
    QCOMPARE(Place().x(), 111);
    // The first timeout also shortens the interval from 800 to 100 ms, so only the first step has
    // the long delay.
    QCOMPARE(Timer1()->interval(), 100);
    Tick(Timer1());
    Tick(Timer1());
    QCOMPARE(editor->WorkingX(), -7);
    QCOMPARE(Timer1()->interval(), 100);

    QTest::mouseRelease(right, Qt::LeftButton);  // over the button: one last step
    // The count so far is one step at the first timeout, two more at 100 ms and one from the click
    // that the release completes: -10 to -6.
    QCOMPARE(editor->WorkingX(), -6);
    QVERIFY(!Timer1()->isActive());
    QCOMPARE(Timer1()->interval(), 800);

    // Any mouse button starts the repeat; only the left one clicks.
    QPushButton* up = Button("BitBtn3");
    QTest::mousePress(up, Qt::RightButton);
    QVERIFY(Timer1()->isActive());
    Tick(Timer1());
    QTest::mouseRelease(up, Qt::RightButton);
    QVERIFY(!Timer1()->isActive());
    // One step up came from the timeout. Releasing the right button makes no click, so no last
    // step is added.
    QCOMPARE(editor->WorkingY(), -41);
}

void FrameWindowTest::releasedElsewhereTakesNoLastStep()
{
    ShowFrame(0);
    QPushButton* down = Button("BitBtn4");
    QTest::mousePress(down, Qt::LeftButton);
    Tick(Timer1());
    QCOMPARE(editor->WorkingY(), -39);
    // The point lies outside the 25 x 25 button, so the release makes no click. The step already
    // taken by the timer stays, and the repeat ends just as it does for a release over the button.
    QTest::mouseRelease(down, Qt::LeftButton, {}, QPoint(-40, -40));
    QCOMPARE(editor->WorkingY(), -39);
    QVERIFY(!Timer1()->isActive());
    QCOMPARE(Timer1()->interval(), 800);
}

void FrameWindowTest::heldArrowRepeatsInRealTime()
{
    ShowFrame(0);
    QPushButton* left = Button("BitBtn2");
    QTest::mousePress(left, Qt::LeftButton);
    QTest::qWait(600);  // a timer never fires this early
    QCOMPARE(editor->WorkingX(), -10);
    // Three steps need about 800 + 100 + 100 ms. The test asks for at most -13 and not exactly
    // -13, since further timeouts can come in between two looks at the value.
    QTRY_VERIFY_WITH_TIMEOUT(editor->WorkingX() <= -13, 10000);  // 800 ms, then every 100 ms
    QCOMPARE(Timer1()->interval(), 100);
    QTest::mouseRelease(left, Qt::LeftButton, {}, QPoint(-40, -40));
    const int x = editor->WorkingX();
    // A timer still running would step about three times in 300 ms, so an unchanged X shows that
    // the release stopped it.
    QTest::qWait(300);
    QCOMPARE(editor->WorkingX(), x);
}

void FrameWindowTest::stepsSaturateAtLimits()
{
    ShowFrame(0);
    Type(Edit("Edit12"), "2147483647");
    QTest::mouseClick(Button("BitBtn1"), Qt::LeftButton);
    // At the limit a step leaves the number as it is. Wrapping would throw the cell from one end
    // of the range to the other.
    QCOMPARE(editor->WorkingX(), INT_MAX);
    QCOMPARE(Edit("Edit12")->text(), QString("2147483647"));
    QCOMPARE(Place().x(), 241);  // just out of the panel's sight

    Type(Edit("Edit13"), "-2147483648");
    QTest::mouseClick(Button("BitBtn3"), Qt::LeftButton);
    QCOMPARE(editor->WorkingY(), INT_MIN);
    // Beyond the panel the picture is held just out of sight: -40 is minus the cell's height. At
    // the opposite corner below, X is held at -30, minus the width, and Y at 209, the panel's
    // height.
    QCOMPARE(Place().y(), -40);

    Type(Edit("Edit12"), "-2147483648");
    QTest::mouseClick(Button("BitBtn2"), Qt::LeftButton);
    QCOMPARE(editor->WorkingX(), INT_MIN);
    Type(Edit("Edit13"), "2147483647");
    QTest::mouseClick(Button("BitBtn4"), Qt::LeftButton);
    QCOMPARE(editor->WorkingY(), INT_MAX);
    QCOMPARE(Place(), QRect(-30, 209, 30, 40));
}

void FrameWindowTest::damagedCellIsReportedOnce()
{
    ShowFrame(4);
    QCOMPARE(dialogs->errors.size(), std::size_t(1));
    QVERIFY(Picture().isNull());
    // Size and place come from the header and the frame, so they hold without a picture: 1 + 120 =
    // 121 and 2 + 152 = 154.
    QCOMPARE(Place(), QRect(121, 154, 4, 4));
    QCOMPARE(Edit("Edit2")->text(), QString("4"));

    // Every step draws the cell again; the failure is said once.
    QTest::mouseClick(Button("BitBtn1"), Qt::LeftButton);
    QTest::mousePress(Button("BitBtn4"), Qt::LeftButton);
    Tick(Timer1());
    QTest::mouseRelease(Button("BitBtn4"), Qt::LeftButton);
    QCOMPARE(dialogs->errors.size(), std::size_t(1));
    // One click moves X to 122. The held down arrow adds two, one from the timeout and one from
    // the release over the button, taking Y from 154 to 156. Each step asks for the damaged cell
    // again and must not add a message.
    QCOMPARE(Place(), QRect(122, 156, 4, 4));

    // A good cell draws; coming back to the damaged one says it again.
    Type(Edit("Edit1"), "3");
    QVERIFY(!Picture().isNull());
    Type(Edit("Edit1"), "4");
    QVERIFY(Picture().isNull());
    QCOMPARE(dialogs->errors.size(), std::size_t(2));
    // These errors were expected, so they are taken out before cleanup looks for any that are
    // left.
    dialogs->errors.clear();
    QVERIFY(editor->isVisible());
}

void FrameWindowTest::cancelLeavesListAndFileUnchanged()
{
    const auto before = vkp::test::ReadFile(path);
    // Both the file's bytes and the list's lines are kept, since a change could reach one without
    // the other.
    const auto lines = vkp::test::Lines(*doc, ListKind::Frames);
    ShowFrame(0);
    QTest::mouseClick(Button("BitBtn1"), Qt::LeftButton);
    QTest::mouseClick(Button("BitBtn4"), Qt::LeftButton);
    Button("Button5")->click();
    Type(Edit("Edit1"), "2");

    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    QVERIFY(!editor->isVisible());
    QVERIFY(mainWindow->isEnabled());
    QVERIFY(!Timer1()->isActive());
    QCOMPARE(vkp::test::ReadFile(path), before);
    QCOMPARE(vkp::test::Lines(*doc, ListKind::Frames), lines);

    // Showing the same frame again has to read its values anew from the document; the moved X and
    // Y and the cell 2 typed before Cancel must not come back.
    ShowFrame(0);
    QCOMPARE(Edit("Edit1")->text(), QString("3"));
    QCOMPARE(Edit("Edit12")->text(), QString("-10"));
    QCOMPARE(Edit("Edit13")->text(), QString("-40"));
    QCOMPARE(Place(), QRect(110, 112, 30, 40));
}

void FrameWindowTest::escapeAndWindowCloseActAsCancel()
{
    const auto before = vkp::test::ReadFile(path);
    ShowFrame(0);
    QTest::mouseClick(Button("BitBtn1"), Qt::LeftButton);
    QTest::keyClick(Edit("Edit12"), Qt::Key_Escape);
    QVERIFY(!editor->isVisible());
    QVERIFY(mainWindow->isEnabled());

    ShowFrame(0);
    QTest::mousePress(Button("BitBtn1"), Qt::LeftButton);
    QVERIFY(Timer1()->isActive());
    // The window is closed with an arrow still held, so no mouse release comes to end the repeat.
    // Closing has to stop the timer and restore the 800 ms itself, or the hidden editor would go
    // on stepping.
    editor->close();  // as the window manager would
    QVERIFY(!editor->isVisible());
    QVERIFY(mainWindow->isEnabled());
    QVERIFY(!Timer1()->isActive());
    QCOMPARE(Timer1()->interval(), 800);
    QCOMPARE(vkp::test::ReadFile(path), before);
}

void FrameWindowTest::okWritesFrameAndReloadsList()
{
    QSignalSpy written(editor.get(), &TFrameWindow::FramesWritten);
    ShowFrame(0);
    QTest::mouseClick(Button("BitBtn1"), Qt::LeftButton);
    QTest::mouseClick(Button("BitBtn1"), Qt::LeftButton);
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    QVERIFY(!editor->isVisible());
    QVERIFY(mainWindow->isEnabled());
    QVERIFY(!Timer1()->isActive());

    FrameRecord expected = Frame(0, 3, -8, -40);
    QCOMPARE(vkp::test::Lines(*doc, ListKind::Frames).at(0), vkp::FormatFrameLine(expected));
    QCOMPARE(vkp::test::Lines(*doc, ListKind::Frames).at(1), vkp::FormatFrameLine(Frame(1, 1, 4, 5)));
    // The signal has to come once for each OK, whatever the number of steps before it; here there
    // were two, taking X from -10 to -8.
    QCOMPARE(written.count(), 1);  // the main window selects and shows what follows

    const auto file = vkp::test::ReadFile(path);
    auto built = DemoArchive();
    built.frames[0] = expected;
    // The whole file is compared with one built afresh from the expected frame, so a stray change
    // in any cell, section or other frame fails too.
    QCOMPARE(file, built.Build());  // only the X word of frame 0 changed
    // The X word lies 28 bytes into the frame record. Reading it straight from disk checks the
    // place in the file apart from the builder.
    QCOMPARE(vkp::LoadI32(file.data() + FrameRecordOffset(file, 0) + 28), -8);
}

void FrameWindowTest::enterInABoxPressesOk()
{
    ShowFrame(2);
    Type(Edit("Edit13"), "-17");
    // Return goes to the dialog's default button, which is Button2. The test therefore fails if
    // another button becomes the default or if the box keeps the key to itself.
    QTest::keyClick(Edit("Edit13"), Qt::Key_Return);
    QVERIFY(!editor->isVisible());
    QCOMPARE(doc->index.frames[2].y, -17);
    QCOMPARE(vkp::test::Lines(*doc, ListKind::Frames).at(2), vkp::FormatFrameLine(Frame(2, 0, 0, -17)));
}

void FrameWindowTest::okOnAFileChangedBehindItsBackLeavesForTheMainWindow()
{
    QSignalSpy changed(editor.get(), &TFrameWindow::FileChanged);
    ShowFrame(0);
    Type(Edit("Edit12"), "25");
    QTest::qWait(15);  // past the clock's step: the overwrite gets a new time
    const auto other = vkp::test::ReadFile(path);
    // The bytes are the same as before and only the time of writing differs. The change must be
    // noticed all the same, so comparing contents alone would not be enough.
    vkp::test::WriteFile(path, other);  // written again in place by another program
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);

    // The signal may come after the click has returned, so the test lets the event loop run until
    // it does. The message travels with the signal and not through the editor's own dialogs, whose
    // error list stays empty; the typed 25 is dropped.
    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(changed.at(0).at(0).toString().contains(QStringLiteral("was changed by another program")));
    QVERIFY(!editor->isVisible());
    QVERIFY(mainWindow->isEnabled());
    QVERIFY(dialogs->errors.empty());
    QCOMPARE(vkp::test::ReadFile(path), other);
}

void FrameWindowTest::failedOkKeepsEditorOpen()
{
    const auto before = vkp::test::ReadFile(path);
    const auto lines = vkp::test::Lines(*doc, ListKind::Frames);
    ShowFrame(0);
    Type(Edit("Edit12"), "25");
    Type(Edit("Edit1"), "0");
    // renames counts the renames made so far, so giving that number as the one to fail picks the
    // next. The second OK below makes a later one and gets through.
    io->failRenameAt = io->renames;  // the rename that puts the new file in place
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);

    QCOMPARE(dialogs->errors.size(), std::size_t(1));
    dialogs->errors.clear();
    QVERIFY(editor->isVisible());
    // After a failed write the editor must keep everything the user entered and stay the only
    // window in use. File and list still hold the old frame, with no half-made change.
    QVERIFY(!mainWindow->isEnabled());
    QCOMPARE(Edit("Edit12")->text(), QString("25"));
    QCOMPARE(Edit("Edit1")->text(), QString("0"));
    QCOMPARE(editor->WorkingX(), 25);
    QCOMPARE(editor->WorkingCell(), 0);
    QCOMPARE(vkp::test::ReadFile(path), before);
    QCOMPARE(vkp::test::Lines(*doc, ListKind::Frames), lines);

    // The editor still works, and a second OK goes through.
    QTest::mouseClick(Button("BitBtn1"), Qt::LeftButton);
    // X went from 25 to 26, so the place is 26 + 120 = 146, and the size is that of the typed cell
    // 0, 7 x 20.
    QCOMPARE(Place(), QRect(146, 112, 7, 20));
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    QVERIFY(!editor->isVisible());
    QVERIFY(mainWindow->isEnabled());
    QCOMPARE(vkp::test::Lines(*doc, ListKind::Frames).at(0), vkp::FormatFrameLine(Frame(0, 0, 26, -40)));
}

void FrameWindowTest::reopeningOnAnotherFileReadsOnlyItsCells()
{
    ShowFrame(0);  // cell 3 of the demo file
    Button("Button1")->click();

    vkp::test::VkpBuilder small;
    // The new file also has a cell 0, of another size, and no cell 3. A picture or size kept from
    // the demo file would show up as a wrong width or a wrong picture.
    small.AddCell(CellHeader{0, 0, 4, 3, 0}, FigureCellData(4, 3));
    small.AddFrame(Frame(0, 0, -200, 5));
    Open(small, "small.vkp");
    ShowFrame(0);
    QCOMPARE(Edit("Edit1")->text(), QString("0"));
    QCOMPARE(Edit("Edit2")->text(), QString("4"));
    // -200 + 120 = -80 is off the panel to the left, so X is held at -4, minus the cell's width. Y
    // is 5 + 152 = 157.
    QCOMPARE(Place(), QRect(-4, 157, 4, 3));  // held just out of sight
    QCOMPARE(Picture().size(), QSize(4, 3));
}

// Hands a mouse event straight to the widget, with at in the widget's own coordinates. buttons is
// what is still held after the event: left for a press or move, none for a release. A move has no
// button of its own, as Qt expects.
void FrameWindowTest::SendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(to->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// Presses the left button on the middle of the first panel pixel, moves over
// the middle of the others and releases on the last.
void FrameWindowTest::Drag(const QList<QPoint>& panelPixels, bool release)
{
    // Positions are given in panel pixels and turned into viewport points at the present zoom, so
    // the same list works at every level. The list must not be empty. With release false the drag
    // is left open, and the caller has to end it with a release or Escape.
    QWidget* viewport = Panel()->viewport();
    const int zoom = Panel()->Zoom();
    const auto at = [&](QPoint pixel) { return Panel()->ViewportPoint(pixel) + QPoint(zoom / 2, zoom / 2); };
    SendMouse(viewport, QEvent::MouseButtonPress, at(panelPixels.front()), Qt::LeftButton);
    for (QPoint pixel : panelPixels.mid(1)) SendMouse(viewport, QEvent::MouseMove, at(pixel), Qt::LeftButton);
    if (release) SendMouse(viewport, QEvent::MouseButtonRelease, at(panelPixels.back()), Qt::NoButton);
}

void FrameWindowTest::nudgeKeysStepLikeTheArrows_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("arrow");
    QTest::newRow("right") << int(Qt::Key_Right) << false << "BitBtn1";
    QTest::newRow("left") << int(Qt::Key_Left) << false << "BitBtn2";
    QTest::newRow("up") << int(Qt::Key_Up) << false << "BitBtn3";
    QTest::newRow("down") << int(Qt::Key_Down) << false << "BitBtn4";
    QTest::newRow("shift right") << int(Qt::Key_Right) << true << "BitBtn1";
    QTest::newRow("shift up") << int(Qt::Key_Up) << true << "BitBtn3";
}

void FrameWindowTest::nudgeKeysStepLikeTheArrows()
{
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(QString, arrow);
    // Shift makes a key worth eight single steps, so the reference is made with eight clicks on
    // the matching arrow.
    const int steps = shift ? 8 : 1;

    // What the arrow button gives...
    ShowFrame(0);
    for (int k = 0; k < steps; ++k) QTest::mouseClick(Button(qPrintable(arrow)), Qt::LeftButton);
    const QPoint byButton(editor->WorkingX(), editor->WorkingY());
    const QRect placeByButton = Place();
    Button("Button1")->click();

    // ...the key gives, with the boxes following.
    ShowFrame(0);
    Panel()->setFocus();
    QTest::keyClick(Panel(), Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(QPoint(editor->WorkingX(), editor->WorkingY()), byButton);
    QCOMPARE(Edit("Edit12")->text(), QString::number(byButton.x()));
    QCOMPARE(Edit("Edit13")->text(), QString::number(byButton.y()));
    QCOMPARE(Place(), placeByButton);

    // A held key repeats at the keyboard's rate: every repeat is a step.
    for (int k = 0; k < 3; ++k) {
        QKeyEvent repeat(QEvent::KeyPress, key, shift ? Qt::ShiftModifier : Qt::NoModifier, QString(), true);
        QApplication::sendEvent(Panel(), &repeat);
    }
    const QPoint moved = QPoint(editor->WorkingX(), editor->WorkingY()) - QPoint(-10, -40);
    // The first key and three repeats make four equal moves. Shift and Right give 8 a time: X ends
    // at -10 + 32 = 22.
    QCOMPARE(moved, (byButton - QPoint(-10, -40)) * 4);

    // Home puts the cell where Guess Both does.
    QTest::keyClick(Panel(), Qt::Key_Home);
    // Home gives minus half of 30 and minus 40, whatever place the keys had reached, which is what
    // Guess Both works out for cell 3.
    QCOMPARE(editor->WorkingX(), -15);
    QCOMPARE(editor->WorkingY(), -40);
    QCOMPARE(Edit("Edit12")->text(), QString("-15"));
    QVERIFY(!Timer1()->isActive());
}

void FrameWindowTest::heldSpaceOnAnArrowStepsOnce()
{
    ShowFrame(0);
    QPushButton* right = Button("BitBtn1");
    right->setFocus();
    const auto send = [right](QEvent::Type type, bool autoRepeat) {
        QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
        QApplication::sendEvent(right, &key);
    };
    // Two full presses, with one step expected from each. The second round shows that the end of
    // the first press really cleared the held state; if it did not, the next press would count as
    // a repeat.
    for (int press = 1; press <= 2; ++press) {
        send(QEvent::KeyPress, false);
        // The keyboard's repeats, flagged as such or (on some systems) not.
        for (int k = 0; k < 5; ++k) {
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
        }
        // More presses with no release between them and no repeat flag must also count as the same
        // held key.
        for (int k = 0; k < 3; ++k) send(QEvent::KeyPress, false);
        QVERIFY(!Timer1()->isActive());
        send(QEvent::KeyRelease, false);
        QCOMPARE(editor->WorkingX(), -10 + press);
    }
}

// The X server's autorepeat: a release and a press at the same time, as
// often as the keyboard repeats, not flagged as repeats. Each real press
// (a later time) steps once.
void FrameWindowTest::autorepeatPairsOfSpaceStepOnce()
{
    ShowFrame(0);
    for (const char* name : {"BitBtn1", "BitBtn3"}) {
        QPushButton* arrow = Button(name);
        arrow->setFocus();
        // The time stamps are set by hand, as they are the only thing that tells a repeat from a
        // new press. In a repeat the release and the press carry the same time; a real press comes
        // 240 ms after the last pair.
        quint64 time = 1000;
        const auto send = [arrow](QEvent::Type type, quint64 at) {
            QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), false);
            key.setTimestamp(at);
            QApplication::sendEvent(arrow, &key);
        };
        const int x = editor->WorkingX(), y = editor->WorkingY();
        for (int press = 1; press <= 3; ++press) {
            send(QEvent::KeyPress, time += 200);
            // Nineteen pairs at 33 ms are about 627 ms of holding the key. Counting each release
            // as a real one would give twenty steps instead of one.
            for (int k = 0; k < 19; ++k) {
                time += 33;
                send(QEvent::KeyRelease, time);
                send(QEvent::KeyPress, time);
            }
            send(QEvent::KeyRelease, time += 40);
            QVERIFY(!Timer1()->isActive());
            QVERIFY(!arrow->isDown());
            // string_view compares the characters; a plain == on two const char pointers would
            // compare addresses. The right arrow adds to X and the up arrow takes from Y, one for
            // each real press.
            if (name == std::string_view("BitBtn1"))
                QCOMPARE(editor->WorkingX(), x + press);
            else
                QCOMPARE(editor->WorkingY(), y - press);
        }
    }
}

void FrameWindowTest::dragPlacesLikeTyping_data()
{
    QTest::addColumn<int>("zoom");
    QTest::newRow("1x") << 1;
    QTest::newRow("3x") << 3;
    QTest::newRow("8x") << 8;
}

void FrameWindowTest::dragPlacesLikeTyping()
{
    QFETCH(int, zoom);
    // What typing -14 and -37 gives...
    ShowFrame(0);
    Type(Edit("Edit12"), "-14");
    Type(Edit("Edit13"), "-37");
    const QRect typed = Place();
    Button("Button1")->click();

    // ...a drag of 4 pixels left and 3 down gives, from anywhere on the
    // panel, following the mouse as it goes.
    Panel()->SetZoom(zoom);
    ShowFrame(0);
    const QPoint from = Panel()->PanelPixelAt(Panel()->viewport()->rect().center());
    Drag({from, from + QPoint(-2, 5)}, false);
    QCOMPARE(Edit("Edit12")->text(), QString("-12"));
    QCOMPARE(Edit("Edit13")->text(), QString("-35"));
    QVERIFY(Panel()->Dragging());
    // The release is on a different pixel from the last move, so it must place the cell itself. It
    // is also aimed at the last screen point of its pixel, zoom - 1 in each direction, while the
    // press was near the middle. The distance still has to be whole panel pixels: -10 - 4 = -14
    // and -40 + 3 = -37.
    SendMouse(Panel()->viewport(), QEvent::MouseButtonRelease,
              Panel()->ViewportPoint(from + QPoint(-4, 3)) + QPoint(zoom - 1, zoom - 1), Qt::NoButton);
    QVERIFY(!Panel()->Dragging());
    QCOMPARE(editor->WorkingX(), -14);
    QCOMPARE(editor->WorkingY(), -37);
    QCOMPARE(Edit("Edit12")->text(), QString("-14"));
    QCOMPARE(Edit("Edit13")->text(), QString("-37"));
    QCOMPARE(Place(), typed);
    QVERIFY(editor->isVisible());
}

void FrameWindowTest::escapeDuringADragPutsTheCellBack()
{
    ShowFrame(0);
    // The drag goes 30 left and 20 down, to -40,-20, and the button stays down so that Escape
    // arrives in the middle of it.
    Drag({{130, 140}, {100, 160}}, false);
    QCOMPARE(editor->WorkingX(), -40);
    QCOMPARE(editor->WorkingY(), -20);
    QTest::keyClick(Panel(), Qt::Key_Escape);
    QVERIFY(editor->isVisible());  // Escape ended the drag, not the editor
    QCOMPARE(editor->WorkingX(), -10);
    QCOMPARE(editor->WorkingY(), -40);
    QCOMPARE(Edit("Edit12")->text(), QString("-10"));
    QCOMPARE(Place(), QRect(110, 112, 30, 40));
    // The release of the cancelled drag moves nothing; the next Escape cancels.
    SendMouse(Panel()->viewport(), QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
    QCOMPARE(editor->WorkingX(), -10);
    QTest::keyClick(Panel(), Qt::Key_Escape);
    QVERIFY(!editor->isVisible());
}

void FrameWindowTest::okAfterNudgesWritesWhatSetFrameWrites()
{
    const std::filesystem::path tool = VKP_BINARY_DIR "/vkptool";
    if (!std::filesystem::exists(tool)) QSKIP("vkptool is not built");
    const std::filesystem::path copy = *dir / "copy.vkp";
    // The copy is taken before the editor changes anything, so the tool and the editor start from
    // the same bytes.
    std::filesystem::copy_file(path, copy);

    ShowFrame(2);
    Panel()->setFocus();
    QTest::keyClick(Panel(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(Panel(), Qt::Key_Up);
    QTest::keyClick(Panel(), Qt::Key_Up);
    Drag({{10, 10}, {13, 9}});
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    QVERIFY(!editor->isVisible());

    // Shift+Right, Up, Up and a drag 3 right and 1 up from 0,0.
    QProcess run;
    run.start(QString::fromStdString(tool.string()),
              {"set-frame", QString::fromStdString(copy.string()), "2", "0", "11", "-3"});
    // The tool gets the frame, cell, X and Y that the edits add up to: X is 8 + 3 = 11 and Y is -1
    // - 1 - 1 = -3. Comparing whole files shows that both ways of writing a frame agree in every
    // byte.
    QVERIFY(run.waitForFinished());
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(vkp::test::ReadFile(path), vkp::test::ReadFile(copy));
}

void FrameWindowTest::zoomKeepsTheOriginInPlace()
{
    ShowFrame(0);
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    // Measured in screen coordinates, because the promise is about what the user sees: a zoom
    // changes the scroll range and the viewport, but the origin must not move under the eye.
    const auto originOnScreen = [this] {
        return Panel()->viewport()->mapToGlobal(Panel()->ViewportPoint(PlacementPanel::kOrigin));
    };
    const QPoint at1x = originOnScreen();
    QCOMPARE(Panel()->ViewportPoint(PlacementPanel::kOrigin), QPoint(120, 152));

    QTest::keyClick(editor.get(), Qt::Key_Plus, Qt::ControlModifier);  // Ctrl++
    QCOMPARE(Panel()->Zoom(), 2);
    QCOMPARE(originOnScreen(), at1x);
    QCOMPARE(Child<QComboBox>("ComboBox1")->currentText(), QString("2x"));

    Child<QComboBox>("ComboBox1")->setCurrentIndex(Child<QComboBox>("ComboBox1")->findText("5x"));
    QCOMPARE(Panel()->Zoom(), 5);
    QCOMPARE(originOnScreen(), at1x);

    // Ctrl+wheel over the panel, one notch a step.
    QWheelEvent wheel(QPointF(50, 50), Panel()->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 360),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Panel()->viewport(), &wheel);
    QCOMPARE(Panel()->Zoom(), 8);
    QCOMPARE(originOnScreen(), at1x);

    // 16x follows 8x, and is the last level.
    QApplication::sendEvent(Panel()->viewport(), &wheel);
    QCOMPARE(Panel()->Zoom(), 16);
    QCOMPARE(Child<QComboBox>("ComboBox1")->currentText(), QString("16x"));
    QCOMPARE(originOnScreen(), at1x);
    QTest::keyClick(editor.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(Panel()->Zoom(), 16);
    QTest::keyClick(editor.get(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(Panel()->Zoom(), 8);
    QCOMPARE(originOnScreen(), at1x);

    // Scrolled to a corner far from the origin, a zoom by the wheel brings
    // the origin back to the middle of the view.
    Panel()->horizontalScrollBar()->setValue(0);
    Panel()->verticalScrollBar()->setValue(0);
    QVERIFY(!Panel()->OriginInView());
    QWheelEvent out(QPointF(10, 10), Panel()->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Panel()->viewport(), &out);
    QCOMPARE(Panel()->Zoom(), 7);
    QVERIFY(Panel()->OriginInView());
    const QPoint middle = Panel()->viewport()->rect().center();
    // The distance is the sum of both axes, and 14 points are two panel pixels at 7x. Some slack
    // is needed because scroll bars narrow the view and positions are rounded.
    QVERIFY2((Panel()->ViewportPoint(PlacementPanel::kOrigin) - middle).manhattanLength() <= 2 * 7,
             qPrintable(QString("origin at %1,%2").arg(Panel()->ViewportPoint(PlacementPanel::kOrigin).x())
                            .arg(Panel()->ViewportPoint(PlacementPanel::kOrigin).y())));
    QTest::keyClick(editor.get(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(Panel()->Zoom(), 1);
    QCOMPARE(originOnScreen(), at1x);
    QCOMPARE(Panel()->grab().toImage().convertToFormat(QImage::Format_RGB32),
             ExpectedPanel(Picture(), QPoint(110, 112)));
}

void FrameWindowTest::zoomedPanelScalesEveryPixel()
{
    ShowFrame(0);
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    const QImage at1x = ExpectedPanel(Picture(), QPoint(110, 112));
    Panel()->SetZoom(3);
    // The view starts on the cell and the origin; every panel pixel it shows
    // is a 3 x 3 block of the 1x panel's colour, the cross included.
    const QImage shown = Panel()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int checked = 0;
    for (int y = 0; y + 3 <= shown.height(); y += 1)
        for (int x = 0; x + 3 <= shown.width(); x += 1) {
            // Each screen point is mapped back to its panel pixel and compared with the 1x image,
            // so drawing and PanelPixelAt are tested against each other. Points outside the 241 x
            // 209 panel are left out.
            const QPoint pixel = Panel()->PanelPixelAt(QPoint(x, y));
            if (!QRect(QPoint(), at1x.size()).contains(pixel)) continue;
            QCOMPARE(shown.pixel(x, y), at1x.pixel(pixel));
            ++checked;
        }
    // Without a lower bound the test would pass when a wrong mapping put nearly every point
    // outside the panel and nothing was compared.
    QVERIFY(checked > 10000);
    const QPoint origin = Panel()->ViewportPoint(PlacementPanel::kOrigin);
    QVERIFY(Panel()->viewport()->rect().contains(origin));
    QVERIFY(Panel()->viewport()->rect().contains(Panel()->ViewportPoint(Place().topLeft())));
    QVERIFY(Panel()->horizontalScrollBar()->isVisible());
}

void FrameWindowTest::captionNamesTheFrame()
{
    ShowFrame(0);
    QCOMPARE(editor->windowTitle(), QString("Frame Editor - Frame 0 - cell 3"));
    Type(Edit("Edit1"), "2");
    // The caption follows the number being typed, before OK. Further down it names cell 99, though
    // the file has no such cell.
    QCOMPARE(editor->windowTitle(), QString("Frame Editor - Frame 0 - cell 2"));
    Button("Button1")->click();
    ShowFrame(3);
    QCOMPARE(editor->windowTitle(), QString("Frame Editor - Frame 3 - cell 99"));
}

void FrameWindowTest::onionSkinShowsTheNeighbours()
{
    QCheckBox* onion = Child<QCheckBox>("CheckBox1");
    QVERIFY(!onion->isChecked());  // off by default
    ShowFrame(1);
    QVERIFY(Panel()->Ghosts().empty());

    onion->setChecked(true);
    // Frame 0 shows cell 3 at -10,-40 and frame 2 cell 0 at 0,0.
    const auto& ghosts = Panel()->Ghosts();
    // The ghosts come in frame order, the one before first, each with its own offset added to the
    // origin. Frame 1 shows the empty cell, so nothing covers them in the grab below.
    QCOMPARE(ghosts.size(), std::size_t(2));
    QCOMPARE(ghosts[0].place, QPoint(110, 112));
    QCOMPARE(ghosts[0].picture.size(), QSize(30, 40));
    QCOMPARE(ghosts[1].place, QPoint(120, 152));
    QCOMPARE(ghosts[1].picture.size(), QSize(7, 20));
    // The backdrop is left out; the figure is drawn faint behind the cross.
    QCOMPARE(qAlpha(ghosts[0].picture.pixel(1, 1)), 0);
    QVERIFY(qAlpha(ghosts[0].picture.pixel(15, 20)) == 255);
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    const QImage shown = Panel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.pixelColor(111, 113), QColor(Qt::white));
    // Panel point 125,132 is 110 + 15 and 112 + 20, the trunk of the first ghost, away from the
    // cross. Its colour must lie between white and the palette colour.
    const QColor faint = shown.pixelColor(125, 132);
    QVERIFY(faint != QColor(Qt::white) && faint != PaletteColour(FigurePixel(15, 20, 30, 40)));
    // Panel point 120,140 is the ghost's (10, 28), which is also trunk. Black here shows that the
    // cross is drawn after the ghosts.
    QCOMPARE(shown.pixelColor(120, 140), QColor(Qt::black));  // the cross stays above

    // Neighbours that do not exist or hold no picture are left out.
    Button("Button1")->click();
    ShowFrame(4);  // frame 3 names no cell; frame 4 is the last
    QVERIFY(Panel()->Ghosts().empty());
    // Showing frame 4 reported its damaged cell. That is expected and would fail the test in
    // cleanup.
    dialogs->errors.clear();
    onion->setChecked(false);
}

void FrameWindowTest::zoomAndOnionSkinAreRemembered()
{
    Panel()->SetZoom(4);
    Child<QCheckBox>("CheckBox1")->setChecked(true);
    // The second editor is built while the first still exists, so the choices must be stored when
    // they are made and not when the editor closes.
    TFrameWindow again(*doc, *dialogs, *session, *pictures, mainWindow.get());
    QCOMPARE(again.Panel()->Zoom(), 4);
    QVERIFY(again.findChild<QCheckBox*>("CheckBox1")->isChecked());
    QCOMPARE(again.findChild<QComboBox*>("ComboBox1")->currentText(), QString("4x"));
}

// With the onion skin on, the edited cell's backdrop (index 0) lets the
// neighbour behind it show, as faint as the strength control says; off, the
// backdrop is drawn as before.
void FrameWindowTest::onionSkinShowsThroughTheCellsBackdrop()
{
    // Frames 0 and 1 show the 30 x 40 figure, frame 0 five pixels right of
    // frame 1.
    vkp::test::VkpBuilder b;
    b.AddCell(CellHeader{13, 0, 30, 40, 0}, FigureCellData(30, 40));
    b.AddFrame(Frame(0, 0, -5, -40));
    b.AddFrame(Frame(1, 0, -10, -40));
    Open(b, "overlap.vkp");
    ShowFrame(1);
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    const QPoint cellAt = Place().topLeft();
    QCOMPARE(cellAt, QPoint(110, 112));
    // A pixel where the edited figure has its backdrop and the neighbour its figure.
    QPoint through(-1, -1);
    // Frame 0 stands five pixels further right, so edited point x covers the neighbour's x - 5.
    // Column 10 is left out because 110 + 10 = 120 is the cross. The first match is (18, 2): just
    // outside the edited head, and at (13, 2) within the neighbour's. The break leaves only the
    // inner loop; the condition on through ends the outer one.
    for (int y = 1; y < 39 && through.x() < 0; ++y)
        for (int x = 6; x < 29; ++x)
            if (x != 10 && FigurePixel(x, y, 30, 40) == 0 && FigurePixel(x - 5, y, 30, 40) == 211) {
                through = QPoint(x, y);
                break;
            }
    QVERIFY(through.x() >= 0);
    const auto shownAt = [&] {
        return Panel()->grab().toImage().convertToFormat(QImage::Format_RGB32).pixelColor(cellAt + through);
    };
    QCOMPARE(shownAt(), PaletteColour(0));  // no onion skin: the backdrop as it is

    QCheckBox* onion = Child<QCheckBox>("CheckBox1");
    auto* strength = Child<QSlider>("TrackBar1");
    onion->setChecked(true);
    QVERIFY(Panel()->BackdropClear());
    const QColor figure = PaletteColour(211);
    // The sum of the differences in red, green and blue: enough to say which of two blends lies
    // nearer to the figure's colour.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    strength->setValue(strength->minimum());
    const QColor faint = shownAt();
    strength->setValue(strength->maximum());
    const QColor strong = shownAt();
    QVERIFY(faint != PaletteColour(0) && faint != QColor(Qt::white));
    // More strength must bring the point closer to the neighbour's full colour. Only the order is
    // compared, so a change to the slider's limits does not break the test.
    QVERIFY2(distance(strong, figure) < distance(faint, figure),
             qPrintable(faint.name() + " " + strong.name() + " " + figure.name()));
    // The figure of the edited cell itself stays whole.
    const QImage panel = Panel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(panel.pixelColor(cellAt + QPoint(15, 20)), PaletteColour(FigurePixel(15, 20, 30, 40)));

    // The strength is remembered with the onion skin.
    strength->setValue(60);
    TFrameWindow again(*doc, *dialogs, *session, *pictures, mainWindow.get());
    QCOMPARE(again.findChild<QSlider*>("TrackBar1")->value(), 60);
    // The slider counts in hundredths, so 60 becomes an opacity of 0.6.
    QCOMPARE(again.Panel()->GhostOpacity(), 0.6);
    QVERIFY(again.Panel()->BackdropClear());
    onion->setChecked(false);
    QVERIFY(!Panel()->BackdropClear());
    // With the onion skin off the backdrop is opaque again, though the strength set above is still
    // stored.
    QCOMPARE(shownAt(), PaletteColour(0));
}

// The two small buttons beside the heading walk the frames as Page Down and
// Page Up do: a changed frame is written as one edit, and neither end is
// passed (its button is off there).
void FrameWindowTest::theFrameButtonsWalkAsPageDownAndPageUp()
{
    const auto original = vkp::test::ReadFile(path);
    QPushButton* previous = Button("BitBtn5");
    QPushButton* next = Button("BitBtn6");
    // The buttons take no focus, so a click on them leaves the keyboard with the panel and the
    // arrow keys go on moving the next frame. The check after the first click relies on this.
    QCOMPARE(previous->focusPolicy(), Qt::NoFocus);
    ShowFrame(0);
    QVERIFY(!previous->isEnabled());
    QVERIFY(next->isEnabled());
    Panel()->setFocus();
    QTest::keyClick(Panel(), Qt::Key_Right);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(editor->Frame(), 1);
    QCOMPARE(editor->windowTitle(), QString("Frame Editor - Frame 1 - cell 1"));
    // Leaving frame 0 writes its nudge, X from -10 to -9, as a single edit that can be undone. The
    // frames passed afterwards are unchanged, so the count is still 1 at the end.
    QCOMPARE(session->History().Stack()->count(), 1);
    QCOMPARE(session->History().Stack()->undoText(), QString("Move frame 0"));
    QCOMPARE(doc->index.frames[0].x, -9);
    QCOMPARE(editor->focusWidget(), static_cast<QWidget*>(Panel()));
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(editor->Frame(), 4);
    QVERIFY(!next->isEnabled());
    // The click on the disabled button must do nothing: frame 4 is the last one.
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(editor->Frame(), 4);
    dialogs->errors.clear();  // frame 4's cell is damaged
    QTest::mouseClick(previous, Qt::LeftButton);
    QCOMPARE(editor->Frame(), 3);
    QCOMPARE(session->History().Stack()->count(), 1);  // unchanged frames write nothing
    Button("Button1")->click();
    // Cancel does not take back what walking has already written, so the move is undone through
    // the session. The file must then match its original bytes exactly.
    session->Undo();
    QCOMPARE(vkp::test::ReadFile(path), original);
}

// X and Y show any 32-bit number whole, with no part scrolled out of sight.
void FrameWindowTest::everyNumberShowsWholeInItsBox()
{
    ShowFrame(2);
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    for (const char* name : {"Edit12", "Edit13"}) {
        QLineEdit* box = Edit(name);
        // The two limits are the widest cases, with INT_MIN taking 11 characters including its
        // sign. Every other 32-bit number has no more characters than that.
        for (const std::int32_t n : {INT_MIN, INT_MAX}) {
            Type(box, EditNumberText(n));
            box->setCursorPosition(int(box->text().size()));
            // Scrolled, the cursor would stand at the box's right edge with
            // the first digits out of sight.
            QVERIFY2(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() >=
                         box->fontMetrics().horizontalAdvance(box->text()),
                     qPrintable(QString("%1: %2").arg(name, box->text())));
        }
    }
    Button("Button1")->click();
}

// The editor grows, up to the whole screen: the placement panel takes the
// room, the controls beside and below it move with their edges, and the
// panel at 1x stands in the middle of its box. It does not go below its
// designed size, and a new editor opens at the size and place it was left.
void FrameWindowTest::growsWithThePanelTakingTheRoomAndIsRemembered()
{
    const QSize designed(505, 360);
    QVERIFY(editor->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(!(editor->windowFlags() & Qt::WindowMinimizeButtonHint));
    QCOMPARE(editor->minimumSize(), designed);
    ShowFrame(0);
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    editor->resize(designed + QSize(300, 200));
    QTRY_COMPARE(editor->size(), designed + QSize(300, 200));
    // The window grew by 300 x 200 and the panel takes it all: 241 + 300 = 541 and 209 + 200 =
    // 409. Controls beside it move right by 300, those below move down by 200, and the buttons in
    // the lower right corner do both.
    QCOMPARE(Panel()->geometry(), QRect(8, 64, 541, 409));
    QCOMPARE(Edit("Edit13")->geometry(), QRect(556, 176, 89, 21));
    QCOMPARE(Child<QWidget>("Bevel1")->geometry(), QRect(652, 64, 129, 121));
    QCOMPARE(Button("BitBtn6")->geometry(), QRect(756, 28, 25, 25));
    QCOMPARE(Edit("Edit12")->geometry(), QRect(88, 482, 89, 21));
    QCOMPARE(Button("Button2")->geometry(), QRect(652, 520, 57, 25));
    QCOMPARE(Child<QWidget>("TrackBar1")->geometry(), QRect(216, 522, 97, 21));
    // Half of the added room goes on each side of the 1x panel, so the origin moves by 150 and
    // 100. The next check goes the other way, from the viewport point back to the panel pixel,
    // since dragging needs both to agree.
    QCOMPARE(Panel()->ViewportPoint(PlacementPanel::kOrigin), QPoint(120 + 150, 152 + 100));
    QCOMPARE(Panel()->PanelPixelAt(QPoint(120 + 150, 152 + 100)), PlacementPanel::kOrigin);

    // A request below the minimum is raised to the designed size, and every control is back at its
    // designed place.
    editor->resize(300, 200);
    QCOMPARE(editor->size(), designed);
    QCOMPARE(Panel()->geometry(), QRect(8, 64, 241, 209));
    QCOMPARE(Panel()->ViewportPoint(PlacementPanel::kOrigin), PlacementPanel::kOrigin);

    editor->resize(designed + QSize(100, 50));
    QTRY_COMPARE(editor->size(), designed + QSize(100, 50));
    Button("Button1")->click();
    TFrameWindow again(*doc, *dialogs, *session, *pictures, mainWindow.get());
    QCOMPARE(again.size(), designed + QSize(100, 50));
    // The size is right before the window is shown, but the panel gets its room only with the
    // layout, so the editor is shown and the panel's size waited for: 241 + 100 and 209 + 50.
    again.show();
    QTRY_COMPARE(again.Panel()->size(), QSize(341, 259));
    again.hide();
}

void FrameWindowTest::screenshot()
{
    ShowFrame(0);
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    const QString folder = QStringLiteral(VKP_BINARY_DIR) + "/screenshots";
    // The pictures are saved for people to look at and are not compared with anything; the test
    // fails only if drawing, saving or one of the checks between them does.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(editor->grab().save(folder + "/frame_editor.png"));
    Button("Button1")->click();

    // The demo file's sprites: zoomed to 4x, then with the onion skin.
    const std::filesystem::path demo = *dir / "sprites.vkp";
    // The example is copied to the test's own folder, so nothing done here can write to the one in
    // the source tree.
    std::filesystem::copy_file(VKP_SOURCE_DIR "/examples/demo.vkp", demo);
    doc->OpenDocument(demo);
    Panel()->SetZoom(4);
    ShowFrame(1);
    QVERIFY(editor->grab().save(folder + "/frame_editor_zoom4.png"));
    Button("Button1")->click();
    Panel()->SetZoom(3);
    Child<QCheckBox>("CheckBox1")->setChecked(true);
    ShowFrame(5);
    QCOMPARE(Panel()->Ghosts().size(), std::size_t(2));
    QVERIFY(editor->grab().save(folder + "/frame_editor_onion.png"));
    Button("Button1")->click();

    // Maximised at 8x, the neighbours showing through the cell's backdrop:
    // the frame whose neighbours overlap its cell the most.
    int most = 1;
    // Starting below zero lets frame 1 win even when no neighbour overlaps. Later frames must beat
    // the best so far, so a tie keeps the earlier frame. The first and last frames are skipped, as
    // they have only one neighbour.
    int mostOverlap = -1;
    for (int f = 1; f + 1 < doc->index.FrameCount(); ++f) {
        ShowFrame(f);
        int overlap = 0;
        for (const auto& ghost : Panel()->Ghosts()) {
            // Both rectangles are in panel pixels, so the zoom does not matter. Where they do not
            // meet, the intersection is empty and adds 0.
            const QRect shared = QRect(ghost.place, ghost.picture.size()) & Place();
            overlap += shared.width() * shared.height();
        }
        if (overlap > mostOverlap) std::tie(most, mostOverlap) = std::pair(f, overlap);
        Button("Button1")->click();
    }
    Panel()->SetZoom(8);
    ShowFrame(most);
    editor->showMaximized();
    // Maximising is carried out by the window system and may finish later, so the test waits until
    // the window has grown past its designed size before it grabs the picture.
    QTRY_VERIFY(editor->width() > 505 && editor->height() > 360);
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QVERIFY(Panel()->OriginInView());
    QVERIFY(editor->grab().save(folder + "/frame_editor_resized.png"));
    editor->showNormal();
}

// Provides main with a QApplication and runs the slots. The moc file has to be included because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(FrameWindowTest)
#include "frame_window_test.moc"
