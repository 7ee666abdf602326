// The gallery page: every cell of the open document as a picture in a
// grid, a filter box, the zoom (1x, 2x, 4x) and a "Used by" line that names
// the frames using the current cell, each a link. Its selection is the
// cells list's: given that list's selection model, the two stay one
// selection (a filtered-out cell keeps its place in it). A double click or
// Enter on a cell asks for the frame editor on the first frame using it.
#pragma once

#include <QWidget>
#include <utility>

#include "document/document_state.h"

class GalleryDelegate;
class GalleryModel;
class QComboBox;
class QItemSelection;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QListView;

class GalleryView : public QWidget {
    Q_OBJECT
public:
    // The "Used by" line names at most this many frames, then how many more.
    static constexpr int kUsedByLinks = 40;

    explicit GalleryView(vkp::DocumentState& doc, QWidget* parent = nullptr);
    ~GalleryView() override;
    GalleryView(const GalleryView&) = delete;
    GalleryView& operator=(const GalleryView&) = delete;

    // Shares the selection (and current cell) of the cells list, whose
    // model has a row per cell position. Null: the gallery keeps its own.
    void ShareSelection(QItemSelectionModel* cellsSelection);

    // 1, 2 or 4. The gallery starts at the zoom last picked in its box,
    // which is remembered between runs.
    void SetZoom(int zoom);
    int Zoom() const;

    GalleryModel* Model() const { return model_; }
    QListView* List() const { return list_; }
    QLineEdit* FilterBox() const { return filter_; }
    QLabel* UsedByLine() const { return usedBy_; }
    // The cell the gallery's current cell is (-1: none).
    int CurrentCell() const;
    // The first and last rows the list shows now, wholly or in part
    // ({-1, -1} when none is laid out).
    std::pair<int, int> ShownRows() const;

signals:
    // Open the frame editor on this frame: the first that uses the cell
    // double-clicked or entered.
    void OpenFrameRequested(int frame);
    // A frame number of the "Used by" line was clicked.
    void FrameLinkActivated(int frame);
    // The frames that use the current cell, for "Select Frames Using This
    // Cell" and the like, are Model()->Usage().FramesUsing(CurrentCell()).

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyFilter();
    void ShowUsedBy();
    void TellVisibleRows();
    void OpenFirstFrame(int row);
    // The two selections kept as one.
    void GalleryToShared(const QItemSelection& selected, const QItemSelection& deselected);
    void SharedToGallery(const QItemSelection& selected, const QItemSelection& deselected);
    void WholeSharedToGallery();

    GalleryModel* model_;
    GalleryDelegate* delegate_;
    QListView* list_;
    QLineEdit* filter_;
    QLabel* filterError_;
    QComboBox* zoom_;
    QLabel* usedBy_;
    QItemSelectionModel* shared_ = nullptr;
    bool mirroring_ = false;
};
