// Dialogs answered from a script, for tests that drive the windows: each
// open or save dialog takes the next answer queued for its kind (an empty
// answer is a cancel), each question the next yes or no, and every dialog,
// question and error box is recorded.
#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "ui/user_dialogs.h"

class ScriptedDialogs final : public UserDialogs {
public:
    struct Asked {
        QString title;
        QString filter;
        QString presetName;
    };
    struct Error {
        QString title;
        QString message;
    };

    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::vector<Asked> opens;
    std::vector<Asked> saves;
    std::vector<Error> errors;
    std::deque<bool> yesNoAnswers;  // a question with none queued is answered No
    std::vector<Error> questions;
    int unscripted = 0;  // dialogs run with no answer queued; they were cancelled

    std::optional<QString> OpenFileName(QWidget*, const QString& title, const QString& filter) override
    {
        opens.push_back({title, filter, {}});
        return Next(openAnswers);
    }

    std::optional<QString> SaveFileName(QWidget*, const QString& title, const QString& filter,
                                        const QString& presetName) override
    {
        saves.push_back({title, filter, presetName});
        return Next(saveAnswers);
    }

    void ShowError(QWidget*, const QString& title, const QString& message) override
    {
        errors.push_back({title, message});
    }

    bool AskYesNo(QWidget*, const QString& title, const QString& question) override
    {
        questions.push_back({title, question});
        if (yesNoAnswers.empty()) return false;
        const bool yes = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return yes;
    }

    int DialogsRun() const { return static_cast<int>(opens.size() + saves.size()); }

private:
    std::optional<QString> Next(std::deque<std::optional<QString>>& answers)
    {
        if (answers.empty()) {
            ++unscripted;
            return std::nullopt;
        }
        // Taken apart and put together again: GCC sees a moved optional
        // QString as possibly uninitialised.
        const bool given = answers.front().has_value();
        const QString text = answers.front().value_or(QString());
        answers.pop_front();
        return given ? std::optional<QString>(text) : std::nullopt;
    }
};
