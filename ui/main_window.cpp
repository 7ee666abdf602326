#include "ui/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <QPalette>
#include <QComboBox>
#include <QStatusBar>
#include <QUndoStack>
#include <QUrl>
#include <exception>
#include <string>

#include "base/vkp_error.h"
#include "ui/app_icon.h"
#include "ui/app_title.h"
#include "ui/cell_commands.h"
#include "ui/folder_commands.h"
#include "ui/cell_pictures.h"
#include "ui/cell_structure_commands.h"
#include "ui/choreography_window.h"
#include "ui/command_refusal.h"
#include "ui/edit_history.h"
#include "ui/edit_menu.h"
#include "ui/edit_session.h"
#include "ui/external_edits.h"
#include "ui/form_fonts.h"
#include "ui/frame_commands.h"
#include "ui/frame_player.h"
#include "ui/frame_window.h"
#include "ui/gallery_model.h"
#include "ui/gallery_view.h"
#include "ui/message_text.h"
#include "ui/new_file_command.h"
#include "ui/list_box.h"
#include "ui/list_lines_model.h"
#include "ui/main_window_anchors.h"
#include "ui/path_text.h"
#include "ui/view_settings.h"
#include "ui/window_geometry.h"
#include "ui/zoom_control.h"
#include "ui/zoomed_picture.h"
#include "ui_main_window.h"

using vkp::ListKind;

namespace {

// Designed place of the window on the screen.
constexpr QPoint kDesignedPlace{196, 109};
// Every list row is this high, whatever its font.
constexpr int kItemHeight = 13;

// A message as a tool tip that wraps at the tool tip's width.
QString WrappingText(const QString& message)
{
    if (message.isEmpty()) return {};
    return QStringLiteral("<p>") + message.toHtmlEscaped() + QStringLiteral("</p>");
}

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

TForm1::TForm1(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, CellPictures& pictures,
               QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      doc_(doc),
      dialogs_(dialogs),
      session_(session),
      pictures_(pictures)
{
    ui_->setupUi(this);
    setWindowTitle(QString::fromUtf8(vkp::kAppTitle));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    move(kDesignedPlace);
    setWindowIcon(vkp::AppIcon());
    setAcceptDrops(true);
    ApplyFonts();
    // The designed size is the smallest; the lists take what the window grows.
    AnchorMainWindow(this);
    vkp::RememberWindowGeometry(this, "MainWindow");
    for (ListBox* list : {ui_->ListBox1, ui_->ListBox2, ui_->ListBox3}) list->SetItemHeight(kItemHeight);
    SetUpPreviewZoom();
    ui_->ListBox1->SetLines(new ListLinesModel(doc, ListKind::Cells, this));
    ui_->ListBox2->SetLines(new ListLinesModel(doc, ListKind::Frames, this));
    ui_->ListBox3->SetLines(new ListLinesModel(doc, ListKind::Choreography, this));
    ui_->ListBox2->SetMultiSelection(true);
    ui_->ListBox1->SetMultiSelection(true, false);  // Ctrl+A stays Extract All
    // The gallery, after the choreography page, shows the cells list's selection.
    gallery_ = new GalleryView(doc, ui_->TabbedNotebook1);
    ui_->TabbedNotebook1->insertTab(ui_->TabbedNotebook1->indexOf(ui_->ChoreographyPage) + 1, gallery_, tr("Gallery"));
    gallery_->ShareSelection(ui_->ListBox1->selectionModel());

    editMenu_ = new EditMenu(session_, this);
    menuBar()->insertMenu(ui_->Cells->menuAction(), editMenu_->Menu());
    cellCommands_ = new CellCommands(doc_, dialogs_, session_, *ui_->ListBox1, this);
    cellCommands_->AddTo(ui_->Cells);
    folderCommands_ = new FolderCommands(doc_, dialogs_, session_, *this, this);
    folderCommands_->AddTo(ui_->File1);
    auto* cellStructure = new CellStructureCommands(doc_, dialogs_, session_, *ui_->ListBox1, this);
    cellStructure->AddTo(ui_->Cells);
    connect(cellStructure, &CellStructureCommands::Reselected, this, &TForm1::ListBox1Click);
    auto* newFile = new NewFileCommand(doc_, dialogs_, session_, this);
    ui_->File1->insertAction(ui_->Open1, newFile->Action());
    connect(newFile, &NewFileCommand::Created, this, &TForm1::OpenFile);
    frameCommands_ = new FrameCommands(doc_, dialogs_, session_, *ui_->ListBox2, pictures_, this, ui_->ListBox1);
    externalEdits_ = new ExternalEdits(doc_, dialogs_, session_, *ui_->ListBox1, *cellCommands_, this);
    externalEdits_->AddTo(ui_->Cells);
    externalEdits_->SetReopen([this](const QString& path) { return OpenFile(path); });
    menuBar()->addMenu(frameCommands_->Menu());
    // Commands that are off say why in their tool tips.
    for (QAction* menu : menuBar()->actions()) menu->menu()->setToolTipsVisible(true);
    SetUpStatusBar();
    ConnectHandlers();
    doc_.AddObserver(*this);
}

void TForm1::SetUpStatusBar()
{
    // The file's read-only state stays in view, whatever the messages do.
    readOnlyMark_ = new QLabel(tr("Read-only"), statusBar());
    readOnlyMark_->setObjectName(QStringLiteral("ReadOnlyMark"));
    readOnlyMark_->setVisible(false);
    statusBar()->addPermanentWidget(readOnlyMark_);
    // A message wider than the bar is read whole in its tool tip, or by a
    // click on it.
    statusBar()->installEventFilter(this);
    connect(statusBar(), &QStatusBar::messageChanged, this,
            [this](const QString& message) { statusBar()->setToolTip(WrappingText(message)); });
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

TForm1::~TForm1() { doc_.RemoveObserver(*this); }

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
    connect(ui_->ListBox1, &ListBox::Click, this, &TForm1::ListBox1Click);
    connect(ui_->ListBox1, &ListBox::DblClick, this, &TForm1::ChangeImage1Click);
    connect(ui_->ListBox2, &ListBox::Click, this, &TForm1::ListBox2Click);
    connect(ui_->ListBox2, &ListBox::DblClick, this, &TForm1::ListBox2DblClick);
    connect(ui_->ListBox3, &ListBox::DblClick, this, &TForm1::ListBox3DblClick);
    // Enter on a line opens it as a double click does.
    connect(ui_->ListBox2, &ListBox::EnterPressed, this, &TForm1::ListBox2DblClick);
    connect(ui_->ListBox3, &ListBox::EnterPressed, this, &TForm1::ListBox3DblClick);

    // What the session tells.
    connect(&session_, &EditSession::Edited, this, &TForm1::ShowEdited);
    connect(&session_, &EditSession::Status, statusBar(), [this](const QString& text) { statusBar()->showMessage(text); });
    connect(&session_, &EditSession::Failed, this, &TForm1::ShowError);
    connect(&session_, &EditSession::ReopenOffered, this, &TForm1::OfferReopen);
    connect(gallery_, &GalleryView::OpenFrameRequested, this, &TForm1::OpenFrameFromGallery);
    connect(gallery_, &GalleryView::FrameLinkActivated, this, &TForm1::ShowFrameOfCell);
    // Told from the gallery's decoding; asked once that work is over.
    connect(gallery_->Model(), &GalleryModel::FileChanged, this, &TForm1::OfferReopen, Qt::QueuedConnection);
    // After the cell commands' edits, the frames list as they leave it.
    connect(cellCommands_, &CellCommands::ImageChanged, this, [this] { SelectLine(ListKind::Frames, -1); });
    connect(cellCommands_, &CellCommands::ImageRemoved, this, [this] { SelectLine(ListKind::Frames, selectedFrame_); });
}

void TForm1::SetSecondaryWindows(TForm2* choreographyViewer, TFrameWindow* frameEditor)
{
    choreographyViewer_ = choreographyViewer;
    frameEditor_ = frameEditor;
    if (frameEditor_) {
        connect(frameEditor_, &TFrameWindow::FramesWritten, this, &TForm1::FramesWritten);
        connect(frameEditor_, &TFrameWindow::FileChanged, this, &TForm1::OfferReopen);
        connect(frameEditor_, &TFrameWindow::EditExternallyRequested, externalEdits_, &ExternalEdits::EditCell);
        frameEditor_->installEventFilter(this);
    }
    if (choreographyViewer_) choreographyViewer_->installEventFilter(this);
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // A shortcut of a command that is off says why it did nothing.
    if (const QString why = RefusedShortcut(*this, *event); !why.isEmpty()) {
        statusBar()->showMessage(why);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == statusBar() && event->type() == QEvent::MouseButtonRelease &&
        !statusBar()->currentMessage().isEmpty()) {
        // Shown once the click is over, which would otherwise hide it.
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        QTimer::singleShot(0, statusBar(), [this, at] {
            QToolTip::showText(at, WrappingText(statusBar()->currentMessage()), statusBar());
        });
    }
    // (A window manager's minimise hides the window too, spontaneously: the
    // list waits for the window to be left.)
    const bool secondary = watched == frameEditor_ || watched == choreographyViewer_;
    if (secondary && event->type() == QEvent::Hide && !event->spontaneous() && opener_ && isVisible()) {
        activateWindow();
        opener_->setFocus(Qt::OtherFocusReason);
        opener_ = nullptr;
    }
    return QMainWindow::eventFilter(watched, event);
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

void TForm1::OnDocumentOpened(const vkp::DocumentState& doc)
{
    ui_->Image1->ClearPicture();
    const bool readOnly = doc.IsOpen() && doc.IsReadOnly();
    readOnlyMark_->setVisible(readOnly);
    readOnlyMark_->setToolTip(readOnly ? ReadOnlyReason(doc) : QString());
}

void TForm1::OnDocumentClosed(const vkp::DocumentState& doc) { OnDocumentOpened(doc); }

void TForm1::ShowSelectedCell()
{
    const int i = ui_->ListBox1->ItemIndex();
    try {
        const QImage picture = i < 0 ? QImage() : pictures_.Preview(i);
        if (picture.isNull())
            ui_->Image1->ClearPicture();
        else
            ui_->Image1->SetPicture(picture);
    } catch (const vkp::FileChangedError&) {
        throw;  // offered to open again
    } catch (const vkp::VkpError& e) {
        // No picture of another cell stays beside the selected one. Said on
        // the status line, not in a box: arrowing through damaged cells
        // would otherwise stop at every line.
        ui_->Image1->ClearPicture();
        statusBar()->showMessage(vkp::What(e).replace(QStringLiteral("\n\n"), QStringLiteral(" ")));
    }
}

void TForm1::ShowEdited(const vkp::DocumentEdit& places)
{
    if (places.Restructures()) {
        // The rows followed the records; those an undo or redo put back are
        // selected (the records its own inverse would remove).
        if (!places.cellRecords.removed.empty() && places.cellRecords.inserted.empty())
            ui_->ListBox1->SelectRows(places.cellRecords.removed, places.cellRecords.removed.front());
        if (!places.frameRecords.removed.empty() && places.frameRecords.inserted.empty())
            ui_->ListBox2->SelectRows(places.frameRecords.removed, places.frameRecords.removed.front());
    } else if (!places.frames.empty()) {
        // As after the frame editor's OK: the first cell line and the frame's
        // line; every frame the edit changed is selected, the first one current.
        selectedFrame_ = places.frames.begin()->first;
        SelectLine(ListKind::Cells, places.cells.empty() ? 0 : places.cells.begin()->first);
        std::vector<int> frames;
        for (const auto& entry : places.frames) frames.push_back(entry.first);
        ui_->ListBox2->SelectRows(frames, selectedFrame_);
    } else if (!places.cells.empty()) {
        SelectLine(ListKind::Cells, places.cells.begin()->first);
    }
    SelectLine(ListKind::Choreography, -1);
    try {
        ShowSelectedCell();
    } catch (const vkp::FileChangedError& e) {
        OfferReopen(vkp::What(e));
    }
}

void TForm1::ShowError(const QString& message)
{
    dialogs_.ShowError(this, QString::fromUtf8(vkp::kAppTitle), message);
}

void TForm1::OfferReopen(const QString& message)
{
    const QString path = vkp::ToText(doc_.archivePath);
    if (dialogs_.AskYesNo(this, QString::fromUtf8(vkp::kAppTitle),
                          tr("%1.\n\nOpen %2 again now?").arg(message, session_.DocumentName())))
        OpenFile(path);
}

bool TForm1::OpenFile(const QString& path)
{
    // Steps of the earlier file's history, which opening a file forgets.
    const int steps = session_.History().Stack()->count();
    try {
        // A file that may not be written opens for looking and exporting.
        doc_.OpenDocument(vkp::ToPath(path), vkp::OpenMode::AsPermitted);
    } catch (const std::exception& e) {
        // The message names the file when it is about it; it is named once.
        const auto* error = dynamic_cast<const vkp::VkpError*>(&e);
        ShowError(error && !error->path().empty()
                      ? tr("Could not open the file.\n\n%1").arg(vkp::What(e))
                      : tr("Could not open %1.\n\n%2").arg(path, vkp::What(e)));
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    const bool readOnly = doc_.IsReadOnly();
    setWindowTitle(QString::fromUtf8(vkp::kAppTitle) + QStringLiteral(" - ") + name +
                   (readOnly ? tr(" (read-only)") : QString()));
    QStringList notes;
    if (readOnly) notes << ReadOnlyReason(doc_);
    if (steps > 0)
        notes << tr("Opening %1 cleared the undo history (%2).").arg(name, vkp::Counted(steps, "step", "steps"));
    if (notes.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(notes.join(QLatin1Char(' ')));
    return true;
}

void TForm1::Open1Click()
{
    session_.Guard([this] {
        const auto chosen = dialogs_.OpenFileName(this, QString(), QStringLiteral("VKP Files (*.vkp)"));
        if (chosen) OpenFile(*chosen);
    });
}

void TForm1::Exit1Click() { close(); }

void TForm1::ListBox1Click()
{
    session_.Guard([this] { ShowSelectedCell(); });
}

void TForm1::ListBox2Click() { selectedFrame_ = ui_->ListBox2->ItemIndex(); }

void TForm1::ListBox2DblClick()
{
    session_.Guard([this] {
        selectedFrame_ = ui_->ListBox2->ItemIndex();
        if (selectedFrame_ < 0 || !frameEditor_) return;
        opener_ = ui_->ListBox2;
        frameEditor_->ShowFrameEditor(selectedFrame_);
    });
}

void TForm1::ListBox3DblClick()
{
    session_.Guard([this] {
        selectedChoreography_ = ui_->ListBox3->ItemIndex();
        if (selectedChoreography_ < 0 || !choreographyViewer_) return;
        opener_ = ui_->ListBox3;
        choreographyViewer_->ShowChoreography(selectedChoreography_);
    });
}

void TForm1::OpenFrameFromGallery(int frame)
{
    session_.Guard([this, frame] {
        if (!frameEditor_ || frame < 0 || frame >= doc_.index.FrameCount()) return;
        selectedFrame_ = frame;
        SelectLine(ListKind::Frames, frame);
        galleryCell_ = gallery_->CurrentCell();
        opener_ = gallery_->List();
        frameEditor_->ShowFrameEditor(frame);
    });
}

void TForm1::ShowFrameOfCell(int frame)
{
    if (frame < 0 || frame >= doc_.index.FrameCount()) return;
    selectedFrame_ = frame;
    SelectLine(ListKind::Frames, frame);
    ui_->TabbedNotebook1->setCurrentWidget(ui_->FramesPage);
    ui_->ListBox2->scrollTo(ui_->ListBox2->model()->index(frame, 0));
    ui_->ListBox2->setFocus(Qt::OtherFocusReason);
}

void TForm1::FramesWritten()
{
    session_.Guard([this] {
        const bool fromGallery = opener_ == gallery_->List() && galleryCell_ >= 0;
        SelectLine(ListKind::Cells, fromGallery ? galleryCell_ : 0);
        SelectLine(ListKind::Frames, selectedFrame_);
        SelectLine(ListKind::Choreography, -1);
        ShowSelectedCell();
    });
}

void TForm1::SetProgressDelay(int milliseconds)
{
    cellCommands_->SetProgressDelay(milliseconds);
    folderCommands_->SetProgressDelay(milliseconds);
}

std::vector<int> TForm1::SelectedFrames() const { return ui_->ListBox2->SelectedRows(); }

FramePlayer* TForm1::Player() const { return frameCommands_->Player(); }

void TForm1::ExtractImage1Click() { cellCommands_->ExtractImage(); }
void TForm1::ExtractAll1Click() { cellCommands_->ExtractAll(); }
void TForm1::ImportAll1Click() { cellCommands_->ImportAll(); }
void TForm1::ChangeImage1Click() { cellCommands_->ChangeImage(); }
void TForm1::RemoveImage1Click() { cellCommands_->RemoveImage(); }
void TForm1::Undo1Click() { editMenu_->Undo(); }
void TForm1::Redo1Click() { editMenu_->Redo(); }
void TForm1::UndoHistory1Click() { editMenu_->ShowHistory(); }
void TForm1::CopyOffsets1Click() { frameCommands_->CopyOffsets(); }
void TForm1::PasteOffsets1Click() { frameCommands_->PasteOffsets(); }
void TForm1::PasteCellAndOffsets1Click() { frameCommands_->PasteCellAndOffsets(); }
void TForm1::CentreSelected1Click() { frameCommands_->CentreSelected(); }
void TForm1::ShiftSelected1Click() { frameCommands_->ShiftSelected(); }
void TForm1::PlaySelected1Click() { frameCommands_->PlaySelected(); }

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
