// The file dialogs and message boxes the windows use, behind one interface
// so that tests can answer them from a script.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include <QStringList>

#include "document/frame_follow.h"
#include "document/picture_questions.h"

#include "ui/external_program.h"

class QWidget;

class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // Filters read "Description (*.ext)", or "Description|patterns" where the
    // patterns shown differ from those matched ("Bitmaps (*.bmp)|*bmp");
    // several are separated by ";;".
    // Open dialog. Nothing when cancelled.
    virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
    // Save dialog preset with a file name; no question before overwriting.
    // Nothing when cancelled. Several filters are separated by ";;"; when
    // selectedFilter is given, it names the filter shown first and receives
    // the one the user left chosen.
    virtual std::optional<QString> SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                                const QString& presetName, QString* selectedFilter = nullptr) = 0;
    // A dialog that picks an existing file or takes a typed name, for a
    // command that reads what it is given: its button reads acceptLabel
    // ("Import"). Nothing when cancelled.
    virtual std::optional<QString> ChooseFileName(QWidget* parent, const QString& title, const QString& filter,
                                                  const QString& presetName, const QString& acceptLabel) = 0;
    // A message box reporting an error. An empty title is the dialog's own.
    virtual void ShowError(QWidget* parent, const QString& title, const QString& message) = 0;
    // A question answered Yes or No; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& question) = 0;
    // Asks for a move by DX and DY (signed 32-bit numbers). Nothing when
    // cancelled.
    struct Shift {
        std::int32_t dx = 0;
        std::int32_t dy = 0;
    };
    virtual std::optional<Shift> AskShift(QWidget* parent, const QString& title) = 0;
    // A question answered with a button that names what is done
    // ("Overwrite") or Cancel; true for the named button.
    virtual bool AskToProceed(QWidget* parent, const QString& title, const QString& question,
                              const QString& proceed) = 0;
    // Open dialog taking several files, in the order chosen. None when
    // cancelled.
    virtual QStringList OpenFileNames(QWidget* parent, const QString& title, const QString& filter) = 0;
    // Removing cells that frames use: what becomes of those frames. They
    // name another cell (cell: its position before the removal, one of the
    // count cells and not among removed), are removed too, or nothing is
    // done. suggested is the cell offered first (-1: every cell goes).
    struct UsedCells {
        enum class Choice { Retarget, RemoveFrames, Cancel } choice = Choice::Cancel;
        int cell = -1;
    };
    virtual UsedCells AskUsedCells(QWidget* parent, const QString& title, const QString& question, int count,
                                   const std::vector<int>& removed, int suggested) = 0;
    // "Keep Indices", "Map by Colour" or Cancel about a picture whose own
    // palette differs from the built-in one (KeepOrMapQuestion).
    virtual vkp::KeepOrMap AskKeepOrMap(QWidget* parent, const QString& title, const QString& question) = 0;
    // Which point of the sprite stays in place for a picture of another
    // size (AnchorQuestion): "Bottom Centre", "Top-Left", "Centre" or "Don't
    // Move Frames" (None); nothing when cancelled.
    virtual std::optional<vkp::Anchor> AskAnchor(QWidget* parent, const QString& title, const QString& question) = 0;
    // A question answered with one of several buttons, each naming what is
    // done ("Apply Over", "Stop Watching"): the number of the one chosen,
    // or -1 when the box was closed without an answer.
    virtual int AskChoice(QWidget* parent, const QString& title, const QString& question,
                          const QStringList& answers) = 0;
    // The Preferences dialog, showing current: the program and arguments
    // chosen, or nothing when cancelled.
    virtual std::optional<vkp::ExternalProgram> AskExternalProgram(QWidget* parent,
                                                                  const vkp::ExternalProgram& current) = 0;
};

// The real dialogs.
class QtUserDialogs final : public UserDialogs {
public:
    std::optional<QString> OpenFileName(QWidget* parent, const QString& title, const QString& filter) override;
    std::optional<QString> SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                        const QString& presetName, QString* selectedFilter = nullptr) override;
    std::optional<QString> ChooseFileName(QWidget* parent, const QString& title, const QString& filter,
                                          const QString& presetName, const QString& acceptLabel) override;
    void ShowError(QWidget* parent, const QString& title, const QString& message) override;
    bool AskYesNo(QWidget* parent, const QString& title, const QString& question) override;
    std::optional<Shift> AskShift(QWidget* parent, const QString& title) override;
    bool AskToProceed(QWidget* parent, const QString& title, const QString& question,
                      const QString& proceed) override;
    QStringList OpenFileNames(QWidget* parent, const QString& title, const QString& filter) override;
    UsedCells AskUsedCells(QWidget* parent, const QString& title, const QString& question, int count,
                           const std::vector<int>& removed, int suggested) override;
    vkp::KeepOrMap AskKeepOrMap(QWidget* parent, const QString& title, const QString& question) override;
    std::optional<vkp::Anchor> AskAnchor(QWidget* parent, const QString& title, const QString& question) override;
    int AskChoice(QWidget* parent, const QString& title, const QString& question,
                  const QStringList& answers) override;
    std::optional<vkp::ExternalProgram> AskExternalProgram(QWidget* parent,
                                                          const vkp::ExternalProgram& current) override;
};
