/*
 * Keeps one watch per cell picture being edited in another program and turns settled saves into
 * Change Image edits. A watcher signal or the poll starts a watch's settle timer, whose timeout
 * runs Check; Check hands a whole, new picture to Take, which asks about conflicts and calls
 * ChangeImageFrom. The watches live in watches_ under ids that never change, while their cell
 * numbers follow the document's structural edits. Timers and code that outlives a dialog therefore
 * hold an id and look the watch up again with Find. While busy_ is above zero, other settled files
 * are put off.
 */
#include "ui/external_edits.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <sys/stat.h>

#include "base/vkp_error.h"
#include "document/cell_files.h"
#include "document/export_name.h"
#include "ui/command_refusal.h"
#include "ui/edit_session.h"
#include "ui/external_program.h"
#include "ui/list_box.h"
#include "ui/message_text.h"
#include "ui/path_text.h"
#include "ui/user_dialogs.h"
#include "ui/watched_pictures_window.h"

// The id is the fixed key in watches_, whereas cell is a position that the OnRecords methods
// renumber. Destroying a Watch removes its folder from the disk, but settle is a child of
// ExternalEdits and has to be ended by StopWatch.
struct ExternalEdits::Watch {
    int id = 0;
    int cell = 0;
    std::unique_ptr<QTemporaryDir> folder;
    QString file;  // folder/hero_012.png
    QString name;  // hero_012.png
    QTimer* settle = nullptr;
    // Compared by Check to tell a new save from bytes already dealt with, including the ones
    // WritePicture itself put there.
    QByteArray taken;       // digest of the file's bytes last written or taken
    // Made from the cell's bitmap, not from the PNG bytes, so it can't be compared with taken.
    // Take uses it to notice that the cell was edited since.
    QByteArray cellPicture; // digest of the cell's picture then
    Stamp stamp;            // the file as last read
    // Failed reads in a row, set back to 0 by a good read, by a fresh write and once the failure
    // is reported.
    int waits = 0;
    QString state;
    CellCommands::PictureAnswers answers;
};

namespace {

QByteArray Digest(const std::vector<std::uint8_t>& bytes)
{
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
        QCryptographicHash::Sha256);
}

// A program stored as "/usr/bin/paint" is named "paint"; an empty entry means the desktop chooses.
QString ProgramName(const vkp::ExternalProgram& program)
{
    return program.program.isEmpty() ? QObject::tr("the desktop's program for PNG pictures")
                                     : QFileInfo(program.program).fileName();
}

}  // namespace

ExternalEdits::ExternalEdits(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, ListBox& cells,
                             CellCommands& cellCommands, QObject* parent)
    : QObject(parent),
      doc_(doc),
      dialogs_(dialogs),
      session_(session),
      cells_(cells),
      cellCommands_(cellCommands),
      editExternally_(new QAction(tr("Edit E&xternally"), this)),
      watchedPictures_(new QAction(tr("Watched Pi&ctures..."), this)),
      externalProgram_(new QAction(tr("External &Program..."), this)),
      watcher_(new QFileSystemWatcher(this)),
      poll_(new QTimer(this)),
      temporaryFolder_(QDir::tempPath())
{
    editExternally_->setObjectName(QStringLiteral("EditExternally1"));
    editExternally_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    watchedPictures_->setObjectName(QStringLiteral("WatchedPictures1"));
    externalProgram_->setObjectName(QStringLiteral("ExternalProgram1"));
    connect(editExternally_, &QAction::triggered, this, &ExternalEdits::EditExternally);
    connect(watchedPictures_, &QAction::triggered, this, &ExternalEdits::ShowWatchedPictures);
    connect(externalProgram_, &QAction::triggered, this, &ExternalEdits::ChooseProgram);

    // Changed leaves watches_ as it is, so calling it inside this loop is allowed. The real work
    // waits for the settle timer.
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
        for (auto& [id, watch] : watches_)
            if (watch->file == path) Changed(*watch);
    });
    // A save that renames a new file over the picture is seen in its folder.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
        for (auto& [id, watch] : watches_)
            if (watch->folder->path() == path) Changed(*watch);
    });
    poll_->setInterval(timing_.pollMs);
    connect(poll_, &QTimer::timeout, this, &ExternalEdits::Poll);
    // The default way to open the file again. A failure is told here, and the result is then
    // judged from the document itself: it must be open, and on the same path.
    reopen_ = [this](const QString& path) {
        try {
            doc_.OpenDocument(vkp::ToPath(path), vkp::OpenMode::AsPermitted);
        } catch (const std::exception& e) {
            session_.Fail(tr("Could not open %1 again.\n\n%2").arg(path, vkp::What(e)));
        }
        return doc_.IsOpen() && vkp::ToText(doc_.archivePath) == path;
    };
    // Done last, when the actions and timers that the notifications use exist.
    doc_.AddObserver(*this);
    UpdateActions();
}

ExternalEdits::~ExternalEdits()
{
    // Must come before the members go, or the document would keep notifying a destroyed observer.
    doc_.RemoveObserver(*this);
    // The folders go with their watches.
}

void ExternalEdits::AddTo(QMenu* menu) const
{
    menu->addSeparator()->setObjectName(QStringLiteral("ExternalEditsSeparator"));
    menu->addActions({editExternally_, watchedPictures_, externalProgram_});
}

void ExternalEdits::SetTiming(const Timing& timing)
{
    // The poll and the existing settle timers hold their own intervals and must be given the new
    // ones. The number of waits is read from timing_ at each failure and needs no such step.
    timing_ = timing;
    poll_->setInterval(timing_.pollMs);
    for (auto& [id, watch] : watches_) watch->settle->setInterval(timing_.settleMs);
}

void ExternalEdits::UpdateActions()
{
    // Called again at each open and close. The reason for being read-only is asked for only while
    // a file is open.
    const bool open = doc_.IsOpen();
    SetCommandOn(editExternally_, open && !doc_.IsReadOnly(), open ? ReadOnlyReason(doc_) : QString());
}

QWidget* ExternalEdits::DialogParent() const
{
    // No window of this application is active when the other program is in front, which is likely
    // just after a save there; the cells list's window then serves as parent.
    QWidget* active = QApplication::activeWindow();
    return active ? active : cells_.window();
}

std::vector<ExternalEdits::Watched> ExternalEdits::WatchedPictures() const
{
    std::vector<Watched> list;
    for (const auto& [id, watch] : watches_) list.push_back({watch->cell, watch->file, watch->state});
    // The map runs in the order the watches were started, so the list has to be sorted by cell.
    std::sort(list.begin(), list.end(), [](const Watched& a, const Watched& b) { return a.cell < b.cell; });
    return list;
}

ExternalEdits::Watch* ExternalEdits::Find(int id) const
{
    const auto found = watches_.find(id);
    return found == watches_.end() ? nullptr : found->second.get();
}

ExternalEdits::Watch* ExternalEdits::FindCell(int cell) const
{
    // A plain search, because cell numbers shift and can't serve as a key. EditCells looks here
    // before it starts a watch, which keeps it to one watch per cell.
    for (const auto& [id, watch] : watches_)
        if (watch->cell == cell) return watch.get();
    return nullptr;
}

ExternalEdits::Stamp ExternalEdits::StampOf(const QString& file)
{
    struct stat st {};
    // A file that can't be looked at gives the default stamp with exists false. Two such stamps
    // are equal, so a file that stays missing does not look changed at each poll.
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return {};
    // The time is in whole nanoseconds: 2 s and 5 ns give 2000000005. The inode shows a file
    // renamed into place even when size and time agree.
    return {true, static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<quint64>(st.st_ino)};
}

QByteArray ExternalEdits::CellDigest(int cell) const
{
    const auto bitmap = vkp::CellBitmap(doc_, cell);
    // A cell without a bitmap gives an empty array, which differs from any real digest, as SHA-256
    // yields 32 bytes even for no input. Emptying a watched cell thus counts as a change.
    return bitmap ? Digest(*bitmap) : QByteArray();
}

void ExternalEdits::SetState(Watch& watch, const QString& state)
{
    watch.state = state;
    emit WatchedChanged();
}

void ExternalEdits::TellLater(const QString& text)
{
    // Queued, so it runs when control is back in the event loop and the sentence follows the
    // running command's own report. With this as context, the call is dropped if the object is
    // gone by then.
    QMetaObject::invokeMethod(this, [this, text] { session_.SayMore(text); }, Qt::QueuedConnection);
}

void ExternalEdits::EditExternally()
{
    std::vector<int> cells = cells_.SelectedRows();
    // With nothing selected, the current row is taken, if there is one.
    if (cells.empty() && cells_.ItemIndex() >= 0) cells.push_back(cells_.ItemIndex());
    EditCells(cells);
}

void ExternalEdits::EditCells(const std::vector<int>& cells)
{
    session_.Guard([this, &cells] {
        if (!doc_.IsOpen() || cells.empty()) return;
        if (doc_.IsReadOnly()) {
            session_.Fail(ReadOnlyReason(doc_));
            return;
        }
        // Read once, so that all cells of this run open in the same program.
        const vkp::ExternalProgram program = vkp::LoadExternalProgram();
        QStringList opened;
        QStringList problems;
        for (const int cell : cells) {
            // StartWatch indexes the cells without a check of its own, so a position out of range
            // has to be dropped here.
            if (cell < 0 || cell >= doc_.index.CellCount()) continue;
            Watch* watch = FindCell(cell);
            // Remembered for the case that the program does not start: a watch made just now is
            // dropped again, while an older one stays, since its picture may still be open
            // elsewhere.
            const bool fresh = !watch;
            if (fresh) {
                QString problem;
                watch = StartWatch(cell, problem);
                if (!watch) {
                    problems << problem;
                    continue;
                }
            }
            const QString failed = vkp::StartExternalProgram(program, watch->file);
            if (!failed.isEmpty()) {
                problems << failed;
                if (fresh) StopWatch(watch->id);
                continue;
            }
            opened << watch->name;
        }
        // A program that fails with the same words for three cells is reported once.
        problems.removeDuplicates();
        if (!opened.isEmpty())
            session_.Say(tr("Edit Externally: %1 opened in %2; each save comes back as one edit.")
                             .arg(opened.join(QStringLiteral(", ")), ProgramName(program)));
        if (!problems.isEmpty())
            session_.Fail(tr("Edit Externally could not open every cell.\n\n%1").arg(problems.join(QLatin1Char('\n'))));
    });
}

ExternalEdits::Watch* ExternalEdits::StartWatch(int cell, QString& problem)
{
    // Needs a cell number within the index, which EditCells has checked.
    if (vkp::IsEmptyCell(doc_.index.cells[static_cast<std::size_t>(cell)])) {
        problem = tr("Cell %1 is empty; Change Image gives it a picture first.").arg(cell);
        return nullptr;
    }
    const QFileInfo document(vkp::ToText(doc_.archivePath));
    const QString base = vkp::ToText(vkp::ExportFileName(vkp::ToPath(document.completeBaseName()), cell,
                                                         vkp::PictureFormat::Png));
    auto watch = std::make_unique<Watch>();
    watch->id = nextId_++;
    watch->cell = cell;
    watch->name = base;
    // For cell 12 of hero.vkp the picture is hero_012.png and the folder vkpedit-hero_012- plus
    // six random characters in place of the X's, so two watches never share a folder.
    watch->folder = std::make_unique<QTemporaryDir>(
        QDir(temporaryFolder_).filePath(QStringLiteral("vkpedit-%1-XXXXXX").arg(QFileInfo(base).completeBaseName())));
    if (!watch->folder->isValid()) {
        problem = tr("No temporary folder could be made for cell %1 in %2: %3.")
                      .arg(cell)
                      .arg(QDir::toNativeSeparators(temporaryFolder_), watch->folder->errorString());
        return nullptr;
    }
    watch->file = watch->folder->filePath(base);
    watch->state = tr("watching");
    watch->settle = new QTimer(this);
    watch->settle->setSingleShot(true);
    watch->settle->setInterval(timing_.settleMs);
    const int id = watch->id;
    // Captures the id, not the watch: a timeout that comes after the watch has ended finds nothing
    // in Check and does no harm.
    connect(watch->settle, &QTimer::timeout, this, [this, id] { Check(id); });
    // Stays valid after the move below, because the map takes over the pointer and the Watch
    // itself does not move.
    Watch& made = *watch;
    // Set by the first watch only. OnDocumentOpened compares against it to decide whether the
    // watches still belong to the opened file.
    if (watches_.empty()) documentFile_ = QFileInfo(document).canonicalFilePath();
    // Entered before the picture is written, so that StopWatch can undo everything by id if the
    // writing fails.
    watches_.emplace(id, std::move(watch));
    try {
        // WritePicture leaves its reason in state; thrown as an error, it takes the same way out
        // as the failures of the calls inside it.
        if (!WritePicture(made)) throw vkp::VkpError(made.state.toStdString());
    } catch (const vkp::FileChangedError&) {
        // Handled ahead of the general case: a changed file concerns the whole document, so the
        // error goes on to the Guard in EditCells and ends the run instead of counting as one
        // cell's problem.
        StopWatch(id);
        throw;  // offered to open again
    } catch (const std::exception& e) {
        problem = tr("Cell %1 could not be written to %2: %3").arg(cell).arg(made.name, vkp::What(e));
        StopWatch(id);
        return nullptr;
    }
    watcher_->addPath(made.folder->path());
    Arm(made);
    if (!poll_->isActive()) poll_->start();
    emit WatchedChanged();
    return &made;
}

bool ExternalEdits::WritePicture(Watch& watch)
{
    // On failure, state holds the reason for the caller to show, and the digests and the stamp
    // keep their old values.
    const auto png = vkp::CellFile(doc_, watch.cell, vkp::PictureFormat::Png);
    if (!png) {
        watch.state = tr("cell %1 is empty").arg(watch.cell);
        return false;
    }
    // QSaveFile writes beside the target and renames on commit, so the other program never sees
    // half a picture and a failed write leaves the former file in place.
    QSaveFile file(watch.file);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(png->data()), static_cast<qint64>(png->size())) !=
            static_cast<qint64>(png->size()) ||
        !file.commit()) {
        watch.state = tr("%1 could not be written: %2").arg(watch.name, file.errorString());
        return false;
    }
    // These record the write as already known: the stamp keeps Poll quiet, and if the watcher
    // still signals, Check finds the digest equal to taken and stops.
    watch.taken = Digest(*png);
    watch.cellPicture = CellDigest(watch.cell);
    watch.stamp = StampOf(watch.file);
    watch.waits = 0;
    // A new file took the old one's place: watched afresh.
    watcher_->removePath(watch.file);
    Arm(watch);
    return true;
}

void ExternalEdits::Arm(Watch& watch)
{
    // QFileSystemWatcher drops a file that is removed or replaced by a rename, so this is repeated
    // at each signal, poll and check. A file missing at the moment is picked up by a later call.
    if (!watcher_->files().contains(watch.file) && QFileInfo::exists(watch.file)) watcher_->addPath(watch.file);
}

void ExternalEdits::StopWatch(int id)
{
    const auto found = watches_.find(id);
    if (found == watches_.end()) return;
    Watch& watch = *found->second;
    // The paths are taken off the watcher while the watch still holds them and before erase
    // deletes the folder, so the deletion is not seen as a change. After erase, the reference
    // watch is dead.
    watcher_->removePath(watch.file);
    watcher_->removePath(watch.folder->path());
    watch.settle->stop();
    watch.settle->deleteLater();  // it may be the one whose timeout runs now
    watches_.erase(found);        // the folder and the picture go with it
    if (watches_.empty()) poll_->stop();
    emit WatchedChanged();
}

void ExternalEdits::StopCell(int cell)
{
    if (Watch* watch = FindCell(cell)) StopWatch(watch->id);
}

void ExternalEdits::StopAll()
{
    while (!watches_.empty()) StopWatch(watches_.begin()->first);
}

void ExternalEdits::StopGone(const std::vector<int>& ids, const QString& how)
{
    QStringList said;
    // The text is built before StopWatch, which destroys the watch it names. The ids come in a
    // separate list because callers can't erase from watches_ while walking it.
    for (const int id : ids) {
        if (const Watch* watch = Find(id))
            said << tr("Cell %1 %2: %3 is no longer watched.").arg(watch->cell).arg(how, watch->name);
        StopWatch(id);
    }
    if (!said.isEmpty()) TellLater(said.join(QLatin1Char(' ')));
}

void ExternalEdits::Changed(Watch& watch)
{
    Arm(watch);
    // Starting a running timer begins its interval anew, so a burst of writes leads to one Check,
    // 400 ms after the last of them by default.
    watch.settle->start();
}

void ExternalEdits::Poll()
{
    for (auto& [id, watch] : watches_) {
        Arm(*watch);
        // A timer already running is left alone, since starting it again would only delay the
        // check. The stamp is the one from the last read or write, so a file that was looked at
        // and refused is not tried again until it changes.
        if (!watch->settle->isActive() && StampOf(watch->file) != watch->stamp) watch->settle->start();
    }
}

void ExternalEdits::Check(int id)
{
    Watch* watch = Find(id);
    if (!watch) return;
    // A question in Take may keep events running, so another file can settle meanwhile. Its timer
    // is simply started again, and no save is lost.
    if (busy_ > 0 || !doc_.IsOpen()) {
        watch->settle->start();  // after the save being taken now
        return;
    }
    Arm(*watch);
    // Taken before the read and compared after it: a difference means the bytes may mix two saves.
    // It is also stored at once, so that Poll does not start the same check again.
    const Stamp before = StampOf(watch->file);
    watch->stamp = before;
    if (!before.exists) return Wait(*watch, tr("the file is missing"));
    std::vector<std::uint8_t> bytes;
    try {
        bytes = vkp::ReadPictureFileBytes(doc_.Io(), vkp::ToPath(watch->file));
    } catch (const std::exception& e) {
        return Wait(*watch, vkp::What(e));
    }
    if (StampOf(watch->file) != before) return Wait(*watch, tr("it is still being written"));
    const QByteArray digest = Digest(bytes);
    // The file was touched or saved without a change, or this is the picture WritePicture put
    // there, so there is nothing to take.
    if (digest == watch->taken) {
        watch->waits = 0;
        return;
    }
    // Only a picture that reads whole is taken: a half-written file is not.
    try {
        vkp::PictureReadOptions options;
        options.mapColours = true;
        // The decoded picture is thrown away; only whether decoding succeeds matters here.
        // ChangeImageFrom is given the path and not these bytes.
        vkp::DecodePictureFile(bytes, vkp::ToPath(watch->file), options);
    } catch (const std::exception& e) {
        return Wait(*watch, vkp::What(e));
    }
    watch->waits = 0;
    bytes = {};
    Take(id, digest);
}

void ExternalEdits::Wait(Watch& watch, const QString& why)
{
    // With waits at 5, the first try and five more pass silently, one settling time apart, and the
    // sixth failure is reported.
    if (watch.waits < timing_.waits) {
        ++watch.waits;
        watch.settle->start();
        return;
    }
    // Told once; the next change of the file is tried afresh.
    watch.waits = 0;
    SetState(watch, tr("waiting for a complete save"));
    session_.Say(tr("%1 was not taken into cell %2: %3 It is taken once it is saved whole.")
                     .arg(watch.name)
                     .arg(watch.cell)
                     .arg(why.endsWith(QLatin1Char('.')) ? why : why + QLatin1Char('.')));
}

ExternalEdits::Answer ExternalEdits::Ask(const QString& question)
{
    const int answer = dialogs_.AskChoice(DialogParent(), tr("Edit Externally"), question,
                                          {tr("Apply Over"), tr("Write Cell's Picture Again"), tr("Stop Watching")});
    // The buttons stand in the order of the enum values 0 to 2, so the index is the answer; the
    // two must be kept in step. Any other result, such as a closed dialog, counts as kLater.
    return answer >= kApplyOver && answer <= kStopWatching ? static_cast<Answer>(answer) : kLater;
}

bool ExternalEdits::Reopen() { return reopen_ && reopen_(vkp::ToText(doc_.archivePath)); }

void ExternalEdits::Take(int id, const QByteArray& digest)
{
    // Raised for the whole of Take, questions included, so that a second save can't start an edit
    // within this one.
    ++busy_;
    session_.Guard([this, id, &digest] {
        Watch* watch = Find(id);
        if (!watch) return;
        const QString name = watch->name;
        // What to do with a save that meets a change made elsewhere.
        const auto settle = [&](Answer answer) {
            watch = Find(id);
            if (!watch) return true;
            switch (answer) {
            case kApplyOver:
                return false;
            case kWriteAgain:
                if (watch->cell >= doc_.index.CellCount() || !WritePicture(*watch))
                    session_.Fail(tr("Cell %1 could not be written to %2 again: %3")
                                      .arg(watch->cell)
                                      .arg(watch->name, watch->state));
                else
                    SetState(*watch, tr("written again at %1").arg(QTime::currentTime().toString()));
                return true;
            case kStopWatching:
                StopWatch(id);
                session_.Say(tr("%1 is no longer watched.").arg(name));
                return true;
            case kLater:
                // These bytes are not asked about again, but cellPicture stays as it was, so the
                // next save that differs raises the question once more.
                watch->taken = digest;  // asked again at its next save
                return true;
            }
            return true;
        };

        bool over = false;
        try {
            // Checked ahead of the cell, because a file changed outside has to be opened again
            // before its cells can be compared or written.
            doc_.RequireUnchanged();
        } catch (const vkp::FileChangedError&) {
            const Answer answer =
                Ask(tr("%1 was changed by another program since %2 was written.\n\nApply the picture over cell "
                       "%3 of the file as it is now, write the cell's picture to %2 again, or stop watching it?")
                        .arg(session_.DocumentName(), name)
                        .arg(watch->cell));
            // Both answers need the file as it is now. Stopping or leaving it for later does not,
            // and goes straight to settle.
            if (answer == kApplyOver || answer == kWriteAgain) {
                if (!Reopen()) return;
                // Opening the file again notifies OnDocumentOpened, which may end this watch, so
                // the old pointer must not be used.
                watch = Find(id);
                if (!watch) return;  // its cell is gone from the file
            }
            if (settle(answer)) return;
            // The user has already agreed to apply over the file as it is, so the second question
            // about the same cell is left out.
            over = true;
        }
        if (!over && CellDigest(watch->cell) != watch->cellPicture) {
            const Answer answer = Ask(tr("Cell %1 was changed in the editor since %2 was written.\n\nApply the picture "
                                         "over it, write the cell's picture to %2 again, or stop watching it?")
                                          .arg(watch->cell)
                                          .arg(name));
            if (settle(answer)) return;
        }

        // Copies: the watch may end while a question is up.
        const int cell = watch->cell;
        const QString file = watch->file;
        // ChangeImageFrom may fill these in. They are stored back below, so that its questions are
        // not put again at this watch's next save.
        CellCommands::PictureAnswers answers = watch->answers;
        const bool written = cellCommands_.ChangeImageFrom(cell, file, answers, tr("updated from %1").arg(name));
        watch = Find(id);
        if (!watch) return;
        watch->answers = answers;
        watch->taken = digest;  // taken, refused or declined: not again until the next save
        if (!written) return;
        // Taken from the cell as the edit left it; otherwise the next save would mistake this edit
        // for a change made in the editor.
        watch->cellPicture = CellDigest(watch->cell);
        SetState(*watch, tr("updated at %1").arg(QTime::currentTime().toString()));
        emit PictureTaken(cell);
    });
    // A return inside the body leaves only the lambda, so this line is still reached. It relies on
    // Guard to keep in whatever the body throws: with busy_ left raised, Check would put off all
    // later saves.
    --busy_;
}

void ExternalEdits::ShowWatchedPictures()
{
    // The QPointer turns null when the window is destroyed, and a new one is then made; otherwise
    // the existing window is brought to the front.
    if (!window_) window_ = new WatchedPicturesWindow(*this, cells_.window());
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ExternalEdits::ChooseProgram()
{
    const auto chosen = dialogs_.AskExternalProgram(DialogParent(), vkp::LoadExternalProgram());
    // Used from the next EditCells on; programs already started and their watches are not touched.
    if (chosen) vkp::SaveExternalProgram(*chosen);
}

void ExternalEdits::OnDocumentOpened(const vkp::DocumentState& doc)
{
    UpdateActions();
    if (watches_.empty()) return;
    // The same file opened again keeps its watches on the cells it still
    // has; another file ends them all.
    if (QFileInfo(vkp::ToText(doc.archivePath)).canonicalFilePath() != documentFile_) {
        StopAll();
        return;
    }
    // A kept watch may now stand on a cell with another picture. That is not settled here: Take
    // compares the digests at the next save and asks.
    std::vector<int> gone;
    for (const auto& [id, watch] : watches_)
        if (watch->cell >= doc.index.CellCount()) gone.push_back(id);
    StopGone(gone, tr("is not in the file any more"));
}

void ExternalEdits::OnDocumentClosed(const vkp::DocumentState&)
{
    UpdateActions();
    StopAll();
}

void ExternalEdits::OnRecordsRemoved(const vkp::DocumentState&, vkp::Section section, int first, int last)
{
    if (section != vkp::Section::Cells) return;
    std::vector<int> gone;
    for (auto& [id, watch] : watches_) {
        // Removing 3 to 5 turns cell 8 into 5, as three places go; cell 4 is collected as gone and
        // cell 2 stays.
        if (watch->cell > last)
            watch->cell -= last - first + 1;
        else if (watch->cell >= first)
            gone.push_back(id);
    }
    StopGone(gone, tr("was removed"));
    emit WatchedChanged();
}

void ExternalEdits::OnRecordsInserted(const vkp::DocumentState&, vkp::Section section, int first, int last)
{
    if (section != vkp::Section::Cells) return;
    // Inserting at 3 to 4 moves cell 3 to 5, while cell 2 stays. The cell that stood at first
    // counts as pushed on.
    for (auto& [id, watch] : watches_)
        if (watch->cell >= first) watch->cell += last - first + 1;
    emit WatchedChanged();
}

void ExternalEdits::OnRecordsMoved(const vkp::DocumentState&, vkp::Section section, int first, int last, int to)
{
    if (section != vkp::Section::Cells) return;
    // Here to is the place of the run's first cell after the move. Moving 2 to 3 to place 5 turns
    // 2 and 3 into 5 and 6, and the passed cells 4, 5 and 6 into 2, 3 and 4. Moving 5 to 6 to
    // place 2 turns 5 and 6 into 2 and 3, and cells 2, 3 and 4 into 4, 5 and 6.
    const int length = last - first + 1;
    for (auto& [id, watch] : watches_) {
        int& cell = watch->cell;
        if (cell >= first && cell <= last)
            cell = to + (cell - first);
        else if (to > first && cell > last && cell < to + length)
            cell -= length;  // the run moved down past them
        else if (to < first && cell >= to && cell < first)
            cell += length;  // the run moved up past them
    }
    emit WatchedChanged();
}
