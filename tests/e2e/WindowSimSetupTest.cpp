#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "core/Device.h"
#include "e2e/WindowSimFixture.h"
#include "programmers/jtag/AvrJtag.h"
#include "sim/jtag/JtagFirmware.h"
#include "sim/tpi/TpiFirmware.h"
#include "sim/tpi/TpiTargets.h"
#include "sim/updi/UpdiFirmware.h"
#include "sim/updi/UpdiTarget.h"
#include "ui/dialogs/IspSetupDialog.h"
#include "ui/dialogs/UpdiSetupDialog.h"
#include "ui/dialogs/UsbParametersDialog.h"
#include "ui/hexview/HexEdit.h"
#include "ui/window/WindowHost.h"

namespace telvari::test {
namespace {

// The window switched to another programmer kind, whose firmware now runs in the
// simulated programmer with a target of the kind's first device.
class WindowSimKind : public WindowSim {
protected:
    void TearDown() override {
        WindowSim::TearDown();
        ResetAVRJTAG();
    }
    const TDevice& Switch(const char* kind, std::uint16_t mask, std::shared_ptr<sim::TFirmwareModel> (*make)(const TDevice&)) {
        const TDevice& device = *DeviceList().FirstForMode(mask);
        bus.Device(0).Firmware = make(device);
        window->HardwareSelector()->setCurrentText(kind);
        emit window->HardwareSelector()->activated(window->HardwareSelector()->currentIndex());
        EXPECT_EQ(window->LampName(), "greenled1.jpg") << LastLine().toStdString();
        return device;
    }
    static std::shared_ptr<sim::TFirmwareModel> Tpi(const TDevice& device) {
        auto firmware = std::make_shared<sim::TTpiFirmware>(sim::TpiTargetSpecFromDevice(device));
        firmware->SetSelfPowered(true);
        return firmware;
    }
    static std::shared_ptr<sim::TFirmwareModel> Updi(const TDevice& device) {
        auto firmware = std::make_shared<sim::TUpdiFirmware>(sim::UpdiTargetSpecFromDevice(device));
        firmware->SetSelfPowered(true);
        return firmware;
    }
    static std::shared_ptr<sim::TFirmwareModel> Jtag(const TDevice& device) {
        auto firmware = std::make_shared<sim::TJtagFirmware>(sim::JtagTargetSpecFromDevice(device));
        firmware->SetSelfPowered(true);
        return firmware;
    }
};

TEST_F(WindowSim, SpeedChosenInSetupReachesTheProgrammersClock) {
    ProgrammerGlobals().SckSlowdown = 2;
    int shownSpeed = -1;
    QString shownProgrammer;
    prompter.ExpectDialog([&](QDialog& shown) {
        auto& dialog = static_cast<Tfbrenlow&>(shown);
        shownSpeed = dialog.scksel->currentIndex();
        shownProgrammer = dialog.Label2->text();
        // A chosen speed holds only once the search for the fastest is off.
        dialog.AutoSpeed1->setChecked(false);
        EXPECT_TRUE(dialog.scksel->isEnabled());
        dialog.scksel->setCurrentIndex(6);
        return QDialog::Accepted;
    });
    window->Action("ProgrammerOptions")->trigger();
    EXPECT_EQ(shownSpeed, 2);
    EXPECT_EQ(shownProgrammer, "QT000001");
    EXPECT_EQ(ProgrammerGlobals().SckSlowdown, 6);
    EXPECT_EQ(window->Settings->GetInt("MORVEX ISP", "SCKSLOWDOWN", -1), 6);
    EXPECT_TRUE(LastLine().startsWith("ISP Initialized; Detected Device: ATmega328")) << LastLine().toStdString();
    EXPECT_FALSE(window->Busy());
    // The reconnect after the setup sent speed 6 as its clock factor.
    EXPECT_EQ(firmware->ClockFactor(), 84);
}

TEST_F(WindowSim, CancelledSetupChangesNothing) {
    ProgrammerGlobals().SckSlowdown = 2;
    prompter.ExpectDialog([](QDialog& shown) {
        static_cast<Tfbrenlow&>(shown).scksel->setCurrentIndex(6);
        return QDialog::Rejected;
    });
    window->Action("ProgrammerOptions")->trigger();
    EXPECT_EQ(LastLine(), "Options Cancelled");
    EXPECT_EQ(ProgrammerGlobals().SckSlowdown, 2);
    EXPECT_FALSE(window->Busy());
    EXPECT_TRUE(window->CanOperate());
}

TEST_F(WindowSim, AdvancedSetupKeepsTheUsbParametersAndReopensTheProgrammer) {
    auto& host = static_cast<TWindowHost&>(window->Host());
    EXPECT_EQ(host.UsbParameters().BaudValue, 921600u);
    EXPECT_EQ(host.UsbParameters().LatencyValue, 8u);
    EXPECT_EQ(host.UsbParameters().InSizeValue, 32768u);
    prompter.ExpectDialog([this](QDialog& shown) {
        // Opening the bridge sets its latency again: that shows the reopen.
        bus.Device(0).Latency = 99;
        // The nested dialog is scripted by the step after this one.
        static_cast<Tfbrenlow&>(shown).AdvancedButton->click();
        EXPECT_EQ(bus.Device(0).Latency, ProgrammerGlobals().UsbLatency);
        return QDialog::Rejected;
    });
    prompter.ExpectDialog([](QDialog& shown) {
        auto& usb = static_cast<TUSBtestfrm&>(shown);
        EXPECT_EQ(usb.windowTitle(), "USBtestfrm");
        usb.BaudRate->setCurrentText("57600");
        usb.LatencyTime->SetValue(16);
        usb.Timeoutdelay->SetValue(900);
        return QDialog::Accepted;
    });
    window->Action("ProgrammerOptions")->trigger();
    EXPECT_EQ(LastLine(), "Options Cancelled");
    EXPECT_EQ(host.UsbParameters().BaudValue, 57600u);
    EXPECT_EQ(host.UsbParameters().LatencyValue, 16u);
    EXPECT_EQ(host.UsbParameters().TimeoutValue, 900u);

    // Cancel keeps the values last confirmed.
    prompter.ExpectDialog([](QDialog& shown) {
        static_cast<TUSBtestfrm&>(shown).LatencyTime->SetValue(2);
        return QDialog::Rejected;
    });
    host.ShowUsbParameters();
    EXPECT_EQ(host.UsbParameters().LatencyValue, 16u);
}

// Confirming the TPI setup untouched keeps the link; a new clock reopens it.
TEST_F(WindowSimKind, TpiSetupReopensOnlyForAChange) {
    const TDevice& device = Switch("MORVEX TPI", ModeTpi, &Tpi);
    bus.Device(0).Latency = 99;
    prompter.ExpectDialog([&device](QDialog& shown) {
        auto& dialog = static_cast<TUpdiForm&>(shown);
        EXPECT_EQ(dialog.DeviceLabel->text().toStdString(), device.Name);
        EXPECT_EQ(dialog.Label3->text(), "TPI Clock Speed");
        EXPECT_EQ(dialog.UpdiClock->currentText(), "Default 115200");
        return QDialog::Accepted;
    });
    window->Action("ProgrammerOptions")->trigger();
    EXPECT_EQ(bus.Device(0).Latency, 99);
    EXPECT_TRUE(LastLine().startsWith("ISP Initialized; Detected Device: " + QString::fromStdString(device.Name)))
        << LastLine().toStdString();

    prompter.ExpectDialog([](QDialog& shown) {
        static_cast<TUpdiForm&>(shown).UpdiClock->setCurrentIndex(3);
        return QDialog::Accepted;
    });
    window->Action("ProgrammerOptions")->trigger();
    EXPECT_EQ(window->Settings->GetInt("MORVEX TPI", "UPDICLOCK", -1), 3);
    EXPECT_EQ(bus.Device(0).Latency, ProgrammerGlobals().UsbLatency);
    EXPECT_FALSE(window->Busy());
}

TEST_F(WindowSimKind, UpdiSetupTakesANewLatencyThroughAReopen) {
    const TDevice& device = Switch("MORVEX UPDI", ModeUpdi, &Updi);
    prompter.ExpectDialog([&device](QDialog& shown) {
        auto& dialog = static_cast<TUpdiForm&>(shown);
        EXPECT_EQ(dialog.DeviceLabel->text().toStdString(), device.Name);
        EXPECT_EQ(dialog.Label3->text(), "UPDI Clock Speed");
        EXPECT_EQ(dialog.UpdiClock->itemText(0), "Fastest 1MHz");
        EXPECT_EQ(dialog.Label2->text(), "QT000001");
        dialog.USBLatency->setText("9");
        return QDialog::Accepted;
    });
    window->Action("ProgrammerOptions")->trigger();
    EXPECT_EQ(ProgrammerGlobals().UsbLatency, 9);
    EXPECT_EQ(bus.Device(0).Latency, 9);
    EXPECT_EQ(window->Settings->GetInt("MORVEX UPDI", "USBLATENCY", -1), 9);
    EXPECT_TRUE(LastLine().startsWith("ISP Initialized; Detected Device: " + QString::fromStdString(device.Name)))
        << LastLine().toStdString();
}

// A latency stored out of the bridge's range, as earlier setup dialogs took it,
// reaches the bridge as the setup dialog shows it: the nearest one it takes. The
// ISP, TPI and UPDI kinds load it alike, the JTAG kind on its own.
TEST_F(WindowSimKind, AStoredLatencyBeyondTheBridgesRangeIsUsedAsShown) {
    const struct {
        const char* Kind;
        std::uint16_t Mask;
        std::shared_ptr<sim::TFirmwareModel> (*Make)(const TDevice&);
        int Stored;
        int Used;
    } cases[] = {
        {"MORVEX JTAG", ModeJtag, &Jtag, 300, 255}, {"MORVEX TPI", ModeTpi, &Tpi, -5, 1},
        {"MORVEX UPDI", ModeUpdi, &Updi, 0, 1},     {"MORVEX JTAG", ModeJtag, &Jtag, -5, 1},
        {"MORVEX TPI", ModeTpi, &Tpi, 300, 255},    {"MORVEX UPDI", ModeUpdi, &Updi, 16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + " " + std::to_string(c.Stored));
        window->Settings->SetValue(c.Kind, "USBLATENCY", c.Stored, 1);
        Switch(c.Kind, c.Mask, c.Make);
        EXPECT_EQ(bus.Device(0).Latency, c.Used);

        QString shown;
        prompter.ExpectDialog([&shown](QDialog& dialog) {
            if (auto* isp = qobject_cast<Tfbrenlow*>(&dialog)) shown = isp->USBLatency->text();
            if (auto* updi = qobject_cast<TUpdiForm*>(&dialog)) shown = updi->USBLatency->text();
            return QDialog::Rejected;
        });
        window->Action("ProgrammerOptions")->trigger();
        EXPECT_EQ(shown, QString::number(c.Used));
    }
}

TEST_F(WindowSimKind, JtagSetupShowsFixedSpeedAndStoresTheTimings) {
    Switch("MORVEX JTAG", ModeJtag, &Jtag);
    prompter.ExpectDialog([](QDialog& shown) {
        auto& dialog = static_cast<Tfbrenlow&>(shown);
        EXPECT_FALSE(dialog.scksel->isEnabled());
        EXPECT_FALSE(dialog.FlashTime->isEnabled());
        EXPECT_TRUE(dialog.AutoSpeed1->isHidden());
        EXPECT_EQ(dialog.Label7->text(), "JTAG speed is fixed and not altered by target clock");
        dialog.PandP->SetValue(700);
        return QDialog::Accepted;
    });
    window->Action("ProgrammerOptions")->trigger();
    EXPECT_EQ(window->Settings->GetInt("MORVEX JTAG", "PLUGANDPROG", -1), -1);
    EXPECT_EQ(ProgrammerGlobals().PlugAndProgDelay, 700);
    EXPECT_TRUE(LastLine().startsWith("ISP Initialized; Detected Device: ")) << LastLine().toStdString();
    EXPECT_FALSE(window->Busy());
}

}  // namespace
}  // namespace telvari::test
