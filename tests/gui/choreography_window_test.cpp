// The choreography viewer, driven through its own widgets on the offscreen
// platform, over a small VKP file built for the test.
#include <QDir>
#include <QFontInfo>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "document/document_state.h"
#include "core/test_support.h"
#include "ui/choreography_window.h"

namespace {

using vkp::ChoreographyHeader;

// A payload of size / 4 - 7 words whose 16-bit values start with the given ones.
std::vector<std::uint8_t> Payload(std::int32_t size, const std::vector<std::int16_t>& values)
{
    // For a size of 120 this is 23 words, or 92 bytes, with room for 46 values; those not given
    // stay zero. The size must be at least 28, as a smaller one makes the count negative.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size / 4 - 7) * 4, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(values[i]);
        // Low byte first: -12 is 0xFFF4 and is stored as F4 FF. More values than the payload can
        // hold make at() throw.
        bytes.at(2 * i) = static_cast<std::uint8_t>(v);
        bytes.at(2 * i + 1) = static_cast<std::uint8_t>(v >> 8);
    }
    return bytes;
}

ChoreographyHeader Record(std::int32_t id, std::int32_t size, std::int32_t columns)
{
    ChoreographyHeader h;
    h.id = id;
    h.size = size;
    h.opaque = {0x10, 0x20, 1, 2, 3};
    h.columns = columns;
    return h;
}

// Records: 0 has four rows of four; 1 two rows of five; 2 no columns; 3 one
// row of thirty four-character values; 4 a larger grid.
vkp::test::VkpBuilder DemoArchive()
{
    vkp::test::VkpBuilder b;
    b.AddEmptyCell(0);
    // The 99 is the seventeenth value, just past the four rows of four, so a viewer that reads too
    // far would show it.
    b.AddChoreography(Record(0, 120, 4),
                      Payload(120, {7, -12, 100, -1000, 1, 2, 3, 4, -1, 0, 32767, -32768, 10, 20, 30, 40, 99}));
    // Eighteen values would fill three rows of five, but only two rows are expected, which tests
    // where the viewer stops.
    std::vector<std::int16_t> counting(18);
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::int16_t>(i + 1);
    b.AddChoreography(Record(1, 100, 5), Payload(100, counting));
    // The payload has values, so an empty grid can only come from the zero columns.
    b.AddChoreography(Record(2, 120, 0), Payload(120, {1, 2, 3}));
    // 1000 to 1029, so each value fills its four characters and the row has no blanks.
    std::vector<std::int16_t> wide(30);
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::int16_t>(1000 + i);
    b.AddChoreography(Record(3, 176, 30), Payload(176, wide));
    std::vector<std::int16_t> steps(286);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const int k = static_cast<int>(i);
        // The first of each eleven values is its row number, so 22 gives 2. The others spread from
        // -40 to 140: 1 gives 37 - 40 = -3.
        steps[i] = static_cast<std::int16_t>(k % 11 == 0 ? k / 11 : (k * 37) % 181 - 40);
    }
    b.AddChoreography(Record(4, 628, 11), Payload(628, steps));
    return b;
}

}  // namespace

// Each test gets a new document, main window and viewer from init. The main window is a plain
// widget, there to show whether the viewer disables it and enables it again.
class ChoreographyWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void placesEveryComponent();
    void showsGridAndDisablesMainWindow();
    void okClosesAndEnablesMainWindow();
    void nextRecordClearsAndRefills();
    void columnsZeroOpensEmptyGrid();
    void longRowIsShownWhole();
    void windowCloseActsAsOk();
    void screenshot();

private:
    // Looked up by object name at each call, since every test has a new viewer.
    QListWidget* ListBox1() const { return viewer->findChild<QListWidget*>("ListBox1"); }
    QPushButton* Button1() const { return viewer->findChild<QPushButton*>("Button1"); }
    // The text is taken untrimmed, because the blanks that line up the columns are part of what is
    // tested.
    QStringList Lines() const
    {
        QStringList lines;
        for (int i = 0; i < ListBox1()->count(); ++i) lines << ListBox1()->item(i)->text();
        return lines;
    }
    void Show(int record)
    {
        viewer->ShowChoreography(record);
    }

    std::unique_ptr<vkp::test::TempDir> dir;
    std::unique_ptr<vkp::DocumentState> doc;
    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<TForm2> viewer;
};

void ChoreographyWindowTest::init()
{
    // Replaces the previous test's folder, which is removed at this point; cleanup leaves it in
    // place, and the last one goes with the test object.
    dir = std::make_unique<vkp::test::TempDir>();
    doc = std::make_unique<vkp::DocumentState>();
    const auto path = *dir / "demo.vkp";
    vkp::test::WriteFile(path, DemoArchive().Build());
    doc->OpenDocument(path);
    mainWindow = std::make_unique<QWidget>();
    mainWindow->resize(300, 200);
    mainWindow->show();
    viewer = std::make_unique<TForm2>(*doc, mainWindow.get(), mainWindow.get());
}

void ChoreographyWindowTest::cleanup()
{
    // The viewer was given the document and the main window, so it has to go before both.
    viewer.reset();
    mainWindow.reset();
    doc.reset();
}

void ChoreographyWindowTest::placesEveryComponent()
{
    QCOMPARE(viewer->objectName(), QString("Form2"));
    QCOMPARE(viewer->windowTitle(), QString("Ziru Edit"));
    QCOMPARE(viewer->pos(), QPoint(10, 137));
    QVERIFY(!(viewer->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(ListBox1()->geometry(), QRect(16, 24, 745, 225));
    QCOMPARE(Button1()->geometry(), QRect(704, 264, 57, 25));
    QCOMPARE(Button1()->text(), QString("OK"));
    // QFontInfo tells of the font really in use, which may differ from the one asked for.
    QVERIFY(QFontInfo(ListBox1()->font()).fixedPitch());
    QCOMPARE(QFontInfo(ListBox1()->font()).pixelSize(), 11);
    QVERIFY(!viewer->isVisible());
}

void ChoreographyWindowTest::showsGridAndDisablesMainWindow()
{
    Show(0);
    QVERIFY(viewer->isVisible());
    // The viewer must stay enabled while the main window is not, or its OK button could not be
    // pressed.
    QVERIFY(viewer->isEnabled());
    QVERIFY(!mainWindow->isEnabled());
    // Each value is padded on the left to four characters and never cut, with no separator: 100
    // and -1000 join as " 100-1000", and 32767 takes five.
    const QStringList expected = {"   7 -12 100-1000", "   1   2   3   4", "  -1   032767-32768", "  10  20  30  40"};
    QCOMPARE(Lines(), expected);
    QCOMPARE(ListBox1()->visualItemRect(ListBox1()->item(1)).height(), 13);
    QCOMPARE(viewer->focusWidget(), static_cast<QWidget*>(Button1()));  // first in the tab order
    QVERIFY(ListBox1()->focusPolicy() & Qt::TabFocus);
}

void ChoreographyWindowTest::okClosesAndEnablesMainWindow()
{
    Show(0);
    QTest::mouseClick(Button1(), Qt::LeftButton);
    QVERIFY(!viewer->isVisible());
    QVERIFY(mainWindow->isEnabled());
    QCOMPARE(ListBox1()->count(), 4);  // kept until the next show
}

void ChoreographyWindowTest::nextRecordClearsAndRefills()
{
    Show(0);
    Button1()->click();
    Show(1);
    // OK enabled the main window, so the second show has to disable it again.
    QVERIFY(!mainWindow->isEnabled());
    const QStringList expected = {"   1   2   3   4   5", "   6   7   8   9  10"};  // the 11th value is left over
    QCOMPARE(Lines(), expected);
}

void ChoreographyWindowTest::columnsZeroOpensEmptyGrid()
{
    Show(0);
    Button1()->click();
    Show(2);
    QVERIFY(viewer->isVisible());
    QVERIFY(!mainWindow->isEnabled());
    QCOMPARE(ListBox1()->count(), 0);
    // OK must still work with nothing listed, or the main window would stay disabled.
    Button1()->click();
    QVERIFY(mainWindow->isEnabled());
}

void ChoreographyWindowTest::longRowIsShownWhole()
{
    Show(3);
    QCOMPARE(ListBox1()->count(), 1);
    const QString row = ListBox1()->item(0)->text();
    // Thirty values of four characters each, so nothing was cut off or wrapped.
    QCOMPARE(row.size(), 120);
    QVERIFY(row.startsWith("100010011002"));
    QVERIFY(row.endsWith("1029"));
    // The scroll range depends on the size the list has on screen, so the window must be shown
    // before it is read.
    QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
    QVERIFY(ListBox1()->horizontalScrollBar()->maximum() > 0);  // reachable by scrolling
}

void ChoreographyWindowTest::windowCloseActsAsOk()
{
    Show(0);
    // The title bar offers no close button, but a close request can still arrive, and it must not
    // leave the main window disabled.
    viewer->close();  // as the window manager would
    QVERIFY(!viewer->isVisible());
    QVERIFY(mainWindow->isEnabled());
}

void ChoreographyWindowTest::screenshot()
{
    Show(4);
    // Thirteen rows of eleven use 143 of the 286 values set.
    QCOMPARE(ListBox1()->count(), 13);
    QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
    const QString folder = QStringLiteral(VKP_BINARY_DIR) + "/screenshots";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(viewer->grab().save(folder + "/choreography.png"));
}

QTEST_MAIN(ChoreographyWindowTest)
#include "choreography_window_test.moc"
