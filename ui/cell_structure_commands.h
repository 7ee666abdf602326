// The Cells menu's commands that change which cells the file has and in
// which order: Add Cells (pictures appended as new cells), Insert Cell
// Before (before the current line), Delete Cells and Move Up / Move Down,
// on every line selected in the cells list. Each is one edit through the
// edit session (one rewrite, one step to undo); the selection follows the
// cells it made or moved. Delete Cells asks what becomes of the frames
// that use a cell it removes. All are off while the file may not be
// written; the keys of Delete and the moves work while the cells list has
// the focus.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "document/document_edit.h"
#include "document/document_observer.h"
#include "document/document_state.h"
#include "ui/user_dialogs.h"

class EditSession;
class ListBox;
class QAction;
class QMenu;

class CellStructureCommands : public QObject, public vkp::DocumentObserver {
    Q_OBJECT
public:
    CellStructureCommands(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, ListBox& cells,
                          QObject* parent = nullptr);
    ~CellStructureCommands() override;
    CellStructureCommands(const CellStructureCommands&) = delete;
    CellStructureCommands& operator=(const CellStructureCommands&) = delete;

    // Puts the actions in menu after a separator, in the menu's order.
    void AddTo(QMenu* menu) const;

    void OnDocumentOpened(const vkp::DocumentState& doc) override;
    void OnDocumentClosed(const vkp::DocumentState& doc) override;

public slots:
    void AddCells();
    void InsertCellBefore();
    void DeleteCells();
    void MoveUp();
    void MoveDown();

signals:
    // The command selected other lines of the cells list (the ones it
    // inserted or moved, or the one after those it deleted).
    void Reselected();

private:
    QAction* Add(const char* name, const QString& text, void (CellStructureCommands::*slot)(),
                 const QKeySequence& keys = {});
    // Reads the pictures as new cells and inserts them at position at; the
    // new lines are selected.
    void InsertPictures(const QString& what, int at, const QStringList& paths);
    // The pictures read as new cells, in order; nothing when one could not
    // be read (said) or the user cancelled. notes: what their colours call
    // for saying.
    std::optional<std::vector<vkp::CellContent>> ReadPictures(const QStringList& paths, QStringList& notes);
    // The edit Delete Cells makes of removing cells, after the question
    // when frames use them; nothing when cancelled.
    std::optional<vkp::DocumentEdit> RemovalOf(const std::vector<int>& cells);
    void MoveByOne(bool up);
    // The selected cells; when none, says that nothing was done.
    std::vector<int> Selected(const QString& nothingDone);
    QWidget* DialogParent() const;
    void UpdateActions();

    vkp::DocumentState& doc_;
    UserDialogs& dialogs_;
    EditSession& session_;
    ListBox& cells_;
    std::vector<QAction*> actions_;
};
