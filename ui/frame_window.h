// The frame editor: moves a frame's cell against the frame origin. The
// frame being worked on is one placement (cell, X, Y); every change of it,
// typed, stepped, guessed, nudged or dragged, is one move that writes the
// boxes and draws the panel. OK writes it through the edit session as one
// step of the undo history.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <cstdint>
#include <memory>
#include <optional>

#include "document/document_state.h"
#include "document/frame_batch.h"
#include "ui/user_dialogs.h"

class CellPictures;
class QAbstractButton;
class QAction;
class EditSession;
class PlacementPanel;
class QKeyEvent;
class QLineEdit;
class QTimer;

namespace Ui {
class FrameWindow;
}

class TFrameWindow : public QDialog {
    Q_OBJECT
public:
    // The window is transient for `parent`, or for the main window when none
    // is given.
    TFrameWindow(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, CellPictures& pictures,
                 QWidget* mainWindow, QWidget* parent = nullptr);
    ~TFrameWindow() override;

    // Fills the editor for frame f and shows it; the main window is disabled
    // until OK or Cancel.
    void ShowFrameEditor(int f);

    // The frame being edited.
    int Frame() const { return frame_; }

    // Places and sizes Image1 for the working frame and draws its cell.
    void RefreshFramePreview();

    // The panel the cell is placed on.
    PlacementPanel* Panel() const;

    // The working frame: what OK writes back.
    std::int32_t WorkingCell() const { return working_.cell; }
    std::int32_t WorkingX() const { return working_.x; }
    std::int32_t WorkingY() const { return working_.y; }

    // Escape and a close by the window manager act as Cancel.
    void reject() override;

signals:
    // OK has written the working frame to the file.
    void FramesWritten();

    // The document's file was changed by another program: the editor has
    // closed itself (as Cancel does) so that the main window can offer to
    // open the file again.
    void FileChanged(const QString& message);

    // Ctrl+Shift+E (or the panel's context menu): the working cell is to be
    // edited in another program.
    void EditExternallyRequested(int cell);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    // X, Y and the cell typed in their boxes.
    void Edit12Change();
    void Edit13Change();
    void Edit1Change();
    // The arrow buttons: one step right, left, up or down.
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    // A held arrow button repeats its step.
    void Timer1Timer();
    // Cancel: leaves without writing.
    void Button1Click();
    // OK: writes the working frame and leaves.
    void Button2Click();
    // Guess Y, Guess X, and both: the cell placed as its size suggests.
    void Button3Click();
    void Button4Click();
    void Button5Click();
    // The placement panel's keys and drags.
    void Nudge(int dx, int dy);
    void StartDrag();
    void MoveDrag(QPoint offset);
    void CancelDrag();
    void ChangeZoom(int zoom);
    void ChangeOnionSkin(bool on);

private:
    // Repeat directions of the arrow buttons, by button number.
    enum Direction { kNone = 0, kRight = 1, kLeft = 2, kUp = 3, kDown = 4 };

    void ArrowMouseDown(Direction direction);
    // Steps for a Space event on an arrow button; true when it was Space,
    // which the button itself never sees.
    bool ArrowSpace(QAbstractButton* arrow, Direction direction, const QKeyEvent* key);
    void ArrowMouseUp();
    // One arrow step in a direction (none: nothing).
    void Step(int direction);
    void StopTimer();
    void Leave();
    // Shows frame f's record as the working frame, and its caption.
    void LoadFrame(int f);
    // The view on the cell and the origin.
    void CentreView();
    // Writes the working frame to the file as one edit; false (told, or the
    // editor left for a changed file) when it was not written.
    bool WriteWorkingFrame();
    // Writes the frame's change, if any, and shows the frame `step` away
    // in the list; nothing past either end.
    void Walk(int step);
    void ShowCellSize();
    void ShowCaption();
    // Moves the working frame to X, Y, shows them in their boxes and draws
    // the panel.
    void MoveTo(std::int32_t x, std::int32_t y);
    // Writes the working frame into the boxes without their change handlers.
    void ShowWorkingFrame();
    void PlaceImage(const vkp::CellHeader& cell);
    // The picture of the working cell, unpacked once for as long as the
    // working cell stays the same.
    void LoadPicture();
    // The neighbouring frames drawn behind the edited one.
    void RefreshOnionSkin();
    void ReportPreviewError(const QString& message);
    // Leaves the editor once the handler running now is over, and reports
    // the changed file to the main window.
    void LeaveForChangedFile(const QString& message);
    // The form grows: what moves and what takes the room.
    void AnchorControls();
    // The history's name of the working frame's change.
    QString StepName() const;
    // The header of the working cell, or nothing when it names no cell of the
    // open file.
    const vkp::CellHeader* WorkingCellHeader() const;

    std::unique_ptr<Ui::FrameWindow> ui_;
    QTimer* timer1_;
    QAction* editExternally_;
    vkp::DocumentState& doc_;
    UserDialogs& dialogs_;
    EditSession& session_;
    CellPictures& pictures_;
    QWidget* mainWindow_;
    int frame_ = 0;

    vkp::FramePlacement working_;
    int repeatDirection_ = kNone;
    std::optional<std::int32_t> failedCell_;   // cell whose preview failure was reported
    std::optional<std::int32_t> pictureCell_;  // cell whose picture the panel holds
    QPoint dragFrom_;   // the working X and Y when a drag started
    bool spaceDown_ = false;  // Space is held on an arrow button
    quint64 spaceReleasedAt_ = 0;  // the time of Space's last release there
};
