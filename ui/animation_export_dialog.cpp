/*
 * Collects the choices for one export and turns them into a renderer and an export request when OK
 * is pressed. SetFrames supplies the frame positions and the starting values, FormChanged keeps
 * the file name's ending in step with the form box, and accept reads the boxes directly. The
 * document and the dialogs object are held by reference, so both must outlive this dialog, and
 * frames_ stays empty until SetFrames is called.
 */
#include "ui/animation_export_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <exception>

#include "base/vkp_error.h"
#include "document/animation_export.h"
#include "document/animation_render.h"
#include "ui/message_text.h"
#include "ui/path_text.h"
#include "ui/user_dialogs.h"

namespace {

// The range also sets the starting value: a new spin box holds 0, and setRange lifts that to low
// when low is above 0. Later setValue calls are clamped to the same range.
QSpinBox* NumberBox(const char* name, int low, int high, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(low, high);
    return box;
}

// The file name's ending for a form.
QString Ending(int form) { return form == AnimationExportDialog::Gif ? QStringLiteral(".gif") : QStringLiteral(".png"); }

}  // namespace

AnimationExportDialog::AnimationExportDialog(const vkp::DocumentState& doc, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent),
      doc_(doc),
      dialogs_(dialogs),
      caption_(new QLabel(this)),
      form_(new QComboBox(this)),
      fps_(NumberBox("FpsBox", vkp::kMinFps, vkp::kMaxFps, this)),
      scale_(NumberBox("ScaleBox", vkp::kMinRenderScale, vkp::kMaxRenderScale, this)),
      background_(NumberBox("BackgroundBox", 0, 255, this)),
      columns_(NumberBox("ColumnsBox", 0, 10000, this)),
      path_(new QLineEdit(this)),
      browse_(new QPushButton(tr("&Browse..."), this))
{
    setObjectName(QStringLiteral("AnimationExportDialog"));
    setWindowTitle(tr("Export Animation"));
    caption_->setObjectName(QStringLiteral("FramesCaption"));
    form_->setObjectName(QStringLiteral("FormBox"));
    // The order must match enum Form, because the box's index is used directly as the form. The
    // items are added before the signal is connected, so FormChanged does not run yet.
    form_->addItems({tr("Animated GIF"), tr("Sprite sheet (PNG and JSON data)"), tr("One PNG per frame")});
    fps_->setSuffix(tr(" fps"));
    scale_->setSuffix(tr("x"));
    // This text replaces the number at the box's minimum, so "Automatic" reaches the export as 0
    // columns.
    columns_->setSpecialValueText(tr("Automatic"));
    path_->setObjectName(QStringLiteral("PathEdit"));
    browse_->setObjectName(QStringLiteral("BrowseButton"));
    background_->setToolTip(tr("The palette index that is transparent and fills the canvas around the cells"));
    fps_->setValue(10);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path_, 1);
    pathRow->addWidget(browse_);
    auto* layout = new QFormLayout(this);
    layout->addRow(caption_);
    layout->addRow(tr("&Form:"), form_);
    layout->addRow(tr("&Speed:"), fps_);
    layout->addRow(tr("&Zoom:"), scale_);
    layout->addRow(tr("&Transparent index:"), background_);
    layout->addRow(tr("Sheet &columns:"), columns_);
    // The row holds a layout: its label is given the name box to focus.
    auto* pathLabel = new QLabel(tr("F&ile:"), this);
    pathLabel->setBuddy(path_);
    layout->addRow(pathLabel, pathRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("&Export"));
    layout->addRow(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &AnimationExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse_, &QPushButton::clicked, this, &AnimationExportDialog::Browse);
    connect(form_, &QComboBox::currentIndexChanged, this, &AnimationExportDialog::FormChanged);
    // Run once by hand to match the first item: Gif is selected, so the columns box starts
    // disabled.
    FormChanged();
}

void AnimationExportDialog::SetFrames(std::vector<int> frames, int fps, int zoom)
{
    frames_ = std::move(frames);
    fps_->setValue(fps);
    scale_->setValue(zoom);
    caption_->setText(tr("%1 of %2").arg(vkp::Counted(frames_.size(), "frame", "frames"),
                                         vkp::ToText(doc_.archivePath.filename())));
    // Only an empty name gets a suggestion, so a name already typed or browsed to survives another
    // call. With Gif selected, an archive walk.dat suggests walk.gif in the same folder.
    if (path_->text().isEmpty() && doc_.IsOpen()) {
        std::filesystem::path suggested = doc_.archivePath;
        suggested.replace_extension(vkp::ToPath(Ending(form_->currentIndex())));
        path_->setText(vkp::ToText(suggested));
    }
}

void AnimationExportDialog::FormChanged()
{
    const int form = form_->currentIndex();
    columns_->setEnabled(form == Sheet);
    // The name follows the form's ending.
    const QString text = path_->text();
    if (!text.isEmpty()) {
        const QFileInfo info(text);
        // Just the last ending is replaced: walk.v2.gif becomes walk.v2.png. Sheet and Pictures
        // share .png, so switching between them leaves such a name alone.
        path_->setText(info.dir().filePath(info.completeBaseName() + Ending(form)));
    }
}

void AnimationExportDialog::Browse()
{
    const QString filter = form_->currentIndex() == Gif ? tr("GIF pictures (*.gif)") : tr("PNG pictures (*.png)");
    const auto chosen = dialogs_.SaveFileName(this, tr("Export Animation"), filter, path_->text());
    if (chosen) path_->setText(*chosen);
}

void AnimationExportDialog::accept()
{
    // Cleared first, so that after a failure Written() does not still list the files of an earlier
    // export.
    written_.clear();
    try {
        // Thrown inside the try, so a missing name is reported the same way as a failed export.
        if (path_->text().isEmpty()) throw vkp::VkpError("Choose a file to export to.");
        // The background box is limited to 0..255, so the narrowing to one byte loses nothing.
        vkp::AnimationRenderer renderer(doc_, vkp::AnimationFrames(doc_, frames_), scale_->value(),
                                        static_cast<std::uint8_t>(background_->value()));
        vkp::AnimationExport export_;
        export_.out = vkp::ToPath(path_->text());
        // Gif and Pictures both leave this false; the request tells them apart only by the ending
        // of out.
        export_.sheet = form_->currentIndex() == Sheet;
        export_.fps = fps_->value();
        export_.columns = columns_->value();
        written_ = vkp::ExportAnimation(doc_.Io(), renderer, export_);
    } catch (const std::exception& e) {
        dialogs_.ShowError(this, tr("Export Animation"), vkp::What(e));
        // Leaving before QDialog::accept keeps the dialog open with its choices intact for another
        // try.
        return;
    }
    QDialog::accept();
}
