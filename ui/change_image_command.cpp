// Change Image, one of the cell commands: a picture file put in the selected
// cell, with its frames moved if the user wants the sprite kept in place,
// in one rewrite of the file and one undo step.
#include <QAction>
#include <QFileInfo>

#include "base/vkp_error.h"
#include "document/cell_files.h"
#include "document/picture_questions.h"
#include "ui/cell_commands.h"
#include "ui/edit_session.h"
#include "ui/list_box.h"
#include "ui/message_text.h"
#include "ui/path_text.h"
#include "ui/picture_texts.h"

void CellCommands::ChangeImage()
{
    session_.Guard([this] {
        const int i = cells_.ItemIndex();
        // Also run by a double click on the cells, which a read-only
        // document does not take as a command.
        if (i < 0 || !changeImage_->isEnabled()) return;
        const auto chosen = dialogs_.OpenFileName(DialogParent(), tr("Change Selected Image With..."),
                                                  vkp::kPictureFilter + QStringLiteral(";;All Files (*)"));
        if (!chosen) return;
        PictureAnswers answers;
        ChangeImageFrom(i, *chosen, answers);
    });
}

bool CellCommands::ChangeImageFrom(int i, const QString& picture, PictureAnswers& answers, const QString& summary)
{
    bool written = false;
    session_.Guard([&] {
        if (!changeImage_->isEnabled()) return;
        const QString name = QFileInfo(picture).fileName();
        vkp::PictureReadOptions options;
        options.mapColours = answers.mapColours.value_or(false);
        if (answers.paletteColours) options.paletteColours = *answers.paletteColours;
        vkp::ColourNote note;
        vkp::DocumentEdit edit;
        for (;;) {
            try {
                edit = vkp::ChangeCellImageEdit(doc_, i, vkp::ToPath(picture), options, &note);
            } catch (const vkp::TruecolourPictureError& e) {
                // Offered once: the second read maps the colours.
                if (!answers.mapColours) {
                    answers.mapColours = AskToMapColours(vkp::What(e));
                    if (*answers.mapColours) {
                        options.mapColours = true;
                        continue;
                    }
                    return;
                }
                // Declined before, for a cell edited elsewhere: told, not asked again.
                if (!options.mapColours)
                    session_.Say(tr("%1 It was not taken: mapping its colours was declined.").arg(vkp::What(e)));
                return;
            } catch (const vkp::FileChangedError&) {
                throw;  // offered to open again
            } catch (const vkp::VkpError& e) {
                session_.Fail(tr("Could not change the image of cell %1 of %2 with %3.\n\n%4")
                                  .arg(i)
                                  .arg(session_.DocumentName(), name, vkp::What(e)));
                return;
            }
            // Asked once: after Map by Colour the note says the indices
            // were taken by colour, after Keep Indices the read stands.
            if (options.paletteColours != vkp::PaletteColours::KeepIndices || !vkp::AsksKeepOrMap(note)) break;
            if (!answers.paletteColours) {
                const std::optional<vkp::PaletteColours> colours = AskPaletteColours(name, 1);
                if (!colours) return SayCancelled(tr("Change Image"));
                answers.paletteColours = *colours;
            }
            if (*answers.paletteColours == vkp::PaletteColours::KeepIndices) break;
            options.paletteColours = *answers.paletteColours;
        }
        const std::optional<QString> framesMoved = KeepSpritesInPlace(edit);
        if (!framesMoved) return SayCancelled(tr("Change Image"));
        if (!session_.Run(tr("Change Image"), edit, summary)) return;
        written = true;
        emit ImageChanged(i);
        for (const QString& more : {QString::fromStdString(vkp::DescribeColourNote(note)), *framesMoved})
            if (!more.isEmpty()) session_.SayMore(more);
    });
    return written;
}
