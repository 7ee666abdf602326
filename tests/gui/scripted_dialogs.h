// Dialogs answered from a script, for tests that drive the windows: each
// open or save dialog takes the next answer queued for its kind (an empty
// answer is a cancel), each question the next yes or no, and every dialog,
// question and error box is recorded.
#pragma once

#include <QString>
#include <QStringList>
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
        QString selectedFilter;  // the filter the dialog showed first, if any
    };
    struct Question {
        QString title;
        QString question;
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
    // The filter each save dialog is left on; with none queued the dialog
    // keeps the one it showed first.
    std::deque<QString> saveFilterAnswers;
    // Answers to questions; with none queued a question is answered No.
    std::deque<bool> questionAnswers;
    std::vector<Question> questions;
    std::deque<std::optional<Shift>> shiftAnswers;  // none queued: cancelled
    std::vector<QString> shiftsAsked;               // their titles
    int unscripted = 0;  // dialogs run with no answer queued; they were cancelled

    std::optional<QString> OpenFileName(QWidget*, const QString& title, const QString& filter) override
    {
        opens.push_back({title, filter, {}, {}});
        return Next(openAnswers);
    }

    std::optional<QString> SaveFileName(QWidget*, const QString& title, const QString& filter,
                                        const QString& presetName, QString* selectedFilter = nullptr) override
    {
        saves.push_back({title, filter, presetName, selectedFilter ? *selectedFilter : QString()});
        if (selectedFilter && !saveFilterAnswers.empty()) {
            *selectedFilter = saveFilterAnswers.front();
            saveFilterAnswers.pop_front();
        }
        return Next(saveAnswers);
    }

    // Answered from saveAnswers and recorded among the saves; the button's
    // caption is recorded beside.
    std::optional<QString> ChooseFileName(QWidget* parent, const QString& title, const QString& filter,
                                          const QString& presetName, const QString& acceptLabel) override
    {
        acceptLabels.push_back(acceptLabel);
        return SaveFileName(parent, title, filter, presetName);
    }
    std::vector<QString> acceptLabels;

    bool AskYesNo(QWidget*, const QString& title, const QString& question) override
    {
        questions.push_back({title, question});
        if (questionAnswers.empty()) {
            ++unscripted;
            return false;
        }
        const bool answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }

    void ShowError(QWidget*, const QString& title, const QString& message) override
    {
        errors.push_back({title, message});
    }

    std::optional<Shift> AskShift(QWidget*, const QString& title) override
    {
        shiftsAsked.push_back(title);
        if (shiftAnswers.empty()) {
            ++unscripted;
            return std::nullopt;
        }
        const std::optional<Shift> answer = shiftAnswers.front();
        shiftAnswers.pop_front();
        return answer;
    }
    // Answered from questionAnswers too, and recorded among the questions; the
    // button's caption is recorded beside.
    bool AskToProceed(QWidget* parent, const QString& title, const QString& question, const QString& proceed) override
    {
        proceedButtons.push_back(proceed);
        return AskYesNo(parent, title, question);
    }
    std::vector<QString> proceedButtons;

    // Several files: each dialog takes the next list (an empty one is a
    // cancel); recorded among the open dialogs.
    std::deque<QStringList> openManyAnswers;
    QStringList OpenFileNames(QWidget*, const QString& title, const QString& filter) override
    {
        opens.push_back({title, filter, {}, {}});
        if (openManyAnswers.empty()) {
            ++unscripted;
            return {};
        }
        const QStringList answer = openManyAnswers.front();
        openManyAnswers.pop_front();
        return answer;
    }

    // The question on removing used cells; none queued: cancelled.
    struct UsedCellsAsked {
        QString question;
        int count = 0;
        std::vector<int> removed;
        int suggested = -1;
    };
    std::deque<UsedCells> usedCellsAnswers;
    std::vector<UsedCellsAsked> usedCellsAsked;
    UsedCells AskUsedCells(QWidget*, const QString&, const QString& question, int count,
                           const std::vector<int>& removed, int suggested) override
    {
        usedCellsAsked.push_back({question, count, removed, suggested});
        if (usedCellsAnswers.empty()) {
            ++unscripted;
            return {};
        }
        const UsedCells answer = usedCellsAnswers.front();
        usedCellsAnswers.pop_front();
        return answer;
    }

    // Answers to "Keep indices / Map by colour / Cancel" and to the anchor
    // question (nothing: cancelled), each recorded apart from the other
    // questions. With none queued, the answer that changes nothing the
    // editor did before it asked them: Keep Indices, and Don't Move Frames.
    std::deque<vkp::KeepOrMap> keepOrMapAnswers;
    std::deque<std::optional<vkp::Anchor>> anchorAnswers;
    std::vector<Question> keepOrMapQuestions;
    std::vector<Question> anchorQuestions;
    vkp::KeepOrMap AskKeepOrMap(QWidget*, const QString& title, const QString& question) override
    {
        keepOrMapQuestions.push_back({title, question});
        if (keepOrMapAnswers.empty()) return vkp::KeepOrMap::KeepIndices;
        const vkp::KeepOrMap answer = keepOrMapAnswers.front();
        keepOrMapAnswers.pop_front();
        return answer;
    }
    std::optional<vkp::Anchor> AskAnchor(QWidget*, const QString& title, const QString& question) override
    {
        anchorQuestions.push_back({title, question});
        if (anchorAnswers.empty()) return vkp::Anchor::None;
        const std::optional<vkp::Anchor> answer = anchorAnswers.front();
        anchorAnswers.pop_front();
        return answer;
    }

    // Answers to questions with several buttons, by number (-1: closed);
    // with none queued the box is closed. Recorded among the questions, the
    // buttons offered beside.
    std::deque<int> choiceAnswers;
    std::vector<QStringList> choicesOffered;
    int AskChoice(QWidget*, const QString& title, const QString& question, const QStringList& answers) override
    {
        questions.push_back({title, question});
        choicesOffered.push_back(answers);
        if (choiceAnswers.empty()) {
            ++unscripted;
            return -1;
        }
        const int answer = choiceAnswers.front();
        choiceAnswers.pop_front();
        return answer;
    }

    // Answers to the Preferences dialog (nothing: cancelled); with none
    // queued it is cancelled. What it showed is recorded.
    std::deque<std::optional<vkp::ExternalProgram>> programAnswers;
    std::vector<vkp::ExternalProgram> programsShown;
    std::optional<vkp::ExternalProgram> AskExternalProgram(QWidget*, const vkp::ExternalProgram& current) override
    {
        programsShown.push_back(current);
        if (programAnswers.empty()) {
            ++unscripted;
            return std::nullopt;
        }
        const std::optional<vkp::ExternalProgram> answer = programAnswers.front();
        programAnswers.pop_front();
        return answer;
    }

    int DialogsRun() const { return static_cast<int>(opens.size() + saves.size()); }
    int QuestionsAsked() const { return static_cast<int>(questions.size()); }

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
