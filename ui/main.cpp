// The editor's start-up: the command line, the application, the one
// document, the three windows, and the main window shown (on the file named
// on the command line, if any) until it closes.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMessageBox>
#include <cstring>
#include <exception>

#include "document/document_state.h"
#include "ui/app_title.h"
#include "ui/cell_pictures.h"
#include "ui/choreography_window.h"
#include "ui/edit_session.h"
#include "ui/message_text.h"
#include "ui/frame_window.h"
#include "ui/main_window.h"
#include "ui/start_up.h"
#include "ui/user_dialogs.h"

namespace {

// The program's name for the command line, the desktop and the version
// text ("vkpedit 0.3"); the windows' captions use the title instead.
void SetIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("vkpedit"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VKPEDIT_VERSION));
}

// Whether the command line asks for the help or the version text, which
// are printed without a display. (--help-all is not among them: the options
// it adds are those of the display's platform, known once it is open.)
bool AsksForHelpOrVersion(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        for (const char* option : {"-h", "--help", "-?", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (AsksForHelpOrVersion(argc, argv)) {
        QCoreApplication app(argc, argv);
        SetIdentity();
        QCommandLineParser parser;
        DescribeCommandLine(parser);
        parser.process(app);  // prints the text asked for and exits
        return 0;
    }

    QApplication app(argc, argv);
    SetIdentity();
    SetUpDesktop();
    const QString title = QString::fromUtf8(vkp::kAppTitle);

    try {
        vkp::DocumentState document;
        QtUserDialogs dialogs;
        EditSession session(document);
        CellPictures pictures(document);
        TForm1 form1(document, dialogs, session, pictures);
        TForm2 form2(document, &form1);
        TFrameWindow frameWindow(document, dialogs, session, pictures, &form1);
        form1.SetSecondaryWindows(&form2, &frameWindow);
        if (const auto status = StartEditor(QCoreApplication::arguments(), form1)) return *status;
        QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, title, vkp::What(e));
    }
    return 0;
}
