// The File menu's folder commands: Unpack to Folder... writes the open file
// as a folder of pictures and one manifest (vkptool unpack), and Apply
// Folder... makes the file what such a folder describes, in one rewrite and
// one undo step (vkptool apply), with the same refusals. Both show their
// progress on long runs; Apply Folder is on only while the file may be
// written.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>

#include "document/document_observer.h"
#include "document/document_state.h"
#include "ui/user_dialogs.h"

class EditSession;
class QAction;
class QMenu;
class QProgressDialog;
class QWidget;

class FolderCommands : public QObject, public vkp::DocumentObserver {
    Q_OBJECT
public:
    // window: the parent of the dialogs.
    FolderCommands(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, QWidget& window,
                   QObject* parent = nullptr);
    ~FolderCommands() override;
    FolderCommands(const FolderCommands&) = delete;
    FolderCommands& operator=(const FolderCommands&) = delete;

    // Puts the actions in menu, before its last action (Exit), and a
    // separator after them.
    void AddTo(QMenu* menu) const;

    // How long a run goes before it shows its progress, in milliseconds.
    void SetProgressDelay(int milliseconds) { progressDelay_ = milliseconds; }

    void OnDocumentOpened(const vkp::DocumentState& doc) override;
    void OnDocumentClosed(const vkp::DocumentState& doc) override;

public slots:
    void UnpackToFolder();
    void ApplyFolder();

private:
    std::unique_ptr<QProgressDialog> Progress(const QString& label, int count) const;
    void UpdateActions();

    vkp::DocumentState& doc_;
    UserDialogs& dialogs_;
    EditSession& session_;
    QWidget& window_;
    QAction* unpack_;
    QAction* apply_;
    int progressDelay_ = 500;
    std::filesystem::path lastFolder_;  // where the last unpack went; apply offers it
};
