#pragma once

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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
