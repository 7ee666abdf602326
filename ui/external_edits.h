// Cells edited in another program (Cells > Edit Externally). Each watched
// cell's picture is written as an indexed PNG with the built-in palette
// into a private temporary folder of its own, the chosen program is
// started on it, and the file is watched: every complete save of it comes
// back as one Change Image edit through the edit session (one undo step),
// read by Change Image's own path, whose questions are asked once per
// watched cell.
//
// A save is taken once the file has rested for the settling time after
// its last change, reads whole and stays the same while it is read; a
// file that cannot be read yet (half written) is waited for a few times
// and then reported, never taken. The watcher is armed again after a save
// that renames a new file over the old one (the folder is watched too),
// and a slow poll looks at every file in case a change was missed.
//
// Before a save is taken, a VKP file changed by another program or a cell
// changed in the editor since its picture was written is asked about:
// apply the picture over it, write the cell's picture to the file again,
// or stop watching. Watched cells follow structural edits to their new
// places; a removed cell stops being watched and the user is told.
// Closing the document, opening another and quitting stop every watch and
// remove the temporary folders. No widgets but the list of watched
// pictures it shows on request.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "document/document_observer.h"
#include "document/document_state.h"
#include "ui/cell_commands.h"

class EditSession;
class ListBox;
class QAction;
class QFileSystemWatcher;
class QMenu;
class QTimer;
class QWidget;
class UserDialogs;
class WatchedPicturesWindow;

class ExternalEdits : public QObject, public vkp::DocumentObserver {
    Q_OBJECT
public:
    // cellCommands: the Change Image path every save is taken through.
    ExternalEdits(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, ListBox& cells,
                  CellCommands& cellCommands, QObject* parent = nullptr);
    ~ExternalEdits() override;
    ExternalEdits(const ExternalEdits&) = delete;
    ExternalEdits& operator=(const ExternalEdits&) = delete;

    // Puts Edit Externally, Watched Pictures and External Program in menu.
    void AddTo(QMenu* menu) const;

    struct Timing {
        int settleMs = 400;  // a file rests this long after a change before it is read
        int pollMs = 2000;   // every file is looked at this often anyway
        int waits = 5;       // a file that cannot be read is tried this many more times
    };
    void SetTiming(const Timing& timing);
    // Where the private folders are made; by default the system's
    // temporary folder.
    void SetTemporaryFolder(const QString& folder) { temporaryFolder_ = folder; }
    // Opens the document's file again after another program changed it;
    // by default straight through the document. Returns whether it is open.
    void SetReopen(std::function<bool(const QString& path)> reopen) { reopen_ = std::move(reopen); }

    // One watched picture, as the list shows it.
    struct Watched {
        int cell = 0;   // its position now
        QString file;   // the picture's path
        QString state;  // "watching", "updated at 12:03:04", ...
    };
    // In the order of their cells.
    std::vector<Watched> WatchedPictures() const;

    // The answers to the questions before a save is taken.
    enum Answer { kLater = -1, kApplyOver = 0, kWriteAgain = 1, kStopWatching = 2 };

    void OnDocumentOpened(const vkp::DocumentState& doc) override;
    void OnDocumentClosed(const vkp::DocumentState& doc) override;
    void OnRecordsRemoved(const vkp::DocumentState& doc, vkp::Section section, int first, int last) override;
    void OnRecordsInserted(const vkp::DocumentState& doc, vkp::Section section, int first, int last) override;
    void OnRecordsMoved(const vkp::DocumentState& doc, vkp::Section section, int first, int last, int to) override;

public slots:
    // Cells > Edit Externally: the cells selected in the cells list.
    void EditExternally();
    // The same for these cells (the frame editor's for its cell); a cell
    // already watched has its program started on it again.
    void EditCells(const std::vector<int>& cells);
    void EditCell(int cell) { EditCells({cell}); }
    // Stops watching the cell at that position (none: nothing).
    void StopCell(int cell);
    void StopAll();
    // The list of watched pictures, with Stop.
    void ShowWatchedPictures();
    // The Preferences dialog for the program.
    void ChooseProgram();

signals:
    // A picture started or stopped being watched, moved, or changed state.
    void WatchedChanged();
    // A save of its picture was written to cell as one edit.
    void PictureTaken(int cell);

private:
    struct Watch;
    // The file's identity as a poll compares it.
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        qint64 modified = 0;  // nanoseconds
        quint64 inode = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    static Stamp StampOf(const QString& file);

    Watch* Find(int id) const;
    Watch* FindCell(int cell) const;
    // A new watch of cell: its folder and picture written, the watcher
    // armed. Nothing (and why, in problem) when it could not be made.
    Watch* StartWatch(int cell, QString& problem);
    void StopWatch(int id);
    // Stops the watches whose cells are gone, telling the user.
    void StopGone(const std::vector<int>& ids, const QString& how);
    // The watcher or the poll saw the file change: it settles again.
    void Changed(Watch& watch);
    void Arm(Watch& watch);
    void Poll();
    // The file has settled: take it when it is a complete picture not
    // taken yet.
    void Check(int id);
    // The file cannot be read yet: try again later, or say so once the
    // waits are over.
    void Wait(Watch& watch, const QString& why);
    // Takes the settled picture (bytes of that digest) into the cell,
    // asking first where it must.
    void Take(int id, const QByteArray& digest);
    // One of the questions before a save is taken.
    Answer Ask(const QString& question);
    bool Reopen();
    // Writes the cell's picture to the watched file; false when it could
    // not (told).
    bool WritePicture(Watch& watch);
    // A digest of cell's picture as it is now (empty for an empty cell).
    QByteArray CellDigest(int cell) const;
    // Tells the user once the command running now has said its part.
    void TellLater(const QString& text);
    void SetState(Watch& watch, const QString& state);
    QWidget* DialogParent() const;
    void UpdateActions();

    vkp::DocumentState& doc_;
    UserDialogs& dialogs_;
    EditSession& session_;
    ListBox& cells_;
    CellCommands& cellCommands_;
    QAction* editExternally_;
    QAction* watchedPictures_;
    QAction* externalProgram_;
    QFileSystemWatcher* watcher_;
    QTimer* poll_;
    Timing timing_;
    QString temporaryFolder_;
    std::function<bool(const QString&)> reopen_;
    std::map<int, std::unique_ptr<Watch>> watches_;  // by id
    int nextId_ = 1;
    int busy_ = 0;          // a save is being taken: others wait for it
    QString documentFile_;  // the file the watches are of (canonical)
    QPointer<WatchedPicturesWindow> window_;
};
