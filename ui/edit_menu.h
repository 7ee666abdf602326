// The Edit menu: Undo and Redo of the edit session's history, each naming
// the step it would cross, and Undo History, a window that lists the steps.
#pragma once

#include <QObject>

class EditSession;
class QAction;
class QDialog;
class QLabel;
class QMenu;
class QUndoView;
class QWidget;

class EditMenu : public QObject {
    Q_OBJECT
public:
    // The menu and the history window belong to window.
    EditMenu(EditSession& session, QWidget* window);
    ~EditMenu() override;
    EditMenu(const EditMenu&) = delete;
    EditMenu& operator=(const EditMenu&) = delete;

    // The menu, named "Edit1".
    QMenu* Menu() const { return menu_; }

public slots:
    void Undo();
    void Redo();
    // Shows the history window.
    void ShowHistory();

private:
    // Names the next steps in the menu and enables what can be done.
    void Update();

    EditSession& session_;
    QWidget* window_;
    QMenu* menu_;
    QAction* undo_;
    QAction* redo_;
    QDialog* historyDialog_ = nullptr;
    QUndoView* historyView_ = nullptr;
    QLabel* historyNote_ = nullptr;
};
