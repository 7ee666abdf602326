// vkpedit(1) against the editor as start-up builds it: every menu, every
// command in it and every key of those commands is named in the man page,
// so that a command added without a word there fails here by its title.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>
#include <fstream>
#include <iterator>
#include <string>

#include "editor_fixture.h"
#include "man_page_text.h"

namespace {

const char* const kPage = VKP_BINARY_DIR "/packaging/vkpedit.1";

// A title as the menu shows it: "Chan&ge Image" is "Change Image".
std::string Shown(const QString& text)
{
    QString shown = text;
    shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return shown.toStdString();
}

}  // namespace

class ManPageTest : public QObject {
    Q_OBJECT

private slots:
    void NamesEveryMenuCommandAndItsKeys()
    {
        std::ifstream in(kPage, std::ios::binary);
        QVERIFY2(in, kPage);
        const std::string page = vkp::test::ManPageText(std::string(std::istreambuf_iterator<char>(in), {}));

        EditorWindows w;
        QStringList missing;
        int commands = 0;
        for (QAction* menuAction : w.form1.menuBar()->actions()) {
            QMenu* menu = menuAction->menu();
            if (!menu) continue;
            const std::string menuTitle = Shown(menu->title());
            if (page.find(menuTitle) == std::string::npos)
                missing << QStringLiteral("the menu \"%1\"").arg(QString::fromStdString(menuTitle));
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                ++commands;
                const std::string title = Shown(action->text());
                const QString where = QString::fromStdString("\"" + menuTitle + " > " + title + "\"");
                if (page.find(title) == std::string::npos) missing << QStringLiteral("the menu command %1").arg(where);
                for (const QKeySequence& key : action->shortcuts()) {
                    const QString keys = key.toString(QKeySequence::PortableText);
                    if (page.find(keys.toStdString()) == std::string::npos)
                        missing << QStringLiteral("the key %1 of %2").arg(keys, where);
                }
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("vkpedit(1) (packaging/vkpedit.1.scd.in, MENUS) "
                                                              "does not name:\n  ") +
                                               missing.join(QStringLiteral("\n  "))));
        // The menus were there to be read.
        QVERIFY(commands > 0);
    }
};

QTEST_MAIN(ManPageTest)
#include "man_page_test.moc"
