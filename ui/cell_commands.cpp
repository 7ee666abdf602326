/*
 * Carries out the menu commands that write cells to picture files and that change or empty cells.
 * The extract commands ask for a target through AskExtractTarget and then write files, while
 * changes to the document are built as edits and handed to the session to run. The command bodies
 * run inside the session's Guard, which receives the exceptions they let through. The object
 * observes the document, and UpdateActions derives the state of the actions from it; ChangeImage
 * and RemoveImage test that state again before they act.
 */
#include "ui/cell_commands.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QStringList>

#include "base/vkp_error.h"
#include "document/cell_files.h"
#include "document/export_name.h"
#include "document/edit_builders.h"
#include "ui/picture_texts.h"
#include "ui/command_refusal.h"
#include "ui/edit_session.h"
#include "ui/list_box.h"
#include "ui/message_text.h"
#include "ui/path_text.h"
#include "ui/view_settings.h"

namespace {

// These texts are also compared: ChosenExtractType recognises the PNG choice by equality with
// kPngSaveFilter, so the dialog must be given exactly these strings.
const QString kBitmapSaveFilter = QStringLiteral("Bitmap Files (*.bmp)");
const QString kPngSaveFilter = QStringLiteral("PNG Files (*.png)");
const QString kChangeImageTitle = QStringLiteral("Change Selected Image With...");

QString SaveFilterOf(vkp::PictureFormat format)
{
    return format == vkp::PictureFormat::Png ? kPngSaveFilter : kBitmapSaveFilter;
}

// The type of the files to write: the extension of the chosen name when it
// names one of the two, otherwise the filter the dialog was left on.
vkp::PictureFormat ChosenExtractType(const QString& path, const QString& filter)
{
    // Case does not matter: cells.PNG gives Png even with the bitmap filter selected. A name such
    // as cells or cells.txt falls through to the filter, where anything but the PNG one means Bmp.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) return vkp::PictureFormat::Png;
    if (suffix == QLatin1String("bmp")) return vkp::PictureFormat::Bmp;
    return filter == kPngSaveFilter ? vkp::PictureFormat::Png : vkp::PictureFormat::Bmp;
}

// Used for the place named in messages, not for building the names of the files written.
QString ExtensionText(vkp::PictureFormat format)
{
    return format == vkp::PictureFormat::Png ? QStringLiteral("png") : QStringLiteral("BMP");
}

// Actions start disabled; UpdateActions turns on those the document allows. Without keys the
// action gets an empty shortcut, which means none.
QAction* NewAction(QObject* parent, const char* name, const QString& text, const QKeySequence& keys = {})
{
    auto* action = new QAction(text, parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    action->setEnabled(false);
    return action;
}

}  // namespace

CellCommands::CellCommands(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, ListBox& cells,
                           QObject* parent)
    : QObject(parent),
      doc_(doc),
      dialogs_(dialogs),
      session_(session),
      cells_(cells),
      extractImage_(NewAction(this, "ExtractImage1", tr("&Extract Image"), QKeySequence(Qt::CTRL | Qt::Key_E))),
      extractAll_(NewAction(this, "ExtractAll1", tr("Extract &All"), QKeySequence(Qt::CTRL | Qt::Key_A))),
      importAll_(NewAction(this, "ImportAll1", tr("&Import All..."))),
      changeImage_(NewAction(this, "ChangeImage1", tr("Chan&ge Image"), QKeySequence(Qt::CTRL | Qt::Key_G))),
      removeImage_(NewAction(this, "RemoveImage1", tr("&Remove Image"), QKeySequence(Qt::CTRL | Qt::Key_R)))
{
    connect(extractImage_, &QAction::triggered, this, &CellCommands::ExtractImage);
    connect(extractAll_, &QAction::triggered, this, &CellCommands::ExtractAll);
    connect(importAll_, &QAction::triggered, this, &CellCommands::ImportAll);
    connect(changeImage_, &QAction::triggered, this, &CellCommands::ChangeImage);
    connect(removeImage_, &QAction::triggered, this, &CellCommands::RemoveImage);
    // The document keeps a reference to this object from here until the destructor, so it must
    // outlive it. UpdateActions then sets the first state, which also covers a document that is
    // already open.
    doc_.AddObserver(*this);
    UpdateActions();
}

CellCommands::~CellCommands() { doc_.RemoveObserver(*this); }

// The menu only refers to the actions; they stay children of this object and are deleted with it.
// The separator belongs to the menu.
void CellCommands::AddTo(QMenu* menu) const
{
    menu->addActions({extractImage_, extractAll_, importAll_});
    menu->addSeparator()->setObjectName(QStringLiteral("N2"));
    menu->addActions({changeImage_, removeImage_});
}

void CellCommands::OnDocumentOpened(const vkp::DocumentState&) { UpdateActions(); }

void CellCommands::OnDocumentClosed(const vkp::DocumentState&) { UpdateActions(); }

// Extracting needs just an open document, while the other three also need one that is not
// read-only. The reason text is left empty when nothing is open.
void CellCommands::UpdateActions()
{
    const bool open = doc_.IsOpen();
    for (QAction* command : {extractAll_, extractImage_}) command->setEnabled(open);
    // The commands that would write the file.
    const QString why = open ? ReadOnlyReason(doc_) : QString();
    for (QAction* command : {changeImage_, importAll_, removeImage_})
        SetCommandOn(command, open && !doc_.IsReadOnly(), why);
}

QWidget* CellCommands::DialogParent() const { return cells_.window(); }

// The caller owns the dialog, so it also disappears when an exception ends the work. Being window
// modal, it handles pending events inside setValue, which is how a click on Cancel is noticed
// during a loop that never returns to the event loop.
std::unique_ptr<QProgressDialog> CellCommands::Progress(const QString& label, int count) const
{
    auto progress = std::make_unique<QProgressDialog>(label, tr("Cancel"), 0, count, DialogParent());
    progress->setWindowTitle(DialogParent()->windowTitle());
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(progressDelay_);
    progress->setValue(0);
    return progress;
}

bool CellCommands::AskToMapColours(const QString& what) const
{
    return dialogs_.AskYesNo(DialogParent(), DialogParent()->windowTitle(),
                             tr("%1\n\nMap each pixel to the nearest colour of the built-in palette?").arg(what));
}

// Returns nothing when the dialog is cancelled, and then neither the remembered type nor
// extractBase_ changes. Otherwise it stores both before returning the path and format.
std::optional<CellCommands::ExtractChoice> CellCommands::AskExtractTarget()
{
    const bool png = vkp::LoadViewSettings().extractAsPng;
    const vkp::PictureFormat remembered = png ? vkp::PictureFormat::Png : vkp::PictureFormat::Bmp;
    QString preset = vkp::ToText(doc_.defaultBitmapPath);
    // The default path is used as it stands for bitmaps; for PNG its last ending is swapped, so
    // out/cell.a.bmp is offered as out/cell.a.png.
    if (remembered == vkp::PictureFormat::Png) {
        const QFileInfo info(preset);
        preset = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".png");
    }
    // Goes in as the filter to preselect and comes back as the one the user left selected.
    QString filter = SaveFilterOf(remembered);
    const auto chosen = dialogs_.SaveFileName(DialogParent(), QString(),
                                              kBitmapSaveFilter + QStringLiteral(";;") + kPngSaveFilter, preset, &filter);
    if (!chosen) return std::nullopt;
    const vkp::PictureFormat format = ChosenExtractType(*chosen, filter);
    // The type a user chose stays for the next Extract dialog.
    vkp::SaveExtractAsPng(format == vkp::PictureFormat::Png);
    const std::filesystem::path path = vkp::ToPath(*chosen);
    extractBase_ = vkp::ExtractBase(path);
    return ExtractChoice{path, format};
}

void CellCommands::ExtractImage()
{
    session_.Guard([this] {
        const int i = cells_.ItemIndex();
        // A negative index is taken as no selected cell, and the command ends before any dialog
        // appears.
        if (i < 0) return;
        const auto chosen = AskExtractTarget();
        if (!chosen) return;
        // The handlers are tried in order, so the specific ones must stay ahead of VkpError. A
        // changed file is passed on to Guard rather than reported here as a failed write.
        try {
            // An empty result means the cell had no picture, which is reported as information and
            // not as a failure.
            const auto written = vkp::ExtractCell(doc_, i, chosen->path, chosen->format);
            session_.Say(written ? tr("Extract Image: written %1.").arg(vkp::ToText(*written))
                                 : tr("Extract Image: cell %1 is empty, nothing written.").arg(i));
        } catch (const vkp::FileChangedError&) {
            throw;  // offered to open again
        } catch (const vkp::CellReadError& e) {
            // Both texts go in with a single arg call, so a "%3" inside a document name is not
            // mistaken for a place marker.
            session_.Fail(tr("Could not read cell %1 of %2.\n\n%3").arg(i).arg(session_.DocumentName(), vkp::What(e)));
        } catch (const vkp::VkpError& e) {
            // The error names the file it failed to write.
            session_.Fail(tr("Could not write cell %1 to %2.\n\n%3").arg(i).arg(vkp::ToText(e.path()), vkp::What(e)));
        }
    });
}

void CellCommands::ExtractAll()
{
    session_.Guard([this] {
        const auto chosen = AskExtractTarget();
        if (!chosen) return;
        // Must come after AskExtractTarget, which sets extractBase_ for the chosen path.
        const QString place = vkp::FilesPlace(extractBase_, ExtensionText(chosen->format));
        // Counted before anything is written, so declining the question leaves every existing file
        // as it was.
        const int existing = vkp::CountExistingExports(doc_, chosen->path, chosen->format);
        if (existing > 0 &&
            !dialogs_.AskToProceed(DialogParent(), DialogParent()->windowTitle(),
                                   tr("%1 of the files Extract All would write already %2 in %3.\n\n"
                                      "Overwrite them?")
                                       .arg(vkp::Counted(existing, "file", "files"),
                                            existing == 1 ? tr("exists") : tr("exist"), place),
                                   tr("Overwrite")))
            return;

        const auto progress = Progress(tr("Extracting the cells of %1...").arg(session_.DocumentName()),
                                       doc_.index.CellCount());
        // Errors of single cells are gathered here and shown in one message at the end, so that
        // one bad cell does not interrupt the run with a box.
        QStringList problems;
        const vkp::ExtractSummary summary = vkp::ExtractAll(
            doc_, chosen->path,
            [&](const vkp::ExtractEvent& event) {
                if (!event.error.empty()) problems << tr("Cell %1: %2").arg(event.cell).arg(vkp::What(event.error));
                // Cells count from 0, so with 10 cells the last one sets 10, the maximum. The
                // value is set before wasCanceled is read, because setValue handles the waiting
                // click; returning false then asks the extraction to stop.
                progress->setValue(event.cell + 1);
                return !progress->wasCanceled();
            },
            chosen->format);
        // Closes the progress dialog before the messages, also when the run stopped short of the
        // maximum.
        progress->reset();

        const QString files = vkp::Counted(summary.written, "file", "files");
        session_.Say(summary.stopped ? tr("Extract All stopped: %1 written to %2.").arg(files, place)
                                     : tr("Extract All: %1 written to %2.").arg(files, place));
        if (!problems.isEmpty())
            session_.Fail(tr("Extract All could not write every cell of %1 to %2.\n\n%3")
                              .arg(session_.DocumentName(), place, problems.join(QLatin1Char('\n'))));
    });
}

void CellCommands::ChangeImage()
{
    session_.Guard([this] {
        const int i = cells_.ItemIndex();
        // Also run by a double click on the cells, which a read-only
        // document does not take as a command.
        if (i < 0 || !changeImage_->isEnabled()) return;
        const auto chosen = dialogs_.OpenFileName(DialogParent(), kChangeImageTitle,
                                                  vkp::kPictureFilter + QStringLiteral(";;All Files (*)"));
        if (!chosen) return;
        // Fresh for each command, so a yes or no about mapping colours does not carry over to the
        // next picture chosen here.
        PictureAnswers answers;
        ChangeImageFrom(i, *chosen, answers);
    });
}

// Reads the picture into an edit for cell i and runs it, returning true only if the edit went
// through. The caller keeps answers: passing the same object again reuses an earlier yes without
// asking, and after an earlier no a truecolour picture is refused with a message. FileChangedError
// leaves as an exception, so callers need a Guard around this.
bool CellCommands::ChangeImageFrom(int i, const QString& picture, PictureAnswers& answers, const QString& summary)
{
    vkp::PictureReadOptions options;
    options.mapColours = answers.mapColours.value_or(false);
    vkp::ColourNote note;
    vkp::DocumentEdit edit;
    // Runs at most twice. The first read has mapping off and may throw for a truecolour picture; a
    // yes stores the answer and reads again with mapping on. If that error came once more, the
    // stored answer would lead to the return below, not to another round.
    for (;;) {
        try {
            edit = vkp::ChangeCellImageEdit(doc_, i, vkp::ToPath(picture), options, &note);
            break;
        } catch (const vkp::TruecolourPictureError& e) {
            // Asked once: the second read maps the colours.
            if (!answers.mapColours) {
                answers.mapColours = AskToMapColours(vkp::What(e));
                if (*answers.mapColours) {
                    options.mapColours = true;
                    continue;
                }
                return false;
            }
            // Declined before, for a cell edited elsewhere: told, not asked again.
            session_.Say(tr("%1 It was not taken: mapping its colours was declined.").arg(vkp::What(e)));
            return false;
        } catch (const vkp::FileChangedError&) {
            throw;  // offered to open again
        } catch (const vkp::VkpError& e) {
            session_.Fail(tr("Could not change the image of cell %1 of %2 with %3.\n\n%4")
                              .arg(i)
                              .arg(session_.DocumentName(), QFileInfo(picture).fileName(), vkp::What(e)));
            return false;
        }
    }
    // The signal and the colour note follow only an edit that ran, so listeners are not told of a
    // change that did not happen. An empty note adds no message.
    if (!session_.Run(tr("Change Image"), edit, summary)) return false;
    emit ImageChanged(i);
    const QString said = QString::fromStdString(vkp::DescribeColourNote(note));
    if (!said.isEmpty()) session_.SayMore(said);
    return true;
}

void CellCommands::RemoveImage()
{
    session_.Guard([this] {
        const int i = cells_.ItemIndex();
        // The action's state stands for "open and not read-only", so testing it here also covers
        // calls that do not come through the menu or shortcut.
        if (i < 0 || !removeImage_->isEnabled()) return;
        // No question: Ctrl+Z brings the cell back.
        if (session_.Run(tr("Remove Image"), vkp::EmptyCellEdit(doc_, i), tr("emptied"))) emit ImageRemoved(i);
    });
}
