#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTimer>
#include <fstream>

#include "app/AutoProgramOptions.h"
#include "app/SerialNumbering.h"
#include "e2e/AbortOperator.h"
#include "e2e/WindowSimFixture.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "ui/commands/AutoProgramCommands.h"
#include "ui/dialogs/AutoProgramDialog.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/hexview/HexEdit.h"

namespace telvari::test {
namespace {

// Auto program through the window's F5 action on the simulated ATmega328.
class AutoProgramSim : public WindowSim {
protected:
    void Choose(std::initializer_list<int> items) {
        for (int i = 0; i < AutoProgramItemCount; ++i) window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), false, 1);
        for (const int item : items) window->Settings->SetValue("AUTOPROGRAM", std::to_string(item), true, 1);
        window->Settings->SetValue("PROJECT", "Version", 2, 1);
    }
    // Sixteen bytes 0x00 to 0x0F at address 0.
    void RememberFlashFile() {
        const auto path = dir.Path() / "board.hex";
        std::ofstream(path) << ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";
        window->FlashFileName = path.string();
    }
    void NumberFrom(std::uint32_t serial) {
        window->SerialNum->SetValues({serial, 0x7FFC, snFlash, 2});
    }
    std::uint32_t Serial() const { return window->SerialNum->heCurrentSerial->Value(); }
    void Run() { window->Action("AutoProgram")->trigger(); }
    TClassicFuseForm& Classic() { return *static_cast<TClassicFuseForm*>(window->FuseForm); }
    // The session is released on every way out of a run.
    void ExpectReleased() {
        EXPECT_FALSE(window->Busy());
        EXPECT_FALSE(window->SessionHeld);
        EXPECT_FALSE(window->Programmer->InAutoProgram);
        EXPECT_FALSE(window->Programmer->AllowLocked);
    }
    int LinesBefore() const { return window->StatusList()->count(); }
};

TEST_F(AutoProgramSim, AFullRunProgramsTheTargetAndReportsTheTotalTime) {
    RememberFlashFile();
    NumberFrom(0x100);
    SetFormLowFuseBits(Classic(), "11100010");
    SetFormLockBits(Classic(), "11111100", "");
    Choose({apReloadFiles, apErase, apSerialNumber, apProgramFlash, apVerifyFlash, apProgramFuses, apLockBits, apRun});
    std::fill(TargetFlash().begin(), TargetFlash().end(), 0x00);
    const int first = LinesBefore();

    Run();

    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    const std::vector<std::uint8_t> start(TargetFlash().begin(), TargetFlash().begin() + 16);
    EXPECT_EQ(start, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(std::vector<std::uint8_t>(TargetFlash().begin() + 0x7FFC, TargetFlash().begin() + 0x8000),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0x01}));
    EXPECT_EQ(TargetFlash()[0x100], 0xFF) << "the erase left old data";
    EXPECT_EQ(firmware->Target().LowFuse(), 0xE2);
    EXPECT_EQ(firmware->Target().LockByte(), 0xFC);
    EXPECT_EQ(Serial(), 0x101u);
    ExpectReleased();
    EXPECT_FALSE(window->AutoProgramRunning);
    EXPECT_FALSE(window->ShowTotalTime);

    // Each step reports on its own, in list order; the last line sums their times.
    const QStringList lines = LinesFrom(first);
    const QStringList order = {"Auto Programming Device", "Flash: File Reloaded", "Erase: Complete",
                               "Flash: Programming Complete", "Flash: Verify Complete", "Fuses: Programmed/Verified",
                               "Lockbits: Programming Complete", "Run Mode: Operation Complete",
                               "Auto Program: Complete (1 devices programmed this session - "};
    qsizetype at = 0;
    for (const QString& step : order) {
        const auto found = std::find_if(lines.begin() + at, lines.end(), [&](const QString& l) { return l.startsWith(step); });
        ASSERT_NE(found, lines.end()) << step.toStdString() << "\n" << lines.join("\n").toStdString();
        at = found - lines.begin() + 1;
    }
    const QRegularExpression time(" - (\\d\\d):(\\d\\d)$");
    int sum = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const auto match = time.match(lines[i]);
        if (match.hasMatch()) sum += match.captured(1).toInt() * 60 + match.captured(2).toInt();
    }
    const auto total = time.match(lines.back());
    ASSERT_TRUE(total.hasMatch()) << lines.back().toStdString();
    EXPECT_EQ(total.captured(1).toInt() * 60 + total.captured(2).toInt(), sum);
    EXPECT_GT(sum, 0);
}

TEST_F(AutoProgramSim, AnEmptyFlashImageStopsTheRunRedBeforeTheLaterSteps) {
    Choose({apErase, apProgramFlash, apLockBits, apRun});
    SetFormLockBits(Classic(), "11111100", "");
    const int first = LinesBefore();

    Run();

    EXPECT_EQ(LastLine(), "Flash Buffer is Empty");
    EXPECT_EQ(window->HintLabel()->text(),
              "HINT: The flash buffer contains all FFh values and this is the default state of an erased AVR");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_TRUE(LinesFrom(first).filter("Erase: Complete").size() == 1);
    EXPECT_TRUE(LinesFrom(first).filter("Run Mode").isEmpty());
    EXPECT_EQ(firmware->Target().LockByte(), 0xFF);
    ExpectReleased();
    EXPECT_FALSE(window->AutoProgramRunning);
}

// A stopped run is over: its number is taken back, and a later command that fails
// has no run whose number it could take back again.
TEST_F(AutoProgramSim, AStoppedRunLeavesTheSerialNumberToNoLaterCommand) {
    window->SerialNum->SetValues({0x100, 0x10, snEeprom, 0});
    Choose({apSerialNumber, apProgramFlash, apProgramEEPROM});

    Run();

    EXPECT_EQ(LastLine(), "Flash Buffer is Empty");
    EXPECT_EQ(Serial(), 0x100u);
    EXPECT_FALSE(window->AutoProgramRunning);
    EXPECT_FALSE(window->SerialIncremented);

    window->Image(TMemory::Flash).SetValue(0, 0x12);
    std::fill(TargetFlash().begin(), TargetFlash().end(), 0x00);
    window->Action("VerifyFlash")->trigger();

    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_TRUE(LastLine().startsWith("Flash: Verif")) << LastLine().toStdString();
    EXPECT_EQ(Serial(), 0x100u);
    EXPECT_EQ(window->Image(TMemory::EEPROM).GetValue(0x10), 0x01);
    EXPECT_EQ(window->Image(TMemory::EEPROM).GetValue(0x11), 0x00);
}

// The command is greyed out during a run, but wherever it is reached a second
// request leaves the running one as it is.
TEST_F(AutoProgramSim, ASecondRequestDuringARunLeavesItsSerialNumberToTakeBack) {
    RememberFlashFile();
    NumberFrom(0x100);
    std::fill(TargetFlash().begin(), TargetFlash().end(), 0x00);
    Choose({apReloadFiles, apSerialNumber, apProgramFlash, apVerifyFlash});
    bool requested = false;
    QTimer again;
    again.setInterval(0);
    QObject::connect(&again, &QTimer::timeout, [&] {
        if (requested || !window->SerialIncremented) return;
        requested = true;
        window->AutoProgramCommands->AutoProgramExecute();
    });
    again.start();

    Run();

    EXPECT_TRUE(requested);
    EXPECT_FALSE(LinesFrom(0).filter("Flash: Verification Failed").isEmpty());
    EXPECT_EQ(Serial(), 0x100u);
    EXPECT_EQ(window->Image(TMemory::Flash).GetValue(0x7FFF), 0x00);
    ExpectReleased();
}

TEST_F(AutoProgramSim, AFailedVerifyTakesTheSerialNumberBackAndTheNextRunReconnects) {
    RememberFlashFile();
    NumberFrom(0x100);
    // Without an erase the old zeros survive the programming.
    std::fill(TargetFlash().begin(), TargetFlash().end(), 0x00);
    Choose({apReloadFiles, apSerialNumber, apProgramFlash, apVerifyFlash, apRun});
    const int first = LinesBefore();

    Run();

    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_FALSE(LinesFrom(first).filter("Flash: Verification Failed").isEmpty()) << LinesFrom(first).join("\n").toStdString();
    EXPECT_TRUE(LinesFrom(first).filter("Run Mode").isEmpty());
    EXPECT_EQ(Serial(), 0x100u);
    EXPECT_EQ(window->Image(TMemory::Flash).GetValue(0x7FFF), 0x00);
    EXPECT_TRUE(window->ReconnectBeforeAutoProgram);
    ExpectReleased();

    Choose({apReloadFiles, apErase, apSerialNumber, apProgramFlash, apVerifyFlash});
    Run();

    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_FALSE(window->ReconnectBeforeAutoProgram);
    EXPECT_EQ(Serial(), 0x101u);
    EXPECT_EQ(TargetFlash()[0x7FFF], 0x01);
    EXPECT_TRUE(LastLine().startsWith("Auto Program: Complete (2 devices programmed this session - "));
}

TEST_F(AutoProgramSim, WithNothingChosenTheOptionsAreAskedAndTheRunDoesWhatWasChosen) {
    Choose({});
    SetFormLockBits(Classic(), "11111100", "");
    prompter.ExpectDialog([](QDialog& shown) {
        auto& dialog = dynamic_cast<TAutoProgramDialog&>(shown);
        EXPECT_EQ(dialog.SpeedLabel->text().left(13), "ISP Speed is ");
        dialog.Items->item(apLockBits)->setCheckState(Qt::Checked);
        return QDialog::Accepted;
    });

    Run();

    EXPECT_EQ(firmware->Target().LockByte(), 0xFC);
    EXPECT_TRUE(window->Settings->GetBool("AUTOPROGRAM", "13", false));
    EXPECT_TRUE(LastLine().startsWith("Auto Program: Complete (1 devices programmed this session - "));
}

// The fuses are written first and the target restarted, so the later steps work
// with the new fuses in effect.
TEST_F(AutoProgramSim, FusesFirstReconnectsAndTheRunGoesOn) {
    SetFormLowFuseBits(Classic(), "11100010");
    SetFormLockBits(Classic(), "11111100", "");
    Choose({apFusesFirst, apLockBits});
    const int first = LinesBefore();

    Run();

    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(firmware->Target().LowFuse(), 0xE2);
    EXPECT_EQ(firmware->Target().LockByte(), 0xFC);
    EXPECT_EQ(LinesFrom(first).filter("Fuses: Programmed/Verified").size(), 1);
    EXPECT_FALSE(window->Programmer->SpeedSearchPending);
    ExpectReleased();
}

// The memories of an ELF or combined file are reloaded from that file, whatever
// its name says.
TEST_F(AutoProgramSim, ACombinedFileIsReloadedWhateverItsName) {
    const auto path = dir.Path() / "BOARD.HEX";
    std::ofstream(path) << ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";
    prompter.ExpectFile(TScriptedPrompter::TKind::OpenFile, QString::fromStdString(path.string()));
    window->Action("LoadElf")->trigger();
    ASSERT_EQ(window->ElfFileName, path.string());
    // Edited since: the run must not program the edit.
    window->Image(TMemory::Flash).SetValue(0, 0xAA);
    Choose({apReloadFiles, apErase, apProgramFlash, apVerifyFlash});

    Run();

    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(window->Image(TMemory::Flash).GetValue(0), 0x00);
    EXPECT_EQ(TargetFlash()[0], 0x00);
    EXPECT_EQ(TargetFlash()[15], 0x0F);
}

TEST_F(AutoProgramSim, RunsThatStoppedCountTowardsTheDevicesProgrammed) {
    Choose({apProgramFlash});
    Run();
    Run();
    EXPECT_EQ(LastLine(), "Flash Buffer is Empty");
    Choose({apErase});
    Run();
    EXPECT_TRUE(LastLine().startsWith("Auto Program: Complete (3 devices programmed this session - "))
        << LastLine().toStdString();
}

// An abort confirmed between two steps is not lost to the next step's start: the
// run ends there, red, and no later step reaches the target.
TEST_F(AutoProgramSim, AnAbortConfirmedBetweenStepsEndsTheRun) {
    window->show();
    for (std::uint32_t a = 0; a < 16; ++a) window->Image(TMemory::EEPROM).SetValue(a, static_cast<std::uint8_t>(a));
    window->Image(TMemory::Flash).SetValue(0, 0x12);
    Choose({apErase, apProgramFlash, apVerifyFlash, apProgramEEPROM, apVerifyEEPROM});
    const struct {
        const char* Line;
        bool EepromProgrammed;
    } boundaries[] = {
        {"Erase: Complete", false},
        {"Flash: Programming Complete", false},
        {"Flash: Verify Complete", false},
        {"EEPROM: Programming Complete", true},
        {"EEPROM: Verify Complete", true},
    };
    for (const auto& boundary : boundaries) {
        SCOPED_TRACE(boundary.Line);
        std::fill(firmware->Target().Eeprom().begin(), firmware->Target().Eeprom().end(), 0xFF);
        const int first = LinesBefore();
        TAbortOperator abort(*window, prompter, boundary.Line);

        Run();

        ASSERT_TRUE(abort.Clicked());
        EXPECT_EQ(LastLine(), "Operation Cancelled by user") << LinesFrom(first).join("\n").toStdString();
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_TRUE(LinesFrom(first).filter("Auto Program: Complete").isEmpty());
        EXPECT_EQ(firmware->Target().Eeprom()[1] == 0x01, boundary.EepromProgrammed);
        EXPECT_FALSE(window->AbortRequested);
        ExpectReleased();
        EXPECT_TRUE(prompter.Done());
    }
}

// The total of a run is its own: the seconds of a run that was aborted do not
// count towards the next.
TEST_F(AutoProgramSim, TheTotalTimeAfterAnAbortedRunIsTheNextRunsOwn) {
    window->show();
    // A full image takes whole seconds to program.
    THexList& image = window->Image(TMemory::Flash);
    for (std::uint32_t a = 0; a < image.GetSize(); ++a) image.SetValue(a, static_cast<std::uint8_t>(a * 7 + 3));
    Choose({apErase, apProgramFlash, apVerifyFlash});
    const QRegularExpression time(" - (\\d\\d):(\\d\\d)$");
    const auto seconds = [&time](const QString& line) {
        const auto match = time.match(line);
        return match.hasMatch() ? match.captured(1).toInt() * 60 + match.captured(2).toInt() : 0;
    };
    int first = LinesBefore();
    {
        const auto abort = TAbortOperator::During(*window, prompter, "Flash: Verifying");
        Run();
        ASSERT_TRUE(abort->Clicked());
        ASSERT_EQ(LastLine(), "Operation Cancelled by user");
    }
    int aborted = 0;
    for (const QString& line : LinesFrom(first)) aborted += seconds(line);
    ASSERT_GT(aborted, 0) << "the aborted run must take whole seconds to show in a total";
    first = LinesBefore();

    Run();

    const QStringList lines = LinesFrom(first);
    ASSERT_TRUE(lines.back().startsWith("Auto Program: Complete")) << lines.join("\n").toStdString();
    int sum = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) sum += seconds(lines[i]);
    EXPECT_EQ(seconds(lines.back()), sum) << lines.join("\n").toStdString();
}

}  // namespace
}  // namespace telvari::test
