#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <functional>

#include "app/AutoProgramOptions.h"
#include "e2e/WindowSimFixture.h"
#include "ui/commands/PlugAndProgCommands.h"
#include "ui/dialogs/PlugAndProgForm.h"

namespace telvari::test {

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
    // Powers the board on the bus, or takes its power away: the ATmega328's, unless
    // a test puts another target there.
    std::function<void(bool)> power;
};

}  // namespace telvari::test
