#include "ui/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMimeData>
#include <QPalette>
#include <QComboBox>
#include <QStatusBar>
#include <QUndoStack>
#include <QUrl>
#include <exception>
#include <string>

#include "base/vkp_error.h"
#include "document/cell_files.h"
#include "ui/app_icon.h"
#include "ui/app_title.h"
#include "ui/bitmap_image.h"
#include "ui/choreography_window.h"
#include "ui/edit_history.h"
#include "ui/form_fonts.h"
#include "ui/frame_player.h"
#include "ui/frame_window.h"
#include "ui/list_box.h"
#include "ui/list_lines_model.h"
#include "ui/path_text.h"
#include "ui/view_settings.h"
#include "ui/zoom_control.h"
#include "ui/zoomed_picture.h"
#include "ui_main_window.h"

using vkp::ListKind;

namespace {

// Designed place of the window on the screen.
constexpr QPoint kDesignedPlace{196, 109};
// Every list row is this high, whatever its font.
constexpr int kItemHeight = 13;

// A local .vkp file dropped on the window, or an empty text.
QString DroppedVkpFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return {};
    const QUrl url = mime->urls().front();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    return path.endsWith(QStringLiteral(".vkp"), Qt::CaseInsensitive) ? path : QString();
}

}  // namespace

TForm1::TForm1(vkp::DocumentState& doc, UserDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      doc_(doc),
      dialogs_(dialogs),
      cellLines_(new ListLinesModel(doc, ListKind::Cells, this)),
      frameLines_(new ListLinesModel(doc, ListKind::Frames, this)),
      choreographyLines_(new ListLinesModel(doc, ListKind::Choreography, this)),
      history_(new EditHistory(this))
{
    ui_->setupUi(this);
    setWindowTitle(QString::fromUtf8(vkp::kAppTitle));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    move(kDesignedPlace);
    setWindowIcon(vkp::AppIcon());
    setAcceptDrops(true);
    ApplyFonts();
    for (ListBox* list : {ui_->ListBox1, ui_->ListBox2, ui_->ListBox3}) list->SetItemHeight(kItemHeight);
    SetUpPreviewZoom();
    ui_->ListBox1->SetLines(cellLines_);
    ui_->ListBox2->SetLines(frameLines_);
    ui_->ListBox3->SetLines(choreographyLines_);
    ui_->ListBox2->SetMultiSelection(true);
    ConnectHandlers();
    BuildEditMenu();
    BuildFramesMenu();
    doc_.AddObserver(*this);
    doc_.SetWarningSink([this](const std::string& warning) { ShowWarning(QString::fromLocal8Bit(warning.c_str())); });
}

void TForm1::SetUpPreviewZoom()
{
    ZoomedPicture* preview = ui_->Image1;
    vkp::FillZoomBox(ui_->ComboBox1, true);
    preview->SetZoom(vkp::LoadViewSettings().previewZoom);
    vkp::ShowZoomInBox(ui_->ComboBox1, preview->Zoom());
    connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, preview,
            [this, preview] { preview->SetZoom(vkp::ZoomBoxValue(ui_->ComboBox1)); });
    connect(preview, &ZoomedPicture::ZoomChanged, this, [this](int zoom) {
        vkp::ShowZoomInBox(ui_->ComboBox1, zoom);
        vkp::SavePreviewZoom(zoom);
    });
    // The keys work while the Cells page is shown.
    vkp::AddZoomShortcuts(ui_->CellsPage, Qt::WindowShortcut, preview,
                          {[preview] { preview->ZoomIn(); }, [preview] { preview->ZoomOut(); },
                           [preview] { preview->ZoomReset(); }});
}

TForm1::~TForm1()
{
    doc_.SetWarningSink({});
    doc_.RemoveObserver(*this);
    // The history's stack reports its last changes as it is taken apart;
    // this window no longer listens by then.
    history_->Stack()->disconnect(this);
    history_->disconnect(this);
}

void TForm1::ApplyFonts()
{
    using vkp::ColumnFont;
    using vkp::SansFont;
    setFont(SansFont(11));
    const QFont heading = SansFont(24, {.bold = true});
    for (QLabel* label : {ui_->Label9, ui_->Label15, ui_->Label35}) label->setFont(heading);
    const QFont italic = SansFont(11, {.italic = true});
    for (QLabel* label : {ui_->Label20, ui_->Label29, ui_->Label38, ui_->Label39, ui_->Label40, ui_->Label41,
                          ui_->Label42, ui_->Label43})
        label->setFont(italic);
    ui_->ListBox1->setFont(ColumnFont(13));
    ui_->ListBox2->setFont(ColumnFont(11));
    ui_->ListBox3->setFont(ColumnFont(13));

    ui_->Label1->setFont(SansFont(40, {.bold = true}));
    QPalette red = ui_->Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    ui_->Label1->setPalette(red);
    ui_->Label2->setFont(SansFont(13, {.bold = true}));
    ui_->Label6->setFont(SansFont(16, {.bold = true}));

    // Headings and column labels take the size of their text, from where
    // they were placed.
    for (QWidget* page : {ui_->CellsPage, ui_->FramesPage, ui_->ChoreographyPage})
        for (QLabel* label : page->findChildren<QLabel*>())
            label->adjustSize();
}

void TForm1::ConnectHandlers()
{
    // Open and Exit take the platform's standard keys; where the platform has
    // no key to quit (some desktops leave it to the window manager), Ctrl+Q.
    ui_->Open1->setShortcuts(QKeySequence::Open);
    ui_->Exit1->setShortcuts(QKeySequence::keyBindings(QKeySequence::Quit).isEmpty()
                                 ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)}
                                 : QKeySequence::keyBindings(QKeySequence::Quit));
    connect(ui_->Open1, &QAction::triggered, this, &TForm1::Open1Click);
    connect(ui_->Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(ui_->ExtractImage1, &QAction::triggered, this, &TForm1::ExtractImage1Click);
    connect(ui_->ExtractAll1, &QAction::triggered, this, &TForm1::ExtractAll1Click);
    connect(ui_->ImportAll1, &QAction::triggered, this, &TForm1::ImportAll1Click);
    connect(ui_->ChangeImage1, &QAction::triggered, this, &TForm1::ChangeImage1Click);
    connect(ui_->RemoveImage1, &QAction::triggered, this, &TForm1::RemoveImage1Click);
    connect(ui_->ListBox1, &ListBox::Click, this, &TForm1::ListBox1Click);
    connect(ui_->ListBox1, &ListBox::DblClick, this, &TForm1::ChangeImage1Click);
    connect(ui_->ListBox2, &ListBox::Click, this, &TForm1::ListBox2Click);
    connect(ui_->ListBox2, &ListBox::DblClick, this, &TForm1::ListBox2DblClick);
    connect(ui_->ListBox3, &ListBox::DblClick, this, &TForm1::ListBox3DblClick);
    // Enter on a line opens it as a double click does.
    connect(ui_->ListBox2, &ListBox::EnterPressed, this, &TForm1::ListBox2DblClick);
    connect(ui_->ListBox3, &ListBox::EnterPressed, this, &TForm1::ListBox3DblClick);
}

void TForm1::SetSecondaryWindows(TForm2* choreographyViewer, TFrameWindow* frameEditor)
{
    choreographyViewer_ = choreographyViewer;
    frameEditor_ = frameEditor;
    if (frameEditor_) {
        connect(frameEditor_, &TFrameWindow::FramesWritten, this, &TForm1::FramesWritten);
        connect(frameEditor_, &TFrameWindow::FileChanged, this, &TForm1::OfferReopen);
        frameEditor_->SetEditRunner([this](const QString& what, const vkp::DocumentEdit& edit) { return RunEdit(what, edit); });
    }
}

ListBox* TForm1::List(ListKind list) const
{
    switch (list) {
    case ListKind::Cells:
        return ui_->ListBox1;
    case ListKind::Frames:
        return ui_->ListBox2;
    case ListKind::Choreography:
        return ui_->ListBox3;
    }
    return ui_->ListBox1;
}

void TForm1::SelectLine(ListKind list, int index) { List(list)->SetItemIndex(index); }

void TForm1::OnDocumentOpened(const vkp::DocumentState&)
{
    ForgetHistory();
    for (ListBox* list : {ui_->ListBox1, ui_->ListBox2, ui_->ListBox3}) list->ResetRows();
    ui_->Image1->ClearPicture();
    if (player_) player_->close();
    UpdateFrameCommands();
}

void TForm1::OnDocumentClosed(const vkp::DocumentState& doc) { OnDocumentOpened(doc); }

void TForm1::OnCellsChanged(const vkp::DocumentState&, int first, int last)
{
    ui_->ListBox1->RowsChanged(first, last);
    if (player_) player_->ForgetPictures();
}

void TForm1::OnFramesChanged(const vkp::DocumentState&, int first, int last)
{
    ui_->ListBox2->RowsChanged(first, last);
    if (player_) player_->Redraw();
}

void TForm1::ShowSelectedCell()
{
    const int i = ui_->ListBox1->ItemIndex();
    if (i < 0 || !doc_.IsOpen()) {
        ui_->Image1->ClearPicture();
        return;
    }
    try {
        const auto bitmap = vkp::PreviewCell(doc_, i);
        if (!bitmap) {
            ui_->Image1->ClearPicture();
            return;
        }
        const QImage image = BitmapImage(*bitmap);
        if (image.isNull()) {
            // The core made the bitmap, so only the memory Qt allows one
            // picture refuses it.
            const vkp::CellHeader& cell = doc_.index.cells[static_cast<std::size_t>(i)];
            throw vkp::VkpError("The picture of " + std::to_string(cell.width) + " x " + std::to_string(cell.height) +
                                " pixels is larger than the preview can load.");
        }
        ui_->Image1->SetPicture(image);
    } catch (const vkp::FileChangedError&) {
        throw;  // offered to open again
    } catch (const vkp::VkpError& e) {
        // No picture of another cell stays beside the selected one.
        ui_->Image1->ClearPicture();
        ShowError(tr("Could not show cell %1 of %2.\n\n%3").arg(i).arg(DocumentName(), QString::fromLocal8Bit(e.what())));
    }
}

QString TForm1::DocumentName() const { return QFileInfo(vkp::ToText(doc_.archivePath)).fileName(); }

void TForm1::ShowError(const QString& message)
{
    dialogs_.ShowError(this, QString::fromUtf8(vkp::kAppTitle), message);
}

void TForm1::ShowStatus(const QString& message)
{
    QStringList parts{message};
    parts << warnings_;
    warnings_.clear();
    statusBar()->showMessage(parts.join(QLatin1Char(' ')));
}

void TForm1::AppendStatus(const QString& more) { ShowStatus(statusBar()->currentMessage() + QLatin1Char(' ') + more); }

void TForm1::ShowWarning(const QString& warning)
{
    warnings_ << tr("Warning: %1.").arg(warning);
    statusBar()->showMessage(warnings_.join(QLatin1Char(' ')));
}

void TForm1::OfferReopen(const QString& message)
{
    const QString path = vkp::ToText(doc_.archivePath);
    if (dialogs_.AskYesNo(this, QString::fromUtf8(vkp::kAppTitle), tr("%1.\n\nOpen %2 again now?").arg(message, DocumentName())))
        OpenFile(path);
}

void TForm1::Guarded(const std::function<void()>& body)
{
    warnings_.clear();
    try {
        body();
    } catch (const vkp::FileChangedError& e) {
        OfferReopen(QString::fromLocal8Bit(e.what()));
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}

bool TForm1::OpenFile(const QString& path)
{
    try {
        // A file that may not be written opens for looking and exporting.
        doc_.OpenDocument(vkp::ToPath(path), vkp::OpenMode::AsPermitted);
    } catch (const std::exception& e) {
        // The message names the file when it is about it; it is named once.
        const auto* error = dynamic_cast<const vkp::VkpError*>(&e);
        ShowError(error && !error->path().empty()
                      ? tr("Could not open the file.\n\n%1").arg(QString::fromLocal8Bit(e.what()))
                      : tr("Could not open %1.\n\n%2").arg(path, QString::fromLocal8Bit(e.what())));
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    const bool readOnly = doc_.IsReadOnly();
    setWindowTitle(QString::fromUtf8(vkp::kAppTitle) + QStringLiteral(" - ") + name +
                   (readOnly ? tr(" (read-only)") : QString()));
    for (QAction* command : {ui_->ExtractAll1, ui_->ExtractImage1}) command->setEnabled(true);
    // The commands that would write the file.
    for (QAction* command : {ui_->ChangeImage1, ui_->ImportAll1, ui_->RemoveImage1}) command->setEnabled(!readOnly);
    if (readOnly)
        statusBar()->showMessage(tr("%1 is read-only: you may not write it").arg(name));
    else
        statusBar()->clearMessage();
    return true;
}

void TForm1::Open1Click()
{
    Guarded([this] {
        const auto chosen = dialogs_.OpenFileName(this, QString(), QStringLiteral("VKP Files (*.vkp)"));
        if (chosen) OpenFile(*chosen);
    });
}

void TForm1::Exit1Click() { close(); }

void TForm1::ListBox1Click()
{
    Guarded([this] { ShowSelectedCell(); });
}

void TForm1::ListBox2Click() { selectedFrame_ = ui_->ListBox2->ItemIndex(); }

void TForm1::ListBox2DblClick()
{
    Guarded([this] {
        selectedFrame_ = ui_->ListBox2->ItemIndex();
        if (selectedFrame_ < 0 || !frameEditor_) return;
        frameEditor_->ShowFrameEditor(selectedFrame_);
    });
}

void TForm1::ListBox3DblClick()
{
    Guarded([this] {
        selectedChoreography_ = ui_->ListBox3->ItemIndex();
        if (selectedChoreography_ < 0 || !choreographyViewer_) return;
        choreographyViewer_->ShowChoreography(selectedChoreography_);
    });
}

void TForm1::FramesWritten()
{
    Guarded([this] {
        SelectLine(ListKind::Cells, 0);
        SelectLine(ListKind::Frames, selectedFrame_);
        SelectLine(ListKind::Choreography, -1);
        ShowSelectedCell();
    });
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (isEnabled() && !DroppedVkpFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString path = DroppedVkpFile(event->mimeData());
    if (!isEnabled() || path.isEmpty()) return;
    event->acceptProposedAction();
    // Opened once the drop is over, so that an error box does not hold up
    // the program the file came from.
    QMetaObject::invokeMethod(this, [this, path] { OpenFile(path); }, Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // While the frame editor or the choreography viewer is up this window
    // takes no input, a request to close it included.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
