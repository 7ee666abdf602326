// The editor's main window: the open file's cells, frames and choreography
// records as three lists on a tabbed notebook, the preview of the selected
// cell, and the menus. A double click on a frame opens the frame editor, one
// on a choreography record the choreography viewer. The window holds the
// form, its fonts, the preview, opening (by the menu or a drop) and the
// wiring: the commands live in their own classes (CellCommands,
// FrameCommands, EditMenu), every edit runs through the EditSession, and
// the lists follow the document themselves. The slots keep their form's
// names and pass each click on to its command.
#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>
#include <vector>

#include "document/document_edit.h"
#include "document/document_observer.h"
#include "document/document_state.h"
#include "document/list_lines.h"
#include "ui/user_dialogs.h"

namespace Ui {
class TForm1;
}
class CellCommands;
class FolderCommands;
class CellPictures;
class EditMenu;
class EditSession;
class ExternalEdits;
class FrameCommands;
class FramePlayer;
class GalleryView;
class ListBox;
class QLabel;
class TForm2;
class TFrameWindow;

class TForm1 : public QMainWindow, public vkp::DocumentObserver {
    Q_OBJECT
public:
    TForm1(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, CellPictures& pictures,
           QWidget* parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The windows that the choreography and frame lists open.
    void SetSecondaryWindows(TForm2* choreographyViewer, TFrameWindow* frameEditor);

    // Opens a VKP file as Open does once its dialog has answered: on success
    // the caption names the file and the lists show it. On failure the
    // reason is shown and the earlier document stays.
    bool OpenFile(const QString& path);

    // How long Extract All and Import All run before they show their
    // progress, in milliseconds.
    void SetProgressDelay(int milliseconds);

    // The frame and the choreography record last selected in their lists
    // (-1: none), which the frame editor and the choreography viewer show.
    int SelectedFrame() const { return selectedFrame_; }
    int SelectedChoreography() const { return selectedChoreography_; }

    // Selects a line of one of the lists from code (-1: none): no click
    // handling runs, so the picture stays.
    void SelectLine(vkp::ListKind list, int index);

    // The frames selected in the frames list, in list order.
    std::vector<int> SelectedFrames() const;
    // The Play Selected window (none before it was first opened).
    FramePlayer* Player() const;

    // Another file, or none: the picture of the last one goes.
    void OnDocumentOpened(const vkp::DocumentState& doc) override;
    void OnDocumentClosed(const vkp::DocumentState& doc) override;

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
    // The gallery's double click or Enter: the frame editor on frame, its
    // line selected in the frames list; the gallery's cell stays selected
    // after OK.
    void OpenFrameFromGallery(int frame);
    // A frame of the gallery's "Used by" line: selected, on the Frames page.
    void ShowFrameOfCell(int frame);
    // The file changed behind the document's back: says so and offers to
    // open it again.
    void OfferReopen(const QString& message);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The frame editor or the viewer hidden: the list that opened it has
    // the focus again.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetUpStatusBar();
    void ApplyFonts();
    void SetUpPreviewZoom();
    void ConnectHandlers();
    // After an edit, undo or redo: the line it changed is selected (the
    // first of each list) and the picture shows the selected cell.
    void ShowEdited(const vkp::DocumentEdit& places);
    ListBox* List(vkp::ListKind list) const;
    // Shows the cell the cell list has selected (nothing when none).
    void ShowSelectedCell();
    void ShowError(const QString& message);

    std::unique_ptr<Ui::TForm1> ui_;
    vkp::DocumentState& doc_;
    UserDialogs& dialogs_;
    EditSession& session_;
    CellPictures& pictures_;
    CellCommands* cellCommands_;
    FolderCommands* folderCommands_;
    FrameCommands* frameCommands_;
    EditMenu* editMenu_;
    ExternalEdits* externalEdits_;
    TForm2* choreographyViewer_ = nullptr;
    TFrameWindow* frameEditor_ = nullptr;
    int selectedFrame_ = 0;
    int selectedChoreography_ = 0;
    GalleryView* gallery_;
    // The list whose line the frame editor or the viewer shows.
    QWidget* opener_ = nullptr;
    // The cell selected in the gallery when it opened the frame editor.
    int galleryCell_ = -1;
    QLabel* readOnlyMark_ = nullptr;
};
