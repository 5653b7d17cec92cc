#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <functional>
#include <string>

#include "app/AutoProgramOptions.h"
#include "core/Device.h"
#include "e2e/PlugAndProgSim.h"
#include "e2e/WindowSimFixture.h"
#include "programmers/jtag/AvrJtag.h"
#include "sim/firmware/LinkFirmware.h"
#include "sim/tpi/TpiFirmware.h"
#include "sim/tpi/TpiTargets.h"
#include "sim/updi/UpdiFirmware.h"
#include "sim/updi/UpdiTarget.h"
#include "ui/commands/AvrToolchain.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

// The steps of every run here: the EEPROM steps stay checked whatever device the
// file brings.
void StoreSteps(TMainWindow& window) {
    for (int i = 0; i < AutoProgramItemCount; ++i) window.Settings->SetValue("AUTOPROGRAM", std::to_string(i), false, 1);
    for (const int item : {apReloadFiles, apErase, apProgramFlash, apVerifyFlash, apProgramEEPROM, apVerifyEEPROM})
        window.Settings->SetValue("AUTOPROGRAM", std::to_string(item), true, 1);
    window.Settings->SetValue("PROJECT", "Version", 2, 1);
}

// The ELF file of an idle program for the device, with its signature and the
// EEPROM data given.
std::string SignatureElf(const TempDir& dir, const std::string& mmcu, const std::string& eeprom = "") {
    return BuildAvrElf(dir, mmcu + ".elf", "#include <avr/signature.h>\n" + eeprom + AvrIdleMain, mmcu);
}

// The operator loads the file and keeps the selected device when asked; F5 or F8
// then reloads it, and that time the operator changes to the file's device.
void LoadKeepingTheDevice(TMainWindow& window, TScriptedPrompter& prompter, const std::string& file) {
    prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(file));
    prompter.Expect(TKind::YesNo, false);
    window.Action("LoadElf")->trigger();
    ASSERT_EQ(window.ElfFileName, file);
}

class AutoProgramDeviceChange;

// A file whose device the reload changes to, with the target of that device on
// the bus: what the run must leave on it.
struct TRunChange {
    const char* Name;
    const char* Device;
    const char* Kind;
    // Puts the file's device on the bus, selects the kind the run begins with and
    // returns the file; empty when it could not be made.
    std::function<std::string(AutoProgramDeviceChange&)> Prepare;
    bool NeedsToolchain = true;
    std::function<void(AutoProgramDeviceChange&)> CheckTarget = [](AutoProgramDeviceChange&) {};
};

void PrintTo(const TRunChange& change, std::ostream* os) { *os << change.Name; }

// Auto program on the simulated programmer, started on the ATmega328 with the
// board of another device on the bus: the View menu's signature check is off.
class AutoProgramDeviceChange : public ElfWindowSim, public ::testing::WithParamInterface<TRunChange> {
public:
    void SetUp() override {
        ElfWindowSim::SetUp();
        window->Action("SignatureCheck1")->trigger();
        ASSERT_TRUE(window->DontAskAgain);
    }
    void TearDown() override {
        ElfWindowSim::TearDown();
        ResetAVRJTAG();
    }
    // The one programmer of every kind, with a board of the device, which the
    // operator connects with Reset.
    void Attach(const std::string& device) {
        bus.Device(0).Firmware = sim::MakeLinkFirmware(device);
        window->Action("ResetIt")->trigger();
    }
    void AttachUpdi(const std::string& device) {
        updi = std::make_shared<sim::TUpdiFirmware>(sim::UpdiTargetSpecFromDevice(*DeviceList().FindByName(device)));
        updi->SetSelfPowered(true);
        bus.Device(0).Firmware = updi;
    }
    void ChooseKind(const char* kind) {
        window->HardwareSelector()->setCurrentText(kind);
        emit window->HardwareSelector()->activated(window->HardwareSelector()->currentIndex());
        ASSERT_EQ(window->Programmer->HardwareName, kind);
    }
    std::string File(const char* name) const { return dir.File(name); }
    const TempDir& Dir() const { return dir; }

    std::shared_ptr<sim::TUpdiFirmware> updi;
};

const TRunChange RunChanges[] = {
    // The end of the run takes the JTAG link out of its programming mode, through
    // the programmer in use then: the run begins on the JTAG kind, which the
    // change keeps, as it programs the file's device.
    {"ElfForJtag", "ATmega128", "MORVEX JTAG",
     [](AutoProgramDeviceChange& t) {
         t.Attach("ATmega128");
         t.ChooseKind("MORVEX JTAG");
         return SignatureElf(t.Dir(), "atmega128",
                             "__attribute__((section(\".eeprom\"))) unsigned char ee[2] = {0x5A, 0xA5};\n");
     }},
    // The ATtiny10 has no EEPROM: the EEPROM steps are passed over.
    {"ElfForTpiWithoutEeprom", "ATtiny10", "MORVEX TPI",
     [](AutoProgramDeviceChange& t) {
         t.Attach("ATtiny10");
         return SignatureElf(t.Dir(), "attiny10");
     }},
    // A run works on a locked device, on the new device's as well: its programmer
    // connects it for the run. Flash 55 AA, EEPROM 5A and the ATtiny3216's
    // signature 1E 95 21, stored last byte first.
    {"CombinedForLockedUpdi", "ATtiny3216", "MORVEX UPDI",
     [](AutoProgramDeviceChange& t) {
         t.AttachUpdi("ATtiny3216");
         t.ChooseKind("MORVEX UPDI");
         const std::string file = t.File("tiny3216.hex");
         WriteBytes(file, ":0200000055AAFF\r\n:02000004008179\r\n:010000005AA5\r\n"
                          ":02000004008476\r\n:0300000021951E29\r\n:00000001FF\r\n");
         t.updi->Target().Lock();
         return file;
     },
     false,
     [](AutoProgramDeviceChange& t) {
         EXPECT_FALSE(t.updi->Target().Locked());
         EXPECT_EQ(t.updi->Target().Flash()[0], 0x55);
         EXPECT_EQ(t.updi->Target().Flash()[1], 0xAA);
         EXPECT_EQ(t.updi->Target().Eeprom()[0], 0x5A);
     }},
};

TEST_P(AutoProgramDeviceChange, TheRunGoesOnWithTheNewDevicesProgrammer) {
    const TRunChange& change = GetParam();
    if (change.NeedsToolchain && !HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    const std::string file = change.Prepare(*this);
    ASSERT_FALSE(file.empty());
    ASSERT_NE(window->Project->Device->Name, change.Device);
    LoadKeepingTheDevice(*window, prompter, file);
    StoreSteps(*window);
    const int first = window->StatusList()->count();

    prompter.Expect(TKind::YesNo, true);
    window->Action("AutoProgram")->trigger();

    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    const QStringList lines = LinesFrom(first);
    EXPECT_EQ(lines.filter("Device Changed to " + QString(change.Device)).size(), 1) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.filter("Flash: Verify Complete").size(), 1) << lines.join("\n").toStdString();
    EXPECT_TRUE(LastLine().startsWith("Auto Program: Complete (1 devices programmed this session"))
        << lines.join("\n").toStdString();
    EXPECT_EQ(window->Programmer->HardwareName, change.Kind);
    EXPECT_EQ(window->Project->Device->Name, change.Device);
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(window->SessionHeld);
    EXPECT_FALSE(window->AutoProgramRunning);
    EXPECT_FALSE(window->Programmer->InAutoProgram);
    EXPECT_FALSE(window->Programmer->AllowLocked);
    change.CheckTarget(*this);
}

INSTANTIATE_TEST_SUITE_P(Files, AutoProgramDeviceChange, ::testing::ValuesIn(RunChanges),
                         [](const ::testing::TestParamInfo<TRunChange>& info) { return std::string(info.param.Name); });

// Plug-and-program on the simulated programmer, with the ELF loader's temporary
// files in the test's folder.
class PlugAndProgDeviceChange : public PlugAndProgSim {
protected:
    void SetUp() override {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data home")));
        PlugAndProgSim::SetUp();
    }
    void TearDown() override {
        PlugAndProgSim::TearDown();
        qunsetenv("XDG_DATA_HOME");
    }
};

// A board whose file's reload changes the device is programmed as that device:
// the ATtiny10 has no EEPROM, so the EEPROM steps are passed over.
TEST_F(PlugAndProgDeviceChange, TheBoardIsProgrammedAsTheDeviceTheReloadChangedTo) {
    if (!HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    const std::string elf = SignatureElf(dir, "attiny10");
    ASSERT_FALSE(elf.empty());
    auto tpi = std::make_shared<sim::TTpiFirmware>(sim::TpiTargetSpecFromDevice(*DeviceList().FindByName("ATtiny10")));
    bus.Device(0).Firmware = tpi;
    power = [tpi](bool on) { tpi->SetSelfPowered(on); };
    window->Action("SignatureCheck1")->trigger();
    LoadKeepingTheDevice(*window, prompter, elf);
    StoreSteps(*window);
    const int first = window->StatusList()->count();

    prompter.Expect(TKind::YesNo, true);
    Run(1);

    const QStringList lines = LinesFrom(first);
    EXPECT_EQ(lines.filter("Auto Program: Complete (1 devices programmed this session").size(), 1)
        << lines.join("\n").toStdString();
    EXPECT_EQ(LastLine(), "Plug and Prog: Aborted");
    EXPECT_EQ(window->Programmer->HardwareName, "MORVEX TPI");
    EXPECT_EQ(window->Project->Device->Name, "ATtiny10");
    const THexList& image = window->Image(TMemory::Flash);
    ASSERT_GT(image.GetLastUsedAddress(), 0);
    for (std::int32_t i = 0; i <= image.GetLastUsedAddress(); ++i)
        ASSERT_EQ(tpi->Target().Flash()[static_cast<std::size_t>(i)], image.GetValue(static_cast<std::uint32_t>(i)))
            << "Flash byte " << i;
}

}  // namespace
}  // namespace telvari::test
