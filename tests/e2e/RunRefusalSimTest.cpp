#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/SerialNumbering.h"
#include "core/Device.h"
#include "e2e/KindRunSim.h"
#include "ui/dialogs/AutoProgramDialog.h"
#include "ui/dialogs/SerialNum.h"

namespace telvari::test {
namespace {

// Runs that could not make a board right: they refuse, say why, and leave the
// board and the serial number as they were.
class RunRefusalSim : public KindRunSim {
protected:
    // Something to program, so that no step stops at an empty image.
    void FillImages() {
        for (const TMemory memory : {TMemory::Flash, TMemory::EEPROM, TMemory::UserRow})
            for (std::uint32_t i = 0; i < 16 && i < window->Image(memory).GetSize(); ++i)
                window->Image(memory).SetValue(i, static_cast<std::uint8_t>(0x30 + i));
    }
    // The options dialog the run shows when no step is stored: closed, or OK with
    // nothing ticked.
    void AnswerOptions(bool ok) {
        prompter.ExpectDialog([ok](QDialog& shown) -> int {
            auto& dialog = dynamic_cast<TAutoProgramDialog&>(shown);
            if (!ok) return QDialog::Rejected;
            dialog.OkButton->click();
            return dialog.result();
        });
    }
    std::uint32_t Serial() const { return window->SerialNum->Values().CurrentSerial; }
};

// With no step to take, neither F5 nor F8 reports a board complete: whether no
// step is stored and the options the run shows are closed or confirmed empty,
// or the stored steps are none the mode performs.
TEST_F(RunRefusalSim, ARunWithNoStepIsRefused) {
    const struct {
        const char* Name;
        std::set<int> Stored;
        // The options dialog is shown; its answer.
        std::optional<bool> OptionsOk;
        bool PlugAndProg;
        const char* Status;
    } cases[] = {
        {"F5, options closed", {}, false, false, "Auto Program: No Auto Program steps selected"},
        {"F5, options confirmed empty", {}, true, false, "Auto Program: No Auto Program steps selected"},
        {"F8, options closed", {}, false, true, "Plug and Prog: No Auto Program steps selected"},
        {"F8, options confirmed empty", {}, true, true, "Plug and Prog: No Auto Program steps selected"},
        // Plug-and-program leaves the User Row to auto program.
        {"F8, only the User Row", {apUserRow}, std::nullopt, true, "Plug and Prog: No Auto Program steps selected"},
    };
    Select(Attiny1614);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FillImages();
        const TTarget board = ChangeBoard(Attiny1614, Attiny1614.Device);
        const std::vector<std::uint8_t> before = board.State();
        Store(c.Stored);
        if (c.OptionsOk) AnswerOptions(*c.OptionsOk);
        const int first = window->StatusList()->count();

        StartRun(c.PlugAndProg);

        const QStringList lines = LinesFrom(first);
        EXPECT_EQ(LastLine(), c.Status) << lines.join("\n").toStdString();
        EXPECT_EQ(window->HintLabel()->text(), "HINT: Choose the steps in Auto Program Options");
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_TRUE(lines.filter("Complete").isEmpty()) << lines.join("\n").toStdString();
        EXPECT_EQ(board.State(), before);
        EXPECT_FALSE(window->Busy());
        EXPECT_FALSE(window->AutoProgramRunning);
        EXPECT_FALSE(Form().isVisible());
        EXPECT_TRUE(prompter.Done());
    }
}

// A serial number counted on must reach a board: a mode that would not program
// the memory that holds it refuses to start, before the first board, and no
// number is used up. Where the run does program it, every board holds its own.
TEST_F(RunRefusalSim, ASerialNumberNoStepProgramsIsRefusedBeforeItIsUsedUp) {
    const std::set<int> userRowRun = {apReloadFiles, apErase,        apSerialNumber,
                                      apProgramFlash, apVerifyFlash, apUserRow};
    const struct {
        const char* Name;
        TDeviceOnBus Target;
        int Mode;
        std::set<int> Steps;
        bool PlugAndProg;
        const char* Refusal;  // nullptr: the run completes
    } cases[] = {
        {"F5 ATmega328 EEPROM without its step", Atmega328, snEeprom,
         {apErase, apSerialNumber, apProgramFlash, apVerifyFlash}, false,
         "Auto Program: Serial Number in EEPROM would not be programmed"},
        {"F8 ATmega328 Flash without its step", Atmega328, snFlash, {apSerialNumber, apProgramEEPROM}, true,
         "Plug and Prog: Serial Number in Flash would not be programmed"},
        {"F8 ATtiny1614 User Row", Attiny1614, snUserRow, userRowRun, true,
         "Plug and Prog: Serial Number in User Row would not be programmed"},
        {"F5 ATtiny1614 User Row", Attiny1614, snUserRow, userRowRun, false, nullptr},
        {"F8 AVR128DA48 User Row", {"MORVEX UPDI", ModeUpdi, "AVR128DA48", Updi}, snUserRow, userRowRun, true,
         "Plug and Prog: Serial Number in User Row would not be programmed"},
        {"F5 AVR128DA48 User Row", {"MORVEX UPDI", ModeUpdi, "AVR128DA48", Updi}, snUserRow, userRowRun, false,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Select(c.Target);
        const std::string flash = dir.File("board.hex");
        WriteBytes(flash, ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
        window->FlashFileName = flash;
        FillImages();
        window->SerialNum->SetValues({0x7000, 0x10, c.Mode, 0});
        const TTarget board = ChangeBoard(c.Target, c.Target.Device);
        const std::vector<std::uint8_t> before = board.State();
        Store(c.Steps);
        const int first = window->StatusList()->count();

        StartRun(c.PlugAndProg);

        const QStringList lines = LinesFrom(first);
        if (c.Refusal) {
            EXPECT_EQ(LastLine(), c.Refusal) << lines.join("\n").toStdString();
            EXPECT_EQ(window->HintLabel()->text(), "HINT: Store the serial number in a memory this run programs");
            // Plug-and-program refuses before it waits for the first board.
            if (c.PlugAndProg) EXPECT_TRUE(lines.filter("Auto Programming Device").isEmpty());
            EXPECT_EQ(Serial(), 0x7000u);
            EXPECT_EQ(board.State(), before);
        } else {
            EXPECT_TRUE(LastLine().startsWith("Auto Program: Complete (")) << lines.join("\n").toStdString();
            EXPECT_EQ(Serial(), 0x7001u);
            auto& updi = dynamic_cast<sim::TUpdiFirmware&>(*board.Firmware);
            EXPECT_EQ(updi.Target().UserRow()[0x10], 0x70);
            EXPECT_EQ(updi.Target().UserRow()[0x11], 0x01);
        }
        EXPECT_FALSE(window->Busy());
        EXPECT_FALSE(Form().isVisible());
    }
}

// Plug-and-program leaves the User Row and the Boot Row to auto program. With
// either among the steps it says so once, when it starts or when the steps are
// first chosen for a board, before any board is programmed; the boards it reports
// complete keep their rows as they were.
TEST_F(RunRefusalSim, PlugAndProgSaysWhichRowsItLeavesOut) {
    const TDeviceOnBus eb{"MORVEX UPDI", ModeUpdi, "AVR16EB32", Updi};
    const char* bothRows = "Plug and Prog: User Row and Boot Row not programmed in this mode";
    const struct {
        const char* Name;
        TDeviceOnBus Target;
        std::set<int> Rows;
        bool ChosenInOptions;
        const char* Notice;  // nullptr: none
    } cases[] = {
        {"AVR EB, both rows stored", eb, {apUserRow, apBootRow}, false, bothRows},
        {"AVR EB, both rows chosen for the first board", eb, {apUserRow, apBootRow}, true, bothRows},
        {"ATtiny1614, the User Row stored", Attiny1614, {apUserRow}, false,
         "Plug and Prog: User Row not programmed in this mode"},
        {"ATtiny1614, no row", Attiny1614, {}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Select(c.Target);
        FillImages();
        for (std::uint32_t i = 0; i < window->Image(TMemory::BootRow).GetSize(); ++i)
            window->Image(TMemory::BootRow).SetValue(i, 0x5A);
        const TTarget board = ChangeBoard(c.Target, c.Target.Device);
        sim::TUpdiTarget& chip = dynamic_cast<sim::TUpdiFirmware&>(*board.Firmware).Target();
        const std::vector<std::uint8_t> userRow = chip.UserRow();
        const std::vector<std::uint8_t> bootRow = chip.BootRow();
        std::set<int> steps = {apErase, apProgramFlash};
        steps.insert(c.Rows.begin(), c.Rows.end());
        StoreOrChoose(steps, c.ChosenInOptions);
        const int first = window->StatusList()->count();

        StartRun(true, 2);

        const QStringList lines = LinesFrom(first);
        const std::string log = lines.join("\n").toStdString();
        EXPECT_TRUE(prompter.Done());
        EXPECT_EQ(lines.filter("Auto Program: Complete (").size(), 2) << log;
        EXPECT_EQ(lines.filter("not programmed in this mode").size(), c.Notice ? 1 : 0) << log;
        if (c.Notice) {
            const int notice = lines.indexOf(c.Notice);
            ASSERT_NE(notice, -1) << log;
            EXPECT_LT(notice, lines.indexOf(QRegularExpression("Erase: .*"))) << log;
            if (!c.ChosenInOptions) EXPECT_LT(notice, lines.indexOf("Auto Programming Device")) << log;
        }
        EXPECT_EQ(chip.Flash()[0], 0x30) << "the boards were programmed";
        EXPECT_EQ(chip.UserRow(), userRow);
        EXPECT_EQ(chip.BootRow(), bootRow);
    }
    // The hint says where the rows are programmed.
    Store({apErase, apProgramFlash, apUserRow});
    StartRun(true, 0);
    EXPECT_EQ(window->HintLabel()->text(), "HINT: Auto Program programs the User Row");
}

}  // namespace
}  // namespace telvari::test
