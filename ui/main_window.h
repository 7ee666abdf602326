// The editor's main window: the open file's cells, frames and choreography
// records as three lists on a tabbed notebook, the preview of the selected
// cell, and the menu that opens a file and extracts, replaces or empties
// cells. A double click on a frame opens the frame editor, one on a
// choreography record the choreography viewer.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "document/document_edit.h"
#include "document/document_observer.h"
#include "document/document_state.h"
#include "document/list_lines.h"
#include "ui/user_dialogs.h"

namespace Ui {
class TForm1;
}
class EditHistory;
class FramePlayer;
class ListBox;
struct ExtractChoice;
class ListLinesModel;
class QDialog;
class QLabel;
class QMenu;
class QUndoView;
class TForm2;
class TFrameWindow;

class TForm1 : public QMainWindow, public vkp::DocumentObserver {
    Q_OBJECT
public:
    TForm1(vkp::DocumentState& doc, UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The windows that the choreography and frame lists open.
    void SetSecondaryWindows(TForm2* choreographyViewer, TFrameWindow* frameEditor);

    // Opens a VKP file as Open does once its dialog has answered: on success
    // the caption names the file, the lists show it and the cell commands are
    // enabled. On failure the reason is shown and the earlier document stays.
    bool OpenFile(const QString& path);

    // How long Extract All and Import All run before they show their
    // progress, in milliseconds.
    void SetProgressDelay(int milliseconds) { progressDelay_ = milliseconds; }

    // The frame and the choreography record last selected in their lists
    // (-1: none), which the frame editor and the choreography viewer show.
    int SelectedFrame() const { return selectedFrame_; }
    int SelectedChoreography() const { return selectedChoreography_; }

    // Selects a line of one of the lists from code (-1: none): no click
    // handling runs, so the picture stays.
    void SelectLine(vkp::ListKind list, int index);

    // Writes edit to the open file as one step of the undo history (every
    // write of the file from the editor goes through here): the lists show
    // the file as it now is, the edited line is selected, the picture shows
    // the selected cell and the status line says "what: cell 6 emptied.
    // Ctrl+Z undoes it.". A refused or failed edit is reported (a file
    // changed by another program is offered to be opened again), the file
    // stays as it was, and the result is false.
    bool RunEdit(const QString& what, const vkp::DocumentEdit& edit);

    // The frames selected in the frames list, in list order.
    std::vector<int> SelectedFrames() const;
    // The Play Selected window (none before it was first opened).
    FramePlayer* Player() const { return player_; }

    // The open document's undo history.
    EditHistory& History() const { return *history_; }

    // What the document tells: the lists show what changed.
    void OnDocumentOpened(const vkp::DocumentState& doc) override;
    void OnDocumentClosed(const vkp::DocumentState& doc) override;
    void OnCellsChanged(const vkp::DocumentState& doc, int first, int last) override;
    void OnFramesChanged(const vkp::DocumentState& doc, int first, int last) override;

public slots:
    void Open1Click();
    void Exit1Click();
    void ListBox1Click();
    void ChangeImage1Click();
    void RemoveImage1Click();
    void ExtractImage1Click();
    void ExtractAll1Click();
    void Undo1Click();
    void Redo1Click();
    void UndoHistory1Click();
    void ImportAll1Click();
    void ListBox2Click();
    void ListBox2DblClick();
    void ListBox3DblClick();
    // After the frame editor's OK: the first cell line and the edited frame's
    // line are selected, no choreography line, and the picture follows.
    void FramesWritten();
    // The Frames menu: on the selected lines of the frames list.
    void CopyOffsets1Click();
    void PasteOffsets1Click();
    void PasteCellAndOffsets1Click();
    void CentreSelected1Click();
    void ShiftSelected1Click();
    void PlaySelected1Click();
    // The file changed behind the document's back: says so and offers to
    // open it again.
    void OfferReopen(const QString& message);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyFonts();
    void SetUpPreviewZoom();
    void BuildEditMenu();
    // Names the next steps in the Edit menu and enables what can be done.
    void UpdateEditMenu();
    // Undoes or redoes the step next to the history's place.
    void CrossHistory(bool undo);
    // Selects the line an edit changed (the first of each list) and shows
    // the selected cell.
    void ShowEdited(const vkp::DocumentEdit& places);
    void ForgetHistory();
    // The Frames menu is on while a file is open and the window takes input
    // (the frame editor is not shown); its edits only while the file may be
    // written.
    void BuildFramesMenu();
    void UpdateFrameCommands();
    void PasteFrames(bool withCell);
    // RunEdit for a Frames command: afterwards the frames list keeps the
    // lines the user had selected.
    bool RunFramesEdit(const QString& what, const vkp::DocumentEdit& edit);
    void ConnectHandlers();
    ListBox* List(vkp::ListKind list) const;
    // Shows the cell the cell list has selected (nothing when none).
    void ShowSelectedCell();
    // The Extract dialogs' question: where, and as which type of file (the
    // type is remembered for the next time). Nothing when cancelled.
    std::optional<ExtractChoice> AskExtractTarget();
    QString DocumentName() const;
    void ShowError(const QString& message);
    // Shows a command's result on the status line, with the warnings of its
    // edit after it.
    void ShowStatus(const QString& message);
    // Adds a sentence after what the status line shows now.
    void AppendStatus(const QString& more);
    void ShowWarning(const QString& warning);
    // Runs a handler's body; what it throws is shown and ends the handler.
    void Guarded(const std::function<void()>& body);

    std::unique_ptr<Ui::TForm1> ui_;
    vkp::DocumentState& doc_;
    UserDialogs& dialogs_;
    TForm2* choreographyViewer_ = nullptr;
    TFrameWindow* frameEditor_ = nullptr;
    int progressDelay_ = 500;
    ListLinesModel* cellLines_;
    ListLinesModel* frameLines_;
    ListLinesModel* choreographyLines_;
    int selectedFrame_ = 0;
    int selectedChoreography_ = 0;
    QStringList warnings_;  // said by the edit running now
    EditHistory* history_;
    QAction* undo1_ = nullptr;
    QAction* redo1_ = nullptr;
    QDialog* historyDialog_ = nullptr;
    QUndoView* historyView_ = nullptr;
    QLabel* historyNote_ = nullptr;
    QMenu* framesMenu_ = nullptr;
    FramePlayer* player_ = nullptr;
};
