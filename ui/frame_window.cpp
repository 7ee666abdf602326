#include "ui/frame_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPalette>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "base/saturating.h"
#include "base/vkp_error.h"
#include "base/vkp_format.h"
#include "document/content_fingerprint.h"
#include "document/edit_builders.h"
#include "ui/app_title.h"
#include "ui/arrow_icons.h"
#include "ui/cell_pictures.h"
#include "ui/edit_number.h"
#include "ui/edit_session.h"
#include "ui/message_text.h"
#include "ui/form_anchors.h"
#include "ui/form_fonts.h"
#include "ui/placement_panel.h"
#include "ui/view_settings.h"
#include "ui/window_geometry.h"
#include "ui/zoom_control.h"
#include "ui_frame_window.h"

namespace {

constexpr int kRepeatDelayMs = 800;
constexpr int kRepeatIntervalMs = 100;

}  // namespace

TFrameWindow::TFrameWindow(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, CellPictures& pictures,
                           QWidget* mainWindow, QWidget* parent)
    // A dialog of the main window: the window manager keeps it above the main
    // window and offers no minimise button for it; it grows, up to the
    // whole screen.
    : QDialog(parent ? parent : mainWindow,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint),
      ui_(std::make_unique<Ui::FrameWindow>()),
      timer1_(new QTimer(this)),
      editExternally_(new QAction(tr("Edit Cell E&xternally"), this)),
      doc_(doc),
      dialogs_(dialogs),
      session_(session),
      pictures_(pictures),
      mainWindow_(mainWindow)
{
    ui_->setupUi(this);
    setModal(false);
    setFont(vkp::SansFont(11));
    // The heading's label was laid out for a narrower face: a semi-condensed
    // cut keeps the caption whole within it.
    QFont heading = vkp::SansFont(24, {.bold = true});
    heading.setStretch(QFont::SemiCondensed);
    ui_->Label8->setFont(heading);
    ui_->Label1->setFont(vkp::SansFont(19, {.bold = true}));
    for (QWidget* label : {ui_->Label25, ui_->Label27, ui_->Label2, ui_->Label3, ui_->Label4})
        label->setFont(vkp::SansFont(11, {.bold = true}));
    move(181, 121);
    AnchorControls();
    vkp::RememberWindowGeometry(this, "FrameEditor");

    ui_->BitBtn1->setIcon(ArrowIcon(ArrowDirection::Right));
    ui_->BitBtn2->setIcon(ArrowIcon(ArrowDirection::Left));
    ui_->BitBtn3->setIcon(ArrowIcon(ArrowDirection::Up));
    ui_->BitBtn4->setIcon(ArrowIcon(ArrowDirection::Down));
    for (QWidget* arrow : {ui_->BitBtn1, ui_->BitBtn2, ui_->BitBtn3, ui_->BitBtn4}) arrow->installEventFilter(this);

    // Width and height are values to read, not inputs that are switched off.
    for (QLineEdit* shown : {ui_->Edit2, ui_->Edit3}) {
        QPalette palette = shown->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        shown->setPalette(palette);
    }

    // The small buttons that walk the frames, as Page Up and Page Down do.
    ui_->BitBtn5->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    ui_->BitBtn6->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    connect(ui_->BitBtn5, &QPushButton::clicked, this, [this] { Walk(-1); });
    connect(ui_->BitBtn6, &QPushButton::clicked, this, [this] { Walk(1); });

    const vkp::ViewSettings settings = vkp::LoadViewSettings();
    vkp::FillZoomBox(ui_->ComboBox1, false);
    ui_->Panel1->SetZoom(settings.placementZoom);
    vkp::ShowZoomInBox(ui_->ComboBox1, ui_->Panel1->Zoom());
    ui_->CheckBox1->setChecked(settings.onionSkin);
    ui_->Panel1->SetBackdropClear(settings.onionSkin);
    ui_->TrackBar1->setValue(settings.onionStrength);
    ui_->Panel1->SetGhostOpacity(settings.onionStrength / 100.0);
    connect(ui_->TrackBar1, &QSlider::valueChanged, this, [this](int percent) {
        ui_->Panel1->SetGhostOpacity(percent / 100.0);
        vkp::SaveOnionStrength(percent);
    });
    vkp::AddZoomShortcuts(this, Qt::WindowShortcut, ui_->Panel1,
                          {[this] { ui_->Panel1->ZoomIn(); }, [this] { ui_->Panel1->ZoomOut(); },
                           [this] { ui_->Panel1->ZoomReset(); }});

    timer1_->setObjectName("Timer1");
    timer1_->setInterval(kRepeatDelayMs);

    connect(ui_->Edit12, &QLineEdit::textChanged, this, &TFrameWindow::Edit12Change);
    connect(ui_->Edit13, &QLineEdit::textChanged, this, &TFrameWindow::Edit13Change);
    connect(ui_->Edit1, &QLineEdit::textChanged, this, &TFrameWindow::Edit1Change);
    connect(ui_->BitBtn1, &QPushButton::clicked, this, &TFrameWindow::BitBtn1Click);
    connect(ui_->BitBtn2, &QPushButton::clicked, this, &TFrameWindow::BitBtn2Click);
    connect(ui_->BitBtn3, &QPushButton::clicked, this, &TFrameWindow::BitBtn3Click);
    connect(ui_->BitBtn4, &QPushButton::clicked, this, &TFrameWindow::BitBtn4Click);
    connect(timer1_, &QTimer::timeout, this, &TFrameWindow::Timer1Timer);
    connect(ui_->Button1, &QPushButton::clicked, this, &TFrameWindow::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TFrameWindow::Button2Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &TFrameWindow::Button3Click);
    connect(ui_->Button4, &QPushButton::clicked, this, &TFrameWindow::Button4Click);
    connect(ui_->Button5, &QPushButton::clicked, this, &TFrameWindow::Button5Click);
    connect(ui_->Panel1, &PlacementPanel::NudgeRequested, this, &TFrameWindow::Nudge);
    connect(ui_->Panel1, &PlacementPanel::HomeRequested, this, &TFrameWindow::Button5Click);
    connect(ui_->Panel1, &PlacementPanel::DragStarted, this, &TFrameWindow::StartDrag);
    connect(ui_->Panel1, &PlacementPanel::DragMoved, this, &TFrameWindow::MoveDrag);
    connect(ui_->Panel1, &PlacementPanel::DragCancelled, this, &TFrameWindow::CancelDrag);
    connect(ui_->Panel1, &PlacementPanel::ZoomChanged, this, &TFrameWindow::ChangeZoom);
    connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { ui_->Panel1->SetZoom(vkp::ZoomBoxValue(ui_->ComboBox1)); });
    connect(ui_->CheckBox1, &QCheckBox::toggled, this, &TFrameWindow::ChangeOnionSkin);
    // PageDown and PageUp write the frame's change and go on to the next or
    // the previous frame, wherever the focus is.
    new QShortcut(QKeySequence(Qt::Key_PageDown), this, this, [this] { Walk(1); });
    new QShortcut(QKeySequence(Qt::Key_PageUp), this, this, [this] { Walk(-1); });

    editExternally_->setObjectName(QStringLiteral("EditCellExternally"));
    editExternally_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    addAction(editExternally_);
    ui_->Panel1->addAction(editExternally_);
    ui_->Panel1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(editExternally_, &QAction::triggered, this, [this] { emit EditExternallyRequested(working_.cell); });
    // A cell given a new picture meanwhile (a save in another program) is
    // drawn anew, its size and the neighbours too.
    connect(&pictures_, &CellPictures::PicturesChanged, this, [this] {
        if (!isVisible()) return;
        pictureCell_.reset();
        ShowCellSize();
        RefreshFramePreview();
        RefreshOnionSkin();
    });
}

TFrameWindow::~TFrameWindow() = default;

void TFrameWindow::AnchorControls()
{
    // The placement panel takes the room; the controls beside it move
    // with the edges they are near.
    auto* anchors = new FormAnchors(this);
    anchors->Add(ui_->Panel1, Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom);
    anchors->Add({ui_->BitBtn3, ui_->Bevel25, ui_->Label27, ui_->Edit13, ui_->BitBtn4, ui_->Bevel1, ui_->Label1,
                  ui_->Label2, ui_->Label3, ui_->Label4, ui_->Edit1, ui_->Edit2, ui_->Edit3, ui_->Button3,
                  ui_->Button4, ui_->Button5, ui_->BitBtn5, ui_->BitBtn6},
                 Anchor::Right);
    anchors->Add({ui_->BitBtn2, ui_->Bevel24, ui_->Label25, ui_->Edit12, ui_->BitBtn1, ui_->Label5, ui_->ComboBox1,
                  ui_->CheckBox1, ui_->TrackBar1},
                 Anchor::Bottom);
    anchors->Add({ui_->Button2, ui_->Button1}, Anchor::Right | Anchor::Bottom);
}

PlacementPanel* TFrameWindow::Panel() const { return ui_->Panel1; }

void TFrameWindow::ShowFrameEditor(int f)
{
    if (!doc_.IsOpen() || f < 0 || f >= doc_.index.FrameCount()) return;
    LoadFrame(f);
    if (mainWindow_) mainWindow_->setEnabled(false);
    setEnabled(true);  // in case the main window is this window's parent
    show();
    // Every time, focus starts on the first control of the tab order, so
    // that a stray Enter or Space changes nothing.
    ui_->Button1->setFocus();
    activateWindow();
    StopTimer();
    CentreView();
}

void TFrameWindow::LoadFrame(int f)
{
    frame_ = f;
    const vkp::FrameRecord frame = doc_.index.frames[static_cast<std::size_t>(f)];

    working_ = {frame.cell, frame.x, frame.y};
    ShowWorkingFrame();
    ShowCellSize();
    failedCell_.reset();
    pictureCell_.reset();
    ShowCaption();
    // A read-only document can be looked at here but not written.
    ui_->Button2->setEnabled(!doc_.IsReadOnly());
    editExternally_->setEnabled(!doc_.IsReadOnly());
    ui_->BitBtn5->setEnabled(f > 0);
    ui_->BitBtn6->setEnabled(f + 1 < doc_.index.FrameCount());
    RefreshFramePreview();
    RefreshOnionSkin();
    if (isVisible()) {
        StopTimer();
        CentreView();
    }
}

void TFrameWindow::CentreView()
{
    // Zoomed in, the view starts on the cell and the origin.
    const QRect origin(PlacementPanel::kOrigin, QSize(1, 1));
    ui_->Panel1->CentreOn(ui_->Panel1->Picture().isNull() ? origin : origin.united(ui_->Panel1->PicturePlace()));
}

const vkp::CellHeader* TFrameWindow::WorkingCellHeader() const
{
    if (working_.cell < 0 || working_.cell >= doc_.index.CellCount()) return nullptr;
    return &doc_.index.cells[static_cast<std::size_t>(working_.cell)];
}

void TFrameWindow::RefreshFramePreview()
{
    const vkp::CellHeader* cell = WorkingCellHeader();
    if (!cell || vkp::IsEmptyCell(*cell)) {
        ui_->Panel1->ClearPicture();
        pictureCell_.reset();
        return;
    }
    PlaceImage(*cell);
    LoadPicture();
}

void TFrameWindow::LoadPicture()
{
    // Moves only place the picture again; the picture is taken when the
    // working cell changes.
    if (pictureCell_ == working_.cell) return;
    pictureCell_ = working_.cell;
    try {
        const QImage picture = pictures_.Picture(working_.cell);
        if (picture.isNull())
            throw vkp::VkpError("The picture of cell " + std::to_string(working_.cell) + " cannot be shown.");
        ui_->Panel1->SetPicture(picture);
        failedCell_.reset();
    } catch (const vkp::FileChangedError& e) {
        ui_->Panel1->ClearPicture();
        pictureCell_.reset();
        LeaveForChangedFile(vkp::What(e));
    } catch (const std::exception& e) {
        ui_->Panel1->ClearPicture();
        ReportPreviewError(vkp::What(e));
    }
}

void TFrameWindow::LeaveForChangedFile(const QString& message)
{
    StopTimer();
    // Queued: this may run while the editor is still being shown.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            if (!isVisible()) return;
            Leave();
            emit FileChanged(message);
        },
        Qt::QueuedConnection);
}

void TFrameWindow::PlaceImage(const vkp::CellHeader& cell)
{
    ui_->Panel1->SetPicturePlace(PlacementPanel::PlaceFor(working_.x, working_.y, cell.width, cell.height));
}

void TFrameWindow::RefreshOnionSkin()
{
    std::vector<PlacementPanel::Ghost> ghosts;
    const int f = frame_;
    if (ui_->CheckBox1->isChecked() && doc_.IsOpen() && f >= 0 && f < doc_.index.FrameCount()) {
        for (const int neighbour : {f - 1, f + 1}) {
            if (neighbour < 0 || neighbour >= doc_.index.FrameCount()) continue;
            const vkp::FrameRecord& frame = doc_.index.frames[static_cast<std::size_t>(neighbour)];
            // A neighbour that cannot be shown is left out; opening its own
            // frame says why.
            const QImage cellPicture = pictures_.PictureOrNull(frame.cell);
            if (cellPicture.isNull()) continue;
            const QImage picture = PlacementPanel::GhostPicture(cellPicture);
            if (picture.isNull()) continue;
            ghosts.push_back(
                {picture, PlacementPanel::PlaceFor(frame.x, frame.y, picture.width(), picture.height()).topLeft()});
        }
    }
    ui_->Panel1->SetGhosts(std::move(ghosts));
}

void TFrameWindow::ShowCaption()
{
    // The form's own caption first, then what it edits.
    setWindowTitle(tr("Frame Editor - Frame %1 - cell %2").arg(frame_).arg(working_.cell));
}

void TFrameWindow::ReportPreviewError(const QString& message)
{
    // Said once per cell: a held arrow would otherwise repeat it at every step.
    if (failedCell_ == working_.cell) return;
    failedCell_ = working_.cell;
    StopTimer();  // the message takes the mouse; its release would never reach the arrow
    dialogs_.ShowError(this, vkp::kAppTitle, message);
}

void TFrameWindow::ShowCellSize()
{
    const vkp::CellHeader* cell = WorkingCellHeader();
    ui_->Edit2->setText(cell ? EditNumberText(cell->width) : QString());
    ui_->Edit3->setText(cell ? EditNumberText(cell->height) : QString());
}

void TFrameWindow::ShowWorkingFrame()
{
    const QSignalBlocker x(ui_->Edit12), y(ui_->Edit13), cell(ui_->Edit1);
    ui_->Edit12->setText(EditNumberText(working_.x));
    ui_->Edit13->setText(EditNumberText(working_.y));
    ui_->Edit1->setText(EditNumberText(working_.cell));
}

void TFrameWindow::Edit12Change()
{
    working_.x = ReadEditNumber(ui_->Edit12->text());
    RefreshFramePreview();
}

void TFrameWindow::Edit13Change()
{
    working_.y = ReadEditNumber(ui_->Edit13->text());
    RefreshFramePreview();
}

void TFrameWindow::Edit1Change()
{
    working_.cell = ReadEditNumber(ui_->Edit1->text());
    ShowCellSize();
    ShowCaption();
    RefreshFramePreview();
}

void TFrameWindow::Step(int direction)
{
    switch (direction) {
    case kRight:
        return MoveTo(vkp::SaturatingAdd(working_.x, 1), working_.y);
    case kLeft:
        return MoveTo(vkp::SaturatingAdd(working_.x, -1), working_.y);
    case kUp:
        return MoveTo(working_.x, vkp::SaturatingAdd(working_.y, -1));
    case kDown:
        return MoveTo(working_.x, vkp::SaturatingAdd(working_.y, 1));
    default:
        return;
    }
}

void TFrameWindow::BitBtn1Click() { Step(kRight); }
void TFrameWindow::BitBtn2Click() { Step(kLeft); }
void TFrameWindow::BitBtn3Click() { Step(kUp); }
void TFrameWindow::BitBtn4Click() { Step(kDown); }

bool TFrameWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The arrows' mouse handlers take any mouse button; the button itself
    // turns a left press released over it into its click.
    Direction direction = kNone;
    if (watched == ui_->BitBtn1) direction = kRight;
    else if (watched == ui_->BitBtn2) direction = kLeft;
    else if (watched == ui_->BitBtn3) direction = kUp;
    else if (watched == ui_->BitBtn4) direction = kDown;
    if (direction != kNone) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (ArrowSpace(static_cast<QAbstractButton*>(watched), direction, static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::FocusOut:
            spaceDown_ = false;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            ArrowMouseDown(direction);
            break;
        case QEvent::MouseButtonRelease:
            ArrowMouseUp();
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TFrameWindow::ArrowSpace(QAbstractButton* arrow, Direction direction, const QKeyEvent* key)
{
    // Space on a focused arrow gives one step per press, on the press. The
    // repeats of a held key never step: flagged as such, presses without a
    // release, or a release and a press that share their time, as the X
    // server's autorepeat gives them.
    if (key->key() != Qt::Key_Space) return false;
    if (key->type() == QEvent::KeyPress) {
        const bool repeat = key->isAutoRepeat() || spaceDown_ ||
                            (key->timestamp() != 0 && key->timestamp() == spaceReleasedAt_);
        spaceDown_ = true;
        arrow->setDown(true);
        if (!repeat) Step(direction);
    } else if (!key->isAutoRepeat()) {
        spaceDown_ = false;
        spaceReleasedAt_ = key->timestamp();
        arrow->setDown(false);
    }
    return true;
}

void TFrameWindow::ArrowMouseDown(Direction direction)
{
    // The interval is left alone: it is the first delay whenever the timer is off.
    timer1_->start();
    repeatDirection_ = direction;
}

void TFrameWindow::ArrowMouseUp()
{
    StopTimer();
}

void TFrameWindow::Timer1Timer()
{
    Step(repeatDirection_);
    timer1_->setInterval(kRepeatIntervalMs);
}

void TFrameWindow::StopTimer()
{
    timer1_->stop();
    timer1_->setInterval(kRepeatDelayMs);
}

void TFrameWindow::Button3Click()
{
    if (const vkp::CellHeader* cell = WorkingCellHeader()) MoveTo(working_.x, vkp::GuessY(*cell));
}

void TFrameWindow::Button4Click()
{
    if (const vkp::CellHeader* cell = WorkingCellHeader()) MoveTo(vkp::GuessX(*cell), working_.y);
}

void TFrameWindow::Button5Click()
{
    if (const vkp::CellHeader* cell = WorkingCellHeader()) MoveTo(vkp::GuessX(*cell), vkp::GuessY(*cell));
}

void TFrameWindow::MoveTo(std::int32_t x, std::int32_t y)
{
    working_.x = x;
    working_.y = y;
    ShowWorkingFrame();
    RefreshFramePreview();
}

void TFrameWindow::Nudge(int dx, int dy)
{
    MoveTo(vkp::SaturatingAdd(working_.x, dx), vkp::SaturatingAdd(working_.y, dy));
}

void TFrameWindow::StartDrag() { dragFrom_ = {working_.x, working_.y}; }

void TFrameWindow::MoveDrag(QPoint offset)
{
    MoveTo(vkp::SaturatingAdd(dragFrom_.x(), offset.x()), vkp::SaturatingAdd(dragFrom_.y(), offset.y()));
}

void TFrameWindow::CancelDrag() { MoveTo(dragFrom_.x(), dragFrom_.y()); }

void TFrameWindow::ChangeZoom(int zoom)
{
    vkp::ShowZoomInBox(ui_->ComboBox1, zoom);
    vkp::SavePlacementZoom(zoom);
}

void TFrameWindow::ChangeOnionSkin(bool on)
{
    vkp::SaveOnionSkin(on);
    ui_->Panel1->SetBackdropClear(on);
    RefreshOnionSkin();
}

void TFrameWindow::Button1Click()
{
    Leave();
}

void TFrameWindow::Button2Click()
{
    if (!ui_->Button2->isEnabled()) return;
    if (!WriteWorkingFrame()) return;
    emit FramesWritten();
    Leave();
}

bool TFrameWindow::WriteWorkingFrame()
{
    try {
        const vkp::DocumentEdit edit = vkp::SetFrameEdit(doc_, frame_, working_.cell, working_.x, working_.y);
        // A file changed behind the editor's back closes this editor first;
        // the main window then offers to open it again.
        vkp::RequireFileAsIndexed(doc_, edit);
        if (!session_.Run(StepName(), edit)) {
            StopTimer();  // told; the editor stays open with what was typed
            return false;
        }
    } catch (const vkp::FileChangedError& e) {
        LeaveForChangedFile(vkp::What(e));
        return false;
    } catch (const std::exception& e) {
        // The file is as it was; the editor stays open with what was typed.
        StopTimer();
        dialogs_.ShowError(this, vkp::kAppTitle, vkp::What(e));
        return false;
    }
    return true;
}

QString TFrameWindow::StepName() const
{
    const vkp::FrameRecord& shown = doc_.index.frames[static_cast<std::size_t>(frame_)];
    return shown.cell == working_.cell ? tr("Move frame %1").arg(frame_)
                                       : tr("Change the cell of frame %1").arg(frame_);
}

void TFrameWindow::Walk(int step)
{
    const int next = frame_ + step;
    if (!isVisible() || !doc_.IsOpen() || next < 0 || next >= doc_.index.FrameCount()) return;
    // The frame's change, if any, is written as one edit before moving on;
    // a read-only file is only looked at.
    const vkp::FrameRecord shown = doc_.index.frames[static_cast<std::size_t>(frame_)];
    const bool changed = shown.cell != working_.cell || shown.x != working_.x || shown.y != working_.y;
    if (changed && ui_->Button2->isEnabled() && !WriteWorkingFrame()) return;
    LoadFrame(next);
}

void TFrameWindow::Leave()
{
    if (mainWindow_) mainWindow_->setEnabled(true);
    hide();
    StopTimer();
}

void TFrameWindow::reject()
{
    if (isVisible()) Button1Click();
}

void TFrameWindow::hideEvent(QHideEvent* event)
{
    StopTimer();
    QDialog::hideEvent(event);
}
