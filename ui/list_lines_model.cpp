/*
 * Turns the document's notices into Qt model signals for one kind of list. Notices about another
 * kind are ignored, and a range that does not fit the known rows falls back to a full reset. rows_
 * is the count the views have been told, so it changes only between a begin and an end call.
 */
#include "ui/list_lines_model.h"

ListLinesModel::ListLinesModel(vkp::DocumentState& doc, vkp::ListKind kind, QObject* parent)
    : QAbstractListModel(parent), doc_(doc), kind_(kind)
{
    // The document must outlive the model, which unregisters in its destructor.
    doc_.AddObserver(*this);
    ResetRows();
}

ListLinesModel::~ListLinesModel() { doc_.RemoveObserver(*this); }

void ListLinesModel::OnDocumentOpened(const vkp::DocumentState&) { ResetRows(); }

void ListLinesModel::OnDocumentClosed(const vkp::DocumentState&) { ResetRows(); }

void ListLinesModel::OnCellsChanged(const vkp::DocumentState&, int first, int last)
{
    if (kind_ == vkp::ListKind::Cells) RowsChanged(first, last);
}

void ListLinesModel::OnFramesChanged(const vkp::DocumentState&, int first, int last)
{
    if (kind_ == vkp::ListKind::Frames) RowsChanged(first, last);
}

namespace {

vkp::ListKind KindOf(vkp::Section section)
{
    switch (section) {
    case vkp::Section::Cells: return vkp::ListKind::Cells;
    case vkp::Section::Frames: return vkp::ListKind::Frames;
    case vkp::Section::Choreography: break;
    }
    return vkp::ListKind::Choreography;
}

}  // namespace

// The document has already changed when it tells; the rows follow it, so
// that a view keeps its selection on the records that stay.
void ListLinesModel::OnRecordsRemoved(const vkp::DocumentState&, vkp::Section section, int first, int last)
{
    if (KindOf(section) != kind_) return;
    if (first > last || last >= rows_) return ResetRows();
    beginRemoveRows({}, first, last);
    rows_ -= last - first + 1;
    endRemoveRows();
}

void ListLinesModel::OnRecordsInserted(const vkp::DocumentState&, vkp::Section section, int first, int last)
{
    if (KindOf(section) != kind_) return;
    // first equal to rows_ appends; anything beyond would leave a gap.
    if (first > last || first > rows_) return ResetRows();
    beginInsertRows({}, first, last);
    rows_ += last - first + 1;
    endInsertRows();
}

void ListLinesModel::OnRecordsMoved(const vkp::DocumentState&, vkp::Section section, int first, int last, int to)
{
    if (KindOf(section) != kind_) return;
    if (first > last || last >= rows_ || to < 0 || to + (last - first) >= rows_) return ResetRows();
    // Qt names the row the moved rows go before, counted before the move.
    const int before = to > first ? to + (last - first) + 1 : to;
    // True only when to equals first: nothing moves, and beginMoveRows would refuse. Otherwise,
    // moving 2..3 to 5 gives before = 7, and rows 2..6 are then announced as changed.
    if (before >= first && before <= last + 1) return;
    beginMoveRows({}, first, last, {}, before);
    endMoveRows();
    // Moved cells take their new positions as ids: every row between may read anew.
    RowsChanged(std::min(first, to), std::max(last, to + (last - first)));
}

int ListLinesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant ListLinesModel::data(const QModelIndex& index, int role) const
{
    // Both counts are checked because the document changes before rows_ follows, so a view may ask
    // in between for a line that is gone.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_ ||
        index.row() >= vkp::LineCount(doc_.index, kind_))
        return {};
    return QString::fromStdString(vkp::ListLine(doc_.index, kind_, index.row()));
}

void ListLinesModel::ResetRows()
{
    beginResetModel();
    rows_ = vkp::LineCount(doc_.index, kind_);
    endResetModel();
}

void ListLinesModel::RowsChanged(int first, int last)
{
    // With 10 rows, 8..12 becomes 8..9; an empty list gives last = -1 and emits nothing.
    first = std::max(first, 0);
    last = std::min(last, rows_ - 1);
    if (first > last) return;
    emit dataChanged(index(first), index(last), {Qt::DisplayRole});
}
