/*
 * Draws a fixed-size panel, zoomed and scrolled, with faint ghosts, a cross at the origin and the
 * current picture on top. Three values tie its two coordinate systems together: the zoom, the
 * scroll bars and the margin that centres a panel smaller than the viewport; painting and mouse
 * handling both go through Scrolled, so they agree. Keys and drags move nothing here: they are
 * emitted as signals in panel pixels, and the picture moves when SetPicturePlace is called. A
 * change of zoom or size must refresh the scroll ranges before it sets scroll values, which the
 * bars clamp to their range.
 */
#include "ui/placement_panel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "base/pixel_rows.h"
#include "document/frame_placement.h"
#include "ui/view_settings.h"
#include "ui/zoom_control.h"

namespace {

// Steps of the arrow keys, plain and with Shift.
constexpr int kNudge = 1;
constexpr int kShiftNudge = 8;

// Division rounded toward minus infinity.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

PlacementPanel::PlacementPanel(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // paintEvent fills the whole viewport itself.
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    UpdateScrollBars();
}

// Turns a cell's position into a rectangle in panel pixels. Sizes are capped and the corner is
// clamped before the narrowing to int, so extreme coordinates still give a usable rectangle: one
// clamped at -width ends just left of the panel, one at the panel's width starts just right of it.
QRect PlacementPanel::PlaceFor(std::int32_t x, std::int32_t y, std::int32_t cellWidth, std::int32_t cellHeight)
{
    const vkp::PixelRect place = vkp::CellPlace(x, y, cellWidth, cellHeight);
    const std::int64_t width = std::min<std::int64_t>(place.width, vkp::kMaxImageSide);
    const std::int64_t height = std::min<std::int64_t>(place.height, vkp::kMaxImageSide);
    const std::int64_t left = std::clamp<std::int64_t>(kOrigin.x() + place.left, -width, kPanelSize.width());
    const std::int64_t top = std::clamp<std::int64_t>(kOrigin.y() + place.top, -height, kPanelSize.height());
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height)};
}

void PlacementPanel::SetMovable(bool movable)
{
    movable_ = movable;
    viewport()->setCursor(movable ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void PlacementPanel::SetPicture(const QImage& picture)
{
    picture_ = picture;
    UpdateShown();
}

void PlacementPanel::UpdateShown()
{
    // Converted once here rather than at each paint; a null picture stays null and paintEvent
    // skips it.
    shown_ = backdropClear_ ? GhostPicture(picture_) : picture_.convertToFormat(QImage::Format_RGB32);
    viewport()->update();
}

void PlacementPanel::SetBackdropClear(bool clear)
{
    if (clear == backdropClear_) return;
    backdropClear_ = clear;
    UpdateShown();
}

void PlacementPanel::SetGhostOpacity(double opacity)
{
    ghostOpacity_ = std::clamp(opacity, 0.0, 1.0);
    viewport()->update();
}

void PlacementPanel::SetPicturePlace(const QRect& place)
{
    // Callers may set the same place repeatedly without causing a repaint.
    if (place == place_) return;
    place_ = place;
    viewport()->update();
}

void PlacementPanel::SetGhosts(std::vector<Ghost> ghosts)
{
    ghosts_ = std::move(ghosts);
    viewport()->update();
}

QImage PlacementPanel::GhostPicture(const QImage& cellPicture)
{
    if (cellPicture.isNull()) return {};
    QImage ghost = cellPicture;
    // Makes palette entry 0 transparent. The change detaches this copy, so the caller's image
    // keeps its colours; a picture without a palette is converted with its backdrop unchanged.
    if (ghost.format() == QImage::Format_Indexed8 && ghost.colorCount() > 0) ghost.setColor(0, qRgba(0, 0, 0, 0));
    return ghost.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The viewport's top left corner in zoomed panel pixels, negative where the panel is centred: a
// panel 300 wide in a viewport of 500 has a margin of 100, giving -100, so panel pixel 0 is drawn
// at 100.
QPoint PlacementPanel::Scrolled() const
{
    const QSize margin = ((viewport()->size() - kPanelSize * zoom_) / 2).expandedTo(QSize(0, 0));
    return {horizontalScrollBar()->value() - margin.width(), verticalScrollBar()->value() - margin.height()};
}

QPoint PlacementPanel::ViewportPoint(QPoint panelPixel) const { return panelPixel * zoom_ - Scrolled(); }

QPoint PlacementPanel::PanelPixelAt(QPoint viewportPoint) const
{
    const QPoint scrolled = viewportPoint + Scrolled();
    // Rounds down, also left of and above the panel: at zoom 4, scrolled -1 gives pixel -1. Plain
    // division would give 0 and make pixel 0 seem twice as wide, which a drag would feel as a
    // jump.
    return {FloorDiv(scrolled.x(), zoom_), FloorDiv(scrolled.y(), zoom_)};
}

bool PlacementPanel::OriginInView() const
{
    return viewport()->rect().intersects(QRect(ViewportPoint(kOrigin), QSize(zoom_, zoom_)));
}

// Takes panel pixels. Near the panel's edge the scroll bars stop at their range, so the rectangle
// may end up off centre.
void PlacementPanel::CentreOn(const QRect& panelRect)
{
    const QPoint middle = QRect(panelRect.topLeft() * zoom_, panelRect.size() * zoom_).center();
    horizontalScrollBar()->setValue(middle.x() - viewport()->width() / 2);
    verticalScrollBar()->setValue(middle.y() - viewport()->height() / 2);
}

void PlacementPanel::SetZoom(int zoom)
{
    zoom = vkp::ZoomLevel(std::min(zoom, vkp::kMaxZoom));
    if (zoom == zoom_) return;
    // Both must be read before zoom_ changes, as they depend on the old zoom.
    const bool originShown = OriginInView();
    const QPoint origin = ViewportPoint(kOrigin);
    zoom_ = zoom;
    UpdateScrollBars();
    if (originShown) {
        const QPoint margin = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()) - Scrolled();
        // ViewportPoint solved for the scroll value, so that the origin stays where it was. With
        // the origin at panel x 100, shown at viewport x 100 and no margin, going from 1x to 2x
        // gives 200 - 100 = 100.
        const QPoint scroll = kOrigin * zoom_ - origin + margin;
        horizontalScrollBar()->setValue(scroll.x());
        verticalScrollBar()->setValue(scroll.y());
    }
    // Reached when the origin was out of view before, or when the scroll range kept it from
    // staying in place.
    if (!OriginInView()) CentreOn(QRect(kOrigin, QSize(1, 1)));
    viewport()->update();
    emit ZoomChanged(zoom_);
}

void PlacementPanel::ZoomIn() { SetZoom(vkp::StepZoom(zoom_, 1)); }

void PlacementPanel::ZoomOut() { SetZoom(vkp::StepZoom(zoom_, -1)); }

void PlacementPanel::UpdateScrollBars()
{
    // At 1x the panel fits its box (which is at least its designed size) and
    // shows no scroll bars; zoomed, it scrolls where it is larger than its box.
    const QSize scene = kPanelSize * zoom_;
    const QSize box = viewport()->size();
    // resizeEvent reads this as the old size, because the viewport already has its new one by
    // then.
    shownSize_ = box;
    horizontalScrollBar()->setRange(0, std::max(0, scene.width() - box.width()));
    verticalScrollBar()->setRange(0, std::max(0, scene.height() - box.height()));
    horizontalScrollBar()->setPageStep(box.width());
    verticalScrollBar()->setPageStep(box.height());
    // One step is eight panel pixels at each zoom.
    horizontalScrollBar()->setSingleStep(zoom_ * 8);
    verticalScrollBar()->setSingleStep(zoom_ * 8);
    // Set after the ranges: a change of policy lays the scroll bars out at once.
    const Qt::ScrollBarPolicy policy = zoom_ > 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    // This can resize the viewport and come back in through resizeEvent, which sets the ranges for
    // the new size; ranges set after it from the older box would undo that.
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

void PlacementPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().window());
    painter.save();
    // Translated in viewport pixels first, then scaled, so all drawing up to restore is in panel
    // pixels.
    painter.translate(-Scrolled());
    painter.scale(zoom_, zoom_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect panel(QPoint(0, 0), kPanelSize);
    painter.setClipRect(panel);
    painter.fillRect(panel, Qt::white);

    painter.setOpacity(ghostOpacity_);
    for (const Ghost& ghost : ghosts_) painter.drawImage(ghost.place, ghost.picture);
    painter.setOpacity(1.0);

    // Four rectangles, white with a one-pixel black border, overlapping by a
    // pixel: their borders draw the panel's edge and the cross through the
    // origin.
    const int right = kPanelSize.width() - 1, bottom = kPanelSize.height() - 1;
    for (int x : {0, int(kOrigin.x()), right}) painter.fillRect(QRect(x, 0, 1, kPanelSize.height()), Qt::black);
    for (int y : {0, int(kOrigin.y()), bottom}) painter.fillRect(QRect(0, y, kPanelSize.width(), 1), Qt::black);

    // Only the corner of the place counts: the picture keeps its own size, while a ghost is fitted
    // to its rectangle.
    if (!shown_.isNull()) painter.drawImage(place_.topLeft(), shown_);
    painter.restore();

    if (hasFocus()) {
        // Keys go to the panel while this frame shows.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, hence the
        // reduction.
        painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
}

void PlacementPanel::resizeEvent(QResizeEvent* event)
{
    // What stood in the middle of the view stays there.
    const QSize before = shownSize_;
    const QSize margin = ((before - kPanelSize * zoom_) / 2).expandedTo(QSize(0, 0));
    // In zoomed pixels: scroll 100 in a width of 400 has its middle at 300, and a new width of 300
    // then needs scroll 150.
    const QPoint middle = QPoint(horizontalScrollBar()->value() - margin.width() + before.width() / 2,
                                 verticalScrollBar()->value() - margin.height() + before.height() / 2);
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    if (before.isValid()) {
        horizontalScrollBar()->setValue(middle.x() - viewport()->width() / 2);
        verticalScrollBar()->setValue(middle.y() - viewport()->height() / 2);
    }
}

void PlacementPanel::keyPressEvent(QKeyEvent* event)
{
    const int step = event->modifiers() & Qt::ShiftModifier ? kShiftNudge : kNudge;
    switch (event->key()) {
    case Qt::Key_Left:
        emit NudgeRequested(-step, 0);
        break;
    case Qt::Key_Right:
        emit NudgeRequested(step, 0);
        break;
    case Qt::Key_Up:
        emit NudgeRequested(0, -step);
        break;
    case Qt::Key_Down:
        emit NudgeRequested(0, step);
        break;
    case Qt::Key_Home:
        emit HomeRequested();
        break;
    case Qt::Key_Escape:
        if (!dragging_) {
            event->ignore();  // the window's Cancel
            return;
        }
        // With the drag ended, moves and the release of the still pressed button do nothing more.
        EndDrag();
        emit DragCancelled();
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PlacementPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || dragging_ || !movable_) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    dragStart_ = PanelPixelAt(event->position().toPoint());
    dragOffset_ = QPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
    emit DragStarted();
    event->accept();
}

void PlacementPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) return;
    // Measured from the press, not from the last move, so a receiver adds it to the starting
    // position. At zoom 4, unscrolled and without margin, going from x 10 to 21 is pixel 2 to 5,
    // an offset of 3.
    const QPoint offset = PanelPixelAt(event->position().toPoint()) - dragStart_;
    if (offset != dragOffset_) {
        dragOffset_ = offset;
        emit DragMoved(offset);
    }
    event->accept();
}

void PlacementPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_) return;
    // Reports the final position before DragFinished, in case no move event came for it.
    mouseMoveEvent(event);
    EndDrag();
    emit DragFinished();
    event->accept();
}

void PlacementPanel::EndDrag()
{
    dragging_ = false;
    viewport()->setCursor(Qt::OpenHandCursor);
}

void PlacementPanel::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Counts toward zero from either sign, one zoom level a turn; pendingWheel_ is handed over
    // anew with each wheel event.
    for (int steps = vkp::WheelZoomSteps(event, pendingWheel_); steps != 0; steps += steps > 0 ? -1 : 1)
        steps > 0 ? ZoomIn() : ZoomOut();
    event->accept();
}

void PlacementPanel::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The focus frame is part of the painting, so gaining or losing focus needs a repaint.
    viewport()->update();
}

void PlacementPanel::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Emits neither DragFinished nor DragCancelled.
void PlacementPanel::hideEvent(QHideEvent* event)
{
    // A window closed in the middle of a drag leaves the frame where it was
    // dragged to; the next press starts a new drag.
    if (dragging_) EndDrag();
    QAbstractScrollArea::hideEvent(event);
}

// Painting works from the scroll bars' values, so a repaint is all that scrolling needs.
void PlacementPanel::scrollContentsBy(int, int) { viewport()->update(); }
