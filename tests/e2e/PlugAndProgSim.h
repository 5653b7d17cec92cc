#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>

#include "app/AutoProgramOptions.h"
#include "core/Device.h"
#include "e2e/ChipState.h"
#include "e2e/WindowSimFixture.h"
#include "programmers/jtag/AvrJtag.h"
#include "sim/jtag/JtagFirmware.h"
#include "sim/tpi/TpiFirmware.h"
#include "sim/tpi/TpiTargets.h"
#include "sim/updi/UpdiFirmware.h"
#include "sim/updi/UpdiTarget.h"
#include "ui/commands/PlugAndProgCommands.h"
#include "ui/dialogs/PlugAndProgForm.h"

namespace telvari::test {

// The kind's simulated firmware with a target of the device, its power, what
// the chip holds, its Flash, and the wear of a board in use.
struct TTarget {
    std::shared_ptr<sim::TFirmwareModel> Firmware;
    std::function<void(bool)> Power;
    std::function<std::vector<std::uint8_t>()> State;
    std::function<std::vector<std::uint8_t>&()> Flash;
    std::function<void()> Wear;
};
using TMaker = std::function<TTarget(const TDevice&)>;

// A powered target of the device behind the kind's simulated firmware.
template <typename TFirmware, auto Spec>
TTarget Powered(const TDevice& device) {
    auto firmware = std::make_shared<TFirmware>(Spec(device));
    firmware->SetSelfPowered(true);
    return {firmware, [firmware](bool on) { firmware->SetSelfPowered(on); },
            [firmware] { return ChipState(*firmware); },
            [firmware]() -> std::vector<std::uint8_t>& { return FlashOf(*firmware); },
            [firmware] { Wear(*firmware); }};
}
inline const TMaker Isp = Powered<sim::TIspFirmware, sim::TargetSpecFromDevice>;
inline const TMaker Tpi = Powered<sim::TTpiFirmware, sim::TpiTargetSpecFromDevice>;
inline const TMaker Jtag = Powered<sim::TJtagFirmware, sim::JtagTargetSpecFromDevice>;
inline const TMaker Updi = Powered<sim::TUpdiFirmware, sim::UpdiTargetSpecFromDevice>;

// A device, the kind that programs it and its target.
struct TDeviceOnBus {
    const char* Kind;
    std::uint16_t Mask;
    const char* Device;
    TMaker Make;
};
inline void PrintTo(const TDeviceOnBus& chosen, std::ostream* out) { *out << chosen.Kind << " " << chosen.Device; }
inline const TDeviceOnBus Atmega328{"MORVEX ISP", 4, "ATmega328", Isp};
inline const TDeviceOnBus Attiny10{"MORVEX TPI", 1024, "ATtiny10", Tpi};
inline const TDeviceOnBus Atmega128{"MORVEX JTAG", 1, "ATmega128", Jtag};
inline const TDeviceOnBus Attiny1614{"MORVEX UPDI", 256, "ATtiny1614", Updi};

// The plug-and-program mode through the window's F8 action on the simulated
// ATmega328. An operator, run from the mode's own message processing, plugs
// boards in when the window asks for one and pulls them out when told to.
class PlugAndProgSim : public WindowSim {
protected:
    void SetUp() override {
        WindowSim::SetUp();
        for (int i = 0; i < AutoProgramItemCount; ++i) window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), false, 1);
        window->Settings->SetValue("PROJECT", "Version", 2, 1);
        const auto path = dir.Path() / "board.hex";
        std::ofstream(path) << ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";
        window->FlashFileName = path.string();
        power = [this](bool on) { firmware->SetSelfPowered(on); };
        onCable = {firmware, power, [this] { return ChipState(*firmware); },
                   [this]() -> std::vector<std::uint8_t>& { return FlashOf(*firmware); },
                   [this] { Wear(*firmware); }};
    }
    void TearDown() override {
        WindowSim::TearDown();
        ResetAVRJTAG();
    }
    // The operator picks the kind, or the device of the kind in use, with the
    // device's target on the bus.
    void Select(const TDeviceOnBus& chosen) {
        if (window->Project->Device->Name == chosen.Device) return;
        Attach(chosen.Make(*DeviceList().FindByName(chosen.Device)));
        QComboBox* selector = window->DeviceSelector();
        if (window->Programmer->HardwareName == chosen.Kind) {
            selector->setCurrentText(chosen.Device);
        } else {
            // The kind connects with its first device and offers to swap to the one found.
            if (DeviceList().FirstForMode(chosen.Mask)->Name != chosen.Device) prompter.ExpectSwap(true, false);
            selector = window->HardwareSelector();
            selector->setCurrentText(chosen.Kind);
        }
        emit selector->activated(selector->currentIndex());
        ASSERT_EQ(window->Project->Device->Name, chosen.Device);
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << LastLine().toStdString();
    }
    // Puts the target on the bus in place of the one there, as the operator
    // changes boards.
    void Attach(const TTarget& target) {
        bus.Device(0).Firmware = target.Firmware;
        power = target.Power;
        onCable = target;
    }
    void Choose(std::initializer_list<int> items) {
        for (const int item : items) window->Settings->SetValue("AUTOPROGRAM", std::to_string(item), true, 1);
    }
    TPlugnprog& Form() { return *window->PlugAndProgCommands->Form(); }
    QString State() { return Form().Label1->text(); }

    // Runs the mode with that many fresh boards; Cancel is pressed when none is
    // left. The mode starts from its menu action unless start is given.
    void Run(int boards, const std::function<void()>& start = {}) {
        boardsLeft = boards;
        // The text a last run left is not this run asking for a board.
        Form().Label1->clear();
        QTimer operatorTimer;
        operatorTimer.setInterval(0);
        QObject::connect(&operatorTimer, &QTimer::timeout, [this] { Act(); });
        operatorTimer.start();
        if (start)
            start();
        else
            window->Action("PlugAndProgram")->trigger();
    }
    void Act() {
        // A loop that never gets where the operator expects it is stopped.
        if (++polls > 100000) {
            ADD_FAILURE() << "the mode did not come round to " << boardsLeft << " more boards";
            Form().Button1->click();
        }
        if (!Form().isVisible()) return;
        if (State() == "Programming in progress") {
            if (cancelWhileProgramming) Form().Button1->click();
            return;
        }
        if (State() == "Unplug ISP cable to program a target") {
            if (plugged) unplugged.push_back(TargetFlash()[1]);
            plugged = false;
            power(false);
            return;
        }
        // The driver's waits run the operator too; one board per request.
        if (State() != "Waiting for Target Board" || plugged) return;
        if (boardsLeft == 0) {
            // The window manager's close button, or the form's own Cancel.
            if (closeWhenDone)
                Form().close();
            else
                Form().Button1->click();
            return;
        }
        --boardsLeft;
        plugged = true;
        if (nextBoard)
            nextBoard();
        else
            std::fill(TargetFlash().begin(), TargetFlash().end(), 0x00);
        power(true);
    }

    int boardsLeft = 0;
    int polls = 0;
    bool plugged = false;
    bool cancelWhileProgramming = false;
    bool closeWhenDone = false;
    // Flash byte 1 of each board as it was pulled out.
    std::vector<std::uint8_t> unplugged;
    // Puts the next board on the cable; without it the ATmega328's board comes
    // again with zeros in its Flash, as another board of the device.
    std::function<void()> nextBoard;
    // Powers the board on the bus, or takes its power away: the ATmega328's, unless
    // a test puts another target there.
    std::function<void(bool)> power;
    // The board on the bus.
    TTarget onCable;
};

}  // namespace telvari::test
