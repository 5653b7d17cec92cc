#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "app/SerialNumbering.h"
#include "e2e/WindowSimFixture.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/hexview/HexWindow.h"

namespace telvari::test {
namespace {

// Commands that answer during an operation by design: Abort and Exit (which
// refuses), and those that touch neither the target, the images nor the project.
const std::set<QString> AnswerWhileBusy = {
    "ResetIt", "FileExit",
    "ViewFlash", "ViewEEPROM", "ViewFuses", "viewUser", "ViewStatus",
    "PopUpWarnings1", "SignatureCheck1", "HardwareDiagnostics1", "FuseWarnings1",
    "SerialNumbers", "statusClear", "StatusSave", "Copydevicelisttoclipboard1",
    "HelpTopics", "HardwareManual", "Homepage1", "Checkforupdate1", "About",
};

// Programs a patterned Flash image into the simulated ATmega328 while an
// operator, run from the operation's own message processing, reaches for
// another command or button half way through.
class RunningOperationSim : public WindowSim {
protected:
    void FillImage() {
        window->Project->Flash.Clear();
        for (std::uint32_t a = 0; a < PatternSize; ++a) window->Project->Flash.SetValue(a, Pattern(a));
        window->RepaintView(TMemory::Flash);
    }
    static std::uint8_t Pattern(std::uint32_t a) { return static_cast<std::uint8_t>(a * 7 + 3); }
    TClassicFuseForm& FuseEditor() { return *qobject_cast<TClassicFuseForm*>(window->FuseForm); }
    QPushButton* FuseButton(const char* name) { return FuseEditor().findChild<QPushButton*>(name); }
    std::string Fuses() {
        return FuseEditor().GetLowFuse() + " " + FuseEditor().GetHighFuse() + " " + FuseEditor().GetExtFuse();
    }

    // Programs the Flash with intrude run once the first pages are written.
    void ProgramFlashWith(const std::function<void()>& intrude) {
        FillImage();
        std::fill(TargetFlash().begin(), TargetFlash().end(), 0xFF);
        bool intruded = false;
        const QMetaObject::Connection hook =
            QObject::connect(window->ProgressBar(), &QProgressBar::valueChanged, window.get(), [&](int value) {
                if (value == 0 || intruded) return;
                intruded = true;
                QTimer::singleShot(0, window.get(), [&] {
                    EXPECT_TRUE(window->Busy());
                    intrude();
                });
            });
        const int first = window->StatusList()->count();
        window->Action("ProgramFlash")->trigger();
        QObject::disconnect(hook);
        EXPECT_TRUE(intruded);

        // Nothing else ran, and the programming went as it does undisturbed.
        const QStringList lines = LinesFrom(first);
        ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
        EXPECT_EQ(lines[0], "Flash: Programming");
        EXPECT_TRUE(lines[1].startsWith("Flash: Programming Complete - ")) << lines[1].toStdString();
        const THexList& image = window->Project->Flash;
        for (std::uint32_t a = 0; a < image.GetSize(); ++a) {
            const std::uint8_t expected = a < PatternSize ? Pattern(a) : 0xFF;
            ASSERT_EQ(image.GetValue(a), expected) << "image at " << a;
            ASSERT_EQ(TargetFlash()[a], expected) << "target at " << a;
        }
        EXPECT_FALSE(window->Busy());
        EXPECT_TRUE(prompter.Done());
    }

    static constexpr std::uint32_t PatternSize = 4096;
};

TEST_F(RunningOperationSim, NothingElseStartsWhileFlashIsProgrammed) {
    window->SerialNum->SetValues({0x1234, 0x20, snFlash, 1});
    std::string fuses;

    struct TCase {
        const char* Name;
        std::function<void()> Before;
        std::function<void()> During;
        std::function<void()> After;
    };
    const TCase cases[] = {
        {"every command that works on the target, the images or the project",
         [] {},
         [this] {
             for (QAction* action : window->actions())
                 if (!AnswerWhileBusy.contains(action->objectName())) action->trigger();
         },
         [] {}},
        {"OK of the Serial Numbers dialog",
         [this] { window->Action("SerialNumbers")->trigger(); },
         [this] { QTest::mouseClick(window->SerialNum->Button2, Qt::LeftButton); },
         [this] {
             EXPECT_TRUE(window->SerialNum->isVisible());
             EXPECT_TRUE(window->SerialNum->Button2->isEnabled());
             QTest::mouseClick(window->SerialNum->Button1, Qt::LeftButton);
         }},
        {"bytes typed into the Flash view",
         [this] { window->Viewer(TMemory::Flash)->SetCursor(0x10); },
         [this] {
             THexWindow* view = window->Viewer(TMemory::Flash);
             QTest::keyClicks(view, "5A");
             QTest::keyClick(view, Qt::Key_Tab);
             QTest::keyClicks(view, "z");
             QTest::keyClick(view, Qt::Key_Tab);
             QTest::keyClick(view, Qt::Key_4);
             QTest::keyClick(view, Qt::Key_Right);
         },
         [this] {
             // Once the operation is over the view edits again.
             THexWindow* view = window->Viewer(TMemory::Flash);
             const std::uint32_t at = view->CursorAddress();
             QTest::keyClicks(view, "5A");
             EXPECT_EQ(window->Project->Flash.GetValue(at), 0x5A);
             window->Project->Flash.SetValue(at, Pattern(at));
         }},
        {"the fuse editor's buttons",
         [&] {
             QTest::mouseClick(FuseButton("DefaultsButton1"), Qt::LeftButton);
             // Values of the operator's own, away from the defaults.
             std::string low = FuseEditor().GetLowFuse();
             low[0] = low[0] == '0' ? '1' : '0';
             SetFormLowFuseBits(FuseEditor(), low);
             fuses = Fuses();
         },
         [this] {
             for (const char* name : {"Button1", "Button2", "EditHexButton", "DefaultsButton1"})
                 QTest::mouseClick(FuseButton(name), Qt::LeftButton);
         },
         [&] {
             EXPECT_EQ(Fuses(), fuses);
             EXPECT_TRUE(FuseButton("DefaultsButton1")->isEnabled());
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Before();
        ProgramFlashWith(c.During);
        c.After();
    }
}

}  // namespace
}  // namespace telvari::test
