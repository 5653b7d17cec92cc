#pragma once

#include <QAction>
#include <QComboBox>
#include <QTest>
#include <set>
#include <string>

#include "app/AutoProgramOptions.h"
#include "e2e/KindTargets.h"
#include "e2e/PlugAndProgSim.h"
#include "programmers/jtag/AvrJtag.h"

namespace telvari::test {

// Auto program and plug-and-program on the simulated programmer, with a target
// of any kind's device on the bus.
class KindRunSim : public PlugAndProgSim {
protected:
    void TearDown() override {
        PlugAndProgSim::TearDown();
        ResetAVRJTAG();
    }
    // The operator picks the kind with the device's target on the bus.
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
    }
    // The operator lets the board on the bus run and puts a fresh one of the
    // device there, of the kind given.
    TTarget ChangeBoard(const TDeviceOnBus& kind, const std::string& device) {
        window->Action("DeviceRun")->trigger();
        TTarget board = kind.Make(*DeviceList().FindByName(device));
        Attach(board);
        return board;
    }
    // F5, or F8 with one board.
    void StartRun(bool plugAndProg) {
        if (!plugAndProg) return Press(Qt::Key_F5);
        polls = 0;
        plugged = false;
        Run(1, [this] { Press(Qt::Key_F8); });
    }
    void Store(const std::set<int>& items) {
        for (int i = 0; i < AutoProgramItemCount; ++i)
            window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), items.contains(i), 1);
        window->Settings->SetValue("PROJECT", "Version", 2, 1);
    }
    // The operator presses the key in the shown window.
    void Press(Qt::Key key) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), key);
    }
};

}  // namespace telvari::test
