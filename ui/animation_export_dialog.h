// The Export Animation dialog: a run of frames written out as an animated
// GIF, a sprite sheet with its data, or one PNG per frame, through the same
// core as vkptool render. The form, speed, zoom, transparent index, sheet
// columns and file name are chosen here; OK writes the files and closes,
// a failure is shown and the dialog stays open with nothing written.
#pragma once

#include <QDialog>
#include <filesystem>
#include <vector>

#include "document/document_state.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class UserDialogs;

class AnimationExportDialog : public QDialog {
    Q_OBJECT
public:
    // The choices of the form box, in its order.
    enum Form { Gif = 0, Sheet = 1, Pictures = 2 };

    AnimationExportDialog(const vkp::DocumentState& doc, UserDialogs& dialogs, QWidget* parent = nullptr);

    // The frames to write (positions in the open document), and the speed
    // and zoom to start from (the player's).
    void SetFrames(std::vector<int> frames, int fps, int zoom);
    const std::vector<int>& Frames() const { return frames_; }

    // The files the last export wrote.
    const std::vector<std::filesystem::path>& Written() const { return written_; }

public slots:
    void accept() override;

private:
    void Browse();
    void FormChanged();

    const vkp::DocumentState& doc_;
    UserDialogs& dialogs_;
    std::vector<int> frames_;
    std::vector<std::filesystem::path> written_;
    QLabel* caption_;
    QComboBox* form_;
    QSpinBox* fps_;
    QSpinBox* scale_;
    QSpinBox* background_;
    QSpinBox* columns_;
    QLineEdit* path_;
    QPushButton* browse_;
};
