#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <deque>
#include <vector>

#include "ui/window/QtTestApp.h"

namespace telvari::test {

// Works the program's real file dialogs (Qt's own, not the desktop's) as an
// operator does: picks the file type by its place in the list, types a name and
// presses Enter. A dialog without a scripted answer fails the test and is cancelled.
class FileDialogOperator : public QObject {
public:
    struct Answer {
        int TypePosition = -1;  // from 0; -1 keeps the type the dialog opened with
        QString Name;           // typed into the empty name box
    };
    // What the dialog showed when it opened.
    struct Seen {
        QString Title;
        int TypePosition = -1;
        QStringList Types;
    };

    std::deque<Answer> Answers;
    std::vector<Seen> Dialogs;

    FileDialogOperator() {
        // Its timers need the application, which may not exist yet.
        QtTestApp();
        connect(&dialogTimer_, &QTimer::timeout, this, &FileDialogOperator::AnswerDialog);
        dialogTimer_.start(0);
        // A question the dialog asks opens while the dialog's own handler runs, so
        // another timer meets it.
        connect(&questionTimer_, &QTimer::timeout, this, &FileDialogOperator::RefuseQuestion);
        questionTimer_.start(0);
    }
    ~FileDialogOperator() override { EXPECT_TRUE(Answers.empty()) << "a scripted file dialog did not open"; }

private:
    void RefuseQuestion() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "the file dialog asked: " << box->text().toStdString();
            box->reject();
        }
    }

    void AnswerDialog() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!types || !name) {
            ADD_FAILURE() << "not Qt's own file dialog";
            dialog->reject();
            return;
        }
        Seen seen{dialog->windowTitle(), types->currentIndex(), {}};
        for (int i = 0; i < types->count(); ++i) seen.Types << types->itemText(i);
        Dialogs.push_back(seen);
        if (Answers.empty()) {
            ADD_FAILURE() << "unexpected file dialog " << dialog->windowTitle().toStdString();
            dialog->reject();
            return;
        }
        const Answer answer = Answers.front();
        Answers.pop_front();
        if (answer.TypePosition >= 0) {
            QTest::keyClick(types, Qt::Key_Home);
            for (int i = 0; i < answer.TypePosition; ++i) QTest::keyClick(types, Qt::Key_Down);
        }
        QTest::keyClicks(name, answer.Name);
        QTest::keyClick(name, Qt::Key_Return);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog did not take " << answer.Name.toStdString();
            dialog->reject();
        }
    }

    QTimer dialogTimer_;
    QTimer questionTimer_;
};

}  // namespace telvari::test
