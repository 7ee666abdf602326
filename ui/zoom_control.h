// The pieces every zoomable picture of the editor shares: the small zoom
// box, the keyboard shortcuts (Ctrl++, Ctrl+-, Ctrl+0) and the Ctrl+wheel
// steps.
#pragma once

#include <QObject>
#include <functional>

class QComboBox;
class QWheelEvent;
class QWidget;

namespace vkp {

// Fills a combo box with the zoom levels ("1x" to "8x", "16x"), after "Fit"
// when fitting is offered.
void FillZoomBox(QComboBox* box, bool withFit);
// The zoom a filled box shows (kZoomFit for "Fit").
int ZoomBoxValue(const QComboBox* box);
// Shows a zoom in the box without raising its change signal.
void ShowZoomInBox(QComboBox* box, int zoom);

// Zoom in, zoom out and back to 1x as actions of `owner` (named "ZoomIn",
// "ZoomOut", "ZoomReset") with the given shortcut context; each calls the
// matching function, in the thread of `receiver`, for as long as it lives.
struct ZoomCommands {
    std::function<void()> zoomIn;
    std::function<void()> zoomOut;
    std::function<void()> zoomReset;
};
void AddZoomShortcuts(QWidget* owner, Qt::ShortcutContext context, QObject* receiver, const ZoomCommands& commands);

// Whole zoom steps in a wheel turn (positive: in), keeping the rest of a
// partial turn from high-resolution wheels in `pending`.
int WheelZoomSteps(const QWheelEvent* event, int& pending);

}  // namespace vkp
