#include <QAction>
#include <QListWidget>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/SerialNumbering.h"
#include "core/TextHelpers.h"
#include "e2e/KindRunSim.h"
#include "fuses/UpdiFuseTexts.h"
#include "ui/dialogs/SerialNum.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

// A SYSCFG0 (FUSE5) value of one UPDI family and whether it takes UPDI off its
// pin. The bits are those of the current avr-libc io headers (avrdudes/avr-libc,
// include/avr/io*.h: FUSE_SYSCFG0_DEFAULT and the SYSCFG0 groups):
//
// | family      | header          | pin field                 | values                          | default |
// |-------------|-----------------|---------------------------|---------------------------------|---------|
// | tinyAVR 0/1 | iotn404/1614.h  | RSTPINCFG, bits 3:2       | 0 GPIO, 1 UPDI, 2 RST           | 0xF6    |
// | tinyAVR 2   | iotn1624.h      | RSTPINCFG, bits 3:2       | 0 GPIO, 1 UPDI, 2 RST, 3 PDIRST | 0xF6    |
// | megaAVR 0   | iom4809.h       | RSTPINCFG, bit 3          | 0 GPIO, 1 RST (UPDI pin apart)  | 0xF6    |
// | AVR DA, DB  | ioavr128da48.h, | RSTPINCFG, bits 3:2       | 0 GPIO, 2 RST (UPDI pin apart)  | 0xC0    |
// |             | ioavr128db48.h  |                           |                                 |         |
// | AVR DD      | ioavr64dd32.h   | UPDIPINCFG, bit 4         | 0 GPIO, 1 UPDI                  | 0xD0    |
// | AVR EA, EB  | ioavr64ea48.h,  | UPDIPINCFG, bit 4         | 0 GPIO, 1 UPDI                  | 0xD0    |
// |             | ioavr16eb32.h   |                           |                                 |         |
//
// PDIRST reads "PDI on PDI pad, reset on alternative reset pad": UPDI keeps its pin.
struct TFamilyPin {
    const char* Family;
    const char* Device;
    std::uint8_t System;
    // The question the setting is asked about; none where UPDI keeps its pin.
    const char* Question;
};

void PrintTo(const TFamilyPin& pin, std::ostream* os) { *os << pin.Family; }

const TFamilyPin FamilyPins[] = {
    {"TinyAvr0Reset", "ATtiny404", 0xFA, LeaveUpdiQuestion},
    {"TinyAvr1Gpio", "ATtiny1614", 0xF2, LeaveUpdiQuestion},
    {"TinyAvr1Reset", "ATtiny1614", 0xFA, LeaveUpdiQuestion},
    {"TinyAvr2Reset", "ATtiny1624", 0xFA, LeaveUpdiQuestion},
    {"TinyAvr2ResetMoved", "ATtiny1624", 0xFE, nullptr},
    {"MegaAvr0Reset", "ATmega4809", 0xFE, nullptr},
    {"AvrDaReset", "AVR128DA48", 0xC8, nullptr},
    {"AvrDbReset", "AVR128DB48", 0xC8, nullptr},
    {"AvrDdGpio", "AVR64DD32", 0xC0, UpdiToGpioQuestion},
    {"AvrEaGpio", "AVR64EA48", 0xC0, UpdiToGpioQuestion},
    {"AvrEbGpio", "AVR16EB32", 0xC0, UpdiToGpioQuestion},
};

// The steps of the board in question: the serial number goes to the EEPROM
// before the fuses are programmed.
const std::set<int> BoardSteps = {apErase, apSerialNumber, apProgramFlash, apProgramEEPROM, apProgramFuses};
constexpr std::uint32_t FirstSerial = 0x7000;

// F5 and F8 with a project whose UPDI pin setting the operator has not seen: it
// came with the project file, as it comes from a colleague.
class UpdiPinRunSim : public KindRunSim {
protected:
    TDeviceOnBus OnBus(const char* device) const { return {"MORVEX UPDI", ModeUpdi, device, Updi}; }
    void OpenProject(const char* device, std::uint8_t system) {
        const std::string project = dir.File("board.prj");
        WriteBytes(project, std::string("[CONFIG]\r\nHARDWARE=MORVEX UPDI\r\nDEVICE=") + device +
                                "\r\nFUSE5=" + std::to_string(system) + "\r\n");
        prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(project));
        window->Action("LoadWorkSpace")->trigger();
        ASSERT_EQ(window->Project->Device->Name, device);
        for (const TMemory memory : {TMemory::Flash, TMemory::EEPROM})
            for (std::uint32_t i = 0; i < 16; ++i)
                window->Image(memory).SetValue(i, static_cast<std::uint8_t>(0x30 + i));
        window->SerialNum->SetValues({FirstSerial, 0x10, snEeprom, 0});
    }
    std::uint32_t Serial() const { return window->SerialNum->Values().CurrentSerial; }
    static sim::TUpdiTarget& Chip(const TTarget& board) {
        return dynamic_cast<sim::TUpdiFirmware&>(*board.Firmware).Target();
    }
    // The questions shown since the count given.
    std::vector<TScriptedPrompter::TShown> ShownFrom(std::size_t first) const {
        return {prompter.Shown.begin() + static_cast<std::ptrdiff_t>(first), prompter.Shown.end()};
    }
};

class UpdiPinOfEveryFamily : public UpdiPinRunSim,
                             public ::testing::WithParamInterface<std::tuple<TFamilyPin, bool>> {};

// A setting that takes UPDI off its pin is asked about before the first board is
// touched, with No as the box's default. No leaves the board as it was and gives
// no serial number; Yes is asked once, and every board gets the setting.
TEST_P(UpdiPinOfEveryFamily, IsAskedForBeforeTheFirstBoard) {
    const auto& [pin, plugAndProg] = GetParam();
    const char* prefix = plugAndProg ? "Plug and Prog: " : "Auto Program: ";
    Select(OnBus(pin.Device));
    OpenProject(pin.Device, pin.System);
    Store(BoardSteps);
    const TTarget board = ChangeBoard(OnBus(pin.Device), pin.Device);
    const std::vector<std::uint8_t> before = board.State();
    ASSERT_NE(Chip(board).Fuses().at(5), pin.System) << "the board must not hold the setting already";

    if (pin.Question) {
        prompter.Expect(TKind::YesNo, false);
        const std::size_t shown = prompter.Shown.size();
        const int first = window->StatusList()->count();

        StartRun(plugAndProg);

        const QStringList lines = LinesFrom(first);
        const std::string log = lines.join("\n").toStdString();
        const auto questions = ShownFrom(shown);
        ASSERT_EQ(questions.size(), 1u) << log;
        EXPECT_EQ(questions[0].Text.toStdString(), pin.Question);
        EXPECT_EQ(questions[0].Default, TDefaultButton::No) << "Enter must keep the UPDI pin";
        EXPECT_EQ(LastLine().toStdString(), std::string(prefix) + "UPDI pin setting not confirmed") << log;
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_TRUE(lines.filter("Complete").isEmpty()) << log;
        // Plug-and-program asks before it waits for a board.
        if (plugAndProg) EXPECT_TRUE(lines.filter("Auto Programming Device").isEmpty()) << log;
        EXPECT_EQ(board.State(), before) << "the board was touched";
        EXPECT_EQ(Serial(), FirstSerial);
        EXPECT_FALSE(window->Busy());
        EXPECT_FALSE(Form().isVisible());
        prompter.Expect(TKind::YesNo, true);
    }

    const std::size_t shown = prompter.Shown.size();
    const int first = window->StatusList()->count();
    const int boards = plugAndProg ? 2 : 1;

    StartRun(plugAndProg, boards);

    const QStringList lines = LinesFrom(first);
    const std::string log = lines.join("\n").toStdString();
    EXPECT_EQ(ShownFrom(shown).size(), pin.Question ? 1u : 0u) << log;
    EXPECT_EQ(lines.filter("Auto Program: Complete (").size(), boards) << log;
    EXPECT_EQ(Chip(board).Fuses().at(5), pin.System);
    EXPECT_EQ(Serial(), FirstSerial + static_cast<std::uint32_t>(boards));
    EXPECT_TRUE(prompter.Done());
}

INSTANTIATE_TEST_SUITE_P(FamiliesAndModes, UpdiPinOfEveryFamily,
                         ::testing::Combine(::testing::ValuesIn(FamilyPins), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Family) +
                                    (std::get<1>(info.param) ? "_PlugAndProg" : "_AutoProgram");
                         });

// Every way a run comes to program the fuses asks before the board is touched:
// the fuses programmed first or last, steps stored or chosen in the options the
// run shows when none are stored.
TEST_F(UpdiPinRunSim, EveryRouteToTheFusesAsksBeforeTheBoardIsTouched) {
    const struct {
        const char* Name;
        bool PlugAndProg;
        int FuseStep;
        bool ChosenInOptions;
    } routes[] = {
        {"F5, fuses first", false, apFusesFirst, false},
        {"F5, fuses chosen in the options", false, apProgramFuses, true},
        {"F8, fuses first", true, apFusesFirst, false},
        {"F8, fuses chosen in the options", true, apProgramFuses, true},
    };
    const char* device = "ATtiny1614";
    Select(OnBus(device));
    OpenProject(device, 0xFA);
    for (const auto& route : routes) {
        SCOPED_TRACE(route.Name);
        StoreOrChoose({apErase, apSerialNumber, apProgramFlash, apProgramEEPROM, route.FuseStep},
                      route.ChosenInOptions);
        prompter.Expect(TKind::YesNo, false);
        const TTarget board = ChangeBoard(OnBus(device), device);
        const std::vector<std::uint8_t> before = board.State();
        const int first = window->StatusList()->count();

        StartRun(route.PlugAndProg);

        const QStringList lines = LinesFrom(first);
        EXPECT_TRUE(prompter.Done()) << lines.join("\n").toStdString();
        EXPECT_EQ(prompter.Shown.back().Text.toStdString(), LeaveUpdiQuestion);
        EXPECT_EQ(prompter.Shown.back().Default, TDefaultButton::No);
        EXPECT_TRUE(LastLine().endsWith("UPDI pin setting not confirmed")) << lines.join("\n").toStdString();
        EXPECT_EQ(board.State(), before) << "the board was touched";
        EXPECT_EQ(Serial(), FirstSerial);
        EXPECT_FALSE(Form().isVisible());
    }
}

}  // namespace
}  // namespace telvari::test
