#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "e2e/WindowSimFixture.h"
#include "ui/commands/PlugAndProgCommands.h"
#include "ui/dialogs/AboutBox.h"
#include "ui/dialogs/PlugAndProgForm.h"
#include "ui/window/QtPrompter.h"

namespace telvari::test {
namespace {

// The window with the program's own prompter, so that its boxes and dialogs
// really open, shown; the operator is a timer that runs whenever events do.
class DialogsDuringOperationSim : public WindowSim {
protected:
    void SetUp() override {
        WindowSim::SetUp();
        StartAgainWith(qtPrompter);
        if (HasFatalFailure()) return;
        operatorHand.setInterval(0);
        QObject::connect(&operatorHand, &QTimer::timeout, [this] { Act(); });
        // A timer does not fire again while its own slot runs, so another one
        // watches for a step that a box or dialog holds in a loop of its own.
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [this] {
            if (acting_ && ++polls_ > 2000) GiveUp("a box or dialog held the window until it was closed");
        });
    }
    void TearDown() override {
        operatorHand.stop();
        watch.stop();
        WindowSim::TearDown();
    }

    // Runs the action with the operator's steps, each run until it returns true;
    // a step the window never lets through is given up and fails the test.
    void RunWith(const char* action, std::vector<std::function<bool()>> steps) {
        steps_ = std::move(steps);
        polls_ = 0;
        operatorHand.start();
        watch.start();
        window->Action(action)->trigger();
        operatorHand.stop();
        watch.stop();
        EXPECT_TRUE(steps_.empty()) << steps_.size() << " steps of the operator were not taken";
    }
    void Act() {
        if (steps_.empty()) return;
        acting_ = true;
        // A copy: giving up drops the steps while one runs.
        const std::function<bool()> step = steps_.front();
        const bool done = step();
        acting_ = false;
        if (steps_.empty()) return;
        if (done) {
            steps_.erase(steps_.begin());
            polls_ = 0;
        } else if (++polls_ > 2000) {
            GiveUp("the window did not come to the operator's next step");
        }
    }
    void GiveUp(const char* why) {
        ADD_FAILURE() << why;
        steps_.clear();
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
        TPlugnprog* form = window->PlugAndProgCommands->Form();
        if (form->isVisible()) form->Button1->click();
    }
    // Passes once the simulated programmer has worked on since it was made: the
    // operation goes on.
    std::function<bool()> OperationGoesOn() {
        auto since = std::make_shared<std::int64_t>(-1);
        return [this, since] {
            if (*since < 0) *since = clock.Peek();
            return clock.Peek() > *since;
        };
    }
    static QWidget* ShownDialog(const char* className) {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (shown->inherits(className) && shown->isVisible()) return shown;
        return nullptr;
    }

    TQtPrompter qtPrompter;
    QTimer operatorHand;
    QTimer watch;

private:
    std::vector<std::function<bool()>> steps_;
    int polls_ = 0;
    bool acting_ = false;
};

// About and Save to File are offered while an operation runs; the operation
// goes on and ends while they are open, and they work once it has.
TEST_F(DialogsDuringOperationSim, AnOperationGoesOnAndEndsWhileAboutOrSaveToFileIsOpen) {
    const std::string log = dir.File("session.log");
    const struct {
        const char* Action;
        const char* Dialog;
        std::function<void(QWidget*)> Finish;
    } cases[] = {
        {"About", "telvari::TAboutForm1",
         [](QWidget* about) { QTest::mouseClick(static_cast<TAboutForm1*>(about)->Button1, Qt::LeftButton); }},
        {"StatusSave", "QFileDialog",
         [&](QWidget* dialog) {
             auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
             ASSERT_NE(name, nullptr);
             QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(name, QString::fromStdString(log));
             QTest::keyClick(name, Qt::Key_Return);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        QWidget* dialog = nullptr;
        RunWith("ReadFlash", {
                                 [&] {
                                     if (window->ProgressBar()->value() == 0) return false;
                                     window->Action(c.Action)->trigger();
                                     dialog = ShownDialog(c.Dialog);
                                     return dialog != nullptr;
                                 },
                                 OperationGoesOn(),
                             });
        EXPECT_TRUE(LastLine().startsWith("Flash: Read Complete - ")) << LastLine().toStdString();
        EXPECT_FALSE(window->Busy());
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(ShownDialog(c.Dialog), dialog) << "the dialog closed with the operation";
        c.Finish(dialog);
        EXPECT_EQ(ShownDialog(c.Dialog), nullptr);
    }
    // The list was written as it stood when the dialog was confirmed.
    const std::string written = ReadBytes(log);
    EXPECT_NE(written.find("\r\nFlash: Read Complete - "), std::string::npos) << written;
}

// While plug-and-program waits for a board, the box refusing a close opens over
// its window, which stays on top of every other, and the mode goes on waiting.
TEST_F(DialogsDuringOperationSim, TheCloseRefusalOpensOverThePlugAndProgramWindow) {
    TPlugnprog* form = window->PlugAndProgCommands->Form();
    QWidget* refusalParent = nullptr;
    QMessageBox* refusal = nullptr;
    const auto findRefusal = [&] {
        refusal = qobject_cast<QMessageBox*>(ShownDialog("QMessageBox"));
        if (refusal) refusalParent = refusal->parentWidget();
        return refusal != nullptr;
    };
    RunWith("PlugAndProgram",
            {
                [&] { return form->isVisible() && form->Label1->text() == "Unplug ISP cable to program a target"; },
                [&] {
                    window->close();
                    return true;
                },
                findRefusal,
                OperationGoesOn(),
                [&] {
                    // Abort is disabled while the mode runs: the box names the button that ends it.
                    EXPECT_EQ(refusal->text(), "Can't exit while programming operation in progress\n\rClick Cancel in "
                                               "the Plug and Program Mode window then exit");
                    QTest::mouseClick(refusal->button(QMessageBox::Ok), Qt::LeftButton);
                    return true;
                },
                [&] {
                    QTest::mouseClick(form->Button1, Qt::LeftButton);
                    return true;
                },
            });
    EXPECT_EQ(refusalParent, form);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(LastLine(), "Plug and Prog: Aborted");
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace telvari::test
