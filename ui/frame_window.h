// The frame editor: moves a frame's cell against the frame origin.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <optional>

#include "document/document_edit.h"
#include "document/document_state.h"
#include "ui/user_dialogs.h"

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
    TFrameWindow(vkp::DocumentState& doc, UserDialogs& dialogs, QWidget* mainWindow, QWidget* parent = nullptr);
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
    std::int32_t WorkingCell() const { return workingCell_; }
    std::int32_t WorkingX() const { return workingX_; }
    std::int32_t WorkingY() const { return workingY_; }

    // What OK writes the frame with: the main window's RunEdit (one step
    // of its undo history), which reports a failure itself and returns
    // false. Without one, OK applies the edit directly.
    using EditRunner = std::function<bool(const QString& what, const vkp::DocumentEdit& edit)>;
    void SetEditRunner(EditRunner runner) { runEdit_ = std::move(runner); }

    // Escape and a close by the window manager act as Cancel.
    void reject() override;

signals:
    // OK has written the working frame to the file.
    void FramesWritten();

    // The document's file was changed by another program: the editor has
    // closed itself (as Cancel does) so that the main window can offer to
    // open the file again.
    void FileChanged(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void Edit12Change();
    void Edit13Change();
    void Edit1Change();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void Timer1Timer();
    void Button1Click();
    void Button2Click();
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
    class PreviewHold {
    public:
        explicit PreviewHold(bool& held) : held_(held), was_(held) { held_ = true; }
        ~PreviewHold() { held_ = was_; }
        PreviewHold(const PreviewHold&) = delete;
        PreviewHold& operator=(const PreviewHold&) = delete;

    private:
        bool& held_;
        bool was_;
    };

    // Repeat directions of the arrow buttons, by button number.
    enum Direction { kNone = 0, kRight = 1, kLeft = 2, kUp = 3, kDown = 4 };

    void ArrowMouseDown(Direction direction);
    // True for a Space event on an arrow button that must not reach it.
    bool SwallowHeldSpace(const QKeyEvent* key);
    void ArrowMouseUp();
    // One arrow step: the working value, then its box, then the picture.
    void Step(int direction);
    bool SetStep(int direction);
    void StopTimer();
    void Leave();
    void ShowCellSize();
    void ShowCaption();
    // Moves the working frame to X, Y and shows them in their boxes.
    void MoveTo(std::int32_t x, std::int32_t y);
    void PlaceImage(const vkp::CellHeader& cell);
    // The picture of the working cell, unpacked once for as long as the
    // working cell stays the same.
    void LoadPicture();
    // The neighbouring frames drawn behind the edited one.
    void RefreshOnionSkin();
    // A cell's picture for the onion skin, or a null image.
    QImage NeighbourPicture(std::int32_t cell);
    void ReportPreviewError(const QString& message);
    // Leaves the editor once the handler running now is over, and reports
    // the changed file to the main window.
    void LeaveForChangedFile(const QString& message);
    // The header of the working cell, or nothing when it names no cell of the
    // open file.
    const vkp::CellHeader* WorkingCellHeader() const;
    static void SetNumber(QLineEdit* edit, std::int32_t value);

    std::unique_ptr<Ui::FrameWindow> ui_;
    QTimer* timer1_;
    vkp::DocumentState& doc_;
    UserDialogs& dialogs_;
    QWidget* mainWindow_;
    int frame_ = 0;
    EditRunner runEdit_;

    std::int32_t workingCell_ = 0;
    std::int32_t workingX_ = 0;
    std::int32_t workingY_ = 0;
    int repeatDirection_ = kNone;
    // While set, the boxes' change handlers take their values but leave the
    // drawing to the code that set the text, which draws once when done.
    bool previewHeld_ = false;
    std::optional<std::int32_t> failedCell_;   // cell whose preview failure was reported
    std::optional<std::int32_t> pictureCell_;  // cell whose picture the panel holds
    std::map<std::int32_t, QImage> neighbourPictures_;  // onion-skin pictures, by cell
    QPoint dragFrom_;   // the working X and Y when a drag started
    bool spaceDown_ = false;  // Space is held on an arrow button
};
