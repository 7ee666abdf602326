// The real file dialogs as the windows ask for them: the filter text a user
// sees, the patterns that choose the files, the preset name, and the answers.
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <climits>
#include <functional>

#include "core/test_support.h"
#include "ui/picture_texts.h"
#include "ui/preferences_dialog.h"
#include "ui/shift_dialog.h"
#include "ui/user_dialogs.h"

namespace {

// Paths go into the dialogs and into the expected answers through this one conversion, so both
// sides of a comparison are spelled alike.
QString Text(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Runs check on the modal dialog once it is up, then answers it.
template <typename Dialog>
void WhenShown(const std::function<void(Dialog&)>& check)
{
    // The zero timer can't fire until an event loop runs, and that is the loop the modal dialog
    // starts inside the call under test. WhenShown therefore has to come before that call. The
    // check is captured by value because WhenShown has returned by the time it runs. What the
    // check itself holds by reference must live until the dialog call is over.
    QTimer::singleShot(0, [check] {
        // The cast gives null for a widget of another class, so a check never handles a dialog of
        // the wrong type.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            qWarning("no dialog is shown");
            QApplication::activeModalWidget()->close();
            return;
        }
        // The check has to end the dialog itself, by accept, reject, a click or a key. Until it
        // does, the call under test stays blocked in the dialog's loop.
        check(*dialog);
    });
}

}  // namespace

// QtTest runs the private slots as test functions, so a new test must be declared there to be run
// at all. QCOMPARE and QVERIFY leave just the function they stand in when they fail. For that
// reason the lambdas below record what they see, and the slot compares it after the dialog call
// has returned.
class UserDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void openDialogShowsTheDescriptionAndMatchesThePatterns();
    void pictureDialogNamesEachFilterAndListsPicturesOfAnyCase();
    void cancelledDialogAnswersNothing();
    void saveDialogStartsOnThePresetName();
    void saveDialogOffersSeveralTypesAndTellsTheOneChosen();
    void chooseDialogNamesItsButtonAndTakesATypedName();
    void errorBoxCarriesTitleAndMessage();
    void proceedQuestionOffersItsButtonAndCancel();
    void shiftDialogAnswersTheTypedMoveOrNothing();
    void keepOrMapQuestionAnswersByItsButtons();
    void anchorQuestionAnswersByItsButtons();
    void choiceQuestionTellsTheButtonOrNone();
    void preferencesDialogShowsAndAnswersTheProgram();
};

void UserDialogsTest::openDialogShowsTheDescriptionAndMatchesThePatterns()
{
    // The two forms a filter may take. Without a bar, the text is shown whole and the pattern
    // comes from its parentheses. With a bar, the part before it is shown and the part after it
    // matches: "Bitmap Images (*.bmp)|*bmp" shows "Bitmap Images (*.bmp)" but filters by "*bmp".
    const struct {
        QString filter;
        QString shown;
        QStringList patterns;
    } cases[] = {
        {"VKP Files (*.vkp)", "VKP Files (*.vkp)", {"*.vkp"}},
        {"Bitmap Images (*.bmp)|*bmp", "Bitmap Images (*.bmp)", {"*bmp"}},
    };
    vkp::test::TempDir dir;
    // "picked" matches neither *.vkp nor *bmp, so the answer also proves that a typed name is
    // taken even if the filter would not list it.
    vkp::test::WriteFile(dir / "picked", std::vector<std::uint8_t>{1});
    for (const auto& c : cases) {
        QtUserDialogs dialogs;
        QString shown, title;
        QStringList patterns;
        WhenShown<QFileDialog>([&](QFileDialog& dialog) {
            title = dialog.windowTitle();
            // "fileTypeCombo" and "fileNameEdit" are object names inside Qt's own file dialog.
            // These lookups depend on that dialog being used, since a native platform dialog has
            // no such child widgets.
            shown = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
            // The model holds the bare patterns that really select the files, while the dialog's
            // own nameFilters() would give the filter strings with their descriptions.
            patterns = dialog.findChild<QFileSystemModel*>()->nameFilters();
            // The bare name typed next is resolved against this directory, which makes the answer
            // dir/picked.
            dialog.setDirectory(Text(dir.Path()));
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("picked"));
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        const auto chosen = dialogs.OpenFileName(nullptr, QStringLiteral("Pick one"), c.filter);
        QCOMPARE(title, QStringLiteral("Pick one"));
        QCOMPARE(shown, c.shown);
        QCOMPARE(patterns, c.patterns);
        QCOMPARE(chosen, std::optional<QString>(Text(dir / "picked")));
    }
}

// The picture dialog's two filters, each with its name; the first lists
// exported ".BMP" files as well as ".bmp" and ".png", and nothing else.
void UserDialogsTest::pictureDialogNamesEachFilterAndListsPicturesOfAnyCase()
{
    // The set holds an upper-case extension, both picture types, and one file that must stay out
    // of the list.
    vkp::test::TempDir dir;
    for (const char* name : {"s_000.BMP", "s_001.bmp", "s_002.png", "notes.txt"})
        vkp::test::WriteFile(dir / name, std::vector<std::uint8_t>{1});
    QtUserDialogs dialogs;
    QStringList names, listed;
    bool loaded = false;
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        for (int i = 0; i < types->count(); ++i) names << types->itemText(i);
        dialog.setDirectory(Text(dir.Path()));
        auto* model = dialog.findChild<QFileSystemModel*>();
        const QModelIndex root = model->index(Text(dir.Path()));
        // The file system model reads a folder in the background and has no rows at first.
        // qWaitFor keeps events running until rows have come and nothing is left to fetch, or
        // gives false on its timeout, which the QVERIFY on loaded reports.
        loaded = QTest::qWaitFor([&] { return model->rowCount(root) > 0 && !model->canFetchMore(root); });
        // Entries may arrive in several batches, so a little more time lets late ones in before
        // the rows are counted.
        QTest::qWait(50);
        for (int i = 0; i < model->rowCount(root); ++i) listed << model->index(i, 0, root).data().toString();
        // The listing is what is tested here, so the dialog is cancelled and its answer ignored.
        dialog.reject();
    });
    dialogs.OpenFileName(nullptr, QStringLiteral("Change Image"), vkp::kPictureFilter + QStringLiteral(";;All Files (*)"));
    QVERIFY(loaded);
    // Both entries appear without the patterns that select files: "All Files (*)" is shown as "All
    // Files". A lone "VKP Files (*.vkp)" keeps its pattern in the open dialog's test.
    QCOMPARE(names, QStringList({"Pictures (*.bmp *.png)", "All Files"}));
    listed.sort();
    QCOMPARE(listed, QStringList({"s_000.BMP", "s_001.bmp", "s_002.png"}));
}

void UserDialogsTest::cancelledDialogAnswersNothing()
{
    QtUserDialogs dialogs;
    WhenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    QCOMPARE(dialogs.OpenFileName(nullptr, QString(), QStringLiteral("VKP Files (*.vkp)")), std::nullopt);
    // The timer fires once, so the second dialog needs a check of its own.
    WhenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    QCOMPARE(dialogs.SaveFileName(nullptr, QString(), QStringLiteral("Bitmap Files (*.bmp)"), QString()),
             std::nullopt);
}

void UserDialogsTest::saveDialogStartsOnThePresetName()
{
    vkp::test::TempDir dir;
    const QString preset = Text(dir / "sprites.bmp");
    vkp::test::WriteFile(dir / "sprites.bmp", std::vector<std::uint8_t>{1});  // there already: no question asked
    QtUserDialogs dialogs;
    QFileDialog::Options options;
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        options = dialog.options();
        // Nothing is typed before accepting, so the answer can come only from the preset.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    const auto chosen = dialogs.SaveFileName(nullptr, QString(), QStringLiteral("Bitmap Files (*.bmp)"), preset);
    // With confirmation on, accepting an existing name would bring up a second modal box, which
    // nothing in this test answers.
    QVERIFY(options.testFlag(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(chosen, std::optional<QString>(preset));
}

// The dialog of a command that reads what it is given (Import All): its
// button says what is done, not "Save", and a name that no file has is
// taken as it is.
void UserDialogsTest::chooseDialogNamesItsButtonAndTakesATypedName()
{
    vkp::test::TempDir dir;
    QtUserDialogs dialogs;
    QString button;
    QStringList filters;
    QFileDialog::Options options;
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        button = dialog.labelText(QFileDialog::Accept);
        // These are the full filter strings, including the patterns that the combo box leaves out,
        // so the hiding is checked separately through the option.
        filters = dialog.nameFilters();
        options = dialog.options();
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    // The name Extract All was given, which no file has.
    const auto chosen = dialogs.ChooseFileName(nullptr, QStringLiteral("Import All Pictures Named Like..."),
                                               vkp::kPictureFilter, Text(dir / "all.bmp"), QStringLiteral("Import"));
    QCOMPARE(button, QStringLiteral("Import"));
    // Shown as the picture dialog shows it: the description, the patterns
    // that choose the files hidden.
    QCOMPARE(filters, QStringList{QStringLiteral("Pictures (*.bmp *.png) (*bmp *png)")});
    QVERIFY(options.testFlag(QFileDialog::HideNameFilterDetails));
    QVERIFY(options.testFlag(QFileDialog::DontConfirmOverwrite));
    // A missing answer becomes "(none)", so a failure prints two readable strings.
    QCOMPARE(chosen.value_or(QStringLiteral("(none)")), Text(dir / "all.bmp"));
}

void UserDialogsTest::saveDialogOffersSeveralTypesAndTellsTheOneChosen()
{
    vkp::test::TempDir dir;
    const QString preset = Text(dir / "sprites.png");
    const QString filters = QStringLiteral("Bitmap Files (*.bmp);;PNG Files (*.png)");
    QtUserDialogs dialogs;
    // The dialog is left once on the type it starts with and once on the other, to show that the
    // answer follows the user's choice and not the starting value.
    for (const QString& leftOn : {QStringLiteral("PNG Files (*.png)"), QStringLiteral("Bitmap Files (*.bmp)")}) {
        QString shownFirst;
        WhenShown<QFileDialog>([&](QFileDialog& dialog) {
            // Read before the type is changed below, as it has to show what the dialog opened on.
            shownFirst = dialog.selectedNameFilter();
            dialog.selectNameFilter(leftOn);
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("out"));
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        // This variable works both ways: it goes in as the type to start on and comes back as the
        // type left on. In the second pass it goes in as PNG and must return as Bitmap.
        QString selected = QStringLiteral("PNG Files (*.png)");
        const auto chosen = dialogs.SaveFileName(nullptr, QString(), filters, preset, &selected);
        QCOMPARE(shownFirst, QStringLiteral("PNG Files (*.png)"));
        // Only the presence of a name is required. The test does not fix what becomes of "out",
        // which was typed without an extension.
        QVERIFY(chosen.has_value());
        QCOMPARE(selected, leftOn);
    }
}

void UserDialogsTest::errorBoxCarriesTitleAndMessage()
{
    QtUserDialogs dialogs;
    QString title, text;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        box.accept();
    });
    dialogs.ShowError(nullptr, QStringLiteral("VKP Editor 0.3"), QStringLiteral("Could not open x.vkp."));
    QCOMPARE(title, QStringLiteral("VKP Editor 0.3"));
    QCOMPARE(text, QStringLiteral("Could not open x.vkp."));
}

void UserDialogsTest::proceedQuestionOffersItsButtonAndCancel()
{
    QtUserDialogs dialogs;
    for (const bool proceed : {true, false}) {
        QStringList buttons;
        QString fallback;
        WhenShown<QMessageBox>([&](QMessageBox& box) {
            // Captions can carry "&" marks for keyboard shortcuts, which are taken out so that the
            // plain words can be compared.
            for (QAbstractButton* b : box.buttons()) buttons << b->text().remove(QLatin1Char('&'));
            if (box.defaultButton()) fallback = box.defaultButton()->text().remove(QLatin1Char('&'));
            // The comparison picks one of the two buttons. With proceed true it clicks the one
            // reading "Overwrite"; with proceed false it clicks the one that does not, which is
            // Cancel.
            for (QAbstractButton* b : box.buttons())
                if ((b->text() == QStringLiteral("Overwrite")) == proceed) b->click();
        });
        const bool answer = dialogs.AskToProceed(nullptr, QStringLiteral("VKP Editor 0.3"),
                                                 QStringLiteral("3 files exist."), QStringLiteral("Overwrite"));
        QCOMPARE(answer, proceed);
        // The order of buttons in a message box depends on the platform, so they are sorted, and
        // the expected lists in these tests are written in sorted order.
        buttons.sort();
        QCOMPARE(buttons, QStringList({"Cancel", "Overwrite"}));
        QCOMPARE(fallback, QStringLiteral("Cancel"));  // Enter does not overwrite
    }
}

// The numbers typed as a user types them: DX has the focus, Enter accepts,
// Escape cancels. The whole signed 32-bit range is accepted.
void UserDialogsTest::shiftDialogAnswersTheTypedMoveOrNothing()
{
    QtUserDialogs dialogs;
    QString title;
    QString focused;
    WhenShown<ShiftDialog>([&](ShiftDialog& dialog) {
        title = dialog.windowTitle();
        if (dialog.focusWidget()) focused = dialog.focusWidget()->objectName();
        auto* dx = dialog.findChild<QSpinBox*>(QStringLiteral("DxBox"));
        auto* dy = dialog.findChild<QSpinBox*>(QStringLiteral("DyBox"));
        // Selecting the old value first makes the typed digits replace it instead of joining it.
        dx->selectAll();
        QTest::keyClicks(dx, QStringLiteral("-7"));
        dy->selectAll();
        // The lowest int shows that the box's range does not cut the number off. A narrower
        // minimum would refuse some of these keys.
        QTest::keyClicks(dy, QStringLiteral("-2147483648"));
        QTest::keyClick(dy, Qt::Key_Return);
    });
    const auto moved = dialogs.AskShift(nullptr, QStringLiteral("Shift Selected"));
    QVERIFY(moved.has_value());
    QCOMPARE(moved->dx, -7);
    QCOMPARE(moved->dy, INT_MIN);
    QCOMPARE(title, QStringLiteral("Shift Selected"));
    QCOMPARE(focused, QStringLiteral("DxBox"));

    WhenShown<ShiftDialog>([](ShiftDialog& dialog) {
        auto* dx = dialog.findChild<QSpinBox*>(QStringLiteral("DxBox"));
        // A value is typed before Escape, so the empty answer shows that cancelling drops an edit
        // already made.
        QTest::keyClicks(dx, QStringLiteral("5"));
        QTest::keyClick(dx, Qt::Key_Escape);
    });
    QVERIFY(!dialogs.AskShift(nullptr, QStringLiteral("Shift Selected")).has_value());
}

// Clicks the button captioned caption (Escape when it is empty) and
// records every caption and the default one.
void ClickWhenShown(const QString& caption, QStringList& buttons, QString& fallback)
{
    // The caption is copied because the box is shown after this function has returned, when a
    // temporary passed in would be gone. The two result variables are held by reference and must
    // outlive the dialog call.
    WhenShown<QMessageBox>([&buttons, &fallback, caption](QMessageBox& box) {
        buttons.clear();
        for (QAbstractButton* b : box.buttons()) buttons << b->text().remove(QLatin1Char('&'));
        if (box.defaultButton()) fallback = box.defaultButton()->text().remove(QLatin1Char('&'));
        if (caption.isEmpty()) {
            QTest::keyClick(&box, Qt::Key_Escape);
            return;
        }
        // A caption that no button has clicks nothing and leaves the box open, so the captions in
        // the case tables must match exactly once the "&" is removed.
        for (QAbstractButton* b : box.buttons())
            if (b->text().remove(QLatin1Char('&')) == caption) b->click();
    });
}

void UserDialogsTest::keepOrMapQuestionAnswersByItsButtons()
{
    QtUserDialogs dialogs;
    // The empty caption stands for Escape, which must give the same answer as the Cancel button.
    const std::pair<QString, vkp::KeepOrMap> cases[] = {
        {"Keep Indices", vkp::KeepOrMap::KeepIndices},
        {"Map by Colour", vkp::KeepOrMap::MapByColour},
        {"Cancel", vkp::KeepOrMap::Cancel},
        {"", vkp::KeepOrMap::Cancel},
    };
    for (const auto& [caption, expected] : cases) {
        QStringList buttons;
        QString fallback;
        ClickWhenShown(caption, buttons, fallback);
        QVERIFY(dialogs.AskKeepOrMap(nullptr, QStringLiteral("VKP Editor 0.3"), QStringLiteral("Map?")) == expected);
        buttons.sort();
        QCOMPARE(buttons, QStringList({"Cancel", "Keep Indices", "Map by Colour"}));
        QCOMPARE(fallback, QStringLiteral("Map by Colour"));
    }
}

void UserDialogsTest::anchorQuestionAnswersByItsButtons()
{
    QtUserDialogs dialogs;
    // "Don't Move Frames" is a real answer, Anchor::None, while Cancel and Escape give no answer
    // at all. Callers can tell the two apart, so they must not be merged.
    const std::pair<QString, std::optional<vkp::Anchor>> cases[] = {
        {"Bottom Centre", vkp::Anchor::BottomCentre}, {"Top-Left", vkp::Anchor::TopLeft},
        {"Centre", vkp::Anchor::Centre},              {"Don't Move Frames", vkp::Anchor::None},
        {"Cancel", std::nullopt},                     {"", std::nullopt},
    };
    for (const auto& [caption, expected] : cases) {
        QStringList buttons;
        QString fallback;
        ClickWhenShown(caption, buttons, fallback);
        QVERIFY(dialogs.AskAnchor(nullptr, QStringLiteral("VKP Editor 0.3"), QStringLiteral("Keep?")) == expected);
        buttons.sort();
        QCOMPARE(buttons, QStringList({"Bottom Centre", "Cancel", "Centre", "Don't Move Frames", "Top-Left"}));
        QCOMPARE(fallback, QStringLiteral("Bottom Centre"));
    }
}

// Each named button answers its number; Escape closes the box with none.
void UserDialogsTest::choiceQuestionTellsTheButtonOrNone()
{
    QtUserDialogs dialogs;
    const QStringList answers{"Apply Over", "Write Cell's Picture Again", "Stop Watching"};
    // Numbers 0 to 2 are positions in answers, and -1 stands for Escape. The same number picks the
    // button to click and is the result expected from AskChoice.
    for (int chosen = -1; chosen < 3; ++chosen) {
        QStringList shown;
        QString fallback;
        WhenShown<QMessageBox>([&](QMessageBox& box) {
            // Hidden buttons are left out, so the list is what the user is offered, even if the
            // box holds a further button.
            for (QAbstractButton* b : box.buttons())
                if (b->isVisible()) shown << b->text();
            if (box.defaultButton()) fallback = box.defaultButton()->text();
            if (chosen < 0) {
                QTest::keyClick(&box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : box.buttons())
                if (b->text() == answers[chosen]) b->click();
        });
        QCOMPARE(dialogs.AskChoice(nullptr, QStringLiteral("Edit Externally"), QStringLiteral("Cell 3 changed."),
                                   answers),
                 chosen);
        shown.sort();
        // A copy is sorted because answers must keep its order, both for indexing by chosen and
        // for its first entry, the expected default.
        QStringList expected = answers;
        expected.sort();
        QCOMPARE(shown, expected);
        QCOMPARE(fallback, answers.front());
    }
}

// The program and its arguments as remembered, edited by typing; Cancel
// answers nothing.
void UserDialogsTest::preferencesDialogShowsAndAnswersTheProgram()
{
    QtUserDialogs dialogs;
    QString title;
    QString focused;
    QStringList shown;
    WhenShown<PreferencesDialog>([&](PreferencesDialog& dialog) {
        title = dialog.windowTitle();
        if (dialog.focusWidget()) focused = dialog.focusWidget()->objectName();
        auto* program = dialog.findChild<QLineEdit*>(QStringLiteral("ProgramBox"));
        auto* arguments = dialog.findChild<QLineEdit*>(QStringLiteral("ArgumentsBox"));
        shown << program->text() << arguments->text();
        program->selectAll();
        // The blanks around the path are deliberate: the answer is expected without them, so
        // surrounding space must be trimmed from the program.
        QTest::keyClicks(program, QStringLiteral(" /opt/paint/bin/paint "));
        arguments->selectAll();
        QTest::keyClicks(arguments, QStringLiteral("--single %f"));
        QTest::keyClick(arguments, Qt::Key_Return);
    });
    const auto chosen = dialogs.AskExternalProgram(nullptr, {"/usr/bin/old", "-x"});
    QVERIFY(chosen.has_value());
    QCOMPARE(chosen->program, QStringLiteral("/opt/paint/bin/paint"));
    // The "%f" has to come back exactly as typed, not filled in by the dialog.
    QCOMPARE(chosen->arguments, QStringLiteral("--single %f"));
    QCOMPARE(title, QStringLiteral("Preferences"));
    QCOMPARE(focused, QStringLiteral("ProgramBox"));
    QCOMPARE(shown, (QStringList{"/usr/bin/old", "-x"}));

    WhenShown<PreferencesDialog>([](PreferencesDialog& dialog) {
        auto* program = dialog.findChild<QLineEdit*>(QStringLiteral("ProgramBox"));
        // The program is emptied before Escape, so a cancelled dialog must give no answer rather
        // than an empty program.
        program->clear();
        QTest::keyClick(program, Qt::Key_Escape);
    });
    QVERIFY(!dialogs.AskExternalProgram(nullptr, {"/usr/bin/old", "-x"}).has_value());
}

// The macro supplies main(), which sets up the application object the dialogs need and runs the
// slots. The .moc include below it is required because a Q_OBJECT class is defined in this source
// file rather than in a header.
QTEST_MAIN(UserDialogsTest)
#include "user_dialogs_test.moc"
