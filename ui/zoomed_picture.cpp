#include "ui/zoomed_picture.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/view_settings.h"
#include "ui/zoom_control.h"

namespace {

// Half of a negative odd difference rounds down, so a picture one pixel
// wider than its box loses its extra column on the left, as a centred label
// would place it.
int HalfDown(int n) { return n >= 0 ? n / 2 : -((1 - n) / 2); }

}  // namespace

ZoomedPicture::ZoomedPicture(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The box shows what is behind it where the picture is not.
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    UpdateScrollBars();
}

void ZoomedPicture::SetPicture(const QImage& picture)
{
    picture_ = picture;
    shown_ = picture.convertToFormat(QImage::Format_RGB32);
    UpdateScrollBars();
    viewport()->update();
}

void ZoomedPicture::ClearPicture() { SetPicture(QImage()); }

double ZoomedPicture::Scale() const
{
    if (zoom_ != vkp::kZoomFit) return zoom_;
    if (picture_.isNull()) return 1.0;
    // The whole picture in the box: whole factors for a picture that fits
    // (its pixels stay square), a reduction for one that does not.
    const double fit = std::min(double(viewport()->width()) / picture_.width(),
                                double(viewport()->height()) / picture_.height());
    return fit >= 1.0 ? std::floor(fit) : fit;
}

QSize ZoomedPicture::ScaledSize() const
{
    const double scale = Scale();
    return {std::max(1, int(std::lround(picture_.width() * scale))),
            std::max(1, int(std::lround(picture_.height() * scale)))};
}

QRect ZoomedPicture::PictureRect() const
{
    if (picture_.isNull()) return {};
    const QSize size = ScaledSize();
    const QSize box = viewport()->size();
    const bool scrolls = zoom_ > 1;
    const auto place = [scrolls](int boxSide, int side, int scrolled) {
        return scrolls && side > boxSide ? -scrolled : HalfDown(boxSide - side);
    };
    return {QPoint(place(box.width(), size.width(), horizontalScrollBar()->value()),
                   place(box.height(), size.height(), verticalScrollBar()->value())),
            size};
}

void ZoomedPicture::SetZoom(int zoom)
{
    zoom = zoom == vkp::kZoomFit ? zoom : vkp::ZoomLevel(std::min(zoom, vkp::kMaxZoom));
    if (zoom == zoom_) return;
    // The point of the picture at the middle of the box stays there.
    const QPointF middle = QRectF(viewport()->rect()).center();
    const QRect before = PictureRect();
    const double oldScale = Scale();
    const QPointF kept = before.isNull() ? QPointF() : (middle - before.topLeft()) / oldScale;
    zoom_ = zoom;
    UpdateScrollBars();
    if (!picture_.isNull() && zoom_ > 1) {
        const QPointF corner = kept * Scale() - middle;
        horizontalScrollBar()->setValue(int(std::lround(corner.x())));
        verticalScrollBar()->setValue(int(std::lround(corner.y())));
    }
    viewport()->update();
    emit ZoomChanged(zoom_);
}

void ZoomedPicture::ZoomIn()
{
    if (zoom_ == vkp::kZoomFit) SetZoom(vkp::StepZoom(int(std::floor(Scale())), 1));
    else SetZoom(vkp::StepZoom(zoom_, 1));
}

void ZoomedPicture::ZoomOut()
{
    if (zoom_ == vkp::kZoomFit) SetZoom(std::max(vkp::kMinZoom, int(std::ceil(Scale())) - 1));
    else SetZoom(vkp::StepZoom(zoom_, -1));
}

void ZoomedPicture::ZoomReset() { SetZoom(1); }

void ZoomedPicture::UpdateScrollBars()
{
    // At 1x and fitted the picture is cut off, as the box has always shown it.
    const QSize size = picture_.isNull() || zoom_ <= 1 ? QSize() : ScaledSize();
    const QSize box = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, size.width() - box.width()));
    verticalScrollBar()->setRange(0, std::max(0, size.height() - box.height()));
    horizontalScrollBar()->setPageStep(box.width());
    verticalScrollBar()->setPageStep(box.height());
    horizontalScrollBar()->setSingleStep(std::max(1, zoom_));
    verticalScrollBar()->setSingleStep(std::max(1, zoom_));
    // Set after the ranges: a change of policy lays the scroll bars out at once.
    const Qt::ScrollBarPolicy policy = zoom_ > 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

void ZoomedPicture::paintEvent(QPaintEvent*)
{
    if (shown_.isNull()) return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect place = PictureRect();
    if (place.size() == shown_.size()) painter.drawImage(place.topLeft(), shown_);
    else painter.drawImage(place, shown_);
}

void ZoomedPicture::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void ZoomedPicture::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    for (int steps = vkp::WheelZoomSteps(event, pendingWheel_); steps != 0; steps += steps > 0 ? -1 : 1)
        steps > 0 ? ZoomIn() : ZoomOut();
    event->accept();
}

void ZoomedPicture::scrollContentsBy(int, int) { viewport()->update(); }
