/*
 * Shows the watches held by ExternalEdits as a table and lets the user end them. The model keeps
 * its own copy of the list and replaces it whenever WatchedChanged arrives; the view, the buttons
 * and CellAt all work from that copy. The buttons act on ExternalEdits and never touch the rows,
 * so a stopped watch leaves the list only through the signal.
 */
#include "ui/watched_pictures_window.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The order here is the order on screen; kColumns must stay last, since it serves as the column
// count.
enum Column { kCell, kPicture, kState, kColumns };

}  // namespace

WatchedPicturesModel::WatchedPicturesModel(ExternalEdits& edits, QObject* parent)
    : QAbstractTableModel(parent), edits_(edits), rows_(edits.WatchedPictures())
{
    connect(&edits_, &ExternalEdits::WatchedChanged, this, &WatchedPicturesModel::Follow);
}

// A reset makes the view drop its selection, so it is kept for a change in the files or their
// order. With files A and B before and after, only dataChanged is sent; with B gone, or B before
// A, the model resets.
void WatchedPicturesModel::Follow()
{
    std::vector<ExternalEdits::Watched> now = edits_.WatchedPictures();
    const bool sameFiles = std::equal(now.begin(), now.end(), rows_.begin(), rows_.end(),
                                      [](const auto& a, const auto& b) { return a.file == b.file; });
    if (!sameFiles) {
        beginResetModel();
        rows_ = std::move(now);
        endResetModel();
        return;
    }
    // The same pictures, in the same order: their cells and states are
    // shown anew, and the selection stays.
    rows_ = std::move(now);
    // With no rows the last index would be at row -1 and invalid, so nothing is sent.
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
}

int WatchedPicturesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int WatchedPicturesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant WatchedPicturesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ExternalEdits::Watched& row = rows_[static_cast<std::size_t>(index.row())];
    // The picture column shows only the file name, so the tooltip gives the full path, which tells
    // apart files of the same name in different folders.
    if (role == Qt::ToolTipRole && index.column() == kPicture) return QDir::toNativeSeparators(row.file);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case kCell:
        return row.cell;
    case kPicture:
        return QFileInfo(row.file).fileName();
    case kState:
        return row.state;
    default:
        return {};
    }
}

QVariant WatchedPicturesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case kCell:
        return tr("Cell");
    case kPicture:
        return tr("Picture");
    case kState:
        return tr("State");
    default:
        return {};
    }
}

int WatchedPicturesModel::CellAt(int row) const
{
    return row >= 0 && row < rowCount() ? rows_[static_cast<std::size_t>(row)].cell : -1;
}

WatchedPicturesWindow::WatchedPicturesWindow(ExternalEdits& edits, QWidget* parent)
    : QDialog(parent),
      edits_(edits),
      model_(new WatchedPicturesModel(edits, this)),
      list_(new QTreeView(this)),
      stop_(new QPushButton(tr("&Stop"), this)),
      stopAll_(new QPushButton(tr("Stop &All"), this))
{
    setWindowTitle(tr("Watched Pictures"));
    setObjectName(QStringLiteral("WatchedPictures"));
    list_->setObjectName(QStringLiteral("WatchedList"));
    stop_->setObjectName(QStringLiteral("StopButton"));
    stopAll_->setObjectName(QStringLiteral("StopAllButton"));
    // The view gets its selection model for this model here, so the connection to selectionChanged
    // below has to come later.
    list_->setModel(model_);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(kCell, 50);
    list_->setColumnWidth(kPicture, 150);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Pictures being edited in another program; each save comes back as one edit."),
                                 this));
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(stop_, QDialogButtonBox::ActionRole);
    buttons->addButton(stopAll_, QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(stop_, &QPushButton::clicked, this, &WatchedPicturesWindow::StopSelected);
    connect(stopAll_, &QPushButton::clicked, &edits_, &ExternalEdits::StopAll);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &WatchedPicturesWindow::UpdateButtons);
    // A reset clears the selection without raising selectionChanged, so the buttons need this
    // signal as well. It also covers the row count, which changes only through a reset.
    connect(model_, &QAbstractItemModel::modelReset, this, &WatchedPicturesWindow::UpdateButtons);
    resize(460, 220);
    // No signal has been raised yet, so the first state of the buttons is set by hand.
    UpdateButtons();
}

void WatchedPicturesWindow::StopSelected()
{
    // The cells are gathered before the first stop. Stopping may change the watches and so reset
    // the model through Follow, after which the selected rows would be gone or stand for other
    // pictures.
    std::vector<int> cells;
    for (const QModelIndex& row : list_->selectionModel()->selectedRows()) cells.push_back(model_->CellAt(row.row()));
    for (const int cell : cells) edits_.StopCell(cell);
}

void WatchedPicturesWindow::UpdateButtons()
{
    // Stop depends on the selection, Stop All only on there being a row.
    stop_->setEnabled(list_->selectionModel()->hasSelection());
    stopAll_->setEnabled(model_->rowCount() > 0);
}
