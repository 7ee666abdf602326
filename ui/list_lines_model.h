// One of the main window's lists as a model over the open document's index:
// a row per record, its text formatted when the view asks for it, so that a
// file of any size builds no per-row items.
#pragma once

#include <QAbstractListModel>

#include "document/document_state.h"
#include "document/list_lines.h"

class ListLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    ListLinesModel(const vkp::DocumentState& doc, vkp::ListKind kind, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The document holds another file (or none): every row anew.
    void ResetRows();
    // Records first..last of the document were replaced.
    void RowsChanged(int first, int last);

private:
    const vkp::DocumentState& doc_;
    vkp::ListKind kind_;
    int rows_ = 0;  // as of the last reset; edits replace records, never add them
};
