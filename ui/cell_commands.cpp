// The main window's "Cells" commands: Extract Image, Extract All, Change
// Image and Remove Image. Each works on the selected cell line, asks what it
// needs, changes or writes files through the core, and reports what it did
// on the status line.
#include <QFileInfo>
#include <QProgressDialog>
#include <QStatusBar>
#include <QStringList>

#include "document/rewrite.h"
#include "base/vkp_error.h"
#include "document/cell_files.h"
#include "document/export_name.h"
#include "ui/list_box.h"
#include "ui/main_window.h"
#include "ui/message_text.h"
#include "ui/path_text.h"
#include "ui/view_settings.h"
#include "ui_main_window.h"

// The extract dialog's answer: the path and the type of files to write.
struct ExtractChoice {
    std::filesystem::path path;
    vkp::PictureFormat format;
};

namespace {

const QString kBitmapSaveFilter = QStringLiteral("Bitmap Files (*.bmp)");
const QString kPngSaveFilter = QStringLiteral("PNG Files (*.png)");
// Shown as "(*.bmp *.png)", matching every name that ends in "bmp" or "png";
// the file's first bytes, not its name, tell the two apart.
const QString kPictureOpenFilter = QStringLiteral("Pictures (*.bmp *.png)|*bmp *png;;All Files (*)");
const QString kChangeImageTitle = QStringLiteral("Change Selected Image With...");
// Where the type last chosen in an Extract dialog is remembered.

QString SaveFilterOf(vkp::PictureFormat format)
{
    return format == vkp::PictureFormat::Png ? kPngSaveFilter : kBitmapSaveFilter;
}

vkp::PictureFormat RememberedExtractType()
{
    return vkp::LoadViewSettings().extractAsPng ? vkp::PictureFormat::Png : vkp::PictureFormat::Bmp;
}

// The type of the files to write: the extension of the chosen name when it
// names one of the two, otherwise the filter the dialog was left on.
vkp::PictureFormat ChosenExtractType(const QString& path, const QString& filter)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) return vkp::PictureFormat::Png;
    if (suffix == QLatin1String("bmp")) return vkp::PictureFormat::Bmp;
    return filter == kPngSaveFilter ? vkp::PictureFormat::Png : vkp::PictureFormat::Bmp;
}

// Where the type a user chose stays for the next Extract dialog.
void RememberExtractType(vkp::PictureFormat format)
{
    vkp::SaveExtractAsPng(format == vkp::PictureFormat::Png);
}


// "DIR (name_NNN.BMP)": where the exported files of a base go, and their names.
QString ExportPlace(const std::filesystem::path& base, vkp::PictureFormat format)
{
    const QFileInfo info(vkp::ToText(base));
    return QStringLiteral("%1 (%2_NNN.%3)")
        .arg(info.absolutePath(), info.fileName(),
             format == vkp::PictureFormat::Png ? QStringLiteral("png") : QStringLiteral("BMP"));
}

}  // namespace

std::optional<ExtractChoice> TForm1::AskExtractTarget()
{
    const vkp::PictureFormat remembered = RememberedExtractType();
    QString preset = vkp::ToText(doc_.defaultBitmapPath);
    if (remembered == vkp::PictureFormat::Png) {
        const QFileInfo info(preset);
        preset = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".png");
    }
    QString filter = SaveFilterOf(remembered);
    const auto chosen = dialogs_.SaveFileName(this, QString(), kBitmapSaveFilter + QStringLiteral(";;") + kPngSaveFilter,
                                              preset, &filter);
    if (!chosen) return std::nullopt;
    const vkp::PictureFormat format = ChosenExtractType(*chosen, filter);
    RememberExtractType(format);
    return ExtractChoice{vkp::ToPath(*chosen), format};
}

void TForm1::ExtractImage1Click()
{
    Guarded([this] {
        const int i = ui_->ListBox1->ItemIndex();
        if (i < 0) return;
        const auto chosen = AskExtractTarget();
        if (!chosen) return;
        const std::filesystem::path& path = chosen->path;
        try {
            const auto written = vkp::ExtractCell(doc_, i, path, chosen->format);
            ShowStatus(written ? tr("Extract Image: written %1.").arg(vkp::ToText(*written))
                                             : tr("Extract Image: cell %1 is empty, nothing written.").arg(i));
        } catch (const vkp::FileChangedError&) {
            throw;  // offered to open again
        } catch (const vkp::CellReadError& e) {
            ShowError(tr("Could not read cell %1 of %2.\n\n%3").arg(i).arg(DocumentName(), vkp::What(e)));
        } catch (const vkp::VkpError& e) {
            // The error names the file it failed to write.
            ShowError(tr("Could not write cell %1 to %2.\n\n%3").arg(i).arg(vkp::ToText(e.path()), vkp::What(e)));
        }
    });
}

void TForm1::ExtractAll1Click()
{
    Guarded([this] {
        const auto chosen = AskExtractTarget();
        if (!chosen) return;
        const std::filesystem::path& path = chosen->path;
        const int existing = vkp::CountExistingExports(doc_, path, chosen->format);
        if (existing > 0 &&
            !dialogs_.AskToProceed(this, windowTitle(),
                                   tr("%1 of the files Extract All would write already %2 in %3.\n\n"
                                      "Overwrite them?")
                                       .arg(vkp::Counted(existing, "file", "files"), existing == 1 ? tr("exists") : tr("exist"),
                                            ExportPlace(vkp::ExtractBase(path), chosen->format)),
                                   tr("Overwrite")))
            return;
        const int count = doc_.index.CellCount();

        // Shown only once the run is slow enough to need it.
        QProgressDialog progress(tr("Extracting the cells of %1...").arg(DocumentName()), tr("Cancel"), 0, count,
                                 this);
        progress.setWindowTitle(windowTitle());
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(progressDelay_);
        progress.setValue(0);

        QStringList problems;
        const vkp::ExtractSummary summary = vkp::ExtractAll(doc_, path, [&](const vkp::ExtractEvent& event) {
            if (!event.error.empty())
                problems << tr("Cell %1: %2").arg(event.cell).arg(QString::fromLocal8Bit(event.error.c_str()));
            progress.setValue(event.cell + 1);
            return !progress.wasCanceled();
        }, chosen->format);
        progress.reset();

        const QString place = ExportPlace(vkp::ExtractBase(path), chosen->format);
        ShowStatus(summary.stopped
                                     ? tr("Extract All stopped: %1 written to %2.").arg(vkp::Counted(summary.written, "file", "files"), place)
                                     : tr("Extract All: %1 written to %2.").arg(vkp::Counted(summary.written, "file", "files"), place));
        if (!problems.isEmpty())
            ShowError(tr("Extract All could not write every cell of %1 to %2.\n\n%3")
                          .arg(DocumentName(), place, problems.join(QLatin1Char('\n'))));
    });
}

void TForm1::ChangeImage1Click()
{
    Guarded([this] {
        const int i = ui_->ListBox1->ItemIndex();
        // Also run by a double click on the cells, which a read-only
        // document does not take as a command.
        if (i < 0 || !ui_->ChangeImage1->isEnabled()) return;
        const auto chosen = dialogs_.OpenFileName(this, kChangeImageTitle, kPictureOpenFilter);
        if (!chosen) return;
        vkp::PictureReadOptions options;
        vkp::ColourNote note;
        vkp::DocumentEdit edit;
        for (;;) {
            try {
                edit = vkp::ChangeCellImageEdit(doc_, i, vkp::ToPath(*chosen), options, &note);
                break;
            } catch (const vkp::TruecolourPictureError& e) {
                // Offered once: the second read maps the colours.
                if (!options.mapColours &&
                    dialogs_.AskYesNo(this, windowTitle(),
                                      tr("%1\n\nMap each pixel to the nearest colour of the built-in palette?")
                                          .arg(vkp::What(e)))) {
                    options.mapColours = true;
                    continue;
                }
                return;
            } catch (const vkp::FileChangedError&) {
                throw;  // offered to open again
            } catch (const vkp::VkpError& e) {
                ShowError(tr("Could not change the image of cell %1 of %2 with %3.\n\n%4")
                              .arg(i)
                              .arg(DocumentName(), QFileInfo(*chosen).fileName(), vkp::What(e)));
                return;
            }
        }
        // As after the lists were filled anew: only the changed cell's line
        // is selected, and the picture shows it.
        if (!RunEdit(tr("Change Image"), edit)) return;
        SelectLine(vkp::ListKind::Frames, -1);
        const QString said = QString::fromStdString(vkp::DescribeColourNote(note));
        if (!said.isEmpty()) AppendStatus(said);
    });
}

void TForm1::RemoveImage1Click()
{
    Guarded([this] {
        const int i = ui_->ListBox1->ItemIndex();
        if (i < 0 || !ui_->RemoveImage1->isEnabled()) return;
        // No question: Ctrl+Z brings the cell back. The emptied cell's line
        // and the stored frame's line are selected, no choreography line,
        // and the picture shows the emptied cell.
        if (RunEdit(tr("Remove Image"), vkp::EmptyCellEdit(doc_, i))) SelectLine(vkp::ListKind::Frames, selectedFrame_);
    });
}
