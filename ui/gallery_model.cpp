/*
 * Offers the cells that pass the filter as rows of a list and decodes their thumbnails in the
 * background. A paint that asks for a missing picture queues the cell; a zero timer then runs
 * StartDecodes, which reads the bytes on the GUI thread and hands them to the pool through
 * Dispatch. Workers leave their results in a list under a lock, and Arrive moves them into the
 * cache or the failures on the GUI thread and tells the views. A generation for the whole document
 * and a stamp for each cell mark results that edits have overtaken. Pictures, failures and
 * progress are kept by cell, not by row, so they outlast a change of filter.
 */
#include "ui/gallery_model.h"

#include <QImageReader>
#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "image/palette.h"

namespace {

// Cells given to one piece of work on the pool: what is asked for at once
// is shared out about evenly among the threads, so that few deliveries (and
// few paints) follow, in pieces of this many at least and of kMaxCellsPerTask
// at most.
constexpr std::size_t kMinCellsPerTask = 8;
constexpr std::size_t kMaxCellsPerTask = 64;
// Above this many changed rows one change of every row is told.
constexpr int kRowsToldOneByOne = 512;

QString CountOfFrames(int n) { return n == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(n); }

// The built-in palette's colours as the gallery's pictures hold them.
const std::array<QRgb, vkp::kPaletteEntries>& Colours()
{
    // Filled on first use. Pool threads call this too, and the language makes the first
    // initialisation of a local static wait for one thread to finish it.
    static const std::array<QRgb, vkp::kPaletteEntries> colours = [] {
        std::array<QRgb, vkp::kPaletteEntries> c{};
        for (std::size_t k = 0; k < c.size(); ++k) {
            const vkp::Rgb rgb = vkp::BuiltInColour(static_cast<std::uint8_t>(k));
            c[k] = qRgb(rgb.red, rgb.green, rgb.blue);
        }
        return c;
    }();
    return colours;
}

}  // namespace

// A cell's pixels in the built-in colours, scaled down (nearest neighbour)
// to fit kMaxThumbnailSide, in one pass from the palette indices. Throws
// VkpError for a cell that cannot be unpacked or held.
QImage GalleryModel::Thumbnail(const vkp::CellHeader& header, const std::vector<std::uint8_t>& data)
{
    const vkp::DecodeState state = vkp::LoadDecodeState(header, data);
    // Held to the memory Qt lets one picture take, as every picture is.
    const std::uint64_t limit = std::uint64_t(std::max(0, QImageReader::allocationLimit())) << 20;
    // The limit is given in megabytes and shifted to bytes, 0 meaning none; a limit of 256 allows
    // 268435456 pixels. The test stands before the unpacking, so a huge cell is refused before its
    // pixels are unpacked.
    if (limit != 0 && state.PixelCount() > limit)
        throw vkp::VkpError("The picture of " + std::to_string(state.width) + " x " + std::to_string(state.height) +
                            " pixels is larger than the preview can load.");
    const vkp::IndexedImage pixels = vkp::UnpackCellToImage(state, data);
    QSize size(pixels.width, pixels.height);
    // Scaling a very long, thin cell can round its short side down to 0, which would give a null
    // picture; expandedTo keeps one pixel.
    if (size.width() > kMaxThumbnailSide || size.height() > kMaxThumbnailSide)
        size = size.scaled(kMaxThumbnailSide, kMaxThumbnailSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull()) throw vkp::VkpError("There is not memory enough for the cell's picture.");
    const auto& colours = Colours();
    const auto width = static_cast<std::size_t>(pixels.width);
    for (int y = 0; y < size.height(); ++y) {
        // The source row for picture row y, counted in indices: with 300 rows shown in 100, y = 5
        // takes row 5 * 300 / 100 = 15. The product is taken in 64 bits so that it cannot overflow
        // an int.
        const std::size_t from = static_cast<std::size_t>(std::int64_t{y} * pixels.height / size.height()) * width;
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        if (size.width() == pixels.width) {
            for (int x = 0; x < size.width(); ++x) line[x] = colours[pixels.indices[from + static_cast<std::size_t>(x)]];
        } else {
            for (int x = 0; x < size.width(); ++x)
                line[x] = colours[pixels.indices[from + static_cast<std::size_t>(std::int64_t{x} * pixels.width /
                                                                                  size.width())]];
        }
    }
    return picture;
}

GalleryModel::GalleryModel(vkp::DocumentState& doc, QObject* parent) : QAbstractListModel(parent), doc_(doc)
{
    // With a single shot of interval 0, the requests of one paint gather in the queue and are
    // handled together once the event loop comes round.
    startTimer_.setSingleShot(true);
    startTimer_.setInterval(0);
    connect(&startTimer_, &QTimer::timeout, this, [this] { StartDecodes(); });
    Rebuild();
    doc_.AddObserver(*this);
}

GalleryModel::~GalleryModel()
{
    doc_.RemoveObserver(*this);
    // Running work still uses this object's lock and list of arrivals, so the pool has to finish
    // before the members are destroyed.
    pool_.waitForDone();
}

int GalleryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int GalleryModel::CellAt(int row) const
{
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(row)] : -1;
}

int GalleryModel::RowOf(int cell) const
{
    return cell >= 0 && cell < static_cast<int>(rowOfCell_.size()) ? rowOfCell_[static_cast<std::size_t>(cell)] : -1;
}

// The cell must be a valid index of the document. Emptiness is tested first, then a recorded
// failure, then the cache; a picture the cache does not hold makes the cell Pending, even if it
// was decoded before.
GalleryModel::CellState GalleryModel::StateOf(int cell) const
{
    if (vkp::IsEmptyCell(doc_.index.cells[static_cast<std::size_t>(cell)])) return Empty;
    if (failures_.contains(cell)) return Damaged;
    if (cache_.Holds(cell)) return Ready;
    return Pending;
}

QVariant GalleryModel::data(const QModelIndex& index, int role) const
{
    const int cell = CellAt(index.row());
    if (!index.isValid() || cell < 0) return {};
    const vkp::CellHeader& header = doc_.index.cells[static_cast<std::size_t>(cell)];
    switch (role) {
    case Qt::DisplayRole: return QString::number(cell);
    case PositionRole: return cell;
    case IdRole: return header.id;
    case UseCountRole: return usage_.UseCount(cell);
    case StateRole: return StateOf(cell);
    case ThumbnailRole: {
        if (StateOf(cell) == Empty || failures_.contains(cell)) return QImage();
        const QImage picture = cache_.Find(cell);
        // The null picture returned now makes the delegate draw its placeholder; the dataChanged
        // sent by Arrive brings the view back for the real one.
        if (picture.isNull()) Want(cell);
        return picture;
    }
    case Qt::ToolTipRole: {
        QString tip = tr("Cell %1, id %2, %3 x %4, used by %5")
                          .arg(cell)
                          .arg(header.id)
                          .arg(header.width)
                          .arg(header.height)
                          .arg(CountOfFrames(usage_.UseCount(cell)));
        if (vkp::IsEmptyCell(header)) tip += tr("\nThe cell is empty.");
        if (const auto it = failures_.constFind(cell); it != failures_.constEnd()) tip += QLatin1Char('\n') + *it;
        return tip;
    }
    default: return {};
    }
}

void GalleryModel::SetFilter(const vkp::CellFilter& filter)
{
    filter_ = filter;
    Refilter();
}

// Starts over from the document. The new generation makes Arrive drop decodes still under way, but
// inFlight_ is not reset, because those results are still delivered and subtracted there. The use
// counts are taken before FilterCells, which reads them.
void GalleryModel::Rebuild()
{
    beginResetModel();
    ++generation_;
    const std::size_t cells = doc_.index.cells.size();
    cache_.Clear();
    failures_.clear();
    progress_.assign(cells, NotAsked);
    stamps_.assign(cells, 0);
    queued_.clear();
    visibleFirst_ = visibleLast_ = -1;
    stopped_ = false;
    usage_.Recount(doc_.index);
    rows_ = vkp::FilterCells(doc_.index, usage_, filter_);
    rowOfCell_.assign(cells, -1);
    for (std::size_t r = 0; r < rows_.size(); ++r) rowOfCell_[static_cast<std::size_t>(rows_[r])] = static_cast<int>(r);
    endResetModel();
}

void GalleryModel::Refilter()
{
    std::vector<int> rows = vkp::FilterCells(doc_.index, usage_, filter_);
    // A reset costs the views their selection and current item, so none is made when the same rows
    // remain.
    if (rows == rows_) return;
    beginResetModel();
    rows_ = std::move(rows);
    std::fill(rowOfCell_.begin(), rowOfCell_.end(), -1);
    for (std::size_t r = 0; r < rows_.size(); ++r) rowOfCell_[static_cast<std::size_t>(rows_[r])] = static_cast<int>(r);
    visibleFirst_ = visibleLast_ = -1;
    endResetModel();
}

void GalleryModel::Want(int cell) const
{
    std::uint8_t& progress = progress_[static_cast<std::size_t>(cell)];
    // A cell marked Done may be asked for again, which matters when its picture is no longer in
    // the cache.
    if (progress == Asked || progress == Started) return;
    progress = Asked;
    queued_.push_back(cell);
    if (!startTimer_.isActive()) startTimer_.start();
}

void GalleryModel::SetVisibleRows(int first, int last)
{
    if (first == visibleFirst_ && last == visibleLast_) return;
    visibleFirst_ = first;
    visibleLast_ = last;
    if (first >= 0 && !startTimer_.isActive()) startTimer_.start();
}

// Starts at once, without waiting for the timer, but reads no more than kBytesReadBeforeAPaint so
// that the coming paint is not held up for long.
void GalleryModel::DecodeShown()
{
    if (visibleFirst_ >= 0 || !queued_.empty()) StartDecodes(kBytesReadBeforeAPaint);
}

void GalleryModel::StartDecodes() { StartDecodes(std::numeric_limits<std::int64_t>::max()); }

void GalleryModel::StartDecodes(std::int64_t byteBudget)
{
    startTimer_.stop();
    // Set after the file was found changed; nothing more is read until Rebuild clears it.
    if (stopped_) {
        queued_.clear();
        return;
    }
    // What paints asked for and the rows shown first, then the prefetch
    // around them, as long as their bytes fit the budget; what does not
    // fit is started once the event loop comes round again.
    std::vector<int> cells;
    // Returns false just when the cell does not fit the budget, and then arms the timer, whose
    // pass has no real limit. Smaller cells may still fit afterwards: with a budget of 100 and
    // sizes 60, 50 and 30, the first and third start and the second waits.
    const auto start = [this, &cells, &byteBudget](int cell) {
        std::uint8_t& progress = progress_[static_cast<std::size_t>(cell)];
        if (progress == Started) return true;
        if (StateOf(cell) != Pending) {
            progress = Done;
            return true;
        }
        const std::int64_t bytes = doc_.index.cells[static_cast<std::size_t>(cell)].size;
        if (bytes > byteBudget) {
            startTimer_.start();
            return false;
        }
        byteBudget -= bytes;
        progress = Started;
        cells.push_back(cell);
        return true;
    };
    // What was asked for of rows a view has since left is not started.
    const auto near = [this](int cell) {
        const int row = RowOf(cell);
        return row >= 0 && (visibleFirst_ < 0 || (row >= visibleFirst_ - kPrefetch && row <= visibleLast_ + kPrefetch));
    };
    std::vector<int> waiting;  // asked for, left for later
    for (int cell : queued_) {
        std::uint8_t& progress = progress_[static_cast<std::size_t>(cell)];
        // An edit can reset a queued cell to NotAsked, and a later paint can then queue it twice.
        // Entries whose progress has moved on are dropped here, so a cell is not started twice.
        if (progress != Asked) continue;
        if (!near(cell))
            progress = NotAsked;
        else if (!start(cell))
            waiting.push_back(cell);
    }
    queued_ = std::move(waiting);
    std::size_t shown = cells.size();
    if (visibleFirst_ >= 0) {
        const int last = std::min(rowCount() - 1, visibleLast_);
        // The result of start is not needed for these rows: one that does not fit has armed the
        // timer, and the next pass goes over the visible rows again. Up to here the cells count as
        // shown; the prefetch takes the rows after the view first, then those before it.
        for (int row = visibleFirst_; row <= last; ++row) start(CellAt(row));
        shown = cells.size();
        for (int row = last + 1; row <= std::min(rowCount() - 1, last + kPrefetch); ++row) start(CellAt(row));
        for (int row = std::max(0, visibleFirst_ - kPrefetch); row < visibleFirst_; ++row) start(CellAt(row));
    }
    if (cells.empty()) return;

    // The bytes are read here, on the GUI thread that owns the document;
    // only the unpacking goes to the pool.
    std::vector<std::vector<std::uint8_t>> data;
    try {
        data = doc_.ReadCellsData(cells);
    } catch (const vkp::FileChangedError& e) {
        // Set before the signal, because a handler may reopen the document at once and Rebuild
        // would clear the flag; setting it afterwards would stop the new document's decodes.
        stopped_ = true;
        emit FileChanged(QString::fromLocal8Bit(e.what()));
        return;
    } catch (const vkp::VkpError&) {
        // One cell could not be read: read them one by one to tell which.
        data.clear();
        std::vector<int> readable;
        std::size_t readableShown = 0;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const int cell = cells[k];
            try {
                data.push_back(doc_.ReadCellData(cell));
                readable.push_back(cell);
                // Keeps the border between shown and prefetched cells right when some drop out:
                // with 3 shown of 5 and the second unreadable, 4 remain and 2 of them are shown.
                readableShown += k < shown;
            } catch (const vkp::FileChangedError& e) {
                stopped_ = true;
                emit FileChanged(QString::fromLocal8Bit(e.what()));
                return;
            } catch (const vkp::VkpError& e) {
                failures_.insert(cell, QString::fromLocal8Bit(e.what()));
                progress_[static_cast<std::size_t>(cell)] = Done;
                CellRowChanged(cell, {StateRole, Qt::ToolTipRole});
            }
        }
        cells = std::move(readable);
        shown = readableShown;
    }

    decodesStarted_ += static_cast<int>(cells.size());
    inFlight_ += static_cast<int>(cells.size());
    // The cells shown are shared out first, so that they arrive together
    // and are drawn in one paint; the prefetch follows.
    Dispatch(cells, data, 0, shown);
    Dispatch(cells, data, shown, cells.size());
}

void GalleryModel::Dispatch(const std::vector<int>& cells, std::vector<std::vector<std::uint8_t>>& data,
                            std::size_t from, std::size_t to)
{
    if (from >= to) return;
    const auto threads = static_cast<std::size_t>(std::max(1, pool_.maxThreadCount()));
    // An even share rounded up, then held to the limits. With 8 threads, 100 cells give 13 a task,
    // 20 cells give 3, raised to 8, and 1000 cells give 125, cut to 64.
    const std::size_t perTask = std::clamp((to - from + threads - 1) / threads, kMinCellsPerTask, kMaxCellsPerTask);
    for (std::size_t at = from; at < to; at += perTask) {
        struct Work {
            int cell;
            std::uint32_t stamp;
            vkp::CellHeader header;
            std::vector<std::uint8_t> data;
        };
        std::vector<Work> work;
        work.reserve(std::min(to, at + perTask) - at);
        for (std::size_t k = at; k < std::min(to, at + perTask); ++k) {
            const int cell = cells[k];
            // The work takes its own copy of the header and stamp and takes over the bytes, so the
            // worker never reads the document or the model's tables.
            work.push_back(Work{cell, stamps_[static_cast<std::size_t>(cell)],
                                doc_.index.cells[static_cast<std::size_t>(cell)], std::move(data[k])});
        }
        pool_.start([this, generation = generation_, work = std::move(work)] {
            std::vector<Decoded> results;
            results.reserve(work.size());
            for (const Work& w : work) {
                Decoded d{w.cell, w.stamp, generation, {}, {}};
                try {
                    d.picture = Thumbnail(w.header, w.data);
                } catch (const vkp::VkpError& e) {
                    d.failure = QString::fromLocal8Bit(e.what());
                }
                results.push_back(std::move(d));
            }
            bool first = false;
            {
                const std::lock_guard hold(arrivedLock_);
                first = arrived_.empty();
                std::move(results.begin(), results.end(), std::back_inserter(arrived_));
            }
            // Just the delivery that finds the list empty posts a call; later ones join the list
            // before that call empties it. The queued connection makes Arrive run on the model's
            // own thread.
            if (first) QMetaObject::invokeMethod(this, &GalleryModel::Arrive, Qt::QueuedConnection);
        });
    }
}

void GalleryModel::Arrive()
{
    std::vector<Decoded> results;
    {
        const std::lock_guard hold(arrivedLock_);
        results.swap(arrived_);
    }
    if (results.empty()) return;
    // Outdated results are subtracted as well, since StartDecodes counted them when they were
    // sent.
    inFlight_ -= static_cast<int>(results.size());
    // Starts as an empty span that the first row found replaces. Arrivals in rows 12, 5 and 9 give
    // 5 to 12, with the rows between told as well.
    int firstRow = rowCount();
    int lastRow = -1;
    for (Decoded& d : results) {
        const auto at = static_cast<std::size_t>(d.cell);
        // The generation has to be compared first: after a Rebuild the cell may lie past the end
        // of stamps_, and the short circuit keeps it from being read.
        if (d.generation != generation_ || d.stamp != stamps_[at]) continue;  // edited since: asked again when next drawn
        if (d.failure.isEmpty())
            cache_.Insert(d.cell, std::move(d.picture));
        else
            failures_.insert(d.cell, d.failure);
        progress_[at] = Done;
        if (const int row = RowOf(d.cell); row >= 0) {
            firstRow = std::min(firstRow, row);
            lastRow = std::max(lastRow, row);
        }
    }
    // One change for the whole delivery: a view redraws what of it it shows
    // in one paint.
    if (lastRow >= 0) emit dataChanged(index(firstRow), index(lastRow), {ThumbnailRole, StateRole, Qt::ToolTipRole});
    emit ThumbnailsArrived();
}

void GalleryModel::CellRowChanged(int cell, const QList<int>& roles)
{
    const int row = RowOf(cell);
    if (row < 0) return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, roles);
}

void GalleryModel::OnDocumentOpened(const vkp::DocumentState&) { Rebuild(); }

void GalleryModel::OnDocumentClosed(const vkp::DocumentState&) { Rebuild(); }

void GalleryModel::OnCellsChanged(const vkp::DocumentState&, int first, int last)
{
    // A different number of cells means that the tables kept by cell no longer fit the document.
    if (doc_.index.cells.size() != progress_.size()) {
        Rebuild();
        return;
    }
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(progress_.size()) - 1);
    for (int cell = first; cell <= last; ++cell) {
        const auto at = static_cast<std::size_t>(cell);
        // A decode of the old bytes may be under way; the new stamp makes Arrive drop it, and
        // NotAsked below lets the next paint ask for the cell again.
        ++stamps_[at];
        cache_.Remove(cell);
        failures_.remove(cell);
        progress_[at] = NotAsked;
    }
    if (!filter_.PassesAll()) Refilter();
    const QList<int> roles = {ThumbnailRole, StateRole, IdRole, Qt::ToolTipRole};
    // Both ends belong to the range, so cells 0 to 511 are still told one by one and 0 to 512 as
    // one change.
    if (last - first >= kRowsToldOneByOne && rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), roles);
        return;
    }
    for (int cell = first; cell <= last; ++cell) CellRowChanged(cell, roles);
}

void GalleryModel::OnFramesChanged(const vkp::DocumentState&, int first, int last)
{
    if (doc_.index.cells.size() != progress_.size()) {
        Rebuild();
        return;
    }
    // The counts are brought up to date before Refilter, which may select by them. Thumbnails
    // stay, as frames do not alter a cell's pixels.
    const std::vector<int> changed = usage_.FramesChanged(doc_.index, first, last);
    if (filter_.ReadsUse()) Refilter();
    const QList<int> roles = {UseCountRole, Qt::ToolTipRole};
    if (static_cast<int>(changed.size()) >= kRowsToldOneByOne && rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), roles);
        return;
    }
    for (int cell : changed) CellRowChanged(cell, roles);
}

// Cells or frames added, removed or moved change positions and use counts
// alike: the gallery starts again from the document.
void GalleryModel::OnRecordsRemoved(const vkp::DocumentState&, vkp::Section section, int, int)
{
    // Choreography records are passed over, since a rebuild would throw away the cached pictures
    // for nothing.
    if (section != vkp::Section::Choreography) Rebuild();
}

void GalleryModel::OnRecordsInserted(const vkp::DocumentState&, vkp::Section section, int, int)
{
    if (section != vkp::Section::Choreography) Rebuild();
}

void GalleryModel::OnRecordsMoved(const vkp::DocumentState&, vkp::Section section, int, int, int)
{
    // A move leaves the number of cells as it was, so the size tests above would not notice it;
    // the rebuild has to be made here.
    if (section != vkp::Section::Choreography) Rebuild();
}
