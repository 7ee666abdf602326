// The Watched Pictures window (Cells menu): each picture being edited in
// another program, its cell and its state, as a list that follows the
// watches; Stop ends the selected watches, Stop All every one.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <vector>

#include "ui/external_edits.h"

class QTreeView;
class QPushButton;

// The watches as rows: Cell, Picture, State.
class WatchedPicturesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit WatchedPicturesModel(ExternalEdits& edits, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The cell shown on row (-1: none).
    int CellAt(int row) const;

private:
    void Follow();

    ExternalEdits& edits_;
    std::vector<ExternalEdits::Watched> rows_;
};

class WatchedPicturesWindow : public QDialog {
    Q_OBJECT
public:
    WatchedPicturesWindow(ExternalEdits& edits, QWidget* parent = nullptr);

    QTreeView* List() const { return list_; }

private:
    void StopSelected();
    void UpdateButtons();

    ExternalEdits& edits_;
    WatchedPicturesModel* model_;
    QTreeView* list_;
    QPushButton* stop_;
    QPushButton* stopAll_;
};
