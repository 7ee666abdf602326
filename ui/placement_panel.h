// The frame editor's placement panel: four white quadrants whose borders
// draw a cross through the frame origin, the cell's picture placed against
// that origin and, behind it, faint pictures of neighbouring frames (the
// onion skin). Everything is painted from cached pictures at a zoom level
// (1x to 8x, 16x), nearest neighbour, with the cross scaled alike; a zoomed
// panel scrolls, and a box larger than the zoomed panel shows it in its
// middle. The panel turns the arrow keys, Home and mouse drags into
// requests; the frame editor decides what they do to the frame.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <vector>

class PlacementPanel : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The panel at 1x, and the frame origin within it.
    static constexpr QSize kPanelSize{241, 209};
    static constexpr QPoint kOrigin{120, 152};

    // A neighbouring frame's cell: its picture and where its top-left corner
    // stands on the panel.
    struct Ghost {
        QImage picture;
        QPoint place;
    };

    explicit PlacementPanel(QWidget* parent = nullptr);

    // Where a picture of a cell stands on the panel for a frame's X and Y:
    // its top-left corner at the frame origin moved by X to the right and Y
    // down, worked out in 64 bits. A place farther out than just out of the
    // panel's sight shows the same nothing, so the place is held there.
    static QRect PlaceFor(std::int32_t x, std::int32_t y, std::int32_t cellWidth, std::int32_t cellHeight);

    // A panel that only shows (the default is movable) takes no drags and
    // shows the plain pointer.
    void SetMovable(bool movable);

    // The picture of the edited cell, drawn at its own size from the top-left
    // corner of its place; clearing it keeps the place.
    void SetPicture(const QImage& picture);
    void ClearPicture() { SetPicture(QImage()); }
    const QImage& Picture() const { return picture_; }
    void SetPicturePlace(const QRect& place);
    QRect PicturePlace() const { return place_; }

    void SetGhosts(std::vector<Ghost> ghosts);
    const std::vector<Ghost>& Ghosts() const { return ghosts_; }
    // How strongly the ghosts show, from 0 (not at all) to 1.
    void SetGhostOpacity(double opacity);
    double GhostOpacity() const { return ghostOpacity_; }
    // With the backdrop clear, the edited cell's palette index 0 lets the
    // ghosts, the cross and the white behind it show through.
    void SetBackdropClear(bool clear);
    bool BackdropClear() const { return backdropClear_; }
    // A cell picture as a ghost: its backdrop (palette index 0) left out.
    static QImage GhostPicture(const QImage& cellPicture);

    int Zoom() const { return zoom_; }
    // The viewport point of a panel pixel's top-left corner, and the panel
    // pixel under a viewport point, at the current zoom and scroll.
    QPoint ViewportPoint(QPoint panelPixel) const;
    QPoint PanelPixelAt(QPoint viewportPoint) const;
    bool Dragging() const { return dragging_; }
    // Scrolls a zoomed panel so that a rectangle of panel pixels stands in
    // the middle of the view, as far as the scrolling allows.
    void CentreOn(const QRect& panelRect);
    // Whether the frame origin's pixel is in the viewport.
    bool OriginInView() const;

public slots:
    // Held to the zoom levels. The frame origin stays at the same point of
    // the viewport, as far as the scrolling allows; an origin out of view
    // comes to the middle of it.
    void SetZoom(int zoom);
    void ZoomIn();
    void ZoomOut();
    void ZoomReset() { SetZoom(1); }

signals:
    void ZoomChanged(int zoom);
    // Arrow keys: move by (dx, dy) panel pixels (8 with Shift).
    void NudgeRequested(int dx, int dy);
    // Home: put the cell at its guessed place.
    void HomeRequested();
    // A drag with the left button: started, moved by a whole number of panel
    // pixels from where it started, ended by the release, or cancelled by
    // Escape (the cell goes back).
    void DragStarted();
    void DragMoved(QPoint offset);
    void DragFinished();
    void DragCancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBars();
    // The viewport point of the panel's top-left corner, negated: the
    // scrolling less the margin of a box larger than the zoomed panel.
    QPoint Scrolled() const;
    void UpdateShown();
    void EndDrag();

    QImage picture_;
    QImage shown_;  // the picture in the form painted fastest
    QRect place_;
    std::vector<Ghost> ghosts_;
    QSize shownSize_;  // the viewport's size when the scroll bars were last set
    int zoom_ = 1;
    double ghostOpacity_ = 0.35;
    bool backdropClear_ = false;
    int pendingWheel_ = 0;
    bool movable_ = true;
    bool dragging_ = false;
    QPoint dragStart_;
    QPoint dragOffset_;
};
