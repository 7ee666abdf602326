#include "ui/list_lines_model.h"

ListLinesModel::ListLinesModel(vkp::DocumentState& doc, vkp::ListKind kind, QObject* parent)
    : QAbstractListModel(parent), doc_(doc), kind_(kind)
{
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

int ListLinesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant ListLinesModel::data(const QModelIndex& index, int role) const
{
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
    first = std::max(first, 0);
    last = std::min(last, rows_ - 1);
    if (first > last) return;
    emit dataChanged(index(first), index(last), {Qt::DisplayRole});
}
