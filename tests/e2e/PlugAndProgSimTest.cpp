#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <fstream>

#include "app/AutoProgramOptions.h"
#include "app/SerialNumbering.h"
#include "e2e/AbortOperator.h"
#include "e2e/PlugAndProgSim.h"
#include "ui/commands/PlugAndProgCommands.h"
#include "ui/dialogs/AutoProgramDialog.h"
#include "ui/dialogs/PlugAndProgForm.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/hexview/HexEdit.h"

namespace telvari::test {
namespace {

TEST_F(PlugAndProgSim, BoardsAreProgrammedOneAfterAnotherUntilCancelled) {
    Choose({apReloadFiles, apErase, apProgramFlash, apVerifyFlash});
    ProgrammerGlobals().PlugAndProgDelay = 400;
    const int first = window->StatusList()->count();
    const std::int64_t start = clock.Peek();

    // The fixture's target is powered already: it is not programmed before it is
    // pulled out and a fresh board comes.
    Run(2);

    EXPECT_EQ(unplugged, (std::vector<std::uint8_t>{0x01, 0x01}));
    const QStringList lines = LinesFrom(first);
    EXPECT_EQ(lines.first(), "Prug and Prog Mode");
    EXPECT_EQ(lines.filter("Auto Programming Device").size(), 2);
    EXPECT_EQ(lines.filter("Auto Program: Complete (1 devices programmed this session - ").size(), 1);
    EXPECT_EQ(lines.filter("Auto Program: Complete (2 devices programmed this session - ").size(), 1);
    // The status list drops the empty detail after the "!".
    EXPECT_EQ(LastLine(), "Plug and Prog: Aborted");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_GE(clock.Peek() - start, 2 * 400'000);
    EXPECT_FALSE(Form().isVisible());
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(window->SessionHeld);
    EXPECT_FALSE(window->AutoProgramRunning);
    EXPECT_TRUE(window->Action("PlugAndProgram")->isEnabled());
    EXPECT_TRUE(window->Action("ResetIt")->isEnabled());
}

TEST_F(PlugAndProgSim, ACancelWhileProgrammingLetsTheBoardFinishAndCountsOn) {
    Choose({apReloadFiles, apErase, apProgramFlash});
    window->DevicesProgrammed = 4;
    cancelWhileProgramming = true;

    Run(3);

    EXPECT_EQ(boardsLeft, 2);
    EXPECT_EQ(TargetFlash()[1], 0x01);
    EXPECT_TRUE(LastLine().startsWith("Auto Program: Complete (5 devices programmed this session - "))
        << LastLine().toStdString();
    EXPECT_EQ(window->LampName(), "greenled1.jpg");
    EXPECT_FALSE(Form().isVisible());
    EXPECT_FALSE(window->Busy());
}

TEST_F(PlugAndProgSim, AFailingBoardEndsTheModeWithItsError) {
    // Without an erase the zeros of the new board survive the programming.
    Choose({apReloadFiles, apProgramFlash, apVerifyFlash});
    const int first = window->StatusList()->count();

    Run(2);

    EXPECT_EQ(boardsLeft, 1) << "a second board was taken";
    EXPECT_TRUE(LastLine().startsWith("Plug and Prog: Flash: Verif")) << LastLine().toStdString();
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_TRUE(LinesFrom(first).filter("Auto Program: Complete").isEmpty());
    EXPECT_FALSE(Form().isVisible());
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(window->SessionHeld);
    EXPECT_FALSE(window->Programmer->InAutoProgram);
    EXPECT_TRUE(window->Action("ResetIt")->isEnabled());
}

// A failed board carries no number: the next board gets the one it was given.
TEST_F(PlugAndProgSim, AFailingBoardGivesItsSerialNumberBack) {
    window->SerialNum->SetValues({0x100, 0x7FFE, snFlash, 0});
    Choose({apReloadFiles, apSerialNumber, apProgramFlash, apVerifyFlash});

    Run(2);

    EXPECT_TRUE(LastLine().startsWith("Plug and Prog: Flash: Verif")) << LastLine().toStdString();
    EXPECT_EQ(window->SerialNum->heCurrentSerial->Value(), 0x100u);
    EXPECT_EQ(window->Image(TMemory::Flash).GetValue(0x7FFE), 0x01);
    EXPECT_EQ(window->Image(TMemory::Flash).GetValue(0x7FFF), 0x00);
    EXPECT_FALSE(window->SerialIncremented);
}

// A step that ends red without raising fails the board as an error does: no
// later step, no completion, no further board.
TEST_F(PlugAndProgSim, AStepEndingRedEndsTheMode) {
    const auto tooLarge = dir.Path() / "too large.hex";
    // One byte at 0x9000, past the ATmega328's 32 KiB of Flash.
    std::ofstream(tooLarge) << ":01900000551A\n:00000001FF\n";
    const struct {
        const char* name;
        std::string flashFile;
        std::initializer_list<int> items;
        const char* status;
    } cases[] = {
        {"empty Flash image", "", {apProgramFlash, apRun}, "Plug and Prog: Flash Buffer is Empty"},
        {"bad reload", tooLarge.string(), {apReloadFiles, apProgramFlash, apRun},
         "Plug and Prog: Flash: File Reloaded - Warning: Bad data or file larger than device "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < AutoProgramItemCount; ++i) window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), false, 1);
        Choose(c.items);
        window->FlashFileName = c.flashFile;
        window->ClearView(TMemory::Flash);
        firmware->SetSelfPowered(true);
        polls = 0;
        const int first = window->StatusList()->count();

        Run(2);

        EXPECT_EQ(boardsLeft, 1) << "a second board was taken";
        EXPECT_EQ(LastLine(), c.status);
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_TRUE(LinesFrom(first).filter("Auto Program: Complete").isEmpty()) << LinesFrom(first).join("\n").toStdString();
        EXPECT_TRUE(LinesFrom(first).filter("Run Mode").isEmpty());
        EXPECT_FALSE(Form().isVisible());
        EXPECT_FALSE(window->Busy());
    }
}

// Closing the window through the window manager cancels the mode as the Cancel
// button does, so the program can be used and left again.
TEST_F(PlugAndProgSim, ClosingTheWindowCancelsTheMode) {
    Choose({apErase});
    closeWhenDone = true;
    const int first = window->StatusList()->count();

    Run(1);

    EXPECT_EQ(LinesFrom(first).filter("Auto Program: Complete (1 devices programmed this session").size(), 1);
    EXPECT_EQ(LastLine(), "Plug and Prog: Aborted");
    EXPECT_FALSE(Form().isVisible());
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(window->AutoProgramRunning);
    EXPECT_TRUE(window->HardwareSelector()->isEnabled());
    EXPECT_TRUE(window->DeviceSelector()->isEnabled());
    EXPECT_TRUE(window->Action("PlugAndProgram")->isEnabled());
    EXPECT_TRUE(window->Action("FileExit")->isEnabled());
    window->Action("FileExit")->trigger();
    for (const auto& shown : prompter.Shown) EXPECT_NE(shown.Kind, TScriptedPrompter::TKind::Message) << shown.Text.toStdString();
}

// An abort confirmed between two steps of a board fails that board and ends the
// mode, however the step after it begins.
TEST_F(PlugAndProgSim, AnAbortConfirmedBetweenStepsEndsTheMode) {
    window->show();
    for (std::uint32_t a = 0; a < 16; ++a) window->Image(TMemory::EEPROM).SetValue(a, static_cast<std::uint8_t>(a));
    Choose({apReloadFiles, apErase, apProgramFlash, apVerifyFlash, apProgramEEPROM, apVerifyEEPROM, apRun});
    const struct {
        const char* Line;
        bool EepromProgrammed;
    } boundaries[] = {
        {"Flash: Programming Complete", false},
        {"Flash: Verify Complete", false},
        {"EEPROM: Programming Complete", true},
        {"EEPROM: Verify Complete", true},
    };
    for (const auto& boundary : boundaries) {
        SCOPED_TRACE(boundary.Line);
        std::fill(firmware->Target().Eeprom().begin(), firmware->Target().Eeprom().end(), 0xFF);
        firmware->SetSelfPowered(true);
        polls = 0;
        const int first = window->StatusList()->count();
        TAbortOperator abort(*window, prompter, boundary.Line);

        Run(2);

        ASSERT_TRUE(abort.Clicked());
        EXPECT_EQ(boardsLeft, 1) << "a second board was taken";
        EXPECT_EQ(LastLine(), "Plug and Prog: Operation Aborted") << LinesFrom(first).join("\n").toStdString();
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        const QStringList lines = LinesFrom(first);
        EXPECT_TRUE(lines.filter("Auto Program: Complete").isEmpty());
        EXPECT_TRUE(lines.filter("Run Mode").isEmpty());
        EXPECT_EQ(firmware->Target().Eeprom()[1] == 0x01, boundary.EepromProgrammed);
        EXPECT_FALSE(Form().isVisible());
        EXPECT_FALSE(window->Busy());
        EXPECT_FALSE(window->AbortRequested);
        EXPECT_TRUE(prompter.Done());
    }
}

// A serial number that cannot be written ends the mode with the reason on the
// status line, not only in the message box.
TEST_F(PlugAndProgSim, ASerialNumberTooWideEndsTheModeWithItsReason) {
    window->SerialNum->SetValues({0xFFFF, 0x7FFC, snFlash, 0});
    Choose({apReloadFiles, apSerialNumber, apProgramFlash});
    prompter.Expect(TScriptedPrompter::TKind::Message);

    Run(2);

    EXPECT_EQ(boardsLeft, 1);
    EXPECT_EQ(LastLine(), QString("Plug and Prog: ") + TSerialNumbering::TooLargeText);
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_EQ(window->SerialNum->heCurrentSerial->Value(), 0xFFFFu);
    EXPECT_EQ(TargetFlash()[0], 0x00) << "a board was programmed past the refused number";
}

// With no step chosen the options are asked for as auto program asks: only the
// steps the ATmega328 has are offered.
TEST_F(PlugAndProgSim, WithNothingChosenOnlyTheDevicesStepsAreOffered) {
    prompter.ExpectDialog([](QDialog& shown) {
        auto& dialog = dynamic_cast<TAutoProgramDialog&>(shown);
        for (int i = 0; i < AutoProgramItemCount; ++i)
            EXPECT_EQ(dialog.ItemEnabled(i), i != apUserRow && i != apBootRow) << "item " << i;
        dialog.Items->item(apErase)->setCheckState(Qt::Checked);
        return QDialog::Accepted;
    });
    const int first = window->StatusList()->count();

    Run(1);

    EXPECT_EQ(LinesFrom(first).filter("Erase: Complete").size(), 1);
    EXPECT_EQ(LinesFrom(first).filter("Auto Program: Complete (1 devices programmed this session").size(), 1);
    EXPECT_TRUE(window->Settings->GetBool("AUTOPROGRAM", "3", false));
}

}  // namespace
}  // namespace telvari::test
