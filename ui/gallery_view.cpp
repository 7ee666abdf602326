/*
 * Shows the document's cells in a wrapped list drawn by a delegate over a GalleryModel, with a
 * filter box, a zoom box and a line of links to the frames that use the current cell. Filter text
 * is parsed and handed to the model; after a model reset the selection is copied back from the
 * shared selection model and the rows in view are told to the model again, which decides from them
 * what to decode. Selection and current cell run both ways between the list, which counts in rows,
 * and the shared model, which counts in cells. The flag mirroring_ is up while one side is
 * written, so that the signals this raises are not sent back.
 */
#include "ui/gallery_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "base/vkp_error.h"
#include "document/cell_filter.h"
#include "ui/gallery_delegate.h"
#include "ui/gallery_model.h"
#include "ui/view_settings.h"

namespace {

// These are both the entries of the zoom box and the values SetZoom accepts, since it looks a zoom
// up among the box's items.
constexpr int kZooms[] = {1, 2, 4};

// Rows of model as a selection: runs of consecutive rows as one range each.
template <class RowOf>
QItemSelection MapRanges(const QItemSelection& from, const QAbstractItemModel* to, RowOf rowOf)
{
    QItemSelection out;
    for (const QItemSelectionRange& range : from) {
        int runStart = -1;
        int runEnd = -1;
        // Ends the open run, if there is one, as a single range in out. Resetting runStart is
        // enough to mark that no run is open, as runEnd is read only while runStart is 0 or more.
        auto close = [&] {
            if (runStart >= 0) out.select(to->index(runStart, 0), to->index(runEnd, 0));
            runStart = -1;
        };
        // A row that maps to nothing is skipped without ending the run. If rows 3 to 6 map to 10,
        // 11, -1 and 12, the result is the one range 10-12; if row 6 mapped to 15 instead, it
        // would be 10-11 and 15-15.
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const int mapped = rowOf(r);
            if (mapped < 0) continue;
            if (runStart >= 0 && mapped == runEnd + 1) {
                runEnd = mapped;
                continue;
            }
            close();
            runStart = runEnd = mapped;
        }
        close();
    }
    return out;
}

// The first and last rows list shows, wholly or in part ({-1, -1} when
// none is laid out). Rows run down the view in order: the first whose
// bottom is in view, and the last whose top is.
std::pair<int, int> ShownRowsOf(const QListView* list)
{
    const QAbstractItemModel* model = list->model();
    const int rows = model->rowCount();
    const int height = list->viewport()->height();
    // Rectangles are in viewport coordinates, so a row scrolled off above has a negative bottom
    // and one below the view has a top of at least height.
    const auto rectOf = [list, model](int row) { return list->visualRect(model->index(row, 0)); };
    if (rows == 0 || rectOf(0).isEmpty()) return {-1, -1};
    int low = 0, high = rows - 1;
    // Both searches are binary because the document may hold many cells and this runs on each
    // scroll step. This one keeps the answer within low..high and drops mid only when it lies
    // wholly above the view.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (rectOf(mid).bottom() < 0)
            low = mid + 1;
        else
            high = mid;
    }
    const int first = low;
    high = rows - 1;
    while (low < high) {
        // Rounding up is needed here because low can be set to mid itself: with low 4 and high 5,
        // rounding down would give 4 again and the loop would never end.
        const int mid = (low + high + 1) / 2;
        if (rectOf(mid).top() < height)
            low = mid;
        else
            high = mid - 1;
    }
    return {first, low};
}

// The grid of pictures. Before it paints, the pictures it lacks are set
// decoding; pictures that arrived redraw their boxes alone, all those of
// one delivery in one paint; the delegate hears what each paint draws.
class GalleryList : public QListView {
public:
    GalleryList(GalleryDelegate* delegate, QWidget* parent) : QListView(parent), delegate_(delegate) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (auto* gallery = qobject_cast<GalleryModel*>(model())) gallery->DecodeShown();
        const QRegion exposed = event->region();
        // The delegate is lent a pointer to a local region, so it must be taken back before this
        // method returns.
        delegate_->SetExposed(&exposed);
        QListView::paintEvent(event);
        delegate_->SetExposed(nullptr);
    }
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override
    {
        // An empty role list means that anything may have changed, so it does not count as a
        // picture-only change and takes the base class's path.
        const bool pictureOnly = !roles.isEmpty() && std::all_of(roles.begin(), roles.end(), [](int role) {
            return role == GalleryModel::ThumbnailRole || role == GalleryModel::StateRole || role == Qt::ToolTipRole;
        });
        if (!pictureOnly) {
            QListView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
        // The boxes of the rows changed that are in view, row by row of the
        // grid: one region, one paint.
        const auto [shownFirst, shownLast] = ShownRowsOf(this);
        // Clipping to the rows in view keeps the loop short even when one delivery spans thousands
        // of rows. With nothing laid out, last becomes -1 and the method returns without a
        // repaint.
        const int first = std::max(topLeft.row(), shownFirst);
        const int last = std::min(bottomRight.row(), shownLast);
        if (first > last) return;
        QRegion region;
        for (int row = first; row <= last; ++row) region += delegate_->BoxRect(visualRect(model()->index(row, 0)));
        viewport()->update(region);
    }

private:
    GalleryDelegate* delegate_;
};

}  // namespace

// The child widgets, model and delegate are owned through their Qt parent. The delegate must be
// made before the list, which takes it in its constructor.
GalleryView::GalleryView(vkp::DocumentState& doc, QWidget* parent)
    : QWidget(parent),
      model_(new GalleryModel(doc, this)),
      delegate_(new GalleryDelegate(this)),
      list_(new GalleryList(delegate_, this)),
      filter_(new QLineEdit(this)),
      filterError_(new QLabel(this)),
      zoom_(new QComboBox(this)),
      usedBy_(new QLabel(this))
{
    setObjectName(QStringLiteral("Gallery"));
    list_->setObjectName(QStringLiteral("GalleryList"));
    filter_->setObjectName(QStringLiteral("GalleryFilter"));
    filterError_->setObjectName(QStringLiteral("GalleryFilterError"));
    zoom_->setObjectName(QStringLiteral("GalleryZoom"));
    usedBy_->setObjectName(QStringLiteral("UsedBy"));

    filter_->setPlaceholderText(tr("Filter: 10-20  #7  unused  empty  w>32  h<16  !used"));
    filter_->setClearButtonEnabled(true);
    filter_->setToolTip(
        tr("Positions (12, 10-20, 100-), ids (#7, #3-9), used, unused, empty, wider or narrower than N (w>N, "
           "w<N, w=N), taller or shorter (h>N, h<N, h=N); ! before a word turns it around. A cell shows when it "
           "is in one of the ranges given and meets every other term."));
    filterError_->setVisible(false);
    QPalette warn = filterError_->palette();
    warn.setColor(QPalette::WindowText, QColor(180, 20, 20));
    filterError_->setPalette(warn);
    filterError_->setWordWrap(true);
    for (int z : kZooms) zoom_->addItem(tr("%1x").arg(z), z);
    zoom_->setToolTip(tr("Zoom of the pictures"));

    // Rows of cells left to right, wrapped: the list's own layout of equal
    // items, which places them by arithmetic rather than item by item.
    list_->setViewMode(QListView::ListMode);
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(true);
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setUniformItemSizes(true);
    list_->setLayoutMode(QListView::SinglePass);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setItemDelegate(delegate_);
    list_->setModel(model_);
    // Keys arrive at the list itself, but resize and show are watched on its viewport, so
    // eventFilter is installed on both.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);

    usedBy_->setTextFormat(Qt::RichText);
    usedBy_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    usedBy_->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(filter_, 1);
    top->addWidget(zoom_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(filterError_);
    layout->addWidget(list_, 1);
    layout->addWidget(usedBy_);
    // Runs before the zoom box is connected, so restoring the remembered zoom does not save it
    // again.
    SetZoom(vkp::LoadViewSettings().galleryZoom);

    connect(filter_, &QLineEdit::textChanged, this, &GalleryView::ApplyFilter);
    connect(zoom_, &QComboBox::currentIndexChanged, this, [this] {
        SetZoom(zoom_->currentData().toInt());
        vkp::SaveGalleryZoom(Zoom());
    });
    // Each link's target is the bare frame number that ShowUsedBy wrote.
    connect(usedBy_, &QLabel::linkActivated, this, [this](const QString& link) { emit FrameLinkActivated(link.toInt()); });
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) { OpenFirstFrame(index.row()); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &GalleryView::TellVisibleRows);
    // Connected after setModel, because that call gives the list a new selection model and would
    // leave earlier connections on the old one.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &GalleryView::GalleryToShared);
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // An invalid current index is not passed on: when the current cell is filtered out, the
        // shared selection keeps it as its current one.
        if (shared_ && !mirroring_ && current.isValid()) {
            mirroring_ = true;
            shared_->setCurrentIndex(shared_->model()->index(model_->CellAt(current.row()), 0),
                                     QItemSelectionModel::NoUpdate);
            mirroring_ = false;
        }
        ShowUsedBy();
    });
    // A reset clears the list's selection without emitting selectionChanged, so the shared
    // selection is untouched and can be copied back here.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        WholeSharedToGallery();
        ShowUsedBy();
        // Waits for the event loop, so that the rows are measured after the rest of the reset has
        // been handled.
        QTimer::singleShot(0, this, &GalleryView::TellVisibleRows);
    });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                // Arriving pictures also come as dataChanged; asking for UseCountRole on the
                // current row avoids building the links again for them.
                const int current = list_->currentIndex().row();
                if (roles.contains(GalleryModel::UseCountRole) && current >= topLeft.row() &&
                    current <= bottomRight.row())
                    ShowUsedBy();
            });
    ShowUsedBy();
}

GalleryView::~GalleryView() = default;

// A zoom that is not in the box is ignored. The delegate must have the new zoom before the grid
// size is asked of it, and the layout is redone at once because a different number of rows now
// fits the view.
void GalleryView::SetZoom(int zoom)
{
    const int at = zoom_->findData(zoom);
    if (at < 0) return;
    if (zoom_->currentIndex() != at) {
        // Without the blocker, setting the box from code would run the handler that saves the zoom
        // as the user's choice.
        const QSignalBlocker quiet(zoom_);
        zoom_->setCurrentIndex(at);
    }
    delegate_->SetZoom(zoom);
    list_->setGridSize(delegate_->CellSize(list_->font()));
    list_->doItemsLayout();
    QTimer::singleShot(0, this, &GalleryView::TellVisibleRows);
}

int GalleryView::Zoom() const { return delegate_->Zoom(); }

// With no current index, row() is -1, for which the model has no cell, so the answer is -1.
int GalleryView::CurrentCell() const { return model_->CellAt(list_->currentIndex().row()); }

void GalleryView::ShareSelection(QItemSelectionModel* cellsSelection)
{
    // Drops all connections from the old selection model to this view, the one on its destruction
    // included, so that its later end cannot clear a newer shared_.
    if (shared_) disconnect(shared_, nullptr, this, nullptr);
    shared_ = cellsSelection;
    if (!shared_) return;
    connect(shared_, &QItemSelectionModel::selectionChanged, this, &GalleryView::SharedToGallery);
    connect(shared_, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (mirroring_) return;
        mirroring_ = true;
        // A filtered-out cell has row -1, which makes an invalid index: the gallery then has no
        // current cell while the shared model keeps its own.
        const int row = model_->RowOf(current.row());
        list_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
        if (row >= 0) list_->scrollTo(model_->index(row));
        mirroring_ = false;
        ShowUsedBy();
    });
    // The selection model is not owned here and may go first; the gallery then carries on with its
    // own selection.
    connect(shared_, &QObject::destroyed, this, [this] { shared_ = nullptr; });
    // On joining, the shared selection wins and replaces what the gallery had selected.
    WholeSharedToGallery();
    ShowUsedBy();
}

// Applies just the difference, never a clear, so that selected cells hidden by the filter stay
// selected. If the filter shows cells 10-20 and the selection goes from row 3 to row 0, cell 13 is
// deselected and cell 10 selected, while a selected cell 50 is left alone.
void GalleryView::GalleryToShared(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!shared_ || mirroring_) return;
    mirroring_ = true;
    const auto cellOf = [this](int row) { return model_->CellAt(row); };
    shared_->select(MapRanges(deselected, shared_->model(), cellOf), QItemSelectionModel::Deselect);
    shared_->select(MapRanges(selected, shared_->model(), cellOf), QItemSelectionModel::Select);
    mirroring_ = false;
}

void GalleryView::SharedToGallery(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (mirroring_) return;
    mirroring_ = true;
    const auto rowOf = [this](int cell) { return model_->RowOf(cell); };
    list_->selectionModel()->select(MapRanges(deselected, model_, rowOf), QItemSelectionModel::Deselect);
    list_->selectionModel()->select(MapRanges(selected, model_, rowOf), QItemSelectionModel::Select);
    mirroring_ = false;
}

// Replaces the list's whole selection and current row by the shared ones, leaving out cells the
// filter hides. With mirroring_ down, the clearing would reach GalleryToShared and deselect those
// cells in the shared model as well.
void GalleryView::WholeSharedToGallery()
{
    if (!shared_) return;
    mirroring_ = true;
    const auto rowOf = [this](int cell) { return model_->RowOf(cell); };
    list_->selectionModel()->select(MapRanges(shared_->selection(), model_, rowOf),
                                    QItemSelectionModel::ClearAndSelect);
    const int row = model_->RowOf(shared_->currentIndex().row());
    list_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
    mirroring_ = false;
}

void GalleryView::ApplyFilter()
{
    // Runs on each change of the text, so half-typed terms are normal. Parse throws before
    // SetFilter is called, which leaves the last good filter showing beneath the message.
    try {
        model_->SetFilter(vkp::CellFilter::Parse(filter_->text().toStdString()));
        filterError_->setVisible(false);
    } catch (const vkp::VkpError& e) {
        filterError_->setText(QString::fromStdString(e.what()));
        filterError_->setVisible(true);
    }
}

void GalleryView::ShowUsedBy()
{
    // The shared current cell comes first, so the line can still name the frames of a cell that
    // the filter hides from the gallery.
    const int cell = shared_ && shared_->currentIndex().isValid() ? shared_->currentIndex().row() : CurrentCell();
    const vkp::CellUsage& usage = model_->Usage();
    if (cell < 0 || cell >= usage.CellCount()) {
        usedBy_->setText(tr("Used by: no cell selected"));
        return;
    }
    const int uses = usage.UseCount(cell);
    if (uses == 0) {
        usedBy_->setText(tr("Cell %1 is used by no frame.").arg(cell));
        return;
    }
    QStringList links;
    for (int frame : usage.FramesUsing(cell, kUsedByLinks))
        links << QStringLiteral("<a href=\"%1\">%1</a>").arg(frame);
    QString text = (uses == 1 ? tr("Cell %1 is used by 1 frame: ").arg(cell)
                              : tr("Cell %1 is used by %2 frames: ").arg(cell).arg(uses)) +
                   links.join(QStringLiteral(", "));
    // With 43 uses, 40 links are followed by "and 3 more".
    if (uses > kUsedByLinks) text += tr(" and %1 more").arg(uses - kUsedByLinks);
    usedBy_->setText(text + QLatin1Char('.'));
}

std::pair<int, int> GalleryView::ShownRows() const { return ShownRowsOf(list_); }

void GalleryView::TellVisibleRows()
{
    // While the list is hidden the model is told nothing; the viewport's Show event brings the
    // call again once it appears.
    if (!list_->isVisible()) return;
    const auto [first, last] = ShownRows();
    if (first >= 0) model_->SetVisibleRows(first, last);
}

void GalleryView::OpenFirstFrame(int row)
{
    // A cell that no frame uses gives no frame, and the request is then dropped silently.
    const auto frame = model_->Usage().FirstFrameUsing(model_->CellAt(row));
    if (frame) emit OpenFrameRequested(*frame);
}

bool GalleryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list_->currentIndex().isValid()) {
            OpenFirstFrame(list_->currentIndex().row());
            // Returning true consumes the key, so the list does not handle Enter as well.
            return true;
        }
    }
    // An event filter runs before the widget handles the event, so the rows are told from a zero
    // timer, when the list has had its resize and can be measured at the new size.
    if (watched == list_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        QTimer::singleShot(0, this, &GalleryView::TellVisibleRows);
    return QWidget::eventFilter(watched, event);
}
