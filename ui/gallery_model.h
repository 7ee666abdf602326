// Every cell of the open document as a row of the gallery, in file order,
// narrowed by a filter. A row's picture is decoded the first time a view
// asks for it (or prefetched just beyond what a view shows), off the GUI
// thread, and kept in a bounded cache; until it is ready the row says
// Pending and the view draws a placeholder, so a paint never waits. The
// model hears the document: an edit of cells drops and redraws only those
// cells, an edit of frames redraws only the cells whose use counts moved.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QThreadPool>
#include <QTimer>
#include <cstdint>
#include <mutex>
#include <vector>

#include "document/cell_filter.h"
#include "document/cell_usage.h"
#include "document/document_observer.h"
#include "document/document_state.h"
#include "ui/thumbnail_cache.h"

class GalleryModel : public QAbstractListModel, public vkp::DocumentObserver {
    Q_OBJECT
public:
    enum Role {
        PositionRole = Qt::UserRole + 1,  // int: the cell's position
        IdRole,                           // int: the cell's id
        UseCountRole,                     // int: frames that use the cell
        StateRole,                        // int: a CellState
        ThumbnailRole,                    // QImage: null unless Ready
    };
    enum CellState { Pending, Ready, Empty, Damaged };

    // The largest side of a kept picture: larger cells are scaled down
    // (nearest neighbour) to fit it, which is the largest box a view draws.
    static constexpr int kMaxThumbnailSide = 256;
    // Cells decoded beyond each end of the rows a view shows.
    static constexpr int kPrefetch = 32;
    static constexpr std::int64_t kDefaultCacheBytes = std::int64_t{64} << 20;
    static constexpr std::int64_t kBytesReadBeforeAPaint = std::int64_t{1} << 20;

    explicit GalleryModel(vkp::DocumentState& doc, QObject* parent = nullptr);
    ~GalleryModel() override;
    GalleryModel(const GalleryModel&) = delete;
    GalleryModel& operator=(const GalleryModel&) = delete;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Shows only the cells that pass filter (all, for the empty filter).
    void SetFilter(const vkp::CellFilter& filter);
    // The cell a row shows, and the row that shows a cell (-1: none).
    int CellAt(int row) const;
    int RowOf(int cell) const;

    const vkp::CellUsage& Usage() const { return usage_; }
    const vkp::DocumentState& Document() const { return doc_; }

    // A view shows rows first..last: their pictures and kPrefetch cells on
    // either side are decoded, and waiting work for rows far from them is
    // dropped.
    void SetVisibleRows(int first, int last);
    // Sets going at once the decoding of what the rows shown (and their
    // prefetch) lack, as a view does before it paints: the pictures then
    // decode while the paint draws their placeholders. No more than
    // kBytesReadBeforeAPaint of cells are read for it; the rest follow the
    // paint.
    void DecodeShown();

    // The picture kept of a cell: its pixels in the built-in colours,
    // scaled down (nearest neighbour) to fit kMaxThumbnailSide. Safe on any
    // thread; throws vkp::VkpError for a cell that cannot be unpacked or held.
    static QImage Thumbnail(const vkp::CellHeader& header, const std::vector<std::uint8_t>& data);

    ThumbnailCache& Cache() { return cache_; }
    // Cells whose decoding was started, since the model was made.
    int DecodesStarted() const { return decodesStarted_; }
    // Whether decoding work is queued, about to start or running.
    bool Busy() const { return !queued_.empty() || startTimer_.isActive() || inFlight_ > 0; }

    void OnDocumentOpened(const vkp::DocumentState& doc) override;
    void OnDocumentClosed(const vkp::DocumentState& doc) override;
    void OnCellsChanged(const vkp::DocumentState& doc, int first, int last) override;
    void OnFramesChanged(const vkp::DocumentState& doc, int first, int last) override;
    void OnRecordsRemoved(const vkp::DocumentState& doc, vkp::Section section, int first, int last) override;
    void OnRecordsInserted(const vkp::DocumentState& doc, vkp::Section section, int first, int last) override;
    void OnRecordsMoved(const vkp::DocumentState& doc, vkp::Section section, int first, int last, int to) override;

signals:
    // The document's file was changed by another program; nothing more is
    // read from it. The message says so.
    void FileChanged(const QString& message);
    // Decoded pictures arrived (after the rows changed were told, in one
    // dataChanged from the first row that changed to the last).
    void ThumbnailsArrived();

private:
    struct Decoded {
        int cell = 0;
        std::uint32_t stamp = 0;
        std::uint64_t generation = 0;
        QImage picture;
        QString failure;  // why there is no picture
    };
    enum Progress : std::uint8_t { NotAsked, Asked, Started, Done };

    void Rebuild();           // another file (or none): everything anew
    void Refilter();          // the same cells, the filter read again
    void Want(int cell) const;
    void StartDecodes();
    // Starts the cells asked for, those of the rows shown and the prefetch,
    // as many as their bytes fit byteBudget.
    void StartDecodes(std::int64_t byteBudget);
    // Shares cells out among the pool's threads, in pieces about even.
    void Dispatch(const std::vector<int>& cells, std::vector<std::vector<std::uint8_t>>& data, std::size_t from,
                  std::size_t to);
    // Takes in every result the pool has finished since the last call.
    void Arrive();
    void CellRowChanged(int cell, const QList<int>& roles);
    CellState StateOf(int cell) const;

    vkp::DocumentState& doc_;
    vkp::CellUsage usage_;
    vkp::CellFilter filter_;
    std::vector<int> rows_;       // the cell of each row
    std::vector<int> rowOfCell_;  // the row of each cell, -1 when filtered out
    mutable ThumbnailCache cache_{kDefaultCacheBytes};
    QHash<int, QString> failures_;  // damaged cells and why
    mutable std::vector<std::uint8_t> progress_;  // a Progress per cell
    std::vector<std::uint32_t> stamps_;           // per cell, moved on each edit of it
    std::uint64_t generation_ = 0;                // moved on each open or close
    mutable std::vector<int> queued_;             // cells wanted, not started
    mutable QTimer startTimer_;
    int visibleFirst_ = -1;
    int visibleLast_ = -1;
    int inFlight_ = 0;
    bool stopped_ = false;  // the file changed: nothing more is read
    int decodesStarted_ = 0;
    // What the pool has finished and the GUI thread not yet taken in: a
    // piece of work adds its results and, when it found none waiting, asks
    // for one Arrive, which takes in all there are then.
    std::mutex arrivedLock_;
    std::vector<Decoded> arrived_;
    QThreadPool pool_;
};
