/*
 * Gives the application its desktop entry and icon, and turns the command line into a shown main
 * window with at most one file opened in it. StartEditor needs the application and the window to
 * exist already.
 */
#include "ui/start_up.h"

#include <QCommandLineParser>
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "ui/app_icon.h"
#include "ui/main_window.h"

void SetUpDesktop()
{
    QGuiApplication::setDesktopFileName(QStringLiteral("vkpedit"));
    QApplication::setWindowIcon(vkp::AppIcon());
}

void DescribeCommandLine(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Lists, previews, exports and edits the cells, frames and choreography records "
                       "of a VKP file.\nEvery change is written to the file at once."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The VKP file to open at start-up."),
                                 QStringLiteral("[file]"));
}

std::optional<int> StartEditor(const QStringList& arguments, TForm1& mainWindow)
{
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    // Also answers --help and --version and exits, so the lines below run only for a start that
    // goes on.
    parser.process(arguments);  // an unknown option: says so and exits
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fputs(qPrintable(QStringLiteral("vkpedit: opens one file at a time, not %1\n").arg(files.size())),
                   stderr);
        // Returned before the window is shown, so a refused command line never flashes it up.
        return 2;
    }
    mainWindow.show();
    if (!files.isEmpty()) mainWindow.OpenFile(files.first());
    return std::nullopt;
}
