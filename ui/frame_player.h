// Play Selected: a small window that plays a list of frames in order, each
// frame's cell drawn at its offset from the origin cross on the frame
// editor's own placement panel, looping at a chosen number of frames per
// second, with a zoom and keys to step backward and forward.
#pragma once

#include <QDialog>
#include <QImage>
#include <map>
#include <vector>

#include "document/document_state.h"

class PlacementPanel;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

class FramePlayer : public QDialog {
    Q_OBJECT
public:
    explicit FramePlayer(const vkp::DocumentState& doc, QWidget* parent = nullptr);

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

    // Draws the shown frame again (its record may have changed).
    void Redraw() { ShowStep(step_); }
    // The cells' pictures are read again when next drawn.
    void ForgetPictures();

    // The frame shown now (-1: none).
    int ShownFrame() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowStep(int step);
    void SetRate(int framesPerSecond);
    // The picture of a cell, null when it names no cell, is empty or cannot
    // be read.
    QImage Picture(int cell);

    const vkp::DocumentState& doc_;
    std::vector<int> frames_;
    int step_ = 0;
    std::map<int, QImage> pictures_;  // by cell
    PlacementPanel* panel_;
    QSpinBox* fps_;
    QComboBox* zoom_;
    QPushButton* back_;
    QPushButton* playPause_;
    QPushButton* forward_;
    QLabel* caption_;
    QTimer* timer_;
};
