/*
 * Offers two menu actions that write the open document out as a folder and read such a folder back
 * as one edit. Document observer calls keep the actions' state in step with the document. Both
 * commands run inside the session's Guard, check their action again, ask for a path and report to
 * a progress dialog through a callback. Unpacking is stopped by the callback's result, reading by
 * an exception. Applying first builds the whole edit and only then hands it to the session.
 */
#include "ui/folder_commands.h"

#include <QAction>
#include <QMenu>
#include <QProgressDialog>
#include <QWidget>

#include "base/vkp_error.h"
#include "document/folder_apply.h"
#include "document/folder_manifest.h"
#include "document/folder_unpack.h"
#include "ui/command_refusal.h"
#include "ui/edit_session.h"
#include "ui/path_text.h"

namespace {

QAction* NewAction(QObject* parent, const char* name, const QString& text)
{
    auto* action = new QAction(text, parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(false);
    return action;
}

// Stops a run when its progress dialog was cancelled.
class Cancelled : public std::exception {};

}  // namespace

FolderCommands::FolderCommands(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, QWidget& window,
                               QObject* parent)
    : QObject(parent),
      doc_(doc),
      dialogs_(dialogs),
      session_(session),
      window_(window),
      unpack_(NewAction(this, "UnpackToFolder1", tr("&Unpack to Folder..."))),
      apply_(NewAction(this, "ApplyFolder1", tr("Appl&y Folder...")))
{
    // The actions exist by now, made in the initializer list. UpdateActions runs last because a
    // document that is open already sends no opening news to a new observer.
    connect(unpack_, &QAction::triggered, this, &FolderCommands::UnpackToFolder);
    connect(apply_, &QAction::triggered, this, &FolderCommands::ApplyFolder);
    doc_.AddObserver(*this);
    UpdateActions();
}

// The document holds a reference to this observer, so it must be taken out before the object goes.
FolderCommands::~FolderCommands() { doc_.RemoveObserver(*this); }

void FolderCommands::AddTo(QMenu* menu) const
{
    // With an empty menu last is null, and Qt then appends the actions and the separator instead
    // of inserting them.
    QAction* last = menu->actions().isEmpty() ? nullptr : menu->actions().last();
    menu->insertActions(last, {unpack_, apply_});
    menu->insertSeparator(last)->setObjectName(QStringLiteral("NFolder1"));
}

void FolderCommands::OnDocumentOpened(const vkp::DocumentState&) { UpdateActions(); }
void FolderCommands::OnDocumentClosed(const vkp::DocumentState&) { UpdateActions(); }

void FolderCommands::UpdateActions()
{
    const bool open = doc_.IsOpen();
    unpack_->setEnabled(open);
    // The reason is passed only for an open document; with none open the text is empty, since
    // being read-only is not why the command is off.
    SetCommandOn(apply_, open && !doc_.IsReadOnly(), open ? ReadOnlyReason(doc_) : QString());
}

std::unique_ptr<QProgressDialog> FolderCommands::Progress(const QString& label, int count) const
{
    auto progress = std::make_unique<QProgressDialog>(label, tr("Cancel"), 0, count, &window_);
    progress->setWindowTitle(window_.windowTitle());
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(progressDelay_);
    // The first value starts the dialog's clock, against which the minimum duration is measured.
    progress->setValue(0);
    return progress;
}

void FolderCommands::UnpackToFolder()
{
    session_.Guard([this] {
        // The slot is public and can be called without the menu, so the action's state is checked
        // here as well.
        if (!unpack_->isEnabled()) return;
        std::filesystem::path preset = doc_.archivePath;
        // The preset lies beside the document: pics.vkp suggests pics.d.
        preset.replace_extension(".d");
        const auto chosen = dialogs_.SaveFileName(&window_, tr("Unpack to a New or Empty Folder"),
                                                  tr("Folders (*)"), vkp::ToText(preset));
        if (!chosen) return;
        const std::filesystem::path folder = vkp::ToPath(*chosen);
        const auto progress = Progress(tr("Unpacking %1...").arg(session_.DocumentName()), doc_.index.CellCount());
        const vkp::UnpackSummary s = vkp::UnpackToFolder(doc_, folder, vkp::PictureFormat::Png,
                                                         [&progress](int done, int) {
                                                             // For a window-modal dialog setValue also handles
                                                             // waiting events, so a click on Cancel is noticed by
                                                             // the check that follows it.
                                                             progress->setValue(done);
                                                             return !progress->wasCanceled();
                                                         });
        progress->reset();
        if (s.stopped) {
            session_.Say(tr("Unpack to Folder cancelled: %1 has no manifest.").arg(vkp::ToText(folder)));
            return;
        }
        lastFolder_ = folder;
        session_.Say(tr("Unpacked to %1: %2 pictures, %3 raw cells, %4 empty cells.")
                         .arg(vkp::ToText(folder))
                         .arg(s.pictures)
                         .arg(s.raw)
                         .arg(s.empty));
    });
}

void FolderCommands::ApplyFolder()
{
    session_.Guard([this] {
        if (!apply_->isEnabled()) return;
        const auto chosen = dialogs_.OpenFileName(&window_, tr("Apply the Folder of This Manifest"),
                                                  tr("Folder manifests (manifest.txt);;All Files (*)"));
        if (!chosen) return;
        // Only the folder of the chosen file counts; the file's own name is dropped.
        const std::filesystem::path folder = vkp::ToPath(*chosen).parent_path();
        // The options live outside the loop so that a second pass keeps the colour mapping agreed
        // to in the first.
        vkp::PictureReadOptions options;
        vkp::DocumentEdit edit;
        // Runs twice at most: the second pass has mapColours set, and a ManifestError then is
        // thrown on to Guard instead of asked about. Each pass makes a new progress dialog, as the
        // count starts again.
        for (;;) {
            const auto progress =
                Progress(tr("Reading the folder for %1...").arg(session_.DocumentName()), doc_.index.CellCount());
            try {
                edit = vkp::FolderEdit(doc_, folder, options, [&progress](int done, int) {
                    progress->setValue(done);
                    // The exception leaves FolderEdit before it returns an edit, so nothing has
                    // reached session_.Run when the user cancels.
                    if (progress->wasCanceled()) throw Cancelled();
                    return true;
                });
            } catch (const Cancelled&) {
                session_.Say(tr("Apply Folder cancelled: %1 is unchanged.").arg(session_.DocumentName()));
                return;
            } catch (const vkp::ManifestError& e) {
                // A picture refused for its colours alone is offered once to
                // be read again with its colours mapped.
                if (!e.ColoursRefused() || options.mapColours ||
                    !dialogs_.AskYesNo(&window_, window_.windowTitle(),
                                       tr("%1\n\nMap each pixel to the nearest colour of the built-in palette?")
                                           .arg(QString::fromStdString(e.what()))))
                    throw;
                options.mapColours = true;
                continue;
            }
            break;
        }
        // A folder that matches the document gives an empty edit, which is reported and not run.
        if (edit.Empty()) {
            session_.Say(tr("Apply Folder: %1 already holds what %2 describes; nothing was written.")
                             .arg(session_.DocumentName(), vkp::ToText(folder)));
            return;
        }
        session_.Run(tr("Apply Folder"), edit);
    });
}
