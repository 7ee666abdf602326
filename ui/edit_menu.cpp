/*
 * Builds the Edit menu and its history window and keeps both in step with the session's undo
 * stack. Undo and Redo go to the session, which writes the file; the menu learns the outcome from
 * the signals of the stack and the history, and Update then reads the whole state anew. The
 * history window is made on first use, and its pointers stay null until then. The session must
 * outlive the menu, whose destructor still reaches into the history.
 */
#include "ui/edit_menu.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QUndoStack>
#include <QUndoView>
#include <QVBoxLayout>

#include "ui/edit_history.h"
#include "ui/edit_session.h"

EditMenu::EditMenu(EditSession& session, QWidget* window)
    : QObject(window), session_(session), window_(window), menu_(new QMenu(tr("&Edit"), window))
{
    menu_->setObjectName(QStringLiteral("Edit1"));
    undo_ = menu_->addAction(tr("&Undo"), this, &EditMenu::Undo);
    undo_->setObjectName(QStringLiteral("Undo1"));
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_ = menu_->addAction(tr("&Redo"), this, &EditMenu::Redo);
    redo_->setObjectName(QStringLiteral("Redo1"));
    redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    menu_->addSeparator()->setObjectName(QStringLiteral("N3"));
    QAction* historyAction = menu_->addAction(tr("Undo &History..."), this, &EditMenu::ShowHistory);
    historyAction->setObjectName(QStringLiteral("UndoHistory1"));

    EditHistory& history = session_.History();
    connect(history.Stack(), &QUndoStack::indexChanged, this, &EditMenu::Update);
    connect(history.Stack(), &QUndoStack::cleanChanged, this, &EditMenu::Update);
    // Needed beside the stack's own signals: the history changes its dropped flag only after the
    // stack has changed, so an Update run by indexChanged still reads the old flag.
    connect(&history, &EditHistory::Trimmed, this, &EditMenu::Update);
    // The menu has heard no signal yet, so the first texts and enabled states are set here.
    Update();
}

EditMenu::~EditMenu()
{
    // The history's stack reports its last changes as it is taken apart;
    // this menu no longer listens by then.
    session_.History().Stack()->disconnect(this);
    session_.History().disconnect(this);
}

void EditMenu::Undo() { session_.Undo(); }

void EditMenu::Redo() { session_.Redo(); }

void EditMenu::Update()
{
    const EditHistory& history = session_.History();
    const QUndoStack* stack = history.Stack();
    undo_->setEnabled(stack->canUndo());
    undo_->setText(stack->canUndo() ? tr("&Undo %1").arg(stack->undoText()) : tr("&Undo"));
    redo_->setEnabled(stack->canRedo());
    redo_->setText(stack->canRedo() ? tr("&Redo %1").arg(stack->redoText()) : tr("&Redo"));
    // The note and the view are made together in ShowHistory, so one test covers both.
    if (historyNote_) {
        historyView_->setEmptyLabel(history.Dropped() ? tr("<older steps dropped>") : tr("<as opened>"));
        historyNote_->setVisible(history.Dropped());
    }
}

void EditMenu::ShowHistory()
{
    if (!historyDialog_) {
        EditHistory& history = session_.History();
        historyDialog_ = new QDialog(window_);
        historyDialog_->setObjectName(QStringLiteral("UndoHistory"));
        historyDialog_->setWindowTitle(tr("Undo History"));
        auto* layout = new QVBoxLayout(historyDialog_);
        historyView_ = new QUndoView(history.Stack(), historyDialog_);
        // The view only shows the steps: a click on one would move the
        // history without writing the file. Undo and Redo walk it.
        historyView_->setFocusPolicy(Qt::NoFocus);
        historyView_->setSelectionMode(QAbstractItemView::NoSelection);
        historyView_->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(historyView_);
        // The shift turns bytes into MiB: the default budget of 256 << 20 bytes shows as 256.
        historyNote_ = new QLabel(
            tr("Older steps were dropped to keep the history within %1 MiB of stored bytes.").arg(history.Budget() >> 20),
            historyDialog_);
        historyNote_->setObjectName(QStringLiteral("HistoryNote"));
        historyNote_->setWordWrap(true);
        layout->addWidget(historyNote_);
        historyDialog_->resize(320, 300);
        // The new view and note missed the earlier signals, so their label and visibility are set
        // now.
        Update();
    }
    historyDialog_->show();
    historyDialog_->raise();
}
