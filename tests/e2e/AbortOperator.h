#pragma once

#include <QAbstractItemModel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "ui/window/MainWindow.h"
#include "ui/window/ScriptedPrompter.h"

namespace telvari::test {

// An operator who clicks the window's Abort button, and confirms with Yes, as
// soon as the status list shows a line beginning with a given text: the click
// arrives in the message processing of the operation that reported the line,
// between it and whatever comes next.
class TAbortOperator {
public:
    TAbortOperator(TMainWindow& window, TScriptedPrompter& prompter, const QString& line)
        : window_(window), prompter_(prompter), line_(line) {
        QAbstractItemModel* model = window.StatusList()->model();
        connection_ = QObject::connect(model, &QAbstractItemModel::rowsInserted, [this, model](const QModelIndex&, int row) {
            if (armed_ || !model->index(row, 0).data().toString().startsWith(line_)) return;
            armed_ = true;
            QTimer::singleShot(0, &window_, [this] { Click(); });
        });
    }
    // Clicks once the operation that shows the status text reports progress: in
    // the middle of that operation.
    static std::unique_ptr<TAbortOperator> During(TMainWindow& window, TScriptedPrompter& prompter,
                                                  const std::string& status) {
        auto abort = std::make_unique<TAbortOperator>(window, prompter);
        TAbortOperator* self = abort.get();
        self->connection_ = QObject::connect(window.ProgressBar(), &QProgressBar::valueChanged, [self, status](int value) {
            if (self->armed_ || value <= 0 || self->window_.StatusText != status) return;
            self->armed_ = true;
            QTimer::singleShot(0, &self->window_, [self] { self->Click(); });
        });
        return abort;
    }
    TAbortOperator(TMainWindow& window, TScriptedPrompter& prompter) : window_(window), prompter_(prompter) {}
    ~TAbortOperator() { QObject::disconnect(connection_); }
    TAbortOperator(const TAbortOperator&) = delete;
    TAbortOperator& operator=(const TAbortOperator&) = delete;

    // The button could be clicked when the line came, and was.
    bool Clicked() const { return clicked_; }

private:
    void Click() {
        QPushButton* button = window_.ResetButton();
        if (!button->isEnabled() || button->text() != "Abort") return;
        prompter_.Expect(TScriptedPrompter::TKind::YesNo, true);
        QTest::mouseClick(button, Qt::LeftButton);
        clicked_ = true;
    }

    TMainWindow& window_;
    TScriptedPrompter& prompter_;
    QString line_;
    QMetaObject::Connection connection_;
    bool armed_ = false;
    bool clicked_ = false;
};

}  // namespace telvari::test
