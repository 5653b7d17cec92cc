#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <deque>
#include <optional>
#include <vector>

#include "ui/window/QtTestApp.h"

namespace telvari::test {

// Works the program's real file dialogs (Qt's own, not the desktop's) as an
// operator does: picks the file type by its place in the list, types a name over
// whatever the name box holds and presses Enter. A dialog without a scripted answer
// fails the test and is cancelled; so is a question the answer does not expect,
// unless it is the next of the scripted question boxes.
class FileDialogOperator : public QObject {
public:
    struct Answer {
        Answer(int typePosition, QString name, std::optional<bool> replace = std::nullopt)
            : TypePosition(typePosition), Name(std::move(name)), Replace(replace) {}
        int TypePosition;  // from 0; -1 keeps the type the dialog opened with
        QString Name;      // typed into the name box
        // The reply to the dialog's question whether to replace a file; none when no
        // question may come. After No the operator cancels the dialog.
        std::optional<bool> Replace;
    };
    // What the dialog showed when it opened.
    struct Seen {
        QString Title;
        int TypePosition = -1;
        QStringList Types;
    };

    // How the operator answers a question box: with one of its buttons, with Esc,
    // or with the box's own close button (the close its title bar sends).
    enum class Reply { Yes, No, Cancel, Escape, CloseButton };
    // A question box of the program's own, not one a file dialog asks: the text it
    // must show and how the operator answers it.
    struct Box {
        QString Text;
        Reply Answer;
    };

    std::deque<Answer> Answers;
    std::deque<Box> Boxes;
    std::vector<Seen> Dialogs;
    // The texts of the questions the dialogs asked.
    QStringList Questions;

    FileDialogOperator() {
        // Its timers need the application, which may not exist yet.
        QtTestApp();
        connect(&dialogTimer_, &QTimer::timeout, this, &FileDialogOperator::AnswerDialog);
        dialogTimer_.start(0);
        // A question the dialog asks opens while the dialog's own handler runs, so
        // another timer meets it.
        connect(&questionTimer_, &QTimer::timeout, this, &FileDialogOperator::AnswerQuestion);
        questionTimer_.start(0);
    }
    ~FileDialogOperator() override {
        EXPECT_TRUE(Answers.empty()) << "a scripted file dialog did not open";
        EXPECT_TRUE(Boxes.empty()) << "a scripted question box did not open";
    }

private:
    void AnswerQuestion() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (!reply_ && !Boxes.empty() && box->text() == Boxes.front().Text) {
            const Reply answer = Boxes.front().Answer;
            Boxes.pop_front();
            switch (answer) {
                case Reply::Yes: return QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                case Reply::No: return QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
                case Reply::Cancel: return QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
                case Reply::Escape: return QTest::keyClick(box, Qt::Key_Escape);
                case Reply::CloseButton: box->close(); return;
            }
        }
        Questions << box->text();
        if (!reply_) {
            ADD_FAILURE() << "the file dialog asked: " << box->text().toStdString();
            box->reject();
            return;
        }
        QTest::mouseClick(box->button(*reply_ ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
        reply_.reset();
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
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, answer.Name);
        reply_ = answer.Replace;
        QTest::keyClick(name, Qt::Key_Return);
        if (reply_) {
            ADD_FAILURE() << "the dialog did not ask before replacing " << answer.Name.toStdString();
            reply_.reset();
        }
        if (dialog->isVisible()) {
            if (answer.Replace != false) ADD_FAILURE() << "the dialog did not take " << answer.Name.toStdString();
            dialog->reject();
        }
    }

    QTimer dialogTimer_;
    QTimer questionTimer_;
    std::optional<bool> reply_;
};

}  // namespace telvari::test
