// The file dialogs and message boxes the windows use, behind one interface
// so that tests can answer them from a script.
#pragma once

#include <QString>
#include <optional>

class QWidget;

class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // Filters read "Description (*.ext)", or "Description|patterns" where the
    // patterns shown differ from those matched ("Bitmaps (*.bmp)|*bmp").
    // Open dialog. Nothing when cancelled.
    virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
    // Save dialog preset with a file name; no question before overwriting.
    // Nothing when cancelled.
    virtual std::optional<QString> SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                                const QString& presetName) = 0;
    // A message box reporting an error. An empty title is the dialog's own.
    virtual void ShowError(QWidget* parent, const QString& title, const QString& message) = 0;
    // A question answered Yes or No; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& question) = 0;
};

// The real dialogs.
class QtUserDialogs final : public UserDialogs {
public:
    std::optional<QString> OpenFileName(QWidget* parent, const QString& title, const QString& filter) override;
    std::optional<QString> SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                        const QString& presetName) override;
    void ShowError(QWidget* parent, const QString& title, const QString& message) override;
    bool AskYesNo(QWidget* parent, const QString& title, const QString& question) override;
};
