#include <QAction>
#include <QListWidget>
#include <string>
#include <vector>

#include "core/Device.h"
#include "e2e/KindRunSim.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

// A board of another device of the kind than the one selected, found during a
// run and named by the operator in the swap question.
struct TSwapCase {
    const char* Name;
    TDeviceOnBus Selected;
    const char* OnCable;
};

void PrintTo(const TSwapCase& c, std::ostream* os) { *os << c.Name; }

const TSwapCase SwapCases[] = {
    {"Isp", Atmega328, "ATmega8"},
    {"Jtag", Atmega128, "ATmega64"},
    {"Tpi", Attiny10, "ATtiny9"},
    {"Updi", Attiny1614, "ATtiny1616"},
};

class SwapDuringRun : public KindRunSim, public ::testing::WithParamInterface<TSwapCase> {
protected:
    // The selected device with a run's worth of work: Flash data and every step
    // that writes the chip.
    void SetUpRun() {
        const TSwapCase& c = GetParam();
        Select(c.Selected);
        for (std::uint32_t i = 0; i < 64; ++i) window->Image(TMemory::Flash).SetValue(i, static_cast<std::uint8_t>(i));
        Store({apErase, apProgramFlash, apVerifyFlash, apProgramFuses, apLockBits});
        board = ChangeBoard(c.Selected, c.OnCable);
        first = window->StatusList()->count();
    }
    // The operator answers Yes; what the chip holds then is what it must hold at the end.
    void AnswerYes() {
        prompter.ExpectSwap(true, false, [this] {
            atQuestion = board.State();
            asked = true;
        });
    }
    void ExpectNothingWrittenAfterYes() {
        const QStringList lines = LinesFrom(first);
        ASSERT_TRUE(asked) << lines.join("\n").toStdString();
        EXPECT_EQ(board.State(), atQuestion) << "written after the operator named the chip";
        EXPECT_TRUE(lines.filter("Auto Program: Complete").isEmpty()) << lines.join("\n").toStdString();
        // The device changes once the run is over.
        EXPECT_EQ(window->Project->Device->Name, GetParam().OnCable);
        EXPECT_EQ(window->Programmer->HardwareName, GetParam().Selected.Kind);
        EXPECT_EQ(LastLine().toStdString().rfind(std::string("ISP Initialized; Detected Device: ") +
                                                     GetParam().OnCable + " with Signature: ",
                                                 0),
                  0u)
            << lines.join("\n").toStdString();
        EXPECT_FALSE(window->Busy());
        EXPECT_FALSE(window->SessionHeld);
        EXPECT_FALSE(window->AutoProgramRunning);
        EXPECT_FALSE(window->Programmer->InAutoProgram);
    }

    TTarget board;
    std::vector<std::uint8_t> atQuestion;
    bool asked = false;
    int first = 0;
};

// F5 asks when it connects, before its first step: the chip keeps what it held.
TEST_P(SwapDuringRun, AutoProgramWritesNothingOnceTheChipIsNamedAnother) {
    SetUpRun();
    const std::vector<std::uint8_t> before = board.State();
    AnswerYes();

    StartRun(false);

    ExpectNothingWrittenAfterYes();
    EXPECT_EQ(board.State(), before);
}

// F8 asks at the first step that connects; from the answer on, nothing reaches
// the board as the selected device, and the mode ends saying what it found.
TEST_P(SwapDuringRun, PlugAndProgWritesNothingOnceTheChipIsNamedAnother) {
    SetUpRun();
    AnswerYes();

    StartRun(true);

    ExpectNothingWrittenAfterYes();
    EXPECT_EQ(LinesFrom(first).filter(QString("Plug and Prog: ") + GetParam().OnCable + " detected").size(), 1)
        << LinesFrom(first).join("\n").toStdString();
}

// A combined file whose Flash holds the two bytes given, made for the device of
// the signature record ("last byte first").
std::string CombinedFile(const char* flashRecord, const char* signatureRecord) {
    return std::string(flashRecord) + "\r\n:02000004008476\r\n" + signatureRecord + "\r\n:00000001FF\r\n";
}

// The file was made anew for another device, whose board is on the cable: the
// swap the operator accepted at the first connect is what the reload does, and
// once it has, nothing is left to swap; the file stays the run's file.
using SwapInRunSim = KindRunSim;

TEST_F(SwapInRunSim, AReloadThatChangedToTheDeviceFoundLeavesNothingToSwap) {
    Select({"MORVEX UPDI", ModeUpdi, "AVR128DA48", Updi});
    const std::string file = dir.File("board.hex");
    WriteBytes(file, CombinedFile(":02000000A55AFF", ":0300000008971E40"));
    prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(file));
    window->Action("LoadElf")->trigger();
    ASSERT_EQ(window->ElfFileName, file);
    Store({apReloadFiles, apErase, apProgramFlash, apVerifyFlash, apProgramFuses});

    WriteBytes(file, CombinedFile(":0200000055AAFF", ":0300000022941E29"));
    const TTarget board = ChangeBoard(Attiny1614, "ATtiny1614");
    prompter.ExpectSwap(true, false);
    // The reload asks whether to change to the file's device.
    prompter.Expect(TKind::YesNo, true);
    int first = window->StatusList()->count();
    Press(Qt::Key_F5);

    EXPECT_TRUE(LastLine().startsWith("Auto Program: Complete (1 devices"))
        << LinesFrom(first).join("\n").toStdString();
    EXPECT_EQ(window->Project->Device->Name, "ATtiny1614");
    EXPECT_EQ(window->ElfFileName, file);
    EXPECT_EQ(board.State()[0], 0x55);
    EXPECT_EQ(board.State()[1], 0xAA);

    // The next board is programmed from the same file without a question.
    first = window->StatusList()->count();
    Press(Qt::Key_F5);
    EXPECT_TRUE(LastLine().startsWith("Auto Program: Complete (2 devices"))
        << LinesFrom(first).join("\n").toStdString();
    EXPECT_TRUE(LinesFrom(first).filter("File Reloading").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SwapDuringRun, ::testing::ValuesIn(SwapCases),
                         [](const ::testing::TestParamInfo<TSwapCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace telvari::test
