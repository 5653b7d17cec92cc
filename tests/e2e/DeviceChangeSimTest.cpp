#include <QByteArray>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <functional>

#include "core/Device.h"
#include "core/IniFile.h"
#include "core/UserRow.h"
#include "e2e/DeviceChangeSim.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "sim/firmware/LinkFirmware.h"
#include "sim/updi/UpdiFirmware.h"
#include "sim/updi/UpdiTarget.h"
#include "ui/commands/AvrToolchain.h"
#include "ui/window/QuickSearchForm.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

// Every route that changes the device ends in the same state: the editor shows
// the new device's factory fuses (datasheet values), whatever the programmer
// kept before; the caption names no file of the old device; the images are
// sized for the new device and cleared.
class DeviceChangeRoutes;

struct TRoute {
    const char* Name;
    const char* Target;
    std::function<void(DeviceChangeRoutes&)> Change;
    const char* Kind;
    const char* Device;
    const char* Fuses;
    const char* Title;  // empty: the ELF file's caption
    // The ISP speed the selection keeps for the device, where a rule sets one.
    int Speed = -1;
};

void PrintTo(const TRoute& route, std::ostream* os) { *os << route.Name; }

class DeviceChangeRoutes : public DeviceChangeSim, public ::testing::WithParamInterface<TRoute> {
public:
    using DeviceChangeSim::BuildSignatureElf;
    using DeviceChangeSim::ChooseIn;
    using DeviceChangeSim::QuickFind;
    using DeviceChangeSim::Trigger;
    TScriptedPrompter& Prompter() { return prompter; }
    TMainWindow& Window() { return *window; }
    std::string File(const char* name) const { return dir.File(name); }
    std::string Elf;
};

const char* const Atmega8Fuses = "Low Fuse: 0xE1, Ext Fuse: Nil, High Fuse: 0xD9, Lock Bits: 0xFF";

void LoadElf(DeviceChangeRoutes& t, const std::string& mmcu) {
    if (!HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    t.Elf = t.BuildSignatureElf(mmcu);
    ASSERT_FALSE(t.Elf.empty());
    t.Prompter().ExpectFile(TKind::OpenFile, QString::fromStdString(t.Elf));
    t.Prompter().Expect(TKind::YesNo, true);
    t.Trigger("LoadElf");
}

// A combined hex file with one Flash byte and the signature of its device.
void LoadCombined(DeviceChangeRoutes& t, const char* signatureRecord) {
    t.Elf = t.File("signature.hex");
    WriteBytes(t.Elf, std::string(":0100000055AA\r\n:02000004008476\r\n") + signatureRecord + "\r\n:00000001FF\r\n");
    t.Prompter().ExpectFile(TKind::OpenFile, QString::fromStdString(t.Elf));
    t.Prompter().Expect(TKind::YesNo, true);
    t.Trigger("LoadElf");
}

const TRoute Routes[] = {
    // The ATtiny2313 is given the slow speed 5; the connect then searches the
    // speed the target answers at.
    {"DeviceSelector", "ATtiny2313",
     [](auto& t) {
         t.Prompter().Expect(TKind::Message);
         t.ChooseIn(t.Window().DeviceSelector(), "ATtiny2313");
         EXPECT_EQ(t.Prompter().Shown.back().Text, "ISP speed has been changed to 0");
     },
     "MORVEX ISP", "ATtiny2313", "Low Fuse: 0x64, Ext Fuse: 0xFF, High Fuse: 0xDF, Lock Bits: 0xFF", "TELVARI", 5},
    // The kind's first device stands in for the ATmega328, which JTAG does not program.
    {"KindSelector", "ATmega32", [](auto& t) { t.ChooseIn(t.Window().HardwareSelector(), "MORVEX JTAG"); },
     "MORVEX JTAG", "ATmega32", "Low Fuse: 0xE1, Ext Fuse: Nil, High Fuse: 0x99, Lock Bits: 0xFF", "TELVARI"},
    {"QuickFindIsp", "ATmega8", [](auto& t) { t.QuickFind("ATmega8"); }, "MORVEX ISP", "ATmega8", Atmega8Fuses,
     "TELVARI"},
    {"QuickFindUpdi", "ATtiny1614", [](auto& t) { t.QuickFind("ATtiny1614"); }, "MORVEX UPDI", "ATtiny1614",
     "0x0000020000F6070000C5", "TELVARI"},
    {"QuickFindTpi", "ATtiny10", [](auto& t) { t.QuickFind("ATtiny10"); }, "MORVEX TPI", "ATtiny10",
     "Low Fuse: 0xFF, Ext Fuse: Nil, High Fuse: Nil, Lock Bits: 0xFF", "TELVARI"},
    {"QuickFindJtagMode", "ATmega128", [](auto& t) { t.QuickFind("ATmega128", true); }, "MORVEX JTAG", "ATmega128",
     "Low Fuse: 0xE1, Ext Fuse: 0xFD, High Fuse: 0x99, Lock Bits: 0xFF", "TELVARI"},
    {"SwapDialog", "ATtiny85",
     [](auto& t) {
         t.Prompter().ExpectSwap(true, false);
         t.Trigger("ResetIt");
     },
     "MORVEX ISP", "ATtiny85", "Low Fuse: 0x62, Ext Fuse: 0xFF, High Fuse: 0xDF, Lock Bits: 0xFF", "TELVARI"},
    {"Project", "ATmega8",
     [](auto& t) {
         const std::string project = t.File("change.prj");
         WriteBytes(project, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega8\r\n");
         t.Prompter().ExpectFile(TKind::OpenFile, QString::fromStdString(project));
         t.Trigger("LoadWorkSpace");
     },
     "MORVEX ISP", "ATmega8", Atmega8Fuses, "TELVARI - Project: change.prj"},
    {"ElfSignature", "ATmega8", [](auto& t) { LoadElf(t, "atmega8"); }, "MORVEX ISP", "ATmega8", Atmega8Fuses, ""},
    // No kind but TPI programs the ATtiny10.
    {"ElfSignatureTpi", "ATtiny10", [](auto& t) { LoadElf(t, "attiny10"); }, "MORVEX TPI", "ATtiny10",
     "Low Fuse: 0xFF, Ext Fuse: Nil, High Fuse: Nil, Lock Bits: 0xFF", ""},
    // A device that JTAG programs as well keeps the kind in use when that programs it.
    {"ElfSignatureJtagDevice", "ATmega128", [](auto& t) { LoadElf(t, "atmega128"); }, "MORVEX ISP", "ATmega128",
     "Low Fuse: 0xE1, Ext Fuse: 0xFD, High Fuse: 0x99, Lock Bits: 0xFF", ""},
    {"CombinedSignature", "ATmega8", [](auto& t) { LoadCombined(t, ":0300000007931E45"); }, "MORVEX ISP",
     "ATmega8", Atmega8Fuses, ""},
    {"CombinedSignatureUpdi", "ATtiny1614", [](auto& t) { LoadCombined(t, ":0300000022941E29"); }, "MORVEX UPDI",
     "ATtiny1614", "0x0000020000F6070000C5", ""},
};

TEST_P(DeviceChangeRoutes, EndsInTheNewDevicesOwnState) {
    const TRoute& route = GetParam();
    Attach(route.Target);
    KeepStaleFuses();
    window->Project->Flash.SetValue(0x200, 0x12);
    window->Project->EEPROM.SetValue(0, 0x12);
    window->ProjectFileName = "/w/b.prj";
    window->Project->Flash.FileName = "/w/a.hex";
    window->FlashTabShow();
    ASSERT_EQ(window->windowTitle(), "TELVARI - Flash: a.hex - Project: b.prj");

    route.Change(*this);
    if (IsSkipped()) return;

    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_FALSE(window->Busy());
    ASSERT_EQ(window->Programmer->HardwareName, route.Kind);
    ASSERT_EQ(window->Project->Device->Name, route.Device);
    EXPECT_EQ(window->DeviceSelector()->currentText().toStdString(), route.Device);
    EXPECT_EQ(EditorBytes(), route.Fuses);
    EXPECT_EQ(window->windowTitle().toStdString(),
              *route.Title ? route.Title : "TELVARI - ELF File: " + TMainWindow::ShortenText(Elf, 72));

    const TDevice& device = *window->Project->Device;
    const THexList& flash = window->Project->Flash;
    EXPECT_EQ(flash.GetSize(), static_cast<std::uint32_t>(device.FlashSize));
    EXPECT_EQ(flash.GetValue(0x200), 0xFF);
    // A device without EEPROM leaves that image as it was, behind its hidden page.
    if (device.EepromSize > 0) {
        EXPECT_EQ(window->Project->EEPROM.GetSize(), static_cast<std::uint32_t>(device.EepromSize));
        EXPECT_EQ(window->Project->EEPROM.GetValue(0), 0xFF);
    }
    EXPECT_EQ(window->Project->UserRow.GetSize(), route.Kind == std::string("MORVEX UPDI") ? UserRowSize(device) : 0u);
    if (route.Speed >= 0) {
        EXPECT_EQ(window->Settings->GetInt(route.Kind, "SCKSLOWDOWN", -1), route.Speed);
    }

    // The new device's programmer is open and its target connected: a command
    // reaches the chip.
    Trigger("ReadFuses");
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(window->StatusText.rfind("Fuses: Read ", 0), 0u) << window->StatusText;
}

INSTANTIATE_TEST_SUITE_P(Routes, DeviceChangeRoutes, ::testing::ValuesIn(Routes),
                         [](const ::testing::TestParamInfo<TRoute>& info) { return std::string(info.param.Name); });

// The firmware of the programmer, counting how often the host opens or resets it.
class TCountingFirmware final : public sim::TFirmwareModel {
public:
    explicit TCountingFirmware(std::shared_ptr<sim::TFirmwareModel> inner) : inner_(std::move(inner)) {}
    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        inner_->OnWrite(data, reply);
    }
    void OnReset() override {
        ++Resets;
        inner_->OnReset();
    }
    int Resets = 0;

private:
    std::shared_ptr<sim::TFirmwareModel> inner_;
};

// A project whose combined file names another device: the file changes the
// device in the middle of the load, and the project connects the new device's
// programmer at its end, as Reset does: once.
TEST_F(DeviceChangeSim, AProjectWhoseFileChangesTheDeviceConnectsItOnce) {
    auto counting = std::make_shared<TCountingFirmware>(sim::MakeLinkFirmware("ATmega8"));
    bus.Device(0).Firmware = counting;
    const std::string combined = dir.File("mega8.hex");
    WriteBytes(combined, ":0100000055AA\r\n:02000004008476\r\n:0300000007931E45\r\n:00000001FF\r\n");
    const std::string project = dir.File("mega8.prj");
    WriteBytes(project, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nELFFILENAME=" + combined + "\r\n");
    prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(project));
    prompter.Expect(TKind::YesNo, true);
    Trigger("LoadWorkSpace");
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    ASSERT_EQ(window->Project->Device->Name, "ATmega8");
    EXPECT_EQ(window->Project->Flash.GetValue(0), 0x55);
    const int projectResets = counting->Resets;

    counting->Resets = 0;
    Trigger("ResetIt");
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(projectResets, counting->Resets);
    Trigger("ReadFuses");
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
}

// A file's device whose target does not answer: the file is loaded, and the
// connect ends the load red as it ends a selection; Reset retries.
TEST_F(DeviceChangeSim, AFileWhoseDeviceDoesNotAnswerIsLoadedAndEndsRed) {
    auto isp = std::make_shared<sim::TIspFirmware>(sim::TargetSpecFromDevice(*DeviceList().FindByName("ATmega8")));
    isp->SetSelfPowered(true);
    isp->Target().SetAbsent(true);
    bus.Device(0).Firmware = isp;
    const std::string file = dir.File("mega8.hex");
    WriteBytes(file, ":0100000055AA\r\n:02000004008476\r\n:0300000007931E45\r\n:00000001FF\r\n");
    prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(file));
    prompter.Expect(TKind::YesNo, true);
    Trigger("LoadElf");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_EQ(window->StatusText, "Target device not responding, check power, leads & ISP speed in Setup: MORVEX ISP");
    EXPECT_FALSE(window->Busy());
    EXPECT_EQ(window->Project->Device->Name, "ATmega8");
    EXPECT_EQ(window->Project->Flash.GetValue(0), 0x55);
    EXPECT_EQ(window->ElfFileName, file);

    isp->Target().SetAbsent(false);
    Trigger("ResetIt");
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
}

// A device the programmer kind does not program is reported: offered as a swap
// it would fall back to the kind's first device, whose connect finds it again.
TEST_F(DeviceChangeSim, ADetectedDeviceOfAnotherKindIsReportedNotOffered) {
    Attach("ATtiny10");
    Trigger("ResetIt");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_EQ(window->StatusText, "ATtiny10 detected, not a device of this programmer kind: MORVEX ISP");
    EXPECT_EQ(window->HintLabel()->text(), "HINT: Select the programmer kind MORVEX TPI for this device");
    EXPECT_EQ(window->Project->Device->Name, "ATmega328");
    EXPECT_FALSE(window->Busy());

    QuickFind("ATtiny10");
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(window->Programmer->HardwareName, "MORVEX TPI");
    EXPECT_EQ(window->Programmer->LastSignature, "1E9003");
}

// Lock Device ticked and then taken back by a device change, by Defaults or by a
// combined file without a lock does not come back with a restart: the editor
// is unlocked and Program Fuses leaves the chip unlocked.
TEST_F(DeviceChangeSim, ALockTakenBackIsGoneAfterARestart) {
    using TUpdi = std::shared_ptr<sim::TUpdiFirmware>;
    const struct {
        const char* Way;
        std::function<TUpdi()> Untick;
        const char* Device;
    } ways[] = {
        {"device change",
         [this] {
             TUpdi updi = AttachUpdi("ATtiny3216");
             ChooseIn(window->DeviceSelector(), "ATtiny3216");
             return updi;
         },
         "ATtiny3216"},
        {"Defaults",
         [this] {
             PressUpdiEditorButton("Defaults");
             return TUpdi();
         },
         "ATtiny1614"},
        {"combined file without a lock",
         [this] {
             const std::string file = dir.File("flash only.hex");
             WriteBytes(file, ":0100000055AA\r\n:00000001FF\r\n");
             prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(file));
             Trigger("LoadElf");
             return TUpdi();
         },
         "ATtiny1614"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        TUpdi updi = AttachUpdi("ATtiny1614");
        QuickFind("ATtiny1614");
        ShowFuseTab();
        ClickCheckBox(LockBox());
        ASSERT_TRUE(LockBox()->isChecked());
        if (TUpdi other = way.Untick()) updi = other;
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        EXPECT_FALSE(LockBox()->isChecked());

        window->close();
        window.reset();
        ResetProgrammerGlobals();
        window = std::make_unique<TMainWindow>(prompter, dir.Path());
        window->RunCommand([this] { window->Initialize({}); });
        ASSERT_EQ(window->Project->Device->Name, way.Device);
        EXPECT_FALSE(LockBox()->isChecked());
        Trigger("ProgramFuses");
        EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        EXPECT_EQ(updi->Target().Fuses().at(UpdiLockFuse), UpdiUnlocked);
    }
}

// Defaults sets every byte the UPDI editor holds, and a project keeps what the
// editor shows: not a lock ticked before Defaults, nor the FUSE3 and reserved
// FUSE04 read from the chip before. The ATtiny3224 has FUSE04 reserved.
TEST_F(DeviceChangeSim, AUpdiProjectKeepsWhatTheEditorShows) {
    auto updi = AttachUpdi("ATtiny3224");
    QuickFind("ATtiny3224");
    updi->Target().Fuses().at(3) = 0x12;
    updi->Target().Fuses().at(4) = 0x34;
    Trigger("ReadFuses");
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    ASSERT_EQ(UpdiEditor()->FuseText(3), "12");
    ShowFuseTab();
    ClickCheckBox(LockBox());
    PressUpdiEditorButton("Defaults");
    EXPECT_FALSE(LockBox()->isChecked());
    const TUpdiFuseValues shown = UpdiRecord();
    EXPECT_EQ(shown[3], 0x00);
    EXPECT_EQ(shown[4], 0x00);
    EXPECT_EQ(shown[UpdiLockFuse], UpdiUnlocked);

    const std::string project = dir.File("tiny.prj");
    prompter.ExpectFile(TKind::SaveFile, QString::fromStdString(project));
    Trigger("SaveWorkspace");
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    const TIniFile ini = TIniFile::ReadFrom(project);
    for (std::size_t i = 0; i < UpdiFuseCount; ++i) {
        const std::string* saved = ini.Find("CONFIG", "FUSE" + std::to_string(i));
        ASSERT_NE(saved, nullptr) << i;
        EXPECT_EQ(*saved, std::to_string(shown[i])) << "FUSE" << i;
    }

    prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(project));
    Trigger("LoadWorkSpace");
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_FALSE(LockBox()->isChecked());
    EXPECT_EQ(UpdiRecord().Fuse, shown.Fuse);
}

}  // namespace
}  // namespace telvari::test
