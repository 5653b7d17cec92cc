#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ui/window/QtPrompter.h"
#include "ui/window/QtTestApp.h"

namespace telvari::test {
namespace {

// The window's filters pair a name with a pattern; the pattern decides what the
// dialog lists, even where the name shows another.
TEST(QtPrompterFilters, NamesPairWithTheirPatterns) {
    EXPECT_EQ(TQtPrompter::NameFilters("Intel Hex (*hex)|*.hex|Tektronix (*.tek|*.tek|Binary (*.bin)|*.bin"),
              (QStringList{"Intel Hex (*hex) (*.hex)", "Tektronix (*.tek (*.tek)", "Binary (*.bin) (*.bin)"}));
    EXPECT_EQ(TQtPrompter::NameFilters("Auto-detect (*.*)|*.*|Dangling"), (QStringList{"Auto-detect (*.*) (*.*)"}));
    EXPECT_TRUE(TQtPrompter::NameFilters("").isEmpty());
}

// While a window that stays on top of the main window is shown, every box and
// dialog opens over it rather than behind it; a dialog of the program's own goes
// back to its owner once closed.
TEST(QtPrompterStacking, BoxesOpenOverAWindowThatStaysOnTop) {
    QtTestApp();
    QMainWindow main;
    main.show();
    TQtPrompter prompter;
    prompter.SetParent(&main);
    QWidget onTop(&main, Qt::Tool | Qt::WindowStaysOnTopHint);

    QWidget* shownOver = nullptr;
    const auto closeShown = [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box) return false;
        shownOver = box->parentWidget();
        box->reject();
        return true;
    };
    // The boxes that wait are closed from inside their own loop.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, closeShown);
    closer.start(0);

    QDialog own(&main);
    int filterIndex = 1;
    QString text;
    const std::pair<const char*, std::function<void()>> prompts[] = {
        {"message", [&] { prompter.ShowMessage(TMessageIcon::Information, "text", {}); }},
        {"question", [&] { prompter.AskYesNo(TMessageIcon::Information, "text", {}, TDefaultButton::Yes); }},
        {"input", [&] { prompter.InputQuery("caption", "prompt", text); }},
        {"open file", [&] { prompter.OpenFileName("title", "All|*.*", filterIndex, {}); }},
        {"dialog", [&] { prompter.ExecDialog(own); }},
        {"notice", [&] { prompter.ShowNotice(TMessageIcon::Information, "text", {}); }},
        {"dialog that does not wait", [&] { prompter.OpenDialog(new QDialog(&main)); }},
        {"save file that does not wait",
         [&] { prompter.OpenSaveFileName("title", "All|*.*", 1, {}, {}, [](const QString&, int) {}); }},
    };
    for (const bool up : {false, true}) {
        onTop.setVisible(up);
        for (const auto& [name, prompt] : prompts) {
            SCOPED_TRACE(std::string(name) + (up ? " with the window on top" : ""));
            shownOver = nullptr;
            prompt();
            // A box that does not wait is still open.
            closeShown();
            EXPECT_EQ(shownOver, up ? &onTop : static_cast<QWidget*>(&main));
        }
    }
    EXPECT_EQ(own.parentWidget(), &main);
}

// A box put away, with Esc or with its own close button, is no Yes and no No.
TEST(QtPrompterAnswers, EscAndTheCloseButtonAnswerCancel) {
    QtTestApp();
    TQtPrompter prompter;
    const std::pair<const char*, std::function<void(QMessageBox&)>> replies[] = {
        {"Yes", [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton); }},
        {"No", [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton); }},
        {"Cancel", [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Cancel), Qt::LeftButton); }},
        {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"close button", [](QMessageBox& box) { box.close(); }},
    };
    const TAnswer expected[] = {TAnswer::Yes, TAnswer::No, TAnswer::Cancel, TAnswer::Cancel, TAnswer::Cancel};
    for (std::size_t i = 0; i < std::size(replies); ++i) {
        SCOPED_TRACE(replies[i].first);
        bool replied = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            replies[i].second(*box);
            replied = true;
        });
        EXPECT_EQ(prompter.AskYesNoCancel(TMessageIcon::Information, "Save?", {}), expected[i]);
        EXPECT_TRUE(replied);
    }
}

// Enter answers a question with its default button: Yes unless the caller
// names No, as for a question whose Yes is hard to undo.
TEST(QtPrompterAnswers, EnterAnswersTheDefaultButton) {
    QtTestApp();
    TQtPrompter qtPrompter;
    TPrompter& prompter = qtPrompter;
    const struct {
        const char* Name;
        std::function<bool()> Ask;
        bool Answer;
    } cases[] = {
        {"no default named", [&] { return prompter.AskYesNo(TMessageIcon::Warning, "Change it?"); }, true},
        {"Yes", [&] { return prompter.AskYesNo(TMessageIcon::Warning, "Change it?", {}, TDefaultButton::Yes); }, true},
        {"No", [&] { return prompter.AskYesNo(TMessageIcon::Warning, "Change it?", {}, TDefaultButton::No); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        bool replied = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QTest::keyClick(box, Qt::Key_Return);
            replied = true;
        });
        EXPECT_EQ(c.Ask(), c.Answer);
        EXPECT_TRUE(replied);
    }
}

}  // namespace
}  // namespace telvari::test
