// The pictures of the open document's cells as the windows draw them (the
// preview, the frame editor, its onion skin and the player), each cell's
// palette indices put straight into an 8-bit indexed QImage in the built-in
// palette's colours. One cache for all of them: it listens to the document
// and forgets a cell's picture when an edit changes the cell, every picture
// when another file is opened or the file is closed.
#pragma once

#include <QImage>
#include <QObject>
#include <map>

#include "document/document_observer.h"
#include "document/document_state.h"

// The rows of a bitmap the core wrote for cell (bottom row first, each
// padded to 4 bytes) as an indexed picture, top row first. Safe on any
// thread. Throws vkp::VkpError when the picture is larger than a picture
// may be held.
QImage FromBitmap(const vkp::CellHeader& cell, const std::vector<std::uint8_t>& bitmap);

class CellPictures : public QObject, public vkp::DocumentObserver {
    Q_OBJECT
public:
    explicit CellPictures(vkp::DocumentState& doc, QObject* parent = nullptr);
    ~CellPictures() override;
    CellPictures(const CellPictures&) = delete;
    CellPictures& operator=(const CellPictures&) = delete;

    // The picture of cell i; a null image for an empty cell or a position
    // that names no cell. Throws vkp::FileChangedError when the file changed
    // behind the document's back, and vkp::VkpError "Could not show cell I
    // of FILE.\n\nREASON" when the cell cannot be read, unpacked or held in
    // the memory a picture may take.
    QImage Picture(int i);
    // The same, read afresh from the file for the main window's preview. It
    // is held in memory only: no file is written beside the document.
    QImage Preview(int i);
    // Picture(i), or a null image when it cannot be shown.
    QImage PictureOrNull(int i);

    void OnDocumentOpened(const vkp::DocumentState& doc) override;
    void OnDocumentClosed(const vkp::DocumentState& doc) override;
    void OnCellsChanged(const vkp::DocumentState& doc, int first, int last) override;
    void OnRecordsRemoved(const vkp::DocumentState& doc, vkp::Section section, int first, int last) override;
    void OnRecordsInserted(const vkp::DocumentState& doc, vkp::Section section, int first, int last) override;
    void OnRecordsMoved(const vkp::DocumentState& doc, vkp::Section section, int first, int last, int to) override;

signals:
    // Cells first..last have new pictures (every cell: 0..INT_MAX).
    void PicturesChanged(int first, int last);

private:
    QImage Load(int i);

    vkp::DocumentState& doc_;
    std::map<int, QImage> pictures_;
};
