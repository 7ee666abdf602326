// The cell commands that keep pictures right and sprites in place, through
// the dialogs seam: Change Image's "Keep indices / Map by colour / Cancel"
// about a picture whose palette a paint program reordered, and its three
// answers; Import All asking it once for all its pictures; the anchor
// question for a picture of another size, each answer leaving every frame's
// sprite drawn where it was, remembered for the next command; Trim
// Selected as one undo step that undoes byte for byte.
#include <QAction>
#include <QPoint>
#include <QUndoStack>
#include <QtTest>
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <tuple>
#include <vector>

#include "codec/cell_codec.h"
#include "core/bitmap_fixture.h"
#include "core/test_support.h"
#include "document/document_state.h"
#include "document/frame_placement.h"
#include "image/palette.h"
#include "scripted_dialogs.h"
#include "ui/cell_commands.h"
#include "ui/edit_history.h"
#include "ui/edit_session.h"
#include "ui/list_box.h"
#include "ui/list_lines_model.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using vkp::IndexedImage;

namespace {

QString Text(const fs::path& p) { return QString::fromStdString(p.string()); }

// A width x height picture of index 0 (top row first) with the 4 x 2 sprite
// {39, 20, 16, 17 / 17, 16, 20, 39} at column left, row top; indices whose
// colours the built-in palette holds once each.
IndexedImage Sprite(std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t top)
{
    static const std::uint8_t sprite[2][4] = {{39, 20, 16, 17}, {17, 16, 20, 39}};
    IndexedImage p{width, height, Bytes(static_cast<std::size_t>(width * height), 0)};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) p.indices[static_cast<std::size_t>((top + r) * width + left + c)] = sprite[r][c];
    return p;
}

IndexedImage Filled(std::int32_t width, std::int32_t height, std::uint8_t value)
{
    return {width, height, Bytes(static_cast<std::size_t>(width * height), value)};
}

// The bitmap file of picture, its colour table the given colours.
Bytes BitmapOf(const IndexedImage& p, const std::vector<vkp::Rgb>& colours)
{
    vkp::test::Picture bottomUp{p.width, p.height, {}};
    for (std::int32_t r = p.height - 1; r >= 0; --r)
        bottomUp.pixels.insert(bottomUp.pixels.end(), p.indices.begin() + r * p.width,
                               p.indices.begin() + (r + 1) * p.width);
    std::vector<std::array<std::uint8_t, 3>> table;
    for (const vkp::Rgb& c : colours) table.push_back({c.red, c.green, c.blue});
    return vkp::test::BitmapFileWithColours(bottomUp, table);
}

// The same with the built-in palette: no question about its colours.
Bytes BuiltInBitmapOf(const IndexedImage& p)
{
    std::vector<vkp::Rgb> colours;
    for (int i = 0; i < 256; ++i) colours.push_back(vkp::BuiltInColour(static_cast<std::uint8_t>(i)));
    return BitmapOf(p, colours);
}

// picture as a paint program may save it: the four sprite colours and the
// background at indices 3, 2, 1, 0 and 4 of a palette of their own. It
// shows what picture shows.
Bytes ReorderedBitmapOf(IndexedImage p)
{
    const std::uint8_t sprite[] = {17, 16, 20, 39};
    for (std::uint8_t& v : p.indices) {
        const auto* at = std::find(std::begin(sprite), std::end(sprite), v);
        v = at == std::end(sprite) ? 4 : static_cast<std::uint8_t>(at - std::begin(sprite));
    }
    std::vector<vkp::Rgb> colours;
    for (const std::uint8_t i : {17, 16, 20, 39, 0}) colours.push_back(vkp::BuiltInColour(i));
    return BitmapOf(p, colours);
}

vkp::FrameRecord Frame(std::int32_t id, std::int32_t cell, std::int32_t x, std::int32_t y)
{
    vkp::FrameRecord f;
    f.id = id;
    f.cell = cell;
    f.x = x;
    f.y = y;
    return f;
}

// A file of the given cells (id = position) and frames, opened with the
// cell commands over a cells list; what the session tells is kept.
struct Sprites {
    vkp::test::TempDir dir;
    fs::path file = dir / "sprites.vkp";
    vkp::DocumentState doc;
    ScriptedDialogs dialogs;
    EditSession session{doc};
    QWidget window;
    ListBox cells{&window};
    CellCommands commands{doc, dialogs, session, cells};
    QString status;
    QStringList failures;

    Sprites(const std::vector<IndexedImage>& pictures, const std::vector<vkp::FrameRecord>& frames)
    {
        vkp::test::VkpBuilder b;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const IndexedImage& p = pictures[i];
            const vkp::PixelRows rows{p.width, p.height, true, static_cast<std::size_t>(p.width), p.indices};
            const Bytes bytes = vkp::EncodePackedCell(vkp::PackCell(rows, static_cast<std::int32_t>(i), 0));
            b.AddCell(vkp::DecodeCellHeader(bytes.data()), Bytes(bytes.begin() + vkp::CellHeader::kSize, bytes.end()));
        }
        for (const vkp::FrameRecord& f : frames) b.AddFrame(f);
        vkp::test::WriteFile(file, b.Build());
        cells.SetLines(new ListLinesModel(doc, vkp::ListKind::Cells, &window));
        QObject::connect(&session, &EditSession::Status, &window, [this](const QString& s) { status = s; });
        QObject::connect(&session, &EditSession::Failed, &window, [this](const QString& m) { failures << m; });
        doc.OpenDocument(file);
    }

    Bytes FileBytes() const { return vkp::test::ReadFile(file); }
    int Steps() const { return session.History().Stack()->count(); }
    QAction* Action(const char* name) const
    {
        auto* action = commands.findChild<QAction*>(QString::fromLatin1(name));
        if (!action) qFatal("no %s", name);
        return action;
    }
    fs::path Write(const char* name, const Bytes& bytes) const
    {
        vkp::test::WriteFile(dir / name, bytes);
        return dir / name;
    }
    // Change Image on cell with the picture file at path.
    void Change(int cell, const fs::path& path)
    {
        cells.SetItemIndex(cell);
        dialogs.openAnswers.push_back(Text(path));
        Action("ChangeImage1")->trigger();
    }
    IndexedImage Picture(int cell) const
    {
        const Bytes data = doc.ReadCellData(cell);
        return vkp::UnpackCellToImage(vkp::LoadDecodeState(doc.index.cells[std::size_t(cell)], data), data);
    }
    // What frame f draws around the origin, placed as the frame editor
    // places it: each pixel other than the background 0 at its place.
    std::vector<std::tuple<std::int64_t, std::int64_t, std::uint8_t>> Drawn(int f) const
    {
        const vkp::FrameRecord& frame = doc.index.frames[std::size_t(f)];
        const vkp::CellHeader& cell = doc.index.cells[std::size_t(frame.cell)];
        const IndexedImage picture = Picture(frame.cell);
        const vkp::PixelRect place = vkp::CellPlace(frame.x, frame.y, cell.width, cell.height);
        std::vector<std::tuple<std::int64_t, std::int64_t, std::uint8_t>> drawn;
        for (std::int64_t r = 0; r < place.height; ++r)
            for (std::int64_t c = 0; c < place.width; ++c)
                if (const std::uint8_t v = picture.indices[std::size_t(r * place.width + c)]; v != 0)
                    drawn.emplace_back(place.left + c, place.top + r, v);
        return drawn;
    }
};

}  // namespace

class SpriteCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void keepOrMapQuestionAndItsThreeAnswers();
    void importAllAsksEachQuestionOnceForAllItsPictures();
    void anchorAnswersKeepEverySpriteInPlaceAndAreRemembered();
    void trimSelectedIsOneStepThatUndoesByteForByte();
};

void SpriteCommandsTest::keepOrMapQuestionAndItsThreeAnswers()
{
    const IndexedImage sprite = Sprite(4, 2, 0, 0);
    const struct {
        vkp::KeepOrMap answer;
        std::optional<Bytes> cell0;  // its pixels after; nothing: the file unchanged
        QString said;
    } cases[] = {
        {vkp::KeepOrMap::KeepIndices, Bytes{3, 2, 1, 0, 0, 1, 2, 3}, "the indices were kept"},
        {vkp::KeepOrMap::MapByColour, sprite.indices, "the indices were taken by colour: 4 indices were changed."},
        {vkp::KeepOrMap::Cancel, std::nullopt, "Change Image cancelled: sprites.vkp is unchanged."},
    };
    for (const auto& c : cases) {
        // Cell 0 is a blank of the same size, so no anchor question comes.
        Sprites s({Filled(4, 2, 5), sprite}, {Frame(0, 0, 10, 20)});
        const Bytes before = s.FileBytes();
        s.dialogs.keepOrMapAnswers.push_back(c.answer);
        s.Change(0, s.Write("reordered.bmp", ReorderedBitmapOf(sprite)));

        QCOMPARE(s.dialogs.keepOrMapQuestions.size(), std::size_t(1));
        QVERIFY2(s.dialogs.keepOrMapQuestions[0].question.startsWith(
                     QStringLiteral("reordered.bmp has a palette unlike the built-in one")),
                 qPrintable(s.dialogs.keepOrMapQuestions[0].question));
        QCOMPARE(s.dialogs.anchorQuestions.size(), std::size_t(0));
        QVERIFY2(s.status.contains(c.said), qPrintable(s.status));
        QVERIFY(s.failures.isEmpty());
        if (!c.cell0) {
            QCOMPARE(s.FileBytes(), before);
            QCOMPARE(s.Steps(), 0);
            continue;
        }
        QCOMPARE(s.Picture(0).indices, *c.cell0);
        QCOMPARE(s.Steps(), 1);
        if (c.answer == vkp::KeepOrMap::MapByColour)  // the sprite's own cell, byte for byte but its id
            QCOMPARE(s.doc.ReadCellData(0), s.doc.ReadCellData(1));
    }
}

void SpriteCommandsTest::importAllAsksEachQuestionOnceForAllItsPictures()
{
    // Cells 0 and 2 get the sprite reordered, cell 2 at 6 x 4 (2 x 2
    // larger): one palette question, one anchor question, one step.
    Sprites s({Filled(4, 2, 5), Sprite(4, 2, 0, 0), Filled(4, 2, 5)},
              {Frame(0, 2, 10, 20), Frame(1, 1, 0, 0), Frame(2, 2, -7, 3)});
    const Bytes before = s.FileBytes();
    const fs::path first = s.Write("pic_000.BMP", ReorderedBitmapOf(Sprite(4, 2, 0, 0)));
    s.Write("pic_002.BMP", ReorderedBitmapOf(Sprite(6, 4, 1, 2)));
    s.dialogs.saveAnswers.push_back(Text(first));
    s.dialogs.keepOrMapAnswers.push_back(vkp::KeepOrMap::MapByColour);
    s.dialogs.anchorAnswers.push_back(vkp::Anchor::BottomCentre);
    s.dialogs.questionAnswers.push_back(true);  // "Change them?"
    s.Action("ImportAll1")->trigger();

    QVERIFY2(s.failures.isEmpty(), qPrintable(s.failures.join('\n')));
    QCOMPARE(s.dialogs.keepOrMapQuestions.size(), std::size_t(1));
    QVERIFY2(s.dialogs.keepOrMapQuestions[0].question.startsWith(QStringLiteral("2 pictures have palettes unlike")),
             qPrintable(s.dialogs.keepOrMapQuestions[0].question));
    QCOMPARE(s.dialogs.anchorQuestions.size(), std::size_t(1));
    QVERIFY2(s.dialogs.anchorQuestions[0].question.startsWith(QStringLiteral("The picture is 2 x 2 pixels larger: ")),
             qPrintable(s.dialogs.anchorQuestions[0].question));
    QCOMPARE(s.dialogs.QuestionsAsked(), 1);  // "Change them?"
    QCOMPARE(s.dialogs.unscripted, 0);
    QCOMPARE(s.Steps(), 1);
    QCOMPARE(s.doc.ReadCellData(0), s.doc.ReadCellData(1));
    QCOMPARE(s.Picture(2).indices, Sprite(6, 4, 1, 2).indices);
    // Both frames of cell 2 moved by (-1, -2); the sprite stays where it was.
    QCOMPARE(s.doc.index.frames[0].x, 9);
    QCOMPARE(s.doc.index.frames[0].y, 18);
    QCOMPARE(s.doc.index.frames[2].x, -8);
    QCOMPARE(s.doc.index.frames[2].y, 1);
    QCOMPARE(s.doc.index.frames[1].x, 0);
    QVERIFY2(s.status.contains(QStringLiteral("Taken by colour: 9 indices changed in 2 pictures.")), qPrintable(s.status));
    QVERIFY2(s.status.contains(QStringLiteral("2 frames were moved to keep the sprite's bottom centre where it was.")),
             qPrintable(s.status));
    s.session.Undo();
    QCOMPARE(s.FileBytes(), before);
}

void SpriteCommandsTest::anchorAnswersKeepEverySpriteInPlaceAndAreRemembered()
{
    // The 4 x 2 sprite in a cell of 8 x 7 where the answer keeps it: the
    // cell grows from the sprite alone to that, or shrinks from it to the
    // sprite alone.
    const struct {
        std::optional<vkp::Anchor> answer;
        QPoint grown;   // where the sprite sits in the 8 x 7 picture that replaces it
        QPoint shrunk;  // where it sits in the 8 x 7 cell that the sprite alone replaces
    } cases[] = {
        {vkp::Anchor::BottomCentre, {2, 5}, {2, 5}},
        {vkp::Anchor::Centre, {2, 3}, {2, 2}},
        {vkp::Anchor::TopLeft, {0, 0}, {0, 0}},
        {vkp::Anchor::None, {0, 0}, {0, 0}},
        {std::nullopt, {1, 1}, {1, 1}},  // cancelled: nothing written
    };
    for (const auto& c : cases) {
        for (const bool grow : {true, false}) {
            const QPoint at = grow ? c.grown : c.shrunk;
            const IndexedImage small = Sprite(4, 2, 0, 0);
            const IndexedImage large = Sprite(8, 7, at.x(), at.y());
            // Frames 0 and 1 use cell 0, frame 2 another cell.
            Sprites s({grow ? small : large, small}, {Frame(0, 0, 10, 20), Frame(1, 0, -30, 7), Frame(2, 1, 5, 5)});
            const Bytes before = s.FileBytes();
            const auto drawn = std::vector{s.Drawn(0), s.Drawn(1), s.Drawn(2)};
            const vkp::FrameRecord other = s.doc.index.frames[2];
            const fs::path picture = s.Write("new.bmp", BuiltInBitmapOf(grow ? large : small));
            s.dialogs.anchorAnswers.push_back(c.answer);
            s.Change(0, picture);

            const QString what = QStringLiteral("%1, %2").arg(c.answer ? vkp::AnchorName(*c.answer).data() : "cancel",
                                                               grow ? "growing" : "shrinking");
            QCOMPARE(s.dialogs.anchorQuestions.size(), std::size_t(1));
            QVERIFY2(s.dialogs.anchorQuestions[0].question.startsWith(
                         grow ? QStringLiteral("The picture is 4 x 5 pixels larger: keep the sprite's bottom centre")
                              : QStringLiteral("The picture is 4 x 5 pixels smaller: keep the sprite's bottom centre")),
                     qPrintable(what));
            QVERIFY2(s.failures.isEmpty(), qPrintable(what));
            if (!c.answer) {
                QCOMPARE(s.FileBytes(), before);
                QCOMPARE(s.status, QStringLiteral("Change Image cancelled: sprites.vkp is unchanged."));
                continue;
            }
            QCOMPARE(s.Steps(), 1);
            for (int f = 0; f < 3; ++f) QVERIFY2(s.Drawn(f) == drawn[std::size_t(f)], qPrintable(what));
            QCOMPARE(s.doc.index.frames[2], other);
            const Bytes after = s.FileBytes();
            s.session.Undo();
            QCOMPARE(s.FileBytes(), before);

            // The answer stands for the next command: no question, the same file.
            s.Change(0, picture);
            QCOMPARE(s.dialogs.anchorQuestions.size(), std::size_t(1));
            QCOMPARE(s.FileBytes(), after);
        }
    }
}

void SpriteCommandsTest::trimSelectedIsOneStepThatUndoesByteForByte()
{
    // Cells 0 and 3 have a border to trim, 1 is tight, 2 all background.
    Sprites s({Sprite(8, 7, 2, 5), Sprite(4, 2, 0, 0), Filled(3, 3, 0), Sprite(7, 4, 1, 1)},
              {Frame(0, 0, 10, 20), Frame(1, 3, -5, -6), Frame(2, 1, 0, 0), Frame(3, 0, 100, -100)});
    const Bytes before = s.FileBytes();
    std::vector<std::vector<std::tuple<std::int64_t, std::int64_t, std::uint8_t>>> drawn;
    for (int f = 0; f < 4; ++f) drawn.push_back(s.Drawn(f));
    s.cells.SelectRows({0, 1, 2, 3}, 0);
    s.Action("TrimSelected1")->trigger();

    QVERIFY2(s.failures.isEmpty(), qPrintable(s.failures.join('\n')));
    QCOMPARE(s.Steps(), 1);
    QCOMPARE(s.status, QStringLiteral("Trim Selected: 2 cells and 3 frames changed. Ctrl+Z undoes it. 3 frames were "
                                      "moved to keep the sprites where they were. Cell 1 is left as it is: it has no "
                                      "border line made only of the background index 0 (1 more of the cells named is "
                                      "left as they are too)."));
    for (const int cell : {0, 3}) QCOMPARE(s.Picture(cell).indices, Sprite(4, 2, 0, 0).indices);
    for (int f = 0; f < 4; ++f) QVERIFY2(s.Drawn(f) == drawn[std::size_t(f)], qPrintable(QString::number(f)));
    const Bytes after = s.FileBytes();
    s.session.Undo();
    QCOMPARE(s.FileBytes(), before);
    s.session.Redo();
    QCOMPARE(s.FileBytes(), after);

    // Nothing to trim: said, nothing written.
    s.cells.SelectRows({2}, 2);
    s.Action("TrimSelected1")->trigger();
    QCOMPARE(s.status, QStringLiteral("Trim Selected: nothing was trimmed. Cell 2 is left as it is: it holds only "
                                      "the background index 0."));
    QCOMPARE(s.FileBytes(), after);
    QCOMPARE(s.Steps(), 1);

    // Off for a read-only file, and writing nothing when called directly.
    s.doc.OpenDocument(s.file, vkp::OpenMode::ReadOnly);
    QVERIFY(!s.Action("TrimSelected1")->isEnabled());
    s.cells.SelectRows({0}, 0);
    s.commands.TrimSelected();
    QCOMPARE(s.FileBytes(), after);
}

QTEST_MAIN(SpriteCommandsTest)
#include "sprite_commands_test.moc"
