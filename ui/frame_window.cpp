#include "ui/frame_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPalette>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "document/rewrite.h"
#include "document/frame_batch.h"
#include "document/content_fingerprint.h"
#include "base/saturating.h"
#include "base/vkp_error.h"
#include "base/vkp_format.h"
#include "image/bitmap_header.h"
#include "document/cell_files.h"
#include "ui/app_title.h"
#include "ui/arrow_icons.h"
#include "ui/bitmap_image.h"
#include "ui/edit_number.h"
#include "ui/form_fonts.h"
#include "ui/placement_panel.h"
#include "ui/view_settings.h"
#include "ui/zoom_control.h"
#include "ui_frame_window.h"

namespace {

constexpr int kRepeatDelayMs = 800;
constexpr int kRepeatIntervalMs = 100;

}  // namespace

TFrameWindow::TFrameWindow(vkp::DocumentState& doc, UserDialogs& dialogs, QWidget* mainWindow, QWidget* parent)
    // A dialog of the main window: the window manager keeps it above the main
    // window and offers no minimise or maximise button for it.
    : QDialog(parent ? parent : mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(std::make_unique<Ui::FrameWindow>()),
      timer1_(new QTimer(this)),
      doc_(doc),
      dialogs_(dialogs),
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
    setFixedSize(size());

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

    const vkp::ViewSettings settings = vkp::LoadViewSettings();
    vkp::FillZoomBox(ui_->ComboBox1, false);
    ui_->Panel1->SetZoom(settings.placementZoom);
    vkp::ShowZoomInBox(ui_->ComboBox1, ui_->Panel1->Zoom());
    ui_->CheckBox1->setChecked(settings.onionSkin);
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
}

TFrameWindow::~TFrameWindow() = default;

PlacementPanel* TFrameWindow::Panel() const { return ui_->Panel1; }

void TFrameWindow::ShowFrameEditor(int f)
{
    if (!doc_.IsOpen() || f < 0 || f >= doc_.index.FrameCount()) return;
    frame_ = f;
    const vkp::FrameRecord frame = doc_.index.frames[static_cast<std::size_t>(f)];

    // The working frame is taken from the record before the boxes are filled,
    // and their change handlers draw nothing meanwhile: the cell of the frame
    // shown before may not exist in this file.
    workingCell_ = frame.cell;
    workingX_ = frame.x;
    workingY_ = frame.y;
    {
        const PreviewHold hold(previewHeld_);
        SetNumber(ui_->Edit12, frame.x);
        SetNumber(ui_->Edit13, frame.y);
        workingCell_ = frame.cell;
        workingX_ = frame.x;
        workingY_ = frame.y;
        SetNumber(ui_->Edit1, workingCell_);
        ShowCellSize();
    }
    failedCell_.reset();
    pictureCell_.reset();
    neighbourPictures_.clear();
    ShowCaption();
    // A read-only document can be looked at here but not written.
    ui_->Button2->setEnabled(!doc_.IsReadOnly());
    RefreshFramePreview();
    RefreshOnionSkin();

    if (mainWindow_) mainWindow_->setEnabled(false);
    setEnabled(true);  // in case the main window is this window's parent
    show();
    // Every time, focus starts on the first control of the tab order, so
    // that a stray Enter or Space changes nothing.
    ui_->Button1->setFocus();
    activateWindow();
    StopTimer();
    // Zoomed in, the view starts on the cell and the origin.
    const QRect origin(PlacementPanel::kOrigin, QSize(1, 1));
    ui_->Panel1->CentreOn(ui_->Panel1->Picture().isNull() ? origin : origin.united(ui_->Panel1->PicturePlace()));
}

const vkp::CellHeader* TFrameWindow::WorkingCellHeader() const
{
    if (workingCell_ < 0 || workingCell_ >= doc_.index.CellCount()) return nullptr;
    return &doc_.index.cells[static_cast<std::size_t>(workingCell_)];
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
    // Moves only place the picture again; the cell is unpacked (and the
    // preview file written) when the working cell changes.
    if (pictureCell_ == workingCell_) return;
    pictureCell_ = workingCell_;
    try {
        const auto bitmap = vkp::PreviewCell(doc_, workingCell_);
        QImage picture;
        if (bitmap) picture = BitmapImage(*bitmap);
        if (picture.isNull())
            throw vkp::VkpError("The picture of cell " + std::to_string(workingCell_) + " cannot be shown.");
        ui_->Panel1->SetPicture(picture);
        failedCell_.reset();
    } catch (const vkp::FileChangedError& e) {
        ui_->Panel1->ClearPicture();
        pictureCell_.reset();
        LeaveForChangedFile(QString::fromLocal8Bit(e.what()));
    } catch (const std::exception& e) {
        ui_->Panel1->ClearPicture();
        ReportPreviewError(QString::fromStdString(e.what()));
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
    ui_->Panel1->SetPicturePlace(PlacementPanel::PlaceFor(workingX_, workingY_, cell.width, cell.height));
}

QImage TFrameWindow::NeighbourPicture(std::int32_t cell)
{
    const auto known = neighbourPictures_.find(cell);
    if (known != neighbourPictures_.end()) return known->second;
    QImage picture;
    if (cell >= 0 && cell < doc_.index.CellCount() &&
        !vkp::IsEmptyCell(doc_.index.cells[static_cast<std::size_t>(cell)])) {
        try {
            const auto bitmap = vkp::CellBitmap(doc_, cell);
            if (bitmap) picture = PlacementPanel::GhostPicture(BitmapImage(*bitmap));
        } catch (const std::exception&) {
            // A neighbour that cannot be unpacked is left out of the onion
            // skin; opening its own frame says why.
        }
    }
    neighbourPictures_[cell] = picture;
    return picture;
}

void TFrameWindow::RefreshOnionSkin()
{
    std::vector<PlacementPanel::Ghost> ghosts;
    const int f = frame_;
    if (ui_->CheckBox1->isChecked() && doc_.IsOpen() && f >= 0 && f < doc_.index.FrameCount()) {
        for (const int neighbour : {f - 1, f + 1}) {
            if (neighbour < 0 || neighbour >= doc_.index.FrameCount()) continue;
            const vkp::FrameRecord& frame = doc_.index.frames[static_cast<std::size_t>(neighbour)];
            const QImage picture = NeighbourPicture(frame.cell);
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
    setWindowTitle(tr("Frame Editor - Frame %1 - cell %2").arg(frame_).arg(workingCell_));
}

void TFrameWindow::ReportPreviewError(const QString& message)
{
    // Said once per cell: a held arrow would otherwise repeat it at every step.
    if (failedCell_ == workingCell_) return;
    failedCell_ = workingCell_;
    StopTimer();  // the message takes the mouse; its release would never reach the arrow
    dialogs_.ShowError(this, vkp::kAppTitle, message);
}

void TFrameWindow::ShowCellSize()
{
    const vkp::CellHeader* cell = WorkingCellHeader();
    ui_->Edit2->setText(cell ? EditNumberText(cell->width) : QString());
    ui_->Edit3->setText(cell ? EditNumberText(cell->height) : QString());
}

void TFrameWindow::SetNumber(QLineEdit* edit, std::int32_t value)
{
    // Runs the box's change handler at once when the text differs; it reads
    // the same value back.
    edit->setText(EditNumberText(value));
}

void TFrameWindow::Edit12Change()
{
    workingX_ = ReadEditNumber(ui_->Edit12->text());
    if (!previewHeld_) RefreshFramePreview();
}

void TFrameWindow::Edit13Change()
{
    workingY_ = ReadEditNumber(ui_->Edit13->text());
    if (!previewHeld_) RefreshFramePreview();
}

void TFrameWindow::Edit1Change()
{
    workingCell_ = ReadEditNumber(ui_->Edit1->text());
    ShowCellSize();
    ShowCaption();
    if (!previewHeld_) RefreshFramePreview();
}

void TFrameWindow::Step(int direction)
{
    {
        // The box's change handler would draw the same picture again.
        const PreviewHold hold(previewHeld_);
        if (!SetStep(direction)) return;
    }
    RefreshFramePreview();
}

bool TFrameWindow::SetStep(int direction)
{
    switch (direction) {
    case kRight:
        workingX_ = vkp::SaturatingAdd(workingX_, 1);
        SetNumber(ui_->Edit12, workingX_);
        break;
    case kLeft:
        workingX_ = vkp::SaturatingAdd(workingX_, -1);
        SetNumber(ui_->Edit12, workingX_);
        break;
    case kUp:
        workingY_ = vkp::SaturatingAdd(workingY_, -1);
        SetNumber(ui_->Edit13, workingY_);
        break;
    case kDown:
        workingY_ = vkp::SaturatingAdd(workingY_, 1);
        SetNumber(ui_->Edit13, workingY_);
        break;
    default:
        return false;
    }
    return true;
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
            if (SwallowHeldSpace(static_cast<QKeyEvent*>(event))) return true;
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

bool TFrameWindow::SwallowHeldSpace(const QKeyEvent* key)
{
    // Space on a focused arrow gives one step per press: the repeats of a
    // held key, flagged or not, never reach the button.
    if (key->key() != Qt::Key_Space) return false;
    if (key->isAutoRepeat()) return true;
    if (key->type() == QEvent::KeyPress) {
        if (spaceDown_) return true;
        spaceDown_ = true;
    } else {
        spaceDown_ = false;
    }
    return false;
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
    const vkp::CellHeader* cell = WorkingCellHeader();
    if (!cell) return;
    workingY_ = vkp::GuessY(*cell);
    {
        const PreviewHold hold(previewHeld_);
        SetNumber(ui_->Edit13, workingY_);
    }
    RefreshFramePreview();
}

void TFrameWindow::Button4Click()
{
    const vkp::CellHeader* cell = WorkingCellHeader();
    if (!cell) return;
    workingX_ = vkp::GuessX(*cell);
    {
        const PreviewHold hold(previewHeld_);
        SetNumber(ui_->Edit12, workingX_);
    }
    RefreshFramePreview();
}

void TFrameWindow::Button5Click()
{
    const vkp::CellHeader* cell = WorkingCellHeader();
    if (!cell) return;
    workingY_ = vkp::GuessY(*cell);
    workingX_ = vkp::GuessX(*cell);
    {
        const PreviewHold hold(previewHeld_);
        SetNumber(ui_->Edit12, workingX_);
        SetNumber(ui_->Edit13, workingY_);
    }
    RefreshFramePreview();
}

void TFrameWindow::MoveTo(std::int32_t x, std::int32_t y)
{
    workingX_ = x;
    workingY_ = y;
    {
        const PreviewHold hold(previewHeld_);
        SetNumber(ui_->Edit12, workingX_);
        SetNumber(ui_->Edit13, workingY_);
    }
    RefreshFramePreview();
}

void TFrameWindow::Nudge(int dx, int dy)
{
    MoveTo(vkp::SaturatingAdd(workingX_, dx), vkp::SaturatingAdd(workingY_, dy));
}

void TFrameWindow::StartDrag() { dragFrom_ = {workingX_, workingY_}; }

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
    RefreshOnionSkin();
}

void TFrameWindow::Button1Click()
{
    Leave();
}

void TFrameWindow::Button2Click()
{
    if (!ui_->Button2->isEnabled()) return;
    try {
        const vkp::DocumentEdit edit = vkp::SetFrameEdit(doc_, frame_, workingCell_, workingX_, workingY_);
        if (runEdit_) {
            // A file changed behind the editor's back closes this editor
            // first; the main window then offers to open it again.
            vkp::RequireFileAsIndexed(doc_, edit);
            if (!runEdit_(tr("Edit Frame"), edit)) {
                StopTimer();  // reported; the editor stays open with what was typed
                return;
            }
        } else {
            vkp::ApplyEdit(doc_, edit);
        }
    } catch (const vkp::FileChangedError& e) {
        LeaveForChangedFile(QString::fromLocal8Bit(e.what()));
        return;
    } catch (const std::exception& e) {
        // The file is as it was; the editor stays open with what was typed.
        StopTimer();
        dialogs_.ShowError(this, vkp::kAppTitle, QString::fromStdString(e.what()));
        return;
    }
    emit FramesWritten();
    Leave();
}

void TFrameWindow::Leave()
{
    if (mainWindow_) mainWindow_->setEnabled(true);
    hide();
    StopTimer();
    neighbourPictures_.clear();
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
