// Play Selected: a small window that plays a list of frames in order, each
// frame's cell drawn at its offset from the origin cross on the frame
// editor's own placement panel, looping at a chosen number of frames per
// second, with a zoom (Ctrl++, Ctrl+-, Ctrl+0 too) and keys to step backward
// and forward; the zoom, the speed and the window's size are remembered;
// Export... asks for the frames written out as an animation. The player
// listens to the document: another file closes it, an edit draws the shown
// frame again.
#pragma once

#include <QDialog>
#include <QImage>
#include <vector>

#include "document/document_observer.h"
#include "document/document_state.h"

class CellPictures;
class PlacementPanel;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

class FramePlayer : public QDialog, public vkp::DocumentObserver {
    Q_OBJECT
public:
    FramePlayer(vkp::DocumentState& doc, CellPictures& pictures, QWidget* parent = nullptr);
    ~FramePlayer() override;
    FramePlayer(const FramePlayer&) = delete;
    FramePlayer& operator=(const FramePlayer&) = delete;

    // Plays frames (positions in the open document) from the first one.
    void Play(const std::vector<int>& frames);

    const std::vector<int>& Frames() const { return frames_; }
    // The position in Frames() shown now.
    int Step() const { return step_; }
    bool IsPlaying() const;

    // One frame back or forward (looping); playing stops.
    void StepBackward();
    void StepForward();
    void TogglePlaying();

    // The frame shown now (-1: none).
    int ShownFrame() const;
    // The speed (frames per second) and zoom it plays at.
    int Fps() const;
    int Zoom() const;

signals:
    // Export... was clicked: the frames played, at the player's speed and zoom.
    void ExportRequested();

public:

    void OnDocumentOpened(const vkp::DocumentState& doc) override;
    void OnDocumentClosed(const vkp::DocumentState& doc) override;
    void OnFramesChanged(const vkp::DocumentState& doc, int first, int last) override;
    void OnRecordsRemoved(const vkp::DocumentState& doc, vkp::Section section, int first, int last) override;
    void OnRecordsInserted(const vkp::DocumentState& doc, vkp::Section section, int first, int last) override;
    void OnRecordsMoved(const vkp::DocumentState& doc, vkp::Section section, int first, int last, int to) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowStep(int step);
    void SetRate(int framesPerSecond);
    vkp::DocumentState& doc_;
    CellPictures& pictures_;
    std::vector<int> frames_;
    int step_ = 0;
    PlacementPanel* panel_;
    QSpinBox* fps_;
    QComboBox* zoom_;
    QPushButton* back_;
    QPushButton* playPause_;
    QPushButton* forward_;
    QPushButton* export_;
    QLabel* caption_;
    QTimer* timer_;
};
