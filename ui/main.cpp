// The editor's start-up: the application, the one document, the three
// windows, and the main window shown (on the file named on the command line,
// if any) until it closes.
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <exception>

#include "document/document_state.h"
#include "ui/app_icon.h"
#include "ui/app_title.h"
#include "ui/choreography_window.h"
#include "ui/frame_window.h"
#include "ui/main_window.h"
#include "ui/user_dialogs.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString title = QString::fromUtf8(vkp::kAppTitle);
    // The caption is set exactly by each window: no display name is added to it.
    QApplication::setApplicationName(title);
    QApplication::setApplicationVersion(QStringLiteral("0.3"));
    QApplication::setWindowIcon(vkp::AppIcon());
    try {
        vkp::DocumentState document;
        QtUserDialogs dialogs;
        TForm1 form1(document, dialogs);
        TForm2 form2(document, &form1);
        TFrameWindow frameWindow(document, dialogs, &form1);
        form1.SetSecondaryWindows(&form2, &frameWindow);
        form1.show();
        const QStringList arguments = QApplication::arguments();
        if (arguments.size() > 1) form1.OpenFile(arguments.at(1));
        QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, title, QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
