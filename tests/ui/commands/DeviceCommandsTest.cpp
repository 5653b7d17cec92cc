#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include "core/Device.h"
#include "ui/window/WindowFixture.h"

namespace telvari::test {
namespace {

class DeviceCommands : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Start();
        ASSERT_TRUE(window->CanOperate());
        Target().Calls.clear();
    }
    void FillFlash() {
        for (std::uint32_t a = 0; a < 300; ++a) window->Project->Flash.SetValue(a, static_cast<std::uint8_t>(a * 7));
    }
};

TEST_F(DeviceCommands, EachCommandFramesItsProgrammerCall) {
    FillFlash();
    window->Project->EEPROM.SetValue(3, 0x42);
    struct Case {
        const char* action;
        const char* call;
        const char* start;
        const char* success;
        const char* hint;
    };
    const Case cases[] = {
        {"DeviceErase", "ChipErase", "Erase: Erasing Device", "Erase: Complete", "HINT:  "},
        {"ProgramFlash", "ProgramFlash", "Flash: Programming", "Flash: Programming Complete", "HINT:  "},
        {"VerifyFlash", "VerifyFlash", "Flash: Verifying", "Flash: Verify Complete", "HINT:  "},
        {"ReadFlash", "ReadFlash", "Flash: Reading", "Flash: Read Complete", "HINT:  "},
        {"ProgramEEPROM", "ProgramEEPROM", "EEPROM: Programming", "EEPROM: Programming Complete", "HINT:  "},
        {"Verifyeeprom", "VerifyEEPROM", "EEPROM: Verifying", "EEPROM: Verify Complete", "HINT:  "},
        {"ReadEEPROM", "ReadEEPROM", "EEPROM: Reading", "EEPROM: Read Complete", "HINT:  "},
        {"FullVerifyFlash", "VerifyFlash", "Flash: Full Verifying", "Flash: Full Verify Complete", "previous"},
        {"FullVerifyEEPROM", "VerifyEEPROM", "EEPROM: Full Verifying", "EEPROM: Full Verify Complete", "previous"},
        {"DeviceRun", "RunTarget", "Putting target in run mode", "Run Mode: Operation Complete", "HINT:  "},
        {"ResetTarget", "ResetTarget", "Resetting Target", "Target Reset: Operation Complete", "previous"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Target().Calls.clear();
        window->HintLabel()->setText("previous");
        window->StatusList()->clear();
        Trigger(c.action);
        EXPECT_EQ(Target().Calls, (std::vector<std::string>{c.call}));
        EXPECT_EQ(StatusLines(), (QStringList{c.start, QString(c.success) + " - 00:00"}));
        EXPECT_EQ(Hint(), c.hint);
        EXPECT_EQ(window->LampName(), "greenled1.jpg");
        EXPECT_FALSE(window->Busy());
    }
}

TEST_F(DeviceCommands, ProgramVerifyReadRoundTrip) {
    FillFlash();
    Trigger("ProgramFlash");
    for (std::uint32_t a = 0; a < 300; ++a) ASSERT_EQ(Target().Flash[a], static_cast<std::uint8_t>(a * 7));
    Trigger("VerifyFlash");
    EXPECT_EQ(window->Project->Flash.GetStatus(299), ps_verified);
    window->Project->Flash.FileName = "/x/a.hex";
    Trigger("ClearFlashBuffer");
    EXPECT_EQ(window->Project->Flash.GetLastUsedAddress(), -1);
    Trigger("ReadFlash");
    EXPECT_EQ(window->Project->Flash.GetValue(17), static_cast<std::uint8_t>(17 * 7));
    EXPECT_TRUE(window->Project->Flash.FileName.empty());
    EXPECT_EQ(window->CaptionInfo, "Flash: Read Data ");
    EXPECT_EQ(window->Tabs()->currentWidget(), window->Tab(TMemory::Flash));
}

TEST_F(DeviceCommands, EmptyBufferIsRefusedWithoutContactingTheProgrammer) {
    Trigger("ProgramFlash");
    EXPECT_TRUE(Target().Calls.empty());
    EXPECT_EQ(LastLine(), "Flash Buffer is Empty");
    EXPECT_EQ(Hint(), "HINT: The flash buffer contains all FFh values and this is the default state of an erased AVR");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_FALSE(window->Busy());
}

TEST_F(DeviceCommands, VerifyFailureEndsRedWithItsHintAndLines) {
    FillFlash();
    Trigger("ProgramFlash");
    Target().Flash[5] ^= 0xFF;
    Target().Flash[9] ^= 0xFF;
    window->StatusList()->clear();
    Trigger("VerifyFlash");
    EXPECT_EQ(StatusLines(),
              (QStringList{"Flash: Verifying", "Verify failed at 5", "Verify failed at 9", "Flash Verify Failed"}));
    EXPECT_EQ(Hint(),
              "HINT: Verification can fail if your target is running slowly, you can change the programming speed "
              "from the setup screen");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_EQ(window->Project->Flash.GetStatus(5), ps_failed);
    // The window is usable again at once.
    Target().Flash[5] ^= 0xFF;
    Target().Flash[9] ^= 0xFF;
    Trigger("VerifyFlash");
    EXPECT_EQ(LastLine(), "Flash: Verify Complete - 00:00");
}

TEST_F(DeviceCommands, DriverExceptionsEndRedAndTheNextCommandWorks) {
    FillFlash();
    Target().Fail["ProgramFlash"] = [] { throw EISPException("ISP is not responding", "MORVEX ISP", "Check power"); };
    Trigger("ProgramFlash");
    EXPECT_EQ(LastLine(), "ISP is not responding: MORVEX ISP");
    EXPECT_EQ(Hint(), "HINT: Check power");
    EXPECT_FALSE(window->Busy());
    EXPECT_TRUE(window->Action("ResetIt")->isEnabled());
    Target().Fail.clear();
    Trigger("ProgramFlash");
    EXPECT_EQ(LastLine(), "Flash: Programming Complete - 00:00");
}

TEST_F(DeviceCommands, AbortDuringReadStopsAtTheNextProgressReport) {
    Target().Steps = 8;
    int steps = 0;
    Target().OnStep = [&](int step) {
        steps = step;
        if (step == 3) {
            // The operator presses Abort and confirms while the read runs.
            EXPECT_TRUE(window->Action("ResetIt")->isEnabled());
            prompter.Expect(TScriptedPrompter::TKind::YesNo, true);
            Trigger("ResetIt");
        }
    };
    Trigger("ReadFlash");
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(LastLine(), "Operation Cancelled by user");
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(window->AbortRequested);
    EXPECT_EQ(window->ResetButton()->text(), "Reset");
}

TEST_F(DeviceCommands, ProgramFlashCannotBeAborted) {
    FillFlash();
    bool abortOffered = true;
    Target().OnStep = [&](int) { abortOffered = abortOffered && window->Action("ResetIt")->isEnabled(); };
    Trigger("ProgramFlash");
    EXPECT_FALSE(abortOffered);
    EXPECT_TRUE(window->Action("ResetIt")->isEnabled());
}

TEST_F(DeviceCommands, CommandsAreGreyedWhileAnotherRuns) {
    std::vector<std::string> enabledDuring;
    Target().OnStep = [&](int step) {
        if (step != 1) return;
        for (const char* name : {"DeviceErase", "ProgramFlash", "ReadFlash", "VerifyFlash", "ProgramEEPROM",
                                 "ReadEEPROM", "Verifyeeprom", "DeviceRun", "ResetTarget", "ClearFlashBuffer",
                                 "ClearEEPROMBuffer", "ClearUserBuffer", "Quickfind", "ProgrammerOptions",
                                 "ProgrammerStatus", "ResetIt", "ViewFlash", "ViewStatus"})
            if (window->Action(name)->isEnabled()) enabledDuring.push_back(name);
        // A shortcut of a greyed command does nothing.
        Trigger("DeviceErase");
    };
    Trigger("ReadFlash");
    EXPECT_EQ(enabledDuring, (std::vector<std::string>{"ResetIt", "ViewFlash", "ViewStatus"}));
    EXPECT_EQ(std::count(Target().Calls.begin(), Target().Calls.end(), "ChipErase"), 0);
}

// Every read starts from an empty image, so one that fails keeps none of the
// bytes the image held; the Flash and EEPROM then hold no file, and the caption
// does not call what they hold read data.
TEST_F(DeviceCommands, AFailedReadKeepsNoneOfTheImagesBytes) {
    const TDevice* device = nullptr;
    for (std::size_t i = 0; i < DeviceList().Count() && !device; ++i) {
        const TDevice& d = DeviceList().GetItem(i);
        if (d.HasFeature(ModeUpdi, 46) && d.EepromSize > 0) device = &d;
    }
    ASSERT_NE(device, nullptr);
    window->RunCommand([&] {
        window->SelectHardwareAndDevice(device->Name, "MORVEX UPDI");
        window->EndOp("", "");
    });
    const struct {
        const char* Action;
        const char* Call;
        TMemory Memory;
        bool Named;
    } cases[] = {
        {"ReadFlash", "ReadFlash", TMemory::Flash, true},
        {"ReadEEPROM", "ReadEEPROM", TMemory::EEPROM, true},
        {"ReadUser", "ReadUserRow", TMemory::UserRow, false},
        {"readbootrow", "ReadBootRow", TMemory::BootRow, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        THexList& image = window->Image(c.Memory);
        ASSERT_GT(image.GetSize(), 0u);
        for (std::uint32_t a = 0; a < image.GetSize(); ++a) image.SetValue(a, 0x11);
        image.FileName = "/x/board.hex";
        window->SetCaptionInfo("FLASH board.hex");
        Target().Fail[c.Call] = [] { throw ETargetNotFound("Target not found", ""); };
        window->UpdateActions();
        Trigger(c.Action);
        EXPECT_EQ(LastLine(), "Target not found");
        EXPECT_EQ(image.GetUsedSize(), 0u);
        if (c.Named) {
            EXPECT_TRUE(image.FileName.empty());
            EXPECT_EQ(window->windowTitle(), "TELVARI");
        }
    }
}

TEST_F(DeviceCommands, UserAndBootRowCommandsNeedTheUpdiKind) {
    for (const char* name : {"ProgramUser", "ReadUser", "VerifyUser", "readbootrow", "VerifyBootrow"}) {
        EXPECT_FALSE(window->Action(name)->isEnabled()) << name;
        window->Action(name)->setEnabled(true);
        Trigger(name);
    }
    EXPECT_TRUE(Target().Calls.empty());
}

TEST_F(DeviceCommands, TwelveVoltEntryFollowsTheGenerator) {
    EXPECT_FALSE(window->Action("Action12v")->isEnabled());
    window->Programmer->Has12VGenerator = true;
    window->UpdateActions();
    EXPECT_FALSE(window->Action("Action12v")->isEnabled()) << "not for the ISP kind";
}

TEST_F(DeviceCommands, ViewCommandsFollowTheTabs) {
    Trigger("ViewStatus");
    EXPECT_EQ(window->Tabs()->currentWidget(), window->StatusTab());
    EXPECT_TRUE(window->Action("ViewStatus")->isChecked());
    EXPECT_FALSE(window->Action("ViewFlash")->isChecked());
    window->ProjectFileName = "/p/b.prj";
    window->TakeProjectAsSaved();
    Trigger("ViewFuses");
    EXPECT_EQ(window->Tabs()->currentWidget(), window->FuseTab());
    EXPECT_FALSE(window->ProjectModified()) << "a look changes nothing";
    Trigger("ViewFlash");
    EXPECT_TRUE(window->Action("ViewFlash")->isChecked());
}

// Linux keeps Ctrl+Alt+F-keys for its consoles: the menu offers Ctrl+Shift, the
// original still works where the desktop lets it through.
TEST_F(DeviceCommands, ProgramShortcutsHaveAnAlternativeLinuxLeavesFree) {
    for (const auto& [name, key] : {std::pair{"ProgramFlash", Qt::Key_F6}, std::pair{"ProgramEEPROM", Qt::Key_F7}}) {
        const QList<QKeySequence> keys = window->Action(name)->shortcuts();
        ASSERT_EQ(keys.size(), 2) << name;
        EXPECT_EQ(keys[0], QKeySequence(Qt::CTRL | Qt::SHIFT | key)) << name;
        EXPECT_EQ(keys[1], QKeySequence(Qt::CTRL | Qt::ALT | key)) << name;
    }
}

TEST_F(DeviceCommands, IdleResetReopensAndReportsTheDevice) {
    window->SessionHeld = true;
    ProgrammerGlobals().SckSlowdown = 3;
    window->StatusList()->clear();
    Trigger("ResetIt");
    EXPECT_EQ(Target().Calls, (std::vector<std::string>{"OpenProgrammer", "ConnectTargetEx"}));
    EXPECT_EQ(StatusLines(), (QStringList{"Reset: Resetting ISP",
                                          "ISP Initialized; Detected Device: ATmega328 with Signature: 1E950F - 00:00"}));
    EXPECT_EQ(Hint(),
              "HINT: If the device signatures are incorrect please first check the speed in setup screen - Speed Set To 3");
    EXPECT_FALSE(window->SessionHeld);
}

TEST_F(DeviceCommands, SetupAndInformationEntryPoints) {
    prompter.ExpectDialog([](QDialog&) { return QDialog::Rejected; });
    Trigger("ProgrammerOptions");
    EXPECT_EQ(LastLine(), "Options Cancelled");
    EXPECT_FALSE(window->Busy());

    prompter.ExpectDialog([](QDialog&) { return QDialog::Accepted; });
    Trigger("ProgrammerStatus");
    EXPECT_EQ(prompter.Shown.back().Text, "ISP Information");
    EXPECT_EQ(LastLine(), "Status: Operation Complete - 00:00");
}

}  // namespace
}  // namespace telvari::test
