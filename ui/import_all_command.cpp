// Import All, one of the cell commands: the pictures that Extract All
// wrote, edited elsewhere, put back in their cells in one rewrite of the file.
#include <QFileInfo>
#include <QProgressDialog>
#include <QStringList>
#include <algorithm>

#include "base/vkp_error.h"
#include "document/export_name.h"
#include "document/import_all.h"
#include "document/picture_questions.h"
#include "image/picture_file.h"
#include "ui/cell_commands.h"
#include "ui/edit_session.h"
#include "ui/message_text.h"
#include "ui/path_text.h"
#include "ui/picture_texts.h"

namespace {

// "s_005.BMP in s_NNN.BMP or .png is truecolour, ...": the first picture by
// name, and how many more there are.
QString TruecolourQuestion(const std::vector<vkp::ImportProblem>& problems, const QString& place)
{
    const QString first = vkp::ToText(problems.front().picture.filename());
    const std::size_t more = problems.size() - 1;
    return more == 0 ? QObject::tr("%1 in %2 is truecolour, with colours rather than palette indices.").arg(first, place)
                     : QObject::tr("%1 and %2 in %3 are truecolour, with colours rather than palette indices.")
                           .arg(first, vkp::Counted(more, "more picture", "more pictures"), place);
}

}  // namespace

void CellCommands::ImportAll()
{
    session_.Guard([this] {
        if (!importAll_->isEnabled()) return;
        // The user picks one of the exported pictures, or types the name
        // Extract All was given.
        const QString preset =
            vkp::ToText(extractBase_.empty() ? doc_.defaultBitmapPath
                                             : std::filesystem::path(extractBase_.string() + ".bmp"));
        const auto chosen = dialogs_.ChooseFileName(DialogParent(), tr("Import All Pictures Named Like..."),
                                                    vkp::kPictureFilter, preset, tr("Import"));
        if (!chosen) return;
        const std::filesystem::path picked = vkp::ToPath(*chosen);
        const std::filesystem::path base =
            QFileInfo(*chosen).isFile() ? vkp::BaseOfExportFile(picked) : vkp::ExtractBase(picked);
        const QString place = vkp::FilesPlace(base, QStringLiteral("BMP or .png"));

        vkp::PictureReadOptions options;
        vkp::ImportPlan plan;
        bool paletteAsked = false;
        for (;;) {
            const auto progress =
                Progress(tr("Reading the pictures for %1...").arg(session_.DocumentName()), doc_.index.CellCount());
            plan = vkp::PlanImportAll(doc_, base, options, [&progress](int done, int) {
                progress->setValue(done);
                return !progress->wasCanceled();
            });
            progress->reset();
            if (plan.cancelled) {
                session_.Say(tr("Import All cancelled: %1 is unchanged.").arg(session_.DocumentName()));
                return;
            }
            // Truecolour pictures alone are offered once to be read again
            // with their colours mapped, as Change Image offers it.
            const bool onlyTruecolour =
                !plan.problems.empty() && std::all_of(plan.problems.begin(), plan.problems.end(),
                                                      [](const vkp::ImportProblem& p) { return p.truecolour; });
            if (onlyTruecolour && !options.mapColours && AskToMapColours(TruecolourQuestion(plan.problems, place))) {
                options.mapColours = true;
                continue;
            }
            // Pictures whose palette a paint program reordered: one question
            // for all of them, its answer kept for the rest of the command.
            const int reordered = vkp::PicturesToAskAbout(plan);
            if (!plan.problems.empty() || paletteAsked || reordered == 0) break;
            paletteAsked = true;
            QString picture;
            if (reordered == 1)
                for (const vkp::ImportChange& change : plan.changes)
                    if (vkp::AsksKeepOrMap(change.note)) picture = vkp::ToText(change.picture.filename());
            const std::optional<vkp::PaletteColours> colours = AskPaletteColours(picture, reordered);
            if (!colours) return SayCancelled(tr("Import All"));
            if (*colours == vkp::PaletteColours::KeepIndices) break;
            options.paletteColours = *colours;
        }

        if (!plan.problems.empty()) {
            QStringList lines;
            for (const vkp::ImportProblem& p : plan.problems)
                lines << tr("Cell %1: %2").arg(p.cell).arg(vkp::What(p.message));
            session_.Fail(tr("Import All could not use every picture in %1; %2 is unchanged.\n\n%3")
                              .arg(place, session_.DocumentName(), lines.join(QLatin1Char('\n'))));
            return;
        }
        if (plan.changes.empty()) {
            session_.Say(plan.pictures == 0 ? tr("Import All: no pictures found in %1.").arg(place)
                                          : tr("Import All: the %1 found in %2 change no cell.")
                                                .arg(vkp::Counted(plan.pictures, "picture", "pictures"), place));
            return;
        }
        const std::optional<QString> framesMoved = KeepSpritesInPlace(plan.edit);
        if (!framesMoved) return SayCancelled(tr("Import All"));
        if (!dialogs_.AskYesNo(DialogParent(), DialogParent()->windowTitle(),
                               tr("Import All will change %1 of %2 with the pictures in %3.\n\nChange them?")
                                   .arg(vkp::Counted(plan.changes.size(), "cell", "cells"), session_.DocumentName(), place)))
            return;
        if (!session_.Run(tr("Import All"), plan.edit)) return;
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
        if (noted > 0) session_.SayMore(first);
        // Taken by colour: how many indices that changed in all.
        int byColour = 0, changedIndices = 0;
        for (const vkp::ImportChange& change : plan.changes)
            if (change.note.byColour) {
                ++byColour;
                changedIndices += change.note.changedIndices;
            }
        if (byColour > 1)
            session_.SayMore(tr("Taken by colour: %1 in %2.")
                                 .arg(vkp::Counted(changedIndices, "index changed", "indices changed"),
                                      vkp::Counted(byColour, "picture", "pictures")));
        if (!framesMoved->isEmpty()) session_.SayMore(*framesMoved);
    });
}
