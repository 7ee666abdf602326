// The editor's command line: what --help says of it, and what start-up does
// with it once the windows exist.
#pragma once

#include <QStringList>
#include <optional>

class QCommandLineParser;
class TForm1;

// The desktop's view of the editor: its desktop entry and its icon. No
// display name is set, as the platform would append it to every caption:
// each window's caption stands exactly as the window sets it.
void SetUpDesktop();

// The description, options and argument that --help shows.
void DescribeCommandLine(QCommandLineParser& parser);

// Start-up on a command line (program name first, as
// QCoreApplication::arguments() gives it): shows the main window and opens
// the file named, if any; a file that cannot be opened is said in an error
// box and the editor goes on without it. An unknown option or more than one
// file is said on standard error. Returns the status to exit with at once,
// or nothing when the editor goes on.
std::optional<int> StartEditor(const QStringList& arguments, TForm1& mainWindow);
