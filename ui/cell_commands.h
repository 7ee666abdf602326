// The Cells menu's commands on the lines selected in the cells list: Extract
// Image, Extract All, Import All, Change Image, Remove Image and Trim
// Selected. Each asks
// what it needs through the dialogs, writes picture files through the core
// or runs its edit through the edit session, and says what it did through
// the session. The commands own their actions; those that write the file
// are on only while it may be written.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

#include "document/document_observer.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/frame_follow.h"
#include "image/picture_file.h"
#include "ui/user_dialogs.h"

class EditSession;
class ListBox;
class QAction;
class QMenu;
class QProgressDialog;

class CellCommands : public QObject, public vkp::DocumentObserver {
    Q_OBJECT
public:
    CellCommands(vkp::DocumentState& doc, UserDialogs& dialogs, EditSession& session, ListBox& cells,
                 QObject* parent = nullptr);
    ~CellCommands() override;
    CellCommands(const CellCommands&) = delete;
    CellCommands& operator=(const CellCommands&) = delete;

    // Puts the actions in menu, in the menu's order.
    void AddTo(QMenu* menu) const;

    // How long Extract All and Import All run before they show their
    // progress, in milliseconds.
    void SetProgressDelay(int milliseconds) { progressDelay_ = milliseconds; }

    void OnDocumentOpened(const vkp::DocumentState& doc) override;
    void OnDocumentClosed(const vkp::DocumentState& doc) override;

    // What a command remembers of the questions Change Image asks about a
    // picture, so that each is asked once: Change Image asks afresh each
    // time; a cell edited in another program keeps its answers for as long
    // as it is watched. (Which point of a sprite stays in place is
    // remembered for every command until the window closes.)
    struct PictureAnswers {
        std::optional<bool> mapColours;                   // map a truecolour picture's colours
        std::optional<vkp::PaletteColours> paletteColours;  // keep indices or map by colour
    };
    // Change Image once its picture is chosen, for every command that puts
    // a picture file in a cell: reads it for cell i (offering to map a
    // truecolour picture's colours, asking "Keep indices / Map by colour"
    // about an indexed one whose palette a paint program reordered), asks
    // which point of the sprite stays in place when the picture is of
    // another size and frames use the cell, and writes the picture and the
    // frame moves as one edit, one undo step, told as "Change Image: cell 12
    // <summary>" (by default "changed"). Answers are remembered in answers.
    // True when the file was written; a refusal or a failure is told through
    // the session. Does nothing while the file may not be written.
    bool ChangeImageFrom(int i, const QString& picture, PictureAnswers& answers, const QString& summary = QString());

public slots:
    void ExtractImage();
    void ExtractAll();
    void ImportAll();
    void ChangeImage();
    void RemoveImage();
    void TrimSelected();

signals:
    // Change Image (Remove Image) wrote the selected cell.
    void ImageChanged(int cell);
    void ImageRemoved(int cell);

private:
    struct ExtractChoice {
        std::filesystem::path path;
        vkp::PictureFormat format;
    };
    // The Extract dialogs' question: where, and as which type of file (the
    // type is remembered for the next time). Nothing when cancelled.
    std::optional<ExtractChoice> AskExtractTarget();
    // The progress of a long run over count cells, shown once the run has
    // taken the progress delay.
    std::unique_ptr<QProgressDialog> Progress(const QString& label, int count) const;
    // Offers once to read a truecolour picture again with its colours mapped
    // to the built-in palette; what: the picture or pictures it is about.
    bool AskToMapColours(const QString& what) const;
    // "Keep indices / Map by colour / Cancel" (KeepOrMapQuestion) about the
    // named picture, or count pictures when picture is empty: how to read
    // them again, nothing when cancelled.
    std::optional<vkp::PaletteColours> AskPaletteColours(const QString& picture, int count) const;
    // Which point of the sprites that edit puts in cells stays in place
    // (AnchorFor: asked once, remembered until the editor closes), the frame
    // moves added to edit: the note on the frames moved (empty when none
    // move), nothing when cancelled.
    std::optional<QString> KeepSpritesInPlace(vkp::DocumentEdit& edit);
    // "Change Image cancelled: demo.vkp is unchanged."
    void SayCancelled(const QString& what);
    QWidget* DialogParent() const;
    void UpdateActions();

    vkp::DocumentState& doc_;
    UserDialogs& dialogs_;
    EditSession& session_;
    ListBox& cells_;
    QAction* extractImage_;
    QAction* extractAll_;
    QAction* importAll_;
    QAction* changeImage_;
    QAction* removeImage_;
    QAction* trimSelected_;
    int progressDelay_ = 500;
    // Where the last Extract named its files; Import All looks there first.
    std::filesystem::path extractBase_;
    // The answer to the anchor question, kept for every later command.
    std::optional<vkp::Anchor> anchor_;
};
