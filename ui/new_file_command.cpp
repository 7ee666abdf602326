/*
 * Makes an empty VKP file at a path the user picks and announces it by signal; whoever receives
 * Created does the opening. All of NewFile runs inside the session's Guard, and a cancelled dialog
 * or a failed creation ends it before the signal.
 */
#include "ui/new_file_command.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QWidget>

#include "base/vkp_error.h"
#include "document/structure_edit.h"
#include "ui/edit_session.h"
#include "ui/message_text.h"
#include "ui/path_text.h"

NewFileCommand::NewFileCommand(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, QWidget* window)
    : QObject(window),
      doc_(doc),
      dialogs_(dialogs),
      session_(session),
      window_(window),
      action_(new QAction(tr("&New..."), this))
{
    action_->setObjectName(QStringLiteral("New1"));
    action_->setShortcuts(QKeySequence::New);
    connect(action_, &QAction::triggered, this, &NewFileCommand::NewFile);
}

void NewFileCommand::NewFile()
{
    session_.Guard([this] {
        // Offered beside the open file, if any.
        const QString folder = doc_.IsOpen() ? QFileInfo(vkp::ToText(doc_.archivePath)).path() : QString();
        const QString preset = folder.isEmpty() ? QStringLiteral("new.vkp") : QDir(folder).filePath(QStringLiteral("new.vkp"));
        const auto chosen = dialogs_.SaveFileName(window_, tr("New VKP File"), QStringLiteral("VKP Files (*.vkp)"), preset);
        if (!chosen) return;
        QString path = *chosen;
        // Only a name with no suffix gets one: "song" becomes "song.vkp", while "song.txt" stays
        // as typed.
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".vkp");
        try {
            vkp::CreateEmptyArchive(doc_.Io(), vkp::ToPath(path));
        } catch (const vkp::VkpError& e) {
            session_.Fail(tr("Could not make a new file.\n\n%1").arg(vkp::What(e)));
            return;
        }
        emit Created(path);
        // Checked after the signal, since a directly connected slot has opened the file by then;
        // if the document is not at this path, nothing is said.
        if (doc_.IsOpen() && doc_.archivePath == vkp::ToPath(path))
            session_.Say(tr("New: made %1, an empty file, and opened it.").arg(QFileInfo(path).fileName()));
    });
}
