// The main window's Import All: the pictures that Extract All wrote, edited
// elsewhere, put back in their cells in one rewrite of the file.
#include <QFileInfo>
#include <QProgressDialog>
#include <QStatusBar>
#include <QStringList>

#include <algorithm>

#include "base/vkp_error.h"
#include "document/export_name.h"
#include "document/import_all.h"
#include "image/picture_file.h"
#include "ui/main_window.h"
#include "ui/message_text.h"
#include "ui/path_text.h"
#include "ui_main_window.h"

namespace {

// Shown as "(*.bmp *.png)", matching every name that ends in "bmp" or "png".
const QString kPictureFilter = QStringLiteral("Pictures (*.bmp *.png)|*bmp *png");


// "DIR (name_NNN.BMP or .png)": where the pictures of a base are, and their names.
QString PicturePlace(const std::filesystem::path& base)
{
    const QFileInfo info(vkp::ToText(base));
    return QStringLiteral("%1 (%2_NNN.BMP or .png)").arg(info.absolutePath(), info.fileName());
}

}  // namespace

void TForm1::ImportAll1Click()
{
    Guarded([this] {
        if (!ui_->ImportAll1->isEnabled()) return;
        // The user picks one of the exported pictures, or types the name
        // Extract All was given.
        const QString preset =
            vkp::ToText(doc_.extractBase.empty() ? doc_.defaultBitmapPath
                                                 : std::filesystem::path(doc_.extractBase.string() + ".bmp"));
        const auto chosen = dialogs_.SaveFileName(this, tr("Import All Pictures Named Like..."), kPictureFilter, preset);
        if (!chosen) return;
        const std::filesystem::path picked = vkp::ToPath(*chosen);
        const std::filesystem::path base =
            QFileInfo(*chosen).isFile() ? vkp::BaseOfExportFile(picked) : vkp::ExtractBase(picked);
        const QString place = PicturePlace(base);

        vkp::PictureReadOptions options;
        vkp::ImportPlan plan;
        for (;;) {
            QProgressDialog progress(tr("Reading the pictures for %1...").arg(DocumentName()), tr("Cancel"), 0,
                                     doc_.index.CellCount(), this);
            progress.setWindowTitle(windowTitle());
            progress.setWindowModality(Qt::WindowModal);
            progress.setMinimumDuration(progressDelay_);
            progress.setValue(0);
            plan = vkp::PlanImportAll(doc_, base, options, [&progress](int done, int) {
                progress.setValue(done);
                return !progress.wasCanceled();
            });
            progress.reset();
            if (plan.cancelled) {
                ShowStatus(tr("Import All cancelled: %1 is unchanged.").arg(DocumentName()));
                return;
            }
            // Truecolour pictures alone are offered once to be read again
            // with their colours mapped, as Change Image offers it.
            const bool onlyTruecolour =
                !plan.problems.empty() && std::all_of(plan.problems.begin(), plan.problems.end(),
                                                      [](const vkp::ImportProblem& p) { return p.truecolour; });
            if (!onlyTruecolour || options.mapColours ||
                !dialogs_.AskYesNo(this, windowTitle(),
                                   tr("%1 in %2 %3 truecolour, with colours rather than palette indices.\n\n"
                                      "Map each pixel to the nearest colour of the built-in palette?")
                                       .arg(vkp::Counted(plan.problems.size(), "picture", "pictures"), place,
                                            plan.problems.size() == 1 ? tr("is") : tr("are"))))
                break;
            options.mapColours = true;
        }

        if (!plan.problems.empty()) {
            QStringList lines;
            for (const vkp::ImportProblem& p : plan.problems)
                lines << tr("Cell %1: %2").arg(p.cell).arg(QString::fromLocal8Bit(p.message.c_str()));
            ShowError(tr("Import All could not use every picture in %1; %2 is unchanged.\n\n%3")
                          .arg(place, DocumentName(), lines.join(QLatin1Char('\n'))));
            return;
        }
        if (plan.changes.empty()) {
            ShowStatus(plan.pictures == 0 ? tr("Import All: no pictures found in %1.").arg(place)
                                          : tr("Import All: the %1 found in %2 change no cell.")
                                                .arg(vkp::Counted(plan.pictures, "picture", "pictures"), place));
            return;
        }
        if (!dialogs_.AskYesNo(this, windowTitle(),
                               tr("Import All will change %1 of %2 with the pictures in %3.\n\nChange them?")
                                   .arg(vkp::Counted(plan.changes.size(), "cell", "cells"), DocumentName(), place)))
            return;
        if (!RunEdit(tr("Import All"), plan.edit)) return;
        // What reading the colours found, as Change Image tells it: the
        // first picture with a note, and how many more have one.
        QString first;
        int noted = 0;
        for (const vkp::ImportChange& change : plan.changes) {
            const std::string note = vkp::DescribeColourNote(change.note);
            if (note.empty()) continue;
            if (noted++ == 0)
                first = QString::fromStdString(change.picture.filename().string() + ": " + note);
        }
        if (noted > 1) first += tr(" (%1 more pictures have a note)").arg(noted - 1);
        if (noted > 0) AppendStatus(first);
    });
}
