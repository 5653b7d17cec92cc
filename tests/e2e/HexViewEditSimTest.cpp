#include <QProgressBar>
#include <QTest>
#include <functional>

#include "e2e/WindowSimFixture.h"
#include "ui/hexview/HexWindow.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

// The operator clicks a byte in a hex view of the shown window, so that the cell
// shows the byte's value as digits pending, and presses Right only after
// something else has changed the image.
class HexViewEditSim : public WindowSim {
protected:
    void SetUp() override {
        WindowSim::SetUp();
        // One byte each at 10h: 18h and 42h.
        WriteBytes(first, ":0100100018D7\r\n:00000001FF\r\n");
        WriteBytes(second, ":0100100042AD\r\n:00000001FF\r\n");
        WriteBytes(project, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nFLASHFILE=" + second + "\r\n");
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void Load(const std::string& file) {
        prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(file));
        window->Action("LoadFlash")->trigger();
    }
    THexWindow* View(TMemory memory) const { return window->Viewer(memory); }
    void ClickByte10h(TMemory memory) {
        THexWindow* view = View(memory);
        const int cw = view->CharWidth();
        const int lh = view->LineHeight();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(4 + 9 * cw + cw / 2, 4 + lh + lh / 2));
    }

    const std::string first = dir.File("first.hex");
    const std::string second = dir.File("second.hex");
    const std::string project = dir.File("board.prj");
};

TEST_F(HexViewEditSim, AByteClickedBeforeTheImageChangesIsNotWrittenBackOverIt) {
    struct TCase {
        const char* Name;
        TMemory Memory;
        // Clicked before the change; otherwise the change clicks it on its way.
        bool ClickFirst;
        std::function<void()> Change;
    };
    const auto trigger = [this](const char* action) { return [this, action] { window->Action(action)->trigger(); }; };
    const TCase cases[] = {
        {"Read Flash", TMemory::Flash, true, trigger("ReadFlash")},
        {"a click while Read Flash runs", TMemory::Flash, false,
         [this] {
             bool clicked = false;
             const QMetaObject::Connection hook =
                 QObject::connect(window->ProgressBar(), &QProgressBar::valueChanged, window.get(), [&](int value) {
                     if (value == 0 || clicked) return;
                     clicked = true;
                     ClickByte10h(TMemory::Flash);
                     EXPECT_EQ(View(TMemory::Flash)->CursorAddress(), 0x10u);
                 });
             window->Action("ReadFlash")->trigger();
             QObject::disconnect(hook);
             EXPECT_TRUE(clicked);
         }},
        {"Read EEPROM", TMemory::EEPROM, true, trigger("ReadEEPROM")},
        {"a Flash file loaded", TMemory::Flash, true, [this] { Load(second); }},
        {"Clear Flash Buffer", TMemory::Flash, true, trigger("ClearFlashBuffer")},
        {"the Flash filled", TMemory::Flash, true,
         [this] {
             prompter.ExpectFile(TKind::Input, "3");
             window->Action("FillWithXPagesofData1")->trigger();
         }},
        {"the EEPROM filled with the Flash", TMemory::EEPROM, true,
         [this] {
             prompter.ExpectFile(TKind::Input, "3");
             window->Action("FillWithXPagesofData1")->trigger();
         }},
        {"a project loaded", TMemory::Flash, true,
         [this] {
             prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(project));
             window->Action("LoadWorkSpace")->trigger();
         }},
        // The project the case before loaded holds the file loaded since.
        {"another device chosen", TMemory::Flash, true,
         [this] {
             prompter.ExpectAnswer(TAnswer::No);
             prompter.ExpectSwap(false, false);
             window->DeviceSelector()->setCurrentText("ATmega328PB");
             emit window->DeviceSelector()->activated(window->DeviceSelector()->currentIndex());
             ASSERT_EQ(window->Project->Device->Name, "ATmega328PB");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Load(first);
        ASSERT_EQ(window->Project->Flash.GetValue(0x10), 0x18);
        std::fill(TargetFlash().begin(), TargetFlash().end(), 0xFF);
        std::fill(firmware->Target().Eeprom().begin(), firmware->Target().Eeprom().end(), 0xFF);
        window->ShowTab(window->Tab(c.Memory));
        const THexList& image = window->Image(c.Memory);
        window->Project->EEPROM.SetValue(0x10, 0x18);
        if (c.ClickFirst) {
            ClickByte10h(c.Memory);
            ASSERT_EQ(View(c.Memory)->PendingText(), "18");
        }

        c.Change();
        ASSERT_FALSE(window->Busy());
        const std::uint8_t value = image.GetValue(0x10);
        const TProgStatus status = image.GetStatus(0x10);
        QTest::keyClick(View(c.Memory), Qt::Key_Right);

        EXPECT_EQ(image.GetValue(0x10), value);
        EXPECT_EQ(image.GetStatus(0x10), status);
        EXPECT_NE(View(c.Memory)->PendingText(), "18");
        EXPECT_TRUE(prompter.Done());
        if (window->Project->Device->Name != "ATmega328") {
            window->DeviceSelector()->setCurrentText("ATmega328");
            emit window->DeviceSelector()->activated(window->DeviceSelector()->currentIndex());
        }
    }
    // As the operator meets it: the file's byte clicked, the device erased and read.
    Load(first);
    window->Action("DeviceErase")->trigger();
    ClickByte10h(TMemory::Flash);
    window->Action("ReadFlash")->trigger();
    QTest::keyClick(View(TMemory::Flash), Qt::Key_Right);
    window->Action("VerifyFlash")->trigger();
    EXPECT_TRUE(LastLine().startsWith("Flash: Verify Complete - ")) << LastLine().toStdString();
}

}  // namespace
}  // namespace telvari::test
