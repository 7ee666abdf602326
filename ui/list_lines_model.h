// One of the main window's lists as a model over the open document's index:
// a row per record, its text formatted when the view asks for it, so that a
// file of any size builds no per-row items. The model listens to the
// document: an opened or closed file resets it, an edit changes the rows of
// the records it replaced.
#pragma once

#include <QAbstractListModel>

#include "document/document_observer.h"
#include "document/document_state.h"
#include "document/list_lines.h"

class ListLinesModel : public QAbstractListModel, public vkp::DocumentObserver {
    Q_OBJECT
public:
    ListLinesModel(vkp::DocumentState& doc, vkp::ListKind kind, QObject* parent = nullptr);
    ~ListLinesModel() override;
    ListLinesModel(const ListLinesModel&) = delete;
    ListLinesModel& operator=(const ListLinesModel&) = delete;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void OnDocumentOpened(const vkp::DocumentState& doc) override;
    void OnDocumentClosed(const vkp::DocumentState& doc) override;
    void OnCellsChanged(const vkp::DocumentState& doc, int first, int last) override;
    void OnFramesChanged(const vkp::DocumentState& doc, int first, int last) override;
    void OnRecordsRemoved(const vkp::DocumentState& doc, vkp::Section section, int first, int last) override;
    void OnRecordsInserted(const vkp::DocumentState& doc, vkp::Section section, int first, int last) override;
    void OnRecordsMoved(const vkp::DocumentState& doc, vkp::Section section, int first, int last, int to) override;

private:
    // The document holds another file (or none): every row anew.
    void ResetRows();
    // Records first..last of the document were replaced.
    void RowsChanged(int first, int last);

    vkp::DocumentState& doc_;
    vkp::ListKind kind_;
    int rows_ = 0;  // as of the last reset; edits replace records, never add them
};
