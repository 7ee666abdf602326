// The Export Animation dialog: its defaults follow the frames and the
// player's speed and zoom, its file name follows the form, Export writes
// exactly what the core writes for the same choices, and a failure is shown
// with the dialog left open and nothing written.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "core/test_support.h"
#include "document/animation_export.h"
#include "document/animation_render.h"
#include "document/document_state.h"
#include "examples/demo_archive.h"
#include "scripted_dialogs.h"
#include "ui/animation_export_dialog.h"

namespace fs = std::filesystem;

// Qt Test runs init before and cleanup after each of the other private slots, so every test starts
// with a new folder, document and dialog, and no choice made in one reaches the next.
class AnimationExportDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void defaultsFollowThePlayerAndTheNameFollowsTheForm();
    void exportWritesWhatTheCoreWritesAndCloses();
    void aFailureIsShownAndNothingIsWritten();
    void browseAsksForANameOfTheFormsType();
    void screenshot();

private:
    AnimationExportDialog& Dialog() { return *dialog_; }
    QString Text(const fs::path& p) const { return QString::fromStdString(p.string()); }

    // The dialog is built on references to the document and the scripted dialogs, and the document
    // is opened from the folder, so the members stand in the order they are made.
    std::unique_ptr<vkp::test::TempDir> dir_;
    std::unique_ptr<vkp::DocumentState> doc_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<AnimationExportDialog> dialog_;
};

void AnimationExportDialogTest::init()
{
    dir_ = std::make_unique<vkp::test::TempDir>();
    vkp::test::WriteFile(*dir_ / "demo.vkp", vkp::BuildDemoArchive());
    fs::create_directory(*dir_ / "out");
    doc_ = std::make_unique<vkp::DocumentState>();
    doc_->OpenDocument(*dir_ / "demo.vkp", vkp::OpenMode::ReadOnly);
    // Stands in for the message and file name boxes: it records what the dialog asks or reports
    // and gives prepared answers, so no test waits for a user.
    dialogs_ = std::make_unique<ScriptedDialogs>();
    dialog_ = std::make_unique<AnimationExportDialog>(*doc_, *dialogs_);
    // Four frames at speed 12 and zoom 3, the values the tests look for in FpsBox and ScaleBox.
    dialog_->SetFrames({0, 1, 2, 3}, 12, 3);
}

void AnimationExportDialogTest::cleanup()
{
    // The reverse of init: the dialog goes before the objects it refers to, and the folder last,
    // once the document opened from it is gone.
    dialog_.reset();
    dialogs_.reset();
    doc_.reset();
    dir_.reset();
}

void AnimationExportDialogTest::defaultsFollowThePlayerAndTheNameFollowsTheForm()
{
    auto* form = Dialog().findChild<QComboBox*>("FormBox");
    auto* path = Dialog().findChild<QLineEdit*>("PathEdit");
    auto* columns = Dialog().findChild<QSpinBox*>("ColumnsBox");
    QCOMPARE(Dialog().findChild<QSpinBox*>("FpsBox")->value(), 12);
    QCOMPARE(Dialog().findChild<QSpinBox*>("ScaleBox")->value(), 3);
    QCOMPARE(Dialog().findChild<QSpinBox*>("BackgroundBox")->value(), 0);
    QCOMPARE(Dialog().findChild<QLabel*>("FramesCaption")->text(), QStringLiteral("4 frames of demo.vkp"));
    QCOMPARE(path->text(), Text(*dir_ / "demo.gif"));
    QVERIFY(!columns->isEnabled());
    // The dialog starts on Gif, so Gif comes last here: choosing the form already shown would
    // change nothing and test nothing. Sheet and Pictures share the name demo.png and differ in
    // whether the columns can be set.
    const struct {
        int form;
        const char* name;
        bool columns;
    } cases[] = {{AnimationExportDialog::Sheet, "demo.png", true},
                 {AnimationExportDialog::Pictures, "demo.png", false},
                 {AnimationExportDialog::Gif, "demo.gif", false}};
    for (const auto& c : cases) {
        form->setCurrentIndex(c.form);
        QCOMPARE(path->text(), Text(*dir_ / c.name));
        QCOMPARE(columns->isEnabled(), c.columns);
    }
}

void AnimationExportDialogTest::exportWritesWhatTheCoreWritesAndCloses()
{
    const struct {
        int form;
        const char* name;
        std::vector<const char*> written;
    } cases[] = {
        {AnimationExportDialog::Gif, "walk.gif", {"walk.gif"}},
        {AnimationExportDialog::Sheet, "walk.png", {"walk.png", "walk.png.json"}},
        {AnimationExportDialog::Pictures, "walk.png", {"walk_000.png", "walk_001.png", "walk_002.png", "walk_003.png"}},
    };
    for (const auto& c : cases) {
        // Both folders are emptied for each form, since files left from the previous one would
        // upset the comparison of names below. Removing "core" before it first exists is no error.
        fs::remove_all(*dir_ / "out");
        fs::remove_all(*dir_ / "core");
        fs::create_directory(*dir_ / "out");
        fs::create_directory(*dir_ / "core");
        // The form is chosen before the name is typed, because a change of form rewrites the name.
        Dialog().findChild<QComboBox*>("FormBox")->setCurrentIndex(c.form);
        Dialog().findChild<QSpinBox*>("BackgroundBox")->setValue(7);
        Dialog().findChild<QSpinBox*>("ColumnsBox")->setValue(2);
        Dialog().findChild<QLineEdit*>("PathEdit")->setText(Text(*dir_ / "out" / c.name));
        Dialog().show();
        // Called directly in place of a click on the button. The export is finished when it
        // returns, so the result and the files can be checked at once.
        Dialog().accept();
        QCOMPARE(Dialog().result(), int(QDialog::Accepted));
        QVERIFY(dialogs_->errors.empty());

        // The same choices made straight in the core: zoom 3 and background 7 here, speed 12 and
        // two columns below. The sheet flag is needed because a sheet and single pictures both
        // have names ending in .png.
        vkp::AnimationRenderer renderer(*doc_, vkp::AnimationFrames(*doc_, std::vector<int>{0, 1, 2, 3}), 3, 7);
        vkp::ExportAnimation(doc_->Io(), renderer,
                             {*dir_ / "core" / c.name, c.form == AnimationExportDialog::Sheet, 12, 2});
        std::vector<fs::path> expected;
        for (const char* name : c.written) expected.push_back(*dir_ / "out" / name);
        // The order counts too: the sheet before its .json, and the pictures by frame number.
        QCOMPARE(Dialog().Written(), expected);
        // Comparing the folders also catches an extra file that Written() does not mention.
        QCOMPARE(vkp::test::FolderEntries(*dir_ / "out"), vkp::test::FolderEntries(*dir_ / "core"));
        for (const char* name : c.written) {
            QVERIFY2(vkp::test::ReadFile(*dir_ / "out" / name) == vkp::test::ReadFile(*dir_ / "core" / name), name);
        }
    }
}

void AnimationExportDialogTest::aFailureIsShownAndNothingIsWritten()
{
    // The folder "missing" is never created, so the export has nowhere to write.
    Dialog().findChild<QLineEdit*>("PathEdit")->setText(Text(*dir_ / "missing" / "walk.gif"));
    Dialog().show();
    Dialog().accept();
    QVERIFY(Dialog().isVisible());
    QCOMPARE(int(dialogs_->errors.size()), 1);
    QCOMPARE(dialogs_->errors[0].title, QStringLiteral("Export Animation"));
    // Only the folder's name is looked for, so the rest of the wording may change.
    QVERIFY2(dialogs_->errors[0].message.contains("missing"), qPrintable(dialogs_->errors[0].message));
    QVERIFY(Dialog().Written().empty());
    QCOMPARE(vkp::test::FolderEntries(*dir_ / "out"), std::vector<std::string>{});

    // A name typed with an ending no form writes.
    Dialog().findChild<QComboBox*>("FormBox")->setCurrentIndex(AnimationExportDialog::Sheet);
    // Typed after the change of form, which would otherwise replace it. The folder exists this
    // time, so the ending alone is at fault.
    Dialog().findChild<QLineEdit*>("PathEdit")->setText(Text(*dir_ / "out" / "walk.bmp"));
    Dialog().accept();
    QVERIFY(Dialog().isVisible());
    // The errors add up over the test, so this second one is at index 1.
    QCOMPARE(int(dialogs_->errors.size()), 2);
    QVERIFY2(dialogs_->errors[1].message.contains("must end in .gif"), qPrintable(dialogs_->errors[1].message));
    QCOMPARE(vkp::test::FolderEntries(*dir_ / "out"), std::vector<std::string>{});
}

void AnimationExportDialogTest::browseAsksForANameOfTheFormsType()
{
    // One answer for each click on Browse: a chosen name first, then no value, which stands for a
    // cancelled box.
    dialogs_->saveAnswers = {Text(*dir_ / "out" / "chosen.png"), std::nullopt};
    Dialog().findChild<QComboBox*>("FormBox")->setCurrentIndex(AnimationExportDialog::Sheet);
    auto* browse = Dialog().findChild<QPushButton*>("BrowseButton");
    auto* path = Dialog().findChild<QLineEdit*>("PathEdit");
    browse->click();
    QCOMPARE(dialogs_->saves.back().filter, QStringLiteral("PNG pictures (*.png)"));
    // The box is offered the name in the path field, which has already gone from demo.gif to
    // demo.png with the form.
    QCOMPARE(dialogs_->saves.back().presetName, Text(*dir_ / "demo.png"));
    QCOMPARE(path->text(), Text(*dir_ / "out" / "chosen.png"));
    browse->click();  // cancelled: the name stays
    QCOMPARE(path->text(), Text(*dir_ / "out" / "chosen.png"));
}

void AnimationExportDialogTest::screenshot()
{
    Dialog().findChild<QComboBox*>("FormBox")->setCurrentIndex(AnimationExportDialog::Sheet);
    Dialog().show();
    // Waits until the window is really on screen, so that the picture is not taken too early.
    QVERIFY(QTest::qWaitForWindowExposed(&Dialog()));
    const QString folder = QStringLiteral(VKP_BINARY_DIR) + "/screenshots";
    // Creates any missing parent folders and also succeeds when the folder is already there.
    QDir().mkpath(folder);
    QVERIFY(Dialog().grab().save(folder + "/animation_export_dialog.png"));
}

// Supplies main with a QApplication. The class is declared in a .cpp file, so the moc output has
// to be included after it.
QTEST_MAIN(AnimationExportDialogTest)
#include "animation_export_dialog_test.moc"
