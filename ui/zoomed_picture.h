// A picture box that paints one cached picture at a zoom level (1x to 16x) or
// fitted to the box, with nearest-neighbour scaling. At 1x and when fitted
// the picture is centred and cut off at the box's edges; zoomed further it
// is centred while it fits and scrolls once it does not.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>

class ZoomedPicture : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ZoomedPicture(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    void ClearPicture();
    // The picture shown, as given (a null image when none).
    const QImage& Picture() const { return picture_; }

    // A zoom level, or vkp::kZoomFit.
    int Zoom() const { return zoom_; }
    // The factor the picture is drawn at.
    double Scale() const;
    // Where the picture stands in the viewport, in pixels.
    QRect PictureRect() const;

public slots:
    void SetZoom(int zoom);
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();

signals:
    void ZoomChanged(int zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSize ScaledSize() const;
    void UpdateScrollBars();

    QImage picture_;
    QImage shown_;  // the picture in the form painted fastest
    int zoom_ = 1;
    int pendingWheel_ = 0;
};
