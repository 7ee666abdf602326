// The Frames menu's commands on the lines selected in the frames list: Copy
// Offsets, Paste Offsets, Paste Cell and Offsets, Centre Selected, Shift
// Selected, Play Selected, Export Animation, Select Frames Using This Cell,
// and New Frame, Duplicate, Delete, Move Up and Move Down, which add,
// remove and reorder frames (the selection follows the frames they made or
// moved). Every change is one edit through the edit
// session (one rewrite, one step to undo) that leaves the list's selection
// as it was. The menu is on while a file is open and the list takes input
// (the frame editor is not shown); the actions that edit the file only
// while it may be written. Their keys work while the frames list has the
// focus, so that no key changes frames the user cannot see.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <vector>

#include "document/document_edit.h"
#include "document/document_observer.h"
#include "document/document_state.h"
#include "ui/user_dialogs.h"

class CellPictures;
class EditSession;
class FramePlayer;
class ListBox;
class QAction;
class QMenu;
class QWidget;

class FrameCommands : public QObject, public vkp::DocumentObserver {
    Q_OBJECT
public:
    // pictures: the cells' pictures the player draws; cells: the list whose
    // current line New Frame shows (none: cell 0).
    FrameCommands(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, ListBox& frames,
                  CellPictures& pictures, QObject* parent = nullptr, ListBox* cells = nullptr);
    ~FrameCommands() override;
    FrameCommands(const FrameCommands&) = delete;
    FrameCommands& operator=(const FrameCommands&) = delete;

    // The Frames menu, named "Frames"; its owner is the caller's widget.
    QMenu* Menu() const { return menu_; }
    // The Play Selected window (none before it was first opened).
    FramePlayer* Player() const { return player_; }

    void OnDocumentOpened(const vkp::DocumentState& doc) override;
    void OnDocumentClosed(const vkp::DocumentState& doc) override;

public slots:
    void CopyOffsets();
    void PasteOffsets();
    void PasteCellAndOffsets();
    void CentreSelected();
    void ShiftSelected();
    void PlaySelected();
    void NewFrame();
    void DuplicateFrames();
    void DeleteFrames();
    void MoveUp();
    void MoveDown();
    // The Export Animation dialog on the selected frames.
    void ExportAnimation();
    // Every frame that uses the current frame's cell, selected; the current
    // frame stays current.
    void SelectFramesUsingCell();
    // The Export Animation dialog on frames at that speed and zoom, shown
    // over parent (window-modal, it returns at once).
    void ExportFrames(const std::vector<int>& frames, int fps, int zoom, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Writes { No, Yes };
    // An action of the menu: whether it edits the file, and its keys (which
    // work while the list has the focus).
    QAction* Add(const char* name, const QString& text, void (FrameCommands::*slot)(), Writes writes,
                 const QKeySequence& keys = {});
    void UpdateActions();
    void PasteFrames(bool withCell);
    // The selected frames; when none, says that nothing was done (what) and
    // gives none.
    std::vector<int> Selected(const QString& nothingDone);
    // Runs a Frames edit; afterwards the list keeps the lines the user had
    // selected.
    bool RunFramesEdit(const QString& what, const vkp::DocumentEdit& edit);
    // Runs an edit that adds, removes or moves frames; afterwards rows are
    // selected, current the current one.
    void RunStructureEdit(const QString& what, const vkp::DocumentEdit& edit, const std::vector<int>& rows,
                          int current);
    void MoveByOne(bool up);

    vkp::DocumentState& doc_;
    UserDialogs& dialogs_;
    EditSession& session_;
    ListBox& frames_;
    CellPictures& pictures_;
    ListBox* cells_;
    QMenu* menu_;
    std::vector<QAction*> edits_;  // the actions that edit the file
    FramePlayer* player_ = nullptr;
};
