#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "app/AutoProgramOptions.h"
#include "e2e/WindowSimFixture.h"
#include "ui/commands/PlugAndProgCommands.h"
#include "ui/dialogs/PlugAndProgForm.h"

namespace telvari::test {
namespace {

// Two simulated programmers on the bus, each with its own ATmega328 whose Flash
// holds a pattern of its own; the window works with the first.
class ProgrammerChoiceSim : public WindowSim {
protected:
    void SetUp() override {
        WindowSim::SetUp();
        second = AddProgrammer("QT000002");
        std::fill(TargetFlash().begin(), TargetFlash().end(), 0xA5);
        std::fill(second->Target().Flash().begin(), second->Target().Flash().end(), 0x5A);
        // Reset looks for the programmers again and reopens the first.
        window->Action("ResetIt")->trigger();
        ASSERT_EQ(window->ConnectionSelector()->count(), 2);
        ASSERT_EQ(window->ConnectionSelector()->currentText(), "QT000001");
        ASSERT_TRUE(bus.Device(0).Open);
    }
    // The operator picks the other programmer in the box; a choice made in a list
    // that opened before the box was disabled still reaches its handler.
    void ChooseSecondProgrammer() {
        QComboBox* box = window->ConnectionSelector();
        boxEnabled = box->isEnabled();
        box->setCurrentIndex(1);
        emit box->activated(1);
    }
    std::size_t BytesNotFromTheFirstTarget() {
        const THexList& image = window->Project->Flash;
        std::size_t wrong = 0;
        for (std::uint32_t i = 0; i < image.GetSize(); ++i)
            if (image.GetValue(i) != 0xA5) ++wrong;
        return wrong;
    }

    std::shared_ptr<sim::TIspFirmware> second;
    bool boxEnabled = true;
};

TEST_F(ProgrammerChoiceSim, AnotherProgrammerCannotBeChosenDuringARead) {
    bool chosen = false;
    QObject::connect(window->ProgressBar(), &QProgressBar::valueChanged, [&](int value) {
        if (value <= 0 || chosen) return;
        chosen = true;
        ChooseSecondProgrammer();
    });
    window->Action("ReadFlash")->trigger();
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(boxEnabled) << "the box is locked with the other selectors";
    EXPECT_TRUE(LastLine().startsWith("Flash: Read Complete")) << LastLine().toStdString();
    EXPECT_EQ(BytesNotFromTheFirstTarget(), 0u);
    EXPECT_EQ(window->ConnectionSelector()->currentText(), "QT000001");
    EXPECT_TRUE(bus.Device(0).Open);
    EXPECT_FALSE(bus.Device(1).Open);
    EXPECT_TRUE(window->ConnectionSelector()->isEnabled());

    // Idle, the same choice swaps the programmer.
    ChooseSecondProgrammer();
    EXPECT_TRUE(boxEnabled);
    EXPECT_EQ(window->ConnectionSelector()->currentText(), "QT000002");
    EXPECT_TRUE(bus.Device(1).Open);
    EXPECT_FALSE(bus.Device(0).Open);
}

// Between boards plug-and-program waits for the next one with the programmer in
// use: a choice then is refused as well.
TEST_F(ProgrammerChoiceSim, AnotherProgrammerCannotBeChosenWhilePlugAndProgramWaits) {
    for (int i = 0; i < AutoProgramItemCount; ++i) window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), false, 1);
    window->Settings->SetValue("AUTOPROGRAM", std::to_string(apRun), true, 1);
    window->Settings->SetValue("PROJECT", "Version", 2, 1);
    TPlugnprog& form = *window->PlugAndProgCommands->Form();
    const QString unplug = "Unplug ISP cable to program a target";
    bool chosen = false;
    int polls = 0;
    QTimer operatorTimer;
    QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
        if (!form.isVisible() || chosen) return;
        if (++polls > 100000) {
            ADD_FAILURE() << "the mode never came round to the next board";
            form.Button1->click();
        }
        const QString state = form.Label1->text();
        if (window->DevicesProgrammed == 0) {
            // One board: pulled out and plugged in again.
            if (state == unplug) firmware->SetSelfPowered(false);
            if (state == "Waiting for Target Board") firmware->SetSelfPowered(true);
            return;
        }
        if (state != unplug) return;
        chosen = true;
        ChooseSecondProgrammer();
        form.Button1->click();
    });
    operatorTimer.start(0);
    window->Action("PlugAndProgram")->trigger();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(LastLine(), "Plug and Prog: Aborted");
    EXPECT_EQ(window->ConnectionSelector()->currentText(), "QT000001");
    EXPECT_TRUE(bus.Device(0).Open);
    EXPECT_FALSE(bus.Device(1).Open);
}

}  // namespace
}  // namespace telvari::test
