#pragma once

// What the window benchmarks share: the offscreen application, a prompter that
// turns any question into a failed run, and the status list's last line.

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <stdexcept>

#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari::bench {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "telvari-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A run that asks anything has gone wrong: the question is refused, so the
// command ends red and the benchmark reports it.
class TRefusingPrompter final : public TPrompter {
public:
    void ShowMessage(TMessageIcon, const QString& text, const QString&) override { Refuse(text); }
    bool AskYesNo(TMessageIcon, const QString& text, const QString&) override { Refuse(text); }
    bool AskOkCancel(TMessageIcon, const QString& text, const QString&) override { Refuse(text); }
    QString OpenFileName(const QString& title, const QString&, int&, const QString&) override { Refuse(title); }
    QString SaveFileName(const QString& title, const QString&, int&, const QString&, const QString&) override {
        Refuse(title);
    }
    bool InputQuery(const QString& caption, const QString&, QString&) override { Refuse(caption); }
    TSwapAnswer AskDeviceSwap(const QString& message, bool) override { Refuse(message); }
    int ExecDialog(QDialog&) override { Refuse("dialog"); }

private:
    [[noreturn]] static void Refuse(const QString& text) {
        throw std::logic_error("unexpected question: " + text.toStdString());
    }
};

inline QString LastLine(const TMainWindow& window) {
    const QListWidget* list = window.StatusList();
    return list->count() ? list->item(list->count() - 1)->text() : QString();
}

}  // namespace telvari::bench
