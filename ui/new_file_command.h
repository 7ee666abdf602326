// File > New...: asks where through the dialogs, makes an empty VKP file
// there (the core's CreateEmptyArchive, as `vkptool new` does; an existing
// file is never replaced) and hands it on to be opened.
#pragma once

#include <QObject>
#include <QString>

#include "document/document_state.h"
#include "ui/user_dialogs.h"

class EditSession;
class QAction;
class QWidget;

class NewFileCommand : public QObject {
    Q_OBJECT
public:
    // window: where the dialog shows; the action belongs to this command.
    NewFileCommand(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, QWidget* window);

    // "New1", with the platform's key for New.
    QAction* Action() const { return action_; }

public slots:
    void NewFile();

signals:
    // An empty file was made at path: open it.
    void Created(const QString& path);

private:
    vkp::DocumentState& doc_;
    UserDialogs& dialogs_;
    EditSession& session_;
    QWidget* window_;
    QAction* action_;
};
