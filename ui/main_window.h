// The editor's main window: the open file's cells, frames and choreography
// records as three lists on a tabbed notebook, the preview of the selected
// cell, and the menu that opens a file and extracts, replaces or empties
// cells. A double click on a frame opens the frame editor, one on a
// choreography record the choreography viewer.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "document/document_state.h"
#include "document/document_view.h"
#include "ui/user_dialogs.h"

namespace Ui {
class TForm1;
}
class ListBox;
struct ExtractChoice;
class TForm2;
class TFrameWindow;

class TForm1 : public QMainWindow, public vkp::DocumentView {
    Q_OBJECT
public:
    TForm1(vkp::DocumentState& doc, UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The windows that the choreography and frame lists open.
    void SetSecondaryWindows(TForm2* choreographyViewer, TFrameWindow* frameEditor);

    // Opens a VKP file as Open does once its dialog has answered: on success
    // the caption names the file, the lists show it and the cell commands are
    // enabled. On failure the reason is shown and the earlier document stays.
    bool OpenFile(const QString& path);

    // How long Extract All runs before it shows its progress, in milliseconds.
    void SetProgressDelay(int milliseconds) { progressDelay_ = milliseconds; }

    // What the document shows in this window.
    void ClearList(vkp::ListId list) override;
    void AppendLine(vkp::ListId list, const std::string& line) override;
    void SelectLine(vkp::ListId list, int index) override;
    void ClearPicture() override;
    void ShowPicture(std::span<const std::uint8_t> bitmapFile) override;

public slots:
    void Open1Click();
    void Exit1Click();
    void ListBox1Click();
    void ChangeImage1Click();
    void RemoveImage1Click();
    void ExtractImage1Click();
    void ExtractAll1Click();
    void ListBox2Click();
    void ListBox2DblClick();
    void ListBox3DblClick();
    // The file changed behind the document's back: says so and offers to
    // open it again.
    void OfferReopen(const QString& message);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyFonts();
    void SetUpPreviewZoom();
    void ConnectHandlers();
    ListBox* List(vkp::ListId list) const;
    // The Extract dialogs' question: where, and as which type of file (the
    // type is remembered for the next time). Nothing when cancelled.
    std::optional<ExtractChoice> AskExtractTarget();
    QString DocumentName() const;
    void ShowError(const QString& message);
    // Shows a command's result on the status line, with the warnings of its
    // edit after it.
    void ShowStatus(const QString& message);
    void ShowWarning(const QString& warning);
    // Runs a handler's body; what it throws is shown and ends the handler.
    void Guarded(const std::function<void()>& body);

    std::unique_ptr<Ui::TForm1> ui_;
    vkp::DocumentState& doc_;
    UserDialogs& dialogs_;
    TForm2* choreographyViewer_ = nullptr;
    TFrameWindow* frameEditor_ = nullptr;
    int progressDelay_ = 500;
    QStringList warnings_;  // said by the edit running now
};
