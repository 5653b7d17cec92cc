#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <functional>
#include <set>

#include "app/AutoProgramOptions.h"
#include "core/Device.h"
#include "e2e/WindowSimFixture.h"
#include "programmers/jtag/AvrJtag.h"
#include "sim/jtag/JtagFirmware.h"
#include "sim/tpi/TpiFirmware.h"
#include "sim/tpi/TpiTargets.h"
#include "sim/updi/UpdiFirmware.h"
#include "sim/updi/UpdiTarget.h"
#include "ui/dialogs/AutoProgramDialog.h"

namespace telvari::test {
namespace {

using TMaker = std::function<std::shared_ptr<sim::TFirmwareModel>(const TDevice&)>;

// A powered target of the device behind the kind's simulated firmware.
template <typename TFirmware, auto Spec>
std::shared_ptr<sim::TFirmwareModel> Powered(const TDevice& device) {
    auto firmware = std::make_shared<TFirmware>(Spec(device));
    firmware->SetSelfPowered(true);
    return firmware;
}
const TMaker Isp = Powered<sim::TIspFirmware, sim::TargetSpecFromDevice>;
const TMaker Tpi = Powered<sim::TTpiFirmware, sim::TpiTargetSpecFromDevice>;
const TMaker Jtag = Powered<sim::TJtagFirmware, sim::JtagTargetSpecFromDevice>;
const TMaker Updi = Powered<sim::TUpdiFirmware, sim::UpdiTargetSpecFromDevice>;

// Auto-program options kept from work with another device, used with a device
// that lacks some of their steps: what the options dialog offers and what F5 runs
// must agree.
class AutoProgramStepsSim : public WindowSim {
protected:
    void TearDown() override {
        WindowSim::TearDown();
        ResetAVRJTAG();
    }
    // The operator picks the kind with the device's target on the bus.
    void Select(const char* kind, std::uint16_t mask, const std::string& deviceName, const TMaker& make) {
        if (window->Project->Device->Name == deviceName) return;
        bus.Device(0).Firmware = make(*DeviceList().FindByName(deviceName));
        // The kind connects with its first device and offers to swap to the one found.
        if (DeviceList().FirstForMode(mask)->Name != deviceName) prompter.ExpectSwap(true, false);
        window->HardwareSelector()->setCurrentText(kind);
        emit window->HardwareSelector()->activated(window->HardwareSelector()->currentIndex());
        ASSERT_EQ(window->Project->Device->Name, deviceName);
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << LastLine().toStdString();
    }
    void Store(const std::set<int>& items) {
        for (int i = 0; i < AutoProgramItemCount; ++i)
            window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), items.contains(i), 1);
        window->Settings->SetValue("PROJECT", "Version", 2, 1);
    }
};

TEST_F(AutoProgramStepsSim, StepsTheDeviceLacksAreNeitherOfferedNorRun) {
    // What each device lacks, by its data sheet: the User Row and the Boot Row
    // belong to UPDI devices, and of those only some have a Boot Row; UPDI
    // devices keep their lock in a fuse and calibrate their oscillator themselves;
    // the ATtiny10 has no EEPROM.
    const struct {
        const char* Kind;
        std::uint16_t Mask;
        const char* Device;
        TMaker Make;
        std::set<int> NotOffered;
        std::set<int> NotRun;
    } cases[] = {
        {"MORVEX ISP", 4, "ATmega328", Isp, {apUserRow, apBootRow}, {}},
        {"MORVEX TPI", 1024, "ATtiny10", Tpi, {apUserRow, apBootRow}, {apReadEEPROM, apProgramEEPROM, apVerifyEEPROM}},
        {"MORVEX JTAG", 1, "ATmega128", Jtag, {apUserRow, apBootRow}, {}},
        {"MORVEX UPDI", 256, "ATtiny1614", Updi, {apCalibration, apBootRow, apLockBits}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Device);
        Select(c.Kind, c.Mask, c.Device, c.Make);
        std::set<int> lacking = c.NotOffered;
        lacking.insert(c.NotRun.begin(), c.NotRun.end());
        // Something to program, so that a step that does run has no empty image to stop at.
        for (const TMemory memory : {TMemory::Flash, TMemory::EEPROM, TMemory::UserRow, TMemory::BootRow})
            if (window->Image(memory).GetSize() > 0) window->Image(memory).SetValue(0, 0x12);

        // Offered: by the options command.
        Store(lacking);
        prompter.ExpectDialog([&c](QDialog& shown) {
            auto& dialog = dynamic_cast<TAutoProgramDialog&>(shown);
            for (int i = 0; i < AutoProgramItemCount; ++i) {
                const bool offered = !c.NotOffered.contains(i);
                EXPECT_EQ(dialog.ItemEnabled(i), offered) << "item " << i;
                if (!offered) EXPECT_EQ(dialog.Items->item(i)->checkState(), Qt::Unchecked) << "item " << i;
            }
            return QDialog::Rejected;
        });
        window->Action("AutoProgramOptions")->trigger();
        EXPECT_TRUE(prompter.Done());

        // Run: the stored options name only steps the device lacks, so the run has
        // nothing to do.
        Store(lacking);
        const int first = window->StatusList()->count();
        window->Action("AutoProgram")->trigger();
        const QStringList lines = LinesFrom(first);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), "Auto Programming Device");
        EXPECT_TRUE(lines.back().startsWith("Auto Program: Complete (")) << lines.join("\n").toStdString();
        EXPECT_EQ(lines.size(), 2) << lines.join("\n").toStdString();
    }
}

}  // namespace
}  // namespace telvari::test
