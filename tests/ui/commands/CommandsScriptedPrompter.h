#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/window/Prompter.h"
#include "ui/window/ScriptedPrompter.h"

namespace telvari::test {

// Answers the file dialogs from a queue and records every prompt; any prompt
// without a scripted answer fails the test.
class CommandsScriptedPrompter : public TPrompter {
public:
    struct TFileAnswer {
        QString Path;  // empty: cancelled
        int FilterIndex = 0;  // 0 keeps the index the dialog opened with
    };
    struct TFileCall {
        QString Title;
        QString Filter;
        int FilterIndex;
        QString FileName;
    };

    std::deque<TFileAnswer> FileAnswers;
    std::vector<TFileCall> FileCalls;
    std::vector<QString> Messages;  // caption + "|" + text
    std::function<int(QDialog&)> OnDialog;

    void ShowMessage(TMessageIcon, const QString& text, const QString& caption) override {
        Messages.push_back(caption + "|" + text);
    }
    bool AskYesNo(TMessageIcon, const QString& text, const QString&, TDefaultButton) override {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return false;
    }
    bool AskOkCancel(TMessageIcon, const QString& text, const QString&) override {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return false;
    }
    TAnswer AskYesNoCancel(TMessageIcon, const QString& text, const QString&) override {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return TAnswer::Cancel;
    }
    QString OpenFileName(const QString& title, const QString& filter, int& filterIndex, const QString& fileName) override {
        return Answer(title, filter, filterIndex, fileName);
    }
    QString SaveFileName(const QString& title, const QString& filter, int& filterIndex, const QString& fileName,
                         const QString& defaultSuffix) override {
        return WithSaveSuffix(Answer(title, filter, filterIndex, fileName), filter, filterIndex, defaultSuffix);
    }
    bool InputQuery(const QString& caption, const QString&, QString&) override {
        ADD_FAILURE() << "unexpected query: " << caption.toStdString();
        return false;
    }
    TSwapAnswer AskDeviceSwap(const QString& message, bool) override {
        ADD_FAILURE() << "unexpected swap: " << message.toStdString();
        return {};
    }
    int ExecDialog(QDialog& dialog) override {
        if (!OnDialog) {
            ADD_FAILURE() << "unexpected dialog: " << dialog.windowTitle().toStdString();
            return QDialog::Rejected;
        }
        return OnDialog(dialog);
    }

private:
    QString Answer(const QString& title, const QString& filter, int& filterIndex, const QString& fileName) {
        FileCalls.push_back({title, filter, filterIndex, fileName});
        if (FileAnswers.empty()) {
            ADD_FAILURE() << "unexpected file dialog: " << title.toStdString();
            return {};
        }
        const TFileAnswer answer = FileAnswers.front();
        FileAnswers.pop_front();
        if (answer.FilterIndex != 0) filterIndex = answer.FilterIndex;
        return answer.Path;
    }
};

}  // namespace telvari::test
