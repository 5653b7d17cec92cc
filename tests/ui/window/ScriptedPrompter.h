#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/window/Prompter.h"
#include "ui/window/QtPrompter.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace telvari::test {

// A save dialog's answer completed as the program's real dialog completes a name
// typed without extension.
inline QString WithSaveSuffix(const QString& name, const QString& filter, int filterIndex,
                              const QString& defaultSuffix) {
    const QString suffix = TQtPrompter::SaveSuffix(filter, filterIndex, defaultSuffix);
    if (name.isEmpty() || suffix.isEmpty() || name.section('/', -1).contains('.')) return name;
    return name + '.' + suffix;
}

// Answers the window's prompts from a script. A prompt that the script does not
// expect fails the test and gets the cautious answer (No, Cancel, no file).
class TScriptedPrompter : public TPrompter {
public:
    enum class TKind { Message, YesNo, OkCancel, YesNoCancel, OpenFile, SaveFile, Input, Swap, Dialog };

    struct TStep {
        TKind Kind;
        bool Yes = true;
        QString Text;  // file name or input answer
        bool DontAsk = false;
        std::function<int(QDialog&)> Dialog;
        TAnswer Answer = TAnswer::Cancel;
        // Runs while the prompt is up, as a look at the window behind it.
        std::function<void()> WhileAsked = {};
    };

    struct TShown {
        TKind Kind;
        QString Text;
        QString Caption;
        // The name a file dialog was opened with.
        QString Preset = {};
        // The button of a question that Enter presses.
        TDefaultButton Default = TDefaultButton::Yes;
    };

    void Expect(TKind kind, bool yes = true) { steps_.push_back({kind, yes, {}, false, {}}); }
    // A prompt that comes before every one scripted so far.
    void ExpectNext(TKind kind, bool yes = true) { steps_.push_front({kind, yes, {}, false, {}}); }
    void ExpectFile(TKind kind, const QString& fileName) { steps_.push_back({kind, true, fileName, false, {}}); }
    void ExpectAnswer(TAnswer answer) {
        steps_.push_back({TKind::YesNoCancel, answer == TAnswer::Yes, {}, false, {}, answer});
    }
    void ExpectSwap(bool yes, bool dontAsk, std::function<void()> whileAsked = {}) {
        steps_.push_back({TKind::Swap, yes, {}, dontAsk, {}, TAnswer::Cancel, std::move(whileAsked)});
    }
    void ExpectDialog(std::function<int(QDialog&)> run) { steps_.push_back({TKind::Dialog, true, {}, false, std::move(run)}); }
    // Every scripted prompt was asked.
    bool Done() const { return steps_.empty(); }

    std::vector<TShown> Shown;

    void ShowMessage(TMessageIcon, const QString& text, const QString& caption) override { Next(TKind::Message, text, caption); }
    bool AskYesNo(TMessageIcon, const QString& text, const QString& caption, TDefaultButton button) override {
        const TStep step = Next(TKind::YesNo, text, caption);
        Shown.back().Default = button;
        return step.Yes;
    }
    bool AskOkCancel(TMessageIcon, const QString& text, const QString& caption) override {
        return Next(TKind::OkCancel, text, caption).Yes;
    }
    TAnswer AskYesNoCancel(TMessageIcon, const QString& text, const QString& caption) override {
        return Next(TKind::YesNoCancel, text, caption).Answer;
    }
    QString OpenFileName(const QString& title, const QString&, int&, const QString& preset) override {
        return Next(TKind::OpenFile, title, {}, preset).Text;
    }
    QString SaveFileName(const QString& title, const QString& filter, int& filterIndex, const QString& preset,
                         const QString& defaultSuffix) override {
        return WithSaveSuffix(Next(TKind::SaveFile, title, {}, preset).Text, filter, filterIndex, defaultSuffix);
    }
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override {
        const TStep step = Next(TKind::Input, prompt, caption);
        if (step.Yes) value = step.Text;
        return step.Yes;
    }
    TSwapAnswer AskDeviceSwap(const QString& message, bool dontAsk) override {
        const TStep step = Next(TKind::Swap, message, {});
        if (step.WhileAsked) step.WhileAsked();
        return {step.Yes, step.Kind == TKind::Swap ? step.DontAsk : dontAsk};
    }
    int ExecDialog(QDialog& dialog) override {
        const TStep step = Next(TKind::Dialog, dialog.windowTitle(), {});
        return step.Dialog ? step.Dialog(dialog) : QDialog::Rejected;
    }

private:
    TStep Next(TKind kind, const QString& text, const QString& caption, const QString& preset = {}) {
        Shown.push_back({kind, text, caption, preset});
        if (steps_.empty() || steps_.front().Kind != kind) {
            ADD_FAILURE() << "Unexpected prompt: " << text.toStdString();
            return {kind, false, {}, false, {}};
        }
        TStep step = steps_.front();
        steps_.pop_front();
        return step;
    }

    std::deque<TStep> steps_;
};

}  // namespace telvari::test
