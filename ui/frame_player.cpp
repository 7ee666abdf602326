/*
 * Steps through a stored list of frame positions and draws each one on a placement panel. The
 * timer's ticks, the buttons, the keys, new cell pictures and edits to frames all end in ShowStep,
 * which wraps the step and draws what ShownFrame finds for it. Playing is nothing more than the
 * timer running, so no separate flag has to agree with it. The list holds positions and not
 * copies, so each drawing reads the document's current record, and a change that could shift those
 * positions closes the window.
 */
#include "ui/frame_player.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "ui/cell_pictures.h"
#include "ui/placement_panel.h"
#include "ui/view_settings.h"
#include "ui/window_geometry.h"
#include "ui/zoom_control.h"

FramePlayer::FramePlayer(vkp::DocumentState& doc, CellPictures& pictures, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      doc_(doc),
      pictures_(pictures),
      panel_(new PlacementPanel(this)),
      fps_(new QSpinBox(this)),
      zoom_(new QComboBox(this)),
      back_(new QPushButton(tr("&Back"), this)),
      playPause_(new QPushButton(tr("&Pause"), this)),
      forward_(new QPushButton(tr("&Next"), this)),
      export_(new QPushButton(tr("E&xport..."), this)),
      caption_(new QLabel(this)),
      timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("FramePlayer"));
    setWindowTitle(tr("Play Selected"));
    setModal(false);
    panel_->setObjectName(QStringLiteral("Panel"));
    // The panel takes the room the window grows by.
    panel_->setMinimumSize(PlacementPanel::kPanelSize);
    panel_->SetMovable(false);
    fps_->setObjectName(QStringLiteral("FpsBox"));
    fps_->setRange(1, 60);
    // The saved values go into the controls before their signals are connected below, so that
    // loading them does not save them again.
    const vkp::ViewSettings settings = vkp::LoadViewSettings();
    fps_->setValue(settings.playerRate);
    fps_->setSuffix(tr(" fps"));
    zoom_->setObjectName(QStringLiteral("ZoomBox"));
    vkp::FillZoomBox(zoom_, false);
    panel_->SetZoom(settings.playerZoom);
    vkp::ShowZoomInBox(zoom_, panel_->Zoom());
    back_->setObjectName(QStringLiteral("BackButton"));
    playPause_->setObjectName(QStringLiteral("PlayButton"));
    forward_->setObjectName(QStringLiteral("NextButton"));
    caption_->setObjectName(QStringLiteral("FrameCaption"));
    export_->setObjectName(QStringLiteral("ExportButton"));
    // In a dialog a push button is auto-default unless told otherwise, and Enter could then click
    // it.
    export_->setAutoDefault(false);
    export_->setToolTip(tr("Write these frames out as an animated GIF or a sprite sheet"));
    for (QPushButton* b : {back_, playPause_, forward_}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);  // the keys stay with the panel
    }
    back_->setToolTip(tr("One frame back (Left)"));
    forward_->setToolTip(tr("One frame forward (Right)"));
    playPause_->setToolTip(tr("Play or pause (Space)"));

    auto* controls = new QHBoxLayout;
    controls->addWidget(back_);
    controls->addWidget(playPause_);
    controls->addWidget(forward_);
    controls->addStretch();
    controls->addWidget(new QLabel(tr("Speed:"), this));
    controls->addWidget(fps_);
    controls->addWidget(new QLabel(tr("Zoom:"), this));
    controls->addWidget(zoom_);
    controls->addWidget(export_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel_, 1);
    layout->addWidget(caption_);
    layout->addLayout(controls);
    // Opens at its designed size, the smallest; it grows and is remembered.
    resize(sizeHint());
    setMinimumSize(sizeHint());
    vkp::RememberWindowGeometry(this, "Player");

    connect(timer_, &QTimer::timeout, this, [this] { ShowStep(step_ + 1); });
    connect(fps_, &QSpinBox::valueChanged, this, [this](int rate) {
        SetRate(rate);
        vkp::SavePlayerRate(rate);
    });
    connect(zoom_, &QComboBox::currentIndexChanged, panel_, [this] { panel_->SetZoom(vkp::ZoomBoxValue(zoom_)); });
    // The zoom is saved where the panel reports it, not where the box changes, so a zoom that did
    // not start in the box is remembered too.
    connect(panel_, &PlacementPanel::ZoomChanged, zoom_, [this](int zoom) {
        vkp::ShowZoomInBox(zoom_, zoom);
        vkp::SavePlayerZoom(zoom);
    });
    vkp::AddZoomShortcuts(this, Qt::WindowShortcut, panel_,
                          {[this] { panel_->ZoomIn(); }, [this] { panel_->ZoomOut(); }, [this] { panel_->ZoomReset(); }});
    // The panel's arrow keys step through the frames instead of moving one.
    connect(panel_, &PlacementPanel::NudgeRequested, this, [this](int dx, int dy) {
        if (dx < 0 || dy < 0) StepBackward();
        else StepForward();
    });
    connect(back_, &QPushButton::clicked, this, &FramePlayer::StepBackward);
    connect(forward_, &QPushButton::clicked, this, &FramePlayer::StepForward);
    connect(playPause_, &QPushButton::clicked, this, &FramePlayer::TogglePlaying);
    connect(export_, &QPushButton::clicked, this, &FramePlayer::ExportRequested);
    // The saved speed was set before valueChanged was connected, so the timer gets its interval
    // here; without this it would run at QTimer's default of 0 ms.
    SetRate(fps_->value());
    // A cell's new picture draws the shown frame again.
    connect(&pictures_, &CellPictures::PicturesChanged, this, [this] { ShowStep(step_); });
    doc_.AddObserver(*this);
}

// The document must outlive the player, which takes itself off its observers here.
FramePlayer::~FramePlayer() { doc_.RemoveObserver(*this); }

void FramePlayer::OnDocumentOpened(const vkp::DocumentState&) { close(); }

void FramePlayer::OnDocumentClosed(const vkp::DocumentState&) { close(); }

// The changed range is not looked at: the shown frame is drawn again whichever frames were edited,
// and playing goes on.
void FramePlayer::OnFramesChanged(const vkp::DocumentState&, int, int) { ShowStep(step_); }

void FramePlayer::Play(const std::vector<int>& frames)
{
    // The list is replaced before ShowStep(0), which also resets a step that may lie past the end
    // of a shorter new list.
    frames_ = frames;
    ShowStep(0);
    show();
    raise();
    activateWindow();
    panel_->setFocus();
    // A player that is already running must not be toggled, as that would pause it.
    if (!IsPlaying()) TogglePlaying();
}

int FramePlayer::Fps() const { return fps_->value(); }

int FramePlayer::Zoom() const { return vkp::ZoomBoxValue(zoom_); }

bool FramePlayer::IsPlaying() const { return timer_->isActive(); }

// Whole milliseconds, rounded down: 60 gives 16, 30 gives 33. A running timer takes the new
// interval without being stopped.
void FramePlayer::SetRate(int framesPerSecond) { timer_->setInterval(1000 / std::max(1, framesPerSecond)); }

void FramePlayer::TogglePlaying()
{
    // An empty list never starts the timer, and the button's text is then read back from the
    // timer's real state.
    if (IsPlaying() || frames_.empty()) timer_->stop();
    else timer_->start();
    playPause_->setText(IsPlaying() ? tr("&Pause") : tr("&Play"));
}

void FramePlayer::StepBackward()
{
    // Pausing through TogglePlaying changes the button's text as well.
    if (IsPlaying()) TogglePlaying();
    ShowStep(step_ - 1);
}

void FramePlayer::StepForward()
{
    if (IsPlaying()) TogglePlaying();
    ShowStep(step_ + 1);
}

void FramePlayer::ShowStep(int step)
{
    const int n = static_cast<int>(frames_.size());
    // The remainder of a negative number is negative in C++, hence the second one: with 5 frames,
    // step -1 gives -1, then 4, the last frame; step 5 gives 0. An empty list is kept away from
    // the division.
    step_ = n == 0 ? 0 : ((step % n) + n) % n;
    const int f = ShownFrame();
    // The frame's number counts from 0, its place in the list from 1: for frames 7 and 9, step 1
    // reads "Frame 9 (2 of 2)".
    caption_->setText(f < 0 ? tr("No frame") : tr("Frame %1 (%2 of %3)").arg(f).arg(step_ + 1).arg(n));
    if (f < 0) {
        panel_->ClearPicture();
        return;
    }
    const vkp::FrameRecord& frame = doc_.index.frames[static_cast<std::size_t>(f)];
    // A cell that cannot be shown is drawn as nothing; opening the frame in
    // the frame editor says why.
    const QImage picture = pictures_.PictureOrNull(frame.cell);
    if (picture.isNull()) {
        panel_->ClearPicture();
        return;
    }
    const vkp::CellHeader& cell = doc_.index.cells[static_cast<std::size_t>(frame.cell)];
    panel_->SetPicturePlace(PlacementPanel::PlaceFor(frame.x, frame.y, cell.width, cell.height));
    panel_->SetPicture(picture);
}

int FramePlayer::ShownFrame() const
{
    // The list outlasts a closed document, so both are checked before a position is used.
    if (frames_.empty() || !doc_.IsOpen()) return -1;
    const int f = frames_[static_cast<std::size_t>(step_)];
    return f >= 0 && f < doc_.index.FrameCount() ? f : -1;
}

void FramePlayer::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Comma:
        StepBackward();
        return;
    case Qt::Key_Period:
        StepForward();
        return;
    case Qt::Key_Space:
        TogglePlaying();
        return;
    default:
        // Other keys go on to QDialog, which keeps Escape closing the window.
        QDialog::keyPressEvent(event);
    }
}

void FramePlayer::hideEvent(QHideEvent* event)
{
    // Closing hides the window, so a player out of sight does not run on. TogglePlaying would not
    // do here, as it starts a stopped timer.
    timer_->stop();
    playPause_->setText(tr("&Play"));
    QDialog::hideEvent(event);
}

// Frames added, removed or moved: the frames being played are named by
// position, so the player stops rather than show other frames.
void FramePlayer::OnRecordsRemoved(const vkp::DocumentState&, vkp::Section section, int, int)
{
    // Changes to other sections leave the frames' positions alone. Which frames went is not looked
    // at: even ones after those played close the player.
    if (section == vkp::Section::Frames) close();
}

void FramePlayer::OnRecordsInserted(const vkp::DocumentState&, vkp::Section section, int, int)
{
    if (section == vkp::Section::Frames) close();
}

void FramePlayer::OnRecordsMoved(const vkp::DocumentState&, vkp::Section section, int, int, int)
{
    if (section == vkp::Section::Frames) close();
}
