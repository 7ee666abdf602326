// The one way the editor writes the open file: an edit session runs each
// edit as one step of the undo history, undoes and redoes those steps, and
// tells what happened. It owns the history, clears it when the file is
// opened, closed or found changed by another program, and collects the
// warnings the core gives while an edit runs. It has no widgets: the main
// window shows what it tells (the status line, an error box, the offer to
// open a changed file again), and the lists follow the document itself.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "document/document_edit.h"
#include "document/document_observer.h"
#include "document/document_state.h"

class EditHistory;

class EditSession : public QObject, public vkp::DocumentObserver {
    Q_OBJECT
public:
    explicit EditSession(vkp::DocumentState& doc, QObject* parent = nullptr);
    ~EditSession() override;
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    vkp::DocumentState& Document() const { return doc_; }
    EditHistory& History() const { return *history_; }

    // Writes edit to the open file as one step of the history named what
    // (followed by the places it changed when what names none: "Change
    // Image of cell 12").
    // On success tells Edited with the places written and the status
    // "what: cell 6 emptied. Ctrl+Z undoes it." (summary says what became of
    // the places: "changed", "emptied"). A refused or failed edit is told as
    // Failed (or, for a file changed by another program, as ReopenOffered);
    // the file stays as it was and the result is false.
    bool Run(const QString& what, const vkp::DocumentEdit& edit, const QString& summary = QString());

    // Undoes (redoes) the step next to the history's place, telling as Run
    // does. Nothing to undo (redo): nothing happens.
    void Undo();
    void Redo();

    // A command's report on the status line, followed by the warnings its
    // edit gave; and a sentence added after the last report.
    void Say(const QString& message);
    void SayMore(const QString& more);
    // Tells a command's failure.
    void Fail(const QString& message) { emit Failed(message); }

    // Runs a command's body with a fresh list of warnings; what it throws is
    // told (a changed file as ReopenOffered, anything else as Failed) and
    // ends the body.
    void Guard(const std::function<void()>& body);

    // The open file's name, as messages name it.
    QString DocumentName() const;

    void OnDocumentOpened(const vkp::DocumentState& doc) override;
    void OnDocumentClosed(const vkp::DocumentState& doc) override;

signals:
    // An edit, undo or redo wrote the file: the places it changed.
    void Edited(const vkp::DocumentEdit& places);
    // The status line's text.
    void Status(const QString& text);
    // An error for the user.
    void Failed(const QString& message);
    // The file was changed by another program: say so and offer to open it
    // again.
    void ReopenOffered(const QString& message);

private:
    void Cross(bool undo);
    void Warn(const QString& warning);

    vkp::DocumentState& doc_;
    EditHistory* history_;
    QStringList warnings_;  // given by the edit running now
    QString status_;        // the last report
};
